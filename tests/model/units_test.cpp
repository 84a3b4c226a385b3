/*
 * Checks how times and phases become text and how typed durations become milliseconds, which is
 * the unit used for times throughout. The formatting tests separate three sources of decimals: the
 * unit's default, the precision setting and an explicit argument.
 */
#include "model/units.h"

#include <gtest/gtest.h>

using namespace kvq;

namespace {

// A precision of -1 means "not set", so the unit's own number of decimals applies: 3 for s, 0 for
// ms and 4 for min.
UnitSettings unitsOf(TimeUnit unit, int precision = -1, PhaseUnit phase = PhaseUnit::deg)
{
    UnitSettings u;
    u.timeUnit = unit;
    u.precision = precision;
    u.phaseUnit = phase;
    return u;
}

} // namespace

TEST(Units, TimeTextsFollowUnitPrecisionAndExplicitDecimals)
{
    const UnitSettings s = unitsOf(TimeUnit::s);
    EXPECT_EQ(tfmt(s, 1500), QStringLiteral("1.500 s"));
    EXPECT_EQ(tfmt(unitsOf(TimeUnit::s, 1), 1500), QStringLiteral("1.5 s"));
    // An explicit number of decimals wins over the precision setting.
    EXPECT_EQ(tfmt(unitsOf(TimeUnit::s, 1), 1500, 2), QStringLiteral("1.50 s"));
    EXPECT_EQ(tfmt(unitsOf(TimeUnit::ms), 1500), QStringLiteral("1500 ms"));
    EXPECT_EQ(tfmt(unitsOf(TimeUnit::min), 90000), QStringLiteral("1.5000 min"));
    // 0.25 is exact in binary: the half rounds away from zero.
    EXPECT_EQ(tfmt(s, 250, 1), QStringLiteral("0.3 s"));
    EXPECT_EQ(tfmt(s, -250, 1), QStringLiteral("-0.3 s"));
    EXPECT_EQ(decimalsFor(unitsOf(TimeUnit::min)), 4);
    EXPECT_EQ(decimalsFor(unitsOf(TimeUnit::min, 0)), 0);
    EXPECT_DOUBLE_EQ(timeValue(TimeUnit::min, 30000), 0.5);

    // 90 / 360 * 2400 = 600 ms. The text has two decimals whatever the unit or precision, so the 5
    // has no effect.
    EXPECT_EQ(deg2msStr(unitsOf(TimeUnit::s, 5), 90, 2400), QStringLiteral("0.60 s"));
    EXPECT_EQ(deg2msStr(unitsOf(TimeUnit::ms), 90, 2400), QStringLiteral("600.00 ms"));
}

TEST(Units, PhaseTexts)
{
    const UnitSettings deg = unitsOf(TimeUnit::s);
    const UnitSettings pct = unitsOf(TimeUnit::s, -1, PhaseUnit::percent);
    EXPECT_EQ(pfmt(deg, 45), QStringLiteral("45.0°"));
    EXPECT_EQ(pfmt(pct, 45), QStringLiteral("12.50%"));
    EXPECT_EQ(pfmt(deg, 45, 0), QStringLiteral("45°"));
    // 45 / 360 is 12.5 %. Percent keeps its two decimals even when another number is asked for,
    // unlike degrees.
    EXPECT_EQ(pfmt(pct, 45, 0), QStringLiteral("12.50%"));
}

TEST(Units, ParseDuration)
{
    const UnitSettings s = unitsOf(TimeUnit::s);
    const UnitSettings ms = unitsOf(TimeUnit::ms);
    struct Row {
        const char* text;
        const UnitSettings& units;
        std::optional<double> expected;
    } rows[] = {
        { "  1.5 S ", ms, 1500 }, { "2min", ms, 120000 }, { "100ms", s, 100 }, { "250", ms, 250 },
        { "250", s, 250000 }, { "-2 s", ms, -2000 }, { "1e-1s", ms, 100 }, { "s", s, std::nullopt },
        { "", s, std::nullopt }, { "abc", s, std::nullopt }, { "1.5 sec", s, std::nullopt },
        { "5 mins", s, std::nullopt }, { "nan", s, std::nullopt }, { "inf ms", s, std::nullopt },
        { "1e308 min", s, std::nullopt }, // overflows to infinity
    };
    for (const Row& row : rows)
        EXPECT_EQ(parseDuration(QString::fromUtf8(row.text), row.units), row.expected) << row.text;
}

TEST(Units, AutomaticUnit)
{
    // The unit is chosen before rounding, so 59999 reads "60.00 s" and not one minute. The
    // decimals are chosen early too: 99.96 is below 100 and keeps one, giving "100.0 ms", while
    // 100.5 has none and rounds up to 101. For -3.25 the size counts, not the sign.
    const std::pair<double, const char*> rows[] = {
        { 42, "42.0 ms" },
        { 99.96, "100.0 ms" },
        { 999.6, "1000 ms" },
        { 100.5, "101 ms" },
        { 1500, "1.500 s" },
        { 12500, "12.50 s" },
        { 90000, "1.500 min" },
        { -3.25, "-3.3 ms" },
        { 59999, "60.00 s" },
        { 60000, "1.000 min" },
    };
    for (const auto& [ms, text] : rows)
        EXPECT_EQ(tfmtAuto(ms), QString::fromUtf8(text)) << ms;
}
