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
        LinkageDoc doc = *bench::fourBarChain(100).doc;
        for (const LinkBar& bar : QList<LinkBar>(doc.bars))
            if (bar.id.startsWith(QStringLiteral("crank")))
                doc.motors.append({ .id = QStringLiteral("D") + bar.id, .target = bar.id });
        controller.setModuleId(ModuleIds::linkage, QString());
        controller.linkage().loadLinkageDoc(std::make_shared<const LinkageDoc>(std::move(doc)));
    }

    QTemporaryDir root;
    FixedUserFolders folders;
    Storage storage;
    AppController controller;
};

} // namespace kvq::bench
