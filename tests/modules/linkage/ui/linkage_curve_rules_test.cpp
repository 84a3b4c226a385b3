// The cam curve editor's picks, snaps and ordered edits and the motor curve brush.

#include "modules/linkage/ui/linkage_curve_rules.h"

#include <gtest/gtest.h>

namespace kvq {
namespace {

// A chart whose plot is 300 × 300 pixels, from (54, 18) to (354, 318).
const QSizeF chart(372, 358);

// The default profile with its samples built: rise from 40° to 150°, return from 210° to 320°,
// base radius 36, lift 22. The bounds expected below follow from these numbers.
CamProfile ordered()
{
    return CamProfile().rebuilt();
}

// Gives the chart pixel for an angle and a radius. The vertical scale depends on the profile's top
// radius, so p must be the profile the pointer is then used with. xOf() holds angles outside 0° to
// 360° at the plot's edge.
QPointF at(const CamProfile& p, double degrees, double radius)
{
    const CamChartGeometry g(chart, p);
    return { g.xOf(degrees), g.yOf(radius) };
}

TEST(CamCurveRules, GeometrySnapsAngleAndRadius)
{
    const CamChartGeometry g(chart, ordered());
    EXPECT_EQ(g.plot, QRectF(54, 18, 300, 300));
    // 36 + 25.3 + 4 = 65.3: the lift gets 15 % of headroom plus a fixed 4, so its peak stays
    // inside the plot.
    EXPECT_DOUBLE_EQ(g.top, 36 + 1.15 * 22 + 4);
    struct Row {
        double x, degrees;
    };
    // 300 pixels cover 360°, so x = 64 is 12° and snaps to 10; half a step, 2.5°, goes up to 5.
    // Positions outside the plot are snapped but not held: x = 30 is -28.8° and gives -30, x = 400
    // is 415.2° and gives 415.
    for (const Row& r : { Row { 64, 10 }, Row { 54 + 300 * 2.5 / 360, 5 }, Row { 54 + 300 * 2.4 / 360, 0 },
             Row { 30, -30 }, Row { 400, 415 } })
        EXPECT_DOUBLE_EQ(g.degOf(r.x), r.degrees) << r.x;
    EXPECT_DOUBLE_EQ(g.radiusOf(g.yOf(36.3)), 36.5);
    EXPECT_DOUBLE_EQ(g.radiusOf(g.yOf(36.2)), 36);
    EXPECT_DOUBLE_EQ(g.xOf(-20), 54);
    EXPECT_DOUBLE_EQ(g.xOf(999), 354);
    // A profile whose top radius is below 1 divides by 1.
    CamProfile flat;
    // With a base of 0 and a lift of -10 the top falls below 1; dividing by 1 puts radius 1 at the
    // plot's upper edge, y = 18.
    flat.baseRadius = 0;
    flat.maxLift = -10;
    EXPECT_DOUBLE_EQ(CamChartGeometry(chart, flat).yOf(1), 18);
}

TEST(CamCurveRules, PicksHandlesFirstThenSamples)
{
    const CamProfile p = ordered();
    const CamChartGeometry g(chart, p);
    const QPointF riseStart = g.handleAt(p, CamHandle::riseStart);
    struct Row {
        QPointF pointer;
        std::optional<CamPick> pick;
    };
    // Handles are tried first and still answer at 15 pixels; samples answer up to 18, so 19 picks
    // nothing. Sample 20 lies at 20 × 5° = 100°. x = 353 is 358.8°, which rounds to 360° and wraps
    // to sample 0, while x = 50 is left of the plot and picks nothing, although sample 0 is 4
    // pixels away.
    for (const Row& r : {
             Row { riseStart + QPointF(9, 12), CamPick { CamHandle::riseStart } }, // 15 pixels away
             Row { g.handleAt(p, CamHandle::lift), CamPick { CamHandle::lift } },
             Row { g.handleAt(p, CamHandle::returnEnd) + QPointF(0, -3), CamPick { CamHandle::returnEnd } },
             Row { at(p, 100, p.samples[20]) + QPointF(0, 18), CamPick { CamHandle::sample, 20 } },
             Row { at(p, 100, p.samples[20]) + QPointF(0, 19), std::nullopt },
             // Beyond 360° the pick wraps to the first samples.
             Row { QPointF(353, g.yOf(p.samples[0])), CamPick { CamHandle::sample, 0 } },
             Row { QPointF(50, g.yOf(p.samples[0])), std::nullopt },
         })
        EXPECT_EQ(camPick(p, chart, r.pointer), r.pick) << r.pointer.x() << "," << r.pointer.y();
    // Sample 8 is at 8 × 5° = 40°, where the rise starts. At 16 pixels the handle is out of reach
    // and the sample, which reaches 18, takes over.
    EXPECT_EQ(camPick(p, chart, riseStart + QPointF(0, -16)), (CamPick { CamHandle::sample, 8 }))
        << "16 pixels above the handle: the sample under the pointer";
}

TEST(CamCurveRules, PhaseAndLiftDragsKeepTheOrder)
{
    const CamProfile p = ordered();
    const auto drag
        = [&](CamHandle handle, QPointF pointer) { return camDrag(p, { handle }, chart, pointer); };
    struct Row {
        CamHandle handle;
        double degrees;
        double CamProfile::*field;
        double value;
        const char* hint;
    };
    // A phase keeps 5° from its neighbours: the rise end stops at 210 - 5 = 205, the rise start at
    // 150 - 5 = 145, the return start at 150 + 5 = 155. The outer limits are 0° and 360°.
    for (const Row& r : {
             Row { CamHandle::riseEnd, 300, &CamProfile::riseEnd, 205, "升程终点 205°" },
             Row { CamHandle::returnEnd, 400, &CamProfile::returnEnd, 360, "回程终点 360°" },
             Row { CamHandle::riseStart, -20, &CamProfile::riseStart, 0, "升程起点 0°" },
             Row { CamHandle::riseStart, 170, &CamProfile::riseStart, 145, "升程起点 145°" },
             Row { CamHandle::returnStart, 100, &CamProfile::returnStart, 155, "回程起点 155°" },
         }) {
        const auto edit = drag(r.handle, at(p, r.degrees, 40));
        ASSERT_TRUE(edit) << r.hint;
        EXPECT_EQ(edit->profile.*r.field, r.value) << r.hint;
        EXPECT_EQ(edit->hint, QString::fromUtf8(r.hint));
        EXPECT_EQ(edit->profile, edit->profile.rebuilt(true)) << "the curve follows the laws";
    }
    // The lift handle lowers the lift, never raises it.
    EXPECT_EQ(drag(CamHandle::lift, at(p, 180, 80))->profile.maxLift, 22);
    // Radius 36 is the base circle itself and would leave a lift of 0; the drag stops at 1.
    const auto lowest = drag(CamHandle::lift, at(p, 180, 36));
    EXPECT_EQ(lowest->profile.maxLift, 1);
    EXPECT_EQ(lowest->hint, QStringLiteral("最大升程 1.0 mm"));
}

TEST(CamCurveRules, SampleDragMakesTheProfileCustomUntilTheNextLawEdit)
{
    const CamProfile p = ordered();
    const auto edit = camDrag(p, { CamHandle::sample, 50 }, chart, at(p, 250, 47.3));
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->profile.samples[50], 47.5);
    EXPECT_TRUE(edit->profile.custom);
    EXPECT_EQ(edit->profile.riseLaw, CamMotionLaw::custom) << "even for a sample in the return";
    EXPECT_EQ(edit->profile.returnLaw, p.returnLaw);
    EXPECT_EQ(edit->hint, QStringLiteral("自定义点 250° = 47.5 mm"));
    EXPECT_EQ(camImpactClass(edit->profile.riseLaw), QStringLiteral("自定义"));
    // The custom flag is set here. Further down, once a phase drag has cleared it, the same call
    // gives samples built from the laws.
    EXPECT_EQ(camApplied(edit->profile), edit->profile) << "hand-edited samples are applied as they are";
    // Samples are held between the base circle and the top of the lift.
    EXPECT_EQ(camDrag(p, { CamHandle::sample, 3 }, chart, at(p, 15, 5))->profile.samples[3], 36);

    // A later phase drag drops the hand edit; the rise runs along the straight custom law.
    const auto phase = camDrag(edit->profile, { CamHandle::riseEnd }, chart, at(p, 160, 40));
    ASSERT_TRUE(phase);
    EXPECT_FALSE(phase->profile.custom);
    // The sample pulled to 47.5 is back on the laws' curve, yet riseLaw stays custom until a law
    // is chosen for the rise.
    EXPECT_EQ(phase->profile.samples[50], phase->profile.rebuilt(true).samples[50]);
    EXPECT_EQ(phase->profile.riseLaw, CamMotionLaw::custom);
    EXPECT_EQ(camLawEdit(phase->profile, true, CamMotionLaw::cycloidal).riseLaw, CamMotionLaw::cycloidal);
    EXPECT_EQ(camApplied(phase->profile), phase->profile.rebuilt(true));
}

TEST(CamCurveRules, StoredOutOfOrderProfilesAndNegativeLiftRefuseTheEdit)
{
    // Phases in falling order leave some ranges empty. The rise end would have to lie between 10 +
    // 5 = 15 and 2 - 5 = -3, so there is nothing to hold it to and the edit is refused.
    CamProfile disordered = ordered();
    disordered.riseStart = 10;
    disordered.riseEnd = 3;
    disordered.returnStart = 2;
    disordered.returnEnd = 1;
    disordered = disordered.rebuilt(true);
    for (CamHandle h : { CamHandle::riseStart, CamHandle::riseEnd, CamHandle::returnStart })
        EXPECT_EQ(camDrag(disordered, { h }, chart, at(disordered, 110, 40)), std::nullopt) << int(h);
    for (CamField f : { CamField::riseStart, CamField::riseEnd, CamField::returnStart })
        EXPECT_EQ(camFieldEdit(disordered, f, "110"), std::nullopt) << int(f);
    // The return end may lie from 2 + 5 = 7 to 360, so both 330 here and 300 below fit.
    EXPECT_EQ(camFieldEdit(disordered, CamField::returnEnd, "330")->returnEnd, 330)
        << "its own bounds are in order";
    EXPECT_EQ(
        camDrag(disordered, { CamHandle::returnEnd }, chart, at(disordered, 300, 40))->profile.returnEnd,
        300);

    CamProfile negative = *camFieldEdit(ordered(), CamField::maxLift, "-4");
    EXPECT_EQ(negative.maxLift, -4) << "typed as it stands";
    // The rise end is refused as well, although its phases are in order: the negative lift alone
    // is enough to turn these drags down.
    for (CamHandle h : { CamHandle::riseEnd, CamHandle::lift })
        EXPECT_EQ(camDrag(negative, { h }, chart, at(negative, 100, 30)), std::nullopt);
    // The top of the lift is 36 - 4 = 32, below the base circle of 36, so the range for a sample
    // is empty.
    EXPECT_EQ(camDrag(negative, { CamHandle::sample, 4 }, chart, at(negative, 20, 30)), std::nullopt);
    EXPECT_EQ(camLawEdit(negative, false, CamMotionLaw::constantVelocity).returnLaw,
        CamMotionLaw::constantVelocity);
}

TEST(CamCurveRules, NumberFieldsParseClampAndRebuild)
{
    const CamProfile custom
        = camDrag(ordered(), { CamHandle::sample, 10 }, chart, at(ordered(), 50, 50))->profile;
    struct Row {
        CamField field;
        const char* text;
        double CamProfile::*member;
        std::optional<double> value;
    };
    // Base and lift are taken as typed, with surrounding blanks ignored. Phases are held to their
    // neighbours: 200 becomes 150 - 5 = 145, 10 becomes 40 + 5 = 45, 400 becomes 320 - 5 = 315.
    for (const Row& r : {
             Row { CamField::baseRadius, "0", &CamProfile::baseRadius, 0 },
             Row { CamField::baseRadius, "-12", &CamProfile::baseRadius, -12 },
             Row { CamField::maxLift, " 30 ", &CamProfile::maxLift, 30 },
             Row { CamField::riseStart, "200", &CamProfile::riseStart, 145 },
             Row { CamField::riseStart, "-10", &CamProfile::riseStart, 0 },
             Row { CamField::riseEnd, "10", &CamProfile::riseEnd, 45 },
             Row { CamField::returnStart, "400", &CamProfile::returnStart, 315 },
             Row { CamField::returnEnd, "720", &CamProfile::returnEnd, 360 },
             Row { CamField::returnEnd, "abc", &CamProfile::returnEnd, std::nullopt },
         }) {
        const auto out = camFieldEdit(custom, r.field, QString::fromUtf8(r.text));
        if (!r.value) {
            EXPECT_EQ(out, std::nullopt) << r.text;
            continue;
        }
        ASSERT_TRUE(out) << r.text;
        EXPECT_EQ((*out).*r.member, *r.value) << r.text;
        EXPECT_FALSE(out->custom) << "a field puts the profile back under the laws";
    }
    // The text has one decimal at most and none when it is 0, so 36.02 and 35.96 both read 36. A
    // value rounding to zero from below loses its minus sign.
    EXPECT_EQ(camFieldText(36.02), QStringLiteral("36"));
    EXPECT_EQ(camFieldText(35.96), QStringLiteral("36"));
    EXPECT_EQ(camFieldText(36.5), QStringLiteral("36.5"));
    EXPECT_EQ(camFieldText(-0.01), QStringLiteral("0"));
}

TEST(CamCurveRules, OpeningTakesSeventyTwoSamplesOrTheLawBuiltForm)
{
    CamProfile shortList;
    shortList.samples = { 1, 2, 3 };
    CamProfile customShort = shortList;
    customShort.custom = true;
    for (const CamProfile& given : { shortList, customShort, CamProfile() }) {
        const CamProfile start = camEditorStart(given);
        EXPECT_EQ(start.samples.size(), CamProfile::sampleCount);
        EXPECT_FALSE(start.custom);
        EXPECT_EQ(start, given.rebuilt(true));
    }
    const CamProfile handEdited
        = camDrag(ordered(), { CamHandle::sample, 7 }, chart, at(ordered(), 35, 50))->profile;
    EXPECT_EQ(camEditorStart(handEdited), handEdited);
    EXPECT_EQ(camImpactClass(CamMotionLaw::constantVelocity), QStringLiteral("刚性冲击"));
    EXPECT_EQ(camImpactClass(CamMotionLaw::harmonic), QStringLiteral("柔性冲击"));
    EXPECT_EQ(camImpactClass(CamMotionLaw::cycloidal), QStringLiteral("无冲击"));
}

TEST(MotorCurveRules, BrushPullsTheSampleAndItsNeighbours)
{
    const QList<double> zeros(48, 0.0);
    struct Row {
        QPointF pointer;
        QList<std::pair<int, double>> expected; // index, value; the rest stay 0
    };
    // x picks the sample and y the value: 1 at the top, 0.5 at 95, 0 at the bottom. The pointer is
    // held to the chart, so x = 500 acts on sample 47. Neighbours move two thirds and one third of
    // the way, and those past the ends are left out. Pulling zeros to 0 changes nothing, hence the
    // empty row.
    for (const Row& r : {
             Row { { 0, 95 }, { { 0, 0.5 }, { 1, 0.5 * 2 / 3 }, { 2, 0.5 / 3 } } },
             Row { { -30, -40 }, { { 0, 1 }, { 1, 2.0 / 3 }, { 2, 1.0 / 3 } } },
             Row { { 500, 0 }, { { 47, 1 }, { 46, 2.0 / 3 }, { 45, 1.0 / 3 } } },
             Row { { 200, 400 }, {} },
         }) {
        const QList<double> out = motorCurveBrush(zeros, r.pointer, 400);
        QList<double> expected = zeros;
        for (const auto& [i, v] : r.expected)
            expected[i] = v;
        ASSERT_EQ(out.size(), 48);
        for (int i = 0; i < 48; ++i)
            EXPECT_NEAR(out[i], expected[i], 1e-12) << r.pointer.x() << " sample " << i;
    }
    // Repeated events at one place pull the neighbours ever closer.
    const QList<double> twice = motorCurveBrush(motorCurveBrush(zeros, { 0, 0 }, 400), { 0, 0 }, 400);
    // The first pass leaves 2/3; the second covers two thirds of the remaining 1/3, giving 8/9.
    EXPECT_NEAR(twice[1], 2.0 / 3 + (1 - 2.0 / 3) * 2 / 3, 1e-12);
    EXPECT_EQ(motorCurveBrush({ 0.3 }, { 0, 0 }, 400), QList<double>({ 0.3 }));
}

TEST(MotorCurveRules, StartAndApplyTakeAReadyCurveAndAHeldPeriod)
{
    LinkMotorCurve one;
    one.samples = { 0.5 };
    // A period of 10 is enough to make the editor start from the sine, whatever the samples are.
    LinkMotorCurve fast = LinkMotorCurve::triangle(10);
    for (const LinkMotorCurve& given : { one, fast, LinkMotorCurve() })
        EXPECT_EQ(motorCurveEditorStart(given), LinkMotorCurve::sine());
    const LinkMotorCurve tri = LinkMotorCurve::triangle(1500);
    EXPECT_EQ(motorCurveEditorStart(tri), tri);

    // Applying holds the period between 100 and 600000 and keeps the curve's own 1500 when the
    // text does not read. The samples are left as they are.
    for (const auto& [text, period] :
        { std::pair { "50", 100.0 }, { "10000000", 600000.0 }, { "abc", 1500.0 }, { " 2500 ", 2500.0 } }) {
        const LinkMotorCurve out = motorCurveApplied(tri, QString::fromUtf8(text));
        EXPECT_EQ(out.periodMs, period) << text;
        EXPECT_EQ(out.samples, tri.samples);
    }
    EXPECT_EQ(motorCurvePeriod("abc", tri), 1500);
    EXPECT_EQ(motorCurvePeriod("5", tri), 5) << "a preset takes the period unclamped";
}

} // namespace
} // namespace kvq
