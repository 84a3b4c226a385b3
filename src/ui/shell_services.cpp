#include "ui/shell_services.h"

#include "ai/http_transport.h"
#include "state/app_controller.h"
#include "ui/help_pages.h"
#include "ui/settings_dialog.h"
#include "update/update_dialog.h"

namespace kvq {

ShellServices ShellServices::standard()
{
    ShellServices s;
    s.modules = [] { return moduleRegistry(); };
    s.moduleById = [](const QString& id) { return kvq::moduleById(id); };
    s.moduleUi = [](const QString& id) -> const ModuleUi& { return kvq::moduleUi(id); };
    s.pickFile = [](QWidget* context, bool save, const QString& suffix, const PickFileOptions& options) {
        return kvq::pickFile(context, save, suffix, options);
    };
    s.checkUpdate = [](QObject* context, std::function<void(const UpdateCheckOutcome&)> done) {
        static QtHttpTransport transport;
        UpdateService::check(transport, UpdateService::defaultServer(), context, std::move(done));
    };
    s.openUpdateDialog = [](QWidget* context, AppController& controller, const UpdateInfo& info) {
        // The installer ends the program without the exit handler: the snapshot is written first.
        showUpdateDialog(context, info, [&controller] { controller._autosave(); });
    };
    s.openHelp = [](QWidget* context, AppController&) { showHelpCentre(context); };
    s.openSoftwareSettings = [](QWidget* context, AppController& controller) {
        SettingsDocumentOps ops;
        ops.setKeepEmptyLanes = [&controller](bool keep) { controller.setKeepEmptyLanes(keep); };
        ops.archGrid = [&controller] { return controller.archGrid(); };
        ops.setArchGrid = [&controller](std::optional<bool> snap, std::optional<double> size) {
            controller.setArchGrid(snap, size);
        };
        showSoftwareSettings(context, controller, std::move(ops));
    };
    return s;
}

} // namespace kvq
