/*
 * Turns motors into motion: a motor's law gives an angle or a rail offset, which becomes wheel,
 * cam and eccentric angles and a table of imposed point positions, and the constraint solver fits
 * the mechanism to that table. A solve has up to two stages, first with the motor targets held,
 * then with the ends of wheel cranks held. Crank ends are read from wheel angles, so rotations
 * must be advanced before them. Nothing is kept between calls: pose, angles, time and trails
 * travel in the documents.
 */
#include "modules/linkage/domain/linkage_drive.h"

#include "modules/linkage/domain/linkage_expression.h"
#include "text/utf16.h"

#include <QLineF>
#include <QSet>
#include <cmath>
#include <numbers>

namespace kvq {

namespace {

constexpr double degToRad = std::numbers::pi / 180;
constexpr double minCrank = 0.001;

std::optional<double> finite(double v)
{
    return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

// The drive law in the motor's own units (degrees or document units).
double driveValue(const LinkMotor& m, double t)
{
    if (!trimUnicode(m.expression).isEmpty())
        return linkageExprValue(m.expression, t);
    // Y grows downward, so a growing angle looks clockwise. With phase 10, speed 90 and t = 2 a
    // steady turn gives 190 clockwise and −170 the other way. The direction enters the curve and
    // the steady turn, not the expression or the sine swing.
    const double direction = m.clockwise ? 1 : -1;
    if (m.curve && m.curve->isReady())
        return m.phase + m.amplitude * m.curve->signedValueAt(t) * direction;
    if (!m.oscillate)
        return m.phase + m.speed * t * direction;
    // Speed is here the rate of the sine's argument in degrees per second: at speed 90 the swing
    // reaches phase + amplitude at t = 1.
    return m.phase + m.amplitude * std::sin(m.speed * t * degToRad);
}

QPointF polar(QPointF centre, double r, double angle)
{
    return centre + QPointF(std::cos(angle), std::sin(angle)) * r;
}

double distance(QPointF a, QPointF b)
{
    return QLineF(a, b).length();
}

// The id must be one of the bar's ends; a foreign id yields a. The reference points into the bar
// and must not outlive it.
const QString& farEnd(const LinkBar& bar, const QString& pointId)
{
    return bar.a == pointId ? bar.b : bar.a;
}

bool endsAt(const LinkBar& bar, const QString& pointId)
{
    return bar.a == pointId || bar.b == pointId;
}

// The free far end of the one bar keyed to a wheel's centre, if the wheel has such a crank.
const LinkPoint* crankOf(const LinkageDoc& doc, const LinkPoint& centre)
{
    const LinkBar* only = nullptr;
    for (const LinkBar& bar : doc.bars) {
        if (!endsAt(bar, centre.id))
            continue;
        // With two bars at the centre nothing tells which one is keyed to the wheel, so neither is
        // turned.
        if (only)
            return nullptr;
        only = &bar;
    }
    if (!only)
        return nullptr;
    const LinkPoint* tip = doc.pointById(farEnd(*only, centre.id));
    if (!tip || tip->anchor || distance(tip->pos(), centre.pos()) < minCrank)
        return nullptr;
    return tip;
}

// Looks the target up as a bar, then a gear, then a point, and stops at the first kind that has
// the id; cams and eccentrics match none of these and get their angle in _advanceRotations. The
// radius is the present distance between the points, not the stored bar length.
void forceRotaryTarget(const LinkageDoc& doc, const LinkMotor& m, double theta, LinkForcedTable& forced)
{
    if (const LinkBar* bar = doc.barById(m.target)) {
        const LinkPoint* a = doc.pointById(bar->a);
        const LinkPoint* b = doc.pointById(bar->b);
        if (!a || !b)
            return;
        const double r = distance(a->pos(), b->pos());
        if (r < minCrank)
            return;
        if (!a->anchor && !b->anchor) { // a free bar turns about its end a
            // Holding a as well gives the turn a fixed centre; with b alone imposed, the solve
            // could shift a instead.
            forced.insert(a->id, a->pos());
            forced.insert(b->id, polar(a->pos(), r, theta));
            return;
        }
        const LinkPoint* pivot = a->anchor ? a : b;
        const LinkPoint* tip = a->anchor ? b : a;
        forced.insert(tip->id, polar(pivot->pos(), r, theta));
        return;
    }
    if (const LinkGear* gear = doc.gearById(m.target)) {
        if (gear->kind == LinkGearKind::bevel)
            return;
        const LinkPoint* centre = doc.pointById(gear->center);
        if (const LinkPoint* tip = centre ? crankOf(doc, *centre) : nullptr)
            forced.insert(tip->id, polar(centre->pos(), distance(tip->pos(), centre->pos()), theta));
        return;
    }
    const LinkPoint* p = doc.pointById(m.target);
    if (!p)
        return;
    // The first suitable bar decides. An anchored target is the pivot and swings its free
    // neighbour; a free target itself swings about an anchored neighbour.
    for (const LinkBar& bar : doc.bars) {
        if (!endsAt(bar, p->id))
            continue;
        const LinkPoint* other = doc.pointById(farEnd(bar, p->id));
        if (!other)
            continue;
        if (p->anchor && !other->anchor && distance(other->pos(), p->pos()) >= minCrank) {
            forced.insert(other->id, polar(p->pos(), distance(other->pos(), p->pos()), theta));
            return;
        }
        if (!p->anchor && other->anchor) {
            forced.insert(p->id, polar(other->pos(), distance(p->pos(), other->pos()), theta));
            return;
        }
    }
}

} // namespace

std::optional<double> _driverAngleRad(const LinkMotor& motor, double t)
{
    return finite(driveValue(motor, t) * degToRad);
}

std::optional<double> _driverLinear(const LinkMotor& motor, double t)
{
    return finite(driveValue(motor, t));
}

LinkageDocPtr _advanceRotations(const LinkageDoc& doc, double timeMs)
{
    const double t = timeMs / 1000;
    QHash<QString, double> angle;
    for (const LinkGear& g : doc.gears)
        angle.insert(g.id, g.angle);
    QSet<QString> driven;
    for (const LinkMotor& m : doc.motors) {
        if (!m.enabled || m.kind != LinkMotorKind::rotary || !doc.gearById(m.target))
            continue;
        if (const auto theta = _driverAngleRad(m, t)) {
            angle.insert(m.target, *theta);
            driven.insert(m.target);
        }
    }
    // A sweep follows list order: a train listed from the driven wheel outward is done in one
    // sweep, one listed the other way gains one wheel per sweep. Driven wheels are not
    // overwritten, so in a closed loop the first angle to arrive stays. Wheels not reached keep
    // their stored angle.
    for (int sweep = 0; sweep < 8; ++sweep) {
        for (const LinkMesh& mesh : doc.meshes) {
            const LinkGear* a = doc.gearById(mesh.a);
            const LinkGear* b = doc.gearById(mesh.b);
            if (!a || !b)
                continue;
            // Equal rim travel: with phase 0 and a reversing mesh, a of radius 20 turned to 90°
            // puts b of radius 40 at −45°.
            const double q = a->radius > 0.1 ? a->radius / b->radius : 1;
            const double s = linkMeshTurnsSameWay(mesh.kind) ? 1 : -1;
            const double phi = mesh.phase;
            const bool aDriven = driven.contains(a->id);
            const bool bDriven = driven.contains(b->id);
            // A wheel of radius 0 would give an infinite ratio: such a coupling passes nothing on.
            if (aDriven && !bDriven) {
                if (const auto v = finite(phi + s * (angle.value(a->id) - phi) * q)) {
                    angle.insert(b->id, *v);
                    driven.insert(b->id);
                }
            } else if (bDriven && !aDriven) {
                if (const auto v = finite(phi + s * (angle.value(b->id) - phi) / q)) {
                    angle.insert(a->id, *v);
                    driven.insert(a->id);
                }
            }
        }
    }

    QList<LinkGear> gears = doc.gears;
    for (LinkGear& g : gears)
        g.angle = angle.value(g.id, g.angle);
    QList<LinkCam> cams = doc.cams;
    QList<LinkEccentric> eccentrics = doc.eccentrics;
    for (const LinkMotor& m : doc.motors) {
        if (!m.enabled || m.kind != LinkMotorKind::rotary)
            continue;
        const auto theta = _driverAngleRad(m, t);
        if (!theta)
            continue;
        for (LinkCam& c : cams)
            if (c.id == m.target)
                c.angle = *theta;
        for (LinkEccentric& e : eccentrics)
            if (e.id == m.target)
                e.angle = *theta;
    }
    return doc.copyWith({ .gears = gears, .cams = cams, .eccentrics = eccentrics });
}

LinkForcedTable _motorTargets(const LinkageDoc& doc, double timeMs)
{
    const double t = timeMs / 1000;
    LinkForcedTable forced;
    for (const LinkMotor& m : doc.motors) {
        if (!m.enabled)
            continue;
        if (m.kind == LinkMotorKind::linear) {
            const LinkPoint* p = doc.pointById(m.target);
            const auto s = p && p->kind == LinkPointKind::slider ? _driverLinear(m, t) : std::nullopt;
            if (!s)
                continue;
            const double half = p->slideLength / 2;
            // The offset counts both ways from slideOrigin: with slideLength 100 a drive of 80
            // stops at 50. A rail of 0.01 or shorter sets no limit.
            const double along = p->slideLength > 0.01 ? std::clamp(*s, -half, half) : *s;
            forced.insert(p->id, p->slideOrigin() + p->slideDir() * along);
            continue;
        }
        if (const auto theta = _driverAngleRad(m, t))
            forceRotaryTarget(doc, m, *theta, forced);
    }
    return forced;
}

LinkForcedTable _gearCrankTargets(const LinkageDoc& doc)
{
    // A gear outside this set has nothing to turn it, so its crank stays free for the solver
    // instead of being pinned to a stored angle.
    QSet<QString> turning;
    for (const LinkMesh& mesh : doc.meshes) {
        turning.insert(mesh.a);
        turning.insert(mesh.b);
    }
    for (const LinkMotor& m : doc.motors)
        turning.insert(m.target);
    LinkForcedTable forced;
    for (const LinkGear& g : doc.gears) {
        if (!turning.contains(g.id))
            continue;
        const LinkPoint* centre = doc.pointById(g.center);
        if (const LinkPoint* tip = centre ? crankOf(doc, *centre) : nullptr)
            forced.insert(tip->id, polar(centre->pos(), distance(tip->pos(), centre->pos()), g.angle));
    }
    return forced;
}

LinkageDocPtr solveLinkageAtTime(const LinkageDocPtr& doc, int iterations, double timeMs)
{
    // The solve needs wheel, cam and eccentric angles that already belong to this instant. The
    // advance after it sets them again on the solved document, from which the crank targets are
    // then read.
    const LinkageDocPtr d1 = _advanceRotations(*doc->copyWith({ .timeMs = timeMs }), timeMs);
    const LinkForcedTable forced = _motorTargets(*d1, timeMs);
    const LinkageDocPtr d2
        = _advanceRotations(*solveConstraints(d1, iterations, { .forced = forced }).doc, timeMs);
    const LinkForcedTable cranks = _gearCrankTargets(*d2);
    if (cranks.isEmpty())
        return d2;
    // Only the crank ends are held now; the motor-driven points start where the first solve put them.
    return _advanceRotations(*solveConstraints(d2, iterations, { .forced = cranks }).doc, timeMs);
}

LinkageDocPtr advanceLinkage(const LinkageDocPtr& doc, double dtMs, const LinkageAdvanceOptions& options)
{
    constexpr qsizetype maxTrail = 1200;
    const double step = dtMs * std::max(0.0, options.speedScale);
    const double timeMs = doc->timeMs + step;
    const LinkageDocPtr solved
        = solveLinkageAtTime(doc->copyWith({ .timeMs = timeMs }), options.iterations, timeMs);
    LinkTrails trails = solved->trails;
    for (const LinkPoint& p : solved->points) {
        if (!p.trace)
            continue;
        LinkTrail trail = trails.value(p.id);
        trail.append(p.pos());
        // The oldest positions go from the front, so a full trail loses one for each one added.
        if (trail.size() > maxTrail)
            trail.remove(0, trail.size() - maxTrail);
        trails = trails.with(p.id, trail);
    }
    return solved->copyWith({ .trails = trails });
}

} // namespace kvq
