#pragma once

// What the mechanism element dialogs make of the texts the user typed: pure functions from the
// field texts to a value or nothing, kept apart from the widgets so every rule can be checked alone.

#include "modules/linkage/domain/linkage_doc.h"
#include "modules/linkage/domain/linkage_records.h"
#include "modules/linkage/domain/linkage_transmission.h"

#include <QList>
#include <QString>
#include <optional>

namespace kvq {

struct LinkBarLengthSpec;

// A typed whole number: optional sign and digits, blanks around; "2.5", "3.0" and "1e2" are refused.
// Beyond the int range the value is held at its end.
std::optional<int> parseUserWholeNumber(const QString& text);

// The modulo 360 that is never negative.
double linkageWrapDegrees(double degrees);

// Bar length dialog: the number above 0 with the flag, else nothing (the dialog stays open).
std::optional<LinkBarLengthSpec> linkageBarLengthResult(const QString& text, bool locked);
// Whether a rigid constraint names the bar as either of its two references.
bool linkageBarInRigid(const LinkageDoc& doc, const QString& barId);

// Dimension dialog: the dimension with the typed target above 0, else nothing ("请输入大于 0 的数值").
std::optional<LinkDimension> linkageDimensionResult(const LinkDimension& dimension, const QString& text);
// "°" for an angle dimension, "mm" for the others.
QString linkageDimensionUnit(LinkDimensionKind kind);

// Cam parameter dialog.
struct LinkCamTexts {
    QString rx, ry, lobes, lift;
};
LinkCamTexts linkageCamTexts(const LinkCam& cam);
// Nothing when rx or ry does not parse; otherwise clamped, unreadable lobes or lift kept from cam.
std::optional<LinkCam> linkageCamResult(
    const LinkCam& cam, const LinkCamTexts& texts, const QString& follower);

struct LinkageChoice {
    QString text;
    QString value;
    bool operator==(const LinkageChoice&) const = default;
};
// "未指定（仅绘制凸轮）" for no follower, then every point: "id" or "id · label".
QList<LinkageChoice> linkageFollowerChoices(const LinkageDoc& doc);
// The entry the drop-down shows first: the follower's when it names a point, else the first.
int linkageFollowerIndex(const LinkageDoc& doc, const QString& follower);

// Gear dialog: the fields in the order of the form.
struct LinkGearTexts {
    QString radius, teeth, profileShift, pressureAngle, label, faceWidth, shaftAngle, coneAngle, spiralAngle,
        axisAngle;
};
LinkGearTexts linkageGearTexts(const LinkGear& gear);
// Nothing when the radius does not parse; every other field is clamped or kept from gear.
std::optional<LinkGear> linkageGearResult(
    const LinkGear& gear, const LinkGearTexts& texts, LinkGearKind kind, bool leftHand);
// "G1 · 齿轮参数".
QString linkageGearTitle(const QString& id, LinkGearKind kind);

// Bevel gear pair dialog: z1, z2, m, α, x1, x2, b, Σ, β and the axis direction.
struct LinkBevelTexts {
    QString teeth1, teeth2, module, pressureAngle, shift1, shift2, faceWidth, shaftAngle, spiralAngle,
        axisAngle;
};
LinkBevelTexts linkageBevelTexts();
// The derived cone angles, diameters, cone distance and ratio of the values as typed, unclamped.
QString linkageBevelReadout(const LinkBevelTexts& texts);
// Parsed, defaulted where unreadable and clamped.
LinkBevelPairSpec linkageBevelResult(const LinkBevelTexts& texts, bool leftHand);

// Motor dialog.
struct LinkMotorTexts {
    QString speed, phase, amplitude, expression;
};
LinkMotorTexts linkageMotorTexts(const LinkMotor& motor);
struct LinkMotorFlags {
    bool enabled = true;
    bool clockwise = true;
    bool oscillate = false;
};
// Unreadable numbers keep the motor's values; the expression is stored trimmed.
LinkMotor linkageMotorResult(const LinkMotor& motor, const LinkMotorTexts& texts, LinkMotorFlags flags);
// The ready expressions offered as chips.
const QStringList& linkageMotorPresets();

} // namespace kvq
