/*
 * Checks the commands that change an existing linkage: joints, merges, constraints, dimensions,
 * rails, bar lengths, visibility, motors and deletion. Calls that must be refused are rows of
 * kRefusals, tested for leaving the document and the undo count alone; other tests follow accepted
 * edits through the status text, the stored values and the positions that result. Documents are
 * shared and const, so an unchanged one is recognised by comparing pointers. Lengths measured
 * between moved points may be off by 0.5. The last two tests cover typed numbers that are out of
 * range or that the bars cannot follow.
 */
#include "linkage_command_fixture.h"
#include "modules/linkage/domain/linkage_geometry.h"
#include "modules/linkage/domain/linkage_templates.h"

#include <QLineF>
#include <cmath>
#include <functional>

namespace kvq::testing {
namespace {

using namespace docs;
using namespace kvq::test;

// Frame point F with bars B1 (to hinge H1), B2 (H1-H2) and B3 (F-H3); hinge H2 carries a spring
// S1 from H1, a motor D1, a dimension Q1 from H3, a trail, and is hidden.
LinkageDocPtr joints()
{
    // G is a second frame point without any bar, used by the refusals about frame points and about
    // points without bars. The document is built on a local copy, because docOf returns a shared
    // const one.
    LinkageDoc d = *docOf(
        { pt("F", 0, 0, true), pt("H1", 50, 0), pt("H2", 50, 50), pt("H3", 0, 60), pt("G", 200, 0, true) },
        { bar("B1", "F", "H1"), bar("B2", "H1", "H2"), bar("B3", "F", "H3") });
    d.springs.append({ .id = QStringLiteral("S1"), .a = QStringLiteral("H1"), .b = QStringLiteral("H2") });
    d.motors.append(motor("D1", "H2"));
    // The value is the real distance, about 50.99, and the dimension is disabled, so it does not
    // drive anything and serves as one more reference that a merge has to redirect.
    d.dimensions.append({ .id = QStringLiteral("Q1"),
        .a = QStringLiteral("H3"),
        .b = QStringLiteral("H2"),
        .value = QLineF(0, 60, 50, 50).length(),
        .enabled = false });
    d.hiddenIds = LinkIdSet({ QStringLiteral("H2") });
    d.trails.insert(QStringLiteral("H2"), { QPointF(50, 50) });
    return std::make_shared<const LinkageDoc>(std::move(d));
}

// doc is a function rather than a document, so each row builds its start state when it runs and
// not during static initialisation. run may hold preparing calls; its last call is the one that
// must be refused with status.
struct RefusalCase {
    const char* name;
    LinkageDocPtr (*doc)();
    std::function<void(LinkageCommands&)> run;
    const char* status;
};

void selectAll(LinkageCommands& l, QStringList ids)
{
    l.selectLinkageIds(ids);
}

// For the joint rows, true means the bar's first end and false its second. B3 of joints() ends at
// H3, which nothing else reaches, so there is no direction to lock against. At P2 of the four-bar
// linkage B1 is the first of two bars and serves as the base for the other, so it is refused as
// well, while B3 at P3 is accepted in BarLengthsAndJoints.
const RefusalCase kRefusals[] = {
    { "bevel joint", parts,
        [](LinkageCommands& l) {
            l.addLinkageBevelPairAt({ 0, 0 }, {});
            // P4 is the centre of the first bevel wheel, since 4 is the free number in parts().
            // The bar picked from there becomes B2, and its first end is the one at the wheel.
            l.linkageBarPick(QStringLiteral("P4"));
            l.linkageBarPick(QStringLiteral("P3"));
            l.setLinkageBarJoint(QStringLiteral("B2"), true, LinkBarJoint::rigid);
        },
        "伞齿轮轴在绘图平面内，不能用平面杆件做刚性连接" },
    { "bar end without base", joints,
        [](LinkageCommands& l) { l.setLinkageBarJoint(QStringLiteral("B3"), false, LinkBarJoint::rigid); },
        "H3 没有可锁定的刚性基准：请连接滑块 / 齿轮 / 凸轮 / 偏心轮，或在该点再连一根杆件" },
    { "first bar at a hinge", fourBar,
        [](LinkageCommands& l) { l.setLinkageBarJoint(QStringLiteral("B1"), false, LinkBarJoint::rigid); },
        "P2 没有可锁定的刚性基准：请连接滑块 / 齿轮 / 凸轮 / 偏心轮，或在该点再连一根杆件" },
    { "hinge of one bar", joints,
        [](LinkageCommands& l) { l.setLinkagePointRigid(QStringLiteral("H3"), true); },
        "活动铰点只有一根杆件，没有可锁定的相对基准；请先设为机架或连接滑块 / 齿轮 / 凸轮" },
    { "point without bars", joints,
        [](LinkageCommands& l) { l.setLinkagePointRigid(QStringLiteral("G"), true); }, "G 没有连接杆件" },
    { "merge one point", joints,
        [](LinkageCommands& l) {
            // B1 is a bar, so the selection holds only one point.
            selectAll(l, { "H1", "B1" });
            l.mergeLinkagePoints();
        },
        "重合：请先选中至少两个点" },
    { "merge frame points", joints,
        [](LinkageCommands& l) {
            // Both are frame points, so neither can give up its place for the other. One frame
            // point among hinges can be merged, as a later test shows.
            selectAll(l, { "F", "G" });
            l.mergeLinkagePoints();
        },
        "机架点保持独立，不参与自动合并" },
    { "merge joined points", fourBar,
        [](LinkageCommands& l) { l.mergeLinkagePointTo(QStringLiteral("P2"), QStringLiteral("P3")); },
        "无法合并 P2 → P3：两点已有杆件直连或约束冲突" },
    { "constraint on one element", fourBar,
        [](LinkageCommands& l) {
            l.addLinkageConstraint(QStringLiteral("B1"), QStringLiteral("B1"), LinkConstraintKind::parallel);
        },
        "约束需要两个不同的元件" },
    { "constraint on a point", fourBar,
        [](LinkageCommands& l) {
            // A point does not count as an element for a constraint, so this gives the same text
            // as B1 paired with itself.
            l.addLinkageConstraint(QStringLiteral("B1"), QStringLiteral("P2"), LinkConstraintKind::parallel);
        },
        "约束需要两个不同的元件" },
    { "parallel bar and gear", parts,
        [](LinkageCommands& l) {
            l.setLinkageTool(LinkageTool::constraintParallel);
            // The first pick is accepted. Whether a bar and a gear suit the chosen kind can be
            // judged only when the second one arrives.
            l.pickLinkageConstraintTarget(QStringLiteral("B1"));
            l.pickLinkageConstraintTarget(QStringLiteral("G1"));
        },
        "「平行」不支持这两个元件" },
    { "tangent bars", fourBar,
        [](LinkageCommands& l) {
            l.addLinkageConstraint(QStringLiteral("B1"), QStringLiteral("B2"), LinkConstraintKind::tangent);
        },
        "「相切」不支持这两个元件" },
    { "same constraint reversed", fourBar,
        [](LinkageCommands& l) {
            // This call succeeds and prepares the case. The order of the two elements does not
            // matter, so the reversed pair is a duplicate.
            l.addLinkageConstraint(QStringLiteral("B2"), QStringLiteral("B1"), LinkConstraintKind::parallel);
            l.addLinkageConstraint(QStringLiteral("B1"), QStringLiteral("B2"), LinkConstraintKind::parallel);
        },
        "这两个元件已有相同约束" },
    { "angle dimension on a point", fourBar,
        [](LinkageCommands& l) {
            l.setLinkageTool(LinkageTool::dimensionAngle);
            l.pickLinkageDimensionTarget(QStringLiteral("B1"));
            l.pickLinkageDimensionTarget(QStringLiteral("P2"));
        },
        "角度尺寸需要选择两根杆件" },
    { "dimension on a motor", fourBar,
        [](LinkageCommands& l) {
            l.setLinkageTool(LinkageTool::dimensionDistance);
            // A motor has no place of its own to measure from, so the first pick already fails.
            l.pickLinkageDimensionTarget(QStringLiteral("D1"));
        },
        "该对象不能作为尺寸基准" },
    { "dimension on one anchor", fourBar,
        [](LinkageCommands& l) {
            l.addLinkageDimension(QStringLiteral("P1"), QStringLiteral("P1"), LinkDimensionKind::aligned);
        },
        "尺寸需要两个不同的基准" },
    { "angle dimension on points", fourBar,
        [](LinkageCommands& l) {
            // An angle lies between two directions, and a point has none.
            l.addLinkageDimension(QStringLiteral("P1"), QStringLiteral("B1"), LinkDimensionKind::angle);
        },
        "角度尺寸需要两根杆件" },
    { "dimension without anchor", fourBar,
        [](LinkageCommands& l) {
            l.addLinkageDimension(QStringLiteral("P1"), QStringLiteral("D1"), LinkDimensionKind::vertical);
        },
        "尺寸基准无效" },
    { "same dimension reversed", fourBar,
        [](LinkageCommands& l) {
            l.addLinkageDimension(QStringLiteral("P1"), QStringLiteral("P3"), LinkDimensionKind::aligned);
            l.addLinkageDimension(QStringLiteral("P3"), QStringLiteral("P1"), LinkDimensionKind::aligned);
        },
        "这两个元件已有相同尺寸标注" },
    { "unreachable dimension", fourBar,
        [](LinkageCommands& l) {
            l.addLinkageDimension(QStringLiteral("P1"), QStringLiteral("P3"), LinkDimensionKind::aligned);
            // A newly placed dimension is selected, which is how the test gets hold of Q1. If the
            // selection were empty, value(0) would give a default dimension instead of reading out
            // of range.
            LinkDimension q = l.linkageSelectedDimensions().value(0);
            // 1000 is further than the bars between P1 and P3 can reach, so no pose satisfies it.
            q.value = 1000;
            l.updateLinkageDimension(q);
        },
        "尺寸 Q1 无法实现：与现有杆长 / 约束冲突" },
};

TEST_F(LinkageTest, RefusalsOnlyTellWhy)
{
    for (const RefusalCase& row : kRefusals) {
        SCOPED_TRACE(row.name);
        open(row.doc());
        // Everything but the last call prepares the case; the last one refuses: its notification
        // leaves the document and the undo list as the one before it did.
        QList<std::pair<LinkageDocPtr, qsizetype>> seen { { doc(), c->undoStack().size() } };
        // The listener captures seen by reference, and seen dies with this pass of the loop, so
        // the listener has to be removed before then.
        const int id = c->addListener([&] { seen.append({ doc(), c->undoStack().size() }); });
        row.run(lk());
        c->removeListener(id);
        // Guards the access to the second-last entry. A refusal that notified nobody would stop a
        // single-call row here.
        ASSERT_GE(seen.size(), 2);
        EXPECT_EQ(c->status(), QString::fromUtf8(row.status));
        // The documents in the pairs are compared by pointer, so even an equal copy put in place
        // would count as a change.
        EXPECT_EQ(seen.last(), seen[seen.size() - 2]) << "the refusal changed the document or the history";
        EXPECT_FALSE(lk().linkagePendingConstraintTarget());
    }
}

TEST_F(LinkageTest, ConstraintsTakeTheirValuesFromThePresentGeometry)
{
    // Horizontal B1 (0,0)-(10,0), vertical B2 (20,0)-(20,10), B3 at 170°, B4 at -170°.
    const auto dir
        = [](double deg) { return QPointF(std::cos(deg * M_PI / 180), std::sin(deg * M_PI / 180)); };
    // All the points are frame points, so the values are measured from a fixed layout, and
    // constraints that this layout does not meet are still stored.
    const LinkageDocPtr d
        = docOf({ pt("P1", 0, 0, true), pt("P2", 10, 0, true), pt("P3", 20, 0, true), pt("P4", 20, 10, true),
                    pt("P5", 0, 100, true), pt("P6", 10 * dir(170).x(), 100 + 10 * dir(170).y(), true),
                    pt("P7", 10 * dir(-170).x(), 100 + 10 * dir(-170).y(), true) },
            { bar("B1", "P1", "P2"), bar("B2", "P3", "P4"), bar("B3", "P5", "P6"), bar("B4", "P5", "P7") });
    open(d);
    lk().setLinkageTool(LinkageTool::constraintRigid);
    lk().pickLinkageConstraintTarget(QStringLiteral("B1"));
    EXPECT_EQ(c->status(), QStringLiteral("已选 B1，再点第二个元件建立「刚性锁定」"));
    lk().pickLinkageConstraintTarget(QStringLiteral("B2"));
    EXPECT_EQ(c->status(), QStringLiteral("已建立 刚性锁定：B1 ↔ B2"));
    const LinkConstraint rigid = doc()->constraints.last();
    EXPECT_EQ(rigid.id, QStringLiteral("C1"));
    // B1 points along 0° and B2 along 90°. The offset runs from the middle of B1 at (5, 0) to the
    // middle of B2 at (20, 5), which gives (15, 5).
    EXPECT_NEAR(rigid.angle, M_PI / 2, 1e-12);
    EXPECT_NEAR(rigid.offset.x(), 15, 1e-12);
    EXPECT_NEAR(rigid.offset.y(), 5, 1e-12);
    EXPECT_EQ(lk().linkageSelection(), (QStringList { "B1", "B2" }));

    lk().addLinkageConstraint(
        QStringLiteral("B1"), QStringLiteral("B2"), LinkConstraintKind::fixedAngle, 370);
    // An angle that is passed in is stored as given: 370° is not reduced to 10°.
    EXPECT_NEAR(doc()->constraints.last().angle, 370 * M_PI / 180, 1e-12);
    lk().addLinkageConstraint(QStringLiteral("B3"), QStringLiteral("B4"), LinkConstraintKind::fixedAngle);
    // Without an argument the angle is measured. The plain difference from 170° to -170° is -340°,
    // which has to be wrapped to 20°, the short way across 180°.
    EXPECT_NEAR(doc()->constraints.last().angle, 20 * M_PI / 180, 1e-9);

    // The same element twice cancels the pick.
    lk().setLinkageTool(LinkageTool::constraintParallel);
    lk().pickLinkageConstraintTarget(QStringLiteral("B3"));
    lk().pickLinkageConstraintTarget(QStringLiteral("B3"));
    EXPECT_EQ(c->status(), QStringLiteral("已取消约束起点"));
    EXPECT_FALSE(lk().linkagePendingConstraintTarget());

    // Tangent takes a bar and a wheel; a named bar shows its label.
    open(parts());
    // barById points into the shared const document, so the label is set on a copy and handed back
    // through the update command.
    LinkBar b1 = *doc()->barById(QStringLiteral("B1"));
    b1.label = QStringLiteral("曲柄");
    lk().updateLinkageBar(b1);
    lk().setLinkageTool(LinkageTool::constraintTangent);
    lk().pickLinkageConstraintTarget(QStringLiteral("B1"));
    lk().pickLinkageConstraintTarget(QStringLiteral("G1"));
    EXPECT_EQ(c->status(), QStringLiteral("已建立 相切：B1 曲柄 ↔ G1"));

    // Counted once the constraint exists, so the two steps expected below are its update and its
    // deletion.
    const qsizetype undo = c->undoStack().size();
    LinkConstraint changed = doc()->constraints.last();
    changed.enabled = false;
    lk().updateLinkageConstraint(changed);
    EXPECT_EQ(c->status(), QStringLiteral("更新约束 C1"));
    EXPECT_FALSE(doc()->constraints.last().enabled);
    lk().deleteLinkageConstraint(QStringLiteral("C1"));
    EXPECT_EQ(c->status(), QStringLiteral("删除约束 C1"));
    EXPECT_TRUE(doc()->constraints.isEmpty());
    EXPECT_EQ(c->undoStack().size(), undo + 2);
}

TEST_F(LinkageTest, DimensionsMeasureWhenPlacedAndDriveWhenChanged)
{
    // P2 at (30, 40) makes a 3-4-5 triangle with P1: 50 along the line, 30 horizontally.
    const LinkageDocPtr d = docOf({ pt("P1", 0, 0, true), pt("P2", 30, 40), slider("P3", 100, 0, 100) });
    open(d);
    lk().setLinkageTool(LinkageTool::dimensionDistance);
    lk().pickLinkageDimensionTarget(QStringLiteral("P1"));
    lk().pickLinkageDimensionTarget(QStringLiteral("P2"));
    EXPECT_EQ(c->status(), QStringLiteral("已标注 对齐尺寸：P1 ↔ P2"));
    EXPECT_DOUBLE_EQ(doc()->dimensions.last().value, 50);
    EXPECT_EQ(lk().linkageSelection(), (QStringList { "Q1" }));
    lk().addLinkageDimension(QStringLiteral("P1"), QStringLiteral("P2"), LinkDimensionKind::horizontal);
    EXPECT_DOUBLE_EQ(doc()->dimensions.last().value, 30);

    // A rail end is no record of its own. It is addressed by an id made of the slider's id and the
    // end, and the status turns that into readable words.
    const QString rail = QStringLiteral("rail:P3:A");
    lk().setLinkageTool(LinkageTool::dimensionVertical);
    lk().pickLinkageDimensionTarget(rail);
    EXPECT_EQ(c->status(), QStringLiteral("已选 P3 导轨 A，再点第二个元件建立「垂直尺寸」"));
    lk().pickLinkageDimensionTarget(rail);
    EXPECT_EQ(c->status(), QStringLiteral("已取消尺寸起点"));

    // Driving: the free point follows; the labels round as the dimension shows them.
    LinkDimension q = *doc()->dimensionById(QStringLiteral("Q1"));
    // The horizontal dimension of 30 still holds, so P2 must move to a vertical distance of about
    // 119.7 to be 123.4375 away. The status shows one decimal for this value and two for 40.13
    // below.
    q.value = 123.4375;
    lk().updateLinkageDimension(q);
    EXPECT_EQ(c->status(), QStringLiteral("更新尺寸 Q1：123.4 mm"));
    EXPECT_NEAR(QLineF(point("P1").pos(), point("P2").pos()).length(), 123.4375, 0.5);
    q.value = 40.125; // still longer than the horizontal dimension of 30
    lk().updateLinkageDimension(q);
    EXPECT_EQ(c->status(), QStringLiteral("更新尺寸 Q1：40.13 mm"));

    // A disabled dimension is never refused; deleting names the id.
    q.value = 1e6;
    // Only an enabled dimension has to be met by the geometry. Switched off, Q1 can hold a
    // million, far beyond anything the points could satisfy.
    q.enabled = false;
    lk().updateLinkageDimension(q);
    EXPECT_EQ(doc()->dimensionById(QStringLiteral("Q1"))->value, 1e6);
    lk().deleteLinkageDimension(QStringLiteral("Q1"));
    EXPECT_EQ(c->status(), QStringLiteral("删除尺寸 Q1"));
    EXPECT_FALSE(doc()->dimensionById(QStringLiteral("Q1")));
}

TEST_F(LinkageTest, PointAndSliderEdits)
{
    open(parts());
    lk().setLinkageRailLength(QStringLiteral("P5"), 5000);
    EXPECT_EQ(point("P5").slideLength, 4000);
    EXPECT_EQ(c->status(), QStringLiteral("导轨长度：4000"));
    const qsizetype undo = c->undoStack().size();
    // Ends 5 apart are too close and are ignored, without an undo step. At 10 apart they are
    // accepted: the centre is the midpoint (0, 5), the direction 90° and the length 10. Lengths
    // set through the ends may thus fall outside the 20 to 4000 that setLinkageRailLength keeps
    // to.
    lk().setLinkageRailEnds(QStringLiteral("P5"), { 0, 0 }, { 0, 5 });
    EXPECT_EQ(c->undoStack().size(), undo);
    lk().setLinkageRailEnds(QStringLiteral("P5"), { 0, 0 }, { 0, 10 });
    EXPECT_EQ(point("P5").slideOrigin(), QPointF(0, 5));
    EXPECT_EQ(point("P5").slideAngle, 90);
    EXPECT_EQ(point("P5").slideLength, 10);
    lk().setLinkageRailEnds(QStringLiteral("P5"), { 0, 0 }, { 5000, 0 });
    EXPECT_EQ(point("P5").slideLength, 5000) << "ends are not clamped";
    // The status shows whole degrees, so 30.4 reads as 30.
    lk().setLinkageRailAngle(QStringLiteral("P5"), 30.4);
    EXPECT_EQ(c->status(), QStringLiteral("导轨方向：30°"));
    lk().centerLinkageSlider(QStringLiteral("P5"));
    EXPECT_EQ(point("P5").pos(), point("P5").slideOrigin());

    // Kind and frame flag.
    LinkPoint p = point("P3");
    p.x = 30;
    p.y = 40;
    // The rail centre is put at the origin, away from the point at (30, 40). Becoming a slider
    // must bring it to the point, otherwise the point would not lie on its own rail.
    p.slideX = 0;
    p.slideY = 0;
    lk().updateLinkagePoint(p);
    EXPECT_EQ(c->status(), QStringLiteral("修改点"));
    lk().setLinkagePointKind(QStringLiteral("P3"), LinkPointKind::slider);
    EXPECT_EQ(c->status(), QStringLiteral("改为滑块"));
    EXPECT_EQ(point("P3").slideOrigin(), point("P3").pos());
    // A slider is not a frame point, so the change clears the flag. Changing back to a pivot does
    // not restore it; that takes a separate setLinkageAnchor call.
    lk().setLinkagePointKind(QStringLiteral("P1"), LinkPointKind::slider);
    EXPECT_FALSE(point("P1").anchor);
    lk().setLinkagePointKind(QStringLiteral("P1"), LinkPointKind::pivot);
    EXPECT_EQ(c->status(), QStringLiteral("改为铰接点"));
    EXPECT_FALSE(point("P1").anchor);
    lk().setLinkageAnchor(QStringLiteral("P1"), true);
    EXPECT_EQ(c->status(), QStringLiteral("设为机架点"));
    lk().setLinkageTrace(QStringLiteral("P1"), false);
    EXPECT_EQ(c->status(), QStringLiteral("隐藏 P1 运动轨迹"));
}

TEST_F(LinkageTest, BarLengthsAndJoints)
{
    open(fourBar());
    lk().setLinkageBarLength(QStringLiteral("B1"), 45.678, true);
    EXPECT_EQ(c->status(), QStringLiteral("杆件长度：45.68 mm（定长）"));
    EXPECT_NEAR(QLineF(point("P1").pos(), point("P2").pos()).length(), 45.678, 0.5);
    // The stored length is raised to the minimum of 2, while the status repeats the typed value of
    // 1.00.
    lk().setLinkageBarLength(QStringLiteral("B1"), 1, false);
    EXPECT_EQ(doc()->barById(QStringLiteral("B1"))->length, 2);
    EXPECT_EQ(c->status(), QStringLiteral("杆件长度：1.00 mm（可变长度）"));
    lk().setLinkageBarLengthLocked(QStringLiteral("B1"), true);
    EXPECT_EQ(c->status(), QStringLiteral("B1：定长"));

    // At a frame point without a wheel the base is 0: the bar's own direction is stored.
    lk().setLinkageBarJoint(QStringLiteral("B1"), true, LinkBarJoint::rigid);
    EXPECT_EQ(c->status(), QStringLiteral("P1：刚性连接"));
    const LinkBar b1 = *doc()->barById(QStringLiteral("B1"));
    // Only the end at P1 becomes rigid; the far end keeps its hinge.
    EXPECT_EQ(b1.aJoint, LinkBarJoint::rigid);
    EXPECT_EQ(b1.bJoint, LinkBarJoint::revolute);
    EXPECT_NEAR(b1.rigidAngle, doc()->barAngle(QStringLiteral("B1")), 0.05);

    // At a hinge of two bars the second stores its angle against the first.
    lk().setLinkageBarJoint(QStringLiteral("B3"), true, LinkBarJoint::ball);
    EXPECT_EQ(c->status(), QStringLiteral("P3：球头"));
    // Opened again so that the ball joint set above has no influence on the angle.
    open(fourBar());
    // B2 ends at P3, so seen from there it points along its own angle plus half a turn. B3's angle
    // is taken relative to that direction and wrapped, because a difference of full turns means
    // the same pose. It is computed before the call, from the pose that the call starts with.
    const double relative = linkageWrapAngle(
        doc()->barAngle(QStringLiteral("B3")) - (doc()->barAngle(QStringLiteral("B2")) + M_PI));
    lk().setLinkageBarJoint(QStringLiteral("B3"), true, LinkBarJoint::rigid);
    EXPECT_NEAR(doc()->barById(QStringLiteral("B3"))->rigidAngle, relative, 1e-9);
}

TEST_F(LinkageTest, RigidJointsAtAPointLockEveryBar)
{
    LinkageDoc d = *joints();
    // B4 runs from G to F, so F is its second end, while B1 and B3 have F as their first. The lock
    // must go to whichever end lies at F and leave the other end hinged.
    d.bars.append(bar("B4", "G", "F"));
    open(std::make_shared<const LinkageDoc>(d));
    lk().setLinkagePointRigid(QStringLiteral("F"), true);
    EXPECT_EQ(c->status(), QStringLiteral("F 刚性连接（锁定 3 根杆件）"));
    EXPECT_EQ(doc()->barById(QStringLiteral("B1"))->aJoint, LinkBarJoint::rigid);
    EXPECT_EQ(doc()->barById(QStringLiteral("B4"))->bJoint, LinkBarJoint::rigid);
    EXPECT_EQ(doc()->barById(QStringLiteral("B4"))->aJoint, LinkBarJoint::revolute);
    lk().setLinkagePointRigid(QStringLiteral("F"), false);
    EXPECT_EQ(c->status(), QStringLiteral("F 恢复铰接"));
    EXPECT_EQ(doc()->barById(QStringLiteral("B1"))->aJoint, LinkBarJoint::revolute);
}

TEST_F(LinkageTest, MergingSelectedPointsRedirectsEveryReferenceAndDropsCollapsedBars)
{
    open(joints());
    // F stands in the middle of the selection and still survives: a frame point is kept in
    // preference to hinges, so the fixed place at (0, 0) does not move.
    lk().selectLinkageIds({ "H1", "F", "H2" });
    lk().mergeLinkagePoints();
    EXPECT_EQ(c->status(), QStringLiteral("重合：已合并 3 个铰链"));
    EXPECT_EQ(lk().linkageSelection(), (QStringList { "F" }));
    const LinkageDoc& m = *doc();
    EXPECT_FALSE(m.pointById(QStringLiteral("H1")) || m.pointById(QStringLiteral("H2")));
    EXPECT_EQ(point("F").pos(), QPointF(0, 0));
    // B1 and B2 joined merged points: a bar from a point to itself is gone, with nothing left
    // naming a merged point.
    QStringList bars;
    for (const LinkBar& b : m.bars)
        bars.append(b.id);
    EXPECT_EQ(bars, (QStringList { "B3" }));
    // S1 ran between two merged points. Unlike a collapsed bar it stays, now naming F.
    EXPECT_EQ(m.springs[0].a, QStringLiteral("F"));
    EXPECT_EQ(m.motors[0].target, QStringLiteral("F"));
    EXPECT_EQ(m.dimensions[0].b, QStringLiteral("F"));
    // The hidden state and the trail of H2 pass to F. Entries left under the old id would keep
    // that id from being given out again.
    EXPECT_EQ(m.hiddenIds.values(), (QStringList { "F" }));
    EXPECT_EQ(m.trails.pointIds(), (QStringList { "F" }));

    // Stepping the merged mechanism works.
    lk().stepLinkage();
    EXPECT_FALSE(lk().linkageFailure());

    // Merging a point into a slider keeps the slider's id.
    open(parts());
    lk().mergeLinkagePointTo(QStringLiteral("P3"), QStringLiteral("P5"));
    EXPECT_EQ(c->status(), QStringLiteral("P3 已连接到 P5"));
    EXPECT_EQ(lk().linkageSelection(), (QStringList { "P5" }));
    // B1 ended at P3 and must now end at the slider.
    EXPECT_EQ(doc()->barById(QStringLiteral("B1"))->b, QStringLiteral("P5"));
}

TEST_F(LinkageTest, HidingMotorsAndDeleting)
{
    open(fourBar());
    lk().selectLinkageIds({ "B2", "P3" });
    lk().toggleLinkageVisibility(QStringLiteral("B2"));
    EXPECT_EQ(c->status(), QStringLiteral("隐藏 B2"));
    // Only the object being hidden leaves the selection; P3 stays selected.
    EXPECT_EQ(lk().linkageSelection(), (QStringList { "P3" }));
    lk().toggleLinkageVisibility(QStringLiteral("B2"));
    EXPECT_EQ(c->status(), QStringLiteral("显示 B2"));
    EXPECT_TRUE(doc()->hiddenIds.isEmpty());

    // A changed drive returns the mechanism to its home pose, unless it runs.
    lk().stepLinkage(500);
    // The step of 500 ms has moved the crank away from home, so the return to time 0 and to P2 at
    // (0, 40) can be told from doing nothing.
    LinkMotor m = doc()->motors[0];
    m.speed = 90;
    lk().updateLinkageMotor(m);
    EXPECT_EQ(c->status(), QStringLiteral("更新驱动"));
    EXPECT_EQ(doc()->timeMs, 0);
    EXPECT_NEAR(QLineF(point("P2").pos(), QPointF(0, 40)).length(), 0, 0.01);
    lk().setLinkageRunning(true);
    // The previous update set the time back to 0, so the linkage is stepped again before checking
    // that an update during a run keeps the time.
    lk().stepLinkage(500);
    m.speed = 30;
    lk().updateLinkageMotor(m);
    EXPECT_GT(doc()->timeMs, 0);

    // The spec names no target, so D1 stays on B1. The amplitude of 30 makes the drive oscillate,
    // and the label is used as the status.
    lk().applyLinkageMotionSpec(QStringLiteral("D1"),
        { .kind = LinkMotorKind::rotary, .amplitude = 30, .label = QStringLiteral("摆动") });
    EXPECT_EQ(c->status(), QStringLiteral("摆动"));
    EXPECT_TRUE(doc()->motors[0].oscillate);
    EXPECT_EQ(doc()->motors[0].target, QStringLiteral("B1"));

    lk().setLinkageTool(LinkageTool::bar);
    // The pick starts at P1, which is not the point deleted next. Deleting cancels it anyway,
    // whereas pending spring and damper picks survive a deletion.
    lk().linkageBarPick(QStringLiteral("P1"));
    lk().deleteLinkageObject(QStringLiteral("P2"));
    EXPECT_EQ(c->status(), QStringLiteral("删除 P2"));
    // P2 carries both B1 and B2, so they go with it, and D1 goes because its target B1 no longer
    // exists.
    EXPECT_FALSE(doc()->barById(QStringLiteral("B1")) || doc()->barById(QStringLiteral("B2")));
    EXPECT_TRUE(doc()->motors.isEmpty());
    EXPECT_FALSE(lk().linkagePendingBarStart());
}

// ---- Typed values and the designed mechanism

// Numbers the document cannot hold and edits the bars cannot follow are refused with a status;
// no edit, and no run started after it, changes the length of a bar nobody edited.
TEST_F(LinkageTest, TypedValuesNeverRedesignTheMechanism)
{
    lk().newLinkageProject();
    lk().insertLinkageTemplate(LinkageTemplate::fourBar); // crank B1 P1-P2, coupler B2, rocker B3
    // Every row starts from this document, and its bars are the reference for all lengths checked
    // after the run.
    const LinkageDocPtr designed = doc();
    const QString coordinate = QStringLiteral("坐标超出范围：允许 -100000 到 100000");
    const QString length = QStringLiteral("长度超出范围：允许大于 0、不超过 100000");
    const auto setX = [this](double x) {
        lk().updateLinkagePoint(doc()->pointById(QStringLiteral("P3"))->copyWith({ .x = x }));
    };
    // Imitates a mouse drag: 20 even moves, each previewed, then one commit with the document from
    // before the drag. The start position is copied first, because the previews move P3 and the
    // path must not depend on where it ends up in between.
    const auto drag = [this](QPointF to) {
        const LinkageDocPtr before = doc();
        const QPointF from = before->pointById(QStringLiteral("P3"))->pos();
        for (int i = 1; i <= 20; ++i)
            lk().previewLinkagePoint(QStringLiteral("P3"), from + (to - from) * i / 20);
        lk().commitLinkageEdit(before, doc(), QStringLiteral("拖动机构对象"), true);
    };
    struct Row {
        const char* input;
        std::function<void()> edit;
        QString status;
        bool refused;
    };
    // A NaN is neither below a lower bound nor above an upper one, so it needs a check that two
    // such comparisons do not give. Being in range is not enough either: 5000 is a valid
    // coordinate, but the bars pull P3 back, and a coupler of 5 is a valid length with which the
    // loop cannot close. The far drag is accepted as a gesture, yet it must not stretch a bar.
    const Row rows[] = {
        { "P3 x = 1e10", [&] { setX(1e10); }, coordinate, true },
        { "P3 x = 1e308", [&] { setX(1e308); }, coordinate, true },
        { "P3 x = NaN", [&] { setX(qQNaN()); }, coordinate, true },
        { "P3 x = 5000 (settles back)", [&] { setX(5000); }, QStringLiteral("修改点"), false },
        { "coupler = -50", [&] { lk().setLinkageBarLength(QStringLiteral("B2"), -50); }, length, true },
        { "crank = 0", [&] { lk().setLinkageBarLength(QStringLiteral("B1"), 0); }, length, true },
        { "crank = NaN", [&] { lk().setLinkageBarLength(QStringLiteral("B1"), qQNaN()); }, length, true },
        { "crank = 1e10", [&] { lk().setLinkageBarLength(QStringLiteral("B1"), 1e10); }, length, true },
        { "coupler = 5 (cannot close)", [&] { lk().setLinkageBarLength(QStringLiteral("B2"), 5); },
            QStringLiteral("杆件 B2 长度 无法实现：与现有杆长 / 约束冲突"), true },
        { "P3 dragged far out",
            [&] {
                drag({ 1e10, 0 });
            },
            QStringLiteral("拖动机构对象"), false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.input);
        open(designed);
        row.edit();
        EXPECT_EQ(c->status(), row.status);
        if (row.refused) {
            EXPECT_EQ(doc(), designed) << "nothing changes";
            EXPECT_FALSE(c->canUndo());
        }
        // The linkage is run after refused edits too, since a length damaged by the edit might
        // show only once the solver moves the bars.
        lk().setLinkageRunning(true);
        for (int i = 0; i < 5; ++i)
            lk().stepLinkage();
        EXPECT_FALSE(lk().linkageFailure());
        for (const LinkBar& bar : designed->bars) {
            // The stored length must match the design almost exactly, while the distance between
            // the solved end points gets more room.
            EXPECT_NEAR(doc()->barById(bar.id)->length, bar.length, 1e-6) << bar.id.toStdString();
            EXPECT_NEAR(doc()->barGeometricLength(bar.id), bar.length, 0.5) << bar.id.toStdString();
        }
        // Stopped so that the next row opens its document at rest.
        lk().setLinkageRunning(false);
    }
}

// The rail and bar values are judged before anything moves, each with the range it allows.
TEST_F(LinkageTest, TypedLengthsAndRailsAreCheckedBeforeAnythingMoves)
{
    open(parts());
    struct Row {
        const char* input;
        std::function<void(LinkageCommands&)> edit;
        const char* status;
    };
    // An infinite rail length is refused, whereas the finite 5000 in PointAndSliderEdits is cut to
    // 4000. The row with the NaN centre reads P5 when it runs, from the document that the loop has
    // just opened.
    const Row rows[] = {
        { "rail angle 1e9", [](LinkageCommands& l) { l.setLinkageRailAngle(QStringLiteral("P5"), 1e9); },
            "角度超出范围：允许 -360° 到 360°" },
        { "rail length inf", [](LinkageCommands& l) { l.setLinkageRailLength(QStringLiteral("P5"), qInf()); },
            "导轨长度超出范围：允许 20 到 4000" },
        { "rail end 1e12",
            [](LinkageCommands& l) {
                l.setLinkageRailEnds(QStringLiteral("P5"), { 1e12, 0 }, { 0, 0 });
            },
            "坐标超出范围：允许 -100000 到 100000" },
        { "rail centre NaN",
            [this](LinkageCommands& l) { l.updateLinkagePoint(point("P5").copyWith({ .slideX = qQNaN() })); },
            "坐标超出范围：允许 -100000 到 100000" },
        { "bar -0.001", [](LinkageCommands& l) { l.setLinkageBarLength(QStringLiteral("B1"), -0.001); },
            "长度超出范围：允许大于 0、不超过 100000" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.input);
        open(parts());
        const LinkageDocPtr before = doc();
        row.edit(lk());
        EXPECT_EQ(c->status(), QString::fromUtf8(row.status));
        EXPECT_EQ(doc(), before);
        // Exactly one notification, the one that carries the reason for the refusal.
        EXPECT_EQ(notifications, 1);
        EXPECT_FALSE(c->canUndo());
    }
    // In range: a bar of 1 is still made 2 long, as before.
    lk().setLinkageBarLength(QStringLiteral("B1"), 1);
    EXPECT_NEAR(doc()->barById(QStringLiteral("B1"))->length, 2, 1e-9);
}

} // namespace
} // namespace kvq::testing
