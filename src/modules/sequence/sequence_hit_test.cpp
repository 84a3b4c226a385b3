/*
 * Finds what lies under a logical point and where a dragged edge snaps, reading the project and
 * never changing it. Callers pass canvas points through logicalPoint first, because the pixel
 * tolerances here are measured before zoom. hitZoneBoundary and hitHandle start from their
 * tolerance as the best distance and lower it with each nearer candidate, so a tie stays with the
 * one tested first. The two snap functions only collect candidate angles and leave the choice to
 * nearestCandidate.
 */
#include "modules/sequence/sequence_hit_test.h"

#include "modules/sequence/layout/circular_layout.h"
#include "modules/sequence/layout/dep_routes.h"
#include "modules/sequence/layout/flow_layout.h"

#include <QList>
#include <algorithm>
#include <cmath>

namespace kvq {

namespace {

constexpr double kZoneBandTop = 86;
constexpr double kZoneBandBottom = 132;
constexpr double kSnapDegrees = 2.5;

bool inZoneBand(QPointF p)
{
    return kZoneBandTop <= p.y() && p.y() <= kZoneBandBottom;
}

double distance(QPointF a, QPointF b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// The multiples of 5 from 0 to `last`.
void appendGrid(QList<double>& out, int last)
{
    for (int a = 0; a <= last; a += 5)
        out.append(a);
}

// The first candidate strictly nearer x than the snap distance and all earlier ones.
double nearestCandidate(const QList<double>& candidates, double x)
{
    // The strict comparison leaves exact midpoints alone: with marks at 10 and 15, 12.4 becomes
    // 10, while 12.5 is 2.5 from both and stays. A NaN x passes through unchanged, since no
    // comparison with it holds.
    double best = kSnapDegrees;
    double result = x;
    for (const double c : candidates) {
        const double d = std::abs(c - x);
        if (d < best) {
            best = d;
            result = c;
        }
    }
    return result;
}

} // namespace

QPointF logicalPoint(const ViewState& view, QPointF canvasPoint)
{
    // Undoes canvas = logical * zoom + pan, so the zoom must not be 0. With a pan of 100 and a
    // zoom of 2, canvas x 300 is logical x 100.
    return { (canvasPoint.x() - view.panX) / view.zoom, (canvasPoint.y() - view.panY) / view.zoom };
}

std::optional<ZoneBoundaryHit> hitZoneBoundary(const BarLayout& layout, QPointF p)
{
    if (!inZoneBand(p))
        return std::nullopt;
    double best = 9;
    std::optional<ZoneBoundaryHit> hit;
    const QList<PhaseZone>& zones = layout.project().phaseZones;
    for (int i = 0; i < zones.size(); ++i) {
        // xFor limits the angles to the cycle.
        const double ds = std::abs(p.x() - layout.xFor(zones[i].startAngle));
        // Where zones touch, as in 0 to 120 and 120 to 240, a point on 120 yields the end of the
        // first, because the start of the second is merely as near.
        if (ds < best) {
            best = ds;
            hit = ZoneBoundaryHit { i, true };
        }
        const double de = std::abs(p.x() - layout.xFor(zones[i].endAngle));
        if (de < best) {
            best = de;
            hit = ZoneBoundaryHit { i, false };
        }
    }
    return hit;
}

int hitZoneAt(const BarLayout& layout, QPointF p)
{
    // The negated test also turns away a NaN span, before the division below.
    if (!inZoneBand(p) || !(layout.span() > 0))
        return -1;
    // Points beside the plot wrap around the cycle. A tenth of the span left of the plot gives
    // -36, which fmod keeps negative, so 360 is added to reach 324.
    double angle = std::fmod((p.x() - BarLayout::plotLeft) / layout.span() * 360, 360.0);
    if (angle < 0)
        angle += 360;
    const QList<PhaseZone>& zones = layout.project().phaseZones;
    for (int i = 0; i < zones.size(); ++i) {
        const double s = zones[i].startAngle;
        const double e = zones[i].endAngle;
        // A zone ending above 360 runs on through 0: one from 300 to 400 holds 300 to 360 and also
        // 0 to 40. The 0.001 margin absorbs rounding at the edges.
        const bool inside = e > 360 ? (angle >= s - 0.001 || angle <= e - 360 + 0.001)
                                    : (s - 0.001 <= angle && angle <= e + 0.001);
        if (inside)
            return i;
    }
    return -1;
}

std::optional<HandleHit> hitHandle(const Project& project, QSizeF size, QPointF p)
{
    const ViewMode mode = project.viewState.mode;
    if (mode == ViewMode::flow)
        return std::nullopt;
    // One of the two layouts, built once for every action.
    std::optional<BarLayout> bar;
    std::optional<CircularLayout> circle;
    if (mode == ViewMode::bar)
        bar.emplace(project, size);
    else
        circle.emplace(project, size);

    double best = 8;
    std::optional<HandleHit> hit;
    for (const Action& a : project.actions) {
        QPointF startEnd;
        QPointF endEnd;
        if (bar) {
            const QRectF r = bar->rectFor(a);
            startEnd = { r.left(), r.center().y() };
            endEnd = { r.right(), r.center().y() };
        } else {
            const double radius = circle->radiusFor(a.layer, effectiveSlot(project, a));
            startEnd = polar(circle->center(), radius, a.startAngle);
            // An action running past the cycle keeps its end handle at 360 and does not wrap:
            // start 350 with duration 45 is tested at 360, not at 35.
            endEnd = polar(circle->center(), radius, std::min(a.startAngle + a.durationAngle, 360.0));
        }
        const double ds = distance(p, startEnd);
        // The best distance carries over from action to action, so the result is the nearest end
        // of them all. For an action without length both ends coincide and the start is reported.
        if (ds < best) {
            best = ds;
            hit = HandleHit { a, true, ds };
        }
        const double de = distance(p, endEnd);
        if (de < best) {
            best = de;
            hit = HandleHit { a, false, de };
        }
    }
    return hit;
}

std::optional<QString> hitDepKey(const Project& project, QSizeF size, QPointF p)
{
    constexpr double tolerance = 7;
    switch (project.viewState.mode) {
    case ViewMode::bar: {
        const BarLayout layout(project, size);
        if (const auto route = hitBarDep(buildBarDepRoutes(project, layout), p, tolerance))
            return route->key();
        return std::nullopt;
    }
    case ViewMode::circular: {
        const CircularLayout layout(project, size);
        if (const auto route = hitArcDep(buildArcDepRoutes(project, layout), p, tolerance))
            return route->key();
        return std::nullopt;
    }
    case ViewMode::flow:
        break;
    }
    // The flow chart's entry and exit edges carry no dependency.
    const FlowLayout layout(project);
    // Unlike the handle search, this takes the first route within tolerance, even if a later one
    // is nearer.
    for (const FlowEdgeRoute& route : layout.routes)
        if (route.edge.type && distanceToPolyline(route.points, p) < tolerance)
            return route.key();
    return std::nullopt;
}

bool angleNear(double a, double b, double tolerance)
{
    // fmod leaves a difference between -360 and 360, and the branches bring it to the shorter way
    // round. For 359 and 1, 358 becomes -2, so the angles are near at a tolerance of 2.
    double d = std::fmod(a - b, 360.0);
    if (d > 180)
        d -= 360;
    else if (d < -180)
        d += 360;
    return std::abs(d) <= tolerance;
}

double snapActionAngle(const Project& project, const QString& actionId, double x)
{
    QList<double> candidates { 0, 360 };
    appendGrid(candidates, 360);
    // The dragged action is left out, or its own stored edges would hold the drag in place. Ends
    // are not wrapped, so a candidate may exceed 360.
    for (const Action& a : project.actions)
        if (a.id != actionId)
            candidates << a.startAngle << a.startAngle + a.durationAngle;
    for (const PhaseZone& z : project.phaseZones)
        candidates << z.startAngle << z.endAngle;
    return nearestCandidate(candidates, x);
}

double snapZoneAngle(const Project& project, int zoneIndex, double x)
{
    QList<double> candidates { 0, 360, 400 };
    appendGrid(candidates, 400);
    for (const Action& a : project.actions)
        candidates << a.startAngle << a.startAngle + a.durationAngle;
    // Zones are excluded by index, so zoneIndex must refer to the current order of phaseZones.
    for (int i = 0; i < project.phaseZones.size(); ++i)
        if (i != zoneIndex)
            candidates << project.phaseZones[i].startAngle << project.phaseZones[i].endAngle;
    const double snapped = nearestCandidate(candidates, x);
    // clamp would let NaN through, hence the separate test. An x of 405 is too far from 400 to
    // snap, but the clamp still brings it there.
    return std::isnan(snapped) ? 0 : std::clamp(snapped, 0.0, 400.0);
}

} // namespace kvq
