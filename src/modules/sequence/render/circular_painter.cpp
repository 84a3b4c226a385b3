#include "modules/sequence/render/circular_painter.h"

#include "model/units.h"
#include "modules/sequence/layout/circular_layout.h"
#include "modules/sequence/layout/dep_routes.h"
#include "modules/sequence/render/label_placement.h"
#include "modules/sequence/render/painter_kit.h"
#include "text/number_format.h"

#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace kvq {

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;

// Zone colours do not follow the theme.
constexpr std::array<Argb, 5> zoneColors { 0xFF4CC9F0, 0xFF7C5CFF, 0xFF34D399, 0xFFFFD166, 0xFFF472B6 };

// Chips carry two ids; very long ids are cut so that a chip stays a label.
constexpr double maxChipText = 220;

// What a paint of the circular view derives from the document, the size and the text resolution.
struct CircularDerived {
    CircularLayout layout;
    QList<ArcDepRoute> routes;
    QList<QPainterPath> routePaths;
    QList<QString> chipTexts;
    QList<double> chipRadii;
    QList<double> chipWidths;
    QList<QString> actionLabels; // of each action, in project order
    QList<double> labelRooms;
};

struct CircularScene {
    QPainter& p;
    const Project& project;
    const Tokens& t;
    const CircularDerived& d;
    const CircularLayout& layout;

    QPointF at(double r, double angle) const { return polar(layout.center(), r, angle); }
};

// An annular sector from a0 to a1 between the radii r ± w / 2, its corners rounded.
QPainterPath bandPath(const CircularScene& s, double r, double w, double a0, double a1)
{
    const double ro = r + w / 2;
    const double ri = r - w / 2;
    const double k = std::min(w / 2 - 0.5, 3.0);
    const double sweep = a1 - a0;
    if (!(k > 0.5 && sweep > 0.5)) {
        QPainterPath path(s.at(ro, a0));
        path.lineTo(s.at(ro, a1));
        path.lineTo(s.at(ri, a1));
        path.lineTo(s.at(ri, a0));
        path.closeSubpath();
        return path;
    }
    const double h = std::min(k / ro / kDeg, 0.4 * sweep);
    const double m = std::min(k / ri / kDeg, 0.4 * sweep);
    QPainterPath path(s.at(ro, a0 + h));
    arcToPoint(path, ro, sweep - 2 * h > 180, true, s.at(ro, a1 - h));
    path.quadTo(s.at(ro, a1), s.at(ro - k, a1));
    path.lineTo(s.at(ri + k, a1));
    path.quadTo(s.at(ri, a1), s.at(ri, a1 - m));
    arcToPoint(path, ri, sweep - 2 * m > 180, false, s.at(ri, a0 + m));
    path.quadTo(s.at(ri, a0), s.at(ri + k, a0));
    path.lineTo(s.at(ro - k, a0));
    path.quadTo(s.at(ro, a0), s.at(ro, a0 + h));
    path.closeSubpath();
    return path;
}

// Runs the drawing turned along the ring at that angle, upright in the lower half.
template <typename Draw> void alongRing(const CircularScene& s, double r, double angle, Draw draw)
{
    s.p.save();
    s.p.translate(s.at(r, angle));
    s.p.rotate(angle > 90 && angle < 270 ? angle + 180 : angle);
    draw();
    s.p.restore();
}

void arcLabel(
    const CircularScene& s, const QString& text, Argb color, double r, double angle, double maxWidth)
{
    if (!std::isfinite(angle))
        return;
    alongRing(s, r, angle, [&] {
        drawTextLine(s.p, text, { 0, 0 }, QColor::fromRgba(color), { 11, 700 }, TextAlign::center, maxWidth);
    });
}

void dial(const CircularScene& s)
{
    const QPainterPath disc = circlePath(s.layout.center(), s.layout.tickR() + 10);
    fillPath(s.p, disc, QColor::fromRgba(s.t.ringBg));
    strokePath(s.p, disc, QColor::fromRgba(s.t.borderStrong), 1.2);
}

void laneRings(const CircularScene& s)
{
    const QList<int> drawn = s.project.renderLanes();
    const double th = s.layout.ringWidth();
    const QColor edge = QColor::fromRgba(s.t.ringEdge);
    for (int i = 0; i < drawn.size(); ++i) {
        const int n = s.project.slotsOf(drawn[i]);
        const QColor fill = QColor::fromRgba(i % 2 == 0 ? s.t.laneBgAlt : s.t.laneBg);
        const double f = s.layout.radiusFor(drawn[i], 0);
        const double g = s.layout.radiusFor(drawn[i], n - 1);
        // The band as the ring between two circles: filled, it costs a fraction of a wide stroke.
        QPainterPath band = circlePath(s.layout.center(), g + th / 2);
        band.addPath(circlePath(s.layout.center(), f - th / 2));
        fillPath(s.p, band, fill);
        strokePath(s.p, circlePath(s.layout.center(), f - th / 2), edge, 1);
        strokePath(s.p, circlePath(s.layout.center(), g + th / 2), edge, 1);
        for (int j = 1; j < n; ++j)
            strokeDashed(s.p, circlePath(s.layout.center(), f + (j - 0.5) * s.layout.pitch()), 6, 5,
                colorAt(s.t.ringEdge, 0.95), 1);
    }
}

void phaseRing(const CircularScene& s)
{
    QList<PhaseZone> zones;
    for (const PhaseZone& z : s.project.phaseZones)
        if (z.endAngle > z.startAngle)
            zones.append(z);
    if (zones.isEmpty())
        return;
    const double r = s.layout.tickR() - 16;
    strokePath(s.p, circlePath(s.layout.center(), r), QColor::fromRgba(s.t.tickRing), 16);
    for (qsizetype i = 0; i < zones.size(); ++i) {
        const PhaseZone& z = zones[i];
        const Argb color = zoneColors[i % zoneColors.size()];
        for (const auto& [a0, a1] : splitArcs(z.startAngle, z.endAngle))
            strokePath(s.p, arcPath(s.layout.center(), r, a0, a1), colorAt(color, 0.85), 16);
        const double extent = std::clamp(z.endAngle - z.startAngle, 0.0, 360.0);
        arcLabel(s, z.name, s.t.onBar, r, std::fmod((z.startAngle + z.endAngle) / 2, 360.0),
            std::min(std::max(extent / 360 * 2 * std::numbers::pi * r - 10, 22.0), ringTextLimit(r, 16)));
        for (const double a : { z.startAngle, z.endAngle })
            strokeDashed(s.p, linePath(s.at(r - 13, a), s.at(r + 13, a)), 3, 3, colorAt(color, 0.9), 1.4,
                Qt::RoundCap);
    }
}

void laneLabels(const CircularScene& s)
{
    const QList<int> drawn = s.project.renderLanes();
    for (int i = 0; i < drawn.size(); ++i) {
        QList<Action> laneActions;
        for (const Action& a : s.project.actions)
            if (a.layer == drawn[i])
                laneActions.append(a);
        const double r
            = s.layout.radiusFor(drawn[i], 0) + (s.project.slotsOf(drawn[i]) - 1) * s.layout.pitch() / 2;
        drawTextLine(s.p, QStringLiteral("L") + QString::number(i + 1), s.at(r, laneFreeAngle(laneActions)),
            QColor::fromRgba(s.t.slotLine), { 10, 700 }, TextAlign::center);
    }
}

void dependencies(
    const CircularScene& s, const QSet<QString>& criticalEdges, const std::optional<QString>& selectedDep)
{
    QList<QColor> chipColors;
    chipColors.reserve(s.d.routes.size());
    for (qsizetype i = 0; i < s.d.routes.size(); ++i) {
        const ArcDepRoute& route = s.d.routes[i];
        const bool fs = route.dep.type == DepType::fs;
        const QColor typeColor = QColor::fromRgba(fs ? s.t.depFs : s.t.depOther);
        const bool critical = criticalEdges.contains(route.key());
        const bool selected = selectedDep && *selectedDep == route.key();
        const QColor drawColor = selected ? QColor::fromRgba(s.t.accent) : typeColor;
        if (!route.labelOnly) {
            const QPainterPath& path = s.d.routePaths[i];
            if (critical)
                strokePath(s.p, path, colorAt(typeColor.rgba(), 0.2), 5, Qt::RoundCap);
            strokePath(s.p, path, drawColor, selected ? 2.2 : critical ? 1.2 : fs ? 1.0 : 0.9, Qt::RoundCap);
            fillPolygon(s.p, arrowHead(route.p3(), route.tipDir(), 6, 3), drawColor);
        }
        chipColors.append(drawColor);
    }
    for (qsizetype i = 0; i < s.d.chipTexts.size(); ++i) {
        const double w = s.d.chipWidths[i];
        alongRing(s, s.d.chipRadii[i], s.d.routes[i].labelAngle, [&] {
            drawChip(s.p, QRectF(-w / 2, -7, w, 14), s.d.chipTexts[i], chipColors[i],
                QColor::fromRgba(s.t.chipBg), chipStyle, TextAlign::center);
        });
    }
}

void action(const CircularScene& s, const Action& a, int number, bool selected, bool critical)
{
    const double r = s.layout.radiusFor(a.layer, s.layout.slotOf(a));
    const double th = s.layout.ringWidth();
    const double end = a.startAngle + a.durationAngle;
    const QList<std::pair<double, double>> pieces = splitArcs(a.startAngle, end);
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QPainterPath band = bandPath(s, r, th, pieces[i].first, pieces[i].second);
        if (i == 1 && a.wrap()) {
            fillPath(s.p, band, colorAt(a.color, s.t.ghostOpacity));
            fillPath(s.p, band, colorAt(a.color, 0.9));
        } else {
            fillPath(s.p, band, colorAt(a.color, 1));
        }
    }
    if (critical)
        for (const auto& [a0, a1] : pieces)
            strokePath(s.p, arcPath(s.layout.center(), r, a0, a1), QColor::fromRgba(s.t.critical), 2);
    if (selected) {
        const QColor accent = QColor::fromRgba(s.t.accent);
        for (const auto& [a0, a1] : pieces)
            strokePath(s.p, arcPath(s.layout.center(), r + th / 2 + 8, a0, a1), accent, 1.6);
        drawHandle(s.p, s.at(r, a.startAngle), accent);
        drawHandle(s.p, s.at(r, std::min(end, 360.0)), accent);
    }
    const qsizetype k = number - 1;
    arcLabel(s, s.d.actionLabels[k], s.t.onBar, r, (a.startAngle + end) / 2, s.d.labelRooms[k]);
}

CircularDerived deriveCircular(const Project& project, QSizeF size, const QPaintDevice* device)
{
    const FontMeasurer measurer(device);
    CircularDerived out { CircularLayout(project, size), {}, {}, {}, {}, {}, {}, {} };
    const CircularLayout& layout = out.layout;
    out.routes = buildArcDepRoutes(project, layout);
    QList<ArcChipSpot> chips;
    chips.reserve(out.routes.size());
    for (const ArcDepRoute& route : out.routes) {
        out.routePaths.append(route.labelOnly ? QPainterPath() : route.buildPath());
        const QString text = route.dep.fromId + QStringLiteral("→") + route.dep.toId + QLatin1Char(' ')
            + depTypeMark(route.dep, project);
        chips.append({ route.labelR, route.labelAngle, elideText(text, chipStyle, device, maxChipText) });
        out.chipTexts.append(chips.last().text);
        out.chipWidths.append(arcChipWidth(measurer, chips.last().text));
    }
    out.chipRadii = placeArcChips(measurer, chips, layout.center());
    for (qsizetype i = 0; i < project.actions.size(); ++i) {
        const Action& a = project.actions[i];
        const double r = layout.radiusFor(a.layer, layout.slotOf(a));
        // Half the ring pitch keeps a long straight label off the neighbouring rings.
        const double room = circularLabelRoom(a, r, layout.pitch() / 2);
        out.labelRooms.append(room);
        out.actionLabels.append(circularActionLabel(measurer, int(i + 1), a, room));
    }
    return out;
}

void guide(const CircularScene& s, double v)
{
    if (!std::isfinite(v))
        return;
    const QColor accent = QColor::fromRgba(s.t.accent);
    strokeDashed(s.p, linePath(s.at(34, v), s.at(s.layout.tickR() + 6, v)), 6, 6, accent, 1.4, Qt::RoundCap);
    drawTextLine(s.p, formatFixed(v, 1) + QStringLiteral("°"), s.at(s.layout.tickR() + 22, v), accent,
        { 11, 700 }, TextAlign::center);
}

void startMarker(const CircularScene& s)
{
    const QPointF c = s.layout.center();
    const double y0 = c.y() - s.layout.tickR() - 68;
    const QColor accent = QColor::fromRgba(s.t.accent);
    fillPolygon(s.p,
        QPolygonF({ QPointF(c.x(), y0), QPointF(c.x() - 9, y0 - 15), QPointF(c.x() + 9, y0 - 15) }), accent);
    drawTextLine(
        s.p, QStringLiteral("0° · 12 点钟"), { c.x(), y0 - 30 }, accent, { 11, 600 }, TextAlign::center);
}

void directionArrow(const CircularScene& s)
{
    const double ra = s.layout.tickR() + 72;
    const QColor color = QColor::fromRgba(s.t.accent2);
    strokePath(s.p, arcPath(s.layout.center(), ra, 25, 60), color, 1.8, Qt::RoundCap);
    fillPolygon(
        s.p, arrowHead(s.at(ra, 60), QPointF(std::cos(60 * kDeg), std::sin(60 * kDeg)), 7, 3.5), color);
    drawTextLine(s.p, QStringLiteral("顺时针 CW"), s.at(ra + 20, 42), color, { 10, 600 }, TextAlign::center);
}

void ticks(const CircularScene& s)
{
    const double r = s.layout.tickR();
    const TimeUnit unit = s.project.units.timeUnit;
    for (int a = 0; a < 360; a += 5) {
        const bool major = a % 30 == 0;
        const double length = major ? 20 : a % 10 == 0 ? 13 : 7;
        strokePath(s.p, linePath(s.at(r, a), s.at(r + length, a)),
            QColor::fromRgba(major ? s.t.borderStrong : s.t.border), major ? 1.4 : 1);
        if (!major)
            continue;
        const bool quarter = a % 90 == 0;
        drawTextLine(s.p, QString::number(a) + QStringLiteral("°"), s.at(r + 34, a),
            QColor::fromRgba(quarter ? s.t.accent : s.t.textDim), { 10, quarter ? 700 : 400 },
            TextAlign::center);
        const double time = timeValue(unit, a / 360.0 * s.project.cycle.durationMs);
        drawTextLine(s.p, formatFixed(time, unit == TimeUnit::ms ? 0 : 1), s.at(r + 48, a),
            QColor::fromRgba(s.t.textDim), { 10 }, TextAlign::center);
    }
}

} // namespace

CircularPainter::CircularPainter(SequencePaintInput input, CircularOverlays overlays)
    : _in(std::move(input))
    , _overlays(std::move(overlays))
{
}

void CircularPainter::paint(QPainter& painter, QSizeF size) const
{
    thread_local DerivedCache<CircularDerived> cache;
    const std::shared_ptr<const CircularDerived> derived = cache.get(_in.project, size, _in.tokens,
        textDpi(painter), [&] { return deriveCircular(_in.project, size, painter.device()); });
    const CircularLayout& layout = derived->layout;
    const CircularScene s { painter, _in.project, _in.tokens, *derived, layout };
    const ViewState& view = _in.project.viewState;
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    dial(s);
    if (view.showRingBg)
        laneRings(s);
    fillPath(painter, circlePath(layout.center(), std::max(58 - layout.ringWidth() / 2, 8.0)),
        QColor::fromRgba(_in.tokens.ringBg));
    if (view.showPhaseBands)
        phaseRing(s);
    if (view.showLayerLabels)
        laneLabels(s);
    if (view.showDeps)
        dependencies(s, _in.criticalEdges, _overlays.selectedDep);
    for (qsizetype i = 0; i < _in.project.actions.size(); ++i) {
        const Action& a = _in.project.actions[i];
        action(s, a, static_cast<int>(i + 1), _in.selectedIds.contains(a.id), _in.criticalIds.contains(a.id));
    }
    if (_overlays.guideAngle)
        guide(s, *_overlays.guideAngle);
    startMarker(s);
    directionArrow(s);
    if (view.showRuler)
        ticks(s);
    painter.restore();
}

} // namespace kvq
