#include "chain_controller.h"
#include "modules/linkage/linkage_commands.h"
#include "persistence/storage.h"
#include "platform/user_folders.h"
#include "state/app_controller.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace kvq {
namespace {

using bench::ChainController;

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
