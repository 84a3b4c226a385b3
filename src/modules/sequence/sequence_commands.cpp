#include "modules/sequence/sequence_commands.h"

#include "state/command_host.h"

#include <algorithm>
#include <cmath>

namespace kvq {

double clampActionStart(double start, double duration)
{
    return std::max(0.0, std::min(start, 360.0 - duration));
}

void SequenceCommands::setActionStart(const QString& id, double degrees, bool snap)
{
    Project next = _host.project();
    for (Action& a : next.actions) {
        if (a.id != id)
            continue;
        double start = clampActionStart(degrees, a.durationAngle);
        const double step = next.cycle.snapDeg;
        if (snap && step > 0)
            start = std::round(start / step) * step;
        a.startAngle = start;
        _host._mutate(std::move(next));
        return;
    }
}

} // namespace kvq
