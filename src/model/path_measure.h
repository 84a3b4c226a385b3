#pragma once

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>

namespace kvq {

double distanceToSegment(QPointF p, QPointF a, QPointF b);
// The smallest rectangle around the points; the zero rectangle for none.
QRectF boundingBox(const QList<QPointF>& points);
// The sum of the distances between consecutive points.
double polylineLength(const QList<QPointF>& points);
// +inf for fewer than two points.
double distanceToPolyline(const QList<QPointF>& points, QPointF p);

// Length and points along one contour of a path, measured on the path flattened by Qt (arcs
// within half a unit), so that sampling a long arc stays cheap.
class PathMeasure {
public:
    // One measure per contour (a move starts a new one).
    static QList<PathMeasure> contours(const QPainterPath& path);

    explicit PathMeasure(QPolygonF contour);
    double length() const;
    // The point at a distance from the contour's start, clamped to the contour.
    QPointF pointAt(double distance) const;

private:
    QPolygonF _points;
    QList<double> _lengths; // distance of each point from the start
};

} // namespace kvq
