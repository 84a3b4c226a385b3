/*
 * Measures distances to segments and polylines, and finds lengths and positions along a painter
 * path. distanceToPolyline takes the least result of distanceToSegment over consecutive point
 * pairs. PathMeasure sums the segment lengths once, in its constructor, and length and pointAt
 * only read those sums, so its two lists must stay in step, index for index.
 */
#include "model/path_measure.h"

#include <QLineF>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace kvq {

// Projects p onto the line through a and b and clamps the position to the segment. For p (3,4), a
// (0,0) and b (2,0) the ratio 6/4 becomes 1, so b is nearest. When a equals b the division is
// skipped and a is used.
double distanceToSegment(QPointF p, QPointF a, QPointF b)
{
    const QPointF d = b - a;
    const double len2 = QPointF::dotProduct(d, d);
    QPointF nearest = a;
    if (len2 > 0)
        nearest = a + d * std::clamp(QPointF::dotProduct(p - a, d) / len2, 0.0, 1.0);
    return std::hypot(p.x() - nearest.x(), p.y() - nearest.y());
}

QRectF boundingBox(const QList<QPointF>& points)
{
    if (points.isEmpty())
        return {};
    double left = points[0].x(), right = left, top = points[0].y(), bottom = top;
    for (const QPointF& p : points) {
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

double polylineLength(const QList<QPointF>& points)
{
    double total = 0;
    for (qsizetype i = 1; i < points.size(); ++i)
        total += std::hypot(points[i].x() - points[i - 1].x(), points[i].y() - points[i - 1].y());
    return total;
}

double distanceToPolyline(const QList<QPointF>& points, QPointF p)
{
    double best = std::numeric_limits<double>::infinity();
    for (qsizetype i = 1; i < points.size(); ++i)
        best = std::min(best, distanceToSegment(p, points[i - 1], points[i]));
    return best;
}

QList<PathMeasure> PathMeasure::contours(const QPainterPath& path)
{
    QList<PathMeasure> out;
    for (const QPolygonF& polygon : path.toSubpathPolygons())
        out.append(PathMeasure(polygon));
    return out;
}

PathMeasure::PathMeasure(QPolygonF contour)
    : _points(std::move(contour))
{
    _lengths.reserve(_points.size());
    double total = 0;
    for (qsizetype i = 0; i < _points.size(); ++i) {
        if (i > 0)
            total += QLineF(_points[i - 1], _points[i]).length();
        _lengths.append(total);
    }
}

double PathMeasure::length() const
{
    return _lengths.isEmpty() ? 0 : _lengths.last();
}

QPointF PathMeasure::pointAt(double distance) const
{
    if (_points.isEmpty())
        return {};
    // Written as a negation so that a NaN distance also gives the first point.
    if (!(distance > 0))
        return _points.first();
    // With sums 0, 3, 7 and distance 5 the search stops at index 2, and t becomes (5 - 3) / 4,
    // halfway along that segment.
    const auto it = std::lower_bound(_lengths.cbegin(), _lengths.cend(), distance);
    if (it == _lengths.cend())
        return _points.last();
    const qsizetype i = it - _lengths.cbegin();
    if (i == 0)
        return _points.first();
    const double segment = _lengths[i] - _lengths[i - 1];
    const double t = segment > 0 ? (distance - _lengths[i - 1]) / segment : 0;
    return _points[i - 1] + (_points[i] - _points[i - 1]) * t;
}

} // namespace kvq
