#include "modules/sequence/sequence_module_ui.h"

#include "modules/sequence/sequence_module.h"

namespace kvq {

ModuleShortcuts SequenceModuleUi::buildShortcuts(const ModuleUiContext& ctx) const
{
    AppController* controller = ctx.controller;
    return { { QKeySequence(Qt::Key_Delete), [controller] {
                  if (controller)
                      SequenceModule().deleteKey(*controller);
              } } };
}

} // namespace kvq
