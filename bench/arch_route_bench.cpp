#include "bench_projects.h"
#include "modules/architecture/domain/arch_connectors.h"

#include <benchmark/benchmark.h>

namespace kvq {
namespace {

// Every connector's route from nothing, as on the first paint of a new document value.
void BM_ArchRouteAllConnectors(benchmark::State& state)
{
    const ArchDocPtr page = bench::archPage(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(archConnectorGeometries(bench::unroutedCopy(page)));
    }
}
BENCHMARK(BM_ArchRouteAllConnectors)
    ->ArgNames({ "shapes", "connectors" })
    ->Args({ 100, 50 })
    ->Args({ 200, 200 })
    ->Args({ 500, 300 })
    ->Unit(benchmark::kMillisecond);

// What a repaint of an unchanged document pays for its connectors.
void BM_ArchConnectorGeometriesCached(benchmark::State& state)
{
    const ArchDocPtr page = bench::archPage(500, 300);
    archConnectorGeometries(page);
    for (auto _ : state)
        benchmark::DoNotOptimize(archConnectorGeometries(page));
}
BENCHMARK(BM_ArchConnectorGeometriesCached)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace kvq
