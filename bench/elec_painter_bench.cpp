#include "bench_projects.h"
#include "elec_bench_sizes.h"
#include "modules/elec/domain/elec_device_plan.h"
#include "modules/elec/render/elec_painter.h"
#include "state/timing.h"

#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

namespace kvq {
namespace {

// The topology of a 500-device plan in 40 cabinets, fitted into 1920 x 1080 as the canvas fits
// it (content grown by 30, zoom to the smaller side).
ElecDocPtr fittedPlant()
{
    const ElecDocPtr plan = elecApplyDevicePlan(bench::elecLargePlant(500, 40), SystemClock());
    const QRectF r = plan->contentBounds().adjusted(-30, -30, 30, 30);
    const double zoom = std::min(1920 / r.width(), 1080 / r.height());
    return plan->copyWith({ .zoom = zoom,
        .panX = (1920 - r.width() * zoom) / 2 - r.left() * zoom,
        .panY = (1080 - r.height() * zoom) / 2 - r.top() * zoom });
}

enum class Step { pan, zoom };

// One canvas frame per iteration, each under a new pan as a drag gives them, or with `Step::zoom`
// the first frame after a wheel step in or out (a zoom never seen before, so nothing kept for a
// zoom serves it): the document is a new object every frame, its components and wires the same.
void paintFrames(benchmark::State& state, ElecOutputView view, double zoomFactor, Step step = Step::pan)
{
    const ElecDocPtr fitted = fittedPlant();
    const ElecDocPtr zoomed = fitted->copyWith({ .zoom = fitted->zoom * zoomFactor });
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    int frame = 0;
    for (auto _ : state) {
        const int n = frame++;
        const ElecDocPtr doc = step == Step::pan
            ? zoomed->copyWith({ .panX = zoomed->panX - (n % 50) })
            : zoomed->copyWith({ .zoom = zoomed->zoom * (n % 2 == 0 ? 1.1 : 1) * (1 + 1e-9 * n) });
        QPainter p(&image);
        ElecPainter(doc, Tokens::dark, view).paint(p, QSizeF(1920, 1080));
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["components"] = double(fitted->components.size());
}

void BM_ElecPainter_500DevicePlanFitted(benchmark::State& state)
{
    paintFrames(state, ElecOutputView::topology, 1);
}
BENCHMARK(BM_ElecPainter_500DevicePlanFitted)->Apply(bench::steadyFigures)->Unit(benchmark::kMillisecond);

void BM_ElecPainter_500DevicePlanFittedZoomStep(benchmark::State& state)
{
    paintFrames(state, ElecOutputView::topology, 1, Step::zoom);
}
BENCHMARK(BM_ElecPainter_500DevicePlanFittedZoomStep)
    ->Apply(bench::steadyFigures)
    ->Unit(benchmark::kMillisecond);

// Zoomed in four times: most of the plan lies off the canvas.
void BM_ElecPainter_500DevicePlanZoomedIn(benchmark::State& state)
{
    paintFrames(state, ElecOutputView::topology, 4);
}
BENCHMARK(BM_ElecPainter_500DevicePlanZoomedIn)->Apply(bench::steadyFigures)->Unit(benchmark::kMillisecond);

void BM_ElecPainter_500DevicePlanZoomedInZoomStep(benchmark::State& state)
{
    paintFrames(state, ElecOutputView::topology, 4, Step::zoom);
}
BENCHMARK(BM_ElecPainter_500DevicePlanZoomedInZoomStep)
    ->Apply(bench::steadyFigures)
    ->Unit(benchmark::kMillisecond);

void BM_ElecPainter_500DevicePlanSimplified(benchmark::State& state)
{
    paintFrames(state, ElecOutputView::simplified, 1);
}
BENCHMARK(BM_ElecPainter_500DevicePlanSimplified)->Apply(bench::steadyFigures)->Unit(benchmark::kMillisecond);

void BM_ElecPainter_500DevicePlanSimplifiedZoomStep(benchmark::State& state)
{
    paintFrames(state, ElecOutputView::simplified, 1, Step::zoom);
}
BENCHMARK(BM_ElecPainter_500DevicePlanSimplifiedZoomStep)
    ->Apply(bench::steadyFigures)
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kvq
