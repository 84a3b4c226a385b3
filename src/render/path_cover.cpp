#include "render/path_cover.h"

#include "render/paint_kit.h"
#include "render/solid_blend.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace kvq {

namespace {

// How far the straight pieces of a curve may lie from it, in device pixels.
constexpr double tolerance = 0.1;
// More pieces than this for one curve, or a coordinate beyond this, come only of numbers far
// beyond any device: left to the raster engine.
constexpr int mostPieces = 4096;
constexpr double farthest = 1e7;

// A piece of the outline that is not level, from its upper end down.
struct Edge {
    double top = 0;
    double bottom = 0;
    double x = 0; // at the top
    double slope = 0; // across per row down
    int winding = 0; // 1 where the outline runs down, -1 where it runs up
};

// The pieces of the outline that can decide a pixel of `box`: those beside or across its rows,
// left of its right edge. A piece wholly left of the box only counts how often the rows cross it,
// so a curve there stands as its chord.
class Outline {
public:
    explicit Outline(const QRect& box)
        : _left(box.left())
        , _right(box.right() + 1.0)
        , _top(box.top())
        , _bottom(box.bottom() + 1.0)
    {
    }

    void line(QPointF a, QPointF b)
    {
        const double ay = solid::onGrid(a.y());
        const double by = solid::onGrid(b.y());
        if (ay == by || std::max(ay, by) <= _top || std::min(ay, by) >= _bottom
            || std::min(a.x(), b.x()) >= _right)
            return;
        const double ax = solid::onGrid(a.x());
        const double bx = solid::onGrid(b.x());
        const bool down = by > ay;
        const double top = down ? ay : by;
        _edges.push_back({ top, down ? by : ay, down ? ax : bx, (bx - ax) / (by - ay), down ? 1 : -1 });
        _minX = std::min({ _minX, ax, bx });
        _minY = std::min(_minY, top);
        _maxY = std::max(_maxY, down ? by : ay);
    }

    // False: too many pieces to draw.
    bool cubic(QPointF p0, QPointF p1, QPointF p2, QPointF p3)
    {
        const auto [loX, hiX] = std::minmax({ p0.x(), p1.x(), p2.x(), p3.x() });
        const auto [loY, hiY] = std::minmax({ p0.y(), p1.y(), p2.y(), p3.y() });
        if (hiY <= _top || loY >= _bottom || loX >= _right)
            return true;
        if (hiX < _left) {
            line(p0, p3);
            return true;
        }
        // A piece of a cubic spanning 1/n of it lies within an eighth of its bend, six times the
        // larger second difference of the control points, over n squared.
        const QPointF d1 = p0 - 2 * p1 + p2;
        const QPointF d2 = p1 - 2 * p2 + p3;
        const double bend = std::max(std::hypot(d1.x(), d1.y()), std::hypot(d2.x(), d2.y()));
        const double wanted = std::ceil(std::sqrt(0.75 * bend / tolerance));
        if (!(wanted <= mostPieces))
            return false;
        const int n = std::max(1, int(wanted));
        QPointF from = p0;
        for (int i = 1; i <= n; ++i) {
            const double t = double(i) / n;
            const double u = 1 - t;
            const QPointF to
                = i == n ? p3 : u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
            line(from, to);
            from = to;
        }
        return true;
    }

    std::vector<Edge>& edges() { return _edges; }
    // The pixels of the box the outline can cover: right of its leftmost piece, in the rows its
    // pieces cross (those right of the box are left out, so all of its width); nothing without a
    // piece.
    QRect reach() const
    {
        if (_edges.empty())
            return {};
        return QRect(QPoint(int(std::floor(std::max(_minX, _left))), int(std::floor(_minY))),
            QPoint(int(_right) - 1, int(std::ceil(_maxY)) - 1));
    }

private:
    double _left;
    double _right;
    double _top;
    double _bottom;
    double _minX = 1e300;
    double _minY = 1e300;
    double _maxY = -1e300;
    std::vector<Edge> _edges;
};

// The outline of the path's subpaths, each closed, in device pixels; false where a coordinate is
// not finite or too far.
bool walk(const QPainterPath& path, const QTransform& t, Outline& out)
{
    const auto near = [](QPointF p) {
        return std::isfinite(p.x()) && std::isfinite(p.y()) && std::abs(p.x()) <= farthest
            && std::abs(p.y()) <= farthest;
    };
    QPointF start;
    QPointF last;
    bool open = false;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        const QPointF p = t.map(QPointF(e.x, e.y));
        if (!near(p))
            return false;
        switch (e.type) {
        case QPainterPath::MoveToElement:
            if (open)
                out.line(last, start);
            start = p;
            open = true;
            break;
        case QPainterPath::LineToElement:
            out.line(last, p);
            break;
        case QPainterPath::CurveToElement: {
            if (i + 2 >= path.elementCount())
                return false;
            const QPainterPath::Element e2 = path.elementAt(i + 1);
            const QPainterPath::Element e3 = path.elementAt(i + 2);
            const QPointF p2 = t.map(QPointF(e2.x, e2.y));
            const QPointF p3 = t.map(QPointF(e3.x, e3.y));
            if (!near(p2) || !near(p3) || !out.cubic(last, p, p2, p3))
                return false;
            i += 2;
            last = p3;
            continue;
        }
        case QPainterPath::CurveToDataElement:
            break;
        }
        last = p;
    }
    if (open)
        out.line(last, start);
    return true;
}

// A change of the covered share of a row's pixels, from pixel `x` rightwards.
struct Cell {
    int y;
    int x;
    double delta;
};

// Adds the piece's cells: where it crosses a row of the box, the share of each pixel from the piece
// rightwards within that row is changed by the piece's winding times the part of the row's height
// it spans, in the pixels it passes through by the part of each right of it. Pixels left of the box
// are summed into its first; those right of it are not asked about.
void addCells(const Edge& e, int top, int bottom, int left, int right, std::vector<Cell>& out)
{
    const auto add = [&](int y, int x, double delta) {
        if (x < right)
            out.push_back({ y, std::max(x, left), delta });
    };
    const int from = std::max(top, int(std::floor(e.top)));
    const int to = std::min(bottom, int(std::ceil(e.bottom)));
    for (int y = from; y < to; ++y) {
        const double ya = std::max(double(y), e.top);
        const double yb = std::min(y + 1.0, e.bottom);
        if (!(yb > ya))
            continue;
        const double d = (yb - ya) * e.winding;
        const double xa = e.x + (ya - e.top) * e.slope;
        const double xb = e.x + (yb - e.top) * e.slope;
        const double x0 = std::min(xa, xb);
        const double x1 = std::max(xa, xb);
        const double x0floor = std::floor(x0);
        const int x0i = int(x0floor);
        const int x1i = int(std::ceil(x1));
        if (x1i <= x0i + 1) {
            // Within one pixel: right of it the whole change, in it the part right of the piece.
            const double middle = 0.5 * (xa + xb) - x0floor;
            add(y, x0i, d * (1 - middle));
            add(y, x0i + 1, d * middle);
            continue;
        }
        // Across pixels: the area right of the piece grows as a square in the first pixel, by
        // equal steps in those between and shrinks as a square in the last.
        const double s = 1 / (x1 - x0);
        const double x0f = x0 - x0floor;
        const double a0 = 0.5 * s * (1 - x0f) * (1 - x0f);
        const double x1f = x1 - x1i + 1;
        const double am = 0.5 * s * x1f * x1f;
        add(y, x0i, d * a0);
        if (x1i == x0i + 2) {
            add(y, x0i + 1, d * (1 - a0 - am));
        } else {
            const double a1 = s * (1.5 - x0f);
            add(y, x0i + 1, d * (a1 - a0));
            // Those left of the box as one.
            const int first = std::max(x0i + 2, left);
            if (const int before = std::min(x1i - 1, left) - (x0i + 2); before > 0)
                add(y, left, d * s * before);
            for (int x = first; x < std::min(x1i - 1, right); ++x)
                add(y, x, d * s);
            const double a2 = a1 + (x1i - x0i - 3) * s;
            add(y, x1i - 1, d * (1 - a2 - am));
        }
        add(y, x1i, d * am);
    }
}

} // namespace

bool fillPathByCoverage(
    QPainter& painter, const QRegion& pixels, const QPainterPath& path, const QColor& color)
{
    const QTransform t = painter.deviceTransform();
    if (t.type() > QTransform::TxScale || !painter.device()
        || painter.device()->devType() != QInternal::Image)
        return false;
    auto& image = *static_cast<QImage*>(painter.device());
    if (image.format() != QImage::Format_ARGB32_Premultiplied && image.format() != QImage::Format_RGB32)
        return false;
    QRect box = pixels.boundingRect() & image.rect();
    // Of a band of a picture, only the rows read.
    if (const std::optional<QRectF> read = readArea(painter, 0))
        box &= t.mapRect(*read).toAlignedRect();
    if (box.isEmpty())
        return true;
    Outline outline(box);
    if (!walk(path, t, outline))
        return false;
    const QRegion drawn = pixels & (outline.reach() & box);
    if (drawn.isEmpty())
        return true;
    const QRect bounds = drawn.boundingRect();
    thread_local std::vector<Cell> cells;
    cells.clear();
    for (const Edge& e : outline.edges())
        addCells(e, bounds.top(), bounds.bottom() + 1, bounds.left(), bounds.right() + 1, cells);
    // In rows by counting, then each row's few cells by place: one sort of the thousands of cells
    // of a ring cost more than the raster engine's fill.
    thread_local std::vector<int> firsts;
    thread_local std::vector<int> placed;
    thread_local std::vector<Cell> sorted;
    firsts.assign(size_t(bounds.height()) + 1, 0);
    for (const Cell& c : cells)
        ++firsts[size_t(c.y - bounds.top()) + 1];
    std::partial_sum(firsts.begin(), firsts.end(), firsts.begin());
    sorted.resize(cells.size());
    placed.assign(firsts.begin(), firsts.end() - 1);
    for (const Cell& c : cells)
        sorted[size_t(placed[size_t(c.y - bounds.top())]++)] = c;
    for (size_t r = 0; r + 1 < firsts.size(); ++r)
        std::sort(sorted.begin() + firsts[r], sorted.begin() + firsts[r + 1],
            [](const Cell& a, const Cell& b) { return a.x < b.x; });
    const bool oddEven = path.fillRule() == Qt::OddEvenFill;
    const QRgb premultiplied = solid::premultipliedOf(color);
    // The share of a pixel inside from the sum of the windings over its area, by the fill rule.
    const auto blendOf = [&](double sum) -> std::optional<quint32> {
        double share = std::abs(sum);
        if (oddEven && share > 1) {
            share = std::fmod(share, 2.0);
            if (share > 1)
                share = 2 - share;
        }
        const int c = solid::coverageOf(share);
        if (c == 0)
            return std::nullopt;
        return c == 255 ? premultiplied : solid::byteMul(premultiplied, quint32(c));
    };
    uchar* const bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    solid::forRows(drawn, [&](int y, auto band, auto end) {
        const size_t r = size_t(y - bounds.top());
        auto cell = sorted.cbegin() + firsts[r];
        const auto cellsEnd = sorted.cbegin() + firsts[r + 1];
        auto* row = reinterpret_cast<quint32*>(bits + stride * y);
        const int right = std::prev(end)->right() + 1;
        const auto blend = [&](int from, int to, double sum) {
            const std::optional<quint32> c = blendOf(sum);
            if (!c)
                return;
            for (auto r = band; r != end; ++r) {
                const int a = std::max(from, r->left());
                const int b = std::min(to, r->right() + 1);
                if (b > a)
                    solid::blendRun(row + a, b - a, *c);
            }
        };
        // From each pixel where the share changes to the next, every pixel alike.
        double sum = 0;
        while (cell != cellsEnd) {
            const int x = cell->x;
            for (; cell != cellsEnd && cell->x == x; ++cell)
                sum += cell->delta;
            const int next = cell != cellsEnd ? cell->x : right;
            blend(x, next, sum);
        }
    });
    return true;
}

} // namespace kvq
