#include "state/critical_path.h"

#include <QHash>
#include <vector>

namespace kvq {

// Works on action indices: the path runs on every pointer move of a drag, so ids are hashed once.
CriticalPath computeCriticalPath(const Project& project)
{
    const ActionList& actions = project.actions;
    const int n = int(actions.size());

    // For equal ids the later action wins; `slot` maps every action to the one its id stands for.
    QHash<QString, int> byId;
    byId.reserve(n);
    for (int i = 0; i < n; ++i)
        byId.insert(actions[i].id, i);
    std::vector<int> slot(n);
    for (int i = 0; i < n; ++i)
        slot[i] = byId.value(actions[i].id);

    // Each action's dependencies as (predecessor, dependency), unknown predecessors left out.
    std::vector<std::vector<std::pair<int, const Dependency*>>> incoming(n);
    std::vector<int> inDegree(n, 0);
    std::vector<std::vector<int>> successors(n);
    for (int x = 0; x < n; ++x) {
        for (const Dependency& d : actions[x].deps) {
            const auto it = byId.constFind(d.fromId);
            if (it == byId.constEnd())
                continue;
            incoming[x].push_back({ it.value(), &d });
            ++inDegree[slot[x]];
            successors[it.value()].push_back(slot[x]);
        }
    }

    // Kahn, first in first out, over the ids in project order; with a cycle the project order
    // stands instead.
    std::vector<int> order;
    order.reserve(n);
    for (int i = 0; i < n; ++i)
        if (inDegree[slot[i]] == 0)
            order.push_back(slot[i]);
    for (size_t head = 0; head < order.size(); ++head)
        for (int next : successors[order[head]])
            if (--inDegree[next] == 0)
                order.push_back(next);
    if (int(order.size()) < n) {
        order.clear();
        for (int i = 0; i < n; ++i)
            order.push_back(slot[i]);
    }

    std::vector<double> es(n, 0);
    std::vector<int> pred(n, -1);
    for (int x : order) {
        const double D = actions[x].durationAngle;
        double best = 0;
        int bestPred = -1;
        for (const auto& [p, d] : incoming[x]) {
            const double E = es[p];
            const double Dp = actions[p].durationAngle;
            const double L = d->offsetAngle;
            double candidate = 0;
            switch (d->type) {
            case DepType::fs:
                candidate = E + Dp + L;
                break;
            case DepType::ss:
                candidate = E + L;
                break;
            case DepType::ff:
                candidate = E + Dp + L - D;
                break;
            case DepType::sf:
                candidate = E + L - D;
                break;
            }
            if (candidate > best) {
                best = candidate;
                bestPred = p;
            }
        }
        es[x] = best;
        pred[x] = bestPred;
    }

    int end = -1;
    double latest = -1;
    for (int i = 0; i < n; ++i) {
        const double finish = es[slot[i]] + actions[i].durationAngle;
        if (finish > latest) {
            latest = finish;
            end = slot[i];
        }
    }

    CriticalPath path;
    if (end < 0)
        return path;
    // With cyclic dependencies the chosen predecessors can loop; the walk stops at an action
    // already on the path.
    std::vector<bool> onPath(n, false);
    onPath[end] = true;
    path.ids.insert(actions[end].id);
    for (int current = end; pred[current] >= 0 && !onPath[pred[current]]; current = pred[current]) {
        const int from = pred[current];
        onPath[from] = true;
        path.ids.insert(actions[from].id);
        path.edges.insert(actions[from].id + QStringLiteral("->") + actions[current].id);
    }
    return path;
}

bool sameCriticalInputs(const ActionList& a, const ActionList& b)
{
    if (a.size() != b.size())
        return false;
    const QList<QList<Action>>& blocksA = a.blocks();
    const QList<QList<Action>>& blocksB = b.blocks();
    for (qsizetype k = 0; k < blocksA.size(); ++k) {
        // Blocks an edit did not touch still share their data and compare at once, and so do
        // dependency lists.
        const QList<Action>& x = blocksA[k];
        const QList<Action>& y = blocksB[k];
        if (x.constData() == y.constData())
            continue;
        for (qsizetype i = 0; i < x.size(); ++i)
            if (x[i].durationAngle != y[i].durationAngle || x[i].id != y[i].id || x[i].deps != y[i].deps)
                return false;
    }
    return true;
}

} // namespace kvq
