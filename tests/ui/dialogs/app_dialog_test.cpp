/*
 * Checks how dialogs scale with their window, how text roles keep their colours under a theme, and
 * what the modal dialogs return. A modal call blocks until its dialog closes, so a test queues its
 * step with onNextDialog before making the call. The step then runs inside the dialog's own event
 * loop and has to close the dialog, or the call would not return.
 */
#include "dialog_test_util.h"
#include "theme/qt_theme.h"
#include "ui/dialogs/app_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace kvq {
namespace {

TEST(DialogScale, GrowsWithLargeWindowsWithinOneToOneAndThreeQuarters)
{
    // The values fit the smaller of width/1920 and height/1080, held between 1 and 1.75. 3840x2160
    // would give 2 and is cut to 1.75; 3840x1080 stays at 1 because of its height.
    const struct {
        QSize window;
        double factor;
    } cases[] = {
        { { 1920, 1080 }, 1 },
        { { 1366, 768 }, 1 },
        { { 2560, 1440 }, 2560.0 / 1920 },
        { { 3840, 2160 }, 1.75 },
        { { 3840, 1080 }, 1 },
        { { 0, 900 }, 1 },
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(dialogScale(c.window), c.factor) << c.window.width() << "x" << c.window.height();
}

TEST(DialogScale, ScaledBoxKeepsTheBaseSizeAtOneAndStretchesAbove)
{
    QWidget window;
    window.resize(1920, 1080);
    auto* body = new QWidget;
    std::unique_ptr<QWidget> box(scaledDialogBox(&window, body, 760, 560));
    // At factor 1 the body itself comes back without a wrapper, so the unique_ptr owns the body
    // directly.
    EXPECT_EQ(box.get(), body);
    EXPECT_EQ(box->size(), QSize(760, 560));

    window.resize(2560, 1440);
    std::unique_ptr<QWidget> big(scaledDialogBox(&window, new QWidget, 760, 560));
    // The factor is 4/3: 760 becomes 1013.3 and 560 becomes 746.7, rounded to the nearest pixel.
    EXPECT_EQ(big->size(), QSize(1013, 747));
}

TEST(CommonDialogs, TextRolesKeepTheirColourInsideADialog)
{
    auto& app = *static_cast<QApplication*>(QCoreApplication::instance());
    // The theme belongs to the whole application, so the current tokens are copied here and
    // applied again at the end for the tests that follow.
    const Tokens before = tok();
    applyTheme(app, Tokens::dark);
    AppDialog dialog(nullptr);
    auto* plain = new QLabel(QStringLiteral("正文"));
    auto* muted = new QLabel(QStringLiteral("注释"));
    setRole(muted, "muted");
    dialog.body()->addWidget(plain);
    dialog.body()->addWidget(muted);
    // The dialog is not shown here, so the labels are polished by hand to get their style before
    // the palettes are read.
    plain->ensurePolished();
    muted->ensurePolished();
    EXPECT_EQ(plain->palette().color(QPalette::WindowText), qcolor(Tokens::dark.textSub));
    EXPECT_EQ(muted->palette().color(QPalette::WindowText), qcolor(Tokens::dark.textMute));
    applyTheme(app, before);
}

TEST(CommonDialogs, TextEditorGivesTheTextEvenEmptyAndNothingWhenDismissed)
{
    QWidget window;
    window.resize(800, 600);
    window.show();

    onNextDialog([](QWidget* dialog) {
        ASSERT_NE(dialog, nullptr);
        auto* field = dialog->findChild<QPlainTextEdit*>();
        EXPECT_EQ(field->toPlainText(), QStringLiteral("图层 1"));
        EXPECT_EQ(field->placeholderText(), QStringLiteral("输入文字（可多行）"));
        field->clear();
        buttonNamed(dialog, QStringLiteral("确定"))->click();
    });
    // An empty text is still a value: an optional without a value would not equal QString(), which
    // keeps confirming an emptied field apart from dismissing the dialog.
    EXPECT_EQ(showTextEditDialog(&window, QStringLiteral("图层 1"), QStringLiteral("重命名图层")), QString());

    // Enter adds a line; Escape closes without a value.
    onNextDialog([](QWidget* dialog) {
        auto* field = dialog->findChild<QPlainTextEdit*>();
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(field->toPlainText(), QStringLiteral("a\n"));
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    EXPECT_EQ(showTextEditDialog(&window, QStringLiteral("a"), QStringLiteral("编辑")), std::nullopt);

    // A click outside the dialog closes it without a value.
    onNextDialog([&window](QWidget* dialog) {
        ASSERT_TRUE(dialog->isVisible());
        // The click goes to the parent's native window, near its corner, and not to the dialog
        // widget.
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(2, 2));
    });
    EXPECT_EQ(showTextEditDialog(&window, QStringLiteral("a"), QStringLiteral("编辑")), std::nullopt);
}

TEST(CommonDialogs, MessageShowsItsTextUnchangedAndClosesWithOk)
{
    QWidget window;
    window.show();
    QString shown;
    onNextDialog([&shown](QWidget* dialog) {
        for (auto* label : dialog->findChildren<QLabel*>())
            shown += label->text() + QLatin1Char('|');
        buttonNamed(dialog, QStringLiteral("确定"))->click();
    });
    showMessage(&window, QStringLiteral("打开失败"), QStringLiteral("文件可能已被移动或删除：\n<b>x</b>"));
    // A bar closes each label's text, so this fixes the title before the message and shows that
    // the tags stay in the text.
    EXPECT_EQ(shown, QStringLiteral("打开失败|文件可能已被移动或删除：\n<b>x</b>|"));
}

} // namespace
} // namespace kvq
