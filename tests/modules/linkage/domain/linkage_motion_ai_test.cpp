/*
 * Feeds motion descriptions and JSON answers to LinkageMotionSpec and checks the motor kind,
 * curve, amplitude, phase, speed and label that come back. Both entry points take a fallback kind,
 * and the kind finally chosen sets the default amplitude: 40 for linear, 90 for rotary. Numbers
 * out of range are adjusted, while JSON values of the wrong type throw.
 */
#include "modules/linkage/domain/linkage_motion_ai.h"

#include <gtest/gtest.h>

using namespace kvq;

namespace {

struct PromptCase {
    const char16_t* text;
    // Passed to fromPrompt as the kind to use when the wording settles none. Several rows set it
    // opposite to the expected kind, so only the text can give the right answer.
    LinkMotorKind assumed;
    LinkMotorKind kind;
    LinkMotorCurvePreset preset;
    double periodMs;
    double amplitude;
    double phase;
};

constexpr auto rotary = LinkMotorKind::rotary;
constexpr auto linear = LinkMotorKind::linear;
constexpr auto sine = LinkMotorCurvePreset::sine;
constexpr auto triangle = LinkMotorCurvePreset::triangle;
constexpr auto trapezoid = LinkMotorCurvePreset::trapezoid;

} // namespace

TEST(LinkageMotionSpec, ReadsDescriptions)
{
    // A period without a unit is read by size: 500 stays 500 ms, while 20 is taken as seconds and
    // gives 20000. The result is kept within 100 and 600000 ms, so 0.05 s gives 100 and 9999 s
    // gives 600000. A turning rate becomes 60000 / rpm and wins over a stated period: 5 s with 30
    // rpm gives 2000. Amplitudes lose their sign, and 0 becomes 0.1.
    const PromptCase cases[] = {
        { u"例如：滑块行程 60 mm，周期 1.5 秒，梯形往复，两端停 0.2 秒", rotary, linear, trapezoid, 1500, 60,
            0 },
        { u"例如：曲柄摆角 90°，周期 2 秒，正弦往复，初相位 0°", linear, rotary, sine, 2000, 90, 0 },
        { u"直线往复：行程 40 mm，周期 2 秒，正弦运动", rotary, linear, sine, 2000, 40, 0 },
        { u"摆角 120°，周期 3 秒", linear, rotary, sine, 3000, 120, 0 },
        { u"正弦往复，周期 2 秒", linear, linear, sine, 2000, 40, 0 },
        { u"正弦往复，周期 2 秒", rotary, rotary, sine, 2000, 90, 0 },
        { u"周期 500", rotary, rotary, sine, 500, 90, 0 },
        { u"周期 20", rotary, rotary, sine, 20000, 90, 0 },
        { u"周期 0.05 秒", rotary, rotary, sine, 100, 90, 0 },
        { u"PERIOD 250ms", rotary, rotary, sine, 250, 90, 0 },
        { u"4s 一个周期", rotary, rotary, sine, 4000, 90, 0 },
        { u"周期 5 秒，30 rpm", rotary, rotary, sine, 2000, 90, 0 },
        { u"12 转/分", rotary, rotary, sine, 5000, 90, 0 },
        { u"周期 9999 秒", rotary, rotary, sine, 600000, 90, 0 },
        { u"行程 -80", rotary, linear, sine, 2000, 80, 0 },
        { u"行程 0", rotary, linear, sine, 2000, 0.1, 0 },
        { u"triangle 30", rotary, rotary, triangle, 2000, 30, 0 },
        { u"匀速往复 幅度为 15 相位：-30", rotary, rotary, triangle, 2000, 15, -30 },
        { u"停歇 25 毫米", rotary, rotary, trapezoid, 2000, 25, 0 },
        { u"", linear, linear, sine, 2000, 40, 0 },
        // The period is the number nearest its keyword, never one beyond the next clause.
        { u"往复 3秒一个周期，幅度为 12.5", rotary, rotary, sine, 3000, 12.5, 0 },
        { u"周期，幅度为 12.5", rotary, rotary, sine, 2000, 12.5, 0 },
        // A number with a time unit belongs to the period across a clause or a few words.
        { u"周期，1.5 秒", rotary, rotary, sine, 1500, 90, 0 },
        // "stroke" is an amplitude keyword, so the amplitude reads the same number.
        { u"period of one full stroke = 1.5 s", rotary, rotary, sine, 1500, 1.5, 0 },
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        const auto motionSpec = LinkageMotionSpec::fromPrompt(text, c.assumed);
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(motionSpec.kind, c.kind);
        EXPECT_EQ(motionSpec.curve, linkMotorCurveFromPreset(c.preset, c.periodMs));
        EXPECT_DOUBLE_EQ(motionSpec.amplitude, c.amplitude);
        EXPECT_DOUBLE_EQ(motionSpec.phase, c.phase);
        // Speed stays at 60 even in the rows that state a turning rate, because that rate goes
        // into the period.
        EXPECT_EQ(motionSpec.speed, 60);
    }
}

TEST(LinkageMotionSpec, KeepsTheDescriptionAsLabelAndSurvivesHugeTexts)
{
    EXPECT_EQ(LinkageMotionSpec::fromPrompt(QStringLiteral("\u3000 Slider 行程 5 \n"), rotary).label,
        QStringLiteral("Slider 行程 5"));

    // Long runs of digits, keywords and blanks must neither crash nor take quadratic time.
    const QString huge = QStringLiteral("周期").repeated(30000) + QString(100000, u'7')
        + QStringLiteral(" 行程").repeated(20000) + QString(50000, u'.') + QStringLiteral("摆角 45°");
    const auto motionSpec = LinkageMotionSpec::fromPrompt(huge, rotary);
    EXPECT_EQ(motionSpec.kind, linear);
    // No period is taken from the 100000 digits after the last period keyword, so the default of
    // 2000 ms remains.
    EXPECT_EQ(motionSpec.curve.periodMs, 2000);
    // The stroke keywords have no number of their own, so the amplitude comes from the swing angle
    // at the very end, although the kind is linear.
    EXPECT_EQ(motionSpec.amplitude, 45);
    EXPECT_EQ(motionSpec.label.size(), huge.size());
}

TEST(LinkageMotionSpec, ReadsAiAnswers)
{
    auto read = [](const char* json, LinkMotorKind kind) {
        return LinkageMotionSpec::fromJson(parseJson(json), kind);
    };

    const auto trap
        = read(R"({"kind":"rotary","curve":"trapezoid","periodMs":1500,"amplitude":-30})", linear);
    ASSERT_TRUE(trap);
    EXPECT_EQ(trap->kind, rotary);
    EXPECT_EQ(trap->curve, LinkMotorCurve::trapezoid(1500));
    EXPECT_EQ(trap->amplitude, 30);
    EXPECT_EQ(trap->phase, 0);
    EXPECT_EQ(trap->speed, 60);
    EXPECT_EQ(trap->label, QString());

    const auto empty = read("{}", rotary);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->curve, LinkMotorCurve::sine(2000));
    EXPECT_EQ(empty->amplitude, 90);

    // Alternative keys supply the kind, curve, period and label. A period of 3 is read as seconds,
    // and the numeric name becomes text.
    const auto typed
        = read(R"({"type":"直线滑块","law":"三角","period":3,"phase":5,"speed":12,"name":7})", rotary);
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->kind, linear);
    EXPECT_EQ(typed->curve, LinkMotorCurve::triangle(3000));
    EXPECT_EQ(typed->amplitude, 40);
    EXPECT_EQ(typed->phase, 5);
    EXPECT_EQ(typed->speed, 12);
    EXPECT_EQ(typed->label, QStringLiteral("7"));

    const auto sampled = read(R"({"samples":[0,"x",2],"periodMs":20,"label":"自定义"})", rotary);
    ASSERT_TRUE(sampled);
    EXPECT_EQ(sampled->curve.samples, (QList<double> { 0, 1 }));
    // Under the periodMs key, 20 is not taken as seconds as it is in a prompt, but raised to the
    // minimum of 100.
    EXPECT_EQ(sampled->curve.periodMs, 100);
    EXPECT_EQ(sampled->label, QStringLiteral("自定义"));

    const auto single = read(R"({"samples":[0.5],"curve":"trap"})", rotary);
    ASSERT_TRUE(single);
    EXPECT_EQ(single->curve, LinkMotorCurve::trapezoid(2000));

    // Several entries with only one number among them refuse the whole answer, whereas the single
    // sample above falls back to the named curve.
    EXPECT_FALSE(read(R"({"samples":["a","b",1]})", rotary));

    for (const char* wrong : { R"({"periodMs":"2000"})", R"({"amplitude":true})", R"({"samples":{}})",
             R"({"oscillate":1})", R"({"speed":[1]})" })
        EXPECT_THROW(read(wrong, rotary), JsonError) << wrong;
}
