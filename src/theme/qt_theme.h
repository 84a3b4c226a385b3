#pragma once

// The Qt theme built from a palette: a QPalette for the standard widgets and a style sheet for the
// application's own roles. The palette in effect is what every view reads its colours from.

#include "theme/tokens.h"

#include <QColor>
#include <QPalette>
#include <QString>

class QApplication;

namespace kvq {

inline QColor qcolor(Argb argb)
{
    return QColor::fromRgba(argb);
}
// The colour at an opacity from 0 to 1.
QColor withOpacity(Argb argb, double opacity);
// A colour as a style sheet value ("#AARRGGBB").
QString cssColor(const QColor& color);
QString cssColor(Argb argb, double opacity = 1);

QPalette buildPalette(const Tokens& palette);
QString buildStyleSheet(const Tokens& palette);

// Installs the palette, the style sheet and the UI font on the application and makes the palette
// the one tok() gives.
void applyTheme(QApplication& app, const Tokens& palette);

// The palette of the current theme (light until a theme is applied).
const Tokens& tok();

} // namespace kvq
