/*
 * Drives the structure module through a real controller and checks how target trajectories become
 * mechanisms. Fits, proposals, refinement results and template searches go in through the
 * commands, and the tests read back the stored document, the status line, the findings, the undo
 * steps and the notification count. Later tests hand the result to the mechanism and architecture
 * modules and check what arrives there. Each case starts with open(), which loads a fresh document
 * and sets the counter to zero, so counts and undo sizes refer to what follows it.
 */
#include "modules/architecture/architecture_commands.h"
#include "modules/architecture/domain/arch_models.h"
#include "modules/structure/structure_command_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineF>
#include <functional>
#include <limits>
#include <string>

namespace kvq::testing {
namespace {

    // Builds a hand-made result so that grading can be tested without running a search. The
    // maximum error is twice the RMS, so an infinite RMS makes both infinite, and the four-point
    // trace is recognisable later as the stored fitted trajectory.
    StructureRefineResult refined(double rms, bool feasible, LinkageDocPtr mechanism = docs::fourBar())
    {
        StructureRefineResult r;
        r.mechanism = std::move(mechanism);
        r.trace = sdocs::ring(4);
        r.rmsError = rms;
        r.maxError = rms * 2;
        r.feasible = feasible;
        r.evaluations = 7;
        return r;
    }

    QStringList codes(const QList<StructureIssue>& issues)
    {
        QStringList out;
        for (const StructureIssue& i : issues)
            out.append(i.code);
        return out;
    }

    // One pose of a four-bar P1 (crank pivot), P2 (crank tip), P3, P4 (rocker pivot): the crank's
    // angle in degrees and its branch: 1 as a parallelogram, -1 crossed, 0 where the two are too
    // close to tell apart (near a change point).
    struct FourBarPose {
        double crank = 0;
        int branch = 0;
    };

    // Tells the branches apart by building both places P3 could take for the current crank and
    // seeing which one is nearer. This holds only where opposite bars are equal, as in a
    // parallelogram.
    FourBarPose fourBarPose(const LinkageDoc& d)
    {
        const QPointF a = d.pointById(QStringLiteral("P1"))->pos();
        const QPointF b = d.pointById(QStringLiteral("P2"))->pos();
        const QPointF c = d.pointById(QStringLiteral("P3"))->pos();
        const QPointF p4 = d.pointById(QStringLiteral("P4"))->pos();
        // In the parallelogram branch the rocker is parallel to the crank, so P3 stands at P4
        // shifted by the crank vector.
        const QPointF open = p4 + (b - a);
        // Both places of P3 have the same distances to P2 and to P4, so they mirror each other in
        // the line P2-P4. The foot below is the projection of the open place onto that line.
        const QLineF diagonal(b, p4);
        const QPointF foot
            = diagonal.pointAt(QPointF::dotProduct(open - b, p4 - b) / std::pow(diagonal.length(), 2));
        const QPointF crossed = 2 * foot - open; // the open place mirrored in the diagonal
        const double crank = QLineF(a, b).length();
        // The two places merge where the bars fall into one line. Closer together than a fifth of
        // the crank, 16 for a crank of 80, the nearer one says nothing reliable, so the branch is
        // 0.
        const int branch = QLineF(open, crossed).length() < 0.2 * crank ? 0
            : QLineF(c, open).length() < QLineF(c, crossed).length()    ? 1
                                                                        : -1;
        return { std::atan2(b.y() - a.y(), b.x() - a.x()) * 180 / std::numbers::pi, branch };
    }

    // A parallelogram: frame P1-P4 of the given length along x, cranks of 80 drawn at the angle,
    // driven at 90°/s from angle 0.
    LinkageDocPtr parallelogram(double frame, double drawnDegrees)
    {
        // At 180 degrees with a frame of 160 the points lie at x 300, 220, 380 and 460 on one
        // line. The drawing itself is then a change point, from which either branch could be
        // entered.
        const double r = drawnDegrees * std::numbers::pi / 180;
        const QPointF crank = 80 * QPointF(std::cos(r), std::sin(r));
        LinkageDoc d = *LinkageDoc::empty();
        d.points = { pt("P1", 300, 300, true), pt("P2", 300 + crank.x(), 300 + crank.y()),
            pt("P3", 300 + frame + crank.x(), 300 + crank.y()), pt("P4", 300 + frame, 300, true) };
        d.bars = { bar("B1", "P1", "P2"), bar("B2", "P2", "P3"), bar("B3", "P3", "P4") };
        d.motors = { motor("D1", "B1", 90) };
        return std::make_shared<const LinkageDoc>(d);
    }

} // namespace

// Settings of the fit are no document edits: they leave the document not dirty. Refusals still set
// a status and notify, here once for the fit and once for the expansion.
TEST_F(StructureTest, FitSettingsAndTheirRefusals)
{
    open(sdocs::withTrajectory(sdocs::ring(7)));
    st().runStructureFit();
    EXPECT_EQ(c->status(), "拟合至少需要 8 个轨迹点");
    st().toggleStructureFourier(true);
    EXPECT_EQ(c->status(), "傅里叶展开至少需要 8 个轨迹点");
    EXPECT_FALSE(st().structureFourierOn());
    EXPECT_EQ(notifications, 2);

    notifications = 0;
    // A difference of 1e-10 counts as no change, so nothing is notified.
    st().setStructureFitTolerance(0.005 + 1e-10);
    EXPECT_EQ(notifications, 0);
    // The target is capped at 0.2, which the status shows as 20.00%. A NaN afterwards leaves the
    // capped value in place.
    st().setStructureFitTolerance(0.5);
    EXPECT_EQ(st().structureFitTolerance(), 0.2);
    EXPECT_EQ(c->status(), "拟合偏差率目标：20.00%");
    st().setStructureFitTolerance(std::nan(""));
    EXPECT_EQ(st().structureFitTolerance(), 0.2);
    st().setStructureFitMethod(StructureFitMethod::taylor);
    EXPECT_EQ(c->status(), "轨迹拟合方式：泰勒多项式");
    EXPECT_FALSE(c->dirty());

    open(sdocs::withTrajectory(sdocs::ring(24)));
    st().runStructureFit();
    ASSERT_TRUE(st().structureFitResult());
    EXPECT_TRUE(c->status().startsWith("拟合完成："));
    notifications = 0;
    st().clearStructureFit();
    EXPECT_EQ(c->status(), "已清除拟合结果");
    // The second call finds no fit to drop and stays silent, hence one notification for two calls.
    st().clearStructureFit();
    EXPECT_EQ(notifications, 1);

    st().toggleStructureFourier(true);
    EXPECT_TRUE(st().structureFourierOn());
    EXPECT_TRUE(c->status().startsWith("傅里叶展开：N="));
    // Switching the expansion off leaves the status text alone, so the last summary stays
    // readable.
    const QString status = c->status();
    st().toggleStructureFourier(false);
    EXPECT_FALSE(st().structureFourier());
    EXPECT_EQ(c->status(), status);
    // A trajectory edit drops the expansion and the fit.
    st().toggleStructureFourier(true);
    st().runStructureFit();
    st().deleteStructureTrajectoryPoint(0);
    EXPECT_FALSE(st().structureFourierOn());
    EXPECT_FALSE(st().structureFitResult());
}

// Reasoning takes a drawn shape's points as they are, since they are already exact. Free points
// are fitted first and the fit is kept, while three points are too few and come back unchanged.
TEST_F(StructureTest, ReasoningWorksOnTheShapeOrTheCachedFit)
{
    open(sdocs::circle());
    EXPECT_EQ(st().structureReasoningTrajectory(), doc().trajectory);
    EXPECT_FALSE(st().structureFitResult());

    open(sdocs::withTrajectory(sdocs::ring(3)));
    EXPECT_EQ(st().structureReasoningTrajectory(), sdocs::ring(3));
    st().inferStructureLocal();
    EXPECT_EQ(c->status(), "先读取或绘制一段目标轨迹，再反推");
    EXPECT_TRUE(doc().mechanism->isEmpty());

    open(sdocs::withTrajectory(sdocs::ring(16)));
    const QList<QPointF> reasoned = st().structureReasoningTrajectory();
    ASSERT_TRUE(st().structureFitResult());
    EXPECT_EQ(reasoned, st().structureFitResult()->points);
    // Asking for the trajectory may fill the fit cache, but it does so without notifying, so a
    // reader can call it without setting off another update.
    EXPECT_EQ(notifications, 0);
}

// One local inference has to leave score, time stamp, view and mechanism behind as a single undo
// step.
TEST_F(StructureTest, AppliedProposalIsScoredTimedAndFramed)
{
    open(sdocs::withTrajectory(sdocs::ring(16)));
    // The viewport size is set before the inference because framing needs it to work out the zoom.
    // The clock is moved as well, so that the time stamp is checked against a time later than the
    // start.
    st().setStructureViewportSize({ 800, 600 });
    clock->advanceSecs(60);
    st().inferStructureLocal();
    EXPECT_TRUE(c->status().startsWith("结构反推完成：四杆机构（连杆点轨迹） · RMS ")) << "named as shown";
    EXPECT_TRUE(c->status().endsWith("%"));
    EXPECT_FALSE(doc().mechanism->bars.isEmpty());
    EXPECT_FALSE(doc().fittedTrajectory.isEmpty());
    EXPECT_EQ(doc().aiModel, "local");
    EXPECT_EQ(doc().generatedAt, clock->time.toMSecsSinceEpoch());
    EXPECT_NE(doc().zoom, 1);
    EXPECT_EQ(st().structureUndo().size(), 1);
}

// A result whose error cannot be measured (nothing moves) shows a dash where the number would
// stand, in the status and in the findings.
TEST_F(StructureTest, UnmeasurableErrorsShowAsADash)
{
    open(sdocs::withTrajectory(sdocs::ring(16)));
    StructureAiProposal frozen;
    frozen.templateId = QStringLiteral("custom");
    frozen.confidence = 0.9;
    // Both ends of the single bar are fixed, so no point can trace a path and the RMS comes out
    // infinite. The confidence of 0.9 claimed by the proposal then drops to 0% in the status.
    frozen.mechanism = docOf({ pt("P1", 0, 0, true), pt("P2", 40, 0, true) }, { bar("B1", "P1", "P2") });
    frozen.model = QStringLiteral("m");
    st().applyStructureProposal(frozen);
    EXPECT_TRUE(std::isinf(doc().rmsError));
    EXPECT_EQ(c->status(), QStringLiteral("结构反推完成：AI 自定义机构 · RMS — mm · 置信度 0%"));

    st().applyStructureRefineResult(refined(std::numeric_limits<double>::infinity(), false), "local", "r");
    EXPECT_EQ(c->status(), QStringLiteral("此轨迹无解：最佳 RMS — mm"));
    EXPECT_EQ(doc().issues.first().message,
        QStringLiteral("此轨迹无解：最佳 RMS — mm / 最大 — mm，仍超出可行阈值"));
    for (const StructureIssue& i : doc().issues)
        EXPECT_FALSE(
            i.message.contains(QStringLiteral("Infinity")) || i.message.contains(QStringLiteral("NaN")))
            << i.message.toStdString();
}

// Confidence follows the measured error, falling from 0.95 at RMS 0 to 0.75 at 30 and 0.45 at 80.
// An infeasible result gets 0.15 even though its RMS of 12.345 is lower than that of two feasible
// rows.
TEST_F(StructureTest, RefinementResultsGradeAndNameTheirFindings)
{
    struct Row {
        double rms;
        bool feasible;
        QString currentTemplate;
        QString templateId;
        double confidence;
        QStringList codes;
        const char* status;
    };
    const Row rows[] = {
        { 0, true, "fourBar", "", 0.95, {}, "机构轨迹推理完成：RMS 0.00 mm" },
        { 30, true, "", "", 0.75, { "REFINE_FIT" }, "机构轨迹推理完成：RMS 30.00 mm" },
        { 80, true, "", "sliderCrank", 0.45, { "REFINE_FIT" }, "机构轨迹推理完成：RMS 80.00 mm" },
        { 12.345, false, "", "", 0.15, { "TRAJECTORY_UNSOLVABLE" }, "此轨迹无解：最佳 RMS 12.35 mm" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.status);
        open(sdocs::withTrajectory(sdocs::ring(16))->copyWith({ .templateId = row.currentTemplate }));
        st().prepareStructureSimulation(); // nothing to prepare yet; the call only sets a status
        st().applyStructureRefineResult(refined(row.rms, row.feasible), QStringLiteral("src"),
            QStringLiteral("why"), row.templateId);
        EXPECT_EQ(c->status(), QString::fromUtf8(row.status));
        EXPECT_EQ(doc().confidence, row.confidence);
        // The comparison covers the leading codes, so the finding about the fit has to come first
        // and others may follow it.
        EXPECT_EQ(codes(doc().issues).mid(0, row.codes.size()), row.codes);
        // The template passed with the result wins, then the one already in the document, then
        // "custom". The first row passes none and keeps fourBar, the third passes sliderCrank, and
        // the second has neither.
        const QString expected = !row.templateId.isEmpty() ? row.templateId
            : !row.currentTemplate.isEmpty()               ? row.currentTemplate
                                                           : QStringLiteral("custom");
        EXPECT_EQ(doc().templateId, expected);
        EXPECT_EQ(doc().aiModel, "src");
        EXPECT_EQ(doc().aiReason, "why");
        EXPECT_EQ(doc().reasonMode, StructureReasonMode::refine);
        EXPECT_EQ(doc().inputMode, StructureInputMode::mechanism);
        EXPECT_EQ(doc().fittedTrajectory, sdocs::ring(4));
    }
    // The crank-rocker has one drive and one freedom: no DOF finding; two free hinges on one
    // frame point leave freedoms over.
    open(sdocs::withTrajectory(sdocs::ring(16)));
    st().applyStructureRefineResult(refined(30, true), QStringLiteral("s"), QString());
    EXPECT_EQ(codes(doc().issues), QStringList { "REFINE_FIT" });
    // B and C have four coordinates between them and the two bars take away two, which leaves two
    // freedoms without a drive.
    st().applyStructureRefineResult(
        refined(30, true, docOf({ pt("A", 0, 0, true), pt("B", 10, 0), pt("C", 20, 0) }, { bar("B1", "A", "B"), bar("B2", "B", "C") })),
        QStringLiteral("s"), QString());
    EXPECT_EQ(codes(doc().issues), (QStringList { "REFINE_FIT", "DOF_UNDERDRIVEN" }));
}

// Refinement needs a sketch, a target trajectory and a point that can move, and each lack has its
// own message. None of the three refusals may leave an undo step.
TEST_F(StructureTest, ScoringTheSketchAndTheAiRefinement)
{
    open(sdocs::withTrajectory(sdocs::ring(16)));
    EXPECT_FALSE(st().refineStructureLocal());
    EXPECT_EQ(c->status(), "机构轨迹推理需要先画机构，或从机构仿真载入");
    open(StructureDoc::empty()->copyWith({ .draft = docs::fourBar() }));
    EXPECT_FALSE(st().refineStructureLocal());
    EXPECT_EQ(c->status(), "机构轨迹推理需要一条末端目标轨迹");
    // Both hinges of this sketch are fixed, so there is a sketch and a target but no point that
    // could serve as the end.
    open(sdocs::withTrajectory(sdocs::ring(16))->copyWith({ .draft = docOf({ pt("A", 0, 0, true), pt("B", 9, 0, true) }, { bar("B1", "A", "B") }) }));
    EXPECT_FALSE(st().refineStructureLocal());
    EXPECT_EQ(c->status(), "机构没有可动铰点，无法作为末端");
    EXPECT_TRUE(st().structureUndo().isEmpty());

    // The sketch's own trace as the target: the AI's "no solution" is overruled by the local score.
    // One turn a second, so that the scoring's shorter run still covers the whole path.
    open(StructureDoc::empty()->copyWith({ .draft = docs::fourBar()->copyWith({ .motors = QList<LinkMotor> { motor("D1", "B1", 360) } }) }));
    // The target is generated from the very sketch that is scored next, so a feasible answer is
    // certain to exist.
    st().generateStructureTrajectoryFromDraft();
    const LinkageDocPtr sketch = doc().draft;
    // The adjustment and the reason are padded with blanks on purpose: they are trimmed before
    // being joined into the stored reason. The last text is kept apart, as the proposal note.
    st().applyStructureRefineAi(QStringLiteral(" 加长 B2 "), false, sketch, QStringLiteral("deep"),
        QStringLiteral(" 理由 "), QStringLiteral("想法"));
    EXPECT_TRUE(c->status().startsWith("AI 认为无解，但本地仿真已找到可行解：RMS ")) << c->status().toStdString();
    EXPECT_EQ(doc().aiReason, "理由\nAI 调整：加长 B2");
    EXPECT_EQ(doc().aiModel, "deep");
    EXPECT_EQ(st().structureProposalNote(), "想法");
    EXPECT_FALSE(codes(doc().issues).contains("TRAJECTORY_UNSOLVABLE"));
}

// The document starts as gearTrain so that the search visibly replaces the template. Four points
// are the fewest the search accepts, and three are refused.
TEST_F(StructureTest, BruteForceStoresTheBestCandidatesTemplate)
{
    open(sdocs::withTrajectory(sdocs::ring(4))->copyWith({ .templateId = QStringLiteral("gearTrain") }));
    st().setStructureFitMethod(StructureFitMethod::polynomial);
    const auto outcome = st().runStructureBruteForceSearch();
    ASSERT_TRUE(outcome);
    // The outcome carries the label shown to the user while the document stores the enum's name,
    // so the label is looked up among the shown names. Finding none gives an empty string, which
    // the assertion below catches.
    const QString expected = [&] {
        for (const LinkageTemplate kind : linkEnumValues<LinkageTemplate>())
            if (linkEnumShown(kind) == outcome->best.label)
                return linkEnumName(kind);
        return QString();
    }();
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(doc().templateId, expected);
    EXPECT_EQ(doc().aiModel, "bruteForce");
    EXPECT_TRUE(doc().aiReason.startsWith(QStringLiteral("穷举模板 %1 个，最佳 %2；")
            .arg(outcome->candidates.size())
            .arg(outcome->best.label)));
    EXPECT_TRUE(doc().aiReason.endsWith(QStringLiteral("。过程：%1 次评估。").arg(outcome->best.steps.size())));

    open(sdocs::withTrajectory(sdocs::ring(3)));
    EXPECT_FALSE(st().runStructureBruteForceSearch());
    EXPECT_EQ(c->status(), "穷举前需要一条目标轨迹（至少 4 点）");
}

// The worker run must give the same document, status and single undo step as the direct one. The
// fixture's clock stands still, so time stamps cannot make the two differ.
TEST_F(StructureTest, BruteForceOnAWorkerThreadEndsAsTheSynchronousRun)
{
    const StructureDocPtr target = sdocs::withTrajectory(sdocs::ring(12));
    open(target);
    st().runStructureBruteForceSearch();
    // This has to be a copy, because doc() returns a reference into the project and the next
    // open() replaces that document.
    const StructureDoc synchronous = doc();
    const QString syncStatus = c->status();

    open(target);
    // The outer optional tells whether the callback has run, the inner one whether the search gave
    // an outcome. With a single optional a refusal would look like an answer still on its way.
    std::optional<std::optional<StructureBruteForceOutcome>> answer;
    st().runStructureBruteForceSearchAsync([&](auto outcome) { answer = std::move(outcome); });
    EXPECT_TRUE(st().structureBruteForceRunning());
    EXPECT_EQ(docPtr(), target); // nothing is applied before the outcome is back
    QElapsedTimer waited;
    waited.start();
    // Events have to be processed while waiting for the worker's answer. After two minutes the
    // loop gives up, so a lost answer fails the assertion below instead of hanging the run.
    while (!answer && waited.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ASSERT_TRUE(answer && *answer);
    EXPECT_FALSE(st().structureBruteForceRunning());
    EXPECT_EQ(doc(), synchronous);
    EXPECT_EQ(c->status(), syncStatus);
    EXPECT_EQ(st().structureUndo().size(), 1);

    // A refusal answers at once.
    open(sdocs::withTrajectory(sdocs::ring(3)));
    answer.reset();
    st().runStructureBruteForceSearchAsync([&](auto outcome) { answer = std::move(outcome); });
    // No events are processed between the call and this check, so the callback must have run
    // before the call returned.
    ASSERT_TRUE(answer);
    EXPECT_FALSE(*answer);
}

// With no result in the document the sketch is handed over in its place. The receiving module then
// shows a dirty document with nothing to undo.
TEST_F(StructureTest, ResultOpensInTheMechanismModuleAsAChangedDocument)
{
    open(StructureDoc::empty()->copyWith({ .draft = docs::fourBar() }));
    c->_mutate(c->project());
    st().applyStructureToLinkage();
    EXPECT_EQ(c->moduleId(), ModuleIds::linkage);
    EXPECT_EQ(c->status(), "已应用结构推理机构到机构仿真");
    EXPECT_EQ(c->project().linkage->allIds(), docs::fourBar()->allIds());
    EXPECT_TRUE(c->dirty());
    EXPECT_FALSE(c->canUndo());

    // The hand-over switched modules, so the structure module is made active again before the
    // refusals. Both targets refuse an empty document with the same message.
    c->setModuleId(ModuleIds::structure, QString());
    open(StructureDoc::empty());
    st().applyStructureToLinkage();
    EXPECT_EQ(c->status(), "还没有反推结果或机构草图");
    st().insertStructureIntoArchitecture();
    EXPECT_EQ(c->status(), "还没有反推结果或机构草图");
}

TEST_F(StructureTest, HandedOverParallelogramRunsItsFirstTurnInThePlaybackBranch)
{
    // A parallelogram meets its crossed branch at the change points. Over one turn of the crank
    // the mechanism module, stepped as its play timer steps, stands in the branch the structure
    // module's playback shows at the same crank angle and about the same time.
    const auto preset = [this] {
        // The preset's own path becomes the target and its own sketch the proposal, so the applied
        // result is the preset itself.
        for (const StructureMechanismPreset& p : structureMechanismPresets())
            if (p.templateKind == LinkageTemplate::doubleCrank)
                st().useStructureMechanismPreset(p);
        st().generateStructureTrajectoryFromDraft();
        StructureAiProposal proposal;
        proposal.templateId = QStringLiteral("doubleCrank");
        proposal.mechanism = doc().draft;
        proposal.confidence = 0.9;
        st().applyStructureProposal(proposal);
    };
    const struct {
        const char* name;
        std::function<void()> setUp;
    } rows[] = {
        { "the double-crank preset, crank drawn upright", preset },
        { "frame twice the crank, crank drawn away from the rocker",
            [this] { open(StructureDoc::empty()->copyWith({ .mechanism = parallelogram(160, 180) })); } },
        { "frame three times the crank, crank drawn away from the rocker",
            [this] { open(StructureDoc::empty()->copyWith({ .mechanism = parallelogram(240, 180) })); } },
    };
    for (const auto& row : rows) {
        // The two step lengths make the run meet the change points at different crank angles, so
        // agreement does not hang on one lucky step.
        for (const double dt : { 33.0, 16.7 }) {
            SCOPED_TRACE(std::string(row.name) + ", frames of " + std::to_string(dt) + " ms");
            c->setModuleId(ModuleIds::structure, QString());
            open(StructureDoc::empty());
            row.setUp();
            st().toggleStructureSimulation();
            const int frames = st().structureSimFrameCount();
            ASSERT_GT(frames, 100);
            // One turn at 90 degrees a second takes 4000 ms.
            const double cycleMs = 4000;
            QList<std::pair<double, FourBarPose>> playback; // (time, pose) of every frame but the last
            // The last frame closes the turn at the crank angle of the first, so it is left out.
            // The pose is read before the advance, which pairs frame k with its own time.
            for (int k = 0; k + 1 < frames; ++k) {
                ASSERT_EQ(st().structureSimFrame(), k);
                playback.append({ k * cycleMs / (frames - 1), fourBarPose(*st().structureSimDoc()) });
                st().advanceStructureSimulation(cycleMs / (frames - 1));
            }

            st().applyStructureToLinkage();
            c->linkage().setLinkageRunning(true);
            int compared = 0;
            int crossedOver = 0;
            QString first;
            for (double t = dt; t < cycleMs; t += dt) {
                c->linkage().stepLinkage(dt);
                ASSERT_TRUE(c->linkage().linkageRunning()) << t;
                const FourBarPose run = fourBarPose(*c->project().linkage);
                const std::pair<double, FourBarPose>* seen = nullptr;
                // Frames are matched by crank angle, with the remainder wrapping the difference so
                // that 359 and 1 degree are 2 apart. The window of a quarter cycle, 1000 ms, keeps
                // the start of the turn from matching its end, where the angles are alike.
                double nearest = 360;
                for (const auto& frame : playback) {
                    const double off = std::abs(std::remainder(frame.second.crank - run.crank, 360.0));
                    if (std::abs(frame.first - t) < cycleMs / 4 && off < nearest) {
                        nearest = off;
                        seen = &frame;
                    }
                }
                // With 145 frames to a turn the poses are 2.5 degrees apart, so the nearest is at
                // most about 1.25 away and a limit of 2 leaves some room.
                ASSERT_TRUE(seen && nearest < 2) << t;
                if (!run.branch || !seen->second.branch)
                    continue;
                ++compared;
                // The increment runs only when the branches differ, so it counts each mismatch
                // while the text keeps the first one.
                if (run.branch != seen->second.branch && !crossedOver++)
                    first = QStringLiteral("%1° (%2 ms)").arg(run.crank, 0, 'f', 1).arg(t, 0, 'f', 1);
            }
            // Guards against passing because too many poses were skipped as undecided. With steps
            // of 33 ms at least 97 of the 121 must have been compared.
            EXPECT_GT(compared, 0.8 * cycleMs / dt);
            EXPECT_EQ(crossedOver, 0) << "first in the other branch at " << first.toStdString();
        }
    }
}

// The insertion adds one shape, selects it and switches modules, and a single undo brings back the
// very same diagram object.
TEST_F(StructureTest, ResultGoesIntoTheArchitectureDiagramAsOneUndoableChange)
{
    open(StructureDoc::empty()->copyWith({ .mechanism = docs::fourBar() }));
    const ArchDocPtr before = c->project().arch;
    st().insertStructureIntoArchitecture();
    EXPECT_EQ(c->moduleId(), ModuleIds::architecture);
    EXPECT_EQ(c->status(), "已把结构推理机构插入架构图");
    ASSERT_EQ(c->project().arch->shapes.size(), before->shapes.size() + 1);
    // This reference points into the current diagram's shape list, so it is used only before the
    // undo below replaces that diagram.
    const ArchShape& block = c->project().arch->shapes.last();
    EXPECT_EQ(block.type, ArchShapeType::mechanism);
    EXPECT_EQ(block.text, "结构推理机构");
    EXPECT_EQ(block.rect.center(), QPointF(594.5, 420.5)); // the page centre: no canvas yet
    EXPECT_EQ(block.rect.width(), 280);
    EXPECT_EQ(block.stroke, c->drawColor());
    // The fill takes the drawing colour and swaps its alpha for 0x26, 38 of 255 or about 15%, so
    // the block stays see-through.
    EXPECT_EQ(block.fill, (c->drawColor() & 0x00ffffffu) | 0x26000000u);
    EXPECT_EQ(block.mechanism->bars, docs::fourBar()->bars);
    EXPECT_EQ(c->architecture().archSelectedIds(), QStringList { block.id });
    c->undo();
    EXPECT_EQ(c->project().arch, before);
}

// The width is fixed at 280 and the height follows the drawing's proportions within limits: 280 x
// 1.8 = 504, 280 x 0.45 = 126, and 280 x 440 / 640 = 192.5 for the empty view.
TEST_F(StructureTest, ArchitectureBlockFollowsTheMechanismsProportions)
{
    struct Row {
        LinkageDocPtr mechanism;
        double height;
    };
    const Row rows[] = {
        { docOf({ pt("A", 0, 0), pt("B", 100, 600) }), 504 }, // tall: held to 1.8
        { docOf({ pt("A", 0, 0), pt("B", 600, 30) }), 126 }, // flat: held to 0.45
        { docOf({}), 192.5 }, // nothing drawn: the fixed 640 x 440 view
    };
    const ArchDocPtr arch = ArchDoc::empty()->copyWith({ .zoom = 2, .panX = 100, .panY = 50 });
    for (const Row& row : rows) {
        const ArchShape block = structureArchBlock(row.mechanism, *arch, { 1000, 800 }, 0xff112233);
        EXPECT_DOUBLE_EQ(block.rect.width(), 280);
        EXPECT_DOUBLE_EQ(block.rect.height(), row.height);
        // The block lands in the middle of the visible canvas. The viewport centre (500, 400) less
        // the pan and divided by the zoom of 2 gives (200, 175) in diagram units.
        EXPECT_EQ(block.rect.center(), QPointF((500 - 100) / 2.0, (400 - 50) / 2.0));
        EXPECT_EQ(block.layerId, arch->activeLayer());
        EXPECT_EQ(block.fill, 0x26112233u);
        EXPECT_EQ(block.mechanism, row.mechanism);
    }
}

} // namespace kvq::testing
