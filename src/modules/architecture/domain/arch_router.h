#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <memory>

namespace kvq {

struct ArchOrthoRoute {
    QList<QPointF> points; // from the start to the end
    // The cheapest route was not found within the node budget: the route still keeps out of the
    // obstacles but may be longer or turn more often.
    bool hasty = false;
};

// An axis-parallel route that leaves the start along its outward normal, enters the end against
// its normal, keeps out of the obstacles (shrunk by 0.2) and pays 80 per turn. The search runs on
// the grid of lines 4 outside every obstacle edge and through both stub points. A stub that would
// end in or beyond a neighbouring obstacle stops halfway across the gap in front of it. Where no
// route around the obstacles exists, the route takes one corner across them.
ArchOrthoRoute routeOrthogonal(QPointF start, QPointF startNormal, QPointF end, QPointF endNormal,
    const QList<QRectF>& obstacles, double stubLength);

// The obstacles of many routes around the same shapes, prepared once: their candidate lines sorted
// and their rectangles indexed for the segment tests. Routing with it gives the same routes as
// routing with the list it was made from.
class ArchRouteObstacles {
public:
    explicit ArchRouteObstacles(const QList<QRectF>& obstacles);
    struct Prepared;
    const Prepared& prepared() const { return *_prepared; }

private:
    std::shared_ptr<const Prepared> _prepared;
};

ArchOrthoRoute routeOrthogonal(QPointF start, QPointF startNormal, QPointF end, QPointF endNormal,
    const ArchRouteObstacles& obstacles, double stubLength);

// Grid nodes one search may expand; a search that spends them without a route is followed by one
// that heads for the goal and takes the first route it finds.
inline constexpr int kArchRouteNodeBudget = 100000;

} // namespace kvq
