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

} // namespace
} // namespace kvq
