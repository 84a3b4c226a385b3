#pragma once

// Pieces of the modules' toolbars and status bars.

#include "modules/module_ui.h"

class QFrame;
class QHBoxLayout;
class QLabel;

namespace kvq {

// A fixed space between toolbar groups.
QWidget* toolbarGap(int width);
// The toolbar's font size for a size, through the shell's toolbar font function.
double toolbarFontSize(const ModuleUiContext& ctx, double size);
void setTextIfChanged(QLabel* label, const QString& text);

// A module's status bar, 32 pixels high with a dividing line on top: a row of items on the left
// that scrolls sideways when it does not fit, the unsaved mark and the key hint on the right.
struct ModuleStatusBar {
    QFrame* bar = nullptr;
    QHBoxLayout* items = nullptr; // ends in a stretch
    QLabel* unsaved = nullptr;
};
ModuleStatusBar buildModuleStatusBar(const ModuleUiContext& ctx, const QString& name, const QString& hint);

} // namespace kvq
