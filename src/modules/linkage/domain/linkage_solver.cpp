#include "modules/linkage/domain/linkage_solver.h"

#include "modules/linkage/domain/linkage_dimensions.h"
#include "modules/linkage/domain/linkage_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <numeric>
#include <optional>
#include <vector>

namespace kvq {

namespace {

constexpr double kLengthTolerance = 1e-7;
constexpr double kAngleTolerance = 1e-7;
constexpr int kFinalPasses = 12;
// A main pass that moves no point further than this ends the main passes; a closing pass that
// moves none further ends the closing passes.
constexpr double kSettled = 1e-12;
// The main passes also end once the passes left, shrinking at the rate the last two passes
// shrank, could move no point further than this in all.
constexpr double kTail = 1e-11;
// Moves count as one steady approach when the cosine between a pass's moves and the moves of the
// pass before is at least kAligned and their rate of shrinking changed by at most kSteady of it.
constexpr double kAligned = 0.9999;
constexpr double kSteady = 0.01;
// Up to this many points, the held places are found by looking each point up.
constexpr size_t kLookUpPoints = 16;

inline bool finite(QPointF p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

double dot(QPointF a, QPointF b)
{
    return a.x() * b.x() + a.y() * b.y();
}

inline double norm(QPointF v)
{
    // std::hypot is slow; it is only needed where the squares overflow.
    const double squared = v.x() * v.x() + v.y() * v.y();
    return std::isfinite(squared) ? std::sqrt(squared) : std::hypot(v.x(), v.y());
}

QPointF unit(QPointF v)
{
    const double len = norm(v);
    return len < 1e-4 ? QPointF(1, 0) : v / len;
}

QPointF direction(double radians)
{
    return { std::cos(radians), std::sin(radians) };
}

enum SlotFlag : std::uint8_t {
    held = 1,
    anchored = 2, // the anchor set: anchored points and forced entries
    dragged = 4,
    barEnd = 8,
    slider = 16,
};

struct SolveBar {
    int index; // in the document's bar list
    int a;
    int b;
    double length;
    bool rigidA; // a rigid joint at the end
    bool rigidB;
    // The first bar at the end has the bar's id, so that end has no rigid base.
    bool ownFirstA = false;
    bool ownFirstB = false;
};

struct Circle {
    QPointF center;
    int slot;
    double radius;
};

// One element a tangency can touch: a gear or cam (centre point) or an eccentric (pivot point and
// the disc centre's offset from it).
struct CircleRef {
    int slot = -1;
    double radius = 0;
    QPointF offset;
};

struct SolveConstraint {
    const LinkConstraint* c = nullptr;
    int bar1 = -1; // document bar indices
    int bar2 = -1;
    bool sharedEnd = false;
    // tangency: a bar and the circle of the other element, else two circles
    int tangentBar = -1;
    std::optional<CircleRef> barCircle;
    std::optional<CircleRef> circleA;
    std::optional<CircleRef> circleB;
};

struct SolveAnchor {
    LinkAnchorRef::Kind kind = LinkAnchorRef::Kind::none;
    int a = -1;
    int b = -1;
    QPointF fixed;
    QList<int> points; // slots, -1 for an id that is no point
    int swingSlot = -1; // a point reference that a bar hangs from a held point
};

struct SolveSpring {
    const LinkSpring* spring;
    int a;
    int b;
};

// A cam or eccentric follower: the centre or pivot slot and the follower slot.
struct SolveFollower {
    const LinkCam* cam;
    const LinkEccentric* eccentric;
    int center;
    int follower;
};

struct SolveDimension {
    LinkDimensionKind kind;
    SolveAnchor a;
    SolveAnchor b;
    double target;
};

// Points that move together and the rules that move them, as indices into the shape's and the
// solve's lists, in document order. A group's rules read and move only its own points and points
// held in place for the whole solve, so every group settles apart from the others.
struct SolveGroup {
    std::vector<int> points; // slots
    std::vector<int> bars;
    std::vector<int> constraints;
    std::vector<int> dimensions;
    std::vector<int> springs;
    std::vector<int> followers;
    // The one point of a group that only two bars move, each from a point held in place: its
    // slot, else -1.
    int pinned = -1;
};

// What a solve builds from the document's structure alone: slots, kinds, anchors, rails, bars,
// drive angles, rules, springs and followers. Successive steps of a simulation or a drag change
// positions only, so this is kept and reused while the structure stays the same.
struct SolverShape {
    explicit SolverShape(LinkageDocPtr built);

    LinkageDocPtr doc; // the document it was built from; the pointers below point into it
    QHash<QString, int> slotOf;
    std::vector<int> pointSlot; // the slot of each document point
    std::vector<const LinkPoint*> rec; // the first record of each id: kind and rail
    std::vector<std::uint8_t> flags; // slider, barEnd, anchored, and held for anchored pivots
    std::vector<std::optional<double>> drive; // component drive angle per slot
    std::vector<int> firstBar; // first bar at the slot, -1 when fewer than two bars meet there
    std::vector<SolveBar> bars; // lengths stored in the document; the solve resolves unset ones
    std::vector<int> barA; // slots of every document bar's ends
    std::vector<int> barB;
    QList<LinkConstraint> effective;
    std::vector<SolveConstraint> constraints;
    std::vector<SolveSpring> springs;
    std::vector<SolveFollower> followers;
    // The groups found for the last solve without driving dimensions, and the point flags (held,
    // dragged) they were found for: the next step of a drag or a simulation holds the same points.
    mutable std::vector<std::uint8_t> groupedFlags;
    mutable std::vector<SolveGroup> groups;

    int slot(const QString& id) const { return slotOf.value(id, -1); }

private:
    void buildPoints();
    void buildBars();
    void buildDriveAngles();
    void buildConstraints();
    std::optional<CircleRef> circleRef(const QString& id) const;
};

// Whether a shape built from `a` serves `b`: the same structure, positions aside.
bool sameShape(const LinkageDoc& a, const LinkageDoc& b)
{
    if (a.points.size() != b.points.size() || a.bars != b.bars || a.gears != b.gears || a.cams != b.cams
        || a.eccentrics != b.eccentrics || a.springs != b.springs || a.constraints != b.constraints
        || a.dimensions != b.dimensions)
        return false;
    if (a.points.constData() == b.points.constData())
        return true;
    for (qsizetype i = 0; i < a.points.size(); ++i) {
        const LinkPoint& p = a.points[i];
        const LinkPoint& q = b.points[i];
        if (p.id != q.id || p.kind != q.kind || p.anchor != q.anchor || p.slideAngle != q.slideAngle
            || p.slideX != q.slideX || p.slideY != q.slideY || p.slideLength != q.slideLength)
            return false;
    }
    return true;
}

// A kept shape, the last result solved with it and the last other document found to have its
// structure: a result differs from the document it was solved from only in its point positions,
// so the next step of a drag or a simulation, which starts from it, needs no comparison, and
// neither does a document solved again and again.
struct KeptShape {
    std::shared_ptr<const SolverShape> shape;
    std::weak_ptr<const LinkageDoc> solved;
    std::weak_ptr<const LinkageDoc> matched;

    // The same object: a kept weak pointer keeps its control block, so no other document can
    // take its place.
    bool servedBy(const LinkageDocPtr& doc) const
    {
        const auto same = [&doc](const std::weak_ptr<const LinkageDoc>& kept) {
            return !kept.owner_before(doc) && !doc.owner_before(kept);
        };
        return same(solved) || same(matched);
    }
};

thread_local QList<KeptShape> keptShapes;

// The shape of the document: a kept one when one of the last few solves had the same structure.
std::shared_ptr<const SolverShape> shapeOf(const LinkageDocPtr& doc)
{
    QList<KeptShape>& kept = keptShapes;
    for (qsizetype i = 0; i < kept.size(); ++i) {
        KeptShape& k = kept[i];
        const bool known = k.shape->doc == doc || k.servedBy(doc);
        if (known || sameShape(*k.shape->doc, *doc)) {
            if (!known)
                k.matched = doc;
            kept.move(i, 0);
            return kept.first().shape;
        }
    }
    kept.prepend({ std::make_shared<const SolverShape>(doc), {}, {} });
    if (kept.size() > 4)
        kept.removeLast();
    return kept.first().shape;
}

// Notes that `result` was solved with the shape that shapeOf returned last.
void keepSolved(const LinkageDocPtr& result)
{
    keptShapes.first().solved = result;
}

class Solver {
public:
    Solver(const SolverShape& shape, const LinkageDoc& doc, const LinkageSolveHolds& holds);
    void run(int iterations, LinkagePasses passes);
    QList<LinkPoint> points() const;

private:
    int slotOf(const QString& id) const { return _shape.slot(id); }
    bool is(int slot, std::uint8_t f) const { return slot >= 0 && (_flags[slot] & f); }
    bool isHeld(int slot) const { return is(slot, held); }

    // A move to a place that is not finite is not made, so one bad value cannot spread.
    void moveTo(int slot, QPointF p)
    {
        if (finite(p))
            _work[slot] = p;
    }
    // A dragged point carries its held place along.
    void moveCarry(int slot, QPointF p)
    {
        if (!finite(p))
            return;
        _work[slot] = p;
        if (is(slot, dragged))
            _held[slot] = p;
    }

    void placePoints(const LinkageSolveHolds& holds);
    void buildDimensions();
    SolveAnchor anchorFor(const QString& ref) const;

    std::optional<double> rigidBase(int slot, bool ownFirst) const;
    QPointF clampToRail(int slot, QPointF p) const { return clampSliderToRail(*_shape.rec[slot], p); }
    void railPlace(int s, QPointF partner, double length);

    // Whether the rules may move the point: every point but those held and not dragged.
    bool movable(int slot) const { return slot >= 0 && (_flags[slot] & (held | dragged)) != held; }
    std::vector<SolveGroup> findGroups() const;
    SolveGroup everything() const;
    void runGroup(const SolveGroup& group, int iterations, QPointF step, bool settle);
    // How far the points moved since the last call, which then takes their places.
    struct Moves {
        double largest = 0; // in either coordinate
        double squared = 0; // the sum of the squared moves
        double alongLast = 0; // the sum of each move's dot product with the point's move before
    };
    Moves moveSince(const std::vector<int>& points);
    // Puts a group's pinned point where its two circles meet, when that is about `remaining`
    // away; false when it is not.
    bool closePinned(const SolveGroup& group, double remaining);

    void gravity(const std::vector<int>& points, QPointF step);
    void reset(const std::vector<int>& points);
    // The main pass, or the closing projection of the final passes (no rigid joints there).
    void barPass(const std::vector<int>& bars, bool closing);
    // Places the far end of a bar from its rigid end; false when that end leads nowhere.
    bool rigidEnd(const SolveBar& sb, double length, bool atA);
    void slideBar(int s, int o, double length, bool closing);
    void projectBar(int a, int b, double length, bool closing);
    void constraintPass(const std::vector<int>& constraints);
    double barDirection(int barIndex) const;
    void rotateBar(int barIndex, double angle);
    void tangent(const SolveConstraint& sc);
    std::optional<Circle> circleAt(const std::optional<CircleRef>& ref) const;
    void moveCircle(const Circle& c, QPointF by);
    void dimensionPass(const std::vector<int>& dimensions);
    std::optional<QPointF> anchorAt(const SolveAnchor& anchor) const;
    bool swing(const SolveAnchor& ref, QPointF q, double offset, LinkDimensionKind kind);
    void springPass(const std::vector<int>& springs);
    void followerPass(const std::vector<int>& followers);

    const SolverShape& _shape;
    const LinkageDoc& _doc; // positions, gravity and dimensions of this solve
    std::vector<QPointF> _work;
    std::vector<QPointF> _held;
    std::vector<std::uint8_t> _flags;
    std::vector<double> _length; // of each of the shape's bars
    std::vector<SolveDimension> _dimensions;
    std::vector<QPointF> _before; // the places of the last settle check
    std::vector<QPointF> _step; // each point's move up to that check
};

SolverShape::SolverShape(LinkageDocPtr built)
    : doc(std::move(built))
{
    buildPoints();
    buildBars();
    buildConstraints();
    for (const LinkSpring& s : doc->springs)
        if (slot(s.a) >= 0 && slot(s.b) >= 0)
            springs.push_back({ &s, slot(s.a), slot(s.b) });
    for (const LinkCam& cam : doc->cams)
        if (!cam.follower.isEmpty() && slot(cam.center) >= 0 && slot(cam.follower) >= 0)
            followers.push_back({ &cam, nullptr, slot(cam.center), slot(cam.follower) });
    for (const LinkEccentric& e : doc->eccentrics)
        if (!e.follower.isEmpty() && slot(e.pivot) >= 0 && slot(e.follower) >= 0)
            followers.push_back({ nullptr, &e, slot(e.pivot), slot(e.follower) });
}

void SolverShape::buildPoints()
{
    slotOf.reserve(doc->points.size());
    pointSlot.reserve(doc->points.size());
    for (const LinkPoint& p : doc->points) {
        int s = slot(p.id);
        if (s < 0) {
            s = int(rec.size());
            slotOf.insert(p.id, s);
            rec.push_back(&p);
        }
        pointSlot.push_back(s);
    }
    flags.assign(rec.size(), 0);
    for (size_t i = 0; i < rec.size(); ++i)
        if (rec[i]->kind == LinkPointKind::slider)
            flags[i] |= slider;
    for (qsizetype i = 0; i < doc->points.size(); ++i) {
        const LinkPoint& p = doc->points[i];
        if (!p.anchor)
            continue;
        flags[pointSlot[i]] |= anchored;
        if (p.kind == LinkPointKind::pivot)
            flags[pointSlot[i]] |= held;
    }
}

Solver::Solver(const SolverShape& shape, const LinkageDoc& doc, const LinkageSolveHolds& holds)
    : _shape(shape)
    , _doc(doc)
    , _flags(shape.flags)
{
    placePoints(holds);
    _length.reserve(_shape.bars.size());
    for (const SolveBar& sb : _shape.bars)
        _length.push_back(sb.length > 0.001 ? sb.length : norm(_work[sb.b] - _work[sb.a]));
    buildDimensions();
}

void Solver::placePoints(const LinkageSolveHolds& holds)
{
    const size_t n = _shape.rec.size();
    _work.assign(n, QPointF());
    _held.assign(n, QPointF());
    // Repeated ids share one place, the last record's, as a map filled in order would.
    for (qsizetype i = 0; i < _doc.points.size(); ++i) {
        const LinkPoint& p = _doc.points[i];
        _work[_shape.pointSlot[i]] = QPointF(std::isfinite(p.x) ? p.x : 0.0, std::isfinite(p.y) ? p.y : 0.0);
    }
    for (size_t s = 0; s < n; ++s)
        if (_flags[s] & held)
            _held[s] = _work[s];
    const auto holdAt = [this](int s, QPointF given, std::uint8_t flag) {
        QPointF at = finite(given) ? given : _work[s];
        if (_flags[s] & slider)
            at = clampToRail(s, at);
        if (finite(at))
            _held[s] = at;
        else if (!(_flags[s] & held))
            _held[s] = _work[s];
        _flags[s] |= held | flag;
    };
    // An id that is no point moves nothing. Walking a table visits all its buckets, so for a
    // small mechanism looking every point up costs less.
    const auto hold = [&](const LinkPositions& positions, std::uint8_t flag) {
        if (positions.isEmpty())
            return;
        if (n <= kLookUpPoints) {
            for (size_t s = 0; s < n; ++s)
                if (const auto it = positions.constFind(_shape.rec[s]->id); it != positions.cend())
                    holdAt(int(s), it.value(), flag);
            return;
        }
        for (auto it = positions.cbegin(); it != positions.cend(); ++it)
            if (const int s = slotOf(it.key()); s >= 0)
                holdAt(s, it.value(), flag);
    };
    hold(holds.forced, anchored);
    hold(holds.dragPoints, dragged);
}

void SolverShape::buildBars()
{
    const qsizetype count = doc->bars.size();
    barA.resize(count);
    barB.resize(count);
    firstBar.assign(rec.size(), -1);
    std::vector<int> first(rec.size(), -1);
    for (qsizetype i = 0; i < count; ++i) {
        const LinkBar& bar = doc->bars[i];
        const int a = slot(bar.a);
        const int b = slot(bar.b);
        barA[i] = a;
        barB[i] = b;
        // Bars at a point, in order; a bar joining a point to itself counts once.
        for (const int s : { a, b }) {
            if (s < 0 || (s == b && a == b && first[s] == int(i)))
                continue;
            flags[s] |= barEnd;
            if (first[s] < 0)
                first[s] = int(i);
            else if (firstBar[s] < 0)
                firstBar[s] = first[s];
        }
        if (a < 0 || b < 0)
            continue;
        bars.push_back({ int(i), a, b, bar.length, bar.aJoint == LinkBarJoint::rigid,
            bar.bJoint == LinkBarJoint::rigid });
    }
    for (SolveBar& sb : bars) {
        const QString& id = doc->bars[sb.index].id;
        sb.ownFirstA = firstBar[sb.a] >= 0 && doc->bars[firstBar[sb.a]].id == id;
        sb.ownFirstB = firstBar[sb.b] >= 0 && doc->bars[firstBar[sb.b]].id == id;
    }
    buildDriveAngles();
}

// linkageComponentDriveAngle for every point at once: the rail, then the first gear, cam or
// eccentric at the point, then the frame.
void SolverShape::buildDriveAngles()
{
    const size_t n = rec.size();
    drive.assign(n, std::nullopt);
    std::vector<bool> decided(n, false);
    const auto decide = [&](const QString& pointId, std::optional<double> angle) {
        const int s = slot(pointId);
        if (s >= 0 && !decided[s]) {
            decided[s] = true;
            drive[s] = angle;
        }
    };
    for (size_t s = 0; s < n; ++s)
        if (flags[s] & slider)
            decide(rec[s]->id, rec[s]->slideAngle * std::numbers::pi / 180);
    for (const LinkGear& g : doc->gears)
        decide(g.center, g.kind == LinkGearKind::bevel ? std::nullopt : std::optional(g.angle));
    for (const LinkCam& cam : doc->cams)
        decide(cam.center, cam.angle);
    for (const LinkEccentric& e : doc->eccentrics)
        decide(e.pivot, e.angle);
    for (size_t s = 0; s < n; ++s)
        if (rec[s]->anchor)
            decide(rec[s]->id, 0.0);
}

std::optional<CircleRef> SolverShape::circleRef(const QString& id) const
{
    if (const LinkGear* gear = doc->gearById(id))
        return CircleRef { slot(gear->center), gear->radius, {} };
    if (const LinkCam* cam = doc->camById(id))
        return CircleRef { slot(cam->center), std::max(cam->rx, cam->ry), {} };
    if (const LinkEccentric* e = doc->eccentricById(id))
        return CircleRef { slot(e->pivot), e->radius, direction(e->angle) * e->eccentricity };
    return std::nullopt;
}

void SolverShape::buildConstraints()
{
    effective = effectiveConstraints(*doc);
    if (effective.isEmpty())
        return;
    QHash<QString, int> barIds;
    for (qsizetype i = 0; i < doc->bars.size(); ++i)
        if (!barIds.contains(doc->bars[i].id))
            barIds.insert(doc->bars[i].id, int(i)); // the first bar of an id
    const auto barIndex = [&barIds](const QString& id) { return barIds.value(id, -1); };
    constraints.reserve(effective.size());
    for (const LinkConstraint& c : effective) {
        if (!c.enabled)
            continue;
        SolveConstraint sc;
        sc.c = &c;
        if (c.kind == LinkConstraintKind::tangent) {
            sc.tangentBar = barIndex(c.a);
            if (sc.tangentBar >= 0) {
                sc.barCircle = circleRef(c.b);
            } else {
                sc.tangentBar = barIndex(c.b);
                sc.barCircle = circleRef(c.a);
            }
            sc.circleA = circleRef(c.a);
            sc.circleB = circleRef(c.b);
        } else {
            sc.bar1 = barIndex(c.a);
            sc.bar2 = barIndex(c.b);
            if (sc.bar1 < 0 || sc.bar2 < 0)
                continue;
            const LinkBar& b1 = doc->bars[sc.bar1];
            const LinkBar& b2 = doc->bars[sc.bar2];
            sc.sharedEnd = b1.a == b2.a || b1.a == b2.b || b1.b == b2.a || b1.b == b2.b;
        }
        constraints.push_back(sc);
    }
}

SolveAnchor Solver::anchorFor(const QString& ref) const
{
    const LinkAnchorRef r = linkageResolveAnchorRef(_doc, ref);
    SolveAnchor out { r.kind, slotOf(r.a), slotOf(r.b), r.fixed, {}, -1 };
    for (const QString& id : r.pointIds())
        out.points.append(slotOf(id));
    // Only a point named directly can swing, on the first bar that hangs it from a held point.
    if (r.kind == LinkAnchorRef::Kind::point && r.a == ref && !isHeld(out.a)) {
        for (qsizetype i = 0; i < _doc.bars.size(); ++i) {
            const LinkBar& bar = _doc.bars[i];
            const int other = bar.a == ref ? _shape.barB[i] : bar.b == ref ? _shape.barA[i] : -1;
            if (isHeld(other)) {
                out.swingSlot = out.a;
                break;
            }
        }
    }
    return out;
}

void Solver::buildDimensions()
{
    for (const LinkDimension& d : _doc.dimensions) {
        if (!d.enabled || d.kind == LinkDimensionKind::angle)
            continue;
        _dimensions.push_back({ d.kind, anchorFor(d.a), anchorFor(d.b), d.value / _doc.mmPerUnit });
    }
}

// The rigid base of a bar end inside the solve, on the working positions, never the bar itself
// (`ownFirst`: the first bar at the end is the bar or has its id).
std::optional<double> Solver::rigidBase(int slot, bool ownFirst) const
{
    if (_shape.drive[slot])
        return _shape.drive[slot];
    const int first = _shape.firstBar[slot];
    if (first < 0 || ownFirst)
        return std::nullopt;
    const bool atA = _shape.barA[first] == slot;
    const int far = atA ? _shape.barB[first] : _shape.barA[first];
    if (far < 0 || (atA ? _shape.barA[first] : _shape.barB[first]) < 0)
        return 0.0;
    const QPointF d = _work[far] - _work[slot];
    return std::atan2(d.y(), d.x());
}

void Solver::railPlace(int s, QPointF partner, double length)
{
    const LinkPoint& p = *_shape.rec[s];
    const QPointF o = p.slideOrigin();
    const QPointF r = p.slideDir();
    const double g = dot(partner - o, r);
    const double w = norm(partner - (o + r * g));
    // Written negated so that a value that is not a number leaves the slider where it is.
    if (!(length >= w))
        return;
    const double h = std::sqrt(std::max(length * length - w * w, 0.0));
    const double c = dot(_work[s] - o, r);
    double k = std::abs(g + h - c) <= std::abs(g - h - c) ? g + h : g - h;
    if (p.slideLength > 0.01)
        k = std::clamp(k, -p.slideLength / 2, p.slideLength / 2);
    moveTo(s, o + r * k);
}

void Solver::gravity(const std::vector<int>& points, QPointF step)
{
    for (const int s : points)
        if ((_flags[s] & (barEnd | held)) == barEnd)
            moveTo(s, _work[s] + step);
}

void Solver::reset(const std::vector<int>& points)
{
    for (const int s : points) {
        if (_flags[s] & held)
            _work[s] = _held[s];
        else if (_flags[s] & slider)
            moveTo(s, clampToRail(s, _work[s]));
    }
}

bool Solver::rigidEnd(const SolveBar& sb, double length, bool atA)
{
    const LinkBar& bar = _doc.bars[sb.index];
    const int from = atA ? sb.a : sb.b;
    const int to = atA ? sb.b : sb.a;
    const std::optional<double> base = rigidBase(from, atA ? sb.ownFirstA : sb.ownFirstB);
    if (!base)
        return false;
    const QPointF target = _work[from] + direction(*base + bar.rigidAngle) * length;
    if ((_flags[to] & (held | dragged)) == held)
        return false;
    moveCarry(to, target);
    return true;
}

// One slider end S and one other end O of a bar. In the main pass a free slider only slides
// toward a held partner; in the closing passes toward any partner.
void Solver::slideBar(int s, int o, double length, bool closing)
{
    if (!(_flags[s] & held)) {
        if (closing || (_flags[o] & held))
            railPlace(s, _work[o], length);
        else
            moveTo(o, _work[s] + unit(_work[o] - _work[s]) * length);
    } else if (!(_flags[o] & held)) {
        moveTo(o, _work[s] + unit(_work[o] - _work[s]) * length);
    }
}

// A bar without a slider end (or with two): the ends move along the bar's line to its length;
// coincident ends count as 1 apart along +x. The closing passes keep the length tolerance, and
// where both ends are held and neither or both are dragged, an anchor pulls a non-anchor end.
void Solver::projectBar(int a, int b, double L, bool closing)
{
    const QPointF pa = _work[a];
    const QPointF pb = _work[b];
    QPointF v = pb - pa;
    double w = norm(v);
    if (w < 1e-4) {
        v = { 1, 0 };
        w = 1;
    }
    const QPointF u = v * (1 / w);
    const double e = w - L;
    if (closing && !(std::abs(e) >= kLengthTolerance))
        return;
    const std::uint8_t fa = _flags[a];
    const std::uint8_t fb = _flags[b];
    const bool ha = fa & held;
    const bool hb = fb & held;
    if (ha && hb) {
        const bool da = fa & dragged;
        const bool db = fb & dragged;
        if (da && !db) {
            moveCarry(a, pb - u * L);
        } else if (db && !da) {
            moveCarry(b, pa + u * L);
        } else if (!closing) {
            if (da && db) {
                moveCarry(a, pa + u * (e / 2));
                moveCarry(b, pb - u * (e / 2));
            }
        } else if ((fa & anchored) && !(fb & anchored)) {
            moveTo(b, pa + u * L);
        } else if ((fb & anchored) && !(fa & anchored)) {
            moveTo(a, pb - u * L);
        }
    } else if (ha) {
        moveTo(b, pb - u * e);
    } else if (hb) {
        moveTo(a, pa + u * e);
    } else {
        moveTo(a, pa + u * (e / 2));
        moveTo(b, pb - u * (e / 2));
    }
}

void Solver::barPass(const std::vector<int>& bars, bool closing)
{
    for (const int k : bars) {
        const SolveBar& sb = _shape.bars[k];
        const int a = sb.a;
        const int b = sb.b;
        // The shape's bars are the document's, lengths included.
        const double L = !closing ? _length[k] : sb.length > 0.001 ? sb.length : norm(_work[b] - _work[a]);
        if (!(L >= 0.001))
            continue;
        if (!closing && ((sb.rigidA && rigidEnd(sb, L, true)) || (sb.rigidB && rigidEnd(sb, L, false))))
            continue;
        const bool sa = _flags[a] & slider;
        if (sa != bool(_flags[b] & slider))
            slideBar(sa ? a : b, sa ? b : a, L, closing);
        else
            projectBar(a, b, L, closing);
    }
}

double Solver::barDirection(int barIndex) const
{
    const int a = _shape.barA[barIndex];
    const int b = _shape.barB[barIndex];
    if (a < 0 || b < 0)
        return 0;
    const QPointF d = _work[b] - _work[a];
    return std::atan2(d.y(), d.x());
}

void Solver::rotateBar(int barIndex, double angle)
{
    const int a = _shape.barA[barIndex];
    const int b = _shape.barB[barIndex];
    if (!(std::abs(angle) >= 1e-9) || a < 0 || b < 0)
        return;
    const bool fa = is(a, anchored);
    const bool fb = is(b, anchored);
    if (fa && fb)
        return;
    const bool da = is(a, dragged);
    const bool db = is(b, dragged);
    QPointF pivot;
    if (fa)
        pivot = _work[a];
    else if (fb)
        pivot = _work[b];
    else if (da && !db)
        pivot = _work[a];
    else if (db && !da)
        pivot = _work[b];
    else
        pivot = (_work[a] + _work[b]) / 2;
    if (!fa)
        moveCarry(a, pivot + rotateVector(_work[a] - pivot, angle));
    if (!fb)
        moveCarry(b, pivot + rotateVector(_work[b] - pivot, angle));
}

std::optional<Circle> Solver::circleAt(const std::optional<CircleRef>& ref) const
{
    if (!ref || ref->slot < 0)
        return std::nullopt;
    return Circle { _work[ref->slot] + ref->offset, ref->slot, ref->radius };
}

// A gear's or cam's centre moves with its circle; an eccentric's pivot is carried along too, so
// the disc moves by exactly the correction.
void Solver::moveCircle(const Circle& c, QPointF by)
{
    moveTo(c.slot, _work[c.slot] + by);
}

void Solver::tangent(const SolveConstraint& sc)
{
    const std::optional<Circle> circle = circleAt(sc.barCircle);
    const int a = sc.tangentBar < 0 ? -1 : _shape.barA[sc.tangentBar];
    const int b = sc.tangentBar < 0 ? -1 : _shape.barB[sc.tangentBar];
    if (circle && a >= 0 && b >= 0) {
        const QPointF d = _work[b] - _work[a];
        const double len = norm(d);
        if (!(len >= 0.001))
            return;
        const QPointF u = d / len;
        const QPointF n(-u.y(), u.x());
        const double dist = dot(circle->center - _work[a], n);
        const double err = dist - (dist >= 0 ? 1 : -1) * circle->radius;
        if (!(std::abs(err) >= kLengthTolerance))
            return;
        if (isHeld(circle->slot)) {
            for (const int end : { a, b })
                if (!isHeld(end))
                    moveTo(end, _work[end] + n * err);
        } else {
            moveCircle(*circle, -n * err);
        }
        return;
    }
    const std::optional<Circle> ca = circleAt(sc.circleA);
    const std::optional<Circle> cb = circleAt(sc.circleB);
    if (!ca || !cb || ca->slot == cb->slot)
        return;
    const QPointF d = cb->center - ca->center;
    const double len = norm(d);
    if (!(len >= 0.001))
        return;
    const double err = len - (ca->radius + cb->radius);
    if (!(std::abs(err) >= kLengthTolerance))
        return;
    const QPointF u = d / len;
    const bool ha = isHeld(ca->slot);
    const bool hb = isHeld(cb->slot);
    if (!ha && !hb) {
        moveCircle(*ca, u * (err / 2));
        moveCircle(*cb, -u * (err / 2));
    } else if (ha && !hb) {
        moveCircle(*cb, -u * err);
    } else if (hb && !ha) {
        moveCircle(*ca, u * err);
    }
}

void Solver::constraintPass(const std::vector<int>& constraints)
{
    constexpr double pi = std::numbers::pi;
    for (const int k : constraints) {
        const SolveConstraint& sc = _shape.constraints[k];
        const LinkConstraint& c = *sc.c;
        if (c.kind == LinkConstraintKind::tangent) {
            tangent(sc);
            continue;
        }
        const double rel = barDirection(sc.bar2) - barDirection(sc.bar1);
        double target = c.angle;
        if (c.kind == LinkConstraintKind::parallel)
            target = 0;
        else if (c.kind == LinkConstraintKind::perpendicular)
            target = std::abs(linkageWrapAngle(rel - pi / 2)) > std::abs(linkageWrapAngle(rel + pi / 2))
                ? -pi / 2
                : pi / 2;
        const double err = linkageWrapAngle(target - linkageWrapAngle(rel));
        if (std::abs(err) > kAngleTolerance) {
            const auto canTurn = [this](int bar) {
                return !(is(_shape.barA[bar], anchored) && is(_shape.barB[bar], anchored));
            };
            const bool turn1 = canTurn(sc.bar1);
            const bool turn2 = canTurn(sc.bar2);
            if (turn1 && turn2) {
                rotateBar(sc.bar1, -err / 2);
                rotateBar(sc.bar2, err / 2);
            } else if (turn1) {
                rotateBar(sc.bar1, -err);
            } else if (turn2) {
                rotateBar(sc.bar2, err);
            }
        }
        if (c.kind != LinkConstraintKind::rigid || sc.sharedEnd)
            continue;
        const int a1 = _shape.barA[sc.bar1], b1 = _shape.barB[sc.bar1];
        const int a2 = _shape.barA[sc.bar2], b2 = _shape.barB[sc.bar2];
        if ((is(a1, anchored) || is(b1, anchored)) && (is(a2, anchored) || is(b2, anchored)))
            continue;
        if (a1 < 0 || b1 < 0 || a2 < 0 || b2 < 0)
            continue;
        const QPointF offset = rotateVector(c.offset, barDirection(sc.bar1));
        const QPointF delta = (_work[a1] + _work[b1]) / 2 + offset - (_work[a2] + _work[b2]) / 2;
        for (const int end : { a2, b2 })
            if (!is(end, anchored))
                moveCarry(end, _work[end] + delta);
    }
}

std::optional<QPointF> Solver::anchorAt(const SolveAnchor& anchor) const
{
    switch (anchor.kind) {
    case LinkAnchorRef::Kind::fixed:
        return anchor.fixed;
    case LinkAnchorRef::Kind::point:
        if (anchor.a >= 0)
            return _work[anchor.a];
        break;
    case LinkAnchorRef::Kind::midpoint:
        if (anchor.a >= 0 && anchor.b >= 0)
            return (_work[anchor.a] + _work[anchor.b]) / 2;
        break;
    case LinkAnchorRef::Kind::none:
        break;
    }
    return std::nullopt;
}

// Swings a point that hangs on a bar from a held point around q, so that its offset along the
// dimension's axis becomes `offset`, keeping its distance from q and its side of the axis.
bool Solver::swing(const SolveAnchor& ref, QPointF q, double offset, LinkDimensionKind kind)
{
    const int s = ref.swingSlot;
    if (s < 0)
        return false;
    const QPointF p = _work[s];
    const double r = norm(p - q);
    if (!(r >= 0.001) || !(std::abs(offset) <= r + 1e-6))
        return false;
    const double h = std::sqrt(std::max(r * r - offset * offset, 0.0));
    const QPointF to = kind == LinkDimensionKind::horizontal
        ? q + QPointF(offset, (p.y() >= q.y() ? 1 : -1) * h)
        : q + QPointF((p.x() >= q.x() ? 1 : -1) * h, offset);
    if (!finite(to))
        return false;
    _work[s] = to;
    return true;
}

void Solver::dimensionPass(const std::vector<int>& dimensions)
{
    const auto movable = [this](const SolveAnchor& side) {
        if (side.points.isEmpty())
            return false;
        return std::none_of(
            side.points.begin(), side.points.end(), [this](int s) { return s < 0 || isHeld(s); });
    };
    const auto shift = [this](const SolveAnchor& side, QPointF by) {
        for (const int s : side.points)
            moveTo(s, _work[s] + by);
    };
    for (const int k : dimensions) {
        const SolveDimension& dim = _dimensions[k];
        if (dim.a.points.isEmpty() && dim.b.points.isEmpty())
            continue;
        const bool ma = movable(dim.a);
        const bool mb = movable(dim.b);
        if (!ma && !mb)
            continue;
        const std::optional<QPointF> pa = anchorAt(dim.a);
        const std::optional<QPointF> pb = anchorAt(dim.b);
        if (!pa || !pb)
            continue;
        const QPointF d = *pb - *pa;
        const double sx = d.x() >= 0 ? 1 : -1;
        const double sy = d.y() >= 0 ? 1 : -1;
        double e = 0;
        QPointF c;
        switch (dim.kind) {
        case LinkDimensionKind::aligned: {
            const double g = norm(d);
            const QPointF u = g >= 0.001 ? d / g : QPointF(1, 0);
            e = g - dim.target;
            c = u * e;
            break;
        }
        case LinkDimensionKind::horizontal:
            e = std::abs(d.x()) - dim.target;
            c = { sx * e, 0 };
            break;
        case LinkDimensionKind::vertical:
            e = std::abs(d.y()) - dim.target;
            c = { 0, sy * e };
            break;
        case LinkDimensionKind::angle:
            continue;
        }
        if (!(std::abs(e) >= kLengthTolerance))
            continue;
        if (dim.kind != LinkDimensionKind::aligned) {
            const double sigma = dim.kind == LinkDimensionKind::horizontal ? sx : sy;
            if (mb && swing(dim.b, *pa, sigma * dim.target, dim.kind))
                continue;
            if (ma && swing(dim.a, *pb, -sigma * dim.target, dim.kind))
                continue;
        }
        if (ma && mb) {
            shift(dim.a, c / 2);
            shift(dim.b, -c / 2);
        } else if (mb) {
            shift(dim.b, -c);
        } else {
            shift(dim.a, c);
        }
    }
}

void Solver::springPass(const std::vector<int>& springs)
{
    for (const int i : springs) {
        const SolveSpring& s = _shape.springs[i];
        const LinkSpring& spring = *s.spring;
        const QPointF d = _work[s.b] - _work[s.a];
        const double t = norm(d);
        if (!(t >= 0.001))
            continue;
        const double rest = spring.restLength > 0.001 ? spring.restLength : t;
        const double k = std::clamp(std::abs(spring.stiffness), 0.01, 100000.0);
        const double gain = std::clamp(k / 400, 0.02, 0.35);
        const double err = t - (rest - spring.preload / k);
        const QPointF move = d / t * (err * gain / 2);
        if (!isHeld(s.a))
            moveTo(s.a, _work[s.a] + move);
        if (!isHeld(s.b))
            moveTo(s.b, _work[s.b] - move);
    }
}

// Cams first, then eccentrics, each in document order; a held follower stays.
void Solver::followerPass(const std::vector<int>& followers)
{
    for (const int k : followers) {
        const SolveFollower& f = _shape.followers[k];
        if (isHeld(f.follower))
            continue;
        if (f.cam) {
            const QPointF d = _work[f.follower] - _work[f.center];
            const double len = norm(d);
            if (len >= 0.001)
                moveTo(f.follower, _work[f.center] + d / len * camRadiusAt(*f.cam, std::atan2(d.y(), d.x())));
        } else {
            const QPointF m = _work[f.center] + direction(f.eccentric->angle) * f.eccentric->eccentricity;
            const QPointF d = _work[f.follower] - m;
            const double len = norm(d);
            if (len >= 0.001)
                moveTo(f.follower, m + d / len * f.eccentric->radius);
        }
    }
}

Solver::Moves Solver::moveSince(const std::vector<int>& points)
{
    Moves m;
    for (const int s : points) {
        const QPointF d = _work[s] - _before[s];
        m.largest = std::max({ m.largest, std::abs(d.x()), std::abs(d.y()) });
        m.squared += dot(d, d);
        m.alongLast += dot(d, _step[s]);
        _step[s] = d;
        _before[s] = _work[s];
    }
    return m;
}

bool Solver::closePinned(const SolveGroup& group, double remaining)
{
    const int p = group.pinned;
    const auto centre = [this, p](int bar) {
        const SolveBar& sb = _shape.bars[bar];
        return _work[sb.a == p ? sb.b : sb.a];
    };
    const QPointF c1 = centre(group.bars[0]);
    const QPointF c2 = centre(group.bars[1]);
    const double r1 = _length[group.bars[0]];
    const double r2 = _length[group.bars[1]];
    const double d = norm(c2 - c1);
    if (!(d > 0 && d <= r1 + r2 && d >= std::abs(r1 - r2)))
        return false;
    const QPointF u = (c2 - c1) / d;
    const QPointF n(-u.y(), u.x());
    const double along = (r1 * r1 - r2 * r2 + d * d) / (2 * d);
    const double h = std::sqrt(std::max(r1 * r1 - along * along, 0.0));
    const QPointF base = c1 + u * along;
    const QPointF here = _work[p];
    const QPointF meet = dot(here - base, n) >= 0 ? base + n * h : base - n * h;
    // Only the place the passes are seen to approach.
    const double gap = norm(meet - here);
    if (!finite(meet) || !(gap >= remaining / 2 && gap <= remaining * 2))
        return false;
    _work[p] = meet;
    _before[p] = meet;
    return true;
}

// Every point and every rule in one group: the passes run over the whole mechanism at once.
SolveGroup Solver::everything() const
{
    const auto upTo = [](size_t n) {
        std::vector<int> out(n);
        std::iota(out.begin(), out.end(), 0);
        return out;
    };
    return { upTo(_work.size()), upTo(_shape.bars.size()), upTo(_shape.constraints.size()),
        upTo(_dimensions.size()), upTo(_shape.springs.size()), upTo(_shape.followers.size()) };
}

// Joins the points every rule reads or moves into groups. A rule that touches no movable point
// moves nothing and is left out; so is a point that no rule, rail, drag or gravity moves.
std::vector<SolveGroup> Solver::findGroups() const
{
    const int n = int(_work.size());
    std::vector<int> parent(_work.size());
    std::iota(parent.begin(), parent.end(), 0);
    const auto root = [&parent](int s) {
        while (parent[s] != s)
            s = parent[s] = parent[parent[s]];
        return s;
    };
    // The points of one rule, joined; the group's root, or -1 when none of them can move.
    std::vector<int> touched;
    const auto join = [&]() {
        int first = -1;
        for (const int s : touched) {
            if (!movable(s))
                continue;
            if (first < 0)
                first = root(s);
            else
                parent[root(s)] = first;
        }
        touched.clear();
        return first;
    };
    const auto barEnds = [&](int bar) {
        if (bar >= 0)
            touched.insert(touched.end(), { _shape.barA[bar], _shape.barB[bar] });
    };
    const auto anchorPoints = [&](const SolveAnchor& side) {
        touched.insert(touched.end(), { side.a, side.b, side.swingSlot });
        touched.insert(touched.end(), side.points.begin(), side.points.end());
    };
    const auto circle = [&](const std::optional<CircleRef>& ref) {
        if (ref)
            touched.push_back(ref->slot);
    };
    // Each rule's first point, whose root is the rule's group once all are joined.
    std::vector<int> barAt, constraintAt, dimensionAt, springAt, followerAt;
    for (const SolveBar& sb : _shape.bars) {
        touched.insert(touched.end(), { sb.a, sb.b });
        // A rigid end turns from the direction of the first bar at it.
        if (sb.rigidA && !_shape.drive[sb.a] && !sb.ownFirstA)
            barEnds(_shape.firstBar[sb.a]);
        if (sb.rigidB && !_shape.drive[sb.b] && !sb.ownFirstB)
            barEnds(_shape.firstBar[sb.b]);
        barAt.push_back(join());
    }
    for (const SolveConstraint& sc : _shape.constraints) {
        barEnds(sc.bar1);
        barEnds(sc.bar2);
        barEnds(sc.tangentBar);
        circle(sc.barCircle);
        circle(sc.circleA);
        circle(sc.circleB);
        constraintAt.push_back(join());
    }
    for (const SolveDimension& dim : _dimensions) {
        anchorPoints(dim.a);
        anchorPoints(dim.b);
        dimensionAt.push_back(join());
    }
    for (const SolveSpring& sp : _shape.springs) {
        touched.insert(touched.end(), { sp.a, sp.b });
        springAt.push_back(join());
    }
    for (const SolveFollower& f : _shape.followers) {
        touched.insert(touched.end(), { f.center, f.follower });
        followerAt.push_back(join());
    }

    std::vector<SolveGroup> groups;
    std::vector<int> groupOf(_work.size(), -1);
    const auto group = [&](int s) -> SolveGroup& {
        int& g = groupOf[root(s)];
        if (g < 0) {
            g = int(groups.size());
            groups.emplace_back();
        }
        return groups[g];
    };
    const auto assign = [&](const std::vector<int>& at, std::vector<int> SolveGroup::*rules) {
        for (size_t k = 0; k < at.size(); ++k)
            if (at[k] >= 0)
                (group(at[k]).*rules).push_back(int(k));
    };
    assign(barAt, &SolveGroup::bars);
    assign(constraintAt, &SolveGroup::constraints);
    assign(dimensionAt, &SolveGroup::dimensions);
    assign(springAt, &SolveGroup::springs);
    assign(followerAt, &SolveGroup::followers);
    for (int s = 0; s < n; ++s)
        if (movable(s) && (groupOf[root(s)] >= 0 || (_flags[s] & (slider | dragged | barEnd))))
            group(s).points.push_back(s);
    for (SolveGroup& g : groups) {
        if (g.points.size() != 1 || g.bars.size() != 2 || !g.constraints.empty() || !g.dimensions.empty()
            || !g.springs.empty() || !g.followers.empty())
            continue;
        const int p = g.points[0];
        const auto otherEnd
            = [&](int bar) { return _shape.bars[bar].a == p ? _shape.bars[bar].b : _shape.bars[bar].a; };
        const auto pinnedBy = [&](int bar) {
            const int other = otherEnd(bar);
            return !_shape.bars[bar].rigidA && !_shape.bars[bar].rigidB && other != p && !movable(other)
                && !(_flags[other] & slider);
        };
        if (!(_flags[p] & (slider | held)) && pinnedBy(g.bars[0]) && pinnedBy(g.bars[1])
            && otherEnd(g.bars[0]) != otherEnd(g.bars[1]))
            g.pinned = p;
    }
    return groups;
}

void Solver::runGroup(const SolveGroup& group, int iterations, QPointF step, bool settle)
{
    const bool sag = finite(step) && !step.isNull();
    double previous = 0;
    double lastSquared = 0; // of the pass before, 0 after a leap
    double lastRate = 0;
    for (int i = 0; i < iterations; ++i) {
        if (sag)
            gravity(group.points, step);
        reset(group.points);
        barPass(group.bars, false);
        if (!group.constraints.empty())
            constraintPass(group.constraints);
        if (!group.dimensions.empty())
            dimensionPass(group.dimensions);
        if (!group.springs.empty())
            springPass(group.springs);
        if (!group.followers.empty())
            followerPass(group.followers);
        if (!settle)
            continue;
        // Once a pass moves nothing by more than kSettled, the passes left could move the points
        // by no more than their count times as much, far below any length the rules keep. A pass
        // that moved less than half the one before it is taken to go on shrinking at that rate.
        const Moves m = moveSince(group.points);
        const double moved = m.largest;
        const double rate = previous > 0 ? moved / previous : 1;
        if (moved <= kSettled || (rate < 0.5 && moved * rate / (1 - rate) <= kTail))
            break;
        previous = moved;
        // A pinned point whose moves keep their direction and shrink at a steady rate approaches
        // where its circles meet. Once the passes left would bring it within kTail of that
        // place, it goes there at once: where it ends does not change, and the next pass finds
        // it settled.
        if (group.pinned < 0 || sag)
            continue;
        const double stepRate = lastSquared > 0 ? std::sqrt(m.squared / lastSquared) : 0;
        const bool steady = lastSquared > 0 && m.alongLast >= kAligned * std::sqrt(m.squared * lastSquared)
            && std::abs(stepRate - lastRate) <= kSteady * stepRate && stepRate < 1;
        if (steady && moved * std::pow(stepRate, iterations - i) / (1 - stepRate) <= kTail
            && closePinned(group, std::sqrt(m.squared) * stepRate / (1 - stepRate))) {
            previous = 0;
            lastSquared = 0;
            continue;
        }
        lastSquared = m.squared;
        lastRate = stepRate;
    }
    for (int i = 0; i < kFinalPasses; ++i) {
        if (!group.constraints.empty())
            constraintPass(group.constraints);
        if (!group.dimensions.empty())
            dimensionPass(group.dimensions);
        barPass(group.bars, true);
        if (settle && moveSince(group.points).largest <= kSettled)
            break;
    }
}

void Solver::run(int iterations, LinkagePasses passes)
{
    QPointF step;
    if (_doc.gravityOn)
        step = linkageGravityDir(_doc) * (std::clamp(_doc.gravity / 9810, 0.1, 3.0) * 0.22);
    if (passes == LinkagePasses::all) {
        runGroup(everything(), iterations, step, false);
        return;
    }
    // The groups settle one after the other; the points held in place are put there first, as
    // the first main pass of every group would.
    if (iterations > 0)
        for (size_t s = 0; s < _work.size(); ++s)
            if (!movable(int(s)) && (_flags[s] & held))
                _work[s] = _held[s];
    _before = _work;
    _step.assign(_work.size(), QPointF());
    if (!_dimensions.empty()) {
        for (const SolveGroup& g : findGroups())
            runGroup(g, iterations, step, true);
        return;
    }
    if (_shape.groupedFlags != _flags) {
        _shape.groups = findGroups();
        _shape.groupedFlags = _flags;
    }
    for (const SolveGroup& g : _shape.groups)
        runGroup(g, iterations, step, true);
}

QList<LinkPoint> Solver::points() const
{
    QList<LinkPoint> out = _doc.points;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QPointF at = _work[_shape.pointSlot[i]];
        out[i].x = at.x();
        out[i].y = at.y();
    }
    return out;
}

} // namespace

QPointF rotateVector(QPointF v, double angle)
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    return { v.x() * c - v.y() * s, v.x() * s + v.y() * c };
}

QList<LinkConstraint> effectiveConstraints(const LinkageDoc& doc)
{
    QList<LinkConstraint> out = doc.constraints;
    for (const LinkDimension& d : doc.dimensions) {
        if (d.kind != LinkDimensionKind::angle || !d.enabled)
            continue;
        out.append({ QStringLiteral("dim:") + d.id, LinkConstraintKind::fixedAngle, d.a, d.b,
            d.value * std::numbers::pi / 180, QPointF(), true });
    }
    return out;
}

LinkageSolveResult solveConstraints(const LinkageDocPtr& doc, int iterations, const LinkageSolveHolds& holds)
{
    return solveConstraints(doc, iterations, holds, LinkagePasses::settled);
}

LinkageSolveResult solveConstraints(
    const LinkageDocPtr& doc, int iterations, const LinkageSolveHolds& holds, LinkagePasses passes)
{
    if (!doc)
        return { LinkageDoc::empty() };
    const LinkageDocPtr resolved = withResolvedBarLengths(doc);
    const std::shared_ptr<const SolverShape> shape = shapeOf(resolved);
    Solver solver(*shape, *resolved, holds);
    solver.run(std::max(iterations, 0), passes);
    LinkageDocPtr result = resolved->copyWith({ .points = solver.points() });
    keepSolved(result);
    return { std::move(result) };
}

LinkageSolveResult solveLinkage(const LinkageDocPtr& doc, const LinkageSolveOptions& options)
{
    return solveConstraints(doc, options.iterations, { .dragPoints = options.dragPoints });
}

} // namespace kvq
