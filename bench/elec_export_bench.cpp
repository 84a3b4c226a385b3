#include "bench_projects.h"
#include "elec_bench_sizes.h"
#include "modules/elec/export/elec_export.h"

#include <benchmark/benchmark.h>

namespace kvq {
namespace {

// The master report of `devices` devices in one cabinet per 12.5 devices (40 at 500), so that
// cabinets grow with devices: the figures at 1,000, 2,000 and 4,000 show whether it stays linear.
void BM_ElecFullMasterReport(benchmark::State& state)
{
    const int devices = int(state.range(0));
    const ElecDoc doc = bench::elecLargePlant(devices, devices * 2 / 25);
    for (auto _ : state)
        benchmark::DoNotOptimize(elecMasterMarkdown(doc).size());
    state.counters["devices"] = devices;
}
BENCHMARK(BM_ElecFullMasterReport)
    ->Apply(bench::elecGrowingPlants)
    ->Apply(bench::steadyFigures)
    ->Unit(benchmark::kMillisecond);

void BM_ElecWorkbook(benchmark::State& state)
{
    const ElecDoc doc = bench::elecLargePlant(500, 40);
    for (auto _ : state)
        benchmark::DoNotOptimize(elecCabinetXls(doc).size());
}
BENCHMARK(BM_ElecWorkbook)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kvq
