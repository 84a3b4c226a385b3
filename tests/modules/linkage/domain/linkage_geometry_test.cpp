/*
 * Checks the plane geometry of a linkage against results worked out by hand: projection onto a
 * slider's rail, the angle a bar at a joint is measured from, cam radius by direction, gravity
 * direction and angle wrapping. The documents are filled in directly and nothing is solved first.
 * Rail and gravity angles are in degrees, while gear, cam and eccentric angles are in radians. The
 * y axis points down, so 90 degrees is +y.
 */
#include "modules/linkage/domain/linkage_geometry.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

using namespace kvq;

namespace {

constexpr double pi = std::numbers::pi;

} // namespace

TEST(LinkageGeometry, ClampOntoRails)
{
    struct Case {
        // The whole length, half of it on each side of the centre: 40 about x = 10 allows -10 to
        // 30, so 110 is cut to 30.
        double slideLength;
        QPointF position;
        QPointF expected;
    };
    // A rail through (10, 0) along x; a length of 0.01 or less is an unbounded line.
    const Case cases[] = {
        { 40, { 110, 7 }, { 30, 0 } },
        { 40, { -110, 7 }, { -10, 0 } },
        { 40, { 15, -3 }, { 15, 0 } },
        { 0, { 110, 7 }, { 110, 0 } },
        { 0.01, { -500, 1 }, { -500, 0 } },
        { -10, { 60, 1 }, { 60, 0 } },
    };
    for (const Case& c : cases) {
        const LinkPoint p {
            .id = "S", .kind = LinkPointKind::slider, .slideX = 10, .slideLength = c.slideLength
        };
        const QPointF got = clampSliderToRail(p, c.position);
        EXPECT_NEAR(got.x(), c.expected.x(), 1e-12) << c.slideLength;
        EXPECT_NEAR(got.y(), c.expected.y(), 1e-12) << c.slideLength;
    }
    // A turned rail: 90 degrees points down the screen.
    const LinkPoint v { .id = "S", .kind = LinkPointKind::slider, .slideAngle = 90, .slideLength = 40 };
    // The foot of (5, 100) on the rail is 100 along it, cut to half of 40. The tolerance is needed
    // because the cosine of 90 degrees isn't exactly zero in floating point.
    EXPECT_NEAR(clampSliderToRail(v, { 5, 100 }).y(), 20, 1e-12);
    EXPECT_NEAR(clampSliderToRail(v, { 5, 100 }).x(), 0, 1e-12);
}

TEST(LinkageGeometry, RigidBasesAndDriveAngles)
{
    // Each point offers a different reference: F the frame, S a rail, W a gear and a cam, E an
    // eccentric, V a bevel gear and bars, J and K bars alone.
    LinkageDoc d;
    d.points
        = { { .id = "F", .anchor = true }, { .id = "S", .kind = LinkPointKind::slider, .slideAngle = 30 },
              { .id = "W", .x = 50 }, { .id = "V", .x = 90 }, { .id = "J", .x = 10, .y = 10 },
              { .id = "K", .x = 20 }, { .id = "E", .x = 200 } };
    d.gears = { { .id = "G", .center = "W", .angle = 0.7 },
        { .id = "Bv", .center = "V", .kind = LinkGearKind::bevel } };
    d.cams = { { .id = "C", .center = "W", .angle = 0.2 } };
    d.eccentrics = { { .id = "X", .pivot = "E", .angle = -0.4 } };
    d.bars = { { .id = "b1", .a = "V", .b = "J" }, { .id = "b2", .a = "J", .b = "K" },
        { .id = "b3", .a = "K", .b = "V" }, { .id = "b4", .a = "F", .b = "K" } };

    struct Case {
        const char* point;
        // Id of the bar being measured, empty when there is none.
        const char* forBar;
        std::optional<double> base;
    };
    const Case cases[] = {
        { "F", "b4", 0.0 }, // the frame: an absolute angle
        { "S", "", 30 * pi / 180 }, // the rail
        { "W", "", 0.7 }, // the first gear wins over the cam
        { "E", "", -0.4 }, // eccentric
        { "V", "b3", std::atan2(10.0, -80.0) }, // bevel gear: falls back to the first bar at V (b1, V->J)
        { "V", "b1", std::nullopt }, // the first bar itself measures against nothing
        { "J", "b2", std::atan2(-10.0, 80.0) }, // b1 seen from J, its end b
        { "nope", "", std::nullopt },
    };
    for (const Case& c : cases) {
        const std::optional<double> base = linkageJointRigidBaseAngle(d, c.point, c.forBar);
        // Presence is settled first, since c.base is dereferenced below and is empty in some rows.
        ASSERT_EQ(base.has_value(), c.base.has_value()) << c.point;
        if (base) {
            // Both sides are wrapped so that angles a whole turn apart count as equal.
            EXPECT_NEAR(linkageWrapAngle(*base), linkageWrapAngle(*c.base), 1e-12) << c.point;
        }
    }
    // One bar at a point and nothing else there: no base.
    LinkageDoc one;
    one.points = { { .id = "A" }, { .id = "B", .x = 1 } };
    one.bars = { { .id = "b", .a = "A", .b = "B" } };
    // Holds even with no bar named as the one being measured.
    EXPECT_FALSE(linkageJointRigidBaseAngle(one, "B"));
    // Either end counts: K is end b of b2 and b4 and end a of b3.
    EXPECT_EQ(linkageBarsAt(d, "K").size(), 3);
}

TEST(LinkageGeometry, CamRadiusGravityAndWrapping)
{
    const LinkCam ellipse { .id = "C", .rx = 58, .ry = 42 };
    EXPECT_NEAR(camRadiusAt(ellipse, 0), 58, 1e-12);
    EXPECT_NEAR(camRadiusAt(ellipse, pi / 2), 42, 1e-12);
    // The direction is taken relative to the turned cam: pi/2 - pi/2 = 0, which meets the rx of
    // 58.
    EXPECT_NEAR(camRadiusAt(ellipse.copyWith({ .angle = pi / 2 }), pi / 2), 58, 1e-12);
    EXPECT_NEAR(camRadiusAt(ellipse.copyWith({ .lobes = 3 }), 0), 58 * 1.18, 1e-12);
    // Radii below 1 are raised to 1, negative ones included.
    EXPECT_NEAR(camRadiusAt({ .id = "c", .rx = 0.2, .ry = -3 }, 1.1), 1, 1e-12);
    // NaN must pass through that lower limit instead of turning into 1.
    EXPECT_TRUE(std::isnan(camRadiusAt({ .id = "c", .rx = qQNaN() }, 0)));
    CamProfile profile;
    // rebuilt returns a new profile, so its result has to be assigned back.
    profile = profile.rebuilt(true);
    const LinkCam profiled { .id = "P", .angle = pi / 2, .profile = profile };
    // The profile sets the radius here, again after the cam's own angle is subtracted.
    EXPECT_NEAR(camRadiusAt(profiled, pi / 2), profile.radiusAt(0), 1e-12);

    LinkageDoc d;
    EXPECT_NEAR(linkageGravityDir(d).y(), 1, 1e-12);
    d.gravityAngle = 0;
    EXPECT_NEAR(linkageGravityDir(d).x(), 1, 1e-12);

    // The range is open at -pi and closed at pi, so both half turns give the same value.
    EXPECT_NEAR(linkageWrapAngle(pi), pi, 1e-15);
    EXPECT_NEAR(linkageWrapAngle(-pi), pi, 1e-15);
    EXPECT_NEAR(linkageWrapAngle(3 * pi / 2), -pi / 2, 1e-12);
    EXPECT_NEAR(linkageWrapAngle(-7 * pi / 2), pi / 2, 1e-12);
    // Huge and infinite angles give an answer at once.
    EXPECT_LE(std::abs(linkageWrapAngle(1e300)), pi);
    EXPECT_TRUE(std::isnan(linkageWrapAngle(qInf())));
    EXPECT_TRUE(std::isnan(linkageWrapAngle(qQNaN())));
}
