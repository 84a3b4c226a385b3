#include "modules/architecture/render/arch_painter.h"

#include "model/path_measure.h"
#include "modules/architecture/domain/arch_outlines.h"
#include "modules/architecture/render/arch_paint_scene.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace kvq {

using namespace arch_draw;

namespace {

bool usableView(const ArchDoc& d)
{
    return std::isfinite(d.zoom) && std::isfinite(d.panX) && std::isfinite(d.panY);
}

// The whole device in device pixels: images and pixmaps count pixels, widgets count
// device-independent units.
QRect devicePixels(const QPaintDevice& device)
{
    if (device.devType() == QInternal::Image || device.devType() == QInternal::Pixmap)
        return QRect(0, 0, device.width(), device.height());
    const double dpr = device.devicePixelRatioF();
    return QRect(0, 0, int(std::ceil(device.width() * dpr)), int(std::ceil(device.height() * dpr)));
}

// A transparent picture of the device area (device pixels), drawn with the painter's transform and
// hints. The painter's transform reaches device pixels, the picture's own painter scales by the
// pixel ratio itself.
template <typename Draw> QImage devicePicture(const QPainter& p, const QRect& area, const Draw& draw)
{
    const double dpr = p.device()->devicePixelRatioF();
    QImage picture(area.size(), QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull())
        return picture;
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::transparent);
    QPainter q(&picture);
    q.setRenderHints(p.renderHints());
    q.setTransform(p.combinedTransform() * QTransform::fromTranslate(-area.x(), -area.y())
        * QTransform::fromScale(1 / dpr, 1 / dpr));
    draw(q);
    return picture;
}

void layDown(QPainter& p, const QRect& area, const QImage& picture, double opacity = 1)
{
    p.save();
    p.resetTransform();
    p.setOpacity(opacity);
    p.drawImage(QPointF(area.topLeft()) / picture.devicePixelRatio(), picture);
    p.restore();
}

// The part of the device that `bounds` (painter coordinates) covers, in device pixels.
QRect deviceArea(const QPainter& p, const QRectF& bounds)
{
    const QPaintDevice* device = p.device();
    if (!device)
        return {};
    return p.combinedTransform().mapRect(bounds).toAlignedRect() & devicePixels(*device);
}

void grid(const ArchScene& s)
{
    const ArchDoc& d = s.doc;
    if (!(d.gridSize > 4))
        return;
    GridLattice lattice = gridLattice(d.zoom, { d.panX, d.panY }, d.gridSize, 9, s.size);
    const double radius = s.px(1.1) * d.zoom;
    if (s.redrawn) {
        const QRectF near = s.redrawn->adjusted(-radius - 4, -radius - 4, radius + 4, radius + 4);
        lattice.xs.removeIf([&](double x) { return x < near.left() || x > near.right(); });
        lattice.ys.removeIf([&](double y) { return y < near.top() || y > near.bottom(); });
    }
    stampDiscLattice(s.p, lattice.xs, lattice.ys, radius, colorAt(s.t.grid, 0.6));
}

// Whether an element whose drawing stays within the world box may show in the part being drawn.
bool mayShow(const ArchScene& s, const QRectF& reach)
{
    if (!s.redrawn)
        return true;
    const QRectF screen = QTransform(s.doc.zoom, 0, 0, s.doc.zoom, s.doc.panX, s.doc.panY).mapRect(reach);
    const bool finite = std::isfinite(screen.left()) && std::isfinite(screen.top())
        && std::isfinite(screen.width()) && std::isfinite(screen.height());
    // Anti-aliasing and the stamps of text reach a little past what they cover.
    return !finite || screen.intersects(s.redrawn->adjusted(-4, -4, 4, 4));
}

// The world boxes of a document's shapes, kept for the last shape list drawn.
const QList<QRectF>& shapeReaches(const QList<ArchShape>& shapes)
{
    thread_local QList<ArchShape> keptShapes;
    thread_local QList<QRectF> kept;
    if (keptShapes.constData() != shapes.constData() || keptShapes.size() != shapes.size()) {
        keptShapes = shapes;
        kept.clear();
        kept.reserve(shapes.size());
        for (const ArchShape& shape : shapes)
            kept.append(shapeReach(shape));
    }
    return kept;
}

void pageFrame(const ArchScene& s)
{
    QPainterPath frame;
    frame.addRect(kArchPage);
    strokePath(s.p, frame, QColor::fromRgba(s.t.borderStrong), s.px(1));
}

void connectors(const ArchScene& s)
{
    for (qsizetype i = 0; i < s.doc.connectors.size(); ++i) {
        const ArchConnector& c = s.connector(i);
        if (!s.doc.isLayerVisible(c.layerId))
            continue;
        const ArchConnGeometry g = s.route(i);
        if (s.redrawn) {
            // The line and its head, and the label chip at most 190 wide.
            QRectF reach = g.path.controlPointRect().united(boundingBox(g.points)).adjusted(-14, -14, 14, 14);
            if (!c.label.isEmpty())
                reach = reach.united(QRectF(g.labelPoint - QPointF(110, 30), QSizeF(220, 60)));
            if (!mayShow(s, reach))
                continue;
        }
        const QColor color = QColor::fromRgba(c.color);
        if (c.dashed)
            dashPath(s.p, g.path, color, 1.6, Qt::RoundCap);
        else
            strokePath(s.p, g.path, color, 1.6, Qt::RoundCap);
        // Ends that fall together leave no last segment to point along: no head.
        if (g.points.size() >= 2)
            arrowHeadAt(s.p, g.points[g.points.size() - 2], g.points.last(), color);
        if (!c.label.isEmpty())
            drawLabelChip(s.p, c.label, g.labelPoint,
                { .style = { 11.5, 400 },
                    .maxWidth = 180,
                    .padX = 10,
                    .padY = 6,
                    .fill = QColor::fromRgba(s.t.surface),
                    .outline = QColor::fromRgba(s.t.borderStrong),
                    .outlineWidth = 1,
                    .text = QColor::fromRgba(s.t.textSub) });
    }
}

void shapes(const ArchScene& s)
{
    // Parts are drawn again only without previews: the stored shapes are the drawn ones.
    const QList<QRectF>* reaches = s.redrawn ? &shapeReaches(s.doc.shapes) : nullptr;
    for (qsizetype i = 0; i < s.doc.shapes.size(); ++i) {
        const ArchShape& stored = s.doc.shapes[i];
        if (s.doc.isLayerVisible(stored.layerId) && (!reaches || mayShow(s, (*reaches)[i])))
            drawShape(s, s.painter.preview(stored));
    }
}

void ink(QPainter& p, const QList<QPointF>& points, const QColor& color, double width)
{
    strokePath(p, archSmoothPath(points), color, std::max(width, 0.0), Qt::RoundCap, Qt::RoundJoin);
}

// The smoothed line stays within its points' box.
QRectF strokeReach(const ArchStroke& stroke)
{
    const double grow = std::max(stroke.width, 0.0) + 2;
    return stroke.bounds().adjusted(-grow, -grow, grow, grow);
}

void strokes(const ArchScene& s)
{
    for (const ArchStroke& stroke : s.doc.strokes)
        if (s.doc.isLayerVisible(stroke.layerId) && (!s.redrawn || mayShow(s, strokeReach(stroke))))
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
        const QRect area = deviceArea(s.p, c.shape.bounds().adjusted(-12, -12, 12, 12));
        if (area.isEmpty())
            continue;
        layDown(
            s.p, area, devicePicture(s.p, area, [&](QPainter& q) { drawShape(s.on(q), c.shape); }), opacity);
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
    // The outline keeps its screen width at every zoom, the smallest ones too; a zoom of 0 has
    // no width to give it.
    const double width = 1.2 / std::abs(s.doc.zoom);
    if (std::isfinite(width))
        dashPath(s.p, box, QColor::fromRgba(s.t.accent), width);
}

// Grid, page frame, connectors, shapes and ink: what changes only with the document, the palette
// and the view. Starts in screen coordinates and leaves the painter in world coordinates.
void base(const ArchScene& s)
{
    grid(s);
    s.p.translate(s.doc.panX, s.doc.panY);
    s.p.scale(s.doc.zoom, s.doc.zoom);
    pageFrame(s);
    connectors(s);
    shapes(s);
    strokes(s);
}

// What the base layers of one document, palette and view look like on the device. On raster
// devices they are always drawn through this picture, so that every frame looks the same whether
// the picture was kept or not (text smoothed over a transparent picture differs a little from
// text smoothed over the canvas).
struct BaseKey {
    ArchDocPtr doc;
    Tokens tokens;
    QSizeF size;
    QTransform transform;
    QRect device;
    double dpr = 1;
    int dpi = 0;

    bool operator==(const BaseKey& o) const
    {
        return doc == o.doc && tokens == o.tokens && size == o.size && transform == o.transform
            && device == o.device && dpr == o.dpr && dpi == o.dpi;
    }
};

// Two documents that differ in their pan alone. Lists shared between them compare at once.
bool samePageElsewhere(const ArchDoc& a, const ArchDoc& b)
{
    ArchDoc moved = a;
    moved.panX = b.panX;
    moved.panY = b.panY;
    return moved == b;
}

// The whole pixels a picture of the kept key moves by to become one of the new key: none when
// anything but the pan changed, the view reaches the device through more than a move and its
// pixel ratio (a scaled export), the frame does not fill the device (the grid ends at the frame's
// edges), the pan moved by a fraction of a pixel or so far that nothing of the picture stays in
// view.
std::optional<QPoint> panShift(const BaseKey& kept, const BaseKey& key, QSize pixels)
{
    const QTransform& t = key.transform;
    if (!kept.doc || !key.doc || !(kept.tokens == key.tokens) || kept.size != key.size || kept.transform != t
        || t.type() > QTransform::TxScale || t.m11() != key.dpr || t.m22() != key.dpr
        || t.mapRect(QRectF(QPointF(), key.size)) != QRectF(key.device) || kept.device != key.device
        || kept.dpr != key.dpr || kept.dpi != key.dpi || !(key.doc->zoom > 0)
        || !samePageElsewhere(*kept.doc, *key.doc))
        return std::nullopt;
    const QPointF move = QPointF(key.doc->panX - kept.doc->panX, key.doc->panY - kept.doc->panY) * key.dpr;
    // Pans that differ by whole pixels may carry rounding in their last digits.
    constexpr double fraction = 1e-6;
    if (!(std::abs(move.x() - std::round(move.x())) < fraction
            && std::abs(move.y() - std::round(move.y())) < fraction && std::abs(move.x()) < pixels.width()
            && std::abs(move.y()) < pixels.height()))
        return std::nullopt;
    return QPoint(int(std::round(move.x())), int(std::round(move.y())));
}

// Moves every pixel of the picture by the offset. What the move uncovers keeps stale pixels.
void scrollPixels(QImage& picture, QPoint by)
{
    const int bytes = picture.depth() / 8;
    const int span = (picture.width() - std::abs(by.x())) * bytes;
    const int from = std::max(-by.x(), 0) * bytes;
    const int to = std::max(by.x(), 0) * bytes;
    const auto row = [&](int y) {
        std::memmove(picture.scanLine(y) + to, picture.constScanLine(y - by.y()) + from, span);
    };
    if (by.y() > 0)
        for (int y = picture.height() - 1; y >= by.y(); --y)
            row(y);
    else
        for (int y = 0; y < picture.height() + by.y(); ++y)
            row(y);
}

// The picture of the base layers after a pan by whole pixels: its pixels moved, and drawn again
// where the move uncovered the device and along its old edges. The grid leaves out dots centred
// past the right and bottom edges though they reach in, so a band along those edges is drawn again
// wherever they lie.
void redrawPanned(const ArchScene& s, QImage& picture, QPoint shift)
{
    scrollPixels(picture, shift);
    constexpr int edge = 8;
    const QRect all = picture.rect();
    const QRect moved
        = all.translated(shift).adjusted(shift.x() > 0 ? edge : 0, shift.y() > 0 ? edge : 0, -edge, -edge);
    const double dpr = picture.devicePixelRatio();
    const QTransform view = s.p.combinedTransform();
    QPainter q(&picture);
    for (const QRect& stale : QRegion(all).subtracted(QRegion(moved & all))) {
        const QRectF part(QPointF(stale.topLeft()) / dpr, QSizeF(stale.size()) / dpr);
        q.save();
        q.setCompositionMode(QPainter::CompositionMode_Source);
        q.fillRect(part, Qt::transparent);
        q.setCompositionMode(QPainter::CompositionMode_SourceOver);
        q.setRenderHints(s.p.renderHints());
        q.setClipRect(part);
        q.setTransform(view * QTransform::fromScale(1 / dpr, 1 / dpr));
        ArchScene strip = s.on(q);
        strip.redrawn = view.inverted().mapRect(QRectF(stale));
        base(strip);
        q.restore();
    }
}

// The picture is kept for the next frames of the same document while nothing is drawn in a form
// the document does not hold (a drag, a resize or an edited copy): a frame that only moves the
// selection, the pointer or the pen lays it down instead of drawing every shape again, and a pan
// by whole pixels moves it and draws only what came into view. One per thread; the document is
// held by identity.
void baseThroughPicture(const ArchScene& s, const ArchDocPtr& doc)
{
    thread_local BaseKey keptKey;
    thread_local QImage kept;
    // The whole device: the drawing may reach beyond the frame's size (an export's margins).
    const QPaintDevice* device = s.p.device();
    const QRect area = devicePixels(*device);
    const BaseKey key { doc, s.t, s.size, s.p.combinedTransform(), area, device->devicePixelRatioF(),
        textDpi(s.p) };
    const ArchPaintOptions& o = s.o;
    const bool keep
        = !o.moveDeltas && !(o.resizeId && o.resizeRect) && !o.previewShape && !o.previewConnector;
    const std::optional<QPoint> shift
        = keep && !kept.isNull() && !(key == keptKey) ? panShift(keptKey, key, kept.size()) : std::nullopt;
    if (shift) {
        redrawPanned(s, kept, *shift);
        keptKey = key;
        layDown(s.p, area, kept);
    } else if (!keep || !(key == keptKey)) {
        QImage picture = devicePicture(s.p, area, [&](QPainter& q) { base(s.on(q)); });
        if (picture.isNull()) { // no memory for it
            base(s);
            return;
        }
        if (keep) {
            kept = picture;
            keptKey = key;
        }
        layDown(s.p, area, picture);
    } else {
        layDown(s.p, area, kept);
    }
    s.p.translate(s.doc.panX, s.doc.panY);
    s.p.scale(s.doc.zoom, s.doc.zoom);
}

void penStroke(const ArchScene& s)
{
    if (s.o.draft && s.o.draft->size() >= 2)
        ink(s.p, *s.o.draft, QColor::fromRgba(s.o.penColor), 2.2);
}

} // namespace

namespace arch_draw {

const ArchConnector& ArchScene::connector(qsizetype index) const
{
    const ArchConnector& stored = doc.connectors[index];
    return o.previewConnector && o.previewConnector->id == stored.id ? *o.previewConnector : stored;
}

ArchConnGeometry ArchScene::route(qsizetype index) const
{
    const ArchConnector& shown = connector(index);
    return &shown == &doc.connectors[index] && index < routes.size()
        ? routes[index]
        : archConnectorGeometry(doc, shown, shapePreview);
}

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
    const bool previews = _o.previewShape || _o.moveDeltas || (_o.resizeId && _o.resizeRect);
    const ArchShapeOverride shapePreview = previews
        ? ArchShapeOverride([this](const ArchShape& shape) { return preview(shape); })
        : ArchShapeOverride();
    const QList<ArchConnGeometry> routes = archConnectorGeometries(_doc, shapePreview);
    const ArchScene s { painter, d, _t, _o, *this, size, archEffectiveZoom(d.zoom), routes, shapePreview };
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    if (usableView(d)) {
        painter.save();
        if (painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Raster)
            baseThroughPicture(s, _doc);
        else
            base(s);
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
