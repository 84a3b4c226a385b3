/*
 * Measures point lists: their box, a span that can be divided by, and whether the coordinates are
 * usable numbers.
 */
#include "modules/structure/domain/structure_geometry.h"

#include <algorithm>
#include <cmath>

namespace kvq {

QRectF structureBounds(const QList<QPointF>& points, const QRectF& whenEmpty)
{
    if (points.isEmpty())
        return whenEmpty;
    // Starting from the first point instead of zero keeps the origin out of the box.
    double left = points.first().x(), right = left, top = points.first().y(), bottom = top;
    for (const QPointF& p : points) {
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

double structureSpan(const QList<QPointF>& points)
{
    const QRectF b = structureBounds(points, QRectF(0, 0, 1, 1));
    // The floor of 1 protects callers that divide by the span when the points coincide.
    return std::clamp(std::max(b.width(), b.height()), 1.0, 1e9);
}

bool structureAllFinite(const QList<QPointF>& points)
{
    return std::all_of(
        points.begin(), points.end(), [](QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); });
}

} // namespace kvq
