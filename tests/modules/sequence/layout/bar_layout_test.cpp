/*
 * Pins the geometry of the bar view on a page of 1920 by 1080: row heights, lane positions, bar
 * rectangles and the way back from a pixel to a lane, slot, angle or action. Most expected values
 * are written as sums, so they show how a position is made up. Lanes start at y 210, and each row
 * is one pitch high.
 */
#include "modules/sequence/layout/bar_layout.h"
#include "modules/sequence/layout/layout_fixtures.h"

#include <gtest/gtest.h>

namespace kvq {
namespace {

using namespace kvq::testing;

const QSizeF kPage(1920, 1080);

TEST(BarLayout, PitchFollowsLanesAndSlots)
{
    struct Row {
        int lanes;
        double pitch;
    };
    // Rows shrink as lanes are added, but a few lanes do not stretch them beyond 58.
    for (const Row& row : { Row { 0, 58 }, Row { 1, 58 }, Row { 10, 52 }, Row { 20, 44 } }) {
        const BarLayout l(lanesProject(row.lanes), kPage);
        EXPECT_DOUBLE_EQ(l.pitch(), row.pitch) << row.lanes;
    }
    const BarLayout empty(bareProject(), kPage);
    EXPECT_DOUBLE_EQ(empty.plotBottom(), 210);
    EXPECT_EQ(empty.laneSlotAt(500), std::make_pair(0, 0));
}

TEST(BarLayout, MultiSlotLanesGetGaps)
{
    Project p = lanesProject(3);
    p.laneSlots = p.laneSlots.with(1, 2);
    const BarLayout l(p, kPage);
    EXPECT_DOUBLE_EQ(l.pitch(), 58);
    EXPECT_DOUBLE_EQ(l.yForLane(0), 210);
    // A lane with several slots is set apart by 16 on both sides: 210 + 58 + 16 = 284, then 284 +
    // 2 * 58 + 16 = 416.
    EXPECT_DOUBLE_EQ(l.yForLane(1), 284);
    EXPECT_DOUBLE_EQ(l.yForLane(2), 416);
    EXPECT_DOUBLE_EQ(l.plotBottom(), 474);
    EXPECT_DOUBLE_EQ(l.yForLane(9), 474 + 16); // not drawn: below every lane

    // A slot count stored for a lane that is not drawn still counts.
    Project q = lanesProject(20);
    q.laneSlots = q.laneSlots.with(40, 2);
    const BarLayout lq(q, kPage);
    // The pitch drops from the 44 of twenty plain lanes to 36, and lane 1 starts one gap lower,
    // although lane 40 is never drawn.
    EXPECT_DOUBLE_EQ(lq.pitch(), 36);
    EXPECT_DOUBLE_EQ(lq.yForLane(1), 210 + 36 + 16);
}

TEST(BarLayout, LaneAndSlotUnderY)
{
    Project p = lanesProject(3);
    p.laneSlots = p.laneSlots.with(1, 2);
    const BarLayout l(p, kPage);
    struct Row {
        double y;
        int lane, slot;
    };
    // Lanes meet in the middle of the gap, at 268 + 8 = 276. The slot changes half a pitch below
    // the lane's top: 28.9 / 58 still gives slot 0, 29 / 58 gives slot 1. Values outside are held
    // to the first or last lane and slot.
    for (const Row& r :
        { Row { 0, 0, 0 }, Row { 210 + 58 + 7.9, 0, 0 }, Row { 276, 1, 0 }, Row { 284 + 28.9, 1, 0 },
            Row { 284 + 29, 1, 1 }, Row { 284 + 116 + 7.9, 1, 1 }, Row { 408, 2, 0 }, Row { 5000, 2, 0 } }) {
        EXPECT_EQ(l.laneSlotAt(r.y), std::make_pair(r.lane, r.slot)) << r.y;
    }
}

TEST(BarLayout, BarsAnglesAndHits)
{
    Project p = bareProject();
    p.laneSlots = p.laneSlots.with(0, 3);
    p.actions
        = { act("Z", 0, 0), act("W", 300, 100), act("R", 10, 10, 0, 7), act("B", 50, 20), act("A", 50, 20) };
    const BarLayout l(p, kPage);
    EXPECT_DOUBLE_EQ(l.span(), 1654);
    // An action without length still gets a bar 3 pixels wide, so it can be seen and clicked.
    EXPECT_DOUBLE_EQ(l.rectFor(p.actions[0]).width(), 3);
    // The action would end at 400 degrees; its bar stops at the right edge of the plot and does
    // not wrap.
    EXPECT_DOUBLE_EQ(l.rectFor(p.actions[1]).right(), l.plotRight());
    // Slot 7 is held to the last of the three slots, index 2.
    EXPECT_DOUBLE_EQ(l.rectFor(p.actions[2]).top(), 210 + 2 * l.pitch());
    EXPECT_DOUBLE_EQ(l.angleAt(0), 0);
    EXPECT_DOUBLE_EQ(l.angleAt(5000), 360);
    EXPECT_DOUBLE_EQ(l.angleAt(l.xFor(123.5)), 123.5);

    // Equal starts: the larger id is later in the drawing order and wins.
    const QRectF r = l.rectFor(p.actions[3]);
    EXPECT_EQ(l.hitTest(r.center())->id, "B");
    // The hit area reaches past the left end, but not 4 pixels past the right end or the bottom.
    EXPECT_EQ(l.hitTest({ r.left() - 4, r.center().y() })->id, "B");
    EXPECT_FALSE(l.hitTest({ r.right() + 4, r.center().y() }));
    EXPECT_FALSE(l.hitTest({ r.center().x(), r.bottom() + 4 }));

    Project single = bareProject();
    single.actions = { act("S", 0, 10, 0, 1) };
    EXPECT_EQ(effectiveSlot(single, single.actions[0]), 0);
}

TEST(BarLayout, BadInputFinishes)
{
    Project p = bareProject();
    p.keepEmptyLanes = false;
    p.actions = { act("N", -50, -20, -3), act("F", 10, 1e6, 2000000000, 99), act("M", NAN, 20, 0) };
    const BarLayout l(p, kPage);
    for (const Action& a : p.actions)
        (void)l.rectFor(a);
    // With empty lanes dropped, only lanes that hold actions remain, in ascending order, so a huge
    // lane number costs no more than a small one.
    EXPECT_EQ(l.stack().lanes, (QList<int> { -3, 0, 2000000000 }));
    (void)l.hitTest({ 300, 300 });
    EXPECT_EQ(l.laneSlotAt(NAN).first, 2000000000); // NaN is below no boundary
    const BarLayout tiny(p, QSizeF(0, 0));
    (void)tiny.hitTest({ 0, 0 });
}

} // namespace
} // namespace kvq
