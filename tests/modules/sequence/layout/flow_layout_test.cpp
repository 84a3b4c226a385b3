/*
 * Checks the flow chart geometry derived from a Project: every test builds a FlowLayout and reads
 * its nodes, edges, routes, phase spans and bounds directly. Nodes are addressed by index, with
 * the actions first in project order, then the start node and the end node. Several expected
 * values start from unwidened columns, the first spanning x 150 to 366 and the second starting at
 * 430.
 */
#include "modules/sequence/layout/flow_layout.h"
#include "modules/sequence/layout/layout_fixtures.h"

#include <gtest/gtest.h>

namespace kvq {
namespace {

using namespace kvq::testing;

TEST(FlowLayout, EmptyProject)
{
    const FlowLayout l(bareProject());
    // With no actions, even the start and end nodes are left out.
    EXPECT_TRUE(l.nodes.isEmpty() && l.edges.isEmpty() && l.routes.isEmpty() && l.phaseSpans.isEmpty());
    EXPECT_EQ(l.bounds, QRectF());
}

TEST(FlowLayout, OneActionBetweenStartAndEnd)
{
    Project p = bareProject();
    p.stations = { { "ST1", "上料工位", 0, 0xff000000 } };
    p.actions = { act("A1", 0, 60) };
    p.actions[0].name = "上料";
    const FlowLayout l(p);
    ASSERT_EQ(l.nodes.size(), 3);
    EXPECT_EQ(l.nodes[0].title, "1. 上料");
    // 60 of 360 degrees reads as 0.400 s because a new Project has a cycle of 2.4 s; changing that
    // default changes this text.
    EXPECT_EQ(l.nodes[0].subtitle, "0.400 s · 上料工位");
    EXPECT_EQ(l.nodes[1].title, "开始");
    EXPECT_EQ(l.nodes[2].title, "结束");
    EXPECT_EQ((QList<int> { l.nodes[0].rank, l.nodes[1].rank, l.nodes[2].rank }), (QList<int> { 1, 0, 2 }));
    ASSERT_EQ(l.edges.size(), 2);
    EXPECT_EQ(l.routes[0].key(), "__flow_start__->A1");
    EXPECT_EQ(l.routes[1].key(), "A1->__flow_end__");
    // A node as wide as its slot still leaves the column 26 short: every column grows by 26.
    EXPECT_DOUBLE_EQ(l.laneWidths[0], 242);
    // The start node is centred in the widened column: 150 + 242 / 2 = 271, less half its width of
    // 116, puts its left edge at 213.
    EXPECT_EQ(l.nodes[1].rect, QRectF(150 + 121 - 58, 92 + 6, 116, 46));
    EXPECT_EQ(l.routes[0].tipDir, QPointF(0, 1));
    // The start node cannot be hit. An action's rectangle counts its top left corner as inside and
    // its bottom right corner as outside.
    EXPECT_FALSE(l.hitTest(l.nodes[1].rect.center()));
    EXPECT_EQ(l.hitTest(l.nodes[0].rect.topLeft())->id, "A1");
    EXPECT_FALSE(l.hitTest(l.nodes[0].rect.bottomRight()));
}

TEST(FlowLayout, SharedCellsArePushedApartAndWidenTheColumn)
{
    Project p = lanesProject(2);
    p.actions = { act("A", 0, 10, 0), act("B", 20, 10, 0), act("C", 0, 10, 1) };
    const FlowLayout l(p);
    const QRectF a = l.nodes[0].rect;
    const QRectF b = l.nodes[1].rect;
    // A and B depend on nothing, so both land in rank 1 of lane 0. A's centre is still measured
    // from 258, the middle of the unwidened column.
    EXPECT_NEAR(a.center().x(), 258 - 66.96, 1e-9);
    EXPECT_NEAR(b.left(), a.right() + 10, 1e-9);
    // The column grows by as much as B plus a margin of 26 passes the old right edge at 366, and
    // the next column shifts by the same amount.
    const double overflow = b.right() + 26 - 366;
    EXPECT_NEAR(l.laneWidths[0], 216 + overflow, 1e-9);
    EXPECT_NEAR(l.laneStarts[1], 150 + 216 + 64 + overflow, 1e-9);
    EXPECT_NEAR(l.nodes[3].rect.center().x(), 150 + l.laneWidths[0] / 2, 1e-9); // start node re-centred
}

TEST(FlowLayout, CyclesSelfDependenciesAndSiblingHeights)
{
    Project p = bareProject();
    p.actions = { act("A1", 0, 10, 0, -1, { depOn("A2", "A1") }),
        act("A2", 20, 10, 0, -1, { depOn("A1", "A2") }), act("S", 40, 10, 0, -1, { depOn("S", "S") }) };
    const FlowLayout cyc(p);
    for (const FlowEdge& e : cyc.edges)
        EXPECT_FALSE(e.fromId == "S" && e.toId == "S");
    // Either edge of the cycle may be the one routed back, so one arrow tip pointing left is
    // enough.
    bool back = false;
    for (const FlowEdgeRoute& r : cyc.routes)
        if (r.key() == "A2->A1" || r.key() == "A1->A2")
            back = back || r.tipDir == QPointF(-1, 0);
    EXPECT_TRUE(back);
    EXPECT_GT(cyc.nodes[0].rank, 20); // grew for the whole pass limit

    Project fan = lanesProject(3);
    fan.actions = { act("X", 0, 10, 0), act("P", 20, 10, 0, -1, { depOn("X", "P") }),
        act("Q", 20, 10, 1, -1, { depOn("X", "Q") }), act("R", 20, 10, 2, -1, { depOn("X", "R") }) };
    const FlowLayout l(fan);
    const double y0 = l.nodes[0].rect.bottom() + 10;
    // The band runs from 10 below X to 8 above P; the three sibling routes turn at 1/4, 1/2 and
    // 3/4 of it, so their horizontal stretches stay apart.
    const double h = l.nodes[1].rect.top() - 8 - y0;
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(l.routes[i].points[1].y(), y0 + h * (i + 1) / 4, 1e-9);
}

TEST(FlowLayout, PhaseSpansAndBounds)
{
    Project p = bareProject();
    // Ranks follow dependencies, not angles: C depends on nothing and shares rank 1 with A despite
    // starting at 250.
    p.actions = { act("A", 80, 20, 0), act("B", 100, 10, 0, -1, { depOn("A", "B") }), act("C", 250, 10, 0) };
    p.phaseZones = { { "Z1", 0, 90 }, { "Z2", 90, 180 }, { "Z3", 240, 300 } };
    const FlowLayout l(p);
    ASSERT_EQ(l.phaseSpans.size(), 3);
    // A (80..100) ties between Z1 and Z2 and goes to Z1; B makes Z2's own span.
    EXPECT_EQ(l.phaseSpans[0].zone.name, "Z1");
    EXPECT_EQ(std::make_pair(l.phaseSpans[0].fromRank, l.phaseSpans[0].toRank), std::make_pair(1, 1));
    EXPECT_EQ(l.phaseSpans[1].zone.name, "Z2");
    EXPECT_EQ(std::make_pair(l.phaseSpans[1].fromRank, l.phaseSpans[1].toRank), std::make_pair(2, 2));
    EXPECT_EQ(l.phaseSpans[2].zone.name, "Z3");
    EXPECT_EQ(l.phaseSpans[2].column, 1); // overlaps Z1's rank 1
    EXPECT_EQ(l.phaseSpans[1].column, 0);
    EXPECT_DOUBLE_EQ(l.bounds.left(), 14);
    EXPECT_GE(l.bounds.right(), l.nodes[0].rect.right() + 64);

    // A zone that only overlaps actions assigned elsewhere still gets a span.
    Project q = bareProject();
    q.actions = { act("A", 80, 20, 0) };
    q.phaseZones = { { "Z1", 0, 90 }, { "Z2", 90, 95 } };
    // A overlaps Z1 by 10 degrees and Z2 by 5, so it belongs to Z1; both spans cover rank 1, which
    // moves Z2 to column 1.
    const FlowLayout lq(q);
    ASSERT_EQ(lq.phaseSpans.size(), 2);
    EXPECT_EQ(lq.phaseSpans[1].zone.name, "Z2");
    EXPECT_EQ(lq.phaseSpans[1].column, 1);
}

TEST(FlowLayout, BadInputFinishes)
{
    Project p = bareProject();
    p.keepEmptyLanes = false;
    p.laneSlots = p.laneSlots.with(7, 40);
    p.phaseZones = { { "empty", 50, 50 }, { "wide", -100, 900 } };
    p.actions = { act("A", -10, 0, 2000000000, 9, { depOn("ghost", "A") }), act("A", 400, -50, -7),
        act("__flow_start__", 0, 1000, 7, 3, { depOn("A", "__flow_start__") }) };
    const FlowLayout l(p, { "A->__flow_start__" });
    // Three actions, the repeated id included, plus the start and end nodes.
    EXPECT_EQ(l.nodes.size(), 5);
    EXPECT_FALSE(l.bounds.isEmpty());
}

} // namespace
} // namespace kvq
