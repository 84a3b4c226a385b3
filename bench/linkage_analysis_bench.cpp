#include "chain_controller.h"
#include "modules/linkage/ui/linkage_analysis_dialog.h"
#include "state/timing.h"

#include <benchmark/benchmark.h>

namespace kvq {
namespace {

// Opening the motion analysis on the 400-bar chain: 6 s at 30 frames per second sampled, the
// series of three points and two bars built and the dialog laid out; closing puts the chain back.
void BM_LinkageAnalysisOpen400BarChain(benchmark::State& state)
{
    bench::ChainController chain;
    for (auto _ : state) {
        LinkageAnalysisDialog dialog(nullptr, chain.controller, {}, std::make_unique<QtTicker>());
        benchmark::DoNotOptimize(dialog.series().size());
        state.counters["snapshots"] = double(dialog.snapshots().size());
    }
}
BENCHMARK(BM_LinkageAnalysisOpen400BarChain)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kvq
