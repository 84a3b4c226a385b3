#include "modules/elec/ui/elec_module_ui.h"

#include "modules/elec/ui/elec_workspace.h"
#include "theme/qt_theme.h"

namespace kvq {

QWidget* ElecModuleUi::buildWorkspace(const ModuleUiContext& ctx) const
{
    if (!ctx.controller)
        return nullptr;
    return new ElecWorkspace(*ctx.controller, ctx.tok ? *ctx.tok : tok(), ctx.context);
}

// ---- Not built yet: the side panels, the toolbar groups and the status bar have no content.

QWidget* ElecModuleUi::buildLeftPanel(const ModuleUiContext&, bool) const
{
    return nullptr;
}

QWidget* ElecModuleUi::buildRightPanel(const ModuleUiContext&, bool) const
{
    return nullptr;
}

QList<QWidget*> ElecModuleUi::buildToolbarCenter(const ModuleUiContext&, bool) const
{
    return {};
}

QList<QWidget*> ElecModuleUi::buildToolbarRight(const ModuleUiContext&) const
{
    return {};
}

QWidget* ElecModuleUi::buildStatusBar(const ModuleUiContext&) const
{
    return nullptr;
}

} // namespace kvq
