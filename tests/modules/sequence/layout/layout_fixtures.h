#pragma once

#include "model/project.h"

#include <cmath>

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

// Actions A0 .. A(count-1) spread over the lanes at 47 degrees apart, each after the one before
// it (FS) and starting with the one seven before it (SS): routes that cross many lanes.
inline Project chainedProject(int count, int lanes, double lastStart, double shortest, double step)
{
    Project p = bareProject();
    for (int i = 0; i < count; ++i) {
        QList<Dependency> deps;
        if (i > 0)
            deps.append(depOn(QStringLiteral("A%1").arg(i - 1), QStringLiteral("A%1").arg(i)));
        if (i >= 7)
            deps.append(depOn(QStringLiteral("A%1").arg(i - 7), QStringLiteral("A%1").arg(i), DepType::ss));
        p.actions.append(act(QStringLiteral("A%1").arg(i), std::fmod(i * 47.0, lastStart),
            shortest + i % 4 * step, i % lanes, -1, deps));
    }
    return p;
}

} // namespace kvq::testing
