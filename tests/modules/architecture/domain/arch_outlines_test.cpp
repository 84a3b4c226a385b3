/*
 * Checks the painter paths and corner lists built for architecture shapes. Filled types are tested
 * through their bounding box and through probe points just inside and just outside the outline,
 * which pins corner radii and directions without comparing path elements. Cylinder, cloud, open
 * lines and corner lists have tests of their own, since there the number of contours, the elements
 * or the order of points matters. shapeOf builds the inputs, and expectNear and offPath do the
 * tolerant comparisons.
 */
#include "model/path_measure.h"
#include "modules/architecture/domain/arch_outlines.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>

using namespace kvq;

namespace {

// The callback sets the fields that a type needs beyond its rectangle. It may be empty, hence the
// check below: calling an empty std::function throws.
ArchShape shapeOf(ArchShapeType type, QRectF rect, const std::function<void(ArchShape&)>& more = {})
{
    ArchShape s;
    s.type = type;
    s.rect = rect;
    if (more)
        more(s);
    return s;
}

QRectF ltrb(double left, double top, double right, double bottom)
{
    // The four-number constructor of QRectF takes a width and height, so the corners go in as two
    // points.
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

void expectNear(const QRectF& a, const QRectF& b, double tolerance = 1e-6)
{
    // The edges are compared one by one, so a failure names the side that is off.
    EXPECT_NEAR(a.left(), b.left(), tolerance);
    EXPECT_NEAR(a.top(), b.top(), tolerance);
    EXPECT_NEAR(a.right(), b.right(), tolerance);
    EXPECT_NEAR(a.bottom(), b.bottom(), tolerance);
}

// The distance from p to the path as Qt flattens it.
double offPath(const QPainterPath& path, QPointF p)
{
    // A path without contours leaves this at infinity, so an empty path fails the closeness checks
    // instead of passing them.
    double best = std::numeric_limits<double>::infinity();
    for (const QPolygonF& contour : path.toSubpathPolygons())
        best = std::min(best, distanceToPolyline(contour, p));
    return best;
}

// A point on the diagonal from a corner's arc centre, at a distance from it.
QPointF fromArcCentre(QPointF centre, double distance)
{
    // The step goes up and to the left, so this suits a top-left corner. With radius 27 and centre
    // 27, 27, a distance of 26.5 must be inside and 27.5 outside.
    return centre - QPointF(distance, distance) / std::sqrt(2.0);
}

} // namespace

TEST(ArchOutlines, ClosedOutlinesOfEveryFilledType)
{
    const QRectF r(0, 0, 100, 60);
    struct Row {
        const char* what;
        ArchShape shape;
        QRectF bounds;
        QList<QPointF> inside;
        QList<QPointF> outside;
    };
    // The returned callback outlives this call, so it has to capture the number by value. The
    // inner r is the radius and hides the rectangle.
    const auto radius = [](double r) { return [r](ArchShape& s) { s.cornerRadius = r; }; };
    const auto direction = [](int d) { return [d](ArchShape& s) { s.direction = d; }; };
    // Radii are bracketed by probe pairs: 6.9 in and 7.5 out hold the server's corner near 7.2.
    // Directions 5 and -1 point up, so odd values neither wrap (5 would become 1, right) nor clamp
    // (5 would become 3, left). A hexagon has a flat top at 60 x 60 and a pointed one as soon as
    // it is narrower than high. The queue's radius is half its height of 40, so 3, 3 lies about 24
    // from the arc centre 20, 20 and is outside.
    const Row rows[] = {
        { "rect", shapeOf(ArchShapeType::rect, r), r, { { 0.5, 0.5 }, { 99.5, 59.5 } }, { { 100.5, 30 } } },
        { "text", shapeOf(ArchShapeType::text, r), r, { { 0.5, 0.5 } }, { { 50, 60.5 } } },
        // 0.45 x 60 = 27.
        { "roundRect capped", shapeOf(ArchShapeType::roundRect, r, radius(50)), r,
            { fromArcCentre({ 27, 27 }, 26.5), { 30, 0.5 } }, { fromArcCentre({ 27, 27 }, 27.5) } },
        { "roundRect negative", shapeOf(ArchShapeType::roundRect, r, radius(-5)), r, { { 0.3, 0.3 } }, {} },
        { "mechanism as roundRect", shapeOf(ArchShapeType::mechanism, r, radius(10)), r,
            { fromArcCentre({ 10, 10 }, 9.5) }, { fromArcCentre({ 10, 10 }, 10.5) } },
        { "symbol as roundRect", shapeOf(ArchShapeType::symbol, r), r, { { 0.3, 0.3 } }, {} },
        { "ellipse", shapeOf(ArchShapeType::ellipse, r), r, { { 50, 30 }, { 1, 30 } }, { { 5, 5 } } },
        { "circle in a wide box is an ellipse", shapeOf(ArchShapeType::circle, r), r, { { 99, 30 } },
            { { 95, 5 } } },
        { "triangle up", shapeOf(ArchShapeType::triangle, r), r, { { 50, 5 }, { 2, 59 } },
            { { 10, 10 }, { 90, 10 } } },
        { "triangle direction 5 points up", shapeOf(ArchShapeType::triangle, r, direction(5)), r,
            { { 50, 5 } }, { { 10, 10 } } },
        { "triangle direction -1 points up", shapeOf(ArchShapeType::triangle, r, direction(-1)), r,
            { { 50, 5 } }, { { 10, 10 } } },
        { "triangle right", shapeOf(ArchShapeType::triangle, r, direction(1)), r, { { 95, 30 } },
            { { 90, 5 } } },
        { "triangle down", shapeOf(ArchShapeType::triangle, r, direction(2)), r, { { 50, 55 } },
            { { 10, 50 } } },
        { "triangle left", shapeOf(ArchShapeType::triangle, r, direction(3)), r, { { 5, 30 } },
            { { 10, 5 } } },
        { "diamond", shapeOf(ArchShapeType::diamond, r), r, { { 50, 30 }, { 2, 30 }, { 50, 2 } },
            { { 5, 5 }, { 95, 55 } } },
        { "hexagon flat top", shapeOf(ArchShapeType::hexagon, QRectF(0, 0, 60, 60)), QRectF(0, 0, 60, 60),
            { { 15, 2 }, { 1, 30 } }, { { 2, 2 } } },
        { "hexagon pointed top", shapeOf(ArchShapeType::hexagon, QRectF(0, 0, 59, 60)), QRectF(0, 0, 59, 60),
            { { 29.5, 2 }, { 1, 30 } }, { { 15, 2 } } },
        { "server", shapeOf(ArchShapeType::server, r), r, { fromArcCentre({ 7.2, 7.2 }, 6.9) },
            { fromArcCentre({ 7.2, 7.2 }, 7.5) } },
        { "client", shapeOf(ArchShapeType::client, r), r, { fromArcCentre({ 4.8, 4.8 }, 4.5) },
            { fromArcCentre({ 4.8, 4.8 }, 5.1) } },
        { "mobile", shapeOf(ArchShapeType::mobile, QRectF(0, 0, 50, 100)), QRectF(0, 0, 50, 100),
            { fromArcCentre({ 11, 11 }, 10.5) }, { fromArcCentre({ 11, 11 }, 11.5) } },
        { "firewall", shapeOf(ArchShapeType::firewall, r), r, { fromArcCentre({ 6, 6 }, 5.5) },
            { fromArcCentre({ 6, 6 }, 6.5) } },
        { "netSwitch", shapeOf(ArchShapeType::netSwitch, r), r, { fromArcCentre({ 10, 10 }, 9.5) },
            { fromArcCentre({ 10, 10 }, 10.5) } },
        { "queue is a capsule", shapeOf(ArchShapeType::queue, QRectF(0, 0, 200, 40)), QRectF(0, 0, 200, 40),
            { { 20, 1 }, { 100, 1 }, { 199, 20 } }, { { 3, 3 }, { 197, 37 } } },
    };
    for (const Row& row : rows) {
        // The checks sit in a shared loop and helper, so the trace is what names the failing row.
        SCOPED_TRACE(row.what);
        const QPainterPath path = archShapePath(row.shape);
        expectNear(path.boundingRect(), row.bounds);
        for (const QPointF& p : row.inside)
            EXPECT_TRUE(path.contains(p)) << p.x() << "," << p.y();
        for (const QPointF& p : row.outside)
            EXPECT_FALSE(path.contains(p)) << p.x() << "," << p.y();
    }
}

TEST(ArchOutlines, CylinderBodyAndLid)
{
    // Lid depth min(0.2 x 200, 0.32 x 100) = 32.
    const QRectF r(0, 0, 100, 200);
    // The body starts at y 32, the middle of the lid, whose ellipse spans twice the depth, 0 to
    // 64. The two overlap there.
    const auto [body, lid] = archCylinderPaths(r);
    expectNear(body.boundingRect(), ltrb(0, 32, 100, 200));
    expectNear(lid.boundingRect(), ltrb(0, 0, 100, 64));
    EXPECT_TRUE(body.contains({ 50, 100 }));
    EXPECT_TRUE(body.contains({ 50, 199 }));
    EXPECT_FALSE(body.contains({ 3, 198 })); // outside the lower rim's curve
    EXPECT_FALSE(body.contains({ 50, 20 }));
    EXPECT_TRUE(lid.contains({ 50, 5 }));
    EXPECT_FALSE(lid.contains({ 50, 70 }));
    // The combined path keeps body and lid as separate contours instead of merging them, so there
    // are two polygons.
    const QPainterPath whole = archShapePath(shapeOf(ArchShapeType::cylinder, r));
    expectNear(whole.boundingRect(), r);
    EXPECT_EQ(whole.toSubpathPolygons().size(), 2);
}

TEST(ArchOutlines, CloudIsTheUnionOfItsPieces)
{
    const QRectF r(0, 0, 200, 100);
    const QPainterPath cloud = archCloudPath(r);
    // The shape type adds nothing of its own: it must give exactly the path of archCloudPath.
    EXPECT_EQ(archShapePath(shapeOf(ArchShapeType::cloud, r)), cloud);
    // Left: the base at 12; top: the third bump at 34 - 28; bottom: the first bump at 62 + 26.
    expectNear(cloud.boundingRect(), ltrb(12, 6, 188, 88), 0.05);
    // Inside two bumps at once: a plain sum of the pieces would leave this out under the
    // odd-even rule.
    EXPECT_TRUE(cloud.contains({ 106, 37 }));
    EXPECT_TRUE(cloud.contains({ 100, 80 }));
    EXPECT_FALSE(cloud.contains({ 2, 2 }));
    EXPECT_FALSE(cloud.contains({ 198, 2 }));
    // One contour means the pieces were really merged; otherwise the arcs inside the cloud would
    // be stroked as well.
    EXPECT_EQ(cloud.toSubpathPolygons().size(), 1);
    // The bumps keep their size when the cloud widens.
    expectNear(archCloudPath(QRectF(0, 0, 400, 100)).boundingRect(), ltrb(24, 6, 376, 88), 0.05);
}

TEST(ArchOutlines, FreeLines)
{
    // Without ends, the line falls back to the rectangle, from its top-left to its bottom-right
    // corner.
    const ArchShape bareLine = shapeOf(ArchShapeType::line, QRectF(0, 0, 100, 60));
    const QPainterPath corners = archShapePath(bareLine);
    // This has to stop the test on failure, because elementAt below would read past the end of a
    // shorter path.
    ASSERT_EQ(corners.elementCount(), 2);
    EXPECT_EQ(QPointF(corners.elementAt(0)), QPointF(0, 0));
    EXPECT_EQ(QPointF(corners.elementAt(1)), QPointF(100, 60));
    // Once both ends are set, the rectangle no longer counts.
    const QPainterPath ended
        = archShapePath(shapeOf(ArchShapeType::line, QRectF(0, 0, 100, 60), [](ArchShape& s) {
              s.a = QPointF(10, 10);
              s.b = QPointF(20, 30);
          }));
    expectNear(ended.boundingRect(), ltrb(10, 10, 20, 30));

    const QList<QPointF> three { { 0, 0 }, { 50, 0 }, { 50, 30 } };
    const QPainterPath poly
        = archShapePath(shapeOf(ArchShapeType::polyline, {}, [&](ArchShape& s) { s.pts = three; }));
    EXPECT_EQ(poly.elementCount(), 3);
    EXPECT_EQ(poly.toSubpathPolygons().first(), QPolygonF(three)); // open: not closed back
    // Polylines and curves have no such fallback: without points the path is empty, whatever the
    // rectangle.
    EXPECT_TRUE(archShapePath(shapeOf(ArchShapeType::polyline, QRectF(0, 0, 5, 5))).isEmpty());
    EXPECT_TRUE(archShapePath(shapeOf(ArchShapeType::curve, QRectF(0, 0, 5, 5))).isEmpty());

    const QList<QPointF> bend { { 0, 0 }, { 40, 60 }, { 100, 10 }, { 140, 80 } };
    const QPainterPath spline = archSplinePath(bend);
    // The spline runs through each given point. The tolerance can be tiny because flattening keeps
    // the ends of every segment.
    for (const QPointF& p : bend)
        EXPECT_LT(offPath(spline, p), 1e-9) << p.x() << "," << p.y();
    EXPECT_EQ(spline.elementCount(), 1 + 3 * 3); // a move and three cubic segments
    // Two points give a move and one straight line, with no cubic; one point gives just the move.
    EXPECT_EQ(archSplinePath({ { 0, 0 }, { 5, 5 } }).elementCount(), 2);
    EXPECT_EQ(archSplinePath({ { 3, 4 } }).elementCount(), 1);
    const QPainterPath curve
        = archShapePath(shapeOf(ArchShapeType::curve, {}, [&](ArchShape& s) { s.pts = bend; }));
    EXPECT_EQ(curve, spline);

    // Ink smoothing differs from the spline: it begins and ends on the samples but passes through
    // the midpoints between inner ones, here 70, 35.
    const QPainterPath ink = archSmoothPath(bend);
    EXPECT_EQ(QPointF(ink.elementAt(0)), bend.first());
    EXPECT_EQ(ink.currentPosition(), bend.last());
    EXPECT_LT(offPath(ink, (bend[1] + bend[2]) / 2), 1e-9); // through the midpoints
    // Qt keeps no line of length zero: one sample leaves the move alone, at the point.
    const QPainterPath dot = archSmoothPath({ { 3, 4 } });
    EXPECT_EQ(dot.elementCount(), 1);
    EXPECT_EQ(dot.currentPosition(), QPointF(3, 4));
    EXPECT_EQ(archSmoothPath({ { 0, 0 }, { 5, 5 } }).elementCount(), 2);
    EXPECT_TRUE(archSmoothPath({}).isEmpty());
}

TEST(ArchOutlines, CornerLists)
{
    const QRectF r(0, 0, 100, 60);
    // QPolygonF compares point by point, so the starting corner and direction are part of the
    // result. The diamond starts at the top and runs clockwise on screen.
    EXPECT_EQ(archDiamondPoints(r), QPolygonF({ { 50, 0 }, { 100, 30 }, { 50, 60 }, { 0, 30 } }));
    // In a wide box the hexagon starts at the left tip, and the top and bottom corners are inset
    // by a quarter of the width, 25 of 100.
    EXPECT_EQ(archHexagonPoints(r),
        QPolygonF({ { 0, 30 }, { 25, 0 }, { 75, 0 }, { 100, 30 }, { 75, 60 }, { 25, 60 } }));
    // In a tall box it starts at the top tip, and the inset is a quarter of the height, 20 of 80.
    EXPECT_EQ(archHexagonPoints(QRectF(0, 0, 40, 80)),
        QPolygonF({ { 20, 0 }, { 40, 20 }, { 40, 60 }, { 20, 80 }, { 0, 60 }, { 0, 20 } }));
    // Pointing down, the flat side comes first, left to right, and the tip at the bottom centre
    // last.
    EXPECT_EQ(archTrianglePoints(shapeOf(ArchShapeType::triangle, r, [](ArchShape& s) { s.direction = 2; })),
        QPolygonF({ { 0, 0 }, { 100, 0 }, { 50, 60 } }));
}
