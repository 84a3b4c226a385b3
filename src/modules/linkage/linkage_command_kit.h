#pragma once

// Small helpers shared by the files of LinkageCommands.

#include "modules/linkage/domain/linkage_solver.h"

#include <QPointF>
#include <cmath>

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

inline double degrees(double radians)
{
    return radians * 180 / M_PI;
}

inline double radians(double degrees)
{
    return degrees * M_PI / 180;
}

} // namespace kvq::linkcmd
