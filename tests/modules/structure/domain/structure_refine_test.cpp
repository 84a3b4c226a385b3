/*
 * Exercises the search that resizes a mechanism's bars until its traced point follows a target
 * path, and the search over templates built on top of it. Small hand-made mechanisms check the
 * steps on their own: the feasibility limit, scaling, moving, choosing the end point, preparing
 * the mechanism and applying length factors. The search tests then take a path a template really
 * draws, or one far out of reach, to force either an early stop or a full run. Evaluation counts
 * and the recorded steps show which way the search went.
 */
#include "modules/linkage/domain/linkage_templates.h"
#include "modules/linkage/domain/linkage_test_docs.h"
#include "modules/structure/domain/structure_geometry.h"
#include "modules/structure/domain/structure_path_checks.h"
#include "modules/structure/domain/structure_refine.h"
#include "modules/structure/domain/structure_shape.h"
#include "modules/structure/domain/structure_simulation.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace kvq;
using namespace kvq::test;

namespace {

QStringList actions(const QList<StructureBruteForceStep>& steps)
{
    QStringList out;
    for (const auto& s : steps)
        out.append(s.action);
    return out;
}

QList<QPointF> moved(const QList<QPointF>& points, double scale, QPointF about, QPointF offset)
{
    QList<QPointF> out;
    for (const QPointF& p : points)
        out.append((p - about) * scale + about + offset);
    return out;
}

} // namespace

TEST(StructureRefine, FeasibilityScalingAndMoving)
{
    // The longer side is 100, so an error of exactly 8 is 8 % of the span and still passes, while
    // anything above fails. The small box below has a longer side of 0.2; with the span raised to
    // 1 its limit is 0.08 instead of 0.016.
    const QList<QPointF> box = { { 0, 0 }, { 100, 50 } };
    EXPECT_TRUE(structureRefineFeasible(box, 8));
    EXPECT_FALSE(structureRefineFeasible(box, 8.0001));
    EXPECT_TRUE(structureRefineFeasible({ { 0, 0 }, { 0.2, 0.1 } }, 0.08)) << "a box below 1 uses span 1";
    // Infinity and NaN must both count as infeasible. They need their own check because
    // comparisons with NaN are false, so a test written the wrong way round would let it through.
    EXPECT_FALSE(structureRefineFeasible(box, std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(structureRefineFeasible(box, std::nan("")));

    // The radii keep their defaults, so the 580 and 420 expected after scaling by 10 stand for
    // defaults of 58 and 42 and change along with them.
    LinkCam cam;
    cam.id = "C1";
    cam.center = "P1";
    // The builder returns a pointer to a constant document, so the cam is added to a copy that is
    // then wrapped again.
    LinkageDoc d = *docOf({ pt("P1", 10, 10, true), slider("P2", 30, 10, 100) }, { bar("B1", "P1", "P2") },
        { gear("G1", "P1", 40) });
    d.cams = { cam };
    const LinkageDocPtr doc = std::make_shared<const LinkageDoc>(d);
    // The asked factor of 20 is cut to 10. P2 lies 20 to the right of the centre (10, 10), so it
    // lands at 10 + 20 · 10 = 210 while y stays at 10. The rail's origin and length, the bars,
    // gears and cams must follow by the same factor, or the parts would no longer fit together.
    const LinkageDocPtr big = structureScaleMechanism(doc, { 10, 10 }, 20);
    EXPECT_EQ(big->points[1].pos(), QPointF(210, 10)) << "the factor stops at 10";
    EXPECT_EQ(big->points[1].slideOrigin(), QPointF(210, 10));
    EXPECT_EQ(big->points[1].slideLength, 1000);
    EXPECT_EQ(big->bars[0].length, 200);
    EXPECT_EQ(big->gears[0].radius, 400);
    EXPECT_EQ(big->cams[0].rx, 580);
    EXPECT_EQ(big->cams[0].ry, 420);
    // The factor also has a lower stop of 0.1: scaled about the origin, (30, 10) becomes (3, 1)
    // and not (0.3, 0.1).
    EXPECT_EQ(structureScaleMechanism(doc, { 0, 0 }, 0.01)->points[1].pos(), QPointF(3, 1));

    // A zero move hands back the same document pointer, not an equal copy.
    EXPECT_EQ(structureTranslateMechanism(doc, { 0, 0 }), doc);
    const LinkageDocPtr shifted = structureTranslateMechanism(doc, { 5, -5 });
    EXPECT_EQ(shifted->points[1].pos(), QPointF(35, 5));
    EXPECT_EQ(shifted->points[1].slideOrigin(), QPointF(35, 5));
    // A shift leaves distances as they are, so the bars stay equal while the points and rail
    // origins move.
    EXPECT_EQ(shifted->bars, doc->bars);
}

TEST(StructureRefine, EndPointAndPreparation)
{
    // The order of preference for the end point: a point flagged for tracing comes first, then the
    // free P2 ahead of the fixed P1, then a fixed point if there is nothing else. An empty
    // document has none.
    LinkPoint traced = pt("P3", 0, 0);
    traced.trace = true;
    EXPECT_EQ(_traceIdOf(*docOf({ pt("P1", 0, 0, true), pt("P2", 0, 0), traced })), "P3");
    EXPECT_EQ(_traceIdOf(*docOf({ pt("P1", 0, 0, true), pt("P2", 0, 0) })), "P2");
    EXPECT_EQ(_traceIdOf(*docOf({ pt("P1", 0, 0, true) })), "P1");
    EXPECT_FALSE(_traceIdOf(LinkageDoc {}));

    const LinkageDocPtr doc
        = docOf({ pt("P1", 0, 0, true), pt("P2", 30, 0), traced }, { bar("B1", "P1", "P2") });
    // Preparing moves the trace flag from P3 to the requested P2, and adds a motor because this
    // document has none to drive it.
    const LinkageDocPtr prepared = _prepare(doc, "P2");
    EXPECT_TRUE(prepared->pointById("P2")->trace);
    EXPECT_FALSE(prepared->pointById("P3")->trace);
    EXPECT_EQ(prepared->motors.size(), 1);
    EXPECT_TRUE(_prepare(doc, "P9")->pointById("P3")->trace) << "an unknown end point leaves the flags";

    // Each bar is measured on the mechanism as the bars before it left it.
    const LinkageDocPtr chain = docOf({ pt("P1", 0, 0, true), pt("P2", 50, 0), pt("P3", 100, 0) },
        { bar("B1", "P1", "P2"), bar("B2", "P2", "P3") });
    // B1 goes from 50 to 50 · 1.2 = 60. B2 still measures 50 after that, so it becomes 25. The
    // third id names no bar and has no factor, and must change nothing.
    const LinkageDocPtr longer = _applyFactors(chain, { "B1", "B2", "B9" }, { 1.2, 0.5 });
    EXPECT_NEAR(longer->barGeometricLength("B1"), 60, 1e-6);
    EXPECT_NEAR(longer->barGeometricLength("B2"), 25, 1e-6);
    EXPECT_EQ(structureTraceAt(chain, "P9"), QList<QPointF> {});
    // One point comes every 16 ms: 6 s make 375 steps, and one more gives 376. The faster crank
    // further down needs 3.6 s, hence 225 + 1 = 226 points.
    EXPECT_EQ(structureTraceAt(_prepare(chain, "P2"), "P2").size(), 376) << "6 s at 60 °/s and one step on";
}

TEST(StructureRefine, CountsItsEvaluations)
{
    const LinkageDocPtr sliderCrank = buildLinkageTemplate(LinkageTemplate::sliderCrank, { 0, 0 });
    // The target is traced on the prepared mechanism, as the search itself does, so the baseline
    // reproduces it and is feasible from the start.
    const QString end = *_traceIdOf(*sliderCrank);
    const QList<QPointF> own = structureTraceAt(_prepare(sliderCrank, end), end);

    // A feasible baseline returns at once.
    QList<StructureBruteForceStep> steps { { "earlier", 0, 0, true, {} } };
    const StructureRefineResult at = structureRefineBruteForce(sliderCrank, own, steps, end);
    EXPECT_EQ(at.evaluations, 1);
    EXPECT_TRUE(at.feasible);
    // The search appends to the caller's list and keeps what was there. For this reason the list
    // is cleared before the cases below that count or index its steps.
    EXPECT_EQ(actions(steps), (QStringList { "earlier", "基准机构" }));

    // Two adjustable bars and an unreachable target: the baseline and a grid of 25.
    const QList<QPointF> far = moved(own, 1, {}, { 0, 900 });
    steps.clear();
    const StructureRefineResult grid = structureRefineBruteForce(sliderCrank, far, steps, end);
    // Five factors for each of two bars give 25 trials, plus the baseline. The second factor
    // changes fastest, so trial (i, j) is step 1 + 5i + j: the middle one, 1.00 / 1.00, is step 1
    // + 10 + 2 = 13.
    EXPECT_EQ(grid.evaluations, 26);
    EXPECT_FALSE(grid.feasible);
    ASSERT_EQ(steps.size(), 26);
    EXPECT_EQ(steps[1].action, "网格 0.75 / 0.75");
    EXPECT_EQ(steps[2].action, "网格 0.75 / 0.90");
    EXPECT_EQ(steps[13].action, "网格 1.00 / 1.00");
    EXPECT_EQ(steps[25].action, "网格 1.25 / 1.25");
    // The baseline is included, since the answer is the best step recorded, not the last one
    // tried; if no trial improves on the baseline, the baseline stands.
    double smallest = std::numeric_limits<double>::infinity();
    for (const auto& s : steps) {
        smallest = std::min(smallest, s.rmsError);
        EXPECT_TRUE(s.note.isEmpty());
    }
    EXPECT_EQ(grid.rmsError, smallest);
    EXPECT_EQ(grid.trace.size(), 226) << "one turn of the crank at 100 °/s and one step on";

    // An end point that names no point: nothing is counted.
    steps.clear();
    // Errors start as infinite, so a result that was never scored cannot look feasible or beat a
    // scored one.
    const StructureRefineResult none = structureRefineBruteForce(sliderCrank, far, steps, "P99");
    EXPECT_EQ(none.evaluations, 0);
    EXPECT_TRUE(steps.isEmpty());
    EXPECT_TRUE(std::isinf(none.rmsError) && std::isinf(none.maxError));
    EXPECT_FALSE(none.feasible);
    EXPECT_TRUE(none.trace.isEmpty());

    // Bars between frame points only: the infeasible baseline is the answer.
    const LinkageDocPtr frame
        = docOf({ pt("P1", 0, 0, true), pt("P2", 40, 0, true), pt("P3", 10, 10) }, { bar("B1", "P1", "P2") });
    steps.clear();
    const StructureRefineResult fixed = structureRefineBruteForce(frame, far, steps, "P3");
    EXPECT_EQ(fixed.evaluations, 1);
    EXPECT_FALSE(fixed.feasible);

    // The plain score counts nothing.
    const StructureRefineResult plain = structureScoreRefine(sliderCrank, own, end);
    EXPECT_EQ(plain.evaluations, 0);
    EXPECT_EQ(plain.trace.size(), 226);
    EXPECT_TRUE(plain.feasible);
}

TEST(StructureRefine, RandomSearchIsRepeatable)
{
    // A chain of seven movable bars: only the first six vary, in 220 trials.
    QList<LinkPoint> points { pt("P0", 0, 0, true) };
    QList<LinkBar> bars;
    for (int i = 1; i <= 7; ++i) {
        points.append(pt(qPrintable(QStringLiteral("P%1").arg(i)), 30.0 * i, 10.0 * (i % 2)));
        bars.append(bar(qPrintable(QStringLiteral("B%1").arg(i)),
            qPrintable(QStringLiteral("P%1").arg(i - 1)), qPrintable(QStringLiteral("P%1").arg(i))));
    }
    const LinkageDocPtr chain = docOf(points, bars, {}, { motor("M1", "B1") });
    // Lies about 900 away from a chain some 210 long, so no trial becomes feasible and the search
    // cannot stop before its 220 trials are used up.
    const QList<QPointF> far = { { 0, 900 }, { 50, 900 }, { 100, 950 }, { 0, 950 } };
    QList<StructureBruteForceStep> first;
    QList<StructureBruteForceStep> second;
    const StructureRefineResult a = structureRefineBruteForce(chain, far, first, "P7");
    const StructureRefineResult b = structureRefineBruteForce(chain, far, second, "P7");
    EXPECT_EQ(a.evaluations, 221);
    EXPECT_EQ(first.size(), 221);
    EXPECT_EQ(first[1].action, "随机搜索 1/220");
    EXPECT_EQ(first.last().action, "随机搜索 220/220");
    // Exact equality is intended: both runs must draw the same factors in the same order. The
    // mechanisms are compared by content through the pointers, because each run builds its own.
    EXPECT_EQ(a.rmsError, b.rmsError);
    EXPECT_EQ(a.trace, b.trace);
    EXPECT_EQ(*a.mechanism, *b.mechanism);
    for (qsizetype i = 0; i < first.size(); ++i)
        EXPECT_EQ(first[i].rmsError, second[i].rmsError) << i;
    EXPECT_NEAR(a.mechanism->barGeometricLength("B7"), chain->barGeometricLength("B7"), 1e-6)
        << "the seventh bar keeps its length";
}

TEST(StructureRefine, TemplateSearchFindsATemplatesOwnPath)
{
    EXPECT_FALSE(structureTemplateBruteForce({ 0, 0 }, { { 0, 0 }, { 1, 0 }, { 2, 1 } }));

    // The closed path of the four-bar's output point, larger and elsewhere.
    const StructureSimulationResult run
        = structureSimulateMechanism(buildLinkageTemplate(LinkageTemplate::fourBar, { 0, 0 }));
    // The template's origin is carried to (400, -250) by this move, and that same point is given
    // to the search as the centre. It is not the centre of the path itself.
    const QList<QPointF> target = moved(run.trace, 1.3, { 0, 0 }, { 400, -250 });
    const auto outcome = structureTemplateBruteForce({ 400, -250 }, target);
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->best.result.feasible)
        << outcome->best.label.toStdString() << " rms " << outcome->best.result.rmsError;
    // Candidates are sorted by rising RMS error, so the best is also the first; the loop checks
    // that order pair by pair.
    EXPECT_EQ(outcome->best.label, outcome->candidates.first().label);
    for (qsizetype i = 1; i < outcome->candidates.size(); ++i)
        EXPECT_LE(outcome->candidates[i - 1].result.rmsError, outcome->candidates[i].result.rmsError);
    const auto& first = outcome->best;
    ASSERT_FALSE(first.steps.isEmpty());
    EXPECT_TRUE(first.steps.first().action.startsWith(QStringLiteral("模板 ")));
    EXPECT_TRUE(first.steps.first().note.startsWith(QStringLiteral("缩放 ")));
    EXPECT_TRUE(first.steps.first().note.contains(QStringLiteral("×，F = 3×(")));
    // The template's own entry comes first, followed by one step for each evaluation of the bar
    // search, so the count is one higher than the evaluations.
    EXPECT_EQ(first.steps.size(), 1 + first.result.evaluations);
}

// The standard closed targets at the size the editor offers them. A crank turning about the
// circle's centre draws it exactly; the ellipse and the figure eight must do no worse than the
// search did when its candidate paths stopped short of a whole cycle (30.58 and 28.61 mm).
TEST(StructureRefine, TemplateSearchFindsTheObviousMechanismForAClosedTarget)
{
    // The circle's limit is 1 % of its diameter, 2 · 90.3 = 180.6, which is 1.806 mm.
    const struct {
        StructureShapeKind kind;
        double rms; // at most
    } rows[] = {
        { StructureShapeKind::circle, 0.01 * 180.6 },
        { StructureShapeKind::ellipse, 30.58 },
        { StructureShapeKind::figureEight, 28.61 },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(linkEnumName(row.kind).toStdString());
        const QList<QPointF> target
            = StructureTrajectoryShape::fromPreset(row.kind, { 10, -20 }, 90.3).points();
        // The search is centred on the target's bounding box here, so the preset's off-origin
        // position (10, -20) is followed as well.
        const auto outcome = structureTemplateBruteForce(structureBounds(target, {}).center(), target);
        ASSERT_TRUE(outcome);
        EXPECT_LE(outcome->best.result.rmsError, row.rms) << outcome->best.label.toStdString();
        // A small RMS error does not by itself show that the path is complete, so the gap between
        // its ends is checked too: it may be no longer than the path's longest step.
        EXPECT_TRUE(closesOnItself(outcome->best.result.trace)) << "the path runs a whole cycle";
    }
}
