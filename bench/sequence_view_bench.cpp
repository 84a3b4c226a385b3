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
#include <cstdlib>

namespace kvq {
namespace {

enum class Frame { changed, same, panned };

// One frame of a sequence view on a 1920 x 1080 canvas, as the canvas paints it: background,
// then the view. A changed frame paints a project that differs from every earlier one (one action
// moved a quarter degree further, up to 30 degrees, as a drag step does), so nothing a painter
// keeps from earlier frames fits it; a panned frame moves the view by a few whole pixels, as a
// pointer dragging the canvas reports it (the figure is the mean over a pan of hundreds of pixels,
// the steps that draw what comes into view among them); otherwise the same project is painted
// again.
template <typename Painter> void paintFrames(benchmark::State& state, ViewMode mode, Frame frame)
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
        ++step;
        if (frame == Frame::changed)
            project.actions[moved].startAngle = start + (step % 120) * 0.25;
        if (frame == Frame::panned) {
            // Back and forth along a slanted line, 3 by 2 pixels a frame, 600 by 400 pixels.
            const int along = std::abs(step % 400 - 200);
            project.viewState.panX = -3.0 * along;
            project.viewState.panY = -2.0 * along;
        }
        image.fill(QColor::fromRgba(Tokens::light.canvasBg));
        QPainter p(&image);
        p.setClipRect(image.rect());
        p.translate(project.viewState.panX, project.viewState.panY);
        Painter({ project, Tokens::light, critical, {}, { QStringLiteral("A5") } })
            .paint(p, QSizeF(1920, 1080));
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_View(benchmark::State& state, ViewMode mode, Frame frame)
{
    switch (mode) {
    case ViewMode::bar:
        return paintFrames<BarPainter>(state, mode, frame);
    case ViewMode::circular:
        return paintFrames<CircularPainter>(state, mode, frame);
    case ViewMode::flow:
        return paintFrames<FlowchartPainter>(state, mode, frame);
    }
}

#define VIEW_FRAMES(name, mode, frame)                                                                       \
    BENCHMARK_CAPTURE(BM_View, name, mode, frame)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)

VIEW_FRAMES(BarFirstFrame, ViewMode::bar, Frame::changed);
VIEW_FRAMES(BarRepaint, ViewMode::bar, Frame::same);
VIEW_FRAMES(BarPanFrame, ViewMode::bar, Frame::panned);
VIEW_FRAMES(CircularFirstFrame, ViewMode::circular, Frame::changed);
VIEW_FRAMES(CircularRepaint, ViewMode::circular, Frame::same);
VIEW_FRAMES(CircularPanFrame, ViewMode::circular, Frame::panned);
VIEW_FRAMES(FlowFirstFrame, ViewMode::flow, Frame::changed);
VIEW_FRAMES(FlowRepaint, ViewMode::flow, Frame::same);
VIEW_FRAMES(FlowPanFrame, ViewMode::flow, Frame::panned);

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

#define CANVAS_REPAINT(name, mode)                                                                           \
    BENCHMARK_CAPTURE(BM_CanvasRepaint, name, mode)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)

CANVAS_REPAINT(Bar, ViewMode::bar);
CANVAS_REPAINT(Circular, ViewMode::circular);
CANVAS_REPAINT(Flow, ViewMode::flow);

} // namespace
} // namespace kvq
