#include "modules/sequence/render/bar_painter.h"

#include "model/units.h"
#include "modules/sequence/layout/bar_layout.h"
#include "modules/sequence/layout/dep_routes.h"
#include "modules/sequence/render/label_placement.h"
#include "modules/sequence/render/painter_kit.h"
#include "text/number_format.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace kvq {

namespace {

constexpr double laneLeft = 20;
constexpr double textLeft = 60;
constexpr double textWidth = 142;

// Everything one paint needs; lives for that paint only.
struct BarScene {
    QPainter& p;
    const Project& project;
    const Tokens& t;
    const BarLayout& layout;
    const FontMeasurer& measurer;
    double w;

    double right() const { return w - BarLayout::rightMargin; }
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

void laneHeader(
    const BarScene& s, int position, const QList<Action>& actions, int slots, double c, double height)
{
    const QRectF badge(QPointF(32, c + 8), QPointF(50, c + 26));
    fillPath(
        s.p, roundedRect(badge, 5), QColor::fromRgba(actions.isEmpty() ? s.t.accent : actions.first().color));
    drawTextLine(s.p, QString::number(position + 1), { 41, c + 17 }, QColor::fromRgba(s.t.chipBg),
        { 10, 700 }, TextAlign::center);
    if (actions.isEmpty())
        return;

    QStringList names;
    for (const Action& a : actions)
        names.append(a.id + QLatin1Char(' ') + a.name);
    const QString text = names.join(QStringLiteral(" ／ "));
    constexpr TextStyle nameStyle { 12, 600 };
    WrappedText wrapped = wrapText(text, nameStyle, s.p.device(), textWidth, 40);
    const double lineHeight = wrapped.lines.isEmpty() ? 14 : wrapped.lineHeight;
    const int allowed = laneHeaderLineLimit(slots, height, lineHeight);
    if (allowed < wrapped.lines.size())
        wrapped = wrapText(text, nameStyle, s.p.device(), textWidth, allowed);
    drawWrapped(s.p, wrapped, { textLeft, c + 2 }, QColor::fromRgba(s.t.text), nameStyle);

    const Action& first = actions.first();
    const Station* station = s.project.stationById(first.stationId);
    QString sub = (station ? station->name : first.stationId) + QStringLiteral(" · ") + first.driver;
    if (actions.size() >= 2)
        sub += QStringLiteral(" · 共 ") + QString::number(actions.size()) + QStringLiteral(" 个");
    if (const std::optional<double> y = laneSubLineY(c, wrapped.height(), slots, height))
        drawTextLine(
            s.p, sub, { textLeft, *y }, QColor::fromRgba(s.t.textMute), { 10 }, TextAlign::left, textWidth);
}

void bar(const BarScene& s, const Action& action, const QList<QRectF>& laneBars, bool selected, bool critical)
{
    const QRectF r = s.layout.rectFor(action);
    const double midY = r.center().y();
    fillPath(s.p, roundedRect(r.translated(1.5, 2.0), 3), colorAt(s.t.shadow, s.t.shadowOpacity));
    const QPainterPath body = roundedRect(r, 3);
    fillPath(s.p, body, colorAt(action.color, 0.92));
    strokePath(s.p, body, colorAt(s.t.ink, selected ? 0.9 : 0.25), 1);
    if (critical)
        strokePath(s.p, body, QColor::fromRgba(s.t.critical), 2);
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

    const QString mark = QStringLiteral("Δ") + formatFixed(action.durationAngle, 0) + QStringLiteral("°");
    const QString label = action.name + QStringLiteral("  ")
        + tfmt(s.project.units, action.durationAngle / 360 * s.project.cycle.durationMs);
    // Outside labels keep off the neighbouring bars and stop short of the duration mark.
    const auto [leftLimit, rightLimit]
        = barLabelLimits(r, laneBars, BarLayout::plotLeft, s.w - 60 - s.measurer.width(mark, { 10 }) - 8);
    const BarLabelPlacement place = placeBarLabel(s.measurer, label, r, s.right(), leftLimit, rightLimit);
    using Side = BarLabelPlacement::Side;
    if (place.side == Side::inside)
        drawTextLine(s.p, label, { place.x, midY }, QColor::fromRgba(s.t.onBar), barLabelInsideStyle,
            TextAlign::left, place.maxWidth);
    else
        drawTextLine(s.p, label, { place.x, midY }, QColor::fromRgba(action.color), barLabelOutsideStyle,
            place.side == Side::left ? TextAlign::right : TextAlign::left, place.maxWidth);

    drawTextLine(s.p, mark, { s.w - 60, midY }, QColor::fromRgba(s.t.textMute), { 10 }, TextAlign::right);
}

void lanes(const BarScene& s, const QSet<QString>& selectedIds, const QSet<QString>& criticalIds)
{
    const QList<int> drawn = s.project.renderLanes();
    const double pitch = s.layout.pitch();
    for (int i = 0; i < drawn.size(); ++i) {
        const int lane = drawn[i];
        const int n = s.project.slotsOf(lane);
        const double y = s.layout.yForLane(lane);
        const double height = n * pitch;
        const QList<Action> actions = s.layout.actionsInLane(lane);
        if (i % 2 == 0)
            fillPath(s.p,
                roundedRect(QRectF(laneLeft, y - 8, s.right() - laneLeft, n == 1 ? 36 : height), 10),
                colorAt(s.t.surfaceAlt, 0.5));
        for (int j = 1; j < n; ++j) {
            const double yj = y + j * pitch - 8;
            dashedLine(s, { BarLayout::plotLeft, yj }, { s.right(), yj }, colorAt(s.t.borderStrong, 0.75), 1);
        }
        laneHeader(s, i, actions, n, n == 1 ? y : y + height / 2 - 18, height);
        const double yl = n == 1 ? y + 32 : y + height - 4;
        strokePath(s.p, linePath({ BarLayout::plotLeft, yl }, { s.right(), yl }),
            QColor::fromRgba(s.t.borderStrong), 1.3);
        QList<QRectF> laneBars;
        for (const Action& a : actions)
            laneBars.append(s.layout.rectFor(a));
        for (const Action& a : actions)
            bar(s, a, laneBars, selectedIds.contains(a.id), criticalIds.contains(a.id));
    }
}

void dependencies(
    const BarScene& s, const QSet<QString>& criticalEdges, const std::optional<QString>& selectedDep)
{
    QList<BarChip> chips;
    QList<QColor> chipColors;
    for (const BarDepRoute& route : buildBarDepRoutes(s.project, s.layout)) {
        const QColor typeColor = QColor::fromRgba(route.dep.type == DepType::fs ? s.t.depFs : s.t.depOther);
        const bool critical = criticalEdges.contains(route.key());
        const bool selected = selectedDep && *selectedDep == route.key();
        const QColor drawColor = selected ? QColor::fromRgba(s.t.accent) : typeColor;
        if (!route.labelOnly && route.points.size() >= 2) {
            QPainterPath path(route.points.first());
            for (qsizetype i = 1; i < route.points.size(); ++i)
                path.lineTo(route.points[i]);
            if (critical)
                strokePath(s.p, path, colorAt(typeColor.rgba(), 0.18), 5, Qt::RoundCap);
            const QColor lineColor = selected ? drawColor : colorAt(drawColor.rgba(), 0.95);
            strokePath(s.p, path, lineColor, selected ? 2 : critical ? 1.1 : 0.85, Qt::RoundCap);
            fillPolygon(s.p, arrowHead(route.tip, route.tipDir, 6.5, 3.25), drawColor);
        }
        chips.append({ route.label, depTypeMark(route.dep, s.project) });
        chipColors.append(drawColor);
    }
    QList<QRectF> obstacles;
    for (const Action& a : s.project.actions)
        obstacles.append(s.layout.rectFor(a));
    const QList<QRectF> boxes = placeBarChips(s.measurer, chips, obstacles);
    for (qsizetype i = 0; i < boxes.size(); ++i)
        drawChip(s.p, boxes[i], chips[i].text, chipColors[i], QColor::fromRgba(s.t.chipBg), chipStyle,
            TextAlign::left);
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
    const BarLayout layout(_in.project, size);
    const FontMeasurer measurer(painter.device());
    const BarScene s { painter, _in.project, _in.tokens, layout, measurer, size.width() };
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
