/*
 * Turns a project and a view size into positions for lanes, slots and action bars, and turns
 * points back into lanes, slots, angles and actions. The constructor settles what the queries
 * need: LaneStack counts the slots, actionOrder sorts the bars, and the pitch follows from the
 * height left over. rectFor joins xFor with the slot's vertical position, and hitTest goes through
 * the same rectangles. A layout keeps its own project and has no setters, so a changed project or
 * size needs a new layout.
 */
#include "modules/sequence/layout/bar_layout.h"

#include "text/number_format.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

namespace kvq {

int effectiveSlot(const Project& project, const Action& action)
{
    const int c = project.slotsOf(action.layer);
    // Row 5 in a lane of three slots goes to slot 2; a negative row goes to slot 0.
    if (c > 1 && action.row >= 0)
        return std::min(action.row, c - 1);
    return 0;
}

QList<int> actionOrder(const Project& project)
{
    // NaN sorts as +inf so that the order stays strict and weak.
    const auto angle = [](double v) { return std::isnan(v) ? std::numeric_limits<double>::infinity() : v; };
    std::vector<const Action*> actions;
    actions.reserve(std::size_t(project.actions.size()));
    for (const Action& a : project.actions)
        actions.push_back(&a);
    QList<int> out(project.actions.size());
    std::iota(out.begin(), out.end(), 0);
    // Stable, so actions equal in lane, angle and id keep their project order.
    std::stable_sort(out.begin(), out.end(), [&](int i, int j) {
        const Action& a = *actions[std::size_t(i)];
        const Action& b = *actions[std::size_t(j)];
        if (a.layer != b.layer)
            return a.layer < b.layer;
        if (angle(a.startAngle) != angle(b.startAngle))
            return angle(a.startAngle) < angle(b.startAngle);
        return a.id < b.id;
    });
    return out;
}

LaneStack::LaneStack(const Project& project)
    : lanes(project.renderLanes())
    , multi(project.hasMultiSlotLanes())
{
    slots.reserve(lanes.size());
    slotsBefore.reserve(lanes.size());
    // Slot counts of 2, 1 and 3 give slotsBefore 0, 2, 3 and a total of 6.
    for (int i = 0; i < lanes.size(); ++i) {
        const int c = project.slotsOf(lanes[i]);
        slotsBefore.append(totalSlots);
        slots.append(c);
        totalSlots += c;
        indexOf.insert(lanes[i], i);
    }
}

// Members are initialised in the order the class declares them: _stack and _order read _project,
// so it has to stay declared before them.
BarLayout::BarLayout(Project project, QSizeF size)
    : _project(std::move(project))
    , _size(size)
    , _stack(_project)
    , _order(actionOrder(_project))
{
    _ordered.reserve(_order.size());
    for (const int i : std::as_const(_order))
        _ordered.append(_project.actions.at(i));
    const int s = _stack.totalSlots;
    const int n = _stack.count();
    if (s == 0) {
        _pitch = 58;
        return;
    }
    const double g = (_stack.multi && n > 1) ? (n - 1) * 16.0 : 0.0;
    const double lower = _stack.multi ? 36 : 44;
    // plotLeft doubles as the top margin. A height of 800 with five single-slot lanes gives (800 -
    // 210 - 350) / 5 = 48.
    _pitch = std::clamp((_size.height() - plotLeft - 350 - g) / s, lower, 58.0);
}

double BarLayout::plotBottom() const
{
    const int n = _stack.count();
    const double base = plotLeft + _stack.totalSlots * _pitch;
    return (_stack.multi && n > 1) ? base + (n - 1) * 16.0 : base;
}

double BarLayout::xFor(double angle) const
{
    return plotLeft + std::clamp(angle, 0.0, 360.0) / 360.0 * span();
}

double BarLayout::angleAt(double x) const
{
    return std::clamp((x - plotLeft) / span() * 360.0, 0.0, 360.0);
}

double BarLayout::_laneOffsetBefore(int lane) const
{
    // Lanes before a drawn lane, or all of them for a lane that is not drawn.
    const int i = _stack.index(lane);
    const int before = i < 0 ? _stack.count() : i;
    const int slotsBefore = i < 0 ? _stack.totalSlots : _stack.slotsBefore[i];
    return slotsBefore * _pitch + before * _gap();
}

double BarLayout::yForLane(int lane) const
{
    return plotLeft + _laneOffsetBefore(lane);
}

QRectF BarLayout::rectFor(const Action& action) const
{
    const double top = yForSlot(action.layer, slotOf(action));
    const double left = xFor(action.startAngle);
    // A bar that passes the end of the cycle is cut at 360, not wrapped: 30 degrees from 350 are
    // drawn as 10.
    const double end = std::min(action.startAngle + action.durationAngle, 360.0);
    const double width = std::max(xFor(end) - left, 3.0);
    return { left, top, width, barHeight };
}

QList<Action> BarLayout::actionsInLane(int lane) const
{
    QList<Action> out;
    for (const Action& a : _ordered)
        if (a.layer == lane)
            out.append(a);
    return out;
}

std::optional<Action> BarLayout::hitTest(QPointF p) const
{
    // Backwards, so that where bars overlap the later one in drawing order wins.
    for (auto it = _ordered.crbegin(); it != _ordered.crend(); ++it) {
        const QRectF r = rectFor(*it);
        if (r.left() - 4 <= p.x() && p.x() < r.right() + 4 && r.top() - 4 <= p.y() && p.y() < r.bottom() + 4)
            return *it;
    }
    return std::nullopt;
}

std::pair<int, int> BarLayout::laneSlotAt(double y) const
{
    const int n = _stack.count();
    if (n == 0)
        return { 0, 0 };
    double t = plotLeft;
    for (int i = 0; i < n; ++i) {
        const int c = _stack.slots[i];
        const bool last = i == n - 1;
        // A lane reaches to the middle of the 16 gap below it; the last takes everything further
        // down.
        const double boundary = t + c * _pitch + ((_stack.multi && !last) ? 8 : 0);
        if (y < boundary || last) {
            // std::round takes halves away from zero; NaN lands in the first slot.
            return { _stack.lanes[i], clampedIntPart(std::round((y - t) / _pitch), 0, c - 1) };
        }
        t += c * _pitch + _gap();
    }
    return { 0, 0 };
}

} // namespace kvq
