/*
 * Runs a mechanism through one cycle of its drive, records where its free points go and compares
 * those paths with a target curve. Simulation and placement share one sequence: prepare the
 * document, list the free points, count the steps, record the paths, then choose an output point.
 * The list of ids and the list of paths run in parallel, so one index serves both. Stepping works
 * on successive documents, and the mechanism handed back is the prepared one at time 0, not the
 * last step.
 */
#include "modules/structure/domain/structure_simulation.h"

#include "modules/architecture/domain/arch_models.h"
#include "modules/linkage/domain/linkage_drive.h"
#include "modules/structure/domain/structure_geometry.h"

#include <QLineF>
#include <algorithm>
#include <cmath>
#include <limits>

namespace kvq {

namespace {

constexpr double kStepMs = 16;

bool isAnchored(const LinkageDoc& doc, const QString& pointId)
{
    const LinkPoint* p = doc.pointById(pointId);
    return p && p->anchor;
}

// The bar an automatic drive turns: the first whose ends differ in anchoring, else the first.
const LinkBar& drivenBar(const LinkageDoc& doc)
{
    // A bar with exactly one anchored end can turn about it like a crank. An end whose point does
    // not exist counts as not anchored. The fallback needs at least one bar, which
    // structurePrepareMechanism checks first.
    for (const LinkBar& bar : doc.bars)
        if (isAnchored(doc, bar.a) != isAnchored(doc, bar.b))
            return bar;
    return doc.bars.first();
}

double distanceToSegment(QPointF q, QPointF a, QPointF b)
{
    const QPointF v = b - a;
    const double vv = QPointF::dotProduct(v, v);
    if (vv < 1e-9)
        return std::hypot(q.x() - a.x(), q.y() - a.y());
    // Holds the foot of the perpendicular within the segment. For q = (5, 3) and a segment from
    // (0, 0) to (4, 0), 20 / 16 = 1.25 becomes 1, so the distance is taken to the end (4, 0).
    const double t = std::clamp(QPointF::dotProduct(q - a, v) / vv, 0.0, 1.0);
    const QPointF foot = a + v * t;
    return std::hypot(q.x() - foot.x(), q.y() - foot.y());
}

} // namespace

double structureCycleSeconds(const LinkageDoc& doc)
{
    const auto motor
        = std::find_if(doc.motors.begin(), doc.motors.end(), [](const LinkMotor& m) { return m.enabled; });
    if (motor == doc.motors.end())
        return 2;
    // A ready curve comes before an expression, and an expression before the speed, so a speed
    // left on such a motor has no effect here.
    if (motor->curve && motor->curve->isReady())
        return std::clamp(motor->curve->periodMs / 1000, 0.2, 20.0);
    if (!motor->expression.trimmed().isEmpty())
        return 2;
    const double speed = std::abs(motor->speed);
    // 90 degrees per second gives 4 s; 10 would give 36 s and is held to 20.
    if (speed >= 1e-6)
        return std::clamp(360 / speed, 0.2, 20.0);
    return 2;
}

int structureCycleSteps(const LinkageDoc& doc)
{
    // 2 s gives 2000 / 16 = 125 steps, plus one: step 126 then has the drive phase of step 1. The
    // 1e-9 keeps a quotient that rounding left just above a whole number from costing an extra
    // step.
    return static_cast<int>(std::ceil(structureCycleSeconds(doc) * 1000 / kStepMs - 1e-9)) + 1;
}

LinkageDocPtr structureResetMechanism(const LinkageDoc& doc)
{
    return doc.withCurrentBarLengths()->copyWith({ .trails = LinkTrails {}, .timeMs = 0 });
}

StructurePreparedMechanism structurePrepareMechanism(const LinkageDocPtr& doc)
{
    const LinkageDocPtr prepared = structureResetMechanism(*doc);
    // A disabled motor also counts here, so a mechanism that has only disabled ones gets no drive.
    // Preparing a document twice does not add a second drive.
    if (!prepared->motors.isEmpty() || prepared->bars.isEmpty())
        return { prepared, false };
    LinkMotor drive;
    drive.id = archNewId(QStringLiteral("M"), prepared->allIds());
    drive.target = drivenBar(*prepared).id;
    return { prepared->copyWith({ .motors = QList<LinkMotor> { drive } }), true };
}

QStringList structureFreePointIds(const LinkageDoc& doc)
{
    QStringList ids;
    for (const LinkPoint& p : doc.points)
        if (!p.anchor)
            ids.append(p.id);
    return ids;
}

QList<QList<QPointF>> structureRecordPaths(LinkageDocPtr doc, int steps, const QStringList& pointIds)
{
    QList<QList<QPointF>> paths(pointIds.size());
    for (int step = 0; step < steps; ++step) {
        // Only the local pointer moves on, so the caller keeps its document at the start. The
        // position before the first step is not recorded.
        doc = advanceLinkage(doc, kStepMs);
        for (qsizetype i = 0; i < pointIds.size(); ++i)
            if (const LinkPoint* p = doc->pointById(pointIds[i]))
                paths[i].append(p->pos());
    }
    return paths;
}

LinkageDocPtr structureWithTracePoint(const LinkageDoc& doc, const QString& pointId)
{
    QList<LinkPoint> points = doc.points;
    for (LinkPoint& p : points)
        p.trace = p.id == pointId;
    return doc.copyWith({ .points = points });
}

StructureSimulationResult structureSimulateMechanism(const LinkageDocPtr& doc)
{
    if (doc->bars.isEmpty())
        return { doc, std::nullopt, {} };
    const LinkageDocPtr prepared = structurePrepareMechanism(doc).doc;
    const QStringList ids = structureFreePointIds(*prepared);
    const QList<QList<QPointF>> paths = structureRecordPaths(prepared, structureCycleSteps(*prepared), ids);

    qsizetype chosen = -1;
    // A point already marked as traced goes first, and the loop stops at the first one that left a
    // path.
    for (qsizetype i = 0; i < ids.size() && chosen < 0; ++i) {
        const LinkPoint* p = prepared->pointById(ids[i]);
        if (p && p->trace && paths[i].size() >= 2)
            chosen = i;
    }
    if (chosen < 0) {
        // Starting below zero lets even a point that stands still be chosen. Size is width plus
        // height, and on a tie the earlier point stays.
        double widest = -1;
        for (qsizetype i = 0; i < ids.size(); ++i) {
            if (paths[i].size() < 2)
                continue;
            const QRectF box = structureBounds(paths[i], QRectF());
            if (box.width() + box.height() > widest) {
                widest = box.width() + box.height();
                chosen = i;
            }
        }
    }
    if (chosen < 0)
        return { prepared, std::nullopt, {} };
    return { structureWithTracePoint(*prepared, ids[chosen]), ids[chosen], paths[chosen] };
}

bool structureRunsRoundALoop(const QList<QPointF>& path)
{
    if (path.size() < 3)
        return false;
    const double span = structureSpan(path);
    if (QLineF(path.first(), path.last()).length() > 0.15 * span)
        return false;
    // The sum is signed by direction, so the two lobes of a figure eight, run in opposite senses,
    // cancel out.
    double twiceArea = 0; // the shoelace formula
    for (qsizetype i = 0; i < path.size(); ++i) {
        const QPointF a = path[i];
        // The remainder wraps the last point to the first, adding the edge that closes the path.
        const QPointF b = path[(i + 1) % path.size()];
        twiceArea += a.x() * b.y() - b.x() * a.y();
    }
    // A circle 100 across encloses about 7854, well above the 1000 that a tenth of its box asks
    // for. For a level or upright stroke the box area is almost nothing, so the limit from the
    // span decides.
    const QRectF box = structureBounds(path, {});
    // A stroke along a straight line encloses rounding noise only.
    return std::abs(twiceArea) / 2 > std::max(0.1 * box.width() * box.height(), 1e-3 * span * span);
}

std::optional<StructurePlacement> structureOutputPlacement(
    const LinkageDocPtr& mechanism, const QList<QPointF>& target, double minScale, double maxScale)
{
    const LinkageDocPtr prepared = structurePrepareMechanism(mechanism).doc;
    const QStringList ids = structureFreePointIds(*prepared);
    const QList<QList<QPointF>> paths = structureRecordPaths(prepared, structureCycleSteps(*prepared), ids);
    const QPointF targetCenter = structureBounds(target, {}).center();
    const bool loopTarget = structureRunsRoundALoop(target);
    std::optional<StructurePlacement> best;
    double bestRms = std::numeric_limits<double>::infinity();
    bool bestLoop = false;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        if (paths[i].size() < 4)
            continue;
        const QPointF center = structureBounds(paths[i], {}).center();
        const double scale = std::clamp(structureSpan(target) / structureSpan(paths[i]), minScale, maxScale);
        QList<QPointF> placed;
        placed.reserve(paths[i].size());
        // Only this copy of the path is scaled and moved; the mechanism in the result keeps its
        // own size, and center and scale tell the caller how to lay it.
        for (const QPointF& p : paths[i])
            placed.append((p - center) * scale + targetCenter);
        const double rms = structureTraceError(target, placed).second;
        const bool loop = loopTarget && structureRunsRoundALoop(paths[i]);
        // For a loop target, the first looping path replaces a swinging one even if its error is
        // larger, say 8 against 2; after that only other loops can beat it. For other targets the
        // error alone decides. An empty target gives an infinite error, so nothing is chosen.
        if ((loop && !bestLoop) || (loop == bestLoop && rms < bestRms)) {
            best = StructurePlacement { structureWithTracePoint(*prepared, ids[i]), ids[i], center, scale };
            bestRms = rms;
            bestLoop = loop;
        }
    }
    return best;
}

std::pair<double, double> structureTraceError(const QList<QPointF>& target, const QList<QPointF>& trace)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    if (target.isEmpty() || trace.isEmpty())
        return { inf, inf };
    double largest = 0;
    double sumSquares = 0;
    bool notANumber = false;
    for (const QPointF& q : target) {
        double d = inf;
        // Measured from the target to the trace only, so stretches of trace far from the target
        // cost nothing. A trace of one point has no segment and leaves d infinite.
        for (qsizetype i = 0; i + 1 < trace.size(); ++i) {
            const double e = distanceToSegment(q, trace[i], trace[i + 1]);
            // std::min keeps d when e is not a number, which would hide a broken path behind a
            // good figure, so it is remembered separately.
            notANumber = notANumber || std::isnan(e);
            d = std::min(d, e);
        }
        largest = std::max(largest, d);
        sumSquares += d * d;
    }
    if (notANumber)
        return { std::nan(""), std::nan("") };
    // Distances of 3 and 4 give a largest of 4 and an RMS of sqrt(12.5), about 3.54.
    return { largest, std::sqrt(sumSquares / static_cast<double>(target.size())) };
}

QStringList structureTracePointIds(const LinkageDoc& doc)
{
    QStringList ids;
    for (const QString& id : doc.trails.pointIds())
        if (doc.trails.value(id).size() >= 2)
            ids.append(id);
    return ids;
}

QList<QPointF> structureTrajectoryFromLinkage(const LinkageDoc& doc, const std::optional<QString>& pointId)
{
    if (pointId && doc.trails.value(*pointId).size() >= 2)
        return doc.trails.value(*pointId);
    qsizetype most = 0;
    QList<QPointF> chosen;
    for (const QString& id : doc.trails.pointIds()) {
        const LinkTrail trail = doc.trails.value(id);
        // The strict comparison keeps the earlier of equally long trails. Unlike the requested
        // point's trail above, one with a single position can be returned here.
        if (trail.size() > most) {
            most = trail.size();
            chosen = trail;
        }
    }
    return chosen;
}

} // namespace kvq
