#pragma once

#include "modules/module_ui.h"

namespace kvq {

// The sequence module's screen builders: the sequence editor's canvas, panels, toolbar and
// status bar.
class SequenceModuleUi : public ModuleUi {
public:
    QWidget* buildWorkspace(const ModuleUiContext& ctx) const override;
    QWidget* buildLeftPanel(const ModuleUiContext& ctx, bool floating) const override;
    QWidget* buildRightPanel(const ModuleUiContext& ctx, bool floating) const override;
    QList<QWidget*> buildToolbarCenter(const ModuleUiContext& ctx, bool compact) const override;
    QList<QWidget*> buildToolbarRight(const ModuleUiContext& ctx) const override;
    QWidget* buildStatusBar(const ModuleUiContext& ctx) const override;
    // Delete removes the selected action (SequenceModule::deleteKey).
    ModuleShortcuts buildShortcuts(const ModuleUiContext& ctx) const override;
    void openDocumentSettings(const ModuleUiContext& ctx) const override;
};

} // namespace kvq
