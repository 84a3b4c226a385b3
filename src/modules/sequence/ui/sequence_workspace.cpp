/*
 * Assembles the central editing area: a background widget, the canvas filling it through a
 * margin-free grid, and the overlays created after it. The function returns the container, or null
 * without a controller, and the controller must outlive it because canvas and overlays are built
 * on it.
 */
#include "modules/sequence/ui/canvas_view.h"
#include "modules/sequence/ui/overlay_layer.h"
#include "modules/sequence/ui/sequence_screens.h"
#include "theme/qt_theme.h"

#include <QGridLayout>

namespace kvq {

QWidget* buildSequenceWorkspace(const ModuleUiContext& ctx)
{
    if (!ctx.controller)
        return nullptr;
    auto* workspace = new QWidget;
    workspace->setObjectName(QStringLiteral("sequenceWorkspace"));
    QPalette palette = workspace->palette();
    palette.setColor(QPalette::Window, qcolor(ctx.tok ? ctx.tok->canvasBg : tok().canvasBg));
    workspace->setPalette(palette);
    // A plain child widget does not paint its palette's window colour unless this is set.
    workspace->setAutoFillBackground(true);

    auto* canvas = new CanvasView(*ctx.controller, workspace);
    // A name the canvas has given itself is kept.
    if (canvas->objectName().isEmpty())
        canvas->setObjectName(QStringLiteral("sequenceCanvas"));
    auto* layout = new QGridLayout(workspace);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(canvas, 0, 0);

    new CanvasOverlays(*ctx.controller, workspace, ctx.leftRail ? CanvasOverlays::railInset : 0,
        ctx.rightRail ? CanvasOverlays::railInset : 0);
    return workspace;
}

} // namespace kvq
