#pragma once

#include "modules/linkage/domain/linkage_doc.h"
#include "modules/linkage/domain/linkage_solver.h"

#include <QHash>
#include <QPointF>
#include <QString>
#include <optional>

namespace kvq {

// Positions that drivers impose at one instant, by point id; a later entry replaces an earlier one.
using LinkForcedTable = LinkPositions;

struct LinkageAdvanceOptions {
    int iterations = 300;
    double speedScale = 1; // 0 or below stands the clock still
};

// One simulation frame: the clock moves on by dtMs × speedScale, the mechanism is solved at the new
// time from the pose it was left in, and the traced points extend their trails (at most 1200).
LinkageDocPtr advanceLinkage(
    const LinkageDocPtr& doc, double dtMs, const LinkageAdvanceOptions& options = {});

// The mechanism solved with the drivers at the given time, with timeMs set to it.
LinkageDocPtr solveLinkageAtTime(const LinkageDocPtr& doc, int iterations, double timeMs);

// The drive value of a motor at t seconds: its expression, else its ready curve, else a steady
// turn, else a sine swing. Nothing when the law gives no finite value (1/t at 0, asin(2), a huge
// speed): such a motor drives nothing at that instant rather than spreading NaN into the mechanism.
std::optional<double> _driverAngleRad(const LinkMotor& motor, double t); // radians
std::optional<double> _driverLinear(const LinkMotor& motor, double t); // document units along the rail

// Gears driven by rotary motors set their angle, rotation passes on through the meshes in eight
// sweeps, and cams and eccentrics driven by rotary motors take their drive angle. Points are untouched.
LinkageDocPtr _advanceRotations(const LinkageDoc& doc, double timeMs);

// Where each enabled motor puts its slider, crank tip or driven point at the time.
LinkForcedTable _motorTargets(const LinkageDoc& doc, double timeMs);

// The far end of the one bar keyed to each meshed or motor-driven gear, turned to the gear's angle.
LinkForcedTable _gearCrankTargets(const LinkageDoc& doc);

} // namespace kvq
