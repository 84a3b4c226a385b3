#include "modules/sequence/render/flowchart_painter.h"

#include "modules/sequence/layout/flow_layout.h"
#include "modules/sequence/render/label_placement.h"
#include "modules/sequence/render/painter_kit.h"

#include <QPainter>

namespace kvq {

namespace {

// What a paint of the flow chart derives from the document; the critical edges are looked up at
// paint time, so the layout is built without them.
struct FlowDerived {
    FlowLayout layout;
    QList<QRectF> routeBounds; // each route with its glow, arrow head and chip
    QList<QString> chipTexts; // empty for entry and exit edges
    QList<QRectF> chipBoxes;
    QList<QRectF> rails; // one for each phase span
    QList<QRectF> bands; // one for each lane
};

struct FlowScene {
    QPainter& p;
    const Project& project;
    const Tokens& t;
    const FlowDerived& d;
    const FlowLayout& layout;
    QRectF area; // what can reach the device, in layout coordinates
};

FlowDerived deriveFlow(const Project& project, const QPaintDevice* device)
{
    const FontMeasurer measurer(device);
    FlowDerived out { FlowLayout(project), {}, {}, {}, {}, {} };
    for (const FlowEdgeRoute& route : out.layout.routes) {
        QRectF box(route.tip, route.tip);
        for (const QPointF& p : route.points)
            box |= QRectF(p, p);
        box.adjust(-8, -8, 8, 8);
        QString text;
        QRectF chip;
        if (route.edge.type) {
            Dependency dep;
            dep.type = *route.edge.type;
            dep.offsetAngle = route.edge.offsetAngle;
            text = depTypeMark(dep, project);
            const double tw = measurer.width(text, chipStyle);
            chip = QRectF(route.label.x() - (tw + 12) / 2, route.label.y() - 7, tw + 12, 14);
            box |= chip.adjusted(-2, -2, 2, 2);
        }
        out.routeBounds.append(box);
        out.chipTexts.append(text);
        out.chipBoxes.append(chip);
    }
    const FlowLayout& layout = out.layout;
    for (const FlowPhaseSpan& span : layout.phaseSpans) {
        const double x = 24 + 24.0 * span.column;
        out.rails.append(
            QRectF(QPointF(x, FlowLayout::firstRankTop + FlowLayout::rankPitch * span.fromRank - 6),
                QPointF(x + 24,
                    FlowLayout::firstRankTop + FlowLayout::rankPitch * span.toRank + FlowLayout::nodeHeight
                        + 6)));
    }
    const QRectF b = layout.bounds;
    for (int i = 0; i < layout.lanes.size(); ++i)
        out.bands.append(QRectF(QPointF(layout.laneStartX(i) - 26, b.top() + 20),
            QPointF(layout.laneStartX(i) + layout.laneWidth(i) + 26, b.bottom() - 20)));
    return out;
}

// The rails and the lane bands lie on the bare canvas: their translucent fills are filled in the
// opaque colour they give over its background, which the raster engine fills at once where a
// translucent one is handed to its thread pool row by row. A band over a rail keeps its
// translucent colour.
QColor onCanvas(const FlowScene& s, Argb color, double opacity)
{
    return colorOver(colorAt(color, opacity), QColor::fromRgba(s.t.canvasBg));
}

void phaseRails(const FlowScene& s)
{
    // All fills first: the outline of a rail reaches into its neighbour's column, and the fills
    // are opaque.
    const QColor fill = onCanvas(s, s.t.accent, 0.1);
    for (const QRectF& rect : s.d.rails)
        if (rect.adjusted(-1, -1, 1, 1).intersects(s.area))
            fillPath(s.p, roundedRect(rect, 9), fill);
    for (qsizetype i = 0; i < s.d.rails.size(); ++i) {
        const QRectF& rect = s.d.rails[i];
        if (!rect.adjusted(-1, -1, 1, 1).intersects(s.area))
            continue;
        strokePath(s.p, roundedRect(rect, 9), colorAt(s.t.accent, 0.45), 1);
        // The name reads upwards along the rail, cut to its length.
        s.p.save();
        s.p.translate(rect.center());
        s.p.rotate(-90);
        drawTextLine(s.p, s.layout.phaseSpans[i].zone.name, { 0, 0 }, QColor::fromRgba(s.t.textDim),
            { 10.5, 700 }, TextAlign::center, std::max(rect.height() - 8, 5.0));
        s.p.restore();
    }
}

void laneBands(const FlowScene& s)
{
    for (int i = 0; i < s.d.bands.size(); ++i) {
        const QRectF& band = s.d.bands[i];
        if (!band.intersects(s.area))
            continue;
        const Argb color = i % 2 == 0 ? s.t.laneBgAlt : s.t.laneBg;
        const bool overRail = std::any_of(s.d.rails.cbegin(), s.d.rails.cend(),
            [&](const QRectF& rail) { return rail.adjusted(-1, -1, 1, 1).intersects(band); });
        fillPath(s.p, roundedRect(band, 14), overRail ? colorAt(color, 0.55) : onCanvas(s, color, 0.55));
        drawTextLine(s.p, QStringLiteral("轨道 L") + QString::number(i + 1),
            { band.center().x(), band.top() + 16 }, QColor::fromRgba(s.t.textDim), { 11, 700 },
            TextAlign::center);
    }
}

void edges(const FlowScene& s, const QSet<QString>& criticalEdges, const std::optional<QString>& selectedDep)
{
    for (qsizetype i = 0; i < s.layout.routes.size(); ++i) {
        if (!s.d.routeBounds[i].intersects(s.area))
            continue;
        const FlowEdgeRoute& route = s.layout.routes[i];
        const FlowEdge& edge = route.edge;
        const bool critical = criticalEdges.contains(route.key());
        const Argb typeArgb = !edge.type ? s.t.textDim : *edge.type == DepType::fs ? s.t.depFs : s.t.depOther;
        const bool selected = selectedDep && *selectedDep == route.key();
        const QColor drawColor = QColor::fromRgba(selected ? s.t.accent : typeArgb);
        if (route.points.size() >= 2) {
            // Long edges are drawn only where they cross the canvas, cut beyond the reach of
            // their ends and glow; dashes keep the places a walk along the whole edge gives them.
            const QRectF reach = s.area.adjusted(-8, -8, 8, 8);
            const QPainterPath path = visiblePolyline(route.points, reach);
            if (critical)
                fillOrthogonalPath(s.p, path, 5, colorAt(typeArgb, 0.18));
            const QColor lineColor = selected ? drawColor : colorAt(typeArgb, edge.type ? 0.95 : 0.7);
            const double width = selected ? 2.4 : critical ? 1.8 : 1.2;
            if (edge.type == DepType::ss) {
                QPainterPath whole;
                whole.addPolygon(QPolygonF(route.points));
                fillOrthogonalPath(s.p, dashedPath(whole, 6, 4, reach), width, lineColor);
            } else {
                fillOrthogonalPath(s.p, path, width, lineColor);
            }
        }
        // Arrow heads point a few ways in a few colours: each look is kept as an image.
        const QPolygonF head = arrowHead(route.tip, route.tipDir, 7, 3.5);
        drawStamped(s.p,
            { QStringLiteral("arrow head"),
                { route.tipDir.x(), route.tipDir.y(), double(drawColor.rgba()), 7, 3.5 } },
            head.boundingRect(), 1, [&](QPainter& p) { fillPolygon(p, head, drawColor); });
        if (!edge.type)
            continue;
        drawChip(s.p, s.d.chipBoxes[i], s.d.chipTexts[i], drawColor, QColor::fromRgba(s.t.chipBg), chipStyle,
            TextAlign::left);
    }
}

void nodes(const FlowScene& s, const QSet<QString>& selectedIds, const QSet<QString>& criticalIds)
{
    const QColor accent = QColor::fromRgba(s.t.accent);
    for (const FlowNode& node : s.layout.nodes) {
        const QRectF r = node.rect;
        // The shadow lies 2 below and right, the outline 1 outside.
        if (!r.adjusted(-4, -4, 6, 6).intersects(s.area))
            continue;
        if (!node.action) {
            const QPainterPath capsule = roundedRect(r, r.height() / 2);
            fillPath(s.p, capsule, QColor::fromRgba(s.t.surfaceAlt));
            strokePath(s.p, capsule, accent, 1.2);
            drawTextLine(s.p, node.title, r.center(), accent, { 13, 700 }, TextAlign::center);
            continue;
        }
        const Action& a = *node.action;
        const QRectF shadow = r.translated(1.5, 2.0);
        const QColor shadowColor = colorAt(s.t.shadow, s.t.shadowOpacity);
        const QColor fill = colorAt(a.color, 0.92);
        const bool selected = selectedIds.contains(a.id);
        const QColor edge = selected ? accent : colorAt(s.t.ink, 0.25);
        const double edgeWidth = selected ? 1.8 : 1;
        const QColor criticalEdge = QColor::fromRgba(s.t.critical);
        const bool critical = criticalIds.contains(a.id);
        // A node's shape drawn as a kept image: translucent fills of its size cost many times more.
        drawStamped(s.p,
            { QStringLiteral("flow node"),
                { r.width(), r.height(), double(shadowColor.rgba()), double(fill.rgba()), double(edge.rgba()),
                    edgeWidth, critical ? double(criticalEdge.rgba()) : -1 } },
            r | shadow, 2, [&](QPainter& p) {
                fillPath(p, roundedRect(shadow, 10), shadowColor);
                const QPainterPath body = roundedRect(r, 10);
                fillPath(p, body, fill);
                strokePath(p, body, edge, edgeWidth);
                if (critical)
                    strokePath(p, body, criticalEdge, 2);
            });
        // Long names are cut to the node rather than run over its neighbours.
        const double room = r.width() - 16;
        drawTextLine(s.p, node.title, { r.center().x(), r.top() + 21 }, QColor::fromRgba(s.t.onBar),
            { 12, 700 }, TextAlign::center, room);
        drawTextLine(s.p, node.subtitle, { r.center().x(), r.top() + 41 }, colorAt(s.t.onBar, 0.85), { 10 },
            TextAlign::center, room);
    }
}

} // namespace

FlowchartPainter::FlowchartPainter(SequencePaintInput input, std::optional<QString> selectedDep)
    : _in(std::move(input))
    , _selectedDep(std::move(selectedDep))
{
}

void FlowchartPainter::paint(QPainter& painter, QSizeF) const
{
    // The flow chart does not depend on the size; one key for every size keeps one entry.
    thread_local DerivedCache<FlowDerived> cache;
    const std::shared_ptr<const FlowDerived> derived = cache.get(_in.project, {}, _in.tokens,
        textDpi(painter), [&] { return deriveFlow(_in.project, painter.device()); });
    const FlowLayout& layout = derived->layout;
    if (layout.nodes.isEmpty())
        return;
    const FlowScene s { painter, _in.project, _in.tokens, *derived, layout, paintedArea(painter) };
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    phaseRails(s);
    laneBands(s);
    edges(s, _in.criticalEdges, _selectedDep);
    nodes(s, _in.selectedIds, _in.criticalIds);
    painter.restore();
}

} // namespace kvq
