/*
 * Proposes a starting mechanism for a target path and rates how well a given mechanism follows it.
 * inferStructureLocalProposal picks a slider-crank for nearly straight targets and a four-bar
 * otherwise, then places it over the target. scoreStructureMechanism prepares a mechanism, records
 * the paths of its free points in one simulated cycle, and takes the point closest to the target
 * as the output. Problems are reported as issues inside the score instead of as failures, so
 * callers receive a mechanism either way.
 */
#include "modules/structure/domain/structure_scoring.h"

#include "modules/linkage/domain/linkage_templates.h"
#include "modules/structure/domain/structure_geometry.h"
#include "modules/structure/domain/structure_refine.h"
#include "modules/structure/domain/structure_simulation.h"
#include "text/number_format.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kvq {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

StructureIssue issue(
    const char* code, StructureIssueLevel level, const QString& message, const QString& suggestion)
{
    return { QString::fromLatin1(code), level, message, suggestion };
}

StructureIssue emptyMechanism()
{
    return issue("EMPTY_MECHANISM", StructureIssueLevel::error,
        QStringLiteral("没有可用的机构或目标轨迹，无法反推"),
        QStringLiteral("先在机构仿真中记录一个铰点轨迹，再重新反推"));
}

StructureIssue autoMotor()
{
    return issue("AUTO_MOTOR", StructureIssueLevel::info,
        QStringLiteral("AI 结果没有驱动，已自动补充一个旋转驱动"),
        QStringLiteral("在机构仿真中按需要调整驱动速度 / 相位"));
}

StructureIssue noMotion()
{
    return issue("NO_MOTION", StructureIssueLevel::error, QStringLiteral("机构没有产生有效运动轨迹"),
        QStringLiteral("检查驱动目标与杆件连接，确保至少一个铰点随驱动运动"));
}

} // namespace

QRectF _bounds(const QList<QPointF>& points)
{
    return structureBounds(points, QRectF(0, 0, 1, 1));
}

// Decides in two stages: a box at least four times longer one way than the other is a line at
// once, and otherwise the distance from the first-to-last chord decides. A straight diagonal from
// (0, 0) to (100, 100) has a square box and is recognised by the second stage. The target must not
// be empty.
bool _isNearLine(const QList<QPointF>& target, const QRectF& box)
{
    const double w = box.width();
    const double h = box.height();
    if (std::max(w, h) < 1 || w >= 4 * h || h >= 4 * w)
        return true;
    const QPointF a = target.first();
    const QPointF b = target.last();
    const QPointF v = b - a;
    const double chord = std::hypot(v.x(), v.y());
    // Ends that nearly meet belong to a closed path, and the chord would be too short to divide
    // by.
    if (chord < 1)
        return false;
    double deviation = 0;
    for (const QPointF& q : target) {
        // Clamping t measures to the segment, not the endless line, so running past either end
        // counts as deviation.
        const double t = std::clamp(QPointF::dotProduct(q - a, v) / (chord * chord), 0.0, 1.0);
        const QPointF d = q - (a + v * t);
        deviation = std::max(deviation, std::hypot(d.x(), d.y()));
    }
    return deviation < 0.08 * std::max(w, h);
}

std::optional<StructureAiProposal> inferStructureLocalProposal(const QList<QPointF>& target)
{
    if (target.size() < 3)
        return std::nullopt;
    const QRectF box = _bounds(target);
    const bool line = _isNearLine(target, box);
    // Built at the origin, then placed by the path its output runs (StructurePlacement).
    const LinkageDocPtr built
        = buildLinkageTemplate(line ? LinkageTemplate::sliderCrank : LinkageTemplate::fourBar, QPointF(0, 0));
    StructureAiProposal p;
    p.templateId = line ? QStringLiteral("sliderCrank") : QStringLiteral("fourBar");
    p.confidence = 0.35;
    p.reason = line ? QStringLiteral("本地启发式：轨迹接近直线，先生成曲柄滑块初稿。")
                    : QStringLiteral("本地启发式：先生成四杆机构初稿，建议配置 DeepSeek 后重新反推。");
    p.mechanism = built;
    // Without a placement the template stays as built at the origin.
    if (const std::optional<StructurePlacement> at = structureOutputPlacement(built, target, 0.2, 6)) {
        const LinkageDocPtr scaled = structureScaleMechanism(at->mechanism, at->pathCenter, at->scale);
        // Scaling about the path's centre leaves that centre where it was, so the offset can be
        // taken from the earlier measurement without another simulation.
        p.mechanism = structureTranslateMechanism(scaled, box.center() - at->pathCenter);
    }
    p.model = QStringLiteral("local");
    return p;
}

StructureScore scoreStructureMechanism(const LinkageDocPtr& mechanism, const QList<QPointF>& target,
    const QString& templateId, double baseConfidence)
{
    const StructurePreparedMechanism prepared = structurePrepareMechanism(mechanism);
    // Begins with infinite errors, which remain when the function returns early.
    StructureScore score { 0, {}, {}, kInf, prepared.doc, kInf, templateId };
    if (prepared.doc->bars.isEmpty() || target.size() < 3) {
        score.mechanism = structureResetMechanism(*mechanism);
        score.issues = { emptyMechanism() };
        return score;
    }
    if (prepared.driveAdded)
        score.issues.append(autoMotor());

    const QStringList ids = structureFreePointIds(*prepared.doc);
    // paths[i] belongs to ids[i]; the index found below is used for both.
    const QList<QList<QPointF>> paths
        = structureRecordPaths(prepared.doc, structureCycleSteps(*prepared.doc), ids);
    qsizetype best = -1;
    double bestRms = kInf;
    double bestMax = kInf;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        if (paths[i].size() < 4)
            continue;
        const auto [largest, rms] = structureTraceError(target, paths[i]);
        if (rms < bestRms) {
            best = i;
            bestRms = rms;
            bestMax = largest;
        }
    }
    // Reached when no free point has a path of at least 4 positions with a finite RMS.
    if (best < 0) {
        score.issues.append(noMotion());
        return score;
    }

    const double span = structureSpan(target);
    // The fit falls linearly from 1 at no error to 0 at the tolerance. With span 100 the tolerance
    // is 12, so an RMS of 3 gives fit 0.75 and a factor of 0.8375, turning a base of 0.8 into
    // 0.67. A fit of 0 still keeps 35 % of the base.
    const double tolerance = std::max(0.12 * span, 1.0);
    const double fit = std::clamp(1 - bestRms / tolerance, 0.0, 1.0);
    score.confidence = std::clamp(baseConfidence * (0.65 * fit + 0.35), 0.0, 1.0);
    score.mechanism = structureWithTracePoint(*prepared.doc, ids[best]);
    score.trace = paths[best];
    score.rmsError = bestRms;
    score.maxError = bestMax;
    // The same 8 % limit as structureRefineFeasible, stricter than the tolerance above: at span
    // 100 an RMS of 9 still earns some fit but is reported.
    if (bestRms > 0.08 * span)
        score.issues.append(issue("FIT_ERROR", StructureIssueLevel::warning,
            QStringLiteral("轨迹误差偏大：RMS %1 mm / 最大 %2 mm")
                .arg(formatFixed(bestRms, 2), formatFixed(bestMax, 2)),
            QStringLiteral("尝试更换机构类型或补充更多轨迹，再在机构仿真中微调尺寸")));
    // The fit cannot raise the confidence above its base, so a base below 0.55 brings this warning
    // even for a perfect path.
    if (score.confidence < 0.55)
        score.issues.append(issue("LOW_CONFIDENCE", StructureIssueLevel::warning,
            QStringLiteral("反推置信度 %1%，结果仅作为初始方案").arg(formatFixed(score.confidence * 100, 0)),
            QStringLiteral("在机构仿真中双击杆件调整长度，或补充约束后重新反推")));
    // Compares rail length with target size: at span 100, a rail of 50 is reported and one of 60
    // is not.
    const bool shortRail = std::any_of(score.mechanism->points.begin(), score.mechanism->points.end(),
        [&](const LinkPoint& p) { return p.kind == LinkPointKind::slider && p.slideLength < 0.6 * span; });
    if (shortRail)
        score.issues.append(issue("SHORT_RAIL", StructureIssueLevel::warning,
            QStringLiteral("滑块导轨长度可能不足，仿真时容易到端点"),
            QStringLiteral("在机构仿真中加长导轨，或降低驱动行程")));
    return score;
}

} // namespace kvq
