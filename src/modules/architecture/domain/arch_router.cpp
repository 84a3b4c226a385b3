#include "modules/architecture/domain/arch_router.h"

#include <QLineF>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <queue>
#include <unordered_map>
#include <vector>

namespace kvq {

namespace {

constexpr double kNearEnds = 1.5;
constexpr double kMinObstacle = 0.5;
constexpr double kClearance = 4;
constexpr double kMerge = 0.25;
constexpr double kTurnPenalty = 80;
constexpr double kApproachPenalty = 80;
constexpr double kBlockInset = 0.2;
constexpr double kCleanTolerance = 0.4;
constexpr double kAxisThreshold = 0.5;
constexpr double kHastyWeight = 4; // on the estimate, for a search that must end within its budget
constexpr double kMinGap = 0.8; // narrower gaps in front of a stub hold no route
constexpr double kInf = std::numeric_limits<double>::infinity();

double dist(QPointF a, QPointF b)
{
    return QLineF(a, b).length();
}

QPointF axisOf(QPointF v)
{
    if (std::abs(v.x()) >= std::abs(v.y()))
        return QPointF(v.x() >= 0 ? 1 : -1, 0);
    return QPointF(0, v.y() >= 0 ? 1 : -1);
}

// The normal snapped to an axis; a normal too short to tell falls back to the direction.
QPointF axisNormal(QPointF n, QPointF fallback)
{
    if (std::abs(n.x()) >= kAxisThreshold || std::abs(n.y()) >= kAxisThreshold)
        return axisOf(n);
    if (std::hypot(fallback.x(), fallback.y()) < 0.001)
        return QPointF(1, 0);
    return axisOf(fallback);
}

// The lines 4 outside every obstacle edge on one axis, in ascending order.
std::vector<double> obstacleLines(const std::vector<double>& low, const std::vector<double>& high)
{
    std::vector<double> lines;
    lines.reserve(low.size() + high.size());
    for (double v : low)
        lines.push_back(v - kClearance);
    for (double v : high)
        lines.push_back(v + kClearance);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The obstacle lines with a, b and their middle, ascending; values within the merge tolerance of
// the previous one kept are dropped.
std::vector<double> candidateCoords(const std::vector<double>& lines, double a, double b)
{
    std::array<double, 3> ends { a, b, (a + b) / 2 };
    std::sort(ends.begin(), ends.end());
    std::vector<double> all(lines.size() + ends.size());
    std::merge(lines.begin(), lines.end(), ends.begin(), ends.end(), all.begin());
    std::vector<double> kept;
    kept.reserve(all.size());
    for (double v : all)
        if (kept.empty() || v - kept.back() > kMerge)
            kept.push_back(v);
    return kept;
}

// Merges points closer than the tolerance and drops the middle of three points on one line,
// spikes that double back included.
QList<QPointF> cleanRoute(const QList<QPointF>& points)
{
    QList<QPointF> out;
    out.reserve(points.size());
    for (const QPointF& p : points) {
        if (out.isEmpty() || dist(out.last(), p) > kCleanTolerance)
            out.append(p);
        const qsizetype n = out.size();
        if (n >= 3) {
            const QPointF a = out[n - 3], b = out[n - 2], c = out[n - 1];
            const bool horizontal
                = std::abs(a.y() - b.y()) < kCleanTolerance && std::abs(b.y() - c.y()) < kCleanTolerance;
            const bool vertical
                = std::abs(a.x() - b.x()) < kCleanTolerance && std::abs(b.x() - c.x()) < kCleanTolerance;
            if (horizontal || vertical)
                out.removeAt(n - 2);
        }
    }
    return out;
}

QList<QPointF> fallbackRoute(QPointF s, QPointF e, QPointF nS, QPointF nE)
{
    if (std::abs(s.x() - e.x()) < 0.5 || std::abs(s.y() - e.y()) < 0.5)
        return { s, e };
    if (std::abs(nS.x()) > 0.5 && std::abs(nE.x()) > 0.5)
        return { s, QPointF(s.x(), e.y()), e };
    return { s, QPointF(e.x(), s.y()), e };
}

// The obstacles shrunk by the inset, filed in buckets so that a segment between two neighbouring
// grid lines only looks at the obstacles near it.
class BlockIndex {
public:
    explicit BlockIndex(const QList<QRectF>& obstacles)
    {
        _boxes.reserve(obstacles.size());
        for (const QRectF& r : obstacles)
            _boxes.push_back({ r.left() + kBlockInset, r.top() + kBlockInset, r.right() - kBlockInset,
                r.bottom() - kBlockInset });
        if (_boxes.empty())
            return;
        _x0 = _boxes[0].l, _y0 = _boxes[0].t;
        double x1 = _boxes[0].r, y1 = _boxes[0].b;
        for (const Box& b : _boxes) {
            _x0 = std::min(_x0, b.l), _y0 = std::min(_y0, b.t);
            x1 = std::max(x1, b.r), y1 = std::max(y1, b.b);
        }
        _cells = std::clamp(int(std::ceil(std::sqrt(double(_boxes.size())))), 1, 96);
        _cw = std::max((x1 - _x0) / _cells, 1e-9);
        _ch = std::max((y1 - _y0) / _cells, 1e-9);
        _buckets.resize(size_t(_cells) * _cells);
        for (int i = 0; i < int(_boxes.size()); ++i) {
            const Box& b = _boxes[i];
            if (b.l >= b.r || b.t >= b.b)
                continue; // shrunk to nothing: blocks no segment
            for (int cy = cellY(b.t); cy <= cellY(b.b); ++cy)
                for (int cx = cellX(b.l); cx <= cellX(b.r); ++cx)
                    _buckets[size_t(cy) * _cells + cx].push_back(i);
        }
    }

    // Whether the axis-parallel segment passes through the inside of some obstacle.
    bool blocked(QPointF p, QPointF q) const
    {
        if (_boxes.empty())
            return false;
        const double x0 = std::min(p.x(), q.x()), x1 = std::max(p.x(), q.x());
        const double y0 = std::min(p.y(), q.y()), y1 = std::max(p.y(), q.y());
        for (int cy = cellY(y0); cy <= cellY(y1); ++cy)
            for (int cx = cellX(x0); cx <= cellX(x1); ++cx)
                for (int i : _buckets[size_t(cy) * _cells + cx]) {
                    const Box& b = _boxes[i];
                    if (x0 < b.r && x1 > b.l && y0 < b.b && y1 > b.t)
                        return true;
                }
        return false;
    }

    // Whether the point lies strictly inside some obstacle: every segment from it is blocked.
    bool inside(QPointF p) const { return blocked(p, p); }

    // The stub run out of p along the axis direction d: the length wanted when it ends in the open,
    // else the middle of the free gap between the obstacles p starts in (its own shape) and the
    // next one ahead, so that a stub never ends in, or runs through, a neighbouring shape.
    double stubLength(QPointF p, QPointF d, double wanted) const
    {
        std::vector<std::pair<double, double>> spans; // entry and exit distances along d
        for (const Box& b : _boxes) {
            if (b.l >= b.r || b.t >= b.b)
                continue;
            const bool horizontal = d.x() != 0;
            const double across = horizontal ? p.y() : p.x();
            if (!(across > (horizontal ? b.t : b.l) && across < (horizontal ? b.b : b.r)))
                continue;
            const double from = horizontal ? p.x() : p.y();
            const double lo = horizontal ? b.l : b.t, hi = horizontal ? b.r : b.b;
            const bool forward = (horizontal ? d.x() : d.y()) > 0;
            const double enter = forward ? lo - from : from - hi, leave = forward ? hi - from : from - lo;
            if (leave > 0)
                spans.push_back({ enter, leave });
        }
        std::sort(spans.begin(), spans.end());
        double clear = 0;
        for (const auto& [enter, leave] : spans) {
            if (enter > clear) {
                if (wanted <= clear || wanted < enter || enter - clear < kMinGap)
                    return wanted;
                return (clear + enter) / 2;
            }
            clear = std::max(clear, leave);
        }
        return wanted;
    }

private:
    struct Box {
        double l, t, r, b;
    };
    int cellX(double x) const { return std::clamp(int(std::floor((x - _x0) / _cw)), 0, _cells - 1); }
    int cellY(double y) const { return std::clamp(int(std::floor((y - _y0) / _ch)), 0, _cells - 1); }

    std::vector<Box> _boxes;
    std::vector<std::vector<int>> _buckets;
    int _cells = 1;
    double _x0 = 0, _y0 = 0, _cw = 1, _ch = 1;
};

int nearestIndex(const std::vector<double>& values, double v)
{
    const auto it = std::lower_bound(values.begin(), values.end(), v);
    int i = int(it - values.begin());
    if (i >= int(values.size()))
        return int(values.size()) - 1;
    if (i > 0 && std::abs(values[i - 1] - v) <= std::abs(values[i] - v))
        --i;
    return i;
}

// The fewest turns (the approach penalty counted as one) with which a route arriving in direction
// dir (0 for none yet) can still reach the goal in the open, given whether it must still move
// horizontally and vertically: a lower bound that, added to the distance, keeps the search from
// spreading over every route of the same length.
int fewestTurns(int dir, bool moveH, bool moveV, int goalDir)
{
    if (!moveH && !moveV)
        return dir != 0 && dir != goalDir ? 1 : 0;
    int best = 4;
    for (int first = 1; first <= 2; ++first) {
        for (int legs = 1; legs <= 3; ++legs) {
            const int last = legs % 2 == 1 ? first : 3 - first;
            const bool coversH = first == 1 || legs > 1, coversV = first == 2 || legs > 1;
            if ((moveH && !coversH) || (moveV && !coversV))
                continue;
            best = std::min(best, int(dir != 0 && dir != first) + legs - 1 + int(last != goalDir));
        }
    }
    return best;
}

struct Node {
    int ix, iy, dir; // dir: 0 start, 1 reached horizontally, 2 vertically
    double g = kInf;
    double f = kInf;
    int parent = -1;
    qint64 queued = -1; // insertion number of the node's earliest entry still waiting, -1 for none
    bool closed = false;
};

struct Entry {
    double f;
    qint64 seq;
    int node;
    // The smallest f first; equal f values in the order they were added.
    bool operator>(const Entry& o) const { return f != o.f ? f > o.f : seq > o.seq; }
};

// One grid point of a search: its nodes by arrival direction and what is known of the edges to its
// right and lower neighbours (0 not yet tested, 1 open, 2 blocked).
struct PointSlot {
    quint32 stamp = 0;
    int node[3] = { -1, -1, -1 };
    quint8 edge[2] = { 0, 0 };
};

// The points of one search, by integer key. Grids of moderate size use a flat table kept per
// thread and reused by later searches (the stamp tells this search's slots from stale ones);
// larger grids a hash of the points touched.
class GridTable {
public:
    explicit GridTable(int nx, int ny)
        : _nx(nx)
    {
        const qint64 points = qint64(nx) * ny;
        if (points > kFlatPoints)
            return;
        static thread_local std::vector<PointSlot> reused;
        static thread_local quint32 stamp = 0;
        if (reused.size() < size_t(points))
            reused.resize(size_t(points));
        if (++stamp == 0) {
            std::fill(reused.begin(), reused.end(), PointSlot {});
            stamp = 1;
        }
        _flat = reused.data();
        _stamp = stamp;
    }

    PointSlot& at(int ix, int iy)
    {
        if (!_flat)
            return _hash[qint64(iy) * _nx + ix];
        PointSlot& slot = _flat[size_t(iy) * _nx + ix];
        if (slot.stamp != _stamp)
            slot = { _stamp };
        return slot;
    }

private:
    static constexpr qint64 kFlatPoints = qint64(1) << 20;
    int _nx;
    PointSlot* _flat = nullptr;
    quint32 _stamp = 0;
    std::unordered_map<qint64, PointSlot> _hash;
};

struct Search {
    std::optional<QList<QPointF>> route;
    bool budgetSpent = false; // stopped by the node budget, not for want of a route
};

// Best-first search over the candidate grid from s to e. A node waiting in the queue whose cost
// improves keeps the place of its first entry, as a node standing in an ordered list would. With a
// weight of 1 the route is the cheapest; a greater weight on the estimate heads for the goal and
// takes the first route that reaches it.
Search astar(QPointF s, QPointF e, QPointF nE, const BlockIndex& index, const std::vector<double>& xs,
    const std::vector<double>& ys, double weight)
{
    const int nx = int(xs.size()), ny = int(ys.size());
    const int ix0 = nearestIndex(xs, s.x()), iy0 = nearestIndex(ys, s.y());
    const int ixE = nearestIndex(xs, e.x()), iyE = nearestIndex(ys, e.y());
    const int goalDir = std::abs(nE.x()) > 0.5 ? 1 : 2;

    // A goal inside an obstacle cannot be reached from anywhere else: no need to search.
    if ((ix0 != ixE || iy0 != iyE) && index.inside(QPointF(xs[ixE], ys[iyE])))
        return {};

    std::vector<Node> nodes;
    nodes.reserve(4096);
    GridTable grid(nx, ny);
    const auto nodeAt = [&](int ix, int iy, int dir) {
        int& id = grid.at(ix, iy).node[dir];
        if (id < 0) {
            id = int(nodes.size());
            nodes.push_back({ ix, iy, dir });
        }
        return id;
    };
    // Each edge is tested once, however many nodes of its two ends are expanded.
    const auto blocked = [&](int ix, int iy, int jx, int jy) {
        quint8& known = grid.at(std::min(ix, jx), std::min(iy, jy)).edge[ix == jx ? 1 : 0];
        if (known == 0)
            known = index.blocked(QPointF(xs[ix], ys[iy]), QPointF(xs[jx], ys[jy])) ? 2 : 1;
        return known == 2;
    };
    const auto heuristic = [&](int ix, int iy, int dir) {
        return weight
            * (std::abs(xs[ixE] - xs[ix]) + std::abs(ys[iyE] - ys[iy])
                + kTurnPenalty * fewestTurns(dir, ix != ixE, iy != iyE, goalDir));
    };

    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
    qint64 added = 0;
    const auto enqueue = [&](int id) {
        Node& n = nodes[id];
        if (n.closed)
            return; // a closed node is never expanded again
        if (n.queued < 0)
            n.queued = added;
        ++added;
        open.push({ n.f, n.queued, id });
    };

    const int start = nodeAt(ix0, iy0, 0);
    nodes[start].g = 0;
    nodes[start].f = heuristic(ix0, iy0, 0);
    enqueue(start);

    int best = -1;
    double bestCost = kInf;
    int expanded = 0;
    bool budgetSpent = false;
    static constexpr int kSteps[4][3] = { { -1, 0, 1 }, { 1, 0, 1 }, { 0, -1, 2 }, { 0, 1, 2 } };
    while (!open.empty()) {
        const Entry top = open.top();
        open.pop();
        Node& n = nodes[top.node];
        if (n.closed || top.seq != n.queued || top.f != n.f)
            continue; // stale: the node was taken from an earlier place
        // The heuristic never overestimates and f never falls along the queue: nothing taken from
        // here on can reach the goal more cheaply.
        if (n.f >= bestCost)
            break;
        if (++expanded > kArchRouteNodeBudget) {
            budgetSpent = best < 0;
            break;
        }
        n.closed = true;
        n.queued = -1;
        const int id = top.node;
        const double g = n.g;
        const int ix = n.ix, iy = n.iy, dir = n.dir;
        if (ix == ixE && iy == iyE) {
            const double cost = dir != 0 && dir != goalDir ? g + kApproachPenalty : g;
            if (cost < bestCost)
                best = id, bestCost = cost;
            if (weight > 1)
                break;
        }
        if (g > bestCost)
            continue;
        const QPointF p(xs[ix], ys[iy]);
        for (const auto& step : kSteps) {
            const int jx = ix + step[0], jy = iy + step[1], moveDir = step[2];
            if (jx < 0 || jy < 0 || jx >= nx || jy >= ny)
                continue;
            if (blocked(ix, iy, jx, jy))
                continue;
            const QPointF q(xs[jx], ys[jy]);
            // Grid moves are axis-parallel: the length is the one coordinate difference.
            const double cost = std::abs(q.x() - p.x()) + std::abs(q.y() - p.y())
                + (dir != 0 && dir != moveDir ? kTurnPenalty : 0);
            const int next = nodeAt(jx, jy, moveDir);
            Node& m = nodes[next];
            if (g + cost < m.g) {
                m.g = g + cost;
                m.parent = id;
                m.f = m.g + heuristic(jx, jy, moveDir);
                enqueue(next);
            }
        }
    }
    if (best < 0)
        return { std::nullopt, budgetSpent };
    QList<QPointF> path;
    for (int i = best; i >= 0; i = nodes[i].parent)
        path.prepend(QPointF(xs[nodes[i].ix], ys[nodes[i].iy]));
    return { cleanRoute(path) };
}

} // namespace

struct ArchRouteObstacles::Prepared {
    BlockIndex index;
    std::vector<double> xLines, yLines;
};

ArchRouteObstacles::ArchRouteObstacles(const QList<QRectF>& obstacles)
{
    QList<QRectF> kept;
    std::vector<double> lefts, rights, tops, bottoms;
    for (const QRectF& r : obstacles) {
        if (!(r.width() > kMinObstacle && r.height() > kMinObstacle))
            continue;
        kept.append(r);
        lefts.push_back(r.left());
        rights.push_back(r.right());
        tops.push_back(r.top());
        bottoms.push_back(r.bottom());
    }
    _prepared = std::make_shared<const Prepared>(
        Prepared { BlockIndex(kept), obstacleLines(lefts, rights), obstacleLines(tops, bottoms) });
}

ArchOrthoRoute routeOrthogonal(QPointF start, QPointF startNormal, QPointF end, QPointF endNormal,
    const QList<QRectF>& obstacles, double stubLength)
{
    if (dist(start, end) < kNearEnds)
        return { { start, end } };
    return routeOrthogonal(start, startNormal, end, endNormal, ArchRouteObstacles(obstacles), stubLength);
}

ArchOrthoRoute routeOrthogonal(QPointF start, QPointF startNormal, QPointF end, QPointF endNormal,
    const ArchRouteObstacles& obstacles, double stubLength)
{
    if (dist(start, end) < kNearEnds)
        return { { start, end } };
    const QPointF nS = axisNormal(startNormal, end - start);
    const QPointF nE = axisNormal(endNormal, start - end);
    const double stub = std::max(stubLength, 0.0);
    const ArchRouteObstacles::Prepared& prepared = obstacles.prepared();
    const QPointF s = start + prepared.index.stubLength(start, nS, stub) * nS;
    const QPointF e = end + prepared.index.stubLength(end, nE, stub) * nE;

    const std::vector<double> xs = candidateCoords(prepared.xLines, s.x(), e.x());
    const std::vector<double> ys = candidateCoords(prepared.yLines, s.y(), e.y());
    Search found = astar(s, e, nE, prepared.index, xs, ys, 1);
    // Where the cheapest route is too costly to find, any route around the shapes is better than
    // none.
    const bool hasty = found.budgetSpent;
    if (hasty)
        found = astar(s, e, nE, prepared.index, xs, ys, kHastyWeight);
    QList<QPointF> all { start };
    if (dist(s, start) > kCleanTolerance)
        all.append(s);
    all.append(found.route ? *found.route : fallbackRoute(s, e, nS, nE));
    if (dist(e, end) > kCleanTolerance)
        all.append(e);
    all.append(end);
    return { cleanRoute(all), hasty };
}

} // namespace kvq
