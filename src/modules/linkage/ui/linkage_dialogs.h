#pragma once

// The modal dialogs of the mechanism editor. Each returns once it has closed, with a value or with
// nothing; none changes the document: the caller applies the value through its own command.
// context is the widget the dialog opens over.

#include "modules/linkage/domain/cam_profile.h"
#include "modules/linkage/domain/link_motor_curve.h"
#include "modules/linkage/domain/linkage_doc.h"
#include "modules/linkage/domain/linkage_motion_ai.h"
#include "modules/linkage/domain/linkage_records.h"
#include "modules/linkage/domain/linkage_transmission.h"

#include <QString>
#include <optional>

class QWidget;

namespace kvq {

class AppController;

// The new nominal length of a bar (always above 0) and its fixed-length flag.
struct LinkBarLengthSpec {
    double length = 0;
    bool locked = true;

    bool operator==(const LinkBarLengthSpec&) const = default;
};

// The optional texts of the number prompt: the unit after the field and the help line under it.
struct LinkageNumberTexts {
    std::optional<QString> suffix {};
    std::optional<QString> hint {};
};

// One number, prefilled with value to 3 decimals; no range applies. Nothing when cancelled.
std::optional<double> askLinkageNumber(
    QWidget* context, const QString& title, double value, const LinkageNumberTexts& texts = {});

// The length of bar (in document units) with its fixed-length flag.
std::optional<LinkBarLengthSpec> askLinkageBarLength(
    QWidget* context, const LinkBar& bar, const LinkageDoc& doc);

// dimension with the entered target value; the measured value comes from the controller's document.
std::optional<LinkDimension> showLinkageDimensionDialog(
    QWidget* context, AppController& controller, const LinkDimension& dimension);

// The parameters of a new bevel gear pair, starting from LinkBevelPairSpec's defaults.
std::optional<LinkBevelPairSpec> askLinkageBevelPair(QWidget* context);

// gear with the edited kind, sizes, bevel values, hand and label; nothing when the radius is unreadable.
std::optional<LinkGear> askLinkageGear(QWidget* context, const LinkGear& gear);

// cam with the edited outline and follower; nothing when rx or ry is unreadable. The controller's
// document lists the follower points.
std::optional<LinkCam> askLinkageCam(QWidget* context, const LinkCam& cam, AppController& controller);

// motor with the edited switch, direction, oscillation, speed, phase, amplitude and expression.
std::optional<LinkMotor> askLinkageMotor(QWidget* context, const LinkMotor& motor);

// The lift curve editor; a click outside does not close it.
std::optional<CamProfile> showCamCurveEditor(
    QWidget* context, const CamProfile& profile, const QString& title);

// The reciprocating motion curve of a drive; an empty curve (not ready) means "remove the curve".
std::optional<LinkMotorCurve> showLinkageMotorCurveEditor(
    QWidget* context, const LinkMotorCurve& curve, LinkMotorKind kind, double amplitude);

// A motion proposal for a drive of that kind, from the AI service or the local parser.
std::optional<LinkageMotionSpec> showLinkageMotionAiDialog(QWidget* context, LinkMotorKind kind);

} // namespace kvq
