/*
 * Drives an AppController through whole user sequences and checks the state, status text,
 * notification count and files on disk that result. The controller runs on a hand-fired ticker and
 * a hand-advanced clock over temporary storage, so a timed save happens exactly when a test calls
 * for it: set the clock, fire, then look. Tests share no state, as the fixture builds a new
 * controller for each. Several reset the notification counter just before the step they measure,
 * since the setup before it may notify as well.
 */
#include "model/project_json.h"
#include "modules/architecture/architecture_commands.h"
#include "modules/sequence/sequence_commands.h"
#include "modules/structure/structure_commands.h"
#include "persistence/file_io.h"
#include "state/app_controller.h"
#include "state/critical_path.h"
#include "support/manual_timing.h"
#include "support/temp_storage.h"

#include <QFile>
#include <cmath>
#include <gtest/gtest.h>

namespace kvq {
namespace {

using test::ManualClock;
using test::ManualTicker;

class ControllerTest : public ::testing::Test {
protected:
    // The raw pointers are taken before the moves, as the unique pointers are empty afterwards.
    // The listener is added last, so nothing announced during construction is counted.
    ControllerTest()
    {
        auto t = std::make_unique<ManualTicker>();
        auto k = std::make_unique<ManualClock>();
        ticker = t.get();
        clock = k.get();
        c = std::make_unique<AppController>(ts.storage, std::move(t), std::move(k));
        c->addListener([this] { ++notifications; });
    }

    // A copy of the current project that differs in its name alone: the smallest edit that still
    // makes two states distinguishable after undo, redo or a save.
    Project withName(const QString& name) const
    {
        Project p = c->project();
        p.name = name;
        return p;
    }

    // Read from disk at each call, so it shows what the controller last wrote and not what it
    // holds in memory.
    Json session() const { return parseJson(readFileBytes(ts.storage.sessionFile())); }

    // Declared before the controller, so it is destroyed after it and the storage outlives its
    // user.
    test::TempStorage ts;
    // Ticker and clock are owned by the controller; these pointers must not be used once it is
    // gone.
    ManualTicker* ticker = nullptr;
    ManualClock* clock = nullptr;
    std::unique_ptr<AppController> c;
    int notifications = 0;
};

TEST_F(ControllerTest, StartsInTheSequenceModuleWithTheDemoProject)
{
    EXPECT_EQ(c->moduleId(), ModuleIds::sequence);
    EXPECT_TRUE(c->dirty());
    EXPECT_EQ(c->status(), "就绪");
    EXPECT_EQ(c->project().minLaneCount, 3);
    EXPECT_EQ(c->brightness(), Brightness::light);
    // The critical path is not computed on construction; start() fills it and sets the ticker
    // going.
    EXPECT_TRUE(c->criticalIds().isEmpty());
    c->start();
    EXPECT_FALSE(c->criticalIds().isEmpty());
    EXPECT_EQ(ticker->periodMs, 5000);
}

TEST_F(ControllerTest, MutationStepRecordsUndoAndNotifiesOnce)
{
    c->goHome();
    notifications = 0;
    Project next = c->project();
    next.actions.first().durationAngle = 300; // the critical path changes with it
    // Lanes count from 0, so an action on layer 6 needs 7 of them, and the mutation raises the
    // lane floor to match.
    next.actions.first().layer = 6;
    // Kept to compare pointers: the undo list must hold the very project that was current, not a
    // copy of it.
    const auto before = c->projectPtr();
    c->_mutate(next, QStringLiteral("改动"));
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(c->undoStack().last(), before);
    EXPECT_TRUE(c->dirty());
    EXPECT_EQ(c->status(), "改动");
    EXPECT_EQ(c->project().minLaneCount, 7);
    EXPECT_EQ(c->criticalIds(), computeCriticalPath(c->project()).ids);

    c->_mutate(withName("x")); // no status: it stays
    EXPECT_EQ(c->status(), "改动");

    // The undo gives the redo list an entry, so that the next mutation has something to discard.
    c->undo();
    EXPECT_TRUE(c->canRedo());
    c->_mutate(withName("y"));
    EXPECT_FALSE(c->canRedo());
}

TEST_F(ControllerTest, UndoListKeepsTheLatest200)
{
    // The 201 changes push the demo project and then "0" to "199", which is 201 entries, while
    // "200" is the current project. The limit of 200 drops the oldest, leaving "0" at the front.
    for (int i = 0; i < 201; ++i)
        c->_mutate(withName(QString::number(i)));
    ASSERT_EQ(c->undoStack().size(), 200);
    EXPECT_EQ(c->undoStack().first()->name, "0"); // the demo project was dropped
}

TEST_F(ControllerTest, UndoAndRedoSwapProjectsButKeepStructureAndElectrical)
{
    notifications = 0;
    // With an empty undo list the call is a no-op: no notification and no new status.
    c->undo();
    EXPECT_EQ(notifications, 0);
    EXPECT_EQ(c->status(), "就绪");

    c->_mutate(withName("a"));
    Project p = c->project();
    p.structure = StructureDoc::fromJson(Json { { "input", "draw" } });
    p.elec = ElecDoc::fromJson(Json { { "description", "line" } });
    // replaceProject adds no undo entry. The single undo below therefore goes from "a" straight
    // back to the demo project, and the two documents set here must be carried over to it.
    c->replaceProject(p);
    const auto structure = c->project().structure;
    const auto elec = c->project().elec;

    c->undo();
    EXPECT_EQ(c->project().name, "装配线节拍");
    EXPECT_EQ(c->status(), "撤销");
    EXPECT_EQ(c->project().structure, structure);
    EXPECT_EQ(c->project().elec, elec);
    c->redo();
    EXPECT_EQ(c->project().name, "a");
    EXPECT_EQ(c->status(), "重做");
    EXPECT_EQ(c->project().structure, structure);
}

TEST_F(ControllerTest, StructureModuleUndoesOnItsOwnHistoryFirst)
{
    c->_mutate(withName("a"));
    c->setModuleId(ModuleIds::structure, "结构");
    // Taken on entering the module and before the edit, so it is the state that the module's own
    // undo has to return to.
    const auto first = c->project().structure;
    c->structure().insertStructureTrajectoryPoint(0, { 1, 1 });
    c->undo();
    EXPECT_EQ(c->project().structure, first);
    EXPECT_EQ(c->project().name, "a");
    EXPECT_EQ(c->status(), "已撤销结构推理编辑");
    // Redo is answered by the structure history too, as that is where the last undo happened. The
    // undo after it empties that history again.
    c->redo();
    EXPECT_EQ(c->status(), "已重做结构推理编辑");
    c->undo();
    c->undo(); // the structure history is empty now: the whole-project list answers
    EXPECT_EQ(c->project().name, "装配线节拍");
}

TEST_F(ControllerTest, LaneFloorFollowsKeepEmptyLanes)
{
    struct Row {
        bool keep;
        int expected;
    };
    // The action on layer 1 occupies lanes 0 and 1. Keeping empty lanes leaves the floor at 5;
    // otherwise it shrinks to the 2 lanes in use.
    for (const Row& row : { Row { true, 5 }, Row { false, 2 } }) {
        Project p;
        p.keepEmptyLanes = row.keep;
        p.minLaneCount = 5;
        Action a;
        a.layer = 1; // moved from lane 4
        p.actions = { a };
        EXPECT_EQ(AppController::_syncLaneFloor(p).minLaneCount, row.expected) << row.keep;
    }
}

TEST_F(ControllerTest, GoHomeAndModuleSwitching)
{
    // A running linkage has to stop when another module is opened.
    c->setLinkageRunning(true);
    c->setModuleId(ModuleIds::elec, "电气");
    EXPECT_FALSE(c->linkageRunning());
    notifications = 0;
    // Choosing the module already open does nothing, so the new status text is ignored as well.
    c->setModuleId(ModuleIds::elec, "other");
    EXPECT_EQ(notifications, 0);
    EXPECT_EQ(c->status(), "电气");

    c->setFilePath(ModuleIds::elec, QStringLiteral("/d/a.elec.json"));
    EXPECT_EQ(c->currentFilePath(), "/d/a.elec.json");
    // Makes an unsaved change and an undo entry: going home drops the mark and the file path but
    // keeps the entry.
    c->_mutate(withName("a"));
    c->goHome();
    EXPECT_FALSE(c->moduleId());
    EXPECT_FALSE(c->dirty());
    EXPECT_FALSE(c->elecPath());
    EXPECT_EQ(c->status(), "首页");
    EXPECT_TRUE(c->canUndo()); // the lists stay in memory
    notifications = 0;
    c->setStatus("x");
    c->goHome();
    EXPECT_EQ(c->status(), "首页");
    EXPECT_EQ(notifications, 1); // setStatus only: nothing changed on the second goHome
}

TEST_F(ControllerTest, ThemeChoice)
{
    c->toggleTheme();
    EXPECT_EQ(c->brightness(), Brightness::dark);
    notifications = 0;
    // Setting the theme already in use does not notify.
    c->setTheme(Brightness::dark);
    EXPECT_EQ(notifications, 0);
    c->toggleTheme();
    EXPECT_EQ(c->brightness(), Brightness::light);
}

TEST_F(ControllerTest, NewOpenAndSaveOfTheSequenceProject)
{
    c->_mutate(withName("a"));
    c->newProject();
    EXPECT_FALSE(c->canUndo());
    EXPECT_EQ(c->status(), "新建项目");
    // A new project has a lane floor of 2, unlike the demo's 3, and counts as unsaved although
    // nothing has been edited.
    EXPECT_EQ(c->project().minLaneCount, 2);
    EXPECT_TRUE(c->dirty());
    EXPECT_TRUE(c->architecture().archFitPending());

    // Without a path the load leaves the sequence with no file and no unsaved mark, and the status
    // names no file.
    c->loadProject(Project::demo());
    EXPECT_EQ(c->status(), "已载入");
    EXPECT_FALSE(c->sequencePath());
    EXPECT_FALSE(c->dirty());

    const QString path = ts.path("sub/line.seq.json");
    c->saveAs(path);
    EXPECT_EQ(c->status(), "已保存 line.seq.json");
    EXPECT_EQ(c->lastSaveAt(), clock->time);
    // The first save finds no earlier file to back up. The second moves the earlier contents
    // aside, so the backup carries the demo's name and not "b".
    EXPECT_FALSE(QFile::exists(path + ".bak"));
    c->_mutate(withName("b"));
    c->saveAs(path);
    EXPECT_EQ(decodeProject(readFileBytes(path + ".bak")).name, "装配线节拍");
    EXPECT_EQ(session()["clean"], true);

    c->loadProject(Project::demo(), path, false);
    EXPECT_EQ(c->status(), "已打开 line.seq.json");
    EXPECT_EQ(c->sequencePath(), path);

    // A folder that is a file: the failure reaches the caller and nothing changes.
    const QString status = c->status();
    EXPECT_THROW(c->saveAs(path + "/x.seq.json"), FileError);
    EXPECT_EQ(c->sequencePath(), path);
    EXPECT_EQ(c->status(), status);
}

TEST_F(ControllerTest, AutoSaveSettingsClamp)
{
    // An empty optional leaves that setting alone. Minutes are held between 1 and 240, so 0
    // becomes 1 and 500 becomes 240.
    c->setAutoSave(std::nullopt, 0);
    EXPECT_EQ(c->project().autoSaveMinutes, 1);
    c->setAutoSave(std::nullopt, 500);
    EXPECT_EQ(c->project().autoSaveMinutes, 240);
    EXPECT_EQ(c->status(), "自动保存：每 240 分钟");
    notifications = 0;
    // Both values equal the current ones, automatic saving being on already, so nobody is
    // notified.
    c->setAutoSave(true, 240);
    EXPECT_EQ(notifications, 0);
    c->setAutoSave(false, std::nullopt);
    EXPECT_EQ(c->status(), "自动保存：已关闭");
}

TEST_F(ControllerTest, EveryTickWritesTheSnapshotWithTheSequencePath)
{
    c->start();
    c->setModuleId(ModuleIds::linkage, "机构");
    // The path belongs to the linkage document. The session records the sequence's path, which is
    // still unset, hence the null below.
    c->setFilePath(ModuleIds::linkage, ts.path("m.linkage.json"));
    ticker->fire();
    const Json s = session();
    EXPECT_TRUE(s["projectPath"].is_null());
    EXPECT_EQ(s["clean"], false);
    EXPECT_TRUE(QDateTime::fromString(jsonToQString(s["updatedAt"]), Qt::ISODateWithMs).isValid());
    ASSERT_EQ(s.size(), 3u);
    // Sorted keys would put "clean" first, so this holds the written order of the keys.
    EXPECT_EQ(s.begin().key(), "projectPath");
    EXPECT_NO_THROW(decodeProject(readFileBytes(ts.storage.currentFile())));

    // Removed so that its presence after the next tick proves a new write.
    QFile::remove(ts.storage.currentFile());
    c->goHome();
    ticker->fire(); // changed or not, the snapshot is written
    EXPECT_TRUE(QFile::exists(ts.storage.currentFile()));
    EXPECT_EQ(session()["clean"], true);

    c->markCleanOnExit();
    EXPECT_EQ(session()["clean"], true);
    c->newProject(); // unsaved: the exit's snapshot stays on offer
    c->markCleanOnExit();
    EXPECT_EQ(session()["clean"], false);
    c->dispose();
    EXPECT_FALSE(ticker->running());
}

TEST_F(ControllerTest, TimedSaveWritesTheActiveModulesDocumentAfterItsInterval)
{
    c->start();
    c->setAutoSave(true, 1);
    const QString file = ts.path("m.linkage.json");
    QFile::remove(file);
    // Known earlier contents, to be recognised in the backup that the timed save makes.
    writeFileAtomically(file, "{}");
    c->setModuleId(ModuleIds::linkage, "机构");
    c->setFilePath(ModuleIds::linkage, file);
    Project p = c->project();
    p.linkage = LinkageDoc::fromJson(Json { { "time", 1.5 } });
    c->_mutate(p);

    ticker->fire(); // the first eligible tick only starts the clock
    EXPECT_TRUE(c->dirty());
    EXPECT_EQ(c->lastSaveAt(), clock->time);
    // The interval is one minute, counted from the tick above: 59 seconds are too few, and the one
    // added below completes the 60.
    clock->advanceSecs(59);
    ticker->fire();
    EXPECT_TRUE(c->dirty());
    clock->advanceSecs(1);
    ticker->fire();
    EXPECT_FALSE(c->dirty());
    EXPECT_EQ(c->status(), "已自动保存 m.linkage.json");
    EXPECT_EQ(parseJson(readFileBytes(file))["time"], 1.5);
    EXPECT_EQ(readFileBytes(file + ".bak"), "{}");
    // The timed save wrote the linkage file and must not take its path for the sequence's.
    EXPECT_FALSE(c->sequencePath());
}

// Each module's document keeps its own unsaved mark: a change marks the documents it changed, a
// save or a timed save clears only what it wrote, and the snapshot stays on offer while anything
// is unsaved.
TEST_F(ControllerTest, UnsavedMarksFollowEachModulesDocument)
{
    c->start();
    c->setAutoSave(true, 1);
    // Going home clears the mark that a new controller starts with, so the marks seen from here on
    // come from the steps of the test.
    c->goHome();
    c->setModuleId(ModuleIds::linkage, "机构");
    Project p = c->project();
    p.linkage = LinkageDoc::fromJson(Json { { "time", 1.5 } });
    c->_mutate(p);
    EXPECT_EQ(c->dirty(ModuleIds::linkage), true);
    EXPECT_EQ(c->dirty(ModuleIds::sequence), false) << "only the changed document is marked";

    c->setModuleId(ModuleIds::elec, "电气");
    c->setDirty(ModuleIds::elec, true);
    c->saveDocumentFile(ModuleIds::elec, ts.path("a.elec.json"), "{}");
    // Without an argument dirty() answers for the open module, here the electrical one. The
    // linkage document is still unsaved, so the session must not be called clean.
    EXPECT_FALSE(c->dirty());
    EXPECT_TRUE(c->dirty(ModuleIds::linkage)) << "the save cleared only what it wrote";
    EXPECT_EQ(session()["clean"], false);
    for (int i = 0; i < 3; ++i) { // timed saves of the saved document leave the other's mark
        clock->advanceSecs(120);
        ticker->fire();
    }
    EXPECT_TRUE(c->dirty(ModuleIds::linkage));
    EXPECT_EQ(session()["clean"], false);
    // The snapshot holds the unsaved linkage contents, so they can be recovered although no
    // linkage file was written.
    EXPECT_EQ(decodeProject(readFileBytes(ts.storage.currentFile())).linkage->encode(), p.linkage->encode());
    c->markCleanOnExit();
    EXPECT_EQ(session()["clean"], false) << "unsaved work stays on offer";

    // An undo marks the document it puts back; the sequence save leaves the mechanism's mark.
    c->undo();
    EXPECT_TRUE(c->dirty(ModuleIds::linkage));
    // Cleared by hand, so that the mark seen after the redo can have come from the redo alone.
    c->setDirty(ModuleIds::linkage, false);
    c->undo(); // nothing left to undo
    c->redo();
    EXPECT_TRUE(c->dirty(ModuleIds::linkage));
    EXPECT_FALSE(c->dirty(ModuleIds::elec));
    c->_mutate(withName("s"));
    c->saveAs(ts.path("a.seq.json"));
    EXPECT_FALSE(c->dirty(ModuleIds::sequence));
    EXPECT_TRUE(c->dirty(ModuleIds::linkage));
    EXPECT_EQ(session()["clean"], false);

    // A project from the assistant (the other documents kept) adds the sequence's mark; one read
    // from a file replaces every document, and a new one leaves only the sequence's.
    c->loadProject(c->project(), std::nullopt, true);
    EXPECT_TRUE(c->dirty(ModuleIds::sequence));
    EXPECT_TRUE(c->dirty(ModuleIds::linkage));
    // True for the two marked documents, false for the unmarked architecture.
    EXPECT_TRUE(c->replacingLosesChanges(ModuleIds::sequence));
    EXPECT_TRUE(c->replacingLosesChanges(ModuleIds::linkage));
    EXPECT_FALSE(c->replacingLosesChanges(ModuleIds::architecture));
    c->loadProject(c->project(), ts.path("a.seq.json"));
    EXPECT_FALSE(c->anyDirty());
    // Gives the new project a foreign mark to clear.
    c->setDirty(ModuleIds::architecture, true);
    c->newProject();
    EXPECT_TRUE(c->dirty(ModuleIds::sequence));
    EXPECT_FALSE(c->dirty(ModuleIds::architecture));
}

TEST_F(ControllerTest, TimedSaveAfterAnExplicitSaveAndOnFailure)
{
    c->start();
    c->setAutoSave(true, 1);
    c->saveAs(ts.path("a.seq.json"));
    clock->advanceSecs(120);
    c->_mutate(withName("b"));
    ticker->fire(); // an explicit save two minutes ago started the clock
    EXPECT_FALSE(c->dirty());
    EXPECT_EQ(decodeProject(readFileBytes(ts.path("a.seq.json"))).name, "b");

    // A file whose folder is a file cannot be written.
    c->setModuleId(ModuleIds::elec, "电气");
    c->setFilePath(ModuleIds::elec, ts.path("a.seq.json/x.elec.json"));
    c->setDirty(ModuleIds::elec, true); // an unsaved electrical edit
    // A full interval after the last timed save, so the tick does try to write. The failure stays
    // inside the tick, which keeps the mark and reports through the status, whereas saveAs throws
    // to its caller.
    clock->advanceSecs(60);
    ticker->fire();
    EXPECT_TRUE(c->dirty());
    EXPECT_EQ(c->status(), "自动保存失败（可手动 Ctrl+S 重试）");
}

TEST_F(ControllerTest, SetActionStartKeepsTheStartInTheCycle)
{
    struct Row {
        double duration, requested, expected;
    };
    // A start may lie between 0 and 360 minus the duration. For 60 degrees that is 0 to 300, so
    // -10 gives 0 and 330 gives 300. For 400 the upper bound would be -40, below the lower one.
    const Row rows[] = {
        { 60, -10, 0 }, { 60, 330, 300 }, { 60, 120.4, 120 }, // snapped to the cycle's 1 degree
        { 400, 50, 0 }, // the bounds cross: the lower one wins
    };
    for (const Row& row : rows) {
        Project p = c->project();
        p.actions.first().durationAngle = row.duration;
        c->replaceProject(p);
        c->sequence().setActionStart(p.actions.first().id, row.requested);
        EXPECT_EQ(c->project().actions.first().startAngle, row.expected) << row.requested;
    }
    // The function takes the start first and the duration second.
    EXPECT_EQ(clampActionStart(50, 400), 0);
}

TEST_F(ControllerTest, ArchitectureGridChangesWithoutUndo)
{
    EXPECT_EQ(c->archGrid(), std::make_pair(true, 20.0));
    c->markCleanOnExit();
    const bool wasDirty = c->dirty();
    notifications = 0;
    c->setArchGrid(std::nullopt, 20.0); // equal: nothing happens
    EXPECT_EQ(notifications, 0);
    EXPECT_EQ(c->dirty(), wasDirty);

    struct Row {
        std::optional<bool> snap;
        std::optional<double> size;
        std::pair<bool, double> grid;
        const char* status;
    };
    // The rows build on each other: the second gives no size and keeps the 12.5 of the first.
    // Sizes are held between 4 and 200, and the status shows 12.5 rounded to 13 while the stored
    // value stays exact. NaN is unequal even to itself, so a comparison with the old size cannot
    // filter it out.
    const Row rows[] = {
        { std::nullopt, 12.5, { true, 12.5 }, "网格吸附：开（13 px）" },
        { false, std::nullopt, { false, 12.5 }, "网格吸附：关" },
        { true, 1000.0, { true, 200.0 }, "网格吸附：开（200 px）" },
        { std::nullopt, 1.0, { true, 4.0 }, "网格吸附：开（4 px）" },
        { std::nullopt, std::nan(""), { true, 4.0 }, nullptr }, // not a number: unchanged
    };
    for (const Row& r : rows) {
        notifications = 0;
        const QString before = c->status();
        c->setArchGrid(r.snap, r.size);
        EXPECT_EQ(c->archGrid(), r.grid);
        // A row without a status expects the old text and no notification.
        EXPECT_EQ(c->status(), r.status ? QString::fromUtf8(r.status) : before);
        EXPECT_EQ(notifications, r.status ? 1 : 0);
    }
    EXPECT_TRUE(c->dirty());
    EXPECT_FALSE(c->canUndo());
    // The rest of the architecture document is carried unchanged.
    EXPECT_EQ(c->project().arch->toJson().at("activeLayer"), "L0");
}

TEST_F(ControllerTest, ArchitecturePageIsCentredInTheRecordedViewport)
{
    c->setModuleId(ModuleIds::architecture, "架构图");
    c->architecture().setArchViewport(QSizeF(10, 900)); // too small: nothing is fitted
    c->loadProject(Project::demo());
    EXPECT_EQ(c->project().arch->toJson().at("zoom"), 1.0);
    EXPECT_EQ(c->project().arch->toJson().at("pan"), Json::array({ 0.0, 0.0 }));

    // At zoom 1 the page is 1189 wide, so the width left over is 1281 and half of it, 640.5, is
    // the horizontal pan. Vertically, 46 above and below leave 841 of the 933 for the page.
    c->architecture().setArchViewport(QSizeF(1281 + 1189, 933)); // the height decides: zoom 1
    notifications = 0;
    c->loadProject(Project::demo());
    const Json& arch = c->project().arch->toJson();
    EXPECT_EQ(arch.at("zoom"), 1.0);
    EXPECT_EQ(arch.at("pan"), Json::array({ (1281.0 + 1189 - 1189) / 2, 46.0 }));
    // Fitting the page on load changes zoom and pan in the document, yet it counts neither as an
    // unsaved edit nor as an undo step.
    EXPECT_FALSE(c->dirty());
    EXPECT_FALSE(c->canUndo());
}

} // namespace
} // namespace kvq
