/*
 * Drives one bar drag through a complete application window and checks that its effects reach the
 * window title. A controller on temporary storage with manual timing loads the demo project, a
 * shell shows it, and mouse events sent to the window move the first action one lane down. The
 * drag must then show in the action's layer, the status, the undo stack and the title.
 */
#include "main/kavarin_app.h"
#include "modules/module_registry.h"
#include "modules/sequence/layout/bar_layout.h"
#include "modules/sequence/sequence_commands.h"
#include "modules/sequence/ui/canvas_view.h"
#include "state/app_controller.h"
#include "support/manual_timing.h"
#include "support/temp_storage.h"
#include "ui/app_shell.h"

#include <QApplication>
#include <QMainWindow>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

namespace kvq {
namespace {

// A bar dragged with real mouse events through the shell's window, overlays and all: the action
// moves to the next lane and the title marks the document changed.
TEST(CanvasInShell, BarDraggedAcrossALaneMarksTheDocumentChanged)
{
    test::TempStorage ts;
    AppController c(
        ts.storage, std::make_unique<test::ManualTicker>(), std::make_unique<test::ManualClock>());
    ShellServices s;
    s.modules = [] { return QList<ModulePtr> { moduleById(QStringLiteral("sequence")) }; };
    s.moduleById = [](const QString& id) { return moduleById(id); };
    s.moduleUi = [](const QString& id) -> const ModuleUi& { return moduleUi(id); };
    QMainWindow window;
    window.resize(1600, 900);
    auto* shell = new AppShell(c, s);
    window.setCentralWidget(shell);
    c.setModuleId(ModuleIds::sequence, QString());
    c.loadProject(Project::demo(), ts.path(QStringLiteral("demo.seq.json")));
    window.show();
    QCoreApplication::processEvents();
    const auto title = [&c] { return windowTitleFor(c, [](const QString& id) { return moduleById(id); }); };
    ASSERT_FALSE(title().endsWith(QStringLiteral(" *")));

    auto* canvas = shell->findChild<CanvasView*>();
    ASSERT_TRUE(canvas);
    ASSERT_TRUE(canvas->isVisible());
    const Project& p = c.project();
    // A copy, so that the layer from before the drag is still there to compare with at the end.
    const Action first = p.actions.first();
    const BarLayout layout(p, canvas->size());
    // Layout points are logical. The lambda below turns them into canvas pixels by zoom first and
    // pan second, so at zoom 2 and pan 10 a logical 100 lands on 210.
    const ViewState& v = p.viewState;
    const auto onCanvas
        = [&v](QPointF logical) { return (logical * v.zoom + QPointF(v.panX, v.panY)).toPoint(); };
    const QPointF from = layout.rectFor(first).center();
    // The lane below the first action's.
    const QPointF to(from.x() + 30, from.y() + layout.pitch());
    // Window positions: the events find their widget as the user's would, under the overlays.
    const QPoint a = canvas->mapTo(&window, onCanvas(from));
    const QPoint b = canvas->mapTo(&window, onCanvas(to));
    // The handle exists only once the widget has a native window, which show() above sees to.
    QWindow* w = window.windowHandle();
    QTest::mousePress(w, Qt::LeftButton, {}, a);
    QTest::mouseMove(w, a + QPoint(20, 0));
    QTest::mouseMove(w, b);
    EXPECT_EQ(canvas->dragMode(), DragMode::move);
    EXPECT_TRUE(canvas->dropLane().has_value());
    QTest::mouseRelease(w, Qt::LeftButton, {}, b);
    QCoreApplication::processEvents();

    EXPECT_NE(c.project().actionById(first.id)->layer, first.layer);
    EXPECT_TRUE(c.status().startsWith(QStringLiteral("移至 L"))) << c.status().toStdString();
    // At least two, because crossing a lane adds two entries and a further change of the start
    // adds its own.
    EXPECT_GE(c.undoStack().size(), 2);
    EXPECT_TRUE(title().endsWith(QStringLiteral(" *")));
    EXPECT_EQ(canvas->dragMode(), DragMode::none);
}

} // namespace
} // namespace kvq
