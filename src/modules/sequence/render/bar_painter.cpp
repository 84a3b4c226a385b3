#include "modules/sequence/render/bar_painter.h"

#include "model/units.h"
#include "modules/sequence/layout/bar_layout.h"
#include "modules/sequence/layout/dep_routes.h"
#include "modules/sequence/render/label_placement.h"
#include "modules/sequence/render/painter_kit.h"
#include "text/number_format.h"

#include <QHash>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace kvq {

namespace {

constexpr double laneLeft = 20;
constexpr double textLeft = 60;
constexpr double textWidth = 142;

constexpr TextStyle laneNameStyle { 12, 600 };

// A drawn bar and its texts.
struct BarItem {
    Action action;
    QRectF rect;
    QString label;
    QString mark; // the duration
    BarLabelPlacement place;
};

// A drawn lane: its place, header texts and the bars in it (indices into BarDerived::bars).
struct LaneItem {
    int lane = 0;
    int slots = 1;
    double y = 0;
    double height = 0;
    QList<int> bars;
    WrappedText names;
    QString sub;
    std::optional<double> subY;

    double headerY() const { return slots == 1 ? y : y + height / 2 - 18; }
    // Everything the lane draws lies between these heights.
    double top() const { return y - 10; }
    double bottom() const { return y + std::max(height, 36.0) + 40; }
};

// What a paint of the bar view derives from the document, the size and the text resolution.
struct BarDerived {
    BarLayout layout;
    QList<BarItem> bars;
    QList<LaneItem> lanes;
    QList<BarDepRoute> routes;
    QList<QRectF> routeBounds; // each route with its glow and arrow
    QList<QString> chipTexts;
    BarChipPlacement chips; // the chips, the bars they keep off and the boxes they take
};

// Everything one paint needs; lives for that paint only.
struct BarScene {
    QPainter& p;
    const Project& project;
    const Tokens& t;
    const BarDerived& d;
    const BarLayout& layout;
    QRectF area; // what can reach the device, in layout coordinates
    double w;

    double right() const { return w - BarLayout::rightMargin; }
    bool shows(const QRectF& box) const { return box.intersects(area); }
    bool showsRows(double top, double bottom) const { return top < area.bottom() && bottom > area.top(); }
};

void dashedLine(const BarScene& s, QPointF a, QPointF b, const QColor& color, double width)
{
    strokeDashed(s.p, linePath(a, b), 6, 6, color, width);
}

void phaseBands(const BarScene& s)
{
    for (const PhaseZone& zone : s.project.phaseZones) {
        if (!(zone.endAngle > zone.startAngle))
            continue;
        const double x0 = s.layout.xFor(zone.startAngle);
        const double width = std::max(s.layout.xFor(zone.endAngle) - x0, 2.0);
        const QPainterPath band = roundedRect(QRectF(x0, 92, width, 32), 6);
        fillPath(s.p, band, colorAt(s.t.accent, 0.08));
        strokePath(s.p, band, QColor::fromRgba(s.t.borderStrong), 0);
        if (width > 26)
            drawTextLine(s.p, zone.name, QPointF(x0 + width / 2, 108), QColor::fromRgba(s.t.textDim),
                { 11, 600 }, TextAlign::center, width - 10);
        if (zone.endAngle > 360) {
            const double x1 = s.layout.xFor(zone.endAngle - 360);
            fillPath(s.p, roundedRect(QRectF(QPointF(BarLayout::plotLeft, 92), QPointF(x1, 124)), 6),
                colorAt(s.t.accent, 0.08));
        }
    }
}

void dropHighlight(const BarScene& s, int lane, bool valid)
{
    const double y0 = s.layout.yForLane(lane) - 8;
    const QRectF rect(
        QPointF(laneLeft, y0), QPointF(s.right(), y0 + s.layout.slotsOf(lane) * s.layout.pitch()));
    const Argb color = valid ? s.t.accent : s.t.danger;
    const QPainterPath shape = roundedRect(rect, 10);
    fillPath(s.p, shape, colorAt(color, 0.12));
    strokePath(s.p, shape, colorAt(color, 0.8), 1.4);
}

QString phaseLabel(const Project& project, int angle)
{
    if (project.units.phaseUnit == PhaseUnit::percent)
        return formatFixed(angle / 3.6, 2) + QLatin1Char('%');
    return formatFixed(angle, 0) + QStringLiteral("°");
}

void ruler(const BarScene& s)
{
    strokePath(s.p, linePath({ BarLayout::plotLeft, 164 }, { s.right(), 164 }),
        QColor::fromRgba(s.t.borderStrong), 1);
    for (int a = 0; a <= 360; a += 15) {
        const double x = s.layout.xFor(a);
        const bool major = a % 30 == 0;
        strokePath(s.p, linePath({ x, 164 }, { x, major ? 192.0 : 178.0 }),
            QColor::fromRgba(major ? s.t.borderStrong : s.t.border), 1);
    }
    const TimeUnit unit = s.project.units.timeUnit;
    for (int a = 0; a <= 360; a += 60) {
        const double x = s.layout.xFor(a);
        drawTextLine(s.p, phaseLabel(s.project, a), { x, 136 }, QColor::fromRgba(s.t.accent), { 10 },
            TextAlign::center);
        const double time = timeValue(unit, a / 360.0 * s.project.cycle.durationMs);
        drawTextLine(s.p, formatFixed(time, unit == TimeUnit::ms ? 0 : 1), { x, 150 },
            QColor::fromRgba(s.t.textDim), { 10 }, TextAlign::center);
    }
    const QString phaseUnit
        = s.project.units.phaseUnit == PhaseUnit::percent ? QStringLiteral("%") : QStringLiteral("°");
    drawTextLine(s.p, QStringLiteral("相位 / ") + phaseUnit, { 198, 136 }, QColor::fromRgba(s.t.accent),
        { 10 }, TextAlign::right);
    drawTextLine(s.p, QStringLiteral("时间 / ") + unitText(unit), { 198, 150 }, QColor::fromRgba(s.t.textDim),
        { 10 }, TextAlign::right);
}

void boundaries(const BarScene& s)
{
    const double bottom = s.layout.plotBottom() - 4;
    for (const auto& [angle, color] : { std::pair { 0.0, s.t.ok }, std::pair { 360.0, s.t.warn } }) {
        const double x = s.layout.xFor(angle);
        dashedLine(s, { x, 192 }, { x, bottom }, colorAt(color, 0.7), 1.4);
    }
}

void laneHeader(const BarScene& s, int position, const LaneItem& lane)
{
    const double c = lane.headerY();
    const QRectF badge(QPointF(32, c + 8), QPointF(50, c + 26));
    fillPath(s.p, roundedRect(badge, 5),
        QColor::fromRgba(lane.bars.isEmpty() ? s.t.accent : s.d.bars[lane.bars.first()].action.color));
    drawTextLine(s.p, QString::number(position + 1), { 41, c + 17 }, QColor::fromRgba(s.t.chipBg),
        { 10, 700 }, TextAlign::center);
    if (lane.bars.isEmpty())
        return;
    drawWrapped(s.p, lane.names, { textLeft, c + 2 }, QColor::fromRgba(s.t.text), laneNameStyle);
    if (lane.subY)
        drawTextLine(s.p, lane.sub, { textLeft, *lane.subY }, QColor::fromRgba(s.t.textMute), { 10 },
            TextAlign::left, textWidth);
}

LaneItem deriveLane(
    const Project& project, const BarLayout& layout, const QPaintDevice* device, int lane, QList<int> bars,
    const QList<BarItem>& items)
{
    LaneItem out;
    out.lane = lane;
    out.slots = project.slotsOf(lane);
    out.y = layout.yForLane(lane);
    out.height = out.slots * layout.pitch();
    out.bars = std::move(bars);
    if (out.bars.isEmpty())
        return out;
    QStringList names;
    for (const int i : out.bars)
        names.append(items[i].action.id + QLatin1Char(' ') + items[i].action.name);
    const QString text = names.join(QStringLiteral(" ／ "));
    out.names = wrapText(text, laneNameStyle, device, textWidth, 40);
    const double lineHeight = out.names.lines.isEmpty() ? 14 : out.names.lineHeight;
    const int allowed = laneHeaderLineLimit(out.slots, out.height, lineHeight);
    if (allowed < out.names.lines.size())
        out.names = wrapText(text, laneNameStyle, device, textWidth, allowed);

    const Action& first = items[out.bars.first()].action;
    const Station* station = project.stationById(first.stationId);
    out.sub = (station ? station->name : first.stationId) + QStringLiteral(" · ") + first.driver;
    if (out.bars.size() >= 2)
        out.sub += QStringLiteral(" · 共 ") + QString::number(out.bars.size()) + QStringLiteral(" 个");
    out.subY = laneSubLineY(out.headerY(), out.names.height(), out.slots, out.height);
    return out;
}

void bar(const BarScene& s, const BarItem& item, bool selected, bool critical)
{
    const Action& action = item.action;
    const QRectF r = item.rect;
    const double midY = r.center().y();
    const QRectF shadow = r.translated(1.5, 2.0);
    const QColor shadowColor = colorAt(s.t.shadow, s.t.shadowOpacity);
    const QColor fill = colorAt(action.color, 0.92);
    const QColor edge = colorAt(s.t.ink, selected ? 0.9 : 0.25);
    const QColor criticalEdge = QColor::fromRgba(s.t.critical);
    // A thousand bars of a few looks, each kept as an image.
    drawStamped(s.p,
        { {},
            { r.width(), r.height(), double(shadowColor.rgba()), double(fill.rgba()), double(edge.rgba()),
                critical ? double(criticalEdge.rgba()) : -1 } },
        r | shadow, 2, [&](QPainter& p) {
            fillPath(p, roundedRect(shadow, 3), shadowColor);
            const QPainterPath body = roundedRect(r, 3);
            fillPath(p, body, fill);
            strokePath(p, body, edge, 1);
            if (critical)
                strokePath(p, body, criticalEdge, 2);
        });
    if (selected) {
        drawHandle(s.p, { r.left(), midY }, QColor::fromRgba(s.t.accent));
        drawHandle(s.p, { r.right(), midY }, QColor::fromRgba(s.t.accent));
    }

    const double end = action.startAngle + action.durationAngle;
    if (end > 360.0001 && s.project.units.autoSplitWrap) {
        const double d = s.layout.xFor(end - 360) - BarLayout::plotLeft;
        const QRectF piece(QPointF(BarLayout::plotLeft, r.top()),
            QPointF(BarLayout::plotLeft + std::max(d, 2.0), r.bottom()));
        fillPath(s.p, roundedRect(piece, 3), colorAt(action.color, s.t.ghostOpacity));
        drawTextLine(s.p, QStringLiteral("跨循环延续 ") + formatFixed(end - 360, 0) + QStringLiteral("°"),
            { BarLayout::plotLeft + d + 18, midY }, QColor::fromRgba(s.t.warn), { 10 });
    }

    using Side = BarLabelPlacement::Side;
    const BarLabelPlacement& place = item.place;
    if (place.side == Side::inside)
        drawTextLine(s.p, item.label, { place.x, midY }, QColor::fromRgba(s.t.onBar), barLabelInsideStyle,
            TextAlign::left, place.maxWidth);
    else
        drawTextLine(s.p, item.label, { place.x, midY }, QColor::fromRgba(action.color), barLabelOutsideStyle,
            place.side == Side::left ? TextAlign::right : TextAlign::left, place.maxWidth);

    drawTextLine(s.p, item.mark, { s.w - 60, midY }, QColor::fromRgba(s.t.textMute), { 10 }, TextAlign::right);
}

// The bar's texts and where its label goes; `laneBars` are the rectangles of the bars of its lane.
BarItem deriveBar(const Project& project, const BarLayout& layout, const FontMeasurer& measurer,
    const Action& action, const QList<QRectF>& laneBars)
{
    BarItem out { action, layout.rectFor(action), {}, {}, {} };
    const double w = layout.size().width();
    out.mark = QStringLiteral("Δ") + formatFixed(action.durationAngle, 0) + QStringLiteral("°");
    out.label = action.name + QStringLiteral("  ")
        + tfmt(project.units, action.durationAngle / 360 * project.cycle.durationMs);
    // Outside labels keep off the neighbouring bars and stop short of the duration mark.
    const auto [leftLimit, rightLimit]
        = barLabelLimits(out.rect, laneBars, BarLayout::plotLeft, w - 60 - measurer.width(out.mark, { 10 }) - 8);
    out.place = placeBarLabel(measurer, out.label, out.rect, layout.plotRight(), leftLimit, rightLimit);
    return out;
}

void lanes(const BarScene& s, const QSet<QString>& selectedIds, const QSet<QString>& criticalIds)
{
    const double pitch = s.layout.pitch();
    for (int i = 0; i < s.d.lanes.size(); ++i) {
        const LaneItem& lane = s.d.lanes[i];
        if (!s.showsRows(lane.top(), lane.bottom()))
            continue;
        const int n = lane.slots;
        const double y = lane.y;
        if (i % 2 == 0) {
            // Every other lane has the same band, kept as an image.
            const QRectF band(laneLeft, y - 8, s.right() - laneLeft, n == 1 ? 36 : lane.height);
            const QColor fill = colorAt(s.t.surfaceAlt, 0.5);
            drawStamped(s.p,
                { QStringLiteral("lane band"), { band.width(), band.height(), double(fill.rgba()) } }, band,
                1, [&](QPainter& p) { fillPath(p, roundedRect(band, 10), fill); });
        }
        for (int j = 1; j < n; ++j) {
            const double yj = y + j * pitch - 8;
            dashedLine(s, { BarLayout::plotLeft, yj }, { s.right(), yj }, colorAt(s.t.borderStrong, 0.75), 1);
        }
        laneHeader(s, i, lane);
        const double yl = n == 1 ? y + 32 : y + lane.height - 4;
        strokePath(s.p, linePath({ BarLayout::plotLeft, yl }, { s.right(), yl }),
            QColor::fromRgba(s.t.borderStrong), 1.3);
        for (const int b : lane.bars) {
            const BarItem& item = s.d.bars[b];
            bar(s, item, selectedIds.contains(item.action.id), criticalIds.contains(item.action.id));
        }
    }
}

QRectF routeBounds(const BarDepRoute& route)
{
    QRectF box(route.tip, route.tip);
    for (const QPointF& p : route.points)
        box |= QRectF(p, p);
    // The glow of a critical route and the arrow head reach this far beyond the points.
    return box.adjusted(-8, -8, 8, 8);
}

void dependencies(
    const BarScene& s, const QSet<QString>& criticalEdges, const std::optional<QString>& selectedDep)
{
    const QColor background = QColor::fromRgba(s.t.canvasBg);
    for (qsizetype i = 0; i < s.d.routes.size(); ++i) {
        const BarDepRoute& route = s.d.routes[i];
        if (route.labelOnly || route.points.size() < 2 || !s.shows(s.d.routeBounds[i]))
            continue;
        const QColor typeColor = QColor::fromRgba(route.dep.type == DepType::fs ? s.t.depFs : s.t.depOther);
        const QString key = route.key();
        const bool critical = criticalEdges.contains(key);
        const bool selected = selectedDep && *selectedDep == key;
        const QColor drawColor = selected ? QColor::fromRgba(s.t.accent) : typeColor;
        if (critical) {
            QPainterPath path(route.points.first());
            for (qsizetype k = 1; k < route.points.size(); ++k)
                path.lineTo(route.points[k]);
            strokePath(s.p, path, colorAt(typeColor.rgba(), 0.18), 5, Qt::RoundCap);
        }
        const QColor lineColor = selected ? drawColor : colorAt(drawColor.rgba(), 0.95);
        drawOrthogonalLine(s.p, route.points, selected ? 2 : critical ? 1.1 : 0.85, lineColor, background);
        // Arrow heads point four ways in a few colours: each look is kept as an image.
        const QPolygonF head = arrowHead(route.tip, route.tipDir, 6.5, 3.25);
        drawStamped(s.p,
            { QStringLiteral("arrow head"),
                { route.tipDir.x(), route.tipDir.y(), double(drawColor.rgba()) } },
            head.boundingRect(), 1, [&](QPainter& p) { fillPolygon(p, head, drawColor); });
    }
    const QColor chipFill = QColor::fromRgba(s.t.chipBg);
    for (qsizetype i = 0; i < s.d.chips.boxes.size(); ++i) {
        const QRectF& box = s.d.chips.boxes[i];
        if (!s.shows(box.adjusted(-2, -2, 2, 2)))
            continue;
        const BarDepRoute& route = s.d.routes[i];
        const bool selected = selectedDep && *selectedDep == route.key();
        const QColor color = QColor::fromRgba(
            selected ? s.t.accent : route.dep.type == DepType::fs ? s.t.depFs : s.t.depOther);
        drawChip(s.p, box, s.d.chipTexts[i], color, chipFill, chipStyle, TextAlign::left);
    }
}

// The lanes of an earlier derivation whose items hold for this one as they are: lanes of the same
// place, slots and actions, under the same size, pitch, units, cycle and stations. A drag changes
// one or two lanes; the others keep their texts and label places.
QHash<int, qsizetype> reusableLanes(
    const Project& project, const BarLayout& layout, const BarDerived* previous)
{
    QHash<int, qsizetype> out;
    if (!previous)
        return out;
    const BarLayout& before = previous->layout;
    if (before.size() != layout.size() || before.pitch() != layout.pitch()
        || !(before.project().units == project.units) || !(before.project().cycle == project.cycle)
        || before.project().stations != project.stations)
        return out;
    for (qsizetype i = 0; i < previous->lanes.size(); ++i)
        out.insert(previous->lanes[i].lane, i);
    return out;
}

// Whether the earlier lane item holds for the lane with these ordered actions.
bool laneHolds(const LaneItem& before, const BarDerived& previous, const Project& project,
    const BarLayout& layout, int lane, const QList<Action>& ordered, const QList<int>& members)
{
    if (before.y != layout.yForLane(lane) || before.slots != project.slotsOf(lane)
        || before.bars.size() != members.size())
        return false;
    for (qsizetype k = 0; k < members.size(); ++k)
        if (!(previous.bars[before.bars[k]].action == ordered[members[k]]))
            return false;
    return true;
}

BarDerived deriveBarView(
    const Project& project, QSizeF size, const QPaintDevice* device, const BarDerived* previous)
{
    const FontMeasurer measurer(device);
    BarDerived out { BarLayout(project, size), {}, {}, {}, {}, {}, {} };
    const BarLayout& layout = out.layout;
    const QList<Action>& ordered = layout.ordered();
    // The ordered actions of each lane, as BarLayout::actionsInLane gives them.
    QHash<int, QList<int>> byLane;
    for (int i = 0; i < ordered.size(); ++i)
        byLane[ordered[i].layer].append(i);
    const QHash<int, qsizetype> earlier = reusableLanes(project, layout, previous);
    out.bars.reserve(ordered.size());
    for (const int lane : project.renderLanes()) {
        const QList<int> members = byLane.value(lane);
        const auto kept = earlier.constFind(lane);
        if (kept != earlier.constEnd()
            && laneHolds(previous->lanes[*kept], *previous, project, layout, lane, ordered, members)) {
            LaneItem item = previous->lanes[*kept];
            for (int& b : item.bars) {
                out.bars.append(previous->bars[b]);
                b = int(out.bars.size()) - 1;
            }
            out.lanes.append(std::move(item));
            continue;
        }
        QList<QRectF> laneBars;
        laneBars.reserve(members.size());
        for (const int i : members)
            laneBars.append(layout.rectFor(ordered[i]));
        QList<int> items;
        for (const int i : members) {
            items.append(int(out.bars.size()));
            out.bars.append(deriveBar(project, layout, measurer, ordered[i], laneBars));
        }
        out.lanes.append(deriveLane(project, layout, device, lane, items, out.bars));
    }

    out.routes = previous ? buildBarDepRoutes(project, layout, previous->layout, previous->routes)
                          : buildBarDepRoutes(project, layout);
    QList<BarChip>& chips = out.chips.chips;
    chips.reserve(out.routes.size());
    for (const BarDepRoute& route : out.routes) {
        out.routeBounds.append(routeBounds(route));
        chips.append({ route.label, depTypeMark(route.dep, project) });
        out.chipTexts.append(chips.last().text);
    }
    QList<QRectF>& obstacles = out.chips.obstacles;
    obstacles.reserve(project.actions.size());
    for (const Action& a : project.actions)
        obstacles.append(layout.rectFor(a));
    // A drag moves one bar: the chips it does not reach keep their places.
    out.chips.boxes
        = placeBarChips(measurer, chips, obstacles, previous ? previous->chips : BarChipPlacement {});
    return out;
}

void guide(const BarScene& s, double angle)
{
    if (!std::isfinite(angle))
        return;
    const QColor accent = QColor::fromRgba(s.t.accent);
    const double x = s.layout.xFor(angle);
    dashedLine(s, { x, 84 }, { x, s.layout.plotBottom() - 4 }, accent, 1.4);
    drawTextLine(
        s.p, formatFixed(angle, 1) + QStringLiteral("°"), { x, 74 }, accent, { 11, 700 }, TextAlign::center);
}

} // namespace

BarPainter::BarPainter(SequencePaintInput input, BarOverlays overlays)
    : _in(std::move(input))
    , _overlays(std::move(overlays))
{
}

void BarPainter::paint(QPainter& painter, QSizeF size) const
{
    thread_local DerivedCache<BarDerived> cache;
    // The last derivation at each text resolution, whose unchanged lanes the next one takes over.
    thread_local QHash<int, std::shared_ptr<const BarDerived>> last;
    const int dpi = textDpi(painter);
    std::shared_ptr<const BarDerived>& previous = last[dpi];
    const std::shared_ptr<const BarDerived> derived = cache.get(_in.project, size, _in.tokens, dpi,
        [&] { return deriveBarView(_in.project, size, painter.device(), previous.get()); });
    previous = derived;
    const BarScene s { painter, _in.project, _in.tokens, *derived, derived->layout, paintedArea(painter),
        size.width() };
    const ViewState& view = _in.project.viewState;
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    if (view.showPhaseBands)
        phaseBands(s);
    if (_overlays.dropLane && _in.project.renderLanes().contains(*_overlays.dropLane))
        dropHighlight(s, *_overlays.dropLane, _overlays.dropValid);
    if (view.showRuler)
        ruler(s);
    boundaries(s);
    lanes(s, _in.selectedIds, _in.criticalIds);
    if (view.showDeps)
        dependencies(s, _in.criticalEdges, _overlays.selectedDep);
    if (_overlays.guideAngle)
        guide(s, *_overlays.guideAngle);
    painter.restore();
}

} // namespace kvq
