/*
 * Checks which part of the sequence diagram lies under a pointer position, and which angle a
 * dragged end or boundary snaps to. Each test builds a small project, lays it out at a fixed
 * canvas size, and probes points just inside and just outside the reach of a target. The zone
 * functions take a ready BarLayout, while the handle and dependency functions take the project and
 * canvas size and follow the project's view mode. The layout built in those tests must therefore
 * use the same size as the call, or the probe points would miss what the function sees.
 */
#include "modules/sequence/layout/circular_layout.h"
#include "modules/sequence/layout/dep_routes.h"
#include "modules/sequence/layout/flow_layout.h"
#include "modules/sequence/layout/layout_fixtures.h"
#include "modules/sequence/sequence_hit_test.h"

#include <gtest/gtest.h>

namespace kvq {
namespace {

using namespace kvq::testing;

// 360 pixels of plot: the angle a lies at x = 210 + a.
const QSizeF kDegreeWide(626, 700);
const QSizeF kPage(1920, 1080);

Project zoned(QList<PhaseZone> zones)
{
    Project p = lanesProject(2);
    p.phaseZones = std::move(zones);
    return p;
}

// Halves the first segment only, so the point lies on the route however many corners follow. The
// list must hold at least two points.
QPointF midpoint(const QList<QPointF>& points)
{
    return (points[0] + points[1]) / 2;
}

TEST(SequenceHitTest, ZoneBoundariesInsideTheBand)
{
    // With x = 210 + angle, the boundaries stand at 210, 300, 390 and 510, and Z3's end is drawn
    // at 570 instead of 630.
    const BarLayout layout(zoned({ { "Z1", 0, 90 }, { "Z2", 90, 180 }, { "Z3", 300, 420 } }), kDegreeWide);
    struct Row {
        QPointF p;
        int index;
        bool start;
    };
    // A boundary is caught less than 9 pixels to either side: 308.9 is 8.9 from 300 and hits, 309
    // misses. Vertically, 86 and 132 are inside while 85 and 132.5 are outside.
    const Row rows[] = {
        { { 300, 100 }, 0, false }, // Z1's end and Z2's start meet: the earlier zone wins
        { { 308.9, 86 }, 0, false },
        { { 291.1, 132 }, 0, false },
        { { 218, 110 }, 0, true },
        { { 389, 110 }, 1, false },
        { { 512, 110 }, 2, true },
        { { 566, 110 }, 2, false }, // the end past 360 is found at 360
        { { 309, 100 }, -1, false },
        { { 300, 85 }, -1, false },
        { { 300, 132.5 }, -1, false },
    };
    for (const Row& r : rows) {
        const auto hit = hitZoneBoundary(layout, r.p);
        // A miss is mapped to -1 so that one column covers both outcomes; the start flag is
        // compared only when there is a hit.
        EXPECT_EQ(hit ? hit->index : -1, r.index) << r.p.x() << "," << r.p.y();
        if (hit) {
            EXPECT_EQ(hit->start, r.start) << r.p.x();
        }
    }
}

TEST(SequenceHitTest, ZoneUnderAPointWrapsPast360)
{
    // Z1 runs from 330 to 400, so it also covers 0 to 40: angle 20 is inside as 380, and 45 is
    // outside as 405.
    const BarLayout layout(zoned({ { "Z1", 330, 400 }, { "Z2", 100, 200 } }), kDegreeWide);
    struct Row {
        QPointF p;
        int zone;
    };
    // 99.9995 still counts as Z2, whose start is 100, so the comparison allows a tiny rounding
    // error. The x of 210 + 510 is read as angle 150.
    const Row rows[] = {
        { { 210 + 350, 100 }, 0 },
        { { 210 + 20, 100 }, 0 },
        { { 210 + 45, 100 }, -1 },
        { { 210 + 150, 100 }, 1 },
        { { 210 + 99.9995, 100 }, 1 },
        { { 210 + 360 + 150, 100 }, 1 }, // beyond the plot: taken modulo the cycle
        { { 210 - 10, 100 }, 0 }, // -10 is 350
        { { 210 + 150, 140 }, -1 },
    };
    for (const Row& r : rows)
        EXPECT_EQ(hitZoneAt(layout, r.p), r.zone) << r.p.x() << "," << r.p.y();
    // Z fills the whole cycle, yet nothing is found on a canvas 100 wide, which is less than the
    // 210 pixels that lie left of the plot at the usual width.
    EXPECT_EQ(hitZoneAt(BarLayout(zoned({ { "Z", 0, 360 } }), QSizeF(100, 300)), QPointF(50, 100)), -1);
}

TEST(SequenceHitTest, ActionEndsInTheBarView)
{
    Project p = lanesProject(1);
    // A covers 90 to 135 and B covers 135 to 180, so the two share an edge.
    p.actions = { act("A", 90, 45), act("B", 135, 45) };
    const BarLayout layout(p, kDegreeWide);
    const QRectF a = layout.rectFor(p.actions[0]);
    const double y = a.center().y();
    struct Row {
        QPointF p;
        const char* id;
        bool start;
    };
    // The reach is just under 8 pixels: 7.9 before A's start hits and 8 does not. A point inside
    // the bar counts as well, as 3 pixels in shows.
    const Row rows[] = {
        { { a.left() - 7.9, y }, "A", true },
        { { a.left() + 3, y + 5 }, "A", true },
        { { a.left() - 8, y }, nullptr, false },
        // A's end and B's start coincide: A's end is found first and B's start is not nearer.
        { { a.right(), y }, "A", false },
        { { 210 + 180 - 2, y }, "B", false },
    };
    for (const Row& r : rows) {
        const auto hit = hitHandle(p, kDegreeWide, r.p);
        ASSERT_EQ(bool(hit), r.id != nullptr) << r.p.x();
        if (hit) {
            EXPECT_EQ(hit->action.id, r.id) << r.p.x();
            EXPECT_EQ(hit->start, r.start) << r.p.x();
        }
    }
    // The same point is A's start in the bar view; the flow view has no ends to drag.
    p.viewState.mode = ViewMode::flow;
    EXPECT_FALSE(hitHandle(p, kDegreeWide, { a.left(), y }));
}

TEST(SequenceHitTest, ArcEndsStopAt360)
{
    Project p = lanesProject(1);
    // A would end at 400, but its arc is cut at 360, so its end handle sits there and not at 40.
    p.actions = { act("A", 300, 100) };
    p.viewState.mode = ViewMode::circular;
    const CircularLayout layout(p, kPage);
    const double r = layout.radiusFor(0, 0);
    // Moved 3 pixels sideways from the handle, the point must report exactly that distance.
    const auto end = hitHandle(p, kPage, polar(layout.center(), r, 360) + QPointF(3, 0));
    ASSERT_TRUE(end);
    EXPECT_FALSE(end->start);
    EXPECT_DOUBLE_EQ(end->distance, 3);
    EXPECT_TRUE(hitHandle(p, kPage, polar(layout.center(), r + 7, 300))->start);
    EXPECT_FALSE(hitHandle(p, kPage, polar(layout.center(), r, 40)));
}

TEST(SequenceHitTest, DependencyRoutesInEveryView)
{
    Project p = lanesProject(1);
    p.actions = { act("A", 0, 30), act("B", 100, 30, 0, -1, { depOn("A", "B") }),
        act("C", 200, 30, 1, -1, { depOn("B", "C") }) };

    const BarLayout bar(p, kPage);
    const QList<BarDepRoute> barRoutes = buildBarDepRoutes(p, bar);
    ASSERT_EQ(barRoutes[0].key(), "A->B");
    const QPointF onBar = midpoint(barRoutes[0].points);
    // The reach of a route excludes its limit: 6.9 pixels away hits, 7 does not.
    EXPECT_EQ(hitDepKey(p, kPage, onBar + QPointF(0, 6.9)), "A->B");
    EXPECT_FALSE(hitDepKey(p, kPage, onBar + QPointF(0, 7)));

    p.viewState.mode = ViewMode::circular;
    const QList<ArcDepRoute> arcs = buildArcDepRoutes(p, CircularLayout(p, kPage));
    ASSERT_EQ(arcs[1].key(), "B->C");
    // Half the length along the first contour gives a point on the curve itself, which the average
    // of its two ends would not.
    const PathMeasure arc = PathMeasure::contours(arcs[1].buildPath()).first();
    EXPECT_EQ(hitDepKey(p, kPage, arc.pointAt(arc.length() / 2)), "B->C");
    EXPECT_FALSE(hitDepKey(p, kPage, CircularLayout(p, kPage).center()));

    p.viewState.mode = ViewMode::flow;
    const FlowLayout flow(p);
    for (const FlowEdgeRoute& route : flow.routes) {
        const auto key = hitDepKey(p, kPage, midpoint(route.points));
        if (route.edge.type)
            EXPECT_EQ(key, route.key());
        else
            EXPECT_FALSE(key) << route.key().toStdString(); // entry and exit edges are no dependencies
    }
}

// The difference is taken the short way round and the tolerance is inclusive: 359 and 1 are 2
// apart, 0 and 181 are 179 apart, and -190 is the same angle as 170.
TEST(SequenceHitTest, AnglesNearAcrossTheCycleEnd)
{
    struct Row {
        double a, b, tolerance;
        bool near;
    };
    const Row rows[] = {
        { 359, 1, 2, true },
        { 1, 359, 1.9, false },
        { 10, 350, 20, true },
        { 0, 180, 180, true },
        { 0, 181, 179, true },
        { 720, 5, 5, true },
        { -190, 170, 0, true },
    };
    for (const Row& r : rows)
        EXPECT_EQ(angleNear(r.a, r.b, r.tolerance), r.near) << r.a << " " << r.b;
}

TEST(SequenceHitTest, SnappingToTheNearestReference)
{
    Project p = lanesProject(1);
    // A spans 201 to 242 and B spans 93.1 to 193.1; with the zone ends at 247 and 398.5 these are
    // the references beside the multiples of 5.
    p.actions = { act("A", 201, 41), act("B", 93.1, 100) };
    p.phaseZones = { { "Z1", 0, 247 }, { "Z2", 247, 398.5 } };
    struct Row {
        double x, action, zone;
    };
    // At 401 the zone goes to 400 while the action stays, as 400 is not offered to it and 398.5 is
    // 2.5 away, just out of reach. At 450 and -3 the zone is held to the limits 400 and 0, and the
    // action is returned unchanged.
    const Row rows[] = {
        { 92.4, 93.1, 93.1 }, // B's start is nearer than 90
        { 246, 245, 245 }, // 245 and Z1's end 247 are equally near: the first in order
        { 246.6, 247, 247 },
        { 242.3, 240, 242 }, // A's own end is no reference for A; it is for a zone
        { 398.9, 398.5, 400 }, // Z2's own end is no reference for Z2

        { 401, 401, 400 },
        { 450, 450, 400 },
        { -3, -3, 0 },
    };
    for (const Row& r : rows) {
        EXPECT_DOUBLE_EQ(snapActionAngle(p, "A", r.x), r.action) << r.x;
        EXPECT_DOUBLE_EQ(snapZoneAngle(p, 1, r.x), r.zone) << r.x;
    }
    const Project empty = bareProject();
    EXPECT_DOUBLE_EQ(snapActionAngle(empty, "A", 92.4), 90);
    EXPECT_DOUBLE_EQ(snapActionAngle(empty, "A", 92.6), 95);
    EXPECT_DOUBLE_EQ(snapActionAngle(empty, "A", 92.5), 92.5); // both multiples exactly 2.5 away
    // Z2 skips its own end at 398.5 and takes 400, which is 2 away. Z1 may use that end, only 0.5
    // away.
    EXPECT_DOUBLE_EQ(snapZoneAngle(p, 1, 398), 400);
    EXPECT_DOUBLE_EQ(snapZoneAngle(p, 0, 398), 398.5);
}

TEST(SequenceHitTest, LogicalPointsUndoTheViewTransform)
{
    ViewState v;
    v.zoom = 2;
    v.panX = 10;
    v.panY = -20;
    // The pan is removed before dividing by the zoom: (30 - 10) / 2 = 10 and (0 + 20) / 2 = 10.
    EXPECT_EQ(logicalPoint(v, { 30, 0 }), QPointF(10, 10));
}

} // namespace
} // namespace kvq
