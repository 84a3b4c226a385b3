#include "bench_projects.h"
#include "modules/structure/render/structure_painter.h"

#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cmath>

namespace kvq {
namespace {

LinkageDocPtr shifted(const LinkageDocPtr& doc, double dy)
{
    QList<LinkPoint> points = doc->points;
    for (LinkPoint& p : points)
        p.y += dy;
    return doc->copyWith({ .points = points });
}

// A 2,000-point target and its fitted curve across the canvas, a 100-bar sketch, a 100-bar result
// playing its 721st frame with the whole trail, every text on (zoom 0.75).
StructurePaintInputs busyCanvas()
{
    const LinkageDocPtr chain = bench::fourBarChain(25).doc;
    QList<QPointF> target;
    for (int i = 0; i < 2000; ++i) {
        const double t = i / 1999.0;
        target.append({ 2500 * t, 300 + 80 * std::sin(12 * t) });
    }
    QList<QPointF> trail;
    for (int i = 0; i < 721; ++i) {
        const double a = i / 720.0 * 2 * M_PI;
        trail.append({ 1250 + 600 * std::cos(a), 500 + 150 * std::sin(a) });
    }
    const StructureDocPtr doc = StructureDoc::empty()->copyWith({ .trajectory = target,
        .fittedTrajectory = target,
        .mechanism = shifted(chain, 450),
        .draft = chain,
        .zoom = 0.75,
        .panX = 20,
        .panY = 40 });
    return { .structure = doc,
        .draftSelIds = { "A3", "B4" },
        .simDoc = shifted(chain, 600),
        .simTrail = trail,
        .simTracePos = trail.last() };
}

// One canvas frame into 1920 x 1080. Argument 1: the painter keeps its paths from the previous
// frame (a pointer move over an unchanged document); 0: a changed document builds them anew.
void BM_StructurePainter_BusyFrame(benchmark::State& state)
{
    const StructurePaintInputs in = busyCanvas();
    const bool cached = state.range(0) == 1;
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    const StructurePainter kept(in);
    for (auto _ : state) {
        QPainter p(&image);
        if (cached)
            kept.paint(p, QSizeF(1920, 1080));
        else
            StructurePainter(in).paint(p, QSizeF(1920, 1080));
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_StructurePainter_BusyFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kvq
