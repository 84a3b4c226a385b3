/*
 * Supplies the linkage module's pieces of the main window from a ModuleUiContext: the canvas
 * workspace, the two framed side panels, the toolbar and status bar widgets and the key shortcuts.
 * The workspace, the panels and the shortcuts depend on a controller and come back as nullptr or
 * empty without one, while the toolbar and status bar calls simply forward the context to their
 * builders. Both side panels pass through one frame function that differs by a side flag. The
 * canvas opens no dialog itself: it is handed callbacks that ask the user and pass an accepted
 * answer to the caller's apply function.
 */
#include "modules/linkage/ui/linkage_module_ui.h"

#include "modules/linkage/linkage_commands.h"
#include "modules/linkage/ui/linkage_dialogs.h"
#include "modules/linkage/ui/linkage_panel.h"
#include "modules/linkage/ui/linkage_screens.h"
#include "modules/linkage/ui/linkage_view.h"
#include "state/app_controller.h"
#include "theme/qt_theme.h"
#include "ui/side_panel_frame.h"

#include <QGridLayout>
#include <QPointer>

namespace kvq {

namespace {

// ---- Panel bodies. The left and right panel bodies are mounted here, and only here.

QWidget* leftPanelBody(const ModuleUiContext& ctx)
{
    return new LinkageLeftBody(ctx);
}

QWidget* rightPanelBody(const ModuleUiContext& ctx)
{
    return new LinkageRightBody(ctx);
}

// ---- Panel frames

QWidget* panelFrame(const ModuleUiContext& ctx, bool left, bool floating)
{
    const Tokens& t = ctx.tok ? *ctx.tok : tok();
    QWidget* body = left ? leftPanelBody(ctx) : rightPanelBody(ctx);
    // A body that named itself in its constructor keeps that name, as the left body does with
    // "linkageLeftBody"; the shared default goes only to one that arrives without a name.
    body->setObjectName(
        body->objectName().isEmpty() ? QStringLiteral("linkagePanelBody") : body->objectName());
    SidePanelLook look { left ? QStringLiteral("linkageLeftPanel") : QStringLiteral("linkageRightPanel"),
        left ? QStringLiteral("机构仿真 · 设计工具") : QStringLiteral("属性 · 机构"),
        QStringLiteral("linkagePanelTitle"), left, 10, withOpacity(t.shadow, t.shadowOpacity), t.border };
    return new SidePanelFrame(ctx, left, floating, std::move(look), body);
}

} // namespace

LinkageCanvasDialogs linkageCanvasDialogs(const ModuleUiContext& ctx)
{
    // The dialogs open over the screen context; once it is gone they open no more.
    const QPointer<QWidget> context(ctx.context);
    // The controller is captured as a plain pointer, so it has to outlive the returned callbacks.
    // The context widget is the one whose lifetime they check.
    AppController* c = ctx.controller;
    LinkageCanvasDialogs dialogs;
    dialogs.barLength = [context, c](const LinkBar& bar, std::function<void(double, bool)> apply) {
        if (!context)
            return;
        // The pointer is copied, not referenced, so the dialog goes on reading the document it was
        // opened with even if the project takes another one meanwhile.
        const LinkageDocPtr doc = c->project().linkage;
        // A cancelled dialog yields an empty optional, and then apply is not called at all. The
        // other callbacks follow the same rule.
        if (const auto spec = askLinkageBarLength(context, bar, *doc))
            apply(spec->length, spec->locked);
    };
    dialogs.dimension
        = [context, c](const LinkDimension& dimension, std::function<void(const LinkDimension&)> apply) {
              if (!context)
                  return;
              if (const auto changed = showLinkageDimensionDialog(context, *c, dimension))
                  apply(*changed);
          };
    dialogs.number = [context](const QString& title, double initial, const QString& suffix,
                         const QString& hint, std::function<void(double)> apply) {
        if (!context)
            return;
        if (const auto value = askLinkageNumber(context, title, initial, { suffix, hint }))
            apply(*value);
    };
    dialogs.bevelPair = [context](std::function<void(const LinkBevelPairSpec&)> apply) {
        if (!context)
            return;
        if (const auto spec = askLinkageBevelPair(context))
            apply(*spec);
    };
    return dialogs;
}

QWidget* LinkageModuleUi::buildWorkspace(const ModuleUiContext& ctx) const
{
    if (!ctx.controller)
        return nullptr;
    auto* workspace = new QWidget;
    workspace->setObjectName(QStringLiteral("linkageWorkspace"));
    QPalette palette = workspace->palette();
    palette.setColor(QPalette::Window, qcolor(ctx.tok ? ctx.tok->canvasBg : tok().canvasBg));
    workspace->setPalette(palette);
    // A plain QWidget leaves its background unpainted unless this is on; without it the palette
    // colour set above would have no effect.
    workspace->setAutoFillBackground(true);
    // The workspace is the canvas's parent and deletes it, so the caller has just the one returned
    // widget to own.
    auto* canvas = new LinkageView(*ctx.controller, workspace);
    canvas->setDialogs(linkageCanvasDialogs(ctx));
    auto* layout = new QGridLayout(workspace);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(canvas, 0, 0);
    return workspace;
}

QWidget* LinkageModuleUi::buildLeftPanel(const ModuleUiContext& ctx, bool floating) const
{
    return ctx.controller ? panelFrame(ctx, true, floating) : nullptr;
}

QWidget* LinkageModuleUi::buildRightPanel(const ModuleUiContext& ctx, bool floating) const
{
    return ctx.controller ? panelFrame(ctx, false, floating) : nullptr;
}

QList<QWidget*> LinkageModuleUi::buildToolbarCenter(const ModuleUiContext& ctx, bool compact) const
{
    return buildLinkageToolbarCenter(ctx, compact);
}

QList<QWidget*> LinkageModuleUi::buildToolbarRight(const ModuleUiContext& ctx) const
{
    return buildLinkageToolbarRight(ctx);
}

QWidget* LinkageModuleUi::buildStatusBar(const ModuleUiContext& ctx) const
{
    return buildLinkageStatusBar(ctx);
}

ModuleShortcuts LinkageModuleUi::buildShortcuts(const ModuleUiContext& ctx) const
{
    if (!ctx.controller)
        return {};
    AppController* c = ctx.controller;
    // Each action keeps the controller pointer and asks it for linkage() when the key is pressed,
    // so nothing about the document or selection is fixed when the list is built.
    return {
        { QKeySequence(Qt::CTRL | Qt::Key_A), [c] { c->linkage().selectAllLinkage(); } },
        { QKeySequence(Qt::Key_Delete), [c] { c->linkage().deleteLinkageSelection(); } },
        { QKeySequence(Qt::Key_Escape), [c] { c->linkage().escapeLinkage(); } },
    };
}

} // namespace kvq
