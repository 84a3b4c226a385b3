#pragma once

#include <QFont>
#include <QStringList>

namespace kvq {

// The font families of the user interface, first choice first.
QStringList uiFontFamilies();

// A UI font of the given pixel size and CSS weight.
QFont uiFont(double pixelSize, int weight = 400);

} // namespace kvq
