/*
 * Computes the right-angled path and the label point of connectors. ConnectorScene indexes a
 * document once; its geometry() attaches the ends to the shapes' borders, spreads ends that share
 * a side, builds or routes a raw line, straightens it with orthoPolyline and rounds the corners.
 * archConnectorGeometries keeps recent results in a mutex-guarded cache and recomputes only
 * connectors whose end shape an override changes. A scene points into its document and must not
 * outlive it.
 */
#include "modules/architecture/domain/arch_connectors.h"

#include "modules/architecture/domain/arch_router.h"

#include <QHash>
#include <QLineF>
#include <algorithm>
#include <cmath>
#include <mutex>

namespace kvq {

namespace {

constexpr double kStub = 14; // straight run out of an attached end before a waypoint or a corner

enum class ConnSide { top, bottom, left, right };

double dist(QPointF a, QPointF b)
{
    return QLineF(a, b).length();
}

bool isRound(const ArchShape& s)
{
    return s.type == ArchShapeType::ellipse || s.type == ArchShapeType::circle;
}

QPointF outwardNormal(ConnSide side)
{
    // The vertical axis points down, so the top side faces -1. The right side returns after the
    // switch, which gives the function a value on each path.
    switch (side) {
    case ConnSide::top:
        return { 0, -1 };
    case ConnSide::bottom:
        return { 0, 1 };
    case ConnSide::left:
        return { -1, 0 };
    case ConnSide::right:
        break;
    }
    return { 1, 0 };
}

// The nearest side of the rectangle; ties go to left, right, top, bottom in that order.
ConnSide nearestRectSide(const QRectF& r, QPointF p)
{
    // Distances are to the lines through the sides, not to the side segments, so points outside
    // the rectangle are classified too.
    const double d[4] = { std::abs(p.x() - r.left()), std::abs(r.right() - p.x()), std::abs(p.y() - r.top()),
        std::abs(r.bottom() - p.y()) };
    static constexpr ConnSide sides[4] = { ConnSide::left, ConnSide::right, ConnSide::top, ConnSide::bottom };
    int best = 0;
    for (int i = 1; i < 4; ++i)
        if (d[i] < d[best])
            best = i;
    return sides[best];
}

ConnSide connSideOfPoint(const ArchShape& shape, QPointF p)
{
    if (!isRound(shape))
        return nearestRectSide(shape.rect, p);
    const QPointF v = p - shape.rect.center();
    // The larger component of the vector from the centre decides. An exact diagonal counts as
    // horizontal, and the centre itself gives the right side.
    if (std::abs(v.x()) >= std::abs(v.y()))
        return v.x() >= 0 ? ConnSide::right : ConnSide::left;
    return v.y() >= 0 ? ConnSide::bottom : ConnSide::top;
}

QPointF naturalAttach(const ArchShape& shape, QPointF stored, QPointF ref)
{
    const QPointF c = shape.rect.center();
    // A stored point within 4 of the centre names no particular spot, so the end turns towards
    // ref. Otherwise the stored point is brought to the nearest border.
    if (dist(stored, c) >= 4)
        return archNearestBorderPoint(shape, stored);
    const QPointF v = ref - c;
    const QPointF dir = std::abs(v.x()) >= std::abs(v.y()) ? QPointF(v.x() >= 0 ? 1 : -1, 0)
                                                           : QPointF(0, v.y() >= 0 ? 1 : -1);
    // The factor only has to give a direction, since archBorderPoint scales the vector to the
    // border. For a box of 100 by 50 at the origin and a ref 100 right and 60 below its centre,
    // this is (100, 25).
    return archBorderPoint(shape, c + 100000 * dir);
}

QPointF sideMiddle(const QRectF& r, ConnSide side)
{
    switch (side) {
    case ConnSide::top:
        return { r.center().x(), r.top() };
    case ConnSide::bottom:
        return { r.center().x(), r.bottom() };
    case ConnSide::left:
        return { r.left(), r.center().y() };
    case ConnSide::right:
        break;
    }
    return { r.right(), r.center().y() };
}

QPainterPath roundedOrthoPath(const QList<QPointF>& pts)
{
    QPainterPath path;
    // Requires at least one point, as does labelPoint.
    path.moveTo(pts.first());
    for (qsizetype i = 1; i + 1 < pts.size(); ++i) {
        const QPointF a = pts[i - 1], c = pts[i], b = pts[i + 1];
        const double in = dist(a, c), out = dist(c, b);
        // Skips coinciding points, whose zero length would be a divisor below.
        if (in < 0.001 || out < 0.001)
            continue;
        // At 0.4 of the shorter leg, two corners sharing a leg use at most 0.8 of it and cannot
        // overlap. Legs of 10 and 50 give a radius of 4; from 20 upwards the cap of 8 applies.
        const double r = std::min(0.4 * std::min(in, out), 8.0);
        if (r >= 0.5) {
            path.lineTo(c - r * (c - a) / in);
            path.quadTo(c, c + r * (b - c) / out);
        } else {
            path.lineTo(c);
        }
    }
    if (pts.size() > 1)
        path.lineTo(pts.last());
    return path;
}

QPointF labelPoint(const QList<QPointF>& pts)
{
    QPointF best = pts.first();
    // Starts below zero so that the first leg is taken even if it has no length. On a tie the
    // earlier leg keeps the label, and a single point is its own label point.
    double longest = -1;
    for (qsizetype i = 1; i < pts.size(); ++i) {
        const double len = dist(pts[i - 1], pts[i]);
        if (len > longest)
            longest = len, best = (pts[i - 1] + pts[i]) / 2;
    }
    return best;
}

// What every connector of one document shares: the shapes by id, the connector ends attached to
// each shape in document order (for the slots) and the router's obstacles.
class ConnectorScene {
public:
    explicit ConnectorScene(const ArchDoc& doc)
        : _doc(doc)
    {
        _shapes.reserve(doc.shapes.size());
        // Backwards, so that the first shape of an id is the one kept.
        for (qsizetype i = doc.shapes.size() - 1; i >= 0; --i)
            _shapes.insert(doc.shapes[i].id, &doc.shapes[i]);
        // A connector that starts and ends on the same shape is entered there twice, once for each
        // end.
        for (qsizetype i = 0; i < doc.connectors.size(); ++i) {
            const ArchConnector& c = doc.connectors[i];
            if (c.fromId)
                _endsOn[*c.fromId].append({ i, true });
            if (c.toId)
                _endsOn[*c.toId].append({ i, false });
        }
    }

    const ArchShape* shapeOf(const std::optional<QString>& id) const
    {
        // An absent id and an id without a shape both give null, and geometry() then treats that
        // end as free.
        return id ? _shapes.value(*id, nullptr) : nullptr;
    }

    ArchConnGeometry geometry(const ArchConnector& c, const ArchShapeOverride& override) const
    {
        std::optional<ArchShape> fromShape, toShape;
        if (const ArchShape* s = shapeOf(c.fromId))
            fromShape = override ? override(*s) : *s;
        if (const ArchShape* s = shapeOf(c.toId))
            toShape = override ? override(*s) : *s;
        // Both reference points must be known before either end is attached, because each end may
        // turn towards the other one's centre.
        const QPointF refFrom = fromShape ? fromShape->rect.center() : c.from;
        const QPointF refTo = toShape ? toShape->rect.center() : c.to;

        const QPointF start = fromShape
            ? attachWithSlots(c, *fromShape, naturalAttach(*fromShape, c.from, refTo), true)
            : c.from;
        const QPointF end
            = toShape ? attachWithSlots(c, *toShape, naturalAttach(*toShape, c.to, refFrom), false) : c.to;
        // A free end keeps a zero normal, since it has no side to leave from.
        const QPointF nStart = fromShape ? outwardNormal(connSideOfPoint(*fromShape, start)) : QPointF();
        const QPointF nEnd = toShape ? outwardNormal(connSideOfPoint(*toShape, end)) : QPointF();

        QList<QPointF> raw { start };
        // Waypoints or a free end are joined by hand; the router is used only between two shapes
        // without waypoints.
        if (!c.mids.isEmpty() || !fromShape || !toShape) {
            // The stub makes the line leave a shape squarely: an end at (100, 25) on a right side
            // continues to (114, 25). A free end has none.
            const QPointF p = fromShape ? start + kStub * nStart : start;
            const QPointF q = toShape ? end + kStub * nEnd : end;
            if (fromShape)
                raw.append(p);
            if (!c.mids.isEmpty())
                raw.append(c.mids);
            else if (!fromShape && !toShape)
                raw.append(std::abs(p.x() - q.x()) >= std::abs(p.y() - q.y()) ? QPointF(q.x(), p.y())
                                                                              : QPointF(p.x(), q.y()));
            else if ((fromShape ? nStart : nEnd).x() != 0) {
                // A difference of half a unit or less counts as straight and gets no corner.
                if (std::abs(p.y() - q.y()) > 0.5)
                    raw.append(QPointF(q.x(), p.y()));
            } else if (std::abs(p.x() - q.x()) > 0.5) {
                raw.append(QPointF(p.x(), q.y()));
            }
            if (toShape)
                raw.append(q);
            raw.append(end);
        } else {
            // Close shapes get shorter stubs so that the two do not run into each other: a
            // distance of 40 gives 8.8, 100 is capped at 14, and very short distances still get 6.
            const double stub = qBound(6.0, 0.22 * dist(start, end), 14.0);
            raw = routeOrthogonal(start, nStart, end, nEnd, obstacles(), stub).points;
        }

        QList<QPointF> points;
        for (const QPointF& p : orthoPolyline(raw))
            if (points.isEmpty() || dist(points.last(), p) > 0.5)
                points.append(p);
        return { points, roundedOrthoPath(points), labelPoint(points) };
    }

private:
    struct EndRef {
        qsizetype connector;
        bool fromEnd;
    };
    // key is where the other end lies along the side; order settles equal keys and, with its "#f"
    // or "#t", also identifies the end when its own place is looked up.
    struct Slot {
        double key;
        QString order;
    };

    // Spreads the ends on one side of a shape evenly along it, ordered by where their other ends
    // lie; a single end keeps its natural point and ellipses take the middle of the side.
    QPointF attachWithSlots(
        const ArchConnector& c, const ArchShape& shape, QPointF attach, bool fromEnd) const
    {
        const ConnSide side = connSideOfPoint(shape, attach);
        if (isRound(shape))
            return sideMiddle(shape.rect, side);
        const bool horizontalSide = side == ConnSide::top || side == ConnSide::bottom;
        QList<Slot> slots;
        // Each connector works out the full list for the side by the same rule, so the separate
        // calls agree on the order without sharing a result.
        for (const EndRef& ref : _endsOn.value(shape.id)) {
            const ArchConnector& o = _doc.connectors[ref.connector];
            const QPointF stored = ref.fromEnd ? o.from : o.to;
            const ArchShape* other = shapeOf(ref.fromEnd ? o.toId : o.fromId);
            const QPointF otherRef = other ? other->rect.center() : ref.fromEnd ? o.to : o.from;
            if (connSideOfPoint(shape, naturalAttach(shape, stored, otherRef)) != side)
                continue;
            slots.append({ horizontalSide ? otherRef.x() : otherRef.y(),
                o.id + (ref.fromEnd ? QStringLiteral("#f") : QStringLiteral("#t")) });
        }
        if (slots.size() <= 1)
            return attach;
        std::stable_sort(slots.begin(), slots.end(),
            [](const Slot& a, const Slot& b) { return a.key != b.key ? a.key < b.key : a.order < b.order; });
        const QString own = c.id + (fromEnd ? QStringLiteral("#f") : QStringLiteral("#t"));
        const auto it
            = std::find_if(slots.cbegin(), slots.cend(), [&](const Slot& s) { return s.order == own; });
        // The end may be missing from the list, for example when the connector passed in is not
        // part of the document; it then keeps its natural point.
        if (it == slots.cend())
            return attach;
        const double k = double(it - slots.cbegin());
        const double n = double(slots.size());
        const QRectF& r = shape.rect;
        const double s0 = horizontalSide ? r.left() : r.top();
        const double len = horizontalSide ? r.right() - r.left() : r.bottom() - r.top();
        // Keeps the ends off the corners. On a side of 200 the margin is 24 and 152 remain, so two
        // ends sit at 62 and 138. A side of 30 would keep only 19.2, so its margin drops from 5.4
        // to 3.
        double m = std::min(0.18 * len, 24.0);
        if (len - 2 * m < 24)
            m = std::max(0.1 * len, 0.0);
        // At least 1, so that a side of zero or negative length still yields a usable span.
        const double u = std::max(len - 2 * m, 1.0);
        const double p = s0 + m + (k + 0.5) * u / n;
        switch (side) {
        case ConnSide::top:
            return { p, r.top() };
        case ConnSide::bottom:
            return { p, r.bottom() };
        case ConnSide::left:
            return { r.left(), p };
        case ConnSide::right:
            break;
        }
        return { r.right(), p };
    }

    // Every visible shape's rectangle grown by 2, prepared when the first route needs them.
    const ArchRouteObstacles& obstacles() const
    {
        if (!_obstacles) {
            QList<QRectF> rects;
            rects.reserve(_doc.shapes.size());
            for (const ArchShape& s : _doc.shapes)
                if (_doc.isLayerVisible(s.layerId))
                    rects.append(s.rect.adjusted(-2, -2, 2, 2));
            _obstacles.emplace(rects);
        }
        return *_obstacles;
    }

    const ArchDoc& _doc;
    // Filled from the const obstacles() without a lock, so one scene must not be shared between
    // threads; the functions here build their own for each call.
    mutable std::optional<ArchRouteObstacles> _obstacles;
    QHash<QString, const ArchShape*> _shapes;
    QHash<QString, QList<EndRef>> _endsOn;
};

// Whether the override changes what the geometry reads of an end shape.
bool overrideMoves(const ArchShape* s, const ArchShapeOverride& override)
{
    if (!s)
        return false;
    const ArchShape o = override(*s);
    // Only fields that affect the route are compared, so an override that changes just the colour
    // or text keeps the cached geometry.
    return o.rect != s->rect || o.type != s->type || o.id != s->id;
}

// The last few geometries, keyed by the lists the routes read: the shapes, the connectors and the
// layers (their visibility picks the obstacles). A pan or a zoom makes a new document sharing all
// three, so it routes nothing again; undo and redo step between neighbouring values. An entry
// holds its lists, so their storage cannot be reused by another value while it is kept.
struct GeometryCache {
    struct Entry {
        QList<ArchShape> shapes;
        QList<ArchConnector> connectors;
        QList<ArchLayer> layers;
        QList<ArchConnGeometry> geometries;

        bool matches(const ArchDoc& doc) const
        {
            return sameList(shapes, doc.shapes) && sameList(connectors, doc.connectors)
                && sameList(layers, doc.layers);
        }
    };
    static constexpr int kEntries = 4;
    std::mutex lock;
    QList<Entry> entries;

    template <typename T> static bool sameList(const QList<T>& a, const QList<T>& b)
    {
        // Compares storage, not contents. Equal lists in separate storage count as different,
        // which costs a new computation but never gives a wrong hit.
        return a.constData() == b.constData() && a.size() == b.size();
    }

    std::optional<QList<ArchConnGeometry>> find(const ArchDoc& doc)
    {
        const std::lock_guard guard(lock);
        for (qsizetype i = 0; i < entries.size(); ++i) {
            if (entries[i].matches(doc)) {
                // A hit moves to the front, so the entry that store() drops from the back is the
                // one unused for longest.
                entries.move(i, 0);
                return entries.first().geometries;
            }
        }
        return std::nullopt;
    }

    void store(const ArchDoc& doc, const QList<ArchConnGeometry>& geometries)
    {
        const std::lock_guard guard(lock);
        // Two threads that both missed may store the same document twice; the duplicate only takes
        // up a place.
        entries.prepend({ doc.shapes, doc.connectors, doc.layers, geometries });
        while (entries.size() > kEntries)
            entries.removeLast();
    }
};

} // namespace

ArchConnGeometry archConnectorGeometry(
    const ArchDoc& doc, const ArchConnector& connector, const ArchShapeOverride& override)
{
    // Indexes the whole document for a single connector and bypasses the cache, so it is costly to
    // call in a loop.
    return ConnectorScene(doc).geometry(connector, override);
}

QList<ArchConnGeometry> archConnectorGeometries(const ArchDocPtr& doc, const ArchShapeOverride& override)
{
    if (!doc)
        return {};
    static GeometryCache cache;
    std::optional<QList<ArchConnGeometry>> cached = cache.find(*doc);
    // Built on a cache miss or when an override has to be checked; a plain hit never needs it.
    std::optional<ConnectorScene> scene;
    if (!cached) {
        scene.emplace(*doc);
        QList<ArchConnGeometry> all;
        all.reserve(doc->connectors.size());
        // Computed without the override, so that temporary shapes do not enter the cache.
        for (const ArchConnector& c : doc->connectors)
            all.append(scene->geometry(c, {}));
        cache.store(*doc, all);
        cached = all;
    }
    if (!override)
        return *cached;
    // Entry i belongs to connector i of the document. Writing to this copy detaches it from the
    // cached list.
    QList<ArchConnGeometry> result = *cached;
    for (qsizetype i = 0; i < doc->connectors.size(); ++i) {
        const ArchConnector& c = doc->connectors[i];
        if (!scene)
            scene.emplace(*doc);
        if (overrideMoves(scene->shapeOf(c.fromId), override)
            || overrideMoves(scene->shapeOf(c.toId), override))
            result[i] = scene->geometry(c, override);
    }
    return result;
}

QPointF archBorderPoint(const ArchShape& shape, QPointF target)
{
    const QPointF c = shape.rect.center();
    QPointF v = target - c;
    // A target on the centre gives no direction, so the right side is chosen.
    if (std::hypot(v.x(), v.y()) < 0.001)
        v = QPointF(1, 0);
    // Half sizes of at least 1 keep the divisions valid for a shape without width or height.
    const double hx = std::max(shape.rect.width() / 2, 1.0);
    const double hy = std::max(shape.rect.height() / 2, 1.0);
    double t;
    if (isRound(shape)) {
        t = 1 / std::hypot(v.x() / hx, v.y() / hy);
    } else {
        // A nearly zero component never reaches its side, so infinity takes it out of the minimum.
        // With half sizes 50 and 25 and a vector of (100, 20), the factors are 0.5 and 1.25, and
        // the border is hit at (50, 10) from the centre.
        const double tx = std::abs(v.x()) >= 0.001 ? hx / std::abs(v.x()) : INFINITY;
        const double ty = std::abs(v.y()) >= 0.001 ? hy / std::abs(v.y()) : INFINITY;
        t = std::min(tx, ty);
    }
    return c + t * v;
}

QPointF archNearestBorderPoint(const ArchShape& shape, QPointF p)
{
    // A file may hold a shape of negative width or height: its border is the normalised one.
    const QRectF r = shape.rect.normalized();
    const QPointF c = r.center();
    if (isRound(shape)) {
        const double rx = std::max(r.width() / 2, 1.0);
        const double ry = std::max(r.height() / 2, 1.0);
        const QPointF v = p - c;
        if (std::hypot(v.x(), v.y()) < 0.001)
            return { r.right(), c.y() };
        // For round shapes this is where the ray from the centre through p crosses the outline.
        return c + v / std::hypot(v.x() / rx, v.y() / ry);
    }
    const bool inside = r.left() <= p.x() && p.x() < r.right() && r.top() <= p.y() && p.y() < r.bottom();
    // Outside, clamping each coordinate gives the nearest point. Points on the right or bottom
    // edge come this way too and stay where they are.
    if (!inside)
        return { qBound(r.left(), p.x(), r.right()), qBound(r.top(), p.y(), r.bottom()) };
    switch (nearestRectSide(r, p)) {
    case ConnSide::left:
        return { r.left(), p.y() };
    case ConnSide::right:
        return { r.right(), p.y() };
    case ConnSide::top:
        return { p.x(), r.top() };
    case ConnSide::bottom:
        break;
    }
    return { p.x(), r.bottom() };
}

QList<QPointF> orthoPolyline(const QList<QPointF>& points)
{
    if (points.size() < 2)
        return points;
    QList<QPointF> out { points.first() };
    for (qsizetype i = 1; i < points.size(); ++i) {
        const QPointF p = points[i];
        const QPointF prev = out.last();
        const QPointF d = p - prev;
        if (std::hypot(d.x(), d.y()) < 0.001)
            continue;
        // The larger component sets the direction, and a sideways offset of up to 6 is dropped.
        // From (0, 0), a step to (100, 4) ends at (100, 0), while one to (100, 20) adds a corner
        // at (100, 0) first. The next step starts from the point actually kept.
        if (std::abs(d.x()) >= std::abs(d.y())) {
            out.append(QPointF(p.x(), prev.y()));
            if (std::abs(d.y()) > 6)
                out.append(p);
        } else {
            out.append(QPointF(prev.x(), p.y()));
            if (std::abs(d.x()) > 6)
                out.append(p);
        }
    }
    // Merges points less than 2 apart, which would otherwise leave tiny legs.
    QList<QPointF> kept { out.first() };
    for (qsizetype i = 1; i < out.size(); ++i)
        if (dist(kept.last(), out[i]) >= 2)
            kept.append(out[i]);
    // Goes backwards so that a removal does not shift the indices still to come. The first and
    // last points stay; of (0, 0), (50, 0) and (100, 0) the middle one goes.
    for (qsizetype j = kept.size() - 2; j >= 1; --j) {
        const QPointF a = kept[j - 1], b = kept[j], c = kept[j + 1];
        const bool horizontal = std::abs(a.y() - b.y()) < 1 && std::abs(b.y() - c.y()) < 1;
        const bool vertical = std::abs(a.x() - b.x()) < 1 && std::abs(b.x() - c.x()) < 1;
        if (horizontal || vertical)
            kept.removeAt(j);
    }
    return kept;
}

} // namespace kvq
