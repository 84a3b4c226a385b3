#pragma once

#include "model/path_measure.h"
#include "model/project.h"
#include "modules/sequence/layout/bar_layout.h"
#include "modules/sequence/layout/circular_layout.h"

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QPolygonF>
#include <limits>
#include <optional>

namespace kvq {

// How a drag shifts a route: for vertical the canvas turns the vertical part of a drag into the
// route offset, for horizontal the horizontal part.
enum class RouteAxis { horizontal, vertical };

// The key shared by every route kind and by the critical edges: fromId "->" toId.
inline QString routeKey(const QString& fromId, const QString& toId)
{
    return fromId + QStringLiteral("->") + toId;
}

struct BarDepRoute {
    Dependency dep;
    QList<QPointF> points; // empty for a label-only route
    QPointF tip;
    QPointF tipDir;
    QPointF label;
    RouteAxis axis = RouteAxis::vertical;
    bool labelOnly = false;

    QString key() const { return routeKey(dep.fromId, dep.toId); }
};

struct ArcDepRoute {
    Dependency dep;
    QPointF center;
    double r0 = 0;
    double r1 = 0;
    double routeR = 0;
    double tipR = 0;
    double a0 = 0;
    double a1 = 0;
    bool direct = false;
    bool clockwise = true;
    bool largeArc = false;
    double labelR = 0;
    double labelAngle = 0;
    bool labelOnly = false;
    int fan = 0; // the route's member number in its group of routes between the same two lanes

    QString key() const { return routeKey(dep.fromId, dep.toId); }
    QPointF p0() const { return polar(center, r0, a0); }
    QPointF p1() const { return polar(center, routeR, a0); }
    QPointF p2() const { return polar(center, routeR, a1); }
    QPointF p3() const { return polar(center, tipR, a1); }
    QPointF q0() const { return polar(center, tipR > r1 ? tipR - 28 : tipR + 28, a1); }
    QPointF tipDir() const { return direct ? p3() - q0() : p3() - p2(); }
    QPainterPath buildPath() const;
};

// The routes of the project's dependencies on a layout of that project.
QList<BarDepRoute> buildBarDepRoutes(const Project& project, const BarLayout& layout);
// The same routes, taking over those built earlier on `before` (which mostly is this layout: a bar
// moved) where all a route is built from is as it was: its dependency, bars, lanes and place in its
// fan, the bars near its two ends and the lanes its rail passes.
QList<BarDepRoute> buildBarDepRoutes(const Project& project, const BarLayout& layout, const BarLayout& before,
    const QList<BarDepRoute>& earlier);
QList<ArcDepRoute> buildArcDepRoutes(const Project& project, const CircularLayout& layout);
// The same routes, taking over those built earlier on `before` where the lanes, actions and
// dependencies are as they were but for the start or length of a few actions (a drag step).
QList<ArcDepRoute> buildArcDepRoutes(const Project& project, const CircularLayout& layout,
    const CircularLayout& before, const QList<ArcDepRoute>& earlier);

// The route nearest to p strictly within the tolerance; the earlier one at equal distance.
std::optional<BarDepRoute> hitBarDep(const QList<BarDepRoute>& routes, QPointF p, double tolerance);
std::optional<ArcDepRoute> hitArcDep(const QList<ArcDepRoute>& routes, QPointF p, double tolerance);

// The nearest of the samples taken every 4 units along each contour; +inf for an empty path.
double distanceToPath(const QPainterPath& path, QPointF p);

} // namespace kvq
