#include "modules/sequence/sequence_commands.h"
#include "persistence/storage.h"
#include "platform/user_folders.h"
#include "state/app_controller.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace kvq {
namespace {

// 2,000 actions on 64 lanes with 3,000 dependencies leading backwards (no cycle).
Project largeProject()
{
    Project p;
    p.actions.reserve(2000);
    for (int i = 0; i < 2000; ++i) {
        Action a;
        a.id = QStringLiteral("A%1").arg(i + 1);
        a.durationAngle = 5 + i % 40;
        a.startAngle = i % 300;
        a.layer = i % 64;
        p.actions.append(a);
    }
    const DepType types[] = { DepType::fs, DepType::ss, DepType::ff, DepType::sf };
    for (int k = 0; k < 3000; ++k) {
        const int to = 1 + (k * 7919) % 1999;
        const int from = (k * 104729) % to;
        p.actions[to].deps.append(
            { p.actions[from].id, p.actions[to].id, types[k % 4], double(k % 11) - 5, 0 });
    }
    return p;
}

// One pointer move of a bar drag: the start set through the mutation step (project copy, undo
// entry, lane floor, critical path, notification).
void BM_MutationStepOnDrag(benchmark::State& state)
{
    QTemporaryDir root;
    FixedUserFolders folders(root.path());
    Storage storage(folders);
    AppController controller(storage, std::make_unique<QtTicker>(), std::make_unique<SystemClock>());
    controller.loadProject(largeProject());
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
