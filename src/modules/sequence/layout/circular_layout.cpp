/*
 * Places actions on concentric rings and maps points back to actions, lanes and slots. The
 * constructor derives the pitch from the slot count and the shorter side, and the ring width from
 * the pitch; radiusFor, rMax and the hit queries build on these. Among the free functions,
 * ringStep and angleOf convert between cycle angles and screen points in opposite directions, and
 * polar and arcPath rest on ringStep. Unlike in the bar view, an action that passes 360 carries on
 * from 0, so hitTest and angleRangesOverlap treat the wrap as a case of its own.
 */
#include "modules/sequence/layout/circular_layout.h"

#include "text/number_format.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kvq {

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;

} // namespace

CircularLayout::CircularLayout(Project project, QSizeF size)
    : _project(std::move(project))
    , _size(size)
    , _stack(_project)
    , _center(size.width() / 2, size.height() / 2 + 18)
{
    const int s = _stack.totalSlots;
    const int n = _stack.count();
    // s rings have s - 1 spaces between them, so a single ring needs its own case. A shorter side
    // of 600 with five single-slot lanes gives (300 - 74 - 58) / 4 = 42.
    if (s > 1) {
        const double m = std::min(size.width(), size.height());
        const double g = (_stack.multi && n > 1) ? (n - 1) * 18.0 : 0.0;
        const double lower = _stack.multi ? 24 : 32;
        _pitch = std::clamp((m / 2 - 74 - innerRadius - g) / (s - 1), lower, 56.0);
    } else {
        _pitch = 46;
    }
    _ringWidth = std::clamp(0.42 * _pitch, _stack.multi ? 10.0 : 14.0, 17.0);
}

int CircularLayout::subRingIndexOfLane(int lane) const
{
    const int i = _stack.index(lane);
    return i < 0 ? _stack.totalSlots : _stack.slotsBefore[i];
}

double CircularLayout::radiusFor(int lane, int slot) const
{
    const int i = _stack.index(lane);
    if (i < 0)
        return innerRadius;
    const int s = std::clamp(slot, 0, _stack.slots[i] - 1);
    // For the lane after one of two slots, at pitch 40, slot 0 lies at 2 * 40 + 58 + 18 = 156.
    return (s + _stack.slotsBefore[i]) * _pitch + innerRadius + (_stack.multi ? i * 18.0 : 0.0);
}

double CircularLayout::rMax() const
{
    const int n = _stack.count();
    if (n == 0)
        return innerRadius;
    const double g = (_stack.multi && n > 1) ? (n - 1) * 18.0 : 0.0;
    return (_stack.totalSlots - 1) * _pitch + innerRadius + g;
}

std::optional<Action> CircularLayout::hitTest(QPointF point, double slop) const
{
    const QPointF v = point - _center;
    // angleOf can round up to 360 itself; fmod brings that back to 0.
    const double alpha = std::fmod(angleOf(_center, point), 360.0);
    const double dist = std::hypot(v.x(), v.y());
    std::optional<Action> best;
    double bestD = 0;
    for (const Action& a : _project.actions) {
        const double d = std::abs(dist - radiusFor(a.layer, effectiveSlot(_project, a)));
        if (d > _ringWidth / 2 + slop)
            continue;
        const double s = a.startAngle;
        const double e = a.startAngle + a.durationAngle;
        // An action from 350 to 370 is hit from 349.5 onwards and up to 10.5.
        const bool hit
            = e > 360 ? (alpha >= s - 0.5 || alpha <= e - 360 + 0.5) : (s - 0.5 <= alpha && alpha <= e + 0.5);
        // Several rings can be within reach of one point: the nearest wins, and on a tie the first
        // in project order.
        if (hit && (!best || d < bestD)) {
            best = a;
            bestD = d;
        }
    }
    return best;
}

std::pair<int, int> CircularLayout::laneSlotAtRadius(double r) const
{
    const int n = _stack.count();
    if (n == 0)
        return { 0, 0 };
    double t = innerRadius;
    for (int i = 0; i < n; ++i) {
        const int c = _stack.slots[i];
        const bool last = i == n - 1;
        const double boundary = t + c * _pitch + ((_stack.multi && !last) ? 9 : 0);
        if (r < boundary || last)
            return { _stack.lanes[i], clampedIntPart(std::round((r - t) / _pitch), 0, c - 1) };
        t += c * _pitch + _laneGap();
    }
    return { 0, 0 };
}

QPointF ringStep(double angle)
{
    // Taking off 90 moves angle 0 from three o'clock to twelve: it gives (0, -1), which is up on
    // screen.
    const double phi = (angle - 90) * kDeg;
    return { std::cos(phi), std::sin(phi) };
}

QPointF polar(QPointF center, double r, double angle)
{
    return alongRay(center, r, ringStep(angle));
}

double angleOf(QPointF center, QPointF point)
{
    double a = std::atan2(point.y() - center.y(), point.x() - center.x()) / kDeg + 90;
    // atan2 plus 90 lies between -90 and 270, so adding one turn is enough.
    if (a < 0)
        a += 360;
    return a;
}

QList<std::pair<double, double>> splitArcs(double start, double end)
{
    if (end > 360)
        return { { start, 360.0 }, { 0.0, end - 360 } };
    return { { start, end } };
}

void arcToPoint(QPainterPath& path, double r, bool largeArc, bool clockwise, QPointF to)
{
    // Endpoint to centre form; screen y grows downwards, so "clockwise" is a positive angle in
    // screen terms and a negative sweep for QPainterPath::arcTo, whose angles grow anticlockwise.
    const QPointF from = path.currentPosition();
    if (from == to)
        return;
    r = std::abs(r);
    if (r == 0 || !std::isfinite(r)) {
        path.lineTo(to);
        return;
    }
    const QPointF mid = (from - to) / 2;
    const double lambda = (mid.x() * mid.x() + mid.y() * mid.y()) / (r * r);
    // A radius too short to span the chord grows to half of it: chord 10 with r = 3 gives 5.
    if (lambda > 1)
        r *= std::sqrt(lambda);
    const double half2 = mid.x() * mid.x() + mid.y() * mid.y();
    double k = std::sqrt(std::max(0.0, (r * r - half2) / half2));
    // Two circles of this radius pass through both ends; the flags together decide on which side
    // of the chord the centre lies.
    if (largeArc == clockwise)
        k = -k;
    // Centre relative to the chord's midpoint, perpendicular to the chord.
    const QPointF centre = (from + to) / 2 + QPointF(k * mid.y(), -k * mid.x());
    const double a0 = std::atan2(from.y() - centre.y(), from.x() - centre.x());
    const double a1 = std::atan2(to.y() - centre.y(), to.x() - centre.x());
    double sweep = a1 - a0;
    // Clockwise from 170 to -170 degrees gives -340 at first, which becomes 20.
    if (clockwise && sweep < 0)
        sweep += 2 * std::numbers::pi;
    if (!clockwise && sweep > 0)
        sweep -= 2 * std::numbers::pi;
    const QRectF box(centre.x() - r, centre.y() - r, 2 * r, 2 * r);
    path.arcTo(box, -a0 / kDeg, -sweep / kDeg);
}

QPainterPath arcPath(QPointF center, double r, double a0, double a1)
{
    QPainterPath path(polar(center, r, a0));
    arcToPoint(path, r, std::abs(a1 - a0) > 180, a1 - a0 >= 0, polar(center, r, a1));
    return path;
}

bool angleRangesOverlap(double a0, double a1, double b0, double b1)
{
    const auto mod = [](double v) {
        double m = std::fmod(v, 360.0);
        if (m < 0)
            m += 360;
        // A tiny negative value plus 360 can round to 360, which has to count as 0.
        return m >= 360 ? 0.0 : m;
    };
    const auto seg = [&](double s, double e) -> QList<std::pair<double, double>> {
        // Reduced modulo 360, a full turn would shrink to a point.
        if (e - s >= 360)
            return { { 0.0, 360.0 } };
        const double s2 = mod(s);
        const double e2 = mod(e);
        if (s2 <= e2)
            return { { s2, e2 } };
        return { { s2, 360.0 }, { 0.0, e2 } };
    };
    // 350 to 370 overlaps 5 to 15 through its second piece, 0 to 10.
    for (const auto& p : seg(a0, a1))
        for (const auto& q : seg(b0, b1))
            if (p.first < q.second - 0.001 && q.first < p.second - 0.001)
                return true;
    return false;
}

} // namespace kvq
