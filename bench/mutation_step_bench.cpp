#include "bench_projects.h"
#include "modules/sequence/sequence_commands.h"
#include "persistence/storage.h"
#include "platform/user_folders.h"
#include "state/app_controller.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace kvq {
namespace {

// One pointer move of a bar drag: the start set through the mutation step (project copy, undo
// entry, lane floor, critical path, notification).
void BM_MutationStepOnDrag(benchmark::State& state)
{
    QTemporaryDir root;
    FixedUserFolders folders(root.path());
    Storage storage(folders);
    AppController controller(storage, std::make_unique<QtTicker>(), std::make_unique<SystemClock>());
    controller.loadProject(bench::largeSequenceProject(2000, 64, 3000));
    const QString id = controller.project().actions[1000].id;
    int step = 0;
    for (auto _ : state) {
        controller.sequence().setActionStart(id, step++ % 300, false);
        benchmark::DoNotOptimize(controller.criticalIds().size());
    }
}
BENCHMARK(BM_MutationStepOnDrag)->Unit(benchmark::kMicrosecond);

// The first 200 pointer moves after a project is loaded; the counter is the time of one move.
void BM_MutationStepFirst200AfterLoad(benchmark::State& state)
{
    QTemporaryDir root;
    FixedUserFolders folders(root.path());
    Storage storage(folders);
    AppController controller(storage, std::make_unique<QtTicker>(), std::make_unique<SystemClock>());
    const Project project = bench::largeSequenceProject(2000, 64, 3000);
    const QString id = project.actions[1000].id;
    for (auto _ : state) {
        state.PauseTiming();
        controller.loadProject(project);
        state.ResumeTiming();
        for (int step = 0; step < 200; ++step)
            controller.sequence().setActionStart(id, step, false);
        benchmark::DoNotOptimize(controller.criticalIds().size());
    }
    state.counters["step"] = benchmark::Counter(
        double(state.iterations()) * 200, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MutationStepFirst200AfterLoad)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kvq
