/*
 * Resolves the text references that a dimension is anchored to into positions on the document, and
 * derives from them the measured value, the geometry to draw and the label texts. A length kind
 * passes from reference to LinkAnchorRef, to a pair of positions, to an axis, and then to a line
 * with its label spot; an angle passes from the directions of two bars to a span, a radius and a
 * label angle. Nothing is cached, so results follow the pose stored in the document passed in. A
 * reference that cannot be resolved travels up as an empty optional, while functions returning
 * plain numbers substitute a default.
 */
#include "modules/linkage/domain/linkage_dimensions.h"

#include "modules/linkage/domain/linkage_geometry.h"
#include "text/number_format.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kvq {

QStringList LinkAnchorRef::pointIds() const
{
    switch (kind) {
    case Kind::point:
        return { a };
    case Kind::midpoint:
        return { a, b };
    case Kind::none:
    case Kind::fixed:
        break;
    }
    return {};
}

LinkAnchorRef linkageResolveAnchorRef(const LinkageDoc& doc, const QString& ref)
{
    using Kind = LinkAnchorRef::Kind;
    // Rail syntax is tried before plain ids. Once the text parses as a rail, a missing point or
    // one that is not a slider ends the search with Kind::none. Any end other than "A" picks
    // slideB, and the end is stored as a coordinate, so it has to be resolved again after the
    // slider moves.
    if (const std::optional<LinkRailRef> rail = linkageParseRailRef(ref)) {
        const LinkPoint* p = doc.pointById(rail->pointId);
        if (!p || p->kind != LinkPointKind::slider)
            return {};
        return { Kind::fixed, {}, {}, rail->end == QLatin1String("A") ? p->slideA() : p->slideB() };
    }
    if (doc.pointById(ref))
        return { Kind::point, ref, {}, {} };
    if (const LinkBar* bar = doc.barById(ref))
        return { Kind::midpoint, bar->a, bar->b, {} };
    if (const LinkGear* gear = doc.gearById(ref))
        return { Kind::point, gear->center, {}, {} };
    if (const LinkCam* cam = doc.camById(ref))
        return { Kind::point, cam->center, {}, {} };
    if (const LinkEccentric* e = doc.eccentricById(ref))
        return { Kind::point, e->pivot, {}, {} };
    if (const LinkSpring* s = doc.springById(ref))
        return { Kind::midpoint, s->a, s->b, {} };
    if (const LinkDamper* d = doc.damperById(ref))
        return { Kind::midpoint, d->a, d->b, {} };
    if (const LinkLine* line = doc.lineById(ref))
        return { Kind::fixed, {}, {}, (line->a + line->b) / 2 };
    return {};
}

std::optional<QPointF> dimensionAnchor(const LinkageDoc& doc, const QString& ref)
{
    using Kind = LinkAnchorRef::Kind;
    const LinkAnchorRef r = linkageResolveAnchorRef(doc, ref);
    if (r.kind == Kind::fixed)
        return r.fixed;
    // Kind::none is turned into a null point so that an unresolved reference and a vanished point
    // leave by the same exit.
    const LinkPoint* a = r.kind == Kind::none ? nullptr : doc.pointById(r.a);
    if (!a)
        return std::nullopt;
    if (r.kind == Kind::point)
        return a->pos();
    const LinkPoint* b = doc.pointById(r.b);
    if (!b)
        return std::nullopt;
    return (a->pos() + b->pos()) / 2;
}

QStringList dimensionAnchorPointIds(const LinkageDoc& doc, const QString& ref)
{
    return linkageResolveAnchorRef(doc, ref).pointIds();
}

namespace {

bool bothBars(const LinkageDoc& doc, const LinkDimension& dim)
{
    return doc.barById(dim.a) && doc.barById(dim.b);
}

bool isLength(const LinkDimension& dim)
{
    return dim.kind != LinkDimensionKind::angle;
}

} // namespace

// Lengths are scaled from document units by mmPerUnit; angles are not. With anchors at (0, 0) and
// (30, -40) and mmPerUnit 0.5, a horizontal dimension gives 15, a vertical one 20 and an aligned
// one 25. An angle is counted from bar a to bar b, so swapping the bars changes its sign.
double dimensionMeasured(const LinkageDoc& doc, const LinkDimension& dim)
{
    if (!isLength(dim)) {
        if (!bothBars(doc, dim))
            return 0;
        return linkageWrapAngle(doc.barAngle(dim.b) - doc.barAngle(dim.a)) * 180 / std::numbers::pi;
    }
    const std::optional<LinkDimensionAnchors> anchors = linkageDimensionAnchors(doc, dim);
    if (!anchors)
        return 0;
    const QPointF d = anchors->b - anchors->a;
    const double measured = dim.kind == LinkDimensionKind::horizontal ? std::abs(d.x())
        : dim.kind == LinkDimensionKind::vertical                     ? std::abs(d.y())
                                                                      : std::hypot(d.x(), d.y());
    return measured * doc.mmPerUnit;
}

QString dimensionLabel(const LinkDimension& dim)
{
    if (!isLength(dim))
        return formatFixed(dim.value, 1) + QStringLiteral("°");
    return formatFixed(dim.value, std::abs(dim.value) >= 100 ? 1 : 2) + QStringLiteral(" mm");
}

std::optional<LinkDimensionAnchors> linkageDimensionAnchors(const LinkageDoc& doc, const LinkDimension& dim)
{
    const std::optional<QPointF> a = dimensionAnchor(doc, dim.a);
    const std::optional<QPointF> b = dimensionAnchor(doc, dim.b);
    if (!a || !b)
        return std::nullopt;
    return LinkDimensionAnchors { *a, *b };
}

// For horizontal and vertical kinds the normal is constant and just u flips with the order of the
// anchors. Otherwise both follow the anchors: a difference of (30, 40) gives u = (0.6, 0.8) and n
// = (-0.8, 0.6).
std::optional<LinkDimensionAxis> linkageDimensionAxis(const LinkageDoc& doc, const LinkDimension& dim)
{
    const std::optional<LinkDimensionAnchors> anchors
        = isLength(dim) ? linkageDimensionAnchors(doc, dim) : std::nullopt;
    if (!anchors)
        return std::nullopt;
    const QPointF d = anchors->b - anchors->a;
    switch (dim.kind) {
    case LinkDimensionKind::horizontal:
        return LinkDimensionAxis { { 0, 1 }, { d.x() >= 0 ? 1.0 : -1.0, 0 } };
    case LinkDimensionKind::vertical:
        return LinkDimensionAxis { { 1, 0 }, { 0, d.y() >= 0 ? 1.0 : -1.0 } };
    default: {
        const double len = std::hypot(d.x(), d.y());
        // Coincident anchors have no direction, so +x stands in and the division by a length near
        // zero is avoided.
        const QPointF u = len >= 0.001 ? d / len : QPointF(1, 0);
        return LinkDimensionAxis { { -u.y(), u.x() }, u };
    }
    }
}

std::optional<LinkDimensionLine> linkageDimensionLine(const LinkageDoc& doc, const LinkDimension& dim)
{
    const std::optional<LinkDimensionAxis> axis = linkageDimensionAxis(doc, dim);
    if (!axis)
        return std::nullopt;
    // Dereferencing is possible because linkageDimensionAxis returns a value only when these same
    // anchors resolve.
    const LinkDimensionAnchors anchors = *linkageDimensionAnchors(doc, dim);
    const QPointF a = anchors.a;
    const QPointF b = anchors.b;
    const double o = dim.lineOffset + 26;
    LinkDimensionLine line;
    if (dim.kind == LinkDimensionKind::horizontal) {
        const double y = std::max(a.y(), b.y()) + o;
        line.start = { a.x(), y };
        line.end = { b.x(), y };
    } else if (dim.kind == LinkDimensionKind::vertical) {
        const double x = std::max(a.x(), b.x()) + o;
        line.start = { x, a.y() };
        line.end = { x, b.y() };
    } else {
        line.start = a + axis->n * o;
        line.end = b + axis->n * o;
    }
    // The label starts 4 units beyond the middle of the line. textShift runs along u, so reversing
    // the anchors also reverses the way it moves the text.
    line.label = (line.start + line.end) / 2 + axis->n * 4 + axis->u * dim.textShift;
    return line;
}

std::optional<QPointF> linkageDimensionLabelPosition(const LinkageDoc& doc, const LinkDimension& dim)
{
    if (isLength(dim)) {
        const std::optional<LinkDimensionLine> line = linkageDimensionLine(doc, dim);
        return line ? std::optional(line->label) : std::nullopt;
    }
    const std::optional<QPointF> pivot = linkageDimensionAnglePivot(doc, dim);
    const std::optional<double> angle = linkageDimensionAngleLabelAngle(doc, dim);
    if (!pivot || !angle)
        return std::nullopt;
    // The label sits 8 units outside the arc, measured from the pivot.
    const double r = linkageDimensionAngleRadius(doc, dim) + 8;
    return *pivot + QPointF(std::cos(*angle), std::sin(*angle)) * r;
}

std::optional<LinkDimensionAngleSpan> linkageDimensionAngleSpan(
    const LinkageDoc& doc, const LinkDimension& dim)
{
    if (!bothBars(doc, dim))
        return std::nullopt;
    const double start = doc.barAngle(dim.a);
    // Only the difference is wrapped, so the end may lie beyond a half turn. Directions of 3.0 and
    // -3.0 radians give a sweep of about 0.283 and an end of 3.283, which keeps the span
    // continuous.
    const double sweep = linkageWrapAngle(doc.barAngle(dim.b) - start);
    return LinkDimensionAngleSpan { start, sweep, start + sweep };
}

double linkageDimensionAngleBaseRadius(const LinkageDoc& doc, const LinkDimension& dim)
{
    if (!bothBars(doc, dim))
        return 46;
    // The shorter bar decides, so the arc stays in proportion to both: lengths 100 and 60 give 33.
    // A bar of almost no length uses the same 46 as a missing one.
    const double m = std::min(doc.barGeometricLength(dim.a), doc.barGeometricLength(dim.b));
    return m >= 0.001 ? std::clamp(0.55 * m, 24.0, 90.0) : 46;
}

double linkageDimensionAngleRadius(const LinkageDoc& doc, const LinkDimension& dim)
{
    const double r = linkageDimensionAngleBaseRadius(doc, dim) + dim.lineOffset;
    return r >= 12 ? r : 12; // also for an offset that is not a number
}

std::optional<QPointF> linkageDimensionAnglePivot(const LinkageDoc& doc, const LinkDimension& dim)
{
    const LinkBar* a = doc.barById(dim.a);
    const LinkBar* b = doc.barById(dim.b);
    if (!a || !b)
        return std::nullopt;
    // Takes the first end of bar a that bar b shares and that still exists as a point. Bars
    // without a common end fall back to the midpoint of bar a.
    for (const QString& id : { a->a, a->b })
        if (id == b->a || id == b->b)
            if (const LinkPoint* p = doc.pointById(id))
                return p->pos();
    return dimensionAnchor(doc, dim.a);
}

std::optional<double> linkageDimensionAngleLabelAngle(const LinkageDoc& doc, const LinkDimension& dim)
{
    const std::optional<LinkDimensionAngleSpan> span = linkageDimensionAngleSpan(doc, dim);
    if (!span)
        return std::nullopt;
    const double mid = span->start + span->sweep / 2;
    const double size = std::abs(span->sweep);
    // The negated comparison also catches a size that is not a number, which must not reach the
    // clamp below.
    if (!(size > 0.25))
        return mid; // the text shift is not applied on short arcs
    const double radius = linkageDimensionAngleRadius(doc, dim);
    // textShift is a length along the arc, hence the division: 10 units at radius 50 turn the
    // label by 0.2 radians.
    const double shifted = radius > 0.001 ? mid + dim.textShift / radius : mid;
    // The margin is below half the sweep, so lo stays under hi as std::clamp requires. A sweep of
    // 1 gives 0.18, a sweep of 2 the cap of 0.2.
    const double margin = std::min(0.18 * size, 0.2);
    const double lo = std::min(span->start, span->end) + margin;
    const double hi = std::max(span->start, span->end) - margin;
    return std::clamp(shifted, lo, hi);
}

QString linkageDimensionRefLabel(const LinkageDoc& doc, const QString& ref)
{
    // The rail text is not checked against the document, so the label appears even when the point
    // is gone. Lines and unknown references come back as the bare text.
    if (const std::optional<LinkRailRef> rail = linkageParseRailRef(ref))
        return rail->pointId + QStringLiteral(" 导轨 ") + rail->end;
    if (const LinkPoint* p = doc.pointById(ref))
        return p->kind == LinkPointKind::slider ? ref + QStringLiteral(" 滑块") : ref;
    if (doc.barById(ref))
        return ref + QStringLiteral(" 杆件");
    if (doc.gearById(ref))
        return ref + QStringLiteral(" 齿轮");
    if (doc.camById(ref))
        return ref + QStringLiteral(" 凸轮");
    if (doc.eccentricById(ref))
        return ref + QStringLiteral(" 偏心轮");
    if (doc.springById(ref))
        return ref + QStringLiteral(" 弹簧");
    if (doc.damperById(ref))
        return ref + QStringLiteral(" 阻尼器");
    return ref;
}

} // namespace kvq
