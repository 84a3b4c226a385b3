/*
 * Gathers candidate angles in one list, scans it for the smallest gap to either edge of the
 * action, then clamps the start.
 */
#include "modules/sequence/layout/start_snap.h"

#include <QList>
#include <algorithm>
#include <cmath>

namespace kvq {

std::pair<double, std::optional<double>> snapActionStart(
    const QString& actionId, const Project& project, double duration, double start, double threshold)
{
    QList<double> refs { 0, 360 };
    for (int a = 0; a <= 360; a += 5)
        refs.append(a);
    for (const Action& other : project.actions)
        if (other.id != actionId)
            refs << other.startAngle << other.startAngle + other.durationAngle;
    for (const PhaseZone& z : project.phaseZones)
        refs << z.startAngle << z.endAngle;

    // Comparisons are strict: a gap equal to the threshold does not snap, and the first of equal
    // gaps wins.
    double best = std::max(threshold, 0.0);
    double result = start;
    std::optional<double> ref;
    for (const double v : refs) {
        const double d1 = std::abs(v - start);
        if (d1 < best) {
            best = d1;
            result = v;
            ref = v;
        }
        // On the grid alone, start 52, duration 39 and threshold 3 give 51: end 91 is nearer 90
        // than 52 is to 50.
        const double d2 = std::abs(v - (start + duration));
        if (d2 < best) {
            best = d2;
            result = v - duration;
            ref = v;
        }
    }
    // A duration past a whole cycle leaves no room: the start goes to 0.
    return { std::max(0.0, std::min(result, 360 - duration)), ref };
}

} // namespace kvq
