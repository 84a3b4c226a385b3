#pragma once

#include "model/project.h"

#include <QStringList>

namespace kvq {

// The number of dependencies: the deps of every action together.
int sequenceDepCount(const Project& project);

// The nine texts of the sequence status bar, left to right; the last is the controller's status.
QStringList sequenceStatusTexts(const Project& project, const QString& status);

// The zoom box's text: the view's zoom as a whole percentage.
QString sequenceZoomText(const Project& project);

} // namespace kvq
