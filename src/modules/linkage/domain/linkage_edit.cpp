/*
 * Applies edits to a mechanism: changed coordinates or references go into a new document, and a
 * short solve brings bars and constraints back into agreement. Moving and merging first fill unset
 * bar lengths from the untouched pose, so that the edit cannot define them; a refused move or
 * merge may therefore still return a document with lengths filled in. linkagePointsMergedInto
 * rewrites references without solving, which is left to its caller.
 */
#include "modules/linkage/domain/linkage_edit.h"

#include "modules/linkage/domain/linkage_geometry.h"
#include "modules/linkage/domain/linkage_violation.h"

#include <cmath>

namespace kvq {

namespace {

constexpr int kDragIterations = 96;
constexpr int kFreeIterations = 180;
constexpr int kTranslateIterations = 24;
constexpr int kMergeIterations = 80;
constexpr int kResetIterations = 60;

LinkageDocPtr solved(const LinkageDocPtr& doc, int iterations, const LinkPositions& drag = {})
{
    return solveLinkage(doc, { .iterations = iterations, .dragPoints = drag }).doc;
}

} // namespace

LinkageDocPtr moveLinkagePoint(const LinkageDocPtr& doc, const QString& pointId, QPointF target)
{
    const LinkageDocPtr resolved = withResolvedBarLengths(doc);
    const LinkPoint* p = resolved->pointById(pointId);
    if (!p || !std::isfinite(target.x()) || !std::isfinite(target.y()))
        return resolved;
    const LinkageDocPtr placed = resolved->replacePoint(p->copyWith({ .x = target.x(), .y = target.y() }));
    const LinkageDocPtr held = solved(placed, kDragIterations, { { pointId, target } });
    const LinkageViolation v = linkageConstraintViolation(*held);
    // Written so that a violation that is not a number falls back as well.
    if (v.lengthError <= 0.5 && v.angleError <= 0.03)
        return held;
    // Starts again from the plain placement, not from the strained held pose, and holds nothing,
    // so the point may end up away from the target for the sake of the bars.
    return solved(placed, kFreeIterations);
}

LinkageDocPtr translateLinkagePoints(const LinkageDocPtr& doc, const QSet<QString>& pointIds, QPointF delta)
{
    // The negated comparison also catches a delta that is not a number. The caller gets the same
    // pointer back when nothing moves.
    if (pointIds.isEmpty() || !(std::hypot(delta.x(), delta.y()) >= 0.001))
        return doc;
    QList<LinkPoint> points = doc->points;
    for (LinkPoint& p : points) {
        if (!pointIds.contains(p.id))
            continue;
        p.x += delta.x();
        p.y += delta.y();
        // Shifting slideX and slideY too keeps the slider's offset from them, so the rail travels
        // with the point.
        if (p.kind == LinkPointKind::slider) {
            p.slideX += delta.x();
            p.slideY += delta.y();
        }
    }
    return solved(doc->copyWith({ .points = points }), kTranslateIterations);
}

LinkageDocPtr linkageMergedPoints(const LinkageDocPtr& doc, const QString& keepId, const QString& dropId)
{
    if (keepId == dropId)
        return doc;
    const LinkageDocPtr resolved = withResolvedBarLengths(doc);
    const LinkPoint* keep = resolved->pointById(keepId);
    const LinkPoint* drop = resolved->pointById(dropId);
    if (!keep || !drop)
        return resolved;
    const auto isSlider = [](const LinkPoint* p) { return p->kind == LinkPointKind::slider; };
    const auto freeSlider = [&](const LinkPoint* p) { return isSlider(p) && !p->anchor; };
    // One point cannot take two fixed places, two rails, or a fixed place and a free slider's
    // rail. A free pivot can merge with any of them.
    if ((keep->anchor && drop->anchor) || (isSlider(keep) && isSlider(drop))
        || (keep->anchor && freeSlider(drop)) || (drop->anchor && freeSlider(keep)))
        return resolved;
    // The survivor keeps its own position and role, so an anchor wins over a free point and a
    // slider over a pivot. Merging an anchored dropId into a free keepId thus leaves dropId.
    QString survivor = keepId;
    if (keep->anchor != drop->anchor)
        survivor = drop->anchor ? dropId : keepId;
    else if (isSlider(keep) != isSlider(drop))
        survivor = isSlider(drop) ? dropId : keepId;
    const QString dropped = survivor == keepId ? dropId : keepId;
    // Merging the two ends of one bar would collapse it, and linkagePointsMergedInto would delete
    // it.
    for (const LinkBar& bar : resolved->bars)
        if ((bar.a == keepId && bar.b == dropId) || (bar.a == dropId && bar.b == keepId))
            return resolved;

    // This merge leaves the dimensions as they are.
    const LinkageDocPtr merged = linkagePointsMergedInto(resolved, { dropped }, survivor);
    return solved(merged->copyWith({ .dimensions = resolved->dimensions }), kMergeIterations);
}

LinkageDocPtr linkagePointsMergedInto(
    const LinkageDocPtr& doc, const QSet<QString>& dropIds, const QString& keepId)
{
    const auto map = [&](const QString& id) { return dropIds.contains(id) ? keepId : id; };
    // A rail reference names a point and one end of its rail, so comparing it as a plain id would
    // miss it; the end carries over to keepId.
    const auto mapRef = [&](const QString& ref) {
        const auto rail = linkageParseRailRef(ref);
        return rail && dropIds.contains(rail->pointId) ? linkageRailRef(keepId, rail->end) : map(ref);
    };
    const LinkageDoc& d = *doc;
    LinkageDoc::Changes c;
    c.points = d.points;
    // keepId may itself stand in dropIds and is then spared. It must be a point of the document,
    // or the rewritten references dangle.
    c.points->removeIf([&](const LinkPoint& p) { return dropIds.contains(p.id) && p.id != keepId; });
    c.bars = d.bars;
    QSet<QString> collapsed;
    for (LinkBar& b : *c.bars) {
        b = b.copyWith({ .a = map(b.a), .b = map(b.b) });
        if (b.a == b.b)
            collapsed.insert(b.id);
    }
    c.gears = d.gears;
    for (LinkGear& g : *c.gears)
        g = g.copyWith({ .center = map(g.center) });
    c.cams = d.cams;
    for (LinkCam& cam : *c.cams)
        cam = cam.copyWith({ .center = map(cam.center), .follower = map(cam.follower) });
    c.eccentrics = d.eccentrics;
    for (LinkEccentric& e : *c.eccentrics)
        e = e.copyWith({ .pivot = map(e.pivot), .follower = map(e.follower) });
    c.springs = d.springs;
    for (LinkSpring& s : *c.springs)
        s = s.copyWith({ .a = map(s.a), .b = map(s.b) });
    c.dampers = d.dampers;
    for (LinkDamper& s : *c.dampers)
        s = s.copyWith({ .a = map(s.a), .b = map(s.b) });
    c.motors = d.motors;
    for (LinkMotor& m : *c.motors)
        m = m.copyWith({ .target = map(m.target) });
    c.dimensions = d.dimensions;
    for (LinkDimension& dim : *c.dimensions) {
        dim.a = mapRef(dim.a);
        dim.b = mapRef(dim.b);
        // Measured from a point to itself it could never hold its value again.
        if (dim.a == dim.b)
            collapsed.insert(dim.id);
    }
    // If a dropped point was hidden, the surviving one becomes hidden.
    QStringList hidden;
    for (const QString& id : d.hiddenIds.values())
        hidden.append(map(id));
    c.hiddenIds = LinkIdSet(hidden);
    // The first of the trails keeps its place; the later one's positions win.
    LinkTrails trails;
    for (const QString& id : d.trails.pointIds())
        trails = trails.with(map(id), d.trails.value(id));
    c.trails = trails;
    const LinkageDocPtr merged = d.copyWith(c);
    // Removal comes last, on the rewritten references, and takes along whatever refers to a
    // collapsed element, such as a motor on a bar.
    return collapsed.isEmpty() ? merged : merged->removeIds(collapsed);
}

LinkageDocPtr resetLinkage(const LinkageDocPtr& doc, const LinkPositions& home)
{
    LinkageDoc::Changes c { .trails = LinkTrails(), .timeMs = 0.0 };
    // An empty home clears trails and time but keeps pose and angles. Otherwise a point missing
    // from home stays where it is.
    if (!home.isEmpty()) {
        c.points = doc->points;
        for (LinkPoint& p : *c.points) {
            const auto it = home.constFind(p.id);
            if (it != home.cend())
                p = p.copyWith({ .x = it->x(), .y = it->y() });
        }
        c.gears = doc->gears;
        for (LinkGear& g : *c.gears)
            g = g.copyWith({ .angle = 0.0 });
        c.cams = doc->cams;
        for (LinkCam& cam : *c.cams)
            cam = cam.copyWith({ .angle = 0.0 });
    }
    return solved(doc->copyWith(c), kResetIterations);
}

} // namespace kvq
