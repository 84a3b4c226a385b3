/*
 * Finds which mechanism element lies under a world position and where a dragged or newly drawn
 * element should settle. Pointer tolerances are given in pixels and divided by the zoom, so they
 * keep their reach on screen. The hit queries walk each list backwards and return the first match,
 * so the order in which they try the element kinds decides between overlapping elements. The snap
 * functions instead keep the candidate with the smallest gap and describe it in a LinkageSnap,
 * which is cleared before it is filled. The document is only read; results leave as ids,
 * positions, or changes to the caller's draft and snap.
 */
#include "modules/linkage/ui/linkage_hit_test.h"

#include "modules/linkage/domain/linkage_dimensions.h"
#include "modules/linkage/domain/linkage_geometry.h"
#include "modules/linkage/domain/linkage_transmission.h"
#include "text/number_format.h"

#include <QLineF>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace kvq {

namespace {

double dist(QPointF a, QPointF b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// The point carrying an element, when it exists and, unless hidden ones count, is visible.
const LinkPoint* carrier(const LinkageDoc& doc, const QString& id, bool hiddenCounts)
{
    // Null stands for a dangling id as well as for a hidden point, so callers need a single test.
    const LinkPoint* p = doc.pointById(id);
    if (!p || (!hiddenCounts && doc.isHidden(p->id)))
        return nullptr;
    return p;
}

std::optional<QPointF> eccentricCenter(const LinkageDoc& doc, const LinkEccentric& e, bool hiddenPivot)
{
    const LinkPoint* pivot = carrier(doc, e.pivot, hiddenPivot);
    if (!pivot)
        return std::nullopt;
    // The angle is in radians: a pivot at (100, 50) with eccentricity 10 and angle 0 gives (110,
    // 50).
    return pivot->pos() + e.eccentricity * QPointF(std::cos(e.angle), std::sin(e.angle));
}

bool isSliderWithRail(const LinkPoint& p)
{
    // A rail of length 1 or less does not count as a rail; such a slider is found only through its
    // point.
    return p.kind == LinkPointKind::slider && p.slideLength > 1;
}

double railDistance(const LinkPoint& p, QPointF world)
{
    return linkageDistToSegment(world, p.slideA(), p.slideB());
}

// Walks a list from its last element; the first id `found` accepts.
template <class T, class F> std::optional<QString> topmost(const QList<T>& list, const LinkageDoc& doc, F found)
{
    for (qsizetype i = list.size() - 1; i >= 0; --i) {
        // Skipped before `found` is asked, so the predicates need not test the element's own
        // visibility, and an element beneath a hidden one can still be picked.
        if (doc.isHidden(list[i].id))
            continue;
        if (found(list[i]))
            return list[i].id;
    }
    return std::nullopt;
}

// Wheel queries: the gears, cams and eccentrics within their size plus the given pixel slops.
struct WheelSlop {
    // Pixels, not world units: a slop of 6 at zoom 2 widens the gear by 3 units.
    double gear;
    double cam;
    double eccentric;
};

std::optional<QString> wheelUnder(
    const LinkageDoc& doc, QPointF world, double z, WheelSlop slop, bool hiddenCarriers)
{
    // The kinds are tried in a fixed order: a gear in reach wins over a cam or an eccentric even
    // when the pointer is closer to their centres.
    if (auto id = topmost(doc.gears, doc, [&](const LinkGear& g) {
            const LinkPoint* c = carrier(doc, g.center, hiddenCarriers);
            return c && dist(world, c->pos()) <= g.radius + slop.gear / z;
        }))
        return id;
    if (auto id = topmost(doc.cams, doc, [&](const LinkCam& cam) {
            const LinkPoint* c = carrier(doc, cam.center, hiddenCarriers);
            // The cam is tested as a circle of its larger half-axis, so with rx 60 and ry 30 a
            // pointer 50 units off the flat side still hits.
            return c && dist(world, c->pos()) <= std::max(cam.rx, cam.ry) + slop.cam / z;
        }))
        return id;
    // Measured from the offset disc centre, not from the pivot that carries it.
    return topmost(doc.eccentrics, doc, [&](const LinkEccentric& e) {
        const auto c = eccentricCenter(doc, e, hiddenCarriers);
        return c && dist(world, *c) <= e.radius + slop.eccentric / z;
    });
}

bool isWheelCenter(const LinkageDoc& doc, const QString& pointId)
{
    // Eccentrics are left out, so their pivots count as ordinary points when snapping.
    return std::any_of(doc.gears.begin(), doc.gears.end(), [&](const LinkGear& g) { return g.center == pointId; })
        || std::any_of(doc.cams.begin(), doc.cams.end(), [&](const LinkCam& c) { return c.center == pointId; });
}

// Whether a point dragged as d may snap onto c by coincidence.
bool admitsCoincidence(const LinkageDoc& doc, const LinkPoint& d, const LinkPoint& c)
{
    // A dragged slider or anchored point accepts only this kind of target, an unanchored hinge
    // that carries no gear or cam. As a result two anchored points never coincide through a snap,
    // and neither do two sliders.
    const bool freeHinge = c.kind == LinkPointKind::pivot && !c.anchor && !isWheelCenter(doc, c.id);
    if (d.kind == LinkPointKind::slider)
        return !d.anchor && freeHinge;
    if (!d.anchor)
        return true;
    return freeHinge;
}

QPointF unitOr(QPointF v, QPointF fallback)
{
    const double len = std::hypot(v.x(), v.y());
    // Below half a unit the direction is mostly noise, and at zero it would divide by zero, so the
    // caller's direction is used.
    return len < 0.5 ? fallback : v / len;
}

} // namespace

double linkagePickZoom(const LinkageDoc& doc)
{
    // Tolerances are divided by this value, so zero, negative, infinite and NaN zooms all count as
    // 1.
    return doc.zoom > 0 && std::isfinite(doc.zoom) ? doc.zoom : 1;
}

double linkageDistToSegment(QPointF p, QPointF a, QPointF b)
{
    const QPointF ab = b - a;
    const double len2 = QPointF::dotProduct(ab, ab);
    // Ends less than about 0.03 units apart are treated as one point, which keeps the division
    // below away from zero.
    if (len2 <= 0.001)
        return dist(p, a);
    // The projection is held to the segment: from (0, 0) to (10, 0), the point (13, 4) gives t =
    // 1.3, clamped to 1, and so the distance 5 to the end.
    const double t = std::clamp(QPointF::dotProduct(p - a, ab) / len2, 0.0, 1.0);
    return dist(p, a + t * ab);
}

std::optional<LinkDimensionHit> linkageDimensionPartUnder(const LinkageDoc& doc, QPointF world)
{
    const double z = linkagePickZoom(doc);
    // Label and line of one dimension are both tested before the next one, so the line of a later
    // dimension wins over the label of an earlier one.
    for (qsizetype i = doc.dimensions.size() - 1; i >= 0; --i) {
        const LinkDimension& d = doc.dimensions[i];
        if (doc.isHidden(d.id))
            continue;
        if (const auto label = linkageDimensionLabelPosition(doc, d); label && dist(world, *label) <= 24 / z)
            return LinkDimensionHit { d.id, LinkDimPart::text };
        if (d.kind != LinkDimensionKind::angle) {
            const auto line = linkageDimensionLine(doc, d);
            if (line && linkageDistToSegment(world, line->start, line->end) <= 10 / z)
                return LinkDimensionHit { d.id, LinkDimPart::line };
            continue;
        }
        const auto pivot = linkageDimensionAnglePivot(doc, d);
        if (!pivot)
            continue;
        // The radius stays at 12 or more even for a negative offset: base 30 with offset -25 gives
        // 12, not 5.
        const double r = std::max(linkageDimensionAngleBaseRadius(doc, d) + d.lineOffset, 12.0);
        // Only the distance to the pivot is compared, so the whole circle of that radius responds,
        // not just the span between the two legs.
        if (std::abs(dist(world, *pivot) - r) <= 9 / z)
            return LinkDimensionHit { d.id, LinkDimPart::line };
    }
    return std::nullopt;
}

std::optional<QString> linkageDimensionUnder(const LinkageDoc& doc, QPointF world)
{
    if (const auto hit = linkageDimensionPartUnder(doc, world))
        return hit->id;
    return std::nullopt;
}

std::optional<QString> linkageHit(const LinkageDoc& doc, QPointF world, bool pointsOnly)
{
    const double z = linkagePickZoom(doc);
    if (!pointsOnly)
        if (auto id = linkageDimensionUnder(doc, world))
            return id;
    // Points come before rails, wheels and bars, because a joint usually lies on top of one of
    // these larger shapes and could not be picked otherwise.
    if (auto id = topmost(doc.points, doc, [&](const LinkPoint& p) { return dist(world, p.pos()) <= 13 / z; }))
        return id;
    // Rails belong to points, so they are found even with pointsOnly; the result is the slider's
    // id.
    if (auto id = topmost(doc.points, doc,
            [&](const LinkPoint& p) { return isSliderWithRail(p) && railDistance(p, world) <= 10 / z; }))
        return id;
    if (pointsOnly)
        return std::nullopt;
    // A wheel whose centre point is hidden cannot be hit here, while the constraint and dimension
    // queries below accept it.
    if (auto id = wheelUnder(doc, world, z, { 6, 10, 8 }, false))
        return id;
    if (auto id = topmost(doc.bars, doc, [&](const LinkBar& b) {
            const LinkPoint* a = carrier(doc, b.a, false);
            const LinkPoint* e = carrier(doc, b.b, false);
            // Half the width is in world units and the margin in pixels: width 8 at zoom 2 reaches
            // 4 + 4.5 = 8.5 units.
            return a && e && linkageDistToSegment(world, a->pos(), e->pos()) <= b.width / 2 + 9 / z;
        }))
        return id;
    return topmost(doc.motors, doc, [&](const LinkMotor& m) {
        if (!m.enabled)
            return false;
        const auto symbol = linkageMotorPivot(doc, m);
        if (!symbol)
            return false;
        const double d = dist(world, symbol->pivot);
        // A rotary motor is hit on the ring of its symbol only, which leaves the inside free for
        // other picks; other kinds respond over a disc of 24 pixels.
        return m.kind == LinkMotorKind::rotary ? std::abs(d - symbol->radius) <= 10 / z : d <= 24 / z;
    });
}

std::optional<QString> linkageRailUnder(const LinkageDoc& doc, QPointF world)
{
    const double z = linkagePickZoom(doc);
    // Uses the same 13 pixels as linkageHit, so close to any visible point, the slider itself
    // included, the point is meant and not the rail.
    const bool pointNear = std::any_of(doc.points.begin(), doc.points.end(),
        [&](const LinkPoint& p) { return !doc.isHidden(p.id) && dist(world, p.pos()) <= 13 / z; });
    if (pointNear)
        return std::nullopt;
    return topmost(doc.points, doc,
        [&](const LinkPoint& p) { return isSliderWithRail(p) && railDistance(p, world) <= 10 / z; });
}

std::optional<QString> linkageGearUnder(const LinkageDoc& doc, QPointF world)
{
    const double z = linkagePickZoom(doc);
    return topmost(doc.gears, doc, [&](const LinkGear& g) {
        const LinkPoint* c = carrier(doc, g.center, true);
        return c && dist(world, c->pos()) <= g.radius + 6 / z;
    });
}

std::optional<QString> linkageConstraintTargetUnder(const LinkageDoc& doc, QPointF world)
{
    const double z = linkagePickZoom(doc);
    // Bars come before wheels, the reverse of linkageHit, so a bar crossing a gear can be chosen
    // as the target. Hidden end points do not matter here.
    if (auto id = topmost(doc.bars, doc, [&](const LinkBar& b) {
            const LinkPoint* a = carrier(doc, b.a, true);
            const LinkPoint* e = carrier(doc, b.b, true);
            return a && e && linkageDistToSegment(world, a->pos(), e->pos()) <= b.width / 2 + 12 / z;
        }))
        return id;
    return wheelUnder(doc, world, z, { 8, 8, 8 }, true);
}

std::optional<QString> linkageDimensionRefUnder(const LinkageDoc& doc, QPointF world)
{
    const double z = linkagePickZoom(doc);
    // Sliders are tried before other points because they yield a rail reference with a side
    // instead of a plain point id.
    for (qsizetype i = doc.points.size() - 1; i >= 0; --i) {
        const LinkPoint& p = doc.points[i];
        if (doc.isHidden(p.id) || p.kind != LinkPointKind::slider)
            continue;
        if (dist(world, p.pos()) <= 14 / z || (p.slideLength > 1 && railDistance(p, world) <= 10 / z)) {
            // The sign of the projection onto the slide direction picks the side: at or ahead of
            // the origin is B, behind it is A.
            const bool ahead = QPointF::dotProduct(world - p.slideOrigin(), p.slideDir()) >= 0;
            return linkageRailRef(p.id, ahead ? QStringLiteral("B") : QStringLiteral("A"));
        }
    }
    // A visible slider within 14 pixels has already returned above, so only the other points are
    // found here.
    if (auto id = topmost(doc.points, doc, [&](const LinkPoint& p) { return dist(world, p.pos()) <= 14 / z; }))
        return id;
    if (auto id = wheelUnder(doc, world, z, { 6, 10, 8 }, true))
        return id;
    for (qsizetype i = doc.bars.size() - 1; i >= 0; --i) {
        const LinkBar& b = doc.bars[i];
        const LinkPoint* a = carrier(doc, b.a, true);
        const LinkPoint* e = carrier(doc, b.b, true);
        if (doc.isHidden(b.id) || !a || !e)
            continue;
        // A bar stands for its nearer end point, and a tie goes to a. That end may itself be
        // hidden.
        if (linkageDistToSegment(world, a->pos(), e->pos()) <= b.width / 2 + 10 / z)
            return dist(world, a->pos()) <= dist(world, e->pos()) ? a->id : e->id;
    }
    return std::nullopt;
}

QPointF linkageSnapWorld(const LinkageDoc& doc, QPointF world)
{
    const double g = doc.gridSize;
    // A grid of 1 or less, or NaN, leaves the position as it is.
    if (!doc.gridSnap || !(g > 1))
        return world;
    // With a grid of 20, x = 47 goes to 40 and x = -31 to -40.
    return { std::round(world.x() / g) * g, std::round(world.y() / g) * g };
}

double linkageSnapAngle(QPointF start, QPointF end)
{
    // A drag shorter than 4 units has no reliable direction yet and counts as horizontal.
    if (dist(start, end) < 4)
        return 0;
    // Steps of 15 degrees: a drag by (10, 4) points at 21.8 degrees and snaps to 15.
    constexpr double step = std::numbers::pi / 12;
    const QPointF d = end - start;
    return std::round(std::atan2(d.y(), d.x()) / step) * step;
}

LinkGear linkageProbeGear(LinkGearKind kind, double radius)
{
    LinkGear g;
    g.kind = kind;
    g.radius = radius;
    // The tooth count follows from the radius: 44 / 3.2 = 13.75 gives 14, while radius 12 would
    // give 4 and is raised to 8. It makes the gear complete enough for linkageGearMeshDistance
    // without adding it to the document.
    g.teeth = std::max(8, static_cast<int>(std::round(radius / 3.2)));
    g.profileShift = 0;
    return g;
}

// Tries gear mesh, cam contact and coincidence in that order; the first stage with a candidate in
// reach decides, even if a later one would be closer. p is the proposed position, while
// snap.source takes the point's stored one. Without a match p comes back unchanged and snap is
// empty.
QPointF linkagePointSnapTarget(const LinkageDoc& doc, const QString& pointId, QPointF p, LinkageSnap& snap)
{
    snap = {};
    const LinkPoint* d = doc.pointById(pointId);
    if (!d)
        return p;
    // The reach of 16 pixels in world units; each stage starts from it, and a gap equal to it does
    // not snap.
    const double s = 16 / linkagePickZoom(doc);

    // Gear tangency: a dragged gear centre settles at the mesh distance of the nearest fit.
    const auto own = std::find_if(
        doc.gears.begin(), doc.gears.end(), [&](const LinkGear& g) { return g.center == pointId; });
    if (own != doc.gears.end() && own->kind != LinkGearKind::bevel) {
        const LinkGear* kept = nullptr;
        QPointF keptAt;
        double best = s;
        for (auto it = doc.gears.begin(); it != doc.gears.end(); ++it) {
            const LinkPoint* c = doc.pointById(it->center);
            if (it == own || it->kind == LinkGearKind::bevel || !c)
                continue;
            const double d0 = linkageGearMeshDistance(*own, *it);
            // How far the pointer is from the ideal centre distance: with a mesh distance of 80
            // and the pointer 86 away the gap is 6.
            const double gap = std::abs(dist(p, c->pos()) - d0);
            if (gap < best) {
                best = gap;
                kept = &*it;
                // Keeps the pointer's direction from the other gear and corrects only the
                // distance.
                keptAt = c->pos() + d0 * unitOr(p - c->pos(), { 1, 0 });
            }
        }
        if (kept) {
            snap.source = d->pos();
            snap.target = keptAt;
            snap.gearId = kept->id;
            snap.label = QStringLiteral("相切吸附 · 自动啮合");
            return keptAt;
        }
    }

    // Cam follower: the nearest contact point on a cam's outline.
    const LinkCam* keptCam = nullptr;
    QPointF contact;
    double best = s;
    for (const LinkCam& cam : doc.cams) {
        const LinkPoint* c = doc.pointById(cam.center);
        // A cam cannot be followed by its own centre, and a pointer almost on the centre has no
        // usable angle.
        if (!c || c->id == pointId || dist(p, c->pos()) < 0.5)
            continue;
        const double theta = std::atan2(p.y() - c->y, p.x() - c->x);
        // The contact lies on the ray from the cam centre through p, which need not be the closest
        // place on the outline.
        const QPointF at = c->pos() + camRadiusAt(cam, theta) * QPointF(std::cos(theta), std::sin(theta));
        if (dist(p, at) < best) {
            best = dist(p, at);
            keptCam = &cam;
            contact = at;
        }
    }
    if (keptCam) {
        snap.source = d->pos();
        snap.target = contact;
        snap.camId = keptCam->id;
        snap.label = QStringLiteral("吸附为凸轮从动件");
        return contact;
    }

    // A gear or cam centre may snap only by meshing or cam contact, never by coincidence or onto a
    // rail.
    if (isWheelCenter(doc, pointId))
        return p;

    // Coincidence with another point, then a free hinge onto a slider's rail.
    const LinkPoint* candidate = nullptr;
    best = s;
    for (const LinkPoint& c : doc.points) {
        if (c.id == pointId || doc.isHidden(c.id) || !(dist(p, c.pos()) < best) || !admitsCoincidence(doc, *d, c))
            continue;
        best = dist(p, c.pos());
        candidate = &c;
    }
    if (d->kind == LinkPointKind::pivot && !d->anchor) {
        for (const LinkPoint& c : doc.points) {
            // best carries over from the point search, so a rail wins only when strictly closer: a
            // point 9 units away loses to a rail 5 units away.
            if (c.id == pointId || doc.isHidden(c.id) || !isSliderWithRail(c) || !(railDistance(c, p) < best))
                continue;
            best = railDistance(c, p);
            candidate = &c;
        }
    }
    if (!candidate)
        return p;
    snap.source = d->pos();
    // A rail match also leads to the slider's own position, not to the nearest place on the rail.
    snap.target = candidate->pos();
    snap.pointId = candidate->id;
    if (candidate->kind == LinkPointKind::slider)
        snap.label = QStringLiteral("吸附到滑块 ") + candidate->id;
    else if (d->kind == LinkPointKind::slider)
        snap.label = QStringLiteral("滑块吸附到 ") + candidate->id;
    else
        snap.label = QStringLiteral("重合吸附到 ") + candidate->id;
    return candidate->pos();
}

void linkageUpdateCamSnap(const LinkageDoc& doc, QPointF center, double rx, double ry, LinkageSnap& snap)
{
    snap = {};
    // An outline this small is not snapped yet, and zero half-axes never reach the divisions
    // below; snap stays empty.
    if (rx < 4 || ry < 4)
        return;
    const LinkPoint* kept = nullptr;
    QPointF contact;
    double best = 18 / linkagePickZoom(doc);
    for (const LinkPoint& p : doc.points) {
        if (dist(p.pos(), center) < 0.5)
            continue;
        const double theta = std::atan2(p.y - center.y(), p.x - center.x());
        const double c = std::cos(theta);
        const double s = std::sin(theta);
        // The outline point in the direction of p, from the polar form of the ellipse: with rx 60
        // and ry 30, straight up gives a radius of 30.
        const QPointF at = center + QPointF(c, s) / std::sqrt((c / rx) * (c / rx) + (s / ry) * (s / ry));
        if (dist(p.pos(), at) < best) {
            best = dist(p.pos(), at);
            kept = &p;
            contact = at;
        }
    }
    // Set without a follower too, so the cam being drawn still has a source and a plain label.
    snap.source = center;
    if (kept) {
        snap.target = contact;
        snap.camFollowerId = kept->id;
        snap.label = QStringLiteral("吸附从动件 ") + kept->id;
    } else {
        snap.label = QStringLiteral("凸轮");
    }
}

void linkageUpdateGearDraft(const LinkageDoc& doc, LinkageGearDraft& draft, QPointF p, LinkageSnap& snap)
{
    if (!draft.center)
        return;
    const LinkGear* base = draft.baseId ? doc.gearById(*draft.baseId) : nullptr;
    // Without a base gear that can mesh, the centre stays put and the distance to the pointer sets
    // the radius.
    if (!base || base->kind == LinkGearKind::bevel) {
        const double d = dist(*draft.center, p);
        // A click with hardly any drag gives a gear of radius 44 rather than a tiny one; longer
        // drags are capped at 400.
        draft.radius = d < 12 ? 44 : std::min(d, 400.0);
        snap = {};
        snap.source = snap.target = draft.center;
        snap.label = formatFixed(draft.radius, 0) + QStringLiteral(" 半径");
        return;
    }
    const LinkPoint* b = doc.pointById(base->center);
    if (!b)
        return;
    const QPointF u = unitOr(p - b->pos(), { 1, 0 });
    const double len = std::hypot(p.x() - b->x, p.y() - b->y);
    // The pointer marks the far limit of the base gear's gap: base radius 40 with the pointer 100
    // away leaves 60. The bounds 12 and 400 apply afterwards.
    draft.radius = std::clamp((len < 0.5 ? 1.0 : len) - base->radius, 12.0, 400.0);
    // Computed from the bounded radius, so the pair meshes even when the pointer is too near or
    // too far. The draft's centre therefore moves with each call.
    draft.center = b->pos() + u * linkageGearMeshDistance(*base, linkageProbeGear(draft.kind, draft.radius));
    snap = {};
    snap.source = b->pos();
    snap.target = draft.center;
    snap.label = QStringLiteral("相切 · 自动啮合");
}

std::optional<QString> linkageNearestTangentGear(
    const LinkageDoc& doc, QPointF center, double radius, LinkGearKind kind, double maxDistance)
{
    if (kind == LinkGearKind::bevel)
        return std::nullopt;
    const LinkGear probe = linkageProbeGear(kind, radius);
    std::optional<QString> kept;
    double best = maxDistance;
    for (const LinkGear& g : doc.gears) {
        const LinkPoint* c = doc.pointById(g.center);
        if (g.kind == LinkGearKind::bevel || !c)
            continue;
        // The same gap as in the gear stage of linkagePointSnapTarget, but for a gear not yet in
        // the document.
        const double gap = std::abs(dist(center, c->pos()) - linkageGearMeshDistance(g, probe));
        // Strictly smaller, so of two equal fits the earlier gear stays, and a gap of exactly
        // maxDistance finds nothing.
        if (gap < best) {
            best = gap;
            kept = g.id;
        }
    }
    return kept;
}

} // namespace kvq
