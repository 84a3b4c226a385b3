/*
 * Paints millimetre rulers from a pan, a zoom and colour tokens. RulerPainter does the drawing:
 * rulerNiceStep picks the major step, axisTicks turns it into pixel positions for each axis, and
 * the ticks and labels go on top of the filled bands. CanvasRulers holds the current view and
 * paints through KeptRulers, which draws into an image when the painter, size or pixel ratio has
 * changed and otherwise only copies from it. That check uses RulerPainter's equality, so a value
 * that alters the picture has to be one of its members.
 */
#include "ui/canvas_rulers.h"

#include "render/paint_kit.h"
#include "text/number_format.h"
#include "render/row_bands.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <array>
#include <cmath>

namespace kvq {

namespace {

constexpr double band = RulerPainter::band;
// More ticks than any screen holds: a pan or zoom far out of range draws nothing rather than hang.
constexpr double maxTicks = 10000;

// Text with its top left corner at the point.
void textAt(QPainter& p, const QString& text, QPointF topLeft, Argb color, double size)
{
    const QFont font = painterFont({ size, 400 }, p.device());
    p.setFont(font);
    p.setPen(QColor::fromRgba(color));
    // drawText takes the baseline, so the ascent is added to get there from the top edge.
    p.drawText(QPointF(topLeft.x(), topLeft.y() + QFontMetricsF(font, p.device()).ascent()), text);
}

// Text turned a quarter turn counter-clockwise about its top left corner, reading upwards.
void rotatedText(QPainter& p, const QString& text, QPointF origin, Argb color, double size)
{
    p.save();
    p.translate(origin);
    // After the turn, local x runs up the screen and local y to the right, so the text's height
    // extends to the right of the origin.
    p.rotate(-90);
    textAt(p, text, { 0, 0 }, color, size);
    p.restore();
}

// The values of one axis whose ticks fall on the canvas, and where each lands.
struct AxisTicks {
    // The three lists run in parallel: entry i of each belongs to one major tick. Values are
    // millimetres; at and minors are canvas pixels.
    QList<double> values;
    QList<double> at;
    QList<QList<double>> minors;
};

// Walks whole multiples of the step from just before pixel 0 to past the far edge and keeps those
// on the canvas. With pan 50, zoom 2, step 50 and length 400, first is -1 and count is 5: the
// values -50 to 200 land at -50, 50, 150, 250, 350 and 450, and the first and last are dropped.
AxisTicks axisTicks(double pan, double zoom, double step, double length)
{
    AxisTicks out;
    const double first = std::floor((-pan / zoom) / step);
    const double end = (length - pan) / zoom + step / 2;
    const double count = std::floor(end / step - first);
    // The count test is written so that NaN fails it too. Below 1e15 a double still holds each
    // whole number exactly, so first + i moves on by one every time.
    if (!std::isfinite(first) || std::abs(first) > 1e15 || !(count >= 0 && count <= maxTicks))
        return out;
    for (int i = 0; i <= static_cast<int>(count); ++i) {
        const double v = (first + i) * step;
        const double x = v * zoom + pan;
        // The half pixel keeps a tick that rounding puts just outside the band's edge or the
        // canvas.
        if (x < band - 0.5 || x > length + 0.5)
            continue;
        QList<double> minors;
        // Four minor ticks split the step after this major tick into fifths: 20 pixels apart for a
        // step of 50 at zoom 2.
        for (int j = 1; j <= 4; ++j) {
            const double m = x + (j / 5.0) * step * zoom;
            if (m > length)
                break;
            minors.append(m);
        }
        out.values.append(v);
        out.at.append(x);
        out.minors.append(minors);
    }
    return out;
}

} // namespace

// Tries the steps in rising order. At zoom 2 the steps 1, 2, 5, 10 and 20 give at most 40 pixels,
// so 50 with its 100 pixels is taken. Three tries make a decade, so 24 end at 10^8; that cap also
// ends the loop for a zero or negative zoom.
double rulerNiceStep(double zoom)
{
    constexpr std::array<double, 3> mantissas { 1, 2, 5 };
    double step = 1;
    double power = 1;
    int m = 0;
    for (int tried = 0; step * zoom < 56 && tried < 24; ++tried) {
        if (++m == 3) {
            m = 0;
            power *= 10;
        }
        step = mantissas[m] * power;
    }
    return step;
}

QString formatRulerMm(double value)
{
    // Halves round away from zero: 2.5 becomes 3 and -2.5 becomes -3.
    return QString::number(clampedInt64Part(std::round(value)));
}

// The tokens are copied, so a painter kept for comparison does not depend on the caller's object.
RulerPainter::RulerPainter(double panX, double panY, double zoom, const Tokens& tokens, bool unitMark)
    : _panX(panX)
    , _panY(panY)
    , _zoom(zoom)
    , _tokens(tokens)
    , _unitMark(unitMark)
{
}

void RulerPainter::paint(QPainter& p, QSizeF size) const
{
    const double w = size.width();
    const double h = size.height();
    // Written as a negation so that a NaN zoom is turned away as well.
    if (!(_zoom > 0.0001) || w < 4 || h < 4)
        return;
    // The far bands appear only when the canvas is larger than two bands, 44 pixels. bands() must
    // use the same conditions, or KeptRulers would leave out a band painted here.
    const bool bottom = h > 2 * band;
    const bool right = w > 2 * band;
    const Tokens& t = _tokens;
    p.save();
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);

    // The bands and their edges in bands of rows: the translucent fill of a band as tall as the
    // canvas is a blend of a run for each row, which the raster engine hands to its thread pool.
    inRowBands(p, QRectF(0, 0, w, h), [&] {
        const QColor soft = colorAt(t.surfaceAlt, 0.98);
        p.fillRect(QRectF(0, 0, w, band), soft);
        p.fillRect(QRectF(0, 0, band, h), soft);
        if (bottom)
            p.fillRect(QRectF(0, h - band, w, band), soft);
        if (right)
            p.fillRect(QRectF(w - band, 0, band, h), soft);
        // Painted after the top and left bands, which cross in this corner.
        p.fillRect(QRectF(0, 0, band, band), QColor::fromRgba(t.surface));

        const QColor edge = QColor::fromRgba(t.borderStrong);
        strokePath(p, linePath({ 0, band }, { w, band }), edge, 1);
        strokePath(p, linePath({ band, 0 }, { band, h }), edge, 1);
        if (bottom)
            strokePath(p, linePath({ 0, h - band }, { w, h - band }), edge, 1);
        if (right)
            strokePath(p, linePath({ w - band, 0 }, { w - band, h }), edge, 1);
    });

    const double step = rulerNiceStep(_zoom);
    const QColor major = colorAt(t.textDim, 0.75);
    const QColor minor = colorAt(t.textMute, 0.65);
    const AxisTicks across = axisTicks(_panX, _zoom, step, w);
    const AxisTicks down = axisTicks(_panY, _zoom, step, h);
    // One tick set along an edge: `tick` draws a tick at a position between two depths.
    const auto tickSet = [&](const AxisTicks& ticks, auto tick, auto label, double minor0, double minor1,
                             double major0, double major1) {
        for (qsizetype i = 0; i < ticks.values.size(); ++i) {
            for (const double m : ticks.minors[i])
                tick(m, minor0, minor1, minor, 0.7);
            tick(ticks.at[i], major0, major1, major, 1.0);
            label(formatRulerMm(ticks.values[i]), ticks.at[i]);
        }
    };
    // This and horizontal take the position along the edge first and the depths after it, so
    // tickSet can serve both axes.
    const auto vertical = [&](double x, double y0, double y1, const QColor& c, double width) {
        strokePath(p, linePath({ x, y0 }, { x, y1 }), c, width);
    };
    const auto horizontal = [&](double y, double x0, double x1, const QColor& c, double width) {
        strokePath(p, linePath({ x0, y }, { x1, y }), c, width);
    };
    // Ticks grow outwards from the band's inner edge at 22: minor ones reach 17, major ones 13.
    tickSet(
        across, vertical,
        [&](const QString& s, double x) {
            textAt(p, s, { x + 2, 2 }, t.textDim, 10.5);
        },
        17, band, 13, band);
    tickSet(
        down, horizontal,
        [&](const QString& s, double y) {
            rotatedText(p, s, { 2, y - 2 }, t.textDim, 8.5);
        },
        17, band, 13, band);
    // The inner edge is now h - band, so the depths are mirrored: minor ticks still take 5 pixels
    // and major ones 9.
    if (bottom)
        tickSet(
            across, vertical,
            [&](const QString& s, double x) {
                textAt(p, s, { x + 2, h - 19 }, t.textMute, 10);
            },
            h - band, h - 17, h - band, h - 13);
    if (right)
        tickSet(
            down, horizontal,
            [&](const QString& s, double y) {
                rotatedText(p, s, { w - 11, y - 2 }, t.textDim, 8.5);
            },
            w - band, w - 17, w - band, w - 13);
    if (_unitMark)
        textAt(p, QStringLiteral("mm"), { 4, 5 }, t.textMute, 10.5);
    p.restore();
}

CanvasRulers::CanvasRulers(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Qt then does not fill the widget's background, and the canvas stays visible between the
    // bands.
    setAttribute(Qt::WA_NoSystemBackground);
}

void CanvasRulers::setView(double panX, double panY, double zoom, const Tokens& tokens)
{
    if (panX == _panX && panY == _panY && zoom == _zoom && tokens == _tokens)
        return;
    _panX = panX;
    _panY = panY;
    _zoom = zoom;
    _tokens = tokens;
    update();
}

void CanvasRulers::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    _kept.paint(p, RulerPainter(_panX, _panY, _zoom, _tokens), size(), event->region());
}

// The union has no overlapping rectangles, so a corner shared by two bands is copied once;
// blending it twice would make its translucent pixels denser. A 300 by 40 canvas gets no bottom
// band but does get a right one.
QRegion RulerPainter::bands(QSize size)
{
    const int w = size.width();
    const int h = size.height();
    const int b = int(band);
    QRegion out = QRegion(0, 0, w, b) + QRegion(0, 0, b, h);
    if (h > 2 * b)
        out += QRegion(0, h - b, w, b);
    if (w > 2 * b)
        out += QRegion(w - b, 0, b, h);
    return out;
}

void KeptRulers::paint(QPainter& p, const RulerPainter& rulers, QSize size, const QRegion& region)
{
    const qreal ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QSize pixels = (QSizeF(size) * ratio).toSize();
    // The pixel ratio counts as well as the size, since moving to another screen can change it
    // while the view stays the same.
    if (!_rulers || !(*_rulers == rulers) || _image.size() != pixels || _image.devicePixelRatio() != ratio) {
        _image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        // An empty size or a failed allocation gives a null image; nothing is drawn then, and
        // _rulers is not updated.
        if (_image.isNull())
            return;
        // Set before the painter opens, so that RulerPainter draws in widget units on the larger
        // image.
        _image.setDevicePixelRatio(ratio);
        // A new QImage holds undefined pixels, and the parts outside the bands are not painted.
        _image.fill(Qt::transparent);
        QPainter on(&_image);
        rulers.paint(on, QSizeF(size));
        _rulers = rulers;
    }
    // Rectangle by rectangle: a copy within one rectangle blends rows directly.
    p.save();
    for (const QRect& r : region& RulerPainter::bands(size)) {
        p.setClipRect(r);
        // The target is in widget units but the source in image pixels: at ratio 1.5 a rectangle
        // at (10, 20) of 100 by 22 is read from (15, 30) at 150 by 33.
        p.drawImage(r.topLeft(), _image,
            QRect((QPointF(r.topLeft()) * ratio).toPoint(), (QSizeF(r.size()) * ratio).toSize()));
    }
    p.restore();
}

} // namespace kvq
