#include "bench_projects.h"
#include "modules/elec/export/elec_export.h"

#include <benchmark/benchmark.h>

namespace kvq {
namespace {

void BM_ElecFullMasterReport(benchmark::State& state)
{
    const ElecDoc doc = bench::elecLargePlant(500, 40);
    for (auto _ : state)
        benchmark::DoNotOptimize(elecMasterMarkdown(doc).size());
}
BENCHMARK(BM_ElecFullMasterReport)->Unit(benchmark::kMillisecond);

void BM_ElecWorkbook(benchmark::State& state)
{
    const ElecDoc doc = bench::elecLargePlant(500, 40);
    for (auto _ : state)
        benchmark::DoNotOptimize(elecCabinetXls(doc).size());
}
BENCHMARK(BM_ElecWorkbook)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kvq
