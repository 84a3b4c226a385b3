#include "bench_projects.h"
#include "modules/architecture/domain/arch_connectors.h"
#include "modules/architecture/domain/arch_dxf.h"
#include "modules/architecture/domain/arch_export.h"

#include <benchmark/benchmark.h>

namespace kvq {
namespace {

// The export menu's case: the canvas has already routed the page, so the routes come from the
// shared cache and the writers pay for the text alone.
void BM_ArchSvgExport(benchmark::State& state)
{
    const ArchDocPtr page = bench::archPage(500, 300);
    archConnectorGeometries(page);
    for (auto _ : state)
        benchmark::DoNotOptimize(buildArchSvg(Tokens::light, page));
}
BENCHMARK(BM_ArchSvgExport)->Unit(benchmark::kMillisecond);

void BM_ArchDxfExport(benchmark::State& state)
{
    const ArchDocPtr page = bench::archPage(500, 300);
    archConnectorGeometries(page);
    for (auto _ : state)
        benchmark::DoNotOptimize(buildArchDxf(page));
}
BENCHMARK(BM_ArchDxfExport)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kvq
