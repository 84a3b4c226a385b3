/*
 * Exercises the commands that change only how a project is shown: selection, view mode, flags,
 * zoom, pan and fitting. They run through the controller's SequenceCommands and are judged by the
 * stored view state, the status text and the fixture's notification count. Fitting depends on
 * setCanvasSize having been called, and a change of view leaves one more fit to be done by
 * afterFrame. The last test goes through the module's document interface, including its read-only
 * view and its Delete key.
 */
#include "model/project_json.h"
#include "modules/sequence/layout/circular_layout.h"
#include "modules/sequence/layout/flow_layout.h"
#include "modules/sequence/sequence_fixture.h"
#include "modules/sequence/sequence_hit_test.h"
#include "modules/sequence/sequence_module.h"
#include "persistence/file_io.h"

namespace kvq::testing {
namespace {

// A1 is selected from the start and A2 depends on A1; the tests below rely on both.
Project threeActions()
{
    Project p = bareProject();
    p.stations = { Station {} };
    p.actions
        = { act("A1", 0, 60, 0), act("A2", 80, 60, 1, -1, { depOn("A1", "A2") }), act("A3", 200, 60, 2) };
    p.viewState.selectedIds = { QStringLiteral("A1") };
    return p;
}

using SequenceViewTest = SequenceTest;

TEST_F(SequenceViewTest, ViewCommandsNeitherDirtyNorMakeUndoEntries)
{
    const struct {
        const char* name;
        std::function<void(SequenceCommands&)> run;
        QString status; // empty: unchanged
    } rows[] = {
        { "select", [](auto& s) { s.select(QStringLiteral("A2")); }, "" },
        { "select none", [](auto& s) { s.select(std::nullopt); }, "" },
        { "bar", [](auto& s) { s.setViewMode(ViewMode::bar); }, "条形节拍视图" },
        { "circular", [](auto& s) { s.setViewMode(ViewMode::circular); }, "圆周节拍视图" },
        { "flow", [](auto& s) { s.setViewMode(ViewMode::flow); }, "流程图视图（只读）" },
        { "flags", [](auto& s) { s.setViewFlag({ .showDeps = false, .showRuler = false }); }, "" },
        { "fit", [](auto& s) { s.fitView(); }, "适应窗口" },
        { "silent fit", [](auto& s) { s.fitView(true); }, "" },
        { "reset", [](auto& s) { s.resetView(); }, "复位视图" },
        { "zoomAt",
            [](auto& s) {
                s.zoomAt({ 100, 100 }, 1.5);
            },
            "" },
        { "zoomBy", [](auto& s) { s.zoomBy(0.5); }, "" },
        { "panBy",
            [](auto& s) {
                s.panBy({ 5, -5 });
            },
            "" },
        { "transform", [](auto& s) { s.setViewTransform(3, 4, 9); }, "" },
    };
    // Each row opens the project afresh, so no command sees the view left by another.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        open(threeActions());
        // Without a canvas size the fit rows would reset the view and report that instead.
        seq().setCanvasSize({ 1200, 800 });
        c->setStatus(QStringLiteral("之前"));
        // Cleared after the set-up, so the single notification expected below belongs to the
        // command.
        notifications = 0;
        row.run(seq());
        EXPECT_EQ(notifications, 1);
        EXPECT_FALSE(c->dirty());
        EXPECT_FALSE(c->canUndo());
        EXPECT_EQ(c->status(), row.status.isEmpty() ? QStringLiteral("之前") : row.status);
    }
    // The last row asked for zoom 9, which is limited to 4.
    EXPECT_EQ(project().viewState.zoom, 4);
}

TEST_F(SequenceViewTest, SelectionTogglesAndKeepsItsOrder)
{
    open(threeActions());
    // With true the id is toggled: appended when absent, removed when present. The order of the
    // list matters, as selectedId is its first entry; once A1 is toggled off, that is A3.
    seq().select(QStringLiteral("A3"), true);
    seq().select(QStringLiteral("A9"), true); // any id is stored
    EXPECT_EQ(project().viewState.selectedIds, (QList<QString> { "A1", "A3", "A9" }));
    seq().select(QStringLiteral("A1"), true);
    EXPECT_EQ(seq().selectedId(), "A3");
    EXPECT_EQ(seq().selected()->id, "A3");
    EXPECT_TRUE(seq().isSelected(QStringLiteral("A9")));
    // Without the flag the id replaces the whole list. A9 names no action, so it is stored yet
    // selected() finds nothing.
    seq().select(QStringLiteral("A9"));
    EXPECT_FALSE(seq().selected());
    seq().select(std::nullopt);
    EXPECT_FALSE(seq().selectedId());
}

TEST_F(SequenceViewTest, FitBeforeTheFirstLayoutResets)
{
    open(threeActions());
    seq().setViewTransform(10, 20, 2);
    // With no canvas size known, even the silent fit turns into a reset and writes the reset's
    // status.
    seq().fitView(true);
    EXPECT_EQ(c->status(), "复位视图");
    EXPECT_EQ(project().viewState.zoom, 1);
    EXPECT_EQ(project().viewState.panX, 0);
    // Changing the mode fits as well and meets the same missing size, so the reset's text replaces
    // the name of the view. The mode itself is still changed.
    seq().setViewMode(ViewMode::circular);
    EXPECT_EQ(c->status(), "复位视图");
    EXPECT_EQ(project().viewState.mode, ViewMode::circular);
}

// Where a logical point lands on the canvas.
QPointF onCanvas(const ViewState& v, QPointF p)
{
    // The inverse of logicalPoint: zoom first, then add the pan.
    return p * v.zoom + QPointF(v.panX, v.panY);
}

TEST_F(SequenceViewTest, FitShowsTheDiagramOfEachView)
{
    open(threeActions());
    seq().setCanvasSize({ 3000, 3000 });
    seq().fitView();
    // The fitted width runs 4 pixels past the canvas, whatever its size; tall canvases add nothing.
    EXPECT_DOUBLE_EQ(project().viewState.zoom, 3000.0 / 3004);
    // A height of 20 pixels would need a zoom below the minimum, so the minimum is used.
    seq().setCanvasSize({ 1000, 20 });
    seq().fitView();
    EXPECT_EQ(project().viewState.zoom, SequenceCommands::minZoom);

    const QSizeF small(700, 300);
    seq().setCanvasSize(small);
    seq().fitView();
    // The layout depends on the canvas size, so it is built with the size the fit used.
    const BarLayout bar(project(), small);
    const ViewState& v = project().viewState;
    ASSERT_LT(v.zoom, 1);
    // The fitted area starts at logical (0, 0), which lands on the pan, and ends at this corner.
    // Corner plus pan equals the canvas size exactly when the margins on both sides are equal.
    const QPointF corner = onCanvas(v, { bar.plotRight() + 60, bar.plotBottom() + 40 });
    EXPECT_NEAR(corner.x() + v.panX, 700, 1e-9); // centred
    EXPECT_NEAR(corner.y() + v.panY, 300, 1e-9);

    // No call to fitView is needed here, since changing the mode fits the new diagram.
    seq().setViewMode(ViewMode::circular);
    const CircularLayout circle(project(), small);
    EXPECT_NEAR(onCanvas(project().viewState, circle.center()).x(), 350, 1e-9);
    EXPECT_NEAR(onCanvas(project().viewState, circle.center()).y(), 150, 1e-9);

    const QSizeF wide(1600, 1000);
    seq().setCanvasSize(wide);
    seq().setViewMode(ViewMode::flow);
    const FlowLayout flow(project());
    const QPointF centre = onCanvas(project().viewState, flow.bounds.center());
    EXPECT_NEAR(centre.x(), 800, 1e-9);
    // The flow view is centred in a strip 900 high that begins 72 below the top: 72 + 900 / 2 =
    // 522, not the canvas's middle at 500.
    EXPECT_NEAR(centre.y(), 72 + 450, 1e-9);
    // A small flow diagram is enlarged by half at most.
    EXPECT_LE(project().viewState.zoom, 1.5);
}

TEST_F(SequenceViewTest, ZoomKeepsThePointUnderThePointer)
{
    open(threeActions());
    seq().setCanvasSize({ 1000, 600 });
    // zoomBy zooms about the middle of the canvas, which is (500, 300) here.
    const QPointF centre(500, 300);
    const QPointF logical = logicalPoint(project().viewState, centre);
    for (int i = 0; i < 5; ++i)
        seq().zoomBy(1.08);
    // Five steps multiply up: 1.08 to the fifth power is about 1.469.
    EXPECT_NEAR(project().viewState.zoom, 1.469, 0.001);
    EXPECT_NEAR(logicalPoint(project().viewState, centre).x(), logical.x(), 1e-9);
    EXPECT_NEAR(logicalPoint(project().viewState, centre).y(), logical.y(), 1e-9);

    seq().setViewTransform(0, 0, 4);
    notifications = 0;
    // None of these five calls may notify: factor 1 changes nothing, factor 2 is stopped at the
    // limit of 4, and NaN or a zero factor is ignored.
    seq().zoomAt({ 10, 10 }, 1);
    seq().zoomAt({ 10, 10 }, 2); // already at the limit
    seq().zoomAt({ 10, 10 }, std::nan(""));
    seq().zoomAt({ 10, 10 }, 0);
    seq().panBy({ std::nan(""), 0 });
    EXPECT_EQ(notifications, 0);
    // 4 * 0.01 = 0.04 lies below the minimum and is raised to it.
    seq().zoomAt({ 10, 10 }, 0.01);
    EXPECT_EQ(project().viewState.zoom, SequenceCommands::minZoom);

    // A stored zoom of 0 would divide by zero when the pointer is turned into a logical point, so
    // it counts as 1. Doubling then gives zoom 2, and keeping x = 10 in place needs a pan of 10 -
    // 10 * 2 = -10.
    Project damaged = project();
    damaged.viewState = ViewState {};
    damaged.viewState.zoom = 0;
    c->replaceProject(damaged);
    seq().zoomAt({ 10, 10 }, 2);
    EXPECT_EQ(project().viewState.zoom, 2);
    EXPECT_DOUBLE_EQ(project().viewState.panX, -10);
}

TEST_F(SequenceViewTest, UndoBringsBackTheViewOfTheRestoredProject)
{
    open(threeActions());
    seq().setCanvasSize({ 1200, 800 });
    seq().select(QStringLiteral("A2"));
    seq().setActionStart(QStringLiteral("A2"), 90); // the undo entry holds A2 selected, bar view
    seq().select(QStringLiteral("A3"));
    seq().setViewMode(ViewMode::circular);
    // Undo restores the view stored with the project, so the later choice of A3 and of the
    // circular view is lost along with the edit.
    c->undo();
    EXPECT_EQ(project().viewState.selectedIds, QList<QString> { "A2" });
    EXPECT_EQ(project().viewState.mode, ViewMode::bar);
    // The mode changed since the view-mode command: the frame after it does not refit.
    seq().setViewTransform(1, 2, 3);
    notifications = 0;
    seq().afterFrame();
    // A refit would have notified and overwritten the transform just set.
    EXPECT_EQ(notifications, 0);
}

TEST_F(SequenceViewTest, TheFrameAfterAViewChangeRefitsOnce)
{
    open(threeActions());
    seq().setCanvasSize({ 1200, 800 });
    // This fits to 1200 by 800 straight away and leaves a second fit for afterFrame, because the
    // canvas may get another size in the new view.
    seq().setViewMode(ViewMode::circular);
    const double before = project().viewState.zoom;
    seq().setCanvasSize({ 600, 500 }); // the canvas laid out for the new view
    seq().afterFrame();
    EXPECT_LT(project().viewState.zoom, before);
    // The second fit is silent, so the name of the view stays in the status.
    EXPECT_EQ(c->status(), "圆周节拍视图");
    notifications = 0;
    seq().afterFrame();
    // The pending fit is used up by the first frame; later frames leave the user's own zoom alone.
    EXPECT_EQ(notifications, 0);
}

TEST_F(SequenceViewTest, ModuleDocumentsReadOnlyFlowAndTheDeleteKey)
{
    const SequenceModule module;
    module.newDocument(*c);
    // A new document has no path until it is loaded from or saved to one.
    EXPECT_FALSE(module.filePath(*c));
    const QString path = ts.path("a.seq.json");
    writeFileAtomically(path, encodeProject(threeActions(), false));
    module.loadDocument(*c, readFileBytes(path), path);
    EXPECT_EQ(module.filePath(*c), path);
    EXPECT_EQ(project().actions.size(), 3);

    seq().setViewMode(ViewMode::flow);
    EXPECT_TRUE(module.isReadOnly(*c));
    // The flow view is read-only, so the selected action survives the key.
    module.deleteKey(*c);
    EXPECT_EQ(project().actions.size(), 3);
    seq().setViewMode(ViewMode::circular);
    EXPECT_FALSE(module.isReadOnly(*c));
    module.deleteKey(*c);
    EXPECT_EQ(c->status(), "删除 A1");
    // Deleting A1 also cleared the selection, so a second press finds nothing to remove.
    module.deleteKey(*c); // nothing selected now
    EXPECT_EQ(project().actions.size(), 2);
    seq().select(QStringLiteral("A2"));
    module.deleteKey(*c);
    seq().select(QStringLiteral("A3"));
    // A3 is the last action left; the deletion is refused with a message and the count stays at 1.
    module.deleteKey(*c);
    EXPECT_EQ(c->status(), "至少保留一个动作 / 泳道，无法删除");
    EXPECT_EQ(project().actions.size(), 1);

    module.saveTo(*c, path);
    EXPECT_FALSE(c->dirty());
    // Read back from disk to show that the deletions reached the file, which began with three
    // actions.
    EXPECT_EQ(decodeProject(readFileBytes(path)).actions.size(), 1);
}

} // namespace
} // namespace kvq::testing
