#include "chain_controller.h"
#include "modules/linkage/linkage_commands.h"
#include "modules/linkage/render/linkage_painter.h"
#include "modules/linkage/ui/linkage_hit_test.h"
#include "modules/linkage/ui/linkage_pointer.h"

#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

namespace kvq {
namespace {

// What one pointer move over the 400-bar chain asks of hit testing and snapping: the cursor's
// rail and element queries at the pointer and the snap of a dragged point.
void BM_LinkageHitAndSnapChain(benchmark::State& state)
{
    const LinkageDocPtr doc = bench::fourBarChain(100).doc;
    const QPointF start = doc->pointById(QStringLiteral("B50"))->pos();
    LinkageSnap snap;
    int step = 0;
    for (auto _ : state) {
        const double d = (step++ % 40) - 20;
        const QPointF p = start + QPointF(d * 0.7, -d * 0.4);
        benchmark::DoNotOptimize(linkageRailUnder(*doc, p));
        benchmark::DoNotOptimize(linkageHit(*doc, p));
        benchmark::DoNotOptimize(linkagePointSnapTarget(*doc, QStringLiteral("B50"), p, snap));
    }
}
BENCHMARK(BM_LinkageHitAndSnapChain)->Unit(benchmark::kMicrosecond);

// One step of a point drag on the canvas: the pointer move with its snap and the controller's
// preview, then the frame the canvas paints at 1920 x 1080 with the drag's guide.
void BM_LinkageDragPreviewStepChain(benchmark::State& state)
{
    bench::ChainController chain;
    LinkageCommands& lk = chain.controller.linkage();
    lk.setLinkageView(60, 500, 0.18); // the whole chain in view
    LinkageViewState view(chain.controller, {});
    const LinkageDoc& start = *chain.controller.project().linkage;
    const QPointF grab = start.pointById(QStringLiteral("B5"))->pos() * start.zoom + QPointF(start.panX, start.panY);
    qint64 time = 0;
    view.onDown({ 0, LinkPointerKind::mouse, Qt::LeftButton, grab, Qt::NoModifier, time });
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    int step = 0;
    for (auto _ : state) {
        const double d = (step++ % 20) - 10;
        view.onMove({ 0, LinkPointerKind::mouse, Qt::LeftButton, grab + QPointF(d * 2, -d), Qt::NoModifier, ++time });
        LinkageOverlays overlays;
        overlays.draft = view.draftPreview();
        overlays.hoverWorld = view.hoverWorld();
        const LinkagePainter painter(
            chain.controller.project().linkage, LinkIdSet(lk.linkageSelection()), Tokens::dark, overlays);
        QPainter p(&image);
        painter.paint(p, QSizeF(1920, 1080));
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_LinkageDragPreviewStepChain)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kvq
