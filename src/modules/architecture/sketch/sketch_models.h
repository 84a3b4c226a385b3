#pragma once

#include "text/json_io.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <optional>

namespace kvq {

// The constraint sketch an architecture document carries. Nothing edits, draws or solves it: what
// a file holds is read, carried through every edit and written back.

enum class SketchKind { line, circle, arc };
enum class SketchConsType {
    horizontal,
    vertical,
    parallel,
    perpendicular,
    equal,
    concentric,
    tangent,
    pointOnEntity
};
enum class SketchDimType { length, radius, angle, distance };

// The value of that name; any other text is pointOnEntity.
SketchConsType sketchConsFrom(const QString& text);

struct SketchPoint {
    QString id;
    double x = 0;
    double y = 0;
    bool fixed = false;

    Json toJson() const;
    static SketchPoint fromJson(const Json& object);
    bool operator==(const SketchPoint&) const = default;
};

// A circle or arc is centred on the point p1 with radius r.
struct SketchEntity {
    QString id;
    SketchKind kind = SketchKind::line;
    QString p1;
    QString p2;
    QString p3;
    double r = 0;
    bool ccw = true;

    Json toJson() const;
    static SketchEntity fromJson(const Json& object);
    bool operator==(const SketchEntity&) const = default;
};

struct SketchConstraint {
    QString id;
    SketchConsType type = SketchConsType::pointOnEntity;
    QString a;
    QString b;
    bool internal = false;

    Json toJson() const;
    static SketchConstraint fromJson(const Json& object);
    bool operator==(const SketchConstraint&) const = default;
};

struct SketchDim {
    QString id;
    SketchDimType type = SketchDimType::length;
    double value = 0;
    QString a;
    QString b;

    Json toJson() const;
    static SketchDim fromJson(const Json& object);
    bool operator==(const SketchDim&) const = default;
};

struct SketchDoc {
    QList<SketchPoint> points;
    QList<SketchEntity> entities;
    QList<SketchConstraint> constraints;
    QList<SketchDim> dims;

    bool isEmpty() const;
    // Around every point and every circle or arc whose centre exists; nothing without points.
    std::optional<QRectF> contentBounds() const;

    // Every key is always written. Reading fails with JsonError on a value of the wrong kind.
    Json toJson() const;
    static SketchDoc fromJson(const Json& object);
    bool operator==(const SketchDoc&) const = default;
};

} // namespace kvq
