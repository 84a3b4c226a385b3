/*
 * Holds the lookup, editing and measuring side of the mechanism document. An edit leaves the
 * current document as it is: the replace, remove and bar length methods prepare changed lists and
 * hand them to copyWith, which copies the document, swaps in the given fields and seals the id
 * index. Lookups ask that index first and scan the list when it has no answer. Elements refer to
 * one another by id, so a lookup can come back null, and a removal has to follow references from
 * kind to kind. The id set and the trails keep an insertion order beside the container they
 * search.
 */
#include "modules/linkage/domain/linkage_doc.h"

#include "modules/linkage/domain/linkage_geometry.h"

#include <QLineF>
#include <cmath>

namespace kvq {

namespace {

// The result points into the list itself, so it lasts only as long as that list stays alive and
// unmodified. When the scan decides, the first of several elements with the same id wins.
template <class T>
const T* firstById(const QList<T>& list, const QString& id, const LinkIdIndex& index, LinkIdIndex::Kind kind)
{
    if (id.isNull())
        return nullptr;
    // An answer from the index is final, and a negative position means the id is absent. An empty
    // optional means the index cannot tell, and the scan below settles it.
    if (const std::optional<qsizetype> at = index.find(kind, list, id))
        return *at < 0 ? nullptr : list.constData() + *at;
    for (const T& e : list)
        if (e.id == id)
            return &e;
    return nullptr;
}

// Keeps the element's place in the list and replaces each entry carrying the id. An unknown id is
// not appended; the result then equals the input.
template <class T> QList<T> replacedById(const QList<T>& list, const T& element)
{
    QList<T> out;
    out.reserve(list.size());
    for (const T& e : list)
        out.append(e.id == element.id ? element : e);
    return out;
}

template <class T> void appendIds(QStringList& ids, const QList<T>& list)
{
    for (const T& e : list)
        ids.append(e.id);
}

template <class T, class Removed> QList<T> survivors(const QList<T>& list, Removed isRemoved)
{
    QList<T> out;
    out.reserve(list.size());
    for (const T& e : list)
        if (!isRemoved(e))
            out.append(e);
    return out;
}

// The result holds ids taken from the list, not the requested ones, so ids of other kinds in the
// request drop out. Since survivors are later picked by id, entries sharing a removed id go
// together.
template <class T, class Refers>
QSet<QString> removedIds(const QList<T>& list, const QSet<QString>& ids, Refers refersToRemoved)
{
    QSet<QString> removed;
    for (const T& e : list)
        if (ids.contains(e.id) || refersToRemoved(e))
            removed.insert(e.id);
    return removed;
}

// Distance of the bar's end points; 0 when either is missing.
double endDistance(const LinkageDoc& doc, const LinkBar& bar)
{
    const LinkPoint* a = doc.pointById(bar.a);
    const LinkPoint* b = doc.pointById(bar.b);
    if (!a || !b)
        return 0;
    return std::hypot(b->x - a->x, b->y - a->y);
}

// Zero, negative and tiny lengths up to 0.001 count as unset, and callers then measure the bar
// from its end points.
bool lengthIsSet(double length)
{
    return length > 0.001; // false for a length that is not a number
}

// Grows a box from nothing by positions with margins.
class BoundsBox {
public:
    // The first position creates the box instead of stretching one, because starting from a
    // default rectangle would pull the origin into every result.
    void include(QPointF p, double margin)
    {
        const QRectF r(p.x() - margin, p.y() - margin, 2 * margin, 2 * margin);
        if (!_box) {
            _box = QRectF(QPointF(r.left(), r.top()), QPointF(r.right(), r.bottom()));
            return;
        }
        _box->setLeft(std::min(_box->left(), r.left()));
        _box->setTop(std::min(_box->top(), r.top()));
        _box->setRight(std::max(_box->right(), r.right()));
        _box->setBottom(std::max(_box->bottom(), r.bottom()));
    }
    // With nothing included the box is 640 by 440 around the origin, so callers get a usable area
    // even for a blank document.
    QRectF result() const { return _box.value_or(QRectF(QPointF(-320, -220), QPointF(320, 220))); }

private:
    std::optional<QRectF> _box;
};

} // namespace

// _set answers membership and _order keeps the sequence; both must hold the same ids. A repeated
// id keeps its first position.
LinkIdSet::LinkIdSet(const QStringList& ids)
{
    for (const QString& id : ids)
        if (!_set.contains(id)) {
            _set.insert(id);
            _order.append(id);
        }
}

LinkIdSet LinkIdSet::with(const QString& id) const
{
    if (contains(id))
        return *this;
    LinkIdSet s = *this;
    s._set.insert(id);
    s._order.append(id);
    return s;
}

LinkIdSet LinkIdSet::without(const QSet<QString>& ids) const
{
    LinkIdSet s;
    for (const QString& id : _order)
        if (!ids.contains(id)) {
            s._set.insert(id);
            s._order.append(id);
        }
    return s;
}

LinkTrails LinkTrails::with(const QString& pointId, const LinkTrail& trail) const
{
    LinkTrails t = *this;
    t.insert(pointId, trail);
    return t;
}

// Changes this object in place, unlike with(), which works on a copy. Storing a trail for a known
// point replaces the trail but keeps the point's place in the order.
void LinkTrails::insert(const QString& pointId, const LinkTrail& trail)
{
    if (!_trails.contains(pointId))
        _order.append(pointId);
    _trails.insert(pointId, trail);
}

LinkTrails LinkTrails::without(const QSet<QString>& pointIds) const
{
    LinkTrails t;
    for (const QString& id : _order)
        if (!pointIds.contains(id)) {
            t._order.append(id);
            t._trails.insert(id, _trails.value(id));
        }
    return t;
}

// An empty optional leaves the field as it was, whereas an optional holding an empty list clears
// it. A field added to Changes needs its own take line here, or its change is silently dropped.
LinkageDocPtr LinkageDoc::copyWith(const Changes& c) const
{
    auto d = std::make_shared<LinkageDoc>(*this);
    const auto take = [](auto& field, const auto& change) {
        if (change)
            field = *change;
    };
    take(d->points, c.points);
    take(d->bars, c.bars);
    take(d->gears, c.gears);
    take(d->meshes, c.meshes);
    take(d->motors, c.motors);
    take(d->cams, c.cams);
    take(d->eccentrics, c.eccentrics);
    take(d->lines, c.lines);
    take(d->springs, c.springs);
    take(d->dampers, c.dampers);
    take(d->constraints, c.constraints);
    take(d->dimensions, c.dimensions);
    take(d->hiddenIds, c.hiddenIds);
    take(d->trails, c.trails);
    take(d->timeMs, c.timeMs);
    take(d->zoom, c.zoom);
    take(d->panX, c.panX);
    take(d->panY, c.panY);
    take(d->gridSnap, c.gridSnap);
    take(d->showDimensions, c.showDimensions);
    take(d->showGrid, c.showGrid);
    take(d->gravityOn, c.gravityOn);
    take(d->gravity, c.gravity);
    take(d->gravityAngle, c.gravityAngle);
    // Comes after the last take, when the lists that pointById and its siblings search through
    // this index have their final contents.
    d->idIndex.seal();
    return d;
}

LinkageDocPtr LinkageDoc::empty()
{
    // One instance is created on the first call and shared by every caller; its pointee is const,
    // so none can alter it for the others.
    static const LinkageDocPtr doc = std::make_shared<const LinkageDoc>();
    return doc;
}

// The pointer refers to an element inside this document, so the caller must keep the document
// alive while using it. Each kind is searched on its own, and null means no element of that kind
// has the id.
const LinkPoint* LinkageDoc::pointById(const QString& id) const
{
    return firstById(points, id, idIndex, LinkIdIndex::point);
}
const LinkBar* LinkageDoc::barById(const QString& id) const
{
    return firstById(bars, id, idIndex, LinkIdIndex::bar);
}
const LinkGear* LinkageDoc::gearById(const QString& id) const
{
    return firstById(gears, id, idIndex, LinkIdIndex::gear);
}
const LinkCam* LinkageDoc::camById(const QString& id) const
{
    return firstById(cams, id, idIndex, LinkIdIndex::cam);
}
const LinkEccentric* LinkageDoc::eccentricById(const QString& id) const
{
    return firstById(eccentrics, id, idIndex, LinkIdIndex::eccentric);
}
const LinkLine* LinkageDoc::lineById(const QString& id) const
{
    return firstById(lines, id, idIndex, LinkIdIndex::line);
}
const LinkSpring* LinkageDoc::springById(const QString& id) const
{
    return firstById(springs, id, idIndex, LinkIdIndex::spring);
}
const LinkDamper* LinkageDoc::damperById(const QString& id) const
{
    return firstById(dampers, id, idIndex, LinkIdIndex::damper);
}
const LinkDimension* LinkageDoc::dimensionById(const QString& id) const
{
    return firstById(dimensions, id, idIndex, LinkIdIndex::dimension);
}

// The id in the argument selects what is replaced, so an element cannot be renamed this way. This
// holds for the replace methods below as well.
LinkageDocPtr LinkageDoc::replacePoint(const LinkPoint& e) const
{
    return copyWith({ .points = replacedById(points, e) });
}
LinkageDocPtr LinkageDoc::replaceBar(const LinkBar& e) const
{
    return copyWith({ .bars = replacedById(bars, e) });
}
LinkageDocPtr LinkageDoc::replaceGear(const LinkGear& e) const
{
    return copyWith({ .gears = replacedById(gears, e) });
}
LinkageDocPtr LinkageDoc::replaceCam(const LinkCam& e) const
{
    return copyWith({ .cams = replacedById(cams, e) });
}
LinkageDocPtr LinkageDoc::replaceEccentric(const LinkEccentric& e) const
{
    return copyWith({ .eccentrics = replacedById(eccentrics, e) });
}
LinkageDocPtr LinkageDoc::replaceMotor(const LinkMotor& e) const
{
    return copyWith({ .motors = replacedById(motors, e) });
}
LinkageDocPtr LinkageDoc::replaceSpring(const LinkSpring& e) const
{
    return copyWith({ .springs = replacedById(springs, e) });
}
LinkageDocPtr LinkageDoc::replaceDamper(const LinkDamper& e) const
{
    return copyWith({ .dampers = replacedById(dampers, e) });
}
LinkageDocPtr LinkageDoc::replaceConstraint(const LinkConstraint& e) const
{
    return copyWith({ .constraints = replacedById(constraints, e) });
}
LinkageDocPtr LinkageDoc::replaceDimension(const LinkDimension& e) const
{
    return copyWith({ .dimensions = replacedById(dimensions, e) });
}

QStringList LinkageDoc::allIds() const
{
    QStringList ids;
    appendIds(ids, points);
    appendIds(ids, bars);
    appendIds(ids, gears);
    appendIds(ids, meshes);
    appendIds(ids, motors);
    appendIds(ids, cams);
    appendIds(ids, eccentrics);
    appendIds(ids, lines);
    appendIds(ids, springs);
    appendIds(ids, dampers);
    appendIds(ids, constraints);
    appendIds(ids, dimensions);
    return ids;
}

// Ids that are merely referred to are passed as taken too. Otherwise a new element could receive
// an id that a dangling reference still names and become its target by accident.
QString LinkageDoc::newId(const QString& prefix, const QStringList& alsoTaken) const
{
    return archNewId(prefix, namedIds() + alsoTaken);
}

// Collects ids of elements and ids named in their references, whether or not a target exists.
// Duplicates are kept: a bar's end normally appears once as a point and again through the bar.
QStringList LinkageDoc::namedIds() const
{
    QStringList taken = allIds() + hiddenIds.values() + trails.pointIds();
    for (const LinkBar& e : bars)
        taken << e.a << e.b;
    for (const LinkGear& e : gears)
        taken << e.center;
    for (const LinkMesh& e : meshes)
        taken << e.a << e.b;
    for (const LinkMotor& e : motors)
        taken << e.target;
    for (const LinkCam& e : cams)
        taken << e.center << e.follower;
    for (const LinkEccentric& e : eccentrics)
        taken << e.pivot << e.follower;
    for (const LinkSpring& e : springs)
        taken << e.a << e.b;
    for (const LinkDamper& e : dampers)
        taken << e.a << e.b;
    for (const LinkConstraint& e : constraints)
        taken << e.a << e.b;
    // A rail reference wraps a point id in longer text, so the whole text and the point id inside
    // it are both listed.
    for (const LinkDimension& e : dimensions)
        for (const QString& anchor : { e.a, e.b }) {
            taken << anchor;
            if (const auto rail = linkageParseRailRef(anchor))
                taken << rail->pointId;
        }
    return taken;
}

// Meshes and constraints are not counted, but motors are. This differs from isEmpty, which ignores
// motors as well, so a document holding just one motor has a count of 1 and is still empty.
int LinkageDoc::elementCount() const
{
    return static_cast<int>(points.size() + bars.size() + gears.size() + cams.size() + eccentrics.size()
        + lines.size() + springs.size() + dampers.size() + dimensions.size() + motors.size());
}

bool LinkageDoc::isEmpty() const
{
    return points.isEmpty() && bars.isEmpty() && gears.isEmpty() && cams.isEmpty() && eccentrics.isEmpty()
        && lines.isEmpty() && springs.isEmpty() && dampers.isEmpty() && dimensions.isEmpty();
}

// Margins are in document units and leave room around the bare positions. A single fixed or free
// point at (100, 50) gives a box from (66, 16) to (134, 84). Hidden elements are included like
// visible ones.
QRectF LinkageDoc::contentBounds() const
{
    BoundsBox box;
    for (const LinkPoint& p : points) {
        box.include(p.pos(), 34);
        if (p.kind == LinkPointKind::slider && p.slideLength > 1) {
            box.include(p.slideA(), 22);
            box.include(p.slideB(), 22);
        }
    }
    for (const LinkMotor& m : motors)
        if (m.enabled)
            if (const auto symbol = linkageMotorPivot(*this, m))
                box.include(symbol->pivot, symbol->radius + 18);
    for (const LinkGear& g : gears)
        if (const LinkPoint* c = pointById(g.center))
            box.include(c->pos(), g.radius + 20);
    for (const LinkCam& cam : cams)
        if (const LinkPoint* c = pointById(cam.center))
            box.include(c->pos(), std::max(cam.rx, cam.ry) + 20);
    // The centre used is the pivot shifted by the eccentricity along both +x and +y. With
    // eccentricity 10 and radius 30 the box runs from 40 below the pivot's coordinates to 60 above
    // them.
    for (const LinkEccentric& e : eccentrics)
        if (const LinkPoint* p = pointById(e.pivot))
            box.include(p->pos() + QPointF(e.eccentricity, e.eccentricity), e.radius + 20);
    for (const LinkLine& l : lines) {
        box.include(l.a, 8);
        box.include(l.b, 8);
    }
    // Each end counts separately, so a spring or damper with one missing point still contributes
    // the other.
    const auto includeEnds = [&](const QString& a, const QString& b) {
        for (const QString& id : { a, b })
            if (const LinkPoint* p = pointById(id))
                box.include(p->pos(), 18);
    };
    for (const LinkSpring& s : springs)
        includeEnds(s.a, s.b);
    for (const LinkDamper& d : dampers)
        includeEnds(d.a, d.b);
    for (const QString& id : trails.pointIds())
        for (const QPointF& p : trails.value(id))
            box.include(p, 4);
    return box.result();
}

// Removal spreads along references. Removing a point takes the bars that end on it, then the
// motors and constraints on those bars, and the dimensions anchored to the point or the bars. The
// sets are worked out on the unchanged document first, and the lists are filtered afterwards.
LinkageDocPtr LinkageDoc::removeIds(const QSet<QString>& ids) const
{
    // Each kind's removed set uses only the sets worked out before it, so one pass is complete.
    const QSet<QString> rPoints = removedIds(points, ids, [](const LinkPoint&) { return false; });
    const auto point = [&](const QString& id) { return rPoints.contains(id); };
    const QSet<QString> rBars
        = removedIds(bars, ids, [&](const LinkBar& e) { return point(e.a) || point(e.b); });
    const QSet<QString> rGears = removedIds(gears, ids, [&](const LinkGear& e) { return point(e.center); });
    const QSet<QString> rCams
        = removedIds(cams, ids, [&](const LinkCam& e) { return point(e.center) || point(e.follower); });
    const QSet<QString> rEccentrics = removedIds(
        eccentrics, ids, [&](const LinkEccentric& e) { return point(e.pivot) || point(e.follower); });
    // A motor may target a point, bar, gear, cam or eccentric, so these five sets must be complete
    // before this one is built.
    const QSet<QString> rMotors = removedIds(motors, ids, [&](const LinkMotor& e) {
        const QString& t = e.target;
        return point(t) || rBars.contains(t) || rGears.contains(t) || rCams.contains(t)
            || rEccentrics.contains(t);
    });
    const QSet<QString> rSprings
        = removedIds(springs, ids, [&](const LinkSpring& e) { return point(e.a) || point(e.b); });
    const QSet<QString> rDampers
        = removedIds(dampers, ids, [&](const LinkDamper& e) { return point(e.a) || point(e.b); });
    const auto body = [&](const QString& id) {
        return rBars.contains(id) || rGears.contains(id) || rCams.contains(id) || rEccentrics.contains(id);
    };
    const QSet<QString> rConstraints
        = removedIds(constraints, ids, [&](const LinkConstraint& e) { return body(e.a) || body(e.b); });
    const QSet<QString> rLines = removedIds(lines, ids, [](const LinkLine&) { return false; });
    const auto anchor = [&](const QString& id) {
        return point(id) || body(id) || rSprings.contains(id) || rDampers.contains(id) || rLines.contains(id);
    };
    const QSet<QString> rDimensions
        = removedIds(dimensions, ids, [&](const LinkDimension& e) { return anchor(e.a) || anchor(e.b); });
    const QSet<QString> rMeshes = removedIds(
        meshes, ids, [&](const LinkMesh& e) { return rGears.contains(e.a) || rGears.contains(e.b); });

    // The returned predicate holds a reference to the set, which works because the sets are locals
    // that outlive the survivors calls.
    const auto in = [](const QSet<QString>& removed) {
        return [&removed](const auto& e) { return removed.contains(e.id); };
    };
    // The filtered lists go in together, so no document in between can hold some kinds filtered
    // and others not.
    return copyWith({
        .points = survivors(points, in(rPoints)),
        .bars = survivors(bars, in(rBars)),
        .gears = survivors(gears, in(rGears)),
        .meshes = survivors(meshes, in(rMeshes)),
        .motors = survivors(motors, in(rMotors)),
        .cams = survivors(cams, in(rCams)),
        .eccentrics = survivors(eccentrics, in(rEccentrics)),
        .lines = survivors(lines, in(rLines)),
        .springs = survivors(springs, in(rSprings)),
        .dampers = survivors(dampers, in(rDampers)),
        .constraints = survivors(constraints, in(rConstraints)),
        .dimensions = survivors(dimensions, in(rDimensions)),
        // Ids removed only as dependants stay hidden; the trails follow the points.
        .hiddenIds = hiddenIds.without(ids),
        .trails = trails.without(rPoints + ids),
    });
}

double LinkageDoc::barGeometricLength(const QString& barId) const
{
    const LinkBar* bar = barById(barId);
    return bar ? endDistance(*this, *bar) : 0;
}

// Gives the direction from end a to end b in radians: from (0, 0) to (0, 5) is a quarter turn, and
// swapping the ends turns it by half a turn. The 0 for a missing bar or end looks the same as a
// bar lying along +x.
double LinkageDoc::barAngle(const QString& barId) const
{
    const LinkBar* bar = barById(barId);
    const LinkPoint* a = bar ? pointById(bar->a) : nullptr;
    const LinkPoint* b = bar ? pointById(bar->b) : nullptr;
    if (!a || !b)
        return 0;
    return std::atan2(b->y - a->y, b->x - a->x);
}

// The stored length counts only while it is locked. An unlocked bar with a stored length of 50 and
// ends 60 apart gives 60 here, but 50 from barNominalLength, which ignores the lock.
double LinkageDoc::barLength(const QString& barId) const
{
    const LinkBar* bar = barById(barId);
    if (!bar)
        return 0;
    if (bar->lengthLocked && lengthIsSet(bar->length))
        return bar->length;
    return barGeometricLength(barId);
}

double LinkageDoc::barNominalLength(const QString& barId) const
{
    const LinkBar* bar = barById(barId);
    if (bar && lengthIsSet(bar->length))
        return bar->length;
    return barGeometricLength(barId);
}

// Overwrites stored lengths with the present distances, locked bars included. A bar whose ends are
// missing or coincide keeps its old length rather than getting one that counts as unset.
LinkageDocPtr LinkageDoc::withCurrentBarLengths() const
{
    QList<LinkBar> out;
    out.reserve(bars.size());
    for (const LinkBar& bar : bars) {
        LinkBar copy = bar;
        const double geometric = endDistance(*this, bar);
        if (lengthIsSet(geometric))
            copy.length = geometric;
        out.append(copy);
    }
    return copyWith({ .bars = out });
}

// Fills in unset lengths only and leaves the others alone, in contrast to withCurrentBarLengths.
// The pointer is dereferenced at once, so it must not be null.
LinkageDocPtr withResolvedBarLengths(const LinkageDocPtr& doc)
{
    const auto unset = [](const LinkBar& bar) { return !lengthIsSet(bar.length); };
    // With nothing to fill in, the same document is returned, so callers can compare pointers to
    // see whether anything changed.
    if (std::none_of(doc->bars.begin(), doc->bars.end(), unset))
        return doc;
    QList<LinkBar> out;
    out.reserve(doc->bars.size());
    for (const LinkBar& bar : doc->bars)
        out.append(unset(bar) ? bar.copyWith({ .length = endDistance(*doc, bar) }) : bar);
    return doc->copyWith({ .bars = out });
}

} // namespace kvq
