#include "bench_projects.h"
#include "modules/linkage/domain/linkage_solver.h"

#include <benchmark/benchmark.h>
#include <cmath>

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

// Steps of a running simulation: each solve starts from the previous step's result, with the
// crank ends forced a little further on.
void BM_LinkageSimulationStep(benchmark::State& state)
{
    const bench::LinkageChain chain = bench::fourBarChain(int(state.range(0)));
    LinkageDocPtr doc = chain.doc;
    LinkPositions forced = chain.forced;
    QList<double> pivots; // the x of each forced crank's ground pivot, in the hash's order
    for (auto it = forced.cbegin(); it != forced.cend(); ++it)
        pivots.append(100.0 * it.key().mid(1).toInt());
    int step = 0;
    for (auto _ : state) {
        const double angle = 1.0 + 0.02 * (++step % 50);
        const QPointF crank(40 * std::cos(angle), 40 * std::sin(angle));
        qsizetype k = 0;
        for (auto it = forced.begin(); it != forced.end(); ++it)
            it.value() = crank + QPointF(pivots[k++], 0);
        doc = solveConstraints(doc, 48, { .forced = forced }).doc;
        benchmark::DoNotOptimize(doc);
    }
    state.counters["bars"] = double(chain.doc->bars.size());
}
BENCHMARK(BM_LinkageSimulationStep)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace kvq
