// A child process for the updater's end: starts the application on the data root ROOT, leaves an
// unsaved change and lets the installer end the program as it does after an update. Exits 7 if
// the program comes back from that end.
//
//   kvq_exit_child ROOT

#include "ai/http_transport.h"
#include "main/kavarin_app.h"
#include "persistence/storage.h"
#include "platform/update_platform.h"
#include "platform/user_folders.h"
#include "platform/window_channel.h"
#include "state/app_controller.h"
#include "support/manual_timing.h"
#include "update/keep_awake.h"
#include "update/update_installer.h"

#include <QApplication>
#include <QMainWindow>
#include <QTimer>
#include <cstdio>

namespace {

class SilentChannel final : public kvq::WindowChannel {
public:
    bool invoke(const QString&, const QString&) override { return true; }
};

} // namespace

int main(int argc, char** argv)
{
    using namespace kvq;
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fputs("usage: kvq_exit_child ROOT\n", stderr);
        return 2;
    }
    FixedUserFolders folders(QString::fromLocal8Bit(argv[1]));
    Storage storage(folders);
    storage.init();
    QMainWindow window;
    SilentChannel channel;
    KavarinApp app(window, channel, storage, ShellServices::standard(),
        std::make_unique<test::ManualTicker>(), std::make_unique<test::ManualClock>());
    AppController& c = app.controller();
    c.setModuleId(ModuleIds::sequence, QStringLiteral("时序图设计"));
    Project edited = c.project();
    edited.name = QStringLiteral("升级前未保存的修改");
    c._mutate(edited);

    // Wired as the shell wires the update dialog.
    const std::unique_ptr<UpdatePlatform> platform = makeUpdatePlatform();
    UpdateInstaller installer(
        UpdateInfo {}, defaultHttpTransport(), *platform, KeepAwake::instance(), [&c] { c._autosave(); });
    QTimer::singleShot(0, &installer, [&installer] { installer.endProgram(); });
    QApplication::exec();
    return 7;
}
