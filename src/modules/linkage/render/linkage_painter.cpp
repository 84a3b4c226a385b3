#include "modules/linkage/render/linkage_painter.h"

#include "modules/linkage/render/linkage_layers.h"

#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>

namespace kvq {

using namespace linkage_draw;

namespace {

// Grid walks give up past this many dots a side; the spacing rule keeps real canvases far below.
constexpr double maxGridDotsPerSide = 20000;

// A device pixel coordinate cut to a whole pixel and a quarter of one.
struct DeviceCell {
    int pixel;
    int quarter;
};

DeviceCell deviceCell(double device)
{
    const double quarters = std::floor((device - 0.5) * 4 + 0.5);
    const double pixel = std::floor(quarters / 4);
    return { int(pixel), int(quarters - pixel * 4) };
}

// Filled discs of one radius and colour at every crossing of the columns xs and the rows ys
// (screen positions). Thousands of grid dots filled as shapes cost far more than a frame: one
// disc image is drawn for each quarter-pixel offset, one strip of a row's discs is stamped from
// them for each offset a row needs, and the rows are stamped from the strips. Every disc lands
// within an eighth of a device pixel of its place; the discs lie at least 12 pixels apart, so
// no two stamps overlap.
void stampLattice(
    QPainter& p, const QList<double>& xs, const QList<double>& ys, double radius, const QColor& color)
{
    const QTransform world = p.worldTransform();
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    if (xs.isEmpty() || ys.isEmpty())
        return;
    if (world.type() > QTransform::TxTranslate) {
        QPainterPath discs;
        for (const double x : xs)
            for (const double y : ys)
                discs.addEllipse(QPointF(x, y), radius, radius);
        fillPath(p, discs, color);
        return;
    }
    constexpr int phases = 4;
    const int half = int(std::ceil(radius * dpr)) + 1;
    const int side = 2 * half + 1;
    const auto disc = [&](int qx, int qy) {
        QImage stamp(side, side, QImage::Format_ARGB32_Premultiplied);
        stamp.fill(Qt::transparent);
        QPainter q(&stamp);
        q.setRenderHint(QPainter::Antialiasing);
        q.setPen(Qt::NoPen);
        q.setBrush(color);
        q.drawEllipse(QPointF(half + 0.5 + double(qx) / phases, half + 0.5 + double(qy) / phases),
            radius * dpr, radius * dpr);
        return stamp;
    };
    QList<DeviceCell> columns;
    for (const double x : xs)
        columns.append(deviceCell((x + world.dx()) * dpr));
    const int left = columns.first().pixel - half;
    const int width = columns.last().pixel - left + half + 1;
    std::array<QImage, phases> strips;
    const auto strip = [&](int qy) -> const QImage& {
        QImage& row = strips[size_t(qy)];
        if (!row.isNull())
            return row;
        std::array<QImage, phases> discs;
        row = QImage(width, side, QImage::Format_ARGB32_Premultiplied);
        row.fill(Qt::transparent);
        QPainter q(&row);
        for (const DeviceCell& c : columns) {
            QImage& stamp = discs[size_t(c.quarter)];
            if (stamp.isNull())
                stamp = disc(c.quarter, qy);
            q.drawImage(QPoint(c.pixel - half - left, 0), stamp);
        }
        q.end();
        row.setDevicePixelRatio(dpr);
        return row;
    };
    p.save();
    p.resetTransform();
    for (const double y : ys) {
        const DeviceCell cell = deviceCell((y + world.dy()) * dpr);
        p.drawImage(QPointF(left / dpr, (cell.pixel - half) / dpr), strip(cell.quarter));
    }
    p.restore();
}

// A view transform that maps every world point somewhere on the plane.
bool usableView(const LinkageDoc& d)
{
    return std::isfinite(d.zoom) && std::isfinite(d.panX) && std::isfinite(d.panY);
}

void gridDots(QPainter& p, const LinkageDoc& d, const Tokens& t, QSizeF size)
{
    // A zoom that is no finite positive number (a file can hold one) places no grid: the canvas
    // fits the view before the user sees it.
    if (!(d.zoom > 0) || !usableView(d) || !(d.gridSize > 2))
        return;
    double step = d.gridSize;
    while (step * d.zoom < 12 && std::isfinite(step))
        step *= 2;
    const double xmin = -d.panX / d.zoom;
    const double xmax = (size.width() - d.panX) / d.zoom;
    const double ymin = -d.panY / d.zoom;
    const double ymax = (size.height() - d.panY) / d.zoom;
    const double i0 = std::floor(xmin / step);
    const double j0 = std::floor(ymin / step);
    const double columns = std::floor(xmax / step) - i0;
    const double rows = std::floor(ymax / step) - j0;
    if (!(columns >= 0 && columns < maxGridDotsPerSide && rows >= 0 && rows < maxGridDotsPerSide))
        return;
    QList<double> xs;
    for (double i = 0; i <= columns; ++i)
        xs.append((i0 + i) * step * d.zoom + d.panX);
    QList<double> ys;
    for (double j = 0; j <= rows; ++j)
        ys.append((j0 + j) * step * d.zoom + d.panY);
    stampLattice(p, xs, ys, 1.15, tokenColor(t.grid, 0.55));
}

void background(QPainter& p, const LinkageDoc& d, const Tokens& t, const LinkageOverlays& o, QSizeF size)
{
    p.fillRect(QRectF(QPointF(0, 0), size), QColor::fromRgba(t.canvasBg));
    if (d.showGrid) {
        gridDots(p, d, t, size);
        const QPointF origin(d.panX, d.panY);
        const QColor cross = tokenColor(t.accent, 0.35);
        const double width = 1 / linkageZoomDivisor(d.zoom);
        strokeLine(p, origin - QPointF(26, 0), origin + QPointF(26, 0), cross, width);
        strokeLine(p, origin - QPointF(0, 26), origin + QPointF(0, 26), cross, width);
    }
    if (o.marquee && usableView(d)) {
        const auto toScreen = [&](QPointF w) { return w * d.zoom + QPointF(d.panX, d.panY); };
        const QRectF frame
            = QRectF(toScreen(o.marquee->topLeft()), toScreen(o.marquee->bottomRight())).normalized();
        p.setPen(QPen(QColor::fromRgba(t.accent), 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(frame);
    }
}

void trails(const LinkagePaintScene& s)
{
    const LinkTrails& all = s.doc.trails;
    for (const QString& id : all.pointIds()) {
        const LinkPoint* point = s.point(id);
        if (s.hidden(id) || !point)
            continue;
        const LinkTrail trail = all.value(id);
        if (trail.size() < 2)
            continue;
        QPolygonF line;
        line.reserve(trail.size());
        for (const QPointF& at : trail)
            if (isFinitePoint(at))
                line.append(at);
        s.p.setPen(
            QPen(s.display(point->color, 0.55), s.px(1.4), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        s.p.setBrush(Qt::NoBrush);
        s.p.drawPolyline(line);
    }
}

void lines(const LinkagePaintScene& s)
{
    for (const LinkLine& line : s.doc.lines) {
        if (s.hidden(line.id))
            continue;
        const QColor color = s.display(line.color, 0.8);
        const double width = s.px(std::max(line.width, 0.8));
        if (line.dashed)
            dashLine(s, line.a, line.b, color, width, 7, 5, Qt::RoundCap);
        else
            strokeLine(s.p, line.a, line.b, color, width, Qt::RoundCap);
    }
}

} // namespace

LinkagePainter::LinkagePainter(LinkageDocPtr doc, LinkIdSet selected, Tokens tokens, LinkageOverlays overlays)
    : _doc(doc ? std::move(doc) : LinkageDoc::empty())
    , _selected(std::move(selected))
    , _tokens(tokens)
    , _overlays(std::move(overlays))
{
}

void LinkagePainter::paint(QPainter& painter, QSizeF size) const
{
    const LinkageDoc& d = *_doc;
    const LinkageOverlays& o = _overlays;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    if (!o.preview)
        background(painter, d, _tokens, o, size);
    if (usableView(d)) {
        painter.translate(d.panX, d.panY);
        painter.scale(d.zoom, d.zoom);
        const LinkagePaintScene s(painter, d, _tokens, _selected);
        trails(s);
        lines(s);
        paintLinkageSprings(s);
        paintLinkageDampers(s);
        paintLinkageCams(s);
        paintLinkageEccentrics(s);
        paintLinkageMeshes(s);
        paintLinkageGears(s);
        paintLinkageBars(s);
        paintLinkageConstraints(s);
        paintLinkageJoints(s);
        paintLinkageMotors(s);
        if (d.showDimensions)
            paintLinkageDimensions(s);
        if (o.dimensionSnap)
            paintLinkageSnap(s, *o.dimensionSnap);
        if (o.draft)
            paintLinkageDraft(s, *o.draft);
        if (!o.preview) {
            paintLinkageSelection(s);
            if (o.pendingBarStart)
                paintLinkagePending(s, *o.pendingBarStart, o.hoverWorld);
        }
    }
    painter.restore();
}

void LinkagePainter::paintIntoRect(QPainter& painter, const QRectF& rect) const
{
    if (!(rect.width() > 2) || !(rect.height() > 2))
        return;
    QRectF bounds = _doc->contentBounds();
    if (!std::isfinite(bounds.left()) || !std::isfinite(bounds.top()) || !std::isfinite(bounds.width())
        || !std::isfinite(bounds.height()))
        bounds = LinkageDoc::empty()->contentBounds();
    const double w = std::max(bounds.width(), 40.0);
    const double h = std::max(bounds.height(), 40.0);
    const double k = std::clamp(std::min((rect.width() - 16) / w, (rect.height() - 16) / h), 0.02, 8.0);
    const LinkageDocPtr fitted = _doc->copyWith({
        .zoom = k,
        .panX = rect.width() / 2 - bounds.center().x() * k,
        .panY = rect.height() / 2 - bounds.center().y() * k,
        .showDimensions = false,
        .showGrid = false,
    });
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.translate(rect.topLeft());
    LinkagePainter(fitted, {}, _tokens, { .preview = true }).paint(painter, rect.size());
    painter.restore();
}

bool LinkagePainter::shouldRepaint(const LinkagePainter& old) const
{
    // The document by identity, as the controller tells changes; the rest are values.
    return _doc != old._doc || !(_selected == old._selected) || !(_overlays == old._overlays);
}

} // namespace kvq
