#pragma once

#include <QLineF>
#include <QList>
#include <QPointF>
#include <algorithm>
#include <cmath>

namespace kvq::test {

// The path comes back to where it began: its ends lie no further apart than its longest step.
inline bool closesOnItself(const QList<QPointF>& path)
{
    double longest = 0;
    for (qsizetype i = 1; i < path.size(); ++i)
        longest = std::max(longest, QLineF(path[i - 1], path[i]).length());
    return path.size() >= 3 && QLineF(path.first(), path.last()).length() <= longest + 1e-9;
}

// The area inside the path taken as a closed polygon (shoelace formula); 0 for a stroke that
// retraces itself.
inline double enclosedArea(const QList<QPointF>& path)
{
    double twice = 0;
    for (qsizetype i = 0; i < path.size(); ++i) {
        const QPointF a = path[i];
        const QPointF b = path[(i + 1) % path.size()];
        twice += a.x() * b.y() - b.x() * a.y();
    }
    return std::abs(twice) / 2;
}

} // namespace kvq::test
