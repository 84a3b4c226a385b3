/*
 * Answers what lies under a pointer or marquee and where a dragged edge or connector point should
 * land. The functions keep no state: each works from the document passed in, and those that need
 * connector routes compute them afresh through archConnectorGeometries. Routes are matched to
 * connectors by index, so the two lists must stay parallel. Single picks walk the lists backwards
 * and stop at the first match, while the marquee and eraser walk forwards and collect. Layer rules
 * come from archLayerBlocks for picking and erasing, and from the weaker archLayerHides for
 * attaching and aligning.
 */
#include "modules/architecture/ui/arch_canvas.h"

#include <QLineF>
#include <algorithm>
#include <cmath>

namespace kvq {

namespace {

constexpr double kMinSide = 24;
// The middle of the A0 page, a snap target of connector points.
constexpr QPointF kPageCentre { 594.5, 420.5 };

// Used as a divisor for pixel tolerances, so a zero or negative zoom counts as 1.
double effectiveZoom(const ArchDoc& doc)
{
    return doc.zoom > 0 ? doc.zoom : 1;
}

bool nearRoute(const QList<QPointF>& points, QPointF w, double tolerance)
{
    // A route of fewer than two points has no segment and is never near.
    for (qsizetype i = 0; i + 1 < points.size(); ++i)
        if (archDistToSegment(w, points[i], points[i + 1]) <= tolerance)
            return true;
    return false;
}

// Strict on all four sides: touching edges do not count.
bool overlaps(const QRectF& box, const QRectF& r)
{
    // Boxes without width or height still count: a straight horizontal route at y 50 overlaps a
    // marquee from y 0 to 100, since 50 > 0 and 50 < 100. QRectF::intersects would reject such a
    // box.
    return box.right() > r.left() && box.left() < r.right() && box.bottom() > r.top() && box.top() < r.bottom();
}

} // namespace

bool archLayerHides(const ArchDoc& doc, const QString& layerId)
{
    return !layerId.isEmpty() && !doc.layerById(layerId).visible;
}

bool archLayerBlocks(const ArchDoc& doc, const QString& layerId)
{
    if (layerId.isEmpty())
        return false;
    const ArchLayer layer = doc.layerById(layerId);
    return !layer.visible || layer.locked;
}

std::optional<ArchHit> archHitTest(const ArchDocPtr& doc, QPointF w, double pad)
{
    for (qsizetype i = doc->shapes.size() - 1; i >= 0; --i) {
        const ArchShape& s = doc->shapes[i];
        if (!archLayerBlocks(*doc, s.layerId) && s.hitTest(w))
            return ArchHit { s.id, s };
    }
    // Only connectors use this tolerance; shapes and strokes are tested without one. The 8 shrinks
    // with zoom and the 4 does not: zoom 2 gives 8 / 2 + 4 = 8 world units, zoom 0.5 gives 20.
    const double tolerance = pad > 0 ? pad : 8 / effectiveZoom(*doc) + 4;
    if (const std::optional<ArchConnector> c = archConnAt(doc, w, tolerance))
        return ArchHit { c->id, std::nullopt };
    for (qsizetype i = doc->strokes.size() - 1; i >= 0; --i) {
        const ArchStroke& s = doc->strokes[i];
        if (!archLayerBlocks(*doc, s.layerId) && s.hitTest(w))
            return ArchHit { s.id, std::nullopt };
    }
    return std::nullopt;
}

std::optional<ArchConnector> archConnAt(const ArchDocPtr& doc, QPointF w, double tolerance)
{
    if (doc->connectors.isEmpty())
        return std::nullopt;
    const QList<ArchConnGeometry> routes = archConnectorGeometries(doc);
    for (qsizetype i = doc->connectors.size() - 1; i >= 0; --i) {
        const ArchConnector& c = doc->connectors[i];
        if (!archLayerBlocks(*doc, c.layerId) && nearRoute(routes[i].points, w, tolerance))
            return c;
    }
    return std::nullopt;
}

std::optional<ArchShape> archShapeAt(const ArchDoc& doc, QPointF w, double pad)
{
    for (qsizetype i = doc.shapes.size() - 1; i >= 0; --i) {
        const ArchShape& s = doc.shapes[i];
        if (!archLayerHides(doc, s.layerId) && s.hitTest(w, pad))
            return s;
    }
    return std::nullopt;
}

QStringList archMarqueeIds(const ArchDocPtr& doc, const QRectF& rect)
{
    // A drag up or to the left has negative width or height. From (100, 80) to (20, 10), left
    // would be 100 and right 20, and the comparisons in overlaps need them in order.
    const QRectF r = rect.normalized();
    QStringList ids;
    for (const ArchShape& s : doc->shapes)
        if (!archLayerBlocks(*doc, s.layerId) && overlaps(s.bounds(), r))
            ids.append(s.id);
    if (!doc->connectors.isEmpty()) {
        const QList<ArchConnGeometry> routes = archConnectorGeometries(doc);
        for (qsizetype i = 0; i < doc->connectors.size(); ++i) {
            const ArchConnector& c = doc->connectors[i];
            // The box can reach where the route does not: a route (0, 0), (100, 0), (100, 100) is
            // selected by a marquee from (10, 60) to (30, 80).
            if (!archLayerBlocks(*doc, c.layerId) && overlaps(archPtsBounds(routes[i].points), r))
                ids.append(c.id);
        }
    }
    for (const ArchStroke& s : doc->strokes)
        if (!archLayerBlocks(*doc, s.layerId) && overlaps(s.bounds(), r))
            ids.append(s.id);
    return ids;
}

QStringList archEraseIds(const ArchDocPtr& doc, QPointF w)
{
    // Dividing by the zoom keeps the eraser's reach steady on screen, apart from the fixed 4 for
    // connectors. At zoom 2 strokes get 5 world units, shapes 3 and connectors 5 + 4 = 9.
    const double z = effectiveZoom(*doc);
    QStringList ids;
    const auto add = [&ids](const QString& id) {
        if (!ids.contains(id))
            ids.append(id);
    };
    for (const ArchStroke& s : doc->strokes)
        if (!archLayerBlocks(*doc, s.layerId) && s.hitTest(w, 10 / z))
            add(s.id);
    for (const ArchShape& s : doc->shapes)
        if (!archLayerBlocks(*doc, s.layerId) && s.hitTest(w, 6 / z))
            add(s.id);
    if (!doc->connectors.isEmpty()) {
        const QList<ArchConnGeometry> routes = archConnectorGeometries(doc);
        for (qsizetype i = 0; i < doc->connectors.size(); ++i) {
            const ArchConnector& c = doc->connectors[i];
            if (!archLayerBlocks(*doc, c.layerId) && nearRoute(routes[i].points, w, 10 / z + 4))
                add(c.id);
        }
    }
    return ids;
}

QRectF archPtsBounds(const QList<QPointF>& pts)
{
    if (pts.isEmpty())
        return {};
    // Seeded from the first point, not from zero, so the origin does not stretch the box.
    double left = pts[0].x(), right = left, top = pts[0].y(), bottom = top;
    for (const QPointF& p : pts) {
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

double archPolylineLength(const QList<QPointF>& pts)
{
    double length = 0;
    for (qsizetype i = 1; i < pts.size(); ++i)
        length += QLineF(pts[i - 1], pts[i]).length();
    return length;
}

QRectF archResizeFrom(const ArchDoc& doc, const ArchShape& shape, int handle, QPointF w)
{
    const QRectF r = shape.rect;
    double left = r.left(), top = r.top(), right = r.right(), bottom = r.bottom();
    const QPointF centre = r.center();
    const QPointF p = archSnapPoint(doc, w);
    // Only the edges belonging to the handle move to the snapped pointer. They may pass the
    // opposite edge here; the checks below restore a positive size.
    switch (handle) {
    case 0:
        left = p.x();
        top = p.y();
        break;
    case 1:
        top = p.y();
        break;
    case 2:
        right = p.x();
        top = p.y();
        break;
    case 3:
        right = p.x();
        break;
    case 4:
        right = p.x();
        bottom = p.y();
        break;
    case 5:
        bottom = p.y();
        break;
    case 6:
        left = p.x();
        bottom = p.y();
        break;
    case 7:
        left = p.x();
        break;
    default:
        break;
    }
    // The pointer's side of the old centre decides which edge gives way. Dragging the left edge of
    // a box from 100 to 200 to x 190 leaves a width of 10; 190 lies beyond the centre 150, so the
    // right edge moves to 214.
    if (right - left < kMinSide) {
        if (p.x() > centre.x())
            right = left + kMinSide;
        else
            left = right - kMinSide;
    }
    if (bottom - top < kMinSide) {
        if (p.y() > centre.y())
            bottom = top + kMinSide;
        else
            top = bottom - kMinSide;
    }
    if (shape.type == ArchShapeType::circle) {
        // The longer side wins and both edges move about the centre. A circle from 0 to 100 whose
        // right handle goes to 140 gets side 140 and spans -20 to 120.
        const double side = std::max(right - left, bottom - top);
        return QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side);
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

QPointF archConnectorAnchor(const ArchShape& shape, QPointF p, QPointF other)
{
    const QRectF r = shape.rect;
    const QRectF inner = r.adjusted(2, 2, -2, -2);
    // For a shape from 0 to 100 each way, inner runs from 2 to 98: p at (1, 50) takes the nearest
    // border point, while (30, 50) is inside and aims at other. In a shape under 4 units wide or
    // high, inner is inverted and holds no point, so the distance test is what catches a p close
    // to the centre.
    const bool inside = p.x() >= inner.left() && p.x() < inner.right() && p.y() >= inner.top() && p.y() < inner.bottom();
    if (QLineF(p, r.center()).length() >= 4 && !inside)
        return archNearestBorderPoint(shape, p);
    return archBorderPoint(shape, other);
}

QList<double> archAlignCandidates(const ArchDocPtr& doc, const ArchConnector& connector, Qt::Orientation axis)
{
    // Horizontal collects x coordinates, Vertical collects y coordinates.
    const bool x = axis == Qt::Horizontal;
    const auto along = [x](QPointF p) { return x ? p.x() : p.y(); };
    QList<double> values;
    for (const ArchShape& s : doc->shapes) {
        if (archLayerHides(*doc, s.layerId))
            continue;
        const QRectF& r = s.rect;
        values << (x ? r.left() : r.top()) << along(r.center()) << (x ? r.right() : r.bottom());
    }
    if (!doc->connectors.isEmpty()) {
        const QList<ArchConnGeometry> routes = archConnectorGeometries(doc);
        // The connector's own route is left out, matched by id; only its waypoints are added
        // below.
        for (qsizetype i = 0; i < doc->connectors.size(); ++i)
            if (doc->connectors[i].id != connector.id)
                for (const QPointF& p : routes[i].points)
                    values << along(p);
    }
    for (const QPointF& p : connector.mids)
        values << along(p);
    values << along(kPageCentre);
    return values;
}

ArchConnSnap archSnapConnCoord(const ArchDocPtr& doc, const ArchConnector& connector, QPointF w,
    double tolerance, bool onlyX, bool onlyY)
{
    ArchConnSnap snap { std::nullopt, std::nullopt, w };
    const auto nearest = [&](Qt::Orientation axis, double value) -> std::optional<double> {
        std::optional<double> best;
        double bestDistance = tolerance;
        // The list is built once per axis, so a call that snaps both computes the routes twice.
        for (const double candidate : archAlignCandidates(doc, connector, axis)) {
            const double d = std::abs(candidate - value);
            // Strict, so on a tie the earlier candidate stays: for value 100 with 96 listed before
            // 104, 96 wins. bestDistance starts at the tolerance, so a candidate exactly that far
            // away is refused.
            if (d < bestDistance) {
                bestDistance = d;
                best = candidate;
            }
        }
        return best;
    };
    // With onlyX and onlyY both set, neither axis is snapped and the point comes back as w.
    if (!onlyY) {
        snap.guideX = nearest(Qt::Horizontal, w.x());
        if (snap.guideX)
            snap.point.setX(*snap.guideX);
    }
    if (!onlyX) {
        snap.guideY = nearest(Qt::Vertical, w.y());
        if (snap.guideY)
            snap.point.setY(*snap.guideY);
    }
    // Must run after the guides, as the grid fills in only an axis that found none. If x snapped
    // to a guide at 100, it stays 100 and y alone takes the grid value.
    if (doc->gridSnap) {
        const QPointF g = archSnapPoint(*doc, snap.point);
        if (!snap.guideX && !onlyY)
            snap.point.setX(g.x());
        if (!snap.guideY && !onlyX)
            snap.point.setY(g.y());
    }
    return snap;
}

} // namespace kvq
