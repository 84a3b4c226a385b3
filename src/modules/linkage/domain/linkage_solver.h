#pragma once

#include "modules/linkage/domain/linkage_doc.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QString>

namespace kvq {

// Positions by point id, in document units.
using LinkPositions = QHash<QString, QPointF>;

struct LinkageSolveResult {
    LinkageDocPtr doc;
};

struct LinkageSolveOptions {
    int iterations = 48;
    LinkPositions dragPoints {};
};

// The points one solve holds: those the user drags and those the drivers impose.
struct LinkageSolveHolds {
    LinkPositions dragPoints {};
    LinkPositions forced {};
};

// Assembles the mechanism by iterative projection: every rule moves points straight to where it
// is met, in a fixed order, a fixed number of times. It never fails and never tells whether the
// rules were met (measure that with linkageConstraintViolation). The result is the document with
// its unset bar lengths filled and only the point positions changed. No position that is not a
// finite number is written: a move to such a place is not made, and a stored coordinate that is
// not finite starts at 0.
LinkageSolveResult solveLinkage(const LinkageDocPtr& doc, const LinkageSolveOptions& options = {});
// Up to `iterations` main iterations (a negative count is 0), then up to 12 final passes, each
// kind ending once it no longer moves the points measurably. A free point that only two bars from
// held points move goes straight to where their circles meet once its passes are seen to approach
// that place and would reach it anyway. Dragged entries win over forced ones, both over anchors;
// a dragged point's held place follows the rules that move it, a forced one stays.
LinkageSolveResult solveConstraints(
    const LinkageDocPtr& doc, int iterations, const LinkageSolveHolds& holds = {});
// Which passes a solve runs: `settled` ends the main and the final passes once they no longer
// move the points measurably, for every group of points that move together on its own (what
// every solve above does); `all` runs every one of them over the whole mechanism at once.
enum class LinkagePasses { settled, all };
LinkageSolveResult solveConstraints(
    const LinkageDocPtr& doc, int iterations, const LinkageSolveHolds& holds, LinkagePasses passes);

// The geometric constraints, then one fixed-angle constraint "dim:<id>" per enabled angle
// dimension (its value converted to radians).
QList<LinkConstraint> effectiveConstraints(const LinkageDoc& doc);

QPointF rotateVector(QPointF v, double angle);

} // namespace kvq
