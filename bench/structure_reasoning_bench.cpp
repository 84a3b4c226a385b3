#include "modules/linkage/domain/linkage_templates.h"
#include "modules/structure/domain/structure_fitting.h"
#include "modules/structure/domain/structure_geometry.h"
#include "modules/structure/domain/structure_refine.h"
#include "modules/structure/domain/structure_simulation.h"

#include <benchmark/benchmark.h>
#include <cmath>

namespace kvq {
namespace {

// An open pen stroke of 2,000 points: a wavy line with a little jitter, the worst case of the
// Fourier series (it must jump back from the end to the start).
QList<QPointF> openStroke()
{
    QList<QPointF> points;
    for (int i = 0; i < 2000; ++i) {
        const double t = i / 1999.0;
        points.append({ 400 * t + 0.3 * std::sin(i * 1.7),
            60 * std::sin(5 * t) + 25 * t * t + 0.3 * std::cos(i * 2.3) });
    }
    return points;
}

void BM_StructureFitOpenStroke(benchmark::State& state)
{
    const QList<QPointF> stroke = openStroke();
    const auto method = static_cast<StructureFitMethod>(state.range(0));
    for (auto _ : state) {
        auto fit = structureFitTrajectory(stroke, method, 0.005);
        benchmark::DoNotOptimize(fit);
    }
    state.SetLabel(linkEnumName(method).toStdString());
}
BENCHMARK(BM_StructureFitOpenStroke)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_StructureFourierExpansion256(benchmark::State& state)
{
    const QList<QPointF> stroke = openStroke();
    for (auto _ : state) {
        auto fit = structureFourierFit(stroke, 256);
        benchmark::DoNotOptimize(fit);
    }
}
BENCHMARK(BM_StructureFourierExpansion256)->Unit(benchmark::kMillisecond);

// The four-bar's own closed path, larger and elsewhere, as a target that its template reaches.
QList<QPointF> fourBarTarget()
{
    const StructureSimulationResult run
        = structureSimulateMechanism(buildLinkageTemplate(LinkageTemplate::fourBar, { 0, 0 }));
    QList<QPointF> target;
    for (const QPointF& p : run.trace)
        target.append(p * 1.3 + QPointF(400, -250));
    return target;
}

// A four-bar whose three movable bars all vary: the baseline plus a grid of 125.
void BM_StructureGridRefinementFourBar(benchmark::State& state)
{
    const LinkageDocPtr fourBar = buildLinkageTemplate(LinkageTemplate::fourBar, { 400, -250 });
    const QList<QPointF> target = fourBarTarget();
    const QString end = *_traceIdOf(*fourBar);
    for (auto _ : state) {
        QList<StructureBruteForceStep> steps;
        auto result = structureRefineBruteForce(fourBar, target, steps, end);
        benchmark::DoNotOptimize(result);
        state.counters["evaluations"] = result.evaluations;
    }
}
BENCHMARK(BM_StructureGridRefinementFourBar)->Unit(benchmark::kMillisecond)->Iterations(3);

// 0: the four-bar's own path, found by the first template; 1: a figure eight no template draws,
// so the best candidate also runs its full bar-length grid.
void BM_StructureTemplateSearch(benchmark::State& state)
{
    const QList<QPointF> target = state.range(0) == 0
        ? fourBarTarget()
        : StructureTrajectoryShape::fromPreset(StructureShapeKind::figureEight, { 400, -250 }).points();
    const QPointF center = structureBounds(target, {}).center();
    for (auto _ : state) {
        auto outcome = structureTemplateBruteForce(center, target);
        benchmark::DoNotOptimize(outcome);
        state.counters["evaluations"] = outcome ? outcome->best.result.evaluations : 0;
    }
}
BENCHMARK(BM_StructureTemplateSearch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace kvq
