#include "ui/markdown_view.h"

#include <QImage>
#include <QLabel>
#include <QLayout>
#include <gtest/gtest.h>

namespace kvq {
namespace {

TEST(MarkdownView, ShowsEachBlockWithoutMarkupOrLinkTargets)
{
    MarkdownView view(QStringLiteral("# 报告\n见 [手册](http://secret.example/x) 与 <b>原样</b>\n\n"
                                     "```mermaid\ngraph TD\n```\n|a|b|\n|--|--:|\n|1|2|\n- 项"),
        QMargins(22, 18, 22, 28), Tokens::light);
    view.resize(600, 400);
    view.show();
    const QStringList texts = view.texts();
    const QString all = texts.join('\n');
    EXPECT_TRUE(all.contains("报告"));
    EXPECT_TRUE(all.contains("手册"));
    EXPECT_FALSE(all.contains("secret.example")) << "a link keeps only its text";
    EXPECT_TRUE(all.contains("见 手册 与 <b>原样</b>"))
        << "text is shown as it stands, never taken as markup";
    EXPECT_TRUE(texts.contains("Mermaid 拓扑源码"));
    EXPECT_TRUE(texts.contains("graph TD"));
    EXPECT_TRUE(texts.contains("•"));
    EXPECT_TRUE(texts.contains("项"));
    EXPECT_EQ(view.widget()->layout()->contentsMargins(), QMargins(22, 18, 22, 28));
}

// A code block's label answers the size hints a label of its text, font and settings gives, which
// size its scrolling frame: short and long, wide and Chinese lines, with a tab and a blank line.
TEST(MarkdownView, CodeBlocksTakeTheSizeTheirLabelAsks)
{
    const QString codes[] = { QStringLiteral("graph TD"),
        QStringLiteral("graph TD\n  A[总配电柜] --> B[1Q101DQQD1 原料前处理控制柜]\n\n\tC --> D"),
        QString(300, u'W') + QStringLiteral("\n") + QStringLiteral("x\n").repeated(200) };
    for (const QString& code : codes) {
        SCOPED_TRACE(code.left(20).toStdString());
        MarkdownView view(QStringLiteral("```\n") + code + QStringLiteral("\n```"), QMargins(22, 18, 22, 28),
            Tokens::light);
        view.resize(600, 400);
        view.show();
        const QLabel* shown = nullptr;
        for (const QLabel* label : view.findChildren<QLabel*>())
            if (label->text() == code)
                shown = label;
        ASSERT_NE(shown, nullptr);
        QLabel alike(code);
        alike.setTextFormat(Qt::PlainText);
        alike.setWordWrap(false);
        alike.setFont(shown->font());
        alike.setTextInteractionFlags(Qt::TextSelectableByMouse);
        alike.setContentsMargins(shown->contentsMargins());
        EXPECT_EQ(shown->sizeHint(), alike.sizeHint());
        EXPECT_EQ(shown->minimumSizeHint(), alike.minimumSizeHint());
    }
}

// Grid lines of a painted table: the columns (or rows) of the image that are border colour from end
// to end.
QList<int> gridLines(const QImage& image, QRgb border, bool vertical)
{
    QList<int> lines;
    const int across = vertical ? image.width() : image.height();
    const int along = vertical ? image.height() : image.width();
    for (int i = 0; i < across; ++i) {
        bool full = true;
        for (int j = 0; j < along && full; ++j)
            full = (vertical ? image.pixel(i, j) : image.pixel(j, i)) == border;
        if (full)
            lines.append(i);
    }
    return lines;
}

// The left and right ends of the text painted in a cell: pixels that differ from the cell's
// background.
std::pair<int, int> inkSpan(const QImage& image, const QRect& cell)
{
    const QRgb background = image.pixel(cell.topLeft());
    int left = cell.right(), right = cell.left();
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            if (image.pixel(x, y) != background) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    return { left, right };
}

TEST(MarkdownView, PaintsTablesInBorderedColumnsAsWideAsTheirWidestCellAndAligned)
{
    MarkdownView view(QStringLiteral("|名称|数量|\n|--|--:|\n|一台名称相当长的提升卷扬设备|1|\n|短|12345|\n"),
        QMargins(22, 18, 22, 28), Tokens::light);
    view.resize(800, 400);
    view.show();
    QWidget* table = view.findChild<QWidget*>(QStringLiteral("mdTable"));
    ASSERT_TRUE(table);
    const QImage image = table->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb border = QColor::fromRgba(Tokens::light.border).rgb();
    const QList<int> columns = gridLines(image, border, true);
    const QList<int> rows = gridLines(image, border, false);
    ASSERT_EQ(columns.size(), 3);
    ASSERT_EQ(rows.size(), 4) << "the header and two rows";
    const auto cell = [&](int r, int c) {
        return QRect(QPoint(columns[c] + 1, rows[r] + 1), QPoint(columns[c + 1] - 1, rows[r + 1] - 1));
    };
    const int pad = 8;
    // The widest cell fills its column up to the padding; nothing is cut off.
    const auto [longLeft, longRight] = inkSpan(image, cell(1, 0));
    EXPECT_NEAR(longLeft, columns[0] + 1 + pad, 2);
    EXPECT_NEAR(longRight, columns[1] - 1 - pad, 3);
    // A right-aligned column ends its text at the padding; a left-aligned one starts there.
    EXPECT_NEAR(inkSpan(image, cell(1, 1)).second, columns[2] - 1 - pad, 3);
    EXPECT_NEAR(inkSpan(image, cell(2, 1)).second, columns[2] - 1 - pad, 3);
    EXPECT_NEAR(inkSpan(image, cell(2, 0)).first, columns[0] + 1 + pad, 2);
    EXPECT_LT(inkSpan(image, cell(2, 0)).second, columns[1] - 40) << "a short cell keeps to the left";
    // The header row has its own background.
    EXPECT_EQ(image.pixel(cell(0, 0).topLeft()), QColor::fromRgba(Tokens::light.surfaceAlt).rgb());
    EXPECT_NE(image.pixel(cell(1, 0).topLeft()), image.pixel(cell(0, 0).topLeft()));
}

} // namespace
} // namespace kvq
