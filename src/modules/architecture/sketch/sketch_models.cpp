/*
 * Turns a constraint sketch into JSON and back, and measures the area it covers. SketchDoc hands
 * each of its four lists to the element types' own toJson and fromJson, and enumerators travel as
 * the names in the tables below. Entities refer to points by id instead of holding coordinates, so
 * contentBounds has to look up a circle's centre in the points list. Keys are spelled out
 * separately in each writer and its reader, so renaming one means changing both.
 */
#include "modules/architecture/sketch/sketch_models.h"

#include "text/enum_names.h"

#include <algorithm>

namespace kvq {

namespace {

// Names stand in the order of SketchKind's enumerators, and nothing else here pairs a name with
// its value. The same holds for the two tables below.
const char* const kKindNames[] = { "line", "circle", "arc" };
const char* const kConsNames[] = { "horizontal", "vertical", "parallel", "perpendicular", "equal",
    "concentric", "tangent", "pointOnEntity" };
const char* const kDimNames[] = { "length", "radius", "angle", "distance" };

QString text(const Json& o, std::string_view key)
{
    return jsonread::text(o, key, {});
}

Json str(const QString& s)
{
    return qstringToJson(s);
}

} // namespace

SketchConsType sketchConsFrom(const QString& text)
{
    return enumFromName<SketchConsType>(kConsNames, text).value_or(SketchConsType::pointOnEntity);
}

Json SketchPoint::toJson() const
{
    return { { "id", str(id) }, { "x", x }, { "y", y }, { "fixed", fixed } };
}

SketchPoint SketchPoint::fromJson(const Json& o)
{
    // Filled by position, so the order must follow the member declarations. SketchConstraint and
    // SketchDim are built the same way, and there swapping the adjacent strings a and b would
    // still compile.
    return { text(o, "id"), jsonread::real(o, "x", 0), jsonread::real(o, "y", 0),
        jsonread::flag(o, "fixed", false) };
}

Json SketchEntity::toJson() const
{
    return { { "id", str(id) }, { "kind", str(enumName(kKindNames, kind)) }, { "p1", str(p1) },
        { "p2", str(p2) }, { "p3", str(p3) }, { "r", r }, { "ccw", ccw } };
}

SketchEntity SketchEntity::fromJson(const Json& o)
{
    SketchEntity e;
    e.id = text(o, "id");
    // "line" is the default, so any other name reads as a line.
    e.kind = enumFromName<SketchKind>(kKindNames, text(o, "kind")).value_or(SketchKind::line);
    e.p1 = text(o, "p1");
    e.p2 = text(o, "p2");
    e.p3 = text(o, "p3");
    // The fallbacks for r and ccw repeat the member initialisers; keep them equal.
    e.r = jsonread::real(o, "r", 0);
    e.ccw = jsonread::flag(o, "ccw", true);
    return e;
}

Json SketchConstraint::toJson() const
{
    return { { "id", str(id) }, { "type", str(enumName(kConsNames, type)) }, { "a", str(a) }, { "b", str(b) },
        { "internal", internal } };
}

SketchConstraint SketchConstraint::fromJson(const Json& o)
{
    return { text(o, "id"), sketchConsFrom(text(o, "type")), text(o, "a"), text(o, "b"),
        jsonread::flag(o, "internal", false) };
}

Json SketchDim::toJson() const
{
    return { { "id", str(id) }, { "type", str(enumName(kDimNames, type)) }, { "value", value },
        { "a", str(a) }, { "b", str(b) } };
}

SketchDim SketchDim::fromJson(const Json& o)
{
    return { text(o, "id"),
        enumFromName<SketchDimType>(kDimNames, text(o, "type")).value_or(SketchDimType::length),
        jsonread::real(o, "value", 0), text(o, "a"), text(o, "b") };
}

bool SketchDoc::isEmpty() const
{
    return points.isEmpty() && entities.isEmpty() && constraints.isEmpty() && dims.isEmpty();
}

std::optional<QRectF> SketchDoc::contentBounds() const
{
    // A single point gives a rectangle of zero size, which QRectF itself calls null, so only the
    // optional tells "no points" from "one point".
    if (points.isEmpty())
        return std::nullopt;
    double left = points.first().x, right = left, top = points.first().y, bottom = top;
    const auto take = [&](double x, double y) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    };
    for (const SketchPoint& p : points)
        take(p.x, p.y);
    for (const SketchEntity& e : entities) {
        // A line adds nothing of its own; the loop above has already taken the points.
        if (e.kind == SketchKind::line)
            continue;
        const auto centre = std::find_if(
            points.cbegin(), points.cend(), [&](const SketchPoint& p) { return p.id == e.p1; });
        if (centre == points.cend())
            continue;
        // An arc counts as its full circle, whatever part it sweeps: centre (10, 10) with r 5
        // takes (5, 5) and (15, 15).
        take(centre->x - e.r, centre->y - e.r);
        take(centre->x + e.r, centre->y + e.r);
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

Json SketchDoc::toJson() const
{
    return { { "points", jsonArrayOf(points, &SketchPoint::toJson) },
        { "entities", jsonArrayOf(entities, &SketchEntity::toJson) },
        { "constraints", jsonArrayOf(constraints, &SketchConstraint::toJson) },
        { "dims", jsonArrayOf(dims, &SketchDim::toJson) } };
}

SketchDoc SketchDoc::fromJson(const Json& o)
{
    SketchDoc d;
    d.points = jsonread::objects<SketchPoint>(o, "points", &SketchPoint::fromJson);
    d.entities = jsonread::objects<SketchEntity>(o, "entities", &SketchEntity::fromJson);
    d.constraints = jsonread::objects<SketchConstraint>(o, "constraints", &SketchConstraint::fromJson);
    d.dims = jsonread::objects<SketchDim>(o, "dims", &SketchDim::fromJson);
    return d;
}

} // namespace kvq
