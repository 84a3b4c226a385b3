#include "modules/structure/domain/structure_simulation.h"

#include "modules/architecture/domain/arch_models.h"
#include "modules/linkage/domain/linkage_drive.h"
#include "modules/structure/domain/structure_geometry.h"

#include <cmath>
#include <limits>

namespace kvq {

namespace {

constexpr int kSimulationSteps = 300;
constexpr double kStepMs = 16;

bool isAnchored(const LinkageDoc& doc, const QString& pointId)
{
    const LinkPoint* p = doc.pointById(pointId);
    return p && p->anchor;
}

// The bar an automatic drive turns: the first whose ends differ in anchoring, else the first.
const LinkBar& drivenBar(const LinkageDoc& doc)
{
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
    const double t = std::clamp(QPointF::dotProduct(q - a, v) / vv, 0.0, 1.0);
    const QPointF foot = a + v * t;
    return std::hypot(q.x() - foot.x(), q.y() - foot.y());
}

} // namespace

LinkageDocPtr structureResetMechanism(const LinkageDoc& doc)
{
    return doc.withCurrentBarLengths()->copyWith({ .trails = LinkTrails {}, .timeMs = 0 });
}

StructurePreparedMechanism structurePrepareMechanism(const LinkageDocPtr& doc)
{
    const LinkageDocPtr prepared = structureResetMechanism(*doc);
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
    const QList<QList<QPointF>> paths = structureRecordPaths(prepared, kSimulationSteps, ids);

    qsizetype chosen = -1;
    for (qsizetype i = 0; i < ids.size() && chosen < 0; ++i) {
        const LinkPoint* p = prepared->pointById(ids[i]);
        if (p && p->trace && paths[i].size() >= 2)
            chosen = i;
    }
    if (chosen < 0) {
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
        for (qsizetype i = 0; i + 1 < trace.size(); ++i) {
            const double e = distanceToSegment(q, trace[i], trace[i + 1]);
            notANumber = notANumber || std::isnan(e);
            d = std::min(d, e);
        }
        largest = std::max(largest, d);
        sumSquares += d * d;
    }
    if (notANumber)
        return { std::nan(""), std::nan("") };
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
        if (trail.size() > most) {
            most = trail.size();
            chosen = trail;
        }
    }
    return chosen;
}

} // namespace kvq
