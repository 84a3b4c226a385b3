#pragma once

#include "modules/linkage/domain/linkage_doc.h"
#include "modules/structure/domain/structure_doc.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <optional>

namespace kvq {

// A proposed mechanism for a target, from the local heuristic or the AI service.
struct StructureAiProposal {
    QString templateId;
    double confidence = 0;
    QString reason;
    LinkageDocPtr mechanism;
    QString model; // "local" for the local proposal
    QString thinking;
};

struct StructureScore {
    double confidence = 0;
    QList<QPointF> trace; // the best path; empty when there is none
    QList<StructureIssue> issues;
    double maxError = 0;
    LinkageDocPtr mechanism; // prepared, with the best path's point traced
    double rmsError = 0;
    QString templateId; // as handed in
};

// A slider-crank for a near-straight target, else a four-bar, scaled and moved so that the path its
// output point runs over one drive cycle spans the target and shares its centre
// (structureOutputPlacement). Nothing for fewer than 3 points.
std::optional<StructureAiProposal> inferStructureLocalProposal(const QList<QPointF>& target);

// Makes the mechanism move (adding a drive when it has none), takes the free point whose path lies
// closest to the target and grades the match.
StructureScore scoreStructureMechanism(const LinkageDocPtr& mechanism, const QList<QPointF>& target,
    const QString& templateId, double baseConfidence);

// (0, 0, 1, 1) for no points.
QRectF _bounds(const QList<QPointF>& points);
bool _isNearLine(const QList<QPointF>& target, const QRectF& box);

} // namespace kvq
