/*
 * Times how long the two mechanism panels take to absorb a ready-made simulation frame. A shared
 * routine loads the chain into a controller, records eight stepped documents, shows both panels,
 * then replays the recordings in a circle through the controller. The four benchmarks differ only
 * in the right panel's tab and in whether two elements are selected.
 */
#include "bench_projects.h"
#include "modules/linkage/linkage_commands.h"
#include "modules/linkage/ui/linkage_panel.h"
#include "persistence/storage.h"
#include "platform/user_folders.h"
#include "state/app_controller.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace kvq {
namespace {

// One simulation frame reaching both mechanism panels on the 400-bar chain: the frames are solved
// beforehand, so the time is the notification and the panels' refresh in place.
void linkagePanelFrames(benchmark::State& state, LinkageRightBody::Tab tab, bool selected)
{
    // Declaration order matters: each object here is built on the one before it, and destruction
    // in reverse order takes the panels down before the controller that `env` points to.
    QTemporaryDir root;
    FixedUserFolders folders(root.path());
    Storage storage(folders);
    AppController controller(storage, std::make_unique<QtTicker>(), std::make_unique<SystemClock>());
    controller.setModuleId(ModuleIds::linkage, QString());
    LinkageCommands& lk = controller.linkage();
    lk.loadLinkageDoc(bench::fourBarChain(100).doc);
    if (selected)
        lk.selectLinkageIds({ QStringLiteral("B50"), QStringLiteral("crank1") });
    lk.stepLinkage(); // the first step re-bases the bars
    QList<LinkageDocPtr> frames;
    for (int i = 0; i < 8; ++i) {
        lk.stepLinkage(16);
        frames.append(controller.project().linkage);
    }

    LinkagePanelEnv env;
    env.controller = &controller;
    env.tok = Tokens::dark;
    LinkageLeftBody left(env);
    LinkageRightBody right(env);
    right.setTab(tab);
    left.resize(320, 1000);
    right.resize(340, 1000);
    left.show();
    right.show();
    // Delivers the events pending from showing the panels, so that this one-time work stays out of
    // the timed loop.
    QCoreApplication::processEvents();
    int i = 0;
    // The index wraps, so the ninth pass applies frames[0] again, a jump back from frames[7]. With
    // eight distinct recordings, consecutive passes never hand over the same pointer.
    for (auto _ : state)
        lk._applyLinkageFrame(frames[i++ % frames.size()]);
}

void BM_LinkagePanelsFrameObjectTab(benchmark::State& state)
{
    linkagePanelFrames(state, LinkageRightBody::Tab::object, false);
}
BENCHMARK(BM_LinkagePanelsFrameObjectTab)->Unit(benchmark::kMicrosecond);

void BM_LinkagePanelsFrameWithSelection(benchmark::State& state)
{
    linkagePanelFrames(state, LinkageRightBody::Tab::object, true);
}
BENCHMARK(BM_LinkagePanelsFrameWithSelection)->Unit(benchmark::kMicrosecond);

void BM_LinkagePanelsFrameSimulateTab(benchmark::State& state)
{
    linkagePanelFrames(state, LinkageRightBody::Tab::simulate, false);
}
BENCHMARK(BM_LinkagePanelsFrameSimulateTab)->Unit(benchmark::kMicrosecond);

void BM_LinkagePanelsFrameTreeTab(benchmark::State& state)
{
    linkagePanelFrames(state, LinkageRightBody::Tab::tree, false);
}
BENCHMARK(BM_LinkagePanelsFrameTreeTab)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace kvq
