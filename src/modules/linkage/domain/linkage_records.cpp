/*
 * Makes edited copies of mechanism element records and works out where a slider's rail lies. Each
 * copyWith starts from a full copy of the record and overwrites the fields whose change is
 * present, so ids and other fields absent from Changes carry over and the source record stays as
 * it was. Values are stored as given, with no range check and no update of related fields. The
 * rail ends are computed from the stored centre, angle and length on each call, so they follow an
 * edit at once.
 */
#include "modules/linkage/domain/linkage_records.h"

#include <cmath>
#include <numbers>

namespace kvq {

namespace {

// Presence decides, not the value: 0, false or an empty string is still written. T is deduced from
// both arguments, so a field that is itself optional cannot go through here.
template <class T> void take(T& field, const std::optional<T>& change)
{
    if (change)
        field = *change;
}

// A negative length counts as 0; one that is not a number stays so.
double railHalfLength(double length)
{
    // A NaN fails the comparison and passes through; -5 gives 0 and 320 gives 160.
    return (length < 0 ? 0 : length) / 2;
}

} // namespace

LinkPoint LinkPoint::copyWith(const Changes& c) const
{
    LinkPoint p = *this;
    take(p.x, c.x);
    take(p.y, c.y);
    take(p.kind, c.kind);
    take(p.anchor, c.anchor);
    take(p.slideAngle, c.slideAngle);
    take(p.slideX, c.slideX);
    take(p.slideY, c.slideY);
    take(p.slideLength, c.slideLength);
    take(p.trace, c.trace);
    take(p.mass, c.mass);
    return p;
}

QPointF LinkPoint::slideDir() const
{
    // The angle is stored in degrees while cos and sin take radians; 90 gives about (0, 1).
    const double rad = slideAngle * std::numbers::pi / 180;
    return { std::cos(rad), std::sin(rad) };
}

QPointF LinkPoint::slideA() const
{
    return slideOrigin() - slideDir() * (railHalfLength(slideLength));
}

QPointF LinkPoint::slideB() const
{
    return slideOrigin() + slideDir() * (railHalfLength(slideLength));
}

LinkBar LinkBar::copyWith(const Changes& c) const
{
    LinkBar b = *this;
    take(b.a, c.a);
    take(b.b, c.b);
    take(b.aJoint, c.aJoint);
    take(b.bJoint, c.bJoint);
    take(b.rigidAngle, c.rigidAngle);
    take(b.mass, c.mass);
    take(b.length, c.length);
    take(b.lengthLocked, c.lengthLocked);
    return b;
}

LinkGear LinkGear::copyWith(const Changes& c) const
{
    LinkGear g = *this;
    take(g.center, c.center);
    // Radius and teeth are independent here: changing one leaves the other, so a caller that wants
    // them to agree must pass both.
    take(g.radius, c.radius);
    take(g.teeth, c.teeth);
    take(g.kind, c.kind);
    take(g.angle, c.angle);
    take(g.label, c.label);
    take(g.profileShift, c.profileShift);
    take(g.pressureAngle, c.pressureAngle);
    take(g.faceWidth, c.faceWidth);
    take(g.coneAngle, c.coneAngle);
    take(g.shaftAngle, c.shaftAngle);
    take(g.spiralAngle, c.spiralAngle);
    take(g.axisAngle, c.axisAngle);
    take(g.leftHand, c.leftHand);
    take(g.mass, c.mass);
    return g;
}

LinkMotor LinkMotor::copyWith(const Changes& c) const
{
    LinkMotor m = *this;
    take(m.target, c.target);
    take(m.kind, c.kind);
    take(m.speed, c.speed);
    take(m.phase, c.phase);
    take(m.enabled, c.enabled);
    take(m.clockwise, c.clockwise);
    take(m.oscillate, c.oscillate);
    take(m.amplitude, c.amplitude);
    take(m.expression, c.expression);
    // An absent curve means "keep", so removal needs its own flag.
    if (c.clearCurve)
        m.curve.reset();
    else if (c.curve)
        m.curve = c.curve;
    return m;
}

LinkCam LinkCam::copyWith(const Changes& c) const
{
    LinkCam m = *this;
    take(m.center, c.center);
    take(m.rx, c.rx);
    take(m.ry, c.ry);
    take(m.lobes, c.lobes);
    take(m.lift, c.lift);
    take(m.angle, c.angle);
    take(m.follower, c.follower);
    if (c.profile)
        m.profile = c.profile;
    take(m.mass, c.mass);
    return m;
}

LinkEccentric LinkEccentric::copyWith(const Changes& c) const
{
    LinkEccentric e = *this;
    take(e.pivot, c.pivot);
    take(e.radius, c.radius);
    take(e.eccentricity, c.eccentricity);
    take(e.angle, c.angle);
    // An empty id detaches the follower; the solver skips eccentrics without one.
    take(e.follower, c.follower);
    take(e.mass, c.mass);
    return e;
}

LinkSpring LinkSpring::copyWith(const Changes& c) const
{
    LinkSpring s = *this;
    take(s.a, c.a);
    take(s.b, c.b);
    // At 0 the solver takes the present distance as rest, leaving only the preload to act: 20 N at
    // stiffness 10 pulls the ends as if 2 too far apart.
    take(s.restLength, c.restLength);
    take(s.stiffness, c.stiffness);
    take(s.preload, c.preload);
    return s;
}

LinkDamper LinkDamper::copyWith(const Changes& c) const
{
    LinkDamper d = *this;
    take(d.a, c.a);
    take(d.b, c.b);
    take(d.coefficient, c.coefficient);
    take(d.exponent, c.exponent);
    take(d.compressionOnly, c.compressionOnly);
    return d;
}

LinkConstraint LinkConstraint::copyWith(const Changes& c) const
{
    LinkConstraint k = *this;
    take(k.angle, c.angle);
    // A disabled constraint keeps its data but is skipped when the solver builds its rules.
    take(k.enabled, c.enabled);
    return k;
}

LinkDimension LinkDimension::copyWith(const Changes& c) const
{
    LinkDimension d = *this;
    take(d.value, c.value);
    take(d.lineOffset, c.lineOffset);
    take(d.textShift, c.textShift);
    take(d.enabled, c.enabled);
    return d;
}

} // namespace kvq
