#include "modules/sequence/layout/bar_layout.h"
#include "modules/sequence/layout/circular_layout.h"
#include "modules/sequence/layout/dep_routes.h"
#include "modules/sequence/layout/flow_layout.h"

#include <benchmark/benchmark.h>

namespace kvq {
namespace {

// 1,000 actions on 20 lanes with 1,500 dependencies of every type.
Project bigProject()
{
    Project p;
    p.actions.clear();
    for (int i = 0; i < 1000; ++i) {
        Action a;
        a.id = QStringLiteral("A%1").arg(i);
        a.name = QStringLiteral("动作 %1").arg(i);
        a.layer = i % 20;
        a.startAngle = (i * 7) % 340;
        a.durationAngle = 5 + i % 30;
        p.actions.append(a);
    }
    for (int k = 0; k < 1500; ++k) {
        const int to = 1 + (k * 13) % 999;
        const int from = (to * 31 + k) % to;
        p.actions[to].deps.append({ QStringLiteral("A%1").arg(from), QStringLiteral("A%1").arg(to),
            static_cast<DepType>(k % 4), 0, 0 });
    }
    return p;
}

const QSizeF kSize(1920, 1080);

void BM_BarLayoutWithRoutes(benchmark::State& state)
{
    const Project p = bigProject();
    for (auto _ : state) {
        const BarLayout layout(p, kSize);
        benchmark::DoNotOptimize(buildBarDepRoutes(p, layout));
    }
}
BENCHMARK(BM_BarLayoutWithRoutes)->Unit(benchmark::kMillisecond);

void BM_CircularLayoutWithRoutes(benchmark::State& state)
{
    const Project p = bigProject();
    for (auto _ : state) {
        const CircularLayout layout(p, kSize);
        const QList<ArcDepRoute> routes = buildArcDepRoutes(p, layout);
        for (const ArcDepRoute& r : routes)
            benchmark::DoNotOptimize(r.buildPath());
    }
}
BENCHMARK(BM_CircularLayoutWithRoutes)->Unit(benchmark::kMillisecond);

void BM_FlowLayout(benchmark::State& state)
{
    const Project p = bigProject();
    for (auto _ : state)
        benchmark::DoNotOptimize(FlowLayout(p).routes.size());
}
BENCHMARK(BM_FlowLayout)->Unit(benchmark::kMillisecond);

void BM_HitTestRoutes(benchmark::State& state)
{
    const Project p = bigProject();
    for (auto _ : state) {
        const BarLayout bar(p, kSize);
        benchmark::DoNotOptimize(hitBarDep(buildBarDepRoutes(p, bar), { 900, 500 }, 6));
        const CircularLayout circ(p, kSize);
        benchmark::DoNotOptimize(hitArcDep(buildArcDepRoutes(p, circ), { 900, 500 }, 6));
    }
}
BENCHMARK(BM_HitTestRoutes)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kvq
