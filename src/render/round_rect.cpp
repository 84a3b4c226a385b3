#include "render/round_rect.h"

#include "render/solid_blend.h"

#include <QColor>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <span>
#include <vector>

namespace kvq {

namespace {

// Rows across a corner are summed from this many slices, each cut at its middle.
constexpr int slices = 16;

// The share of the columns x .. x + 1 between `left` and `right`.
double overlap(int x, double left, double right)
{
    return std::clamp(std::min(x + 1.0, right) - std::max(double(x), left), 0.0, 1.0);
}

// The shares of the pixels of a row a shape covers: pixels from `from` to `to`, those from
// `middleFrom` to `middleTo` each by `middle`, the others by shares kept apart.
struct RowCover {
    int from = 0;
    int to = 0;
    int middleFrom = 0;
    int middleTo = 0;
    double middle = 0;

    // Whether the pixel's share is `middle` or none, and the end of the pixels alike from it.
    bool plainAt(int x) const { return x < from || x >= to || (x >= middleFrom && x < middleTo); }
    int plainEnd(int x) const
    {
        return x < from ? from : x >= to ? std::numeric_limits<int>::max() : middleTo;
    }
    double at(int x, const double* edge) const
    {
        return x < from || x >= to ? 0 : x >= middleFrom && x < middleTo ? middle : edge[x];
    }
};

// The share of each pixel of a row a rounded rectangle covers.
class ShapeRows {
public:
    // `bounds`: the pixels that are asked about; the parts of the shape far beyond them are moved
    // to their edge, which changes nothing within.
    ShapeRows(const RoundRect& shape, const QRect& bounds)
    {
        const QRectF r = shape.rect.normalized();
        _rx = std::clamp(shape.rx, 0.0, r.width() / 2);
        _ry = std::clamp(shape.ry, 0.0, r.height() / 2);
        // Corners wider than this come only of numbers far beyond any drawing: drawn square.
        constexpr double widest = 1e7;
        if (_rx > widest || _ry > widest)
            _rx = _ry = 0;
        const double padX = _rx + 4;
        const double padY = _ry + 4;
        _left = solid::onGrid(std::max(r.left(), bounds.left() - padX));
        _right = solid::onGrid(std::min(r.right(), bounds.right() + 1 + padX));
        _top = solid::onGrid(std::max(r.top(), bounds.top() - padY));
        _bottom = solid::onGrid(std::min(r.bottom(), bounds.bottom() + 1 + padY));
    }

    // The pixels it may reach.
    QRect pixels() const
    {
        if (!(_right > _left && _bottom > _top))
            return {};
        return QRect(QPoint(int(std::floor(_left)), int(std::floor(_top))),
            QPoint(int(std::ceil(_right)) - 1, int(std::ceil(_bottom)) - 1));
    }

    // The shares of the pixels of row `y`: those about the edges written into `edge` (whose first
    // is column `x0`), those between them all the same.
    RowCover row(int y, std::span<double> edge, int x0) const
    {
        RowCover out;
        const double top = std::max(double(y), _top);
        const double bottom = std::min(y + 1.0, _bottom);
        if (!(bottom > top))
            return out;
        const int end = x0 + int(edge.size());
        const auto clamped = [&](double x) { return std::clamp(int(x), x0, end); };
        const bool corner = _rx > 0 && _ry > 0 && (top < _top + _ry || bottom > _bottom - _ry);
        // Each slice's edges, where the corners' ellipses cut it; one slice, a row of straight edges.
        const int count = corner ? slices : 1;
        const double step = (bottom - top) / count;
        std::array<double, slices> lefts {};
        std::array<double, slices> rights {};
        for (int k = 0; k < count; ++k) {
            const double at = top + (k + 0.5) * step;
            double u = 0;
            if (corner && at < _top + _ry)
                u = (_top + _ry - at) / _ry;
            else if (corner && at > _bottom - _ry)
                u = (at - (_bottom - _ry)) / _ry;
            const double inset = u > 0 ? _rx * (1 - std::sqrt(std::max(0.0, 1 - u * u))) : 0;
            lefts[size_t(k)] = _left + inset;
            rights[size_t(k)] = _right - inset;
        }
        const auto [minLeft, maxLeft] = std::minmax_element(lefts.begin(), lefts.begin() + count);
        const auto [minRight, maxRight] = std::minmax_element(rights.begin(), rights.begin() + count);
        out.from = clamped(std::floor(*minLeft));
        out.to = clamped(std::ceil(*maxRight));
        // Between the edges of every slice a pixel is covered across.
        out.middleFrom = clamped(std::ceil(*maxLeft));
        out.middleTo = clamped(std::floor(*minRight));
        out.middle = bottom - top;
        if (out.middleFrom >= out.middleTo)
            out.middleFrom = out.middleTo = out.to;
        const auto sliced = [&](int from, int to) {
            for (int x = from; x < to; ++x) {
                double sum = 0;
                for (int k = 0; k < count; ++k)
                    sum += overlap(x, lefts[size_t(k)], rights[size_t(k)]);
                edge[size_t(x - x0)] = sum * step;
            }
        };
        sliced(out.from, out.middleFrom);
        sliced(std::max(out.middleTo, out.middleFrom), out.to);
        return out;
    }

private:
    double _left = 0;
    double _top = 0;
    double _right = 0;
    double _bottom = 0;
    double _rx = 0;
    double _ry = 0;
};

bool finite(const RoundRect& r)
{
    return std::isfinite(r.rect.x()) && std::isfinite(r.rect.y()) && std::isfinite(r.rect.width())
        && std::isfinite(r.rect.height()) && std::isfinite(r.rx) && std::isfinite(r.ry);
}

// The rectangle in device pixels, grown by `grow` of the painter's units on every side (shrunk
// where negative), its corners with it; nothing where it has no area left.
std::optional<RoundRect> onDevice(const QTransform& t, const QRectF& rect, double radius, double grow)
{
    const double sx = std::abs(t.m11());
    const double sy = std::abs(t.m22());
    const double rx = std::min(radius, rect.width() / 2);
    const double ry = std::min(radius, rect.height() / 2);
    const QRectF r = QRectF(t.map(rect.topLeft()), t.map(rect.bottomRight()))
                         .normalized()
                         .adjusted(-grow * sx, -grow * sy, grow * sx, grow * sy);
    if (!(r.width() > 0 && r.height() > 0))
        return std::nullopt;
    // Without corners both ways the outline is a plain rectangle.
    const bool round = rx > 0 && ry > 0;
    return RoundRect { r, round ? std::max(0.0, (rx + grow) * sx) : 0,
        round ? std::max(0.0, (ry + grow) * sy) : 0 };
}

bool hasArea(const QRectF& rect)
{
    return rect.width() > 0 && rect.height() > 0;
}

} // namespace

bool blendRoundRect(QImage& image, const RoundRect& shape, const std::optional<RoundRect>& hole,
    QRgb premultiplied, const QRegion& within, int strength)
{
    if (image.format() != QImage::Format_ARGB32_Premultiplied && image.format() != QImage::Format_RGB32)
        return false;
    if (!finite(shape) || (hole && !finite(*hole)))
        return true;
    const QRect bounds = within.boundingRect() & image.rect();
    if (bounds.isEmpty())
        return true;
    const ShapeRows outer(shape, bounds);
    const std::optional<ShapeRows> inner
        = hole ? std::optional<ShapeRows>(ShapeRows(*hole, bounds)) : std::nullopt;
    const QRegion pixels = within & (outer.pixels() & bounds);
    if (pixels.isEmpty())
        return true;
    const QRect box = pixels.boundingRect();
    thread_local std::vector<double> edges;
    edges.resize(size_t(box.width()) * 2);
    const std::span<double> outerEdge(edges.data(), size_t(box.width()));
    const std::span<double> innerEdge(edges.data() + box.width(), size_t(box.width()));
    // Indexed by column.
    const double* const outerAt = outerEdge.data() - box.left();
    const double* const innerAt = innerEdge.data() - box.left();
    const auto coverageOf = [&](double share) {
        const int c = solid::coverageOf(share);
        return strength < 256 ? c * strength >> 8 : c;
    };
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    solid::forRows(pixels, [&](int y, auto band, auto next) {
        const RowCover out = outer.row(y, outerEdge, box.left());
        if (out.from >= out.to)
            return;
        const RowCover in = inner ? inner->row(y, innerEdge, box.left()) : RowCover {};
        auto* row = reinterpret_cast<quint32*>(bits + stride * y);
        for (auto r = band; r != next; ++r) {
            for (int x = std::max(r->left(), out.from), last = std::min(r->right(), out.to - 1); x <= last;) {
                const double share = out.at(x, outerAt) - in.at(x, innerAt);
                // A run of pixels alike blends as one colour.
                const int end = out.plainAt(x) && in.plainAt(x)
                    ? std::min({ out.plainEnd(x), in.plainEnd(x), last + 1 })
                    : x + 1;
                if (const int coverage = coverageOf(share); coverage > 0)
                    solid::blendRun(row + x, end - x,
                        coverage == 255 ? premultiplied : solid::byteMul(premultiplied, quint32(coverage)));
                x = end;
            }
        }
    });
    return true;
}

std::optional<QRegion> coverablePixels(const QPainter& p)
{
    if (!p.isActive() || !p.testRenderHint(QPainter::Antialiasing) || !p.paintEngine()
        || p.paintEngine()->type() != QPaintEngine::Raster || !p.device()
        || p.device()->devType() != QInternal::Image || p.opacity() != 1
        || p.compositionMode() != QPainter::CompositionMode_SourceOver
        || p.deviceTransform().type() > QTransform::TxScale)
        return std::nullopt;
    const auto& image = *static_cast<const QImage*>(p.device());
    if (image.format() != QImage::Format_ARGB32_Premultiplied && image.format() != QImage::Format_RGB32)
        return std::nullopt;
    QRegion pixels(image.rect());
    if (p.hasClipping()) {
        // The clip as the painter tells it is in its own coordinates.
        if (p.clipRegion().rectCount() != 1)
            return std::nullopt;
        const QRectF clip = p.deviceTransform().mapRect(p.clipBoundingRect());
        const std::array<double, 4> edges { clip.left(), clip.top(), clip.right(), clip.bottom() };
        if (std::ranges::any_of(edges, [](double e) { return !(std::abs(e - std::round(e)) < 1e-6); }))
            return std::nullopt;
        pixels &= QRect(QPoint(qRound(clip.left()), qRound(clip.top())),
            QPoint(qRound(clip.right()) - 1, qRound(clip.bottom()) - 1));
    }
    return pixels;
}

bool fillRoundRectByCoverage(
    QPainter& painter, const QRegion& pixels, const QRectF& rect, double radius, const QColor& color)
{
    if (!hasArea(rect))
        return false;
    const std::optional<RoundRect> shape = onDevice(painter.deviceTransform(), rect, radius, 0);
    if (shape)
        blendRoundRect(*static_cast<QImage*>(painter.device()), *shape, std::nullopt,
            solid::premultipliedOf(color), pixels);
    return true;
}

bool strokeRoundRectByCoverage(QPainter& painter, const QRegion& pixels, const QRectF& rect, double radius,
    const QColor& color, double width)
{
    if (!hasArea(rect))
        return false;
    const QTransform t = painter.deviceTransform();
    // Qt draws a line no wider than a device pixel a pixel wide, its coverage cut by its width.
    const double scale = std::sqrt(std::abs(t.m11() * t.m22()));
    const bool thin = width * scale <= 1;
    const double half = thin ? 0.5 / scale : width / 2;
    const std::optional<RoundRect> outer = onDevice(t, rect, radius, half);
    if (outer)
        blendRoundRect(*static_cast<QImage*>(painter.device()), *outer, onDevice(t, rect, radius, -half),
            solid::premultipliedOf(color), pixels, thin ? std::clamp(int(256 * width * scale), 0, 256) : 256);
    return true;
}

} // namespace kvq
