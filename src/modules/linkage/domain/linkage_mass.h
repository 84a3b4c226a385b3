#pragma once

#include "modules/linkage/domain/linkage_doc.h"

#include <QHash>
#include <QPointF>
#include <QString>

namespace kvq {

// A lumped-mass model: each element has its stored mass when positive, else a default from its
// size. Gravity is stored in mm/s² and is turned into m/s² here, in every function alike.

double linkageBarMass(const LinkageDoc& doc, const LinkBar& bar);
double linkageGearMass(const LinkGear& gear);
double linkageCamMass(const LinkCam& cam);
double linkageEccentricMass(const LinkEccentric& eccentric);
double linkagePointMass(const LinkPoint& point);

// kg: bars, gears, cams, eccentrics and points.
double linkageTotalMass(const LinkageDoc& doc);

// N: the total mass under the stored gravity, whether or not gravity is switched on.
double linkageTotalWeight(const LinkageDoc& doc);

// The load in N that the joint carries: half of each bar at it, the wheels centred on it and its
// own mass, each times (gravity when on + its acceleration). Accelerations in mm/s² by point id.
QPointF linkageJointReaction(
    const LinkageDoc& doc, const QString& pointId, const QHash<QString, QPointF>& accelerations = {});

} // namespace kvq
