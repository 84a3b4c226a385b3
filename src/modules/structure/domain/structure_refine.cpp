/*
 * Searches for a mechanism whose traced point follows a target path. structureTemplateBruteForce
 * builds standard templates, scales and moves each onto the target, scores them, and passes the
 * best to structureRefineBruteForce, which varies bar lengths. Scores come from structureTraceAt,
 * which runs one drive cycle, and from structureTraceError, which compares that path with the
 * target. Documents are treated as immutable: a change produces a new LinkageDocPtr, so variants
 * can start from the same prepared mechanism without disturbing each other. The random search uses
 * a fixed seed and therefore repeats its factors from run to run.
 */
#include "modules/structure/domain/structure_refine.h"

#include "modules/linkage/domain/linkage_templates.h"
#include "modules/linkage/domain/linkage_transmission.h"
#include "modules/structure/domain/structure_geometry.h"
#include "modules/structure/domain/structure_simulation.h"
#include "text/number_format.h"

#include <QLineF>
#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace kvq {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int kRandomTrials = 220;
constexpr int kRandomBars = 6;
constexpr std::uint64_t kRandomSeed = 20261124;

// A uniform real in [0, 1) from the top 53 bits of one draw, the same on every standard library.
double uniform(std::mt19937_64& generator)
{
    return static_cast<double>(generator() >> 11) * 0x1.0p-53;
}

bool anchoredPoint(const LinkageDoc& doc, const QString& id)
{
    const LinkPoint* p = doc.pointById(id);
    return p && p->anchor;
}

// Leaves out bars with both ends anchored, whose length is fixed by the frame. An end naming a
// point that does not exist counts as not anchored.
QStringList adjustableBars(const LinkageDoc& doc)
{
    QStringList ids;
    for (const LinkBar& b : doc.bars)
        if (!(anchoredPoint(doc, b.a) && anchoredPoint(doc, b.b)))
            ids.append(b.id);
    return ids;
}

// Not a number sorts last; equal values keep their order.
void sortByRms(QList<StructureBruteForceCandidate>& candidates)
{
    std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
        const double x = a.result.rmsError;
        const double y = b.result.rmsError;
        // Two NaNs give false both ways and so count as equal. A bare x < y would make NaN
        // equivalent to every number, which breaks the ordering std::stable_sort relies on.
        if (std::isnan(x) || std::isnan(y))
            return !std::isnan(x) && std::isnan(y);
        return x < y;
    });
}

// Expects a mechanism that has already been through _prepare. structureTraceError hands back the
// largest error first, while the result stores the RMS first.
StructureRefineResult scored(
    const LinkageDocPtr& prepared, const QList<QPointF>& target, const QString& traceId)
{
    const QList<QPointF> trace = structureTraceAt(prepared, traceId);
    const auto [largest, rms] = structureTraceError(target, trace);
    return { prepared, trace, rms, largest, structureRefineFeasible(target, rms), 0 };
}

// Must hold before traceId is dereferenced; a path of fewer than 4 positions is too short to be
// scored.
bool usable(const StructureSimulationResult& run)
{
    return run.traceId && run.trace.size() >= 4;
}

} // namespace

bool structureRefineFeasible(const QList<QPointF>& target, double rms)
{
    // An infinite or NaN RMS means nothing was measured. For a target 100 mm across, the limit
    // below is 8 mm.
    if (!std::isfinite(rms))
        return false;
    return rms <= 0.08 * structureSpan(target);
}

QList<QPointF> structureTraceAt(const LinkageDocPtr& mechanism, const QString& pointId)
{
    // Asks for one point and takes the one path that comes back, so structureRecordPaths must
    // return a list for each id, even an empty one.
    return structureRecordPaths(mechanism, structureCycleSteps(*mechanism), { pointId }).first();
}

LinkageDocPtr _prepare(const LinkageDocPtr& mechanism, const QString& traceId)
{
    const LinkageDocPtr prepared = structurePrepareMechanism(mechanism).doc;
    return prepared->pointById(traceId) ? structureWithTracePoint(*prepared, traceId) : prepared;
}

std::optional<QString> _traceIdOf(const LinkageDoc& mechanism)
{
    for (const LinkPoint& p : mechanism.points)
        if (p.trace)
            return p.id;
    for (const LinkPoint& p : mechanism.points)
        if (!p.anchor)
            return p.id;
    if (!mechanism.points.isEmpty())
        return mechanism.points.first().id;
    return std::nullopt;
}

// Lengths are measured in the mechanism as changed so far, so a later bar's base already reflects
// the earlier bars. A bar measuring 100 with factor 1.1 is set to 110. Unknown ids are skipped, as
// are surplus ids or factors.
LinkageDocPtr _applyFactors(LinkageDocPtr mechanism, const QStringList& barIds, const QList<double>& factors)
{
    for (qsizetype i = 0; i < barIds.size() && i < factors.size(); ++i) {
        // Looked up again on each pass because the pointer belongs to the current document, which
        // the assignment below replaces.
        const LinkBar* bar = mechanism->barById(barIds[i]);
        if (!bar)
            continue;
        const double geometric = mechanism->barGeometricLength(bar->id);
        // A bar whose ends nearly coincide has no usable measured length, so its stored length is
        // scaled instead.
        const double base = geometric > 0.1 ? geometric : bar->length;
        mechanism = linkageWithBarLength(mechanism, barIds[i], base * factors[i]);
    }
    return mechanism;
}

StructureRefineResult structureScoreRefine(
    const LinkageDocPtr& mechanism, const QList<QPointF>& target, const QString& traceId)
{
    return scored(_prepare(mechanism, traceId), target, traceId);
}

StructureRefineResult structureRefineBruteForce(const LinkageDocPtr& mechanism, const QList<QPointF>& target,
    QList<StructureBruteForceStep>& steps, const QString& traceId)
{
    const LinkageDocPtr prepared = _prepare(mechanism, traceId);
    const QStringList bars = adjustableBars(*prepared);
    // With infinite errors at the start, the first finite score wins. If no variant yields a long
    // enough path, this is returned with an empty trace.
    StructureRefineResult best { prepared, {}, kInf, kInf, false, 0 };

    // Scores one variant and keeps it if it beats the best so far. Variants with too short a path
    // leave no step and are not counted. A tie keeps the earlier variant, and a NaN RMS cannot win
    // because the comparison is false.
    const auto evaluate = [&](const LinkageDocPtr& candidate, const QString& action) {
        const LinkageDocPtr measured = candidate->withCurrentBarLengths();
        const QList<QPointF> trace = structureTraceAt(measured, traceId);
        if (trace.size() < 4)
            return;
        const auto [largest, rms] = structureTraceError(target, trace);
        ++best.evaluations;
        steps.append({ action, rms, largest, structureRefineFeasible(target, rms), {} });
        if (rms < best.rmsError) {
            best.mechanism = measured;
            best.trace = trace;
            best.rmsError = rms;
            best.maxError = largest;
        }
    };

    // The unchanged mechanism is scored first, so the search can only replace it with something
    // closer, and is skipped altogether when it is already feasible.
    evaluate(prepared, QStringLiteral("基准机构"));
    best.feasible = structureRefineFeasible(target, best.rmsError);
    if (best.feasible || bars.isEmpty())
        return best;

    if (bars.size() >= 4) {
        const QStringList chosen = bars.mid(0, kRandomBars);
        std::mt19937_64 generator(kRandomSeed);
        for (int trial = 1; trial <= kRandomTrials; ++trial) {
            QList<double> factors;
            // Maps the draw onto 0.7..1.3: 0 gives 0.7, 0.5 gives 1 and 0.75 gives 1.15.
            for (qsizetype i = 0; i < chosen.size(); ++i)
                factors.append(1 + 0.3 * (2 * uniform(generator) - 1));
            // Starts from the prepared mechanism and not from the best so far, so factors do not
            // build up over the trials.
            evaluate(_applyFactors(prepared, chosen, factors),
                QStringLiteral("随机搜索 %1/%2").arg(trial).arg(kRandomTrials));
        }
    } else {
        static constexpr double grid[] = { 0.75, 0.9, 1.0, 1.1, 1.25 };
        const auto k = static_cast<int>(bars.size());
        int combinations = 1;
        for (int i = 0; i < k; ++i)
            combinations *= 5;
        for (int c = 0; c < combinations; ++c) {
            // The first bar's factor changes slowest.
            QList<double> factors(k);
            QStringList shown;
            // Reads c as a base-5 number with one digit per bar. With two bars, weight starts at 5
            // and c = 7 gives digits 1 and 2, hence factors 0.9 and 1.0.
            for (int i = 0, rest = c, weight = combinations / 5; i < k; ++i, weight /= 5) {
                factors[i] = grid[rest / weight];
                rest %= weight;
                shown.append(formatFixed(factors[i], 2));
            }
            evaluate(_applyFactors(prepared, bars, factors),
                QStringLiteral("网格 ") + shown.join(QStringLiteral(" / ")));
        }
    }
    // evaluate leaves this flag alone, so it has to be worked out again for the final best.
    best.feasible = structureRefineFeasible(target, best.rmsError);
    return best;
}

LinkageDocPtr structureScaleMechanism(const LinkageDocPtr& mechanism, QPointF center, double factorIn)
{
    const double f = std::clamp(factorIn, 0.1, 10.0);
    // Positions scale about the centre, whereas lengths and radii below are simply multiplied.
    // With centre (10, 0) and factor 2, (15, 0) moves to (20, 0).
    const auto scale = [&](QPointF p) { return (p - center) * f + center; };
    QList<LinkPoint> points = mechanism->points;
    for (LinkPoint& p : points) {
        const QPointF at = scale(p.pos());
        const QPointF rail = scale(p.slideOrigin());
        p.x = at.x();
        p.y = at.y();
        p.slideX = rail.x();
        p.slideY = rail.y();
        p.slideLength *= f;
    }
    QList<LinkBar> bars = mechanism->bars;
    for (LinkBar& b : bars)
        b.length *= f;
    QList<LinkGear> gears = mechanism->gears;
    for (LinkGear& g : gears)
        g.radius *= f;
    QList<LinkCam> cams = mechanism->cams;
    for (LinkCam& c : cams) {
        c.rx *= f;
        c.ry *= f;
    }
    return mechanism->copyWith({ .points = points, .bars = bars, .gears = gears, .cams = cams })
        ->withCurrentBarLengths();
}

// Moves the rail origins along with the points, or sliders would leave their rails. Lengths do not
// change under a shift, so the bars need no update.
LinkageDocPtr structureTranslateMechanism(const LinkageDocPtr& mechanism, QPointF offset)
{
    if (std::hypot(offset.x(), offset.y()) < 1e-9)
        return mechanism;
    QList<LinkPoint> points = mechanism->points;
    for (LinkPoint& p : points) {
        p.x += offset.x();
        p.y += offset.y();
        p.slideX += offset.x();
        p.slideY += offset.y();
    }
    return mechanism->copyWith({ .points = points });
}

std::optional<StructureBruteForceOutcome> structureTemplateBruteForce(
    QPointF origin, const QList<QPointF>& target)
{
    if (target.size() < 4)
        return std::nullopt;
    const QPointF targetCenter = structureBounds(target, {}).center();
    static constexpr LinkageTemplate tried[]
        = { LinkageTemplate::fourBar, LinkageTemplate::doubleCrank, LinkageTemplate::sliderCrank,
              LinkageTemplate::camFollower, LinkageTemplate::cylinder, LinkageTemplate::damperAssist };

    QList<StructureBruteForceCandidate> candidates;
    for (const LinkageTemplate kind : tried) {
        // The first run picks the output point and its scale from every free point's path.
        const std::optional<StructurePlacement> first
            = structureOutputPlacement(buildLinkageTemplate(kind, origin), target, 0.25, 4);
        if (!first)
            continue;
        // Scaling about the origin also moves the path, so the mechanism is simulated again before
        // its offset to the target is measured. A path centred at (10, 5) and a target at (50, 20)
        // give the offset (40, 15).
        const double scale = first->scale;
        const StructureSimulationResult second
            = structureSimulateMechanism(structureScaleMechanism(first->mechanism, origin, scale));
        if (!usable(second))
            continue;
        const QPointF offset = targetCenter - structureBounds(second.trace, {}).center();
        const StructureSimulationResult third
            = structureSimulateMechanism(structureTranslateMechanism(second.mechanism, offset));
        if (!usable(third))
            continue;
        const StructureRefineResult result
            = scored(_prepare(third.mechanism, *third.traceId), target, *third.traceId);
        const StructureDofReport dof = structureDegreesOfFreedom(*third.mechanism);
        const QString label = linkEnumShown(kind);
        const StructureBruteForceStep step { QStringLiteral("模板 ") + label, result.rmsError,
            result.maxError, result.feasible,
            QStringLiteral("缩放 %1×，%2，%3").arg(formatFixed(scale, 2), dof.formula(), dof.summary()) };
        candidates.append({ label, result, dof, { step } });
    }
    if (candidates.isEmpty())
        return std::nullopt;
    sortByRms(candidates);

    StructureBruteForceCandidate& first = candidates.first();
    if (const auto endPoint = _traceIdOf(*first.result.mechanism)) {
        // Starts with the template's own step, so the refinement's steps follow it in evaluation
        // order.
        QList<StructureBruteForceStep> steps = first.steps;
        const StructureRefineResult refined
            = structureRefineBruteForce(first.result.mechanism, target, steps, *endPoint);
        first = { first.label, refined, structureDegreesOfFreedom(*refined.mechanism), steps };
        // Refining changed the score of the first entry, so the order is established again before
        // the best is taken.
        sortByRms(candidates);
    }
    return StructureBruteForceOutcome { candidates.first(), candidates };
}

} // namespace kvq
