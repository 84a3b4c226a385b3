#pragma once

#include "modules/linkage/domain/linkage_doc.h"
#include "modules/linkage/domain/linkage_solver.h"

#include <QPointF>
#include <QSet>
#include <QString>

namespace kvq {

// Point edits that re-solve the mechanism. Where one refuses or has nothing to do it returns the
// document it was given, or that document after withResolvedBarLengths (the very same pointer when
// every bar had a length): callers tell a refusal by pointer identity.

// Drags a point to the target, held there while the mechanism follows; when that leaves the
// mechanism inconsistent the point only starts at the target and the rules win. A target that is
// not a finite number is refused.
LinkageDocPtr moveLinkagePoint(const LinkageDocPtr& doc, const QString& pointId, QPointF target);
// Moves the points (a slider with its rail) by delta and re-solves; unchanged for an empty set or
// a move below 0.001.
LinkageDocPtr translateLinkagePoints(const LinkageDocPtr& doc, const QSet<QString>& pointIds, QPointF delta);
// Merges two points into one joint. The frame point, else the slider, else keepId survives at its
// own place; two frame points, two sliders, a frame point with a free slider and the two ends of
// one bar are refused.
LinkageDocPtr linkageMergedPoints(const LinkageDocPtr& doc, const QString& keepId, const QString& dropId);
// Removes the dropped points and makes every reference to one of them name the kept point: bar,
// spring and damper ends, wheel centres, followers and pivots, motor targets, dimension anchors
// (rail ends too), hidden ids and trails. A bar or dimension whose two ends become one is removed
// with what depends on it. Not solved.
LinkageDocPtr linkagePointsMergedInto(
    const LinkageDocPtr& doc, const QSet<QString>& dropIds, const QString& keepId);

// Back to the start of the simulation: time 0 and no trails; with home positions also the points
// at home and gears and cams at angle 0. Then re-solved.
LinkageDocPtr resetLinkage(const LinkageDocPtr& doc, const LinkPositions& home);

} // namespace kvq
