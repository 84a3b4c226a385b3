#pragma once

#include "modules/module_ui.h"

namespace kvq {

// The electrical module's screen: the workspace, both side panels, the toolbar groups and the status
// bar. Keeps no state: every build reads the controller afresh, and each built piece refreshes itself
// in place on the controller's notifications.
class ElecModuleUi : public ModuleUi {
public:
    QWidget* buildWorkspace(const ModuleUiContext& ctx) const override;
    QWidget* buildLeftPanel(const ModuleUiContext& ctx, bool floating) const override;
    QWidget* buildRightPanel(const ModuleUiContext& ctx, bool floating) const override;
    QList<QWidget*> buildToolbarCenter(const ModuleUiContext& ctx, bool compact) const override;
    QList<QWidget*> buildToolbarRight(const ModuleUiContext& ctx) const override;
    QWidget* buildStatusBar(const ModuleUiContext& ctx) const override;
};

} // namespace kvq
