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

std::vector<double> basis(int degree, bool chebyshev, double u)
{
    std::vector<double> phi(degree + 1, 1.0);
    if (degree >= 1)
        phi[1] = u;
    for (int k = 2; k <= degree; ++k)
        phi[k] = chebyshev ? 2 * u * phi[k - 1] - phi[k - 2] : phi[k - 1] * u;
    return phi;
}

double parameterAt(int j, int n)
{
    return n == 1 ? 0.0 : static_cast<double>(j) / (n - 1) * 2 - 1;
}

// Least-squares coefficients of one coordinate, with a small ridge; empty when singular.
std::vector<double> polynomialFit(const QList<QPointF>& r, int degree, bool useX, bool chebyshev)
{
    const int size = degree + 1;
    StructureMatrix m(size, std::vector<double>(size + 1, 0.0));
    const auto n = static_cast<int>(r.size());
    for (int j = 0; j < n; ++j) {
        const std::vector<double> phi = basis(degree, chebyshev, parameterAt(j, n));
        const double v = useX ? r[j].x() : r[j].y();
        for (int a = 0; a < size; ++a) {
            for (int b = 0; b < size; ++b)
                m[a][b] += phi[a] * phi[b];
            m[a][size] += phi[a] * v;
        }
    }
    for (int i = 0; i < size; ++i)
        m[i][i] += 1e-9;
    if (!_structureSolve(m, size, false))
        return {};
    std::vector<double> c(size);
    for (int i = 0; i < size; ++i)
        c[i] = m[i][size];
    return c;
}

} // namespace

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
    const double tol = std::clamp(tolerance, 0.0001, 1.0);
    const QList<QPointF> r = _structureResample(points, 256);
    const double span = structureSpan(r);
    if (r.size() < 8)
        return StructureFitResult { method, r, 0, 0, 0, true, tol, 0, 0 };

    if (method == StructureFitMethod::fourier) {
        const auto f = structureFourierFit(points, 256, 256, tol);
        if (!f)
            return std::nullopt;
        return StructureFitResult { method, f->points, f->rmsError, f->maxError, f->rate, f->rate <= tol, tol,
            f->harmonics, 0 };
    }

    const bool chebyshev = method == StructureFitMethod::polynomial;
    const auto n = static_cast<int>(r.size());
    std::optional<StructureFitResult> last;
    for (int d = 2; d <= 16; ++d) {
        const std::vector<double> cx = polynomialFit(r, d, true, chebyshev);
        const std::vector<double> cy = polynomialFit(r, d, false, chebyshev);
        if (cx.empty() || cy.empty())
            continue;
        QList<QPointF> fitted;
        fitted.reserve(n);
        double maxError = 0;
        double sumSquares = 0;
        for (int j = 0; j < n; ++j) {
            const std::vector<double> phi = basis(d, chebyshev, parameterAt(j, n));
            double x = 0, y = 0;
            for (int k = 0; k <= d; ++k) {
                x += cx[k] * phi[k];
                y += cy[k] * phi[k];
            }
            fitted.append({ x, y });
            const double e = QLineF(fitted.last(), r[j]).length();
            maxError = std::max(maxError, e);
            sumSquares += e * e;
        }
        const double rate = maxError / span;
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
    return fit;
}

} // namespace kvq
