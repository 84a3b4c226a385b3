#pragma once

#include "modules/architecture/domain/arch_connectors.h"
#include "modules/architecture/render/arch_painter.h"
#include "render/paint_kit.h"

#include <QColor>
#include <QPainterPath>
#include <optional>

class QPainter;

namespace kvq::arch_draw {

// What the layers of one frame draw from. World layers draw inside the view transform.
struct ArchScene {
    QPainter& p;
    const ArchDoc& doc;
    const Tokens& t;
    const ArchPaintOptions& o;
    const ArchPainter& painter;
    QSizeF size;
    double z; // effective zoom
    // Of the connectors as drawn: with the shape previews and the edited copy.
    const QList<ArchConnGeometry>& routes;

    // The connector drawn in place of the stored one: its edited copy, else itself.
    const ArchConnector& connector(qsizetype index) const;
    // Its geometry.
    const ArchConnGeometry& route(qsizetype index) const { return routes[index]; }

    // A size meant to look the same on screen at every zoom.
    double px(double pixels) const { return pixels / z; }
    // The same frame drawn with another painter.
    ArchScene on(QPainter& other) const { return { other, doc, t, o, painter, size, z, routes }; }
};

// Strokes the path, a line at most a device pixel wide (or of no width: one pixel) as the fill of
// its outline: the raster engine steps through such lines pixel by pixel from where they enter
// the clip, so that a part drawn again within a small clip would differ from the whole.
void strokeOutline(QPainter& p, const QPainterPath& path, const QColor& color, double width,
    Qt::PenCapStyle cap = Qt::FlatCap, Qt::PenJoinStyle join = Qt::MiterJoin);

// Dashes of 8 and gaps of 6, restarting on every contour of the path.
void dashPath(QPainter& p, const QPainterPath& path, const QColor& color, double width,
    Qt::PenCapStyle cap = Qt::FlatCap);

// The filled triangle 11 long and 11 wide pointing from a to b; nothing when they lie closer than 1.
void arrowHeadAt(QPainter& p, QPointF a, QPointF b, const QColor& color);

// A one-line text cut to a width, on a rounded chip centred on a point.
struct ChipLook {
    TextStyle style;
    double maxWidth = 0;
    double padX = 0; // added to the text's width
    double padY = 0; // added to its line height
    QColor fill;
    QColor outline;
    double outlineWidth = 1;
    QColor text;
};
void drawLabelChip(QPainter& p, const QString& text, QPointF center, const ChipLook& look);
// The chip's box, without its outline.
QRectF labelChipRect(const QPaintDevice* device, const QString& text, QPointF center, const ChipLook& look);

// A shape with its label, as the shape layer and the conversions draw it.
void drawShape(const ArchScene& s, const ArchShape& shape);
// A world box that holds everything drawShape puts down for the shape but anti-aliasing. Generous:
// text is measured by its character count.
QRectF shapeReach(const ArchShape& shape);

void drawSelection(const ArchScene& s);
void drawRulers(const ArchScene& s);

} // namespace kvq::arch_draw
