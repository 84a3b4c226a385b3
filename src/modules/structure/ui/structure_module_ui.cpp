/*
 * Builds the structure module's widgets for the surrounding shell from the context it is handed.
 * The workspace, both side panels and the two toolbar groups need a controller and come back as
 * null or an empty list without one; the status bar builder receives the context as it is. Both
 * panels go through one helper, where the side flag picks the texts and is passed on to the body.
 */
#include "modules/structure/ui/structure_module_ui.h"

#include "modules/structure/ui/structure_canvas.h"
#include "modules/structure/ui/structure_ui.h"
#include "theme/qt_theme.h"
#include "ui/side_panel_frame.h"

namespace kvq {

namespace {

// The panel's body scrolls in a frame that, floating, casts a black shadow of 40 % over 20 pixels
// towards the workspace and has a strong border all round.
QWidget* panelFrame(const ModuleUiContext& ctx, bool left, bool floating)
{
    // The context's own tokens win; the global ones are used only when it carries none.
    const Tokens& t = ctx.tok ? *ctx.tok : tok();
    // An alpha of 102 out of 255 is the shadow's 40 %.
    SidePanelLook look { left ? QStringLiteral("structureLeftPanel") : QStringLiteral("structureRightPanel"),
        left ? QStringLiteral("结构推理 · 输入与求解") : QStringLiteral("结果 · 分析"),
        QStringLiteral("structurePanelTitle"), true, 20, QColor(0, 0, 0, 102), t.borderStrong };
    return new SidePanelFrame(
        ctx, left, floating, std::move(look), new StructurePanelBody(StructureUiEnv::from(ctx), left));
}

} // namespace

QWidget* StructureModuleUi::buildWorkspace(const ModuleUiContext& ctx) const
{
    // The canvas keeps a reference to the controller, so the controller must outlive it. No parent
    // is passed, which leaves ownership to whoever takes the widget.
    return ctx.controller ? new StructureCanvas(*ctx.controller) : nullptr;
}

QWidget* StructureModuleUi::buildLeftPanel(const ModuleUiContext& ctx, bool floating) const
{
    return ctx.controller ? panelFrame(ctx, true, floating) : nullptr;
}

QWidget* StructureModuleUi::buildRightPanel(const ModuleUiContext& ctx, bool floating) const
{
    return ctx.controller ? panelFrame(ctx, false, floating) : nullptr;
}

QList<QWidget*> StructureModuleUi::buildToolbarCenter(const ModuleUiContext& ctx, bool) const
{
    if (!ctx.controller)
        return {};
    // The flag is what separates this group from the right-hand one, which passes false to the
    // same builder.
    return { buildStructureToolbarGroup(StructureUiEnv::from(ctx), true) };
}

QList<QWidget*> StructureModuleUi::buildToolbarRight(const ModuleUiContext& ctx) const
{
    if (!ctx.controller)
        return {};
    return { buildStructureToolbarGroup(StructureUiEnv::from(ctx), false) };
}

QWidget* StructureModuleUi::buildStatusBar(const ModuleUiContext& ctx) const
{
    return buildStructureStatusBar(ctx);
}

} // namespace kvq
