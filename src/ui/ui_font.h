#pragma once

#include <QFont>
#include <QStringList>

namespace kvq {

// The font families of the user interface, first choice first.
QStringList uiFontFamilies();

// A UI font of the given pixel size and CSS weight, grown by the text scale.
QFont uiFont(double pixelSize, int weight = 400);
// The monospaced font of code and fixed-column text: "Consolas", else an installed monospace
// family; grown by the text scale like uiFont.
QFont uiMonoFont(double pixelSize);

// The user's text scale applied to every UI font made from now on (1 by default).
void setUiTextScale(double scale);
double uiTextScale();

} // namespace kvq
