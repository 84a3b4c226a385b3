#pragma once

#include "modules/linkage/domain/linkage_doc.h"

#include <QPointF>
#include <QString>
#include <QStringList>
#include <optional>

namespace kvq {

// What a dimension anchor reference stands for: a fixed place (a rail end, a line's midpoint),
// one point, or the midpoint of two points. The point ids are those the anchor depends on.
struct LinkAnchorRef {
    enum class Kind { none, fixed, point, midpoint };
    Kind kind = Kind::none;
    QString a;
    QString b;
    QPointF fixed;

    QStringList pointIds() const;
};

// Rail end, point, bar, gear, cam, eccentric, spring, damper, line: the first that the text names.
LinkAnchorRef linkageResolveAnchorRef(const LinkageDoc& doc, const QString& ref);

// Position of an anchor reference on the stored positions, or nothing.
std::optional<QPointF> dimensionAnchor(const LinkageDoc& doc, const QString& ref);
// The point ids the anchor's position is computed from; none for a rail end or a line.
QStringList dimensionAnchorPointIds(const LinkageDoc& doc, const QString& ref);

// The dimension's present value: millimetres for the length kinds, signed degrees for an angle;
// 0 when it cannot be measured.
double dimensionMeasured(const LinkageDoc& doc, const LinkDimension& dim);
// The stored (driving) value as shown on the dimension.
QString dimensionLabel(const LinkDimension& dim);

struct LinkDimensionAnchors {
    QPointF a;
    QPointF b;
};
struct LinkDimensionAxis {
    QPointF n; // normal, unit
    QPointF u; // direction, unit
};
struct LinkDimensionLine {
    QPointF start;
    QPointF end;
    QPointF label;
};
struct LinkDimensionAngleSpan {
    double start; // radians
    double sweep;
    double end;
};

std::optional<LinkDimensionAnchors> linkageDimensionAnchors(const LinkageDoc& doc, const LinkDimension& dim);
// Length kinds only.
std::optional<LinkDimensionAxis> linkageDimensionAxis(const LinkageDoc& doc, const LinkDimension& dim);
std::optional<LinkDimensionLine> linkageDimensionLine(const LinkageDoc& doc, const LinkDimension& dim);
std::optional<QPointF> linkageDimensionLabelPosition(const LinkageDoc& doc, const LinkDimension& dim);
std::optional<LinkDimensionAngleSpan> linkageDimensionAngleSpan(
    const LinkageDoc& doc, const LinkDimension& dim);
// Arc radius before and after the line offset; always a number.
double linkageDimensionAngleBaseRadius(const LinkageDoc& doc, const LinkDimension& dim);
double linkageDimensionAngleRadius(const LinkageDoc& doc, const LinkDimension& dim);
std::optional<QPointF> linkageDimensionAnglePivot(const LinkageDoc& doc, const LinkDimension& dim);
std::optional<double> linkageDimensionAngleLabelAngle(const LinkageDoc& doc, const LinkDimension& dim);
// A short display text for an anchor reference.
QString linkageDimensionRefLabel(const LinkageDoc& doc, const QString& ref);

} // namespace kvq
