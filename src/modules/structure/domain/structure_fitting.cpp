/*
 * Fits a smooth curve to a trajectory by raising the order step by step until the largest
 * deviation, divided by the span, meets the tolerance. structureFitTrajectory resamples the points
 * and then either hands over to structureFourierFit or tries polynomial degrees from 2 to 16. For
 * a given degree, x and y are solved separately by _structurePolynomialFit and evaluated through
 * _structureBasis. Both steps must use the same basis flag and the same parameters from
 * parameterAt, or the coefficients describe another curve. Overflow is not prevented up front;
 * finiteness checks on the results catch it.
 */
#include "modules/structure/domain/structure_fitting.h"

#include "modules/structure/domain/structure_geometry.h"
#include "modules/structure/domain/structure_smoothing.h"
#include "text/number_format.h"

#include <QLineF>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace kvq {

namespace {

QString fourierFormula(int harmonics)
{
    return QStringLiteral("x(t)=a0+Σ[aₙcos(2πnt)+bₙsin(2πnt)]，N=%1").arg(harmonics);
}

QString percent(double fraction, int decimals)
{
    return formatFixed(fraction * 100, decimals) + u'%';
}

// Maps sample j of n onto -1..1, the range on which Chebyshev polynomials stay within 1 in size:
// with n = 5 the samples lie at -1, -0.5, 0, 0.5 and 1. A single sample gets 0, which avoids
// dividing by n - 1 = 0.
double parameterAt(int j, int n)
{
    return n == 1 ? 0.0 : static_cast<double>(j) / (n - 1) * 2 - 1;
}

} // namespace

// Built by recurrence, with phi[0] = 1 coming from the fill. At u = 0.5 and degree 3 the Chebyshev
// basis gives 1, 0.5, -0.5, -1 and the power basis 1, 0.5, 0.25, 0.125. The degree must not be
// negative.
std::vector<double> _structureBasis(int degree, bool chebyshev, double u)
{
    std::vector<double> phi(degree + 1, 1.0);
    // Degree 0 has a single entry, so phi[1] does not exist there.
    if (degree >= 1)
        phi[1] = u;
    for (int k = 2; k <= degree; ++k)
        phi[k] = chebyshev ? 2 * u * phi[k - 1] - phi[k - 2] : phi[k - 1] * u;
    return phi;
}

std::vector<double> _structurePolynomialFit(const QList<QPointF>& r, int degree, bool useX, bool chebyshev)
{
    // Solved in the Chebyshev basis, whose columns stay far from parallel, by orthogonal
    // (Householder) reflections; the power basis's own normal equations lose their digits from
    // degree 12 up. The result is the same polynomial in either basis.
    const auto n = static_cast<size_t>(r.size());
    const auto size = static_cast<size_t>(degree) + 1;
    // Fewer points than coefficients would leave the system underdetermined. The sign is tested on
    // degree because size is unsigned.
    if (degree < 0 || n < size)
        return {};
    std::vector<std::vector<double>> columns(size, std::vector<double>(n));
    std::vector<double> b(n);
    for (size_t j = 0; j < n; ++j) {
        // The Chebyshev basis is used here whatever the flag says; the flag takes effect after the
        // solve.
        const std::vector<double> phi = _structureBasis(degree, true, parameterAt(int(j), int(n)));
        for (size_t k = 0; k < size; ++k)
            columns[k][j] = phi[k];
        b[j] = useX ? r[int(j)].x() : r[int(j)].y();
    }
    for (size_t k = 0; k < size; ++k) {
        std::vector<double>& a = columns[k];
        double norm = 0;
        for (size_t j = k; j < n; ++j)
            norm = std::hypot(norm, a[j]);
        // Written as a negation so that a NaN norm is refused along with a column that has nothing
        // left to contribute.
        if (!(norm > 1e-12))
            return {};
        // Alpha takes the sign opposite to a[k], so a[k] - alpha adds two sizes and loses no
        // digits. With a = (3, 4) the norm is 5, alpha is -5 and v is (8, 4), and the reflection
        // turns a into (-5, 0).
        const double alpha = a[k] > 0 ? -norm : norm;
        // A copy, because the loop below also reflects column k itself.
        std::vector<double> v(a.begin() + std::ptrdiff_t(k), a.end());
        v[0] -= alpha;
        double vv = 0;
        for (const double e : v)
            vv += e * e;
        const auto reflect = [&](std::vector<double>& x) {
            double dot = 0;
            for (size_t j = k; j < n; ++j)
                dot += v[j - k] * x[j];
            const double f = 2 * dot / vv;
            for (size_t j = k; j < n; ++j)
                x[j] -= f * v[j - k];
        };
        // Columns before k are already zero from row k down, so they are left out. b must go
        // through the same reflections, or the triangle and the right side no longer belong
        // together.
        for (size_t c = k; c < size; ++c)
            reflect(columns[c]);
        reflect(b);
    }
    std::vector<double> c(size);
    // Back substitution from the last coefficient to the first: columns[i][k] is now row k of an
    // upper triangle whose diagonal holds the norms tested above, up to sign.
    for (size_t k = size; k-- > 0;) {
        double sum = b[k];
        for (size_t i = k + 1; i < size; ++i)
            sum -= columns[i][k] * c[i];
        c[k] = sum / columns[k][k];
    }
    if (chebyshev)
        return c;
    // Chebyshev to power coefficients: T0 = 1, T1 = u, Tk = 2u·Tk-1 - Tk-2, with exact integers.
    std::vector<double> power(size, 0.0), before(size, 0.0), current(size, 0.0);
    before[0] = 1;
    power[0] = c[0];
    if (size > 1) {
        current[1] = 1;
        power[1] = c[1];
    }
    for (size_t k = 2; k < size; ++k) {
        std::vector<double> next(size, 0.0);
        // Multiplying by 2u moves each coefficient up one place and doubles it. For k = 2, current
        // (0, 1, 0) and before (1, 0, 0) give (-1, 0, 2), which is 2u² - 1.
        for (size_t i = 0; i < size; ++i)
            next[i] = (i > 0 ? 2 * current[i - 1] : 0) - before[i];
        for (size_t i = 0; i < size; ++i)
            power[i] += c[k] * next[i];
        before = std::move(current);
        current = std::move(next);
    }
    return power;
}

QString StructureFitResult::toleranceText() const
{
    return percent(tolerance, 2);
}

QString StructureFitResult::rateText() const
{
    return percent(rate, 3);
}

QString StructureFitResult::formula() const
{
    switch (method) {
    case StructureFitMethod::fourier:
        return fourierFormula(harmonics);
    case StructureFitMethod::taylor:
        return QStringLiteral("x(t), y(t) 的 %1 阶泰勒多项式").arg(degree);
    case StructureFitMethod::polynomial:
        return QStringLiteral("%1 阶切比雪夫多项式").arg(degree);
    }
    return {};
}

QString StructureFourierFit::rateText() const
{
    return percent(rate, 3);
}

QString StructureFourierFit::formula() const
{
    return fourierFormula(harmonics);
}

std::optional<StructureFitResult> structureFitTrajectory(
    const QList<QPointF>& points, StructureFitMethod method, double tolerance)
{
    if (points.size() < 2)
        return std::nullopt;
    // The floor of 0.01 % keeps a zero or negative tolerance from demanding an exact fit.
    const double tol = std::clamp(tolerance, 0.0001, 1.0);
    const QList<QPointF> r = _structureResample(points, 256);
    const double span = structureSpan(r);
    if (r.size() < 8)
        return structureAllFinite(r)
            ? std::optional(StructureFitResult { method, r, 0, 0, 0, true, tol, 0, 0 })
            : std::nullopt;

    if (method == StructureFitMethod::fourier) {
        // Takes the original points, since structureFourierFit resamples them itself with its own
        // settings.
        const auto f = structureFourierFit(points, 256, 256, tol);
        if (!f) // also where the coordinates are too large to compute with
            return std::nullopt;
        return StructureFitResult { method, f->points, f->rmsError, f->maxError, f->rate, f->rate <= tol, tol,
            f->harmonics, 0 };
    }

    // Both polynomial methods describe the same least-squares curve; the flag decides in which
    // basis its coefficients are returned and evaluated.
    const bool chebyshev = method == StructureFitMethod::polynomial;
    const auto n = static_cast<int>(r.size());
    std::optional<StructureFitResult> last;
    for (int d = 2; d <= 16; ++d) {
        const std::vector<double> cx = _structurePolynomialFit(r, d, true, chebyshev);
        const std::vector<double> cy = _structurePolynomialFit(r, d, false, chebyshev);
        // A degree that has no solution, or needs more points than there are, is skipped without
        // ending the search.
        if (cx.empty() || cy.empty())
            continue;
        QList<QPointF> fitted;
        fitted.reserve(n);
        double maxError = 0;
        double sumSquares = 0;
        for (int j = 0; j < n; ++j) {
            const std::vector<double> phi = _structureBasis(d, chebyshev, parameterAt(j, n));
            double x = 0, y = 0;
            for (int k = 0; k <= d; ++k) {
                x += cx[k] * phi[k];
                y += cy[k] * phi[k];
            }
            fitted.append({ x, y });
            const double e = QLineF(fitted.last(), r[j]).length();
            maxError = std::max(maxError, e);
            // std::max keeps maxError when e is NaN, so the sum of squares is what carries a NaN
            // to the finiteness test below.
            sumSquares += e * e;
        }
        const double rate = maxError / span;
        // Coordinates too large to compute with overflow somewhere on the way.
        if (!std::isfinite(rate + sumSquares) || !structureAllFinite(fitted))
            continue;
        // Overwritten at each usable degree, so when none meets the tolerance the highest usable
        // one is returned with withinTolerance false.
        last = StructureFitResult { method, fitted, std::sqrt(sumSquares / n), maxError, rate, rate <= tol,
            tol, 0, d };
        if (last->withinTolerance)
            break;
    }
    return last;
}

std::optional<StructureFourierFit> structureFourierFit(
    const QList<QPointF>& points, int harmonicLimit, int samples, double targetRate)
{
    if (points.size() < 8)
        return std::nullopt;
    const QList<QPointF> q = _structureResample(points, samples, true);
    const auto m = static_cast<int>(q.size());
    if (m < 8)
        return std::nullopt;
    const double span = structureSpan(q);
    // m samples cannot tell harmonics above m / 2 from lower ones; 256 samples with a limit of 256
    // stop at 128.
    const int limit = std::clamp(harmonicLimit, 1, std::max(m / 2, 1));

    StructureFourierFit fit;
    fit.samples = m;
    fit.span = span;
    for (const QPointF& p : q) {
        fit.a0x += p.x();
        fit.a0y += p.y();
    }
    fit.a0x /= m;
    fit.a0y /= m;
    fit.ax = fit.bx = fit.ay = fit.by = QList<double>(limit + 1, 0.0);
    // The partial sums start at the mean and gain one harmonic per pass, so a higher order does
    // not recompute the earlier ones.
    std::vector<double> sx(m, fit.a0x), sy(m, fit.a0y), cosines(m), sines(m);

    for (int n = 1; n <= limit; ++n) {
        double ax = 0, bx = 0, ay = 0, by = 0;
        for (int k = 0; k < m; ++k) {
            const double theta = 2 * std::numbers::pi * n * k / m;
            cosines[k] = std::cos(theta);
            sines[k] = std::sin(theta);
            ax += q[k].x() * cosines[k];
            bx += q[k].x() * sines[k];
            ay += q[k].y() * cosines[k];
            by += q[k].y() * sines[k];
        }
        // 2 / m turns the sums into amplitudes: for x = cos θ over 8 samples the sum of cos² is 4,
        // and 4 · 2 / 8 gives 1.
        fit.ax[n] = ax * 2 / m;
        fit.bx[n] = bx * 2 / m;
        fit.ay[n] = ay * 2 / m;
        fit.by[n] = by * 2 / m;
        double maxError = 0;
        double sumSquares = 0;
        for (int k = 0; k < m; ++k) {
            sx[k] += fit.ax[n] * cosines[k] + fit.bx[n] * sines[k];
            sy[k] += fit.ay[n] * cosines[k] + fit.by[n] * sines[k];
            const double e = std::hypot(sx[k] - q[k].x(), sy[k] - q[k].y());
            maxError = std::max(maxError, e);
            sumSquares += e * e;
        }
        fit.harmonics = n;
        fit.maxError = maxError;
        fit.rmsError = std::sqrt(sumSquares / m);
        fit.rate = maxError / span;
        fit.withinTarget = fit.rate <= targetRate;
        if (fit.withinTarget)
            break;
    }
    fit.points.reserve(m);
    for (int k = 0; k < m; ++k)
        fit.points.append({ sx[k], sy[k] });
    // Coordinates too large to compute with overflow somewhere on the way.
    if (!std::isfinite(fit.rate + fit.rmsError) || !structureAllFinite(fit.points))
        return std::nullopt;
    return fit;
}

} // namespace kvq
