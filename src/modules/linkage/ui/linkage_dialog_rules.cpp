/*
 * Converts between the domain records and the texts of the element forms, in both directions. One
 * group of functions formats a record's values at fixed decimals; the other parses the edited
 * texts, replaces most unreadable ones with the record's own or the default value, holds many of
 * them to a range and returns a new value. A result of nothing means that a required number was
 * unusable, and the caller decides what then happens to the form. Apart from a compiled pattern
 * and the preset list, both constant, nothing is kept between calls.
 */
#include "modules/linkage/ui/linkage_dialog_rules.h"

#include "modules/linkage/ui/linkage_dialogs.h"
#include "text/number_format.h"

#include <QRegularExpression>
#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

namespace kvq {

namespace {

std::optional<double> parsed(const QString& text)
{
    return parseUserNumber(text.trimmed());
}

// The fallback passes through the clamp too, so a stored value outside the range is pulled in even
// when the text is unreadable: fallback 35 with the range 10 to 30 gives 30.
double clampedOr(const QString& text, double fallback, double lo, double hi)
{
    return std::clamp(parsed(text).value_or(fallback), lo, hi);
}

int clampedWholeOr(const QString& text, int fallback, int lo, int hi)
{
    return std::clamp(parseUserWholeNumber(text).value_or(fallback), lo, hi);
}

} // namespace

std::optional<int> parseUserWholeNumber(const QString& text)
{
    // The pattern is tested before the number parser runs because that parser yields a double:
    // "2.5" would otherwise lose its fraction and pass as 2. Being static, the pattern is built on
    // the first call only.
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    const QString trimmed = text.trimmed();
    if (!whole.match(trimmed).hasMatch())
        return std::nullopt;
    const auto value = parseUserNumber(trimmed);
    return value ? std::optional(clampedIntPart(*value, INT_MIN, INT_MAX)) : std::nullopt;
}

double linkageWrapDegrees(double degrees)
{
    // -90 stays -90 here and becomes 270 below; 725 gives 5 at once.
    const double wrapped = std::fmod(degrees, 360.0);
    // fmod keeps the sign of the dividend; a tiny negative value would round back up to 360.
    return wrapped < 0 ? std::fmod(wrapped + 360.0, 360.0) : wrapped;
}

std::optional<LinkBarLengthSpec> linkageBarLengthResult(const QString& text, bool locked)
{
    const auto length = parsed(text);
    if (!length || *length <= 0)
        return std::nullopt;
    return LinkBarLengthSpec { *length, locked };
}

bool linkageBarInRigid(const LinkageDoc& doc, const QString& barId)
{
    // The bar length dialog uses the answer only to show a warning; a bar in a rigid constraint
    // can still be given a new length.
    return std::any_of(doc.constraints.begin(), doc.constraints.end(), [&](const LinkConstraint& c) {
        return c.kind == LinkConstraintKind::rigid && (c.a == barId || c.b == barId);
    });
}

std::optional<LinkDimension> linkageDimensionResult(const LinkDimension& dimension, const QString& text)
{
    // Zero is refused along with negative values, for angles as well as lengths. Everything but
    // the target value carries over from the given dimension.
    const auto value = parsed(text);
    if (!value || *value <= 0)
        return std::nullopt;
    return dimension.copyWith({ .value = *value });
}

QString linkageDimensionUnit(LinkDimensionKind kind)
{
    return kind == LinkDimensionKind::angle ? QStringLiteral("°") : QStringLiteral("mm");
}

LinkCamTexts linkageCamTexts(const LinkCam& cam)
{
    return { formatFixed(cam.rx, 1), formatFixed(cam.ry, 1), QString::number(cam.lobes),
        formatFixed(cam.lift, 3) };
}

std::optional<LinkCam> linkageCamResult(
    const LinkCam& cam, const LinkCamTexts& texts, const QString& follower)
{
    const auto rx = parsed(texts.rx);
    const auto ry = parsed(texts.ry);
    if (!rx || !ry)
        return std::nullopt;
    // A typed rx of 1 becomes 2 and 5000 becomes 2000. Lobes typed as "2.5" are not a whole
    // number, so the cam's own count is used, still held to 0..24.
    return cam.copyWith({ .rx = std::clamp(*rx, 2.0, 2000.0),
        .ry = std::clamp(*ry, 2.0, 2000.0),
        .lobes = clampedWholeOr(texts.lobes, cam.lobes, 0, 24),
        .lift = clampedOr(texts.lift, cam.lift, 0, 1),
        .follower = follower });
}

QList<LinkageChoice> linkageFollowerChoices(const LinkageDoc& doc)
{
    // The empty choice must stay first: linkageFollowerIndex returns 0 for it and i + 1 for point
    // i.
    QList<LinkageChoice> choices { { QStringLiteral("未指定（仅绘制凸轮）"), QString() } };
    for (const LinkPoint& p : doc.points)
        choices.append({ p.label.isEmpty() ? p.id : p.id + QStringLiteral(" · ") + p.label, p.id });
    return choices;
}

int linkageFollowerIndex(const LinkageDoc& doc, const QString& follower)
{
    // A follower whose point is no longer in the document is shown as the empty choice.
    if (follower.isEmpty() || !doc.pointById(follower))
        return 0;
    for (int i = 0; i < doc.points.size(); ++i) {
        if (doc.points[i].id == follower)
            return i + 1;
    }
    return 0;
}

LinkGearTexts linkageGearTexts(const LinkGear& gear)
{
    // The texts are filled by position and are all strings, so two swapped entries would still
    // compile. Note that shaftAngle comes before coneAngle here.
    return { formatFixed(gear.radius, 1), QString::number(gear.teeth), formatFixed(gear.profileShift, 3),
        formatFixed(gear.pressureAngle, 1), gear.label, formatFixed(gear.faceWidth, 1),
        formatFixed(gear.shaftAngle, 1), formatFixed(gear.coneAngle, 1), formatFixed(gear.spiralAngle, 1),
        formatFixed(gear.axisAngle, 1) };
}

std::optional<LinkGear> linkageGearResult(
    const LinkGear& gear, const LinkGearTexts& texts, LinkGearKind kind, bool leftHand)
{
    const auto radius = parsed(texts.radius);
    if (!radius)
        return std::nullopt;
    // The bevel values are written for every kind, not just bevel gears. The axis direction is
    // wrapped instead of clamped because it is periodic: 370 becomes 10.
    return gear.copyWith({ .radius = std::clamp(*radius, 4.0, 2000.0),
        .teeth = clampedWholeOr(texts.teeth, gear.teeth, 0, 500),
        .kind = kind,
        .label = texts.label,
        .profileShift = clampedOr(texts.profileShift, gear.profileShift, -2, 2),
        .pressureAngle = clampedOr(texts.pressureAngle, gear.pressureAngle, 10, 30),
        .faceWidth = clampedOr(texts.faceWidth, gear.faceWidth, 1, 500),
        .coneAngle = clampedOr(texts.coneAngle, gear.coneAngle, 5, 85),
        .shaftAngle = clampedOr(texts.shaftAngle, gear.shaftAngle, 10, 170),
        .spiralAngle = clampedOr(texts.spiralAngle, gear.spiralAngle, 0, 45),
        .axisAngle = linkageWrapDegrees(parsed(texts.axisAngle).value_or(gear.axisAngle)),
        .leftHand = leftHand });
}

QString linkageGearTitle(const QString& id, LinkGearKind kind)
{
    return id + QStringLiteral(" · ") + linkEnumShown(kind) + QStringLiteral("参数");
}

LinkBevelTexts linkageBevelTexts()
{
    // A default-constructed spec supplies the initial texts, and the readout and the result below
    // fall back to the same defaults.
    const LinkBevelPairSpec d;
    return { QString::number(d.teeth1), QString::number(d.teeth2), formatFixed(d.module, 2),
        formatFixed(d.pressureAngle, 1), formatFixed(d.profileShift1, 3), formatFixed(d.profileShift2, 3),
        formatFixed(d.faceWidth, 1), formatFixed(d.shaftAngle, 1), formatFixed(d.spiralAngle, 1),
        formatFixed(d.axisAngle, 1) };
}

QString linkageBevelReadout(const LinkBevelTexts& texts)
{
    const LinkBevelPairSpec d;
    // The typed values, unclamped, through the same cone rule the created pair uses.
    LinkBevelPairSpec typed;
    // The readout can differ from the pair that linkageBevelResult builds: with 20 teeth, a module
    // typed as 0.1 shows d1 as 2.00, while the result raises the module to 0.2, which makes the
    // diameter 4.
    typed.teeth1 = parseUserWholeNumber(texts.teeth1).value_or(d.teeth1);
    typed.teeth2 = parseUserWholeNumber(texts.teeth2).value_or(d.teeth2);
    typed.shaftAngle = parsed(texts.shaftAngle).value_or(d.shaftAngle);
    const double m = parsed(texts.module).value_or(d.module);
    const auto [delta1, delta2] = typed.coneAngles();
    const double z1 = typed.teeth1;
    const double z2 = typed.teeth2;
    // The pitch radius over the sine of the cone angle: m = 2, z1 = 20 and δ1 = 30° give 20 / 0.5
    // = 40. A cone angle near 0 shows 0 instead of dividing by almost nothing.
    const double coneDistance
        = std::abs(delta1) >= 0.001 ? (m * z1 / 2) / std::sin(delta1 * std::numbers::pi / 180) : 0;
    // With no teeth on the first gear the ratio shows z2 itself, which avoids a division by zero.
    const double ratio = z1 == 0 ? z2 : z2 / z1;
    return QStringLiteral("分锥角 δ1=%1°  δ2=%2°\n节圆 d1=%3  d2=%4\n外锥距 R=%5  传动比 i=%6")
        .arg(formatFixed(delta1, 2), formatFixed(delta2, 2), formatFixed(m * z1, 2), formatFixed(m * z2, 2),
            formatFixed(coneDistance, 2), formatFixed(ratio, 3));
}

LinkBevelPairSpec linkageBevelResult(const LinkBevelTexts& texts, bool leftHand)
{
    const LinkBevelPairSpec d;
    LinkBevelPairSpec spec;
    spec.teeth1 = clampedWholeOr(texts.teeth1, d.teeth1, 3, 500);
    spec.teeth2 = clampedWholeOr(texts.teeth2, d.teeth2, 3, 500);
    spec.module = clampedOr(texts.module, d.module, 0.2, 100);
    spec.pressureAngle = clampedOr(texts.pressureAngle, d.pressureAngle, 10, 30);
    spec.profileShift1 = clampedOr(texts.shift1, d.profileShift1, -2, 2);
    spec.profileShift2 = clampedOr(texts.shift2, d.profileShift2, -2, 2);
    spec.faceWidth = clampedOr(texts.faceWidth, d.faceWidth, 1, 500);
    spec.shaftAngle = clampedOr(texts.shaftAngle, d.shaftAngle, 10, 170);
    spec.spiralAngle = clampedOr(texts.spiralAngle, d.spiralAngle, 0, 45);
    spec.axisAngle = linkageWrapDegrees(parsed(texts.axisAngle).value_or(d.axisAngle));
    spec.leftHand = leftHand;
    return spec;
}

LinkMotorTexts linkageMotorTexts(const LinkMotor& motor)
{
    return { formatFixed(motor.speed, 2), formatFixed(motor.phase, 2), formatFixed(motor.amplitude, 2),
        motor.expression };
}

LinkMotor linkageMotorResult(const LinkMotor& motor, const LinkMotorTexts& texts, LinkMotorFlags flags)
{
    // No range applies to speed, phase or amplitude, so negative values pass. The expression is
    // not parsed here; the motor dialog disables its save button while the edited text has an
    // error.
    return motor.copyWith({ .speed = parsed(texts.speed).value_or(motor.speed),
        .phase = parsed(texts.phase).value_or(motor.phase),
        .enabled = flags.enabled,
        .clockwise = flags.clockwise,
        .oscillate = flags.oscillate,
        .amplitude = parsed(texts.amplitude).value_or(motor.amplitude),
        .expression = texts.expression.trimmed() });
}

const QStringList& linkageMotorPresets()
{
    // Static storage keeps the returned reference valid. The dialog puts a preset into the
    // expression field unchanged, so each entry has to be a complete expression in t.
    static const QStringList presets { QStringLiteral("60*t"), QStringLiteral("90*t"),
        QStringLiteral("60*sin(2*pi*t)"), QStringLiteral("45*sin(2*pi*0.5*t)"), QStringLiteral("0.5*120*t^2"),
        QStringLiteral("180*sin(pi*t)+180") };
    return presets;
}

} // namespace kvq
