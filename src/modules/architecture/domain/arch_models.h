#pragma once

#include "modules/architecture/sketch/sketch_models.h"
#include "text/json_io.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace kvq {

using Argb = quint32;

struct LinkageDoc;
using LinkageDocPtr = std::shared_ptr<const LinkageDoc>;

// A new element id: the prefix and the smallest positive number whose id is not taken
// ("S2" when "S1" and "S3" exist).
QString archNewId(const QString& prefix, const QStringList& ids);

// "#" and all 32 bits, alpha first, as eight lower-case digits ("#ffff0000").
QString archColorHex(Argb color);

// Reads archColorHex text. More than six digits carry the alpha; six or fewer are opaque. A value
// that is not text, or text that is not hexadecimal, gives the fallback.
Argb archHexColor(const Json& value, Argb fallback = 0xff4cc9f0);

// The order is the order of every table indexed by type.
enum class ArchShapeType {
    rect,
    roundRect,
    ellipse,
    circle,
    triangle,
    diamond,
    cylinder,
    cloud,
    hexagon,
    text,
    line,
    polyline,
    curve,
    server,
    client,
    mobile,
    firewall,
    netSwitch,
    queue,
    mechanism,
    symbol,
};
inline constexpr int kArchShapeTypeCount = 21;

enum class ArchRoute { straight, ortho };
// The editor's canvas tool and alignment commands; neither is part of the document.
enum class ArchTool { select, pen, connect, eraser };
enum class ArchAlign { left, hCenter, right, top, vCenter, bottom, distributeH, distributeV };

QString archShapeTypeName(ArchShapeType type);
// Exact names only; nothing for any other text.
std::optional<ArchShapeType> archShapeTypeFromName(const QString& name);

// Distance from p to the segment a-b; a segment of length 0.01 or less counts as its end a.
double archDistToSegment(QPointF p, QPointF a, QPointF b);

// World coordinates are millimetres of an A0 landscape sheet, y downwards. Rectangles keep the
// sizes they were given, negative ones included. Default values are the ones a file takes for a
// missing key.
struct ArchShape {
    QString id = QStringLiteral("S?");
    ArchShapeType type = ArchShapeType::rect;
    QRectF rect { 0, 0, 100, 60 };
    double cornerRadius = 0;
    int direction = 0; // a triangle's apex: 0 up, 1 right, 2 down, 3 left
    std::optional<QPointF> a; // the ends of a line shape
    std::optional<QPointF> b;
    bool arrow = false; // an arrow head at b
    Argb fill = 0x264cc9f0;
    Argb stroke = 0xff4cc9f0;
    double strokeWidth = 1.8;
    QString text;
    QList<QPointF> pts; // a polyline's vertices or the points a curve passes through
    QString layerId;
    QString symbolId;
    LinkageDocPtr mechanism; // a mechanism block's snapshot

    // A field left unset keeps its value; a, b and mechanism cannot be cleared this way.
    struct Changes {
        std::optional<ArchShapeType> type {};
        std::optional<QRectF> rect {};
        std::optional<QPointF> a {}, b {};
        std::optional<Argb> fill {}, stroke {};
        std::optional<QString> text {};
        std::optional<QList<QPointF>> pts {};
        std::optional<QString> layerId {};
        LinkageDocPtr mechanism {};
    };
    ArchShape copyWith(const Changes& c) const;

    // A line's end points, or any points, grown by 6 on every side; else rect.
    QRectF bounds() const;
    ArchShape translated(QPointF d) const;
    bool hitTest(QPointF p, double pad = 2) const;

    Json toJson() const;
    static ArchShape fromJson(const Json& object);
    // Mechanisms compare by content.
    bool operator==(const ArchShape& o) const;
};

struct ArchConnector {
    QString id = QStringLiteral("C?");
    std::optional<QString> fromId; // none for a loose start
    QPointF from;
    std::optional<QString> toId;
    QPointF to;
    QString label;
    bool dashed = false;
    Argb color = 0xff7c8da6;
    ArchRoute route = ArchRoute::straight; // recorded only; the geometry does not consult it
    QList<QPointF> mids; // waypoints placed by the user
    QString layerId;

    // fromId and toId tell "keep" (unset) from "detach" (set to none).
    struct Changes {
        std::optional<std::optional<QString>> fromId {};
        std::optional<QPointF> from {};
        std::optional<std::optional<QString>> toId {};
        std::optional<QPointF> to {};
        std::optional<QString> label {};
        std::optional<QList<QPointF>> mids {};
        std::optional<QString> layerId {};
    };
    ArchConnector copyWith(const Changes& c) const;

    Json toJson() const;
    static ArchConnector fromJson(const Json& object);
    bool operator==(const ArchConnector&) const = default;
};

// Freehand ink kept unrecognised.
struct ArchStroke {
    QString id = QStringLiteral("K?");
    QList<QPointF> pts;
    Argb color = 0xff4cc9f0;
    double width = 2.2;
    QString layerId;

    ArchStroke copyWith(const QString& newLayerId) const;
    // Around the points without margin; the zero rectangle without points.
    QRectF bounds() const;
    bool hitTest(QPointF p, double pad = 4) const;

    Json toJson() const;
    static ArchStroke fromJson(const Json& object);
    bool operator==(const ArchStroke&) const = default;
};

struct ArchLayer {
    QString id = QStringLiteral("L0");
    QString name = QStringLiteral("图层");
    Argb color = 0xff4cc9f0;
    bool visible = true;
    bool locked = false;

    struct Changes {
        std::optional<QString> name {};
        std::optional<Argb> color {};
        std::optional<bool> visible {}, locked {};
    };
    ArchLayer copyWith(const Changes& c) const;

    // "L0", "默认图层", visible and unlocked.
    static ArchLayer defaultLayer();

    Json toJson() const;
    static ArchLayer fromJson(const Json& object);
    bool operator==(const ArchLayer&) const = default;
};

struct ArchDoc;
using ArchDocPtr = std::shared_ptr<const ArchDoc>;

// The architecture diagram. Held as ArchDocPtr; every operation returns a new document and leaves
// this one as it is. Ids are unique across shapes, strokes and connectors by the editor's making;
// lookups take the first element of an id.
struct ArchDoc {
    QList<ArchShape> shapes; // z-order: the last lies on top
    QList<ArchStroke> strokes;
    QList<ArchConnector> connectors;
    double zoom = 1; // screen pixels per world unit
    double panX = 0; // screen position of the world origin
    double panY = 0;
    bool gridSnap = true;
    double gridSize = 20;
    QList<ArchLayer> layers { ArchLayer::defaultLayer() };
    QString activeLayerId = QStringLiteral("L0"); // as stored; activeLayer() applies the fallback
    SketchDoc sketch;

    // The sketch is always carried over.
    struct Changes {
        std::optional<QList<ArchShape>> shapes {};
        std::optional<QList<ArchStroke>> strokes {};
        std::optional<QList<ArchConnector>> connectors {};
        std::optional<double> zoom {}, panX {}, panY {};
        std::optional<bool> gridSnap {};
        std::optional<double> gridSize {};
        std::optional<QList<ArchLayer>> layers {};
        std::optional<QString> activeLayerId {};
    };
    ArchDocPtr copyWith(const Changes& c) const;

    static ArchDocPtr empty();

    // Also removes the connectors that start or end at a removed shape.
    ArchDocPtr removeIds(const QSet<QString>& ids) const;
    // Puts the shape in the place of every shape of its id, or on top when none has it.
    ArchDocPtr replaceShape(const ArchShape& shape) const;

    // nullptr for none and for an id no element has.
    const ArchShape* shapeById(const std::optional<QString>& id) const;
    const ArchStroke* strokeById(const std::optional<QString>& id) const;
    const ArchConnector* connectorById(const std::optional<QString>& id) const;

    // The layer of that id; else the first layer, or the default layer when there are none.
    ArchLayer layerById(const QString& id) const;
    // The id new elements join: activeLayerId when a layer has it, else the first layer's, else "L0".
    QString activeLayer() const;
    // An empty layer id is always visible and unlocked.
    bool isLayerVisible(const QString& id) const;
    bool isLayerLocked(const QString& id) const;

    // Shape ids, then stroke ids, then connector ids, each in list order.
    QStringList allIds() const;
    // No shapes, strokes or connectors and an empty sketch.
    bool isEmpty() const;
    // Around the visible shapes, strokes, connector ends and the sketch; the A0 page when empty.
    QRectF contentBounds() const;

    Json toJson() const;
    // Two-space indented JSON; fails with JsonError on a number that is not finite.
    QByteArray encode() const;
    // Fails with JsonError on a value of the wrong kind anywhere, a damaged mechanism included.
    static ArchDocPtr fromJson(const Json& object);
    static ArchDocPtr decode(const QByteArray& utf8);

    bool operator==(const ArchDoc&) const = default;
};

// The A0 landscape page.
inline const QRectF kArchPage { 0, 0, 1189, 841 };

// ---- snapping

// The point rounded to the grid (halves away from zero) when snapping is on and the grid is
// larger than 1.
QPointF archSnapPoint(const ArchDoc& doc, QPointF p);

struct ArchSnapResult {
    QPointF delta;
    std::optional<double> guideX; // the vertical line the move snapped to
    std::optional<double> guideY;
};

// Lines an edge or the centre of the moved bounds up with an edge or the centre of another shape
// within the threshold; an axis without such a line falls back to the grid when `grid` is set,
// measured on the first moving shape's top-left corner.
ArchSnapResult archSnapMoveDelta(const ArchDoc& doc, bool grid, const QStringList& movingIds, QPointF raw,
    const QRectF& movedBounds, double threshold);

// Orthogonal: the larger component alone. Polar: the same length in the nearest multiple of the
// step (degrees, at least 1); offsets shorter than 1.5 stay.
QPointF archConstrainDelta(bool ortho, bool polar, QPointF delta, double polarStepDeg);

} // namespace kvq
