/*
 * Drives the linkage commands through a real controller and watches what each one leaves behind:
 * the document, the undo stack, the dirty flag, the status text, the captured home pose and the
 * number of notifications. Documents are shared and immutable, so comparing pointers tells whether
 * a command replaced the document. A case usually opens a small mechanism, which resets the
 * notification count, performs some calls and then compares. The tables cover the kinds of change
 * a command can make and the input it must ignore; the other tests follow longer sequences such as
 * dragging, fitting the view, selecting, opening and saving.
 */
#include "linkage_command_fixture.h"
#include "modules/linkage/domain/linkage_violation.h"

#include <QFile>
#include <cmath>
#include <functional>

namespace kvq::testing {
namespace {

using namespace docs;

// This is the value linkageHome() must have when the home has just been captured from the
// document.
LinkPositions positionsOf(const LinkageDoc& d)
{
    LinkPositions out;
    for (const LinkPoint& p : d.points)
        out.insert(p.id, p.pos());
    return out;
}

// ---- Which door each command takes

enum class Door { undoNewHome, undoKeptHome, recorded, frame, state };

// One command with its expected kind of change. The two undo doors add one undo step and set the
// dirty flag, and differ in whether the home pose is captured anew. Recorded changes set the flag
// without an undo step, a frame replaces the document with neither, and state leaves the document
// pointer alone.
struct DoorCase {
    const char* name;
    std::function<void(LinkageCommands&)> setup;
    std::function<void(LinkageCommands&)> run;
    Door door;
    const char* status; // nullptr: the status text stays
};

// The setup of rows whose command needs no preparation.
void nothing(LinkageCommands&) { }

// Serves both as a command under test and as the setup of rows that need gravity to be on already.
void gravityOn(LinkageCommands& l)
{
    l.setLinkageGravityEnabled(true);
}

// The door can depend on the state: changing the gravity value captures a new home while gravity
// is on and keeps the old one while it is off. Switching gravity on captures a home, switching it
// off does not.
const DoorCase kDoors[] = {
    { "delete selection", [](LinkageCommands& l) { l.selectLinkage(QStringLiteral("B3")); },
        [](LinkageCommands& l) { l.deleteLinkageSelection(); }, Door::undoNewHome, "删除机构对象（1）" },
    { "add point", nothing,
        [](LinkageCommands& l) {
            l.addLinkagePoint({ 200, 200 });
        },
        Door::undoNewHome, "添加铰接点" },
    { "gravity on", nothing, gravityOn, Door::undoNewHome, "重力：开（9.81 m/s²）" },
    { "gravity value while on", gravityOn, [](LinkageCommands& l) { l.setLinkageGravity(9.8); },
        Door::undoNewHome, "重力加速度：9.80 m/s²" },
    { "gravity value while off", nothing, [](LinkageCommands& l) { l.setLinkageGravity(9.8); },
        Door::undoKeptHome, "重力加速度：9.80 m/s²" },
    { "gravity off", gravityOn, [](LinkageCommands& l) { l.setLinkageGravityEnabled(false); },
        Door::undoKeptHome, "重力：关" },
    { "clear trails", nothing, [](LinkageCommands& l) { l.clearLinkageTrails(); }, Door::undoKeptHome,
        "清除运动轨迹" },
    { "trace", nothing, [](LinkageCommands& l) { l.setLinkageTrace(QStringLiteral("P3"), true); },
        Door::undoKeptHome, "显示 P3 运动轨迹" },
    { "hide", nothing, [](LinkageCommands& l) { l.toggleLinkageVisibility(QStringLiteral("B2")); },
        Door::undoKeptHome, "隐藏 B2" },
    { "reference line",
        [](LinkageCommands& l) {
            // A reference line takes two picks. The first belongs to the setup, so that the
            // command under test is the one that completes the line.
            l.linkageLinePick({ 0, 100 });
        },
        [](LinkageCommands& l) {
            l.linkageLinePick({ 50, 100 });
        },
        Door::undoKeptHome, "添加参考线" },
    { "transform", nothing,
        [](LinkageCommands& l) {
            // The copy has the same content but is a new document, and that is enough for an undo
            // step. The call passes no label, so the expected status is the default one.
            l.transformLinkage([](const LinkageDocPtr& d) { return d->copyWith({}); });
        },
        Door::undoKeptHome, "删除传动关系" },
    { "grid snap", nothing, [](LinkageCommands& l) { l.setLinkageGridSnap(false); }, Door::recorded,
        "机构网格吸附：关" },
    { "grid display", nothing, [](LinkageCommands& l) { l.setLinkageShowGrid(true); }, Door::recorded,
        "显示网格" },
    { "dimension display", nothing, [](LinkageCommands& l) { l.setLinkageShowDimensions(false); },
        Door::recorded, "隐藏尺寸" },
    { "point preview", nothing,
        [](LinkageCommands& l) {
            // Previews replace the document on each pointer move, so they must neither fill the
            // undo stack nor mark the project as changed.
            l.previewLinkagePoint(QStringLiteral("P3"), { 104, 76 });
        },
        Door::frame, nullptr },
    { "points preview", nothing,
        [](LinkageCommands& l) {
            l.previewLinkagePoints({ QStringLiteral("P3") }, { 1, 1 });
        },
        Door::frame, nullptr },
    { "zoom", nothing, [](LinkageCommands& l) { l.linkageZoomBy(1.5); }, Door::frame, nullptr },
    { "pan", nothing, [](LinkageCommands& l) { l.setLinkageView(10, 20); }, Door::frame, nullptr },
    { "fit",
        [](LinkageCommands& l) {
            // The fit needs a canvas size, which the setup supplies before the document to compare
            // with is taken.
            l.setLinkageViewport({ 800, 600 });
        },
        [](LinkageCommands& l) { l.linkageFit(); }, Door::frame, nullptr },
    { "step", nothing, [](LinkageCommands& l) { l.stepLinkage(); }, Door::frame, nullptr },
    { "reset", nothing, [](LinkageCommands& l) { l.resetLinkageSimulation(); }, Door::frame, "机构已复位" },
    { "start", nothing, [](LinkageCommands& l) { l.setLinkageRunning(true); }, Door::frame,
        "机构仿真运行中" },
    { "tool", nothing, [](LinkageCommands& l) { l.setLinkageTool(LinkageTool::bar); }, Door::state,
        "机构：杆件" },
    { "select", nothing, [](LinkageCommands& l) { l.selectLinkage(QStringLiteral("B1")); }, Door::state,
        nullptr },
    { "select all", nothing, [](LinkageCommands& l) { l.selectAllLinkage(); }, Door::state, nullptr },
    { "export frame", nothing, [](LinkageCommands& l) { l.setLinkageExportRegion(QRectF(0, 0, 100, 50)); },
        Door::state, "导出范围：100 × 50 mm" },
    { "speed", nothing, [](LinkageCommands& l) { l.setLinkageSpeedScale(2); }, Door::state,
        "仿真速度：2.00×" },
};

TEST_F(LinkageTest, EveryCommandTakesItsDoorWithOneNotification)
{
    // Each row opens a fresh document, so no row depends on what an earlier one did.
    for (const DoorCase& row : kDoors) {
        SCOPED_TRACE(row.name);
        open(fourBar());
        lk().stepLinkage(400); // the pose now differs from the home captured at opening
        row.setup(lk());
        // The dash is a marker that no command writes: a row without a status of its own must
        // leave it standing. The dirty flag is cleared for the same purpose, as the setup may have
        // set it.
        c->setStatus(QStringLiteral("—"));
        c->setDirty(false);
        // The comparison values are taken after the setup, so its undo steps, home and document do
        // not count for the command.
        const LinkageDocPtr before = doc();
        const LinkPositions home = lk().linkageHome();
        const qsizetype undo = c->undoStack().size();
        notifications = 0;

        row.run(lk());

        EXPECT_EQ(notifications, 1);
        // Both undo doors must add exactly one step; the remaining doors must leave the stack as
        // it was.
        const bool undoable = row.door == Door::undoNewHome || row.door == Door::undoKeptHome;
        EXPECT_EQ(c->undoStack().size(), undo + (undoable ? 1 : 0));
        EXPECT_EQ(c->dirty(), undoable || row.door == Door::recorded);
        EXPECT_EQ(c->status(), row.status ? QString::fromUtf8(row.status) : QStringLiteral("—"));
        // This compares pointers, so even a new document with equal content counts as a change.
        EXPECT_EQ(doc() == before, row.door == Door::state);
        // The home is compared with the resulting pose or with the earlier home, depending on the
        // door. An unwanted capture would show in the kept case, because the simulation has moved
        // since opening.
        if (row.door == Door::undoNewHome)
            EXPECT_EQ(lk().linkageHome(), positionsOf(*doc()));
        else
            EXPECT_EQ(lk().linkageHome(), home);
    }
}

TEST_F(LinkageTest, ADragIsOneUndoStepBackToThePoseBeforeIt)
{
    open(fourBar());
    // The caller keeps the document from before the drag; the previews leave no trace from which
    // it could be recovered later.
    const LinkageDocPtr before = doc();
    for (int i = 1; i <= 12; ++i)
        lk().previewLinkagePoint(QStringLiteral("P3"), QPointF(100 + i, 80 - i));
    // After twelve previews the document has changed, yet nothing can be undone and nothing needs
    // saving.
    ASSERT_NE(doc(), before);
    EXPECT_TRUE(c->undoStack().isEmpty());
    EXPECT_FALSE(c->dirty());

    const LinkageDocPtr dragged = doc();
    // The commit makes the drag undoable by storing the earlier document as one step. The last
    // argument asks for a new home at the dragged pose.
    lk().commitLinkageEdit(before, dragged, QStringLiteral("移动 P3"), true);
    EXPECT_EQ(c->undoStack().size(), 1);
    EXPECT_EQ(c->undoStack().last()->linkage, before);
    EXPECT_EQ(c->status(), QStringLiteral("移动 P3"));
    EXPECT_EQ(lk().linkageHome(), positionsOf(*dragged));

    // Undo brings back the very document that was stored, with P3 at its first position.
    c->undo();
    EXPECT_EQ(doc(), before);
    EXPECT_EQ(point("P3").pos(), QPointF(100, 80));

    // A dimension move keeps the home.
    open(fourBar());
    const LinkPositions home = lk().linkageHome();
    // With false as the last argument the edit is committed but the home is left alone.
    lk().commitLinkageEdit(doc(), doc()->copyWith({ .panX = 3.0 }), QStringLiteral("移动尺寸"), false);
    EXPECT_EQ(lk().linkageHome(), home);
}

// A bar B1 of nominal length 10 between two frame points `gap` apart, and bars B2, B3 held by a
// fixed angle of 0 while they stand `angle` radians apart: the errors are exactly known.
LinkageDocPtr withErrors(double lengthError, double angleError)
{
    using namespace kvq::test;
    // The length error is the surplus of P2 over the nominal 10: 0.8 puts it at x = 10.8. B2 lies
    // along the x axis and B3 is turned from it by the angle error on a circle of radius 100. All
    // points are frame points.
    LinkageDoc d = *docOf({ pt("P1", 0, 0, true), pt("P2", 10 + lengthError, 0, true), pt("P3", 0, 50, true),
                              pt("P4", 100, 50, true), pt("P5", 0, 100, true),
                              pt("P6", 100 * std::cos(angleError), 100 + 100 * std::sin(angleError), true) },
        { bar("B1", "P1", "P2", true, 10), bar("B2", "P3", "P4"), bar("B3", "P5", "P6") });
    // The constraint gives no value, so the angle held between the bars is the default 0 and the
    // whole turn of B3 counts as error.
    d.constraints.append({ .id = QStringLiteral("C1"),
        .kind = LinkConstraintKind::fixedAngle,
        .a = QStringLiteral("B2"),
        .b = QStringLiteral("B3") });
    return std::make_shared<const LinkageDoc>(std::move(d));
}

TEST_F(LinkageTest, PreviewsThatBreakTheConstraintsNoticeablyWorseAreDropped)
{
    struct Row {
        double nowLength, nowAngle, nextLength, nextAngle;
        bool shown;
    };
    // A preview is dropped when an error is above an absolute limit and also clearly above the
    // present one, by more than 0.2 in length or 0.01 in angle. An error of exactly 0.75 is still
    // shown, so the length limit itself is allowed. In the last row 0.0349 exceeds 0.02 + 0.01 but
    // stays under the absolute angle limit, so it is shown too.
    const Row rows[] = {
        { 0.1, 0, 0.8, 0, false }, // 0.8 > 0.75 and > 0.3
        { 0.7, 0, 0.85, 0, true }, // 0.85 is not above 0.9
        { 0, 0, 0.75, 0, true },
        { 0, 0.031, 0, 0.04, true }, // 0.04 is not above 0.041
        { 0, 0, 0, 0.04, false },
        { 0, 0.02, 0, 0.0349, true },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message()
            << row.nowLength << " " << row.nowAngle << " -> " << row.nextLength << " " << row.nextAngle);
        open(withErrors(row.nowLength, row.nowAngle));
        const LinkageDocPtr now = doc();
        const LinkageDocPtr next = withErrors(row.nextLength, row.nextAngle);
        // These assertions check the constructed document itself, so that a wrong expectation
        // about it is not mistaken for a wrong decision.
        ASSERT_NEAR(linkageConstraintViolation(*next).lengthError, row.nextLength, 1e-9);
        ASSERT_NEAR(linkageConstraintViolation(*next).angleError, row.nextAngle, 1e-9);
        lk()._applyConstraintSafeFrame(next);
        // A dropped preview leaves the current document pointer in place and sends no
        // notification.
        EXPECT_EQ(doc(), row.shown ? next : now);
        EXPECT_EQ(notifications, row.shown ? 1 : 0);
    }
}

TEST_F(LinkageTest, TheFitWaitsForAUsableViewportAndRefitsUntilTheUserMovesTheView)
{
    lk().newLinkageProject();
    notifications = 0;
    // No canvas size is known yet, so the fit is put off and the zoom stays at 1.
    EXPECT_TRUE(lk().linkageFitPending());
    EXPECT_EQ(doc()->zoom, 1);

    // A width of 10 is too small to fit into. The size is remembered, but the fit goes on waiting.
    lk().setLinkageViewport({ 10, 500 });
    lk().afterLinkageLayout();
    EXPECT_EQ(lk().linkageViewportSize(), QSizeF(10, 500));
    EXPECT_TRUE(lk().linkageFitPending());
    EXPECT_EQ(notifications, 0);

    lk().setLinkageViewport({ 800, 600 });
    EXPECT_FALSE(lk().linkageFitPending());
    // The default area of 640 x 440 gets 40 on each side, which makes 720 x 520. The width
    // decides: 800 / 720 = 1.11 is less than 600 / 520 = 1.15. The centre of the area lands in the
    // middle of the canvas.
    EXPECT_NEAR(doc()->zoom, std::min(800.0 / 720, 600.0 / 520), 1e-12);
    EXPECT_DOUBLE_EQ(doc()->panX, 400);
    EXPECT_DOUBLE_EQ(doc()->panY, 300);
    EXPECT_EQ(notifications, 0) << "no notification during the layout";
    // The notification held back during the layout is sent afterwards, once: the second call finds
    // nothing left to report.
    lk().afterLinkageLayout();
    lk().afterLinkageLayout();
    EXPECT_EQ(notifications, 1);

    // Untouched, the view follows the canvas; the same size does nothing.
    lk().setLinkageViewport({ 1000, 600 });
    EXPECT_DOUBLE_EQ(doc()->panX, 500);
    // Together the two calls add one notification, for the first resize; setting the same size
    // again adds none.
    lk().setLinkageViewport({ 1000, 600 });
    lk().afterLinkageLayout();
    EXPECT_EQ(notifications, 2);

    // A zoom that changes nothing still counts as the user's: resizes no longer refit.
    lk().setLinkageView(0, 0, 8);
    notifications = 0;
    // The zoom is already at its upper limit of 8, so the document stays and nobody is notified,
    // yet the view now counts as touched.
    lk().linkageZoomBy(1.1);
    EXPECT_EQ(notifications, 0);
    EXPECT_TRUE(lk().linkageViewTouched());
    lk().setLinkageViewport({ 1200, 700 });
    lk().afterLinkageLayout();
    // The larger canvas would have changed the zoom if the view were still following it.
    EXPECT_EQ(doc()->zoom, 8);
    EXPECT_EQ(notifications, 0);

    // An explicit fit fits and notifies; opening a document asks for a fit again.
    lk().linkageFit();
    EXPECT_EQ(notifications, 1);
    // Half of the current width of 1200, so the fit uses the last size that was set even though
    // that resize did not refit.
    EXPECT_DOUBLE_EQ(doc()->panX, 600);
    open(fourBar());
    // Both outcomes are accepted: the fit may still be waiting or may already have been done with
    // the known canvas size.
    EXPECT_TRUE(lk().linkageFitPending() || doc()->zoom != 1);
    EXPECT_FALSE(lk().linkageViewTouched());
}

TEST_F(LinkageTest, ZoomKeepsTheFocalPointAndStaysInItsRange)
{
    open(fourBar());
    // At zoom 2 and pan (100, 50) the screen point (300, 250) shows the world point ((300 - 100) /
    // 2, (250 - 50) / 2) = (100, 100). At zoom 3 the pan must therefore become (0, -50).
    lk().setLinkageView(100, 50, 2);
    lk().linkageZoomAt({ 300, 250 }, 1.5);
    EXPECT_DOUBLE_EQ(doc()->zoom, 3);
    // The world point under (300, 250) was (100, 100) and stays there.
    EXPECT_DOUBLE_EQ(100 * doc()->zoom + doc()->panX, 300);
    EXPECT_DOUBLE_EQ(100 * doc()->zoom + doc()->panY, 250);
    // Zooming by a factor and setting a zoom directly are both held to the range, one at its lower
    // end and the other at its upper end.
    lk().linkageZoomBy(0.0001);
    EXPECT_DOUBLE_EQ(doc()->zoom, LinkageCommands::minZoom);
    lk().setLinkageView(0, 0, 99);
    EXPECT_DOUBLE_EQ(doc()->zoom, LinkageCommands::maxZoom);
}

TEST_F(LinkageTest, SelectionAndToolRules)
{
    open(parts());
    lk().selectLinkage(QStringLiteral("P1"));
    lk().selectLinkage(QStringLiteral("P1"));
    EXPECT_EQ(notifications, 2) << "selecting the selected id still notifies";
    // Selecting a list checks for equality first, unlike selecting a single id just above.
    lk().selectLinkageIds({ QStringLiteral("P1") });
    EXPECT_EQ(notifications, 2) << "an equal list does not";
    // With true the id is toggled: B1 and G2 are added to P1, and naming P1 again takes it out.
    // The first id left becomes the main selected one.
    lk().selectLinkage(QStringLiteral("B1"), true);
    lk().selectLinkage(QStringLiteral("G2"), true);
    lk().selectLinkage(QStringLiteral("P1"), true);
    EXPECT_EQ(lk().linkageSelection(), (QStringList { "B1", "G2" }));
    EXPECT_EQ(lk().linkageSelId(), QStringLiteral("B1"));
    EXPECT_EQ(lk().linkageSelectedBars().size(), 1);
    EXPECT_EQ(lk().linkageSelectedGears().value(0).id, QStringLiteral("G2"));
    EXPECT_TRUE(lk().linkageSelectedPoints().isEmpty());

    lk().selectAllLinkage();
    // The order is points, bars, gears, each group in document order, so P5 comes after P9 here.
    EXPECT_EQ(lk().linkageSelection(), (QStringList { "P1", "P2", "P3", "P9", "P5", "B1", "G1", "G2" }));

    // The active tool again changes nothing; another tool clears the selection and the picks.
    c->setStatus(QStringLiteral("—"));
    // The count restarts so that the next check sees just the call with the tool that is already
    // active.
    notifications = 0;
    lk().setLinkageTool(LinkageTool::select);
    EXPECT_EQ(notifications, 0);
    EXPECT_EQ(c->status(), QStringLiteral("—"));
    lk().setLinkageTool(LinkageTool::bar);
    // Two kinds of pick are left half done, to show that changing the tool ends both and not just
    // the pick of the tool being left.
    lk().linkageBarPick(QStringLiteral("P3"));
    lk().linkageLinePick({ 5, 5 });
    lk().setLinkageTool(LinkageTool::constraintParallel);
    EXPECT_EQ(c->status(), QStringLiteral("机构：平行约束"));
    EXPECT_FALSE(lk().linkagePendingBarStart() || lk().linkagePendingLineStart());
    EXPECT_TRUE(lk().linkageSelection().isEmpty());

    // Escape: no selection, then the select tool.
    lk().selectLinkage(QStringLiteral("P3"));
    // A single escape does both things: it clears the selection and returns to the select tool.
    lk().escapeLinkage();
    EXPECT_TRUE(lk().linkageSelection().isEmpty());
    EXPECT_EQ(lk().linkageTool(), LinkageTool::select);
    EXPECT_EQ(c->status(), QStringLiteral("机构：选择"));
}

TEST_F(LinkageTest, DeletingCountsTheSelectedIdsAndEndsThePicks)
{
    open(fourBar());
    lk().setLinkageTool(LinkageTool::bar);
    // The pick starts at P1, which survives the deletion, so the pick must be ended by the command
    // and not just because its point is gone.
    lk().linkageBarPick(QStringLiteral("P1"));
    lk().selectLinkageIds({ QStringLiteral("P2"), QStringLiteral("P3") });
    lk().deleteLinkageSelection();
    // The number counts the selected ids. Three bars disappear as well, B1 and B3 through one end
    // and B2 through both, but they are not counted.
    EXPECT_EQ(c->status(), QStringLiteral("删除机构对象（2）"));
    EXPECT_EQ(doc()->points.size(), 2);
    EXPECT_TRUE(doc()->bars.isEmpty()) << "the bars on the deleted points go with them";
    EXPECT_FALSE(lk().linkagePendingBarStart());
    notifications = 0;
    // With the selection now empty a second deletion does nothing and does not notify.
    lk().deleteLinkageSelection();
    EXPECT_EQ(notifications, 0);
}

TEST_F(LinkageTest, TheExportFrameIsReportedInMillimetres)
{
    open(fourBar()->copyWith({}));
    LinkageDoc scaled = *fourBar();
    scaled.mmPerUnit = 2.5;
    open(std::make_shared<const LinkageDoc>(scaled));
    const LinkageDocPtr before = doc();
    // The size is (30.2 + 10) * 2.5 = 100.5 by (16 + 4) * 2.5 = 50 millimetres, shown as whole
    // numbers. The region itself is kept in document units.
    lk().setLinkageExportRegion(QRectF(QPointF(-10, -4), QPointF(30.2, 16)));
    EXPECT_EQ(c->status(), QStringLiteral("导出范围：101 × 50 mm"));
    EXPECT_EQ(lk().linkageExportRegion(), QRectF(QPointF(-10, -4), QPointF(30.2, 16)));
    // The export region belongs to the editing state, not to the document, so choosing one leaves
    // nothing to save.
    EXPECT_EQ(doc(), before);
    EXPECT_FALSE(c->dirty());

    // A rectangle with no width, a negative width or an infinite one clears the region, which
    // means that everything is exported.
    for (const QRectF bad : { QRectF(0, 0, 0, 10), QRectF(10, 0, -5, 5), QRectF(0, 0, qInf(), 10) }) {
        lk().setLinkageExportRegion(bad);
        EXPECT_FALSE(lk().linkageExportRegion());
        EXPECT_EQ(c->status(), QStringLiteral("导出范围：全部对象"));
    }
}

// ---- Documents

TEST_F(LinkageTest, NewAndOpenResetTheEditingStateAndTheHistory)
{
    // The calls up to the assertion leave something behind in each part of the state that a new
    // project must clear, from the tool and a pending pick to the history and the touched view.
    open(fourBar());
    lk().setLinkageViewport({ 800, 600 });
    lk().setLinkageTool(LinkageTool::spring);
    lk().linkageSpringPick(QStringLiteral("P2"));
    lk().setLinkageExportRegion(QRectF(0, 0, 10, 10));
    lk().setLinkedArchShapeId(QStringLiteral("S4"));
    lk().setLinkageRunning(true);
    lk().addLinkagePoint({ 300, 0 });
    lk().linkageZoomBy(2);
    ASSERT_TRUE(c->canUndo());

    notifications = 0;
    lk().newLinkageProject();
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(c->status(), QStringLiteral("新建机构仿真"));
    EXPECT_FALSE(c->canUndo() || c->canRedo());
    // A new project counts as changed although it is empty, as it has no file yet.
    EXPECT_TRUE(c->dirty());
    EXPECT_TRUE(doc()->isEmpty());
    EXPECT_FALSE(lk().linkageRunning());
    EXPECT_EQ(lk().linkageTool(), LinkageTool::select);
    EXPECT_TRUE(lk().linkageSelection().isEmpty());
    EXPECT_FALSE(lk().linkageExportRegion() || lk().linkagePendingSpringStart() || lk().linkedArchShapeId());
    EXPECT_TRUE(lk().linkageHome().isEmpty());
    EXPECT_FALSE(lk().linkageFilePath());
    EXPECT_FALSE(lk().linkageViewTouched());
    // Fitted at once to the 640 x 440 default area, the canvas having a size.
    EXPECT_NEAR(doc()->zoom, std::min(800.0 / 720, 600.0 / 520), 1e-12);

    // A file whose bars have no stored length: the drawn lengths, and the home at the loaded pose.
    LinkageDoc unset = *fourBar();
    // Length 0 stands for unset here. Loading replaces it by the distance between the bar's
    // points: B3 runs from (100, 80) to (100, 0), so its length becomes 80.
    for (LinkBar& b : unset.bars)
        b.length = 0;
    notifications = 0;
    lk().loadLinkageDoc(
        std::make_shared<const LinkageDoc>(unset), false, QStringLiteral("/x/y/m.linkage.json"));
    EXPECT_EQ(notifications, 1);
    // The status shows the file name alone, while the stored path stays complete.
    EXPECT_EQ(c->status(), QStringLiteral("已打开 m.linkage.json"));
    EXPECT_FALSE(c->dirty());
    EXPECT_EQ(lk().linkageFilePath(), QStringLiteral("/x/y/m.linkage.json"));
    EXPECT_DOUBLE_EQ(doc()->bars[2].length, 80);
    EXPECT_EQ(lk().linkageHome(), positionsOf(*doc()));

    // Handed over by another module: changed, no file.
    lk().loadLinkageDoc(fourBar(), true);
    EXPECT_EQ(c->status(), QStringLiteral("已载入机构"));
    EXPECT_TRUE(c->dirty());
    // Loading without a path also forgets the path of the file opened before, so a later save
    // cannot overwrite it by mistake.
    EXPECT_FALSE(lk().linkageFilePath());
}

TEST_F(LinkageTest, SaveWritesTheDocumentWithABackupAndKeepsNothingOnFailure)
{
    open(fourBar());
    lk().addLinkagePoint({ 7, 7 });
    // The folders in this path do not exist yet, so saving has to create them.
    const QString path = ts.path(QStringLiteral("new/folder/m.linkage.json"));
    notifications = 0;
    lk().saveLinkageAs(path);
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(c->status(), QStringLiteral("已保存 m.linkage.json（含 .bak 备份）"));
    EXPECT_FALSE(c->dirty());
    EXPECT_EQ(lk().linkageFilePath(), path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file must hold exactly the encoded document, byte for byte.
    EXPECT_EQ(file.readAll(), doc()->encode());
    file.close();

    lk().addLinkagePoint({ 9, 9 });
    // The second save meets an existing file, and that is when the backup must be there.
    lk().saveLinkageAs(path);
    EXPECT_TRUE(QFile::exists(path + QStringLiteral(".bak")));

    // A document holding a number a file cannot take is refused before anything changes.
    lk()._applyLinkageFrame(doc()->copyWith({ .gravity = qQNaN() }));
    // A frame does not mark the project as changed, so the flag is set by hand. It must survive
    // the failed save, as must the path of the last successful one.
    c->setDirty(true);
    EXPECT_THROW(lk().saveLinkageAs(ts.path(QStringLiteral("other.linkage.json"))), JsonError);
    EXPECT_TRUE(c->dirty());
    EXPECT_EQ(lk().linkageFilePath(), path);
}

// ---- Bad input

TEST_F(LinkageTest, IdsNamingNothingAndNumbersThatAreNotFiniteChangeNothingSilently)
{
    const double nan = qQNaN();
    const double inf = qInf();
    // Each row breaks one rule: an id that names nothing, a number that is not finite, a zoom
    // factor that is not positive, or an object of the wrong kind, such as a rail angle for P3,
    // which is a plain hinge.
    const std::function<void(LinkageCommands&)> rows[] = {
        [](LinkageCommands& l) {
            l.previewLinkagePoint(QStringLiteral("X"), { 1, 1 });
        },
        [&](LinkageCommands& l) {
            l.previewLinkagePoint(QStringLiteral("P3"), { nan, 1 });
        },
        [&](LinkageCommands& l) {
            l.previewLinkagePoints({ QStringLiteral("P3") }, { inf, 0 });
        },
        [](LinkageCommands& l) {
            // Here the id and the offset are good, but there is no starting document to move the
            // rail from.
            l.previewLinkageRailMove(nullptr, QStringLiteral("P3"), { 1, 1 });
        },
        [](LinkageCommands& l) {
            l.previewLinkageDimensionGeometry(QStringLiteral("Q1"), 3.0, std::nullopt);
        },
        [&](LinkageCommands& l) {
            l.linkageZoomAt({ 0, 0 }, nan);
        },
        [](LinkageCommands& l) {
            l.linkageZoomAt({ 0, 0 }, -2);
        },
        [&](LinkageCommands& l) { l.setLinkageView(nan, 0); },
        [&](LinkageCommands& l) { l.setLinkageView(0, 0, nan); },
        [&](LinkageCommands& l) { l.setLinkageSpeedScale(nan); },
        [&](LinkageCommands& l) { l.setLinkageGravity(nan); },
        [&](LinkageCommands& l) { l.setLinkageGravityAngle(inf); },
        [&](LinkageCommands& l) { l.stepLinkage(nan); },
        [&](LinkageCommands& l) {
            l.addLinkagePoint({ nan, 0 });
        },
        [&](LinkageCommands& l) {
            l.addLinkageSliderAt({ 0, 0 }, nan, 100);
        },
        [&](LinkageCommands& l) {
            l.addLinkageGearAt({ 0, 0 }, LinkGearKind::gear, std::nullopt, nan);
        },
        [&](LinkageCommands& l) {
            l.addLinkageCamAt({ 0, 0 }, std::nullopt, 30, nan);
        },
        [&](LinkageCommands& l) {
            l.addLinkageEccentricAt({ inf, 0 });
        },
        [&](LinkageCommands& l) {
            l.linkageLinePick({ 0, nan });
        },
        [](LinkageCommands& l) { l.addLinkageMesh(QStringLiteral("G9"), QStringLiteral("B1")); },
        [](LinkageCommands& l) { l.setLinkageTrace(QStringLiteral("X"), true); },
        [](LinkageCommands& l) { l.setLinkageRailAngle(QStringLiteral("P3"), 30); },
        [](LinkageCommands& l) { l.setLinkageBarLength(QStringLiteral("X"), 50); },
        [](LinkageCommands& l) { l.setLinkageBarJoint(QStringLiteral("X"), true, LinkBarJoint::rigid); },
        [](LinkageCommands& l) { l.setLinkagePointRigid(QStringLiteral("X"), true); },
        [](LinkageCommands& l) { l.mergeLinkagePointTo(QStringLiteral("P1"), QStringLiteral("X")); },
        [](LinkageCommands& l) { l.toggleLinkageVisibility(QStringLiteral("X")); },
        [](LinkageCommands& l) { l.deleteLinkageObject(QString()); },
        [](LinkageCommands& l) { l.updateLinkagePoint(test::pt("X", 1, 1)); },
        [&](LinkageCommands& l) { l.updateLinkageGear(test::gear("G1", "P1", inf)); },
        [&](LinkageCommands& l) {
            // The motor D1 exists in the opened document, so its speed is the reason this update
            // must be ignored.
            LinkMotor m = test::motor("D1", "B1");
            m.speed = nan;
            l.updateLinkageMotor(m);
        },
        [&](LinkageCommands& l) {
            // Both bars exist, which leaves the angle that is not a number as the cause of the
            // refusal.
            l.addLinkageConstraint(
                QStringLiteral("B1"), QStringLiteral("B2"), LinkConstraintKind::fixedAngle, nan);
        },
        [&](LinkageCommands& l) {
            // Here again D1 is a real motor and the infinite amplitude alone makes the request
            // unusable.
            l.applyLinkageMotionSpec(QStringLiteral("D1"), LinkageMotionSpec { .amplitude = inf });
        },
    };
    int i = 0;
    for (const auto& run : rows) {
        // The rows have no names, so a failure is reported with the row's index, counted from 0.
        SCOPED_TRACE(::testing::Message() << "row " << i++);
        open(fourBar());
        const LinkageDocPtr before = doc();
        const QString status = c->status();
        run(lk());
        // The pointer must be the same: replacing the document by an equal copy would already
        // count as a change.
        EXPECT_EQ(doc(), before);
        EXPECT_EQ(notifications, 0);
        EXPECT_EQ(c->status(), status);
        EXPECT_FALSE(c->canUndo());
    }
}

} // namespace
} // namespace kvq::testing
