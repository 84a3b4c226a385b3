#include "bench_projects.h"
#include "modules/linkage/domain/linkage_analysis.h"
#include "modules/linkage/domain/linkage_templates.h"
#include "modules/linkage/export/linkage_export.h"
#include "modules/linkage/render/linkage_painter.h"

#include <QImage>
#include <QPainter>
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
