/*
 * Measures how well a pose meets its rules without changing it. Bars and length dimensions feed
 * one running maximum, and the angles between constrained bars feed another. Elements that are
 * disabled or whose references cannot be found are passed over, so they add no error.
 */
#include "modules/linkage/domain/linkage_violation.h"

#include "modules/linkage/domain/linkage_dimensions.h"
#include "modules/linkage/domain/linkage_geometry.h"
#include "modules/linkage/domain/linkage_solver.h"

#include <cmath>
#include <numbers>

namespace kvq {

namespace {

// std::max would drop a value that is not a number when it comes second.
void grow(double& largest, double term)
{
    // Once the maximum is not a number, no later comparison is true, so it stays that way.
    if (std::isnan(term) || term > largest)
        largest = term;
}

} // namespace

LinkageViolation linkageConstraintViolation(const LinkageDoc& doc)
{
    LinkageViolation v;
    // A length of 0.001 or less counts as not set.
    for (const LinkBar& bar : doc.bars)
        if (bar.length > 0.001)
            grow(v.lengthError, std::abs(doc.barGeometricLength(bar.id) - bar.length));
    for (const LinkDimension& d : doc.dimensions) {
        if (!d.enabled || d.kind == LinkDimensionKind::angle)
            continue;
        const std::optional<QPointF> a = dimensionAnchor(doc, d.a);
        const std::optional<QPointF> b = dimensionAnchor(doc, d.b);
        if (!a || !b)
            continue;
        const QPointF delta = *b - *a;
        const double measured = d.kind == LinkDimensionKind::horizontal ? std::abs(delta.x())
            : d.kind == LinkDimensionKind::vertical                     ? std::abs(delta.y())
                                                                        : std::hypot(delta.x(), delta.y());
        // The dimension's value is in millimetres and is converted first: 50 at 0.5 mm per unit is
        // 100 units, so a measured 98 is off by 2.
        grow(v.lengthError, std::abs(measured - d.value / doc.mmPerUnit));
    }
    constexpr double pi = std::numbers::pi;
    for (const LinkConstraint& c : effectiveConstraints(doc)) {
        if (!c.enabled || c.kind == LinkConstraintKind::tangent || !doc.barById(c.a) || !doc.barById(c.b))
            continue;
        // The angle is signed, from the first bar to the second, which is why a perpendicular pair
        // takes the quarter turn on its own side: -80 degrees is compared with -90 and is off by
        // 10, not 170.
        const double g = linkageWrapAngle(doc.barAngle(c.b) - doc.barAngle(c.a));
        double target = c.angle;
        if (c.kind == LinkConstraintKind::parallel)
            target = 0;
        else if (c.kind == LinkConstraintKind::perpendicular)
            target = g >= 0 ? pi / 2 : -pi / 2;
        // The difference is wrapped once more because an angle and its target can lie on either
        // side of the half turn and still be close.
        grow(v.angleError, std::abs(linkageWrapAngle(g - target)));
    }
    return v;
}

} // namespace kvq
