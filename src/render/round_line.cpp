#include "render/round_line.h"

#include "render/solid_blend.h"

#include <QImage>
#include <QRegion>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace kvq {

namespace {

// A pixel's corners lie this far from its centre.
constexpr double halfDiagonal = 0.7071067811865476;

using Span = std::pair<double, double>;

// Where on each row the points lie within some distance of a segment (from `a`, along `u` of
// length 1, `length` long): near either end or beside it. The pieces are convex and make one
// convex shape, so on a row they meet in one span.
class SegmentRows {
public:
    SegmentRows(QPointF a, QPointF u, double length)
        : _a(a)
        , _b(a + u * length)
        , _u(u)
        , _length(length)
        , _alongX(std::abs(u.x()) > 1e-12 ? 1 / u.x() : 0)
        , _acrossX(std::abs(u.y()) > 1e-12 ? -1 / u.y() : 0)
    {
    }

    // The x of the row `y` within `near` and within `far` (near <= far); none where first > second.
    std::pair<Span, Span> at(double y, double near, double far) const
    {
        constexpr double infinite = std::numeric_limits<double>::infinity();
        Span inner(infinite, -infinite);
        Span outer = inner;
        if (!(far > 0))
            return { inner, outer };
        const auto widen = [](Span& span, double lo, double hi) {
            span = Span(std::min(span.first, lo), std::max(span.second, hi));
        };
        for (const QPointF end : { _a, _b }) {
            const double dy = y - end.y();
            if (std::abs(dy) <= far) {
                const double half = std::sqrt(far * far - dy * dy);
                widen(outer, end.x() - half, end.x() + half);
                if (std::abs(dy) <= near) {
                    const double within = std::sqrt(near * near - dy * dy);
                    widen(inner, end.x() - within, end.x() + within);
                }
            }
        }
        // Beside it: 0 <= (x - a) . u <= length and |(x - a) . n| <= distance, n = (-u.y, u.x).
        const double dy = y - _a.y();
        double lo = -infinite;
        double hi = infinite;
        const auto cut = [](double scale, double offset, double from, double to, double& lo, double& hi) {
            if (scale == 0) {
                if (!(from <= offset && offset <= to))
                    hi = -infinite;
                return;
            }
            const double x1 = (from - offset) * scale;
            const double x2 = (to - offset) * scale;
            lo = std::max(lo, std::min(x1, x2));
            hi = std::min(hi, std::max(x1, x2));
        };
        cut(_alongX, dy * _u.y(), 0, _length, lo, hi);
        if (lo > hi)
            return { inner, outer };
        for (auto [span, distance] : { std::pair(&outer, far), std::pair(&inner, near) }) {
            double from = lo;
            double to = hi;
            if (distance > 0)
                cut(_acrossX, dy * _u.x(), -distance, distance, from, to);
            if (distance > 0 && from <= to)
                widen(*span, _a.x() + from, _a.x() + to);
        }
        return { inner, outer };
    }

private:
    QPointF _a;
    QPointF _b;
    QPointF _u;
    double _length;
    double _alongX;
    double _acrossX;
};

// The share of a pixel's area, centred on the origin, on the side v . n <= t of a line (n of
// length 1): the square's extent along n is a trapezoid of widths |nx| and |ny|.
class HalfPlaneArea {
public:
    explicit HalfPlaneArea(QPointF n)
    {
        double wide = std::abs(n.x());
        double narrow = std::abs(n.y());
        if (narrow > wide)
            std::swap(wide, narrow);
        _outer = (wide + narrow) / 2;
        _inner = (wide - narrow) / 2;
        _slope = wide > 0 ? 1 / wide : 0;
        _corner = narrow > 1e-9 ? 1 / (2 * wide * narrow) : 0;
    }

    // Linear while the line crosses the square's two far sides, quadratic across a corner.
    double operator()(double t) const
    {
        if (t >= _outer)
            return 1;
        if (t <= -_outer)
            return 0;
        if (t > _inner)
            return 1 - (_outer - t) * (_outer - t) * _corner;
        if (t < -_inner)
            return (_outer + t) * (_outer + t) * _corner;
        return 0.5 + t * _slope;
    }

private:
    double _outer = 0.5;
    double _inner = 0.5;
    double _slope = 1;
    double _corner = 0;
};

// About an end of the line, `from` the end to the pixel's centre: within the tangent of the cap.
int capCoverage(QPointF from, double radius)
{
    const double distance = std::hypot(from.x(), from.y());
    const double share
        = distance > 1e-9 ? HalfPlaneArea(from / distance)(radius - distance) : std::min(1.0, radius * 2);
    return int(share * 255 + 0.5);
}

} // namespace

bool blendRoundLine(
    QImage& image, QPointF a, QPointF b, double radius, QRgb premultiplied, const QRegion& within)
{
    if (image.format() != QImage::Format_ARGB32_Premultiplied && image.format() != QImage::Format_RGB32)
        return false;
    if (!(radius > 0) || !std::isfinite(a.x()) || !std::isfinite(a.y()) || !std::isfinite(b.x())
        || !std::isfinite(b.y()) || !std::isfinite(radius))
        return true;
    const double reach = radius + halfDiagonal;
    const QRectF around = QRectF(a, b).normalized().adjusted(-reach - 1, -reach - 1, reach + 1, reach + 1)
        & QRectF(image.rect());
    if (around.isEmpty())
        return true;
    const QRegion pixels = within & (around.toAlignedRect() & image.rect());
    if (pixels.isEmpty())
        return true;
    const QPointF d = b - a;
    const double length = std::hypot(d.x(), d.y());
    const QPointF u = length > 1e-9 ? d / length : QPointF(1, 0);
    const QPointF n(-u.y(), u.x());
    const HalfPlaneArea across(n);
    const double inside = radius - halfDiagonal;
    const SegmentRows rows(a, u, length);
    // Which pixels of the row have their centres within the span.
    const auto columns = [](const Span& span) {
        // Rounded up and down through the truncation to an integer, which is cheap.
        const double lo = std::clamp(span.first - 0.5, -2e7, 2e7);
        const double hi = std::clamp(span.second - 0.5, -2e7, 2e7);
        const int first = int(lo);
        const int last = int(hi);
        return std::pair(first + int(double(first) < lo), last - int(double(last) > hi));
    };
    // A picture a painter draws on holds its pixels alone, so this takes no copy of them there.
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    solid::forRows(pixels, [&](int y, auto band, auto next) {
        const double cy = y + 0.5;
        const auto [solid, any] = rows.at(cy, inside, reach);
        const auto [first, last] = columns(any);
        if (first > last)
            return;
        const auto [solidFirst, solidLast] = columns(solid);
        auto* row = reinterpret_cast<quint32*>(bits + stride * y);
        // Along and across the line from `a`, at the pixel's centre: (x - a.x) u + rowAlong.
        const double rowAlong = (cy - a.y()) * u.y();
        const double rowAcross = (cy - a.y()) * n.y();
        const auto edge = [&](int x) {
            const double dx = x + 0.5 - a.x();
            const double t = dx * u.x() + rowAlong;
            int coverage = 0;
            if (t > 0 && t < length) {
                // Beside the segment: between its two edges.
                const double s = dx * n.x() + rowAcross;
                const double share
                    = across(radius - s) - (s < halfDiagonal - radius ? across(-radius - s) : 0);
                coverage = int(share * 255 + 0.5);
            } else {
                coverage = capCoverage(QPointF(x + 0.5, cy) - (t <= 0 ? a : b), radius);
            }
            solid::blendPixel(row[x], premultiplied, coverage);
        };
        for (auto r = band; r != next; ++r) {
            const int from = std::max(first, r->left());
            const int to = std::min(last, r->right());
            const int runFrom = std::max(solidFirst, from);
            const int runTo = std::min(solidLast, to);
            if (runFrom > runTo) {
                for (int x = from; x <= to; ++x)
                    edge(x);
                continue;
            }
            for (int x = from; x < runFrom; ++x)
                edge(x);
            solid::blendRun(row + runFrom, runTo - runFrom + 1, premultiplied);
            for (int x = runTo + 1; x <= to; ++x)
                edge(x);
        }
    });
    return true;
}

} // namespace kvq
