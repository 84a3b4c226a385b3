#pragma once

#include "modules/architecture/domain/arch_connectors.h"
#include "modules/architecture/domain/arch_models.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <Qt>
#include <optional>

namespace kvq {

// The geometry questions of the architecture canvas, asked of one document. Tolerances are world
// units; the canvas divides its screen pixels by the zoom before asking.

// An element whose layer is hidden; an empty layer id is always shown.
bool archLayerHides(const ArchDoc& doc, const QString& layerId);
// Hidden or locked: such elements cannot be picked, marquee-selected or erased.
bool archLayerBlocks(const ArchDoc& doc, const QString& layerId);

struct ArchHit {
    QString id;
    std::optional<ArchShape> shape; // set when a shape was hit
};

// What a click selects: the topmost shape, else a connector within `pad` (8 screen pixels plus 4
// when pad is 0), else the topmost ink stroke. Hidden and locked elements are passed over.
std::optional<ArchHit> archHitTest(const ArchDocPtr& doc, QPointF w, double pad);
// The topmost connector with a route segment within the tolerance, passing over hidden and locked
// ones.
std::optional<ArchConnector> archConnAt(const ArchDocPtr& doc, QPointF w, double tolerance);
// The topmost shown shape under w; locked shapes count (connectors may attach to them).
std::optional<ArchShape> archShapeAt(const ArchDoc& doc, QPointF w, double pad = 6);

// The ids a marquee selects: shapes, then connectors (by their route box), then ink strokes whose
// box strictly overlaps the rectangle.
QStringList archMarqueeIds(const ArchDocPtr& doc, const QRectF& rect);
// The ids under the eraser at w: ink strokes, then shapes, then connectors.
QStringList archEraseIds(const ArchDocPtr& doc, QPointF w);

// The box of a non-empty point list.
QRectF archPtsBounds(const QList<QPointF>& pts);
// The sum of the distances between consecutive points.
double archPolylineLength(const QList<QPointF>& pts);

// The rectangle of a shape while resize handle 0 .. 7 (clockwise from the top-left corner) is
// dragged to w: at least 24 each way, a circle kept square about its old centre.
QRectF archResizeFrom(const ArchDoc& doc, const ArchShape& shape, int handle, QPointF w);

// Where the end p of a connect stroke attaches to the shape: the nearest border point when p lies
// on or near the border, else where the ray from the centre towards `other` leaves the outline.
QPointF archConnectorAnchor(const ArchShape& shape, QPointF p, QPointF other);

// The coordinates a point of the connector snaps to on one axis, in the order they are tried:
// shown shapes' edges and centres, the routes of the other connectors, its own waypoints, the
// middle of the page.
QList<double> archAlignCandidates(const ArchDocPtr& doc, const ArchConnector& connector, Qt::Orientation axis);

struct ArchConnSnap {
    std::optional<double> guideX;
    std::optional<double> guideY;
    QPointF point;
};

// A dragged point of the connector snapped to the nearest candidate strictly within the tolerance
// on each axis, else to the grid; onlyX and onlyY restrict it to one axis.
ArchConnSnap archSnapConnCoord(const ArchDocPtr& doc, const ArchConnector& connector, QPointF w,
    double tolerance, bool onlyX = false, bool onlyY = false);

} // namespace kvq
