#pragma once

#include "theme/tokens.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QPolygonF>
#include <QRect>
#include <QRectF>
#include <QRegion>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTransform>
#include <array>
#include <functional>
#include <optional>
#include <span>

class QPainter;
class QPaintDevice;
class QPen;

namespace kvq {

// Drawing pieces shared by the painters of every module.

struct TextStyle {
    double size = 10; // logical pixels
    int weight = 400; // CSS weight
};

// A font of the painters at a size in logical pixels, fractions kept, for the device
// the text is measured and drawn on (nullptr: the screen's default resolution).
QFont painterFont(TextStyle style, const QPaintDevice* device);

// Widths of one-line texts. The placement rules take it as an argument so that they can be
// checked without fonts.
class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;
    virtual double width(const QString& text, TextStyle style) const = 0;
};

class FontMeasurer final : public TextMeasurer {
public:
    explicit FontMeasurer(const QPaintDevice* device)
        : _device(device)
    {
    }
    double width(const QString& text, TextStyle style) const override;

private:
    const QPaintDevice* _device;
};

// The resolution texts are measured at on the painter's device, the key of what depends on it.
int textDpi(const QPainter& painter);
int textDpi(const QPaintDevice& device);

// The part of the plane that can reach the painter's device, in the painter's coordinates: the
// device, within the clip when there is one. Empty when the transform is not finite or cannot be
// inverted, so that nothing is drawn then.
QRectF paintedArea(const QPainter& painter);

// The colour with its alpha replaced by the opacity.
QColor colorAt(Argb color, double opacity = 1.0);
// The opaque colour the colour gives over the background.
QColor colorOver(const QColor& color, const QColor& background);

enum class TextAlign { left, center, right };

// One line of text: its left edge at at.x, centred on it or ending there, its line box centred
// on at.y. A positive maxWidth cuts the text with "…"; with a maxWidth of 4 or less nothing is
// drawn.
void drawTextLine(QPainter& painter, const QString& text, QPointF at, const QColor& color, TextStyle style,
    TextAlign align = TextAlign::left, double maxWidth = 0);

// A line drawTextLine is to draw: its text, style and width limit.
struct LineToShape {
    QString text;
    TextStyle style;
    double maxWidth = 0;
};

// Shapes the lines on threads of Qt's pool, as drawTextLine shapes them on the device, and returns
// at once: a frame drawn afterwards on any thread finds them shaped. A new document's texts are
// shaped while the frame that draws them is still being prepared, not in the bands of that frame.
void shapeOnPool(QList<LineToShape> lines, const QImage& device);

// The height of one line of text in the style.
double textLineHeight(TextStyle style, const QPaintDevice* device);

// The text cut with "…" to the width.
QString elideText(const QString& text, TextStyle style, const QPaintDevice* device, double maxWidth);

// Text wrapped at a width over at most maxLines lines, the last one cut with "…" when the text
// does not fit.
struct WrappedText {
    QStringList lines;
    double lineHeight = 0;
    double height() const { return lineHeight * lines.size(); }
};
WrappedText wrapText(
    const QString& text, TextStyle style, const QPaintDevice* device, double width, int maxLines);
void drawWrapped(
    QPainter& painter, const WrappedText& text, QPointF topLeft, const QColor& color, TextStyle style);

// The pieces of each contour of the path: dash long, then gap, from each contour's start. With
// `visible`, only the dashes that reach that rectangle, each where the whole walk puts it.
QPainterPath dashedPath(
    const QPainterPath& path, double dash, double gap, const std::optional<QRectF>& visible = std::nullopt);
// The parts of the polyline inside the rectangle, as open contours cut at its edges.
QPainterPath visiblePolyline(const QList<QPointF>& points, const QRectF& visible);
void strokeDashed(QPainter& painter, const QPainterPath& path, double dash, double gap, const QColor& color,
    double width, Qt::PenCapStyle cap = Qt::FlatCap);

// A triangle with its point at tip, its base centred `back` behind it along dir and halfWidth to
// each side; empty when dir is shorter than 0.001.
QPolygonF arrowHead(QPointF tip, QPointF dir, double back, double halfWidth);

// An open polyline of horizontal and vertical pieces, `width` wide with round ends, drawn as
// pixel-aligned rectangles in an opaque colour while the painter only moves and scales: a
// hair-thin anti-aliased stroke costs many times more. Other polylines are stroked as paths.
// `color` is the stroke's colour over `background`.
void drawOrthogonalLine(QPainter& painter, std::span<const QPointF> points, double width, const QColor& color,
    const QColor& background);

// The runs of the path's pieces (lines and curves as they are) whose control points come within
// the area, each run starting where the piece before it ends. Stroked, it covers within the area
// what the whole path covers there, as long as the area holds the stroke's reach beyond what is
// drawn: a wide stroke drawn within a small clip strokes only the pieces near it.
// A positive `stub` is for a line the raster engine walks piece by piece (a cosmetic pen, drawn
// anti-aliased): where a run is cut off from the rest of its contour, a stand-in piece that long
// begins or ends it and takes the end drawn there, which moves a whole piece by half a pixel of
// its slope. Each piece near the area is then walked as in the whole path, and the stand-ins
// reach two device pixels from where the run is cut off when `stub` is a device pixel long.
// A path with a closed contour is then given whole.
QPainterPath piecesNear(const QPainterPath& path, const QRectF& area, double stub = 0);

// Strokes the path with `pen`, a cosmetic pen drawn anti-aliased, only where it can reach `area`
// (in the painter's coordinates, holding the line's reach beyond what is drawn): there the pixels
// are those of the whole path. The raster engine walks a curve whole however little of it is
// seen; here each curve is first cut into the straight pieces the engine walks it as, and only
// the pieces near the area are drawn (see piecesNear).
void strokeHairlineNear(QPainter& painter, const QPainterPath& path, const QPen& pen, const QRectF& area);

// While it lives, only the rows from `top` to before `bottom` of the device are read of what this
// thread draws on it (a band of a picture drawn on an image of all of it): a drawing may leave out
// what cannot reach them.
class RowsRead {
public:
    RowsRead(const QPaintDevice* device, int top, int bottom);
    ~RowsRead();
    RowsRead(const RowsRead&) = delete;
    RowsRead& operator=(const RowsRead&) = delete;

private:
    const QPaintDevice* _device;
    int _top;
    int _bottom;
    const RowsRead* _outer;
    friend std::optional<QRectF> readArea(const QPainter& painter, double margin);
    friend void drawOnRowsRead(QPainter& painter, const std::function<void(QPainter&)>& draw);
};

// The bounds of the part of the painter's device that is read (see RowsRead) grown by `margin`
// device pixels, in the painter's coordinates; nothing when all of it is read, or when the painter
// does not only move and scale.
std::optional<QRectF> readArea(const QPainter& painter, double margin);

// An image on the memory of the rows [top, bottom) of `image`, whose pixels lie at `bits`; texts
// drawn on it measure as on `image`.
QImage imageOfRows(uchar* bits, const QImage& image, int top, int bottom);

// Draws what `draw` paints with the painter's transform and hints, on an image over the rows of
// its device that are read (see RowsRead): the raster engine then makes the edges of a fill only
// there, where a tall fill would be made whole in each band it crosses and mostly thrown away.
// Fills and strokes at least two device pixels wide leave the very pixels there that they leave
// drawn on the whole device. A thinner stroke must not be drawn so: the engine walks it as a line
// and cuts it at the device's edges, which moves its pixels. Where the rows are not known, or the
// painter composes, fades or clips within them, `draw` paints with the painter itself.
void drawOnRowsRead(QPainter& painter, const std::function<void(QPainter&)>& draw);

// Every contour of the path as an open polyline of horizontal and vertical pieces, `width` wide,
// filled as rectangles on whole pixels while the painter only moves and scales; ends and corners
// reach half a width beyond the points. Each pixel of a contour is covered once, so a translucent
// colour reads as one stroke. Otherwise, and for lines less than a device pixel wide, the path is
// stroked with round ends and joins.
void fillOrthogonalPath(QPainter& painter, const QPainterPath& path, double width, const QColor& color);

// What a kept stamp shows: a text and the numbers its drawing depends on besides its place.
struct StampLook {
    QString text;
    std::array<double, 8> numbers {};
    bool operator==(const StampLook&) const = default;
};

// Draws what `draw` paints inside the box, grown by the margin for its anti-aliased edges, from a
// kept image of it, kept once for every thread. `draw` is given where the box's top left corner
// lies on its painter and draws from there, from that point and the look alone: every drawing of
// a look then leaves the very same image, whichever of them (and whichever thread) makes it. The
// look must hold everything the drawing depends on but the box's place. While the painter only
// moves and scales, the image is copied onto whole device pixels with the drawing within an eighth
// of a pixel of its place; while it turns, the image is drawn upright at the device scale and
// turned. Anything else is drawn directly.
using StampDraw = std::function<void(QPainter&, QPointF)>;
void drawStamped(
    QPainter& painter, const StampLook& look, const QRectF& box, double margin, const StampDraw& draw);
// Drops the stamps kept for every thread: each is drawn again on its next use.
void dropKeptStamps();
// An arrow head with its tip at `tip`, `back` long and 2 `halfWidth` wide, drawn as a stamp of
// the look.
void drawStampedHead(QPainter& painter, const StampLook& look, QPointF tip, QPointF dir, double back,
    double halfWidth, const QColor& color);

// The painter's device transform split for drawings kept as device images: an image drawn under
// `local` is copied `whole` device pixels further, without changing a pixel.
struct DevicePlacement {
    QTransform local; // the device transform less its whole pixels of offset
    QPointF whole;
    QRectF reached; // the device pixels the painter reaches (device and clip), less `whole`
    QTransform world; // the painter's
    QTransform toDevice; // from the painter's world to its device (a pixel ratio)

    // Copies the image, or a part of it, with its top left corner on that pixel (less `whole`).
    void copy(QPainter& painter, QPoint at, const QImage& image, const QRect& part = {}) const;
};
// Nothing when the painter's drawing cannot be kept so: no device, a transform that projects or
// is not finite, or a device reached from the world other than by scaling.
std::optional<DevicePlacement> devicePlacement(const QPainter& painter);

// A transparent image to draw on, its texts measured at that resolution (none: the default).
QImage clearImage(QSize size, int dpi);
// Device pixels of a widget as its own (logical) pixels, each rectangle grown to whole ones.
QRegion logicalRegion(const QRegion& pixels, qreal ratio);

void fillPath(QPainter& painter, const QPainterPath& path, const QColor& color);
void fillPolygon(QPainter& painter, const QPolygonF& polygon, const QColor& color);
void strokePath(QPainter& painter, const QPainterPath& path, const QColor& color, double width,
    Qt::PenCapStyle cap = Qt::FlatCap, Qt::PenJoinStyle join = Qt::MiterJoin);
QPainterPath roundedRect(const QRectF& rect, double radius);
QPainterPath linePath(QPointF a, QPointF b);
QPainterPath circlePath(QPointF center, double radius);

// The drag handle of a selected action: a disc with a white ring.
void drawHandle(QPainter& painter, QPointF at, const QColor& fill);

// The box of a dependency chip around its text, drawn rounded in the chip background with an
// outline and the text in the chip's colour.
void drawChip(QPainter& painter, const QRectF& box, const QString& text, const QColor& color,
    const QColor& fill, TextStyle style, TextAlign align);

// Filled discs of one radius and colour at every crossing of the columns xs and the rows ys
// (screen positions). Thousands of grid dots filled as shapes cost far more than a frame: one
// disc image is drawn for each quarter-pixel offset, one strip of a row's discs is stamped from
// them for each offset a row needs, and the rows are stamped from the strips. Every disc lands
// within an eighth of a device pixel of its place; stamps must not overlap, so the
// discs lie at least 2 x ceil(radius) + 3 device pixels apart.
void stampDiscLattice(
    QPainter& painter, const QList<double>& xs, const QList<double>& ys, double radius, const QColor& color);

// The screen columns and rows of a dot grid on the world multiples of `step`, doubled until the
// dots lie at least minPixels apart, over a canvas of the size whose world origin lies at pan.
// Empty for a zoom, pan or step that is no finite positive number, and past 20000 dots a side.
struct GridLattice {
    double step = 0; // world units between dots
    QList<double> xs;
    QList<double> ys;
};
GridLattice gridLattice(double zoom, QPointF pan, double step, double minPixels, QSizeF size);

} // namespace kvq
