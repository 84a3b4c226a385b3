#pragma once

#include "modules/module_ui.h"

namespace kvq {

// The electrical module's screen. Keeps no state: every build reads the controller afresh.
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
