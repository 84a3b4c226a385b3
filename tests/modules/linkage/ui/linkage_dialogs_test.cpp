// The mechanism editor's small dialogs, driven as a user would.

#include "modules/linkage/ui/linkage_dialogs.h"
#include "ui/dialogs/dialog_test_util.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace kvq {
namespace {

QString labelTexts(QWidget* dialog)
{
    QStringList texts;
    for (auto* label : dialog->findChildren<QLabel*>())
        texts << label->text();
    return texts.join(QLatin1Char('|'));
}

TEST(LinkageNumberPrompt, ReturnsTheTypedNumberAndStaysOpenOnText)
{
    QWidget window;
    window.resize(800, 600);
    window.show();

    struct Row {
        const char* typed;
        std::optional<double> result;
    };
    // After an unreadable entry the prompt is still open; "取消" then gives nothing.
    for (const Row& row : { Row { "  -2.5 ", -2.5 }, Row { "0", 0.0 }, Row { "abc", std::nullopt },
             Row { "", std::nullopt }, Row { "nan", std::nullopt }, Row { "1e999", std::nullopt } }) {
        SCOPED_TRACE(row.typed);
        bool stayedOpen = false;
        onNextDialog([&](QWidget* dialog) {
            auto* field = dialog->findChild<QLineEdit*>();
            EXPECT_EQ(field->text(), QStringLiteral("12.000"));
            EXPECT_TRUE(field->hasFocus());
            EXPECT_EQ(labelTexts(dialog), QStringLiteral("杆长|mm|大于 0"));
            field->setText(QString::fromUtf8(row.typed));
            QTest::keyClick(field, Qt::Key_Return);
            stayedOpen = dialog->isVisible();
            if (stayedOpen)
                buttonNamed(dialog, QStringLiteral("取消"))->click();
        });
        EXPECT_EQ(askLinkageNumber(&window, QStringLiteral("杆长"), 12,
                      { .suffix = QStringLiteral("mm"), .hint = QStringLiteral("大于 0") }),
            row.result);
        EXPECT_EQ(stayedOpen, !row.result.has_value());
    }

    // "确定" confirms as Enter does; Escape and a click outside give nothing.
    onNextDialog([](QWidget* dialog) {
        EXPECT_EQ(labelTexts(dialog), QStringLiteral("角度"));
        buttonNamed(dialog, QStringLiteral("确定"))->click();
    });
    EXPECT_EQ(askLinkageNumber(&window, QStringLiteral("角度"), 7), 7.0);
    onNextDialog([](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
    EXPECT_EQ(askLinkageNumber(&window, QStringLiteral("角度"), 7), std::nullopt);
    onNextDialog(
        [&window](QWidget*) { QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(2, 2)); });
    EXPECT_EQ(askLinkageNumber(&window, QStringLiteral("角度"), 7), std::nullopt);
}

} // namespace
} // namespace kvq
