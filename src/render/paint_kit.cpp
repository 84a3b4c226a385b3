#include "render/paint_kit.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace kvq {

namespace {

// Dash walks stop here: a longer path is off any canvas, and an endless one must not hang.
constexpr double maxDashedLength = 1e6;

QFontMetricsF metricsOf(TextStyle style, const QPaintDevice* device)
{
    const QFont font = painterFont(style, device);
    return device ? QFontMetricsF(font, device) : QFontMetricsF(font);
}

} // namespace

QFont painterFont(TextStyle style, const QPaintDevice* device)
{
    QFont font;
    font.setFamilies({ QStringLiteral("Microsoft YaHei UI"), QStringLiteral("Microsoft YaHei"),
        QStringLiteral("Segoe UI"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("sans-serif") });
    // Point sizes keep fractions of a pixel (8.5, 10.5) where pixel sizes are whole.
    const double dpi = device ? device->logicalDpiY() : 96.0;
    font.setPointSizeF(std::max(0.5, style.size) * 72.0 / dpi);
    font.setWeight(static_cast<QFont::Weight>(std::clamp(style.weight, 100, 900)));
    return font;
}

double FontMeasurer::width(const QString& text, TextStyle style) const
{
    return metricsOf(style, _device).horizontalAdvance(text);
}

QColor colorAt(Argb color, double opacity)
{
    QColor c = QColor::fromRgba(color);
    c.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
    return c;
}

void drawTextLine(QPainter& painter, const QString& text, QPointF at, const QColor& color, TextStyle style,
    TextAlign align, double maxWidth)
{
    if (maxWidth != 0 && !(maxWidth > 4))
        return;
    const QFontMetricsF metrics = metricsOf(style, painter.device());
    const QString shown = maxWidth > 0 ? metrics.elidedText(text, Qt::ElideRight, maxWidth) : text;
    const double width = metrics.horizontalAdvance(shown);
    double left = at.x();
    if (align == TextAlign::center)
        left -= width / 2;
    else if (align == TextAlign::right)
        left -= width;
    painter.setFont(painterFont(style, painter.device()));
    painter.setPen(color);
    painter.drawText(QPointF(left, at.y() - metrics.height() / 2 + metrics.ascent()), shown);
}

QString elideText(const QString& text, TextStyle style, const QPaintDevice* device, double maxWidth)
{
    return metricsOf(style, device).elidedText(text, Qt::ElideRight, maxWidth);
}

WrappedText wrapText(
    const QString& text, TextStyle style, const QPaintDevice* device, double width, int maxLines)
{
    const QFontMetricsF metrics = metricsOf(style, device);
    WrappedText out;
    out.lineHeight = metrics.height();
    QString flat = text;
    flat.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(flat, painterFont(style, device), device);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<std::pair<int, int>> spans;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        spans.append({ line.textStart(), line.textLength() });
    }
    layout.endLayout();
    const qsizetype kept = std::min<qsizetype>(spans.size(), std::max(1, maxLines));
    for (qsizetype i = 0; i < kept; ++i) {
        const bool cut = i == kept - 1 && kept < spans.size();
        const QString piece = cut ? flat.mid(spans[i].first) : flat.mid(spans[i].first, spans[i].second);
        QString line = piece;
        line.replace(QChar::LineSeparator, QLatin1Char(' '));
        if (cut)
            line = metrics.elidedText(line.trimmed() + QStringLiteral("…"), Qt::ElideRight, width);
        out.lines.append(line);
    }
    return out;
}

void drawWrapped(
    QPainter& painter, const WrappedText& text, QPointF topLeft, const QColor& color, TextStyle style)
{
    const QFontMetricsF metrics = metricsOf(style, painter.device());
    painter.setFont(painterFont(style, painter.device()));
    painter.setPen(color);
    for (qsizetype i = 0; i < text.lines.size(); ++i)
        painter.drawText(
            QPointF(topLeft.x(), topLeft.y() + i * text.lineHeight + metrics.ascent()), text.lines[i]);
}

QPainterPath dashedPath(const QPainterPath& path, double dash, double gap)
{
    QPainterPath out;
    if (!(dash > 0) || !(gap >= 0))
        return out;
    for (const QPolygonF& contour : path.toSubpathPolygons()) {
        // Distances along the contour of each of its points.
        QList<double> at { 0 };
        for (qsizetype i = 1; i < contour.size(); ++i)
            at.append(at.last() + QLineF(contour[i - 1], contour[i]).length());
        const double length = contour.isEmpty() ? 0 : at.last();
        if (!std::isfinite(length) || length > maxDashedLength)
            continue;
        const auto pointAt = [&](qsizetype& seg, double d) {
            while (seg + 1 < at.size() - 1 && at[seg + 1] < d)
                ++seg;
            const double len = at[seg + 1] - at[seg];
            const double f = len > 0 ? (d - at[seg]) / len : 0;
            return contour[seg] + (contour[seg + 1] - contour[seg]) * f;
        };
        qsizetype seg = 0;
        for (double t = 0; t < length; t = std::min(t + dash, length) + gap) {
            const double end = std::min(t + dash, length);
            out.moveTo(pointAt(seg, t));
            // The contour's own corners inside the dash keep it on the path.
            while (seg + 1 < at.size() - 1 && at[seg + 1] < end) {
                ++seg;
                out.lineTo(contour[seg]);
            }
            out.lineTo(pointAt(seg, end));
        }
    }
    return out;
}

void strokeDashed(QPainter& painter, const QPainterPath& path, double dash, double gap, const QColor& color,
    double width, Qt::PenCapStyle cap)
{
    strokePath(painter, dashedPath(path, dash, gap), color, width, cap);
}

QPolygonF arrowHead(QPointF tip, QPointF dir, double back, double halfWidth)
{
    const double len = std::hypot(dir.x(), dir.y());
    if (!(len >= 0.001))
        return {};
    const QPointF d = dir / len;
    const QPointF n(-d.y(), d.x());
    const QPointF base = tip - d * back;
    return QPolygonF({ tip, base + n * halfWidth, base - n * halfWidth });
}

void fillPath(QPainter& painter, const QPainterPath& path, const QColor& color)
{
    painter.fillPath(path, color);
}

void fillPolygon(QPainter& painter, const QPolygonF& polygon, const QColor& color)
{
    QPainterPath path;
    path.addPolygon(polygon);
    fillPath(painter, path, color);
}

void strokePath(QPainter& painter, const QPainterPath& path, const QColor& color, double width,
    Qt::PenCapStyle cap, Qt::PenJoinStyle join)
{
    painter.strokePath(path, QPen(color, width, Qt::SolidLine, cap, join));
}

QPainterPath roundedRect(const QRectF& rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

QPainterPath linePath(QPointF a, QPointF b)
{
    QPainterPath path(a);
    path.lineTo(b);
    return path;
}

QPainterPath circlePath(QPointF center, double radius)
{
    QPainterPath path;
    path.addEllipse(center, radius, radius);
    return path;
}

void drawHandle(QPainter& painter, QPointF at, const QColor& fill)
{
    const QPainterPath disc = circlePath(at, 6);
    fillPath(painter, disc, fill);
    strokePath(painter, disc, Qt::white, 2);
}

void drawChip(QPainter& painter, const QRectF& box, const QString& text, const QColor& color,
    const QColor& fill, TextStyle style, TextAlign align)
{
    const QPainterPath shape = roundedRect(box, 5);
    fillPath(painter, shape, fill);
    strokePath(painter, shape, color, 1);
    const QPointF at = align == TextAlign::center ? box.center() : QPointF(box.left() + 6, box.center().y());
    drawTextLine(painter, text, at, color, style, align);
}

} // namespace kvq
