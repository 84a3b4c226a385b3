#include "ui/markdown_view.h"

#include <QLabel>
#include <QLayout>
#include <gtest/gtest.h>

namespace kvq {
namespace {

QStringList labelTexts(const QWidget& view)
{
    QStringList texts;
    for (const QLabel* label : view.findChildren<QLabel*>())
        texts.append(label->text());
    return texts;
}

TEST(MarkdownView, ShowsEachBlockWithoutMarkupOrLinkTargets)
{
    MarkdownView view(QStringLiteral("# 报告\n见 [手册](http://secret.example/x) 与 <b>原样</b>\n\n"
                                     "```mermaid\ngraph TD\n```\n|a|b|\n|--|--:|\n|1|2|\n- 项"),
        QMargins(22, 18, 22, 28), Tokens::light);
    view.resize(600, 400);
    view.show();
    const QString all = labelTexts(view).join('\n');
    EXPECT_TRUE(all.contains("报告"));
    EXPECT_TRUE(all.contains("手册"));
    EXPECT_FALSE(all.contains("secret.example")) << "a link keeps only its text";
    EXPECT_TRUE(all.contains("&lt;b&gt;原样&lt;/b&gt;")) << "text is escaped, never taken as markup";
    EXPECT_TRUE(labelTexts(view).contains("Mermaid 拓扑源码"));
    EXPECT_TRUE(labelTexts(view).contains("graph TD"));
    EXPECT_TRUE(labelTexts(view).contains("•"));
    EXPECT_EQ(view.widget()->layout()->contentsMargins(), QMargins(22, 18, 22, 28));
}

} // namespace
} // namespace kvq
