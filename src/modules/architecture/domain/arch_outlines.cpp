/*
 * Builds the vector path for each shape type from its rectangle, its end points or its point list.
 * archShapePath is the dispatcher: it picks a builder by type and returns one path, while the
 * point and path builders below it can also be called on their own. All of them are pure functions
 * of their arguments and share no state. Coordinates grow downward, so top is the smaller y.
 */
#include "modules/architecture/domain/arch_outlines.h"

#include <algorithm>

namespace kvq {

namespace {

// One circular radius for all four corners; a radius beyond half the shorter side acts as that
// half, and a negative one gives sharp corners.
QPainterPath roundedRect(const QRectF& rect, double radius)
{
    // Normalizing turns negative sides positive, so a box with swapped corners still gives a
    // usable cap.
    const QRectF r = rect.normalized();
    const double cap = std::min(r.width(), r.height()) / 2;
    // std::clamp needs its upper bound to be no less than its lower one, hence the inner max. For
    // a 40 by 20 box the cap is 10, so a radius of 15 becomes 10.
    const double used = std::clamp(radius, 0.0, std::max(cap, 0.0));
    QPainterPath path;
    if (used > 0)
        path.addRoundedRect(r, used, used);
    else
        path.addRect(r);
    return path;
}

QPainterPath polyPath(const QPolygonF& points, bool closed)
{
    QPainterPath path;
    if (points.isEmpty())
        return path;
    path.moveTo(points.first());
    for (qsizetype i = 1; i < points.size(); ++i)
        path.lineTo(points[i]);
    if (closed)
        path.closeSubpath();
    return path;
}

QPainterPath circle(QPointF centre, double radius)
{
    QPainterPath path;
    path.addEllipse(centre, radius, radius);
    return path;
}

} // namespace

QPainterPath archShapePath(const ArchShape& shape)
{
    const QRectF& r = shape.rect;
    const double w = r.width();
    const double h = r.height();
    switch (shape.type) {
    case ArchShapeType::rect:
    case ArchShapeType::text: {
        QPainterPath path;
        path.addRect(r);
        return path;
    }
    case ArchShapeType::roundRect:
    case ArchShapeType::mechanism:
    case ArchShapeType::symbol:
        // The limit uses the raw sides: a radius of 30 in a 100 by 40 box is cut to 18, and a box
        // with a negative side gets sharp corners.
        return roundedRect(r, std::min(shape.cornerRadius, 0.45 * std::min(w, h)));
    case ArchShapeType::ellipse:
    case ArchShapeType::circle: {
        QPainterPath path;
        path.addEllipse(r);
        return path;
    }
    case ArchShapeType::triangle:
        return polyPath(archTrianglePoints(shape), true);
    case ArchShapeType::diamond:
        return polyPath(archDiamondPoints(r), true);
    case ArchShapeType::cylinder: {
        auto [body, lid] = archCylinderPaths(r);
        // The lid stays a subpath of its own instead of being united with the body, so its whole
        // rim remains part of the outline.
        body.addPath(lid);
        return body;
    }
    case ArchShapeType::cloud:
        return archCloudPath(r);
    case ArchShapeType::hexagon:
        return polyPath(archHexagonPoints(r), true);
    case ArchShapeType::line: {
        // A line without stored ends falls back to the diagonal of its rectangle.
        QPainterPath path(shape.a.value_or(r.topLeft()));
        path.lineTo(shape.b.value_or(r.bottomRight()));
        return path;
    }
    case ArchShapeType::polyline:
        return polyPath(QPolygonF(shape.pts), false);
    case ArchShapeType::curve:
        return archSplinePath(shape.pts);
    case ArchShapeType::server:
        // Proportional up to a ceiling: a shorter side of 80 gives 9.6, and from 100 upward the
        // radius stays 12.
        return roundedRect(r, std::min(0.12 * std::min(w, h), 12.0));
    case ArchShapeType::client:
        return roundedRect(r, std::min(0.08 * h, 10.0));
    case ArchShapeType::mobile:
        return roundedRect(r, std::min(0.22 * w, 16.0));
    case ArchShapeType::firewall:
        return roundedRect(r, std::min(0.1 * h, 6.0));
    case ArchShapeType::netSwitch:
        return roundedRect(r, std::min(0.2 * h, 10.0));
    case ArchShapeType::queue:
        // Half the height gives semicircular ends; in a box narrower than it is high, roundedRect
        // cuts this to half the width.
        return roundedRect(r, 0.5 * h);
    }
    // Reached only by a type value that matches no case; the result is an empty path.
    return {};
}

// The apex is the second point, except for direction 2, where it is the last.
QPolygonF archTrianglePoints(const ArchShape& shape)
{
    const QRectF& r = shape.rect;
    const double cx = r.center().x();
    const double cy = r.center().y();
    switch (shape.direction) {
    case 1:
        return { { r.left(), r.top() }, { r.right(), cy }, { r.left(), r.bottom() } };
    case 2:
        return { { r.left(), r.top() }, { r.right(), r.top() }, { cx, r.bottom() } };
    case 3:
        return { { r.right(), r.top() }, { r.left(), cy }, { r.right(), r.bottom() } };
    default:
        return { { r.left(), r.bottom() }, { cx, r.top() }, { r.right(), r.bottom() } };
    }
}

QPolygonF archDiamondPoints(const QRectF& r)
{
    const QPointF c = r.center();
    return { { c.x(), r.top() }, { r.right(), c.y() }, { c.x(), r.bottom() }, { r.left(), c.y() } };
}

QPolygonF archHexagonPoints(const QRectF& r)
{
    const QPointF c = r.center();
    if (r.width() >= r.height()) {
        // In an 80 by 40 box q is 20, so the top edge runs from 20 to 60 and the side tips sit at
        // mid height.
        const double q = r.width() / 4;
        return { { r.left(), c.y() }, { r.left() + q, r.top() }, { r.right() - q, r.top() },
            { r.right(), c.y() }, { r.right() - q, r.bottom() }, { r.left() + q, r.bottom() } };
    }
    const double q = r.height() / 4;
    return { { c.x(), r.top() }, { r.right(), r.top() + q }, { r.right(), r.bottom() - q },
        { c.x(), r.bottom() }, { r.left(), r.bottom() - q }, { r.left(), r.top() + q } };
}

QPainterPath archCloudPath(const QRectF& r)
{
    const double l = r.left();
    const double t = r.top();
    const double w = r.width();
    const double h = r.height();
    // Centres follow the width but radii follow the height, so in a square box of 100 this bump
    // starts at -2, slightly outside the left edge.
    QPainterPath cloud = circle({ l + 0.24 * w, t + 0.62 * h }, 0.26 * h);
    cloud = cloud.united(circle({ l + 0.42 * w, t + 0.40 * h }, 0.30 * h));
    cloud = cloud.united(circle({ l + 0.64 * w, t + 0.34 * h }, 0.28 * h));
    cloud = cloud.united(circle({ l + 0.82 * w, t + 0.58 * h }, 0.24 * h));
    // The base is 0.31 of the height, so roundedRect cuts the radius of 0.22 to 0.155 unless the
    // box is very narrow.
    return cloud.united(roundedRect(
        QRectF(QPointF(l + 0.06 * w, t + 0.55 * h), QPointF(l + 0.94 * w, t + 0.86 * h)), 0.22 * h));
}

std::pair<QPainterPath, QPainterPath> archCylinderPaths(const QRectF& r)
{
    // Half the height of a rim. A 100 by 100 box gives 20, a 50 by 200 box gives 16. The two rims
    // together take at most 0.8 of the height, so they don't meet.
    const double d = std::min(0.2 * r.height(), 0.32 * r.width());
    QPainterPath body(QPointF(r.left(), r.top() + d));
    body.lineTo(r.left(), r.bottom() - d);
    // The lower half of the rim ellipse, from its left end through its lowest point (Qt's angles
    // run counter-clockwise on screen).
    body.arcTo(QRectF(QPointF(r.left(), r.bottom() - 2 * d), r.bottomRight()), 180, 180);
    body.lineTo(r.right(), r.top() + d);
    body.closeSubpath();
    QPainterPath lid;
    lid.addEllipse(QRectF(r.topLeft(), QPointF(r.right(), r.top() + 2 * d)));
    return { body, lid };
}

QPainterPath archSplinePath(const QList<QPointF>& p)
{
    if (p.size() <= 2)
        return polyPath(QPolygonF(p), false);
    QPainterPath path(p[0]);
    const qsizetype n = p.size();
    for (qsizetype i = 0; i + 1 < n; ++i) {
        // At either end the missing neighbour is replaced by the end point itself.
        const QPointF p0 = p[std::max<qsizetype>(i - 1, 0)];
        const QPointF p1 = p[i];
        const QPointF p2 = p[i + 1];
        const QPointF p3 = p[std::min(i + 2, n - 1)];
        // The tangent at a point is half the vector between its neighbours, and a cubic's control
        // point lies a third of the tangent away, which makes the sixth.
        path.cubicTo(p1 + (p2 - p0) / 6, p2 - (p3 - p1) / 6, p2);
    }
    return path;
}

QPainterPath archSmoothPath(const QList<QPointF>& p)
{
    if (p.size() <= 2)
        return polyPath(QPolygonF(p), false);
    QPainterPath path(p[0]);
    // Each inner sample is only a control point; pieces meet at midpoints with a common tangent,
    // so no kink appears there.
    for (qsizetype i = 1; i + 1 < p.size(); ++i)
        path.quadTo(p[i], (p[i] + p[i + 1]) / 2);
    path.lineTo(p.last());
    return path;
}

} // namespace kvq
