#include "modules/sequence/render/bar_painter.h"

#include "model/units.h"
#include "modules/sequence/layout/bar_layout.h"
#include "modules/sequence/layout/dep_routes.h"
#include "modules/sequence/render/label_placement.h"
#include "modules/sequence/render/painter_kit.h"
#include "render/pool_threads.h"
#include "render/round_rect.h"
#include "render/tiled_picture.h"
#include "text/number_format.h"

#include <QHash>
#include <QPainter>
#include <algorithm>
#include <atomic>
#include <cmath>

namespace kvq {

namespace {

constexpr double laneLeft = 20;
constexpr double textLeft = 60;
constexpr double textWidth = 142;

constexpr TextStyle laneNameStyle { 12, 600 };
// The duration mark at the right of a bar's row.
constexpr TextStyle barMarkStyle { 10 };

// A drawn bar and its texts, with the widths the texts were measured at when placed: what the
// bar reaches is found from them, without measuring again on every thread that asks.
struct BarItem {
    Action action;
    QRectF rect;
    QString label;
    QString mark; // the duration
    BarLabelPlacement place;
    double labelWidth = 0; // in the style of its side, uncut
    double markWidth = 0;
    double wrapWidth = 0; // of the text beside the piece past the cycle's end, if there is one
};

// The text beside the piece of a bar that runs past the cycle's end, when it ends there.
QString wrapNote(double end)
{
    return QStringLiteral("跨循环延续 ") + formatFixed(end - 360, 0) + QStringLiteral("°");
}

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
    // The same scene drawn on another painter (a kept picture of it).
    BarScene on(QPainter& other) const { return { other, project, t, d, layout, area, w }; }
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

LaneItem deriveLane(const Project& project, const BarLayout& layout, const QPaintDevice* device, int lane,
    QList<int> bars, const QList<BarItem>& items)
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
    // Wrapped once, to the lines the lane has room for: the names of a lane of many actions run
    // over dozens of lines, and a wrap lays out only the lines it keeps.
    const int allowed = laneHeaderLineLimit(out.slots, out.height, textLineHeight(laneNameStyle, device));
    out.names = wrapText(names.join(QStringLiteral(" ／ ")), laneNameStyle, device, textWidth, allowed);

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
    const QPointF shadowShift(1.5, 2.0);
    const QRectF shadow = r.translated(shadowShift);
    const QColor shadowColor = colorAt(s.t.shadow, s.t.shadowOpacity);
    const QColor fill = colorAt(action.color, 0.92);
    const QColor edge = colorAt(s.t.ink, selected ? 0.9 : 0.25);
    const QColor criticalEdge = QColor::fromRgba(s.t.critical);
    // On an image, blended by the share of each pixel the shapes cover (a thousand bars drawn as
    // paths took most of a first paint); elsewhere each kept as an image, a thousand of a few looks.
    const std::optional<QRegion> pixels = r.isValid() ? coverablePixels(s.p) : std::nullopt;
    if (pixels) {
        fillRoundRectByCoverage(s.p, *pixels, shadow, 3, shadowColor);
        fillRoundRectByCoverage(s.p, *pixels, r, 3, fill);
        strokeRoundRectByCoverage(s.p, *pixels, r, 3, edge, 1);
        if (critical)
            strokeRoundRectByCoverage(s.p, *pixels, r, 3, criticalEdge, 2);
    } else {
        drawStamped(s.p,
            { {},
                { r.width(), r.height(), double(shadowColor.rgba()), double(fill.rgba()), double(edge.rgba()),
                    critical ? double(criticalEdge.rgba()) : -1 } },
            r | shadow, 2, [&](QPainter& p, QPointF corner) {
                const QRectF placed(corner, r.size());
                fillPath(p, roundedRect(placed.translated(shadowShift), 3), shadowColor);
                const QPainterPath body = roundedRect(placed, 3);
                fillPath(p, body, fill);
                strokePath(p, body, edge, 1);
                if (critical)
                    strokePath(p, body, criticalEdge, 2);
            });
    }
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
        drawTextLine(
            s.p, wrapNote(end), { BarLayout::plotLeft + d + 18, midY }, QColor::fromRgba(s.t.warn), { 10 });
    }

    using Side = BarLabelPlacement::Side;
    const BarLabelPlacement& place = item.place;
    if (place.side == Side::inside)
        drawTextLine(s.p, item.label, { place.x, midY }, QColor::fromRgba(s.t.onBar), barLabelInsideStyle,
            TextAlign::left, place.maxWidth);
    else
        drawTextLine(s.p, item.label, { place.x, midY }, QColor::fromRgba(action.color), barLabelOutsideStyle,
            place.side == Side::left ? TextAlign::right : TextAlign::left, place.maxWidth);

    drawTextLine(
        s.p, item.mark, { s.w - 60, midY }, QColor::fromRgba(s.t.textMute), barMarkStyle, TextAlign::right);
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
    out.markWidth = measurer.width(out.mark, barMarkStyle);
    // Outside labels keep off the neighbouring bars and stop short of the duration mark.
    const auto [leftLimit, rightLimit]
        = barLabelLimits(out.rect, laneBars, BarLayout::plotLeft, w - 60 - out.markWidth - 8);
    out.place = placeBarLabel(measurer, out.label, out.rect, layout.plotRight(), leftLimit, rightLimit);
    using Side = BarLabelPlacement::Side;
    out.labelWidth = measurer.width(
        out.label, out.place.side == Side::inside ? barLabelInsideStyle : barLabelOutsideStyle);
    const double end = action.startAngle + action.durationAngle;
    if (end > 360.0001 && project.units.autoSplitWrap)
        out.wrapWidth = measurer.width(wrapNote(end), { 10 });
    return out;
}

// A lane's band, slot lines and base line, beneath its header and bars.
void drawLane(const BarScene& s, int i)
{
    const LaneItem& lane = s.d.lanes[i];
    const int n = lane.slots;
    const double y = lane.y;
    if (i % 2 == 0) {
        // Every other lane has the same band, kept as an image.
        const QRectF band(laneLeft, y - 8, s.right() - laneLeft, n == 1 ? 36 : lane.height);
        const QColor fill = colorAt(s.t.surfaceAlt, 0.5);
        drawStamped(s.p,
            { QStringLiteral("lane band"), { band.width(), band.height(), double(fill.rgba()) } }, band, 1,
            [&](QPainter& p, QPointF corner) {
                fillPath(p, roundedRect(QRectF(corner, band.size()), 10), fill);
            });
    }
    for (int j = 1; j < n; ++j) {
        const double yj = y + j * s.layout.pitch() - 8;
        dashedLine(s, { BarLayout::plotLeft, yj }, { s.right(), yj }, colorAt(s.t.borderStrong, 0.75), 1);
    }
    const double yl = n == 1 ? y + 32 : y + lane.height - 4;
    strokePath(s.p, linePath({ BarLayout::plotLeft, yl }, { s.right(), yl }),
        QColor::fromRgba(s.t.borderStrong), 1.3);
}

bool laneShows(const BarScene& s, const LaneItem& lane)
{
    return s.showsRows(lane.top(), lane.bottom());
}

QRectF routeBounds(const BarDepRoute& route)
{
    // The glow of a critical route and the arrow head reach this far beyond the points.
    return routeBox(route.points, route.tip, 8);
}

// How a dependency's route and chip are drawn.
struct RouteInk {
    QColor color; // of the line, the head and the chip
    bool critical = false;
    bool selected = false;
};

RouteInk routeInk(const BarScene& s, const BarDepRoute& route, const QSet<QString>& criticalEdges,
    const std::optional<QString>& selectedDep)
{
    if (criticalEdges.isEmpty() && !selectedDep)
        return { QColor::fromRgba(route.dep.type == DepType::fs ? s.t.depFs : s.t.depOther), false, false };
    const QString key = route.key();
    const bool selected = selectedDep && *selectedDep == key;
    return { QColor::fromRgba(selected               ? s.t.accent
                     : route.dep.type == DepType::fs ? s.t.depFs
                                                     : s.t.depOther),
        criticalEdges.contains(key), selected };
}

bool hasLine(const BarDepRoute& route)
{
    return !route.labelOnly && route.points.size() >= 2;
}

bool routeDrawn(const BarScene& s, qsizetype i)
{
    return hasLine(s.d.routes[i]) && s.shows(s.d.routeBounds[i]);
}

// A critical route's glow beneath its line.
void drawGlow(const BarScene& s, qsizetype i)
{
    const BarDepRoute& route = s.d.routes[i];
    const QColor typeColor = QColor::fromRgba(route.dep.type == DepType::fs ? s.t.depFs : s.t.depOther);
    QPainterPath path(route.points.first());
    for (qsizetype k = 1; k < route.points.size(); ++k)
        path.lineTo(route.points[k]);
    strokePath(s.p, path, colorAt(typeColor.rgba(), 0.18), 5, Qt::RoundCap);
}

double lineWidth(const RouteInk& ink)
{
    return ink.selected ? 2 : ink.critical ? 1.1 : 0.85;
}

// The route's line through the points, or its piece from points[piece] to the next.
void drawLine(const BarScene& s, qsizetype i, const RouteInk& ink, int piece = -1)
{
    const QList<QPointF>& points = s.d.routes[i].points;
    const QColor lineColor = ink.selected ? ink.color : colorAt(ink.color.rgba(), 0.95);
    drawOrthogonalLine(s.p, piece < 0 ? std::span(points) : std::span(points).subspan(piece, 2),
        lineWidth(ink), lineColor, QColor::fromRgba(s.t.canvasBg));
}

void drawHead(const BarScene& s, qsizetype i, const RouteInk& ink)
{
    const BarDepRoute& route = s.d.routes[i];
    // Arrow heads point four ways in a few colours: each look is kept as an image.
    drawStampedHead(s.p,
        { QStringLiteral("arrow head"), { route.tipDir.x(), route.tipDir.y(), double(ink.color.rgba()) } },
        route.tip, route.tipDir, 6.5, 3.25, ink.color);
}

bool chipShows(const BarScene& s, qsizetype i)
{
    return s.shows(s.d.chips.boxes[i].adjusted(-2, -2, 2, 2));
}

void drawDepChip(const BarScene& s, qsizetype i, const QColor& color)
{
    drawChip(s.p, s.d.chips.boxes[i], s.d.chipTexts[i], color, QColor::fromRgba(s.t.chipBg), chipStyle,
        TextAlign::left);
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
    // The earlier lane each lane takes over as it is, if any.
    const QList<int> lanesShown = project.renderLanes();
    QList<qsizetype> held(lanesShown.size(), -1);
    for (qsizetype k = 0; k < lanesShown.size(); ++k) {
        const int lane = lanesShown[k];
        const auto kept = earlier.constFind(lane);
        if (kept != earlier.constEnd()
            && laneHolds(
                previous->lanes[*kept], *previous, project, layout, lane, ordered, byLane.value(lane)))
            held[k] = *kept;
    }
    // The routes and their chips (texts, the bars they keep off and their places) depend on no
    // lane's texts: for a document mostly derived afresh, made on a thread of Qt's pool while the
    // other threads measure the texts of the lanes and bars. A drag step takes most of them over,
    // in less time than a thread starts.
    const auto routes = [&](int) {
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
    };
    // The lanes from `from` to before `to`, their bars numbered from 0 in `bars`.
    const auto laneRun = [&](qsizetype from, qsizetype to, QList<BarItem>& bars, QList<LaneItem>& lanes) {
        for (qsizetype k = from; k < to; ++k) {
            const int lane = lanesShown[k];
            const QList<int> members = byLane.value(lane);
            if (held[k] >= 0) {
                LaneItem item = previous->lanes[held[k]];
                for (int& b : item.bars) {
                    bars.append(previous->bars[b]);
                    b = int(bars.size()) - 1;
                }
                lanes.append(std::move(item));
                continue;
            }
            QList<QRectF> laneBars;
            laneBars.reserve(members.size());
            for (const int i : members)
                laneBars.append(layout.rectFor(ordered[i]));
            QList<int> items;
            for (const int i : members) {
                items.append(int(bars.size()));
                bars.append(deriveBar(project, layout, measurer, ordered[i], laneBars));
            }
            lanes.append(deriveLane(project, layout, device, lane, items, bars));
        }
    };
    out.bars.reserve(ordered.size());
    if (held.count(-1) * 2 > held.size()) {
        // Measuring the texts of the lanes and bars takes most of the time: it is shared among
        // threads in runs of whole lanes of about equal numbers of bars, taken in turn by the
        // threads and by this one, while a thread of the pool makes the routes.
        const int runCount = int(std::min<qsizetype>(lanesShown.size(), poolThreadCount() * 3));
        QList<qsizetype> ends;
        qsizetype counted = 0;
        for (qsizetype k = 0; k < lanesShown.size(); ++k) {
            counted += byLane.value(lanesShown[k]).size();
            if (counted * runCount >= ordered.size() * (ends.size() + 1) && ends.size() + 1 < runCount)
                ends.append(k + 1);
        }
        ends.append(lanesShown.size());
        struct Run {
            QList<BarItem> bars;
            QList<LaneItem> lanes;
        };
        QList<Run> runs(ends.size());
        std::atomic<qsizetype> next { 0 };
        const auto takeRuns = [&] {
            for (qsizetype r = next++; r < runs.size(); r = next++)
                laneRun(r == 0 ? 0 : ends[r - 1], ends[r], runs[r].bars, runs[r].lanes);
        };
        onPoolThreads(
            poolThreadCount(), poolThreadCount(),
            [&](int k) {
                if (k == 0)
                    routes(0);
                else
                    takeRuns();
            },
            takeRuns);
        for (Run& run : runs) {
            const int first = int(out.bars.size());
            out.bars.append(std::move(run.bars));
            for (LaneItem& lane : run.lanes) {
                for (int& b : lane.bars)
                    b += first;
                out.lanes.append(std::move(lane));
            }
        }
    } else {
        routes(0);
        laneRun(0, lanesShown.size(), out.bars, out.lanes);
    }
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

// One drawn item of the picture beneath the guide: a lane, a bar, a piece of a route or a chip.
struct BarPictureItem {
    // A route is its glow when critical, its line (or each straight piece of it) and its head.
    enum class Kind { lane, header, bar, glow, line, head, chip };
    Kind kind;
    qsizetype index; // into the lanes, bars, routes or chips
    bool shown = false;
    PictureLook look;
    bool selected = false;
    bool critical = false;
    RouteInk ink {};
    int piece = -1; // of a line drawn piece by piece: the piece from that point to the next
};

// Whether each piece of the route is horizontal or vertical.
bool orthogonal(const QList<QPointF>& points)
{
    for (qsizetype k = 1; k < points.size(); ++k)
        if (points[k].x() != points[k - 1].x() && points[k].y() != points[k - 1].y())
            return false;
    return true;
}

// The bar view beneath the guide as a kept picture: phase bands, drop highlight, ruler and cycle
// boundaries, then each lane with its bars, the routes and the chips. A straight piece of a
// route's line is an item of its own where the line is drawn as pixel-aligned rectangles: a
// dragged bar moves a few pieces of long routes, and only those are drawn again.
class BarPicture final : public PictureSource {
public:
    BarPicture(const BarScene& s, const BarOverlays& overlays, QList<BarPictureItem> items)
        : _s(s)
        , _overlays(overlays)
        , _items(std::move(items))
    {
    }

    PictureLook backgroundLook() const override;
    void drawBackground(QPainter& p) const override;
    qsizetype count() const override { return _items.size(); }
    const PictureLook& look(qsizetype item) const override;
    void draw(QPainter& p, qsizetype item) const override;
    QList<QRect> reach(qsizetype item, const TileGrid& grid, QRect& copyBox) const override;
    double cost(qsizetype item, bool within) const override;

private:
    const BarScene& _s;
    const BarOverlays& _overlays;
    QList<BarPictureItem> _items;
};

void addRoute(QList<BarPictureItem>& items, const BarScene& s, qsizetype i, const RouteInk& ink, bool pieces)
{
    using Kind = BarPictureItem::Kind;
    const BarDepRoute& route = s.d.routes[i];
    if (!hasLine(route)) {
        items.append({ Kind::line, i, false, {}, ink.selected, ink.critical, ink });
        return;
    }
    const auto points = [&] {
        QList<double> out;
        out.reserve(route.points.size() * 2);
        for (const QPointF& point : route.points)
            out << point.x() << point.y();
        return out;
    };
    const double color = double(ink.color.rgba());
    const double look = ink.selected ? 2 : 1; // a selected line is drawn opaque
    if (ink.critical)
        items.append(
            { Kind::glow, i, false, { {}, { double(route.dep.type) }, points() }, ink.selected, true, ink });
    if (pieces && orthogonal(route.points)) {
        for (int k = 0; k + 1 < route.points.size(); ++k) {
            const QPointF a = route.points[k];
            const QPointF b = route.points[k + 1];
            items.append(
                { Kind::line, i, false, { {}, { look, color, lineWidth(ink), a.x(), a.y(), b.x(), b.y() } },
                    ink.selected, ink.critical, ink, k });
        }
    } else {
        items.append({ Kind::line, i, false, { {}, { look, color, lineWidth(ink) }, points() }, ink.selected,
            ink.critical, ink });
    }
    items.append({ Kind::head, i, false,
        { {}, { color, route.tip.x(), route.tip.y(), route.tipDir.x(), route.tipDir.y() } }, ink.selected,
        ink.critical, ink });
}

// Appends the items of the picture in drawing order, each hidden until showItems finds it in view.
void barPictureItems(QList<BarPictureItem>& items, const BarScene& s, const SequencePaintInput& in,
    const BarOverlays& overlays)
{
    const BarDerived& d = s.d;
    const bool deps = s.project.viewState.showDeps;
    // Room for every item at once: the list is megabytes, and each move of it costs page faults.
    qsizetype room = d.lanes.size() * 2 + d.bars.size();
    if (deps)
        for (const BarDepRoute& route : d.routes)
            room += route.points.size() + 3; // a glow, its pieces, a head and a chip at most
    items.reserve(room);
    using Kind = BarPictureItem::Kind;
    for (qsizetype i = 0; i < d.lanes.size(); ++i) {
        const LaneItem& lane = d.lanes[i];
        const Argb badge = lane.bars.isEmpty() ? s.t.accent : d.bars[lane.bars.first()].action.color;
        items.append({ Kind::lane, i, false, { {}, { lane.y, double(lane.slots), lane.height } } });
        // Left of the plot, apart from the lane's lines.
        items.append({ Kind::header, i, false,
            { lane.names.lines.join(QLatin1Char('\n')) + QLatin1Char('\n') + lane.sub,
                { lane.y, double(lane.slots), lane.height, double(badge), lane.subY.value_or(-1e300),
                    lane.names.lineHeight, double(lane.bars.size()) } } });
        for (const int b : lane.bars) {
            const BarItem& item = d.bars[b];
            const Action& a = item.action;
            const bool selected = in.selectedIds.contains(a.id);
            const bool critical = in.criticalIds.contains(a.id);
            const QRectF& r = item.rect;
            // The duration mark follows from the bar's width.
            items.append({ Kind::bar, b, false,
                { item.label,
                    { r.x(), r.y(), r.width(), r.height(), double(a.color), double(selected),
                        double(critical), double(item.place.side), item.place.x, item.place.maxWidth,
                        a.startAngle + a.durationAngle } },
                selected, critical });
        }
    }
    if (!deps)
        return;
    // Pieces drawn one by one fill the very pixels of the whole line only where it is drawn as
    // rectangles: while the painter only moves and scales.
    const bool pieces = s.p.combinedTransform().type() <= QTransform::TxScale;
    QList<RouteInk> inks;
    inks.reserve(d.routes.size());
    for (qsizetype i = 0; i < d.routes.size(); ++i) {
        inks.append(routeInk(s, d.routes[i], in.criticalEdges, overlays.selectedDep));
        addRoute(items, s, i, inks.last(), pieces);
    }
    for (qsizetype i = 0; i < d.chips.boxes.size(); ++i) {
        const QRectF& box = d.chips.boxes[i];
        const RouteInk& ink = inks[i];
        items.append({ Kind::chip, i, false,
            { d.chipTexts[i], { box.x(), box.y(), box.width(), box.height(), double(ink.color.rgba()) } },
            ink.selected, ink.critical, ink });
    }
}

// Shows the items that reach the scene's area and hides the others. Nothing else of an item
// depends on where the view is: a zoom or pan step keeps the items and sets this again.
void showItems(QList<BarPictureItem>& items, const BarScene& s)
{
    using Kind = BarPictureItem::Kind;
    bool laneShown = false; // of the lane whose header and bars follow it
    for (BarPictureItem& item : items) {
        switch (item.kind) {
        case Kind::lane:
            item.shown = laneShown = laneShows(s, s.d.lanes[item.index]);
            break;
        case Kind::header:
        case Kind::bar:
            item.shown = laneShown;
            break;
        case Kind::glow:
        case Kind::line:
        case Kind::head:
            item.shown = routeDrawn(s, item.index);
            break;
        case Kind::chip:
            item.shown = chipShows(s, item.index);
            break;
        }
    }
}

const PictureLook& BarPicture::look(qsizetype i) const
{
    // No item in view has the empty look: one coming into view or leaving it changes its look.
    static const PictureLook hidden;
    return _items[i].shown ? _items[i].look : hidden;
}

PictureLook BarPicture::backgroundLook() const
{
    const BarScene& s = _s;
    const ViewState& view = s.project.viewState;
    const UnitSettings& units = s.project.units;
    PictureLook look;
    QList<double>& n = look.more;
    n = { s.w, s.layout.xFor(0), s.layout.xFor(360), s.layout.plotBottom(), s.layout.pitch(), s.area.x(),
        s.area.y(), s.area.width(), s.area.height(), double(view.showPhaseBands), double(view.showRuler),
        double(view.showDeps), double(units.phaseUnit), double(units.timeUnit), double(units.autoSplitWrap),
        s.project.cycle.durationMs, _overlays.dropValid ? 1.0 : 0.0 };
    if (_overlays.dropLane && s.project.renderLanes().contains(*_overlays.dropLane))
        n << double(*_overlays.dropLane) << s.layout.yForLane(*_overlays.dropLane)
          << double(s.layout.slotsOf(*_overlays.dropLane));
    for (const Argb c : { s.t.accent, s.t.borderStrong, s.t.border, s.t.textDim, s.t.danger, s.t.ok, s.t.warn,
             s.t.surfaceAlt, s.t.chipBg, s.t.text, s.t.textMute, s.t.shadow, s.t.ink, s.t.critical, s.t.onBar,
             s.t.depFs, s.t.depOther, s.t.canvasBg })
        n << double(c);
    n << s.t.shadowOpacity << s.t.ghostOpacity;
    for (const PhaseZone& zone : s.project.phaseZones) {
        n << zone.startAngle << zone.endAngle << double(zone.name.size());
        look.text += zone.name;
    }
    return look;
}

void BarPicture::drawBackground(QPainter& p) const
{
    const BarScene s = _s.on(p);
    const ViewState& view = s.project.viewState;
    if (view.showPhaseBands)
        phaseBands(s);
    if (_overlays.dropLane && s.project.renderLanes().contains(*_overlays.dropLane))
        dropHighlight(s, *_overlays.dropLane, _overlays.dropValid);
    if (view.showRuler)
        ruler(s);
    boundaries(s);
}

void BarPicture::draw(QPainter& p, qsizetype i) const
{
    const BarPictureItem& item = _items[i];
    if (!item.shown)
        return;
    const BarScene s = _s.on(p);
    switch (item.kind) {
    case BarPictureItem::Kind::lane:
        drawLane(s, int(item.index));
        return;
    case BarPictureItem::Kind::header:
        laneHeader(s, int(item.index), s.d.lanes[item.index]);
        return;
    case BarPictureItem::Kind::bar:
        bar(s, s.d.bars[item.index], item.selected, item.critical);
        return;
    case BarPictureItem::Kind::glow:
        drawGlow(s, item.index);
        return;
    case BarPictureItem::Kind::line:
        drawLine(s, item.index, item.ink, item.piece);
        return;
    case BarPictureItem::Kind::head:
        drawHead(s, item.index, item.ink);
        return;
    case BarPictureItem::Kind::chip:
        drawDepChip(s, item.index, item.ink.color);
        return;
    }
}

// Generous boxes of what each item draws: stamps reach two units beyond their boxes, texts are
// measured, lines reach half their width and a pixel of rounding beyond their points.
QList<QRect> BarPicture::reach(qsizetype i, const TileGrid& grid, QRect&) const
{
    const BarPictureItem& item = _items[i];
    if (!item.shown)
        return {};
    const BarScene& s = _s;
    QList<QRect> boxes;
    const auto add = [&](const QRectF& box) { boxes.append(grid.pixelBox(box, 2)); };
    const auto text
        = [&](double left, double width, double midY) { add(QRectF(left - 3, midY - 12, width + 6, 24)); };
    const auto line = [&](QPointF a, QPointF b, double width) {
        const double m = width / 2 + 1;
        add(QRectF(a, b).normalized().adjusted(-m, -m, m, m));
    };
    switch (item.kind) {
    case BarPictureItem::Kind::lane: {
        const LaneItem& lane = s.d.lanes[item.index];
        add(QRectF(QPointF(laneLeft, lane.top()), QPointF(s.right(), lane.bottom())).adjusted(-3, -3, 3, 3));
        break;
    }
    case BarPictureItem::Kind::header: {
        const LaneItem& lane = s.d.lanes[item.index];
        add(QRectF(QPointF(laneLeft, lane.top()), QPointF(BarLayout::plotLeft, lane.bottom()))
                .adjusted(-3, -3, 0, 3));
        break;
    }
    case BarPictureItem::Kind::bar: {
        const BarItem& b = s.d.bars[item.index];
        const QRectF& r = b.rect;
        const double midY = r.center().y();
        add(r.adjusted(-8, -8, 8, 8));
        if (b.place.maxWidth >= 0) {
            const double width
                = b.place.maxWidth > 0 ? std::min(b.labelWidth, b.place.maxWidth) : b.labelWidth;
            text(b.place.side == BarLabelPlacement::Side::left ? b.place.x - width : b.place.x, width, midY);
        }
        text(s.w - 60 - b.markWidth, b.markWidth, midY);
        const double end = b.action.startAngle + b.action.durationAngle;
        if (end > 360.0001 && s.project.units.autoSplitWrap) {
            const double right = std::max(s.layout.xFor(end - 360), BarLayout::plotLeft + 2);
            add(QRectF(QPointF(BarLayout::plotLeft, r.top()), QPointF(right, r.bottom()))
                    .adjusted(-3, -3, 3, 3));
            text(right + 18, b.wrapWidth, midY);
        }
        break;
    }
    case BarPictureItem::Kind::glow:
    case BarPictureItem::Kind::line: {
        const QList<QPointF>& points = s.d.routes[item.index].points;
        if (item.piece >= 0) {
            line(points[item.piece], points[item.piece + 1], lineWidth(item.ink));
            break;
        }
        for (qsizetype k = 1; k < points.size(); ++k)
            line(points[k - 1], points[k], item.kind == BarPictureItem::Kind::glow ? 5 : lineWidth(item.ink));
        break;
    }
    case BarPictureItem::Kind::head: {
        const QPointF tip = s.d.routes[item.index].tip;
        add(QRectF(tip - QPointF(9, 9), QSizeF(18, 18)));
        break;
    }
    case BarPictureItem::Kind::chip:
        add(s.d.chips.boxes[item.index].adjusted(-3, -3, 3, 3));
        break;
    }
    boxes.removeIf([](const QRect& box) { return box.isEmpty(); });
    return boxes;
}

// Rough costs on the raster engine, about microseconds: a wide anti-aliased glow is stroked whole
// for every box it meets; stamps, pixel-aligned lines and texts cost little within a box. Drawn
// whole, as the bands of a first paint draw them, the costs are those measured on such paints of
// a thousand actions: a bar's stamp and label and a lane's header are made anew and cost the
// most; a chip or an arrow head is mostly a copy of a stamp of a few looks, and a piece of a line
// costs a few rectangle fills. The ten thousand pieces of such a view weigh as much as a third
// of its bars: weighed too lightly, the bands that hold most routes take the longest.
double BarPicture::cost(qsizetype i, bool within) const
{
    const BarPictureItem& item = _items[i];
    if (!item.shown)
        return 0;
    switch (item.kind) {
    case BarPictureItem::Kind::lane:
        return within ? 4.0 : 45.0;
    case BarPictureItem::Kind::header:
        return within ? 4.0 : 170.0;
    case BarPictureItem::Kind::bar:
        return within ? 3.0 : 70.0;
    case BarPictureItem::Kind::chip:
        return within ? 3.0 : 4.0;
    case BarPictureItem::Kind::glow:
        return 100.0;
    case BarPictureItem::Kind::line:
        return item.piece >= 0 ? within ? 1.0 : 2.5 : within ? 3.0 : 10.0;
    case BarPictureItem::Kind::head:
        return within ? 1.0 : 2.0;
    }
    return 0;
}

// What the bar painter derived on this thread, and the last derivation at each text resolution,
// whose unchanged lanes the next one takes over.
struct BarDerivations {
    DerivedCache<BarDerived> cache;
    QHash<int, std::shared_ptr<const BarDerived>> last;
};

BarDerivations& barDerivations()
{
    thread_local BarDerivations kept;
    return kept;
}

// The texts beside the bars and of the chips as the items draw them, but for those drawn alike
// from what was derived before: a drag step changes the texts of a bar or two.
QList<LineToShape> newBarTexts(const BarDerived& derived, const BarDerived* previous)
{
    using Side = BarLabelPlacement::Side;
    const auto same = [&](qsizetype i) {
        if (!previous || i >= previous->bars.size())
            return false;
        const BarItem& a = derived.bars[i];
        const BarItem& b = previous->bars[i];
        return a.label == b.label && a.mark == b.mark && a.place.side == b.place.side
            && a.place.maxWidth == b.place.maxWidth;
    };
    QList<LineToShape> out;
    for (qsizetype i = 0; i < derived.bars.size(); ++i) {
        if (same(i))
            continue;
        const BarItem& bar = derived.bars[i];
        out.append({ bar.label, bar.place.side == Side::inside ? barLabelInsideStyle : barLabelOutsideStyle,
            bar.place.maxWidth });
        out.append({ bar.mark, barMarkStyle });
    }
    for (qsizetype i = 0; i < derived.chipTexts.size(); ++i)
        if (!previous || i >= previous->chipTexts.size() || derived.chipTexts[i] != previous->chipTexts[i])
            out.append({ derived.chipTexts[i], chipStyle });
    return out;
}

} // namespace

BarPainter::BarPainter(SequencePaintInput input, BarOverlays overlays)
    : _in(std::move(input))
    , _overlays(std::move(overlays))
{
}

void BarPainter::deriveAhead(const Project& project, const Tokens& tokens, QSizeF size, const QImage& device)
{
    BarDerivations& kept = barDerivations();
    const int dpi = textDpi(device);
    kept.cache.deriveAhead(
        project, size, tokens, dpi, [project, size, device, previous = kept.last.value(dpi)] {
            BarDerived derived = deriveBarView(project, size, &device, previous.get());
            shapeOnPool(newBarTexts(derived, previous.get()), device);
            return derived;
        });
}

void BarPainter::paint(QPainter& painter, QSizeF size) const
{
    BarDerivations& kept = barDerivations();
    const int dpi = textDpi(painter);
    std::shared_ptr<const BarDerived>& previous = kept.last[dpi];
    const std::shared_ptr<const BarDerived> derived = kept.cache.get(_in.project, size, _in.tokens, dpi,
        [&] { return deriveBarView(_in.project, size, painter.device(), previous.get()); });
    previous = derived;
    const BarScene s { painter, _in.project, _in.tokens, *derived, derived->layout, paintedArea(painter),
        size.width() };
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    thread_local KeptItems<BarDerived, BarPictureItem> items;
    // The items hold for any place of the view: only which of them show follows it.
    KeptItems<BarDerived, BarPictureItem>::Key key { derived, unplacedView(_in.project.viewState),
        _in.criticalIds, _in.criticalEdges, _in.selectedIds, _overlays.selectedDep, {},
        painter.combinedTransform().type() };
    items.reselect(key, [&](QList<BarPictureItem>& kept, const QString& id, bool selected) {
        markSelected(kept, id, selected, 5, [&](const BarPictureItem& item) {
            return item.kind == BarPictureItem::Kind::bar ? &derived->bars[item.index].action : nullptr;
        });
    });
    const QList<BarPictureItem>& made = items.get(
        std::move(key), [&](QList<BarPictureItem>& into) { barPictureItems(into, s, _in, _overlays); },
        [&](QList<BarPictureItem>& kept) { showItems(kept, s); });
    // A drag step changes a few bars, routes and chips: the rest of the picture is kept.
    thread_local TiledPicture picture;
    picture.paint(painter, BarPicture(s, _overlays, made));
    if (_overlays.guideAngle)
        guide(s, *_overlays.guideAngle);
    painter.restore();
}

} // namespace kvq
