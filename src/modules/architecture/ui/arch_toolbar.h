#pragma once

#include "modules/module_ui.h"

#include <QList>

namespace kvq {

// The architecture module's toolbar groups and status bar. Built once per activation; each
// refreshes itself in place on every notification.
// Centre: the four tools and the recognition button.
QList<QWidget*> buildArchToolbarCenter(const ModuleUiContext& ctx, bool compact);
// Right: the export menu, the zoom box and the fit button.
QList<QWidget*> buildArchToolbarRight(const ModuleUiContext& ctx);
QWidget* buildArchStatusBar(const ModuleUiContext& ctx);

} // namespace kvq
