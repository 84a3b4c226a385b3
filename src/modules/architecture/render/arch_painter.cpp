#include "modules/architecture/render/arch_painter.h"

#include "modules/architecture/domain/arch_outlines.h"
#include "modules/architecture/render/arch_paint_scene.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace kvq {

using namespace arch_draw;

namespace {

bool usableView(const ArchDoc& d)
{
    return std::isfinite(d.zoom) && std::isfinite(d.panX) && std::isfinite(d.panY);
}

// Draws into a transparent picture of the device area that `bounds` (painter coordinates) covers,
// with the painter's transform and hints, and lays it over the device at the opacity.
template <typename Draw>
void throughLayer(QPainter& p, const QRectF& bounds, double opacity, const Draw& draw)
{
    const QPaintDevice* device = p.device();
    if (!device)
        return;
    const QTransform transform = p.combinedTransform();
    const QRect area
        = transform.mapRect(bounds).toAlignedRect() & QRect(0, 0, device->width(), device->height());
    if (area.isEmpty())
        return;
    const double dpr = device->devicePixelRatioF();
    QImage layer(area.size() * dpr, QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull())
        return;
    layer.setDevicePixelRatio(dpr);
    layer.fill(Qt::transparent);
    {
        QPainter q(&layer);
        q.setRenderHints(p.renderHints());
        q.setTransform(transform * QTransform::fromTranslate(-area.x(), -area.y()));
        draw(q);
    }
    p.save();
    p.resetTransform();
    p.setOpacity(opacity);
    p.drawImage(area.topLeft(), layer);
    p.restore();
}

void grid(const ArchScene& s)
{
    const ArchDoc& d = s.doc;
    if (!(d.gridSize > 4))
        return;
    const GridLattice lattice = gridLattice(d.zoom, { d.panX, d.panY }, d.gridSize, 9, s.size);
    stampDiscLattice(s.p, lattice.xs, lattice.ys, s.px(1.1) * d.zoom, colorAt(s.t.grid, 0.6));
}

void pageFrame(const ArchScene& s)
{
    QPainterPath frame;
    frame.addRect(kArchPage);
    strokePath(s.p, frame, QColor::fromRgba(s.t.borderStrong), s.px(1));
}

void shapes(const ArchScene& s)
{
    for (const ArchShape& stored : s.doc.shapes)
        if (s.doc.isLayerVisible(stored.layerId))
            drawShape(s, s.painter.preview(stored));
}

void ink(QPainter& p, const QList<QPointF>& points, const QColor& color, double width)
{
    strokePath(p, archSmoothPath(points), color, std::max(width, 0.0), Qt::RoundCap, Qt::RoundJoin);
}

void strokes(const ArchScene& s)
{
    for (const ArchStroke& stroke : s.doc.strokes)
        if (s.doc.isLayerVisible(stroke.layerId))
            ink(s.p, stroke.pts, QColor::fromRgba(stroke.color), stroke.width);
}

// The ink fades out over 280 ms while the recognised shape fades in on a layer of its own.
void conversions(const ArchScene& s)
{
    for (const ArchConversion& c : s.o.conversions) {
        const double raw = (s.o.nowMs - c.startMs) / 280;
        const double t = raw > 0 ? std::min(raw, 1.0) : 0;
        for (const QList<QPointF>& stroke : c.ink)
            ink(s.p, stroke, colorAt(c.shape.stroke, (1 - t) * 0.9), 2.2);
        const double opacity = std::round(t * 255) / 255;
        if (opacity <= 0)
            continue;
        if (opacity >= 1) {
            drawShape(s, c.shape);
            continue;
        }
        throughLayer(s.p, c.shape.bounds().adjusted(-12, -12, 12, 12), opacity, [&](QPainter& q) {
            drawShape({ q, s.doc, s.t, s.o, s.painter, s.size, s.z }, c.shape);
        });
    }
}

void guides(const ArchScene& s)
{
    const ArchDoc& d = s.doc;
    const QColor accent = QColor::fromRgba(s.t.accent);
    const double top = -d.panY / d.zoom;
    const double bottom = (s.size.height() - d.panY) / d.zoom;
    const double left = -d.panX / d.zoom;
    const double right = (s.size.width() - d.panX) / d.zoom;
    for (const double x : s.o.guideXs)
        dashPath(s.p, linePath({ x, top }, { x, bottom }), accent, s.px(1.2));
    for (const double y : s.o.guideYs)
        dashPath(s.p, linePath({ left, y }, { right, y }), accent, s.px(1.2));
}

void marquee(const ArchScene& s)
{
    if (!s.o.marquee)
        return;
    QPainterPath box;
    box.addRect(s.o.marquee->normalized());
    fillPath(s.p, box, colorAt(s.t.accent, 0.1));
    // The outline keeps its screen width at every zoom, the smallest ones too.
    dashPath(s.p, box, QColor::fromRgba(s.t.accent), 1.2 / s.doc.zoom);
}

void penStroke(const ArchScene& s)
{
    if (s.o.draft && s.o.draft->size() >= 2)
        ink(s.p, *s.o.draft, QColor::fromRgba(s.o.penColor), 2.2);
}

} // namespace

namespace arch_draw {

void dashPath(QPainter& p, const QPainterPath& path, const QColor& color, double width, Qt::PenCapStyle cap)
{
    strokeDashed(p, path, 8, 6, color, width, cap);
}

void arrowHeadAt(QPainter& p, QPointF a, QPointF b, const QColor& color)
{
    if (!(QLineF(a, b).length() >= 1))
        return;
    fillPolygon(p, arrowHead(b, b - a, 11, 5.5), color);
}

} // namespace arch_draw

double archEffectiveZoom(double zoom)
{
    return zoom >= 0.05 ? zoom : 1;
}

QList<QRectF> archHandleRects(const QRectF& rect, double zoom)
{
    const double side = 8 / archEffectiveZoom(zoom);
    const double l = rect.left();
    const double r = rect.right();
    const double t = rect.top();
    const double b = rect.bottom();
    const double cx = rect.center().x();
    const double cy = rect.center().y();
    QList<QRectF> out;
    for (const QPointF c : { QPointF(l, t), QPointF(cx, t), QPointF(r, t), QPointF(r, cy), QPointF(r, b),
             QPointF(cx, b), QPointF(l, b), QPointF(l, cy) })
        out.append(QRectF(c.x() - side / 2, c.y() - side / 2, side, side));
    return out;
}

ArchPainter::ArchPainter(ArchDocPtr doc, Tokens palette, ArchPaintOptions options)
    : _doc(doc ? std::move(doc) : ArchDoc::empty())
    , _t(palette)
    , _o(std::move(options))
{
}

ArchShape ArchPainter::preview(const ArchShape& shape) const
{
    if (_o.previewShape && _o.previewShape->id == shape.id)
        return *_o.previewShape;
    if (_o.moveDeltas) {
        const auto it = _o.moveDeltas->constFind(shape.id);
        if (it != _o.moveDeltas->cend())
            return shape.translated(*it);
    }
    if (_o.resizeId && _o.resizeRect && *_o.resizeId == shape.id)
        return shape.copyWith({ .rect = *_o.resizeRect });
    return shape;
}

void ArchPainter::paint(QPainter& painter, QSizeF size) const
{
    const ArchDoc& d = *_doc;
    const ArchScene s { painter, d, _t, _o, *this, size, archEffectiveZoom(d.zoom) };
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    if (usableView(d)) {
        grid(s);
        painter.save();
        painter.translate(d.panX, d.panY);
        painter.scale(d.zoom, d.zoom);
        pageFrame(s);
        shapes(s);
        strokes(s);
        conversions(s);
        drawSelection(s);
        guides(s);
        marquee(s);
        penStroke(s);
        painter.restore();
    }
    drawRulers(s);
    painter.restore();
}

} // namespace kvq
