#pragma once

// Small helpers shared by the files of LinkageCommands.

#include "modules/linkage/domain/linkage_solver.h"
#include "modules/linkage/domain/linkage_violation.h"

#include <QPointF>
#include <QString>
#include <cmath>
#include <optional>

namespace kvq::linkcmd {

// Solver iterations that settle a changed document.
constexpr int kSettleIterations = 48;

inline bool isFinite(QPointF p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

// The document settled by the given number of solver iterations; none leaves it as it is.
inline LinkageDocPtr solved(const LinkageDocPtr& doc, int iterations)
{
    return iterations > 0 ? solveLinkage(doc, { .iterations = iterations }).doc : doc;
}

// The document with the record appended to one of its lists.
template <class R>
LinkageDocPtr withAppended(const LinkageDoc& doc, QList<R> LinkageDoc::*list, const R& record)
{
    LinkageDoc next = doc;
    (next.*list).append(record);
    return std::make_shared<const LinkageDoc>(std::move(next));
}

// The largest coordinate or length a typed value may give, in document units: far beyond any
// mechanism the canvas shows, and small enough that the solver's squares and sums stay exact.
constexpr double kMaxCoordinate = 100000;
// The largest rail direction a typed value may give, in degrees either way.
constexpr double kMaxAngle = 360;
// The largest length error a committed edit may leave (a step fails beyond it).
constexpr double kEditLengthTolerance = 0.5;

// Why a typed coordinate is refused, or none.
inline std::optional<QString> coordinateRefusal(double value)
{
    if (std::abs(value) <= kMaxCoordinate)
        return std::nullopt;
    return QStringLiteral("坐标超出范围：允许 -100000 到 100000");
}

// Why a typed length is refused, or none: it must be above 0 (or, with `zeroAllowed`, at least 0).
inline std::optional<QString> lengthRefusal(double value, bool zeroAllowed = false)
{
    if ((value > 0 || (zeroAllowed && value == 0)) && value <= kMaxCoordinate)
        return std::nullopt;
    return zeroAllowed ? QStringLiteral("长度超出范围：允许 0 到 100000")
                       : QStringLiteral("长度超出范围：允许大于 0、不超过 100000");
}

// Why a typed angle in degrees is refused, or none.
inline std::optional<QString> angleRefusal(double degrees)
{
    if (std::abs(degrees) <= kMaxAngle)
        return std::nullopt;
    return QStringLiteral("角度超出范围：允许 -360° 到 360°");
}

// Whether the document after a change still holds the mechanism together: its bars and length
// dimensions within `lengthLimit` of their lengths and its angle rules within 0.035 rad, or no
// worse than before (a mechanism opened out of shape can still be edited). An error that is not a
// number counts as broken.
inline bool keepsShape(const LinkageDoc& before, const LinkageDoc& after, double lengthLimit)
{
    const LinkageViolation now = linkageConstraintViolation(before);
    const LinkageViolation next = linkageConstraintViolation(after);
    return (next.lengthError <= lengthLimit || next.lengthError <= now.lengthError + 0.2)
        && (next.angleError <= 0.035 || next.angleError <= now.angleError + 0.01);
}

inline double degrees(double radians)
{
    return radians * 180 / M_PI;
}

inline double radians(double degrees)
{
    return degrees * M_PI / 180;
}

} // namespace kvq::linkcmd
