#include "modules/sequence/layout/circular_layout.h"
#include "modules/sequence/layout/layout_fixtures.h"
#include "modules/sequence/render/label_placement.h"

#include <functional>
#include <gtest/gtest.h>

namespace kvq {
namespace {

using namespace kvq::testing;
using Side = BarLabelPlacement::Side;

// Every character is 0.5 of the size wide, bold a tenth wider: placements follow without fonts.
class FakeMeasurer final : public TextMeasurer {
public:
    double width(const QString& text, TextStyle style) const override
    {
        return text.size() * style.size * (style.weight >= 700 ? 0.55 : 0.5);
    }
};

const FakeMeasurer measurer;

// 10 characters: 60.5 wide at 11 bold, 55 at 11 semibold.
const QString label10 = QStringLiteral("0123456789");

TEST(BarLabel, InsideOutsideAndCut)
{
    struct Row {
        const char* what;
        QRectF bar;
        QString label;
        Side side;
        double x;
        double maxWidth;
    };
    const QString longLabel(400, QLatin1Char('x')); // 2200 wide at semibold
    const Row rows[] = {
        { "fits inside", QRectF(300, 0, 81, 18), label10, Side::inside, 310, 0 },
        { "one short of inside", QRectF(300, 0, 80, 18), label10, Side::right, 390, 0 },
        { "near the plot end goes left", QRectF(1700, 0, 30, 18), label10, Side::left, 1690, 0 },
        { "190 from the end stays right", QRectF(1600, 0, 74, 18), label10, Side::right, 1684, 0 },
        { "long text cut at the right limit", QRectF(300, 0, 30, 18), longLabel, Side::right, 340,
            1800 - 340 },
        { "long text cut at the plot's left edge", QRectF(1700, 0, 30, 18), longLabel, Side::left, 1690,
            1480 },
        { "wide bar keeps a cut label inside", QRectF(220, 0, 1600, 18), longLabel, Side::inside, 230, 1580 },
    };
    for (const Row& row : rows) {
        const BarLabelPlacement got = placeBarLabel(measurer, row.label, row.bar, 1864, 210, 1800);
        EXPECT_EQ(got.side, row.side) << row.what;
        EXPECT_DOUBLE_EQ(got.x, row.x) << row.what;
        EXPECT_DOUBLE_EQ(got.maxWidth, row.maxWidth) << row.what;
    }
    // A neighbour right beside a narrow bar leaves no room at all: nothing is drawn.
    EXPECT_LT(placeBarLabel(measurer, label10, QRectF(500, 0, 22, 18), 1864, 210, 530).maxWidth, 0);
}

TEST(BarLabel, RoomEndsAtTheNeighboursOfTheSameRow)
{
    const QRectF bar(500, 100, 50, 18);
    const QList<QRectF> lane { QRectF(300, 100, 100, 18), bar, QRectF(700, 100, 40, 18),
        QRectF(900, 100, 10, 18), QRectF(520, 140, 100, 18) };
    EXPECT_EQ(barLabelLimits(bar, lane, 210, 1800), std::make_pair(406.0, 694.0));
    EXPECT_EQ(barLabelLimits(bar, { bar }, 210, 1800), std::make_pair(210.0, 1800.0));
}

TEST(BarChips, ShiftAroundChipsAndBarsElseStayOnTheAnchor)
{
    // "FS" is 8.5 wide: boxes 20.5 x 14.
    const QPointF anchor(500, 300);
    const QList<BarChip> three { { anchor, "FS" }, { anchor, "FS" }, { anchor, "FS" } };
    const QList<QRectF> boxes = placeBarChips(measurer, three, {});
    ASSERT_EQ(boxes.size(), 3);
    EXPECT_EQ(boxes[0].center(), anchor);
    EXPECT_EQ(boxes[1].center(), anchor + QPointF(0, -17));
    EXPECT_EQ(boxes[2].center(), anchor + QPointF(0, 17));
    EXPECT_DOUBLE_EQ(boxes[0].width(), 20.5);
    EXPECT_DOUBLE_EQ(boxes[0].height(), 14);

    // A bar under the anchor, grown by one, pushes the chip up past it.
    const QList<QRectF> onBar = placeBarChips(measurer, { { anchor, "FS" } }, { QRectF(400, 292, 200, 18) });
    EXPECT_EQ(onBar[0].center(), anchor + QPointF(0, -17));
    // A bar that only touches the grown box does not count.
    const QList<QRectF> touching
        = placeBarChips(measurer, { { anchor, "FS" } }, { QRectF(400, 308, 200, 18) });
    EXPECT_EQ(touching[0].center(), anchor);

    // Nowhere free: the chip stays centred on its anchor over the bar.
    const QList<QRectF> buried = placeBarChips(measurer, { { anchor, "FS" } }, { QRectF(0, 0, 2000, 2000) });
    EXPECT_EQ(buried[0].center(), anchor);
}

TEST(BarChips, AfterOneBarOrChipMovesThePlacementIsAFreshOne)
{
    // Chips crowding two bars in neighbouring rows and chips crowding a free spot, where moving
    // one thing pushes the others about.
    BarChipPlacement before;
    before.obstacles = { QRectF(400, 292, 200, 18), QRectF(380, 316, 120, 18), QRectF(900, 292, 60, 18) };
    for (int i = 0; i < 14; ++i)
        before.chips.append(
            { QPointF(440.0 + (i % 4) * 12, i < 8 ? 300.0 : 325.0), QStringLiteral("FS%1").arg(i) });
    for (int i = 0; i < 6; ++i)
        before.chips.append({ QPointF(700.0 + (i % 2) * 10, 400), QStringLiteral("SF%1").arg(i) });
    before.boxes = placeBarChips(measurer, before.chips, before.obstacles);
    const struct {
        const char* name;
        std::function<void(BarChipPlacement&)> change;
    } rows[] {
        { "none", [](auto&) {} },
        { "a bar onto the chips", [](auto& p) { p.obstacles[2].moveTo(430, 300); } },
        { "a bar onto the free chips", [](auto& p) { p.obstacles[2].moveTo(690, 395); } },
        { "the first chip onto the free ones", [](auto& p) { p.chips[0].anchor = QPointF(705, 400); } },
        { "a bar away from them", [](auto& p) { p.obstacles[0].moveTo(1200, 600); } },
        { "the first chip away", [](auto& p) { p.chips[0].anchor = QPointF(1500, 900); } },
        { "a far chip onto the others", [](auto& p) { p.chips[13].anchor = QPointF(452, 300); } },
        { "a longer text", [](auto& p) { p.chips[2].text += QStringLiteral(" SS+12ms"); } },
        { "one chip fewer", [](auto& p) { p.chips.removeAt(4); } },
        { "one bar fewer", [](auto& p) { p.obstacles.removeAt(1); } },
    };
    for (const auto& row : rows) {
        BarChipPlacement after = before;
        row.change(after);
        EXPECT_EQ(placeBarChips(measurer, after.chips, after.obstacles, before),
            placeBarChips(measurer, after.chips, after.obstacles))
            << row.name;
    }
}

TEST(BarChips, AChipPushedAsideMovesBackWhenTheBarBesideItLeaves)
{
    // A tall bar takes every place up and down, a bar on the right the place right of the first:
    // the chip goes left. With the right bar gone, the place right is the first free one.
    BarChipPlacement before;
    before.obstacles = { QRectF(1740, 600, 20, 200), QRectF(1790, 695, 80, 10) };
    before.chips = { { QPointF(1750, 700), QStringLiteral("SS+12ms") } };
    before.boxes = placeBarChips(measurer, before.chips, before.obstacles);
    ASSERT_LT(before.boxes[0].right(), 1740);
    BarChipPlacement after = before;
    after.obstacles[1].moveTo(100, 1000);
    const QList<QRectF> fresh = placeBarChips(measurer, after.chips, after.obstacles);
    EXPECT_GT(fresh[0].left(), 1760);
    EXPECT_EQ(placeBarChips(measurer, after.chips, after.obstacles, before), fresh);
}

TEST(ArcChips, OutwardsThenInwardsElseFarInside)
{
    const QPointF c(960, 558);
    // At three o'clock the radius runs along x: a 44-wide box needs a step of 56 to get clear.
    const QList<ArcChipSpot> side(3, { 200, 90, QStringLiteral("A1→A2 FS") });
    EXPECT_EQ(placeArcChips(measurer, side, c), QList<double>({ 200, 256, 144 }));

    // At twelve o'clock the steps are vertical, and one step of 14 is too close for a chip 14
    // high kept 1.5 apart: every other radius is taken, and the sixth chip, finding none, goes 70
    // inside without a test.
    const QList<ArcChipSpot> up(6, { 200, 0, QStringLiteral("A1→A2 FS") });
    EXPECT_EQ(placeArcChips(measurer, up, c), QList<double>({ 200, 228, 172, 256, 144, 130 }));
}

TEST(ArcChips, AfterOneChipMovesThePlacementIsAFreshOne)
{
    const QPointF c(960, 558);
    // Chips crowding twelve and three o'clock, where moving one pushes the others about.
    QList<ArcChipSpot> before;
    for (int i = 0; i < 12; ++i)
        before.append({ 200.0 + (i % 3) * 10, i < 6 ? 0.0 : 90.0, QStringLiteral("A%1→B FS").arg(i) });
    const QList<double> earlier = placeArcChips(measurer, before, c);
    const struct {
        const char* name;
        std::function<void(QList<ArcChipSpot>&)> change;
    } rows[] {
        { "none", [](auto&) {} },
        { "first chip onto the others", [](auto& chips) { chips[0].angle = 90; } },
        { "a middle chip away", [](auto& chips) { chips[3].angle = 200; } },
        { "a middle chip out", [](auto& chips) { chips[7].radius = 260; } },
        { "a longer text", [](auto& chips) { chips[2].text += QStringLiteral(" SS+12ms"); } },
        { "one chip fewer", [](auto& chips) { chips.removeAt(4); } },
    };
    // The widths of the earlier chips as they were placed, given or measured again.
    QList<double> earlierWidths;
    for (const ArcChipSpot& chip : before)
        earlierWidths.append(arcChipWidth(measurer, chip.text));
    for (const auto& row : rows) {
        QList<ArcChipSpot> after = before;
        row.change(after);
        const QList<double> fresh = placeArcChips(measurer, after, c);
        EXPECT_EQ(placeArcChips(measurer, after, c, before, earlier), fresh) << row.name;
        EXPECT_EQ(placeArcChips(measurer, after, c, before, earlier, {}, earlierWidths), fresh) << row.name;
    }
}

TEST(LaneHeader, LineLimitAndSubLine)
{
    struct Row {
        int slots;
        double height;
        double lineHeight;
        int lines;
    };
    const Row rows[] = {
        { 1, 58, 17, 2 }, // one slot: always two
        { 1, 5000, 17, 2 },
        { 3, 174, 17, 8 }, // floor((174 - 17 - 8) / 17)
        { 2, 72, 17, 2 }, // raised to two
        { 5, 100000, 17, 40 }, // capped
        { 3, 174, 0, 2 },
    };
    for (const Row& row : rows)
        EXPECT_EQ(laneHeaderLineLimit(row.slots, row.height, row.lineHeight), row.lines)
            << row.slots << " " << row.height;

    EXPECT_DOUBLE_EQ(*laneSubLineY(100, 17, 1, 58), 136); // raised to c + 36
    EXPECT_DOUBLE_EQ(*laneSubLineY(100, 34, 1, 58), 142);
    EXPECT_DOUBLE_EQ(*laneSubLineY(100, 34, 3, 174), 142);
    EXPECT_FALSE(laneSubLineY(100, 170, 3, 174)); // would pass the lane's bottom
}

TEST(CircularLabel, FallsBackFromNumberIdAndName)
{
    Action a = act("A12", 0, 90);
    a.name = QStringLiteral("NameOf");
    // Widths at 12 bold (6.6 per character): "3. A12 NameOf" 85.8, "3. NameOf" 59.4, "NameOf" 39.6.
    struct Row {
        double room;
        const char* text;
    };
    const Row rows[] = { { 86, "3. A12 NameOf" }, { 85, "3. NameOf" }, { 59.5, "3. NameOf" },
        { 59, "NameOf" }, { 39, "3. A12" } };
    for (const Row& row : rows)
        EXPECT_EQ(circularActionLabel(measurer, 3, a, row.room), QString::fromUtf8(row.text)) << row.room;
}

TEST(CircularLabel, RoomAlongTheRing)
{
    // A quarter of a ring of radius 100 less 12; a wrapping action counts up to 360 only.
    EXPECT_NEAR(circularLabelRoom(act("A", 0, 90), 100, 200), 157.0796 - 12, 1e-3);
    EXPECT_NEAR(circularLabelRoom(act("A", 300, 120), 100, 200), 2 * 3.14159265 * 100 / 6 - 12, 1e-3);
    EXPECT_DOUBLE_EQ(circularLabelRoom(act("A", 10, 0), 100, 200), 20);
    EXPECT_DOUBLE_EQ(circularLabelRoom(act("A", 10, -50), 100, 200), 20);
    // A half ring is longer than a straight text can follow: 2 * sqrt(125² - 100²).
    EXPECT_DOUBLE_EQ(ringTextLimit(100, 25), 150);
    EXPECT_DOUBLE_EQ(circularLabelRoom(act("A", 0, 180), 100, 25), 150);
}

TEST(LaneFreeAngle, FirstUncoveredCandidate)
{
    EXPECT_DOUBLE_EQ(laneFreeAngle({}), 270);
    EXPECT_DOUBLE_EQ(laneFreeAngle({ act("A", 260, 20) }), 286); // 270, 278 and 262 covered
    EXPECT_DOUBLE_EQ(laneFreeAngle({ act("A", 270.5, 5) }), 278); // the half degree reaches 270
    EXPECT_DOUBLE_EQ(laneFreeAngle({ act("A", 200, 300) }), 270); // wraps to 140: all covered
    EXPECT_DOUBLE_EQ(laneFreeAngle({ act("A", 300, 100) }), 270); // wraps to 40: 270 free
    EXPECT_TRUE(actionCoversAngle(act("A", 350, 20), 365));
    EXPECT_FALSE(actionCoversAngle(act("A", 350, 20), 340));
}

TEST(LaneFreeAngle, EachLaneFromItsOwnActions)
{
    // Lane 1 holds two actions that together cover 262 to 283; lane 4 is listed but empty; lane 9
    // is not listed, and its action (which covers all but 246 and 238) counts for no other lane.
    const ActionList actions { act("A", 260, 15, 1), act("B", 200, 300, 2), act("C", 275, 8, 1),
        act("D", 250, 100, 9), act("E", 280, 10, 3) };
    EXPECT_EQ(laneFreeAngles(actions, { 1, 2, 3, 4 }), QList<double>({ 286, 270, 270, 270 }));
    EXPECT_TRUE(laneFreeAngles(actions, {}).isEmpty());
}

TEST(DepTypeMark, TypesAndStartLag)
{
    Project p = bareProject();
    p.units.timeUnit = TimeUnit::ms;
    const struct {
        DepType type;
        double lag;
        const char* mark;
    } rows[] = {
        { DepType::fs, 18, "FS" },
        { DepType::ff, 0, "FF" },
        { DepType::sf, 5, "SF" },
        { DepType::ss, 0, "SS" },
        { DepType::ss, 18, "SS+120.00 ms" },
    };
    for (const auto& row : rows)
        EXPECT_EQ(depTypeMark(depOn("A", "B", row.type, 0, row.lag), p), QString::fromUtf8(row.mark));
}

} // namespace
} // namespace kvq
