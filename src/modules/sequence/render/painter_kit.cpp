/*
 * Decides whether two projects would draw the same sequence views, and computes the padded
 * bounding box of a dependency route.
 */
#include "modules/sequence/render/painter_kit.h"

#include <algorithm>

namespace kvq {

bool sameSequenceDocument(const Project& a, const Project& b)
{
    return a.actions == b.actions && a.stations == b.stations && a.phaseZones == b.phaseZones
        && a.laneSlots == b.laneSlots && a.cycle == b.cycle && a.units == b.units
        && a.keepEmptyLanes == b.keepEmptyLanes && a.minLaneCount == b.minLaneCount && a.name == b.name;
}

QRectF routeBox(const QList<QPointF>& points, QPointF tip, double margin)
{
    // By the corners: QRectF's union passes over the empty box of a single point.
    double left = tip.x();
    double top = tip.y();
    double right = left;
    double bottom = top;
    for (const QPointF& p : points) {
        left = std::min(left, p.x());
        top = std::min(top, p.y());
        right = std::max(right, p.x());
        bottom = std::max(bottom, p.y());
    }
    // With no points the box is the tip alone, so a margin of 4 gives an 8 by 8 square centred on
    // it.
    return QRectF(QPointF(left, top), QPointF(right, bottom)).adjusted(-margin, -margin, margin, margin);
}

} // namespace kvq
