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
    FlowDerived out { FlowLayout(project), {}, {}, {} };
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
    return out;
}

void phaseRails(const FlowScene& s)
{
    for (const FlowPhaseSpan& span : s.layout.phaseSpans) {
        const double x = 24 + 24.0 * span.column;
        const QRectF rect(QPointF(x, FlowLayout::firstRankTop + FlowLayout::rankPitch * span.fromRank - 6),
            QPointF(x + 24,
                FlowLayout::firstRankTop + FlowLayout::rankPitch * span.toRank + FlowLayout::nodeHeight + 6));
        const QPainterPath rail = roundedRect(rect, 9);
        fillPath(s.p, rail, colorAt(s.t.accent, 0.1));
        strokePath(s.p, rail, colorAt(s.t.accent, 0.45), 1);
        // The name reads upwards along the rail, cut to its length.
        s.p.save();
        s.p.translate(rect.center());
        s.p.rotate(-90);
        drawTextLine(s.p, span.zone.name, { 0, 0 }, QColor::fromRgba(s.t.textDim), { 10.5, 700 },
            TextAlign::center, std::max(rect.height() - 8, 5.0));
        s.p.restore();
    }
}

void laneBands(const FlowScene& s)
{
    const QRectF b = s.layout.bounds;
    for (int i = 0; i < s.layout.lanes.size(); ++i) {
        const double x0 = s.layout.laneStartX(i) - 26;
        const double x1 = s.layout.laneStartX(i) + s.layout.laneWidth(i) + 26;
        const QRectF band(QPointF(x0, b.top() + 20), QPointF(x1, b.bottom() - 20));
        fillPath(s.p, roundedRect(band, 14), colorAt(i % 2 == 0 ? s.t.laneBgAlt : s.t.laneBg, 0.55));
        drawTextLine(s.p, QStringLiteral("轨道 L") + QString::number(i + 1), { (x0 + x1) / 2, b.top() + 36 },
            QColor::fromRgba(s.t.textDim), { 11, 700 }, TextAlign::center);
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
            // Long edges are stroked only where they cross the canvas, cut beyond the reach of
            // their ends and glow; dashes keep the places a walk along the whole edge gives them.
            const QRectF reach = s.area.adjusted(-8, -8, 8, 8);
            const QPainterPath path = visiblePolyline(route.points, reach);
            QPainterPath whole;
            whole.addPolygon(QPolygonF(route.points));
            if (critical)
                strokePath(s.p, path, colorAt(typeArgb, 0.18), 5, Qt::RoundCap, Qt::RoundJoin);
            const QColor lineColor = selected ? drawColor : colorAt(typeArgb, edge.type ? 0.95 : 0.7);
            const double width = selected ? 2.4 : critical ? 1.8 : 1.2;
            const bool dashed = edge.type == DepType::ss;
            strokePath(s.p, dashed ? dashedPath(whole, 6, 4, reach) : path, lineColor, width, Qt::RoundCap,
                Qt::RoundJoin);
        }
        fillPolygon(s.p, arrowHead(route.tip, route.tipDir, 7, 3.5), drawColor);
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
        const bool selected = selectedIds.contains(a.id);
        fillPath(s.p, roundedRect(r.translated(1.5, 2.0), 10), colorAt(s.t.shadow, s.t.shadowOpacity));
        const QPainterPath body = roundedRect(r, 10);
        fillPath(s.p, body, colorAt(a.color, 0.92));
        if (selected)
            strokePath(s.p, body, accent, 1.8);
        else
            strokePath(s.p, body, colorAt(s.t.ink, 0.25), 1);
        if (criticalIds.contains(a.id))
            strokePath(s.p, body, QColor::fromRgba(s.t.critical), 2);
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
    const std::shared_ptr<const FlowDerived> derived = cache.get(
        _in.project, {}, _in.tokens, textDpi(painter), [&] { return deriveFlow(_in.project, painter.device()); });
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
