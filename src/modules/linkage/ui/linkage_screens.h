#pragma once

#include "modules/linkage/ui/linkage_pointer.h"
#include "modules/module_ui.h"

#include <QList>

namespace kvq {

// The builders behind LinkageModuleUi.
QList<QWidget*> buildLinkageToolbarCenter(const ModuleUiContext& ctx, bool compact);
QList<QWidget*> buildLinkageToolbarRight(const ModuleUiContext& ctx);
QWidget* buildLinkageStatusBar(const ModuleUiContext& ctx);
// The element dialogs the canvas opens, over the screen context.
LinkageCanvasDialogs linkageCanvasDialogs(const ModuleUiContext& ctx);

} // namespace kvq
