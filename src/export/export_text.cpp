/*
 * Draws one line of text with a QPainter, picking the font from a fixed family list and leaving
 * the painter's own state as it found it.
 */
#include "export/export_text.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

namespace kvq {

QStringList exportFontFamilies()
{
    return { QStringLiteral("Microsoft YaHei UI"), QStringLiteral("Microsoft YaHei"), QStringLiteral("Noto Sans SC"),
             QStringLiteral("Noto Sans CJK SC"), QStringLiteral("sans-serif") };
}

void drawExportText(QPainter& painter, const QString& text, QPointF anchor, Argb color, int weight, double size)
{
    QFont font;
    font.setFamilies(exportFontFamilies());
    font.setPixelSize(std::max(1, qRound(size)));
    font.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 100, 900)));
    const QFontMetricsF metrics(font);
    painter.save();
    painter.setFont(font);
    painter.setPen(QColor::fromRgba(color));
    // drawText wants a baseline, so the middle is turned into one: with anchor y 100, a height of
    // 20 and an ascent of 15, the top is 90 and the baseline 105.
    const double top = anchor.y() - metrics.height() / 2;
    painter.drawText(QPointF(anchor.x(), top + metrics.ascent()), text);
    painter.restore();
}

} // namespace kvq
