#pragma once

// Icons of the Material Design icon font by name ("waterfall_chart"), drawn in one colour.

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

class QPainter;
class QRectF;

namespace kvq {

// Draws the named glyph centred in the rectangle; an "_outlined" name uses the glyph of its base.
void paintMaterialIcon(
    QPainter& painter, const QRectF& rect, const QString& name, const QColor& color, double pixelSize);
QPixmap materialPixmap(const QString& name, const QColor& color, int pixelSize);
QIcon materialIcon(const QString& name, const QColor& color, int pixelSize);
// The painted update glyph of the toolbar and the home page.
QPixmap updatePixmap(const QColor& color, int pixelSize);

} // namespace kvq
