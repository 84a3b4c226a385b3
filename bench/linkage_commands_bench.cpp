#include "bench_projects.h"
#include "modules/linkage/linkage_commands.h"
#include "persistence/storage.h"
#include "platform/user_folders.h"
#include "state/app_controller.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace kvq {
namespace {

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

// One display frame of a running simulation: 300 solver iterations, the failure test, the frame.
void BM_LinkageStepChain(benchmark::State& state)
{
    ChainController chain;
    LinkageCommands& lk = chain.controller.linkage();
    lk.stepLinkage(); // the first step re-bases the bars
    for (auto _ : state) {
        lk.stepLinkage(16);
        if (lk.linkageFailure())
            state.SkipWithError("the chain failed to step");
    }
}
BENCHMARK(BM_LinkageStepChain)->Unit(benchmark::kMicrosecond);

// One pointer move of a point drag: grid snap, the held solve, the constraint test, the frame.
void BM_LinkagePreviewPointChain(benchmark::State& state)
{
    ChainController chain;
    LinkageCommands& lk = chain.controller.linkage();
    const QPointF start = chain.controller.project().linkage->pointById(QStringLiteral("B50"))->pos();
    int step = 0;
    for (auto _ : state) {
        const double d = (step++ % 20) - 10;
        lk.previewLinkagePoint(QStringLiteral("B50"), start + QPointF(d * 0.5, -d * 0.3));
    }
}
BENCHMARK(BM_LinkagePreviewPointChain)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace kvq
