#include "bench_projects.h"
#include "modules/architecture/domain/arch_connectors.h"
#include "modules/architecture/domain/arch_dxf.h"
#include "modules/architecture/domain/arch_export.h"

#include <benchmark/benchmark.h>

namespace kvq {
namespace {

// The 500-shape, 300-connector page exported with its routes already shared by the canvas
// (fresh = 0), or as a document value never routed before (fresh = 1: the export routes it).
template <class Export> void exportPage(benchmark::State& state, Export write)
{
    const ArchDocPtr page = bench::archPage(500, 300);
    archConnectorGeometries(page);
    const bool fresh = state.range(0) == 1;
    for (auto _ : state)
        benchmark::DoNotOptimize(write(fresh ? bench::unroutedCopy(page) : page));
}

void BM_ArchSvgExport(benchmark::State& state)
{
    exportPage(state, [](const ArchDocPtr& doc) { return buildArchSvg(Tokens::light, doc); });
}
BENCHMARK(BM_ArchSvgExport)->ArgName("fresh")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ArchDxfExport(benchmark::State& state)
{
    exportPage(state, [](const ArchDocPtr& doc) { return buildArchDxf(doc); });
}
BENCHMARK(BM_ArchDxfExport)->ArgName("fresh")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One ellipse of the given width: its outline's sampling is bounded however large it is.
void BM_ArchDxfLargeEllipse(benchmark::State& state)
{
    const double width = double(state.range(0));
    ArchShape ellipse;
    ellipse.id = QStringLiteral("S1");
    ellipse.type = ArchShapeType::ellipse;
    ellipse.rect = QRectF(0, 0, width, width / 2);
    const ArchDocPtr doc
        = std::make_shared<ArchDoc>(*ArchDoc::empty()->copyWith({ .shapes = QList<ArchShape> { ellipse } }));
    for (auto _ : state)
        benchmark::DoNotOptimize(buildArchDxf(doc));
}
BENCHMARK(BM_ArchDxfLargeEllipse)
    ->ArgName("width")
    ->Arg(300)
    ->Arg(10'000'000)
    ->Arg(100'000'000)
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kvq
