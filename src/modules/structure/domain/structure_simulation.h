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

// 300 steps of 16 ms. The output point is the first traced free point, else the free point whose
// path has the largest bounding box. A document without bars comes back unchanged with no trace.
StructureSimulationResult structureSimulateMechanism(const LinkageDocPtr& doc);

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
