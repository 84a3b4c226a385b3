#include "bench_projects.h"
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

// One canvas frame per iteration, each under a new pan as a drag gives them: the document is a
// new object every frame, its components and wires the same.
void paintFrames(benchmark::State& state, ElecOutputView view, double zoomFactor)
{
    const ElecDocPtr fitted = fittedPlant();
    const ElecDocPtr zoomed = fitted->copyWith({ .zoom = fitted->zoom * zoomFactor });
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    int frame = 0;
    for (auto _ : state) {
        const ElecDocPtr doc = zoomed->copyWith({ .panX = zoomed->panX - (frame++ % 50) });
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
BENCHMARK(BM_ElecPainter_500DevicePlanFitted)->Unit(benchmark::kMillisecond);

// Zoomed in four times: most of the plan lies off the canvas.
void BM_ElecPainter_500DevicePlanZoomedIn(benchmark::State& state)
{
    paintFrames(state, ElecOutputView::topology, 4);
}
BENCHMARK(BM_ElecPainter_500DevicePlanZoomedIn)->Unit(benchmark::kMillisecond);

void BM_ElecPainter_500DevicePlanSimplified(benchmark::State& state)
{
    paintFrames(state, ElecOutputView::simplified, 1);
}
BENCHMARK(BM_ElecPainter_500DevicePlanSimplified)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kvq
