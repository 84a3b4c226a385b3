#pragma once

#include "modules/module_ui.h"

namespace kvq {

// The architecture module's screen: the canvas, the frames of both side panels, the toolbar groups
// and the status bar. Keeps no state: every build reads the controller afresh.
class ArchitectureModuleUi : public ModuleUi {
public:
    QWidget* buildWorkspace(const ModuleUiContext& ctx) const override;
    QWidget* buildLeftPanel(const ModuleUiContext& ctx, bool floating) const override;
    QWidget* buildRightPanel(const ModuleUiContext& ctx, bool floating) const override;
    QList<QWidget*> buildToolbarCenter(const ModuleUiContext& ctx, bool compact) const override;
    QList<QWidget*> buildToolbarRight(const ModuleUiContext& ctx) const override;
    QWidget* buildStatusBar(const ModuleUiContext& ctx) const override;
    // Ctrl+A selects all and Delete deletes the selection, also on key repeat; Escape does nothing
    // here: the canvas gives it its meaning while it has the focus.
    ModuleShortcuts buildShortcuts(const ModuleUiContext& ctx) const override;
};

} // namespace kvq
