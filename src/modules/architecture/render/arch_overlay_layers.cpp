#include "modules/architecture/render/arch_paint_scene.h"
#include "text/number_format.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace kvq::arch_draw {

namespace {

// The box an element adds to the group frame of a selection.
struct GroupBox {
    std::optional<QRectF> box;

    void add(const QRectF& r) { box = box ? box->united(r) : r; }
};

void handleRect(const ArchScene& s, const QRectF& square)
{
    QPainterPath path;
    path.addRect(square);
    fillPath(s.p, path, QColor::fromRgba(s.t.surface));
    strokePath(s.p, path, QColor::fromRgba(s.t.accent), s.px(1.3));
}

void handleDot(const ArchScene& s, QPointF at)
{
    const QPainterPath dot = circlePath(at, s.px(4));
    fillPath(s.p, dot, QColor::fromRgba(s.t.surface));
    strokePath(s.p, dot, QColor::fromRgba(s.t.accent), s.px(1.3));
}

void dashedOutline(const ArchScene& s, const QRectF& r)
{
    dashPath(s.p, roundedRect(r, 4), QColor::fromRgba(s.t.accent), s.px(1.3));
}

void selectShape(const ArchScene& s, const ArchShape& stored, GroupBox& group)
{
    const ArchShape shape = s.painter.preview(stored);
    const bool pointed = shape.type == ArchShapeType::line || shape.type == ArchShapeType::polyline
        || shape.type == ArchShapeType::curve;
    if (!pointed) {
        const QRectF grown = shape.rect.adjusted(-4, -4, 4, 4);
        dashedOutline(s, grown);
        for (const QRectF& square : archHandleRects(shape.rect, s.doc.zoom))
            handleRect(s, square);
        group.add(grown);
        return;
    }
    if (shape.type == ArchShapeType::line && shape.a && shape.b) {
        handleDot(s, *shape.a);
        handleDot(s, *shape.b);
    } else {
        for (const QPointF& at : shape.pts)
            handleDot(s, at);
    }
    group.add(shape.bounds());
}

// Dots on every point of the route; its box runs from end to end, with a margin of 6 only when it
// opens the group box.
void selectConnector(const ArchScene& s, qsizetype index, GroupBox& group)
{
    const ArchConnGeometry g = s.route(index);
    for (const QPointF& at : g.points)
        handleDot(s, at);
    const QRectF box = QRectF(g.points.first(), g.points.last()).normalized();
    if (group.box)
        group.add(box);
    else
        group.box = box.adjusted(-6, -6, 6, 6);
}

void selectStroke(const ArchScene& s, const ArchStroke& stroke, GroupBox& group)
{
    const QRectF grown = stroke.bounds().adjusted(-5, -5, 5, 5);
    dashedOutline(s, grown);
    group.add(grown);
}

} // namespace

void drawSelection(const ArchScene& s)
{
    const QStringList& ids = s.o.selectedIds;
    if (ids.isEmpty())
        return;
    GroupBox group;
    for (const QString& id : ids) {
        if (const ArchShape* shape = s.doc.shapeById(id)) {
            if (s.doc.isLayerVisible(shape->layerId))
                selectShape(s, *shape, group);
        } else if (const ArchConnector* stored = s.doc.connectorById(id)) {
            const qsizetype index = stored - s.doc.connectors.constData();
            if (s.doc.isLayerVisible(s.connector(index).layerId))
                selectConnector(s, index, group);
        } else if (const ArchStroke* stroke = s.doc.strokeById(id)) {
            if (s.doc.isLayerVisible(stroke->layerId))
                selectStroke(s, *stroke, group);
        }
    }
    if (ids.size() > 1 && group.box)
        dashPath(s.p, roundedRect(group.box->adjusted(-8, -8, 8, 8), 6), colorAt(s.t.accent, 0.6), s.px(1.2));
}

namespace {

constexpr double band = 18;
constexpr double tickLength = 5;
// Far more ticks than any screen holds: a pan far out of range draws none rather than hang.
constexpr double maxTicks = 10000;

const TextStyle rulerText { 9.5, 400 };

// Fills the rectangle a band of at most 32 device rows at a time, the bands meeting on whole
// device rows: the raster engine hands a fill of many rows in a colour that is not opaque to its
// thread pool.
void fillInBands(QPainter& p, const QRectF& r, const QColor& color)
{
    const QTransform t = p.deviceTransform();
    if (t.type() > QTransform::TxScale || !(t.m22() > 0)) {
        p.fillRect(r, color);
        return;
    }
    constexpr double rows = 32;
    for (double top = r.top(); top < r.bottom();) {
        const double boundary = (std::floor(t.map(QPointF(0, top)).y() / rows) + 1) * rows;
        double next = std::min(r.bottom(), (boundary - t.dy()) / t.m22());
        if (!(next > top))
            next = std::min(r.bottom(), top + rows / t.m22());
        p.fillRect(QRectF(r.left(), top, r.width(), next - top), color);
        top = next;
    }
}

// The first of 1, 2, 5 and 10 times the power of ten below v that is at least v.
double niceStep(double v)
{
    const double p = std::pow(10.0, std::floor(std::log10(v)));
    for (const double m : { 1.0, 2.0, 5.0 })
        if (m * p >= v)
            return m * p;
    return 10 * p;
}

QString rulerNumber(double value)
{
    const double whole = std::round(value);
    return std::abs(value - whole) < 0.05 ? formatFixed(whole, 0) : formatFixed(value, 1);
}

// The world values of one axis from the first step at or before the canvas edge to its far end,
// each with its screen position; none when the view cannot be walked.
QList<std::pair<double, double>> rulerTicks(double pan, double z, double step, double length)
{
    QList<std::pair<double, double>> out;
    const double first = std::floor((-pan / z) / step);
    const double count = std::floor(((length - pan) / z) / step - first);
    if (!std::isfinite(first) || !(count >= 0 && count <= maxTicks))
        return out;
    for (int i = 0; i <= int(count); ++i) {
        const double v = (first + i) * step;
        out.append({ v, v * z + pan });
    }
    return out;
}

} // namespace

void drawRulers(const ArchScene& s)
{
    if (!s.o.showRulers)
        return;
    QPainter& p = s.p;
    const double w = s.size.width();
    const double h = s.size.height();
    const double z = s.z;
    const ArchDoc& d = s.doc;
    const QColor bandFill = colorAt(s.t.surface, 0.96);
    p.fillRect(QRectF(0, 0, w, band), bandFill);
    p.fillRect(QRectF(0, h - band, w, band), bandFill);
    fillInBands(p, QRectF(0, 0, band, h), bandFill);
    fillInBands(p, QRectF(w - band, 0, band, h), bandFill);

    const QColor tick = QColor::fromRgba(s.t.textMute);
    const QColor number = QColor::fromRgba(s.t.textDim);
    const FontMeasurer measure(p.device());
    const double lineHeight = textLineHeight(rulerText, p.device());
    const double minGap = measure.width(QStringLiteral("0000"), rulerText) + 12;
    const double step = niceStep(100 / z);
    const auto tickLine = [&](QPointF a, QPointF b) { strokePath(p, linePath(a, b), tick, 1); };
    // Text with its top-left corner at the point.
    const auto textAt = [&](const QString& text, QPointF topLeft) {
        drawTextLine(p, text, topLeft + QPointF(0, lineHeight / 2), number, rulerText);
    };

    std::optional<double> last;
    for (const auto& [x, sx] : rulerTicks(d.panX, z, step, w)) {
        tickLine({ sx, band - tickLength }, { sx, band });
        tickLine({ sx, h - band }, { sx, h - band + tickLength });
        if (last && sx < *last + minGap)
            continue;
        const QString text = rulerNumber(x);
        const double tw = measure.width(text, rulerText);
        // A canvas too narrow for the clamp keeps the numbers at its left end.
        const double left = std::max(20.0, std::min(sx - tw / 2, w - band - tw - 2));
        textAt(text, { left, 3 });
        textAt(text, { left, h - band + 3 });
        last = sx;
    }
    last.reset();
    for (const auto& [y, sy] : rulerTicks(d.panY, z, step, h)) {
        tickLine({ band - tickLength, sy }, { band, sy });
        tickLine({ w - band, sy }, { w - band + tickLength, sy });
        if (last && sy < *last + minGap)
            continue;
        const QString text = rulerNumber(y);
        for (const double x : { band / 2, w - band / 2 }) {
            p.save();
            p.translate(x, sy);
            p.rotate(-90);
            drawTextLine(p, text, { 0, 0 }, number, rulerText, TextAlign::center);
            p.restore();
        }
        last = sy;
    }
    textAt(QStringLiteral("mm"), { 3, 4 });

    if (s.o.cursorWorld) {
        const QColor accent = QColor::fromRgba(s.t.accent);
        const double cx = s.o.cursorWorld->x() * z + d.panX;
        const double cy = s.o.cursorWorld->y() * z + d.panY;
        for (const QPainterPath& mark :
            { linePath({ cx, 0 }, { cx, band }), linePath({ cx, h - band }, { cx, h }),
                linePath({ 0, cy }, { band, cy }), linePath({ w - band, cy }, { w, cy }) })
            strokePath(p, mark, accent, 1.2);
    }
    const QColor border = QColor::fromRgba(s.t.borderStrong);
    for (const QPainterPath& edge :
        { linePath({ 0, band }, { w, band }), linePath({ 0, h - band }, { w, h - band }),
            linePath({ band, 0 }, { band, h }), linePath({ w - band, 0 }, { w - band, h }) })
        strokePath(p, edge, border, 1);
}

} // namespace kvq::arch_draw
