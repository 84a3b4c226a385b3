#pragma once

#include "modules/linkage/domain/linkage_doc.h"
#include "theme/tokens.h"

#include <QColor>
#include <QHash>
#include <QPainterPath>
#include <QPointF>
#include <QPolygonF>
#include <QRect>
#include <QRectF>
#include <QRegion>
#include <QString>
#include <array>
#include <functional>
#include <optional>

class QPainter;

namespace kvq::linkage_draw {

// What every layer of the mechanism painter draws with during one paint, inside the view
// transform: one unit is one document unit, and a width of k screen pixels is px(k) units.
struct LinkagePaintScene {
    QPainter& p;
    const LinkageDoc& doc;
    const Tokens& t;
    const LinkIdSet& selected;
    double z = 1; // the zoom divisor: the zoom, or 1 below 0.03
    QRectF view; // the world area the device shows, with a margin
    QHash<QString, const LinkPoint*> points; // the first point of each id
    // The device pixels the paint can change (its clip); none: all of the device.
    std::optional<QRegion> needed;

    LinkagePaintScene(QPainter& painter, const LinkageDoc& doc, const Tokens& tokens,
        const LinkIdSet& selected, std::optional<QRegion> needed = std::nullopt);

    // Whether a drawing within the world box grown by `pixels` screen pixels can change a needed
    // pixel: elements that cannot are skipped.
    bool shows(const QRectF& world, double pixels) const;
    // How far from its anchor a label of the text reaches, in screen pixels, however it is turned.
    static double labelReach(const QString& text);

    double px(double k) const { return k / z; }
    const LinkPoint* point(const QString& id) const { return points.value(id); }
    bool hidden(const QString& id) const { return doc.isHidden(id); }
    bool isSelected(const QString& id) const { return selected.contains(id); }
    bool light() const { return t.brightness == Brightness::light; }

    // A stored element colour as drawn: in the light theme 34 % of the way to opaque black.
    QColor display(Argb color) const;
    QColor display(Argb color, double alpha) const;
};

// The straight run between two places: unit direction u, its normal n (u turned a quarter
// clockwise on the screen) and its length.
struct LinkSpan {
    QPointF a, b, u, n;
    double length;
};
// Nothing when the places are less than minLength apart or not finite.
std::optional<LinkSpan> linkSpan(QPointF a, QPointF b, double minLength);

// The zoom divisor of a document zoom.
double linkageZoomDivisor(double zoom);
bool isFinitePoint(QPointF p);

// The colour with its alpha channel replaced.
QColor withAlpha(QColor color, double alpha);
QColor tokenColor(Argb color, double alpha = 1);

// Runs `draw`, one fill or one stroke with a pen `penWidth` wide (the painter's units) that reaches
// no farther than the pen beyond `bounds`, so that no blend of it is handed to Qt's thread pool:
// on Qt's raster engine a large one is drawn in a layer (drawInLayer), else directly.
template <typename Draw>
void drawOnThisThread(QPainter& p, const QRectF& bounds, double penWidth, const Draw& draw);
// The device box of such a drawing where it is drawn in a layer; none: drawn directly.
std::optional<QRect> layerBox(const QPainter& p, const QRectF& bounds, double penWidth);
// Makes `fill`, one fill or stroke in the painter's transform that touches no device pixel outside
// `box`, on a transparent picture of the box in the Source mode, whose blends Qt makes at once, and
// draws that picture over the device, a plain blend of rows. Each pixel comes out as the fill drawn
// directly leaves it; the painter's clip applies to the picture.
void drawInLayer(QPainter& p, QRect box, const std::function<void(QPainter&)>& fill);

template <typename Draw>
void drawOnThisThread(QPainter& p, const QRectF& bounds, double penWidth, const Draw& draw)
{
    if (const std::optional<QRect> box = layerBox(p, bounds, penWidth))
        drawInLayer(p, *box, draw);
    else
        draw(p);
}

// Drawing pieces; widths are in the units of the painter at the call. On Qt's raster engine a
// large piece is drawn so that no blend of it is handed to Qt's thread pool (in bands of rows, or
// on a picture of its own), each pixel as Qt draws the piece, or for a line within a few levels
// along its edges.
void strokeLine(
    QPainter& p, QPointF a, QPointF b, const QColor& color, double width, Qt::PenCapStyle cap = Qt::FlatCap);
// The same, leaving out what lies outside the pixels the scene needs.
void strokeLine(const LinkagePaintScene& s, QPointF a, QPointF b, const QColor& color, double width,
    Qt::PenCapStyle cap = Qt::FlatCap);
void strokePath(QPainter& p, const QPainterPath& path, const QColor& color, double width,
    Qt::PenCapStyle cap = Qt::FlatCap);
void strokePath(QPainter& p, const QPainterPath& path, const QPen& pen);
// Round-capped and round-joined.
void strokePolyline(QPainter& p, const QPolygonF& line, const QColor& color, double width);
void fillPath(QPainter& p, const QPainterPath& path, const QColor& color);
void fillCircle(QPainter& p, QPointF center, double radius, const QColor& color);
void strokeCircle(QPainter& p, QPointF center, double radius, const QColor& color, double width);
QPainterPath polygonPath(std::initializer_list<QPointF> corners);
QPainterPath linePath(QPointF a, QPointF b);
// The open arc of the circle from the angle start sweeping by sweep (radians, growing
// clockwise on the screen as the world's angles do).
QPainterPath arcPath(QPointF center, double radius, double start, double sweep);

// Runs `draw` with the painter's units set to device pixels where the view only scales alike
// along both axes, handing it the map from world units to device pixels and the device pixels
// per world unit; elsewhere in the painter's units, with the identity and 1. Qt flattens the
// curves of caps, joins and arcs drawn through a scaling several times finer than it needs to, at
// several times the cost.
void inDevicePixels(QPainter& p, const std::function<void(const QTransform& toDevice, double scale)>& draw);

// The symbols drawn from kept pictures.
enum class KeptSymbol { joint, selectedJoint, frame };

// Draws what `draw` paints about the world point `at` (the painter's origin there, in world
// units) from a kept picture of it placed to within an eighth of a device pixel, where the view
// only scales: a moving symbol at a high zoom then costs a copy instead of the raster engine's
// curves. The symbol and its colours tell all the drawing depends on besides the view's scale and
// zoom divisor; it reaches no farther than `reach` world units from the point.
void drawKept(const LinkagePaintScene& s, QPointF at, KeptSymbol symbol, std::array<QRgb, 3> colors,
    double reach, const std::function<void(QPainter&)>& draw);

// A label centred on its anchor, 12 px, turned by angle (radians) and never upside down.
void drawLinkageLabel(
    const LinkagePaintScene& s, const QString& text, QPointF at, const QColor& color, double angle = 0);
// The text box of a dimension: 12 px semibold on a rounded canvas-coloured plate.
void drawDimensionText(const LinkagePaintScene& s, const QString& text, QPointF at, const QColor& color);
// Dashes from a towards b, dash units long with gap units between, the first at a and the last
// cut at b; nothing when a and b are less than 1 apart.
void dashLine(const LinkagePaintScene& s, QPointF a, QPointF b, const QColor& color, double width,
    double dash = 7, double gap = 5, Qt::PenCapStyle cap = Qt::FlatCap);
// A filled head 8 units long and 8 wide with its tip at b, pointing from a; nothing when a and b
// are less than 1 apart.
void drawArrow(QPainter& p, QPointF a, QPointF b, const QColor& color);

} // namespace kvq::linkage_draw
