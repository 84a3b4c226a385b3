#include "bench_projects.h"
#include "modules/linkage/domain/linkage_solver.h"

#include <benchmark/benchmark.h>

namespace kvq {
namespace {

void BM_LinkageSolveFourBarChain(benchmark::State& state)
{
    const bench::LinkageChain chain = bench::fourBarChain(int(state.range(0)));
    for (auto _ : state) {
        LinkageSolveResult r = solveConstraints(chain.doc, 48, { .forced = chain.forced });
        benchmark::DoNotOptimize(r.doc);
    }
    state.counters["bars"] = double(chain.doc->bars.size());
}
BENCHMARK(BM_LinkageSolveFourBarChain)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace kvq
