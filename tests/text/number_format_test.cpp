/*
 * Checks, mostly by tables, how doubles become text and how doubles and typed text become usable
 * numbers. Fixed output rounds the value a double really holds, and shortest output has to read
 * back as the same double. The clamping helpers bring huge values and NaN to a defined integer,
 * and the parser for typed numbers answers with an empty optional when it refuses.
 */
#include "text/number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kvq;

TEST(FormatFixed, RoundsTheExactBinaryValueHalvesAwayFromZero)
{
    struct Row {
        double value;
        int decimals;
        const char* text;
    };
    // The stored value decides, not the decimal typed here: 0.25 is exact, so its tie goes away
    // from zero to 0.3, while 0.15 is stored slightly low and gives 0.1. Likewise -0.005 is stored
    // slightly beyond the tie and gives -0.01.
    const Row rows[] = {
        { 0.25, 1, "0.3" }, // exact tie
        { 1.125, 2, "1.13" }, // exact tie
        { -0.25, 1, "-0.3" },
        { 1.25, 1, "1.3" },
        { 2.5, 0, "3" },
        { -2.5, 0, "-3" },
        { 0.15, 1, "0.1" }, // 0.1499999... in binary
        { 1.005, 2, "1.00" }, // 1.00499999... in binary
        { 9.995, 2, "9.99" },
        { 9.9951, 2, "10.00" },
        { 999.96, 1, "1000.0" },
        { 1500, 3, "1500.000" },
        { 0, 2, "0.00" },
        { -0.0, 1, "0.0" },
        { -0.4, 0, "0" }, // a small negative rounded to zero has no sign
        { -0.04, 1, "0.0" },
        { -0.004999, 2, "0.00" },
        { -0.005, 2, "-0.01" },
        { -1e-300, 0, "0" },
        { 1e21, 1, "1000000000000000000000.0" },
        { 123456.789, 0, "123457" },
        { 5e-324, 3, "0.000" },
    };
    for (const Row& r : rows)
        EXPECT_EQ(formatFixed(r.value, r.decimals), QString::fromLatin1(r.text)) << r.value << " " << r.decimals;
}

TEST(FormatShortest, WritesTheShortestRealThatReadsBackWithAFractionOnWholeValues)
{
    struct Row {
        double value;
        const char* text;
    };
    // Plain notation runs from 0.000001 up to 1e20 in these rows; 1e-7 and 1e21 switch to an
    // exponent and then get no ".0". Negative zero keeps its sign here, unlike in formatFixed.
    const Row rows[] = {
        { 2400, "2400.0" },
        { 0, "0.0" },
        { -0.0, "-0.0" },
        { 0.1, "0.1" },
        { 1.5, "1.5" },
        { -12.25, "-12.25" },
        { 1e21, "1e+21" },
        { 1e20, "100000000000000000000.0" },
        { 1e-7, "1e-7" },
        { 0.000001, "0.000001" },
        { 1.5e-7, "1.5e-7" },
        { 123456789.125, "123456789.125" },
        { 0.30000000000000004, "0.30000000000000004" },
        { 1.7976931348623157e308, "1.7976931348623157e+308" },
    };
    for (const Row& r : rows) {
        EXPECT_EQ(formatShortest(r.value), QString::fromLatin1(r.text)) << r.text;
        // Since -0.0 == 0.0, the sign of zero is covered by the text comparison alone.
        EXPECT_EQ(formatShortest(r.value).toDouble(), r.value) << r.text;
    }
}

TEST(ClampedIntPart, TruncatesAndSaturatesWithoutUndefinedBehaviour)
{
    EXPECT_EQ(clampedIntPart(3.9, 0, 63), 3);
    // The fraction is dropped toward zero, so -3.9 gives -3 and not -4.
    EXPECT_EQ(clampedIntPart(-3.9, -10, 10), -3);
    EXPECT_EQ(clampedIntPart(1e9, 0, 63), 63);
    // Casting a double that does not fit the integer type is undefined in C++, so the bounds must
    // be applied before the cast.
    EXPECT_EQ(clampedIntPart(1e300, 0, 63), 63);
    EXPECT_EQ(clampedIntPart(-1e300, 0, 63), 0);
    // NaN compares false with both bounds, so plain comparisons would let it through to the cast.
    EXPECT_EQ(clampedIntPart(std::nan(""), 0, 63), 0);
    EXPECT_EQ(clampedInt64Part(1e300), std::numeric_limits<qint64>::max());
    EXPECT_EQ(clampedInt64Part(-1e300), std::numeric_limits<qint64>::min());
    EXPECT_EQ(clampedInt64Part(-7.5), -7);
}

TEST(ParseUserNumber, AcceptsDecimalNumbersAndRefusesEverythingElse)
{
    const std::pair<const char*, double> good[] = {
        { "12", 12 }, { " -3.5 ", -3.5 }, { "+4", 4 }, { ".5", 0.5 }, { "5.", 5 }, { "1e3", 1000 }, { "2.5E-1", 0.25 },
    };
    for (const auto& [text, value] : good)
        EXPECT_EQ(parseUserNumber(QString::fromUtf8(text)), value) << text;
    EXPECT_EQ(parseUserNumber(QStringLiteral("\u30007\u00a0")), 7.0); // ideographic and no-break blanks
    // The whole text has to be one finite number: 1e999 is refused rather than read as infinity,
    // and "1,5" is not cut short to 1.
    for (const char* bad : { "", " ", "nan", "NaN", "inf", "-Infinity", "1e999", "12abc", "1,5", "--1", "1 2", "0x10" })
        EXPECT_FALSE(parseUserNumber(QString::fromUtf8(bad)).has_value()) << bad;
}
