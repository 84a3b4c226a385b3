/*
 * Evens out rough hand input in two steps: a polyline is first re-spaced along its own length,
 * then each sample is replaced by the value of a small polynomial fitted to its neighbours. The
 * spacing comes first because the fit uses the index distance between samples as its abscissa.
 * Each fit builds its normal equations and hands them to the elimination routine, which works in
 * place and leaves the coefficients in the last column.
 */
#include "modules/structure/domain/structure_smoothing.h"

#include <QLineF>
#include <algorithm>
#include <cmath>

namespace kvq {

QList<QPointF> _structureResample(const QList<QPointF>& points, int count, bool periodic)
{
    if (count < 2 || points.size() < 2)
        return points;
    QList<double> at { 0 };
    at.reserve(points.size());
    for (qsizetype i = 1; i < points.size(); ++i)
        at.append(at.last() + QLineF(points[i - 1], points[i]).length());
    const double total = at.last();
    // No length, or one beyond the range of doubles (coordinates near 1e308): nothing to space.
    if (!(total >= 1e-9 && std::isfinite(total)))
        return points;
    QList<QPointF> out;
    out.reserve(count);
    const qsizetype lastSegment = points.size() - 2;
    const int divisor = periodic ? count : std::max(count - 1, 1);
    // s only moves forward, since d grows with j, so the walk is linear. Length 10 and count 5
    // give d = 0, 2.5, 5, 7.5, 10, or 0, 2, 4, 6, 8 when periodic.
    qsizetype s = 0;
    for (int j = 0; j < count; ++j) {
        const double d = j * total / divisor;
        while (at[s + 1] < d && s < lastSegment)
            ++s;
        const double length = at[s + 1] - at[s];
        if (length < 1e-9)
            out.append(points[s]);
        else
            out.append(points[s] + (points[s + 1] - points[s]) * ((d - at[s]) / length));
    }
    return out;
}

bool _structureSolve(StructureMatrix& m, int n, bool skipSingular)
{
    const size_t cols = static_cast<size_t>(n) + 1;
    for (int i = 0; i < n; ++i) {
        int pivot = i;
        for (int r = i + 1; r < n; ++r)
            if (std::abs(m[r][i]) > std::abs(m[pivot][i]))
                pivot = r;
        // Written as a negation so that a NaN pivot counts as singular too.
        if (!(std::abs(m[pivot][i]) >= 1e-12)) {
            if (skipSingular)
                continue;
            return false;
        }
        std::swap(m[i], m[pivot]);
        const double p = m[i][i];
        for (size_t c = i; c < cols; ++c)
            m[i][c] /= p;
        for (int r = 0; r < n; ++r) {
            // Copied before the inner loop, whose first step overwrites m[r][i].
            const double f = m[r][i];
            if (r == i || std::abs(f) < 1e-15)
                continue;
            for (size_t c = i; c < cols; ++c)
                m[r][c] -= f * m[i][c];
        }
    }
    return true;
}

QList<QPointF> structureSmoothTrajectory(const QList<QPointF>& points)
{
    const auto n = static_cast<int>(points.size());
    if (n < 4)
        return points;
    const QList<QPointF> q = _structureResample(points, std::clamp(n, 32, 160));
    const auto m = static_cast<int>(q.size());
    if (m < 4)
        return q;
    // With 32 or more samples h is 4 and k is 3; four samples, kept as they are when the stroke
    // has no length, give h = 1 and k = 2.
    const int h = std::clamp(4, 1, (m - 1) / 2);
    const int k = std::clamp(3, 1, std::min(h + 1, 3));

    // The value at point i of the polynomial of degree k fitted to the window around it.
    const auto smoothAt = [&](bool useX, int i) {
        StructureMatrix a(k + 1, std::vector<double>(k + 2, 0.0));
        for (int j = std::max(0, i - h); j <= std::min(m - 1, i + h); ++j) {
            const double u = static_cast<double>(j - i) / std::max(h, 1);
            std::vector<double> phi(k + 1, 1.0);
            for (int r = 1; r <= k; ++r)
                phi[r] = phi[r - 1] * u;
            const double v = useX ? q[j].x() : q[j].y();
            for (int r = 0; r <= k; ++r) {
                for (int c = 0; c <= k; ++c)
                    a[r][c] += phi[r] * phi[c];
                a[r][k + 1] += phi[r] * v;
            }
        }
        _structureSolve(a, k + 1, true);
        // u is 0 at point i, so the constant coefficient is the fitted value there.
        return a[0][k + 1];
    };

    QList<QPointF> out;
    out.reserve(m);
    for (int i = 0; i < m; ++i)
        out.append({ smoothAt(true, i), smoothAt(false, i) });
    return out;
}

} // namespace kvq
