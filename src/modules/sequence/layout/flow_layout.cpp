/*
 * Turns a project's actions and dependencies into a ranked flow chart: lanes become columns, the
 * longest dependency chain above a node sets its rank, and edges become polylines of four points.
 * The constructor runs _build, which does all the layout work once, and the accessors and hitTest
 * then only read its result. The order inside _build matters: ranks need every edge, node boxes
 * need ranks and columns, routes need the final boxes, and the bounds need nodes and routes. Much
 * of the data is joined by position, so the node, edge and link lists must keep their order once
 * filled.
 */
#include "modules/sequence/layout/flow_layout.h"

#include "model/units.h"
#include "modules/sequence/layout/circular_layout.h"

#include <QHash>
#include <QMap>
#include <algorithm>
#include <limits>

namespace kvq {

namespace {

constexpr double kColumnLeft = 150;
constexpr double kColumnGap = 64;
constexpr double kSlotPitch = 242;
constexpr double kCellSpread = 133.92;

// Slots are 216 wide with 26 between them, which gives the 242 of kSlotPitch; two slots make 458.
// Change these numbers together, along with the 108 (half a slot) in slotCenterX.
double columnWidth(int slots)
{
    return slots * 216.0 + (slots - 1) * 26.0;
}

// The largest overlap of [s, e] with the zone moved by a cycle either way.
double zoneOverlap(double s, double e, const PhaseZone& z)
{
    // Starting at 0 means disjoint ranges give 0 and not a negative gap. An action over 350 to 380
    // against a zone 0 to 30 meets the zone shifted to 360 to 390, an overlap of 20.
    double best = 0;
    for (const double shift : { -360.0, 0.0, 360.0 })
        best = std::max(best, std::min(e, z.endAngle + shift) - std::max(s, z.startAngle + shift));
    return best;
}

// An id that matches no station is shown as it is.
QString stationName(const Project& p, const QString& stationId)
{
    const Station* s = p.stationById(stationId);
    return s ? s->name : stationId;
}

} // namespace

QString flowEdgeLabel(const FlowEdge& e, const Project& p)
{
    // Only the edges from the start node and to the end node carry no type, so they stay
    // unlabelled.
    if (!e.type)
        return {};
    if (*e.type == DepType::ss && e.offsetAngle != 0)
        return QStringLiteral("SS+") + deg2msStr(p.units, e.offsetAngle, p.cycle.durationMs);
    // Indexed by the numeric value of DepType, so the order here must follow the enum.
    static const QString names[]
        = { QStringLiteral("FS"), QStringLiteral("SS"), QStringLiteral("FF"), QStringLiteral("SF") };
    return names[static_cast<int>(*e.type)];
}

FlowLayout::FlowLayout(Project p, QSet<QString> critical)
    : project(std::move(p))
    , criticalDeps(std::move(critical))
{
    _build();
}

// Prefers the widths _build stored, which may have grown to hold their nodes. The computed width
// serves while that list is still empty, as it stays for a project without actions; an index
// outside the lanes gives nodeWidth.
double FlowLayout::laneWidth(int index) const
{
    if (index >= 0 && index < laneWidths.size())
        return laneWidths[index];
    if (index < 0 || index >= lanes.size())
        return nodeWidth;
    return columnWidth(project.slotsOf(lanes[index]));
}

double FlowLayout::laneStartX(int index) const
{
    if (index >= 0 && index < laneStarts.size())
        return laneStarts[index];
    // The same sum _build uses for its first column positions: with single-slot lanes, column 0
    // starts at 150 and column 1 at 150 + 216 + 64 = 430.
    double x = kColumnLeft;
    for (int j = 0; j < index; ++j)
        x += laneWidth(j) + kColumnGap;
    return x;
}

double FlowLayout::slotCenterX(int index, int slot) const
{
    const int c = (index >= 0 && index < lanes.size()) ? project.slotsOf(lanes[index]) : 1;
    // A slot beyond the lane's count lands in the nearest valid one. The clamp needs a count of at
    // least 1. Slots are measured from the column's left edge, so a widened column gains its room
    // on the right.
    return laneStartX(index) + std::clamp(slot, 0, c - 1) * kSlotPitch + 108;
}

std::optional<Action> FlowLayout::hitTest(QPointF p) const
{
    for (const FlowNode& n : nodes) {
        const QRectF& r = n.rect;
        // Right and bottom edges are excluded. The start and end nodes hold no action and can't be
        // hit; where boxes overlap, the earlier node wins.
        if (n.action && r.left() <= p.x() && p.x() < r.right() && r.top() <= p.y() && p.y() < r.bottom())
            return n.action;
    }
    return std::nullopt;
}

void FlowLayout::_build()
{
    lanes = project.renderLanes();
    const ActionList& actions = project.actions;
    // The lanes are already set here, so laneStartX and laneWidth still answer for an empty
    // project, while nodes, edges and bounds keep their defaults.
    if (actions.isEmpty())
        return;

    QHash<QString, int> nodeOf;
    nodeOf.reserve(actions.size() + 2);
    nodes.reserve(actions.size() + 2);
    // Action nodes are appended first and in action order, so nodes[i] belongs to actions[i]. The
    // phase spans below rely on this.
    for (int i = 0; i < actions.size(); ++i) {
        const Action& a = actions[i];
        FlowNode n;
        n.action = a;
        n.id = a.id;
        n.lane = a.layer;
        n.title = QString::number(i + 1) + QStringLiteral(". ") + a.name;
        // The duration is an angle of the cycle: 90 degrees of an 8000 ms cycle is 2000 ms.
        n.subtitle = tfmt(project.units, a.durationAngle / 360.0 * project.cycle.durationMs)
            + QStringLiteral(" · ") + stationName(project, a.stationId);
        nodeOf.insert(a.id, static_cast<int>(nodes.size()));
        nodes.append(std::move(n));
    }

    qsizetype depCount = 0;
    for (const Action& x : actions)
        depCount += x.deps.size();
    // An upper bound: each action adds its dependencies and at most one start and one end edge.
    edges.reserve(depCount + 2 * actions.size());
    // Dependencies on the action itself or on an unknown id get no edge, so each edge can be
    // resolved through nodeOf.
    for (const Action& x : actions)
        for (const Dependency& d : x.deps)
            if (d.fromId != x.id && nodeOf.contains(d.fromId))
                edges.append({ d.fromId, x.id, d.type, d.offsetAngle,
                    !criticalDeps.isEmpty() && criticalDeps.contains(routeKey(d.fromId, x.id)) });

    QList<const Action*> byStart;
    byStart.reserve(actions.size());
    for (const Action& a : actions)
        byStart.append(&a);
    std::stable_sort(byStart.begin(), byStart.end(), [](const Action* a, const Action* b) {
        if (a->startAngle != b->startAngle)
            return a->startAngle < b->startAngle;
        return a->id < b->id;
    });
    // The action that ends last gives the end node its lane; on a tie the one earlier in the
    // sorted order stays. Ends aren't wrapped at 360, so 350 + 30 = 380 beats 300 + 50 = 350.
    const Action* last = byStart.first();
    for (const Action* a : std::as_const(byStart))
        if (a->startAngle + a->durationAngle > last->startAngle + last->durationAngle)
            last = a;
    FlowNode start;
    start.id = startId;
    start.isStart = true;
    start.lane = byStart.first()->layer;
    start.title = QStringLiteral("开始");
    FlowNode end;
    end.id = endId;
    end.isEnd = true;
    end.lane = last->layer;
    end.title = QStringLiteral("结束");
    // The size is read before the append, so it is the index the node is about to get.
    nodeOf.insert(startId, static_cast<int>(nodes.size()));
    nodes.append(std::move(start));
    nodeOf.insert(endId, static_cast<int>(nodes.size()));
    nodes.append(std::move(end));

    // Collected from the dependency edges before any start or end edge is added. Actions that
    // nothing leads to hang from the start node, and those that lead nowhere run to the end node.
    QSet<QString> targets;
    QSet<QString> sources;
    for (const FlowEdge& e : edges) {
        targets.insert(e.toId);
        sources.insert(e.fromId);
    }
    for (const Action& a : actions)
        if (!targets.contains(a.id))
            edges.append({ startId, a.id, std::nullopt, 0, false });
    for (const Action& a : actions)
        if (!sources.contains(a.id))
            edges.append({ a.id, endId, std::nullopt, 0, false });

    // Longest path by relaxation; a cycle stops at the pass limit. Ranks belong to ids.
    QList<std::pair<int, int>> links;
    // links[i] holds the node indices of edges[i]. No edge may be added, removed or moved after
    // this point.
    links.reserve(edges.size());
    for (const FlowEdge& e : edges)
        links.append({ nodeOf.value(e.fromId), nodeOf.value(e.toId) });
    QList<int> rank(nodes.size(), 0);
    // Without a cycle the ranks settle in fewer passes than there are nodes, plus one that finds
    // no change, so the limit can't cut an acyclic graph short. With A to B, B to C and A to C,
    // the start gets 0, A 1, B 2, C 3 and the end 4.
    const qsizetype passLimit = 4 * nodes.size() + 8;
    for (qsizetype pass = 0; pass < passLimit; ++pass) {
        bool changed = false;
        for (const auto& [from, to] : links) {
            if (rank[to] < rank[from] + 1) {
                rank[to] = rank[from] + 1;
                changed = true;
            }
        }
        if (!changed)
            break;
    }
    for (FlowNode& n : nodes)
        n.rank = rank[nodeOf.value(n.id)];

    double x = kColumnLeft;
    for (const int lane : lanes) {
        const double w = columnWidth(project.slotsOf(lane));
        // Once these lists are filled, laneStartX and laneWidth read them, and the placement below
        // depends on that.
        laneStarts.append(x);
        laneWidths.append(w);
        x += w + kColumnGap;
    }

    QHash<int, int> columnOfLane;
    for (int k = 0; k < lanes.size(); ++k)
        columnOfLane.insert(lanes[k], k);
    QList<int> column;
    QList<QList<int>> columnNodes(lanes.size());
    for (int i = 0; i < nodes.size(); ++i) {
        // A node whose lane isn't among the rendered ones falls into column 0.
        column.append(columnOfLane.value(nodes[i].lane, 0));
        if (!lanes.isEmpty())
            columnNodes[column[i]].append(i);
    }
    QHash<std::pair<int, int>, int> cellSize;
    for (const FlowNode& n : nodes)
        ++cellSize[{ n.lane, n.rank }];
    QHash<std::pair<int, int>, int> cellSeen;
    // Keeps the top already in the rectangle, so that must be set first. It is called again after
    // a column has grown, since the column's middle has then moved.
    const auto centreEnd = [this](FlowNode& n, int column) {
        const double cx = laneStartX(column) + laneWidth(column) / 2;
        n.rect = { cx - 58, n.rect.top(), 116, 46 };
    };
    for (int i = 0; i < nodes.size(); ++i) {
        FlowNode& n = nodes[i];
        const int t = cellSize.value({ n.lane, n.rank });
        const int u = cellSeen[{ n.lane, n.rank }]++;
        const double height = n.action ? nodeHeight : 46;
        // Centres the lower start and end boxes in the height of an action node, so a rank shares
        // one middle line.
        const double top = n.rank * rankPitch + firstRankTop + (nodeHeight - height) / 2;
        if (!n.action) {
            n.rect = { 0, top, 116, 46 };
            centreEnd(n, column[i]);
            continue;
        }
        const int c = project.slotsOf(n.lane);
        const int slot = c > 1 ? std::clamp(n.action->row, 0, c - 1) : 0;
        // Nodes sharing a lane and rank fan out around the slot centre: one alone has shift 0, two
        // get -66.96 and +66.96.
        const double cx = slotCenterX(column[i], slot) + (u - (t - 1) / 2.0) * kCellSpread;
        n.rect = { cx - nodeWidth / 2, top, nodeWidth, nodeHeight };
    }

    // Nodes of one rank keep at least 10 apart.
    QMap<int, QList<int>> byRank;
    for (int i = 0; i < nodes.size(); ++i)
        byRank[nodes[i].rank].append(i);
    for (QList<int>& members : byRank) {
        std::stable_sort(members.begin(), members.end(),
            [this](int a, int b) { return nodes[a].rect.left() < nodes[b].rect.left(); });
        // Nodes are only pushed to the right, and each is measured against its already moved
        // neighbour, so a push carries along the row, across columns too. With a right edge at
        // 300, a node starting at 290 moves to 310.
        for (int k = 1; k < members.size(); ++k) {
            const double least = nodes[members[k - 1]].rect.right() + 10;
            QRectF& r = nodes[members[k]].rect;
            if (r.left() < least)
                r.moveLeft(least);
        }
    }

    // Columns grow to hold their nodes; the columns to their right move along.
    QList<double> overflow(lanes.size(), 0.0);
    bool anyOverflow = false;
    for (int k = 0; k < lanes.size(); ++k) {
        // A column without nodes keeps minus infinity, so it never counts as overflowing.
        double right = -std::numeric_limits<double>::infinity();
        for (const int i : columnNodes[k])
            right = std::max(right, nodes[i].rect.right());
        // Leaves 26 between the rightmost node and the column edge. A column from 150 to 366 with
        // a node ending at 380 grows by 40.
        const double over = right + 26 - (laneStarts[k] + laneWidths[k]);
        if (over > 0) {
            overflow[k] = over;
            anyOverflow = true;
        }
    }
    if (anyOverflow) {
        // s is the growth of the columns further left, so a column moves by s before its own
        // growth is added: overflows of 40, 0 and 10 shift the columns by 0, 40 and 40. Start and
        // width must be updated before centreEnd, which reads both.
        double s = 0;
        for (int k = 0; k < lanes.size(); ++k) {
            for (const int i : columnNodes[k])
                nodes[i].rect.translate(s, 0);
            laneStarts[k] += s;
            laneWidths[k] += overflow[k];
            if (overflow[k] > 0)
                for (const int i : columnNodes[k])
                    if (!nodes[i].action)
                        centreEnd(nodes[i], k);
            s += overflow[k];
        }
    }

    // Forward edges from one node into one rank share the height between them.
    // Every edge joins two nodes; `links` holds them.
    QHash<std::pair<int, int>, QList<int>> siblings; // by the from node and the rank reached
    for (int i = 0; i < edges.size(); ++i) {
        const FlowNode& from = nodes[links[i].first];
        const FlowNode& to = nodes[links[i].second];
        if (from.rank < to.rank)
            siblings[{ links[i].first, to.rank }].append(i);
    }

    const ActionIndex index(project.actions);
    routes.reserve(edges.size());
    for (int i = 0; i < edges.size(); ++i) {
        const FlowEdge& e = edges[i];
        const FlowNode& fromNode = nodes[links[i].first];
        const FlowNode& toNode = nodes[links[i].second];
        const QRectF from = fromNode.rect;
        const QRectF to = toNode.rect;
        double o = 0;
        // Only dependency edges have a stored route offset. If an action lists the same source
        // more than once, the first entry's offset is used for each of those edges.
        if (e.type) {
            if (const Action* holder = index.find(e.toId))
                for (const Dependency& d : holder->deps)
                    if (d.fromId == e.fromId) {
                        o = d.routeOffset;
                        break;
                    }
        }
        FlowEdgeRoute r;
        r.edge = e;
        // An edge to the same or a higher row leaves on the right, runs along a rail 22 beyond the
        // further box and enters the target from its right side. The offset moves that rail
        // sideways.
        if (fromNode.rank >= toNode.rank) {
            const double yf = from.center().y();
            const double yt = to.center().y();
            const double rx = std::max(from.right(), to.right()) + 22 + o;
            r.points = { { from.right(), yf }, { rx, yf }, { rx, yt }, { to.right(), yt } };
            r.tip = { to.right(), yt };
            r.tipDir = { -1, 0 };
            r.label = { rx + 16, (yf + yt) / 2 };
            r.axis = RouteAxis::horizontal;
        } else {
            // The horizontal part has to lie between y0, 10 below the source, and f, 8 above the
            // highest target of the group.
            const double y0 = from.bottom() + 10;
            const QList<int> group = siblings.value({ links[i].first, toNode.rank });
            double f = to.top() - 8;
            for (const int j : group)
                f = std::min(f, nodes[links[j].second].rect.top() - 8);
            const qsizetype n = group.size();
            double y;
            // With y0 = 110 and f = 200, two siblings run at 140 and 170, a third of the height
            // apart. A single edge takes the middle of the gap instead.
            if (n >= 2)
                y = std::max(f - y0, 8.0) * (group.indexOf(i) + 1) / double(n + 1) + y0 + o;
            else
                y = std::min((from.bottom() + to.top()) / 2 + o, to.top() - 8);
            // Keeps a dragged offset within the gap. The upper limit f is applied last, so it wins
            // should the gap be too small for both.
            y = std::min(std::max(y, y0), f);
            const double xf = from.center().x();
            const double xt = to.center().x();
            r.points = { { xf, from.bottom() }, { xf, y }, { xt, y }, { xt, to.top() } };
            r.tip = { xt, to.top() };
            r.tipDir = { 0, 1 };
            r.label = { (xf + xt) / 2, y - 11 };
            r.axis = RouteAxis::vertical;
        }
        routes.append(std::move(r));
    }

    // Each action belongs to the zone it overlaps most; the earlier zone keeps near ties.
    const QList<PhaseZone>& zones = project.phaseZones;
    // Each range starts inverted, so min <= max later tells whether the zone owns an action.
    QList<int> ownRankMin(zones.size(), std::numeric_limits<int>::max());
    QList<int> ownRankMax(zones.size(), std::numeric_limits<int>::min());
    for (int i = 0; i < actions.size(); ++i) {
        const Action& a = actions[i];
        int zone = -1;
        double best = 0;
        for (int z = 0; z < zones.size(); ++z) {
            const double ov = zoneOverlap(a.startAngle, a.startAngle + a.durationAngle, zones[z]);
            if (zone < 0 ? ov > 0 : ov > best + 0.001) {
                zone = z;
                best = ov;
            }
        }
        if (zone >= 0) {
            ownRankMin[zone] = std::min(ownRankMin[zone], nodes[i].rank);
            ownRankMax[zone] = std::max(ownRankMax[zone], nodes[i].rank);
        }
    }
    QList<bool> spanned(zones.size(), false);
    for (int z = 0; z < zones.size(); ++z) {
        if (ownRankMin[z] <= ownRankMax[z]) {
            phaseSpans.append({ zones[z], ownRankMin[z], ownRankMax[z], 0 });
            spanned[z] = true;
        }
    }
    // A zone that owns no action spans the ranks of the actions it overlaps, even though another
    // zone owns them. One that overlaps none gets no span.
    for (int z = 0; z < zones.size(); ++z) {
        if (spanned[z])
            continue;
        int lo = std::numeric_limits<int>::max();
        int hi = std::numeric_limits<int>::min();
        for (int i = 0; i < actions.size(); ++i) {
            const Action& a = actions[i];
            if (angleRangesOverlap(
                    a.startAngle, a.startAngle + a.durationAngle, zones[z].startAngle, zones[z].endAngle)) {
                lo = std::min(lo, nodes[i].rank);
                hi = std::max(hi, nodes[i].rank);
            }
        }
        if (lo <= hi)
            phaseSpans.append({ zones[z], lo, hi, 0 });
    }
    int maxColumn = 0;
    // Each span takes the lowest column not used by an earlier span that shares a rank with it,
    // end ranks included. Spans 1 to 3, 2 to 4 and 4 to 5 get columns 0, 1 and 0.
    for (int s = 0; s < phaseSpans.size(); ++s) {
        QSet<int> used;
        for (int e = 0; e < s; ++e)
            if (phaseSpans[e].fromRank <= phaseSpans[s].toRank
                && phaseSpans[s].fromRank <= phaseSpans[e].toRank)
                used.insert(phaseSpans[e].column);
        int column = 0;
        while (used.contains(column))
            ++column;
        phaseSpans[s].column = column;
        maxColumn = std::max(maxColumn, column);
    }

    QRectF box;
    for (const FlowNode& n : nodes)
        box = box.isNull() ? n.rect : box.united(n.rect);
    for (const FlowEdgeRoute& r : routes) {
        // Route points and labels get a box of their own, as rails can run outside the nodes.
        for (const QPointF& p : r.points)
            box = box.united(QRectF(p.x() - 15, p.y() - 15, 30, 30));
        box = box.united(QRectF(r.label.x() - 35, r.label.y() - 13, 70, 26));
    }
    box.adjust(-64, -64, 64, 64);
    // Makes the bounds cover at least x from 14 to this edge, which moves 24 right per extra span
    // column: 120 when the highest column is 2.
    const double railRight = 72 + 24.0 * maxColumn;
    box.setLeft(std::min(box.left(), 14.0));
    box.setRight(std::max(box.right(), railRight));
    bounds = box;
}

} // namespace kvq
