#pragma once

#include "modules/linkage/domain/linkage_enums.h"
#include "text/json_io.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <optional>

namespace kvq {

// The standard target curves. A preset makes the shape of the kind of the same name.
enum class StructureShapeKind {
    circle,
    ellipse,
    triangle,
    quadrilateral,
    line,
    figureEight,
    horizontalLine,
    verticalLine,
    arc,
    sine,
    cosine,
    hyperbola,
    parabola,
    cubic
};
using StructureTrajectoryPreset = StructureShapeKind;

enum class StructureShapeHandle { center, sizeX, sizeY };

template <> struct LinkEnumTable<StructureShapeKind> {
    static constexpr LinkEnumEntry entries[] = { { "circle", "圆" }, { "ellipse", "椭圆" },
        { "triangle", "三角形" }, { "quadrilateral", "四边形" }, { "line", "直线" },
        { "figureEight", "8 字" }, { "horizontalLine", "水平线" }, { "verticalLine", "竖直线" },
        { "arc", "圆弧" }, { "sine", "正弦" }, { "cosine", "余弦" }, { "hyperbola", "双曲线" },
        { "parabola", "抛物线" }, { "cubic", "三次曲线" } };
};

// A standard target curve as a function of one parameter t from 0 to 1, in world millimetres with
// y downwards. The radii mean half-width and half-height; a line uses radiusX as its half-length
// along startAngleDeg. One point of the curve (at anchorT) may be tied to a joint of the sketch.
struct StructureTrajectoryShape {
    StructureShapeKind kind = StructureShapeKind::circle;
    double centerX = 0;
    double centerY = 0;
    double radiusX = 100;
    double radiusY = 100;
    double startAngleDeg = -75; // direction of a line, start of an arc
    double sweepDeg = 150;
    int samples = 96; // clamped to 12..512 when sampled
    std::optional<QString> anchorJointId;
    double anchorT = 0;

    struct Changes {
        std::optional<double> centerX {}, centerY {}, radiusX {}, radiusY {}, startAngleDeg {}, sweepDeg {};
        std::optional<int> samples {};
        std::optional<QString> anchorJointId {};
        std::optional<double> anchorT {};
        bool clearAnchor = false; // wins over an anchor given in the same call
    };
    StructureTrajectoryShape copyWith(const Changes& c) const;

    bool hasAnchor() const { return anchorJointId && !anchorJointId->isEmpty(); }

    QPointF pointAtT(double t) const; // t clamped to 0..1
    // The samples at t = i / (n - 1), first and last included.
    QList<QPointF> points() const;
    static StructureTrajectoryShape fromPreset(
        StructureTrajectoryPreset preset, QPointF center, double radius = 120);

    // The handles offered for the kind, in drawing order.
    QList<StructureShapeHandle> handles() const;
    // gap: how far a size handle sits beyond the curve, in millimetres.
    QPointF handlePosition(StructureShapeHandle handle, double gap) const;
    QString handleLabel(StructureShapeHandle handle) const;
    // The shape after a handle is dragged to position; sizes are held to 5..5000. Moving the centre
    // drops the anchor, a size drag keeps it.
    StructureTrajectoryShape withHandle(StructureShapeHandle handle, QPointF position, double gap) const;

    // The sample index of the anchored point.
    int anchorIndex() const;
    // The shape moved so that its anchored point lies on the joint; unchanged without an anchor.
    StructureTrajectoryShape resolveAnchor(QPointF joint) const;

    Json toJson() const;
    // Fails with JsonError on a value of the wrong kind.
    static StructureTrajectoryShape fromJson(const Json& object);

    bool operator==(const StructureTrajectoryShape&) const = default;
};

// The point at a fraction t of the perimeter of the closed polygon through the corners.
QPointF _structurePolylinePoint(const QList<QPointF>& corners, double t);

} // namespace kvq
