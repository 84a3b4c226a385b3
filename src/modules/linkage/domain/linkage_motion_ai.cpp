/*
 * Builds the motion of a drive from free text or from a JSON object, filling gaps with defaults.
 * Both readers settle the kind first, because the default amplitude depends on it, and clamp the
 * period before building the curve from it. Keyword searches run on lower-cased text, and the text
 * reader keeps the original wording only for the label. The text reader returns a spec whatever it
 * finds, while the JSON reader gives none when the curve is not ready.
 */
#include "modules/linkage/domain/linkage_motion_ai.h"

#include "text/number_format.h"
#include "text/utf16.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace kvq {

namespace {

constexpr double minPeriodMs = 100;
constexpr double maxPeriodMs = 600000;

// Descriptions may be of any length: a number is a whole run of digits and points of bounded
// length, and gaps are bounded, so no pattern rescans a long run from every position.
const QString wholeRun = QStringLiteral("([0-9.]{1,40})(?![0-9.])");
// The lookbehind keeps a match from starting inside a run. Without it, a run of 50 digits would be
// read as its last 40. It is built from wholeRun, so it must stay below it.
const QString number = QStringLiteral("(?<![0-9.])") + wholeRun;

QRegularExpression caseless(const QString& pattern)
{
    return QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption);
}

// A decimal number as the text writes it, or nothing ("1.2.3", ".").
std::optional<double> decimal(const QString& text)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// The search is case-sensitive and matches parts of words, so callers pass lower-cased text and
// lower-case words.
bool containsAny(const QString& text, std::initializer_list<const char16_t*> words)
{
    return std::any_of(
        words.begin(), words.end(), [&](const char16_t* w) { return text.contains(QString::fromUtf16(w)); });
}

double defaultAmplitude(LinkMotorKind kind)
{
    return kind == LinkMotorKind::linear ? 40 : 90;
}

double clampAmplitude(double amplitude)
{
    // The sign is dropped, so a swing of -30 becomes 30, and 0 becomes 0.1.
    return std::clamp(std::fabs(amplitude), 0.1, 10000.0);
}

// Triangle words are tested first and win when both groups occur. Text that matches neither group
// gives a sine.
LinkMotorCurvePreset presetFor(const QString& lower, std::initializer_list<const char16_t*> triangle,
    std::initializer_list<const char16_t*> trapezoid)
{
    if (containsAny(lower, triangle))
        return LinkMotorCurvePreset::triangle;
    if (containsAny(lower, trapezoid))
        return LinkMotorCurvePreset::trapezoid;
    return LinkMotorCurvePreset::sine;
}

// The period a description gives, in ms. A number may stand after "周期" ("周期 1.5 秒") or
// before it ("3秒一个周期"); of the two, the one nearest the keyword belongs to it. A bare number
// never lies beyond a clause separator ("3秒一个周期，幅度为 12.5" is 3 s, not 12.5 s); one with a
// time unit may lie a few words away ("周期，1.5 秒", "period of one full stroke = 1.5 s").
std::optional<double> _matchNumberMs(const QString& lower)
{
    // Group 1 is the gap, group 2 the number and group 3 the optional unit. The gap excludes the
    // minus sign, so a negative number is not taken as a positive period.
    static const QRegularExpression bare
        = caseless(QStringLiteral("(?:周期|period)([^0-9\\-，,；;。\\n]{0,16})") + wholeRun
            + QStringLiteral("\\s*(ms|毫秒|s|秒)?"));
    // This gap may cross commas and semicolons, which is why the unit is mandatory here.
    static const QRegularExpression timed = caseless(QStringLiteral("(?:周期|period)([^0-9\\-。\\n]{0,32})")
        + wholeRun + QStringLiteral("\\s*(ms|毫秒|s|秒)"));
    static const QRegularExpression before
        = caseless(number + QStringLiteral("(\\s*(?:s|秒)\\s*(?:一个)?)周期"));
    auto a = bare.match(lower);
    // The timed match replaces the bare one only when the bare one failed or begins later in the
    // text.
    if (const auto t = timed.match(lower);
        t.hasMatch() && (!a.hasMatch() || t.capturedStart() < a.capturedStart()))
        a = t;
    const auto b = before.match(lower);
    // Compares the gap lengths in characters, and a tie goes to the number after the keyword. In
    // "3秒一个周期 幅度 12" the gap after the keyword has 4 characters and the one before it has 3, so
    // the period is 3 s.
    if (a.hasMatch() && (!b.hasMatch() || a.capturedLength(1) <= b.capturedLength(2))) {
        const double v = decimal(a.captured(2)).value_or(0);
        const QString unit = a.captured(3);
        if (unit == u"ms" || unit == u"毫秒")
            return v;
        if (unit == u"s" || unit == u"秒")
            return v * 1000;
        // Without a unit, values up to 30 are seconds and larger ones milliseconds: 1.5 gives
        // 1500, 500 stays 500.
        return v <= 30 ? v * 1000 : v;
    }
    if (b.hasMatch())
        return decimal(b.captured(1)).value_or(2) * 1000;
    return std::nullopt;
}

// The number written right after the first keyword that has one ("行程 60", "摆角为 -30").
std::optional<double> _matchAfter(const QString& lower, std::initializer_list<const char16_t*> keywords)
{
    // The order of the list decides, not the position in the text. A keyword whose number cannot
    // be parsed, such as "1.2.3", gives way to the next one.
    for (const char16_t* keyword : keywords) {
        const QRegularExpression pattern = caseless(QRegularExpression::escape(QString::fromUtf16(keyword))
            + QStringLiteral("\\s*(?:为|是|=|:|：)?\\s*(-?[0-9.]{1,40})(?![0-9.])"));
        const auto m = pattern.match(lower);
        if (!m.hasMatch())
            continue;
        if (const auto v = decimal(m.captured(1)))
            return v;
    }
    return std::nullopt;
}

std::optional<double> firstNumberBefore(const QString& lower, const QString& units)
{
    // The units are a regex alternation such as "°|度". The group around them keeps the bar from
    // splitting the whole pattern.
    const auto m = caseless(number + QStringLiteral("\\s*(?:") + units + u')').match(lower);
    return m.hasMatch() ? decimal(m.captured(1)) : std::nullopt;
}

// A value written as text; numbers as their digits.
QString valueText(const Json& value)
{
    if (value.is_string())
        return jsonToQString(value);
    // Integers are tested before general numbers, because is_number() accepts them too.
    if (value.is_number_integer())
        return QString::number(value.get<qint64>());
    if (value.is_number())
        return formatShortest(value.get<double>());
    if (value.is_boolean())
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    return QString::fromStdString(value.dump());
}

QString textOf(const Json& object, std::initializer_list<const char*> keys)
{
    for (const char* key : keys)
        if (const Json* v = jsonread::field(object, key))
            return valueText(*v);
    return {};
}

} // namespace

LinkageMotionSpec LinkageMotionSpec::fromPrompt(const QString& description, LinkMotorKind assumed)
{
    const QString lower = description.toLower();

    LinkMotorKind kind = assumed;
    // Linear words outrank rotary ones, so "曲柄滑块" is linear although it also names a crank.
    if (containsAny(lower, { u"直线", u"滑块", u"linear", u"行程" }))
        kind = LinkMotorKind::linear;
    else if (containsAny(lower, { u"旋转", u"转动", u"摆角", u"曲柄", u"rotary" }))
        kind = LinkMotorKind::rotary;

    const LinkMotorCurvePreset preset
        = presetFor(lower, { u"三角", u"匀速", u"triangle" }, { u"梯形", u"停歇", u"trapezoid" });

    std::optional<double> periodMs = _matchNumberMs(lower);
    static const QRegularExpression rpm
        = caseless(number + QStringLiteral("\\s*(?:rpm|转\\s*/\\s*分|转每分)"));
    if (const auto m = rpm.match(lower); m.hasMatch()) {
        const double perMinute = decimal(m.captured(1)).value_or(0);
        // A rotation rate overrides a period found earlier: 30 rpm gives 60000 / 30 = 2000 ms. The
        // threshold also keeps zero out of the division.
        if (perMinute > 0.01)
            periodMs = 60000 / perMinute;
    }
    const double period = std::clamp(periodMs.value_or(2000), minPeriodMs, maxPeriodMs);

    // A number tied to a keyword comes first, then one followed by a degree unit, then one in
    // millimetres.
    std::optional<double> amplitude
        = _matchAfter(lower, { u"行程", u"摆角", u"幅度", u"振幅", u"amplitude", u"stroke", u"angle" });
    if (!amplitude)
        amplitude = firstNumberBefore(lower, QStringLiteral("°|度"));
    if (!amplitude)
        amplitude = firstNumberBefore(lower, QStringLiteral("mm|毫米"));

    LinkageMotionSpec motionSpec;
    motionSpec.kind = kind;
    motionSpec.curve = linkMotorCurveFromPreset(preset, period);
    motionSpec.amplitude = clampAmplitude(amplitude.value_or(defaultAmplitude(kind)));
    motionSpec.phase = _matchAfter(lower, { u"相位", u"初相位", u"phase" }).value_or(0);
    // Speed is not read from the text, since a stated rpm has already gone into the period.
    motionSpec.speed = 60;
    motionSpec.label = trimUnicode(description);
    return motionSpec;
}

std::optional<LinkageMotionSpec> LinkageMotionSpec::fromJson(const Json& object, LinkMotorKind assumed)
{
    const QString kindText = textOf(object, { "kind", "type" }).toLower();
    LinkMotorKind kind = assumed;
    if (containsAny(kindText, { u"linear", u"直线", u"滑块" }))
        kind = LinkMotorKind::linear;
    else if (containsAny(kindText, { u"rotary", u"旋转", u"转动" }))
        kind = LinkMotorKind::rotary;

    double periodMs = 2000;
    // The key in milliseconds wins over "period", which is in seconds.
    if (jsonread::field(object, "periodMs"))
        periodMs = jsonread::real(object, "periodMs", 2000);
    else if (jsonread::field(object, "period"))
        periodMs = jsonread::real(object, "period", 2) * 1000;
    periodMs = std::clamp(periodMs, minPeriodMs, maxPeriodMs);

    LinkMotorCurve curve;
    const Json* samples = jsonread::array(object, "samples");
    // Two entries are needed to use samples, otherwise the named law decides. Entries that are not
    // numbers are dropped and the rest are limited to 0..1, so [0, 0.5, 1.7] becomes 0, 0.5, 1.
    if (samples && samples->size() >= 2) {
        QList<double> values;
        for (const Json& s : *samples)
            if (s.is_number())
                values.append(std::clamp(s.get<double>(), 0.0, 1.0));
        curve = LinkMotorCurve { values, periodMs };
    } else {
        QString law = textOf(object, { "curve", "law" }).toLower();
        // This word matches neither list below, so it reaches the sine fallback, as an unknown law
        // does.
        if (law.isEmpty())
            law = QStringLiteral("sine");
        curve = linkMotorCurveFromPreset(
            presetFor(law, { u"tri", u"三角" }, { u"trap", u"梯形", u"停" }), periodMs);
    }
    // Dropped entries can leave fewer samples than the size check counted, so the finished curve
    // is tested here.
    if (!curve.isReady())
        return std::nullopt;

    jsonread::flag(object, "oscillate", false); // must be a truth value when present; not used

    LinkageMotionSpec motionSpec;
    motionSpec.kind = kind;
    motionSpec.curve = curve;
    // Only the amplitude is limited. Phase and speed are taken as the object gives them.
    motionSpec.amplitude = clampAmplitude(jsonread::real(object, "amplitude", defaultAmplitude(kind)));
    motionSpec.phase = jsonread::real(object, "phase", 0);
    motionSpec.speed = jsonread::real(object, "speed", 60);
    motionSpec.label = textOf(object, { "label", "name" });
    return motionSpec;
}

} // namespace kvq
