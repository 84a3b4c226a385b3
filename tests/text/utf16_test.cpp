/*
 * Checks that trimming knows Unicode blanks and that a cut, counted in UTF-16 code units, leaves
 * no half character.
 */
#include "text/utf16.h"

#include <gtest/gtest.h>

using namespace kvq;

TEST(Utf16, TrimRemovesUnicodeBlanksOnly)
{
    EXPECT_EQ(trimUnicode(QStringLiteral("\u3000\u00a0\ufeff 名称 \t\n")), QStringLiteral("名称"));
    EXPECT_EQ(trimUnicode(QStringLiteral("a b")), QStringLiteral("a b"));
    EXPECT_EQ(trimUnicode(QStringLiteral(" \u2003 ")), QString());
}

TEST(Utf16, CutNeverSplitsASurrogatePair)
{
    const QString text = QStringLiteral("ab\U0001F600cd"); // the emoji is two code units
    EXPECT_EQ(text.size(), 6);
    // The pair fills units 2 and 3, so a cut at 3 falls inside it and backs up to 2.
    EXPECT_EQ(utf16Cut(text, 3), QStringLiteral("ab"));
    EXPECT_EQ(utf16Cut(text, 4), QStringLiteral("ab\U0001F600"));
    EXPECT_EQ(utf16Cut(text, 100), text);
    EXPECT_EQ(utf16Cut(text, 0), QString());
}
