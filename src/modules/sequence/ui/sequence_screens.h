#pragma once

#include "modules/module_ui.h"

#include <QList>

class QWidget;

namespace kvq {

// The sequence editor's screen parts. Each is built once per activation of the module and
// refreshes itself in place on every controller notification.

// The canvas with its overlays.
QWidget* buildSequenceWorkspace(const ModuleUiContext& ctx);
QWidget* buildSequenceLeftPanel(const ModuleUiContext& ctx, bool floating);
QWidget* buildSequenceRightPanel(const ModuleUiContext& ctx, bool floating);
// The three-segment view switch of the toolbar centre.
QWidget* buildViewModeSwitch(const ModuleUiContext& ctx, bool compact);
QList<QWidget*> buildSequenceToolbarCenter(const ModuleUiContext& ctx, bool compact);
QList<QWidget*> buildSequenceToolbarRight(const ModuleUiContext& ctx);
QWidget* buildSequenceStatusBar(const ModuleUiContext& ctx);

} // namespace kvq
