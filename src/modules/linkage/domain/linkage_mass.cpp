/*
 * Derives masses, a total weight and the load at one joint from a linkage document. A stored mass
 * counts when it is positive, and otherwise the element's size or kind supplies one. The total and
 * the joint reaction both sum through the same per-element functions, so a changed default reaches
 * both. Nothing is cached, so an edit to the document shows in the next call.
 */
#include "modules/linkage/domain/linkage_mass.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kvq {

namespace {

// Zero, negative and NaN all fail the comparison and count as not stored.
std::optional<double> storedMass(double mass)
{
    return mass > 0 ? std::optional<double>(mass) : std::nullopt;
}

// mm/s² to m/s²
constexpr double perMetre = 1000;

} // namespace

double linkageBarMass(const LinkageDoc& doc, const LinkBar& bar)
{
    // The default is computed even when a stored mass wins, so the bar length is looked up on
    // every call.
    return storedMass(bar.mass).value_or(std::max(0.0, doc.barLength(bar.id)) * doc.massPerLength);
}

double linkageGearMass(const LinkGear& gear)
{
    // Radius 10 gives 100 * 0.0008 = 0.08, while radius 5 gives 0.02 and is raised to the 0.05
    // floor.
    return storedMass(gear.mass).value_or(std::max(0.05, gear.radius * gear.radius * 0.0008));
}

double linkageCamMass(const LinkCam& cam)
{
    return storedMass(cam.mass).value_or(std::max(0.05, cam.rx * cam.ry * 0.0008));
}

double linkageEccentricMass(const LinkEccentric& eccentric)
{
    return storedMass(eccentric.mass)
        .value_or(std::max(0.05, std::numbers::pi * eccentric.radius * eccentric.radius * 0.0008));
}

double linkagePointMass(const LinkPoint& point)
{
    return storedMass(point.mass).value_or(point.kind == LinkPointKind::slider ? 0.5 : 0);
}

double linkageTotalMass(const LinkageDoc& doc)
{
    double total = 0;
    for (const LinkBar& b : doc.bars)
        total += linkageBarMass(doc, b);
    for (const LinkGear& g : doc.gears)
        total += linkageGearMass(g);
    for (const LinkCam& c : doc.cams)
        total += linkageCamMass(c);
    for (const LinkEccentric& e : doc.eccentrics)
        total += linkageEccentricMass(e);
    for (const LinkPoint& p : doc.points)
        total += linkagePointMass(p);
    return total;
}

double linkageTotalWeight(const LinkageDoc& doc)
{
    // Gravity is stored in mm/s² whatever the document's length unit, so mmPerUnit does not enter.
    return linkageTotalMass(doc) * doc.gravity / perMetre;
}

QPointF linkageJointReaction(
    const LinkageDoc& doc, const QString& pointId, const QHash<QString, QPointF>& accelerations)
{
    const LinkPoint* point = doc.pointById(pointId);
    if (!point)
        return {};
    QPointF g;
    if (doc.gravityOn) {
        const double rad = doc.gravityAngle * std::numbers::pi / 180;
        g = QPointF(std::cos(rad), std::sin(rad)) * (doc.gravity / perMetre);
    }
    // An id without an entry yields a zero vector, so with the default empty hash the result is
    // the static load.
    const QPointF a = accelerations.value(pointId);

    QPointF force;
    for (const LinkBar& bar : doc.bars) {
        if (bar.a != pointId && bar.b != pointId)
            continue;
        const double half = linkageBarMass(doc, bar) / 2;
        QPointF barAcc;
        // The bar's middle accelerates at the mean of its two ends. If either end is not in the
        // document, only gravity acts on the bar.
        if (doc.pointById(bar.a) && doc.pointById(bar.b))
            barAcc = (accelerations.value(bar.a) + accelerations.value(bar.b)) / 2;
        if (half > 0)
            force += (g + barAcc / perMetre) * half;
    }
    double carried = 0;
    for (const LinkGear& gear : doc.gears)
        if (gear.center == pointId)
            carried += linkageGearMass(gear);
    for (const LinkCam& cam : doc.cams)
        if (cam.center == pointId)
            carried += linkageCamMass(cam);
    for (const LinkEccentric& e : doc.eccentrics)
        if (e.pivot == pointId)
            carried += linkageEccentricMass(e);
    const double own = linkagePointMass(*point);
    if (own > 0)
        carried += own;
    // Wheels and the point's own mass move with the joint, so they share its acceleration instead
    // of a bar's mean.
    return force + (g + a / perMetre) * carried;
}

} // namespace kvq
