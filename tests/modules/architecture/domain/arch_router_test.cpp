/*
 * Checks the orthogonal connector router in three ways: exact routes for small scenes, comparison
 * with a slow reference search on random scenes, and geometric rules on a field too large for an
 * exhaustive search. The reference, plain::route, lays candidate lines beside the obstacles, runs
 * an A* search over their crossings and falls back to one corner when nothing is reachable.
 * routeCost then prices routes from both searches alike, so equally cheap routes are accepted. The
 * random scenes use fixed seeds, so a failing scene number can be reproduced.
 */
#include "modules/architecture/domain/arch_router.h"

#include <QHash>
#include <QLineF>
#include <QRandomGenerator>
#include <QSet>
#include <cmath>
#include <gtest/gtest.h>

using namespace kvq;

namespace {

// Edges may coincide: ltrb(60, 50, 140, 50) has height 0 and stands for a flat line shape.
QRectF ltrb(double left, double top, double right, double bottom)
{
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

// Adds a buffer of 2 on each side. A flat line thereby becomes 4 high, enough to pass the 0.5 size
// filter and block a route.
QList<QRectF> grown(const QList<QRectF>& shapes)
{
    QList<QRectF> out;
    for (const QRectF& r : shapes)
        out.append(r.adjusted(-2, -2, 2, 2));
    return out;
}

// The plain search the router must agree with: an open list scanned for its smallest f (the
// earliest on ties), nodes found by text keys, no early stop and no budget.
namespace plain {

// Snaps a normal to one of the four axis directions. A normal with both parts under 0.5 counts as
// missing, and the direction d towards the other end takes its place; if that is also next to
// nothing, the answer is right. Ties go to the horizontal, so (0.7, 0.7) becomes (1, 0).
QPointF axisNormal(QPointF n, QPointF d)
{
    const QPointF v = std::abs(n.x()) >= 0.5 || std::abs(n.y()) >= 0.5 ? n : d;
    if (v == d && std::hypot(d.x(), d.y()) < 0.001)
        return { 1, 0 };
    if (std::abs(v.x()) >= std::abs(v.y()))
        return { v.x() >= 0 ? 1.0 : -1.0, 0 };
    return { 0, v.y() >= 0 ? 1.0 : -1.0 };
}

// Merges grid lines that nearly coincide. Each value is compared with the last one kept, not with
// its neighbour: 10, 10.2 and 10.3 give 10 and 10.3.
QList<double> coords(QList<double> all)
{
    std::sort(all.begin(), all.end());
    QList<double> kept;
    for (double v : all)
        if (kept.isEmpty() || v > kept.last() + 0.25)
            kept.append(v);
    return kept;
}

// Drops a point within 0.4 of the last one kept, and the middle one of three that share an x or y.
// The middle point also goes when the path doubles back over itself, which is what removes a stub
// the route has overrun.
QList<QPointF> clean(const QList<QPointF>& pts)
{
    QList<QPointF> out;
    for (const QPointF& p : pts) {
        if (out.isEmpty() || QLineF(out.last(), p).length() > 0.4)
            out.append(p);
        if (out.size() >= 3) {
            const QPointF a = out[out.size() - 3], b = out[out.size() - 2], c = out.last();
            if ((std::abs(a.y() - b.y()) < 0.4 && std::abs(b.y() - c.y()) < 0.4)
                || (std::abs(a.x() - b.x()) < 0.4 && std::abs(b.x() - c.x()) < 0.4))
                out.removeAt(out.size() - 2);
        }
    }
    return out;
}

// A stub point's own coordinate may have been merged into a neighbouring line, so it is looked up
// by distance and not by equality. On a tie the lower index wins.
int nearest(const QList<double>& v, double x)
{
    int best = 0;
    for (int i = 1; i < v.size(); ++i)
        if (std::abs(v[i] - x) < std::abs(v[best] - x))
            best = i;
    return best;
}

QList<QPointF> route(
    QPointF start, QPointF sn, QPointF end, QPointF en, const QList<QRectF>& obstacles, double stub)
{
    // With the ends this close, stubs would overshoot each other, so the two points are joined
    // directly.
    if (QLineF(start, end).length() < 1.5)
        return { start, end };
    const QPointF nS = axisNormal(sn, end - start), nE = axisNormal(en, start - end);
    stub = std::max(stub, 0.0);
    // The search runs between the stub points, not the ends themselves, so the connector leaves
    // and arrives along the normals.
    const QPointF s = start + stub * nS, e = end + stub * nE;
    QList<QRectF> obs;
    // Besides the lines through both stub points there is one halfway between them on each axis,
    // where a route can turn in open space.
    QList<double> xv { s.x(), e.x(), (s.x() + e.x()) / 2 }, yv { s.y(), e.y(), (s.y() + e.y()) / 2 };
    for (const QRectF& r : obstacles)
        if (r.width() > 0.5 && r.height() > 0.5)
            obs.append(r);
    // Lanes run 4 outside each obstacle. For a line shape at y = 50 grown by 2, the top is 48 and
    // the lane above it lies at 44, the height expected in the small scenes.
    for (const QRectF& r : obs)
        xv.append(r.left() - 4), yv.append(r.top() - 4);
    for (const QRectF& r : obs)
        xv.append(r.right() + 4), yv.append(r.bottom() + 4);
    const QList<double> xs = coords(xv), ys = coords(yv);

    // A node is a crossing together with the axis it was entered on: 0 for the start, 1
    // horizontal, 2 vertical. The axis belongs to the key because the price of the next step
    // depends on it, so one crossing can have separate costs for each way in.
    struct N {
        int ix, iy, dir;
        double g = INFINITY, f = INFINITY;
        // Stays empty for the start node, which is what ends the walk back.
        QString parent;
    };
    QHash<QString, N> table;
    const auto key
        = [](int ix, int iy, int dir) { return QStringLiteral("%1,%2,%3").arg(ix).arg(iy).arg(dir); };
    const int ixE = nearest(xs, e.x()), iyE = nearest(ys, e.y());
    const int ix0 = nearest(xs, s.x()), iy0 = nearest(ys, s.y());
    // The axis of the end normal. Arriving on the other one means a corner at the end's stub
    // point, which is charged when the goal is taken out.
    const int goalDir = std::abs(nE.x()) > 0.5 ? 1 : 2;
    // The estimate is the Manhattan distance. Moves follow the axes and corners only add cost, so
    // it never exceeds the true remainder.
    table[key(ix0, iy0, 0)] = { ix0, iy0, 0, 0, std::abs(xs[ixE] - xs[ix0]) + std::abs(ys[iyE] - ys[iy0]) };
    QStringList open { key(ix0, iy0, 0) };
    QSet<QString> closed;
    QString best;
    double bestCost = INFINITY;
    while (!open.isEmpty()) {
        int pick = 0;
        // Strictly less keeps the earliest entry on ties, and takeAt leaves the order of the
        // others alone. Changing either could pick a different route of equal cost and break the
        // exact comparisons.
        for (int i = 1; i < open.size(); ++i)
            if (table[open[i]].f < table[open[pick]].f)
                pick = i;
        const QString k = open.takeAt(pick);
        // A node is appended again whenever its cost drops, so the list can hold one key several
        // times; copies left after the first are skipped here.
        if (closed.contains(k))
            continue;
        closed.insert(k);
        // A copy, because inserting neighbours into the hash below may move its entries and leave
        // a reference dangling.
        const N n = table[k];
        // Reaching the goal does not end the search: the crossing can be entered on either axis,
        // and the arrival with the lower g may still lose once the 80 for a final corner is added.
        if (n.ix == ixE && n.iy == iyE) {
            const double cost = n.dir != 0 && n.dir != goalDir ? n.g + 80 : n.g;
            if (cost < bestCost)
                best = k, bestCost = cost;
        }
        // Costs only grow along a path, so a node already dearer than the best arrival cannot lead
        // to a better one.
        if (n.g > bestCost)
            continue;
        // Each row is a column step, a row step and the axis of the move. The order left, right,
        // up, down settles ties between equal detours.
        const int steps[4][3] = { { -1, 0, 1 }, { 1, 0, 1 }, { 0, -1, 2 }, { 0, 1, 2 } };
        for (const auto& st : steps) {
            const int jx = n.ix + st[0], jy = n.iy + st[1];
            if (jx < 0 || jy < 0 || jx >= xs.size() || jy >= ys.size())
                continue;
            const QPointF p(xs[n.ix], ys[n.iy]), q(xs[jx], ys[jy]);
            bool blocked = false;
            // The obstacle is shrunk by 0.2 on each side, so a segment running along its edge is
            // not blocked. A flat segment has no height of its own, but still counts as long as it
            // lies strictly inside.
            for (const QRectF& r : obs)
                blocked = blocked
                    || (std::min(p.x(), q.x()) < r.right() - 0.2 && std::max(p.x(), q.x()) > r.left() + 0.2
                        && std::min(p.y(), q.y()) < r.bottom() - 0.2
                        && std::max(p.y(), q.y()) > r.top() + 0.2);
            if (blocked)
                continue;
            // A change of axis costs as much as 80 units of travel. Leaving the start, where dir
            // is 0, is free on both axes.
            const double cost = QLineF(p, q).length() + (n.dir != 0 && n.dir != st[2] ? 80 : 0);
            const QString nk = key(jx, jy, st[2]);
            if (!table.contains(nk))
                table[nk] = { jx, jy, st[2] };
            N& m = table[nk];
            if (n.g + cost < m.g) {
                m.g = n.g + cost, m.parent = k;
                m.f = m.g + std::abs(xs[ixE] - q.x()) + std::abs(ys[iyE] - q.y());
                open.append(nk);
            }
        }
    }
    QList<QPointF> found;
    if (best.isEmpty()) {
        // With no way through, obstacles are ignored. Stub points already in line need no corner
        // at all.
        if (std::abs(s.x() - e.x()) < 0.5 || std::abs(s.y() - e.y()) < 0.5)
            found = { s, e };
        else if (std::abs(nS.x()) > 0.5 && std::abs(nE.x()) > 0.5)
            found = { s, QPointF(s.x(), e.y()), e };
        else
            found = { s, QPointF(e.x(), s.y()), e };
    } else {
        // Follows the parents from the goal back to the start, prepending so that the points come
        // out in travel order.
        for (QString k = best; !k.isEmpty(); k = table[k].parent)
            found.prepend(QPointF(xs[table[k].ix], ys[table[k].iy]));
        found = clean(found);
    }
    QList<QPointF> all { start };
    if (QLineF(s, start).length() > 0.4)
        all.append(s);
    all.append(found);
    if (QLineF(e, end).length() > 0.4)
        all.append(e);
    all.append(end);
    // Cleaning once more merges the stubs with the route. With stub points (114, 30) and (300,
    // 144), the route passes (300, 30) and (300, 144) before the end at (300, 130); the middle one
    // of those three is dropped.
    return clean(all);
}

} // namespace plain

// What the search pays for a route: its length and 80 for every corner but one at the start stub
// point s (the approach penalty is the corner at the end's stub point).
double routeCost(const QList<QPointF>& route, QPointF s)
{
    double cost = 0;
    for (qsizetype i = 1; i < route.size(); ++i)
        cost += QLineF(route[i - 1], route[i]).length();
    const qsizetype corners = std::max<qsizetype>(route.size() - 2, 0);
    return cost + 80 * (corners - (route.size() > 2 && route[1] == s ? 1 : 0));
}

// Whether a segment passes through the inside of the rectangle.
bool crosses(QPointF p, QPointF q, const QRectF& r)
{
    return std::min(p.x(), q.x()) < r.right() && std::max(p.x(), q.x()) > r.left()
        && std::min(p.y(), q.y()) < r.bottom() && std::max(p.y(), q.y()) > r.top();
}

} // namespace

TEST(ArchRouter, RoutesOfSmallScenes)
{
    // The recurring ends (100, 30) and (300, 130) are the middles of a's right side and b's left
    // side.
    const QRectF a = ltrb(0, 0, 100, 60), b = ltrb(300, 100, 400, 160);
    const QPointF right(1, 0), left(-1, 0), down(0, 1);
    struct Row {
        const char* what;
        QPointF start, startNormal, end, endNormal;
        QList<QRectF> obstacles;
        double stub;
        QList<QPointF> route;
        // Switched off where the router shortens a stub, which the plain search does not do: it
        // would place the stub point at 114, inside the neighbour.
        bool asPlain = true; // the plain search finds the same
    };
    // In the shortened stub row the neighbour begins at 110 and blocks from 110.2, and halfway
    // there from 100 is 105.1. In the last row the grown box spans y from 28 to 72, so the lanes
    // at 24 and 76 are both 26 away from the straight line; the upper one is expected.
    const Row rows[] = {
        { "ends 1 apart: no stubs", { 10, 10 }, right, { 11, 10 }, left, {}, 14, { { 10, 10 }, { 11, 10 } } },
        { "turning at the start stub costs no penalty", { 100, 30 }, right, { 300, 130 }, left,
            grown({ a, b }), 14, { { 100, 30 }, { 114, 30 }, { 114, 130 }, { 300, 130 } } },
        { "facing ends in line: straight", { 100, 30 }, right, { 300, 30 }, left,
            grown({ a, ltrb(300, 0, 400, 60) }), 14, { { 100, 30 }, { 300, 30 } } },
        { "a stub that would end in a neighbour stops halfway across the gap", { 100, 30 }, right,
            { 300, 130 }, left, { ltrb(110, 20, 120, 40) }, 14,
            { { 100, 30 }, { 105.1, 30 }, { 105.1, 130 }, { 300, 130 } }, false },
        { "no way out of a start inside an obstacle: one corner across it, both normals horizontal",
            { 100, 30 }, right, { 300, 130 }, left, { ltrb(90, 20, 130, 40) }, 14,
            { { 100, 30 }, { 114, 30 }, { 114, 130 }, { 300, 130 } } },
        { "one corner with a vertical end normal turns at the end's x", { 100, 30 }, right, { 300, 130 },
            down, { ltrb(90, 20, 130, 40) }, 14, { { 100, 30 }, { 300, 30 }, { 300, 130 } } },
        { "a negative stub is none", { 0, 0 }, right, { 200, 0 }, left, {}, -5, { { 0, 0 }, { 200, 0 } } },
        { "a flat line shape grown by 2 still blocks", { 0, 50 }, right, { 200, 50 }, left,
            grown({ ltrb(60, 50, 140, 50) }), 10,
            { { 0, 50 }, { 10, 50 }, { 10, 44 }, { 190, 44 }, { 190, 50 }, { 200, 50 } } },
        { "an obstacle no larger than 0.5 is ignored", { 0, 50 }, right, { 200, 50 }, left,
            { ltrb(100, 49.8, 100.4, 50.2) }, 10, { { 0, 50 }, { 200, 50 } } },
        { "equal detours above and below: the one added first", { 0, 50 }, right, { 200, 50 }, left,
            grown({ ltrb(80, 30, 120, 70) }), 10,
            { { 0, 50 }, { 10, 50 }, { 10, 24 }, { 190, 24 }, { 190, 50 }, { 200, 50 } } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const QList<QPointF> got
            = routeOrthogonal(row.start, row.startNormal, row.end, row.endNormal, row.obstacles, row.stub)
                  .points;
        EXPECT_EQ(got, row.route);
        if (row.asPlain) {
            EXPECT_EQ(got,
                plain::route(row.start, row.startNormal, row.end, row.endNormal, row.obstacles, row.stub));
        }
    }
}

// Random boxes at least 12 apart, with a connector from the right side of the first to the top of
// the second: the router's routes, once cleaned, cost no more than the plain search's (of equally
// cheap routes it may take another), and past its stubs every route keeps out of every box grown by 1.8 (the
// obstacle's buffer less the blocking inset).
TEST(ArchRouter, AgreesWithThePlainSearchAndKeepsOutOfShapes)
{
    QRandomGenerator rng(7);
    int scenes = 0;
    for (int scene = 0; scene < 40; ++scene) {
        QList<QRectF> boxes;
        for (int i = 0; i < 6; ++i) {
            // Positions and sizes are multiples of 10, with widths from 30 to 100 and heights from
            // 20 to 60, so boxes often line up and equal costs are common.
            const QRectF r(rng.bounded(50) * 10, rng.bounded(30) * 10, 30 + rng.bounded(8) * 10,
                20 + rng.bounded(5) * 10);
            // A lane lies 6 from its box, 2 of buffer and 4 of clearance, so 12 between two boxes
            // leaves room for both lanes.
            if (std::none_of(boxes.cbegin(), boxes.cend(),
                    [&](const QRectF& o) { return o.adjusted(-12, -12, 12, 12).intersects(r); }))
                boxes.append(r);
        }
        if (boxes.size() < 2)
            continue;
        ++scenes;
        const QPointF start(boxes[0].right(), boxes[0].center().y()),
            end(boxes[1].center().x(), boxes[1].top());
        const QList<QRectF> obstacles = grown(boxes);
        const QList<QPointF> got = routeOrthogonal(start, { 1, 0 }, end, { 0, -1 }, obstacles, 10).points;
        // Must use the same stub length, 10, as the two calls, or routeCost would charge for a
        // corner that the searches leave free.
        const QPointF s = start + QPointF(10, 0);
        ASSERT_LE(
            routeCost(got, s), routeCost(plain::route(start, { 1, 0 }, end, { 0, -1 }, obstacles, 10), s))
            << "scene " << scene;
        for (qsizetype i = 1; i < got.size(); ++i) {
            ASSERT_TRUE(got[i - 1].x() == got[i].x() || got[i - 1].y() == got[i].y()) << "scene " << scene;
            for (qsizetype k = 0; k < boxes.size(); ++k) {
                // The first segment starts on the edge of box 0 and the last ends on the edge of
                // box 1, so they necessarily enter the grown versions of those two boxes. The
                // exemption covers no other pairing.
                const bool ownStub = (i == 1 && k == 0) || (i == got.size() - 1 && k == 1);
                if (!ownStub) {
                    EXPECT_FALSE(crosses(got[i - 1], got[i], boxes[k].adjusted(-1.8, -1.8, 1.8, 1.8)))
                        << "scene " << scene << " segment " << i << " box " << k;
                }
            }
        }
    }
    // Scenes with fewer than two boxes are skipped; this keeps the test from passing with hardly
    // any left.
    EXPECT_GT(scenes, 20);
}

// A field of a few hundred boxes at random places: the cheapest route is not found within the node
// budget, so the router takes the first route that heads for the goal; it still keeps out of every
// box. With the end walled in, no route exists and the one-corner route is what is left.
TEST(ArchRouter, FieldBeyondTheNodeBudget)
{
    QRandomGenerator rng(3);
    QList<QRectF> boxes;
    for (int i = 0; i < 800; ++i) {
        // The boxes start at x = 100 and end before 1930, so the start at 50 and the end at 1990
        // lie clear of the field.
        const QRectF r(
            100 + rng.bounded(1800.0), rng.bounded(2000.0), 10 + rng.bounded(20.0), 10 + rng.bounded(20.0));
        if (std::none_of(boxes.cbegin(), boxes.cend(),
                [&](const QRectF& o) { return o.adjusted(-10, -10, 10, 10).intersects(r); }))
            boxes.append(r);
    }
    ASSERT_GT(boxes.size(), 500);
    const QPointF start(50, 1000), end(1990, 1003);
    // The end normal points right, away from the start, so the route has to pass the end and come
    // back from its stub point at (2004, 1003).
    const ArchOrthoRoute route = routeOrthogonal(start, { 1, 0 }, end, { 1, 0 }, grown(boxes), 14);
    EXPECT_TRUE(route.hasty);
    ASSERT_EQ(route.points.first(), start);
    ASSERT_EQ(route.points.last(), end);
    for (qsizetype i = 1; i < route.points.size(); ++i) {
        const QPointF p = route.points[i - 1], q = route.points[i];
        // Corners closer than the cleaning tolerance merge into a slant that short.
        ASSERT_TRUE(std::abs(p.x() - q.x()) < 0.4 || std::abs(p.y() - q.y()) < 0.4) << "segment " << i;
        // The margin is the 1.8 of the random scenes less the 0.4 by which cleaning may shift a
        // corner. No stub is exempt, since neither end sits on a box.
        for (const QRectF& box : boxes)
            ASSERT_FALSE(crosses(p, q, box.adjusted(-1.4, -1.4, 1.4, 1.4))) << "segment " << i;
    }

    QList<QRectF> walled = grown(boxes);
    // Four overlapping bars form a closed ring around both the end and its stub point, so no grid
    // path can reach the goal.
    walled << ltrb(1960, 960, 2040, 970) << ltrb(1960, 1040, 2040, 1050) << ltrb(1960, 960, 1970, 1050)
           << ltrb(2030, 960, 2040, 1050);
    const ArchOrthoRoute none = routeOrthogonal(start, { 1, 0 }, end, { 1, 0 }, walled, 14);
    // The stub points are (64, 1000) and (2004, 1003) and both normals are horizontal, which puts
    // the corner at (64, 1003). The far stub point lies in line with the corner and the end, so
    // cleaning removes it.
    EXPECT_EQ(none.points, QList<QPointF>({ start, { 64, 1000 }, { 64, 1003 }, end }));
}
