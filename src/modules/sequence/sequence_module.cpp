/*
 * Passes document requests on to the given AppController and keeps no state of its own. Loading
 * decodes the text first, then hands over the project with its path. The flow view counts as
 * read-only, which deleteKey checks before it touches the selection.
 */
#include "modules/sequence/sequence_module.h"

#include "model/project_json.h"
#include "modules/sequence/sequence_commands.h"
#include "state/app_controller.h"

namespace kvq {

void SequenceModule::newDocument(AppController& controller) const
{
    controller.newProject();
}

void SequenceModule::loadDocument(
    AppController& controller, const QByteArray& text, const QString& path) const
{
    controller.loadProject(decodeProject(text), path);
}

void SequenceModule::saveTo(AppController& controller, const QString& path) const
{
    controller.saveAs(path);
}

std::optional<QString> SequenceModule::filePath(const AppController& controller) const
{
    return controller.sequencePath();
}

bool SequenceModule::isReadOnly(const AppController& controller) const
{
    return controller.project().viewState.mode == ViewMode::flow;
}

void SequenceModule::deleteKey(AppController& controller) const
{
    if (isReadOnly(controller))
        return;
    // selectedId() yields one id at most, so a key press deletes no more than one action.
    if (const std::optional<QString> id = controller.sequence().selectedId())
        controller.sequence().deleteAction(*id);
}

} // namespace kvq
