#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>

namespace kvq {

struct ArchOrthoRoute {
    QList<QPointF> points; // from the start to the end
};

// An axis-parallel route that leaves the start along its outward normal, enters the end against
// its normal, keeps out of the obstacles (shrunk by 0.2) and pays 80 per turn. The search runs on
// the grid of lines 4 outside every obstacle edge and through both stub points; without a route,
// or once the search has spent its node budget without one, the route takes one corner and
// ignores the obstacles.
ArchOrthoRoute routeOrthogonal(QPointF start, QPointF startNormal, QPointF end, QPointF endNormal,
    const QList<QRectF>& obstacles, double stubLength);

// Grid nodes one search may expand before it settles for what it has found.
inline constexpr int kArchRouteNodeBudget = 200000;

} // namespace kvq
