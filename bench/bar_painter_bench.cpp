/*
 * Times a full 1920 x 1080 repaint of a sequence chart with 1000 actions in 40 lanes and 1500
 * dependencies, clearing the image included.
 */
#include "bench_projects.h"
#include "modules/sequence/render/bar_painter.h"

#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

namespace kvq {
namespace {

void BM_BarPainter_1000Actions(benchmark::State& state)
{
    const Project project = bench::largeSequenceProject(1000, 40, 1500);
    QSet<QString> critical;
    for (int i = 0; i < 1000; i += 10)
        critical.insert(QStringLiteral("A%1").arg(i));
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter p(&image);
        BarPainter({ project, Tokens::light, critical, {}, { QStringLiteral("A5") } })
            .paint(p, QSizeF(1920, 1080));
        // Ends painting before the pixels are read; constBits gives access to them without copying
        // the image.
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_BarPainter_1000Actions)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kvq
