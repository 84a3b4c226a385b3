#pragma once

#include "model/project.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <optional>
#include <utility>

namespace kvq {

// Exactly the same rectangle (QRectF's == allows for rounding).
inline bool sameRect(const QRectF& a, const QRectF& b)
{
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

// The slot an action is drawn in: its row limited to the lane's slots, 0 for a lane of one slot.
int effectiveSlot(const Project& project, const Action& action);

// The project's actions by lane, start angle and id: the drawing order of the bars, as the
// actions' indices in the project.
QList<int> actionOrder(const Project& project);

// Drawn lanes and their slot counts, shared by the bar and circular layouts.
struct LaneStack {
    explicit LaneStack(const Project& project);

    QList<int> lanes; // Project::renderLanes
    QList<int> slots; // slots of each drawn lane
    QList<int> slotsBefore; // slot rings inside each drawn lane
    QHash<int, int> indexOf; // lane number to its position in lanes
    int totalSlots = 0;
    bool multi = false;

    int count() const { return static_cast<int>(lanes.size()); }
    int index(int lane) const { return indexOf.value(lane, -1); }
    bool operator==(const LaneStack&) const = default;
};

// Geometry of the bar view: the cycle runs left to right, lanes top to bottom. Built anew for
// every paint, hit test and export.
class BarLayout {
public:
    static constexpr double plotLeft = 210;
    static constexpr double rightMargin = 56;
    static constexpr double barHeight = 18;

    BarLayout(Project project, QSizeF size);

    const Project& project() const { return _project; }
    QSizeF size() const { return _size; }
    double pitch() const { return _pitch; }
    double plotRight() const { return _size.width() - rightMargin; }
    double span() const { return _size.width() - rightMargin - plotLeft; }
    double plotBottom() const;
    double xFor(double angle) const;
    double angleAt(double x) const;
    double yForLane(int lane) const;
    double yForSlot(int lane, int slot) const { return yForLane(lane) + slot * _pitch; }
    int slotOf(const Action& action) const { return effectiveSlot(_project, action); }
    int slotsOf(int lane) const { return _project.slotsOf(lane); }
    QRectF rectFor(const Action& action) const;
    const QList<Action>& ordered() const { return _ordered; }
    // Where each of ordered() stands in the project's actions.
    const QList<int>& order() const { return _order; }
    QList<Action> actionsInLane(int lane) const;
    std::optional<Action> hitTest(QPointF point) const;
    std::pair<int, int> laneSlotAt(double y) const;
    int laneAt(double y) const { return laneSlotAt(y).first; }
    const LaneStack& stack() const { return _stack; }

private:
    double _laneOffsetBefore(int lane) const;
    double _gap() const { return _stack.multi ? 16 : 0; }

    Project _project;
    QSizeF _size;
    LaneStack _stack;
    QList<int> _order;
    QList<Action> _ordered;
    double _pitch = 58;
};

} // namespace kvq
