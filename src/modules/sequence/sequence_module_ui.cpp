/*
 * Forwards the requests for screen parts to the sequence builder functions, handing the context on
 * as it came. The Delete shortcut takes another path, through SequenceModule::deleteKey, so the
 * read-only rule is applied there.
 */
#include "modules/sequence/sequence_module_ui.h"

#include "modules/sequence/sequence_module.h"
#include "modules/sequence/ui/sequence_dialogs.h"
#include "modules/sequence/ui/sequence_screens.h"

namespace kvq {

QWidget* SequenceModuleUi::buildWorkspace(const ModuleUiContext& ctx) const
{
    return buildSequenceWorkspace(ctx);
}

QWidget* SequenceModuleUi::buildLeftPanel(const ModuleUiContext& ctx, bool floating) const
{
    return buildSequenceLeftPanel(ctx, floating);
}

QWidget* SequenceModuleUi::buildRightPanel(const ModuleUiContext& ctx, bool floating) const
{
    return buildSequenceRightPanel(ctx, floating);
}

QList<QWidget*> SequenceModuleUi::buildToolbarCenter(const ModuleUiContext& ctx, bool compact) const
{
    return buildSequenceToolbarCenter(ctx, compact);
}

QList<QWidget*> SequenceModuleUi::buildToolbarRight(const ModuleUiContext& ctx) const
{
    return buildSequenceToolbarRight(ctx);
}

QWidget* SequenceModuleUi::buildStatusBar(const ModuleUiContext& ctx) const
{
    return buildSequenceStatusBar(ctx);
}

ModuleShortcuts SequenceModuleUi::buildShortcuts(const ModuleUiContext& ctx) const
{
    // The pointer is copied so that the lambda does not refer to ctx, which may be gone when the
    // key is pressed. The controller must outlive the shortcut.
    AppController* controller = ctx.controller;
    return { { QKeySequence(Qt::Key_Delete), [controller] {
                  if (controller)
                      SequenceModule().deleteKey(*controller);
              } } };
}

void SequenceModuleUi::openDocumentSettings(const ModuleUiContext& ctx) const
{
    // The kvq:: prefix is needed: inside this member the plain name finds the member itself, which
    // takes a single argument.
    if (ctx.controller)
        kvq::openDocumentSettings(ctx.context, *ctx.controller);
}

} // namespace kvq
