#include "bench_projects.h"
#include "modules/sequence/render/bar_painter.h"
#include "modules/sequence/render/circular_painter.h"
#include "modules/sequence/render/flowchart_painter.h"
#include "modules/sequence/ui/canvas_view.h"
#include "persistence/storage.h"
#include "platform/user_folders.h"
#include "state/app_controller.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace kvq {
namespace {

// One frame of a sequence view on a 1920 x 1080 canvas, as the canvas paints it: background,
// then the view. `changed` gives every frame a project that differs from every earlier one (one
// action moved a quarter degree further, up to 30 degrees, as a drag step does), so nothing a
// painter keeps from earlier frames fits it; otherwise the same project is painted again.
template <typename Painter> void paintFrames(benchmark::State& state, ViewMode mode, bool changed)
{
    const int actions = int(state.range(0));
    Project project = bench::largeSequenceProject(actions, 40, actions * 3 / 2);
    project.viewState.mode = mode;
    QSet<QString> critical;
    for (int i = 0; i < actions; i += 10)
        critical.insert(QStringLiteral("A%1").arg(i));
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    // An action in the middle of the document on a lane the canvas shows (the fourth of 40).
    const qsizetype moved = actions / 2 - actions / 2 % 40 + 3;
    const double start = project.actions[moved].startAngle;
    int step = 0;
    for (auto _ : state) {
        if (changed)
            project.actions[moved].startAngle = start + (++step % 120) * 0.25;
        image.fill(QColor::fromRgba(Tokens::light.canvasBg));
        QPainter p(&image);
        p.setClipRect(image.rect());
        Painter({ project, Tokens::light, critical, {}, { QStringLiteral("A5") } }).paint(p, QSizeF(1920, 1080));
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_View(benchmark::State& state, ViewMode mode, bool changed)
{
    switch (mode) {
    case ViewMode::bar:
        return paintFrames<BarPainter>(state, mode, changed);
    case ViewMode::circular:
        return paintFrames<CircularPainter>(state, mode, changed);
    case ViewMode::flow:
        return paintFrames<FlowchartPainter>(state, mode, changed);
    }
}

#define VIEW_FRAMES(name, mode, changed)                                                                   \
    BENCHMARK_CAPTURE(BM_View, name, mode, changed)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)

VIEW_FRAMES(BarFirstFrame, ViewMode::bar, true);
VIEW_FRAMES(BarRepaint, ViewMode::bar, false);
VIEW_FRAMES(CircularFirstFrame, ViewMode::circular, true);
VIEW_FRAMES(CircularRepaint, ViewMode::circular, false);
VIEW_FRAMES(FlowFirstFrame, ViewMode::flow, true);
VIEW_FRAMES(FlowRepaint, ViewMode::flow, false);

// A repaint of the canvas while nothing it shows has changed (the pointer hovering, a menu
// closing over it), at 1920 x 1080.
void BM_CanvasRepaint(benchmark::State& state, ViewMode mode)
{
    const int actions = int(state.range(0));
    Project project = bench::largeSequenceProject(actions, 40, actions * 3 / 2);
    project.viewState.mode = mode;
    QTemporaryDir root;
    FixedUserFolders folders(root.path());
    Storage storage(folders);
    AppController controller(storage, std::make_unique<QtTicker>(), std::make_unique<SystemClock>());
    controller.loadProject(project);
    CanvasView canvas(controller);
    canvas.resize(1920, 1080);
    QImage image(1920, 1080, QImage::Format_RGB32);
    canvas.render(&image);
    for (auto _ : state) {
        canvas.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}

#define CANVAS_REPAINT(name, mode)                                                                         \
    BENCHMARK_CAPTURE(BM_CanvasRepaint, name, mode)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)

CANVAS_REPAINT(Bar, ViewMode::bar);
CANVAS_REPAINT(Circular, ViewMode::circular);
CANVAS_REPAINT(Flow, ViewMode::flow);

} // namespace
} // namespace kvq
