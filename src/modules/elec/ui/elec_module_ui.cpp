/*
 * Forwards each part of the electrical screen to the code that builds it, passing the context
 * through; one function serves both side panels, told apart by a flag.
 */
#include "modules/elec/ui/elec_module_ui.h"

#include "modules/elec/ui/elec_left_panel.h"
#include "modules/elec/ui/elec_workspace.h"
#include "theme/qt_theme.h"

namespace kvq {

QWidget* ElecModuleUi::buildWorkspace(const ModuleUiContext& ctx) const
{
    // Without a controller there is nothing to show, and the caller gets null.
    if (!ctx.controller)
        return nullptr;
    // A palette in the context wins over the application's own.
    return new ElecWorkspace(*ctx.controller, ctx.tok ? *ctx.tok : tok(), ctx.context);
}

QWidget* ElecModuleUi::buildLeftPanel(const ModuleUiContext& ctx, bool floating) const
{
    return buildElecSidePanel(ctx, true, floating);
}

QWidget* ElecModuleUi::buildRightPanel(const ModuleUiContext& ctx, bool floating) const
{
    return buildElecSidePanel(ctx, false, floating);
}

// The compact flag is ignored.
QList<QWidget*> ElecModuleUi::buildToolbarCenter(const ModuleUiContext& ctx, bool) const
{
    return buildElecToolbarCenter(ctx);
}

QList<QWidget*> ElecModuleUi::buildToolbarRight(const ModuleUiContext& ctx) const
{
    return buildElecToolbarRight(ctx);
}

QWidget* ElecModuleUi::buildStatusBar(const ModuleUiContext& ctx) const
{
    return buildElecStatusBar(ctx);
}

} // namespace kvq
