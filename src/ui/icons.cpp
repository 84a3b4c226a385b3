/*
 * Draws single-colour icons, either as glyphs of an icon font or through paintUpdateIcon(), into
 * transparent pixmaps sized for the screen's pixel ratio.
 */
#include "ui/icons.h"

#include "update/update_icon.h"

#include <QFont>
#include <QGuiApplication>
#include <QPainter>

namespace kvq {

namespace {

// "settings_outlined" becomes "settings", while "help_outline" lacks the final "d" and stays as it
// is.
QString glyphName(const QString& name)
{
    static const QString outlined = QStringLiteral("_outlined");
    return name.endsWith(outlined) ? name.chopped(outlined.size()) : name;
}

} // namespace

// The name is drawn as ordinary text, and the font's ligatures turn it into the icon, so the font
// must be available under this family name. Font merging is off to keep other fonts from supplying
// glyphs. Sizes that round to 0 are raised to 1, because setPixelSize() needs a positive value.
void paintMaterialIcon(
    QPainter& painter, const QRectF& rect, const QString& name, const QColor& color, double pixelSize)
{
    QFont font(QStringLiteral("Material Icons"));
    font.setPixelSize(qMax(1, qRound(pixelSize)));
    font.setStyleStrategy(QFont::NoFontMerging);
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, glyphName(name));
    painter.restore();
}

QPixmap materialPixmap(const QString& name, const QColor& color, int pixelSize)
{
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    // Size 20 at ratio 1.5 gives 30 by 30 real pixels. With the ratio set before the painter
    // starts, drawing still uses coordinates from 0 to 20.
    QPixmap pixmap(QSize(pixelSize, pixelSize) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paintMaterialIcon(painter, QRectF(0, 0, pixelSize, pixelSize), name, color, pixelSize);
    return pixmap;
}

QPixmap updatePixmap(const QColor& color, int pixelSize)
{
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(pixelSize, pixelSize) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap has undefined content, so it must be cleared before painting.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    paintUpdateIcon(painter, pixelSize, color);
    return pixmap;
}

QIcon materialIcon(const QString& name, const QColor& color, int pixelSize)
{
    return QIcon(materialPixmap(name, color, pixelSize));
}

} // namespace kvq
