/*
 * Checks stroke smoothing and the Taylor, Chebyshev and Fourier fits against answers obtained
 * elsewhere. Stored numbers cover a set of shapes, while a second least-squares solver written
 * here in long double covers the polynomials degree by degree. Helpers build repeatable input
 * strokes, which the tests pass to the public fits or to the resampling, basis and coefficient
 * steps beneath them. The last test pins the limits, such as too few points, coincident points,
 * clamped tolerances and capped harmonics, along with the texts shown for a result.
 */
#include "modules/structure/domain/structure_fitting.h"
#include "modules/structure/domain/structure_smoothing.h"

#include <QLineF>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace kvq;

namespace {

QList<QPointF> preset(StructureShapeKind kind, QPointF center, double radius)
{
    return StructureTrajectoryShape::fromPreset(kind, center, radius).points();
}

// A closed, irregular outline: the last point repeats the first. Its corners are hard for a
// polynomial, so the tables below expect it to end at degree 16 without meeting the tolerance.
QList<QPointF> polyline()
{
    return { { 0, 0 }, { 40, 10 }, { 70, 60 }, { 30, 90 }, { -10, 50 }, { -30, 20 }, { -20, -10 }, { 0, 0 } };
}

// Tolerant to the last digits the two least-squares methods disagree on.
void expectClose(double got, double want, const std::string& what)
{
    // The margin is relative for values above 1 and absolute below that: a wanted 3.4 allows an
    // error of 3.4e-6, while a wanted 0.02 still allows 1e-6. Without the floor of 1, tiny wanted
    // values would demand more digits than the two methods share.
    EXPECT_NEAR(got, want, 1e-6 * std::max(1.0, std::abs(want))) << what;
}

double distanceToLine(QPointF p, QPointF a, QPointF b)
{
    // The cross product of the direction and the offset to p is the area of a parallelogram;
    // divided by the length of its base it gives the height, which is the distance. Points a and b
    // must differ, or the division is by zero.
    const QPointF v = b - a;
    return std::abs(v.x() * (p.y() - a.y()) - v.y() * (p.x() - a.x())) / std::hypot(v.x(), v.y());
}

// A pen stroke of 137 points: a wavy line with a little jitter.
QList<QPointF> jitteredStroke()
{
    // The jitter comes from sines of the index rather than from a random generator, so the stroke
    // is the same on each run. x goes from 0 to about 400, the span by which the degree test
    // scales its tolerance.
    QList<QPointF> points;
    for (int i = 0; i < 137; ++i) {
        const double t = i / 136.0;
        points.append({ 400 * t + 0.3 * std::sin(i * 1.7),
            60 * std::sin(5 * t) + 25 * t * t + 0.3 * std::cos(i * 2.3) });
    }
    return points;
}

// The least-squares values of one coordinate by a degree-d polynomial at parameters evenly spread
// over -1..1, found independently of the code under test: modified Gram-Schmidt on the Chebyshev
// basis, in long double.
std::vector<long double> referenceFit(const QList<QPointF>& points, int degree, bool useX)
{
    // n must be at least 2, because the parameter below divides by n - 1, and larger than the
    // degree, because otherwise a column would have nothing left after the projections and its
    // norm would be about zero.
    const auto n = static_cast<size_t>(points.size());
    std::vector<std::vector<long double>> q;
    for (int k = 0; k <= degree; ++k) {
        std::vector<long double> column(n);
        for (size_t j = 0; j < n; ++j) {
            const long double u = static_cast<long double>(j) / (n - 1) * 2 - 1;
            // cos(k·acos u) is the Chebyshev polynomial of degree k. The clamp keeps u inside the
            // domain of acos: a rounding error that put it just above 1 would turn the whole
            // column into NaN.
            column[j] = std::cos(k * std::acos(std::clamp(u, -1.0L, 1.0L)));
        }
        for (const auto& e : q) { // twice, for orthogonality to the last digit
            for (int pass = 0; pass < 2; ++pass) {
                long double dot = 0;
                for (size_t j = 0; j < n; ++j)
                    dot += e[j] * column[j];
                for (size_t j = 0; j < n; ++j)
                    column[j] -= dot * e[j];
            }
        }
        // Scaling to unit length lets later steps use a plain dot product as the coefficient, with
        // no division by the column's own norm.
        long double norm = 0;
        for (const long double v : column)
            norm += v * v;
        norm = std::sqrt(norm);
        for (long double& v : column)
            v /= norm;
        q.push_back(column);
    }
    // With orthonormal columns the least-squares fit is the sum of the projections onto them.
    // Values at the sample points are returned instead of coefficients, so the result can be
    // compared with a fit in either basis.
    std::vector<long double> values(n, 0);
    for (const auto& e : q) {
        long double dot = 0;
        for (size_t j = 0; j < n; ++j)
            dot += e[j] * (useX ? points[j].x() : points[j].y());
        for (size_t j = 0; j < n; ++j)
            values[j] += dot * e[j];
    }
    return values;
}

} // namespace

TEST(StructureSmoothing, ResamplesAndSmoothsStrokes)
{
    // Points on y = x / 2 + 2, spaced 3 apart in x. With n = 50 the last one has x = 3 · 49 = 147,
    // the end checked further down.
    const auto line = [](int n) {
        QList<QPointF> points;
        for (int i = 0; i < n; ++i)
            points.append({ 3.0 * i, 1.5 * i + 2 });
        return points;
    };
    // Three points are too few to smooth, so the stroke must come back unchanged, sharp turn
    // included.
    const QList<QPointF> three = { { 0, 0 }, { 5, 9 }, { 1, 1 } };
    EXPECT_EQ(structureSmoothTrajectory(three), three);
    // The number of points returned stays between 32 and 160 in these cases: 4 and 10 are raised
    // to 32, 100 is kept, and 500 is cut to 160.
    for (const auto& [in, out] : { std::pair { 4, 32 }, { 10, 32 }, { 100, 100 }, { 500, 160 } })
        EXPECT_EQ(structureSmoothTrajectory(line(in)).size(), out) << in;

    // A cubic reproduces a line exactly, ends included.
    const QList<QPointF> straight = structureSmoothTrajectory(line(50));
    // (0, 2) and (3, 3.5) are the first two points of the input line. The distance is taken to the
    // infinite line, so a point that slid along it would still pass; the end checks after the loop
    // cover that.
    for (const QPointF& p : straight)
        EXPECT_NEAR(distanceToLine(p, { 0, 2 }, { 3, 3.5 }), 0, 1e-9);
    EXPECT_NEAR(straight.first().x(), 0, 1e-9);
    EXPECT_NEAR(straight.last().x(), 147, 1e-9);

    // Coincident points come back as they were, however many.
    const QList<QPointF> still(200, QPointF(4, 4));
    EXPECT_EQ(structureSmoothTrajectory(still), still);

    // A right-angled corner is rounded; the far ends stay close to where the stroke ended.
    QList<QPointF> corner;
    for (int i = 0; i <= 40; ++i)
        corner.append({ 2.5 * i, 0 });
    // The second leg starts at 1 because the first already ended on (100, 0); starting at 0 would
    // put the corner in twice.
    for (int i = 1; i <= 40; ++i)
        corner.append({ 100, 2.5 * i });
    const QList<QPointF> rounded = structureSmoothTrajectory(corner);
    // Starts far above any distance expected here, then shrinks to the closest approach to the
    // corner. A curve running through the corner could bring it close to 0; more than 0.5 shows
    // that the corner was cut.
    double nearest = 1e9;
    for (const QPointF& p : rounded)
        nearest = std::min(nearest, QLineF(p, QPointF(100, 0)).length());
    EXPECT_GT(nearest, 0.5);
    EXPECT_LT(QLineF(rounded.first(), corner.first()).length(), 1);
    EXPECT_LT(QLineF(rounded.last(), corner.last()).length(), 1);
}

// Reference values from numpy's least squares and FFT on the same resampled targets
// (scripts/check_structure_fits.py).
TEST(StructureFitting, AgreesWithNumpy)
{
    // Both polynomial methods share one expected degree and one pair of errors, because the
    // least-squares polynomial of a given degree is the same curve whichever basis expresses it.
    // Degree 16 is where the search gives up, so a row with 16 also means that the tolerance was
    // not met.
    const struct {
        const char* name;
        QList<QPointF> points;
        int degree; // the same for taylor and polynomial
        double polyRms, polyMax;
        int harmonics;
        double fourierRms, fourierMax;
    } cases[] = {
        { "circle", preset(StructureShapeKind::circle, { 0, 0 }, 120), 7, 0.110360362481, 0.342949813362, 1,
            0.0195671883687, 0.0437298213451 },
        { "parabola", preset(StructureShapeKind::parabola, { 10, -20 }, 80), 5, 0.211946060867,
            0.561708154192, 127, 0.312502045687, 0.312502045688 },
        { "figureEight", preset(StructureShapeKind::figureEight, { 5, 5 }, 100), 16, 1.96067498758,
            3.40423037793, 8, 0.44312861772, 0.671094124371 },
        { "sine", preset(StructureShapeKind::sine, { 0, 0 }, 120), 16, 1.71246472911, 3.82425449318, 127,
            0.46875, 0.468750000001 },
        { "polyline", polyline(), 16, 0.992770286596, 3.43627068919, 36, 0.0748316856368, 0.482522087542 },
    };
    for (const auto& c : cases) {
        for (const auto method : { StructureFitMethod::taylor, StructureFitMethod::polynomial }) {
            const std::string what
                = std::string(c.name) + (method == StructureFitMethod::taylor ? " taylor" : " chebyshev");
            const auto fit = structureFitTrajectory(c.points, method, 0.005);
            ASSERT_TRUE(fit) << what;
            EXPECT_EQ(fit->degree, c.degree) << what;
            // Derived from the table: the circle stops at 7 and the parabola at 5 because they met
            // 0.005, while the rows with 16 ran out of degrees.
            EXPECT_EQ(fit->withinTolerance, c.degree < 16) << what;
            EXPECT_EQ(fit->points.size(), 256) << what;
            expectClose(fit->rmsError, c.polyRms, what);
            expectClose(fit->maxError, c.polyMax, what);
        }
        const auto fourier = structureFitTrajectory(c.points, StructureFitMethod::fourier, 0.005);
        ASSERT_TRUE(fourier) << c.name;
        EXPECT_EQ(fourier->harmonics, c.harmonics) << c.name;
        EXPECT_EQ(fourier->degree, 0) << c.name;
        expectClose(fourier->rmsError, c.fourierRms, c.name);
        expectClose(fourier->maxError, c.fourierMax, c.name);
    }

    // The expansion of 512 samples: harmonic counts and the first coefficients.
    const struct {
        const char* name;
        QList<QPointF> points;
        int harmonics;
        double rms;
        double coefficients[3][4]; // ax, bx, ay, by of harmonics 1 to 3
    } expansions[] = {
        { "circle", preset(StructureShapeKind::circle, { 0, 0 }, 120), 1, 0.0195660703254,
            { { 119.956263726, 0, 0, 119.956262565 }, { 0, 0, 0, 0 }, { 0, 0, 0, 0 } } },
        { "figureEight", preset(StructureShapeKind::figureEight, { 5, 5 }, 100), 8, 0.443150718313,
            { { 0, 94.0302352673, 0, 4.09207263972e-05 }, { 0, 1.8019467277e-07, 0, 50.5083763757 },
                { 0, -8.73461808439, 0, 2.28211143679e-05 } } },
        { "polyline", polyline(), 37, 0.0699353927902,
            { { -17.8662602886, 40.2139758651, -42.9672769193, 1.82663269209 },
                { -1.91505025171, 1.16621745853, 1.91397036531, 1.40280539521 },
                { 2.58747633825, 0.903790849959, -0.859290222886, 1.77977312985 } } },
        { "sine", preset(StructureShapeKind::sine, { 0, 0 }, 120), 253, 0.524093664719,
            { { -0.46875, -76.3934155908, 0, -0.000197166264394 },
                { -0.46875, -38.1952701982, 0, 37.5250653598 },
                { -0.46875, -25.4618855811, 0, -0.000198216961977 } } },
    };
    for (const auto& e : expansions) {
        const auto fit = structureFourierFit(e.points, 256);
        ASSERT_TRUE(fit) << e.name;
        EXPECT_EQ(fit->harmonics, e.harmonics) << e.name;
        EXPECT_EQ(fit->samples, 512) << e.name;
        expectClose(fit->rmsError, e.rms, e.name);
        // Harmonic h sits at index h of the result but in row h - 1 of the table. Past the last
        // harmonic kept, the entries must be exactly 0, not merely small: the circle keeps one, so
        // its rows 2 and 3 are tested that way.
        for (int h = 1; h <= 3; ++h) {
            const double got[] = { fit->ax[h], fit->bx[h], fit->ay[h], fit->by[h] };
            for (int k = 0; k < 4; ++k) {
                const double want = e.coefficients[h - 1][k];
                // Coefficients numpy gives as rounding noise (below 1e-12) are compared as 0.
                if (h <= fit->harmonics)
                    EXPECT_NEAR(got[k], want, 1e-9 * std::max(1.0, std::abs(want)))
                        << e.name << " " << h << " " << k;
                else
                    EXPECT_EQ(got[k], 0) << e.name << " " << h;
            }
        }
    }
}

// Both bases give the least-squares polynomial at every degree: the power basis must not drift
// from it where its normal equations lose their digits (from degree 12 up).
TEST(StructureFitting, PolynomialsAreTheLeastSquaresOnesAtEveryDegree)
{
    // The resampled stroke is the common input of the fit and the reference. Its 256 points are
    // taken as evenly spread over -1..1, so j / 255 · 2 - 1 below has to match the parameter
    // referenceFit uses.
    const QList<QPointF> r = _structureResample(jitteredStroke(), 256);
    const double span = 400;
    for (const bool chebyshev : { false, true }) {
        for (int d = 2; d <= 20; ++d) {
            SCOPED_TRACE((chebyshev ? "chebyshev " : "power ") + std::to_string(d));
            for (const bool useX : { true, false }) {
                const std::vector<double> c = _structurePolynomialFit(r, d, useX, chebyshev);
                ASSERT_EQ(c.size(), size_t(d + 1));
                const std::vector<long double> want = referenceFit(r, d, useX);
                // Largest gap between the two curves over the samples. Coefficients cannot be
                // compared directly, since those of the power basis and the Chebyshev basis differ
                // for the same curve. The limit is 1e-9 · 400 = 4e-7.
                double worst = 0;
                for (int j = 0; j < r.size(); ++j) {
                    // The basis must be built with the same degree and the same flag as the
                    // coefficients, since c[k] belongs to phi[k].
                    const std::vector<double> phi = _structureBasis(d, chebyshev, j / 255.0 * 2 - 1);
                    double got = 0;
                    for (int k = 0; k <= d; ++k)
                        got += c[k] * phi[k];
                    worst = std::max(worst, double(std::abs(got - want[j])));
                }
                EXPECT_LE(worst, 1e-9 * span);
            }
        }
    }
}

TEST(StructureFitting, OrdersLimitsAndTexts)
{
    EXPECT_FALSE(structureFitTrajectory({ { 1, 1 } }, StructureFitMethod::taylor, 0.005));

    // Two points are enough, and a straight segment is already matched at degree 2, the lowest
    // degree these tests expect from a polynomial fit.
    const auto segment = structureFitTrajectory({ { 0, 0 }, { 100, 50 } }, StructureFitMethod::taylor, 0.005);
    ASSERT_TRUE(segment);
    EXPECT_EQ(segment->degree, 2);
    EXPECT_LT(segment->rate, 1e-9);

    // Coincident points have no extent to fit, so the input comes back as it is: 3 points instead
    // of the usual 256, with degree 0 and no error.
    const QList<QPointF> same(3, QPointF(2, 3));
    const auto still = structureFitTrajectory(same, StructureFitMethod::polynomial, 0.005);
    ASSERT_TRUE(still);
    EXPECT_EQ(still->points, same);
    EXPECT_TRUE(still->withinTolerance);
    EXPECT_EQ(still->degree, 0);
    EXPECT_EQ(still->maxError, 0);

    // The tolerance is clamped before use, and its text shows the clamped value: 0 becomes 0.01 %
    // and 5, meaning 500 %, becomes 100 %.
    const QList<QPointF> circle = preset(StructureShapeKind::circle, {}, 120);
    const struct {
        double tolerance;
        const char* text;
    } tolerances[] = { { 0, "0.01%" }, { 5, "100.00%" }, { 0.005, "0.50%" } };
    for (const auto& t : tolerances)
        EXPECT_EQ(
            structureFitTrajectory(circle, StructureFitMethod::taylor, t.tolerance)->toleranceText(), t.text);

    // Degree 6 leaves the circle at about 0.75 %.
    const auto six = structureFitTrajectory(circle, StructureFitMethod::polynomial, 0.0076);
    // The tolerance 0.0076 lies just above the rate of degree 6, so the search stops there. The
    // same circle under 0.005 goes on to degree 7 in the table test.
    EXPECT_EQ(six->degree, 6);
    EXPECT_NEAR(six->rate, 0.0075, 0.0005);

    // Filled by hand, since the texts depend on the fields alone. The rate is a fraction:
    // 0.0045678 is 0.45678 %, rounded to three decimals. The formula reads the degree for the
    // polynomial methods and the harmonics for Fourier.
    StructureFitResult r;
    r.rate = 0.0045678;
    EXPECT_EQ(r.rateText(), "0.457%");
    r.method = StructureFitMethod::taylor;
    r.degree = 7;
    EXPECT_EQ(r.formula(), QStringLiteral("x(t), y(t) 的 7 阶泰勒多项式"));
    r.method = StructureFitMethod::polynomial;
    EXPECT_EQ(r.formula(), QStringLiteral("7 阶切比雪夫多项式"));
    r.method = StructureFitMethod::fourier;
    r.harmonics = 3;
    EXPECT_EQ(r.formula(), QStringLiteral("x(t)=a0+Σ[aₙcos(2πnt)+bₙsin(2πnt)]，N=3"));

    // The expansion needs 8 points; its harmonics stop at half the samples.
    QList<QPointF> seven;
    for (int i = 0; i < 7; ++i)
        seven.append({ double(i), double(i * i) });
    EXPECT_FALSE(structureFourierFit(seven, 256));
    seven.append({ 9, -3 });
    // With 16 samples and a target of 0 the count stops at 16 / 2 = 8, although 256 were allowed.
    // The coefficient arrays then have 9 entries, indices 0 to 8.
    const auto eight = structureFourierFit(seven, 256, 16, 0);
    ASSERT_TRUE(eight);
    EXPECT_EQ(eight->harmonics, 8);
    EXPECT_EQ(eight->ax.size(), 9);

    const QList<QPointF> stroke
        = { { 0, 0 }, { 50, 0 }, { 100, 0 }, { 150, 0 }, { 200, 0 }, { 250, 0 }, { 300, 0 }, { 350, 0 } };
    // Harmonics stop at half the samples; an open stroke that never meets its target runs to there.
    const auto open = structureFourierFit(stroke, 256, 256, 0);
    EXPECT_EQ(open->harmonics, 128);
    EXPECT_FALSE(open->withinTarget);
    // Here the allowance of 1000 is above half of the 512 samples, so 256 wins and the arrays have
    // 257 entries.
    const auto wide = structureFourierFit(stroke, 1000, 512, 0);
    EXPECT_EQ(wide->harmonics, 256);
    EXPECT_EQ(wide->ax.size(), 257);
    EXPECT_GT(structureFourierFit(stroke, 256)->harmonics, 8) << "the jump back needs many harmonics";

    const auto first = structureFourierFit(circle, 256);
    EXPECT_EQ(first->harmonics, 1);
    // The arrays are sized by the cap, not by the harmonics kept: one harmonic is used, yet
    // indices up to 256 exist and hold 0. Code reading them must go by the harmonics field, not by
    // the size.
    ASSERT_EQ(first->ax.size(), 257);
    for (int n = 2; n <= 256; ++n)
        EXPECT_EQ(first->ax[n], 0);
    EXPECT_EQ(first->formula(), QStringLiteral("x(t)=a0+Σ[aₙcos(2πnt)+bₙsin(2πnt)]，N=1"));
}
