#pragma once

#include "modules/module_ui.h"

namespace kvq {

// The sequence module's screen builders. The canvas, panels, toolbar and status bar are the
// sequence editor's views; until a builder has its view the shell leaves that place empty.
class SequenceModuleUi : public ModuleUi {
public:
    QWidget* buildWorkspace(const ModuleUiContext&) const override { return nullptr; }
    QWidget* buildLeftPanel(const ModuleUiContext&, bool) const override { return nullptr; }
    QWidget* buildRightPanel(const ModuleUiContext&, bool) const override { return nullptr; }
    QList<QWidget*> buildToolbarRight(const ModuleUiContext&) const override { return {}; }
    QWidget* buildStatusBar(const ModuleUiContext&) const override { return nullptr; }
    // Delete removes the selected action (SequenceModule::deleteKey).
    ModuleShortcuts buildShortcuts(const ModuleUiContext& ctx) const override;
};

} // namespace kvq
