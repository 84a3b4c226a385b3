#include "linkage_command_fixture.h"
#include "modules/linkage/domain/linkage_drive.h"
#include "modules/linkage/domain/linkage_templates.h"
#include "modules/linkage/domain/linkage_violation.h"

#include <QLineF>
#include <cmath>

namespace kvq::testing {
namespace {

using namespace docs;

// Two frame points with a bar between them whose nominal length misses their distance by
// `lengthError`, beside a slider P5 on a rail of 100 centred at (0, 200), standing `along` from
// the centre. Frame points never move, so the error stays whatever the solver does.
LinkageDocPtr broken(double lengthError, double along)
{
    LinkageDoc d
        = *docOf({ pt("P1", 0, 0, true), pt("P2", 10 + lengthError, 0, true), slider("P5", along, 200, 100) },
            { bar("B1", "P1", "P2", true, 10) });
    d.points[2].slideX = 0;
    d.timeMs = 100;
    return std::make_shared<const LinkageDoc>(std::move(d));
}

// Two bars between frame points held at a fixed angle of 0 while they stand 0.1 rad apart.
LinkageDocPtr twisted()
{
    LinkageDoc d = *docOf({ pt("P1", 0, 0, true), pt("P2", 100, 0, true), pt("P3", 0, 50, true),
                              pt("P4", 100 * std::cos(0.1), 50 + 100 * std::sin(0.1), true) },
        { bar("B1", "P1", "P2"), bar("B2", "P3", "P4") });
    d.constraints.append({ .id = QStringLiteral("C1"),
        .kind = LinkConstraintKind::fixedAngle,
        .a = QStringLiteral("B1"),
        .b = QStringLiteral("B2") });
    d.timeMs = 100;
    return std::make_shared<const LinkageDoc>(std::move(d));
}

TEST_F(LinkageTest, AFailedStepStopsTheRunWithItsReason)
{
    struct Row {
        LinkageDocPtr doc;
        const char* failure; // nullptr: the step is shown
    };
    const Row rows[] = {
        { broken(0.6, 49.8), "滑块已到达导轨 A/B 端点，继续运动会超出行程；请加长导轨或调整驱动" },
        { broken(0.6, 0), "杆件长度 / 尺寸标注无法保持，机构几何尺寸发生矛盾" },
        { twisted(), "刚性 / 固定角度 / 平行 / 角度尺寸约束无法保持，机构几何发生矛盾" },
        { broken(0.4, 49.8), "滑块接近导轨 A/B 端点，继续运动会超出行程" },
        { broken(0.4, 0), nullptr },
        { broken(0.2, 49.8), nullptr },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.failure ? row.failure : "shown");
        open(row.doc);
        c->setLinkageRunning(true); // the core's flag alone: starting a run would re-base the bars
        const LinkageDocPtr before = doc();
        notifications = 0;
        lk().stepLinkage();
        EXPECT_EQ(notifications, 1);
        if (!row.failure) {
            EXPECT_NE(doc(), before);
            EXPECT_DOUBLE_EQ(doc()->timeMs, 133);
            EXPECT_TRUE(lk().linkageRunning());
            EXPECT_FALSE(lk().linkageFailure());
            EXPECT_EQ(c->status(), QStringLiteral("已载入机构"));
            continue;
        }
        const QString text = QString::fromUtf8(row.failure);
        EXPECT_EQ(doc(), before) << "the last good frame stays";
        EXPECT_FALSE(lk().linkageRunning());
        EXPECT_EQ(lk().linkageFailure(), text);
        EXPECT_EQ(c->status(), QStringLiteral("仿真失败：") + text);
        EXPECT_FALSE(c->dirty());

        // A successful step, a start and the reset clear the failure; clearing it twice notifies once.
        notifications = 0;
        lk().clearLinkageFailure();
        lk().clearLinkageFailure();
        EXPECT_EQ(notifications, 1);
        EXPECT_FALSE(lk().linkageFailure());
    }
}

// A truss of six braced squares fixed at one end, drawn bent: 300 iterations leave it further
// from its lengths than a step may be, 600 bring it within.
LinkageDocPtr bentTruss()
{
    const auto id = [](const char* prefix, qsizetype i) -> QString {
        return QString::fromLatin1(prefix) + QString::number(i);
    };
    LinkageDoc d;
    const double side = 20;
    for (int i = 0; i <= 6; ++i)
        for (int j = 0; j < 2; ++j) {
            const double x = i * side;
            d.points.append(
                { .id = id(j ? "U" : "D", i), .x = x, .y = j * side + 0.002 * x * x, .anchor = i == 0 });
        }
    const auto add = [&](const QString& a, const QString& b, double length) {
        d.bars.append({ .id = id("B", d.bars.size()), .a = a, .b = b, .length = length });
    };
    add(id("D", 0), id("U", 0), side);
    for (int i = 0; i < 6; ++i) {
        add(id("D", i), id("D", i + 1), side);
        add(id("U", i), id("U", i + 1), side);
        add(id("D", i + 1), id("U", i + 1), side);
        add(id("D", i), id("U", i + 1), side * std::sqrt(2.0));
    }
    d.timeMs = 100;
    return std::make_shared<const LinkageDoc>(std::move(d));
}

TEST_F(LinkageTest, AStepThatFailsIsTriedOnceMoreWithTwiceTheIterations)
{
    const LinkageDocPtr truss = bentTruss();
    const LinkageDocPtr retried = advanceLinkage(truss, 33, { .iterations = 600 });
    if (!(linkageConstraintViolation(*advanceLinkage(truss, 33, { .iterations = 300 })).lengthError > 0.5
            && linkageConstraintViolation(*retried).lengthError <= 0.5))
        GTEST_SKIP() << "the solver no longer needs the retry on this truss";
    open(truss);
    lk().stepLinkage();
    EXPECT_FALSE(lk().linkageFailure());
    EXPECT_EQ(*doc(), *retried);
    EXPECT_EQ(c->status(), QStringLiteral("已载入机构"));
}

TEST_F(LinkageTest, TheFirstStepTakesTheDrawnBarLengthsOfAPoseThatMeetsThemAlsoWhenItFails)
{
    LinkageDoc d = *twisted();
    d.timeMs = 0;
    d.bars[0].length = 100.3; // drawn 100 apart
    open(std::make_shared<const LinkageDoc>(d));
    lk().stepLinkage();
    ASSERT_TRUE(lk().linkageFailure());
    EXPECT_DOUBLE_EQ(doc()->bars[0].length, 100);
    EXPECT_DOUBLE_EQ(doc()->timeMs, 0);
    EXPECT_FALSE(c->canUndo());

    // Starting a run re-bases too.
    open(fourBar()->copyWith({ .timeMs = 0.0 }));
    LinkageDoc drifted = *doc();
    drifted.bars[1].length += 0.4;
    open(std::make_shared<const LinkageDoc>(drifted));
    lk().setLinkageRunning(true);
    EXPECT_NEAR(doc()->bars[1].length, QLineF(0, 40, 100, 80).length(), 1e-9);

    // A pose out of shape is no drawing: the designed lengths stay, and the step that cannot meet
    // them stops the run with its reason and leaves the mechanism as it was.
    LinkageDoc stretched = drifted;
    stretched.bars[1].length = 500;
    open(std::make_shared<const LinkageDoc>(stretched));
    const LinkageDocPtr before = doc();
    lk().setLinkageRunning(true);
    lk().stepLinkage();
    EXPECT_EQ(lk().linkageFailure(), QStringLiteral("杆件长度 / 尺寸标注无法保持，机构几何尺寸发生矛盾"));
    EXPECT_EQ(doc(), before);
    EXPECT_DOUBLE_EQ(doc()->bars[1].length, 500);
}

TEST_F(LinkageTest, RunPauseStepAndResetToTheHome)
{
    open(fourBar());
    const LinkageDocPtr opened = doc();
    lk().setLinkageRunning(true);
    EXPECT_EQ(c->status(), QStringLiteral("机构仿真运行中"));
    lk().setLinkageRunning(true);
    EXPECT_EQ(notifications, 1) << "starting a running simulation does nothing";
    lk().stepLinkage(50);
    lk().toggleLinkageRunning();
    EXPECT_EQ(c->status(), QStringLiteral("机构仿真已暂停"));
    lk().toggleLinkageRunning();
    lk().stepLinkage(50);
    lk().stepLinkage(); // single steps work either way
    lk().setLinkageRunning(false);
    lk().stepLinkage();
    EXPECT_DOUBLE_EQ(doc()->timeMs, 100 + 50 + 50 + 33 + 33);
    EXPECT_NE(point("P2").pos(), opened->pointById(QStringLiteral("P2"))->pos());
    EXPECT_FALSE(c->dirty()) << "frames leave the document unchanged";

    lk().setLinkageRunning(true);
    lk().resetLinkageSimulation();
    EXPECT_EQ(c->status(), QStringLiteral("机构已复位"));
    EXPECT_FALSE(lk().linkageRunning());
    EXPECT_DOUBLE_EQ(doc()->timeMs, 0);
    EXPECT_TRUE(doc()->trails.isEmpty());
    for (const LinkPoint& p : opened->points)
        EXPECT_NEAR(QLineF(point(p.id.toLatin1()).pos(), p.pos()).length(), 0, 0.01) << p.id.toStdString();

    // Leaving the module stops the run.
    lk().setLinkageRunning(true);
    c->setModuleId(ModuleIds::architecture, QString());
    EXPECT_FALSE(lk().linkageRunning());
}

TEST_F(LinkageTest, ATemplateRunForAFullCycleReturnsToItsPose)
{
    lk().newLinkageProject();
    lk().insertLinkageTemplate(LinkageTemplate::fourBar); // one turn of its crank is 3 s
    lk().stepLinkage(30);
    const LinkageDocPtr start = doc();
    for (int i = 0; i < 100; ++i)
        lk().stepLinkage(30);
    ASSERT_FALSE(lk().linkageFailure()) << lk().linkageFailure()->toStdString();
    EXPECT_NEAR(doc()->timeMs, start->timeMs + 3000, 1e-6);
    for (const LinkPoint& p : start->points)
        EXPECT_LT(QLineF(point(p.id.toLatin1()).pos(), p.pos()).length(), 0.5) << p.id.toStdString();
    EXPECT_FALSE(doc()->trails.isEmpty());
}

TEST_F(LinkageTest, SpeedScale)
{
    struct Row {
        double value;
        double stored;
        const char* status; // nullptr: nothing happens
    };
    const Row rows[] = {
        { 7, 5, "仿真速度：5.00×" },
        { 5.00001, 5, nullptr },
        { 0.01, 0.1, "仿真速度：0.10×" },
        { 1.125, 1.125, "仿真速度：1.13×" },
        { -qInf(), 0.1, "仿真速度：0.10×" },
    };
    open(fourBar());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        c->setStatus(QStringLiteral("—"));
        notifications = 0;
        lk().setLinkageSpeedScale(row.value);
        EXPECT_EQ(lk().linkageSpeedScale(), row.stored);
        EXPECT_EQ(c->status(), row.status ? QString::fromUtf8(row.status) : QStringLiteral("—"));
        EXPECT_EQ(notifications, row.status ? 1 : 0);
    }
    lk().setLinkageSpeedScale(2);
    const double t = doc()->timeMs;
    lk().stepLinkage(33);
    EXPECT_DOUBLE_EQ(doc()->timeMs, t + 66);
}

TEST_F(LinkageTest, GravityAndSceneSettings)
{
    open(fourBar());
    lk().setLinkageGravity(9.8);
    EXPECT_EQ(doc()->gravity, 9800);
    EXPECT_EQ(c->status(), QStringLiteral("重力加速度：9.80 m/s²"));
    lk().setLinkageGravity(60);
    EXPECT_EQ(c->status(), QStringLiteral("重力加速度：50.00 m/s²"));
    lk().setLinkageGravityAngle(-90);
    EXPECT_EQ(doc()->gravityAngle, 270);
    EXPECT_EQ(c->status(), QStringLiteral("重力方向：270°"));
    lk().setLinkageGravityAngle(725.4);
    EXPECT_NEAR(doc()->gravityAngle, 5.4, 1e-9);
    EXPECT_EQ(c->undoStack().size(), 4);

    lk().setLinkageGravityEnabled(true);
    EXPECT_EQ(c->status(), QStringLiteral("重力：开（50.00 m/s²）"));
    c->setStatus(QStringLiteral("—"));
    notifications = 0;
    lk().setLinkageGravityEnabled(true);
    EXPECT_EQ(notifications, 0);
    EXPECT_EQ(c->status(), QStringLiteral("—"));

    // Scene switches run also when nothing changes: dirty, no undo entry.
    c->setDirty(false);
    const qsizetype undo = c->undoStack().size();
    lk().setLinkageShowGrid(true);
    lk().setLinkageGridSnap(true);
    EXPECT_EQ(c->status(), QStringLiteral("机构网格吸附：开"));
    EXPECT_TRUE(c->dirty());
    EXPECT_EQ(c->undoStack().size(), undo);
    EXPECT_EQ(notifications, 2);
}

} // namespace
} // namespace kvq::testing
