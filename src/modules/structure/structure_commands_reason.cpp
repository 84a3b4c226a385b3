/*
 * Turns the target trajectory into a mechanism result and hands that result to the linkage
 * simulation or the architecture diagram. Reasoning steps take their points from
 * structureReasoningTrajectory, which caches a curve fit, so they all work on the same curve.
 * Proposals end in applyStructureProposal, searches and refinements in applyStructureRefineResult;
 * both push an undo entry, drop the playback frames, store a new document and notify through _say.
 * The cached fit and the Fourier overlay live in StructureCommands, not in the document, so a
 * change of method, tolerance or target has to drop the fit explicitly.
 */
#include "modules/structure/structure_commands.h"

#include "modules/architecture/architecture_commands.h"
#include "modules/architecture/domain/arch_models.h"
#include "modules/linkage/linkage_commands.h"
#include "modules/structure/domain/structure_dof.h"
#include "state/app_controller.h"
#include "text/number_format.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <algorithm>
#include <cmath>

namespace kvq {

namespace {

    // The refusal texts below spell out 8 and 4 themselves, so a change to either constant needs
    // the matching texts changed too.
    constexpr int minFitPoints = 8;
    constexpr int minReasonPoints = 4;

    // The unit is not part of the returned text; callers append " mm" themselves.
    QString mm(double value)
    {
        return structureMeasureText(value, 2);
    }

    // The finding the mechanism's degrees of freedom add to every applied result, if any.
    std::optional<StructureIssue> dofIssue(const LinkageDoc& mechanism)
    {
        const StructureDofReport report = structureDegreesOfFreedom(mechanism);
        // A dof of 2 with 1 remaining gives the warning, a dof of 1 with 0 remaining gives no
        // finding, and a dof of 0 or less gives the error below whatever remains.
        if (report.dof > 0 && report.remaining > 0)
            return StructureIssue { QStringLiteral("DOF_UNDERDRIVEN"), StructureIssueLevel::warning,
                QStringLiteral("机构剩余 ") + QString::number(report.remaining) + QStringLiteral(" 个自由度：")
                    + report.summary(),
                report.note };
        if (report.dof <= 0)
            return StructureIssue { QStringLiteral("DOF_OVERCONSTRAINED"), StructureIssueLevel::error,
                QStringLiteral("机构自由度 ") + QString::number(report.dof) + QStringLiteral("：过约束或缺少可动构件（")
                    + report.formula() + QStringLiteral("）"),
                report.note };
        return std::nullopt;
    }

    // Takes the list by value, so the caller's list stays as it was and the degree-of-freedom
    // finding comes last.
    QList<StructureIssue> withDofIssue(QList<StructureIssue> issues, const LinkageDoc& mechanism)
    {
        if (const auto issue = dofIssue(mechanism))
            issues.append(*issue);
        return issues;
    }

    // Results are passed through here before they are stored or dereferenced:
    // structureOutputMechanism reads the stored mechanism's bars without a null check.
    LinkageDocPtr orEmpty(const LinkageDocPtr& doc)
    {
        return doc ? doc : LinkageDoc::empty();
    }

    // The template id of a search candidate, found by its label.
    std::optional<QString> templateOfCandidate(const StructureBruteForceCandidate& candidate)
    {
        // The match is on the displayed text, so a candidate label must equal linkEnumShown of its
        // template exactly. Without a match _applyBruteForce passes an empty id and the document
        // keeps its template.
        for (const LinkageTemplate kind : linkEnumValues<LinkageTemplate>())
            if (linkEnumShown(kind) == candidate.label)
                return linkEnumName(kind);
        return std::nullopt;
    }

} // namespace

// ---- Fitting

void StructureCommands::_invalidateStructureFourier()
{
    // Only cached state is dropped: no document change, undo entry or notification, so the caller
    // has to notify.
    _fourier.reset();
    _fourierOn = false;
    _fitResult.reset();
}

// Without `apply` the fit is only cached and reported, and the document stays untouched. With
// `apply` the fitted points become the new target, as one undoable edit.
void StructureCommands::runStructureFit(bool apply)
{
    const StructureDocPtr doc = _doc();
    if (doc->trajectory.size() < minFitPoints) {
        _say(QStringLiteral("拟合至少需要 8 个轨迹点"));
        return;
    }
    const std::optional<StructureFitResult> fit = structureFitTrajectory(doc->trajectory, _fitMethod, _fitTolerance);
    if (!fit) {
        _say(QStringLiteral("拟合失败：轨迹点不足或数值不稳定"));
        return;
    }
    // Cached before the branch, so a mere preview already changes what
    // structureReasoningTrajectory returns for a freely drawn target.
    _fitResult = fit;
    if (!apply) {
        _say(QStringLiteral("拟合完成：") + fit->formula() + QStringLiteral("，偏差率 ") + fit->rateText()
            + (fit->withinTolerance ? QStringLiteral("（≤ ") : QStringLiteral("（未达 ")) + fit->toleranceText()
            + QStringLiteral("）"));
        return;
    }
    // Pushed only after the fit has succeeded, so a refusal leaves no undo entry.
    _pushStructureUndo();
    // The overlay belonged to the old target; the fit stays cached, as it matches the new one.
    _fourier.reset();
    _fourierOn = false;
    // The attachments, the standard shape and the source all describe the old points, so they go
    // together with them.
    StructureDoc::Changes c { .trajectory = fit->points,
        .trajectoryAttach = StructureAttachments {},
        .clearShape = true,
        .clearSource = true };
    // The old result was computed for the old target, so it is emptied, while the recorded model
    // and reason are kept.
    _sketchReset(c);
    _store(doc->copyWith(c));
    _setDirty();
    _say(QStringLiteral("已将拟合轨迹应用到目标轨迹：") + fit->formula());
}

// The document keeps its points, even those from an applied fit. The next reasoning step on a free
// trajectory of more than 3 points computes a new fit.
void StructureCommands::clearStructureFit()
{
    if (!_fitResult)
        return;
    _fitResult.reset();
    _say(QStringLiteral("已清除拟合结果"));
}

void StructureCommands::setStructureFitTolerance(double tolerance)
{
    // NaN would pass through the clamp and compare unequal to the current value, so it has to be
    // refused first.
    if (!std::isfinite(tolerance))
        return;
    // Clamping comes before the comparison, so repeating an out-of-range value changes nothing:
    // 0.5 becomes 0.2, and a second 0.5 finds 0.2 already set and keeps the cached fit.
    tolerance = std::clamp(tolerance, 0.0005, 0.2);
    if (std::abs(tolerance - _fitTolerance) < 1e-9)
        return;
    _fitTolerance = tolerance;
    _fitResult.reset();
    _say(QStringLiteral("拟合偏差率目标：") + formatFixed(tolerance * 100, 2) + QStringLiteral("%"));
}

void StructureCommands::setStructureFitMethod(StructureFitMethod method)
{
    if (method == _fitMethod)
        return;
    _fitMethod = method;
    // The cached fit was made with the previous method, and structureReasoningTrajectory would go
    // on using it as long as it exists.
    _fitResult.reset();
    _say(QStringLiteral("轨迹拟合方式：") + linkEnumShown(method));
}

// A refused or failed switch-on only sets the status text; an overlay that was already shown
// stays, with its flag. The branches use setStatusText instead of _say because the single notify
// at the end serves them all, including switching off, which leaves the status text alone.
void StructureCommands::toggleStructureFourier(bool on, int maxHarmonics)
{
    const QList<QPointF>& trajectory = _doc()->trajectory;
    if (!on) {
        _fourierOn = false;
        _fourier.reset();
    } else if (trajectory.size() < minFitPoints) {
        _controller.setStatusText(QStringLiteral("傅里叶展开至少需要 8 个轨迹点"));
    } else if (const auto fit = structureFourierFit(trajectory, maxHarmonics)) {
        _fourier = fit;
        _fourierOn = true;
        _controller.setStatusText(QStringLiteral("傅里叶展开：N=") + QString::number(fit->harmonics)
            + QStringLiteral("，偏差率 ") + fit->rateText()
            + (fit->withinTarget ? QStringLiteral("（≤0.5%）") : QStringLiteral("（未达 0.5%，可继续提高谐波）")));
    } else {
        _controller.setStatusText(QStringLiteral("傅里叶拟合失败：轨迹点不足或过于密集"));
    }
    _controller.notify();
}

QList<QPointF> StructureCommands::structureReasoningTrajectory()
{
    const StructureDoc& doc = *_doc();
    // A standard shape is used as it is, without fitting, and so are 3 points or fewer.
    if (doc.shape || doc.trajectory.size() <= 3)
        return doc.trajectory;
    // There is no 8-point minimum here, unlike in runStructureFit: from 4 points on a fit is
    // tried, and the raw points are returned when it fails.
    if (!_fitResult)
        _fitResult = structureFitTrajectory(doc.trajectory, _fitMethod, _fitTolerance);
    return _fitResult ? _fitResult->points : doc.trajectory;
}

// ---- Proposals and refinements

void StructureCommands::inferStructureLocal()
{
    const QList<QPointF> trajectory = structureReasoningTrajectory();
    // With fewer than 4 points the inference is not run at all; that case and an inference without
    // a result share one refusal.
    const std::optional<StructureAiProposal> proposal
        = trajectory.size() >= minReasonPoints ? inferStructureLocalProposal(trajectory) : std::nullopt;
    if (!proposal) {
        _say(QStringLiteral("先读取或绘制一段目标轨迹，再反推"));
        return;
    }
    applyStructureProposal(*proposal);
}

// The proposal's own numbers are not taken over: its mechanism is scored against the reasoning
// trajectory, and the mechanism, template, confidence and errors stored are those of the score.
// Only the model, the reason and the thinking text come straight from the proposal.
void StructureCommands::applyStructureProposal(const StructureAiProposal& proposal)
{
    _pushStructureUndo();
    const QList<QPointF> trajectory = structureReasoningTrajectory();
    _proposalNote = proposal.thinking;
    const StructureScore score
        = scoreStructureMechanism(orEmpty(proposal.mechanism), trajectory, proposal.templateId, proposal.confidence);
    const LinkageDocPtr mechanism = orEmpty(score.mechanism);
    // The frames belong to the previous result mechanism, which the next step replaces.
    _clearStructureSimulationFrames();
    _store(_doc()->copyWith({ .fittedTrajectory = score.trace,
        .mechanism = mechanism,
        .templateId = score.templateId,
        .confidence = score.confidence,
        .rmsError = score.rmsError,
        .maxError = score.maxError,
        .aiModel = proposal.model,
        .aiReason = proposal.reason,
        .issues = withDofIssue(score.issues, *mechanism),
        .generatedAt = _now() }));
    // Neither _store nor _fitView notifies, so listeners see the new document, view and status
    // text together when _say runs.
    _setDirty();
    _fitView();
    _say(QStringLiteral("结构反推完成：") + structureTemplateLabel(score.templateId)
        + QStringLiteral(" · RMS ") + mm(score.rmsError) + QStringLiteral(" mm · 置信度 ")
        + formatFixed(score.confidence * 100, 0) + QStringLiteral("%"));
}

std::optional<StructureBruteForceOutcome> StructureCommands::runStructureBruteForceSearch()
{
    const QList<QPointF> trajectory = structureReasoningTrajectory();
    if (trajectory.size() < minReasonPoints) {
        _say(QStringLiteral("穷举前需要一条目标轨迹（至少 4 点）"));
        return std::nullopt;
    }
    // The search is centred on the bounds of the document's trajectory, while the points it is
    // measured against are the fitted ones.
    return _applyBruteForce(structureTemplateBruteForce(_doc()->trajectoryBounds().center(), trajectory));
}

void StructureCommands::runStructureBruteForceSearchAsync(BruteForceDone done)
{
    const QList<QPointF> trajectory = structureReasoningTrajectory();
    if (trajectory.size() < minReasonPoints) {
        _say(QStringLiteral("穷举前需要一条目标轨迹（至少 4 点）"));
        done(std::nullopt);
        return;
    }
    // The origin and the points are copied into the task, so the worker never reads the document.
    // Edits made while it runs do not reach the search, and its result is applied to whatever
    // document is current at the end.
    const QPointF origin = _doc()->trajectoryBounds().center();
    _bruteForceRunning = true;
    QObject* app = QCoreApplication::instance();
    // A weak reference lets the task outlive this object without keeping it alive; capturing
    // `this` would leave a dangling pointer.
    const std::weak_ptr<StructureCommands*> alive = _alive;
    QThreadPool::globalInstance()->start([app, alive, origin, trajectory, done = std::move(done)] {
        auto outcome = structureTemplateBruteForce(origin, trajectory);
        // Posting to the application object moves the completion to that object's thread, so the
        // document is not changed from the pool thread.
        QMetaObject::invokeMethod(
            app,
            [alive, done, outcome = std::move(outcome)] {
                const auto owner = alive.lock();
                // When the object is gone, nothing is applied and `done` is not called either.
                if (!owner || !*owner)
                    return;
                StructureCommands& self = **owner;
                // Cleared before the result is applied, so listeners notified by _applyBruteForce
                // and the code in `done` already see the search as finished.
                self._bruteForceRunning = false;
                done(self._applyBruteForce(outcome));
            },
            Qt::QueuedConnection);
    });
}

std::optional<StructureBruteForceOutcome> StructureCommands::_applyBruteForce(
    std::optional<StructureBruteForceOutcome> outcome)
{
    if (!outcome) {
        _say(QStringLiteral("穷举失败：现有模板无法生成有效机构"));
        return std::nullopt;
    }
    // Refers into `outcome`, which this method owns until it returns it.
    const StructureBruteForceCandidate& best = outcome->best;
    const QString reason = QStringLiteral("穷举模板 ") + QString::number(outcome->candidates.size())
        + QStringLiteral(" 个，最佳 ") + best.label + QStringLiteral("；") + best.dof.formula() + QStringLiteral("，")
        + best.dof.summary() + QStringLiteral("。过程：") + QString::number(best.steps.size())
        + QStringLiteral(" 次评估。");
    // The result names the mechanism the search found, not the one shown before.
    applyStructureRefineResult(
        best.result, QStringLiteral("bruteForce"), reason, templateOfCandidate(best).value_or(QString()));
    return outcome;
}

// With an anchored A, free B and C, and no trace flag set, the answer is B. No value means that
// the sketch has neither a traced nor a free point.
std::optional<QString> StructureCommands::_refineEndPoint() const
{
    if (const auto end = structureEndEffectorId())
        return end;
    for (const LinkPoint& p : _doc()->draft->points)
        if (!p.anchor)
            return p.id;
    return std::nullopt;
}

std::optional<StructureRefineResult> StructureCommands::refineStructureLocal()
{
    const StructureDoc& doc = *_doc();
    // Assigned only in the last condition below, so an empty value afterwards stands for each of
    // the three refusals, whose message has already been shown.
    std::optional<QString> end;
    if (doc.draft->bars.isEmpty())
        _say(QStringLiteral("机构轨迹推理需要先画机构，或从机构仿真载入"));
    else if (doc.trajectory.size() < 2)
        _say(QStringLiteral("机构轨迹推理需要一条末端目标轨迹"));
    else if (!(end = _refineEndPoint()))
        _say(QStringLiteral("机构没有可动铰点，无法作为末端"));
    if (!end)
        return std::nullopt;
    const StructureRefineResult result = structureScoreRefine(doc.draft, structureReasoningTrajectory(), *end);
    applyStructureRefineResult(result, QStringLiteral("local"), QStringLiteral("对当前机构做末端轨迹评分。"));
    return result;
}

// The end point is looked up in the current sketch, not in the mechanism passed in, so scoring
// that mechanism relies on the sketch's point id. Feasibility is decided by the local scoring; the
// `feasible` argument only affects the final message.
void StructureCommands::applyStructureRefineAi(const QString& adjustments, bool feasible,
    const LinkageDocPtr& mechanism, const QString& model, const QString& reason, const QString& thinking)
{
    // Set before the end point check, so the thinking text is kept even when the refinement is
    // refused.
    _proposalNote = thinking;
    const std::optional<QString> end = _refineEndPoint();
    if (!end) {
        _say(QStringLiteral("机构没有可动铰点，无法作为末端"));
        return;
    }
    const StructureRefineResult result = structureScoreRefine(orEmpty(mechanism), structureReasoningTrajectory(), *end);
    QString note = reason.trimmed();
    if (!adjustments.trimmed().isEmpty())
        note += QStringLiteral("\nAI 调整：") + adjustments.trimmed();
    applyStructureRefineResult(result, model, note);
    // Replaces the status text that applyStructureRefineResult has just set.
    if (!feasible && result.feasible)
        _say(QStringLiteral("AI 认为无解，但本地仿真已找到可行解：RMS ") + mm(result.rmsError) + QStringLiteral(" mm"));
}

void StructureCommands::applyStructureRefineResult(
    const StructureRefineResult& result, const QString& source, const QString& reason, const QString& templateId)
{
    _pushStructureUndo();
    const LinkageDocPtr mechanism = orEmpty(result.mechanism);
    const QString rms = mm(result.rmsError);
    const QString max = mm(result.maxError);
    QList<StructureIssue> issues;
    // A feasible result with an RMS of exactly 0 gets no fitting entry; an infeasible one always
    // gets the error.
    if (result.feasible && result.rmsError > 0)
        issues.append({ QStringLiteral("REFINE_FIT"), StructureIssueLevel::info,
            QStringLiteral("机构轨迹推理完成：RMS ") + rms + QStringLiteral(" mm / 最大 ") + max + QStringLiteral(" mm（")
                + QString::number(result.evaluations) + QStringLiteral(" 次评估）"),
            QStringLiteral("可在机构仿真中继续微调杆长 / 机架位置") });
    else if (!result.feasible)
        issues.append({ QStringLiteral("TRAJECTORY_UNSOLVABLE"), StructureIssueLevel::error,
            QStringLiteral("此轨迹无解：最佳 RMS ") + rms + QStringLiteral(" mm / 最大 ") + max
                + QStringLiteral(" mm，仍超出可行阈值"),
            QStringLiteral("可点「穷举求解」继续搜索，或放宽轨迹 / 更换机构类型 / 调整末端点") });
    // An RMS of 30 gives 1 - 30/120 = 0.75. Values up to 6 are held at 0.95 and values from 66 up
    // at 0.45, so a feasible result always ranks above the fixed 0.15 of an infeasible one.
    const double confidence = result.feasible ? std::clamp(1 - result.rmsError / 120, 0.45, 0.95) : 0.15;
    _clearStructureSimulationFrames();
    const StructureDocPtr doc = _doc();
    const QString kept = !templateId.isEmpty() ? templateId
        : !doc->templateId.isEmpty()          ? doc->templateId
                                              : QStringLiteral("custom");
    // An infeasible result is stored too, with its best mechanism and trace, and both modes switch
    // to mechanism refinement.
    _store(doc->copyWith({ .fittedTrajectory = result.trace,
        .mechanism = mechanism,
        .inputMode = StructureInputMode::mechanism,
        .reasonMode = StructureReasonMode::refine,
        .templateId = kept,
        .confidence = confidence,
        .rmsError = result.rmsError,
        .maxError = result.maxError,
        .aiModel = source,
        .aiReason = reason,
        .issues = withDofIssue(issues, *mechanism),
        .generatedAt = _now() }));
    _setDirty();
    _fitView();
    _say(result.feasible ? QStringLiteral("机构轨迹推理完成：RMS ") + rms + QStringLiteral(" mm")
                         : QStringLiteral("此轨迹无解：最佳 RMS ") + rms + QStringLiteral(" mm"));
}

// ---- Hand-over

LinkageDocPtr StructureCommands::structureOutputMechanism() const
{
    // Returns the document's own mechanism, not a copy, which is why both hand-over methods pass
    // it through _copyAcross.
    const StructureDoc& doc = *_doc();
    return doc.mechanism->bars.isEmpty() ? doc.draft : doc.mechanism;
}

void StructureCommands::applyStructureToLinkage()
{
    const LinkageDocPtr output = structureOutputMechanism();
    if (output->bars.isEmpty()) {
        _say(QStringLiteral("还没有反推结果或机构草图"));
        return;
    }
    _controller.linkage().loadLinkageDoc(_copyAcross(output), true);
    _controller.setModuleId(ModuleIds::linkage, QStringLiteral("已应用结构推理机构到机构仿真"));
}

ArchShape structureArchBlock(const LinkageDocPtr& mechanism, const ArchDoc& arch, QSizeF archViewport, Argb drawColor)
{
    QPointF center(594.5, 420.5);
    // A viewport of 10 or less on either side, or an unusable zoom, keeps the page centre and
    // avoids dividing by zero. Otherwise the middle of the view is mapped back to the diagram: 800
    // wide, panX 100 and zoom 2 give x = (400 - 100) / 2 = 150.
    if (archViewport.width() > 10 && archViewport.height() > 10 && std::isfinite(arch.zoom) && arch.zoom > 0)
        center = QPointF((archViewport.width() / 2 - arch.panX) / arch.zoom,
            (archViewport.height() / 2 - arch.panY) / arch.zoom);
    const QRectF bounds = mechanism->contentBounds();
    // Bounds of 400 by 100 give 0.25, raised to 0.45, so the block is 126 high. A width of 0.1 or
    // less would make the ratio meaningless, so the block becomes square.
    const double k = bounds.width() <= 0.1 ? 1 : std::clamp(bounds.height() / bounds.width(), 0.45, 1.8);
    const QSizeF size(280, 280 * k);
    ArchShape shape;
    shape.id = archNewId(QStringLiteral("S"), arch.allIds());
    shape.type = ArchShapeType::mechanism;
    shape.rect = QRectF(center - QPointF(size.width() / 2, size.height() / 2), size);
    shape.cornerRadius = 0;
    shape.direction = 0;
    shape.arrow = false;
    // Keeps the colour and replaces its alpha: 0xff4cc9f0 becomes 0x264cc9f0, a faint fill under
    // the full-colour outline.
    shape.fill = (drawColor & 0x00ffffffu) | 0x26000000u;
    shape.stroke = drawColor;
    shape.strokeWidth = 1.8;
    shape.text = QStringLiteral("结构推理机构");
    shape.layerId = arch.activeLayer();
    shape.mechanism = mechanism;
    return shape;
}

void StructureCommands::insertStructureIntoArchitecture()
{
    const LinkageDocPtr output = structureOutputMechanism();
    if (output->bars.isEmpty()) {
        _say(QStringLiteral("还没有反推结果或机构草图"));
        return;
    }
    const ArchDocPtr arch = _controller.project().arch;
    // The block gets its own copy of the mechanism, so the diagram does not share it with the
    // structure document.
    const ArchShape block
        = structureArchBlock(_copyAcross(output), *arch, _controller.archViewport(), _controller.drawColor());
    const QString status = QStringLiteral("已把结构推理机构插入架构图");
    ArchitectureCommands& architecture = _controller.architecture();
    architecture.selectArchIds({ block.id });
    // One undoable change of the architecture diagram on the core's list.
    architecture._changeArch(arch->copyWith({ .shapes = arch->shapes + QList<ArchShape> { block } }), status);
    _controller.setModuleId(ModuleIds::architecture, status);
}

} // namespace kvq
