/*
 * Checks the ring view's geometry: ring radii, the turn between points and angles, arcs that pass
 * twelve o'clock, and hits on rings. Angles are degrees, zero at the top and growing clockwise,
 * and they may run past 360 until they are split or compared. Lane 0 is the innermost ring, at
 * radius 58.
 */
#include "modules/sequence/layout/circular_layout.h"
#include "modules/sequence/layout/dep_routes.h"
#include "modules/sequence/layout/layout_fixtures.h"

#include <gtest/gtest.h>

namespace kvq {
namespace {

using namespace kvq::testing;

const QSizeF kPage(1920, 1080);

TEST(CircularLayout, PitchRingsAndRadii)
{
    const CircularLayout one(lanesProject(1), kPage);
    EXPECT_DOUBLE_EQ(one.pitch(), 46);
    EXPECT_DOUBLE_EQ(one.ringWidth(), 17);
    EXPECT_DOUBLE_EQ(one.rMax(), 58);
    // The ticks lie 38 outside the outer edge of the last ring: 58 + 17 / 2 + 38.
    EXPECT_DOUBLE_EQ(one.tickR(), 104.5);

    const CircularLayout six(lanesProject(6), kPage);
    EXPECT_EQ(six.center(), QPointF(960, 558));
    EXPECT_DOUBLE_EQ(six.pitch(), 56);
    // Each ring is one pitch further out: 58 + 5 * 56.
    EXPECT_DOUBLE_EQ(six.radiusFor(5), 338);
    // A lane that is not drawn gets the radius of the innermost ring.
    EXPECT_DOUBLE_EQ(six.radiusFor(17), 58);

    const CircularLayout twenty(lanesProject(20), kPage);
    EXPECT_DOUBLE_EQ(twenty.pitch(), 32);
    EXPECT_DOUBLE_EQ(twenty.ringWidth(), 14);

    Project multi = lanesProject(2);
    multi.laneSlots = multi.laneSlots.with(0, 2);
    const CircularLayout m(multi, kPage);
    const double pitch = m.pitch();
    EXPECT_DOUBLE_EQ(m.radiusFor(0, 1), 58 + pitch);
    // A slot beyond the lane's last one is held to the last.
    EXPECT_DOUBLE_EQ(m.radiusFor(0, 9), 58 + pitch);
    // Lane 0 takes two rings, and a lane with several slots is followed by an extra gap of 18.
    EXPECT_DOUBLE_EQ(m.radiusFor(1), 58 + 2 * pitch + 18);
    EXPECT_DOUBLE_EQ(m.rMax(), 58 + 2 * pitch + 18);
    EXPECT_EQ(m.laneSlotAtRadius(58 + pitch * 1.6), std::make_pair(0, 1));
    // This radius lies inside the extra gap, 8 short of lane 1's ring, and already counts as lane
    // 1.
    EXPECT_EQ(m.laneSlotAtRadius(58 + pitch * 2 + 10), std::make_pair(1, 0));
    EXPECT_EQ(m.laneSlotAtRadius(0), std::make_pair(0, 0));
    EXPECT_EQ(CircularLayout(bareProject(), kPage).laneSlotAtRadius(100), std::make_pair(0, 0));
}

TEST(CircularLayout, AnglesAndArcs)
{
    const QPointF c(100, 100);
    struct Row {
        QPointF p;
        double angle;
    };
    for (const Row& r : { Row { { 100, 50 }, 0 }, Row { { 150, 100 }, 90 }, Row { { 100, 150 }, 180 },
             Row { { 50, 100 }, 270 } }) {
        EXPECT_NEAR(angleOf(c, r.p), r.angle, 1e-9);
        const QPointF back = polar(c, 50, r.angle);
        EXPECT_NEAR(back.x(), r.p.x(), 1e-9);
        EXPECT_NEAR(back.y(), r.p.y(), 1e-9);
    }
    // The part past 360 starts again at zero. A full circle stays one piece, with no empty second
    // arc.
    EXPECT_EQ(splitArcs(300, 400), (QList<std::pair<double, double>> { { 300, 360 }, { 0, 40 } }));
    EXPECT_EQ(splitArcs(0, 360), (QList<std::pair<double, double>> { { 0, 360 } }));

    // Arcs follow the circle clockwise, also the long way round, and measure as circle parts.
    for (const auto& [a0, a1] :
        { std::pair { 0.0, 90.0 }, { 10.0, 300.0 }, { 200.0, 20.0 }, { 350.0, 10.0 } }) {
        const QPainterPath path = arcPath(c, 50, a0, a1);
        const QList<PathMeasure> contours = PathMeasure::contours(path);
        ASSERT_EQ(contours.size(), 1);
        // The sign of a1 - a0 sets the direction of travel. From 350 to 10 the path goes back
        // through 340 degrees, with its middle at 180, and not 20 degrees over the top.
        EXPECT_NEAR(contours[0].length(), std::abs(a1 - a0) / 180 * M_PI * 50, 0.5) << a0 << " " << a1;
        const QPointF mid = contours[0].pointAt(contours[0].length() / 2);
        EXPECT_NEAR(angleOf(c, mid), std::fmod((a0 + a1) / 2 + 360, 360), 0.5) << a0 << " " << a1;
        EXPECT_NEAR(QLineF(c, mid).length(), 50, 0.3);
    }
}

TEST(CircularLayout, RangeOverlap)
{
    struct Row {
        double a0, a1, b0, b1;
        bool overlap;
    };
    // Ranges are compared modulo a full turn: 350 to 370 covers 0 to 10 and so meets 5 to 20, and
    // -30 to -10 is 330 to 350. Touching ends do not count as overlap. A range without length
    // overlaps when it lies strictly inside the other, as 10 does in 0 to 360, but not when it
    // sits on its end.
    for (const Row& r : { Row { 350, 370, 5, 20, true }, Row { 0, 90, 90, 180, false },
             Row { 100, 460, 0, 1, true }, Row { 10, 10, 0, 360, true }, Row { 10, 10, 10, 10, false },
             Row { -30, -10, 330, 340, true }, Row { 0, 360, 0, 0, false } }) {
        EXPECT_EQ(angleRangesOverlap(r.a0, r.a1, r.b0, r.b1), r.overlap)
            << r.a0 << " " << r.a1 << " " << r.b0;
    }
}

TEST(CircularLayout, HitTest)
{
    Project p = lanesProject(1);
    p.actions = { act("W", 300, 100), act("B", 100, 20) };
    const CircularLayout l(p, kPage);
    const QPointF c = l.center();
    // The action wraps and ends at 40 degrees, so it must be found on both sides of the top. A
    // little slack is allowed past the end: 40.4 still hits, 41 does not.
    for (const double a : { 350.0, 20.0, 40.4 })
        EXPECT_EQ(l.hitTest(polar(c, 58, a))->id, "W") << a;
    EXPECT_FALSE(l.hitTest(polar(c, 58, 41)));
    // Across the ring the slack is 3 pixels beyond half the ring width of 17.
    EXPECT_EQ(l.hitTest(polar(c, 58 + 8.5 + 2.9, 110))->id, "B");
    EXPECT_FALSE(l.hitTest(polar(c, 58 + 8.5 + 3.1, 110)));
    // A negative slack larger than half the ring leaves nothing to hit, even on the centre line.
    EXPECT_FALSE(l.hitTest(polar(c, 58, 110), -20));
}

} // namespace
} // namespace kvq
