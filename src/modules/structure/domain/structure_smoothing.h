#pragma once

#include <QList>
#include <QPointF>
#include <vector>

namespace kvq {

// A pen stroke made evenly spaced and smooth: resampled along its length to 32..160 points, then
// each coordinate replaced by a local cubic least-squares fit over nine neighbours. Fewer than
// four points, or a stroke whose points all coincide, come back unchanged.
QList<QPointF> structureSmoothTrajectory(const QList<QPointF>& points);

// The open polyline resampled to count points evenly spaced along its length, first and last point
// kept. A periodic resampling spaces them by length / count instead and leaves the end out, so that
// the samples cover 0 <= t < 1 once around. Fewer than 2 points, a count below 2 or a polyline of
// no length, or of a length too large for a double, come back as they are.
QList<QPointF> _structureResample(const QList<QPointF>& points, int count, bool periodic = false);

// Gauss-Jordan elimination with partial pivoting of the augmented matrix (n rows, n + 1 columns),
// in place; the solution ends up in the last column. A pivot below 1e-12 is skipped when
// skipSingular is set, else the solve gives up and returns false.
using StructureMatrix = std::vector<std::vector<double>>;
bool _structureSolve(StructureMatrix& m, int n, bool skipSingular);

} // namespace kvq
