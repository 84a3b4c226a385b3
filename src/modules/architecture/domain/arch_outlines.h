#pragma once

#include "modules/architecture/domain/arch_models.h"

#include <QPainterPath>
#include <QPolygonF>
#include <utility>

namespace kvq {

// The outlines of the shape types in world coordinates: the painter fills and strokes them, the
// icons draw over them and the exports write or flatten them. Nothing is cached.

QPainterPath archShapePath(const ArchShape& shape);

// A triangle's corners by its apex direction (1 right, 2 down, 3 left, anything else up).
QPolygonF archTrianglePoints(const ArchShape& shape);
QPolygonF archDiamondPoints(const QRectF& rect);
// Flat top and bottom when at least as wide as high, else pointed top and bottom.
QPolygonF archHexagonPoints(const QRectF& rect);
// Four bumps and a base joined into one outline; the bumps scale with the height only.
QPainterPath archCloudPath(const QRectF& rect);
// The body (sides and lower rim) and the lid ellipse.
std::pair<QPainterPath, QPainterPath> archCylinderPaths(const QRectF& rect);
// A Catmull-Rom spline through every point.
QPainterPath archSplinePath(const QList<QPointF>& points);
// Freehand ink smoothed through the midpoints of its samples. A single sample gives a path that
// only moves to it: Qt keeps no line of length zero, so a painter draws that dot itself.
QPainterPath archSmoothPath(const QList<QPointF>& points);

} // namespace kvq
