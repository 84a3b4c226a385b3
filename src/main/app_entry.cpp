/*
 * Starts the application inside a window the host already owns: storage first, then preferences
 * and configuration, then the channel and the application object. A null window or a storage
 * failure returns 1 before the channel or the application is created.
 */
#include "main/app_entry.h"

#include "ai/ai_config.h"
#include "main/kavarin_app.h"
#include "modules/module_registry.h"
#include "persistence/storage.h"
#include "platform/keychain_secret_store.h"
#include "platform/user_folders.h"
#include "platform/window_channel.h"
#include "state/timing.h"
#include "ui/ui_font.h"
#include "ui/ui_prefs.h"

#include <QMainWindow>
#include <cstdio>

int kvqStart(QMainWindow* window, KvqWindowChannel channel)
{
    using namespace kvq;
    if (!window)
        return 1;
    Storage& storage = Storage::instance();
    try {
        storage.init();
    } catch (const std::exception& e) {
        // Without its folders the application cannot keep snapshots or settings.
        std::fprintf(stderr, "kvqapp: %s\n", e.what());
        return 1;
    }
    UiPrefs::instance().load();
    setUiTextScale(UiPrefs::instance().fontScale());
    // Set before load, so that the store is already in place when the configuration is read.
    AiConfig::instance().useSecretStore(std::make_unique<KeychainSecretStore>());
    AiConfig::instance().load();
    initModuleRegistry(SystemExecutableFolder());

    // The channel and the application live as long as the host's window.
    auto* hostChannel = new HostWindowChannel(channel.context, channel.invoke);
    auto* app = new KavarinApp(*window, *hostChannel, storage, ShellServices::standard(),
        std::make_unique<QtTicker>(), std::make_unique<SystemClock>());
    // QObject emits destroyed from its own destructor, after KavarinApp's has finished, so the
    // channel is still there while the application and its members are taken down.
    QObject::connect(app, &QObject::destroyed, [hostChannel] { delete hostChannel; });
    if (const auto& lostKey = AiConfig::instance().startNotice())
        app->addStartNotice(*lostKey);
    return 0;
}
