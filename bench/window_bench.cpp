// What the module screens cost in a real top-level window of 1920 x 1080 on the window system's
// own platform (xcb): per input event, the wall and CPU time from the event to the repaint that
// reached the window system, with the shell, its panels and overlays, the backing store and the
// repaint region as the application has them. scripts/window_bench.sh starts a display when none
// is set. The wall time of an iteration is the event's; the counters give the process CPU time
// per event (Qt's pooled painting threads included) and, for running simulations, the frame
// interval.

#include "bench_projects.h"
#include "modules/architecture/architecture_commands.h"
#include "modules/linkage/linkage_commands.h"
#include "modules/linkage/ui/linkage_view.h"
#include "modules/module_registry.h"
#include "modules/sequence/sequence_commands.h"
#include "modules/sequence/ui/canvas_view.h"
#include "persistence/storage.h"
#include "platform/user_folders.h"
#include "state/app_controller.h"
#include "state/timing.h"
#include "theme/qt_theme.h"
#include "ui/app_shell.h"
#include "ui/shell_services.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <benchmark/benchmark.h>
#include <cmath>
#include <ctime>
#include <limits>
#include <memory>

namespace kvq {
namespace {

double cpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double wallMs()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return double(clock.nsecsElapsed()) / 1e6;
}

// The frame ticker of the mechanism canvas, noting when each frame began.
class NotingTicker : public Ticker {
public:
    static inline double lastTickWall = 0;
    static inline double lastTickCpu = 0;

    void start(int periodMs, std::function<void()> onTick) override
    {
        _ticker.start(periodMs, [onTick = std::move(onTick)] {
            lastTickWall = wallMs();
            lastTickCpu = cpuMs();
            onTick();
        });
    }
    void stop() override { _ticker.stop(); }

private:
    QtTicker _ticker;
};

// Watches the window's repaints: a repaint is finished once the window's update request has been
// handled (its widgets painted and the backing store flushed), which a marker posted behind it at
// the lowest priority tells.
class RepaintWatch : public QObject {
public:
    // Behind a repaint, and behind the events so far.
    static constexpr QEvent::Type repaintMarker = QEvent::Type(QEvent::User + 50);
    static constexpr QEvent::Type waitMarker = QEvent::Type(QEvent::User + 51);
    static constexpr int markerPriority = Qt::LowEventPriority - 1;

    explicit RepaintWatch(QWidget& window)
        : _window(window)
    {
        qApp->installEventFilter(this);
    }
    ~RepaintWatch() override { qApp->removeEventFilter(this); }

    // Handles events until everything the events so far asked to repaint has been flushed.
    void settle()
    {
        do {
            _repainted = false;
            waitForMarker();
        } while (_repainted);
    }

    // When a repaint was flushed and when the frame it shows began, wall and CPU time.
    struct Repaint {
        double wall = 0;
        double cpu = 0;
        double startWall = 0;
        double startCpu = 0;
    };

    // Handles events until the next repaint has been flushed.
    Repaint nextRepaint()
    {
        const int seen = _finished;
        while (_finished == seen)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents, 50);
        return _last;
    }

    int repaints() const { return _finished; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &_window && event->type() == QEvent::UpdateRequest) {
            _repainted = true;
            QCoreApplication::postEvent(this, new QEvent(repaintMarker), markerPriority);
        }
        return false;
    }
    bool event(QEvent* event) override
    {
        if (event->type() == waitMarker) {
            _waiting = false;
            return true;
        }
        if (event->type() == repaintMarker) {
            ++_finished;
            _last = { wallMs(), cpuMs(), NotingTicker::lastTickWall, NotingTicker::lastTickCpu };
            return true;
        }
        return QObject::event(event);
    }

private:
    void waitForMarker()
    {
        _waiting = true;
        QCoreApplication::postEvent(this, new QEvent(waitMarker), markerPriority);
        while (_waiting)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }

    QWidget& _window;
    bool _repainted = false;
    bool _waiting = false;
    int _finished = 0;
    Repaint _last;
};

// The application's shell in a top-level window of 1920 x 1080 with one module open.
class Screen {
public:
    explicit Screen(const QString& moduleId)
        : _folders(_root.path())
        , _storage(_folders)
    {
        _storage.init();
        LinkageFrameTiming::current().ticker = [] { return std::make_unique<NotingTicker>(); };
        controller = std::make_unique<AppController>(
            _storage, std::make_unique<QtTicker>(), std::make_unique<SystemClock>());
        controller->goHome();
        window.setGeometry(0, 0, 1920, 1080);
        auto* shell = new AppShell(*controller, ShellServices::standard());
        window.setCentralWidget(shell);
        shell->startModule(moduleById(moduleId));
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        watch = std::make_unique<RepaintWatch>(window);
        settle();
    }

    // Lets the layout, a fit and the repaints they ask for run to the end.
    void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QTest::qWait(30);
            watch->settle();
        }
    }

    QWidget* canvas(const char* name) const { return window.findChild<QWidget*>(QLatin1String(name)); }

    // A pointer event at a point of the canvas, delivered as the window system delivers it.
    void pointer(QWidget* canvas, QEvent::Type type, QPointF at, Qt::MouseButtons buttons,
        Qt::MouseButton button = Qt::NoButton)
    {
        QWindow* handle = window.windowHandle();
        const QPointF local = canvas->mapTo(&window, at);
        _time += 20;
        qt_handleMouseEvent(
            handle, local, handle->mapToGlobal(local), buttons, button, type, Qt::NoModifier, int(_time));
    }

    // Times one event from its delivery to its flushed repaint.
    template <typename Send> void timeEvent(benchmark::State& state, double& cpu, const Send& send)
    {
        const double w0 = wallMs();
        const double c0 = cpuMs();
        send();
        watch->settle();
        state.SetIterationTime((wallMs() - w0) / 1e3);
        cpu += cpuMs() - c0;
    }

    QTemporaryDir _root;
    FixedUserFolders _folders;
    Storage _storage;
    std::unique_ptr<AppController> controller;
    QMainWindow window;
    std::unique_ptr<RepaintWatch> watch;
    qint64 _time = 1000;
};

QPointF onScreen(const LinkageDoc& d, const QString& pointId)
{
    return d.pointById(pointId)->pos() * d.zoom + QPointF(d.panX, d.panY);
}

// What the mechanism screen shows: the four-bar template, the 400-bar chain of 100 motor-driven
// loops, or the four-bar with a bar between two anchors far outside the view that crosses it.
enum class Mechanism { fourBar, chain, farBar };

// The document with a bar between two anchors far outside the view, crossing it.
LinkageDocPtr withFarBar(const LinkageDoc& d)
{
    const double far = 90000;
    QList<LinkPoint> points = d.points;
    const QString a = d.newId(QStringLiteral("P"));
    const QString b = d.newId(QStringLiteral("P"), { a });
    points.append({ .id = a, .x = -far, .y = far, .anchor = true });
    points.append({ .id = b, .x = far, .y = -far, .anchor = true });
    QList<LinkBar> bars = d.bars;
    bars.append({ .id = d.newId(QStringLiteral("B")), .a = a, .b = b });
    return d.copyWith({ .points = points, .bars = bars });
}

// The mechanism screen at the mechanism's fit (zoom 0), else at that percentage about the
// canvas's middle.
struct LinkageScreen : Screen {
    LinkageScreen(Mechanism mechanism, int zoomPercent)
        : Screen(QStringLiteral("linkage"))
    {
        LinkageCommands& lk = controller->linkage();
        if (mechanism == Mechanism::chain)
            lk.loadLinkageDoc(bench::motorisedChain(100));
        else
            lk.insertLinkageTemplate(LinkageTemplate::fourBar);
        lk.linkageFit();
        if (mechanism == Mechanism::farBar) {
            // At the four-bar's fit.
            settle();
            const LinkageDoc& d = doc();
            const double zoom = d.zoom;
            const double panX = d.panX;
            const double panY = d.panY;
            lk.loadLinkageDoc(withFarBar(d));
            settle();
            lk.setLinkageView(panX, panY, zoom);
        }
        view = static_cast<LinkageView*>(canvas("linkageCanvas"));
        if (zoomPercent > 0)
            lk.linkageZoomAt(
                QPointF(view->width() / 2.0, view->height() / 2.0), zoomPercent / 100.0 / doc().zoom);
        settle();
        // A moving joint in view: the one nearest the canvas's middle.
        const QPointF middle(view->width() / 2.0, view->height() / 2.0);
        double nearest = std::numeric_limits<double>::infinity();
        for (const LinkPoint& point : doc().points) {
            const double d = QLineF(onScreen(doc(), point.id), middle).length();
            if (!point.anchor && d < nearest) {
                nearest = d;
                grip = point.id;
            }
        }
    }
    const LinkageDoc& doc() const { return *controller->project().linkage; }

    LinkageView* view = nullptr;
    QString grip;
};

void report(benchmark::State& state, double cpu, double zoom)
{
    state.counters["cpu_ms"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
    state.counters["zoom_pct"] = zoom * 100;
}

// The pointer moves over the canvas without a button: on and off the mechanism.
void hover(benchmark::State& state, Screen& s, QWidget* canvas, QPointF on, double& cpu)
{
    const QPointF middle(canvas->width() / 2.0, canvas->height() / 2.0);
    int step = 0;
    for (auto _ : state) {
        const double t = step++ * 0.37;
        const QPointF at = step % 2 ? on + QPointF(std::cos(t), std::sin(t)) * 6
                                    : middle + QPointF(std::cos(t) * 300, std::sin(t) * 200);
        s.timeEvent(state, cpu, [&] { s.pointer(canvas, QEvent::MouseMove, at, Qt::NoButton); });
    }
}

// Steps of a drag that starts on the grip and sways about it.
void drag(benchmark::State& state, Screen& s, QWidget* canvas, QPointF grip, double& cpu)
{
    s.pointer(canvas, QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
    s.watch->settle();
    int step = 0;
    for (auto _ : state) {
        const double d = (step++ % 20) - 10;
        const QPointF at = grip + QPointF(d * 1.5 + 6, -d + 6);
        s.timeEvent(state, cpu, [&] { s.pointer(canvas, QEvent::MouseMove, at, Qt::LeftButton); });
    }
    s.pointer(canvas, QEvent::MouseButtonRelease, grip, Qt::NoButton, Qt::LeftButton);
    s.watch->settle();
}

// Frames of the running simulation: from the ticker's step to the flushed repaint, and the
// interval between flushed frames. With `resizing`, every tenth frame follows a change of the
// window's size.
void frames(benchmark::State& state, LinkageScreen& s, double& cpu, bool resizing = false)
{
    s.controller->linkage().setLinkageRunning(true);
    double last = s.watch->nextRepaint().wall;
    double intervals = 0;
    double longest = 0;
    int frame = 0;
    for (auto _ : state) {
        if (resizing && ++frame % 10 == 0)
            s.window.resize(frame % 20 ? QSize(1600, 900) : QSize(1920, 1080));
        const RepaintWatch::Repaint frame = s.watch->nextRepaint();
        state.SetIterationTime(std::max(frame.wall - frame.startWall, 0.0) / 1e3);
        cpu += frame.cpu - frame.startCpu;
        intervals += frame.wall - last;
        longest = std::max(longest, frame.wall - last);
        last = frame.wall;
    }
    s.controller->linkage().setLinkageRunning(false);
    s.settle();
    state.counters["interval_ms"] = benchmark::Counter(intervals, benchmark::Counter::kAvgIterations);
    state.counters["interval_max_ms"] = longest;
}

enum Kind { hoverKind, dragKind, frameKind, resizedFrameKind };

void BM_WindowLinkage(benchmark::State& state, Mechanism mechanism, Kind kind)
{
    LinkageScreen s(mechanism, int(state.range(0)));
    double cpu = 0;
    const QPointF grip = onScreen(s.doc(), s.grip);
    if (kind == hoverKind)
        hover(state, s, s.view, grip, cpu);
    else if (kind == dragKind)
        drag(state, s, s.view, grip, cpu);
    else
        frames(state, s, cpu, kind == resizedFrameKind);
    report(state, cpu, s.doc().zoom);
}

// The architecture screen with the page of 500 shapes and 300 connectors at its fit.
void BM_WindowArchPage(benchmark::State& state, Kind kind)
{
    Screen s(QStringLiteral("architecture"));
    ArchitectureCommands& arch = s.controller->architecture();
    arch.loadArchDoc(bench::archPage(500, 300), std::nullopt);
    arch.setArchTool(ArchTool::select);
    arch.archFit();
    s.settle();
    QWidget* canvas = s.canvas("archCanvas");
    const ArchDoc& d = *arch.archDoc();
    // A plain box in the page's middle.
    const ArchShape& shape = d.shapes[d.shapes.size() / 2 - (d.shapes.size() / 2) % kArchShapeTypeCount];
    const QPointF grip = shape.rect.center() * d.zoom + QPointF(d.panX, d.panY);
    double cpu = 0;
    if (kind == hoverKind)
        hover(state, s, canvas, grip, cpu);
    else
        drag(state, s, canvas, grip, cpu);
    report(state, cpu, d.zoom);
}

enum class SequenceChange { load, viewSwitch, zoom };

// The sequence screen with a document of as many actions as the argument fitted to its canvas:
// the first frame after the document is loaded, after the view is switched to `mode` and after a
// wheel-zoom step (Ctrl with the wheel at the canvas's middle, in and out by turns), from the
// call or event to the flushed repaint. Every load is of a document of its own, made before the
// call, so that nothing drawn for one is kept for the next.
void BM_WindowSequence(benchmark::State& state, ViewMode mode, SequenceChange change)
{
    Screen s(QStringLiteral("sequence"));
    SequenceCommands& sequence = s.controller->sequence();
    auto* canvas = s.window.findChild<CanvasView*>();
    const int actions = int(state.range(0));
    int tag = 0;
    const auto document = [&](ViewMode shown) {
        Project p = bench::taggedSequenceProject(actions, ++tag);
        p.viewState.mode = shown;
        return p;
    };
    const auto load = [&](Project p) {
        s.controller->loadProject(std::move(p));
        sequence.fitView(true);
    };
    if (change == SequenceChange::zoom) {
        load(document(mode));
        s.settle();
    }
    const QPointF middle(canvas->width() / 2.0, canvas->height() / 2.0);
    double cpu = 0;
    int step = 0;
    for (auto _ : state) {
        switch (change) {
        case SequenceChange::load: {
            Project p = document(mode);
            s.timeEvent(state, cpu, [&] { load(std::move(p)); });
            break;
        }
        case SequenceChange::viewSwitch:
            load(document(mode == ViewMode::bar ? ViewMode::circular : ViewMode::bar));
            s.settle();
            s.timeEvent(state, cpu, [&] { sequence.setViewMode(mode); });
            break;
        case SequenceChange::zoom: {
            QWheelEvent wheel(middle, canvas->mapToGlobal(middle), {}, QPoint(0, step++ % 2 ? 120 : -120),
                Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
            s.timeEvent(state, cpu, [&] { QApplication::sendEvent(canvas, &wheel); });
            break;
        }
        }
    }
    report(state, cpu, s.controller->project().viewState.zoom);
}

// The events each case times: `count` times KVQ_WINDOW_BENCH_TIMES (1 when unset), so that what
// a run counts per event (Qt's pool starts, say) is the difference of two runs.
benchmark::IterationCount times(int count)
{
    return count * std::max(1, qEnvironmentVariableIntValue("KVQ_WINDOW_BENCH_TIMES"));
}

void zooms(benchmark::internal::Benchmark* b)
{
    // 0: the fit; 8 and 800: the smallest and the largest zoom the view allows.
    for (const int zoom : { 0, 8, 10, 50, 400, 800 })
        b->Arg(zoom);
    b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(times(120));
}

template <int iterations> void atFit(benchmark::internal::Benchmark* b)
{
    b->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(times(iterations));
}

BENCHMARK_CAPTURE(BM_WindowLinkage, fourBarHover, Mechanism::fourBar, hoverKind)->Apply(zooms);
BENCHMARK_CAPTURE(BM_WindowLinkage, fourBarDrag, Mechanism::fourBar, dragKind)->Apply(zooms);
BENCHMARK_CAPTURE(BM_WindowLinkage, fourBarFrame, Mechanism::fourBar, frameKind)->Apply(zooms);
BENCHMARK_CAPTURE(BM_WindowLinkage, fourBarResizedFrame, Mechanism::fourBar, resizedFrameKind)
    ->Apply(atFit<120>);
// Few iterations: a frame that draws the far bar whole takes seconds.
BENCHMARK_CAPTURE(BM_WindowLinkage, farBarDrag, Mechanism::farBar, dragKind)->Apply(atFit<10>);
BENCHMARK_CAPTURE(BM_WindowLinkage, farBarFrame, Mechanism::farBar, frameKind)->Apply(atFit<10>);
BENCHMARK_CAPTURE(BM_WindowLinkage, chainHover, Mechanism::chain, hoverKind)->Apply(atFit<60>);
BENCHMARK_CAPTURE(BM_WindowLinkage, chainDrag, Mechanism::chain, dragKind)->Apply(atFit<60>);
BENCHMARK_CAPTURE(BM_WindowLinkage, chainFrame, Mechanism::chain, frameKind)->Apply(atFit<60>);
BENCHMARK_CAPTURE(BM_WindowLinkage, chainResizedFrame, Mechanism::chain, resizedFrameKind)->Apply(atFit<60>);
#define WINDOW_SEQUENCE(name, mode, change)                                                                  \
    BENCHMARK_CAPTURE(BM_WindowSequence, name, mode, change)                                                 \
        ->Arg(1000)                                                                                          \
        ->UseManualTime()                                                                                    \
        ->Unit(benchmark::kMillisecond)                                                                      \
        ->Iterations(times(20))
WINDOW_SEQUENCE(barLoad, ViewMode::bar, SequenceChange::load);
WINDOW_SEQUENCE(barSwitch, ViewMode::bar, SequenceChange::viewSwitch);
WINDOW_SEQUENCE(barZoom, ViewMode::bar, SequenceChange::zoom);
WINDOW_SEQUENCE(circularLoad, ViewMode::circular, SequenceChange::load);
WINDOW_SEQUENCE(circularSwitch, ViewMode::circular, SequenceChange::viewSwitch);
WINDOW_SEQUENCE(circularZoom, ViewMode::circular, SequenceChange::zoom);
BENCHMARK_CAPTURE(BM_WindowArchPage, hover, hoverKind)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(times(60));
BENCHMARK_CAPTURE(BM_WindowArchPage, drag, dragKind)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(times(60));

} // namespace
} // namespace kvq

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        std::fprintf(stderr,
            "kvq_window_bench: the platform is %s, not xcb: start it through "
            "scripts/window_bench.sh\n",
            qPrintable(QGuiApplication::platformName()));
    kvq::applyTheme(app, kvq::Tokens::dark);
    ::benchmark::Initialize(&argc, argv);
    if (::benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
