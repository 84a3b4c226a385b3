/*
 * Converts the diagram's shapes, connectors, strokes and layers to and from JSON, and carries out
 * edits, hit tests, id lookups and snapping on them. Reading runs from decode through the
 * document's fromJson to the fromJson of each element, which starts from a default element and
 * overwrites what the object holds; encode takes the same path backwards. Edits copy the element
 * or the document and change the copy, so whoever holds the old document pointer still sees the
 * old state. Element bounds feed both the content bounds and the snapping, and layer lookups
 * decide what is visible or locked. The snapping functions only compute an offset, which the
 * caller then applies.
 */
#include "modules/architecture/domain/arch_models.h"

#include "model/color_text.h"
#include "model/path_measure.h"
#include "modules/linkage/domain/linkage_doc.h"
#include "text/enum_names.h"

#include <QSet>
#include <algorithm>
#include <cmath>
#include <limits>

namespace kvq {

QString archNewId(const QString& prefix, const QStringList& ids)
{
    // A set, so that testing each number does not scan the whole list again. Ids with other
    // prefixes do no harm: they only raise the upper limit of the search.
    const QSet<QString> taken(ids.begin(), ids.end());
    // At most ids.size() numbers are taken, so one of the first ids.size() + 1 is free.
    for (qsizetype n = 1;; ++n) {
        const QString id = prefix + QString::number(n);
        if (!taken.contains(id))
            return id;
    }
}

QString archColorHex(Argb color)
{
    // The zero padding to eight digits matters for reading back: 0x0000ff00 becomes "#0000ff00".
    // Without it the text would be "#ff00", which archHexColor takes for an opaque colour because
    // it has no more than six digits.
    return QStringLiteral("#%1").arg(color, 8, 16, QLatin1Char('0'));
}

Argb archHexColor(const Json& value, Argb fallback)
{
    if (!value.is_string())
        return fallback;
    const std::optional<HexColorText> hex = parseHexColorText(jsonToQString(value));
    if (!hex)
        return fallback;
    if (hex->digits > 6)
        return hex->low32;
    // The mask clears everything above the low 24 bits before full alpha is set: "#4cc9f0" gives
    // 0xff4cc9f0.
    return 0xff000000u | (hex->low32 & 0xffffffu);
}

namespace {

// These names are stored in files under "t" and are indexed by the enum's value. Renaming one
// makes shapes already saved with it read back as rectangles.
const char* const kShapeTypeNames[] = { "rect", "roundRect", "ellipse", "circle", "triangle", "diamond",
    "cylinder", "cloud", "hexagon", "text", "line", "polyline", "curve", "server", "client", "mobile",
    "firewall", "netSwitch", "queue", "mechanism", "symbol" };
// This catches a missing or extra name, but not two names in the wrong order.
static_assert(std::size(kShapeTypeNames) == kArchShapeTypeCount);

// The smallest rectangle around the points taken so far.
class BoundsBox {
public:
    void take(QPointF p)
    {
        // The first point sets all four sides. Comparing it with the initial zeros instead would
        // always pull the origin into the box.
        if (!_any) {
            _left = _right = p.x();
            _top = _bottom = p.y();
            _any = true;
            return;
        }
        _left = std::min(_left, p.x());
        _right = std::max(_right, p.x());
        _top = std::min(_top, p.y());
        _bottom = std::max(_bottom, p.y());
    }
    // Both corners as they stand, so a rectangle of negative size counts by its corners.
    void take(const QRectF& r)
    {
        take(r.topLeft());
        take(r.bottomRight());
    }
    bool any() const { return _any; }
    // Meaningful only once any() is true; before that it is a zero rectangle at the origin.
    QRectF rect() const { return QRectF(QPointF(_left, _top), QPointF(_right, _bottom)); }

private:
    bool _any = false;
    double _left = 0, _top = 0, _right = 0, _bottom = 0;
};

QRectF spanned(QPointF a, QPointF b)
{
    // Normalizing makes the order of the points irrelevant: (10, 5) and (2, 9) give the rectangle
    // at (2, 5), 8 wide and 4 high.
    return QRectF(a, b).normalized();
}

bool nearPolyline(const QList<QPointF>& points, QPointF p, double tolerance)
{
    // Starting at 1 means that a list with fewer than two points has no segment and is never hit.
    // ArchStroke::hitTest therefore handles a single dot itself.
    for (qsizetype i = 1; i < points.size(); ++i)
        if (archDistToSegment(p, points[i - 1], points[i]) <= tolerance)
            return true;
    return false;
}

// The result points into the given list, so it is valid only while that list exists and is not
// modified.
template <class T> const T* firstWithId(const QList<T>& items, const std::optional<QString>& id)
{
    if (!id)
        return nullptr;
    const auto it = std::find_if(items.cbegin(), items.cend(), [&](const T& e) { return e.id == *id; });
    return it == items.cend() ? nullptr : &*it;
}

// ---- reading and writing

QString textOf(const Json& o, std::string_view key, const QString& fallback = {})
{
    return jsonread::text(o, key, fallback);
}

std::optional<QString> optionalText(const Json& o, std::string_view key)
{
    // A missing key stays distinct from an empty text, which is how a loose connector end is told
    // from one that carries an id.
    if (const Json* v = jsonread::field(o, key))
        return jsonread::requireText(*v, key);
    return std::nullopt;
}

// Colours are tolerant: anything but colour text gives the fallback.
Argb colour(const Json& o, std::string_view key, Argb fallback)
{
    const auto it = o.find(key);
    return it == o.end() ? fallback : archHexColor(*it, fallback);
}

// A flat x, y, x, y ... array; an odd last number is ignored, but every element must be a number.
QList<QPointF> points(const Json& o, std::string_view key)
{
    QList<QPointF> out;
    const Json* flat = jsonread::array(o, key);
    if (!flat)
        return out;
    // A pass of its own, because the pairing loop below does not reach an odd last element: [1, 2,
    // 3] gives the single point (1, 2), while [1, 2, "x"] fails.
    for (const Json& v : *flat)
        jsonread::requireReal(v, key);
    out.reserve(static_cast<qsizetype>(flat->size() / 2));
    // The test adds to i rather than subtracting from the size, which is unsigned and would wrap
    // round to a huge number for an empty array.
    for (size_t i = 0; i + 1 < flat->size(); i += 2)
        out.append(QPointF((*flat)[i].get<double>(), (*flat)[i + 1].get<double>()));
    return out;
}

Json flat(const QList<QPointF>& points)
{
    // The inverse of points(): two numbers for each point, so the array length is even.
    Json out = Json::array();
    for (const QPointF& p : points) {
        out.push_back(p.x());
        out.push_back(p.y());
    }
    return out;
}

Json str(const QString& s)
{
    return qstringToJson(s);
}

// Element i of the pan array; 0 when absent or null.
double panAt(const Json& pan, size_t i)
{
    if (i >= pan.size() || pan[i].is_null())
        return 0;
    return jsonread::requireReal(pan[i], "pan");
}

} // namespace

QString archShapeTypeName(ArchShapeType type)
{
    return enumName(kShapeTypeNames, type);
}

std::optional<ArchShapeType> archShapeTypeFromName(const QString& name)
{
    return enumFromName<ArchShapeType>(kShapeTypeNames, name);
}

double archDistToSegment(QPointF p, QPointF a, QPointF b)
{
    const QPointF v = b - a;
    // This compares squared lengths, 0.0001 being 0.01 times 0.01. A segment this short has no
    // usable direction, so the plain distance to a is taken.
    if (QPointF::dotProduct(v, v) > 0.0001)
        return distanceToSegment(p, a, b);
    return std::hypot(p.x() - a.x(), p.y() - a.y());
}

// ---- ArchShape

ArchShape ArchShape::copyWith(const Changes& c) const
{
    // Starting from a full copy carries over the fields that Changes does not offer, such as id,
    // arrow, strokeWidth and symbolId.
    ArchShape s = *this;
    s.type = c.type.value_or(type);
    s.rect = c.rect.value_or(rect);
    if (c.a)
        s.a = c.a;
    if (c.b)
        s.b = c.b;
    s.fill = c.fill.value_or(fill);
    s.stroke = c.stroke.value_or(stroke);
    s.text = c.text.value_or(text);
    s.pts = c.pts.value_or(pts);
    s.layerId = c.layerId.value_or(layerId);
    if (c.mechanism)
        s.mechanism = c.mechanism;
    return s;
}

QRectF ArchShape::bounds() const
{
    // A line that lacks one of its ends falls through to its points, and without points to its
    // rectangle. The margin gives a level line some height: (0, 0) to (100, 0) yields a rectangle
    // at (-6, -6), 112 wide and 12 high.
    if (type == ArchShapeType::line && a && b)
        return spanned(*a, *b).adjusted(-6, -6, 6, 6);
    if (!pts.isEmpty())
        return boundingBox(pts).adjusted(-6, -6, 6, 6);
    return rect;
}

ArchShape ArchShape::translated(QPointF d) const
{
    ArchShape s = *this;
    // The rectangle moves for every type, lines included, because archSnapMoveDelta measures the
    // grid position on its top-left corner.
    s.rect = rect.translated(d);
    if (type == ArchShapeType::line && a && b) {
        s.a = *a + d;
        s.b = *b + d;
    } else {
        // Writing through the copy's list detaches it from the shared data, so this shape's own
        // points stay where they are.
        for (QPointF& p : s.pts)
            p += d;
    }
    return s;
}

bool ArchShape::hitTest(QPointF p, double pad) const
{
    switch (type) {
    case ArchShapeType::line:
        // The reach on each side is at least 8 plus pad, so thin lines can still be picked: a
        // width of 1.8 with pad 2 gives 10, a width of 10 gives 16.
        return a && b && nearPolyline({ *a, *b }, p, std::max(strokeWidth + 4, 8.0) + pad);
    case ArchShapeType::polyline:
    case ArchShapeType::curve:
        return nearPolyline(pts, p, std::max(strokeWidth + 4, 8.0) + pad);
    case ArchShapeType::ellipse:
    case ArchShapeType::circle: {
        // The lower limit of 1 keeps the divisions below from dividing by zero on a flat ellipse,
        // and also covers negative sizes.
        const double rx = std::max(rect.width() / 2, 1.0);
        const double ry = std::max(rect.height() / 2, 1.0);
        const QPointF c = rect.center();
        const double u = (p.x() - c.x()) / rx;
        const double v = (p.y() - c.y()) / ry;
        // Exactly on the outline the sum is 1. The slack grows with the size instead of using pad:
        // a circle of radius 50 is hit up to about 54.3 from its centre.
        return u * u + v * v <= 1.18;
    }
    default:
        // All remaining types are tested by their rectangle, whatever outline they have. The left
        // and top edges belong to it, the right and bottom ones do not: with pad 2, a span from 0
        // to 100 takes x from -2 up to but not including 102.
        return p.x() >= rect.left() - pad && p.x() < rect.right() + pad && p.y() >= rect.top() - pad
            && p.y() < rect.bottom() + pad;
    }
}

Json ArchShape::toJson() const
{
    Json o = Json::object();
    o["id"] = str(id);
    o["t"] = str(archShapeTypeName(type));
    o["x"] = rect.x();
    o["y"] = rect.y();
    o["w"] = rect.width();
    o["h"] = rect.height();
    // The conditional keys are left out at the value fromJson assumes for a missing key, so the
    // shape reads back unchanged. A default changed on one side must be changed on the other.
    if (cornerRadius != 0)
        o["r"] = cornerRadius;
    if (direction != 0)
        o["dir"] = direction;
    // fromJson recognises the point by the presence of "ax" alone, so the two keys have to be
    // written together.
    if (a) {
        o["ax"] = a->x();
        o["ay"] = a->y();
    }
    if (b) {
        o["bx"] = b->x();
        o["by"] = b->y();
    }
    if (arrow)
        o["arw"] = true;
    o["f"] = str(archColorHex(fill));
    o["s"] = str(archColorHex(stroke));
    o["sw"] = strokeWidth;
    if (!text.isEmpty())
        o["txt"] = str(text);
    if (!pts.isEmpty())
        o["pts"] = flat(pts);
    if (!layerId.isEmpty())
        o["ly"] = str(layerId);
    if (!symbolId.isEmpty())
        o["sy"] = str(symbolId);
    if (mechanism)
        o["mech"] = mechanism->toJson();
    return o;
}

ArchShape ArchShape::fromJson(const Json& o)
{
    ArchShape s;
    s.id = textOf(o, "id", s.id);
    // The type is tolerant: a value that names no type, of any kind, is a rectangle.
    if (const auto t = o.find("t"); t != o.end() && t->is_string())
        s.type = archShapeTypeFromName(jsonToQString(*t)).value_or(ArchShapeType::rect);
    const double x = jsonread::real(o, "x", 0);
    const double y = jsonread::real(o, "y", 0);
    s.rect = QRectF(x, y, jsonread::real(o, "w", 100), jsonread::real(o, "h", 60));
    s.cornerRadius = jsonread::real(o, "r", 0);
    s.direction = jsonread::integer(o, "dir", 0);
    // Read before "ax" is looked at, so that a value of the wrong kind fails even when the point
    // is not used. "ax" without "ay" gives a point with y 0; "ay" without "ax" gives no point.
    const double ay = jsonread::real(o, "ay", 0);
    if (jsonread::field(o, "ax"))
        s.a = QPointF(jsonread::real(o, "ax", 0), ay);
    const double by = jsonread::real(o, "by", 0);
    if (jsonread::field(o, "bx"))
        s.b = QPointF(jsonread::real(o, "bx", 0), by);
    s.arrow = jsonread::flag(o, "arw", false);
    s.fill = colour(o, "f", s.fill);
    s.stroke = colour(o, "s", s.stroke);
    s.strokeWidth = jsonread::real(o, "sw", s.strokeWidth);
    s.text = textOf(o, "txt");
    s.pts = points(o, "pts");
    s.layerId = textOf(o, "ly");
    s.symbolId = textOf(o, "sy");
    if (const Json* mech = jsonread::object(o, "mech"))
        s.mechanism = LinkageDoc::fromJson(*mech);
    return s;
}

// Written out by hand because of the mechanism pointer, while the other element types use the
// default comparison. A field added to ArchShape has to be added here too, or shapes that differ
// only in it count as equal.
bool ArchShape::operator==(const ArchShape& o) const
{
    // Equal pointers, both null included, settle the question without a deep comparison. The
    // contents are compared only when both pointers are set.
    const bool sameMechanism
        = mechanism == o.mechanism || (mechanism && o.mechanism && *mechanism == *o.mechanism);
    return sameMechanism && id == o.id && type == o.type && rect == o.rect && cornerRadius == o.cornerRadius
        && direction == o.direction && a == o.a && b == o.b && arrow == o.arrow && fill == o.fill
        && stroke == o.stroke && strokeWidth == o.strokeWidth && text == o.text && pts == o.pts
        && layerId == o.layerId && symbolId == o.symbolId;
}

// ---- ArchConnector

ArchConnector ArchConnector::copyWith(const Changes& c) const
{
    ArchConnector n = *this;
    // value_or looks at the outer optional only, so a set outer one with an empty inner one passes
    // through and detaches the end. A caller detaches with std::optional<QString>(); assigning
    // std::nullopt clears the outer one and means "keep".
    n.fromId = c.fromId.value_or(fromId);
    n.from = c.from.value_or(from);
    n.toId = c.toId.value_or(toId);
    n.to = c.to.value_or(to);
    n.label = c.label.value_or(label);
    n.mids = c.mids.value_or(mids);
    n.layerId = c.layerId.value_or(layerId);
    return n;
}

Json ArchConnector::toJson() const
{
    Json o = Json::object();
    o["id"] = str(id);
    if (fromId)
        o["fi"] = str(*fromId);
    // The position is written for attached ends as well, since contentBounds works from these
    // points and does not look up the shape.
    o["fx"] = from.x();
    o["fy"] = from.y();
    if (toId)
        o["ti"] = str(*toId);
    o["tx"] = to.x();
    o["ty"] = to.y();
    if (!label.isEmpty())
        o["lb"] = str(label);
    if (dashed)
        o["dsh"] = true;
    o["c"] = str(archColorHex(color));
    if (route != ArchRoute::straight)
        o["rt"] = "ortho";
    if (!mids.isEmpty())
        o["mid"] = flat(mids);
    if (!layerId.isEmpty())
        o["ly"] = str(layerId);
    return o;
}

ArchConnector ArchConnector::fromJson(const Json& o)
{
    ArchConnector c;
    c.id = textOf(o, "id", c.id);
    c.fromId = optionalText(o, "fi");
    c.from = QPointF(jsonread::real(o, "fx", 0), jsonread::real(o, "fy", 0));
    c.toId = optionalText(o, "ti");
    c.to = QPointF(jsonread::real(o, "tx", 0), jsonread::real(o, "ty", 0));
    c.label = textOf(o, "lb");
    c.dashed = jsonread::flag(o, "dsh", false);
    c.color = colour(o, "c", c.color);
    // A missing key and any text other than "ortho" both give a straight route, which is why
    // toJson writes nothing for it.
    c.route = textOf(o, "rt") == QLatin1String("ortho") ? ArchRoute::ortho : ArchRoute::straight;
    c.mids = points(o, "mid");
    c.layerId = textOf(o, "ly");
    return c;
}

// ---- ArchStroke

ArchStroke ArchStroke::copyWith(const QString& newLayerId) const
{
    ArchStroke s = *this;
    s.layerId = newLayerId;
    return s;
}

QRectF ArchStroke::bounds() const
{
    return boundingBox(pts);
}

bool ArchStroke::hitTest(QPointF p, double pad) const
{
    // A single point forms no segment, so a dot gets a fixed radius of 8, whatever its width and
    // pad.
    if (pts.size() == 1)
        return std::hypot(p.x() - pts[0].x(), p.y() - pts[0].y()) <= 8;
    // The limit of 6 applies to thin ink: with pad 4, a width of 1 gives 6 rather than 5, while a
    // width of 2.2 gives 6.2.
    return nearPolyline(pts, p, std::max(width + pad, 6.0));
}

Json ArchStroke::toJson() const
{
    Json o = Json::object();
    o["id"] = str(id);
    o["pts"] = flat(pts);
    o["c"] = str(archColorHex(color));
    o["w"] = width;
    if (!layerId.isEmpty())
        o["ly"] = str(layerId);
    return o;
}

ArchStroke ArchStroke::fromJson(const Json& o)
{
    ArchStroke s;
    s.id = textOf(o, "id", s.id);
    s.pts = points(o, "pts");
    s.color = colour(o, "c", s.color);
    s.width = jsonread::real(o, "w", s.width);
    s.layerId = textOf(o, "ly");
    return s;
}

// ---- ArchLayer

ArchLayer ArchLayer::copyWith(const Changes& c) const
{
    // The values are matched to the fields by position: id, name, color, visible, locked. Swapping
    // the last two here or in the struct would still compile.
    return { id, c.name.value_or(name), c.color.value_or(color), c.visible.value_or(visible),
        c.locked.value_or(locked) };
}

ArchLayer ArchLayer::defaultLayer()
{
    return { QStringLiteral("L0"), QStringLiteral("默认图层") };
}

Json ArchLayer::toJson() const
{
    Json o = Json::object();
    o["id"] = str(id);
    o["name"] = str(name);
    o["c"] = str(archColorHex(color));
    // Only the unusual states are written; fromJson takes a missing "vis" as visible and a missing
    // "lok" as unlocked.
    if (!visible)
        o["vis"] = false;
    if (locked)
        o["lok"] = true;
    return o;
}

ArchLayer ArchLayer::fromJson(const Json& o)
{
    ArchLayer l;
    l.id = textOf(o, "id", l.id);
    l.name = textOf(o, "name", l.name);
    l.color = colour(o, "c", l.color);
    l.visible = jsonread::flag(o, "vis", true);
    l.locked = jsonread::flag(o, "lok", false);
    return l;
}

// ---- ArchDoc

ArchDocPtr ArchDoc::copyWith(const Changes& c) const
{
    // The QLists share their data with this document until one of them is written to, so copying
    // does not duplicate the elements.
    auto d = std::make_shared<ArchDoc>(*this);
    d->shapes = c.shapes.value_or(shapes);
    d->strokes = c.strokes.value_or(strokes);
    d->connectors = c.connectors.value_or(connectors);
    d->zoom = c.zoom.value_or(zoom);
    d->panX = c.panX.value_or(panX);
    d->panY = c.panY.value_or(panY);
    d->gridSnap = c.gridSnap.value_or(gridSnap);
    d->gridSize = c.gridSize.value_or(gridSize);
    d->layers = c.layers.value_or(layers);
    d->activeLayerId = c.activeLayerId.value_or(activeLayerId);
    return d;
}

ArchDocPtr ArchDoc::empty()
{
    // Created on the first call and shared by all callers. The pointer is to a const document, so
    // one caller cannot change it for the others.
    static const ArchDocPtr doc = std::make_shared<const ArchDoc>();
    return doc;
}

ArchDocPtr ArchDoc::removeIds(const QSet<QString>& ids) const
{
    auto d = std::make_shared<ArchDoc>(*this);
    // Shapes go first because the connector step needs to know which ids really belonged to a
    // removed shape. With "S1" and "K4" given for a shape and a stroke, only connectors attached
    // to "S1" go along with them.
    QSet<QString> removedShapes;
    d->shapes.clear();
    for (const ArchShape& s : shapes) {
        if (ids.contains(s.id))
            removedShapes.insert(s.id);
        else
            d->shapes.append(s);
    }
    d->strokes.removeIf([&](const ArchStroke& s) { return ids.contains(s.id); });
    const auto removedEnd
        = [&](const std::optional<QString>& end) { return end && removedShapes.contains(*end); };
    d->connectors.removeIf([&](const ArchConnector& c) {
        return ids.contains(c.id) || removedEnd(c.fromId) || removedEnd(c.toId);
    });
    return d;
}

ArchDocPtr ArchDoc::replaceShape(const ArchShape& shape) const
{
    auto d = std::make_shared<ArchDoc>(*this);
    bool found = false;
    for (ArchShape& s : d->shapes) {
        // Assigning into the same slot keeps the shape's place in the z-order, which removing and
        // appending would not.
        if (s.id == shape.id) {
            s = shape;
            found = true;
        }
    }
    if (!found)
        d->shapes.append(shape);
    return d;
}

const ArchShape* ArchDoc::shapeById(const std::optional<QString>& id) const
{
    // The pointer leads into this document's list, so the caller must keep the document alive
    // while using it.
    return firstWithId(shapes, id);
}

const ArchStroke* ArchDoc::strokeById(const std::optional<QString>& id) const
{
    return firstWithId(strokes, id);
}

const ArchConnector* ArchDoc::connectorById(const std::optional<QString>& id) const
{
    return firstWithId(connectors, id);
}

// Returned by value because the default layer made here for a document without layers is a
// temporary.
ArchLayer ArchDoc::layerById(const QString& id) const
{
    if (const ArchLayer* layer = firstWithId(layers, id))
        return *layer;
    return layers.isEmpty() ? ArchLayer::defaultLayer() : layers.first();
}

QString ArchDoc::activeLayer() const
{
    if (!activeLayerId.isEmpty() && firstWithId(layers, activeLayerId))
        return activeLayerId;
    return layers.isEmpty() ? QStringLiteral("L0") : layers.first().id;
}

bool ArchDoc::isLayerVisible(const QString& id) const
{
    // An element whose layer no longer exists follows the first layer: if "L9" is unknown and the
    // first layer is hidden, the element is hidden too.
    return id.isEmpty() || layerById(id).visible;
}

bool ArchDoc::isLayerLocked(const QString& id) const
{
    // The same fallback applies here, so an unknown layer id takes over the lock of the first
    // layer.
    return !id.isEmpty() && layerById(id).locked;
}

QStringList ArchDoc::allIds() const
{
    // Covers all three kinds in one list, so that an id archNewId derives from it clashes with
    // none of them. Layer ids are not included.
    QStringList ids;
    ids.reserve(shapes.size() + strokes.size() + connectors.size());
    for (const ArchShape& s : shapes)
        ids.append(s.id);
    for (const ArchStroke& s : strokes)
        ids.append(s.id);
    for (const ArchConnector& c : connectors)
        ids.append(c.id);
    return ids;
}

bool ArchDoc::isEmpty() const
{
    // View settings, grid and layers do not count, so a document with several layers but nothing
    // drawn is still empty.
    return shapes.isEmpty() && strokes.isEmpty() && connectors.isEmpty() && sketch.isEmpty();
}

QRectF ArchDoc::contentBounds() const
{
    BoundsBox box;
    for (const ArchShape& s : shapes)
        if (isLayerVisible(s.layerId))
            box.take(s.bounds());
    for (const ArchStroke& s : strokes)
        if (isLayerVisible(s.layerId))
            box.take(s.bounds());
    for (const ArchConnector& c : connectors)
        if (isLayerVisible(c.layerId))
            box.take(spanned(c.from, c.to));
    // No layer is consulted for the sketch, so hiding layers does not take its area out of the
    // bounds.
    if (const std::optional<QRectF> sketchBounds = sketch.contentBounds())
        box.take(*sketchBounds);
    // The test is whether anything was taken, not whether the rectangle has an area: a lone ink
    // dot at (5, 5) gives a zero-sized rectangle there and not the page.
    return box.any() ? box.rect() : kArchPage;
}

Json ArchDoc::toJson() const
{
    Json o = Json::object();
    o["shapes"] = jsonArrayOf(shapes, &ArchShape::toJson);
    o["strokes"] = jsonArrayOf(strokes, &ArchStroke::toJson);
    o["connectors"] = jsonArrayOf(connectors, &ArchConnector::toJson);
    o["zoom"] = zoom;
    o["pan"] = Json::array({ panX, panY });
    o["gridSnap"] = gridSnap;
    o["gridSize"] = gridSize;
    o["layers"] = jsonArrayOf(layers, &ArchLayer::toJson);
    // The stored id is written, not the result of activeLayer(), so saving does not replace an id
    // that no layer has.
    o["activeLayer"] = str(activeLayerId);
    o["sketch"] = sketch.toJson();
    return o;
}

QByteArray ArchDoc::encode() const
{
    return writeJson(toJson(), JsonStyle::Indented);
}

ArchDocPtr ArchDoc::fromJson(const Json& object)
{
    const Json& o = jsonread::requireObject(object, "arch");
    auto d = std::make_shared<ArchDoc>();
    d->shapes = jsonread::objects<ArchShape>(o, "shapes", &ArchShape::fromJson);
    d->strokes = jsonread::objects<ArchStroke>(o, "strokes", &ArchStroke::fromJson);
    d->connectors = jsonread::objects<ArchConnector>(o, "connectors", &ArchConnector::fromJson);
    d->zoom = jsonread::real(o, "zoom", 1);
    // A short array is accepted: [5] gives a panX of 5 and a panY of 0.
    if (const Json* pan = jsonread::array(o, "pan")) {
        d->panX = panAt(*pan, 0);
        d->panY = panAt(*pan, 1);
    }
    d->gridSnap = jsonread::flag(o, "gridSnap", true);
    d->gridSize = jsonread::real(o, "gridSize", 20);
    d->layers = jsonread::objects<ArchLayer>(o, "layers", &ArchLayer::fromJson);
    // Ensures that a document read from JSON has at least one layer for new elements to join.
    if (d->layers.isEmpty())
        d->layers = { ArchLayer::defaultLayer() };
    // Not checked against the layers just read; activeLayer() does that whenever it is asked.
    d->activeLayerId = textOf(o, "activeLayer", d->activeLayerId);
    if (const Json* sketch = jsonread::object(o, "sketch"))
        d->sketch = SketchDoc::fromJson(*sketch);
    return d;
}

ArchDocPtr ArchDoc::decode(const QByteArray& utf8)
{
    return fromJson(parseJson(utf8));
}

// ---- snapping

QPointF archSnapPoint(const ArchDoc& doc, QPointF p)
{
    const double g = doc.gridSize;
    // Phrased as a negation so that a grid size that is not a number also returns the point
    // unchanged. It keeps zero and negative sizes away from the divisions too.
    if (!doc.gridSnap || !(g > 1))
        return p;
    // With a grid of 20, (29, 31) becomes (20, 40).
    return { std::round(p.x() / g) * g, std::round(p.y() / g) * g };
}

// movedBounds must already include raw, because the shift found here is added on top of it. If
// raw.x is 47, the moved left edge lies at 147 and the nearest line of another shape at 150, the
// shift is 3, the resulting x offset 50 and guideX 150.
ArchSnapResult archSnapMoveDelta(const ArchDoc& doc, bool grid, const QStringList& movingIds, QPointF raw,
    const QRectF& movedBounds, double threshold)
{
    const QSet<QString> moving(movingIds.cbegin(), movingIds.cend());
    const double movingX[] = { movedBounds.left(), movedBounds.center().x(), movedBounds.right() };
    const double movingY[] = { movedBounds.top(), movedBounds.center().y(), movedBounds.bottom() };
    struct Best {
        // Infinity lets the first line within the threshold win. If none is found, other stays
        // unset and shift stays 0, which leaves the raw offset as it was.
        double distance = std::numeric_limits<double>::infinity();
        std::optional<double> other;
        double shift = 0;
        void consider(const double (&own)[3], const double (&others)[3], double threshold)
        {
            for (double m : own) {
                for (double o : others) {
                    const double d = std::abs(o - m);
                    // A distance equal to the threshold still snaps. Because the second comparison
                    // is strict, the first of several equally near lines is kept, so the order of
                    // the shapes decides ties.
                    if (d <= threshold && d < distance) {
                        distance = d;
                        other = o;
                        shift = o - m;
                    }
                }
            }
        }
    } bestX, bestY;
    for (const ArchShape& s : doc.shapes) {
        // The document still holds the moving shapes at their old positions; without this they
        // would snap back to where they started.
        if (moving.contains(s.id))
            continue;
        const QRectF b = s.bounds();
        // The axes are searched independently, so x may line up with one shape and y with another.
        bestX.consider(movingX, { b.left(), b.center().x(), b.right() }, threshold);
        bestY.consider(movingY, { b.top(), b.center().y(), b.bottom() }, threshold);
    }
    QPointF delta(raw.x() + bestX.shift, raw.y() + bestY.shift);
    if (grid && !movingIds.isEmpty()) {
        // Only shapes are looked up, so when the first moving id belongs to ink or a connector
        // there is no grid fallback.
        if (const ArchShape* first = doc.shapeById(movingIds.first())) {
            const QPointF o = first->rect.topLeft();
            // The target corner is snapped, not the offset, so a shape that starts off the grid
            // lands on it: with a grid of 20, a corner at 13 and a raw offset of 10, 23 rounds to
            // 20 and the offset becomes 7.
            const QPointF g = archSnapPoint(doc, o + raw) - o;
            // Tests other rather than shift, because a shift of 0 can also mean an exact
            // alignment, which the grid must not override.
            if (!bestX.other)
                delta.setX(g.x());
            if (!bestY.other)
                delta.setY(g.y());
        }
    }
    return { delta, bestX.other, bestY.other };
}

QPointF archConstrainDelta(bool ortho, bool polar, QPointF delta, double polarStepDeg)
{
    // Orthogonal wins when both modes are on. Equal components keep the horizontal one: (5, 5)
    // gives (5, 0).
    if (ortho)
        return std::abs(delta.x()) >= std::abs(delta.y()) ? QPointF(delta.x(), 0) : QPointF(0, delta.y());
    if (!polar)
        return delta;
    const double length = std::hypot(delta.x(), delta.y());
    if (length < 1.5)
        return delta;
    // The lower limit also prevents a division by zero when rounding the angle.
    const double step = std::max(polarStepDeg, 1.0);
    const double theta = std::atan2(delta.y(), delta.x()) * 180 / M_PI;
    // With a step of 15, the offset (100, 20) lies at about 11.3 degrees and is turned to 15. Its
    // length of about 102 is kept, which gives roughly (98.5, 26.4).
    const double angle = std::round(theta / step) * step * M_PI / 180;
    return { length * std::cos(angle), length * std::sin(angle) };
}

} // namespace kvq
