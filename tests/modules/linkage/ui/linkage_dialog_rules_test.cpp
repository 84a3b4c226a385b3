// What the mechanism element dialogs make of typed texts: tables of texts to results.

#include "modules/linkage/ui/linkage_dialog_rules.h"
#include "modules/linkage/ui/linkage_dialogs.h"

#include <climits>
#include <gtest/gtest.h>
#include <tuple>

namespace kvq {
namespace {

// Checks, without opening a window, how typed texts become numbers and edited mechanism elements.
// The cam, gear, bevel and motor tests compare the texts a form starts with, then feed typed texts
// to the result function and inspect the element it returns. Three outcomes recur: a readable
// number outside its range is clamped, an unreadable optional one leaves the stored or default
// value, and an unreadable essential one gives no result. The tests share no state.
QString q(const char* text)
{
    return QString::fromUtf8(text);
}

// Flattens the spec into a tuple so that two specs can be compared in one EXPECT_EQ. A field
// missing from this list is not compared, so a new member of the spec belongs here too.
auto fieldsOf(const LinkBevelPairSpec& s)
{
    return std::tuple(s.teeth1, s.teeth2, s.module, s.pressureAngle, s.profileShift1, s.profileShift2,
        s.faceWidth, s.shaftAngle, s.spiralAngle, s.axisAngle, s.leftHand);
}

TEST(LinkageDialogRules, WholeNumbersAndDegrees)
{
    // An empty value means the text is refused. A point or an exponent is refused even if the
    // number is whole, as in "3.0" and "1e2", while too many digits are readable and stop at
    // INT_MAX.
    struct Row {
        const char* text;
        std::optional<int> value;
    };
    for (const Row& row : { Row { "+5", 5 }, Row { " -3 ", -3 }, Row { "2.5", std::nullopt },
             Row { "3.0", std::nullopt }, Row { "1e2", std::nullopt }, Row { "", std::nullopt },
             Row { "abc", std::nullopt }, Row { "99999999999", INT_MAX } })
        EXPECT_EQ(parseUserWholeNumber(q(row.text)), row.value) << row.text;
    // Results lie from 0 up to, but not including, 360. The last pair guards rounding: -1e-20 +
    // 360 is exactly 360.0 in a double, so adding one turn alone would not give 0.
    for (const auto& [in, out] :
        { std::pair { -90.0, 270.0 }, { 450.0, 90.0 }, { 360.0, 0.0 }, { -1e-20, 0.0 } })
        EXPECT_EQ(linkageWrapDegrees(in), out) << in;
}

TEST(LinkageDialogRules, BarLengthAndDimensionTakeOnlyNumbersAboveZero)
{
    struct Row {
        const char* text;
        std::optional<double> value;
    };
    LinkDimension dim;
    dim.id = "D1";
    dim.kind = LinkDimensionKind::angle;
    dim.a = "B1";
    dim.b = "B2";
    dim.value = 40;
    dim.lineOffset = 12;
    dim.enabled = false;
    // One table serves both functions, as a bar length and a dimension accept the same texts. The
    // edited dimension must equal a copy with only the value replaced, so losing the line offset
    // or the disabled flag would fail.
    for (const Row& row : { Row { " 120 ", 120 }, Row { "7.5", 7.5 }, Row { "0", std::nullopt },
             Row { "-5", std::nullopt }, Row { "abc", std::nullopt }, Row { "nan", std::nullopt } }) {
        SCOPED_TRACE(row.text);
        const auto spec = linkageBarLengthResult(q(row.text), false);
        EXPECT_EQ(spec, row.value ? std::optional(LinkBarLengthSpec { *row.value, false }) : std::nullopt);
        const auto edited = linkageDimensionResult(dim, q(row.text));
        EXPECT_EQ(edited, row.value ? std::optional(dim.copyWith({ .value = *row.value })) : std::nullopt);
    }
    EXPECT_EQ(linkageDimensionUnit(LinkDimensionKind::angle), q("°"));
    EXPECT_EQ(linkageDimensionUnit(LinkDimensionKind::vertical), q("mm"));

    LinkageDoc doc;
    // Only membership in a rigid constraint counts, on either side of it: B3 is constrained too,
    // but merely parallel.
    doc.constraints = { { "C1", LinkConstraintKind::rigid, "B1", "B2" },
        { "C2", LinkConstraintKind::parallel, "B3", "B4" } };
    EXPECT_TRUE(linkageBarInRigid(doc, "B1"));
    EXPECT_TRUE(linkageBarInRigid(doc, "B2"));
    EXPECT_FALSE(linkageBarInRigid(doc, "B3"));
}

TEST(LinkageDialogRules, CamClampsFallsBackAndCancelsOnUnreadableAxes)
{
    LinkCam cam;
    cam.id = "K1";
    cam.lobes = 3;
    cam.lift = 0.25;
    cam.follower = "P9";
    cam.profile = CamProfile().rebuilt();
    const LinkCamTexts initial = linkageCamTexts(cam);
    EXPECT_EQ(initial.rx, q("58.0"));
    EXPECT_EQ(initial.lobes, q("3"));
    EXPECT_EQ(initial.lift, q("0.250"));

    struct Row {
        const char *rx, *ry, *lobes, *lift;
        std::optional<double> outRx, outRy;
        int outLobes;
        double outLift;
    };
    // The limits are 2 to 2000 for rx and ry, 0 to 24 for lobes and 0 to 1 for lift. "2.5" lobes
    // is not whole, so the stored 3 stays instead of a rounded value, and an unreadable lift keeps
    // 0.25. An unreadable rx or ry has no such fallback: an empty outRx marks those rows.
    for (const Row& r : {
             Row { "1", "5000", "30", "1.5", 2, 2000, 24, 1 },
             Row { " 40 ", "30", "-3", "-0.5", 40, 30, 0, 0 },
             Row { "40", "30", "2.5", "", 40, 30, 3, 0.25 },
             Row { "40", "30", "", "x", 40, 30, 3, 0.25 },
             Row { "", "30", "2", "0.1", std::nullopt, {}, 0, 0 },
             Row { "40", "abc", "2", "0.1", std::nullopt, {}, 0, 0 },
         }) {
        SCOPED_TRACE(std::string(r.rx) + "|" + r.ry + "|" + r.lobes + "|" + r.lift);
        const auto out = linkageCamResult(cam, { q(r.rx), q(r.ry), q(r.lobes), q(r.lift) }, "P1");
        if (!r.outRx) {
            EXPECT_EQ(out, std::nullopt);
            continue;
        }
        ASSERT_TRUE(out);
        EXPECT_EQ(out->rx, *r.outRx);
        EXPECT_EQ(out->ry, *r.outRy);
        EXPECT_EQ(out->lobes, r.outLobes);
        EXPECT_EQ(out->lift, r.outLift);
        EXPECT_EQ(out->follower, q("P1"));
        EXPECT_EQ(out->profile, cam.profile) << "the lift profile is not this form's";
    }

    LinkageDoc doc;
    LinkPoint a;
    a.id = "P1";
    LinkPoint b;
    b.id = "P2";
    b.label = "从动滚子";
    doc.points = { a, b };
    // The first entry has an empty id and stands for no follower, so points start at index 1. A
    // point without a label shows its id alone.
    EXPECT_EQ(linkageFollowerChoices(doc),
        (QList<LinkageChoice> {
            { q("未指定（仅绘制凸轮）"), "" }, { "P1", "P1" }, { q("P2 · 从动滚子"), "P2" } }));
    EXPECT_EQ(linkageFollowerIndex(doc, "P2"), 2);
    EXPECT_EQ(linkageFollowerIndex(doc, "P9"), 0) << "a deleted follower shows the first entry";
    EXPECT_EQ(linkageFollowerIndex(doc, ""), 0);
}

TEST(LinkageDialogRules, GearFieldsClampWrapAndKeepWhatTheFormDoesNotEdit)
{
    LinkGear gear;
    gear.id = "G1";
    gear.center = "P3";
    gear.angle = 0.4;
    gear.mass = 2;
    gear.coneAngle = 2; // stored out of range: brought into range even for a spur gear
    const LinkGearTexts initial = linkageGearTexts(gear);
    EXPECT_EQ(initial.radius, q("42.0"));
    EXPECT_EQ(initial.teeth, q("18"));
    EXPECT_EQ(initial.profileShift, q("0.000"));
    EXPECT_EQ(linkageGearTitle("G1", LinkGearKind::gear), q("G1 · 齿轮参数"));
    EXPECT_EQ(linkageGearTitle("G1", LinkGearKind::bevel), q("G1 · 伞齿轮参数"));

    struct Row {
        const char *radius, *teeth, *shift, *pressure, *axis;
        std::optional<double> outRadius;
        int outTeeth;
        double outShift, outPressure, outAxis;
    };
    // In the first row radius 3 rises to 4, "18.5" teeth is not whole and keeps the stored 18,
    // shift 3 drops to 2 and pressure 5 rises to 10. The axis angle wraps instead of clamping: -90
    // gives 270 and 450 gives 90. An unreadable radius cancels the edit, whereas an unreadable
    // shift or pressure keeps the stored value.
    for (const Row& r : {
             Row { "3", "18.5", "3", "5", "-90", 4, 18, 2, 10, 270 },
             Row { "2500", "-3", "-3", "45", "450", 2000, 0, -2, 30, 90 },
             Row { "60", "900", "x", "", "360", 60, 500, 0, 20, 0 },
             Row { "", "20", "0", "20", "0", std::nullopt, 0, 0, 0, 0 },
             Row { "abc", "20", "0", "20", "0", std::nullopt, 0, 0, 0, 0 },
         }) {
        SCOPED_TRACE(r.radius);
        LinkGearTexts texts = initial;
        texts.radius = q(r.radius);
        texts.teeth = q(r.teeth);
        texts.profileShift = q(r.shift);
        texts.pressureAngle = q(r.pressure);
        texts.axisAngle = q(r.axis);
        texts.label = q(" 主动轮 ");
        const auto out = linkageGearResult(gear, texts, LinkGearKind::bevel, true);
        if (!r.outRadius) {
            EXPECT_EQ(out, std::nullopt);
            continue;
        }
        ASSERT_TRUE(out);
        EXPECT_EQ(out->radius, *r.outRadius);
        EXPECT_EQ(out->teeth, r.outTeeth);
        EXPECT_EQ(out->profileShift, r.outShift);
        EXPECT_EQ(out->pressureAngle, r.outPressure);
        EXPECT_EQ(out->axisAngle, r.outAxis);
        EXPECT_EQ(out->coneAngle, 5);
        EXPECT_EQ(out->kind, LinkGearKind::bevel);
        EXPECT_TRUE(out->leftHand);
        EXPECT_EQ(out->label, q(" 主动轮 ")) << "the name keeps its blanks";
        // The form has no text for these, so they must be carried over from the gear passed in.
        EXPECT_EQ(out->center, gear.center);
        EXPECT_EQ(out->angle, gear.angle);
        EXPECT_EQ(out->color, gear.color);
        EXPECT_EQ(out->mass, gear.mass);
    }
}

TEST(LinkageDialogRules, BevelReadoutUsesTheTypedValuesAndTheResultClamps)
{
    const LinkBevelTexts defaults = linkageBevelTexts();
    EXPECT_EQ(defaults.module, q("3.00"));
    EXPECT_EQ(defaults.shift1, q("0.000"));
    // Traced from 20 and 30 teeth, module 3 and a 90° shaft: d1 = 3 * 20 = 60, δ1 = atan(20 / 30)
    // = 33.69°, R = 30 / sin δ1 = 54.08 and i = 30 / 20 = 1.5.
    EXPECT_EQ(linkageBevelReadout(defaults),
        q("分锥角 δ1=33.69°  δ2=56.31°\n节圆 d1=60.00  d2=90.00\n外锥距 R=54.08  传动比 i=1.500"));

    struct Row {
        const char *z1, *z2, *m, *sigma;
        const char* readout;
    };
    // Zero teeth must still give finite figures, here 45° cones and a ratio of 30. An unreadable
    // module counts as the default 3. At 170° the term 20/30 + cos 170° is about -0.318, so δ1 is
    // 151.37°, where a plain arctangent would give -28.63°.
    for (const Row& r : {
             Row { "20", "20", "2", "90",
                 "分锥角 δ1=45.00°  δ2=45.00°\n节圆 d1=40.00  d2=40.00\n外锥距 R=28.28  传动比 i=1.000" },
             Row { "0", "30", "3", "90",
                 "分锥角 δ1=45.00°  δ2=45.00°\n节圆 d1=0.00  d2=90.00\n外锥距 R=0.00  传动比 i=30.000" },
             Row { "20", "30", "abc", "90",
                 "分锥角 δ1=33.69°  δ2=56.31°\n节圆 d1=60.00  d2=90.00\n外锥距 R=54.08  传动比 i=1.500" },
             // A shaft angle this wide puts the small wheel's cone beyond 90°, as the pair is built.
             Row { "30", "20", "3", "170",
                 "分锥角 δ1=151.37°  δ2=18.63°\n节圆 d1=90.00  d2=60.00\n外锥距 R=93.93  传动比 i=0.667" },
             // The read-out shows the typed values, unclamped.
             Row { "1000", "30", "0.05", "5",
                 "分锥角 δ1=4.85°  δ2=0.15°\n节圆 d1=50.00  d2=1.50\n外锥距 R=295.42  传动比 i=0.030" },
         }) {
        LinkBevelTexts texts = defaults;
        texts.teeth1 = q(r.z1);
        texts.teeth2 = q(r.z2);
        texts.module = q(r.m);
        texts.shaftAngle = q(r.sigma);
        EXPECT_EQ(linkageBevelReadout(texts), q(r.readout)) << r.z1 << " " << r.sigma;
    }

    EXPECT_EQ(fieldsOf(linkageBevelResult(defaults, false)), fieldsOf(LinkBevelPairSpec {}));
    LinkBevelTexts typed = defaults;
    typed.teeth1 = "1000";
    typed.teeth2 = "x";
    typed.module = "0.05";
    typed.shaftAngle = "5";
    typed.axisAngle = "-30";
    typed.shift1 = "9";
    typed.spiralAngle = "50";
    typed.faceWidth = "";
    // Starts from the defaults because teeth2 and faceWidth, typed as "x" and "", must fall back
    // to them. Of the rest, 1000 teeth clamp to 500 and shift 9 to 2, while the axis angle -30
    // wraps to 330.
    LinkBevelPairSpec expected;
    expected.teeth1 = 500;
    expected.module = 0.2;
    expected.shaftAngle = 10;
    expected.axisAngle = 330;
    expected.profileShift1 = 2;
    expected.spiralAngle = 45;
    expected.leftHand = true;
    EXPECT_EQ(fieldsOf(linkageBevelResult(typed, true)), fieldsOf(expected));
    typed.teeth1 = "0";
    EXPECT_EQ(linkageBevelResult(typed, true).teeth1, 3);
}

TEST(LinkageDialogRules, MotorKeepsUnreadableNumbersAndTrimsTheExpression)
{
    LinkMotor motor;
    motor.id = "M1";
    motor.target = "B1";
    motor.kind = LinkMotorKind::linear;
    motor.speed = 12;
    motor.amplitude = 30;
    motor.curve = LinkMotorCurve::sine();
    const LinkMotorTexts initial = linkageMotorTexts(motor);
    EXPECT_EQ(initial.speed, q("12.00"));
    EXPECT_EQ(initial.amplitude, q("30.00"));

    // The texts stand for speed, phase, amplitude and expression, in that order. "abc" therefore
    // leaves the stored speed of 12.
    const LinkMotor out
        = linkageMotorResult(motor, { "abc", "-30", " 45 ", "  60*t  " }, { false, false, false });
    EXPECT_EQ(out.speed, 12);
    EXPECT_EQ(out.phase, -30);
    EXPECT_EQ(out.amplitude, 45) << "saved while oscillation is off";
    EXPECT_EQ(out.expression, q("60*t"));
    EXPECT_FALSE(out.enabled);
    EXPECT_FALSE(out.clockwise);
    EXPECT_FALSE(out.oscillate);
    EXPECT_EQ(out.target, motor.target);
    EXPECT_EQ(out.kind, motor.kind);
    EXPECT_EQ(out.curve, motor.curve);
    EXPECT_EQ(linkageMotorResult(motor, { "-30", "", "", "" }, { true, true, true }).speed, -30)
        << "no range";
}

} // namespace
} // namespace kvq
