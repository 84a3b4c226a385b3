#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>

namespace kvq {

// The smallest rectangle holding every point; whenEmpty for no points.
QRectF structureBounds(const QList<QPointF>& points, const QRectF& whenEmpty);

// The larger side of the points' bounds ((0, 0, 1, 1) for none), held to 1..1e9 millimetres.
double structureSpan(const QList<QPointF>& points);

// Every coordinate is finite.
bool structureAllFinite(const QList<QPointF>& points);

} // namespace kvq
