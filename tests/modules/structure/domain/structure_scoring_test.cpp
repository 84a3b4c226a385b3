/*
 * Covers the two ends of the local, rule-based design route: drafting a mechanism from a target
 * path, and grading a mechanism against such a path. The draft tests check which template is
 * picked, and how it is scaled and placed. The grading tests feed in paths simulated from the
 * mechanism itself, shifted copies of them, or mechanisms that cannot move, and compare errors,
 * confidence and the ordered list of findings. Some tests chain the two, scoring a draft with the
 * template name and confidence it came with.
 */
#include "modules/linkage/domain/linkage_templates.h"
#include "modules/linkage/domain/linkage_test_docs.h"
#include "modules/structure/domain/structure_geometry.h"
#include "modules/structure/domain/structure_path_checks.h"
#include "modules/structure/domain/structure_scoring.h"
#include "modules/structure/domain/structure_shape.h"
#include "modules/structure/domain/structure_simulation.h"
#include "text/number_format.h"

#include <QLineF>
#include <cmath>
#include <gtest/gtest.h>

using namespace kvq;
using namespace kvq::test;

namespace {

// Keeps the order of the findings, so comparing the whole list also pins the order in which they
// are reported.
QStringList codes(const QList<StructureIssue>& issues)
{
    QStringList out;
    for (const StructureIssue& i : issues)
        out.append(i.code);
    return out;
}

// The index runs to n inclusive, which repeats the starting point and closes the loop: the default
// 48 gives 49 points.
QList<QPointF> circle(QPointF c, double r, int n = 48)
{
    QList<QPointF> points;
    for (int i = 0; i <= n; ++i)
        points.append(c + r * QPointF(std::cos(2 * M_PI * i / n), std::sin(2 * M_PI * i / n)));
    return points;
}

// The path the four-bar template's output point draws in the scoring's run.
QList<QPointF> fourBarPath(const LinkageDocPtr& doc)
{
    const StructureSimulationResult run = structureSimulateMechanism(doc);
    return run.trace;
}

} // namespace

TEST(StructureLocalProposal, PicksATemplateAndPlacesItOnTheTarget)
{
    // Two points are not enough for a proposal; the shortest target accepted in these tests has
    // three.
    EXPECT_FALSE(inferStructureLocalProposal({ { 0, 0 }, { 10, 0 } }));

    const auto stroke = inferStructureLocalProposal({ { 0, 0 }, { 100, 10 }, { 200, 20 } });
    ASSERT_TRUE(stroke);
    EXPECT_EQ(stroke->templateId, "sliderCrank");
    EXPECT_EQ(stroke->confidence, 0.35);
    EXPECT_EQ(stroke->model, "local");
    EXPECT_TRUE(stroke->thinking.isEmpty());
    EXPECT_EQ(stroke->reason, QStringLiteral("本地启发式：轨迹接近直线，先生成曲柄滑块初稿。"));

    const auto loop = inferStructureLocalProposal(circle({ 300, 200 }, 80));
    ASSERT_TRUE(loop);
    EXPECT_EQ(loop->templateId, "fourBar");
    EXPECT_EQ(loop->reason, QStringLiteral("本地启发式：先生成四杆机构初稿，建议配置 DeepSeek 后重新反推。"));
    int tracedPoints = 0;
    for (const LinkPoint& p : loop->mechanism->points)
        tracedPoints += p.trace ? 1 : 0;
    EXPECT_EQ(tracedPoints, 1) << "the output point";
    // Placing the draft scales its points, so the stored bar lengths must be updated with them. A
    // length that disagreed with the distance between its points would describe a different
    // mechanism from the one drawn.
    for (const LinkBar& b : loop->mechanism->bars)
        EXPECT_NEAR(b.length, loop->mechanism->barGeometricLength(b.id), 1e-9) << b.id.toStdString();

    // Pins the rule that chooses between slider-crank and four-bar. In the second row the middle
    // point is about 7 off a chord of 141 and passes; in the bent stroke it is 40 off a chord of
    // 100 and fails. Closed loops are judged by their box: 100 by 60 is no line, 20 by 100 is.
    const struct {
        QList<QPointF> target;
        bool line;
        const char* what;
    } lines[] = {
        { { { 0, 0 }, { 0.5, 0.3 }, { 0.2, 0.9 } }, true, "a box below 1 in both directions" },
        { { { 0, 0 }, { 50, 40 }, { 100, 100 } }, true, "close to its chord" },
        { { { 0, 0 }, { 50, 30 }, { 100, 0 }, { 50, -30 }, { 0.5, 0 } }, false, "a closed loop" },
        { { { 0, 0 }, { 50, 40 }, { 100, 0 } }, false, "a bent stroke" },
        { { { 0, 0 }, { 0, 100 }, { 20, 50 }, { 0, 0.2 } }, true, "a loop four times higher than wide" },
    };
    for (const auto& c : lines)
        EXPECT_EQ(_isNearLine(c.target, _bounds(c.target)), c.line) << c.what;
    // An empty target gets a unit box, so sizes taken from it are never zero.
    EXPECT_EQ(_bounds({}), QRectF(0, 0, 1, 1));

    // Almost no height: the slider's stroke (twice the crank) spans the target, and the rail
    // scales with the mechanism. A stroke too short for that stops at the lower scale of 0.2.
    const LinkageDocPtr built = buildLinkageTemplate(LinkageTemplate::sliderCrank, { 0, 0 });
    // Both sizes are read from the template as built at the origin, so the expectations below
    // follow if its dimensions change. Points 0 and 1 are the ends of the crank, point 2 is the
    // slider.
    const double crank = QLineF(built->points[0].pos(), built->points[1].pos()).length();
    const double rail = built->points[2].slideLength;
    // The first row's factor makes the scaled crank 300 / 2 = 150 long, whatever the template's
    // own size. The second row would need a factor below 0.2, so it stops there and the slider
    // travels further than the target.
    const struct {
        QList<QPointF> stroke;
        double scale;
    } strokes[] = { { { { 0, 0 }, { 150, 0.01 }, { 300, 0 } }, 300 / (2 * crank) },
        { { { 0, 0 }, { 10, 0 }, { 20, 0 } }, 0.2 } };
    for (const auto& s : strokes) {
        const auto flat = inferStructureLocalProposal(s.stroke);
        ASSERT_TRUE(flat);
        // Refers into the proposal's document, so flat has to stay alive as long as m is used.
        const LinkageDoc& m = *flat->mechanism;
        // The stroke is measured on the sampled path, a little short of twice the crank.
        EXPECT_NEAR(
            QLineF(m.points[0].pos(), m.points[1].pos()).length(), s.scale * crank, 1e-3 * s.scale * crank);
        EXPECT_NEAR(m.points[2].slideLength, s.scale * rail, 1e-3 * s.scale * rail);
        EXPECT_NEAR(m.points[2].slideY, m.points[2].y, 1e-9) << "the rail stays under the slider";
        EXPECT_TRUE(m.points[2].trace) << "the slider is the output";
    }
}

TEST(StructureLocalProposal, DraftForAClosedLoopFollowsIt)
{
    // The limits are fractions of the target's size: 1 % of the circle's diameter, 2 · 90.3 =
    // 180.6, and 20 % of the ellipse's longer side, which is 28 mm. The ellipse replaces the
    // preset's radii with 70 and 25 to get a flat but clearly open loop.
    const struct {
        QList<QPointF> target;
        double rms; // at most
        const char* what;
    } rows[] = {
        { circle({ 300, 200 }, 90.3, 96), 0.01 * 180.6, "a circle: a crank about its centre" },
        { StructureTrajectoryShape::fromPreset(StructureShapeKind::ellipse, { -40, 60 }, 70)
                .copyWith({ .radiusX = 70, .radiusY = 25 })
                .points(),
            0.2 * 140, "a loop of 140 × 50 mm" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto draft = inferStructureLocalProposal(row.target);
        ASSERT_TRUE(draft);
        EXPECT_EQ(draft->templateId, "fourBar");
        const StructureScore score
            = scoreStructureMechanism(draft->mechanism, row.target, draft->templateId, draft->confidence);
        EXPECT_LE(score.rmsError, row.rms);
        EXPECT_TRUE(closesOnItself(score.trace));
        // Half of the bounding box separates a loop from an arc run back and forth. A full ellipse
        // fills π / 4, about 0.79, of its box, while a path that returns along itself encloses
        // almost nothing, even though its ends meet.
        const QRectF box = structureBounds(score.trace, {});
        EXPECT_GT(enclosedArea(score.trace), 0.5 * box.width() * box.height()) << "a loop, not an arc";
        const QPointF off = box.center() - structureBounds(row.target, {}).center();
        EXPECT_LT(std::hypot(off.x(), off.y()), 1) << "about the loop's centre";
    }
}

TEST(StructureScoring, GradesTheClosestPath)
{
    const LinkageDocPtr fourBar = buildLinkageTemplate(LinkageTemplate::fourBar, { 0, 0 });
    // The target is the mechanism's own simulated path. Scoring repeats the same simulation, so
    // the errors can be expected to be exactly 0 and the trace to be equal point for point.
    const QList<QPointF> path = fourBarPath(fourBar);

    // A perfect match with base confidence 1 is confidence 1 and no finding.
    const StructureScore perfect = scoreStructureMechanism(fourBar, path, QStringLiteral("fourBar"), 1);
    EXPECT_EQ(perfect.rmsError, 0);
    EXPECT_EQ(perfect.maxError, 0);
    EXPECT_DOUBLE_EQ(perfect.confidence, 1);
    EXPECT_TRUE(perfect.issues.isEmpty());
    EXPECT_EQ(perfect.trace, path);
    EXPECT_EQ(perfect.templateId, "fourBar");
    // The returned mechanism has its trace flag set on the point the simulation followed and
    // cleared on the others, so what is displayed matches what was scored.
    const auto traced = structureSimulateMechanism(fourBar).traceId;
    for (const LinkPoint& p : perfect.mechanism->points)
        EXPECT_EQ(p.trace, p.id == traced);

    // Far away: fit 0, confidence 0.35 × base, with the findings in order.
    QList<QPointF> far;
    for (const QPointF& p : path)
        far.append(p + QPointF(2000, 0));
    const StructureScore poor = scoreStructureMechanism(fourBar, far, QStringLiteral("x"), 0.8);
    // The fit scales the base confidence between 0.35 and 1 times its value: a perfect fit gave 1
    // · 1 above, and a fit of 0 gives 0.35 · 0.8 = 0.28, the 28 % in the message below.
    EXPECT_DOUBLE_EQ(poor.confidence, 0.35 * 0.8);
    EXPECT_EQ(codes(poor.issues), (QStringList { "FIT_ERROR", "LOW_CONFIDENCE" }));
    EXPECT_EQ(poor.issues[0].message,
        QStringLiteral("轨迹误差偏大：RMS %1 mm / 最大 %2 mm")
            .arg(formatFixed(poor.rmsError, 2), formatFixed(poor.maxError, 2)));
    EXPECT_EQ(poor.issues[1].message, QStringLiteral("反推置信度 28%，结果仅作为初始方案"));
    EXPECT_EQ(poor.issues[1].level, StructureIssueLevel::warning);

    // A local proposal scored with its own confidence is always of low confidence.
    const auto local = inferStructureLocalProposal(path);
    // The proposal's own confidence is the base here. The fit can lower that base but not lift it,
    // so a good match does not clear the warning.
    const StructureScore own
        = scoreStructureMechanism(local->mechanism, path, local->templateId, local->confidence);
    EXPECT_TRUE(codes(own.issues).contains("LOW_CONFIDENCE"));
}

TEST(StructureScoring, RefusalsAndFindingsWithoutMotion)
{
    const QList<QPointF> target = { { 0, 0 }, { 10, 0 }, { 20, 5 } };
    // One point without bars is refused before any simulation. The errors are infinite and the
    // confidence 0, so the result ranks behind any scored one, yet the template name is still
    // passed through.
    const auto empty = scoreStructureMechanism(docOf({ pt("P1", 0, 0) }), target, "t", 1);
    EXPECT_EQ(codes(empty.issues), QStringList { "EMPTY_MECHANISM" });
    EXPECT_EQ(empty.issues[0].level, StructureIssueLevel::error);
    EXPECT_TRUE(std::isinf(empty.rmsError) && std::isinf(empty.maxError));
    EXPECT_EQ(empty.confidence, 0);
    EXPECT_EQ(empty.templateId, "t");

    const LinkageDocPtr twoBars = docOf({ pt("P1", 0, 0, true), pt("P2", 40, 0), pt("P3", 80, 0, true) },
        { bar("B1", "P1", "P2"), bar("B2", "P2", "P3") });
    // The mechanism is usable, but a target of two points is refused with the same code. The empty
    // motor list shows that the refusal comes before a motor is added.
    const auto tooShort = scoreStructureMechanism(twoBars, { { 0, 0 }, { 1, 1 } }, "t", 1);
    EXPECT_EQ(codes(tooShort.issues), QStringList { "EMPTY_MECHANISM" });
    EXPECT_TRUE(tooShort.mechanism->motors.isEmpty());

    // Both ends of the bar are fixed. A motor is still added and reported as information, then
    // nothing turns out to move, so there is no trace and the errors stay infinite.
    const auto frozen = scoreStructureMechanism(
        docOf({ pt("P1", 0, 0, true), pt("P2", 40, 0, true) }, { bar("B1", "P1", "P2") }), target, "t", 1);
    EXPECT_EQ(codes(frozen.issues), (QStringList { "AUTO_MOTOR", "NO_MOTION" }));
    EXPECT_EQ(frozen.issues[0].level, StructureIssueLevel::info);
    EXPECT_EQ(frozen.mechanism->motors.size(), 1);
    EXPECT_TRUE(std::isinf(frozen.rmsError));
    EXPECT_TRUE(frozen.trace.isEmpty());

    // A disabled motor gets no drive; the resting free point nearest the target is the best path.
    LinkMotor off = motor("M1", "B1");
    // A motor that is present but switched off still counts as a motor, so none is added for it
    // and the mechanism stays at rest.
    off.enabled = false;
    const auto resting
        = scoreStructureMechanism(docOf({ pt("P1", 0, 0, true), pt("P2", 40, 0), pt("P3", 15, 2) },
                                      { bar("B1", "P1", "P2"), bar("B2", "P2", "P3") }, {}, { off }),
            target, "t", 1);
    EXPECT_FALSE(codes(resting.issues).contains("NO_MOTION"));
    EXPECT_FALSE(codes(resting.issues).contains("AUTO_MOTOR"));
    // A point at rest still yields a path, a single place repeated, and can be graded. P3 at (15,
    // 2) lies nearer to the target than P2 at (40, 0), so its path is chosen, and NO_MOTION is not
    // reported.
    EXPECT_EQ(resting.trace.first(), QPointF(15, 2));

    // A slider on a rail shorter than 0.6 of the target's span.
    const LinkageDocPtr sliderCrank = buildLinkageTemplate(LinkageTemplate::sliderCrank, { 0, 0 });
    // Eleven points from x = -400 to 600 span 1000, so a rail shorter than 600 is reported. The
    // template's rail is below that, and the finding comes last in the list.
    QList<QPointF> wide;
    for (int i = 0; i <= 10; ++i)
        wide.append({ -400.0 + 100 * i, 40 });
    const auto rail = scoreStructureMechanism(sliderCrank, wide, "sliderCrank", 1);
    EXPECT_TRUE(codes(rail.issues).contains("SHORT_RAIL"));
    EXPECT_EQ(rail.issues.last().message, QStringLiteral("滑块导轨长度可能不足，仿真时容易到端点"));
}
