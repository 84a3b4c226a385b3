/*
 * Paints a mechanism document in two passes, first the background in the painter's own units and
 * then the content under a pan and zoom transform. The content pass builds one LinkagePaintScene
 * and hands it to each layer in turn, so the order of those calls is the stacking order, with
 * trails at the bottom. Both passes save and restore the painter's state. Fitting into a rectangle
 * takes the same path through a temporary painter in preview form, whose document copy carries a
 * computed zoom and pan.
 */
#include "modules/linkage/render/linkage_painter.h"

#include "modules/linkage/render/linkage_layers.h"
#include "render/paint_kit.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace kvq {

using namespace linkage_draw;

namespace {

// A view transform that maps every world point somewhere on the plane.
bool usableView(const LinkageDoc& d)
{
    // Only finiteness is tested, so a zoom of 0 passes; pen widths stay finite because the zoom
    // divisor is 1 below 0.03.
    return std::isfinite(d.zoom) && std::isfinite(d.panX) && std::isfinite(d.panY);
}

void gridDots(QPainter& p, const LinkageDoc& d, const Tokens& t, QSizeF size)
{
    // Written as a negation so that a grid size that is not a number is turned away too.
    if (!(d.gridSize > 2))
        return;
    const GridLattice grid = gridLattice(d.zoom, { d.panX, d.panY }, d.gridSize, 12, size);
    stampDiscLattice(p, grid.xs, grid.ys, 1.15, tokenColor(t.grid, 0.55));
}

// Runs before any view transform is set, so the world origin and the marquee corners are mapped by
// hand with world * zoom + pan.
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
        // normalized() swaps the edges of a frame with negative width or height, so that the
        // bounds handed on below are a proper rectangle.
        const QRectF frame
            = QRectF(toScreen(o.marquee->topLeft()), toScreen(o.marquee->bottomRight())).normalized();
        drawOnThisThread(p, frame, 1.2, [&](QPainter& q) {
            q.setPen(QPen(QColor::fromRgba(t.accent), 1.2));
            q.setBrush(Qt::NoBrush);
            q.drawRect(frame);
        });
    }
}

void trails(const LinkagePaintScene& s)
{
    const LinkTrails& all = s.doc.trails;
    for (const QString& id : all.pointIds()) {
        // The trail takes its colour from its point, so a trail whose point is gone from the
        // document is not drawn.
        const LinkPoint* point = s.point(id);
        if (s.hidden(id) || !point)
            continue;
        const LinkTrail trail = all.value(id);
        if (trail.size() < 2)
            continue;
        // Places that are not finite are left out, and the line then joins their neighbours
        // directly.
        QPolygonF line;
        line.reserve(trail.size());
        for (const QPointF& at : trail)
            if (isFinitePoint(at))
                line.append(at);
        const QColor color = s.display(point->color, 0.55);
        // Line and width are scaled together: at zoom 2 on a device of ratio 1, px(1.4) is 0.7
        // units and comes out as 1.4 pixels. In a view that does more than scale, the map is the
        // identity and the same call draws in world units.
        inDevicePixels(s.p, [&](const QTransform& toDevice, double scale) {
            strokePolyline(s.p, toDevice.map(line), color, s.px(1.4) * scale);
        });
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
            strokeLine(s, line.a, line.b, color, width, Qt::RoundCap);
    }
}

} // namespace

// A null document becomes the empty one, so the methods use _doc without a test.
LinkagePainter::LinkagePainter(LinkageDocPtr doc, LinkIdSet selected, Tokens tokens, LinkageOverlays overlays)
    : _doc(doc ? std::move(doc) : LinkageDoc::empty())
    , _selected(std::move(selected))
    , _tokens(tokens)
    , _overlays(std::move(overlays))
{
}

void LinkagePainter::paint(QPainter& painter, QSizeF size) const
{
    paintBackground(painter, size);
    paintContent(painter);
}

void LinkagePainter::paintBackground(QPainter& painter, QSizeF size) const
{
    if (_overlays.preview)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    background(painter, *_doc, _tokens, _overlays, size);
    painter.restore();
}

void LinkagePainter::paintContent(QPainter& painter, std::optional<QRegion> needed) const
{
    const LinkageDoc& d = *_doc;
    const LinkageOverlays& o = _overlays;
    if (!usableView(d))
        return;
    // Elements that stay outside the needed pixels are skipped.
    if (!needed && painter.hasClipping()) {
        // Read before pan and zoom are added, since the clip is mapped by the caller's transform
        // alone. At a device scale of 1.5 the margin m is 2 + 1 = 3 pixels.
        const QTransform toDevice = painter.deviceTransform();
        // The clip as the painter tells it is rounded to its logical pixels.
        const int m = int(std::ceil(std::max(std::abs(toDevice.m11()), std::abs(toDevice.m22())))) + 1;
        // An empty region means no pixel is needed, whereas nullopt stands for the whole device.
        // Under a plain scale each clip rectangle is mapped singly; a turned or sheared clip is
        // covered by one bounding box.
        needed = QRegion();
        if (toDevice.type() <= QTransform::TxScale)
            for (const QRect& r : painter.clipRegion())
                *needed += toDevice.mapRect(QRectF(r)).toAlignedRect().adjusted(-m, -m, m, m);
        else
            *needed = toDevice.mapRect(painter.clipBoundingRect()).toAlignedRect().adjusted(-m, -m, m, m);
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    // A point is scaled first and then moved, the reverse of the call order, which gives the same
    // mapping as toScreen in background().
    painter.translate(d.panX, d.panY);
    painter.scale(d.zoom, d.zoom);
    // The scene holds references to the painter and to this object's members, so it must not
    // outlive the call.
    const LinkagePaintScene s(painter, d, _tokens, _selected, std::move(needed));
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
    // The floor of 40 keeps a single point or a flat line from dividing by zero. Content of 400 by
    // 100 in a rectangle of 200 by 100 gives min(184 / 400, 84 / 100) = 0.46; a rectangle under 16
    // wide gives a negative quotient, which the clamp lifts to 0.02.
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
    // The rectangle is in the caller's coordinates, so the clip is set before the translation.
    // paintContent gets no needed region on this path and derives it from this clip.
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
