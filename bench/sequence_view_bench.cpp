#include "bench_projects.h"
#include "modules/sequence/render/bar_painter.h"
#include "modules/sequence/render/circular_painter.h"
#include "modules/sequence/render/flowchart_painter.h"
#include "modules/sequence/sequence_commands.h"
#include "modules/sequence/ui/canvas_view.h"
#include "persistence/storage.h"
#include "platform/user_folders.h"
#include "state/app_controller.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <ctime>

namespace kvq {
namespace {

enum class Frame { changed, same, panned, zoomed };

// One frame of a sequence view on a 1920 x 1080 canvas, as the canvas paints it: background,
// then the view. A changed frame paints a project that differs from every earlier one (one action
// moved a quarter degree further, up to 30 degrees, as a drag step does), so nothing a painter
// keeps from earlier frames fits it; a panned frame moves the view by a few whole pixels, as a
// pointer dragging the canvas reports it (the figure is the mean over a pan of hundreds of pixels,
// the steps that draw what comes into view among them); a zoomed frame paints the same project at
// a scale between 0.5 and 0.9 that no frame of the last thousand had, as a zoom step does;
// otherwise the same project is painted again.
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
        if (frame == Frame::zoomed) {
            const double zoom = 0.5 + (step % 997) * 0.0004;
            p.scale(zoom, zoom);
        }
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

// Half a second of warm-up, then three runs of at least half a second each, reported by their
// median: neither one slow frame nor one lucky one decides a figure.
void viewRuns(benchmark::internal::Benchmark* b)
{
    b->Arg(1000)
        ->Arg(2000)
        ->Unit(benchmark::kMillisecond)
        ->MinWarmUpTime(0.5)
        ->MinTime(0.5)
        ->Repetitions(3)
        ->ReportAggregatesOnly(true);
}

#define VIEW_FRAMES(name, mode, frame) BENCHMARK_CAPTURE(BM_View, name, mode, frame)->Apply(viewRuns)

VIEW_FRAMES(BarFirstFrame, ViewMode::bar, Frame::changed);
VIEW_FRAMES(BarRepaint, ViewMode::bar, Frame::same);
VIEW_FRAMES(BarPanFrame, ViewMode::bar, Frame::panned);
VIEW_FRAMES(BarZoomFrame, ViewMode::bar, Frame::zoomed);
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

#define CANVAS_REPAINT(name, mode) BENCHMARK_CAPTURE(BM_CanvasRepaint, name, mode)->Apply(viewRuns)

CANVAS_REPAINT(Bar, ViewMode::bar);
CANVAS_REPAINT(Circular, ViewMode::circular);
CANVAS_REPAINT(Flow, ViewMode::flow);

enum class Change { load, viewSwitch, zoom };

// CPU time of the whole process, every thread of it, in milliseconds.
double processCpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The mode the canvas shows before a switch to `mode`.
ViewMode switchedFrom(ViewMode mode)
{
    return mode == ViewMode::bar ? ViewMode::circular : ViewMode::bar;
}

class Canvas {
public:
    Canvas()
        : _folders(_root.path())
        , _storage(_folders)
        , _controller(_storage, std::make_unique<QtTicker>(), std::make_unique<SystemClock>())
        , _canvas(_controller)
    {
        _canvas.resize(1920, 1080);
    }

    AppController& controller() { return _controller; }

    // A frame as the window shows it, then what the canvas asks for after a frame.
    void frame()
    {
        _canvas.render(&_image);
        benchmark::DoNotOptimize(_image.constBits());
    }
    static void afterFrame() { QCoreApplication::processEvents(); }

private:
    QTemporaryDir _root;
    FixedUserFolders _folders;
    Storage _storage;
    AppController _controller;
    CanvasView _canvas;
    QImage _image { 1920, 1080, QImage::Format_RGB32 };
};

// The frames the canvas draws after a document is loaded, after the view is switched to another
// mode and after one wheel-zoom step: the first frame (the new view) and the second one (the next
// frame under the same view, here the click that selects an action). Each iteration loads a
// document of its own, which differs from every earlier one in its ids, names, colours, angles and
// lanes, so that no iteration draws from what an earlier one derived or kept; only the measured
// frame is timed. `frame` is 1 or 2. `all_cpu_ms` is the CPU time of every thread of the process
// while the measured frame is drawn (the drawing threads of the pool among them).
void BM_SequenceFrame(benchmark::State& state, ViewMode mode, Change change, int frame)
{
    const int actions = int(state.range(0));
    Canvas canvas;
    AppController& controller = canvas.controller();
    SequenceCommands& sequence = controller.sequence();
    int tag = 0;
    double allCpuMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Project project = bench::taggedSequenceProject(actions, ++tag);
        project.viewState.mode = change == Change::viewSwitch ? switchedFrom(mode) : mode;
        controller.loadProject(project);
        sequence.fitView(true);
        const QString first = project.actions[actions / 2].id;
        const QString second = project.actions[actions / 2 + 1].id;
        if (change != Change::load) {
            // The document as the user has seen it for a while: shown, an action picked.
            canvas.frame();
            canvas.afterFrame();
            sequence.select(first);
            canvas.frame();
            canvas.afterFrame();
            if (change == Change::viewSwitch)
                sequence.setViewMode(mode);
            else
                sequence.zoomAt(QPointF(960, 540), 1.08); // one notch of the wheel with Ctrl
        }
        const auto measured = [&](bool timed) {
            const double cpuBefore = timed ? processCpuMs() : 0;
            if (timed)
                state.ResumeTiming();
            canvas.frame();
            if (timed) {
                state.PauseTiming();
                allCpuMs += processCpuMs() - cpuBefore;
            }
            canvas.afterFrame();
        };
        measured(frame == 1);
        sequence.select(second);
        measured(frame == 2);
        state.ResumeTiming();
    }
    state.counters["all_cpu_ms"] = benchmark::Counter(allCpuMs, benchmark::Counter::kAvgIterations);
    state.SetLabel(
        QStringLiteral("zoom %1").arg(controller.project().viewState.zoom, 0, 'f', 3).toStdString());
}

#define SEQUENCE_FRAME(name, mode, change, frame)                                                            \
    BENCHMARK_CAPTURE(BM_SequenceFrame, name, mode, change, frame)->Apply(viewRuns)

SEQUENCE_FRAME(BarLoadFirst, ViewMode::bar, Change::load, 1);
SEQUENCE_FRAME(BarLoadSecond, ViewMode::bar, Change::load, 2);
SEQUENCE_FRAME(BarSwitchFirst, ViewMode::bar, Change::viewSwitch, 1);
SEQUENCE_FRAME(BarSwitchSecond, ViewMode::bar, Change::viewSwitch, 2);
SEQUENCE_FRAME(BarZoomFirst, ViewMode::bar, Change::zoom, 1);
SEQUENCE_FRAME(BarZoomSecond, ViewMode::bar, Change::zoom, 2);
SEQUENCE_FRAME(CircularLoadFirst, ViewMode::circular, Change::load, 1);
SEQUENCE_FRAME(CircularLoadSecond, ViewMode::circular, Change::load, 2);
SEQUENCE_FRAME(CircularSwitchFirst, ViewMode::circular, Change::viewSwitch, 1);
SEQUENCE_FRAME(CircularSwitchSecond, ViewMode::circular, Change::viewSwitch, 2);
SEQUENCE_FRAME(CircularZoomFirst, ViewMode::circular, Change::zoom, 1);
SEQUENCE_FRAME(CircularZoomSecond, ViewMode::circular, Change::zoom, 2);
SEQUENCE_FRAME(FlowLoadFirst, ViewMode::flow, Change::load, 1);
SEQUENCE_FRAME(FlowLoadSecond, ViewMode::flow, Change::load, 2);
SEQUENCE_FRAME(FlowSwitchFirst, ViewMode::flow, Change::viewSwitch, 1);
SEQUENCE_FRAME(FlowSwitchSecond, ViewMode::flow, Change::viewSwitch, 2);
SEQUENCE_FRAME(FlowZoomFirst, ViewMode::flow, Change::zoom, 1);
SEQUENCE_FRAME(FlowZoomSecond, ViewMode::flow, Change::zoom, 2);

} // namespace
} // namespace kvq
