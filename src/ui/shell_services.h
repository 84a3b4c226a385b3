#pragma once

// What the shell uses from the rest of the application, gathered so that tests can stand in for
// the module registry, the file browser and the dialogs that other parts provide.

#include "modules/module_registry.h"
#include "modules/module_ui.h"
#include "ui/dialogs/file_browser.h"
#include "update/update_service.h"

#include <functional>

namespace kvq {

class AppController;

struct ShellServices {
    std::function<QList<ModulePtr>()> modules;
    std::function<ModulePtr(const QString& id)> moduleById;
    std::function<const ModuleUi&(const QString& id)> moduleUi;
    std::function<std::optional<QString>(QWidget*, bool save, const QString& suffix, const PickFileOptions&)>
        pickFile;
    // Dialogs of other parts of the application; a missing one is not offered.
    std::function<void(QWidget*, AppController&)> openHelp;
    std::function<void(QWidget*, AppController&)> openSoftwareSettings;
    std::function<void(QWidget*, AppController&, const UpdateInfo&)> openUpdateDialog;
    // Checks the release server; the outcome arrives on the event loop unless `context` is gone.
    std::function<void(QObject* context, std::function<void(const UpdateCheckOutcome&)>)> checkUpdate;

    // The registry, the file browser and the release server of the application.
    static ShellServices standard();
};

} // namespace kvq
