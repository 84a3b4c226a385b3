/*
 * The tests pin down a trajectory curve described by a kind, a centre, two radii and, for some
 * kinds, a start angle and sweep. One parameter t from 0 to 1 walks the curve; sampling turns that
 * walk into a point list, handles turn a drag into new radii or a new centre, and an anchor ties
 * one sampled point to a joint. Edits return a new shape and leave the source as it was, so one
 * base shape serves several checks. Expected values are worked out by hand from the centre and
 * radii, with y growing downwards.
 */
#include "modules/structure/domain/structure_doc.h"
#include "modules/structure/domain/structure_shape.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace kvq;

namespace {

using Kind = StructureShapeKind;
using Handle = StructureShapeHandle;

// The tolerance is absolute and applies to x and y separately, so a failure names the axis as well
// as the case.
void expectNear(QPointF got, QPointF want, const char* what, double eps = 1e-9)
{
    EXPECT_NEAR(got.x(), want.x(), eps) << what;
    EXPECT_NEAR(got.y(), want.y(), eps) << what;
}

// The centre is fixed at (10, 20), away from the origin and different in x and y, so a forgotten
// or swapped centre shows up in every row. The default angles reach kinds that do not use them
// too: the circle rows still start at 0 degrees, not at -75.
StructureTrajectoryShape shape(Kind kind, double rx, double ry, double start = -75, double sweep = 150)
{
    StructureTrajectoryShape s;
    s.kind = kind;
    s.centerX = 10;
    s.centerY = 20;
    s.radiusX = rx;
    s.radiusY = ry;
    s.startAngleDeg = start;
    s.sweepDeg = sweep;
    return s;
}

} // namespace

TEST(StructureShape, EveryKindTracesItsCurve)
{
    // The hyperbola is scaled by its own end values: with u from -1.2 to 1.2, sinh(u) / sh runs
    // from -1 to 1 and (cosh(u) - 1) / ch falls from 1 to 0 and rises again. The ends therefore
    // land exactly on the radii, and t = 0.75 means u = 0.6.
    const double sh = std::sinh(1.2);
    const double ch = std::cosh(1.2) - 1;
    // Corner shapes are walked by length, not by corner: the 240 by 148.8 rectangle has a
    // perimeter of 777.6, so t = 0.25 is 194.4 along the top edge, at x = -110 + 194.4 = 84.4.
    // With both radii 0 the perimeter is 0 and the triangle must still give its centre.
    const struct {
        StructureTrajectoryShape s;
        double t;
        // Open curves spread x evenly over the width: the sine at t = 0.125 has x = -40 + 12.5 =
        // -27.5 and is already at its first extreme, as with two full waves over the width. For
        // the cubic, t = 0.75 is halfway from centre to end, so y = 20 + 30 * 0.5³ = 23.75.
        QPointF point;
        const char* what;
    } cases[] = {
        { shape(Kind::circle, 50, 50), 0.25, { 10, 70 }, "circle, quarter turn downwards" },
        { shape(Kind::circle, 50, 50), -0.5, { 60, 20 }, "t below 0 is 0" },
        { shape(Kind::circle, 50, 50), 7, { 60, 20 }, "t above 1 is 1" },
        { shape(Kind::ellipse, 50, 30), 0.5, { -40, 20 }, "ellipse" },
        { shape(Kind::triangle, 40, 30), 0, { 10, -10 }, "triangle apex" },
        { shape(Kind::triangle, 0, 0), 0.4, { 10, 20 }, "degenerate triangle" },
        { shape(Kind::quadrilateral, 120, 74.4), 0.25, { 84.4, -54.4 }, "194.4 along the top edge" },
        { shape(Kind::quadrilateral, 120, 74.4), 0, { -110, -54.4 }, "first corner" },
        { shape(Kind::line, 40, 99, 90), 0, { 10, -20 }, "line along its angle" },
        { shape(Kind::line, 40, 99, 90), 1, { 10, 60 }, "line end" },
        { shape(Kind::figureEight, 50, 30), 0.125, { 10 + 50 * std::sin(M_PI / 4), 50 }, "figure eight" },
        { shape(Kind::horizontalLine, 50, 0), 0.75, { 35, 20 }, "horizontal line" },
        { shape(Kind::verticalLine, 0, 50), 0.25, { 10, -5 }, "vertical line" },
        { shape(Kind::arc, 50, 50), 0.5, { 60, 20 }, "arc middle at 0 degrees" },
        { shape(Kind::arc, 50, 50, 0, 90), 1, { 10, 70 }, "arc end" },
        { shape(Kind::sine, 50, 30), 0.125, { -27.5, 50 }, "sine crest" },
        { shape(Kind::cosine, 50, 30), 0.25, { -15, -10 }, "cosine trough" },
        { shape(Kind::hyperbola, 120, 54), 0.5, { 10, 20 }, "hyperbola vertex" },
        { shape(Kind::hyperbola, 120, 54), 0, { -110, 74 }, "hyperbola start" },
        { shape(Kind::hyperbola, 120, 54), 0.75,
            { 10 + 120 * std::sinh(0.6) / sh, 20 + 54 * (std::cosh(0.6) - 1) / ch }, "hyperbola on the way" },
        { shape(Kind::parabola, 50, 30), 0, { -40, 50 }, "parabola" },
        { shape(Kind::cubic, 50, 30), 0.75, { 35, 23.75 }, "cubic" },
    };
    for (const auto& c : cases)
        expectNear(c.s.pointAtT(c.t), c.point, c.what, 1e-9);

    // Too few points for a segment must not fail: an empty list gives the origin, a single point
    // gives itself.
    EXPECT_EQ(_structurePolylinePoint({}, 0.5), QPointF(0, 0));
    EXPECT_EQ(_structurePolylinePoint({ { 3, 4 } }, 0.5), QPointF(3, 4));
}

TEST(StructureShape, PresetsSampleTheirCurves)
{
    // No radius is passed here, so the rows also fix the default of 120. The second radius is a
    // share of it that depends on the kind, such as 0.58 * 120 = 69.6 for the ellipse, and is 0
    // across a straight line.
    const struct {
        Kind kind;
        double rx;
        double ry;
        double start;
        bool closed;
    } cases[] = {
        { Kind::circle, 120, 120, -75, true },
        { Kind::ellipse, 120, 69.6, -75, true },
        { Kind::triangle, 120, 103.2, -75, true },
        { Kind::quadrilateral, 120, 74.4, -75, true },
        { Kind::line, 120, 0, 0, false },
        { Kind::figureEight, 120, 66, -75, true },
        { Kind::horizontalLine, 120, 0, -75, false },
        { Kind::verticalLine, 0, 120, -75, false },
        { Kind::arc, 120, 120, -75, false },
        { Kind::sine, 120, 42, -75, false },
        { Kind::cosine, 120, 42, -75, false },
        { Kind::hyperbola, 120, 54, -75, false },
        { Kind::parabola, 120, 72, -75, false },
        { Kind::cubic, 120, 54, -75, false },
    };
    for (const auto& c : cases) {
        const auto s = StructureTrajectoryShape::fromPreset(c.kind, { 5, -5 });
        // The name is looked up by the enumerator's number, so the table has to list its entries
        // in enumerator order.
        const char* name = LinkEnumTable<Kind>::entries[int(c.kind)].name;
        EXPECT_EQ(s.kind, c.kind) << name;
        EXPECT_DOUBLE_EQ(s.radiusX, c.rx) << name;
        EXPECT_DOUBLE_EQ(s.radiusY, c.ry) << name;
        EXPECT_EQ(s.startAngleDeg, c.start) << name;
        EXPECT_EQ(s.sweepDeg, 150) << name;
        EXPECT_EQ(s.samples, 96) << name;
        EXPECT_FALSE(s.hasAnchor()) << name;
        const QList<QPointF> points = s.points();
        // Has to stop the test on a mismatch, since first() and last() below need a list that is
        // not empty.
        ASSERT_EQ(points.size(), 96) << name;
        expectNear(points.first(), s.pointAtT(0), name);
        // Both ends are sampled, so 96 points make 95 steps. A closed curve therefore repeats its
        // first point as its last.
        expectNear(points.last(), s.pointAtT(1), name);
        if (c.closed)
            expectNear(points.last(), points.first(), name, 1e-9);
    }
    const auto vertical = StructureTrajectoryShape::fromPreset(Kind::verticalLine, { 0, 0 });
    expectNear(vertical.pointAtT(0), { 0, -120 }, "vertical line start");
    expectNear(vertical.pointAtT(1), { 0, 120 }, "vertical line end");
    const auto arc = StructureTrajectoryShape::fromPreset(Kind::arc, { 0, 0 });
    expectNear(
        arc.pointAtT(0), { 120 * std::cos(-75 * M_PI / 180), 120 * std::sin(-75 * M_PI / 180) }, "arc start");

    auto s = StructureTrajectoryShape::fromPreset(Kind::circle, {});
    // The sample count is limited when the points are made, to 12..512: the field is written
    // directly here, past any check in copyWith.
    for (const auto& [samples, count] : { std::pair { 5, 12 }, { 1000, 512 }, { 96, 96 } }) {
        s.samples = samples;
        EXPECT_EQ(s.points().size(), count) << samples;
    }
}

TEST(StructureShape, HandlesSitBeyondTheCurveAndResizeIt)
{
    const auto circle = StructureTrajectoryShape::fromPreset(Kind::circle, { 10, 20 }, 50);
    // Turned to 90 degrees so that the length handle must follow the line's direction: it sits
    // below the centre, not to its right.
    const auto line
        = StructureTrajectoryShape::fromPreset(Kind::line, { 10, 20 }, 50).copyWith({ .startAngleDeg = 90 });
    const auto hline = StructureTrajectoryShape::fromPreset(Kind::horizontalLine, { 10, 20 }, 50);
    const auto vline = StructureTrajectoryShape::fromPreset(Kind::verticalLine, { 10, 20 }, 50);
    const auto ellipse = StructureTrajectoryShape::fromPreset(Kind::ellipse, { 10, 20 }, 50);

    EXPECT_EQ(line.handles(), (QList<Handle> { Handle::center, Handle::sizeX }));
    EXPECT_EQ(hline.handles(), (QList<Handle> { Handle::center, Handle::sizeX }));
    EXPECT_EQ(vline.handles(), (QList<Handle> { Handle::center, Handle::sizeY }));
    EXPECT_EQ(ellipse.handles(), (QList<Handle> { Handle::center, Handle::sizeX, Handle::sizeY }));

    // Each size handle sits its radius plus a gap of 18 from the centre: 10 + 50 + 18 = 78 to the
    // right, 20 + 50 + 18 = 88 below. The ellipse's lower handle uses its own radius, 0.58 * 50 =
    // 29.
    const struct {
        StructureTrajectoryShape s;
        Handle h;
        QPointF at;
        const char16_t* label;
    } cases[] = {
        { circle, Handle::center, { 10, 20 }, u"中心" },
        { circle, Handle::sizeX, { 78, 20 }, u"直径夹点" },
        { circle, Handle::sizeY, { 10, 88 }, u"直径夹点" },
        { line, Handle::sizeX, { 10, 88 }, u"长度夹点" },
        { hline, Handle::sizeX, { 78, 20 }, u"长度夹点" },
        { vline, Handle::sizeY, { 10, 88 }, u"高度夹点" },
        { ellipse, Handle::sizeX, { 78, 20 }, u"宽度夹点" },
        { ellipse, Handle::sizeY, { 10, 20 + 29 + 18 }, u"高度夹点" },
    };
    for (const auto& c : cases) {
        const QString label = QString::fromUtf16(c.label);
        expectNear(c.s.handlePosition(c.h, 18), c.at, label.toUtf8().constData());
        EXPECT_EQ(c.s.handleLabel(c.h), label);
        // Dragging a handle to where it is drawn changes nothing.
        const auto same = c.s.withHandle(c.h, c.at, 18);
        EXPECT_NEAR(same.radiusX, c.s.radiusX, 1e-9) << label.toStdString();
        EXPECT_NEAR(same.radiusY, c.s.radiusY, 1e-9) << label.toStdString();
    }

    // Sizes are held to 5..5000; a circle keeps equal radii.
    const auto tiny = circle.withHandle(Handle::sizeX, { 13, 20 }, 18);
    // The drag ends 3 from the centre, inside the gap of 18; 3 - 18 is negative and is raised to
    // the minimum of 5 instead of flipping the shape.
    EXPECT_EQ(tiny.radiusX, 5);
    EXPECT_EQ(tiny.radiusY, 5);
    EXPECT_EQ(circle.withHandle(Handle::sizeY, { 0, 1e6 }, 18).radiusX, 5000);
    // A vertical line takes either size handle as its height: 100 - 20 - 18 = 62, and the x of the
    // drag is ignored.
    EXPECT_EQ(vline.withHandle(Handle::sizeX, { 99, 100 }, 18).radiusY, 62);
    EXPECT_EQ(ellipse.withHandle(Handle::sizeY, { 99, 100 }, 18).radiusX, 50);
    // The line measures the straight distance to the pointer, not its projection: (30, 40) from
    // the centre is 50 long, less 18 gives 32, whatever the line's angle.
    EXPECT_DOUBLE_EQ(line.withHandle(Handle::sizeX, { 40, 60 }, 18).radiusX, 32);

    // The centre drag drops the anchor, a size drag keeps it.
    const auto anchored = circle.copyWith({ .anchorJointId = QStringLiteral("P1"), .anchorT = 0.25 });
    const auto moved = anchored.withHandle(Handle::center, { 1, 2 }, 18);
    EXPECT_EQ(QPointF(moved.centerX, moved.centerY), QPointF(1, 2));
    EXPECT_FALSE(moved.hasAnchor());
    // The parameter is reset along with the joint id, so no stale position is left for a later
    // anchor.
    EXPECT_EQ(moved.anchorT, 0);
    EXPECT_TRUE(anchored.withHandle(Handle::sizeX, { 100, 20 }, 18).hasAnchor());
}

TEST(StructureShape, AnchorTiesOnePointToAJoint)
{
    auto s = StructureTrajectoryShape::fromPreset(Kind::circle, { 0, 0 }, 50);
    EXPECT_EQ(s.resolveAnchor({ 7, 7 }), s) << "without an anchor nothing moves";
    s = s.copyWith({ .anchorJointId = QStringLiteral("P1"), .anchorT = 0.5 });
    EXPECT_EQ(s.anchorIndex(), 48) << "47.5 rounds upwards";
    // A parameter beyond the end is held to the last of the 96 samples.
    EXPECT_EQ(s.copyWith({ .anchorT = 2 }).anchorIndex(), 95);
    // clearAnchor wins over an anchorT given in the same call.
    EXPECT_EQ(s.copyWith({ .anchorT = 0.1, .clearAnchor = true }).anchorT, 0);
    const auto resolved = s.resolveAnchor({ 100, 100 });
    // The anchor is met by shifting the centre, never by resizing: at t = 0.5 the circle's point
    // is 50 left of its centre, so the centre goes to (150, 100).
    expectNear(resolved.pointAtT(0.5), { 100, 100 }, "the anchored point lies on the joint");
    EXPECT_EQ(resolved.radiusX, 50);
    EXPECT_TRUE(resolved.hasAnchor());
    EXPECT_FALSE(s.copyWith({ .anchorJointId = QString() }).hasAnchor());
}

TEST(StructureShape, TrajectoryBounds)
{
    StructureDoc d;
    d.trajectory = { { 3, 4 } };
    // One point gives an empty rectangle at that point, not one at the origin.
    EXPECT_EQ(d.trajectoryBounds(), QRectF(3, 4, 0, 0));
    d.trajectory = { { 3, 4 }, { -1, 9 }, { 2, -2 } };
    // The extremes are taken per axis: no single point is the corner (-1, -2), whose x comes from
    // the second point and y from the third.
    EXPECT_EQ(d.trajectoryBounds(), QRectF(QPointF(-1, -2), QPointF(3, 9)));
}
