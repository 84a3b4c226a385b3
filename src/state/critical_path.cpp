#include "state/critical_path.h"

#include <QHash>
#include <QList>

namespace kvq {

CriticalPath computeCriticalPath(const Project& project)
{
    const QList<Action>& actions = project.actions;
    QHash<QString, const Action*> byId;
    QList<QString> ids;
    ids.reserve(actions.size());
    byId.reserve(actions.size());
    for (const Action& a : actions) {
        byId.insert(a.id, &a); // for equal ids the later action wins
        ids.append(a.id);
    }

    QHash<QString, int> inDegree;
    QHash<QString, QList<QString>> successors;
    inDegree.reserve(ids.size());
    for (const QString& id : ids)
        inDegree.insert(id, 0);
    for (const Action& x : actions) {
        for (const Dependency& d : x.deps) {
            if (!byId.contains(d.fromId))
                continue;
            ++inDegree[x.id];
            successors[d.fromId].append(x.id);
        }
    }

    // Kahn, first in first out; with a cycle the project order stands instead.
    QList<QString> order;
    order.reserve(ids.size());
    QList<QString> queue;
    for (const QString& id : ids)
        if (inDegree.value(id) == 0)
            queue.append(id);
    for (qsizetype head = 0; head < queue.size(); ++head) {
        const QString& id = queue[head];
        order.append(id);
        for (const QString& next : successors.value(id))
            if (--inDegree[next] == 0)
                queue.append(next);
    }
    if (order.size() < ids.size())
        order = ids;

    QHash<QString, double> es;
    QHash<QString, QString> pred;
    es.reserve(ids.size());
    for (const QString& id : order) {
        const Action& x = *byId.value(id);
        const double D = x.durationAngle;
        double best = 0;
        QString bestPred;
        for (const Dependency& d : x.deps) {
            const Action* p = byId.value(d.fromId);
            if (!p)
                continue;
            const double E = es.value(d.fromId, 0);
            const double Dp = p->durationAngle;
            const double L = d.offsetAngle;
            double candidate = 0;
            switch (d.type) {
            case DepType::fs: candidate = E + Dp + L; break;
            case DepType::ss: candidate = E + L; break;
            case DepType::ff: candidate = E + Dp + L - D; break;
            case DepType::sf: candidate = E + L - D; break;
            }
            if (candidate > best) {
                best = candidate;
                bestPred = d.fromId;
            }
        }
        es.insert(id, best);
        if (bestPred.isNull())
            pred.remove(id);
        else
            pred.insert(id, bestPred);
    }

    const Action* end = nullptr;
    double latest = -1;
    for (const Action& a : actions) {
        const double finish = es.value(a.id, 0) + a.durationAngle;
        if (finish > latest) {
            latest = finish;
            end = &a;
        }
    }

    CriticalPath path;
    if (!end)
        return path;
    // With cyclic dependencies the chosen predecessors can loop; the walk stops at an action
    // already on the path.
    QString current = end->id;
    path.ids.insert(current);
    while (pred.contains(current)) {
        const QString from = pred.value(current);
        if (path.ids.contains(from))
            break;
        path.edges.insert(from + QStringLiteral("->") + current);
        path.ids.insert(from);
        current = from;
    }
    return path;
}

} // namespace kvq
