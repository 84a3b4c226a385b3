/*
 * Times the geometry behind the sequence views: the bar, circular and flow layouts, the dependency
 * routes and the hit tests on those routes. Each benchmark builds its project once before timing
 * and lays it out afresh in every iteration, because bar and arc routes are derived from a
 * finished layout.
 */
#include "bench_projects.h"
#include "modules/sequence/layout/bar_layout.h"
#include "modules/sequence/layout/circular_layout.h"
#include "modules/sequence/layout/dep_routes.h"
#include "modules/sequence/layout/flow_layout.h"

#include <benchmark/benchmark.h>

namespace kvq {
namespace {

const QSizeF kSize(1920, 1080);

void BM_BarLayoutWithRoutes(benchmark::State& state)
{
    const Project p = bench::largeSequenceProject(1000, 20, 1500);
    for (auto _ : state) {
        const BarLayout layout(p, kSize);
        benchmark::DoNotOptimize(buildBarDepRoutes(p, layout));
    }
}
BENCHMARK(BM_BarLayoutWithRoutes)->Unit(benchmark::kMillisecond);

void BM_CircularLayoutWithRoutes(benchmark::State& state)
{
    const Project p = bench::largeSequenceProject(1000, 20, 1500);
    for (auto _ : state) {
        const CircularLayout layout(p, kSize);
        const QList<ArcDepRoute> routes = buildArcDepRoutes(p, layout);
        // Building the routes does not cover this call, so each path is requested explicitly to
        // count its construction in the figure.
        for (const ArcDepRoute& r : routes)
            benchmark::DoNotOptimize(r.buildPath());
    }
}
BENCHMARK(BM_CircularLayoutWithRoutes)->Unit(benchmark::kMillisecond);

void BM_FlowLayout(benchmark::State& state)
{
    const Project p = bench::largeSequenceProject(1000, 20, 1500);
    // This layout takes no canvas size and carries its routes itself, so there is no separate
    // routing step to time.
    for (auto _ : state)
        benchmark::DoNotOptimize(FlowLayout(p).routes.size());
}
BENCHMARK(BM_FlowLayout)->Unit(benchmark::kMillisecond);

void BM_HitTestRoutes(benchmark::State& state)
{
    const Project p = bench::largeSequenceProject(1000, 20, 1500);
    for (auto _ : state) {
        // Both layouts and both route lists are rebuilt before their hit test, so the figure is
        // the whole chain for two views, not the lookup alone.
        const BarLayout bar(p, kSize);
        benchmark::DoNotOptimize(hitBarDep(buildBarDepRoutes(p, bar), { 900, 500 }, 6));
        const CircularLayout circ(p, kSize);
        benchmark::DoNotOptimize(hitArcDep(buildArcDepRoutes(p, circ), { 900, 500 }, 6));
    }
}
BENCHMARK(BM_HitTestRoutes)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kvq
