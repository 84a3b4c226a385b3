#include "bench_projects.h"
#include "modules/architecture/architecture_commands.h"
#include "modules/architecture/domain/arch_ink.h"
#include "modules/architecture/render/arch_painter.h"
#include "modules/architecture/ui/arch_canvas.h"
#include "modules/architecture/ui/arch_ink.h"
#include "modules/architecture/ui/arch_pointer.h"
#include "persistence/storage.h"
#include "platform/user_folders.h"
#include "state/app_controller.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>

namespace kvq {
namespace {

// A ticker that never fires: the benchmarks step the canvas themselves.
class IdleTicker : public Ticker {
public:
    void start(int, std::function<void()>) override { }
    void stop() override { }
};

// A controller with the architecture module active on the document.
struct ArchCanvasController {
    explicit ArchCanvasController(const ArchDocPtr& doc)
        : folders(root.path())
        , storage(folders)
        , controller(storage, std::make_unique<IdleTicker>(), std::make_unique<SystemClock>())
    {
        controller.setModuleId(ModuleIds::architecture, QString());
        Project next = controller.project();
        next.arch = doc;
        controller.replaceProject(next);
    }

    QTemporaryDir root;
    FixedUserFolders folders;
    Storage storage;
    AppController controller;
    qint64 now = 1'800'000'000'000;
    ArchCanvasTiming timing { [] { return std::make_unique<IdleTicker>(); }, [this] { return now; } };
};

// From pen-up to the running conversion: the recogniser, the symbol library when nothing else
// matched, the shape built and its morph begun. A rounded box is recognised at once; a pentagon
// is nothing, so its ink is stored, matched against the library and paired with the ink before.
void BM_ArchPenUpToConversion(benchmark::State& state)
{
    QPainterPath box;
    box.addRoundedRect(QRectF(100, 100, 240, 150), 30, 30);
    const QList<QPointF> pentagon { { 100, 0 }, { 195, 69 }, { 159, 181 }, { 41, 181 }, { 5, 69 }, { 100, 0 } };
    const QList<QPointF> ink = state.range(0) == 0
        ? test::shaky(test::sample(box.toSubpathPolygons().first(), 400), 0.8)
        : test::sample(pentagon, 400);
    ArchCanvasController c(bench::archPage(200, 50));
    const Project start = c.controller.project();
    for (auto _ : state) {
        state.PauseTiming();
        auto canvas = std::make_unique<ArchInk>(c.controller, c.timing, [] { });
        canvas->commitInk(test::sample({ { 0, 0 }, { 30, 0 }, { 30, 0.5 }, { 60, 0 }, { 90, 0 } }, 5));
        state.ResumeTiming();
        canvas->commitInk(ink);
        state.PauseTiming();
        canvas.reset();
        c.controller.replaceProject(start);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ArchPenUpToConversion)->ArgName("unrecognised")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A click's hit test on a page of 2,000 shapes and 500 connectors where nothing lies under the
// pointer: every shape, connector and ink stroke is tried.
void BM_ArchHitTestMiss(benchmark::State& state)
{
    const ArchDocPtr doc = bench::archPage(2000, 500);
    archConnectorGeometries(doc); // routed once, as the first frame does
    for (auto _ : state)
        benchmark::DoNotOptimize(archHitTest(doc, QPointF(-500, -500), 0));
}
BENCHMARK(BM_ArchHitTestMiss)->Unit(benchmark::kMillisecond);

// One frame of a pan drag over the page of 2,000 shapes and 500 connectors at 1920 x 1080: the
// pointer move through the canvas state, the controller's view change, and the paint. The pointer
// moves by whole pixels, as a mouse reports it.
void BM_ArchPanFrame(benchmark::State& state)
{
    ArchCanvasController c(bench::archPage(2000, 500));
    ArchViewState canvas(c.controller, c.timing, { .repaint = [] { } });
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    const auto frame = [&] {
        image.fill(Tokens::dark.canvasBg);
        QPainter p(&image);
        ArchPainter(c.controller.project().arch, Tokens::dark, canvas.paintOptions()).paint(p, QSizeF(1920, 1080));
    };
    frame();
    canvas.onDown({ 0, ArchPointerKind::mouse, Qt::RightButton, QPointF(900, 500) });
    double dx = 0;
    for (auto _ : state) {
        dx = dx > 300 ? 0 : dx + 3;
        canvas.onMove({ 0, ArchPointerKind::mouse, Qt::RightButton, QPointF(900 + dx, 500 + std::floor(dx / 2)) });
        frame();
    }
}
BENCHMARK(BM_ArchPanFrame)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kvq
