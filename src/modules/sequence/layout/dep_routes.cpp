#include "modules/sequence/layout/dep_routes.h"

#include <QHash>
#include <QLineF>
#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

namespace kvq {

namespace {

// 0, -6, +6, -12, +12, ... for the n-th member of a group.
double fanOffset(int n)
{
    if (n == 0)
        return 0;
    return (n % 2 == 1 ? -1.0 : 1.0) * ((n + 1) / 2) * 6.0;
}

// Bar rectangles by action id (a later action replaces an earlier one of the same id), and by
// rows of 24 units, the reach of barEndBlocked.
struct BarRects {
    static constexpr double rowHeight = 24;

    QList<QRectF> rects;
    QList<int> laneIndex;
    QHash<QString, int> indexOf;
    QHash<qint64, QList<int>> byRow;
    QList<int> unfiled; // rectangles whose top is not a usable number

    static std::optional<qint64> rowOf(double y)
    {
        const double row = std::floor(y / rowHeight);
        if (!(std::abs(row) < 1e15))
            return std::nullopt;
        return qint64(row);
    }

    void file()
    {
        for (int i = 0; i < rects.size(); ++i) {
            if (const auto row = rowOf(rects[i].top()))
                byRow[*row].append(i);
            else
                unfiled.append(i);
        }
    }
};

qsizetype dependencyCount(const Project& project)
{
    return std::accumulate(project.actions.cbegin(), project.actions.cend(), qsizetype(0),
        [](qsizetype n, const Action& a) { return n + a.deps.size(); });
}

struct BarEnd {
    QPointF point;
    QPointF dir;
    bool corner = false;
    int vSign = 0;
};

// Another bar lies within 9 pixels beyond the end, level with the bar's centre line.
bool barEndBlocked(const BarRects& rects, int skip, double x, int c, double y)
{
    const double x1 = std::min(x, x + 9.0 * c);
    const double x2 = std::max(x, x + 9.0 * c);
    const auto blocks = [&](int i) {
        const QRectF& r = rects.rects[i];
        return i != skip && r.right() > x1 && r.left() < x2 && r.bottom() > y - 3 && r.top() < y + 3;
    };
    if (std::any_of(rects.unfiled.cbegin(), rects.unfiled.cend(), blocks))
        return true;
    // A bar is 18 high: one that meets y within 3 has its top within 21 above y and 3 below.
    const auto low = BarRects::rowOf(y - 21);
    const auto high = BarRects::rowOf(y + 3);
    if (!low || !high) {
        for (int i = 0; i < rects.rects.size(); ++i)
            if (blocks(i))
                return true;
        return false;
    }
    for (qint64 row = *low; row <= *high; ++row) {
        const auto it = rects.byRow.constFind(row);
        if (it != rects.byRow.constEnd() && std::any_of(it->cbegin(), it->cend(), blocks))
            return true;
    }
    return false;
}

BarEnd startEnd(
    const QRectF& rect, int dir, int vSign, const BarRects& rects, int skip, bool forceCorner = false)
{
    const double x = dir < 0 ? rect.left() : rect.right();
    const double yc = rect.center().y();
    if (!forceCorner && !barEndBlocked(rects, skip, x, dir, yc))
        return { { x + 2.0 * dir, yc }, { double(dir), 0 }, false, 0 };
    const int v = vSign == 0 ? 1 : vSign;
    return { { x + 1.5 * dir, v < 0 ? rect.top() + 2 : rect.bottom() - 2 }, { 0, double(v) }, true, v };
}

BarEnd targetEnd(
    const QRectF& rect, int dir, int vSign, const BarRects& rects, int skip, bool forceCorner = false)
{
    const double x = dir < 0 ? rect.left() : rect.right();
    const double yc = rect.center().y();
    if (!forceCorner && !barEndBlocked(rects, skip, x, dir, yc))
        return { { x + 2.0 * dir, yc }, { double(-dir), 0 }, false, 0 };
    const int v = vSign == 0 ? 1 : vSign;
    return { { x + 1.5 * dir, v < 0 ? rect.top() - 2 : rect.bottom() + 2 }, { 0, double(-v) }, true, v };
}

// Where the route turns before a target end: 10 out from a free end, on a corner end itself.
double approachX(const BarEnd& target)
{
    return target.corner ? target.point.x() : target.point.x() - 10 * target.dir.x();
}

// From the start end out to height y: straight up or down from a corner, else 10 out first.
void appendLeave(QList<QPointF>& points, const BarEnd& start, double y)
{
    points.append(start.point);
    if (start.corner) {
        points.append({ start.point.x(), y });
        return;
    }
    const double stubX = start.point.x() + 10 * start.dir.x();
    points.append({ stubX, start.point.y() });
    points.append({ stubX, y });
}

} // namespace

QList<BarDepRoute> buildBarDepRoutes(const Project& project, const BarLayout& layout)
{
    const LaneStack& stack = layout.stack();
    BarRects rects;
    for (const Action& a : project.actions) {
        const QRectF r = layout.rectFor(a);
        const int lane = stack.index(a.layer);
        const auto it = rects.indexOf.constFind(a.id);
        if (it != rects.indexOf.constEnd()) {
            rects.rects[*it] = r;
            rects.laneIndex[*it] = lane;
        } else {
            rects.indexOf.insert(a.id, static_cast<int>(rects.rects.size()));
            rects.rects.append(r);
            rects.laneIndex.append(lane);
        }
    }
    rects.file();
    // Extent of the bars of each drawn lane, for rails that pass lanes in between.
    QList<double> laneRight(stack.count(), 0.0);
    QList<double> laneLeft(stack.count(), std::numeric_limits<double>::infinity());
    for (const Action& a : project.actions) {
        const int i = stack.index(a.layer);
        if (i < 0)
            continue;
        const QRectF r = layout.rectFor(a);
        laneRight[i] = std::max(laneRight[i], r.right());
        laneLeft[i] = std::min(laneLeft[i], r.left());
    }

    // Routes fan out by group: level routes by their lane, the others by the lanes they join and
    // whether those are near.
    enum GroupKind : quint64 { level, nearLanes, farLanes };
    const auto groupKey = [](GroupKind kind, int from, int to) {
        return (quint64(kind) << 62) | (quint64(quint32(from) & 0x7fffffffu) << 31)
            | (quint32(to) & 0x7fffffffu);
    };
    QHash<quint64, int> groups;
    QList<BarDepRoute> out;
    // Routes are not moved in memory cheaply: the list is grown once.
    out.reserve(dependencyCount(project));
    for (const Action& t : layout.ordered()) {
        if (t.deps.isEmpty())
            continue;
        const int it = rects.indexOf.value(t.id);
        for (const Dependency& d : t.deps) {
            const auto source
                = d.fromId.isNull() ? rects.indexOf.constEnd() : rects.indexOf.constFind(d.fromId);
            if (source == rects.indexOf.constEnd())
                continue;
            const int is = *source;
            const QRectF fs = rects.rects[is];
            const QRectF ft = rects.rects[it];
            const int o = rects.laneIndex[is];
            const int u = rects.laneIndex[it];
            const double cs = fs.center().y();
            const double ct = ft.center().y();
            const int b = ct > cs ? 1 : (ct < cs ? -1 : 0);
            const int w = (d.type == DepType::fs || d.type == DepType::ff) ? 1 : -1;
            const int sideB = (d.type == DepType::fs || d.type == DepType::ss) ? -1 : 1;
            const bool near = std::abs(u - o) < 2;
            const quint64 key = b == 0 ? groupKey(level, o, 0) : groupKey(near ? nearLanes : farLanes, o, u);
            const double m = fanOffset(groups[key]++);
            const double shift = m + d.routeOffset;
            const int a = b != 0 ? b : (shift >= 0 ? 1 : -1);
            const double xs = fs.center().x();
            const double xt = ft.center().x();
            const double xm = (xs + xt) / 2;

            BarDepRoute route;
            route.dep = d;
            route.axis = RouteAxis::vertical;
            if (b == 0) {
                if (std::abs(ft.left() - fs.right()) <= 4 || std::abs(fs.left() - ft.right()) <= 4) {
                    route.labelOnly = true;
                    route.tip = { 0, 0 };
                    route.tipDir = { 1, 0 };
                    const double x = xs <= xt ? (fs.right() + ft.left()) / 2 : (fs.left() + ft.right()) / 2;
                    route.label = { x, fs.top() - 10 };
                    out.append(route);
                    continue;
                }
                const bool forward = (xt - xs) * w >= 0;
                const bool arriving = (xs - xt) * sideB >= 0;
                BarEnd start = startEnd(fs, w, a, rects, is);
                BarEnd target = targetEnd(ft, sideB, a, rects, it);
                if (!start.corner && !target.corner && forward && arriving) {
                    const double y = cs + shift;
                    route.points = { { start.point.x(), y }, { target.point.x(), y } };
                    route.tip = { target.point.x(), y };
                    route.tipDir = target.dir;
                    route.label = { (start.point.x() + target.point.x()) / 2, y - 18 };
                    out.append(route);
                    continue;
                }
                if (!forward || start.corner)
                    start = startEnd(fs, w, a, rects, is, true);
                if (!arriving || target.corner)
                    target = targetEnd(ft, sideB, a, rects, it, true);
                double y = cs + a * 19 + shift;
                y = a < 0 ? std::min(y, fs.top() - 6) : std::max(y, fs.bottom() + 6);
                const double xa = approachX(target);
                route.points = { start.point, { start.point.x(), y }, { xa, y } };
                if (!target.corner)
                    route.points.append({ xa, target.point.y() });
                route.points.append(target.point);
                route.tip = target.point;
                route.tipDir = target.dir;
                route.label = { xm, y + 18.0 * a };
                out.append(route);
                continue;
            }

            const BarEnd start = startEnd(fs, w, b, rects, is);
            const BarEnd target = targetEnd(ft, sideB, -b, rects, it);
            const double xa = approachX(target);
            route.tip = target.point;
            route.tipDir = target.dir;
            if (near) {
                const double y = (cs + ct) / 2 + shift;
                appendLeave(route.points, start, y);
                route.points.append({ xa, y });
                if (!target.corner)
                    route.points.append({ xa, target.point.y() });
                route.points.append(target.point);
                route.label = { xm, y };
                out.append(route);
                continue;
            }
            // Far: a vertical rail beside the bars of the lanes in between.
            double hi = 0;
            double lo = std::numeric_limits<double>::infinity();
            const int from = std::max(std::min(o, u) + 1, 0);
            const int to = std::min(std::max(o, u) - 1, stack.count() - 1);
            for (int k = from; k <= to; ++k) {
                hi = std::max(hi, laneRight[k]);
                lo = std::min(lo, laneLeft[k]);
            }
            const double railShift = 2 * m + d.routeOffset;
            double railX = std::max({ start.point.x(), target.point.x(), hi }) + 28 + railShift;
            if (railX > layout.plotRight() - 16)
                railX = std::min({ start.point.x(), target.point.x(), lo }) - 28 - railShift;
            const double y1 = cs + 23.0 * b;
            const double y2 = ct - 15.0 * b;
            appendLeave(route.points, start, y1);
            route.points.append({ railX, y1 });
            route.points.append({ railX, y2 });
            if (target.corner) {
                route.points.append({ target.point.x(), y2 });
            } else {
                route.points.append({ xa, y2 });
                route.points.append({ xa, target.point.y() });
            }
            route.points.append(target.point);
            route.label = { (railX + target.point.x()) / 2, y2 - 10 };
            route.axis = RouteAxis::horizontal;
            out.append(route);
        }
    }
    return out;
}

QList<ArcDepRoute> buildArcDepRoutes(const Project& project, const CircularLayout& layout)
{
    // Routes fan out by the lanes they join (whether those are far apart follows from them).
    QHash<quint64, int> groups;
    QList<ArcDepRoute> out;
    out.reserve(dependencyCount(project));
    const ActionIndex index(project.actions);
    const double rMax = layout.rMax();
    const double rw = layout.ringWidth();
    const double gap = std::max(layout.pitch() - rw, 8.0);
    for (const Action& holder : project.actions) {
        for (const Dependency& d : holder.deps) {
            const Action* p = index.find(d.fromId);
            const Action* q = index.find(d.toId);
            if (!p || !q)
                continue;
            ArcDepRoute r;
            r.dep = d;
            r.center = layout.center();
            r.r0 = layout.radiusFor(p->layer, effectiveSlot(project, *p));
            r.r1 = layout.radiusFor(q->layer, effectiveSlot(project, *q));
            r.a0 = std::min(p->startAngle + p->durationAngle, 360.0);
            r.a1 = q->startAngle;
            const bool far = std::abs(qint64(p->layer) - qint64(q->layer)) > 1;
            const quint64 key = (quint64(quint32(p->layer)) << 32) | quint32(q->layer);
            const double f = fanOffset(groups[key]++);
            double base;
            if (far)
                base = rMax + 24;
            else if (std::abs(r.r0 - r.r1) >= 0.35 * layout.pitch())
                base = (r.r0 + r.r1) / 2;
            else
                base = r.r0 + 0.55 * gap;
            r.routeR = std::clamp(base + 1.5 * f + d.routeOffset, 18.0, rMax + 170);
            r.tipR = r.routeR >= r.r1 ? r.r1 + rw / 2 + 4 : r.r1 - rw / 2 - 4;
            const double sweep = std::abs(r.a1 - r.a0);
            r.direct = sweep < 0.5;
            r.clockwise = r.a0 <= r.a1;
            r.largeArc = sweep > 180;
            r.labelR = r.routeR;
            r.labelAngle = r.direct ? r.a1 : (r.a0 + r.a1) / 2;
            r.labelOnly = sweep <= 2;
            out.append(r);
        }
    }
    return out;
}

QPainterPath ArcDepRoute::buildPath() const
{
    if (direct) {
        QPainterPath path(q0());
        path.lineTo(p3());
        return path;
    }
    QPainterPath path(p0());
    path.lineTo(p1());
    arcToPoint(path, routeR, largeArc, clockwise, p2());
    path.lineTo(p3());
    return path;
}

double distanceToPath(const QPainterPath& path, QPointF p)
{
    double best = std::numeric_limits<double>::infinity();
    for (const PathMeasure& contour : PathMeasure::contours(path)) {
        const double length = contour.length();
        for (int i = 0; i * 4.0 < length; ++i) {
            const QPointF s = contour.pointAt(i * 4.0);
            best = std::min(best, std::hypot(p.x() - s.x(), p.y() - s.y()));
        }
    }
    return best;
}

namespace {

template <typename Route, typename Distance>
std::optional<Route> nearestRoute(const QList<Route>& routes, double tolerance, Distance distance)
{
    std::optional<Route> best;
    double bestD = tolerance;
    for (const Route& r : routes) {
        const double d = distance(r, bestD);
        if (d < bestD) {
            bestD = d;
            best = r;
        }
    }
    return best;
}

} // namespace

std::optional<BarDepRoute> hitBarDep(const QList<BarDepRoute>& routes, QPointF p, double tolerance)
{
    return nearestRoute(
        routes, tolerance, [p](const BarDepRoute& r, double) { return distanceToPolyline(r.points, p); });
}

std::optional<ArcDepRoute> hitArcDep(const QList<ArcDepRoute>& routes, QPointF p, double tolerance)
{
    return nearestRoute(routes, tolerance, [p](const ArcDepRoute& r, double best) {
        // Every sample lies within the path's control box: a box out of reach rules the route out.
        const QPainterPath path = r.buildPath();
        const QRectF box = path.controlPointRect();
        const double dx = std::max({ box.left() - p.x(), 0.0, p.x() - box.right() });
        const double dy = std::max({ box.top() - p.y(), 0.0, p.y() - box.bottom() });
        if (std::hypot(dx, dy) >= best)
            return std::numeric_limits<double>::infinity();
        return distanceToPath(path, p);
    });
}

} // namespace kvq
