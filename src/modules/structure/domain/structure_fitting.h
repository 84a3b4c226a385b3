#pragma once

#include "modules/structure/domain/structure_doc.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <optional>
#include <vector>

namespace kvq {

// A smooth curve fitted to a target trajectory, stopped at the smallest order whose deviation rate
// (largest point distance over the curve's span) is within the tolerance.
struct StructureFitResult {
    StructureFitMethod method = StructureFitMethod::fourier;
    QList<QPointF> points;
    double rmsError = 0;
    double maxError = 0;
    double rate = 0;
    bool withinTolerance = false;
    double tolerance = 0; // a fraction, after clamping
    int harmonics = 0; // of a Fourier fit
    int degree = 0; // of a polynomial fit

    QString toleranceText() const; // "0.50%"
    QString rateText() const; // "0.457%"
    QString formula() const;
};

// The truncated Fourier series of x(t) and y(t) over samples taken evenly along the trajectory.
struct StructureFourierFit {
    int harmonics = 0;
    double a0x = 0;
    double a0y = 0;
    // Indexed by harmonic number up to the harmonic limit; index 0 and entries above `harmonics` are 0.
    QList<double> ax, bx, ay, by;
    QList<QPointF> points; // the series at the sample parameters
    double rmsError = 0;
    double maxError = 0;
    double span = 0;
    double rate = 0;
    bool withinTarget = false;
    int samples = 0;

    QString rateText() const;
    QString formula() const;
};

// Nothing for fewer than 2 points or when no order could be solved, also where the coordinates are
// too large to compute with (the result would not be finite).
std::optional<StructureFitResult> structureFitTrajectory(
    const QList<QPointF>& points, StructureFitMethod method, double tolerance);

// Nothing for fewer than 8 points, or where the coordinates are too large to compute with.
std::optional<StructureFourierFit> structureFourierFit(
    const QList<QPointF>& points, int harmonicLimit, int samples = 512, double targetRate = 0.005);

// The basis at u: Chebyshev T0..Td when chebyshev is set, else 1, u, ..., u^d.
std::vector<double> _structureBasis(int degree, bool chebyshev, double u);

// The least-squares polynomial of the degree through one coordinate of the points, taken at
// parameters spread evenly over -1..1 (the first point at -1, the last at 1): its coefficients in
// the Chebyshev or the power basis. Empty when no solution is found.
std::vector<double> _structurePolynomialFit(
    const QList<QPointF>& points, int degree, bool useX, bool chebyshev);

} // namespace kvq
