/*
 * The tests cover the way from a mechanism to a path that can be compared with a target. A
 * simulation run takes a linkage document, adds a drive if it has bars but no motor, steps through
 * one cycle of that drive and returns the start pose together with the recorded positions of one
 * chosen point. An error measure then compares a target with such a trace, and a separate reader
 * takes a trajectory from trails already stored in a document. The input document is shared and
 * stays unchanged; variants are made with copyWith.
 */
#include "modules/linkage/domain/linkage_templates.h"
#include "modules/linkage/domain/linkage_test_docs.h"
#include "modules/structure/domain/structure_geometry.h"
#include "modules/structure/domain/structure_path_checks.h"
#include "modules/structure/domain/structure_simulation.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace kvq;
using namespace kvq::test;

namespace {

// The expected error when there is nothing to measure, so that an unusable trace can never look
// like a good match.
constexpr double inf = std::numeric_limits<double>::infinity();

// Keeps the order of the points, so the result can be compared with a list and shows which points
// carry the flag after a run.
QStringList tracedIds(const LinkageDoc& d)
{
    QStringList ids;
    for (const LinkPoint& p : d.points)
        if (p.trace)
            ids.append(p.id);
    return ids;
}

} // namespace

TEST(StructureSimulation, MovesATemplateAndTracesItsOutputPoint)
{
    const LinkageDocPtr fourBar = buildLinkageTemplate(LinkageTemplate::fourBar, { 0, 0 });
    const auto traced = tracedIds(*fourBar);
    ASSERT_EQ(traced.size(), 1);
    // Started from a time other than 0 so that the reset to 0 below proves something.
    const StructureSimulationResult r = structureSimulateMechanism(fourBar->copyWith({ .timeMs = 900 }));
    EXPECT_EQ(r.traceId, traced.first());
    // 360 / 120 is 3 s, and 3000 / 16 = 187.5 rounds up to 188 steps; the extra one makes 189.
    EXPECT_EQ(r.trace.size(), 189) << "one turn at 120 °/s in 16 ms steps, and one more";
    EXPECT_EQ(r.mechanism->timeMs, 0);
    EXPECT_TRUE(r.mechanism->trails.isEmpty());
    EXPECT_EQ(r.mechanism->motors, fourBar->motors) << "a mechanism with a drive gets none added";
    EXPECT_NE(r.trace.first(), r.trace[150]) << "the point moves";
    EXPECT_EQ(r.mechanism->points, fourBar->points) << "the result is the start pose, not the end of the run";
}

// A closed target can only be matched by a path that runs a whole cycle: a full turn of a rotary
// drive, one stroke there and back of an oscillating one, and a step more so that it closes.
TEST(StructureSimulation, RunCoversOneWholeCycleOfTheDrive)
{
    // There and back over ±90° is 360° of travel, so at 60 °/s it takes as long as a full turn:
    // 6000 / 16 + 1 = 376.
    LinkMotor swinging = motor("M1", "B1");
    swinging.oscillate = true; // ±90° at 60 °/s: 6 s
    const struct {
        LinkageDocPtr doc;
        int steps;
        // The longer side of the path's bounds; -1 leaves it unchecked. A half circle of radius 50
        // is only 50 wide but 100 high, so the swinging crank and the turning one share the value
        // 100.
        double span; // of the output's path
        const char* what;
    } rows[] = {
        { buildLinkageTemplate(LinkageTemplate::fourBar, { 0, 0 }), 189, -1, "120 °/s: 3 s" },
        { buildLinkageTemplate(LinkageTemplate::doubleCrank, { 0, 0 }), 251, -1, "90 °/s: 4 s" },
        { buildLinkageTemplate(LinkageTemplate::sliderCrank, { 0, 0 }), 226, 120,
            "100 °/s: 3.6 s; the slider runs twice the crank" },
        { docOf({ pt("P1", 0, 0, true), pt("P2", 50, 0) }, { bar("B1", "P1", "P2") }), 376, 100,
            "the automatic drive, 60 °/s: 6 s" },
        { docOf({ pt("P1", 0, 0, true), pt("P2", 50, 0) }, { bar("B1", "P1", "P2") }, {}, { swinging }), 376,
            100, "a crank swinging there and back" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const StructureSimulationResult run = structureSimulateMechanism(row.doc);
        EXPECT_EQ(run.trace.size(), row.steps);
        EXPECT_TRUE(closesOnItself(run.trace));
        const QRectF box = structureBounds(run.trace, {});
        if (row.span > 0) {
            // Half a unit of slack, because samples 16 ms apart need not hit the outermost
            // positions exactly.
            EXPECT_NEAR(std::max(box.width(), box.height()), row.span, 0.5);
        }
    }
}

TEST(StructureSimulation, EdgeCasesOfTheRun)
{
    // No bars: the very same document, no drive, no trace, even with traced points.
    LinkPoint traced = pt("P1", 0, 0);
    // The flag is set so that the missing trace can only come from the missing bars, not from a
    // lack of a point to follow.
    traced.trace = true;
    const LinkageDocPtr noBars = docOf({ traced });
    const auto bare = structureSimulateMechanism(noBars);
    EXPECT_EQ(bare.mechanism, noBars);
    EXPECT_FALSE(bare.traceId);
    EXPECT_TRUE(bare.trace.isEmpty());

    // All anchored: the drive is added (its id skips every element id), the time reset, no trace.
    const LinkageDocPtr frame
        = docOf({ pt("M1", 0, 0, true), pt("P2", 50, 0, true) }, { bar("B1", "M1", "P2") });
    const auto fixed = structureSimulateMechanism(frame->copyWith({ .timeMs = 50 }));
    // Has to stop the test here, as first() below needs a motor in the list.
    ASSERT_EQ(fixed.mechanism->motors.size(), 1);
    const LinkMotor drive = fixed.mechanism->motors.first();
    // M1 is taken by a point, not by a motor, which is why the free number has to be sought among
    // all elements.
    EXPECT_EQ(drive.id, "M2");
    EXPECT_EQ(drive.target, "B1");
    EXPECT_EQ(drive.kind, LinkMotorKind::rotary);
    EXPECT_EQ(drive.speed, 60);
    EXPECT_TRUE(
        drive.enabled && drive.clockwise && !drive.oscillate && drive.amplitude == 90 && !drive.curve);
    EXPECT_EQ(fixed.mechanism->timeMs, 0);
    EXPECT_FALSE(fixed.traceId);

    // The automatic drive turns the first bar whose ends differ in anchoring.
    const LinkageDocPtr crank = docOf({ pt("P1", 0, 0), pt("P2", 30, 0), pt("P3", 0, 30, true) },
        { bar("B1", "P1", "P2"), bar("B2", "P3", "P1") });
    // B1 comes first but joins two free points, so there is no fixed end to turn about; B2 joins
    // the anchored P3 to the free P1.
    EXPECT_EQ(structureSimulateMechanism(crank).mechanism->motors.first().target, "B2");

    // A disabled motor is a motor: nothing is added; resting free points still record, and
    // without a traced one the first free point wins. A traced anchored point is never chosen.
    LinkMotor off = motor("M1", "B1");
    off.enabled = false;
    LinkPoint tracedFrame = pt("P1", 0, 0, true);
    tracedFrame.trace = true;
    const auto still = structureSimulateMechanism(docOf({ tracedFrame, pt("P2", 40, 0), pt("P3", 40, 40) },
        { bar("B1", "P1", "P2"), bar("B2", "P2", "P3") }, {}, { off }));
    EXPECT_EQ(still.mechanism->motors.size(), 1);
    EXPECT_EQ(still.traceId, "P2");
    // 2000 / 16 + 1 = 126 positions, all the same, since nothing drives the bar.
    EXPECT_EQ(still.trace, QList<QPointF>(126, QPointF(40, 0))) << "a cycle of 2 s without a running drive";
    // The flag moves with the choice: P1 loses it in the returned mechanism, so the document and
    // traceId name the same point.
    EXPECT_EQ(tracedIds(*still.mechanism), QStringList { "P2" });
}

TEST(StructureSimulation, TraceErrorMeasuresAgainstTheOpenPolyline)
{
    const QList<QPointF> segment = { { 0, 0 }, { 10, 0 } };
    // Distances run from each target point to the nearest place on the trace. In the first row (5,
    // 3) is 3 away, and (14, 0) projects past the end and is measured to (10, 0), 4 away: the
    // maximum is 4 and the rms is √((9 + 16) / 2). A segment of length 0 counts as a point instead
    // of dividing by zero.
    const struct {
        QList<QPointF> target;
        QList<QPointF> trace;
        double max, rms;
        const char* what;
    } cases[] = {
        { { { 5, 3 }, { 14, 0 } }, segment, 4, std::sqrt((9 + 16) / 2.0),
            "projection clamped to the segment" },
        { { { 5, 5 } }, { { 1, 1 }, { 1, 1 } }, std::hypot(4, 4), std::hypot(4, 4), "a point-like segment" },
        { { { 0, 10 } }, { { 10, 0 }, { 0, 0 }, { 10, 10 } }, std::sqrt(50), std::sqrt(50),
            "no closing segment" },
        { { { 0, 0 } }, { { 1, 1 } }, inf, inf, "one trace point has no segment" },
        { {}, segment, inf, inf, "empty target" },
        { segment, {}, inf, inf, "empty trace" },
    };
    for (const auto& c : cases) {
        const auto [max, rms] = structureTraceError(c.target, c.trace);
        EXPECT_DOUBLE_EQ(max, c.max) << c.what;
        EXPECT_DOUBLE_EQ(rms, c.rms) << c.what;
    }
    // The NaN comes first and a finite point follows, so a later comparison must not replace it
    // with a number.
    const auto [max, rms] = structureTraceError({ { std::nan(""), 0 }, { 1, 1 } }, segment);
    EXPECT_TRUE(std::isnan(max) && std::isnan(rms));
}

TEST(StructureSimulation, ReadsTrails)
{
    LinkageDoc d;
    d.trails.insert("P1", { { 1, 1 } });
    d.trails.insert("P2", { { 0, 0 }, { 1, 0 } });
    d.trails.insert("P3", { { 5, 5 }, { 6, 5 }, { 7, 5 } });
    d.trails.insert("P4", { { 9, 9 }, { 8, 8 }, { 7, 7 } });
    // A trail needs two positions to be offered as a path, so P1 is left out.
    EXPECT_EQ(structureTracePointIds(d), (QStringList { "P2", "P3", "P4" }));
    // The trail asked for wins even though P3 and P4 are longer.
    EXPECT_EQ(structureTrajectoryFromLinkage(d, QStringLiteral("P2")), d.trails.value("P2"));
    EXPECT_EQ(structureTrajectoryFromLinkage(d, QStringLiteral("P1")), d.trails.value("P3"))
        << "a trail of one position falls back to the earliest longest";
    // P3 and P4 both have three positions; the earlier one is taken.
    EXPECT_EQ(structureTrajectoryFromLinkage(d), d.trails.value("P3"));

    LinkageDoc single;
    single.trails.insert("P7", { { 3, 3 } });
    // The fallback has no minimum length: if one position is the longest trail there is, it is
    // returned.
    EXPECT_EQ(structureTrajectoryFromLinkage(single), (QList<QPointF> { { 3, 3 } }));
    EXPECT_TRUE(structureTrajectoryFromLinkage(LinkageDoc {}).isEmpty());
}
