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

// The same frame while one shape, selected, is dragged a pixel further each frame, at the zoom
// in percent: the shape and the connectors attached to it are drawn again where they were and
// are, the rest of the page is kept.
void BM_ArchPaintPageDragging(benchmark::State& state)
{
    const double zoom = state.range(0) / 100.0;
    const ArchDocPtr page = bench::archPage(500, 300);
    const ArchShape& shape = page->shapes[page->shapes.size() / 2];
    // The shape in the middle of the canvas.
    const QPointF pan = QPointF(960, 540) - shape.rect.center() * zoom;
    const ArchDocPtr doc = page->copyWith({ .zoom = zoom, .panX = pan.x(), .panY = pan.y() });
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    double dx = 0;
    const auto frame = [&] {
        image.fill(Tokens::dark.canvasBg);
        QPainter p(&image);
        ArchPainter(doc, Tokens::dark,
            { .selectedIds = { shape.id },
                .moveDeltas = QHash<QString, QPointF> { { shape.id, { dx, dx / 3 } } } })
            .paint(p, QSizeF(1920, 1080));
        dx = dx > 30 ? 0 : dx + 1 / zoom;
    };
    // The first frames under a view draw the page whole.
    frame();
    frame();
    for (auto _ : state)
        frame();
}
BENCHMARK(BM_ArchPaintPageDragging)
    ->ArgName("zoom")
    ->Arg(50)
    ->Arg(100)
    ->Arg(400)
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kvq
