/*
 * Runs the sequence editing commands on small projects and checks what each leaves behind in the
 * project, the status text, the undo and redo stacks, the dirty flag and the notification count. A
 * test builds a Project, loads it with open(), issues commands through seq() and reads the result
 * back through project(), action() and the controller c. Those are shared by the steps of a test,
 * so a later expectation often depends on the entries and positions that earlier commands left.
 * Calling open() again starts the next case from a known state. Lanes and slots are counted from 0
 * in the model and from 1 in the status texts, so lane 2 reads as L3.
 */
#include "model/project_json.h"
#include "modules/sequence/sequence_fixture.h"

#include <cmath>
#include <string_view>

namespace kvq::testing {
namespace {

// Two stations; A1 on lane 0 (0 to 60), A2 on lane 1 (80 to 140) after A1; A1 selected.
Project twoActions()
{
    Project p = bareProject();
    p.stations = { { QStringLiteral("ST1"), QStringLiteral("工位 1"), 0, 0xff4cc9f0 },
        { QStringLiteral("ST2"), QStringLiteral("工位 2"), 1, 0xffffd166 } };
    // The numbers after the id are start, duration and lane, then the slot where one is given. In
    // depOn the predecessor comes first and the action that holds the dependency second.
    p.actions = { act(QStringLiteral("A1"), 0, 60, 0),
        act(QStringLiteral("A2"), 80, 60, 1, -1, { depOn("A1", "A2") }) };
    p.actions[1].stationId = QStringLiteral("ST2");
    p.phaseZones = Project::defaultPhaseZones();
    p.viewState.selectedIds = { QStringLiteral("A1") };
    return p;
}

// Only A2 is dropped, and the dependency goes with it because A2 holds it. A1 stays selected and
// both stations remain.
Project oneAction()
{
    Project p = twoActions();
    p.actions.removeLast();
    return p;
}

using SequenceCommandsTest = SequenceTest;

// An undoable change adds an undo entry, clears the redo list and marks the project dirty. A
// direct change marks it dirty but leaves both stacks as they were. A refused one touches neither
// the stacks nor the dirty flag, yet still sets a status and notifies.
enum class Kind { undoable, direct, refused };

// One command with the traces it must leave. The run function also gets the controller, so that a
// row can swap in a project of its own just before the command.
struct KindRow {
    const char* name;
    std::function<void(SequenceCommands&, AppController&)> run;
    Kind kind;
    QString status; // empty: the status text stays
};

TEST_F(SequenceCommandsTest, EachCommandStoresItsKindOfChangeWithItsStatusAndOneNotification)
{
    const auto identity = [](Action a) { return a; };
    // The rows run on twoActions() unless they replace it. An undoable row need not alter an
    // action: updateAction with the unknown id A9 still stores an entry, unlike the commands of
    // the next test, which drop out early on such an id.
    const KindRow rows[] = {
        { "addAction", [](auto& s, auto&) { s.addAction(100); }, Kind::undoable, "新增 A3（最外层 L3）" },
        { "duplicateSelected", [](auto& s, auto&) { s.duplicateSelected(); }, Kind::undoable, "复制 A3" },
        { "deleteAction", [](auto& s, auto&) { s.deleteAction("A2"); }, Kind::undoable, "删除 A2" },
        { "deleteAction last",
            [](auto& s, auto& c) {
                // Swapped in within the row, after the loop has prepared the stacks. The row's
                // expectations of one notification, no undo entry and one redo entry hold only
                // because replaceProject adds nothing to these counts.
                c.replaceProject(oneAction());
                s.deleteAction("A1");
            },
            Kind::refused, "至少保留一个动作 / 泳道，无法删除" },
        { "updateAction", [&](auto& s, auto&) { s.updateAction("A1", identity, QStringLiteral("改动")); },
            Kind::undoable, "改动" },
        { "updateAction unknown id", [&](auto& s, auto&) { s.updateAction("A9", identity); }, Kind::undoable,
            "" },
        { "setActionStart", [](auto& s, auto&) { s.setActionStart("A1", 30); }, Kind::undoable, "" },
        { "setActionDuration", [](auto& s, auto&) { s.setActionDuration("A1", 90); }, Kind::undoable, "" },
        { "changeLayer", [](auto& s, auto&) { s.changeLayer("A1", 5); }, Kind::undoable, "层 L6" },
        { "moveActionTo", [](auto& s, auto&) { s.moveActionTo("A1", 1, 0); }, Kind::undoable,
            "移至 L2 · 槽 1" },
        { "moveActionTo overlapping",
            [](auto& s, auto& c) {
                // A1 now covers 0 to 100, so A2 at 80 to 140 overlaps it by 20 once both are on
                // slot 0 of lane 0. The move is stored all the same and only the status mentions
                // the overlap.
                Project p = c.project();
                p.actions[0].durationAngle = 100;
                c.replaceProject(p);
                s.moveActionTo("A2", 0, 0);
            },
            Kind::undoable, "移至 L1 · 槽 1（有动作时间重叠）" },
        { "alignPhase", [](auto& s, auto&) { s.alignPhase(); }, Kind::undoable, "对齐相位（1 个动作）" },
        { "setLaneSlots", [](auto& s, auto&) { s.setLaneSlots(0, 3); }, Kind::undoable,
            "泳道 L1 已加宽为 3 槽（可并列 3 个动作）" },
        { "addDependency", [](auto& s, auto&) { s.addDependency("A2", "A1", DepType::ss, 5); },
            Kind::undoable, "添加依赖 A2→A1" },
        { "updateDependency", [](auto& s, auto&) { s.updateDependency("A1", "A2", "A1", DepType::ff, 0); },
            Kind::undoable, "已修改依赖 A1→A2" },
        { "removeDependency", [](auto& s, auto&) { s.removeDependency("A1", "A2"); }, Kind::undoable,
            "删除依赖 A1→A2" },
        { "setDependencyOffset",
            [](auto& s, auto&) { s.setDependencyOffset("A1", "A2", "调整依赖走线 A1->A2", 20); },
            Kind::undoable, "调整依赖走线 A1->A2" },
        { "resetDependencyOffset", [](auto& s, auto&) { s.resetDependencyOffset("A1", "A2"); },
            Kind::undoable, "已复位依赖走线 A1→A2" },
        { "setStations",
            [](auto& s, auto& c) { s.setStations(c.project().stations, QStringLiteral("工位已更新")); },
            Kind::undoable, "工位已更新" },
        { "setStations empty", [](auto& s, auto&) { s.setStations({}, QStringLiteral("x")); }, Kind::refused,
            "至少保留一个工位，无法删除" },
        { "setCycleDuration", [](auto& s, auto&) { s.setCycleDuration(1200.4); }, Kind::undoable,
            "循环时长 1200 ms" },
        { "setCycleDuration zero", [](auto& s, auto&) { s.setCycleDuration(0); }, Kind::refused,
            "循环时长须在 1 至 1000000000 ms 之间，未修改" },
        { "setPhaseZones", [](auto& s, auto&) { s.setPhaseZones({}, QStringLiteral("分区已更新")); },
            Kind::direct, "分区已更新" },
        { "movePhaseZoneBoundary", [](auto& s, auto&) { s.movePhaseZoneBoundary(0, false, 100); },
            Kind::direct, "调整相位分区" },
        { "setProjectName", [](auto& s, auto&) { s.setProjectName(QStringLiteral(" 新名 ")); }, Kind::direct,
            "项目名称已更新" },
        { "setUnits", [](auto& s, auto&) { s.setUnits(UnitSettings {}); }, Kind::direct, "单位设置已更新" },
        { "setUnits with status",
            [](auto& s, auto&) { s.setUnits(UnitSettings {}, QStringLiteral("文档设置已应用")); },
            Kind::direct, "文档设置已应用" },
        { "setKeepEmptyLanes", [](auto& s, auto&) { s.setKeepEmptyLanes(false); }, Kind::direct,
            "已关闭：空泳道自动移除" },
    };
    for (const KindRow& row : rows) {
        SCOPED_TRACE(row.name);
        open(twoActions());
        // One entry waits on the redo list, which only an undoable change clears.
        c->_mutate(project());
        // Moves the entry just made from the undo to the redo list, so each row starts with 0 undo
        // entries and 1 redo entry. With an empty redo list, direct and undoable changes could not
        // be told apart there.
        c->undo();
        // Cleared after the preparation, so that a dirty flag found below comes from the row's
        // command.
        c->setDirty(false);
        // A marker text that no command produces: finding it afterwards shows that the command
        // left the status alone.
        c->setStatus(QStringLiteral("之前"));
        // Reset last, since the steps above may notify too.
        notifications = 0;

        row.run(seq(), *c);

        // Exactly one is expected for refusals as well, because their status text has to reach
        // whoever listens. Two would mean that the change and its status were announced
        // separately.
        EXPECT_EQ(notifications, 1);
        EXPECT_EQ(c->status(), row.status.isEmpty() ? QStringLiteral("之前") : row.status);
        EXPECT_EQ(c->undoStack().size(), row.kind == Kind::undoable ? 1 : 0);
        EXPECT_EQ(c->redoStack().size(), row.kind == Kind::undoable ? 0 : 1);
        EXPECT_EQ(c->dirty(), row.kind != Kind::refused);
    }
}

// Here a command must return before it stores anything, so that pointless edits leave no undo
// entry behind and do not make the project look unsaved.
TEST_F(SequenceCommandsTest, CommandsOnUnknownIdsOrWithoutEffectChangeNothing)
{
    // Some rows name an id, index or lane that does not exist, others ask for what is already so.
    // Clamping comes before that comparison: lane -4 and slot 3 for A1 become lane 0 and slot 0,
    // where it already is, so nothing is stored.
    const std::function<void(SequenceCommands&)> rows[] = {
        [](auto& s) { s.deleteAction("A9"); },
        [](auto& s) { s.setActionStart("A9", 10); },
        [](auto& s) { s.setActionDuration("A9", 10); },
        [](auto& s) { s.changeLayer("A9", 1); },
        [](auto& s) { s.changeLayer("A1", -1); }, // already on lane 0
        [](auto& s) { s.moveActionTo("A9", 1, 0); },
        [](auto& s) { s.moveActionTo("A1", -4, 3); }, // lane 0, its own slot
        [](auto& s) { s.setLaneSlots(0, 0); }, // 1, as it is
        [](auto& s) { s.setLaneSlots(-1, 3); },
        [](auto& s) { s.setLaneSlots(64, 3); },
        [](auto& s) { s.addDependency("A1", "A1", DepType::fs, 0); },
        [](auto& s) { s.addDependency("A1", "A9", DepType::fs, 0); },
        [](auto& s) { s.updateDependency("A2", "A2", "A1", DepType::fs, 0); }, // A2 has no dependency from A2
        [](auto& s) { s.updateDependency("A1", "A2", "A9", DepType::fs, 0); },
        [](auto& s) { s.updateDependency("A1", "A2", "A2", DepType::fs, 0); },
        [](auto& s) { s.setDependencyOffset("A2", "A1", "x", 5); },
        [](auto& s) { s.setDependencyOffset("A1", "A9", "x", 5); },
        [](auto& s) { s.movePhaseZoneBoundary(4, true, 10); },
        [](auto& s) { s.movePhaseZoneBoundary(-1, true, 10); },
        [](auto& s) { s.setKeepEmptyLanes(true); },
        [](auto& s) {
            // Duplicating and aligning work on the selection, so the one selected before the run
            // has to be cleared first.
            s.select(std::nullopt);
            s.duplicateSelected();
            s.alignPhase();
        },
    };
    int i = 0;
    for (const auto& run : rows) {
        // The rows have no names, so the index tells which one failed.
        SCOPED_TRACE(i++);
        open(twoActions());
        // Copied after loading, so that the comparison is with what the controller really holds
        // and not with what was passed to open().
        const Project before = project();
        seq().select(QStringLiteral("A1"));
        notifications = 0;
        run(seq());
        EXPECT_TRUE(c->undoStack().isEmpty());
        EXPECT_FALSE(c->dirty());
        // The text that open() leaves, so the command set no status of its own.
        EXPECT_EQ(c->status(), "已载入");
        // The contents are compared piece by piece and the selection is left out, because the last
        // row clears it on purpose.
        EXPECT_EQ(project().actions, before.actions);
        EXPECT_EQ(project().phaseZones, before.phaseZones);
        EXPECT_EQ(project().laneSlots, before.laneSlots);
    }
}

TEST_F(SequenceCommandsTest, AddAndDuplicateDrawFreshIdsAndTheOuterLane)
{
    Project p = twoActions();
    // With two actions the next id by count would be A3, which this one now occupies. The new id
    // must skip it, while the name still follows the count and becomes 动作 3.
    p.actions[1].id = QStringLiteral("A3");
    p.actions[1].deps.clear();
    open(p);
    seq().addAction(-20);
    const Action& added = project().actions.last();
    EXPECT_EQ(added.id, "A4"); // A3 is taken
    EXPECT_EQ(added.name, "动作 3");
    EXPECT_EQ(added.stationId, "ST1");
    // The requested -20 is held at the start of the cycle.
    EXPECT_EQ(added.startAngle, 0);
    EXPECT_EQ(added.durationAngle, 45);
    EXPECT_EQ(added.layer, 2);
    EXPECT_EQ(added.row, 0);
    EXPECT_EQ(added.color, 0xffffd166); // the third colour: two actions came before
    EXPECT_EQ(project().viewState.selectedIds, QList<QString> { "A4" });

    Project full = twoActions();
    // Close enough to the end of the cycle that the copy's later start runs into the upper limit
    // of 359.
    full.actions[0].startAngle = 355;
    full.actions[1].layer = SequenceCommands::maxLane;
    open(full);
    seq().duplicateSelected();
    const Action& copy = project().actions.last();
    EXPECT_EQ(copy.name, "A1 副本");
    EXPECT_EQ(copy.startAngle, 359);
    // The duration is not shortened to fit: the copy runs from 359 to 419 and so wraps past 360.
    EXPECT_EQ(copy.durationAngle, 60);
    EXPECT_TRUE(copy.deps.isEmpty());
    // A file holds lanes up to 63, so the outermost lane is shared rather than exceeded.
    EXPECT_EQ(copy.layer, SequenceCommands::maxLane);
    seq().addAction(500);
    // A start past the cycle is held at 359, not wrapped round to 140.
    EXPECT_EQ(project().actions.last().startAngle, 359);
    EXPECT_EQ(c->status(), "新增 A4（最外层 L64）");

    Project none = bareProject();
    open(none);
    seq().addAction(10);
    // The first action of an empty project goes to lane 1, not lane 0, just as it would if lane 0
    // were occupied.
    EXPECT_EQ(project().actions.first().layer, 1);
    EXPECT_EQ(project().actions.first().stationId, "ST1");
    EXPECT_EQ(c->status(), "新增 A1（最外层 L2）");
}

TEST_F(SequenceCommandsTest, DeleteRemovesTheDependenciesAndTheSelectionOfTheAction)
{
    Project p = twoActions();
    // A3 depends on both other actions, so deleting A1 has to remove one of its dependencies and
    // keep the other.
    p.actions.append(act(QStringLiteral("A3"), 0, 10, 2, -1, { depOn("A1", "A3"), depOn("A2", "A3") }));
    // A1 is selected together with A3 to show that only the deleted id leaves the selection.
    p.viewState.selectedIds = { QStringLiteral("A1"), QStringLiteral("A3") };
    open(p);
    seq().deleteAction(QStringLiteral("A1"));
    EXPECT_EQ(project().actions.size(), 2);
    EXPECT_TRUE(action("A2").deps.isEmpty());
    EXPECT_EQ(action("A3").deps, QList<Dependency> { depOn("A2", "A3") });
    EXPECT_EQ(project().viewState.selectedIds, QList<QString> { "A3" });
}

TEST_F(SequenceCommandsTest, StartAndDurationStayInTheCycle)
{
    // The grid, the action's start and duration before the command, the value asked for and the
    // value that must be stored. Both tables share it, the first for starts and the second for
    // durations.
    struct Row {
        double snapDeg, start, duration, requested, expected;
    };
    // The start is first held between 0 and 360 minus the duration, then snapped. For a duration
    // of 45 the limit is 315, so 350 becomes 315. For 48 the limit is 312, and snapping to
    // multiples of 7 gives 45 * 7 = 315, which ends at 363. A grid of 0 means no snapping, so
    // 12.34 stays, and NaN becomes 0.
    const Row starts[] = {
        { 1, 0, 45, 350, 315 }, { 7, 0, 48, 312, 315 }, // the multiple of 7 may end past 360
        { 1, 0, 45, -10, 0 }, { 1, 0, 45, std::nan(""), 0 }, { 0, 0, 45, 12.34, 12.34 },
        { 1, 0, 400, 50, 0 }, // a duration past the cycle leaves no room
    };
    for (const Row& r : starts) {
        Project p = oneAction();
        p.cycle.snapDeg = r.snapDeg;
        p.actions[0].durationAngle = r.duration;
        open(p);
        seq().setActionStart(QStringLiteral("A1"), r.requested);
        EXPECT_DOUBLE_EQ(action("A1").startAngle, r.expected) << r.requested;
    }
    open(oneAction());
    // The last argument turns snapping off for this call, so the fraction survives.
    seq().setActionStart(QStringLiteral("A1"), 12.4, false);
    EXPECT_DOUBLE_EQ(action("A1").startAngle, 12.4);

    // A duration is at least 5 and at most what is left of the cycle, and the room left wins when
    // the two conflict: from 358 only 2 remain, so 90 becomes 2. From 100 the limit is 260. On a
    // grid of 15, 52 snaps to 45, the nearest multiple. An infinite grid leaves 52 unsnapped, and
    // NaN gives the minimum of 5.
    const Row durations[] = {
        { 1, 358, 10, 90, 2 },
        { 1, 0, 10, 0, 5 },
        { 1, 0, 10, 1000, 360 },
        { 1, 100, 10, 300, 260 },
        { 1, 0, 10, std::nan(""), 5 },
        { 15, 0, 10, 52, 45 },
        { std::numeric_limits<double>::infinity(), 0, 10, 52, 52 },
    };
    for (const Row& r : durations) {
        Project p = oneAction();
        p.cycle.snapDeg = r.snapDeg;
        p.actions[0].startAngle = r.start;
        p.actions[0].durationAngle = r.duration;
        open(p);
        seq().setActionDuration(QStringLiteral("A1"), r.requested);
        EXPECT_DOUBLE_EQ(action("A1").durationAngle, r.expected) << r.requested;
    }
}

TEST_F(SequenceCommandsTest, LaneChangesStayOnLanesZeroTo63AndExistingSlots)
{
    Project p = twoActions();
    p.actions[0].layer = 62;
    // Gives the outermost lane slots 0 and 1, so that the slot clamp below has something other
    // than 0 to stop at.
    p.laneSlots = p.laneSlots.with(63, 2);
    open(p);
    seq().changeLayer(QStringLiteral("A1"), 1);
    EXPECT_EQ(action("A1").layer, 63);
    EXPECT_EQ(c->status(), "层 L64");
    seq().changeLayer(QStringLiteral("A1"), 1);
    // The second step outward is clamped back to lane 63, where A1 already is, so it adds no entry
    // to the first one.
    EXPECT_EQ(c->undoStack().size(), 1);

    // Lane 70 is held at 63 and slot 9 at 1, the last slot of that lane.
    seq().moveActionTo(QStringLiteral("A2"), 70, 9);
    EXPECT_EQ(action("A2").layer, 63);
    EXPECT_EQ(action("A2").row, 1);
    EXPECT_EQ(c->status(), "移至 L64 · 槽 2");
    // The slot is clamped against the target lane, not the one left: lane 0 has a single slot, so
    // 9 becomes 0.
    seq().moveActionTo(QStringLiteral("A2"), -3, 9);
    EXPECT_EQ(action("A2").layer, 0);
    EXPECT_EQ(action("A2").row, 0);
}

TEST_F(SequenceCommandsTest, CanPlaceInLaneLooksForOverlapsOnTheSlot)
{
    Project p = twoActions();
    p.laneSlots = p.laneSlots.with(1, 2);
    p.actions.append(act(QStringLiteral("A3"), 300, 100, 1, 1)); // wraps to 40
    open(p);
    struct Row {
        const char* id;
        int lane;
        std::optional<int> slot;
        bool fits;
    };
    // A3 covers 300 to 360 and then 0 to 40. On slot 1 of lane 1 it leaves 80 to 140 free for A2,
    // but on lane 0 its wrapped part meets A1 at 0 to 60. An id without an action fits nowhere.
    const Row rows[] = {
        { "A1", 1, std::nullopt, true }, // slot 0 of lane 1: A2 from 80 does not touch 0 to 60
        { "A1", 1, 1, false }, // A3's wrapped part covers 0 to 40
        { "A2", 1, 1, true },
        { "A2", 0, std::nullopt, true }, // touching at 60 would be no overlap; 80 is clear
        { "A3", 0, 0, false },
        { "A9", 0, 0, false },
    };
    for (const Row& r : rows)
        EXPECT_EQ(seq().canPlaceInLane(QString::fromLatin1(r.id), r.lane, r.slot), r.fits) << r.id << r.lane;
}

TEST_F(SequenceCommandsTest, AlignPhaseClampsEachSelectedActionByItsOwnDuration)
{
    Project p = twoActions();
    // A1 sets the common start of 320, which its own duration of 20 allows, since its limit is
    // 340. A2 lasts 60 and may start no later than 300. Clamping both by A1's duration would let
    // A2 run to 380.
    p.actions[0].startAngle = 320;
    p.actions[0].durationAngle = 20;
    p.viewState.selectedIds = { QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("A9") };
    open(p);
    seq().alignPhase();
    EXPECT_EQ(action("A1").startAngle, 320);
    EXPECT_EQ(action("A2").startAngle, 300);
    // The status counts the selected ids, including A9, for which there is no action.
    EXPECT_EQ(c->status(), "对齐相位（3 个动作）");
}

TEST_F(SequenceCommandsTest, LaneSlotsAreStoredOnlyAboveOne)
{
    open(twoActions());
    seq().setLaneSlots(1, 8);
    // A lane takes at most 5 slots, so 8 is cut down, and the status gives the stored number, not
    // the requested one.
    EXPECT_EQ(project().slotsOf(1), 5);
    EXPECT_EQ(c->status(), "泳道 L2 已加宽为 5 槽（可并列 5 个动作）");
    seq().setLaneSlots(1, 1);
    // One slot is what a lane has without an entry, so going back to 1 removes the entry.
    EXPECT_TRUE(project().laneSlots.isEmpty());
    EXPECT_EQ(c->status(), "泳道 L2 恢复 1 槽");
}

TEST_F(SequenceCommandsTest, DependencyEditsKeepOneDependencyPerPredecessor)
{
    Project p = twoActions();
    p.actions.append(act(QStringLiteral("A3"), 200, 10, 2));
    // The number after the type is the route offset and the one after that the lag, offsetAngle.
    // A1's route offset of 30 is there to be followed through the edits below.
    p.actions[1].deps = { depOn("A1", "A2", DepType::fs, 30), depOn("A3", "A2") };
    open(p);

    // A2 already has a dependency from A3, so each of these calls rewrites its type and lag in
    // place. The second call wins, and the list keeps two entries in the same order.
    seq().addDependency(QStringLiteral("A3"), QStringLiteral("A2"), DepType::sf, 12);
    seq().addDependency(QStringLiteral("A3"), QStringLiteral("A2"), DepType::ff, 15);
    EXPECT_EQ(action("A2").deps,
        (QList<Dependency> { depOn("A1", "A2", DepType::fs, 30), depOn("A3", "A2", DepType::ff, 0, 15) }));

    // Editing the first one to come from A3 replaces A3's own, in the first one's place.
    seq().updateDependency(QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("A3"), DepType::ss, 8);
    // The route offset of 30 comes from the edited dependency, while the type and the lag of 8
    // come from the call. A3's former entry is gone, since keeping it would leave two from one
    // predecessor.
    EXPECT_EQ(action("A2").deps, QList<Dependency> { depOn("A3", "A2", DepType::ss, 30, 8) });

    seq().setDependencyOffset(QStringLiteral("A3"), QStringLiteral("A2"), QStringLiteral("x"), -500);
    // Route offsets are held at -200 on this side.
    EXPECT_EQ(action("A2").deps.first().routeOffset, -200);
    seq().resetDependencyOffset(QStringLiteral("A3"), QStringLiteral("A2"));
    EXPECT_EQ(action("A2").deps.first().routeOffset, 0);

    // A second action with the id A2 and without that dependency is left as it is.
    Project twins = project();
    twins.actions.append(act(QStringLiteral("A2"), 0, 10, 3));
    c->replaceProject(twins);
    seq().updateDependency(QStringLiteral("A3"), QStringLiteral("A2"), QStringLiteral("A1"), DepType::fs, 0);
    EXPECT_EQ(action("A2").deps, QList<Dependency> { depOn("A1", "A2", DepType::fs, 0) });
    EXPECT_TRUE(project().actions.last().deps.isEmpty());

    seq().removeDependency(QStringLiteral("A1"), QStringLiteral("A2"));
    EXPECT_TRUE(action("A2").deps.isEmpty());
    seq().removeDependency(QStringLiteral("A1"), QStringLiteral("A2")); // nothing left, still stored
    // Two additions, the first update, the offset, its reset, the second update and two removals
    // make 8. The replaceProject call between them neither adds an entry nor clears the stack.
    EXPECT_EQ(c->undoStack().size(), 8);
}

// No document setting stores a number a file cannot hold: values at the ends of what a double
// holds are stored as they are or refused, and the project still saves.
TEST_F(SequenceCommandsTest, NoSettingStoresANumberThatCannotBeSaved)
{
    // Builds a command that sets one field of otherwise default units. The field pointer and the
    // value are captured by copy, because the returned function outlives this call.
    const auto units = [](double UnitSettings::*field, double value) {
        return [field, value](SequenceCommands& s) {
            UnitSettings u;
            u.*field = value;
            s.setUnits(u, QStringLiteral("文档设置已应用"));
        };
    };
    // From the smallest positive double to nearly the largest, plus NaN and infinity. Each lies
    // outside 1 to 1e9, so as a cycle duration each must be refused.
    const double extremes[] = { 4.9e-324, 1e-300, 1e300, 1.7e308, -1.7e308, std::nan(""), HUGE_VAL };
    const QString range = QStringLiteral("循环时长须在 1 至 1000000000 ms 之间，未修改");
    for (const double value : extremes) {
        const std::pair<const char*, std::function<void(SequenceCommands&)>> commands[] = {
            { "setCycleDuration", [value](SequenceCommands& s) { s.setCycleDuration(value); } },
            { "setUnits snapAngle", units(&UnitSettings::snapAngle, value) },
            { "setUnits snapTime", units(&UnitSettings::snapTime, value) },
        };
        for (const auto& [name, run] : commands) {
            SCOPED_TRACE(std::string(name) + " " + QString::number(value).toStdString());
            Project p = twoActions();
            // A change of cycle rescales lags, so there has to be one that could become infinite
            // or NaN.
            p.actions[1].deps = { depOn("A1", "A2", DepType::ss, 0, 30) };
            open(p);
            run(seq());
            EXPECT_NO_THROW(encodeProject(project(), false));
            EXPECT_NO_THROW(encodeProject(project(), true));
            EXPECT_TRUE(std::isfinite(action("A2").deps.first().offsetAngle));
            // Only the cycle has a fixed outcome here. Whether a unit value is stored or turned
            // down is left open, as long as the project can still be encoded.
            if (std::string_view(name) == "setCycleDuration") {
                EXPECT_EQ(c->status(), range);
                EXPECT_EQ(project().cycle.durationMs, p.cycle.durationMs);
            }
            seq().setCycleDuration(2400); // a later edit still saves
            EXPECT_NO_THROW(encodeProject(project(), false));
        }
    }
    // A lag a file holds large enough to overflow under the scaling refuses the new cycle.
    Project p = twoActions();
    // The lag is multiplied by the old cycle over the new one. Going from 1e9 to 1 turns 1e300
    // into 1e309, beyond the largest double of about 1.8e308, so the change is refused although 1
    // itself is within the range.
    p.cycle.durationMs = 1e9;
    p.actions[1].deps = { depOn("A1", "A2", DepType::ss, 0, 1e300) };
    open(p);
    seq().setCycleDuration(1);
    EXPECT_EQ(c->status(), range);
    // The refusal covers the whole change: the lag is not left half scaled next to the old cycle.
    EXPECT_EQ(action("A2").deps.first().offsetAngle, 1e300);
}

TEST_F(SequenceCommandsTest, StationsZonesCycleAndLaneSetting)
{
    Project p = twoActions();
    p.actions[1].deps = { depOn("A1", "A2", DepType::ss, 0, 30) };
    open(p);

    seq().setStations(
        { { QStringLiteral("ST2"), QStringLiteral("工位 2"), 0, 0xffffd166 } }, QStringLiteral("x"));
    // The new list holds only ST2, so no action may still point to another station.
    EXPECT_EQ(action("A1").stationId, "ST2");

    seq().setCycleDuration(1200);
    // The lag doubles from 30 to 60 as the cycle halves to 1200, which keeps lag times cycle the
    // same. Start angles are not rescaled, so A2 stays at 80.
    EXPECT_EQ(action("A2").deps.first().offsetAngle, 60);
    EXPECT_EQ(action("A2").startAngle, 80);
    EXPECT_EQ(project().cycle.durationMs, 1200);
    seq().setCycleDuration(-5);
    EXPECT_EQ(project().cycle.durationMs, 1200);

    // The commands above have stored entries already, so the zone moves are checked against this
    // count and not against 0.
    const qsizetype undo = c->undoStack().size();
    // With true the start of the zone moves, with false its end. Positions are held between 0 and
    // 400, so 450 becomes 400 and -3 becomes 0.
    seq().movePhaseZoneBoundary(1, true, 450);
    EXPECT_EQ(project().phaseZones[1].startAngle, 400);
    seq().movePhaseZoneBoundary(1, false, -3);
    EXPECT_EQ(project().phaseZones[1].endAngle, 0);
    EXPECT_EQ(c->undoStack().size(), undo);

    // Lane 5 is kept empty until empty lanes are no longer kept.
    seq().changeLayer(QStringLiteral("A2"), 4);
    // Back from lane 5 to lane 1, which leaves lanes 2 to 5 without actions.
    seq().changeLayer(QStringLiteral("A2"), -4);
    // This is a count, not an index: reaching lane 5 takes 6 lanes, and moving back does not lower
    // it.
    EXPECT_EQ(project().minLaneCount, 6);
    seq().setKeepEmptyLanes(false);
    // Turning the setting off cuts the count to the lanes in use, 0 and 1.
    EXPECT_EQ(project().minLaneCount, 2);
    seq().setKeepEmptyLanes(true);
    EXPECT_EQ(c->status(), "已开启：保留空泳道");
}

} // namespace
} // namespace kvq::testing
