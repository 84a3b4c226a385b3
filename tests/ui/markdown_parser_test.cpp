/*
 * Checks how Markdown text becomes a flat list of blocks and how a line's text becomes styled
 * runs. Most tests compare the block kinds first and stop on a mismatch, because the checks after
 * that index into the list. Together the cases fix a small dialect with its own rules for unusual
 * input, so a change to the parser should be weighed against them.
 */
#include "ui/markdown_parser.h"

#include <gtest/gtest.h>

namespace kvq {
namespace {

using Kind = MdBlock::Kind;

QList<Kind> kinds(const QList<MdBlock>& blocks)
{
    QList<Kind> k;
    for (const MdBlock& b : blocks)
        k.append(b.kind);
    return k;
}

// Joins the texts of the runs and drops their styles, for checks where only the wording matters.
QString plainText(const MdRuns& runs)
{
    QString s;
    for (const MdRun& r : runs)
        s += r.text;
    return s;
}

TEST(MarkdownParser, BlocksOfEveryKind)
{
    // The text mixes both line endings and puts several blocks together without blank lines. The
    // dashes right after a paragraph give a rule and do not turn it into a heading, and the change
    // from bullets to numbers starts a second list.
    const auto blocks = parseMarkdown("# 标题\r\n\r\n正文一行\n接着一行\n---\n> 引用\n>第二行\n\n- a\n- b\n"
                                      "1. x\n2) y\n```js\n  code\n```\n###### six");
    ASSERT_EQ(kinds(blocks),
        QList<Kind>({ Kind::heading, Kind::paragraph, Kind::rule, Kind::quote, Kind::list, Kind::list,
            Kind::code, Kind::heading }));
    EXPECT_EQ(blocks[0].level, 1);
    EXPECT_EQ(plainText(blocks[0].runs), "标题");
    EXPECT_EQ(plainText(blocks[1].runs), "正文一行 接着一行") << "lines of one paragraph join with a space";
    // Quoted lines keep their line break, unlike those of a paragraph, and the space after the
    // mark is optional.
    EXPECT_EQ(plainText(blocks[3].runs), "引用\n第二行");
    EXPECT_FALSE(blocks[4].ordered);
    EXPECT_EQ(blocks[4].items.size(), 2);
    EXPECT_EQ(blocks[4].items[0].marker, "•");
    EXPECT_TRUE(blocks[5].ordered);
    EXPECT_EQ(blocks[5].items[1].marker, "2.") << "\"2)\" shows as \"2.\"";
    EXPECT_EQ(blocks[6].info, "js");
    EXPECT_EQ(blocks[6].code, "  code") << "code keeps its indentation";
    EXPECT_EQ(blocks[7].level, 6);
}

TEST(MarkdownParser, LinesThatLookLikeBlocksButAreNot)
{
    const auto blocks = parseMarkdown("#tight\n####### seven\n|a|b|\n|-|-|\ntext");
    ASSERT_EQ(kinds(blocks), QList<Kind>({ Kind::paragraph }));
    // The four lines before it leave neither a block nor any text in the result.
    EXPECT_EQ(plainText(blocks[0].runs), "text");
}

TEST(MarkdownParser, TableCellsAndAlignment)
{
    // Two dashes are enough for a separator cell. Colons on both sides centre the column, one on
    // the right aligns it right, and none means left.
    const auto blocks = parseMarkdown("|a|b|\n|--|:--:|\n| 1 |\n| x | y | z |\n\n|c|\n|---:|");
    ASSERT_EQ(kinds(blocks), QList<Kind>({ Kind::table, Kind::table }));
    const MdBlock& t = blocks[0];
    EXPECT_EQ(t.align, QList<MdAlign>({ MdAlign::left, MdAlign::center }));
    ASSERT_EQ(t.rows.size(), 2);
    EXPECT_EQ(plainText(t.rows[0][0]), "1");
    EXPECT_EQ(plainText(t.rows[0][1]), "") << "a short row is filled up";
    EXPECT_EQ(t.rows[1].size(), 2) << "cells beyond the header are dropped";
    EXPECT_EQ(blocks[1].align, QList<MdAlign>({ MdAlign::right }));
    // A header and its separator make a table even when no rows follow.
    EXPECT_TRUE(blocks[1].rows.isEmpty());
}

TEST(MarkdownParser, CodeFences)
{
    const struct {
        const char* text;
        const char* info;
        const char* code;
        qsizetype blocks;
    } rows[] = {
        { "```mermaid\ngraph TD\n```\nafter", "mermaid", "graph TD", 2 },
        { "```\nopen\n\n# not a heading", "", "open\n\n# not a heading", 1 },
    };
    for (const auto& row : rows) {
        const auto blocks = parseMarkdown(QString::fromUtf8(row.text));
        ASSERT_EQ(blocks.size(), row.blocks) << row.text;
        EXPECT_EQ(blocks[0].info, row.info);
        EXPECT_EQ(blocks[0].code, row.code);
    }
}

TEST(MarkdownParser, ListKindsDoNotMix)
{
    const auto blocks = parseMarkdown("1. first\n- second");
    ASSERT_EQ(kinds(blocks), QList<Kind>({ Kind::list, Kind::list }));
    EXPECT_TRUE(blocks[0].ordered);
    EXPECT_FALSE(blocks[1].ordered);
}

TEST(MarkdownParser, InlineRuns)
{
    // The asterisk between backticks stays literal, and the expected link run holds the label
    // without the address.
    const MdRuns runs = parseMarkdownInline("前 **粗** 中 `a*b` 后 [链接](http://x) 尾");
    const MdRuns expected = {
        { "前 ", MdRun::Kind::plain },
        { "粗", MdRun::Kind::bold },
        { " 中 ", MdRun::Kind::plain },
        { "a*b", MdRun::Kind::code },
        { " 后 ", MdRun::Kind::plain },
        { "链接", MdRun::Kind::link },
        { " 尾", MdRun::Kind::plain },
    };
    EXPECT_EQ(runs, expected);
    // The bold marks take everything between them as one run, with the backticks left in its text.
    EXPECT_EQ(parseMarkdownInline("**`x`**"), MdRuns({ { "`x`", MdRun::Kind::bold } }))
        << "markers do not nest";
}

} // namespace
} // namespace kvq
