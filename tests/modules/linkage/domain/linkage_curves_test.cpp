/*
 * Pins cam profiles and motor curves to values worked out by hand. rebuilt() fills 72 radii, one
 * per 5 degrees, and radiusAt() interpolates between them around the full turn; a motor curve
 * holds samples over one period, 48 in the presets, and valueAt() takes seconds while the period
 * is in milliseconds. Odd input, such as a NaN angle, a short sample list or an infinite time,
 * must still give a finite value.
 */
#include "modules/linkage/domain/cam_profile.h"
#include "modules/linkage/domain/link_motor_curve.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace kvq;

TEST(CamProfile, DefaultProfileRebuilt)
{
    const CamProfile p = CamProfile {}.rebuilt();
    ASSERT_EQ(p.samples.size(), 72);
    struct Row {
        double angle;
        double radius;
    };
    // The radius rises from 36 at 40 degrees to 58 at 150, stays there up to 210 and is back at 36
    // by 320. 95 and 265 lie midway on the slopes, so both read 36 + 22 / 2 = 47.
    const Row rows[] = { { 0, 36 }, { 40, 36 }, { 95, 47 }, { 150, 58 }, { 210, 58 }, { 265, 47 },
        { 320, 36 }, { 355, 36 } };
    for (const Row& r : rows)
        EXPECT_NEAR(p.radiusAt(r.angle), r.radius, 1e-9) << r.angle;
    EXPECT_EQ(p.radiusAt(-5), p.radiusAt(355));
    EXPECT_EQ(p.radiusAt(722.5), p.radiusAt(2.5));
    EXPECT_DOUBLE_EQ(p.radiusAt(357.5), (p.samples[71] + p.samples[0]) / 2);
    EXPECT_TRUE(std::isfinite(p.radiusAt(std::numeric_limits<double>::quiet_NaN())));
}

TEST(CamProfile, LawValues)
{
    struct Row {
        CamMotionLaw law;
        double x;
        double value;
    };
    // Constant acceleration is 2x² up to the middle, so 0.25 gives 0.125, and the mirror image
    // after it. A custom law is treated as linear, and x outside 0 to 1 is clamped.
    const Row rows[] = {
        { CamMotionLaw::constantAcceleration, 0.25, 0.125 },
        { CamMotionLaw::constantAcceleration, 0.75, 0.875 },
        { CamMotionLaw::cycloidal, 0.5, 0.5 },
        { CamMotionLaw::harmonic, 0.5, 0.5 },
        { CamMotionLaw::constantVelocity, 0.3, 0.3 },
        { CamMotionLaw::custom, 0.3, 0.3 },
        { CamMotionLaw::harmonic, -1, 0 },
        { CamMotionLaw::cycloidal, 2, 1 },
    };
    for (const Row& r : rows)
        EXPECT_NEAR(camLawValue(r.law, r.x), r.value, 1e-12)
            << linkEnumName(r.law).toStdString() << " " << r.x;
}

TEST(CamProfile, RebuildAndEvaluationOfUnusualProfiles)
{
    // A zero rise span counts as 1e-6: base radius at 100 degrees, full lift from 105.
    const CamProfile step = CamProfile { .riseStart = 100, .riseEnd = 100 }.rebuilt();
    EXPECT_DOUBLE_EQ(step.radiusAt(100), 36);
    EXPECT_DOUBLE_EQ(step.radiusAt(105), 58);

    // Radii entered by hand survive a plain rebuild; rebuilt(true) replaces them and clears the
    // custom flag.
    const CamProfile hand { .custom = true, .samples = QList<double>(72, 40.0) };
    EXPECT_EQ(hand.rebuilt(), hand);
    const CamProfile forced = hand.rebuilt(true);
    EXPECT_FALSE(forced.custom);
    EXPECT_DOUBLE_EQ(forced.radiusAt(0), 36);

    // Ten stored radii of a profile that is not custom are not used.
    const CamProfile ten { .samples = QList<double>(10, 99.0) };
    EXPECT_DOUBLE_EQ(ten.radiusAt(180), 58);

    // A custom profile without its full set of samples cannot be rebuilt: the base circle, not
    // an endless rebuild.
    EXPECT_DOUBLE_EQ((CamProfile { .custom = true }).radiusAt(90), 36);
    EXPECT_DOUBLE_EQ(
        (CamProfile { .baseRadius = 20, .custom = true, .samples = { 1, 2, 3 } }).radiusAt(90), 20);
}

TEST(LinkMotorCurve, ReadinessAndEvaluation)
{
    // One sample is no curve: the middle value 0.5 is given, which is 0 on the signed scale.
    const LinkMotorCurve one { { 0.3 }, 2000 };
    EXPECT_FALSE(one.isReady());
    EXPECT_EQ(one.valueAt(0.7), 0.5);
    EXPECT_EQ(one.signedValueAt(0.7), 0);

    const LinkMotorCurve step { { 0, 1 }, 5 };
    // The two samples span the whole period: 0.5 s of 2 s is 0.25, and 3 x 0.25² - 2 x 0.25³ =
    // 0.15625.
    EXPECT_FALSE(step.isReady());
    // Evaluated with a period of 2000 ms: a quarter period is the smooth step at 0.25.
    EXPECT_DOUBLE_EQ(step.valueAt(0.5), 0.15625);
    EXPECT_DOUBLE_EQ((LinkMotorCurve { { 0, 1.5 }, 1000 }).valueAt(0.999999999), 1);

    const LinkMotorCurve sine = LinkMotorCurve::sine();
    EXPECT_TRUE(sine.isReady());
    EXPECT_NEAR(sine.valueAt(0), 0, 1e-12);
    EXPECT_NEAR(sine.valueAt(1), 0.5 - 0.5 * std::cos(2 * M_PI * 23 / 47), 1e-12);
    EXPECT_NEAR(sine.valueAt(2), 0, 1e-12);
    EXPECT_NEAR(sine.valueAt(-0.5), sine.valueAt(1.5), 1e-12);
    EXPECT_TRUE(std::isfinite(sine.valueAt(std::numeric_limits<double>::infinity())));
    EXPECT_TRUE(std::isfinite(sine.valueAt(1e300)));
}

TEST(LinkMotorCurve, Presets)
{
    const LinkMotorCurve tri = linkMotorCurveFromPreset(LinkMotorCurvePreset::triangle, 3000);
    EXPECT_EQ(tri.periodMs, 3000);
    ASSERT_EQ(tri.samples.size(), 48);
    // Samples sit at i / 47 of the period, so with 48 of them none falls on the peak: 23 and 24
    // straddle it, both at 46/47.
    EXPECT_DOUBLE_EQ(tri.samples[23], 46.0 / 47);
    EXPECT_DOUBLE_EQ(tri.samples[24], 46.0 / 47);
    EXPECT_DOUBLE_EQ(tri.valueAt(1.5), 46.0 / 47);

    const LinkMotorCurve trap = LinkMotorCurve::trapezoid(2000);
    EXPECT_EQ(trap.valueAt(0), 0);
    EXPECT_EQ(trap.valueAt(1), 1);
    for (int i = 0; i < 48; ++i) {
        const double s = trap.samples[i];
        if (i <= 7 || i >= 40)
            EXPECT_EQ(s, 0) << i;
        else if (i >= 19 && i <= 28)
            EXPECT_EQ(s, 1) << i;
        else
            EXPECT_TRUE(s > 0 && s < 1) << i;
    }
    EXPECT_EQ(linkMotorCurveFromPreset(LinkMotorCurvePreset::sine, 700), LinkMotorCurve::sine(700));
}
