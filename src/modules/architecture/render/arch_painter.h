#pragma once

#include "modules/architecture/domain/arch_models.h"
#include "theme/tokens.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>

class QPainter;

namespace kvq {

// An ink-to-shape conversion the editor animates: the ink fades out while the shape fades in.
struct ArchConversion {
    QList<QList<QPointF>> ink; // the recognised strokes
    ArchShape shape;
    double startMs = 0; // on the clock of ArchPaintOptions::nowMs
    bool flag = false; // the editor's own
    QStringList removeIds; // the ink strokes it replaces
};

// Everything the architecture canvas draws over the document while the user works on it. The PNG
// export passes none of it.
struct ArchPaintOptions {
    QStringList selectedIds; // shapes, connectors and ink strokes, in selection order
    QList<ArchConversion> conversions;
    double nowMs = 0;
    std::optional<QList<QPointF>> draft; // the pen stroke being drawn
    Argb penColor = 0xFF4CC9F0;
    std::optional<QHash<QString, QPointF>> moveDeltas; // shapes being moved and their offsets
    std::optional<QString> resizeId;
    std::optional<QRectF> resizeRect;
    std::optional<QRectF> marquee; // world rectangle
    std::optional<ArchShape> previewShape; // an edited copy of a stored shape, same id
    std::optional<ArchConnector> previewConnector; // an edited copy of a stored connector, same id
    QList<double> guideXs; // world x of vertical snap guides
    QList<double> guideYs;
    std::optional<QPointF> cursorWorld; // marked on the rulers
    bool showRulers = true;
};

// Screen sizes that must look alike at every zoom divide by this: the zoom, or 1 below 0.05 or
// when it is no number.
double archEffectiveZoom(double zoom);

// The 8 resize handle squares of a shape rectangle, 8 screen pixels a side, clockwise from the
// top-left corner: corners and edge middles alternate. The canvas hit-tests the same squares.
QList<QRectF> archHandleRects(const QRectF& rect, double zoom);

// Draws one frame of the architecture canvas: grid, page frame, connectors, shapes, ink,
// conversions, selection, guides, marquee, pen stroke and rulers. The document and overlays are
// read, never changed.
class ArchPainter {
public:
    ArchPainter(ArchDocPtr doc, Tokens palette, ArchPaintOptions options = {});

    void paint(QPainter& painter, QSizeF size) const;
    // The canvas repaints on every rebuild.
    bool shouldRepaint(const ArchPainter&) const { return true; }

    // The shape drawn in this frame: the preview, moved or resized copy, else the stored one.
    ArchShape preview(const ArchShape& shape) const;

private:
    ArchDocPtr _doc;
    Tokens _t;
    ArchPaintOptions _o;
};

} // namespace kvq
