#pragma once

#include "modules/linkage/domain/linkage_doc.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

namespace kvq {

// A mechanism made to move once, with the point chosen as its output.
struct StructureSimulationResult {
    LinkageDocPtr mechanism; // at time 0, only the output point traced
    std::optional<QString> traceId;
    QList<QPointF> trace; // the output point after each step; empty without one
};

// One cycle of the mechanism's drive, in seconds, from its first enabled motor: the period of a
// ready drive curve, else a full turn (or one swing there and back) at its speed; 2 s for a drive
// with an expression, no speed or no enabled motor. Held to 0.2..20 s.
double structureCycleSeconds(const LinkageDoc& doc);

// Steps of 16 ms that carry the mechanism once through that cycle and one step on, so that a
// point's path, recorded after each step, closes on itself.
int structureCycleSteps(const LinkageDoc& doc);

// One drive cycle (structureCycleSteps of the prepared mechanism). The output point is the first traced free
// point, else the free point whose path has the largest bounding box. A document without bars comes back
// unchanged with no trace.
StructureSimulationResult structureSimulateMechanism(const LinkageDocPtr& doc);

// How a mechanism is laid onto a target: the output point, the centre of the path that point runs
// over one drive cycle, and the factor (within the given limits) that gives that path the target's
// span. The output is the free point whose path, so scaled and centred, lies closest to the target;
// for a target that runs round a loop, a point that runs round one comes before a point that only
// swings to and fro. Nothing when no free point moves.
struct StructurePlacement {
    LinkageDocPtr mechanism; // prepared, only the output point traced
    QString pointId;
    QPointF pathCenter;
    double scale = 1;
};
std::optional<StructurePlacement> structureOutputPlacement(
    const LinkageDocPtr& mechanism, const QList<QPointF>& target, double minScale, double maxScale);

// A closed path (its ends within 0.15 of its span of each other) that encloses an area of more than
// a tenth of its box and a thousandth of its span squared; a stroke that retraces itself, or a
// figure eight, does not.
bool structureRunsRoundALoop(const QList<QPointF>& path);

// (largest, RMS) distance of the target points from the open polyline of the trace; infinite for
// an empty target or a trace of fewer than two points.
std::pair<double, double> structureTraceError(const QList<QPointF>& target, const QList<QPointF>& trace);

// Ids of the document's trails that hold at least 2 positions, in trail order.
QStringList structureTracePointIds(const LinkageDoc& doc);
// A copy of the point's trail when it holds at least 2 positions, else of the earliest longest
// trail; empty when no trail has a position.
QList<QPointF> structureTrajectoryFromLinkage(
    const LinkageDoc& doc, const std::optional<QString>& pointId = std::nullopt);

// Bar lengths from the present geometry, time 0, no trails.
LinkageDocPtr structureResetMechanism(const LinkageDoc& doc);

// The mechanism as every structure simulation starts it: reset, and, when it has bars but no
// motor at all, one rotary drive on the first bar whose ends differ in anchoring (else the first
// bar).
struct StructurePreparedMechanism {
    LinkageDocPtr doc;
    bool driveAdded = false;
};
StructurePreparedMechanism structurePrepareMechanism(const LinkageDocPtr& doc);

// The positions of each listed point after each of `steps` steps of 16 ms; a point the document
// does not have records nothing.
QList<QList<QPointF>> structureRecordPaths(LinkageDocPtr doc, int steps, const QStringList& pointIds);

// A copy in which exactly the points of that id are traced.
LinkageDocPtr structureWithTracePoint(const LinkageDoc& doc, const QString& pointId);

// The ids of the points that are not anchored, in point order.
QStringList structureFreePointIds(const LinkageDoc& doc);

} // namespace kvq
