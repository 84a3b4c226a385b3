#include "modules/linkage/domain/linkage_solver.h"

#include <benchmark/benchmark.h>
#include <cmath>

namespace kvq {
namespace {

// `loops` four-bar loops side by side on a shared ground line: ground pivots G0..Gn, 100 apart;
// loop i has the crank Gi-Ai (40), coupler Ai-Bi (120), rocker Bi-G(i+1) (80) and the ground bar
// Gi-G(i+1). Every crank end is forced, as the motors of one time step would.
struct Chain {
    LinkageDocPtr doc;
    LinkPositions forced;
};

Chain fourBarChain(int loops)
{
    LinkageDoc d;
    // QString, not the string builder, which would outlive the number's text.
    const auto id = [](const char* prefix, int i) -> QString {
        return QString::fromLatin1(prefix) + QString::number(i);
    };
    LinkPositions forced;
    for (int i = 0; i <= loops; ++i)
        d.points.append({ .id = id("G", i), .x = 100.0 * i, .anchor = true });
    for (int i = 0; i < loops; ++i) {
        const double x = 100.0 * i;
        const QPointF a(x + 40 * std::cos(1.0), 40 * std::sin(1.0));
        d.points.append({ .id = id("A", i), .x = a.x(), .y = a.y() });
        d.points.append({ .id = id("B", i), .x = x + 110, .y = 75 });
        d.bars.append({ .id = id("crank", i), .a = id("G", i), .b = id("A", i), .length = 40 });
        d.bars.append({ .id = id("coupler", i), .a = id("A", i), .b = id("B", i), .length = 120 });
        d.bars.append({ .id = id("rocker", i), .a = id("B", i), .b = id("G", i + 1), .length = 80 });
        d.bars.append({ .id = id("ground", i), .a = id("G", i), .b = id("G", i + 1), .length = 100 });
        forced.insert(id("A", i), QPointF(x + 40 * std::cos(1.02), 40 * std::sin(1.02)));
    }
    return { std::make_shared<const LinkageDoc>(std::move(d)), forced };
}

void BM_LinkageSolveFourBarChain(benchmark::State& state)
{
    const Chain chain = fourBarChain(int(state.range(0)));
    for (auto _ : state) {
        LinkageSolveResult r = solveConstraints(chain.doc, 48, { .forced = chain.forced });
        benchmark::DoNotOptimize(r.doc);
    }
    state.counters["bars"] = double(chain.doc->bars.size());
}
BENCHMARK(BM_LinkageSolveFourBarChain)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace kvq
