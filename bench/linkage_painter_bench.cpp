#include "bench_projects.h"
#include "modules/linkage/domain/linkage_analysis.h"
#include "modules/linkage/domain/linkage_drive.h"
#include "modules/linkage/domain/linkage_templates.h"
#include "modules/linkage/export/linkage_export.h"
#include "modules/linkage/render/linkage_painter.h"

#include <QImage>
#include <QPainter>
#include <QSemaphore>
#include <QThreadPool>
#include <benchmark/benchmark.h>

namespace kvq {
namespace {

// One canvas frame of the 400-bar chain, the whole chain in view with grid and bar captions.
void BM_LinkagePainter_400BarChain(benchmark::State& state)
{
    const LinkageDocPtr chain = bench::fourBarChain(100).doc;
    const LinkageDocPtr doc = chain->copyWith({ .zoom = 0.18, .panX = 60, .panY = 500 });
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    const LinkagePainter painter(doc, LinkIdSet({ "A5", "coupler7" }), Tokens::dark);
    for (auto _ : state) {
        QPainter p(&image);
        painter.paint(p, QSizeF(1920, 1080));
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_LinkagePainter_400BarChain)->Unit(benchmark::kMillisecond);

// Frames of the running four-bar on a canvas of 1440 x 900 at a zoom in percent about the
// mechanism's middle: its content over the kept background, as the canvas draws a frame whole.
void BM_LinkagePainter_FourBarRunning(benchmark::State& state)
{
    const QSize canvas(1440, 900);
    const double zoom = state.range(0) / 100.0;
    LinkageDocPtr doc = buildLinkageTemplate(LinkageTemplate::fourBar, {});
    const QPointF middle = doc->contentBounds().center();
    doc = doc->copyWith({ .zoom = zoom,
        .panX = canvas.width() / 2.0 - middle.x() * zoom,
        .panY = canvas.height() / 2.0 - middle.y() * zoom,
        .showDimensions = true });
    QList<LinkageDocPtr> frames;
    for (int i = 0; i < 240; ++i)
        frames.append(doc = advanceLinkage(doc, 1000.0 / 60));
    QImage backdrop(canvas, QImage::Format_RGB32);
    {
        QPainter p(&backdrop);
        LinkagePainter(frames[0], {}, Tokens::dark).paintBackground(p, QSizeF(canvas));
    }
    QImage image(canvas, QImage::Format_RGB32);
    qsizetype frame = 0;
    // On a thread of Qt's pool, as the canvas draws: there the raster engine blends each fill at
    // once instead of splitting it among the pool's threads.
    QThreadPool* pool = QThreadPool::globalInstance();
    QSemaphore done;
    pool->reserveThread();
    pool->startOnReservedThread([&] {
        for (auto _ : state) {
            QPainter p(&image);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawImage(QPoint(0, 0), backdrop);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            LinkagePainter(frames[frame++ % frames.size()], {}, Tokens::dark).paintContent(p);
            p.end();
            benchmark::DoNotOptimize(image.constBits());
        }
        done.release();
    });
    done.acquire();
}
BENCHMARK(BM_LinkagePainter_FourBarRunning)->Arg(50)->Arg(400)->Arg(800)->Unit(benchmark::kMillisecond);

// The export's default animation: six seconds at 12 frames per second, 640 x 420.
void BM_LinkageGif_73Frames(benchmark::State& state)
{
    const QList<LinkageSnapshot> snaps
        = sampleLinkage(buildLinkageTemplate(LinkageTemplate::fourBar, {}), 6, 12);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            encodeLinkageGifFromSnapshots(12, 640, 420, std::nullopt, snaps, Tokens::dark));
    state.counters["frames"] = double(snaps.size());
}
BENCHMARK(BM_LinkageGif_73Frames)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kvq
