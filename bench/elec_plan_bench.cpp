#include "bench_projects.h"
#include "elec_bench_sizes.h"
#include "modules/elec/domain/elec_device_plan.h"
#include "modules/elec/domain/elec_reasoner.h"
#include "state/timing.h"

#include <benchmark/benchmark.h>

namespace kvq {
namespace {

// What every ledger edit reruns on the UI thread: the plan, the validation of its topology and
// the IO rows the ledger page shows. Cabinets grow with devices, one per 12.5 (40 at 500).
void BM_ElecLedgerEdit(benchmark::State& state)
{
    const int devices = int(state.range(0));
    const ElecDoc doc = bench::elecLargePlant(devices, devices * 2 / 25);
    const SystemClock clock;
    for (auto _ : state) {
        const ElecDocPtr planned = elecApplyDevicePlan(doc, clock);
        const ElecDocPtr checked = elecValidate(*planned);
        benchmark::DoNotOptimize(elecIoRows(*checked).size());
    }
    state.counters["devices"] = devices;
}
BENCHMARK(BM_ElecLedgerEdit)
    ->Apply(bench::elecGrowingPlants)
    ->Apply(bench::steadyFigures)
    ->Unit(benchmark::kMillisecond);

void BM_ElecDevicePlan(benchmark::State& state)
{
    const ElecDoc doc = bench::elecLargePlant(500, 40);
    const SystemClock clock;
    for (auto _ : state)
        benchmark::DoNotOptimize(elecApplyDevicePlan(doc, clock)->components.size());
}
BENCHMARK(BM_ElecDevicePlan)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kvq
