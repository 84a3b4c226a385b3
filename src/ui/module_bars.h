#pragma once

// Pieces of the modules' toolbars and status bars.

#include "modules/module_ui.h"

#include <QStringList>

class QFrame;
class QHBoxLayout;
class QLabel;

namespace kvq {

struct Tokens;

// A fixed space between toolbar groups.
QWidget* toolbarGap(int width);
// A framed group of toolbar controls laid out in a row (the layout is a QHBoxLayout).
QFrame* toolbarGroup(const Tokens& t, const QString& name);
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
// Shows the texts as the bar's items, one label each (named "statusItem", of that pixel size),
// adding and removing labels as their number changes: the last text in `lastStyle`, the others in
// `style`. Labels whose text and style stay are left alone.
void setStatusItems(const ModuleStatusBar& bar, const QStringList& texts, double size, const QString& style,
    const QString& lastStyle);

} // namespace kvq
