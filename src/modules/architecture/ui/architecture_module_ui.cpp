/*
 * Builds the widgets of the architecture screen from the context handed to each call. The canvas,
 * both side panels and the shortcuts need a controller and give nullptr or an empty set without
 * one. The toolbar groups and the status bar pass the context on to builders of their own. Where
 * the context carries no tokens, the canvas, its backdrop and the panel frames fall back to tok().
 */
#include "modules/architecture/ui/architecture_module_ui.h"

#include "modules/architecture/architecture_commands.h"
#include "modules/architecture/ui/arch_left_panel.h"
#include "modules/architecture/ui/arch_right_panel.h"
#include "modules/architecture/ui/arch_text.h" // arch_view.h needs the editor complete
#include "modules/architecture/ui/arch_toolbar.h"
#include "modules/architecture/ui/arch_view.h"
#include "state/app_controller.h"
#include "theme/qt_theme.h"
#include "ui/side_panel_frame.h"

#include <QGridLayout>

namespace kvq {

namespace {

// The canvas. It is mounted here, and only here.
QWidget* archCanvas(const ModuleUiContext& ctx)
{
    return new ArchView(*ctx.controller, ctx.tok ? *ctx.tok : tok());
}

// Both panels share this frame: left picks the object name and the title, and the rest of the look
// is the same for either side.
QWidget* archPanelFrame(const ModuleUiContext& ctx, bool left, bool floating, QWidget* body)
{
    const Tokens& t = ctx.tok ? *ctx.tok : tok();
    SidePanelLook look { left ? QStringLiteral("archLeftPanel") : QStringLiteral("archRightPanel"),
        left ? QStringLiteral("架构图 · 设计工具") : QStringLiteral("属性 · 架构图"), QStringLiteral("archPanelTitle"),
        true, 10, withOpacity(t.shadow, t.shadowOpacity), t.border };
    return new SidePanelFrame(ctx, left, floating, std::move(look), body);
}

} // namespace

QWidget* ArchitectureModuleUi::buildWorkspace(const ModuleUiContext& ctx) const
{
    // archCanvas dereferences the controller, so this test has to come before it is called.
    if (!ctx.controller)
        return nullptr;
    auto* workspace = new QWidget;
    workspace->setObjectName(QStringLiteral("archWorkspace"));
    QPalette palette = workspace->palette();
    palette.setColor(QPalette::Window, qcolor(ctx.tok ? ctx.tok->canvasBg : tok().canvasBg));
    workspace->setPalette(palette);
    // A plain child QWidget does not paint its palette's Window colour by itself; without this the
    // canvas background set above would not show.
    workspace->setAutoFillBackground(true);
    auto* layout = new QGridLayout(workspace);
    layout->setContentsMargins(0, 0, 0, 0);
    // The canvas is made without a parent. Adding it to the layout makes it a child of the
    // workspace, which then deletes it.
    layout->addWidget(archCanvas(ctx), 0, 0);
    return workspace;
}

QWidget* ArchitectureModuleUi::buildLeftPanel(const ModuleUiContext& ctx, bool floating) const
{
    if (!ctx.controller)
        return nullptr;
    return archPanelFrame(ctx, true, floating, new ArchLeftBody(ctx));
}

QWidget* ArchitectureModuleUi::buildRightPanel(const ModuleUiContext& ctx, bool floating) const
{
    if (!ctx.controller)
        return nullptr;
    return archPanelFrame(ctx, false, floating, new ArchRightBody(ctx));
}

QList<QWidget*> ArchitectureModuleUi::buildToolbarCenter(const ModuleUiContext& ctx, bool compact) const
{
    return buildArchToolbarCenter(ctx, compact);
}

QList<QWidget*> ArchitectureModuleUi::buildToolbarRight(const ModuleUiContext& ctx) const
{
    return buildArchToolbarRight(ctx);
}

QWidget* ArchitectureModuleUi::buildStatusBar(const ModuleUiContext& ctx) const
{
    return buildArchStatusBar(ctx);
}

ModuleShortcuts ArchitectureModuleUi::buildShortcuts(const ModuleUiContext& ctx) const
{
    if (!ctx.controller)
        return {};
    // The actions run long after this call, so they copy the controller pointer instead of holding
    // the ctx reference. The controller must outlive the shortcuts.
    AppController* c = ctx.controller;
    return {
        { QKeySequence(Qt::CTRL | Qt::Key_A), [c] { c->architecture().selectAllArch(); } },
        { QKeySequence(Qt::Key_Delete), [c] { c->architecture().removeArchSelection(); } },
        { QKeySequence(Qt::Key_Escape), [] {} },
    };
}

} // namespace kvq
