#pragma once

#include "model/project.h"
#include "modules/sequence/render/painter_kit.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <optional>
#include <utility>

namespace kvq {

// Where the painters put their texts. Pure functions over a text measurer.

// The type mark of a dependency chip: "FS", "FF", "SF", "SS", or "SS+" and the lag as a time.
QString depTypeMark(const Dependency& dep, const Project& project);

// Strictly positive overlap on both axes; boxes that only touch do not overlap.
bool boxesOverlap(const QRectF& a, const QRectF& b);

// The label of a bar: inside from its left when it fits at 11 bold, else outside in the
// action colour (semibold), right of the bar unless that would pass the plot's right end within
// 190 pixels, then left of it. Outside, the text is cut with "…" to the room up to rightLimit or
// down to leftLimit; when the bar itself holds more room than that, the cut label goes inside.
struct BarLabelPlacement {
    enum class Side { inside, right, left };
    Side side = Side::inside;
    double x = 0; // left edge (inside, right) or right edge (left)
    double maxWidth = 0; // 0: the whole text; below 0: no room, nothing is drawn
};
BarLabelPlacement placeBarLabel(const TextMeasurer& measurer, const QString& label, const QRectF& bar,
    double plotRight, double leftLimit, double rightLimit);

// The room beside a bar for its outside label: between the limits given and the nearest bars
// of the same row (`others` may hold the bar itself and bars of other rows).
std::pair<double, double> barLabelLimits(
    const QRectF& bar, const QList<QRectF>& others, double leftLimit, double rightLimit);

inline constexpr TextStyle barLabelInsideStyle { 11, 700 };
inline constexpr TextStyle barLabelOutsideStyle { 11, 600 };
inline constexpr TextStyle chipStyle { 8.5, 600 };

// The dependency chips of the bar view, each centred on its anchor, shifted to the first of
// thirteen places that meets no placed chip (grown by 1.5) and no obstacle, else left on its
// anchor. Returns the boxes in the order given.
struct BarChip {
    QPointF anchor;
    QString text;
};
QList<QRectF> placeBarChips(
    const TextMeasurer& measurer, const QList<BarChip>& chips, const QList<QRectF>& obstacles);
// The earlier placement a new one may start from: its chips, obstacles and the boxes it gave.
struct BarChipPlacement {
    QList<BarChip> chips;
    QList<QRectF> obstacles;
    QList<QRectF> boxes;
};
// The same placement for chips and obstacles that mostly are those of an earlier placement (a bar
// moved): a chip found unchanged keeps its earlier box unless a box that is not as it was before
// reaches one of its places, which spares most of the search.
QList<QRectF> placeBarChips(const TextMeasurer& measurer, const QList<BarChip>& chips,
    const QList<QRectF>& obstacles, const BarChipPlacement& earlier);

// The chips of the circular view, moved outwards and inwards along their radius until they meet
// no placed chip; returns the radius taken by each.
struct ArcChipSpot {
    double radius = 0;
    double angle = 0;
    QString text;
};
double arcChipWidth(const TextMeasurer& measurer, const QString& text);
QList<double> placeArcChips(const TextMeasurer& measurer, const QList<ArcChipSpot>& chips, QPointF center);
// The same placement for chips that mostly are those of an earlier placement (one of them moved):
// a chip found unchanged keeps its earlier radius unless a box placed otherwise than before
// reaches one of its places, which spares most of the search. `widths` and `earlierWidths`, when
// given, hold arcChipWidth of each chip's text and of each earlier chip's text as it was placed.
QList<double> placeArcChips(const TextMeasurer& measurer, const QList<ArcChipSpot>& chips, QPointF center,
    const QList<ArcChipSpot>& earlier, const QList<double>& earlierRadii, const QList<double>& widths = {},
    const QList<double>& earlierWidths = {});

// How many lines the names of a lane header may take: two in a lane of one slot, else as many
// as fit the lane's height, 2 to 40.
int laneHeaderLineLimit(int slots, double laneHeight, double lineHeight);

// The centre y of a lane header's sub line, or nothing when it would pass the lane's bottom.
std::optional<double> laneSubLineY(double headerY, double namesHeight, int slots, double laneHeight);

// The room along the ring for the label of an action drawn at that radius: the arc's length,
// and no more than a straight text touching the ring can run before it strays `allowance` off it.
double circularLabelRoom(const Action& action, double radius, double allowance);
double ringTextLimit(double radius, double allowance);
// "n. id name", else "n. name", else the name, whichever first fits the room at 12 bold; else
// "n. id".
QString circularActionLabel(const TextMeasurer& measurer, int number, const Action& action, double room);

// Whether the action covers the angle (modulo 360), widened by half a degree at both ends.
bool actionCoversAngle(const Action& action, double angle);
// The first angle near nine o'clock that none of the lane's actions covers; 270 when all do.
double laneFreeAngle(const QList<Action>& laneActions);
// The same angle for each of the lanes, from the actions of all lanes.
QList<double> laneFreeAngles(const ActionList& actions, const QList<int>& lanes);

} // namespace kvq
