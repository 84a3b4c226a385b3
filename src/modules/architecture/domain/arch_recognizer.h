#pragma once

#include "modules/architecture/domain/arch_models.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <optional>

namespace kvq {

// What a freehand stroke was recognised as. A line fills a, b and arrow (b is the tip); a polyline
// or curve fills pts; a rounded rectangle its corner radius; a triangle its apex direction; a circle
// has a square rect.
struct ArchRecognition {
    ArchShapeType type = ArchShapeType::rect;
    QRectF rect;
    double cornerRadius = 0;
    int direction = 0;
    std::optional<QPointF> a;
    std::optional<QPointF> b;
    bool arrow = false;
    std::optional<QList<QPointF>> pts;

    bool operator==(const ArchRecognition&) const = default;
};

// One pen stroke in world coordinates (y downwards) as a standard shape, or nothing when the ink
// is too small or matches no shape. Pure; never fails.
std::optional<ArchRecognition> recognizeArchStroke(const QList<QPointF>& points);

// Two strokes joined end to end at their nearest ends and recognised as one; one usable stroke is
// recognised alone; more than two give nothing.
std::optional<ArchRecognition> recognizeArchStrokes(const QList<QList<QPointF>>& strokes);

// A box (rectangle or rounded rectangle) and a lid (ellipse or circle) over its top edge, in this
// order, as one cylinder spanning both.
std::optional<ArchRecognition> archCylinderFromRecognitions(
    const ArchRecognition& body, const ArchRecognition& lid);

// The new shape of a recognition drawn in the colour: lines, polylines and curves unfilled and
// 2.4 wide, the rest filled with the colour at alpha 0x26 and 1.8 wide.
ArchShape archShapeFromRecognition(const ArchRecognition& recognition, Argb colour, const QString& id);

} // namespace kvq
