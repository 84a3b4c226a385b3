/*
 * Answers geometric questions about a mechanism document without changing it, from rail references
 * and joint angles to cam contours and motor symbols. Elements are found by id, and a missing one
 * leads to an empty or neutral result instead of a failure. Angles are passed in radians, while
 * slideAngle and gravityAngle are stored in degrees and converted here. For a rigid joint,
 * linkageJointRigidBaseAngle asks linkageComponentDriveAngle first and falls back on
 * linkageBarEndAngle of the first bar.
 */
#include "modules/linkage/domain/linkage_geometry.h"

#include <QLineF>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace kvq {

namespace {

const QString kRailPrefix = QStringLiteral("rail:");

} // namespace

QString linkageRailRef(const QString& pointId, const QString& end)
{
    return kRailPrefix + pointId + QLatin1Char(':') + end;
}

std::optional<LinkRailRef> linkageParseRailRef(const QString& text)
{
    if (!text.startsWith(kRailPrefix))
        return std::nullopt;
    const QString rest = text.mid(kRailPrefix.size());
    const qsizetype colon = rest.lastIndexOf(QLatin1Char(':'));
    // Refuses a missing colon, an empty point id and an empty end. "rail:P1:A" leaves "P1:A" with
    // the colon at 2, hence point P1 and end A.
    if (colon <= 0 || colon == rest.size() - 1)
        return std::nullopt;
    const QString end = rest.mid(colon + 1);
    if (end != QLatin1String("A") && end != QLatin1String("B"))
        return std::nullopt;
    return LinkRailRef { end, rest.left(colon) };
}

QPointF clampSliderToRail(const LinkPoint& point, QPointF position)
{
    const QPointF o = point.slideOrigin();
    const QPointF r = point.slideDir();
    const QPointF d = position - o;
    // The signed distance from slideOrigin along slideDir, which must have length 1 for this to
    // hold.
    double s = d.x() * r.x() + d.y() * r.y();
    // The origin is the middle of the rail: with slideLength 100 the slider runs from -50 to 50,
    // and a distance of 70 stops at 50.
    if (point.slideLength > 0.01)
        s = std::clamp(s, -point.slideLength / 2, point.slideLength / 2);
    return o + r * s;
}

QList<LinkBar> linkageBarsAt(const LinkageDoc& doc, const QString& pointId)
{
    QList<LinkBar> out;
    for (const LinkBar& bar : doc.bars)
        if (bar.a == pointId || bar.b == pointId)
            out.append(bar);
    return out;
}

std::optional<double> linkageComponentDriveAngle(const LinkageDoc& doc, const QString& pointId)
{
    // The order decides when several things sit at one point: slider, gear, cam, eccentric, then
    // anchor. An anchored point that carries a cam therefore turns with the cam, and only a bare
    // anchor gives the fixed angle 0.
    const LinkPoint* p = doc.pointById(pointId);
    if (p && p->kind == LinkPointKind::slider)
        return p->slideAngle * std::numbers::pi / 180;
    // A bevel wheel ends the search with nothing, even if the point is also anchored.
    for (const LinkGear& gear : doc.gears)
        if (gear.center == pointId)
            return gear.kind == LinkGearKind::bevel ? std::nullopt : std::optional(gear.angle);
    for (const LinkCam& cam : doc.cams)
        if (cam.center == pointId)
            return cam.angle;
    for (const LinkEccentric& e : doc.eccentrics)
        if (e.pivot == pointId)
            return e.angle;
    if (p && p->anchor)
        return 0.0;
    return std::nullopt;
}

double linkageBarEndAngle(const LinkageDoc& doc, const LinkBar& bar, const QString& pointId)
{
    const LinkPoint* a = doc.pointById(bar.a);
    const LinkPoint* b = doc.pointById(bar.b);
    const double angle = (a && b) ? std::atan2(b->y - a->y, b->x - a->x) : 0.0;
    // Seen from b the bar points the other way, so half a turn is added. The sum is not wrapped
    // and can exceed pi: pi/2 becomes 3pi/2. An id that is not a is treated as b.
    return bar.a == pointId ? angle : angle + std::numbers::pi;
}

std::optional<double> linkageJointRigidBaseAngle(
    const LinkageDoc& doc, const QString& pointId, const QString& forBarId)
{
    if (const std::optional<double> drive = linkageComponentDriveAngle(doc, pointId))
        return drive;
    // Without a driving component, the first bar in document order is the reference for the
    // others. A lone bar has nothing to be measured against, so the count must reach two, and the
    // loop stops there.
    const LinkBar* first = nullptr;
    int count = 0;
    for (const LinkBar& bar : doc.bars) {
        if (bar.a != pointId && bar.b != pointId)
            continue;
        if (!first)
            first = &bar;
        if (++count == 2)
            break;
    }
    // A null id means that no bar was named. An empty but non-null id is compared like any other.
    if (count < 2 || (!forBarId.isNull() && first->id == forBarId))
        return std::nullopt;
    return linkageBarEndAngle(doc, *first, pointId);
}

double camRadiusAt(const LinkCam& cam, double angle)
{
    const double phi = angle - cam.angle;
    // A profile replaces the ellipse completely: rx, ry, lobes and lift then have no influence. It
    // is asked in degrees, measured from the cam's own zero direction.
    if (cam.profile)
        return cam.profile->radiusAt(phi * 180 / std::numbers::pi);
    // std::max would turn a half axis that is not a number into 1.
    const double a = cam.rx < 1 ? 1.0 : cam.rx;
    const double b = cam.ry < 1 ? 1.0 : cam.ry;
    // Polar form of an ellipse around its centre: with half axes 58 and 42, phi 0 gives 58*42/42 =
    // 58 and a quarter turn gives 42.
    double rho = a * b / std::hypot(b * std::cos(phi), a * std::sin(phi));
    // The lift is a share of the radius, not a length: 0.18 makes it swing between 0.82 and 1.18
    // times the ellipse, once per lobe.
    if (cam.lobes > 0 && cam.lift != 0)
        rho *= 1 + cam.lift * std::cos(cam.lobes * phi);
    return rho;
}

QPointF linkageGravityDir(const LinkageDoc& doc)
{
    const double rad = doc.gravityAngle * std::numbers::pi / 180;
    return { std::cos(rad), std::sin(rad) };
}

double linkageWrapAngle(double angle)
{
    // The remainder is exact and cannot loop on a huge or infinite angle as repeated
    // subtraction would.
    constexpr double turn = 2 * std::numbers::pi;
    // Gives a value from -pi to pi, such as -pi/2 for 3pi/2. Exactly -pi is then moved to pi, so
    // that half a turn has one form only.
    double r = std::remainder(angle, turn);
    if (r <= -std::numbers::pi)
        r += turn;
    else if (r > std::numbers::pi)
        r -= turn;
    return r;
}

std::optional<LinkMotorSymbol> linkageMotorPivot(const LinkageDoc& doc, const LinkMotor& motor)
{
    if (motor.kind == LinkMotorKind::linear) {
        if (const LinkPoint* p = doc.pointById(motor.target))
            return LinkMotorSymbol { p->pos(), 18 };
        return std::nullopt;
    }
    if (const LinkBar* bar = doc.barById(motor.target)) {
        const LinkPoint* a = doc.pointById(bar->a);
        const LinkPoint* b = doc.pointById(bar->b);
        if (!a || !b)
            return std::nullopt;
        // The symbol sits at end a unless b alone is anchored.
        const LinkPoint* at = (!a->anchor && b->anchor) ? b : a;
        // Three tenths of the bar's length within 18 to 44: a length of 100 gives 30, and 200
        // would give 60 but stops at 44.
        const double radius = std::clamp(QLineF(a->pos(), b->pos()).length() * 0.3, 18.0, 44.0);
        return LinkMotorSymbol { at->pos(), radius };
    }
    if (const LinkGear* gear = doc.gearById(motor.target)) {
        if (const LinkPoint* c = doc.pointById(gear->center))
            return LinkMotorSymbol { c->pos(), std::clamp(gear->radius * 0.6, 18.0, 60.0) };
        return std::nullopt;
    }
    // A target that is no bar, gear, cam or eccentric is looked up as a point last of all.
    const LinkPoint* at = nullptr;
    if (const LinkCam* cam = doc.camById(motor.target))
        at = doc.pointById(cam->center);
    else if (const LinkEccentric* e = doc.eccentricById(motor.target))
        at = doc.pointById(e->pivot);
    else
        at = doc.pointById(motor.target);
    if (!at)
        return std::nullopt;
    return LinkMotorSymbol { at->pos(), 26 };
}

} // namespace kvq
