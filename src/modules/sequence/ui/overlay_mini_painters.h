#pragma once

#include "model/project.h"
#include "theme/tokens.h"

#include <QColor>
#include <QSizeF>

class QPainter;

namespace kvq {

// The small drawings of the canvas overlays. Each paints a whole area of the given size from its
// inputs and keeps nothing between paints.

// A legend sample of a dependency line, centred vertically, its end (and arrowhead) at the right.
struct SampleLine {
    QColor color;
    bool dashed = false;
    bool arrow = false;
    bool glow = false;
};
void paintSampleLine(QPainter& painter, QSizeF size, const SampleLine& line);

// The bar view in miniature: one thin row per action in list order, a baseline and the time scale.
void paintMiniBar(QPainter& painter, QSizeF size, const Project& project, const Tokens& palette);

// The circular view in miniature: one ring per action in list order, the 0° marker and "360°".
void paintMiniCircular(QPainter& painter, QSizeF size, const Project& project, const Tokens& palette);

} // namespace kvq
