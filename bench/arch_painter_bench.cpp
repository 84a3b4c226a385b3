#include "bench_projects.h"
#include "modules/architecture/render/arch_painter.h"

#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

namespace kvq {
namespace {

// One canvas frame of the large page at 1920 x 1080 with its rulers, the geometry unchanged since
// the frame before (one frame is drawn first): the pointer moves over the rulers and nothing else
// changes.
void BM_ArchPaintPage(benchmark::State& state)
{
    const ArchDocPtr doc = bench::archPage(500, 300);
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&image);
        ArchPainter(doc, Tokens::dark).paint(p, QSizeF(1920, 1080));
    }
    double x = 0;
    for (auto _ : state) {
        image.fill(Tokens::dark.canvasBg);
        QPainter p(&image);
        ArchPainter(doc, Tokens::dark, { .cursorWorld = QPointF(x, 100) }).paint(p, QSizeF(1920, 1080));
        x = x > 1000 ? 0 : x + 1;
    }
}
BENCHMARK(BM_ArchPaintPage)->Unit(benchmark::kMillisecond);

// The same frame while one shape is dragged: the whole page is drawn.
void BM_ArchPaintPageDragging(benchmark::State& state)
{
    const ArchDocPtr doc = bench::archPage(500, 300);
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    double dx = 0;
    for (auto _ : state) {
        image.fill(Tokens::dark.canvasBg);
        QPainter p(&image);
        ArchPainter(doc, Tokens::dark,
            { .moveDeltas = QHash<QString, QPointF> { { doc->shapes.first().id, { dx, 0 } } } })
            .paint(p, QSizeF(1920, 1080));
        dx = dx > 100 ? 0 : dx + 1;
    }
}
BENCHMARK(BM_ArchPaintPageDragging)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kvq
