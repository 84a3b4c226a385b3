#include "modules/architecture/render/arch_painter.h"

#include "model/path_measure.h"
#include "modules/architecture/domain/arch_outlines.h"
#include "modules/architecture/render/arch_paint_scene.h"
#include "render/row_bands.h"
#include "render/tiled_picture.h"

#include <QImage>
#include <QPainter>
#include <QPainterPathStroker>
#include <algorithm>
#include <cmath>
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

// The dots of the grid over all the painter reaches, on the world multiples of the grid size
// doubled until they lie 9 canvas pixels apart. Drawn under the view transform: while what lies
// between the canvas and the device only moves and scales alike (a kept picture's offset and
// pixel ratio), the dots are stamped on device pixels.
void grid(QPainter& p, const ArchDoc& d, const Tokens& t)
{
    if (!(d.gridSize > 4) || !(d.zoom > 0) || !std::isfinite(d.zoom))
        return;
    const QTransform view = QTransform::fromScale(d.zoom, d.zoom) * QTransform::fromTranslate(d.panX, d.panY);
    const QTransform canvas = view.inverted() * p.worldTransform();
    const double radius = 1.1 / archEffectiveZoom(d.zoom) * d.zoom;
    const bool stamped
        = canvas.type() <= QTransform::TxScale && canvas.m11() > 0 && canvas.m11() == canvas.m22();
    // Canvas pixels in the painter's units, and the canvas origin there.
    const double unit = stamped ? canvas.m11() : 1;
    const QPointF pan = stamped ? canvas.map(QPointF(d.panX, d.panY)) : QPointF(d.panX, d.panY);
    p.save();
    p.setWorldTransform(stamped ? QTransform() : canvas);
    // Dots centred just beyond the area reach into it.
    const double margin = (radius + 2) * unit;
    const QRectF area = paintedArea(p).adjusted(-margin, -margin, margin, margin);
    if (area.isValid()) {
        GridLattice lattice
            = gridLattice(d.zoom * unit, pan - area.topLeft(), d.gridSize, 9 * unit, area.size());
        for (double& x : lattice.xs)
            x += area.left();
        for (double& y : lattice.ys)
            y += area.top();
        stampDiscLattice(p, lattice.xs, lattice.ys, radius * unit, colorAt(t.grid, 0.6));
    }
    p.restore();
}

void pageFrame(QPainter& p, const Tokens& t, double z)
{
    QPainterPath frame;
    frame.addRect(kArchPage);
    // Its straight sides meet the clip of a strip drawn again alike: stroked as a line of a pixel.
    strokePath(p, frame, QColor::fromRgba(t.borderStrong), 1 / z);
}

void connectorLine(const ArchScene& s, qsizetype i)
{
    const ArchConnector& c = s.connector(i);
    const ArchConnGeometry& g = s.route(i);
    const QColor color = QColor::fromRgba(c.color);
    if (c.dashed)
        dashPath(s.p, g.path, color, 1.6, Qt::RoundCap);
    else
        strokeOutline(s.p, g.path, color, 1.6, Qt::RoundCap);
    // Ends that fall together leave no last segment to point along: no head.
    if (g.points.size() >= 2)
        arrowHeadAt(s.p, g.points[g.points.size() - 2], g.points.last(), color);
}

ChipLook connectorChipLook(const Tokens& t)
{
    return { .style = { 11.5, 400 },
        .maxWidth = 180,
        .padX = 10,
        .padY = 6,
        .fill = QColor::fromRgba(t.surface),
        .outline = QColor::fromRgba(t.borderStrong),
        .outlineWidth = 1,
        .text = QColor::fromRgba(t.textSub) };
}

void connectorChip(const ArchScene& s, qsizetype i)
{
    drawLabelChip(s.p, s.connector(i).label, s.route(i).labelPoint, connectorChipLook(s.t));
}

void ink(QPainter& p, const QList<QPointF>& points, const QColor& color, double width)
{
    strokeOutline(p, archSmoothPath(points), color, std::max(width, 0.0), Qt::RoundCap, Qt::RoundJoin);
}

// The smoothed line stays within its points' box.
QRectF strokeReach(const ArchStroke& stroke)
{
    const double grow = std::max(stroke.width, 0.0) + 2;
    return stroke.bounds().adjusted(-grow, -grow, grow, grow);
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

// A number for each palette a thread has drawn with, new when the palette changes: what the
// kept picture's background compares instead of every colour.
double paletteNumber(const Tokens& t)
{
    thread_local std::optional<Tokens> last;
    thread_local double number = 0;
    if (!last || !(*last == t)) {
        last = t;
        ++number;
    }
    return number;
}

// One element of the page in the kept picture: a connector's line with its head, its label
// chip, a shape or an ink stroke, in the order the page draws them.
struct ArchPictureItem {
    enum class Kind { line, chip, shape, ink };
    Kind kind;
    qsizetype index; // into the connectors, shapes or strokes
    bool shown = false;
    PictureLook look {};
    ArchShape shape {}; // as drawn, for a shape
};

void appendPoints(QList<double>& out, const QList<QPointF>& points)
{
    for (const QPointF& point : points)
        out << point.x() << point.y();
}

// The page's elements in drawing order, each with everything its pixels depend on.
QList<ArchPictureItem> archPictureItems(const ArchScene& s)
{
    using Kind = ArchPictureItem::Kind;
    const ArchDoc& d = s.doc;
    QList<ArchPictureItem> items;
    items.reserve(d.connectors.size() * 2 + d.shapes.size() + d.strokes.size());
    for (qsizetype i = 0; i < d.connectors.size(); ++i) {
        const ArchConnector& c = s.connector(i);
        const ArchConnGeometry& g = s.route(i);
        if (!d.isLayerVisible(c.layerId)) {
            items.append({ Kind::line, i });
            continue;
        }
        QList<double> path;
        path.reserve(g.path.elementCount() * 3 + g.points.size() * 2);
        for (int k = 0; k < g.path.elementCount(); ++k) {
            const QPainterPath::Element& e = g.path.elementAt(k);
            path << double(e.type) << e.x << e.y;
        }
        appendPoints(path, g.points);
        items.append({ Kind::line, i, true, { {}, { double(c.color), double(c.dashed) }, path } });
        if (!c.label.isEmpty())
            items.append({ Kind::chip, i, true, { c.label, { g.labelPoint.x(), g.labelPoint.y() } } });
    }
    for (qsizetype i = 0; i < d.shapes.size(); ++i) {
        const ArchShape& stored = d.shapes[i];
        if (!d.isLayerVisible(stored.layerId)) {
            items.append({ Kind::shape, i });
            continue;
        }
        ArchShape shape = s.painter.preview(stored);
        const QRectF& r = shape.rect;
        QList<double> more { double(shape.a.has_value()), shape.a.value_or(QPointF()).x(),
            shape.a.value_or(QPointF()).y(), double(shape.b.has_value()), shape.b.value_or(QPointF()).x(),
            shape.b.value_or(QPointF()).y(), double(reinterpret_cast<quintptr>(shape.mechanism.get())) };
        appendPoints(more, shape.pts);
        PictureLook look { shape.text + QChar(0) + shape.symbolId,
            { double(shape.type), r.x(), r.y(), r.width(), r.height(), shape.cornerRadius,
                double(shape.direction), double(shape.arrow), double(shape.fill), double(shape.stroke),
                shape.strokeWidth },
            more };
        items.append({ Kind::shape, i, true, std::move(look), std::move(shape) });
    }
    for (qsizetype i = 0; i < d.strokes.size(); ++i) {
        const ArchStroke& stroke = d.strokes[i];
        if (!d.isLayerVisible(stroke.layerId)) {
            items.append({ Kind::ink, i });
            continue;
        }
        QList<double> points;
        appendPoints(points, stroke.pts);
        items.append({ Kind::ink, i, true, { {}, { double(stroke.color), stroke.width }, points } });
    }
    return items;
}

// The page beneath the selection and the gesture as a kept picture: the grid and the page frame,
// then connectors, shapes and ink. A drag changes a few shapes and the connectors attached to
// them, and only the tiles they reach are drawn again.
class ArchPicture final : public PictureSource {
public:
    ArchPicture(const ArchScene& s, const QList<ArchPictureItem>& items)
        : _s(s)
        , _items(items)
    {
    }

    PictureLook backgroundLook() const override
    {
        return { {}, { _s.doc.gridSize, _s.doc.zoom, paletteNumber(_s.t) } };
    }
    void drawBackground(QPainter& p) const override
    {
        grid(p, _s.doc, _s.t);
        pageFrame(p, _s.t, _s.z);
    }
    qsizetype count() const override { return _items.size(); }
    const PictureLook& look(qsizetype item) const override { return _items[item].look; }
    void draw(QPainter& p, qsizetype item) const override;
    QList<QRect> reach(qsizetype item, const TileGrid& grid, QRect& copyBox) const override;
    double cost(qsizetype item, bool within) const override;

private:
    const ArchScene& _s;
    const QList<ArchPictureItem>& _items;
};

void ArchPicture::draw(QPainter& p, qsizetype i) const
{
    const ArchPictureItem& item = _items[i];
    if (!item.shown)
        return;
    const ArchScene s = _s.on(p);
    switch (item.kind) {
    case ArchPictureItem::Kind::line:
        connectorLine(s, item.index);
        return;
    case ArchPictureItem::Kind::chip:
        connectorChip(s, item.index);
        return;
    case ArchPictureItem::Kind::shape:
        // A mechanism's own painter keeps its thin lines.
        if (item.shape.type == ArchShapeType::mechanism)
            drawShape(s, item.shape);
        else
            inRowBands(p, shapeReach(item.shape), [&] { drawShape(s, item.shape); });
        return;
    case ArchPictureItem::Kind::ink: {
        const ArchStroke& stroke = s.doc.strokes[item.index];
        ink(p, stroke.pts, QColor::fromRgba(stroke.color), stroke.width);
        return;
    }
    }
}

// World boxes of what each element draws, two pixels beyond for anti-aliasing: a box for each
// piece of a connector's path (its corners are curves within their control points), one for its
// head and one for its chip.
QList<QRect> ArchPicture::reach(qsizetype i, const TileGrid& grid, QRect&) const
{
    const ArchPictureItem& item = _items[i];
    if (!item.shown)
        return {};
    QList<QRect> boxes;
    const auto add = [&](const QRectF& box) { boxes.append(grid.pixelBox(box, 2)); };
    switch (item.kind) {
    case ArchPictureItem::Kind::line: {
        const ArchConnGeometry& g = _s.route(item.index);
        const QPainterPath& path = g.path;
        constexpr double half = 0.8 + 0.01;
        QPointF last;
        for (int k = 0; k < path.elementCount(); ++k) {
            const QPainterPath::Element& e = path.elementAt(k);
            if (e.isMoveTo()) {
                last = e;
                continue;
            }
            QList<QPointF> points { last, e };
            if (e.isCurveTo())
                while (k + 1 < path.elementCount()
                    && path.elementAt(k + 1).type == QPainterPath::CurveToDataElement)
                    points.append(path.elementAt(++k));
            last = points.last();
            add(boundingBox(points).adjusted(-half, -half, half, half));
        }
        if (g.points.size() >= 2)
            add(arrowHead(g.points.last(), g.points.last() - g.points[g.points.size() - 2], 11, 5.5)
                    .boundingRect());
        break;
    }
    case ArchPictureItem::Kind::chip: {
        const QRectF chip = labelChipRect(_s.p.device(), _s.connector(item.index).label,
            _s.route(item.index).labelPoint, connectorChipLook(_s.t));
        add(chip.adjusted(-1, -1, 1, 1));
        break;
    }
    case ArchPictureItem::Kind::shape:
        add(shapeReach(item.shape));
        break;
    case ArchPictureItem::Kind::ink:
        add(strokeReach(_s.doc.strokes[item.index]));
        break;
    }
    boxes.removeIf([](const QRect& box) { return box.isEmpty(); });
    return boxes;
}

// Rough costs on the raster engine: a mechanism block draws a whole mechanism, texts and icons
// cost more than a line.
double ArchPicture::cost(qsizetype i, bool within) const
{
    const ArchPictureItem& item = _items[i];
    if (!item.shown)
        return 0;
    switch (item.kind) {
    case ArchPictureItem::Kind::line:
        return within ? 1.0 : 4.0;
    case ArchPictureItem::Kind::chip:
        return within ? 2.0 : 3.0;
    case ArchPictureItem::Kind::shape:
        if (item.shape.type == ArchShapeType::mechanism)
            return within ? 40.0 : 60.0;
        return within ? 3.0 : 8.0;
    case ArchPictureItem::Kind::ink:
        return within ? 2.0 : 4.0;
    }
    return 0;
}

// Grid, page frame, connectors, shapes and ink, through the kept picture: a frame that changes
// only the overlays lays it down, a drag draws again only what the moved elements reach, a pan by
// whole pixels moves it. Starts in screen coordinates and leaves the painter in world coordinates.
void base(const ArchScene& s)
{
    s.p.translate(s.doc.panX, s.doc.panY);
    s.p.scale(s.doc.zoom, s.doc.zoom);
    thread_local TiledPicture picture;
    const QList<ArchPictureItem> items = archPictureItems(s);
    picture.paint(s.p, ArchPicture(s, items));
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

void strokeOutline(QPainter& p, const QPainterPath& path, const QColor& color, double width,
    Qt::PenCapStyle cap, Qt::PenJoinStyle join)
{
    const double scale = std::sqrt(std::abs(p.deviceTransform().determinant()));
    const double w = width > 0 ? width : 1 / scale;
    if (!(w * scale <= 1)) {
        strokePath(p, path, color, width, cap, join);
        return;
    }
    QPainterPathStroker stroker;
    stroker.setWidth(w);
    stroker.setCapStyle(cap);
    stroker.setJoinStyle(join);
    fillPath(p, stroker.createStroke(path), color);
}

void dashPath(QPainter& p, const QPainterPath& path, const QColor& color, double width, Qt::PenCapStyle cap)
{
    // Only the dashes that reach what the painter can show, each where the whole walk puts it: a
    // long dashed line drawn again within a small box strokes a few.
    const QRectF area = paintedArea(p);
    if (area.isEmpty())
        return;
    const double scale = std::sqrt(std::abs(p.combinedTransform().determinant()));
    const double margin = width + 2 / scale;
    strokeOutline(
        p, dashedPath(path, 8, 6, area.adjusted(-margin, -margin, margin, margin)), color, width, cap);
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
    QList<ArchConnGeometry> routes = archConnectorGeometries(_doc, shapePreview);
    // The edited copy of a connector is routed on its own.
    if (_o.previewConnector)
        for (qsizetype i = 0; i < d.connectors.size() && i < routes.size(); ++i)
            if (d.connectors[i].id == _o.previewConnector->id)
                routes[i] = archConnectorGeometry(d, *_o.previewConnector, shapePreview);
    const ArchScene s { painter, d, _t, _o, *this, size, archEffectiveZoom(d.zoom), routes };
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    if (usableView(d)) {
        painter.save();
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
