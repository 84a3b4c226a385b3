#include "modules/architecture/domain/arch_symbol_recognizer.h"

#include "model/path_measure.h"

#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace kvq {

namespace {

using Points = QList<QPointF>;

// n points evenly spaced by arc length, both ends included.
Points resample(const Points& points, qsizetype n)
{
    if (points.size() < 2)
        return points;
    std::vector<double> along { 0 };
    for (qsizetype i = 1; i < points.size(); ++i)
        along.push_back(
            along.back() + std::hypot(points[i].x() - points[i - 1].x(), points[i].y() - points[i - 1].y()));
    const double length = along.back();
    if (length < 1e-6)
        return { points.first() };
    Points out;
    out.reserve(n);
    const qsizetype lastSegment = points.size() - 2;
    qsizetype j = 0;
    for (qsizetype k = 0; k < n; ++k) {
        const double target = n > 1 ? static_cast<double>(k) * length / static_cast<double>(n - 1) : 0;
        while (j < lastSegment && along[j + 1] < target)
            ++j;
        const double segment = along[j + 1] - along[j];
        const double t = segment > 1e-9 ? std::clamp((target - along[j]) / segment, 0.0, 1.0) : 0;
        out.append(points[j] + (points[j + 1] - points[j]) * t);
    }
    return out;
}

// About 128 points along the symbol's drawn outline in its 100 x 100 box, spread over the contours
// by their length; text adds nothing.
Points sampleSymbol(const LibSymbol& symbol)
{
    const QList<PathMeasure> contours
        = PathMeasure::contours(buildSymbolPath(symbol, QRectF(0, 0, 100, 100)));
    double total = 0;
    for (const PathMeasure& c : contours)
        total += c.length();
    Points out;
    if (total < 1e-6)
        return out;
    for (const PathMeasure& c : contours) {
        const double length = c.length();
        if (!(length > 0))
            continue; // a contour without length has no position along it
        const int count = std::max(static_cast<int>(std::round(length * 128 / total)), 2);
        for (int k = 0; k <= count; ++k)
            out.append(c.pointAt(k * length / count));
    }
    return out;
}

// A point set centred on its box and divided by the box's larger side.
struct Normalised {
    std::vector<double> x;
    std::vector<double> y;
    double scale = 0;

    static Normalised of(const Points& points)
    {
        Normalised n;
        if (points.isEmpty())
            return n;
        const QRectF box = boundingBox(points);
        const double size = std::max(box.width(), box.height());
        const double cx = box.center().x();
        const double cy = box.center().y();
        const bool usable = size >= 1e-6;
        n.scale = usable ? size : 0;
        for (const QPointF& p : points) {
            n.x.push_back(usable ? (p.x() - cx) / size : 0);
            n.y.push_back(usable ? (p.y() - cy) / size : 0);
        }
        return n;
    }

    Normalised scaled(double factor) const
    {
        Normalised n = *this;
        for (double& v : n.x)
            v *= factor;
        for (double& v : n.y)
            v *= factor;
        return n;
    }
};

// The symmetric chamfer distance: the mean distance from each point of one set to the nearest of
// the other, both ways, halved. Both means come from one pass over the pairs.
double chamfer(const Normalised& a, const Normalised& b)
{
    const size_t na = a.x.size();
    const size_t nb = b.x.size();
    std::vector<double> nearestToA(na, std::numeric_limits<double>::infinity());
    std::vector<double> nearestToB(nb, std::numeric_limits<double>::infinity());
    for (size_t i = 0; i < na; ++i) {
        const double ax = a.x[i];
        const double ay = a.y[i];
        double best = nearestToA[i];
        for (size_t j = 0; j < nb; ++j) {
            const double dx = b.x[j] - ax;
            const double dy = b.y[j] - ay;
            const double d2 = dx * dx + dy * dy;
            best = std::min(best, d2);
            nearestToB[j] = std::min(nearestToB[j], d2);
        }
        nearestToA[i] = best;
    }
    const auto meanRoot = [](const std::vector<double>& squares) {
        double sum = 0;
        for (double s : squares)
            sum += std::sqrt(s);
        return sum / static_cast<double>(squares.size());
    };
    return (meanRoot(nearestToA) + meanRoot(nearestToB)) / 2;
}

} // namespace

// Whether the strokes are close enough to be parts of one drawing: every stroke lies no farther
// from the box of all the others than the larger of the two boxes is long.
bool archStrokesTogether(const QList<QList<QPointF>>& strokes)
{
    const auto boxOf = [](const Points& p) { return QPolygonF(p).boundingRect(); };
    const auto longSide = [](const QRectF& r) { return std::max(r.width(), r.height()); };
    for (qsizetype i = 0; i < strokes.size(); ++i) {
        const QRectF own = boxOf(strokes[i]);
        std::optional<QRectF> box;
        for (qsizetype j = 0; j < strokes.size(); ++j)
            if (j != i)
                box = box ? box->united(boxOf(strokes[j])) : boxOf(strokes[j]);
        if (!box)
            continue;
        const QRectF& others = *box;
        const double dx = std::max({ 0.0, others.left() - own.right(), own.left() - others.right() });
        const double dy = std::max({ 0.0, others.top() - own.bottom(), own.top() - others.bottom() });
        if (std::hypot(dx, dy) > std::max(longSide(own), longSide(others)))
            return false;
    }
    return true;
}

std::optional<ArchSymbolMatch> recognizeArchSymbol(
    const QList<QList<QPointF>>& strokes, const QList<LibSymbol>& candidates)
{
    QList<Points> kept;
    QList<double> lengths;
    double total = 0;
    for (const Points& stroke : strokes) {
        const double length = polylineLength(stroke);
        if (stroke.size() < 2 || length < 1e-6)
            continue;
        kept.append(stroke);
        lengths.append(length);
        total += length;
    }
    if (kept.isEmpty() || total < 1e-6 || candidates.isEmpty() || !archStrokesTogether(kept))
        return std::nullopt;
    Points ink;
    for (qsizetype i = 0; i < kept.size(); ++i)
        ink += resample(kept[i], std::max<qsizetype>(std::llround(lengths[i] * 96 / total), 4));
    if (ink.size() < 4)
        return std::nullopt;
    const Normalised normalised = Normalised::of(ink);
    if (normalised.scale < 1e-6)
        return std::nullopt;
    // The ink may fill more or less of its box than the symbol fills its own.
    QList<Normalised> sizes;
    for (double factor : { 0.7, 0.85, 1.0, 1.2, 1.45 })
        sizes.append(normalised.scaled(factor));

    const LibSymbol* best = nullptr;
    double bestScore = std::numeric_limits<double>::infinity();
    double runnerUp = std::numeric_limits<double>::infinity();
    for (const LibSymbol& candidate : candidates) {
        const Points samples = sampleSymbol(candidate);
        if (samples.size() < 4)
            continue;
        const Normalised symbol = Normalised::of(samples);
        if (symbol.scale < 1e-6)
            continue;
        double score = std::numeric_limits<double>::infinity();
        for (const Normalised& size : sizes)
            score = std::min(score, chamfer(size, symbol));
        if (!best || score < bestScore) {
            if (best)
                runnerUp = bestScore;
            best = &candidate;
            bestScore = score;
        } else if (score < runnerUp) {
            runnerUp = score;
        }
    }
    if (!best || bestScore > 0.06 || (std::isfinite(runnerUp) && runnerUp - bestScore < 0.008))
        return std::nullopt;
    return ArchSymbolMatch { *best, bestScore };
}

} // namespace kvq
