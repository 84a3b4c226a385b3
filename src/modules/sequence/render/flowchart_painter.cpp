#include "modules/sequence/render/flowchart_painter.h"

#include "modules/sequence/layout/flow_layout.h"
#include "modules/sequence/render/label_placement.h"
#include "modules/sequence/render/painter_kit.h"
#include "render/tiled_picture.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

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
    QList<QRectF> nodeBounds; // each node with its shadow and texts
};

struct FlowScene {
    QPainter& p;
    const Project& project;
    const Tokens& t;
    const FlowDerived& d;
    const FlowLayout& layout;
    QRectF area; // what can reach the painter's device, in layout coordinates
    QRectF reach; // where the routes are drawn: long ones are cut beyond it

    // The same scene drawn on another painter (a kept picture of it), which reaches its own area.
    FlowScene on(QPainter& other) const { return { other, project, t, d, layout, paintedArea(other), reach }; }
};

// Where the routes of a view are drawn: around the view by at least its size and more than a
// kept picture of a moving view reaches beyond it, on a grid of that step, so that a pan changes
// it only now and then. Long routes are cut beyond it.
QRectF routeReach(const QRectF& area, double scale)
{
    if (area.isEmpty() || !(scale > 0))
        return {};
    const double room = std::max({ area.width(), area.height(), 600 / scale });
    const double step = std::exp2(std::ceil(std::log2(room)));
    if (!std::isfinite(step))
        return area;
    const auto down = [&](double v) { return std::floor(v / step) * step - step; };
    const auto up = [&](double v) { return std::ceil(v / step) * step + step; };
    return QRectF(QPointF(down(area.left()), down(area.top())), QPointF(up(area.right()), up(area.bottom())));
}

constexpr TextStyle capsuleStyle { 13, 700 };

FlowDerived deriveFlow(const Project& project, const QPaintDevice* device)
{
    const FontMeasurer measurer(device);
    FlowDerived out { FlowLayout(project), {}, {}, {}, {}, {}, {} };
    for (const FlowEdgeRoute& route : out.layout.routes) {
        QRectF box = routeBox(route.points, route.tip, 8);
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
    out.nodeBounds.reserve(layout.nodes.size());
    for (const FlowNode& node : layout.nodes) {
        // The shadow lies 2 below and right, the outline 1 outside; an action's texts are cut to
        // the node, the start's and the end's are not.
        QRectF box = node.rect.adjusted(-4, -4, 6, 6);
        if (!node.action) {
            const double w = measurer.width(node.title, capsuleStyle);
            const QPointF c = node.rect.center();
            box |= QRectF(c.x() - w / 2 - 3, c.y() - 14, w + 6, 28);
        }
        out.nodeBounds.append(box);
    }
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

// The rails and lane bands are the kept picture's background, which may reach beyond the view:
// they are culled by what their own painter reaches.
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

// How an edge is drawn besides its route.
struct EdgeInk {
    bool critical = false;
    bool selected = false;
    Argb type = 0;
    QColor color; // of its head, chip and, when selected, its line
};

EdgeInk edgeInk(const FlowScene& s, const FlowEdgeRoute& route, const QSet<QString>& criticalEdges,
    const std::optional<QString>& selectedDep)
{
    const FlowEdge& edge = route.edge;
    EdgeInk ink;
    ink.critical = criticalEdges.contains(route.key());
    ink.type = !edge.type ? s.t.textDim : *edge.type == DepType::fs ? s.t.depFs : s.t.depOther;
    ink.selected = selectedDep && *selectedDep == route.key();
    ink.color = QColor::fromRgba(ink.selected ? s.t.accent : ink.type);
    return ink;
}

// What of the routes can reach the pixels read of the painter: its area, within the rows a band of
// a kept picture reads, grown by a route's widest line and a few device pixels of anti-aliasing
// and rounding, within the routes' reach.
QRectF seenReach(const FlowScene& s)
{
    const double scale = std::sqrt(std::abs(s.p.combinedTransform().determinant()));
    if (!(scale > 0) || !std::isfinite(scale))
        return s.reach;
    const double grown = 2.5 + 3 / scale;
    QRectF seen = s.area;
    if (const std::optional<QRectF> read = readArea(s.p, 0))
        seen &= *read;
    return seen.adjusted(-grown, -grown, grown, grown) & s.reach;
}

void drawEdge(const FlowScene& s, qsizetype i, const EdgeInk& ink)
{
    const FlowEdgeRoute& route = s.layout.routes[i];
    const FlowEdge& edge = route.edge;
    if (route.points.size() >= 2) {
        // Long edges are cut well beyond the view; dashes keep the places a walk along the whole
        // edge gives them. Of a dashed edge, only the dashes that can reach the pixels read are
        // made: a long edge has many hundreds, and a band of a kept picture reads a few rows.
        const bool dashed = edge.type == DepType::ss;
        // The line cut to the routes' reach, for a glow or a solid line only.
        const QPainterPath path
            = ink.critical || !dashed ? visiblePolyline(route.points, s.reach) : QPainterPath();
        if (ink.critical)
            fillOrthogonalPath(s.p, path, 5, colorAt(ink.type, 0.18));
        const QColor lineColor = ink.selected ? ink.color : colorAt(ink.type, edge.type ? 0.95 : 0.7);
        const double width = ink.selected ? 2.4 : ink.critical ? 1.8 : 1.2;
        if (dashed) {
            QPainterPath whole;
            whole.addPolygon(QPolygonF(route.points));
            fillOrthogonalPath(s.p, dashedPath(whole, 6, 4, seenReach(s)), width, lineColor);
        } else {
            fillOrthogonalPath(s.p, path, width, lineColor);
        }
    }
    // Arrow heads point a few ways in a few colours: each look is kept as an image.
    drawStampedHead(s.p,
        { QStringLiteral("arrow head"),
            { route.tipDir.x(), route.tipDir.y(), double(ink.color.rgba()), 7, 3.5 } },
        route.tip, route.tipDir, 7, 3.5, ink.color);
    if (edge.type)
        drawChip(s.p, s.d.chipBoxes[i], s.d.chipTexts[i], ink.color, QColor::fromRgba(s.t.chipBg), chipStyle,
            TextAlign::left);
}

void drawNode(const FlowScene& s, const FlowNode& node, bool selected, bool critical)
{
    const QColor accent = QColor::fromRgba(s.t.accent);
    const QRectF r = node.rect;
    if (!node.action) {
        const QPainterPath capsule = roundedRect(r, r.height() / 2);
        fillPath(s.p, capsule, QColor::fromRgba(s.t.surfaceAlt));
        strokePath(s.p, capsule, accent, 1.2);
        drawTextLine(s.p, node.title, r.center(), accent, capsuleStyle, TextAlign::center);
        return;
    }
    const Action& a = *node.action;
    const QPointF shadowShift(1.5, 2.0);
    const QRectF shadow = r.translated(shadowShift);
    const QColor shadowColor = colorAt(s.t.shadow, s.t.shadowOpacity);
    const QColor fill = colorAt(a.color, 0.92);
    const QColor edge = selected ? accent : colorAt(s.t.ink, 0.25);
    const double edgeWidth = selected ? 1.8 : 1;
    const QColor criticalEdge = QColor::fromRgba(s.t.critical);
    // A node's shape drawn as a kept image: translucent fills of its size cost many times more.
    drawStamped(s.p,
        { QStringLiteral("flow node"),
            { r.width(), r.height(), double(shadowColor.rgba()), double(fill.rgba()), double(edge.rgba()),
                edgeWidth, critical ? double(criticalEdge.rgba()) : -1 } },
        r | shadow, 2, [&](QPainter& p, QPointF corner) {
            const QRectF placed(corner, r.size());
            fillPath(p, roundedRect(placed.translated(shadowShift), 10), shadowColor);
            const QPainterPath body = roundedRect(placed, 10);
            fillPath(p, body, fill);
            strokePath(p, body, edge, edgeWidth);
            if (critical)
                strokePath(p, body, criticalEdge, 2);
        });
    // Long names are cut to the node rather than run over its neighbours.
    const double room = r.width() - 16;
    drawTextLine(s.p, node.title, { r.center().x(), r.top() + 21 }, QColor::fromRgba(s.t.onBar), { 12, 700 },
        TextAlign::center, room);
    drawTextLine(s.p, node.subtitle, { r.center().x(), r.top() + 41 }, colorAt(s.t.onBar, 0.85), { 10 },
        TextAlign::center, room);
}

// One drawn item of the kept picture over the rails and lane bands: an edge (its glow, line,
// head and chip) or a node.
struct FlowPictureItem {
    enum class Kind { edge, node };
    Kind kind;
    qsizetype index; // into the routes or the nodes
    PictureLook look;
    bool selected = false;
    bool critical = false;
    EdgeInk ink {};
};

// Appends the items of the picture in drawing order: the edges, then the nodes over them.
void flowPictureItems(QList<FlowPictureItem>& items, const FlowScene& s, const SequencePaintInput& in,
    const std::optional<QString>& selectedDep)
{
    using Kind = FlowPictureItem::Kind;
    const FlowLayout& layout = s.layout;
    items.reserve(layout.routes.size() + layout.nodes.size());
    for (qsizetype i = 0; i < layout.routes.size(); ++i) {
        const FlowEdgeRoute& route = layout.routes[i];
        const EdgeInk ink = edgeInk(s, route, in.criticalEdges, selectedDep);
        QList<double> more;
        more.reserve(route.points.size() * 2 + 8);
        for (const QPointF& point : route.points)
            more << point.x() << point.y();
        const QRectF& chip = s.d.chipBoxes[i];
        more << chip.x() << chip.y() << chip.width() << chip.height();
        // A route reaching far beyond the view is cut there.
        if (!s.reach.contains(s.d.routeBounds[i]))
            more << s.reach.x() << s.reach.y() << s.reach.width() << s.reach.height();
        const FlowEdge& edge = route.edge;
        items.append({ Kind::edge, i,
            { s.d.chipTexts[i],
                { double(ink.critical), double(ink.selected), double(ink.type),
                    double(ink.color.rgba()), edge.type ? double(*edge.type) : -1, route.tip.x(), route.tip.y(),
                    route.tipDir.x(), route.tipDir.y(), double(route.points.size()) },
                std::move(more) },
            ink.selected, ink.critical, ink });
    }
    for (qsizetype i = 0; i < layout.nodes.size(); ++i) {
        const FlowNode& node = layout.nodes[i];
        const bool selected = node.action && in.selectedIds.contains(node.action->id);
        const bool critical = node.action && in.criticalIds.contains(node.action->id);
        const QRectF& r = node.rect;
        items.append({ Kind::node, i,
            { node.title + QLatin1Char('\n') + node.subtitle,
                { r.x(), r.y(), r.width(), r.height(), node.action ? 1.0 : 0.0,
                    node.action ? double(node.action->color) : 0.0, double(selected), double(critical) } },
            selected, critical });
    }
}

// The flow chart as a kept picture: the rails and lane bands beneath, then the edges and the
// nodes. A selection draws again the few nodes and edges it changes.
class FlowPicture final : public PictureSource {
public:
    FlowPicture(const FlowScene& s, const QList<FlowPictureItem>& items)
        : _s(s)
        , _items(items)
    {
    }

    PictureLook backgroundLook() const override;
    void drawBackground(QPainter& p) const override
    {
        const FlowScene s = _s.on(p);
        phaseRails(s);
        laneBands(s);
    }
    qsizetype count() const override { return _items.size(); }
    // The nodes, after the edges: a click selects one.
    qsizetype upperFrom() const override { return _s.layout.routes.size(); }
    const PictureLook& look(qsizetype item) const override { return _items[item].look; }
    void draw(QPainter& p, qsizetype i) const override
    {
        // Only what reaches the painter: the picture's, a band of it or, drawn directly, the device.
        const FlowPictureItem& item = _items[i];
        const FlowScene s = _s.on(p);
        if (item.kind == FlowPictureItem::Kind::edge) {
            if (s.d.routeBounds[item.index].intersects(s.area))
                drawEdge(s, item.index, item.ink);
        } else if (s.d.nodeBounds[item.index].intersects(s.area)) {
            drawNode(s, s.layout.nodes[item.index], item.selected, item.critical);
        }
    }
    QList<QRect> reach(qsizetype item, const TileGrid& grid, QRect& copyBox) const override;
    double cost(qsizetype item, bool within) const override;

private:
    const FlowScene& _s;
    const QList<FlowPictureItem>& _items;
};

PictureLook FlowPicture::backgroundLook() const
{
    const FlowScene& s = _s;
    PictureLook look;
    QList<double>& n = look.more;
    for (const QList<QRectF>* boxes : { &s.d.rails, &s.d.bands })
        for (const QRectF& r : *boxes)
            n << r.x() << r.y() << r.width() << r.height();
    n << double(s.d.rails.size());
    for (const Argb c : { s.t.accent, s.t.textDim, s.t.laneBg, s.t.laneBgAlt, s.t.canvasBg, s.t.chipBg, s.t.surfaceAlt,
             s.t.shadow, s.t.ink, s.t.critical, s.t.onBar })
        n << double(c);
    n << s.t.shadowOpacity;
    for (const FlowPhaseSpan& span : s.layout.phaseSpans) {
        n << double(span.zone.name.size());
        look.text += span.zone.name;
    }
    return look;
}

// Generous boxes of what each item draws: lines reach half their glow and a pixel of rounding
// beyond their points, heads and chips their stamps' margins, nodes their shadows and texts.
QList<QRect> FlowPicture::reach(qsizetype i, const TileGrid& grid, QRect&) const
{
    const FlowPictureItem& item = _items[i];
    QList<QRect> boxes;
    const auto add = [&](const QRectF& box) { boxes.append(grid.pixelBox(box, 2)); };
    if (item.kind == FlowPictureItem::Kind::node) {
        add(_s.d.nodeBounds[item.index]);
    } else {
        const FlowEdgeRoute& route = _s.layout.routes[item.index];
        for (qsizetype k = 1; k < route.points.size(); ++k)
            add(QRectF(route.points[k - 1], route.points[k]).normalized().adjusted(-4, -4, 4, 4));
        add(QRectF(route.tip - QPointF(9, 9), QSizeF(18, 18)));
        if (route.edge.type)
            add(_s.d.chipBoxes[item.index].adjusted(-3, -3, 3, 3));
    }
    boxes.removeIf([](const QRect& box) { return box.isEmpty(); });
    return boxes;
}

// Rough costs on the raster engine, about microseconds, as a view of a thousand actions zoomed
// out shows them: an edge's line runs across much of the view, a dashed one as hundreds of dashes
// stroked one by one, and a glow is filled whole for every box it meets; a node's stamp and texts
// are made anew when first drawn and copied after.
double FlowPicture::cost(qsizetype i, bool within) const
{
    const FlowPictureItem& item = _items[i];
    if (item.kind == FlowPictureItem::Kind::node)
        return within ? 4.0 : 90.0;
    if (within)
        return item.critical ? 30.0 : 3.0;
    const bool dashed = _s.layout.routes[item.index].edge.type == DepType::ss;
    return 40.0 + (dashed ? 110.0 : 0.0) + (item.critical ? 80.0 : 0.0);
}

// What the flow chart painter derived on this thread.
DerivedCache<FlowDerived>& flowDerivations()
{
    thread_local DerivedCache<FlowDerived> kept;
    return kept;
}

} // namespace

FlowchartPainter::FlowchartPainter(SequencePaintInput input, std::optional<QString> selectedDep)
    : _in(std::move(input))
    , _selectedDep(std::move(selectedDep))
{
}

void FlowchartPainter::deriveAhead(const Project& project, const Tokens& tokens, QSizeF, const QImage& device)
{
    flowDerivations().deriveAhead(
        project, {}, tokens, textDpi(device), [project, device] { return deriveFlow(project, &device); });
}

void FlowchartPainter::paint(QPainter& painter, QSizeF) const
{
    // The flow chart does not depend on the size; one key for every size keeps one entry.
    DerivedCache<FlowDerived>& cache = flowDerivations();
    const std::shared_ptr<const FlowDerived> derived = cache.get(_in.project, {}, _in.tokens,
        textDpi(painter), [&] { return deriveFlow(_in.project, painter.device()); });
    const FlowLayout& layout = derived->layout;
    if (layout.nodes.isEmpty())
        return;
    const QRectF area = paintedArea(painter);
    const FlowScene s { painter, _in.project, _in.tokens, *derived, layout, area,
        routeReach(area, std::sqrt(std::abs(painter.combinedTransform().determinant()))) };
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    thread_local KeptItems<FlowDerived, FlowPictureItem> items;
    // The items hold for any place of the view within the routes' reach.
    KeptItems<FlowDerived, FlowPictureItem>::Key key { derived, unplacedView(_in.project.viewState),
        _in.criticalIds, _in.criticalEdges, _in.selectedIds, _selectedDep, s.reach,
        painter.combinedTransform().type() };
    items.reselect(key, [&](QList<FlowPictureItem>& kept, const QString& id, bool selected) {
        markSelected(kept, id, selected, 6, [&](const FlowPictureItem& item) -> const Action* {
            if (item.kind != FlowPictureItem::Kind::node)
                return nullptr;
            const std::optional<Action>& action = s.layout.nodes[item.index].action;
            return action ? &*action : nullptr;
        });
    });
    const QList<FlowPictureItem>& made = items.get(
        std::move(key), [&](QList<FlowPictureItem>& into) { flowPictureItems(into, s, _in, _selectedDep); });
    // A selection changes a few nodes and edges, a pan brings in what comes into view: the rest of
    // the picture is kept.
    thread_local TiledPicture picture;
    picture.paint(painter, FlowPicture(s, made));
    painter.restore();
}

} // namespace kvq
