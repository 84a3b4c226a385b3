#pragma once

#include "model/project.h"
#include "modules/sequence/layout/bar_layout.h"

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QSizeF>
#include <optional>
#include <utility>

namespace kvq {

// Geometry of the circular phase chart: angle 0 at twelve o'clock, growing clockwise, one ring
// per slot, the first drawn lane innermost.
class CircularLayout {
public:
    static constexpr double innerRadius = 58;

    CircularLayout(Project project, QSizeF size);

    const Project& project() const { return _project; }
    QSizeF size() const { return _size; }
    QPointF center() const { return _center; }
    double pitch() const { return _pitch; }
    double ringWidth() const { return _ringWidth; }
    int subRingCount() const { return _stack.totalSlots; }
    int laneIndexOf(int lane) const { return _stack.index(lane); }
    int subRingIndexOfLane(int lane) const;
    int slotOf(const Action& action) const { return effectiveSlot(_project, action); }
    int slotsOf(int lane) const { return _project.slotsOf(lane); }
    double radiusFor(int lane, int slot = 0) const;
    double rMax() const;
    double th() const { return _ringWidth; }
    double tickR() const { return rMax() + _ringWidth / 2 + 38; }
    std::optional<Action> hitTest(QPointF point, double slop = 3) const;
    std::pair<int, int> laneSlotAtRadius(double r) const;
    const LaneStack& stack() const { return _stack; }

private:
    double _laneGap() const { return _stack.multi ? 18 : 0; }

    Project _project;
    QSizeF _size;
    LaneStack _stack;
    QPointF _center;
    double _pitch = 46;
    double _ringWidth = 17;
};

// The only conversion between cycle angles (degrees clockwise from twelve o'clock, screen y
// down) and points.
QPointF polar(QPointF center, double r, double angle);
// The unit step along the ray at that angle: polar(center, r, angle) is exactly alongRay(center, r, step).
QPointF ringStep(double angle);
inline QPointF alongRay(QPointF center, double r, QPointF step)
{
    return { center.x() + r * step.x(), center.y() + r * step.y() };
}
// Degrees clockwise from twelve o'clock, in [0, 360).
double angleOf(QPointF center, QPointF point);

// [start, end] cut at the end of the cycle: [[start, 360], [0, end - 360]] when end > 360.
QList<std::pair<double, double>> splitArcs(double start, double end);

// Appends an arc in endpoint form (as SVG path arcs): from the path's current point to `to`,
// both radii r, with the large-arc and clockwise flags.
void arcToPoint(QPainterPath& path, double r, bool largeArc, bool clockwise, QPointF to);

// The arc of radius r from cycle angle a0 to a1 (clockwise when a1 >= a0).
QPainterPath arcPath(QPointF center, double r, double a0, double a1);

// Whether two angle ranges (the ends may pass 360) share more than a touching point.
bool angleRangesOverlap(double a0, double a1, double b0, double b1);

} // namespace kvq
