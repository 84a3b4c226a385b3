#include "render/round_line.h"

#include "render/solid_blend.h"

#include <QImage>
#include <QPainterPath>
#include <QRegion>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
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

// A line one pixel wide walked as Qt's raster engine walks an anti-aliased cosmetic pen: a step a
// pixel along the line's longer axis, its position across kept in 16.16 fixed point, its ends in
// 64ths of a pixel, and at each step the two pixels across it shared by the position's fraction.
class HairlineWalk {
public:
    HairlineWalk(QImage& image, QRgb premultiplied, const QRect& clip)
        : _bits(reinterpret_cast<quint32*>(image.bits()))
        , _stride(image.bytesPerLine() / 4)
        , _clip(clip & image.rect())
        // Qt cuts a line to the device, a pixel beyond its edges and two beyond its far ones, the
        // same whatever the clip.
        , _xMin(-1)
        , _xMax(image.width() + 1)
        , _yMin(-1)
        , _yMax(image.height() + 1)
        , _shades(shadesOf(premultiplied))
    {
    }

    void line(double x1, double y1, double x2, double y2, bool capBegin, bool capEnd)
    {
        if (cut(x1, y1, x2, y2) || !std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2)
            || !std::isfinite(y2))
            return;
        int fx1 = int(x1 * 64);
        int fy1 = int(y1 * 64);
        int fx2 = int(x2 * 64);
        int fy2 = int(y2 * 64);
        const int dx = fx2 - fx1;
        const int dy = fy2 - fy1;
        const bool steep = std::abs(dx) < std::abs(dy);
        if (!steep && dx == 0)
            return;
        const qint64 step = steep ? qint64(dx) * 65536 / dy : qint64(dy) * 65536 / dx;
        // Walked from the end that lies first on the longer axis.
        if (steep ? fy1 > fy2 : fx1 > fx2) {
            std::swap(fx1, fx2);
            std::swap(fy1, fy2);
            std::swap(capBegin, capEnd);
        }
        if (steep)
            walk<true>(fy1, fx1, fy2, step, capBegin, capEnd);
        else
            walk<false>(fx1, fy1, fx2, step, capBegin, capEnd);
    }

private:
    using Shades = std::array<quint32, 256>;

    // The colour at each coverage; kept for the colour last asked for, as the routes of a picture
    // are drawn in a few colours, piece after piece.
    static const Shades& shadesOf(QRgb premultiplied)
    {
        thread_local Shades shades {};
        thread_local std::optional<QRgb> of;
        if (of != premultiplied) {
            for (quint32 c = 0; c < 256; ++c)
                shades[c] = solid::byteMul(premultiplied, c);
            of = premultiplied;
        }
        return shades;
    }

    // Cuts the line to the device's bounds as Qt does, across the columns and then the rows, in
    // its order of operations; true: nothing of it is left.
    bool cut(double& x1, double& y1, double& x2, double& y2) const
    {
        return cutAlong(x1, y1, x2, y2, _xMin, _xMax) || cutAlong(y1, x1, y2, x2, _yMin, _yMax);
    }

    // Cuts the line's ends to `low` .. `high` on one axis (`a`), moving them along it on the other.
    static bool cutAlong(double& a1, double& b1, double& a2, double& b2, double low, double high)
    {
        const auto onto = [&](double& a, double& b, double bound) {
            b += (b2 - b1) / (a2 - a1) * (bound - a);
            a = bound;
        };
        if (a1 < low) {
            if (a2 <= low)
                return true;
            onto(a1, b1, low);
        } else if (a1 > high) {
            if (a2 >= high)
                return true;
            onto(a1, b1, high);
        }
        if (a2 < low)
            onto(a2, b2, low);
        else if (a2 > high)
            onto(a2, b2, high);
        return false;
    }

    void blend(quint32* pixel, int coverage) const { solid::blendOver(*pixel, _shades[coverage]); }

    // The pixel at `along` on the longer axis and `across` on the other.
    template <bool Steep> void plot(int along, int across, int coverage) const
    {
        const int x = Steep ? across : along;
        const int y = Steep ? along : across;
        if (x >= _clip.left() && x <= _clip.right() && y >= _clip.top() && y <= _clip.bottom())
            blend(_bits + qsizetype(y) * _stride + x, coverage);
    }

    // The two pixels across the line at a step, shared by the position's fraction, covered along
    // by `share` 64ths of a pixel.
    template <bool Steep> void plotStep(int pixel, qint64 at, int share) const
    {
        const int fraction = quint8(at >> 8);
        plot<Steep>(pixel, int(at >> 16), (255 - fraction) * share >> 6);
        plot<Steep>(pixel, int(at >> 16) + 1, fraction * share >> 6);
    }

    // From `from` to `to` along the longer axis (64ths), starting `across` (64ths) on the other,
    // moving `step` (16.16) across for each pixel along.
    template <bool Steep>
    void walk(int from, int across, int to, qint64 step, bool capBegin, bool capEnd) const
    {
        qint64 at = qint64(across - 32) * 1024;
        at -= (qint64((from & 63) - 32) * step) >> 6;
        // A cap reaches half a pixel beyond the end.
        if (capBegin) {
            from -= 32;
            at -= step >> 1;
        }
        if (capEnd)
            to += 32;
        int pixel = from >> 6;
        const int last = to >> 6;
        const int firstShare = pixel == last ? to - from : 64 - (from & 63);
        const int lastShare = pixel == last ? 0 : to & 63;
        plotStep<Steep>(pixel, at, firstShare);
        at += step;
        ++pixel;
        const int count = std::max(0, last - pixel);
        const auto [skipped, near] = stepsNearClip<Steep>(pixel, at, step, count);
        middle<Steep>(pixel + skipped, at + skipped * step, step, near);
        pixel += count;
        at += count * step;
        if (lastShare)
            plotStep<Steep>(pixel, at, lastShare);
    }

    // Of `count` steps from `pixel` and `at` on, those that can reach the clip: how many come
    // before them, and how many they are. A step moves `at` by exactly `step`, so the steps left
    // out change nothing of those drawn.
    template <bool Steep>
    std::pair<qint64, qint64> stepsNearClip(int pixel, qint64 at, qint64 step, int count) const
    {
        const QRect& c = _clip;
        const int alongLow = Steep ? c.top() : c.left();
        const int alongHigh = Steep ? c.bottom() : c.right();
        qint64 from = std::max(0, alongLow - pixel);
        qint64 to = std::min<qint64>(count, qint64(alongHigh) + 1 - pixel);
        // A step blends the pixels at `at >> 16` and the one after.
        const qint64 low = qint64((Steep ? c.left() : c.top()) - 1) << 16;
        const qint64 high = qint64((Steep ? c.right() : c.bottom()) + 1) << 16;
        // The first step at which a sequence rising by `rise` reaches `bound`.
        const auto reaching = [](qint64 start, qint64 rise, qint64 bound) {
            return start >= bound ? 0 : (bound - start + rise - 1) / rise;
        };
        if (step > 0) {
            from = std::max(from, reaching(at, step, low));
            to = std::min(to, reaching(at, step, high));
        } else if (step < 0) {
            from = std::max(from, reaching(-at, -step, 1 - high));
            to = std::min(to, reaching(-at, -step, 1 - low));
        } else if (at < low || at >= high) {
            to = 0;
        }
        return to > from ? std::pair(from, to - from) : std::pair(qint64(0), qint64(0));
    }

    // `count` steps from `pixel` and `at` on, each blending the two pixels across the line.
    template <bool Steep> void middle(qint64 pixel, qint64 at, qint64 step, qint64 count) const
    {
        if (count <= 0)
            return;
        const qint64 last = pixel + count;
        // Where every step lies within the clip, the pixels are blended without asking.
        const qint64 end = at + (count - 1) * step;
        const qint64 low = std::min(at, end) >> 16;
        const qint64 high = (std::max(at, end) >> 16) + 1;
        const QRect& c = _clip;
        const bool inside = Steep
            ? low >= c.left() && high <= c.right() && pixel >= c.top() && last - 1 <= c.bottom()
            : low >= c.top() && high <= c.bottom() && pixel >= c.left() && last - 1 <= c.right();
        if (inside) {
            const qsizetype acrossStep = Steep ? 1 : _stride;
            const qsizetype alongStep = Steep ? _stride : 1;
            for (; pixel < last; ++pixel, at += step) {
                const int fraction = quint8(at >> 8);
                quint32* const p = _bits + pixel * alongStep + (at >> 16) * acrossStep;
                blend(p, 255 - fraction);
                blend(p + acrossStep, fraction);
            }
        } else {
            for (; pixel < last; ++pixel, at += step)
                plotStep<Steep>(int(pixel), at, 64);
        }
    }

    quint32* _bits;
    qsizetype _stride;
    QRect _clip;
    double _xMin;
    double _xMax;
    double _yMin;
    double _yMax;
    const Shades& _shades;
};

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

bool blendHairlines(
    QImage& image, const QPainterPath& path, QRgb premultiplied, const QRect& clip, bool capped)
{
    if (image.format() != QImage::Format_ARGB32_Premultiplied && image.format() != QImage::Format_RGB32)
        return false;
    const int count = path.elementCount();
    for (int i = 0; i < count; ++i)
        if (path.elementAt(i).isCurveTo())
            return false;
    HairlineWalk walk(image, premultiplied, clip);
    for (int start = 0; start < count;) {
        int end = start + 1;
        while (end < count && !path.elementAt(end).isMoveTo())
            ++end;
        // A subpath that ends where it began is closed and has no ends to cap; its points are
        // compared exactly, as Qt compares them.
        const QPainterPath::Element& first = path.elementAt(start);
        const QPainterPath::Element& final = path.elementAt(end - 1);
        const bool open = first.x != final.x || first.y != final.y;
        QPointF from(first);
        for (int i = start + 1; i < end; ++i) {
            const QPointF to = path.elementAt(i);
            walk.line(from.x(), from.y(), to.x(), to.y(), capped && open && i == start + 1,
                capped && open && i == end - 1);
            from = to;
        }
        start = end;
    }
    return true;
}

} // namespace kvq
