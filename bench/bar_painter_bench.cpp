#include "modules/sequence/render/bar_painter.h"

#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

namespace kvq {
namespace {

// 1,000 actions on 40 lanes, each after the one before it, and every other one also after the
// one two before it: 1,500 dependencies of all four types.
Project largeProject()
{
    Project p;
    p.actions.clear();
    constexpr DepType types[] = { DepType::fs, DepType::ss, DepType::ff, DepType::sf };
    for (int i = 0; i < 1000; ++i) {
        Action a;
        a.id = QStringLiteral("A%1").arg(i);
        a.name = QStringLiteral("动作 %1").arg(i);
        a.layer = i % 40;
        a.startAngle = (i * 37) % 330;
        a.durationAngle = 10 + i % 25;
        a.color = 0xff4cc9f0 + static_cast<Argb>(i * 97);
        if (i > 0)
            a.deps.append({ QStringLiteral("A%1").arg(i - 1), a.id, types[i % 4], 0, 0 });
        if (i > 1 && i % 2 == 0)
            a.deps.append({ QStringLiteral("A%1").arg(i - 2), a.id, types[(i / 2) % 4], 5, 0 });
        p.actions.append(a);
    }
    return p;
}

void BM_BarPainter_1000Actions(benchmark::State& state)
{
    const Project project = largeProject();
    QSet<QString> critical;
    for (int i = 0; i < 1000; i += 10)
        critical.insert(QStringLiteral("A%1").arg(i));
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter p(&image);
        BarPainter({ project, Tokens::light, critical, {}, { QStringLiteral("A5") } })
            .paint(p, QSizeF(1920, 1080));
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_BarPainter_1000Actions)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kvq
