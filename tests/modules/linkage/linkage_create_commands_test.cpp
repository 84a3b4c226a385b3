/*
 * Checks what the linkage commands that add things leave behind: the new record with its defaults,
 * its id, the selection, the status text and the number of undo steps. Single creations are rows
 * of kCreations; one test opens a new document for each row, runs the row's lambda and compares
 * the results, so a further tool is covered by adding a row. The other tests follow what one row
 * cannot show: two-click picks, the choice of free ids, motors moved to a neighbour, replaced
 * couplings and inserted templates. Where notifications are counted after several calls, the
 * counter is set to 0 right before the call in question.
 */
#include "linkage_command_fixture.h"

#include <QLineF>
#include <cmath>
#include <functional>

namespace kvq::testing {
namespace {

using namespace docs;

// Colour expected on points, sliders, gears, bars and reference lines. The cam, eccentric, spring
// and damper rows expect literal colours of their own, so changing this constant does not touch
// them.
constexpr Argb kDrawColor = 0xff4cc9f0;

// One creation and its expected outcome. An empty selection does not mean that nothing is
// selected: the test selects B1 before the call, and an empty list here says that B1 must still be
// selected afterwards.
struct CreateCase {
    const char* name;
    std::function<void(LinkageCommands&)> run;
    QStringList selection;
    const char* status;
    std::function<void(const LinkageDoc&)> check;
};

const CreateCase kCreations[] = {
    { "hinge point",
        [](LinkageCommands& l) {
            // With a grid of 10, 14.9 is 1.49 steps and goes to 10, while -15 is exactly 1.5 steps
            // and goes to -20: a tie is rounded away from zero here.
            l.addLinkagePoint({ 14.9, -15 });
        },
        { "P4" }, "添加铰接点",
        [](const LinkageDoc& d) {
            const LinkPoint& p = d.points.last();
            EXPECT_EQ(p.id, QStringLiteral("P4")) << "the smallest free number";
            EXPECT_EQ(p.pos(), QPointF(10, -20)) << "snapped to the grid of 10";
            EXPECT_FALSE(p.anchor);
            EXPECT_EQ(p.kind, LinkPointKind::pivot);
            EXPECT_EQ(p.slideLength, 320);
            EXPECT_EQ(p.color, kDrawColor);
        } },
    { "frame point",
        [](LinkageCommands& l) {
            l.addLinkagePoint({ 0, 0 }, true);
        },
        { "P4" }, "添加机架点", [](const LinkageDoc& d) { EXPECT_TRUE(d.points.last().anchor); } },
    { "slider",
        [](LinkageCommands& l) {
            // The length of 5000 is cut to 4000, and the status reports the length after the cut.
            // Snapping would have moved the rail centre from (33, 44) to (30, 40).
            l.addLinkageSliderAt({ 33, 44 }, 30, 5000);
        },
        { "P4" }, "添加滑块（30° · 长 4000）：拖动滑块或用杆件连接铰点",
        [](const LinkageDoc& d) {
            const LinkPoint& p = *d.pointById(QStringLiteral("P4"));
            EXPECT_EQ(p.kind, LinkPointKind::slider);
            EXPECT_EQ(p.slideOrigin(), QPointF(33, 44)) << "the rail centre is not snapped";
            EXPECT_EQ(p.slideAngle, 30);
            EXPECT_EQ(p.slideLength, 4000);
            EXPECT_EQ(p.color, kDrawColor);
        } },
    { "gear",
        [](LinkageCommands& l) {
            // The centre snaps to (100, 100) and becomes a new frame point P4, which the gear
            // refers to by id. The radius of 500 is cut to 400.
            l.addLinkageGearAt({ 104, 96 }, LinkGearKind::gear, std::nullopt, 500);
        },
        { "G3" }, "添加齿轮",
        [](const LinkageDoc& d) {
            const LinkGear& g = d.gears.last();
            EXPECT_EQ(g.center, QStringLiteral("P4"));
            EXPECT_EQ(d.pointById(QStringLiteral("P4"))->pos(), QPointF(100, 100));
            EXPECT_TRUE(d.pointById(QStringLiteral("P4"))->anchor);
            EXPECT_EQ(g.radius, 400);
            EXPECT_EQ(g.teeth, 156);
            EXPECT_EQ(g.color, kDrawColor);
            EXPECT_EQ(g.pressureAngle, 20);
            EXPECT_EQ(g.coneAngle, 45);
        } },
    { "small gear",
        [](LinkageCommands& l) {
            l.addLinkageGearAt({ 0, 0 }, LinkGearKind::friction, std::nullopt, 10);
        },
        { "G3" }, "添加摩擦轮", [](const LinkageDoc& d) { EXPECT_EQ(d.gears.last().teeth, 8); } },
    { "gear meshed on placing",
        [](LinkageCommands& l) {
            // Naming G2 as the partner adds the wheel and its mesh in one undo step. The existing
            // wheel comes first in the mesh, and the sprocket kind alone decides that the mesh is
            // a chain.
            l.addLinkageGearAt({ 120, 0 }, LinkGearKind::sprocket, QStringLiteral("G2"), 30);
        },
        { "G3" }, "添加链轮并自动啮合",
        [](const LinkageDoc& d) {
            ASSERT_EQ(d.meshes.size(), 1);
            EXPECT_EQ(d.meshes[0].a, QStringLiteral("G2"));
            EXPECT_EQ(d.meshes[0].b, QStringLiteral("G3"));
            EXPECT_EQ(d.meshes[0].kind, LinkMeshKind::chain);
        } },
    { "cam",
        [](LinkageCommands& l) {
            // Both sizes are out of range: 1 is raised to 2 and 3000 is lowered to 2000. P3
            // becomes the follower, while the cam's own centre is the new point P4.
            l.addLinkageCamAt({ 0, -100 }, QStringLiteral("P3"), 1, 3000);
        },
        { "C1" }, "添加凸轮并吸附从动件",
        [](const LinkageDoc& d) {
            const LinkCam& cam = d.cams.last();
            EXPECT_EQ(cam.center, QStringLiteral("P4"));
            EXPECT_EQ(cam.rx, 2);
            EXPECT_EQ(cam.ry, 2000);
            EXPECT_EQ(cam.lobes, 2);
            EXPECT_EQ(cam.follower, QStringLiteral("P3"));
            EXPECT_EQ(cam.color, 0xfff472b6u);
        } },
    { "eccentric",
        [](LinkageCommands& l) {
            l.addLinkageEccentricAt({ 0, -100 });
        },
        { "E1" }, "添加偏心轮",
        [](const LinkageDoc& d) {
            const LinkEccentric& e = d.eccentrics.last();
            EXPECT_EQ(e.pivot, QStringLiteral("P4"));
            EXPECT_EQ(e.radius, 40);
            EXPECT_EQ(e.eccentricity, 12);
            EXPECT_EQ(e.color, 0xff94a3b8u);
        } },
    { "bevel pair",
        [](LinkageCommands& l) {
            // The default spec gives 20 and 30 teeth at module 3, hence radii 3 × 20 / 2 = 30 and
            // 3 × 30 / 2 = 45. The cone angles are atan(20 / 30) = 33.69° and the rest of the 90°
            // shaft angle, 56.31°. The point (2, -3) snaps to the origin, and each wheel centre
            // stands off from it by the other wheel's radius: (45, 0) and (0, 30).
            l.addLinkageBevelPairAt({ 2, -3 }, LinkBevelPairSpec {});
        },
        { "G3", "G4" }, "伞齿轮副：Z20/Z30  m3.00  Σ90°  δ1 33.7°",
        [](const LinkageDoc& d) {
            const LinkGear& g1 = *d.gearById(QStringLiteral("G3"));
            const LinkGear& g2 = *d.gearById(QStringLiteral("G4"));
            EXPECT_EQ(g1.center, QStringLiteral("P4"));
            // The second centre is P6 because P5 is already taken in parts().
            EXPECT_EQ(g2.center, QStringLiteral("P6"));
            EXPECT_NEAR(QLineF(d.pointById(g1.center)->pos(), QPointF(45, 0)).length(), 0, 1e-9);
            EXPECT_NEAR(QLineF(d.pointById(g2.center)->pos(), QPointF(0, 30)).length(), 0, 1e-9);
            EXPECT_NEAR(g1.coneAngle, 33.69, 0.005);
            EXPECT_NEAR(g2.coneAngle, 56.31, 0.005);
            EXPECT_EQ(g1.radius, 30);
            EXPECT_EQ(g2.radius, 45);
            EXPECT_EQ(g2.axisAngle, 90);
            // Mating spiral bevel wheels need opposite hands; which of the two is left-handed is
            // left open here.
            EXPECT_NE(g1.leftHand, g2.leftHand);
            EXPECT_EQ(g1.kind, LinkGearKind::bevel);
            ASSERT_EQ(d.meshes.size(), 1);
            EXPECT_EQ(d.meshes[0].kind, LinkMeshKind::bevel);
        } },
    { "external mesh",
        [](LinkageCommands& l) { l.addLinkageMesh(QStringLiteral("G1"), QStringLiteral("G2")); }, {},
        "添加外啮合",
        [](const LinkageDoc& d) {
            EXPECT_EQ(d.meshes.last().id, QStringLiteral("M1"));
            // With radii 20 and 40 the ratio is 0.5, and the wheels stand at 0.3 and 0.1.
            // Externally meshed wheels turn in opposite directions, so the terms add up: 0.25 /
            // 1.5, about 0.1667.
            EXPECT_NEAR(d.meshes.last().phase, (0.1 + 0.5 * 0.3) / 1.5, 1e-12);
        } },
    { "internal mesh",
        [](LinkageCommands& l) {
            // Wheels in an internal mesh turn the same way, so the ratio enters with a minus: (0.1
            // - 0.15) / (1 - 0.5) = -0.1.
            l.addLinkageMesh(QStringLiteral("G1"), QStringLiteral("G2"), LinkMeshKind::internal);
        },
        {}, "添加内啮合", [](const LinkageDoc& d) { EXPECT_NEAR(d.meshes.last().phase, -0.1, 1e-12); } },
    { "curve motor",
        [](LinkageCommands& l) {
            // The spec gives a curve and an amplitude but does not set oscillate; the motor must
            // come out oscillating all the same.
            l.addLinkageMotorWithSpec(
                QStringLiteral("G1"), { .curve = LinkMotorCurve::sine(), .amplitude = 45 });
        },
        { "D1" }, "添加曲线驱动",
        [](const LinkageDoc& d) {
            const LinkMotor& m = d.motors.last();
            EXPECT_TRUE(m.oscillate);
            EXPECT_EQ(m.amplitude, 45);
            EXPECT_TRUE(m.curve);
        } },
    { "bar",
        [](LinkageCommands& l) {
            // The first pick only remembers P2 and the second adds the bar, so two calls make one
            // undo step. The length is the distance from (60, 0) to (0, 50), about 78.1.
            l.linkageBarPick(QStringLiteral("P2"));
            l.linkageBarPick(QStringLiteral("P3"));
        },
        { "B2" }, "添加杆件",
        [](const LinkageDoc& d) {
            const LinkBar& b = d.bars.last();
            EXPECT_EQ(b.a, QStringLiteral("P2"));
            EXPECT_EQ(b.b, QStringLiteral("P3"));
            EXPECT_DOUBLE_EQ(b.length, QLineF(60, 0, 0, 50).length());
            EXPECT_TRUE(b.lengthLocked);
            EXPECT_EQ(b.width, 9);
            EXPECT_EQ(b.color, kDrawColor);
        } },
    { "spring",
        [](LinkageCommands& l) {
            // The rest length is the distance at the moment of creation, so the new spring starts
            // without load.
            l.linkageSpringPick(QStringLiteral("P2"));
            l.linkageSpringPick(QStringLiteral("P3"));
        },
        { "S1" }, "添加弹簧（k 10.0 N/mm）",
        [](const LinkageDoc& d) {
            EXPECT_DOUBLE_EQ(d.springs.last().restLength, QLineF(60, 0, 0, 50).length());
            EXPECT_EQ(d.springs.last().color, 0xff34d399u);
        } },
    { "damper",
        [](LinkageCommands& l) {
            l.linkageDamperPick(QStringLiteral("P2"));
            l.linkageDamperPick(QStringLiteral("P3"));
        },
        { "K1" }, "添加阻尼器（c 0.50）",
        [](const LinkageDoc& d) {
            EXPECT_EQ(d.dampers.last().coefficient, 0.5);
            EXPECT_EQ(d.dampers.last().color, 0xffa78bfau);
        } },
    { "reference line",
        [](LinkageCommands& l) {
            // Each end snaps separately, to (0, 0) and (10, 0), which leaves a line long enough to
            // be kept.
            l.linkageLinePick({ 1, 1 });
            l.linkageLinePick({ 14.9, 1 });
        },
        {}, "添加参考线",
        [](const LinkageDoc& d) {
            const LinkLine& line = d.lines.last();
            EXPECT_EQ(line.id, QStringLiteral("L1"));
            EXPECT_EQ(line.a, QPointF(0, 0));
            EXPECT_EQ(line.b, QPointF(10, 0));
            EXPECT_TRUE(line.dashed);
            EXPECT_EQ(line.color, kDrawColor);
        } },
};

TEST_F(LinkageTest, EveryToolCreatesItsRecordWithItsDefaultsAndOneUndoStep)
{
    for (const CreateCase& row : kCreations) {
        SCOPED_TRACE(row.name);
        // A new document per row keeps the ids predictable: a point left by an earlier row would
        // push the next one past P4.
        open(parts());
        lk().selectLinkage(QStringLiteral("B1"));
        // Counted after the selection call, so that only the creation itself enters the
        // comparison.
        const qsizetype undo = c->undoStack().size();
        row.run(lk());
        EXPECT_EQ(c->undoStack().size(), undo + 1);
        EXPECT_EQ(c->status(), QString::fromUtf8(row.status));
        EXPECT_EQ(lk().linkageSelection(), row.selection.isEmpty() ? QStringList { "B1" } : row.selection);
        row.check(*doc());
    }
}

// A first pick sets the status, the selection and the pending start, but nothing that could be
// undone. A second pick either completes the gesture or ends it, and the pending start must be
// gone in both cases, otherwise the next click would join a point from an abandoned gesture.
TEST_F(LinkageTest, TwoClickPicksPromptRefuseAndForget)
{
    open(parts());
    lk().linkageBarPick(QStringLiteral("P2"));
    EXPECT_EQ(c->status(), QStringLiteral("画杆件：再点第二个点（空白处会自动创建铰接点）"));
    EXPECT_EQ(lk().linkagePendingBarStart(), QStringLiteral("P2"));
    EXPECT_EQ(lk().linkageSelection(), (QStringList { "P2" }));
    EXPECT_FALSE(c->canUndo());

    lk().linkageBarPick(QStringLiteral("P2"));
    EXPECT_EQ(c->status(), QStringLiteral("杆件需要两个不同的点"));
    EXPECT_FALSE(lk().linkagePendingBarStart());
    lk().linkageBarPick(QStringLiteral("P3"));
    // B1 already joins P1 and P3; picking them in the opposite order must still find it.
    lk().linkageBarPick(QStringLiteral("P1"));
    EXPECT_EQ(c->status(), QStringLiteral("这两点之间已有杆件"));
    EXPECT_FALSE(c->canUndo());

    // A point removed between the two picks ends the gesture silently.
    lk().linkageSpringPick(QStringLiteral("P3"));
    // Spring and damper picks are held separately, so starting a damper does not end the spring
    // begun at P3.
    lk().linkageDamperPick(QStringLiteral("P3"));
    EXPECT_EQ(c->status(), QStringLiteral("阻尼器：再点第二个铰点"));
    lk().deleteLinkageObject(QStringLiteral("P9"));
    EXPECT_TRUE(lk().linkagePendingSpringStart() && lk().linkagePendingDamperStart())
        << "deleting keeps the spring and damper picks";
    lk().deleteLinkageObject(QStringLiteral("P3"));
    // Reset after the deletion, so that the count covers only the second spring pick.
    notifications = 0;
    lk().linkageSpringPick(QStringLiteral("P2"));
    EXPECT_EQ(notifications, 0);
    EXPECT_FALSE(lk().linkagePendingSpringStart());

    // A reference line shorter than 4 units is dropped without a word.
    lk().linkageLinePick({ 0, 0 });
    EXPECT_EQ(c->status(), QStringLiteral("参考线：再点终点"));
    const qsizetype undo = c->undoStack().size();
    notifications = 0;
    // (1, 3) is about 3.16 units from the start, and on the grid of 10 it would fall on the start
    // itself, so the line is too short either way.
    lk().linkageLinePick({ 1, 3 });
    EXPECT_EQ(notifications, 0);
    EXPECT_FALSE(lk().linkagePendingLineStart());
    EXPECT_EQ(c->undoStack().size(), undo);
}

TEST_F(LinkageTest, NewIdsTakeTheSmallestFreeNumberAndSkipWhatIsStillNamed)
{
    LinkageDoc d = *docOf({ test::pt("P1", 0, 0), test::pt("P2", 50, 0), test::pt("P4", 0, 50) });
    // Cams and constraints share the letter C. An id has to be unique across both lists, so this
    // constraint pushes the first cam to C2.
    d.constraints.append({ .id = QStringLiteral("C1") });
    open(std::make_shared<const LinkageDoc>(d));
    lk().addLinkagePoint({ 100, 100 });
    EXPECT_EQ(doc()->points.last().id, QStringLiteral("P3"));
    EXPECT_EQ(lk().addLinkageCamAt({ 200, 0 }, std::nullopt, 30, 20)->id, QStringLiteral("C2"));

    // With the grid at 1 nothing snaps; the point's creation captures the home.
    LinkageDoc fine = *doc();
    fine.gridSize = 1;
    open(std::make_shared<const LinkageDoc>(fine));
    lk().addLinkagePoint({ 14.9, -15 });
    EXPECT_EQ(doc()->points.last().pos(), QPointF(14.9, -15));
    EXPECT_EQ(lk().linkageHome().value(doc()->points.last().id), QPointF(14.9, -15));
}

TEST_F(LinkageTest, MotorsGoWhereTheyCanTurn)
{
    using namespace kvq::test;
    // target is the id handed to the call, drives the id the motor must end up on. They differ
    // where the call moves the motor to a neighbouring bar.
    struct Row {
        const char* target;
        const char* drives; // nullptr: refused
        LinkMotorKind kind;
        const char* status;
    };
    // Frame P1 with bars B1 (to hinge P3) and B2 (to hinge P6); hinge P7 joined only to hinge P6.
    const LinkageDocPtr d = docOf({ pt("P1", 0, 0, true), pt("P3", 0, 50), pt("P6", 50, 0), pt("P7", 90, 0),
                                      pt("P9", 300, 300, true), slider("P5", 0, 200) },
        { bar("B1", "P1", "P3"), bar("B2", "P1", "P6"), bar("B3", "P6", "P7") }, { gear("G1", "P9", 20) });
    LinkageDoc withLine = *d;
    withLine.lines.append({ .id = QStringLiteral("L1") });
    // A slider gets a linear motor. Frame point P1 cannot turn, so its first bar B1 takes the
    // motor; P9 holds only a gear and no bar, so it is refused. Hinge P6 has two bars and gets B2,
    // the one that reaches the frame, not B3. P7 and B3 touch no frame point: the motor is still
    // added where asked, and only the status warns.
    const Row rows[] = {
        { "P5", "P5", LinkMotorKind::linear, "添加直线驱动" },
        { "P1", "B1", LinkMotorKind::rotary, "机架点不能直接旋转，已改为驱动相邻杆件 B1" },
        { "P9", nullptr, LinkMotorKind::rotary, "P9 是机架点且没有相邻杆件：无法添加旋转驱动" },
        { "P6", "B2", LinkMotorKind::rotary, "已改为驱动相邻杆件 B2（绕机架旋转）" },
        { "P7", "P7", LinkMotorKind::rotary, "P7 没有直接连接的机架：旋转驱动可能无效，请先设机架" },
        { "B3", "B3", LinkMotorKind::rotary, "杆件两端均未固定：播放时将绕 A 端旋转，建议先把一端设为机架" },
        { "B1", "B1", LinkMotorKind::rotary, "添加旋转驱动" },
        { "G1", "G1", LinkMotorKind::rotary, "添加旋转驱动" },
        { "L1", nullptr, LinkMotorKind::rotary, "该对象不支持添加驱动" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.target);
        open(std::make_shared<const LinkageDoc>(withLine));
        lk().addLinkageMotor(QString::fromLatin1(row.target));
        EXPECT_EQ(c->status(), QString::fromUtf8(row.status));
        // A refusal notifies once too, since its status has to reach the listeners. The check
        // relies on open() leaving the counter at 0.
        EXPECT_EQ(notifications, 1);
        if (!row.drives) {
            EXPECT_TRUE(doc()->motors.isEmpty());
            EXPECT_FALSE(c->canUndo());
            continue;
        }
        ASSERT_EQ(doc()->motors.size(), 1);
        const LinkMotor& m = doc()->motors[0];
        EXPECT_EQ(m.id, QStringLiteral("D1"));
        EXPECT_EQ(m.target, QString::fromLatin1(row.drives));
        EXPECT_EQ(m.kind, row.kind);
        EXPECT_EQ(m.speed, 60);
        EXPECT_FALSE(m.oscillate);
        EXPECT_EQ(lk().linkageSelection(), (QStringList { "D1" }));
    }
}

// A pair of wheels has one coupling: another kind replaces it in one undo step, and the motion
// follows the new kind.
TEST_F(LinkageTest, MeshingAPairAgainReplacesItsCoupling)
{
    LinkageDoc d = *parts(); // G1 radius 20 at 0.3, G2 radius 40 at 0.1
    // Without a drive on G1 the later step would turn nothing, and the comparison of directions
    // would see only zeros.
    d.motors.append(motor("D1", "G1"));
    open(std::make_shared<const LinkageDoc>(d));
    lk().addLinkageMesh(QStringLiteral("G1"), QStringLiteral("G2"));
    const LinkageDocPtr external = doc();
    // Named in the opposite order, the pair must still be recognised. The mesh keeps its id and
    // its ends, and only the kind and the phase change.
    lk().addLinkageMesh(QStringLiteral("G2"), QStringLiteral("G1"), LinkMeshKind::chain);
    EXPECT_EQ(c->status(), QStringLiteral("添加链传动"));
    ASSERT_EQ(doc()->meshes.size(), 1);
    const LinkMesh& m = doc()->meshes.first();
    EXPECT_EQ(m.id, QStringLiteral("M1"));
    EXPECT_EQ(m.kind, LinkMeshKind::chain);
    EXPECT_EQ(m.a, QStringLiteral("G1")) << "the coupling keeps its ends";
    // Computed again from the same angles: both wheels of a chain turn the same way, so the phase
    // is -0.05 / 0.5 = -0.1 instead of 0.1667.
    EXPECT_NEAR(m.phase, (0.1 - 0.5 * 0.3) / 0.5, 1e-12);

    // Driven by G1, the chain turns G2 the same way.
    const LinkageDocPtr chained = doc();
    lk().stepLinkage();
    const double turnA
        = doc()->gearById(QStringLiteral("G1"))->angle - chained->gearById(QStringLiteral("G1"))->angle;
    const double turnB
        = doc()->gearById(QStringLiteral("G2"))->angle - chained->gearById(QStringLiteral("G2"))->angle;
    // A positive product means the same sense of rotation. Radius 20 drives radius 40, so G2 makes
    // half the turn of G1.
    EXPECT_GT(turnA * turnB, 0);
    EXPECT_NEAR(turnB, turnA / 2, 1e-9);

    // Stepping adds nothing to the undo list, so a single undo goes back behind the chain. The
    // documents are compared by content, not by pointer.
    c->undo();
    EXPECT_EQ(*doc(), *external) << "one undo step back to the external mesh";

    // Two couplings of one pair, as an older file may hold them, leave one.
    LinkageDoc twice = *parts();
    twice.meshes = { { QStringLiteral("M1"), QStringLiteral("G1"), QStringLiteral("G2"),
                         LinkMeshKind::external, 0 },
        { QStringLiteral("M2"), QStringLiteral("G2"), QStringLiteral("G1"), LinkMeshKind::friction, 0 } };
    open(std::make_shared<const LinkageDoc>(twice));
    lk().addLinkageMesh(QStringLiteral("G1"), QStringLiteral("G2"), LinkMeshKind::belt);
    ASSERT_EQ(doc()->meshes.size(), 1);
    EXPECT_EQ(doc()->meshes.first().id, QStringLiteral("M1"));
    EXPECT_EQ(doc()->meshes.first().kind, LinkMeshKind::belt);
}

TEST_F(LinkageTest, TemplatesLandInTheMiddleOfTheViewWithFreshIds)
{
    // Into a canvas not yet laid out: at the origin, the fit left to the first layout.
    lk().newLinkageProject();
    notifications = 0;
    lk().insertLinkageTemplate(LinkageTemplate::damperAssist);
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(c->status(), QStringLiteral("插入模板：四杆 + 阻尼器"));
    EXPECT_EQ(doc()->dampers.size(), 1);
    EXPECT_TRUE(lk().linkageSelection().isEmpty());
    EXPECT_TRUE(lk().linkageFitPending());
    EXPECT_EQ(doc()->zoom, 1);
    // Each inserted point has an entry in the home pose, so a return to that pose can place them
    // all.
    EXPECT_EQ(lk().linkageHome().size(), doc()->points.size());

    // A document that still names P1, P2 and B1 (a hidden id, a trail, a dimension anchor):
    // the template's ids pass them by.
    LinkageDoc named = *docOf({ test::pt("P3", 500, 0) });
    named.hiddenIds = LinkIdSet({ QStringLiteral("P1") });
    named.trails.insert(QStringLiteral("P2"), { QPointF(1, 1) });
    named.dimensions.append(
        { .id = QStringLiteral("Q1"), .a = QStringLiteral("P3"), .b = QStringLiteral("B1") });
    open(std::make_shared<const LinkageDoc>(named));
    lk().setLinkageViewport({ 800, 600 });
    // With the pan at (400, 300) and zoom 1, the origin lies in the middle of the 800 × 600 view.
    // The template is centred there, so the pan must come out unchanged although the zoom changes.
    lk().setLinkageView(400, 300, 1);
    notifications = 0;
    lk().insertLinkageTemplate(LinkageTemplate::fourBar);
    EXPECT_EQ(notifications, 1);
    QStringList ids;
    for (const LinkPoint& p : doc()->points)
        ids.append(p.id);
    EXPECT_EQ(ids, (QStringList { "P3", "P4", "P5", "P6", "P7" }));
    EXPECT_EQ(doc()->bars.first().id, QStringLiteral("B2"));
    // Centred on the middle of the view, which is fitted to a square of 2.2 × 210 around it.
    EXPECT_NEAR(doc()->zoom, 600.0 / (2.2 * 210 + 80), 1e-12);
    EXPECT_NEAR(doc()->panX, 400, 1e-9);
    EXPECT_NEAR(doc()->panY, 300, 1e-9);
    // The fit stays pending and the view counts as untouched, even though setLinkageView ran
    // before the insertion.
    EXPECT_TRUE(lk().linkageFitPending());
    EXPECT_FALSE(lk().linkageViewTouched());
    EXPECT_EQ(c->undoStack().size(), 1);
}

} // namespace
} // namespace kvq::testing
