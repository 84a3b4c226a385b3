#pragma once

#include "modules/linkage/domain/linkage_doc.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <optional>

namespace kvq {

// A dimension anchored on an end of a slider's rail: "rail:" point id ":" "A" or "B".
struct LinkRailRef {
    QString end; // "A" or "B"
    QString pointId;
    bool operator==(const LinkRailRef&) const = default;
};

QString linkageRailRef(const QString& pointId, const QString& end);
// The point id may hold colons: the text is split at its last one. Nothing for any other text.
std::optional<LinkRailRef> linkageParseRailRef(const QString& text);

// The position projected onto the point's rail (its kind is not looked at). A rail of length
// 0.01 or less is an unbounded line.
QPointF clampSliderToRail(const LinkPoint& point, QPointF position);

// The bars whose end a or b is the point, in document order.
QList<LinkBar> linkageBarsAt(const LinkageDoc& doc, const QString& pointId);
// The angle of what sits at the point and turns a rigid joint with it (a slider's rail, a wheel,
// cam or eccentric, the frame), radians; nothing otherwise.
std::optional<double> linkageComponentDriveAngle(const LinkageDoc& doc, const QString& pointId);
// The bar's direction seen from the given end, on the stored positions.
double linkageBarEndAngle(const LinkageDoc& doc, const LinkBar& bar, const QString& pointId);
// The direction a rigid bar end at the point keeps its angle against; nothing when the joint has
// none. With a bar id, the first bar at the joint measures against nothing.
std::optional<double> linkageJointRigidBaseAngle(
    const LinkageDoc& doc, const QString& pointId, const QString& forBarId = {});

// Distance from the cam's centre to its contour in the world direction (radians).
double camRadiusAt(const LinkCam& cam, double angle);
// Unit vector of the document's gravity; (0, 1) points down the screen.
QPointF linkageGravityDir(const LinkageDoc& doc);
// The angle brought into the range above -pi up to pi; a value that is not a number stays so.
double linkageWrapAngle(double angle);

// Where a motor's symbol is drawn and picked, and its radius, in document units.
struct LinkMotorSymbol {
    QPointF pivot;
    double radius = 0;
};

// Nothing when the motor's target, or the points it needs, are missing.
std::optional<LinkMotorSymbol> linkageMotorPivot(const LinkageDoc& doc, const LinkMotor& motor);

} // namespace kvq
