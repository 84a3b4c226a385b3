/*
 * Checks the side effects that structure commands share: undo entries, status text, notifications,
 * the dirty flag and how much of the derived result is cleared. A table runs the commands one by
 * one on the same rich document, and separate tests cover new, open and save, the limits of the
 * undo stack, its interplay with the core undo list, and how tools, input mode and reason mode
 * move each other. Structure edits have a stack of their own, which answers undo and redo first
 * while the structure module is active.
 */
#include "modules/structure/structure_command_fixture.h"

#include "persistence/file_io.h"

#include <QDir>
#include <QFile>

namespace kvq::testing {
namespace {

    // A file that cannot be opened reads as empty bytes, so a missing backup fails the comparison
    // with the saved content instead of stopping the test.
    QByteArray readAll(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // How much derived data a command clears. The value fitted drops only the fitted curve; fit
    // also empties the mechanism but keeps the template id; sketch and result clear template,
    // scores and issues too, and differ in that sketch keeps the AI model name. With all, the
    // document must equal the empty one. For none, the reset switch checks nothing.
    enum class Reset { none, fitted, fit, sketch, result, all };

    // What a command does to the rich document: whether it pushes an undo entry, the status it
    // leaves (empty: unchanged), how many notifications, whether it dirties, which reset it applies.
    struct CommandRow {
        const char* name;
        std::function<void(StructureCommands&)> run;
        bool pushes;
        // Compared as a prefix, so a row can stop before the figures that a fit or a smoothing
        // computes.
        QString status;
        int notifications;
        bool dirty;
        Reset reset;
    };

} // namespace

// An undo entry does not prove a change: deleting point 99, attaching to the unknown joint Q or
// deleting an empty selection pushes an entry and then does nothing, with no notification and no
// dirty flag. Fixing a joint that is already fixed returns before the push. A change to where a
// command pushes shows up in its row here.
TEST_F(StructureTest, EveryCommandPushesResetsAndNotifiesAsItsRowSays)
{
    const QString before = QStringLiteral("before");
    const auto S = [](const char* s) { return QString::fromUtf8(s); };
    const QList<CommandRow> rows = {
        { "clear", [](auto& s) { s.clearStructure(); }, true, S("已清空结构推理内容"), 1, true, Reset::all },
        { "smooth", [](auto& s) { s.smoothStructureTrajectory(); }, true, S("已对轨迹做多项式平滑：12 → "), 1, true,
            Reset::fitted },
        { "delete point", [](auto& s) { s.deleteStructureTrajectoryPoint(3); }, true, S("已删除轨迹点 #4"), 1, true,
            Reset::fit },
        { "delete missing point", [](auto& s) { s.deleteStructureTrajectoryPoint(99); }, true, {}, 0, false,
            Reset::none },
        { "insert point", [](auto& s) { s.insertStructureTrajectoryPoint(2, { 1, 1 }); }, true, S("已插入轨迹点 #3"),
            1, true, Reset::fit },
        { "attach point", [](auto& s) { s.attachStructureTrajectoryPoint(5, QStringLiteral("P3")); }, true,
            S("轨迹点 #6 已附着到 P3"), 1, true, Reset::fit },
        { "attach to missing joint", [](auto& s) { s.attachStructureTrajectoryPoint(5, QStringLiteral("Q")); }, true,
            {}, 0, false, Reset::none },
        { "detach point", [](auto& s) { s.detachStructureTrajectoryPoint(0); }, true, S("已取消轨迹点 #1 的附着"), 1,
            true, Reset::none },
        { "detach free point", [](auto& s) { s.detachStructureTrajectoryPoint(7); }, true, {}, 0, false,
            Reset::none },
        { "clear trajectory", [](auto& s) { s.clearStructureTrajectory(); }, true, S("已清空目标轨迹"), 1, true,
            Reset::result },
        { "generate from sketch", [](auto& s) { s.generateStructureTrajectoryFromDraft(); }, true,
            S("已由机构草图生成 "), 1, true, Reset::sketch },
        { "mark trace", [](auto& s) { s.markStructureDraftTrace(QStringLiteral("P2")); }, true,
            S("已把 P2 设为示踪点"), 1, true, Reset::sketch },
        { "mark missing trace", [](auto& s) { s.markStructureDraftTrace(QStringLiteral("Q")); }, true, {}, 0, false,
            Reset::none },
        { "fix joint", [](auto& s) { s.setStructureDraftPointFixed(QStringLiteral("P2"), true); }, true,
            S("已把 P2 固定到机架"), 1, true, Reset::sketch },
        { "fix fixed joint", [](auto& s) { s.setStructureDraftPointFixed(QStringLiteral("P1"), true); }, false, {}, 0,
            false, Reset::none },
        { "preset", [](auto& s) { s.useStructureMechanismPreset(structureMechanismPresets().first()); }, true,
            S("已载入机构预设：四杆机构（可再点「由机构生成轨迹」）"), 1, true, Reset::sketch },
        { "clear sketch", [](auto& s) { s.clearStructureDraft(); }, true, S("已清空机构草图"), 1, true,
            Reset::sketch },
        { "delete nothing selected", [](auto& s) { s.deleteStructureDraftSelection(); }, true, {}, 0, false,
            Reset::none },
        { "load empty mechanism", [](auto& s) { s.loadLinkageMechanismToStructure(); }, true,
            S("机构仿真里还没有机构：先搭一个四杆 / 曲柄滑块"), 1, false, Reset::none },
        { "read missing trail", [](auto& s) { s.useLinkageTrajectory(); }, false,
            S("当前机构没有可用示踪轨迹：可在画布上手绘，或在机构仿真中开启某个铰点的「轨迹」并运行一段"), 1, false,
            Reset::none },
        { "apply fit", [](auto& s) { s.runStructureFit(true); }, true, S("已将拟合轨迹应用到目标轨迹："), 1, true,
            Reset::sketch },
        { "fit only", [](auto& s) { s.runStructureFit(false); }, false, S("拟合完成："), 1, false, Reset::none },
        { "local proposal", [](auto& s) { s.inferStructureLocal(); }, true, S("结构反推完成："), 1, true,
            Reset::none },
        { "score sketch", [](auto& s) { s.refineStructureLocal(); }, true, S("此轨迹无解：最佳 RMS "), 1, true,
            Reset::none },
        { "tool", [](auto& s) { s.setStructureSketchTool(StructureSketchTool::bar); }, false, S("结构草图：杆件"), 1,
            false, Reset::none },
        { "snap grid", [](auto& s) { s.setStructureSnapGrid(false); }, false, S("轨迹点自由拖动"), 1, false,
            Reset::none },
        { "shape params without shape", [](auto& s) { s.setStructureShapeParams({ .radiusX = 3 }); }, false, {}, 0,
            false, Reset::none },
        { "detach shape without shape", [](auto& s) { s.detachStructureShape(); }, false, {}, 0, false,
            Reset::none },
    };
    for (const CommandRow& row : rows) {
        SCOPED_TRACE(row.name);
        open(sdocs::rich());
        st().prepareStructureSimulation();
        // Frames must exist before the command runs, or the last check of the loop could not tell
        // dropped frames from frames that were not there.
        ASSERT_FALSE(st().structureSimFrames().isEmpty());
        c->setStatus(before);
        notifications = 0;
        const StructureDocPtr original = docPtr();

        row.run(st());

        EXPECT_EQ(st().structureUndo().size(), row.pushes ? 1 : 0);
        if (row.pushes) {
            // The entry is the very document object from before the command, not a copy with the
            // same content.
            EXPECT_EQ(st().structureUndo().last(), original);
        }
        if (row.status.isEmpty()) {
            EXPECT_EQ(c->status(), before);
        } else {
            EXPECT_TRUE(c->status().startsWith(row.status)) << c->status().toStdString();
        }
        EXPECT_EQ(notifications, row.notifications);
        EXPECT_EQ(c->dirty(), row.dirty);
        if (row.notifications == 0 || row.status == before) {
            // A command that stays silent must leave the same document object in place, so even an
            // equal copy fails here.
            EXPECT_EQ(docPtr(), original);
        }
        switch (row.reset) {
        case Reset::none:
            break;
        case Reset::fitted:
            EXPECT_TRUE(doc().fittedTrajectory.isEmpty());
            EXPECT_EQ(doc().mechanism, original->mechanism);
            break;
        case Reset::fit:
            EXPECT_TRUE(doc().fittedTrajectory.isEmpty());
            EXPECT_TRUE(doc().mechanism->isEmpty());
            EXPECT_EQ(doc().templateId, "fourBar");
            break;
        case Reset::sketch:
        case Reset::result:
        case Reset::all:
            EXPECT_TRUE(doc().fittedTrajectory.isEmpty());
            EXPECT_TRUE(doc().mechanism->isEmpty());
            EXPECT_EQ(doc().templateId, "");
            EXPECT_EQ(doc().confidence, 0);
            EXPECT_EQ(doc().rmsError, 0);
            EXPECT_TRUE(doc().issues.isEmpty());
            // The rich document carries the model name "m", which outlives a sketch reset but not
            // the clearing of the trajectory or of everything.
            EXPECT_EQ(doc().aiModel, row.reset == Reset::sketch ? "m" : "");
            break;
        }
        if (row.reset == Reset::all) {
            EXPECT_EQ(*docPtr(), *StructureDoc::empty());
        }
        // Frames belong to the result mechanism: gone exactly when it is replaced or emptied.
        EXPECT_EQ(st().structureSimFrames().isEmpty(), doc().mechanism != original->mechanism);
    }
}

TEST_F(StructureTest, NewDocumentReadsTheMechanismTrailWhenThereIsOne)
{
    c->_mutate(c->project()); // a core undo entry that a new document clears
    st().newStructureProject();
    // The project has no trail to read yet, so the new document is empty and the pen is ready.
    // Once P3 has a trail of 5 points, the same command fills the trajectory from it.
    EXPECT_EQ(c->status(), "新结构推理：可在画布上手绘轨迹，或先画机构草图");
    EXPECT_EQ(st().structureSketchTool(), StructureSketchTool::pen);
    EXPECT_TRUE(c->dirty());
    EXPECT_FALSE(c->canUndo());
    EXPECT_FALSE(c->structurePath());
    EXPECT_EQ(*docPtr(), *StructureDoc::empty());

    Project p = c->project();
    LinkTrails trails;
    trails.insert(QStringLiteral("P3"), sdocs::ring(5));
    p.linkage = docs::fourBar()->copyWith({ .trails = trails });
    c->replaceProject(p);
    notifications = 0;
    st().newStructureProject();
    EXPECT_EQ(c->status(), "已读取 P3：5 点，等待反推");
    EXPECT_EQ(doc().trajectory, sdocs::ring(5));
    EXPECT_EQ(doc().sourcePointId, "P3");
    EXPECT_EQ(notifications, 1);
}

TEST_F(StructureTest, OpenSetsTheSelectToolAndCleanState)
{
    st().setStructureSketchTool(StructureSketchTool::bar);
    st().clearStructure(); // an entry on the structure stack that opening drops
    c->_mutate(c->project());
    // The path mixes both separators. The status cuts the name after the last one, here the
    // backslash, giving b.struct.json, while structurePath keeps the whole string unchanged.
    st().loadStructureDoc(sdocs::rich(), QStringLiteral("/data/x\\b.struct.json"));
    EXPECT_EQ(c->status(), "已读 b.struct.json");
    EXPECT_EQ(st().structureSketchTool(), StructureSketchTool::select);
    EXPECT_FALSE(c->dirty());
    EXPECT_FALSE(c->canUndo());
    EXPECT_TRUE(st().structureUndo().isEmpty());
    EXPECT_EQ(c->structurePath(), "/data/x\\b.struct.json");
    EXPECT_EQ(doc().zoom, 2);
}

TEST_F(StructureTest, SaveKeepsABackupAndCreatesTheFolder)
{
    open(sdocs::rich());
    const QString path = ts.path(QStringLiteral("new/folder/a.struct.json"));
    st().saveStructureAs(path);
    EXPECT_EQ(c->status(), "已保存 a.struct.json（含 .bak 备份）");
    EXPECT_FALSE(c->dirty());
    EXPECT_EQ(c->structurePath(), path);
    const QByteArray first = readAll(path);
    EXPECT_EQ(first, doc().encode());

    // Clearing makes the second save differ from the first, so finding the first bytes in the .bak
    // file proves that the old content was kept.
    st().clearStructure();
    st().saveStructureAs(path);
    EXPECT_EQ(readAll(path + QStringLiteral(".bak")), first);
    EXPECT_EQ(c->status(), "已保存 a.struct.json（含 .bak 备份）");

    // A folder that cannot be made leaves everything as it was.
    QFile blocker(ts.path(QStringLiteral("blocker")));
    // A plain file now has the name that the save needs for a folder, so creating the folder
    // fails. The clear before the save sets the dirty flag, which the failed save must not reset.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    st().clearStructure();
    EXPECT_THROW(st().saveStructureAs(ts.path(QStringLiteral("blocker/a.struct.json"))), FileError);
    EXPECT_TRUE(c->dirty());
    EXPECT_EQ(c->structurePath(), path);
}

TEST_F(StructureTest, UndoStackKeepsIdentityAndAHundredAndTwentyStates)
{
    open(sdocs::rich());
    st()._pushStructureUndo();
    st()._pushStructureUndo();
    // The second push finds the current document already on top of the stack and adds nothing.
    // This lets the canvas and a command both push for one edit without leaving an undo step that
    // does nothing.
    EXPECT_EQ(st().structureUndo().size(), 1);

    // Undo after a clear restores the whole document, view included.
    st().clearStructure();
    notifications = 0;
    st().undoStructureEdit();
    EXPECT_EQ(*docPtr(), *sdocs::rich());
    EXPECT_EQ(c->status(), "已撤销结构推理编辑");
    EXPECT_EQ(notifications, 1);
    st().redoStructureEdit();
    EXPECT_EQ(*docPtr(), *StructureDoc::empty());
    EXPECT_EQ(c->status(), "已重做结构推理编辑");
    st().undoStructureEdit();
    ASSERT_EQ(st().structureRedo().size(), 1);
    st()._pushStructureUndo(); // the last entry is no longer the current document: the redo goes
    EXPECT_TRUE(st().structureRedo().isEmpty());

    open(sdocs::rich());
    // The rich document has 12 points and an insertion stores the state before it. The 121 entries
    // would begin with the 12-point state, but the limit of 120 drops that oldest one, so 120
    // undos end at 13 points.
    for (int i = 0; i < 121; ++i)
        st().insertStructureTrajectoryPoint(0, QPointF(i, i));
    EXPECT_EQ(st().structureUndo().size(), 120);
    for (int i = 0; i < 120; ++i)
        st().undoStructureEdit();
    EXPECT_EQ(doc().trajectory.size(), 13); // the state before the first edit is gone
    notifications = 0;
    st().undoStructureEdit();
    EXPECT_EQ(notifications, 0);
}

TEST_F(StructureTest, UndoDropsSelectionsCachesAndFramesButKeepsToolAndNote)
{
    open(sdocs::rich());
    st().setStructureSketchTool(StructureSketchTool::bar);
    st().structureDraftTap({ 0, 0 }, 5); // P1 becomes the pending bar start
    // The proposal pushes the entry undone below and supplies a mechanism. The calls after it fill
    // the selections, the Fourier state, the fit and the frames, so that undo has something to
    // drop in each of them.
    st().inferStructureLocal();
    st().selectStructureTrajectoryPoints({ 1, 2 });
    st().selectStructureDraftPoints({ QStringLiteral("P1"), QStringLiteral("P2") });
    st().toggleStructureFourier(true);
    st().runStructureFit();
    st().prepareStructureSimulation();
    st().undoStructureEdit();
    EXPECT_TRUE(st().structureTrajSelIndices().isEmpty());
    EXPECT_TRUE(st().structureDraftSelIds().isEmpty());
    EXPECT_FALSE(st().structureFourierOn());
    EXPECT_FALSE(st().structureFitResult());
    EXPECT_TRUE(st().structureSimFrames().isEmpty());
    EXPECT_EQ(st().structureSketchTool(), StructureSketchTool::bar);
    // The restored sketch still contains P1, so the pending start remains usable after the undo.
    EXPECT_EQ(st().structureBarStartId(), "P1");
    EXPECT_TRUE(c->dirty());
}

TEST_F(StructureTest, CoreUndoDefersToTheStructureStack)
{
    c->_mutate(c->project());
    open(sdocs::rich()); // opening clears the core lists
    Project named = c->project();
    named.name = QStringLiteral("a");
    c->_mutate(named);
    st().clearStructure();
    // Both lists hold one entry now, the renamed project in the core and the cleared document on
    // the structure stack. The structure entry goes first although the core has its own, which is
    // why canUndo still holds afterwards.
    c->undo();
    EXPECT_EQ(*docPtr(), *sdocs::rich());
    EXPECT_EQ(c->status(), "已撤销结构推理编辑");
    EXPECT_TRUE(c->canUndo());
    c->redo();
    EXPECT_EQ(c->status(), "已重做结构推理编辑");
    c->undo();
    c->undo(); // the structure stack is empty now: the core's list answers, keeping the structure
    EXPECT_EQ(c->status(), "撤销");
    EXPECT_NE(c->project().name, "a");
    EXPECT_EQ(*docPtr(), *sdocs::rich());
    EXPECT_FALSE(c->canUndo());

    // Outside the structure module the core's list answers even while the stack holds entries.
    st().clearStructure();
    c->setModuleId(ModuleIds::linkage, QString());
    // The core redo entry left by the rename's undo survives the structure edit made since.
    // Because the linkage module is active, redo takes that entry and leaves the structure stack
    // at one.
    c->redo();
    EXPECT_EQ(c->status(), "重做");
    EXPECT_EQ(st().structureUndo().size(), 1);
}

TEST_F(StructureTest, ToolsAndModesMoveTheInputModeAsTheirRowsSay)
{
    using T = StructureSketchTool;
    using I = StructureInputMode;
    using R = StructureReasonMode;
    struct Row {
        R reason;
        I input;
        T tool;
        I expected;
    };
    // Drawing tools such as bar and trace switch the input to mechanism under both reason modes.
    // The pen switches it to trajectory only in free mode; in refine mode it leaves the input as
    // it was. The trajectoryEdit tool does not move a mechanism input even in free mode.
    const Row rows[] = {
        { R::refine, I::trajectory, T::bar, I::mechanism },
        { R::refine, I::trajectory, T::pen, I::trajectory },
        { R::refine, I::mechanism, T::pen, I::mechanism },
        { R::free, I::mechanism, T::pen, I::trajectory },
        { R::free, I::mechanism, T::trajectoryEdit, I::mechanism },
        { R::free, I::trajectory, T::trace, I::mechanism },
    };
    for (const Row& row : rows) {
        open(StructureDoc::empty()->copyWith({ .inputMode = row.input, .reasonMode = row.reason }));
        notifications = 0;
        st().setStructureSketchTool(row.tool);
        EXPECT_EQ(doc().inputMode, row.expected) << int(row.tool);
        // The input mode is part of the document, yet changing it through a tool counts neither as
        // an unsaved change nor as an undo step.
        EXPECT_FALSE(c->dirty());
        EXPECT_TRUE(st().structureUndo().isEmpty());
        EXPECT_EQ(notifications, 1);
    }

    // The active tool again keeps the pending bar start and says nothing.
    open(sdocs::rich());
    st().setStructureSketchTool(T::bar);
    st().structureDraftTap({ 0, 0 }, 5);
    notifications = 0;
    st().setStructureSketchTool(T::bar);
    EXPECT_EQ(st().structureBarStartId(), "P1");
    EXPECT_EQ(notifications, 0);
    st().setStructureSketchTool(T::joint);
    EXPECT_FALSE(st().structureBarStartId());

    // Control runs the other way here: free mode selects the pen and trajectory input, and
    // mechanism input then selects the select tool. Going back to refine keeps both. A reason mode
    // change does set the dirty flag, but none of these calls adds an undo entry.
    st().setStructureReasonMode(R::free);
    EXPECT_EQ(st().structureSketchTool(), T::pen);
    EXPECT_EQ(doc().inputMode, I::trajectory);
    EXPECT_EQ(c->status(), "自由推理：给目标轨迹，AI 反推一个能实现它的机构");
    EXPECT_TRUE(c->dirty());
    st().setStructureInputMode(I::mechanism);
    EXPECT_EQ(st().structureSketchTool(), T::select);
    EXPECT_EQ(c->status(), "机构草图：点「铰点 / 机架 / 杆件」绘制，或载入预设 / 机构仿真");
    st().setStructureReasonMode(R::refine);
    EXPECT_EQ(st().structureSketchTool(), T::select);
    EXPECT_EQ(doc().inputMode, I::mechanism);
    EXPECT_TRUE(st().structureUndo().isEmpty());
}

} // namespace kvq::testing
