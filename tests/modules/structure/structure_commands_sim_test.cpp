/*
 * Checks the one-cycle playback of a result mechanism, from choosing the cycle length to the last
 * frame. Preparation computes the frames up front, and advancing only moves a clock that picks one
 * of them, so the tests pass in milliseconds by hand and need no real timer. Starting prepares the
 * frames when there are none, and applying a new result drops them. The last test covers which
 * point leaves the trail.
 */
#include "modules/structure/structure_command_fixture.h"

#include "modules/linkage/domain/link_motor_curve.h"
#include "text/number_format.h"

namespace kvq::testing {
namespace {

    LinkageDocPtr withMotors(QList<LinkMotor> motors)
    {
        return docs::fourBar()->copyWith({ .motors = std::move(motors) });
    }

    // The motor keeps the id D1 and drives bar B1, so a second one in the same list needs an id of
    // its own.
    LinkMotor motorWith(double speed, bool enabled = true, QString expression = {})
    {
        LinkMotor m = motor("D1", "B1", speed);
        m.enabled = enabled;
        m.expression = std::move(expression);
        return m;
    }

} // namespace

// A cycle is one turn, 360 over the speed without its sign, held between 0.2 and 20 s. So 60 gives
// 6 s, 1 is cut from 360 to 20 s, and 7200 is raised from 0.05 to 0.2 s. A curve uses its own
// period of 3000 ms; an expression, a zero speed or no motor gives 2 s.
TEST_F(StructureTest, CycleLengthFollowsTheFirstEnabledMotor)
{
    LinkMotor curved = motorWith(60);
    curved.curve = LinkMotorCurve::sine(3000);
    LinkMotor disabled = motorWith(1, false);
    disabled.id = QStringLiteral("D0");
    struct Row {
        QList<LinkMotor> motors;
        double seconds;
        int frames;
    };
    const Row rows[] = {
        { { motorWith(60) }, 6, 217 },
        { { motorWith(1) }, 20, 721 },
        { { motorWith(7200) }, 0.2, 8 },
        { { motorWith(-90) }, 4, 145 },
        { { motorWith(60, true, QStringLiteral("sin(t)")) }, 2, 73 },
        { { disabled, motorWith(120) }, 3, 109 },
        { { curved }, 3, 109 },
        { { motorWith(0) }, 2, 73 },
        { {}, 2, 73 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.seconds);
        const LinkageDocPtr mechanism = withMotors(row.motors);
        EXPECT_DOUBLE_EQ(StructureCommands::_structureCycleSeconds(*mechanism), row.seconds);
        open(StructureDoc::empty()->copyWith({ .mechanism = mechanism }));
        st().prepareStructureSimulation();
        // There are 36 frames a second plus the starting one: 6 s gives 6 x 36 + 1 = 217, and 0.2
        // s gives 7.2 rounded to 7, plus 1.
        EXPECT_EQ(st().structureSimFrameCount(), row.frames);
        EXPECT_EQ(c->status(),
            QStringLiteral("已准备一周期仿真：%1 s，%2 帧").arg(formatFixed(row.seconds, 2)).arg(row.frames));
        EXPECT_EQ(notifications, 1);
        EXPECT_FALSE(st().structureSimRunning());
    }
}

TEST_F(StructureTest, PlaybackRunsOneCycleAndStops)
{
    open(StructureDoc::empty()->copyWith({ .mechanism = withMotors({ motorWith(180) }) })); // 2 s, 73 frames
    st().toggleStructureSimulation(); // prepares and starts
    ASSERT_TRUE(st().structureSimRunning());
    EXPECT_EQ(st().structureSimFrameCount(), 73);
    EXPECT_EQ(c->status(), "一周期仿真运行中…");
    notifications = 0;
    int ticks = 0;
    // The bound of 100 ticks ends the loop if playback fails to stop by itself.
    while (st().structureSimRunning() && ticks < 100) {
        st().advanceStructureSimulation(33);
        ++ticks;
    }
    // 60 ticks of 33 ms reach 1980 and the 61st would reach 2013, but the clock is held at 2000,
    // the end of the cycle.
    EXPECT_EQ(ticks, 61);
    EXPECT_EQ(st().structureSimFrame(), 72);
    EXPECT_EQ(st().structureSimElapsed(), 2000);
    EXPECT_EQ(st().structureSimProgress(), 1);
    EXPECT_EQ(c->status(), "一周期仿真完成");
    EXPECT_LE(notifications, 61); // only frame changes and the end notify
    // 61 ticks pass over 73 frames, so some are skipped on screen. The trail still holds a point
    // for each of them and shows no gaps.
    EXPECT_EQ(st().structureSimTrail().size(), 73);
    ASSERT_TRUE(st().structureSimTracePos());
    EXPECT_EQ(*st().structureSimTracePos(), st().structureSimTrail().last());

    // Starting after the end replays from the first frame; a pause resumes where the clock stood.
    st().toggleStructureSimulation();
    EXPECT_EQ(st().structureSimFrame(), 0);
    EXPECT_EQ(st().structureSimElapsed(), 0);
    st().advanceStructureSimulation(1000);
    // Half of the 2000 ms cycle is half of the 72 steps, frame 36.
    EXPECT_EQ(st().structureSimFrame(), 36);
    st().toggleStructureSimulation();
    EXPECT_EQ(c->status(), "一周期仿真已暂停");
    st().advanceStructureSimulation(500); // paused: nothing moves
    st().toggleStructureSimulation();
    EXPECT_EQ(st().structureSimElapsed(), 1000);
    notifications = 0;
    st().advanceStructureSimulation(1); // the same frame: no notification
    st().advanceStructureSimulation(std::nan(""));
    EXPECT_EQ(notifications, 0);
    // The 1 ms was added to the clock though the frame stayed the same, while the NaN was ignored
    // and did not spoil it.
    EXPECT_EQ(st().structureSimElapsed(), 1001);

    st().resetStructureSimulation();
    EXPECT_EQ(c->status(), "一周期仿真已复位");
    EXPECT_FALSE(st().structureSimRunning());
    EXPECT_EQ(st().structureSimFrame(), 0);
    // Back at the first frame the trail holds just that frame's point.
    EXPECT_EQ(st().structureSimTrail().size(), 1);

    // A new result while playing stops the playback and drops its frames.
    st().toggleStructureSimulation();
    st().applyStructureRefineResult(
        { .mechanism = docs::fourBar(), .trace = {}, .rmsError = 1, .maxError = 1, .feasible = true },
        QStringLiteral("s"), QString());
    EXPECT_FALSE(st().structureSimRunning());
    EXPECT_TRUE(st().structureSimFrames().isEmpty());
    EXPECT_FALSE(st().structureSimDoc());
    EXPECT_EQ(st().structureSimProgress(), 0);
    notifications = 0;
    // With the frames gone there is nothing to reset, so the call stays silent.
    st().resetStructureSimulation();
    EXPECT_EQ(notifications, 0);
}

// The traced point is the mechanism's own if it marks one, else the sketch's if the mechanism has
// a point of that id. Otherwise the four-bar falls back to P2, and a mechanism with both points
// fixed to its first, A.
TEST_F(StructureTest, PreparationRefusalsAndTheTracedPoint)
{
    open(StructureDoc::empty());
    EXPECT_FALSE(st().structureSimAvailable());
    st().toggleStructureSimulation();
    EXPECT_EQ(c->status(), "还没有推理成功的机构，无法运行一周期仿真");
    EXPECT_FALSE(st().structureSimRunning());
    EXPECT_EQ(notifications, 1);

    struct Row {
        LinkageDocPtr mechanism;
        const char* sketchTrace; // "" for none
        const char* expected; // "" for none
    };
    const LinkageDocPtr four = docs::fourBar();
    const Row rows[] = {
        { four->replacePoint(four->pointById(QStringLiteral("P3"))->copyWith({ .trace = true })), "P2", "P3" },
        { four, "P3", "P3" },
        { four, "Q", "P2" },
        { docOf({ pt("A", 0, 0, true), pt("B", 1, 0, true) }), "", "A" },
        { docOf({}), "", "" },
    };
    for (const Row& row : rows) {
        // The sketch offers the same three points in each row. Q is missing from the four-bar, so
        // tracing it tests the fallback.
        const LinkageDocPtr sketch = docOf({ pt("Q", 0, 0), pt("P2", 0, 0), pt("P3", 0, 0) });
        QList<LinkPoint> points = sketch->points;
        for (LinkPoint& p : points)
            p.trace = p.id == QLatin1String(row.sketchTrace);
        open(StructureDoc::empty()->copyWith({ .draft = sketch->copyWith({ .points = points }) }));
        // Having no point at all gives no id, which is turned into an empty string to compare with
        // the row.
        EXPECT_EQ(st()._structureMechanismTraceId(*row.mechanism).value_or(QString()),
            QString::fromLatin1(row.expected));
    }
}

} // namespace kvq::testing
