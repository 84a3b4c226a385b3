#include "modules/architecture/render/arch_painter.h"

#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

namespace kvq {
namespace {

// Shapes of every type in rows over the visible page, every third with a label.
ArchDocPtr pageOf(int count)
{
    QList<ArchShape> shapes;
    for (int i = 0; i < count; ++i) {
        ArchShape s;
        s.id = QStringLiteral("S%1").arg(i + 1);
        s.type = static_cast<ArchShapeType>(i % kArchShapeTypeCount);
        s.rect = QRectF(20 + i % 25 * 46, 20 + i / 25 * 40, 38, 30);
        s.text = i % 3 == 0 ? QStringLiteral("节点 %1").arg(i) : QString();
        s.pts = { s.rect.bottomLeft(), s.rect.center(), s.rect.bottomRight() };
        s.symbolId = QStringLiteral("qf-brk");
        shapes.append(s);
    }
    return ArchDoc::empty()->copyWith({ .shapes = shapes, .zoom = 1.2, .panX = 20, .panY = 20 });
}

// One canvas frame of the large page at 1920 x 1080 with its rulers, the geometry unchanged since
// the frame before: the pointer moves over the rulers and nothing else changes.
void BM_ArchPaintPage(benchmark::State& state)
{
    const ArchDocPtr doc = pageOf(500);
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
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
    const ArchDocPtr doc = pageOf(500);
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
