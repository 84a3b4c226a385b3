/*
 * Draws measured series against time and works out the scales for it. The axes come first: time
 * from the first series, values from all series together, and two small mappings in paint turn
 * them into pixels. The chart itself is a plain value holding series, palette and cursor time, and
 * the view replaces it whole and repaints when shouldRepaint reports a difference. Values that are
 * not finite do not stop the drawing; they are left out point by point.
 */
#include "modules/linkage/ui/linkage_analysis_chart.h"

#include "text/number_format.h"
#include "theme/qt_theme.h"
#include "ui/ui_font.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <limits>

namespace kvq {

namespace {

// The left margin holds the value labels, whose right edge is at 52, and the top margin holds the
// unit and time texts at 4.
constexpr double plotLeft = 58;
constexpr double plotTop = 20;

QPen stroke(Argb color, double opacity, double width)
{
    QPen pen(withOpacity(color, opacity), width);
    // Qt's default square cap would lengthen each line by half its width, past the edge of the
    // plot.
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

// One label in size 10 with its top at y; `anchor` 0 puts its left edge at x, 0.5 its middle and
// 1 its right edge.
void label(QPainter& p, const QString& text, QPointF at, Argb color, double anchor = 0)
{
    const QFontMetricsF metrics(p.font());
    const double width = metrics.horizontalAdvance(text);
    p.setPen(qcolor(color));
    p.drawText(QPointF(at.x() - anchor * width, at.y() + metrics.ascent()), text);
}

bool holdsNaN(const LinkageSeries& series)
{
    return std::any_of(series.points.begin(), series.points.end(),
        [](const QPointF& point) { return std::isnan(point.y()); });
}

} // namespace

QString analysisNumberText(double value)
{
    const double magnitude = std::fabs(value);
    // The decimals follow from the value before rounding: 1234.56 gets one, and 99.996 gets two
    // and so reads "100.00". NaN fails each comparison and takes three.
    const int decimals = magnitude >= 10000 ? 0 : magnitude >= 100 ? 1 : magnitude >= 1 ? 2 : 3;
    return formatFixed(value, decimals);
}

AnalysisChartAxes analysisChartAxes(const QList<LinkageSeries>& series)
{
    AnalysisChartAxes axes;
    if (series.isEmpty())
        return axes;
    const QList<QPointF>& first = series.first().points;
    if (!first.isEmpty()) {
        axes.t0 = first.first().x();
        axes.t1 = first.last().x();
        // The minimum keeps the time scale from dividing by zero when the series has a single
        // point; t1 stays the real last time.
        axes.span = std::max(first.last().x() - axes.t0, 0.001);
    }
    // The bounds start inside out, so the first finite range replaces both of them.
    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    // Tracked apart from the bounds, because comparisons with NaN are false and std::min and
    // std::max here would silently drop it.
    bool finite = true;
    for (const LinkageSeries& s : series) {
        const auto [a, b] = s.range();
        lo = std::min(lo, a);
        hi = std::max(hi, b);
        // A value that is not a number leaves the range without bounds.
        finite = finite && !holdsNaN(s);
    }
    if (!finite || !std::isfinite(lo) || !std::isfinite(hi)) {
        lo = -1;
        hi = 1;
    }
    // A flat curve needs some height: a constant 5 becomes 4 to 6, and with the padding 3.84 to
    // 6.16.
    if (std::fabs(hi - lo) < 1e-9) {
        lo -= 1;
        hi += 1;
    }
    // A range of 0 to 100 becomes −8 to 108, which keeps the peaks off the frame.
    const double pad = 0.08 * (hi - lo);
    axes.lo = lo - pad;
    axes.hi = hi + pad;
    return axes;
}

std::optional<QPointF> analysisValueAt(const LinkageSeries& series, double t)
{
    std::optional<QPointF> best;
    double bestDistance = 0;
    for (const QPointF& point : series.points) {
        const double distance = std::fabs(point.x() - t);
        // The strict comparison keeps the earlier point on a tie. The whole list is scanned, so
        // the points need not be sorted.
        if (!best || distance < bestDistance) {
            best = point;
            bestDistance = distance;
        }
    }
    return best;
}

QRectF analysisPlotArea(QSizeF size)
{
    // A size of 500 × 300 gives a plot from (58, 20) to (484, 268).
    return QRectF(QPointF(plotLeft, plotTop), QPointF(size.width() - 16, size.height() - 32));
}

// The palette is kept as a pointer, so it must outlive the chart.
LinkageAnalysisChart::LinkageAnalysisChart(
    QList<LinkageSeries> series, const Tokens& palette, double cursorTime)
    : _series(std::move(series))
    , _palette(&palette)
    , _cursorTime(cursorTime)
{
}

bool LinkageAnalysisChart::shouldRepaint(const LinkageAnalysisChart& old) const
{
    // Comparing data pointers is cheap because copies of a QList share their data. A list built
    // anew counts as different even when its values are equal.
    return old._series.constData() != _series.constData() || old._series.size() != _series.size()
        || old._cursorTime != _cursorTime || old._palette != _palette;
}

void LinkageAnalysisChart::paint(QPainter& p, QSizeF size) const
{
    const Tokens& t = *_palette;
    const QRectF plot = analysisPlotArea(size);
    const double right = plot.right();
    const double bottom = plot.bottom();
    const double h = bottom - plotTop;
    const double w = right - plotLeft;
    const QPen axisPen = stroke(t.border, 0.65, 1);
    const QPen gridPen = stroke(t.border, 0.28, 0.7);

    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(uiFont(10));
    for (int i = 0; i <= 4; ++i) {
        p.setPen(i == 0 || i == 4 ? axisPen : gridPen);
        const double y = plotTop + i * h / 4;
        p.drawLine(QPointF(plotLeft, y), QPointF(right, y));
    }
    for (int j = 0; j <= 5; ++j) {
        p.setPen(j == 0 || j == 5 ? axisPen : gridPen);
        const double x = plotLeft + j * w / 5;
        p.drawLine(QPointF(x, plotTop), QPointF(x, bottom));
    }
    // The grid is already drawn, so an empty chart still shows its frame; this early exit needs
    // its own restore().
    if (_series.isEmpty()) {
        label(p, QStringLiteral("没有可显示的曲线（检查测量对象 / 曲线显隐）"), plot.center(), t.textMute);
        p.restore();
        return;
    }

    const AnalysisChartAxes axes = analysisChartAxes(_series);
    const auto xOf = [&](double time) { return plotLeft + (time - axes.t0) / axes.span * w; };
    // Pixel y grows downwards, so lo falls on the bottom edge and hi on the top one.
    const auto yOf = [&](double value) { return bottom - (value - axes.lo) / (axes.hi - axes.lo) * h; };

    for (int k = 0; k <= 4; ++k)
        label(p, analysisNumberText(axes.lo + k * (axes.hi - axes.lo) / 4), QPointF(52, bottom - k * h / 4),
            t.textMute, 1);
    for (int j = 0; j <= 5; ++j)
        label(p, formatFixed(axes.t0 + j * axes.span / 5, 2), QPointF(plotLeft + j * w / 5, bottom + 7),
            t.textMute, 0.5);
    label(p, QStringLiteral("单位：") + _series.first().unit, QPointF(plotLeft, 4), t.textDim);
    label(p, QStringLiteral("t = ") + formatFixed(_cursorTime, 3) + QStringLiteral(" s"), QPointF(right, 4),
        t.warn, 1);

    // With zero on or outside the limits the line would lie on the frame or beyond it.
    if (axes.lo < 0 && 0 < axes.hi) {
        p.setPen(stroke(t.textDim, 0.45, 1));
        p.drawLine(QPointF(plotLeft, yOf(0)), QPointF(right, yOf(0)));
    }
    p.setPen(axisPen);
    p.drawLine(QPointF(plotLeft, bottom), QPointF(right, bottom));
    p.drawLine(QPointF(plotLeft, plotTop), QPointF(plotLeft, bottom));

    for (const LinkageSeries& s : _series) {
        QPainterPath path;
        bool started = false;
        for (const QPointF& point : s.points) {
            const QPointF at(xOf(point.x()), yOf(point.y()));
            // A skipped point does not break the curve: the next finite one is joined to the last
            // by a straight line.
            if (!std::isfinite(at.x()) || !std::isfinite(at.y()))
                continue;
            if (started) {
                path.lineTo(at);
            } else {
                path.moveTo(at);
                started = true;
            }
        }
        QPen curve(QColor::fromRgba(s.color), 1.8);
        curve.setCapStyle(Qt::RoundCap);
        curve.setJoinStyle(Qt::RoundJoin);
        p.setPen(curve);
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
        // The marker sits on a sampled point, the nearest in time, with no interpolation between
        // points.
        if (const std::optional<QPointF> now = analysisValueAt(s, _cursorTime)) {
            const QPointF at(xOf(now->x()), yOf(now->y()));
            if (std::isfinite(at.x()) && std::isfinite(at.y())) {
                p.setPen(QPen(QColor::fromRgba(s.color), 1.6));
                p.setBrush(qcolor(t.surface));
                p.drawEllipse(at, 3, 3);
            }
        }
    }

    // Outside the sampled time the cursor line is left out, though the markers stay at the nearest
    // points.
    if (axes.t0 <= _cursorTime && _cursorTime <= axes.t1) {
        p.setPen(stroke(t.warn, 0.75, 1.2));
        p.drawLine(QPointF(xOf(_cursorTime), plotTop), QPointF(xOf(_cursorTime), bottom));
    }
    label(p, QStringLiteral("t (s)"), QPointF(plot.center().x(), bottom + 18), t.textDim, 0.5);
    p.restore();
}

LinkageAnalysisChartView::LinkageAnalysisChartView(QWidget* parent)
    : QWidget(parent)
{
    setMinimumSize(200, 140);
}

void LinkageAnalysisChartView::setChart(LinkageAnalysisChart chart)
{
    // The comparison must come before the move, while the old chart is still there.
    const bool changed = chart.shouldRepaint(_chart);
    _chart = std::move(chart);
    if (changed)
        update();
}

void LinkageAnalysisChartView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    _chart.paint(painter, size());
}

} // namespace kvq
