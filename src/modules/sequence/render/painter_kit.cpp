#include "modules/sequence/render/painter_kit.h"

namespace kvq {

bool sameSequenceDocument(const Project& a, const Project& b)
{
    return a.actions == b.actions && a.stations == b.stations && a.phaseZones == b.phaseZones
        && a.laneSlots == b.laneSlots && a.cycle == b.cycle && a.units == b.units
        && a.keepEmptyLanes == b.keepEmptyLanes && a.minLaneCount == b.minLaneCount && a.name == b.name;
}

} // namespace kvq
