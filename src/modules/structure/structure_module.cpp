/*
 * Connects the general module interface to the structure commands: each call is passed on to the
 * controller, and loading decodes the text first, so a decode that throws never reaches
 * loadStructureDoc().
 */
#include "modules/structure/structure_module.h"

#include "modules/structure/structure_commands.h"
#include "state/app_controller.h"

namespace kvq {

void StructureModule::newDocument(AppController& controller) const
{
    controller.structure().newStructureProject();
}

void StructureModule::loadDocument(AppController& controller, const QByteArray& text, const QString& path) const
{
    controller.structure().loadStructureDoc(StructureDoc::decode(text), path);
}

void StructureModule::saveTo(AppController& controller, const QString& path) const
{
    controller.structure().saveStructureAs(path);
}

std::optional<QString> StructureModule::filePath(const AppController& controller) const
{
    return controller.structurePath();
}

} // namespace kvq
