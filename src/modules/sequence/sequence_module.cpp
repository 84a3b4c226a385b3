#include "modules/sequence/sequence_module.h"

#include "model/project_json.h"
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

} // namespace kvq
