#pragma once

#include "bench_projects.h"
#include "modules/linkage/linkage_commands.h"
#include "persistence/storage.h"
#include "platform/user_folders.h"
#include "state/app_controller.h"

#include <QTemporaryDir>

namespace kvq::bench {

// The 400-bar chain open in the mechanism module, every crank driven by a motor.
struct ChainController {
    ChainController()
        : folders(root.path())
        , storage(folders)
        , controller(storage, std::make_unique<QtTicker>(), std::make_unique<SystemClock>())
    {
        controller.setModuleId(ModuleIds::linkage, QString());
        controller.linkage().loadLinkageDoc(bench::motorisedChain(100));
    }

    QTemporaryDir root;
    FixedUserFolders folders;
    Storage storage;
    AppController controller;
};

} // namespace kvq::bench
