/*
 * Checks how taps, drags and deletions in the sketch change a structure document, and how
 * mechanisms pass between the structure and linkage modules. The tests open a prepared document,
 * run commands on st(), then read back the document, the status text, the selection and the undo
 * list. Taps and drags leave the undo list alone, so the caller has to push first, while attaching
 * a joint by command pushes its own entry. Whether something is hit depends on its distance and
 * the radius passed in.
 */
#include "modules/structure/structure_command_fixture.h"

namespace kvq::testing {
namespace {

    // Frame point P1 (0, 0), joints P2 (100, 0) and P3 (100, 100), bar B1 P1-P2.
    StructureDocPtr sketched(StructureDocPtr doc = StructureDoc::empty())
    {
        return doc->copyWith(
            { .draft = docOf({ pt("P1", 0, 0, true), pt("P2", 100, 0), pt("P3", 100, 100) }, { bar("B1", "P1", "P2") }),
                .inputMode = StructureInputMode::mechanism });
    }

    double length(const LinkageDoc& d, const char* bar)
    {
        return d.barById(QString::fromLatin1(bar))->length;
    }

} // namespace

// Rows are independent, since the sketch is reopened for each. With a radius of 5, (101, 1) is
// about 1.4 from P2 and counts as P2, while (300, 300) misses the three joints. So the fixed tool
// adds a point, fixes P2 or releases P1 depending on what lies under the tap.
TEST_F(StructureTest, SketchTapsOfEachTool)
{
    using T = StructureSketchTool;
    struct Row {
        T tool;
        QPointF at;
        const char* status;
        int points;
        const char* selected; // "" for none
    };
    const Row rows[] = {
        { T::joint, { 100, 0 }, "已添加铰点 P4", 4, "P4" }, // a second point on top of P2
        { T::frame, { 300, 300 }, "已添加机架点 P4", 4, "P4" },
        { T::fixed, { 300, 300 }, "已添加固定点 P4", 4, "P4" },
        { T::fixed, { 101, 1 }, "已把 P2 固定到机架", 3, "P2" },
        { T::fixed, { 1, 1 }, "已解除 P1 的固定", 3, "P1" },
        { T::trace, { 99, 99 }, "已把 P3 设为示踪点", 3, "P3" },
        { T::trace, { 300, 300 }, "示踪点：请点击一个已有铰点", 3, "" },
        { T::select, { 99, 99 }, "选中 P3", 3, "P3" },
        { T::select, { 300, 300 }, "已取消选择", 3, "" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.status);
        open(sketched());
        st().setStructureSketchTool(row.tool);
        // Choosing a tool can notify by itself, so the counter is zeroed afterwards and the 1
        // expected below belongs to the tap alone.
        notifications = 0;
        st().structureDraftTap(row.at, 5);
        EXPECT_EQ(c->status(), QString::fromUtf8(row.status));
        EXPECT_EQ(doc().draft->points.size(), row.points);
        EXPECT_EQ(st().structureDraftSelId().value_or(QString()), QString::fromLatin1(row.selected));
        EXPECT_EQ(notifications, 1);
        EXPECT_TRUE(st().structureUndo().isEmpty()); // the canvas pushes before the tap
    }
    // Exactly one traced point, and new points take the colour cycle.
    open(sketched());
    // P2 is marked first and P3 second; a count of 1 with the mark on P3 means the second tap took
    // it away from P2.
    st().setStructureSketchTool(T::trace);
    st().structureDraftTap({ 100, 0 }, 5);
    st().structureDraftTap({ 100, 100 }, 5);
    int traced = 0;
    for (const LinkPoint& p : doc().draft->points)
        traced += p.trace;
    EXPECT_EQ(traced, 1);
    EXPECT_TRUE(joint("P3").trace);
    st().setStructureSketchTool(T::joint);
    st().structureDraftTap({ 400, 0 }, 5);
    EXPECT_EQ(joint("P4").color, kStructureSketchColors[3]);
    EXPECT_TRUE(joint("P4").anchor == false);
}

TEST_F(StructureTest, BarToolJoinsCancelsAndRefusesDoubles)
{
    open(sketched());
    st().setStructureSketchTool(StructureSketchTool::bar);
    st().structureDraftTap({ 100, 100 }, 5);
    EXPECT_EQ(st().structureBarStartId(), "P3");
    EXPECT_EQ(c->status(), "杆件：再点一个铰点完成连接");
    st().structureDraftTap({ 100, 200 }, 5); // empty space: a new point and the bar to it
    ASSERT_TRUE(doc().draft->barById(QStringLiteral("B2")));
    const LinkBar& b2 = *doc().draft->barById(QStringLiteral("B2"));
    EXPECT_EQ(b2.a, "P3");
    EXPECT_EQ(b2.b, "P4");
    // The bar takes its length from the sketch: P3 (100, 100) to the new P4 (100, 200) is 100.
    EXPECT_EQ(b2.length, 100);
    EXPECT_TRUE(b2.lengthLocked);
    EXPECT_EQ(b2.color, kStructureSketchColors[3]);
    EXPECT_EQ(c->status(), "已添加杆件 P3 → P4");
    EXPECT_FALSE(st().structureBarStartId());
    EXPECT_EQ(st().structureDraftSelId(), "P4");

    st().structureDraftTap({ 100, 0 }, 5);
    // Both taps land on P2. The second matches the pending start, so it cancels instead of
    // building a bar of zero length.
    st().structureDraftTap({ 100, 0 }, 5);
    EXPECT_EQ(c->status(), "已取消杆件起点");
    EXPECT_FALSE(st().structureBarStartId());

    st().structureDraftTap({ 100, 0 }, 5);
    // B1 runs from P1 to P2 and this attempt goes from P2 to P1, so the check for an existing bar
    // must ignore direction.
    st().structureDraftTap({ 0, 0 }, 5);
    EXPECT_EQ(c->status(), "两点已经连接");
    EXPECT_EQ(doc().draft->bars.size(), 2);
}

TEST_F(StructureTest, ABarStartThatAnUndoRemovedIsForgotten)
{
    open(sketched());
    st().setStructureSketchTool(StructureSketchTool::bar);
    st()._pushStructureUndo(); // as the canvas does when the tap begins
    st().structureDraftTap({ 300, 0 }, 5); // a new point P4 becomes the bar start
    ASSERT_EQ(st().structureBarStartId(), "P4");
    st().undoStructureEdit();
    ASSERT_FALSE(doc().draft->pointById(QStringLiteral("P4")));
    // The next tap starts a new bar at the point it makes instead of dropping it.
    st().structureDraftTap({ 400, 0 }, 5);
    // The undo freed the id P4, so this new joint gets it again. A start left over from before
    // would match the joint just made, and the tap would count as a second tap on the start and
    // cancel the bar.
    EXPECT_TRUE(doc().draft->pointById(QStringLiteral("P4")));
    EXPECT_EQ(st().structureBarStartId(), "P4");
    EXPECT_EQ(c->status(), "杆件：再点一个铰点完成连接");
    st().structureDraftTap({ 100, 100 }, 5);
    EXPECT_EQ(c->status(), "已添加杆件 P4 → P3");
}

// J at (35, 3) is projected to (35, 0), 5 away from points 3 and 4, so a new point goes in at
// index 4 and the count rises to 7. At x = 30.3 or 49.8 the projection is only 0.3 or 0.2 from an
// existing point, which is reused, and the count stays 6. Statuses show the index plus one.
TEST_F(StructureTest, AttachingAJointInsertsOrReusesATrajectoryPoint)
{
    struct Row {
        QPointF joint;
        int index;
        int count;
        const char* status;
    };
    // Points 0..5 along y = 0, 10 apart; point 4 is attached to Q.
    const Row rows[] = {
        { { 35, 3 }, 4, 7, "铰点 J 已吸附到轨迹线（新增轨迹点 #5）" },
        { { 30.3, 2 }, 3, 6, "铰点 J 已吸附到轨迹线（新增轨迹点 #4）" },
        { { 49.8, 1 }, 5, 6, "铰点 J 已吸附到轨迹线（新增轨迹点 #6）" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.status);
        const StructureDocPtr d = StructureDoc::empty()->copyWith(
            { .trajectory = QList<QPointF> { { 0, 0 }, { 10, 0 }, { 20, 0 }, { 30, 0 }, { 40, 0 }, { 50, 0 } },
                .draft = docOf({ pt("J", row.joint.x(), row.joint.y()), pt("Q", 40, 0), pt("K", 0, 50) },
                    { bar("B1", "J", "K") }),
                .trajectoryAttach = StructureAttachments().with(4, QStringLiteral("Q")) });
        open(d);
        EXPECT_TRUE(st().attachStructureDraftPointToTrajectory(QStringLiteral("J"), 5));
        EXPECT_EQ(doc().trajectory.size(), row.count);
        EXPECT_EQ(doc().trajectoryAttach.value(row.index), "J");
        // An insertion at index 4 pushes Q's point to index 5, and its attachment has to move
        // along; with a reused point it stays at 4.
        EXPECT_EQ(doc().trajectoryAttach.value(row.count == 7 ? 5 : 4), "Q");
        EXPECT_EQ(joint("J").y, 0);
        // K stays at (0, 50), so the bar length follows from where J came to rest: about 61.03 for
        // x = 35.
        EXPECT_NEAR(length(*doc().draft, "B1"), std::hypot(joint("J").x, 50), 1e-9);
        EXPECT_EQ(c->status(), QString::fromUtf8(row.status));
        EXPECT_EQ(st().structureUndo().size(), 1);
        EXPECT_EQ(st().structureTrajSelIndex(), row.index);
    }
    EXPECT_FALSE(st().attachStructureDraftPointToTrajectory(QStringLiteral("K"), 5));
    EXPECT_EQ(c->status(), "轨迹附近没有可吸附的位置");
    EXPECT_FALSE(st().attachStructureDraftPointToTrajectory(QStringLiteral("none"), 5));
}

TEST_F(StructureTest, AttachingToACircleMovesTheJointNotTheCurve)
{
    const StructureDocPtr circle = sdocs::circle(50);
    const QPointF half = circle->shape->pointAtT(0.5);
    open(circle->copyWith({ .draft = docOf({ pt("J", half.x() + 3, half.y()) }) }));
    ASSERT_TRUE(st().attachStructureDraftPointToTrajectory(QStringLiteral("J"), 5));
    // The curve has 96 samples, so t runs in steps of 1/95. The middle, 0.5 * 95 = 47.5, rounds to
    // sample 48, and the joint is put on that sample rather than at t = 0.5, so joint and attached
    // point coincide.
    const QPointF k48 = circle->shape->pointAtT(48.0 / 95);
    EXPECT_NEAR(joint("J").x, k48.x(), 1e-9);
    EXPECT_NEAR(joint("J").y, k48.y(), 1e-9);
    EXPECT_EQ(doc().shape->centerX, circle->shape->centerX);
    EXPECT_EQ(doc().shape->anchorJointId, "J");
    EXPECT_EQ(doc().trajectoryAttach, StructureAttachments().with(48, QStringLiteral("J")));
    EXPECT_EQ(c->status(), "铰点 J 已吸附到圆轨迹线");

    // Dragging the anchoring joint carries the whole circle.
    st().moveStructureDraftPoint(QStringLiteral("J"), k48 + QPointF(30, 0), 5);
    EXPECT_NEAR(doc().shape->centerX, circle->shape->centerX + 30, 1e-9);
    EXPECT_NEAR(doc().trajectory[48].x(), k48.x() + 30, 1e-9);
}

TEST_F(StructureTest, DraggingAFreeJointOntoTheTrajectoryAttachesItThere)
{
    open(StructureDoc::empty()->copyWith({ .trajectory = QList<QPointF> { { 0, 0 }, { 100, 0 } },
        .draft = docOf({ pt("J", 50, 50), pt("K", 50, 100) }, { bar("B1", "J", "K") }) }));
    // At y = 30 the joint is outside the radius of 10, so it just moves, and the bar to K at y =
    // 100 becomes 70 long. At y = 8 it is inside: it drops onto the line and a point attached to
    // it is inserted between the two ends.
    st().moveStructureDraftPoint(QStringLiteral("J"), { 50, 30 }, 10);
    EXPECT_EQ(joint("J").y, 30);
    EXPECT_EQ(length(*doc().draft, "B1"), 70);
    EXPECT_EQ(doc().trajectory.size(), 2);
    st().moveStructureDraftPoint(QStringLiteral("J"), { 50, 8 }, 10);
    EXPECT_EQ(QPointF(joint("J").x, joint("J").y), QPointF(50, 0));
    ASSERT_EQ(doc().trajectory.size(), 3);
    EXPECT_EQ(doc().trajectoryAttach.value(1), "J");
    // From now on the point follows the joint, and the joint is not snapped again.
    st().moveStructureDraftPoint(QStringLiteral("J"), { 60, 40 }, 10);
    EXPECT_EQ(doc().trajectory[1], QPointF(60, 40));
    EXPECT_EQ(joint("J").y, 40);
    EXPECT_TRUE(st().structureUndo().isEmpty());
    EXPECT_EQ(doc().inputMode, StructureInputMode::mechanism);
}

TEST_F(StructureTest, DeletingSelectedJointsTakesTheirBarsAndAttachments)
{
    open(sketched()->copyWith({ .trajectory = QList<QPointF> { { 0, 0 }, { 1, 1 } },
        .trajectoryAttach = StructureAttachments().with(0, QStringLiteral("P2")).with(1, QStringLiteral("P3")) }));
    st().selectStructureDraftPoints({ QStringLiteral("P1"), QStringLiteral("P2") });
    st().deleteStructureDraftSelection();
    EXPECT_EQ(c->status(), "已删除 2 个草图铰点");
    EXPECT_EQ(doc().draft->points.size(), 1);
    EXPECT_TRUE(doc().draft->bars.isEmpty());
    // P2's entry goes with its joint. P3 keeps index 1, since deleting joints removes no
    // trajectory points.
    EXPECT_EQ(doc().trajectoryAttach, StructureAttachments().with(1, QStringLiteral("P3")));
    EXPECT_TRUE(st().structureDraftSelIds().isEmpty());

    EXPECT_FALSE(st().snapStructureDraftSelectionToTrajectory());
    EXPECT_EQ(c->status(), "先在机构草图中选中一个铰点");
    st().selectStructureDraftPoint(QStringLiteral("P3"));
    EXPECT_TRUE(st().snapStructureDraftSelectionToTrajectory()); // at any distance
}

TEST_F(StructureTest, EndEffectorTraceGoesToTheFirstFreePoint)
{
    const LinkageDocPtr allFixed = docOf({ pt("A", 0, 0, true), pt("B", 1, 0, true) });
    // With no free joint there is nothing to mark, and the same document comes back. A document
    // that already has its mark is also returned as it is, so the step can be repeated.
    EXPECT_EQ(StructureCommands::_withEndEffectorTrace(allFixed), allFixed);
    const LinkageDocPtr traced = StructureCommands::_withEndEffectorTrace(docs::fourBar());
    EXPECT_TRUE(traced->pointById(QStringLiteral("P2"))->trace);
    EXPECT_EQ(StructureCommands::_withEndEffectorTrace(traced), traced);
}

TEST_F(StructureTest, MechanismsCrossToAndFromTheMechanismModule)
{
    Project p = c->project();
    LinkTrails trails;
    trails.insert(QStringLiteral("P3"), sdocs::ring(9));
    p.linkage = docs::fourBar()->copyWith({ .trails = trails });
    c->replaceProject(p);
    // Starting from a circle gives the load a shape to remove, since the 9 trail points that
    // replace it are free points.
    open(sdocs::circle());
    st().setStructureViewportSize({ 800, 600 });
    st().loadLinkageMechanismToStructure();
    EXPECT_EQ(c->status(), "已载入机构仿真机构 + 9 点轨迹");
    EXPECT_EQ(doc().trajectory, sdocs::ring(9));
    EXPECT_FALSE(doc().shape);
    EXPECT_TRUE(doc().draft->trails.isEmpty());
    EXPECT_EQ(doc().draft->timeMs, 0);
    EXPECT_TRUE(joint("P2").trace);
    EXPECT_EQ(st().structureDraftSelId(), "P1");
    EXPECT_EQ(st().structureSketchTool(), StructureSketchTool::select);

    // Sending with an empty sketch opens the result mechanism as a changed, unsaved document.
    open(StructureDoc::empty()->copyWith({ .mechanism = docs::fourBar() }));
    // This gives the core undo list an entry, so the canUndo check below shows that sending
    // empties it.
    c->_mutate(c->project());
    st().sendStructureDraftToLinkage();
    EXPECT_EQ(c->moduleId(), ModuleIds::linkage);
    EXPECT_EQ(c->status(), "已在机构仿真中打开结构推理草图");
    EXPECT_EQ(c->project().linkage->bars, docs::fourBar()->bars);
    EXPECT_NE(c->project().linkage, docs::fourBar());
    EXPECT_TRUE(c->dirty());
    EXPECT_FALSE(c->canUndo());
    EXPECT_FALSE(c->linkagePath());

    // Sending switched to the linkage module, so the test goes back first; with nothing to send,
    // the module must then stay the same.
    c->setModuleId(ModuleIds::structure, QString());
    open(StructureDoc::empty());
    st().sendStructureDraftToLinkage();
    EXPECT_EQ(c->status(), "还没有机构草图或反推结果");
    EXPECT_EQ(c->moduleId(), ModuleIds::structure);
}

} // namespace kvq::testing
