#pragma once

#include "model/project.h"

namespace kvq::testing {

// A bare project: no actions, stations or zones, empty lanes kept.
inline Project bareProject()
{
    Project p;
    p.actions.clear();
    p.phaseZones.clear();
    return p;
}

inline Action act(const QString& id, double start, double duration, int layer = 0, int row = -1,
    QList<Dependency> deps = {})
{
    Action a;
    a.id = id;
    a.name = id;
    a.startAngle = start;
    a.durationAngle = duration;
    a.layer = layer;
    a.row = row;
    a.deps = std::move(deps);
    return a;
}

inline Dependency depOn(const QString& from, const QString& to, DepType type = DepType::fs,
    double routeOffset = 0, double lag = 0)
{
    return { from, to, type, lag, routeOffset };
}

// One action per lane 0 .. n-1.
inline Project lanesProject(int n)
{
    Project p = bareProject();
    for (int i = 0; i < n; ++i)
        p.actions.append(act(QStringLiteral("A%1").arg(i), 10.0 * i, 20, i));
    return p;
}

} // namespace kvq::testing
