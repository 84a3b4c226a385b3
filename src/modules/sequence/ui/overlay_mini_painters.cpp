/*
 * Draws the small sample lines and the miniature bar and circular views with plain QPainter calls,
 * keeping no state between paints. Both miniatures derive their spacing from the area size and the
 * number of actions, then walk the action list once, so an action's index alone fixes its row or
 * ring. Each painter saves the QPainter state first and restores it last, so the antialiasing hint
 * doesn't leak to the caller.
 */
#include "modules/sequence/ui/overlay_mini_painters.h"

#include "model/units.h"
#include "modules/sequence/layout/circular_layout.h"
#include "modules/sequence/render/painter_kit.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace kvq {

namespace {

// Keeps NaN and infinite angles out of the path geometry. Callers skip only the bar or arc, so the
// action's row stays reserved, or its ring stays drawn, and later actions don't shift.
bool drawable(const Action& action)
{
    return std::isfinite(action.startAngle) && std::isfinite(action.durationAngle);
}

// One line of text with its top at `top`.
void drawTextFromTop(QPainter& painter, const QString& text, double x, double top, const QColor& color,
    TextStyle style, TextAlign align)
{
    // The metrics use the painter's device, as the font does, so half the line height matches what
    // is drawn there.
    const QFontMetricsF metrics(painterFont(style, painter.device()), painter.device());
    drawTextLine(painter, text, QPointF(x, top + metrics.height() / 2), color, style, align);
}

} // namespace

void paintSampleLine(QPainter& painter, QSizeF size, const SampleLine& line)
{
    const double w = size.width();
    const double y = size.height() / 2;
    // The line stops 10 px short of the right edge, and the arrowhead spans w - 11 to w - 1,
    // overlapping it by 1 px so no gap shows.
    const double end = w - 10;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (line.glow) {
        QColor halo = line.color;
        halo.setAlphaF(0.2f);
        strokePath(painter, linePath({ 0, y }, { end, y }), halo, 7, Qt::RoundCap);
    }
    if (line.dashed) {
        QPainterPath dashes;
        // Dashes are 4 px long with a period of 8, the last one cut at `end`: for w = 36 they run
        // 0-4, 8-12, 16-20 and 24-26.
        for (double x = 0; x < end; x += 8) {
            dashes.moveTo(x, y);
            dashes.lineTo(std::min(x + 4, end), y);
        }
        strokePath(painter, dashes, line.color, 2.4, Qt::RoundCap);
    } else {
        strokePath(painter, linePath({ 0, y }, { end, y }), line.color, 2.4, Qt::RoundCap);
    }
    if (line.arrow)
        fillPolygon(
            painter, QPolygonF({ { w - 1, y }, { w - 11, y - 4.5 }, { w - 11, y + 4.5 } }), line.color);
    painter.restore();
}

void paintMiniBar(QPainter& painter, QSizeF size, const Project& project, const Tokens& palette)
{
    const double w = size.width();
    const double h = size.height();
    const auto n = static_cast<int>(project.actions.size());
    // 16 px stay free below the rows for the baseline and the scale texts. With h = 60 and 20
    // actions the pitch is 44 / 20 = 2.2, the bars are 1.32 thick and the baseline lies at 47.
    const double pitch = n > 0 ? std::min(12.0, (h - 16) / n) : 12.0;
    const double t = std::clamp(0.6 * pitch, 0.5, 2.0);
    const double span = w - 4;
    const auto xAt = [span](double angle) { return angle / 360 * span + 2; };

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < n; ++i) {
        const Action& a = project.actions[i];
        if (!drawable(a))
            continue;
        const double e = a.startAngle + a.durationAngle;
        const double x0 = xAt(a.startAngle);
        // The first part ends at 360°, the rest restarts at the left edge. With w = 184, a bar
        // from 300° lasting 120° gives 152 to 182, then 2 to 32. The minimum of 2 px keeps very
        // short actions visible.
        const double width = std::max(xAt(std::min(e, 360.0)) - x0, 2.0);
        const double top = i * pitch + (pitch - t) / 2;
        fillPath(painter, roundedRect(QRectF(x0, top, width, t), t / 2), colorAt(a.color, 0.9));
        if (a.wrap()) {
            const QRectF wrapped(2, top, xAt(e - 360) - 2, t);
            fillPath(painter, roundedRect(wrapped, t / 2), colorAt(a.color, palette.ghostOpacity));
        }
    }
    const double base = n * pitch + 3;
    strokePath(painter, linePath({ 2, base }, { w - 2, base }), QColor::fromRgba(palette.borderStrong), 1);
    const QColor muted = QColor::fromRgba(palette.textMute);
    const TextStyle small { 10, 400 };
    const UnitSettings& units = project.units;
    drawTextFromTop(painter, QStringLiteral("0.0 ") + unitText(units.timeUnit), 2, base + 2, muted, small,
        TextAlign::left);
    drawTextFromTop(
        painter, tfmt(units, project.cycle.durationMs), w - 2, base + 2, muted, small, TextAlign::right);
    painter.restore();
}

void paintMiniCircular(QPainter& painter, QSizeF size, const Project& project, const Tokens& palette)
{
    const double w = size.width();
    const double h = size.height();
    const QPointF centre(w / 2, h / 2);
    const auto n = static_cast<int>(project.actions.size());
    // For a 148 px square and five actions, c = 50, the inner radius d = 17 and the step q = 33 /
    // 4 = 8.25, so the last ring lies exactly at c. One action or none gives q = 0 and avoids
    // dividing by zero.
    const double c = std::max(std::min(w, h) / 2 - 24, 24.0);
    const double d = n > 1 ? 0.34 * c : 0.6 * c;
    const double q = n > 1 ? (c - d) / (n - 1) : 0;
    const double s = std::clamp(q > 0 ? 0.7 * q : 2.0, 0.5, 2.0);
    const double disc = std::max(n - 1, 0) * q + d + s / 2;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    fillPath(painter, circlePath(centre, disc), QColor::fromRgba(palette.ringBg));
    for (int i = 0; i < n; ++i) {
        const Action& a = project.actions[i];
        const double r = i * q + d;
        strokePath(painter, circlePath(centre, r),
            QColor::fromRgba(i % 2 == 0 ? palette.laneBgAlt : palette.laneBg), s);
        if (!drawable(a))
            continue;
        // A wrapping arc meets itself at 0°: butt ends keep the seam clean.
        const Qt::PenCapStyle cap = a.wrap() ? Qt::FlatCap : Qt::RoundCap;
        const QColor colour = colorAt(a.color, 0.95);
        for (const auto& [a0, a1] : splitArcs(a.startAngle, a.startAngle + a.durationAngle))
            strokePath(painter, arcPath(centre, r, a0, a1), colour, s, cap);
    }
    // The marker needs 18 px above the disc, which fits the 24 px margin taken off in c.
    const double top = centre.y() - disc;
    fillPolygon(painter,
        QPolygonF({ { centre.x(), top - 6 }, { centre.x() - 7, top - 18 }, { centre.x() + 7, top - 18 } }),
        QColor::fromRgba(palette.accent));
    drawTextFromTop(painter, QStringLiteral("360°"), centre.x(), centre.y() - 8,
        QColor::fromRgba(palette.textMute), { 11.5, 600 }, TextAlign::center);
    painter.restore();
}

} // namespace kvq
