#pragma once

#include "modules/linkage/domain/linkage_doc.h"
#include "modules/structure/domain/structure_dof.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <optional>

namespace kvq {

struct StructureRefineResult {
    LinkageDocPtr mechanism;
    QList<QPointF> trace; // of the end point
    double rmsError = 0;
    double maxError = 0;
    bool feasible = false;
    int evaluations = 0; // counted evaluations of a refinement; 0 for a plain score
};

// One evaluated variant of a search.
struct StructureBruteForceStep {
    QString action;
    double rmsError = 0;
    double maxError = 0;
    bool feasible = false;
    QString note;
};

struct StructureBruteForceCandidate {
    QString label;
    StructureRefineResult result;
    StructureDofReport dof;
    QList<StructureBruteForceStep> steps; // in evaluation order
};

struct StructureBruteForceOutcome {
    StructureBruteForceCandidate best;
    QList<StructureBruteForceCandidate> candidates; // by RMS, smallest first
};

// Six standard mechanisms built at origin, scaled and moved so that their output paths cover the
// target, scored, and the best one refined. Nothing for fewer than 4 target points or when no
// template moves.
std::optional<StructureBruteForceOutcome> structureTemplateBruteForce(
    QPointF origin, const QList<QPointF>& target);

// Varies the lengths of the movable bars (a grid of 5^k for up to three bars, a seeded random search
// of 220 trials over the first six otherwise) and keeps the variant whose end point runs closest to
// the target. Appends one step per counted evaluation.
StructureRefineResult structureRefineBruteForce(const LinkageDocPtr& mechanism, const QList<QPointF>& target,
    QList<StructureBruteForceStep>& steps, const QString& traceId);

// The mechanism as it stands, scored for the end point.
StructureRefineResult structureScoreRefine(
    const LinkageDocPtr& mechanism, const QList<QPointF>& target, const QString& traceId);

// The RMS is at most 8 % of the target's larger box side.
bool structureRefineFeasible(const QList<QPointF>& target, double rms);

// The point's positions after each step of one drive cycle (structureCycleSteps); empty for a
// point not there.
QList<QPointF> structureTraceAt(const LinkageDocPtr& mechanism, const QString& pointId);

// Points, rails, bar lengths, gear radii and cam half-axes scaled about the centre by the factor
// (held to 0.1..10); bar lengths then follow the new geometry.
LinkageDocPtr structureScaleMechanism(const LinkageDocPtr& mechanism, QPointF center, double factor);
// Points and rails shifted; the very same document for an offset shorter than 1e-9.
LinkageDocPtr structureTranslateMechanism(const LinkageDocPtr& mechanism, QPointF offset);

// Ready to simulate, with exactly the end point traced when traceId names a point.
LinkageDocPtr _prepare(const LinkageDocPtr& mechanism, const QString& traceId);
// The first traced point, else the first free one, else the first; nothing without points.
std::optional<QString> _traceIdOf(const LinkageDoc& mechanism);
// Each listed bar in turn set to factor times its present length, re-solving after each.
LinkageDocPtr _applyFactors(LinkageDocPtr mechanism, const QStringList& barIds, const QList<double>& factors);

} // namespace kvq
