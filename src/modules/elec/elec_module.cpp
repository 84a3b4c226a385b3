/*
 * Forwards new, load and save requests to the object returned by the controller's elec() and reads
 * the path from the controller itself, holding no state, so each call depends on its arguments
 * alone.
 */
#include "modules/elec/elec_module.h"

#include "modules/elec/elec_commands.h"
#include "state/app_controller.h"

namespace kvq {

void ElecModule::newDocument(AppController& controller) const
{
    controller.elec().newElecProject();
}

void ElecModule::loadDocument(AppController& controller, const QByteArray& text, const QString& path) const
{
    controller.elec().loadElecDoc(ElecDoc::decode(text), path);
}

void ElecModule::saveTo(AppController& controller, const QString& path) const
{
    controller.elec().saveElecAs(path);
}

std::optional<QString> ElecModule::filePath(const AppController& controller) const
{
    return controller.elecPath();
}

} // namespace kvq
