/*
 * Passes each document operation of the module on to the linkage commands of the given controller
 * and keeps no document itself.
 */
#include "modules/linkage/linkage_module.h"

#include "modules/linkage/linkage_commands.h"
#include "state/app_controller.h"

namespace kvq {

void LinkageModule::newDocument(AppController& controller) const
{
    controller.linkage().newLinkageProject();
}

void LinkageModule::loadDocument(AppController& controller, const QByteArray& text, const QString& path) const
{
    // Decoding finishes before loadLinkageDoc is entered, so the command receives a parsed
    // document.
    controller.linkage().loadLinkageDoc(LinkageDoc::decode(text), false, path);
}

void LinkageModule::saveTo(AppController& controller, const QString& path) const
{
    controller.linkage().saveLinkageAs(path);
}

std::optional<QString> LinkageModule::filePath(const AppController& controller) const
{
    return controller.linkage().linkageFilePath();
}

} // namespace kvq
