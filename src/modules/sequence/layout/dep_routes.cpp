#include "modules/sequence/layout/dep_routes.h"

#include <QHash>
#include <QLineF>
#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>
#include <utility>
#include <vector>

namespace kvq {

namespace {

// 0, -6, +6, -12, +12, ... for the n-th member of a group.
double fanOffset(int n)
{
    if (n == 0)
        return 0;
    return (n % 2 == 1 ? -1.0 : 1.0) * ((n + 1) / 2) * 6.0;
}

// The bars as routes meet them: rectangles by action id (a later action replaces an earlier one of
// the same id), filed by rows of 24 units, the reach of barEndBlocked; and the extent of the bars
// of each drawn lane, for rails that pass lanes in between.
struct BarField {
    static constexpr double rowHeight = 24;

    QList<QRectF> rects;
    QList<int> laneIndex;
    QHash<QString, int> indexOf;
    QList<int> slotOf; // of each action of the project, its place in rects
    QList<double> laneRight;
    QList<double> laneLeft;
    double plotRight = 0;
    QHash<qint64, QList<int>> byRow;
    QList<int> unfiled; // rectangles whose top is not a usable number
    bool filed = false;
    int unfiledLooks = 0;

    // The field of the layout's bars; `ids` (when given) is a field of a project whose actions
    // have the same ids in the same places, whose table of ids it shares.
    BarField(const Project& project, const BarLayout& layout, const BarField* ids = nullptr)
        : laneRight(layout.stack().count(), 0.0)
        , laneLeft(layout.stack().count(), std::numeric_limits<double>::infinity())
        , plotRight(layout.plotRight())
    {
        const LaneStack& stack = layout.stack();
        if (ids) {
            indexOf = ids->indexOf;
            slotOf = ids->slotOf;
            rects.resize(ids->rects.size());
            laneIndex.resize(ids->rects.size());
        } else {
            slotOf.reserve(project.actions.size());
            indexOf.reserve(project.actions.size());
        }
        qsizetype j = 0;
        for (const Action& a : project.actions) {
            const QRectF r = layout.rectFor(a);
            const int lane = stack.index(a.layer);
            int k;
            if (ids) {
                k = slotOf[j];
            } else {
                const auto it = indexOf.constFind(a.id);
                k = it != indexOf.constEnd() ? *it : int(rects.size());
                if (k == rects.size()) {
                    indexOf.insert(a.id, k);
                    rects.append(r);
                    laneIndex.append(lane);
                }
                slotOf.append(k);
            }
            rects[k] = r;
            laneIndex[k] = lane;
            if (lane >= 0) {
                laneRight[lane] = std::max(laneRight[lane], r.right());
                laneLeft[lane] = std::min(laneLeft[lane], r.left());
            }
            ++j;
        }
    }

    static std::optional<qint64> rowOf(double y)
    {
        const double row = std::floor(y / rowHeight);
        if (!(std::abs(row) < 1e15))
            return std::nullopt;
        return qint64(row);
    }

    // Whether the bars are filed by row for the next look; the first few looks (all a drag step
    // takes) go through every bar instead.
    bool file()
    {
        if (filed)
            return true;
        if (++unfiledLooks <= 16)
            return false;
        filed = true;
        for (int i = 0; i < rects.size(); ++i) {
            if (const auto row = rowOf(rects[i].top()))
                byRow[*row].append(i);
            else
                unfiled.append(i);
        }
        return true;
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

// The strip barEndBlocked looks at beyond an end of a bar: 9 pixels out towards dir, within 3 of
// the bar's centre line.
struct EndStrip {
    double x1;
    double x2;
    double y;

    EndStrip(const QRectF& rect, int dir)
        : y(rect.center().y())
    {
        const double x = dir < 0 ? rect.left() : rect.right();
        x1 = std::min(x, x + 9.0 * dir);
        x2 = std::max(x, x + 9.0 * dir);
    }

    bool meets(const QRectF& r) const
    {
        return r.right() > x1 && r.left() < x2 && r.bottom() > y - 3 && r.top() < y + 3;
    }
};

// Another bar lies within the strip beyond the end.
bool barEndBlocked(BarField& field, int skip, const EndStrip& strip)
{
    const auto blocks = [&](int i) { return i != skip && strip.meets(field.rects[i]); };
    const bool filed = field.file();
    if (std::any_of(field.unfiled.cbegin(), field.unfiled.cend(), blocks))
        return true;
    // A bar is 18 high: one that meets y within 3 has its top within 21 above y and 3 below.
    const auto low = BarField::rowOf(strip.y - 21);
    const auto high = BarField::rowOf(strip.y + 3);
    if (!filed || !low || !high) {
        for (int i = 0; i < field.rects.size(); ++i)
            if (blocks(i))
                return true;
        return false;
    }
    for (qint64 row = *low; row <= *high; ++row) {
        const auto it = field.byRow.constFind(row);
        if (it != field.byRow.constEnd() && std::any_of(it->cbegin(), it->cend(), blocks))
            return true;
    }
    return false;
}

BarEnd startEnd(const QRectF& rect, int dir, int vSign, BarField& field, int skip, bool forceCorner = false)
{
    const double x = dir < 0 ? rect.left() : rect.right();
    const double yc = rect.center().y();
    if (!forceCorner && !barEndBlocked(field, skip, EndStrip(rect, dir)))
        return { { x + 2.0 * dir, yc }, { double(dir), 0 }, false, 0 };
    const int v = vSign == 0 ? 1 : vSign;
    return { { x + 1.5 * dir, v < 0 ? rect.top() + 2 : rect.bottom() - 2 }, { 0, double(v) }, true, v };
}

BarEnd targetEnd(const QRectF& rect, int dir, int vSign, BarField& field, int skip, bool forceCorner = false)
{
    const double x = dir < 0 ? rect.left() : rect.right();
    const double yc = rect.center().y();
    if (!forceCorner && !barEndBlocked(field, skip, EndStrip(rect, dir)))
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

// The side a route leaves its source from (+1 its right end) and the side it enters its target.
int startSide(const Dependency& d)
{
    return (d.type == DepType::fs || d.type == DepType::ff) ? 1 : -1;
}
int targetSide(const Dependency& d)
{
    return (d.type == DepType::fs || d.type == DepType::ss) ? -1 : 1;
}

// One route to draw: its dependency, the index in the project of the action that holds it, the
// bars it joins and its member number within its fan group.
struct RouteSlot {
    const Dependency* dep;
    int holder;
    int source;
    int target;
    int fan;
};

// The lanes between two lanes, clamped to the drawn ones.
std::pair<int, int> lanesBetween(int o, int u, int laneCount)
{
    return { std::max(std::min(o, u) + 1, 0), std::min(std::max(o, u) - 1, laneCount - 1) };
}

// Counts the routes of each fan group. Routes fan out by group: level routes by their lane, the
// others by the lanes they join and whether those are near. Lanes are given by their place among
// the drawn ones, -1 for one not drawn; a few dozen lanes are counted in a table.
class FanGroups {
public:
    enum Kind { level, nearLanes, farLanes };

    explicit FanGroups(int lanes)
        : _side(quint64(lanes) + 1)
    {
        if (lanes <= 64)
            _table.assign(std::size_t(3 * _side * _side), 0);
    }

    // The member number of the next route of the group.
    int next(Kind kind, int from, int to)
    {
        const quint64 key = (quint64(kind) * _side + quint64(from + 1)) * _side + quint64(to + 1);
        return _table.empty() ? _spilled[key]++ : _table[std::size_t(key)]++;
    }

private:
    quint64 _side;
    std::vector<int> _table;
    QHash<quint64, int> _spilled;
};

// The routes of the layout's dependencies in drawing order, and where the routes of each action
// of the project begin among them (-1 for an action without dependencies).
struct RouteSlots {
    const ActionList& actions;
    QList<RouteSlot> slots;
    QList<int> firstOf;

    // `like` (when given) holds the slots of a project whose actions have the same ids in the same
    // places: an action whose dependencies are as they are there has the same sources.
    RouteSlots(const Project& project, const BarLayout& layout, const BarField& field,
        const RouteSlots* like = nullptr)
        : actions(project.actions)
        , firstOf(project.actions.size(), -1)
    {
        slots.reserve(dependencyCount(project));
        FanGroups groups(int(field.laneRight.size()));
        const auto add = [&](const Dependency* d, int j, int is, int it) {
            const int o = field.laneIndex[is];
            const int u = field.laneIndex[it];
            const double cs = field.rects[is].center().y();
            const double ct = field.rects[it].center().y();
            const bool near = std::abs(u - o) < 2;
            const bool level = !(ct > cs) && !(ct < cs);
            const int fan = level ? groups.next(FanGroups::level, o, -1)
                                  : groups.next(near ? FanGroups::nearLanes : FanGroups::farLanes, o, u);
            slots.append({ d, j, is, it, fan });
        };
        const QList<Action>& ordered = layout.ordered();
        for (qsizetype n = 0; n < ordered.size(); ++n) {
            const Action& t = ordered[n];
            if (t.deps.isEmpty())
                continue;
            const int j = layout.order()[n];
            const int it = field.slotOf[j];
            firstOf[j] = int(slots.size());
            if (like && like->actions[j].deps == t.deps) {
                for (qsizetype i = like->firstOf[j]; i < like->slots.size() && like->slots[i].holder == j;
                     ++i)
                    add(like->slots[i].dep, j, like->slots[i].source, it);
                continue;
            }
            for (const Dependency& d : t.deps) {
                const auto source
                    = d.fromId.isNull() ? field.indexOf.constEnd() : field.indexOf.constFind(d.fromId);
                if (source != field.indexOf.constEnd())
                    add(&d, j, *source, it);
            }
        }
    }
};

BarDepRoute buildRoute(const RouteSlot& slot, BarField& field)
{
    const Dependency& d = *slot.dep;
    const int is = slot.source;
    const int it = slot.target;
    const QRectF fs = field.rects[is];
    const QRectF ft = field.rects[it];
    const int o = field.laneIndex[is];
    const int u = field.laneIndex[it];
    const double cs = fs.center().y();
    const double ct = ft.center().y();
    const int b = ct > cs ? 1 : (ct < cs ? -1 : 0);
    const int w = startSide(d);
    const int sideB = targetSide(d);
    const bool near = std::abs(u - o) < 2;
    const double m = fanOffset(slot.fan);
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
            return route;
        }
        route.points.reserve(5);
        const bool forward = (xt - xs) * w >= 0;
        const bool arriving = (xs - xt) * sideB >= 0;
        BarEnd start = startEnd(fs, w, a, field, is);
        BarEnd target = targetEnd(ft, sideB, a, field, it);
        if (!start.corner && !target.corner && forward && arriving) {
            const double y = cs + shift;
            route.points << QPointF(start.point.x(), y) << QPointF(target.point.x(), y);
            route.tip = { target.point.x(), y };
            route.tipDir = target.dir;
            route.label = { (start.point.x() + target.point.x()) / 2, y - 18 };
            return route;
        }
        if (!forward || start.corner)
            start = startEnd(fs, w, a, field, is, true);
        if (!arriving || target.corner)
            target = targetEnd(ft, sideB, a, field, it, true);
        double y = cs + a * 19 + shift;
        y = a < 0 ? std::min(y, fs.top() - 6) : std::max(y, fs.bottom() + 6);
        const double xa = approachX(target);
        route.points << start.point << QPointF(start.point.x(), y) << QPointF(xa, y);
        if (!target.corner)
            route.points.append({ xa, target.point.y() });
        route.points.append(target.point);
        route.tip = target.point;
        route.tipDir = target.dir;
        route.label = { xm, y + 18.0 * a };
        return route;
    }

    route.points.reserve(8);
    const BarEnd start = startEnd(fs, w, b, field, is);
    const BarEnd target = targetEnd(ft, sideB, -b, field, it);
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
        return route;
    }
    // Far: a vertical rail beside the bars of the lanes in between.
    double hi = 0;
    double lo = std::numeric_limits<double>::infinity();
    const auto [from, to] = lanesBetween(o, u, int(field.laneRight.size()));
    for (int k = from; k <= to; ++k) {
        hi = std::max(hi, field.laneRight[k]);
        lo = std::min(lo, field.laneLeft[k]);
    }
    const double railShift = 2 * m + d.routeOffset;
    double railX = std::max({ start.point.x(), target.point.x(), hi }) + 28 + railShift;
    if (railX > field.plotRight - 16)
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
    return route;
}

// Whether the two lists hold actions of the same ids in the same places.
bool sameIds(const ActionList& a, const ActionList& b)
{
    if (a.size() != b.size())
        return false;
    // Lists of one size have blocks of the same sizes; blocks that share their data hold the same
    // actions.
    for (qsizetype k = 0; k < a.blocks().size(); ++k) {
        const QList<Action>& x = a.blocks()[k];
        const QList<Action>& y = b.blocks()[k];
        if (x.constData() == y.constData())
            continue;
        for (qsizetype i = 0; i < x.size(); ++i)
            if (x[i].id != y[i].id)
                return false;
    }
    return true;
}

// What an earlier set of routes offers a new one: the routes whose dependency, bars, lanes and fan
// place are as they were, and whose bar ends no bar that moved comes near, are as they were.
class EarlierRoutes {
public:
    // Beyond this many moved bars the routes are built anew.
    static constexpr qsizetype maxMoved = 32;

    EarlierRoutes(const Project& project, const BarLayout& layout, const BarField& field,
        const RouteSlots& slots, const BarLayout& before, const QList<BarDepRoute>& routes)
        : _routes(routes)
        , _project(project)
        , _before(before.project())
    {
        if (before.size() != layout.size() || before.plotRight() != layout.plotRight()
            || before.stack().count() != layout.stack().count() || !sameIds(_before.actions, project.actions))
            return;
        _field.emplace(_before, before, &field);
        _slots.emplace(_before, before, *_field, &slots);
        if (_slots->slots.size() != routes.size())
            return;
        for (qsizetype k = 0; k < field.rects.size(); ++k) {
            if (!sameRect(field.rects[k], _field->rects[k])) {
                if (_moved.size() >= maxMoved)
                    return;
                _moved.append(field.rects[k]);
                _moved.append(_field->rects[k]);
            }
        }
        _lanesChangedBefore.append(0);
        for (qsizetype k = 0; k < field.laneRight.size(); ++k) {
            const bool changed
                = field.laneRight[k] != _field->laneRight[k] || field.laneLeft[k] != _field->laneLeft[k];
            _lanesChangedBefore.append(_lanesChangedBefore.last() + (changed ? 1 : 0));
        }
        _usable = true;
    }

    // The earlier route for the route in that slot, the n-th of its action.
    const BarDepRoute* find(const RouteSlot& slot, int n, const BarField& field) const
    {
        if (!_usable)
            return nullptr;
        const int j = slot.holder;
        const int first = _slots->firstOf[j];
        if (first < 0 || _project.actions[j].deps != _before.actions[j].deps)
            return nullptr;
        const RouteSlot& then = _slots->slots[first + n];
        const auto same = [&](int k) {
            return sameRect(field.rects[k], _field->rects[k]) && field.laneIndex[k] == _field->laneIndex[k];
        };
        if (then.fan != slot.fan || !same(slot.source) || !same(slot.target))
            return nullptr;
        const EndStrip starts(field.rects[slot.source], startSide(*slot.dep));
        const EndStrip ends(field.rects[slot.target], targetSide(*slot.dep));
        if (std::any_of(_moved.cbegin(), _moved.cend(),
                [&](const QRectF& r) { return starts.meets(r) || ends.meets(r); }))
            return nullptr;
        const auto [from, to] = lanesBetween(
            field.laneIndex[slot.source], field.laneIndex[slot.target], int(field.laneRight.size()));
        if (from <= to && _lanesChangedBefore[to + 1] != _lanesChangedBefore[from])
            return nullptr;
        return &_routes[first + n];
    }

private:
    const QList<BarDepRoute>& _routes;
    const Project& _project;
    const Project& _before;
    std::optional<BarField> _field;
    std::optional<RouteSlots> _slots;
    QList<QRectF> _moved;
    QList<int> _lanesChangedBefore;
    bool _usable = false;
};

QList<BarDepRoute> buildBarRoutes(const Project& project, const BarLayout& layout, const BarLayout* before,
    const QList<BarDepRoute>& earlier)
{
    BarField field(project, layout);
    const RouteSlots slots(project, layout, field);
    std::optional<EarlierRoutes> reuse;
    if (before)
        reuse.emplace(project, layout, field, slots, *before, earlier);
    QList<BarDepRoute> out;
    // Routes are not moved in memory cheaply: the list is grown once.
    out.reserve(slots.slots.size());
    for (qsizetype i = 0; i < slots.slots.size(); ++i) {
        const RouteSlot& slot = slots.slots[i];
        // The routes of an action follow each other: this is its n-th.
        const int n = int(i) - slots.firstOf[slot.holder];
        const BarDepRoute* kept = reuse ? reuse->find(slot, n, field) : nullptr;
        out.append(kept ? *kept : buildRoute(slot, field));
    }
    return out;
}

} // namespace

QList<BarDepRoute> buildBarDepRoutes(const Project& project, const BarLayout& layout)
{
    return buildBarRoutes(project, layout, nullptr, {});
}

QList<BarDepRoute> buildBarDepRoutes(const Project& project, const BarLayout& layout, const BarLayout& before,
    const QList<BarDepRoute>& earlier)
{
    return buildBarRoutes(project, layout, &before, earlier);
}

namespace {

ArcDepRoute buildArcRoute(const Project& project, const CircularLayout& layout, const Dependency& d,
    const Action& p, const Action& q, int fan)
{
    const double rMax = layout.rMax();
    const double rw = layout.ringWidth();
    const double gap = std::max(layout.pitch() - rw, 8.0);
    ArcDepRoute r;
    r.dep = d;
    r.fan = fan;
    r.center = layout.center();
    r.r0 = layout.radiusFor(p.layer, effectiveSlot(project, p));
    r.r1 = layout.radiusFor(q.layer, effectiveSlot(project, q));
    r.a0 = std::min(p.startAngle + p.durationAngle, 360.0);
    r.a1 = q.startAngle;
    const bool far = std::abs(qint64(p.layer) - qint64(q.layer)) > 1;
    const double f = fanOffset(fan);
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
    return r;
}

// The ids of the actions that moved along the ring (another start or length) from one list to the
// other; nothing when the lists differ in more than that for a route (ids, lanes, rows,
// dependencies), or in many actions.
std::optional<QList<QString>> movedAlongRing(const ActionList& before, const ActionList& now)
{
    constexpr qsizetype maxMoved = 32;
    if (before.size() != now.size())
        return std::nullopt;
    QList<QString> moved;
    // Lists of one size have blocks of the same sizes; blocks that share their data hold the same
    // actions.
    for (qsizetype k = 0; k < now.blocks().size(); ++k) {
        const QList<Action>& x = before.blocks()[k];
        const QList<Action>& y = now.blocks()[k];
        if (x.constData() == y.constData())
            continue;
        for (qsizetype i = 0; i < y.size(); ++i) {
            const Action& a = x[i];
            const Action& b = y[i];
            if (a.id != b.id || a.layer != b.layer || a.row != b.row || a.deps != b.deps)
                return std::nullopt;
            if (a.startAngle != b.startAngle || a.durationAngle != b.durationAngle) {
                if (moved.size() == maxMoved)
                    return std::nullopt;
                moved.append(b.id);
            }
        }
    }
    return moved;
}

QList<ArcDepRoute> buildArcRoutes(const Project& project, const CircularLayout& layout,
    const CircularLayout* before, const QList<ArcDepRoute>& earlier)
{
    // With the same lanes, actions and dependencies but for where some actions lie along the
    // ring, the routes are those built before but for the routes of the actions that moved.
    const std::optional<QList<QString>> moved
        = before && before->size() == layout.size() && before->stack() == layout.stack()
        ? movedAlongRing(before->project().actions, project.actions)
        : std::nullopt;
    std::optional<ActionIndex> index;
    QList<ArcDepRoute> out;
    if (moved) {
        out.reserve(earlier.size());
        // A dependency has a route when its actions exist, as it had before: the next earlier
        // route is its route when it is of this dependency.
        qsizetype i = 0;
        for (const Action& holder : project.actions) {
            for (const Dependency& d : holder.deps) {
                if (i == earlier.size() || !(earlier[i].dep == d))
                    continue;
                const ArcDepRoute& then = earlier[i++];
                if (!moved->contains(d.fromId) && !moved->contains(d.toId)) {
                    out.append(then);
                    continue;
                }
                if (!index)
                    index.emplace(project.actions);
                const Action* p = index->find(d.fromId);
                const Action* q = index->find(d.toId);
                if (!p || !q)
                    return buildArcRoutes(project, layout, nullptr, {});
                out.append(buildArcRoute(project, layout, d, *p, *q, then.fan));
            }
        }
        if (i == earlier.size())
            return out;
        out.clear();
    }
    if (!index)
        index.emplace(project.actions);
    // Routes fan out by the lanes they join (whether those are far apart follows from them).
    QHash<quint64, int> groups;
    out.reserve(dependencyCount(project));
    for (const Action& holder : project.actions) {
        for (const Dependency& d : holder.deps) {
            const Action* p = index->find(d.fromId);
            const Action* q = index->find(d.toId);
            if (!p || !q)
                continue;
            const quint64 key = (quint64(quint32(p->layer)) << 32) | quint32(q->layer);
            out.append(buildArcRoute(project, layout, d, *p, *q, groups[key]++));
        }
    }
    return out;
}

} // namespace

QList<ArcDepRoute> buildArcDepRoutes(const Project& project, const CircularLayout& layout)
{
    return buildArcRoutes(project, layout, nullptr, {});
}

QList<ArcDepRoute> buildArcDepRoutes(const Project& project, const CircularLayout& layout,
    const CircularLayout& before, const QList<ArcDepRoute>& earlier)
{
    return buildArcRoutes(project, layout, &before, earlier);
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
