#pragma once

#include <QPointF>
#include <QString>
#include <QStringList>

class QPainter;

namespace kvq {

using Argb = quint32;

// The font families of the exports, first choice first.
QStringList exportFontFamilies();

// One line of export text (titles, subtitles, legends): its left edge at anchor.x and its
// vertical middle at anchor.y. weight is a CSS weight (400 regular, 700 bold); size in pixels.
void drawExportText(QPainter& painter, const QString& text, QPointF anchor, Argb color, int weight, double size);

} // namespace kvq
