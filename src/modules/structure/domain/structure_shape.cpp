/*
 * Turns the parameters of a standard target curve into points, and lets the curve be dragged by
 * handles, tied to a joint and stored as JSON. pointAtT holds the formula of each kind: points()
 * samples it evenly, and resolveAnchor asks it how far the anchored point lies from the centre. A
 * shape is a plain value, so an edit gives back a changed copy. handlePosition adds the gap that
 * withHandle takes off again, so both need the same gap. toJson leaves out angles the kind does
 * not use, and fromJson fills them with defaults that depend on the kind.
 */
#include "modules/structure/domain/structure_shape.h"

#include <QLineF>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace kvq {

namespace {

constexpr double kMinSize = 5;
constexpr double kMaxSize = 5000;

double radians(double degrees)
{
    return degrees * std::numbers::pi / 180.0;
}

int clampedSamples(int samples)
{
    // The lower bound also keeps the divisor n - 1 in points() away from zero. The samples field
    // itself stays as it is, so toJson writes the unclamped number.
    return std::clamp(samples, 12, 512);
}

double clampedSize(double v)
{
    // Only handle drags pass through this limit; radii from a preset, copyWith or JSON are kept as
    // given, so a flat preset can hold a radius of 0.
    return std::clamp(v, kMinSize, kMaxSize);
}

bool isLine(StructureShapeKind kind)
{
    return kind == StructureShapeKind::line;
}

// A number array of two: the x and y of a centre or of two radii. A short array keeps the fallback
// for what it lacks; a null or non-number element fails.
QPointF pairOf(const Json& object, std::string_view key, QPointF fallback)
{
    const Json* a = jsonread::array(object, key);
    if (!a)
        return fallback;
    QPointF out = fallback;
    if (!a->empty())
        out.setX(jsonread::requireReal((*a)[0], key));
    if (a->size() >= 2)
        out.setY(jsonread::requireReal((*a)[1], key));
    return out;
}

} // namespace

QPointF _structurePolylinePoint(const QList<QPointF>& corners, double t)
{
    if (corners.isEmpty())
        return {};
    if (corners.size() == 1)
        return corners.first();
    // Measures by length, not by corner count, so equal steps of t cover equal distances. For a
    // rectangle 200 wide and 100 high, the running sums are 0, 200, 300, 500 and 600; t = 0.5
    // gives d = 300, the end of the second edge, which is the corner opposite the first.
    QList<QPointF> ring = corners;
    ring.append(corners.first());
    QList<double> at { 0 };
    for (qsizetype i = 1; i < ring.size(); ++i)
        at.append(at.last() + QLineF(ring[i - 1], ring[i]).length());
    const double total = at.last();
    if (total < 1e-9)
        return corners.first();
    // At t = 1 this is the whole perimeter, so the walk ends on the first corner again and the
    // curve closes.
    const double d = total * std::clamp(t, 0.0, 1.0);
    qsizetype edge = ring.size() - 2;
    for (qsizetype i = 0; i + 1 < ring.size(); ++i) {
        if (at[i + 1] >= d) {
            edge = i;
            break;
        }
    }
    const double length = at[edge + 1] - at[edge];
    // Happens for instance when the first two corners coincide and d is 0; the division below
    // would then be 0 / 0.
    if (length < 1e-9)
        return ring[edge];
    const double f = (d - at[edge]) / length;
    return ring[edge] + (ring[edge + 1] - ring[edge]) * f;
}

StructureTrajectoryShape StructureTrajectoryShape::copyWith(const Changes& c) const
{
    StructureTrajectoryShape s = *this;
    s.centerX = c.centerX.value_or(centerX);
    s.centerY = c.centerY.value_or(centerY);
    s.radiusX = c.radiusX.value_or(radiusX);
    s.radiusY = c.radiusY.value_or(radiusY);
    s.startAngleDeg = c.startAngleDeg.value_or(startAngleDeg);
    s.sweepDeg = c.sweepDeg.value_or(sweepDeg);
    s.samples = c.samples.value_or(samples);
    if (c.anchorJointId)
        s.anchorJointId = c.anchorJointId;
    s.anchorT = c.anchorT.value_or(anchorT);
    // Has to stay below the anchor assignments to override them. The parameter returns to its
    // default as well, because operator== compares it even when there is no joint.
    if (c.clearAnchor) {
        s.anchorJointId.reset();
        s.anchorT = 0;
    }
    return s;
}

QPointF StructureTrajectoryShape::pointAtT(double tIn) const
{
    const double t = std::clamp(tIn, 0.0, 1.0);
    const double s = 2 * t - 1;
    const double cx = centerX;
    const double cy = centerY;
    const double rx = radiusX;
    const double ry = radiusY;
    constexpr double pi = std::numbers::pi;
    switch (kind) {
    case StructureShapeKind::circle:
    case StructureShapeKind::ellipse:
        return { cx + rx * std::cos(2 * pi * t), cy + ry * std::sin(2 * pi * t) };
    case StructureShapeKind::triangle:
        return _structurePolylinePoint({ { cx, cy - ry }, { cx - rx, cy + ry }, { cx + rx, cy + ry } }, t);
    case StructureShapeKind::quadrilateral:
        return _structurePolylinePoint(
            { { cx - rx, cy - ry }, { cx + rx, cy - ry }, { cx + rx, cy + ry }, { cx - rx, cy + ry } }, t);
    case StructureShapeKind::line: {
        // radiusX scales both coordinates, being a length along the angle. t = 0 is the end behind
        // the centre, t = 1 the end ahead of it.
        const double a = radians(startAngleDeg);
        return { cx + std::cos(a) * s * rx, cy + std::sin(a) * s * rx };
    }
    case StructureShapeKind::figureEight:
        // The vertical wave runs twice as fast as the horizontal one, so the path meets the centre
        // at t = 0, 0.5 and 1.
        return { cx + rx * std::sin(2 * pi * t), cy + ry * std::sin(4 * pi * t) };
    case StructureShapeKind::horizontalLine:
        return { cx - rx + 2 * rx * t, cy };
    case StructureShapeKind::verticalLine:
        return { cx, cy - ry + 2 * ry * t };
    case StructureShapeKind::arc: {
        // The default start of -75 and sweep of 150 give angle 0 at t = 0.5, so the arc lies
        // evenly about the rightmost point. The centre is that of the full ellipse, not the middle
        // of the arc.
        const double a = radians(startAngleDeg + sweepDeg * t);
        return { cx + rx * std::cos(a), cy + ry * std::sin(a) };
    }
    case StructureShapeKind::sine:
        return { cx - rx + 2 * rx * t, cy + ry * std::sin(4 * pi * t) };
    case StructureShapeKind::cosine:
        return { cx - rx + 2 * rx * t, cy + ry * std::cos(4 * pi * t) };
    case StructureShapeKind::hyperbola: {
        // u runs from -1.2 to 1.2, and dividing by the values at 1.2 puts the ends at centerX -
        // radiusX and centerX + radiusX, both at centerY + radiusY. The vertex, at t = 0.5, is the
        // centre itself, as it is for the parabola.
        const double u = 2.4 * t - 1.2;
        return { cx + rx * std::sinh(u) / std::sinh(1.2),
            cy + ry * (std::cosh(u) - 1) / (std::cosh(1.2) - 1) };
    }
    case StructureShapeKind::parabola:
        return { cx + rx * s, cy + ry * s * s };
    case StructureShapeKind::cubic:
        return { cx + rx * s, cy + ry * s * s * s };
    }
    return { cx, cy };
}

QList<QPointF> StructureTrajectoryShape::points() const
{
    const int n = clampedSamples(samples);
    QList<QPointF> out;
    out.reserve(n);
    for (int i = 0; i < n; ++i)
        out.append(pointAtT(static_cast<double>(i) / (n - 1)));
    return out;
}

StructureTrajectoryShape StructureTrajectoryShape::fromPreset(
    StructureTrajectoryPreset preset, QPointF center, double r)
{
    // Height over width of each kind's preset.
    static constexpr double aspect[] = { 1, 0.58, 0.86, 0.62, 0, 0.55, 0, 1, 1, 0.35, 0.35, 0.45, 0.6, 0.45 };
    StructureTrajectoryShape s;
    s.kind = preset;
    s.centerX = center.x();
    s.centerY = center.y();
    s.radiusX = preset == StructureShapeKind::verticalLine ? 0 : r;
    // The table is indexed by the enum value, so a new kind needs its entry at the same position.
    // An ellipse of radius 120 gets a radiusY of 0.58 * 120 = 69.6.
    s.radiusY = aspect[static_cast<int>(preset)] * r;
    s.startAngleDeg = isLine(preset) ? 0 : -75;
    return s;
}

QList<StructureShapeHandle> StructureTrajectoryShape::handles() const
{
    using H = StructureShapeHandle;
    // The straight kinds get a single size handle, since pointAtT ignores their other radius.
    switch (kind) {
    case StructureShapeKind::line:
    case StructureShapeKind::horizontalLine:
        return { H::center, H::sizeX };
    case StructureShapeKind::verticalLine:
        return { H::center, H::sizeY };
    default:
        return { H::center, H::sizeX, H::sizeY };
    }
}

QPointF StructureTrajectoryShape::handlePosition(StructureShapeHandle handle, double gap) const
{
    const QPointF c(centerX, centerY);
    if (handle == StructureShapeHandle::center)
        return c;
    if (isLine(kind)) {
        const double a = radians(startAngleDeg);
        // Lies past the t = 1 end, so the handle turns with the line's angle.
        return c + QPointF(std::cos(a), std::sin(a)) * (radiusX + gap);
    }
    if (handle == StructureShapeHandle::sizeX)
        return { centerX + radiusX + gap, centerY };
    return { centerX, centerY + radiusY + gap };
}

QString StructureTrajectoryShape::handleLabel(StructureShapeHandle handle) const
{
    if (handle == StructureShapeHandle::center)
        return QStringLiteral("中心");
    // Tested before the handle, because either size handle of a circle sets its one diameter.
    if (kind == StructureShapeKind::circle)
        return QStringLiteral("直径夹点");
    if (handle == StructureShapeHandle::sizeY)
        return QStringLiteral("高度夹点");
    if (isLine(kind) || kind == StructureShapeKind::horizontalLine)
        return QStringLiteral("长度夹点");
    return QStringLiteral("宽度夹点");
}

StructureTrajectoryShape StructureTrajectoryShape::withHandle(
    StructureShapeHandle handle, QPointF p, double gap) const
{
    StructureTrajectoryShape s = *this;
    switch (handle) {
    case StructureShapeHandle::center:
        return copyWith({ .centerX = p.x(), .centerY = p.y(), .clearAnchor = true });
    case StructureShapeHandle::sizeX:
        if (isLine(kind)) {
            // Distance counts in any direction, so a drag changes the length but never the angle.
            s.radiusX = clampedSize(QLineF(QPointF(centerX, centerY), p).length() - gap);
        } else if (kind == StructureShapeKind::verticalLine) {
            s.radiusY = clampedSize(std::abs(p.y() - centerY) - gap);
        } else {
            // With a gap of 20, a radius of 100 shows its handle 120 from the centre; dragging
            // that to 150 gives 130. A pointer closer than the gap gives a negative size, which
            // the clamp raises to 5.
            s.radiusX = clampedSize(std::abs(p.x() - centerX) - gap);
            // pointAtT reads both radii even for a circle, so they must change together to keep it
            // round.
            if (kind == StructureShapeKind::circle)
                s.radiusY = s.radiusX;
        }
        return s;
    case StructureShapeHandle::sizeY:
        s.radiusY = clampedSize(std::abs(p.y() - centerY) - gap);
        if (kind == StructureShapeKind::circle)
            s.radiusX = s.radiusY;
        return s;
    }
    return s;
}

int StructureTrajectoryShape::anchorIndex() const
{
    // Needs the same clamp as points() for the index to fit its list. With 96 samples and anchorT
    // = 0.25, 0.25 * 95 + 0.5 = 24.25 gives index 24.
    const int n = clampedSamples(samples);
    return static_cast<int>(std::floor(std::clamp(anchorT, 0.0, 1.0) * (n - 1) + 0.5));
}

StructureTrajectoryShape StructureTrajectoryShape::resolveAnchor(QPointF joint) const
{
    if (!hasAnchor())
        return *this;
    // The offset does not depend on where the centre is, so it can be taken from the present one.
    // A circle of radius 100 anchored at t = 0 has offset (100, 0); a joint at (300, 50) puts the
    // centre at (200, 50).
    const QPointF offset = pointAtT(anchorT) - QPointF(centerX, centerY);
    const QPointF c = joint - offset;
    StructureTrajectoryShape s = *this;
    s.centerX = c.x();
    s.centerY = c.y();
    return s;
}

Json StructureTrajectoryShape::toJson() const
{
    Json o = Json::object();
    o["kind"] = linkEnumName(kind).toStdString();
    o["center"] = Json::array({ centerX, centerY });
    o["radius"] = Json::array({ radiusX, radiusY });
    if (isLine(kind) || kind == StructureShapeKind::arc)
        o["start"] = startAngleDeg;
    if (kind == StructureShapeKind::arc)
        o["sweep"] = sweepDeg;
    o["samples"] = samples;
    if (hasAnchor())
        o["anchor"] = Json { { "joint", qstringToJson(*anchorJointId) }, { "t", anchorT } };
    return o;
}

StructureTrajectoryShape StructureTrajectoryShape::fromJson(const Json& object)
{
    jsonread::requireObject(object, "shape");
    StructureTrajectoryShape s;
    // A kind that is unknown or not a string becomes a circle. It is read first because the
    // default start angle below depends on it.
    if (const Json* k = jsonread::field(object, "kind"); k && k->is_string())
        s.kind = linkEnumFromName<StructureShapeKind>(jsonToQString(*k)).value_or(StructureShapeKind::circle);
    const QPointF center = pairOf(object, "center", { 0, 0 });
    const QPointF radius = pairOf(object, "radius", { 100, 100 });
    s.centerX = center.x();
    s.centerY = center.y();
    s.radiusX = radius.x();
    s.radiusY = radius.y();
    s.startAngleDeg = jsonread::real(object, "start", isLine(s.kind) ? 0 : -75);
    s.sweepDeg = jsonread::real(object, "sweep", 150);
    s.samples = jsonread::integer(object, "samples", 96);
    if (const Json* anchor = jsonread::object(object, "anchor")) {
        // Without a joint the parameter is still read, but hasAnchor() stays false and toJson
        // writes no anchor.
        if (jsonread::field(*anchor, "joint"))
            s.anchorJointId = jsonread::text(*anchor, "joint", {});
        s.anchorT = jsonread::real(*anchor, "t", 0);
    }
    return s;
}

} // namespace kvq
