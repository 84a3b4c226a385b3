/*
 * Forwards the module's document operations to the architecture commands of the controller passed
 * in, so no document is kept here. Loading first turns the bytes into a document with
 * ArchDoc::decode and then hands it over together with its path.
 */
#include "modules/architecture/architecture_module.h"

#include "modules/architecture/architecture_commands.h"
#include "state/app_controller.h"

namespace kvq {

void ArchitectureModule::newDocument(AppController& controller) const
{
    controller.architecture().newArchProject();
}

void ArchitectureModule::loadDocument(
    AppController& controller, const QByteArray& text, const QString& path) const
{
    controller.architecture().loadArchDoc(ArchDoc::decode(text), path);
}

void ArchitectureModule::saveTo(AppController& controller, const QString& path) const
{
    controller.architecture().saveArchAs(path);
}

std::optional<QString> ArchitectureModule::filePath(const AppController& controller) const
{
    return controller.architecture().archFilePath();
}

} // namespace kvq
