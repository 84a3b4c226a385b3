#include "render/tiled_picture.h"

#include "render/paint_kit.h"
#include "render/pool_threads.h"

#include <QColorSpace>
#include <QPainter>
#include <QRegion>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <numeric>
#include <tuple>
#include <utility>

namespace kvq {

TileGrid::TileGrid(QSize pixels, QTransform toImage)
    : _columns((pixels.width() + side - 1) / side)
    , _rows((pixels.height() + side - 1) / side)
    , _toImage(toImage)
    , _scale(std::sqrt(std::abs(toImage.determinant())))
{
}

template <typename Visit> void TileGrid::forTiles(const QRectF& m, const Visit& visit) const
{
    _asked |= m;
    if (!(m.left() < double(_columns) * side && m.right() > 0 && m.top() < double(_rows) * side
            && m.bottom() > 0))
        return;
    const int c0 = int(std::max(m.left(), 0.0)) / side;
    const int c1 = int(std::min(m.right(), double(_columns) * side - 1)) / side;
    const int r0 = int(std::max(m.top(), 0.0)) / side;
    const int r1 = int(std::min(m.bottom(), double(_rows) * side - 1)) / side;
    for (int y = r0; y <= r1; ++y)
        for (int x = c0; x <= c1; ++x)
            visit(y * _columns + x);
}

void TileGrid::addPixels(QList<int>& tiles, const QRectF& r, double margin) const
{
    forTiles(r.adjusted(-margin, -margin, margin, margin), [&](int tile) { tiles.append(tile); });
}

void TileGrid::addPart(Parts& parts, const QRectF& r) const
{
    forTiles(r, [&](int tile) {
        const QRect part = QRectF(r & QRectF(rect(tile))).toAlignedRect() & rect(tile);
        if (part.isEmpty())
            return;
        // Pieces along a line meet the tiles of the pieces before them.
        const auto held = std::find_if(
            parts.rbegin(), parts.rend(), [&](const std::pair<int, QRect>& p) { return p.first == tile; });
        if (held == parts.rend())
            parts.append({ tile, part });
        else
            held->second |= part;
    });
}

QList<QRect> TileGrid::boxes(Parts& parts)
{
    std::sort(parts.begin(), parts.end(),
        [](const std::pair<int, QRect>& a, const std::pair<int, QRect>& b) { return a.first < b.first; });
    QList<QRect> out;
    out.reserve(parts.size());
    for (const auto& [tile, box] : std::as_const(parts))
        out.append(box);
    return out;
}

void TileGrid::addLine(Parts& parts, QPointF a, QPointF b, double width) const
{
    addStroke(
        parts, width, std::hypot(b.x() - a.x(), b.y() - a.y()), [&](double f) { return a + (b - a) * f; });
}

QRect TileGrid::takeAsked() const
{
    const QRectF asked = std::exchange(_asked, QRectF());
    // Far beyond the picture counts as far beyond: the box stays a valid one.
    const QRectF near = asked & QRectF(-1e6, -1e6, 2e6, 2e6);
    return near.isEmpty() ? QRect() : near.toAlignedRect();
}

QRect TileGrid::pixelBox(const QRectF& box, double margin) const
{
    const QRectF asked = _toImage.mapRect(box).adjusted(-margin, -margin, margin, margin);
    _asked |= asked;
    const QRectF m = asked & QRectF(0, 0, double(_columns) * side, double(_rows) * side);
    return m.isValid() ? m.toAlignedRect() : QRect();
}

namespace {

// Whether the image holds in the rectangle the pixels of the kept image's part (of the same size).
bool holds(const QImage& image, const QRect& rect, const QImage& kept, const QRect& part)
{
    if (part.size() != rect.size() || !kept.rect().contains(part) || kept.format() != image.format())
        return false;
    const size_t bytes = size_t(rect.width()) * 4;
    for (int y = 0; y < rect.height(); ++y)
        if (std::memcmp(image.constScanLine(rect.top() + y) + size_t(rect.left()) * 4,
                kept.constScanLine(part.top() + y) + size_t(part.left()) * 4, bytes)
            != 0)
            return false;
    return true;
}

// Moves the pixels of an image of 32-bit pixels `by` further; those moved out are dropped, where
// none come from is left as it was.
void moveWithin(QImage& image, QPoint by)
{
    const QRect to = image.rect() & image.rect().translated(by);
    if (to.isEmpty() || by.isNull())
        return;
    uchar* bits = image.bits();
    const qsizetype line = image.bytesPerLine();
    const size_t bytes = size_t(to.width()) * 4;
    const auto row = [&](int y) {
        std::memmove(
            bits + y * line + to.left() * 4, bits + (y - by.y()) * line + (to.left() - by.x()) * 4, bytes);
    };
    if (by.y() > 0)
        for (int y = to.bottom(); y >= to.top(); --y)
            row(y);
    else
        for (int y = to.top(); y <= to.bottom(); ++y)
            row(y);
}

// Makes the image one of that size and format with the metadata of `like`, in the memory it
// already holds where it can: a kept picture is megabytes, and fresh memory costs a page fault
// every few kilobytes, many times the copy into it.
void reuse(QImage& image, QSize size, QImage::Format format, const QImage& like)
{
    if (image.size() != size || image.format() != format || !image.isDetached())
        image = QImage(size, format);
    image.setDotsPerMeterX(like.dotsPerMeterX());
    image.setDotsPerMeterY(like.dotsPerMeterY());
    image.setDevicePixelRatio(like.devicePixelRatio());
    image.setOffset(like.offset());
    if (image.colorSpace() != like.colorSpace())
        image.setColorSpace(like.colorSpace());
}

// What QImage::copy gives of a rectangle within an image of 32-bit pixels, in the memory `to`
// already holds where it can.
void copyInto(QImage& to, const QImage& from, const QRect& rect)
{
    reuse(to, rect.size(), from.format(), from);
    if (to.isNull())
        return;
    const size_t bytes = size_t(rect.width()) * 4;
    for (int y = 0; y < rect.height(); ++y)
        std::memcpy(to.scanLine(y), from.constScanLine(rect.top() + y) + size_t(rect.left()) * 4, bytes);
}

// Copies the rectangle of one image of 32-bit pixels onto the same place of another of its size.
void copyRect(QImage& to, const QImage& from, const QRect& rect)
{
    const QRect r = rect & from.rect() & to.rect();
    const size_t bytes = size_t(r.width()) * 4;
    for (int y = r.top(); y <= r.bottom(); ++y)
        std::memcpy(to.scanLine(y) + size_t(r.left()) * 4, from.constScanLine(y) + size_t(r.left()) * 4, bytes);
}

// The first of the source's items drawn again on their own where only they change; none where
// that is the first item or none.
qsizetype upperItems(const PictureSource& source)
{
    const qsizetype from = source.upperFrom();
    return from > 0 && from < source.count() ? from : -1;
}

template <typename T> void sortedOnce(QList<T>& list)
{
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
}

std::atomic<int> setThreadCount { 0 };
// Whether the thread is drawing a band: a picture painted within an item is drawn on it alone,
// not on the band's own image.
thread_local bool drawingBand = false;

int threadCount()
{
    const int set = setThreadCount.load(std::memory_order_relaxed);
    return set > 0 ? set : poolThreadCount();
}

// Runs `rows(from, to)` over the rows from `top` up to `bottom`, in parts on the pool's threads
// where they hold megabytes: one thread reads or copies a whole picture at about half the pace of
// the memory, and a repaint of an unchanged picture does little else.
void overRows(int top, int bottom, qsizetype rowBytes, const std::function<void(int, int)>& rows)
{
    constexpr qsizetype bytesPerThread = 2 << 20;
    const int parts = drawingBand
        ? 1
        : int(std::clamp<qsizetype>(qsizetype(bottom - top) * rowBytes / bytesPerThread, 1, threadCount()));
    if (parts == 1) {
        rows(top, bottom);
        return;
    }
    onPoolThreads(parts, parts,
        [&](int k) { rows(top + (bottom - top) * k / parts, top + (bottom - top) * (k + 1) / parts); });
}

// The one colour of every pixel of the rectangle, if it has one.
std::optional<QRgb> plainIn(const QImage& image, const QRect& rect)
{
    if (rect.isEmpty())
        return std::nullopt;
    const QRgb first = reinterpret_cast<const QRgb*>(image.constScanLine(rect.top()))[rect.left()];
    const QList<QRgb> plain(rect.width(), first);
    const size_t bytes = size_t(rect.width()) * 4;
    std::atomic<bool> other = false;
    overRows(rect.top(), rect.bottom() + 1, qsizetype(bytes), [&](int from, int to) {
        for (int y = from; y < to && !other.load(std::memory_order_relaxed); ++y)
            if (std::memcmp(image.constScanLine(y) + size_t(rect.left()) * 4, plain.constData(), bytes) != 0)
                other = true;
    });
    return other ? std::nullopt : std::optional<QRgb>(first);
}

// Copies the picture's pixels from `from` on onto the target's within `onTarget`. Where `plain` is
// given, a row is copied only once the target's row is found to hold that one colour; where one
// does not, the rows copied get that colour again and nothing else is copied.
bool copyOnto(
    QImage& target, const QRect& onTarget, const QImage& picture, QPoint from, std::optional<QRgb> plain)
{
    const size_t bytes = size_t(onTarget.width()) * 4;
    const qsizetype toLine = target.bytesPerLine();
    const qsizetype fromLine = picture.bytesPerLine();
    uchar* const to = target.bits() + onTarget.top() * toLine + size_t(onTarget.left()) * 4;
    const uchar* const source = picture.constBits() + from.y() * fromLine + size_t(from.x()) * 4;
    const QList<QRgb> row = plain ? QList<QRgb>(onTarget.width(), *plain) : QList<QRgb>();
    std::atomic<bool> other = false;
    std::mutex copiedMutex;
    QList<std::pair<int, int>> copied;
    overRows(0, onTarget.height(), qsizetype(bytes), [&](int first, int end) {
        int y = first;
        for (; y < end; ++y) {
            if (plain
                && (other.load(std::memory_order_relaxed)
                    || std::memcmp(to + y * toLine, row.constData(), bytes) != 0)) {
                other = true;
                break;
            }
            std::memcpy(to + y * toLine, source + y * fromLine, bytes);
        }
        const std::lock_guard lock(copiedMutex);
        copied.append({ first, y });
    });
    if (!other)
        return true;
    for (const auto& [first, end] : std::as_const(copied))
        for (int y = first; y < end; ++y)
            std::memcpy(to + y * toLine, row.constData(), bytes);
    return false;
}

// An image of a whole picture for a band, lent for as long as it lives: fresh memory costs a page
// fault every few kilobytes, and the threads of Qt's pool come and go.
class BandImage {
public:
    BandImage()
    {
        const std::lock_guard lock(mutex);
        if (!spare.isEmpty())
            _image = spare.takeLast();
    }
    ~BandImage()
    {
        const std::lock_guard lock(mutex);
        spare.append(std::move(_image));
    }
    BandImage(const BandImage&) = delete;
    BandImage& operator=(const BandImage&) = delete;

    QImage* operator->() { return &_image; }
    QImage& operator*() { return _image; }

private:
    static inline std::mutex mutex;
    static inline QList<QImage> spare;
    QImage _image;
};

// Copies the rows from one image of 32-bit pixels to another of the same size.
void copyRows(uchar* to, const uchar* from, qsizetype bytesPerLine, int top, int bottom)
{
    std::memcpy(to + top * bytesPerLine, from + top * bytesPerLine, size_t(bottom - top) * bytesPerLine);
}

} // namespace

void TiledPicture::setThreads(int threads)
{
    setThreadCount.store(std::max(threads, 0), std::memory_order_relaxed);
}

bool TiledPicture::movedOnly(const Key& from, Key& key) const
{
    // The same scale and the same offset within a pixel (but for rounding), the same size.
    if (!(key.background == from.background) || key.pixels.size() != from.pixels.size() || key.dpi != from.dpi
        || key.hints != from.hints)
        return false;
    for (int k = 0; k < 6; ++k)
        if (k < 4 ? key.transform[k] != from.transform[k]
                  : !(std::abs(key.transform[k] - from.transform[k]) < 1e-6))
            return false;
    key.transform = from.transform;
    return true;
}

// Items across the edge of a moved picture larger than this (in pixels) are not looked at
// closely while the view moves.
constexpr double roughArea = 256 * 256;
// How far beyond the view the picture of a moving view reaches, in pixels: a move within it is
// a copy.
constexpr int moveMargin = 256;

bool TiledPicture::beneath(const QImage& target, const QRect& onTarget, const QRect& view) const
{
    if (_plain)
        return plainIn(target, onTarget) == _plain;
    return holds(target, onTarget, _under, view.translated(-_area.topLeft()));
}

bool TiledPicture::follow(const QImage& target, const QRect& onTarget, const Key& key,
    const PictureSource& source, const QPainter& painter)
{
    const qsizetype count = source.count();
    if (_items.size() != count)
        return false;
    for (qsizetype i = 0; i < count; ++i)
        if (!(source.look(i) == _items[i].look))
            return false;
    // A picture drawn while the view rested (as large as the view), on pixels of one colour, is
    // drawn again with a margin.
    if (_area.size() == key.pixels.size() && plainIn(target, onTarget))
        return false;
    // A picture with a margin moves to have the view in its middle again, one without with it.
    const QRect area
        = _plain ? key.pixels.adjusted(-moveMargin, -moveMargin, moveMargin, moveMargin) : key.pixels;
    // The picture's pixel p was its pixel p - by before.
    const QPoint by = _area.topLeft() - area.topLeft();
    const QRect all(QPoint(0, 0), area.size());
    const QRect stays = all & all.translated(by);
    // What stays was drawn on the pixels now beneath it.
    if (stays.isEmpty() || area.size() != _area.size()
        || !(_plain ? plainIn(target, onTarget) == _plain
                    : holds(target, stays.translated(onTarget.topLeft()), _under, stays.translated(-by))))
        return false;
    drawBase(source, painter, target);
    _key = key;
    _area = area;
    _lowerDrawn = false;
    if (!_plain) {
        copyInto(_under, target, onTarget);
        _under.setDevicePixelRatio(1);
    }
    moveWithin(_base, by);
    moveWithin(_picture, by);
    _toImage = key.local() * QTransform::fromTranslate(-area.left(), -area.top());
    const TileGrid grid(area.size(), _toImage);
    _tileItems = QList<QList<qsizetype>>(grid.count());
    for (qsizetype i = 0; i < count; ++i) {
        Kept& kept = _items[i];
        const QRect extent = kept.extent.translated(by);
        if (all.contains(kept.extent) && all.contains(extent)) {
            // Whole in the picture then and now: its boxes move along.
            kept.extent = extent;
            kept.copyBox.translate(by);
            for (QRect& box : kept.boxes)
                box.translate(by);
            kept.tile(grid);
        } else if (!extent.intersects(all) && !kept.extent.intersects(all)) {
            kept.extent = extent; // out of it then and now
        } else if (double(extent.width()) * extent.height() > roughArea) {
            // A long line across the edge: all it may reach, until the view rests.
            kept.extent = extent;
            kept.boxes = { extent & all };
            kept.copyBox = QRect();
            kept.image = QImage();
            kept.tile(grid);
            kept.rough = true;
        } else {
            Kept now = keep(source, i, grid);
            now.tile(grid);
            // An image of the item shows the same pixels where it is in the picture whole then and now.
            if (now.copyBox == kept.copyBox.translated(by))
                now.image = std::move(kept.image);
            kept = std::move(now);
        }
        place(i, true);
    }
    // What comes into the picture: the pixels beneath, the background, the items reaching it,
    // each drawn once within all of it.
    const QRegion fresh = QRegion(all) - QRegion(stays);
    QList<qsizetype> reaching;
    for (const QRect& r : fresh)
        reaching << itemsMeeting(r, grid);
    sortedOnce(reaching);
    for (QImage* image : { &_base, &_picture }) {
        QPainter p(image);
        p.setRenderHints(painter.renderHints());
        p.setClipRegion(fresh);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect& r : fresh) {
            if (image == &_base && _plain)
                p.fillRect(r, QColor::fromRgba(*_plain));
            else
                p.drawImage(r.topLeft(), image == &_base ? _under : _base, r);
        }
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setWorldTransform(_toImage);
        if (image == &_base)
            source.drawBackground(p);
        else
            for (const qsizetype i : std::as_const(reaching)) {
                // An image is made of an item where it changes (a drag), not where it comes in view.
                if (_items[i].image.isNull())
                    source.draw(p, i);
                else
                    drawWithin(p, source, i);
            }
    }
    return true;
}

void TiledPicture::beginOn(QPainter& p, QImage& image, const QPainter& painter) const
{
    p.begin(&image);
    p.setRenderHints(painter.renderHints());
    if (painter.hasClipping())
        p.setClipRect(image.rect());
    p.setWorldTransform(_toImage);
}

void TiledPicture::drawBase(const PictureSource& source, const QPainter& painter, const QImage& target)
{
    if (_baseDrawn)
        return;
    if (_plain) {
        reuse(_base, _area.size(), target.format(), target);
        _base.setDevicePixelRatio(1);
        _base.fill(*_plain);
    } else {
        copyInto(_base, _under, _under.rect());
    }
    QPainter p;
    beginOn(p, _base, painter);
    source.drawBackground(p);
    _baseDrawn = true;
}

struct TiledPicture::SpareItems {
    std::mutex mutex;
    QList<Kept> items; // every one empty
};

QList<TiledPicture::Kept> TiledPicture::emptyItems(qsizetype count)
{
    QList<Kept> items;
    if (_spare) {
        const std::lock_guard lock(_spare->mutex);
        if (_spare->items.capacity() >= count)
            items = std::exchange(_spare->items, {});
    }
    items.resize(count);
    return items;
}

void TiledPicture::retire(QList<Kept> items)
{
    if (!_spare)
        _spare = std::make_shared<SpareItems>();
    QThreadPool::globalInstance()->start([spare = _spare, items = std::move(items)]() mutable {
        for (Kept& item : items)
            item = Kept();
        const std::lock_guard lock(spare->mutex);
        if (spare->items.capacity() < items.capacity())
            spare->items = std::move(items);
    });
}

void TiledPicture::keepAll(const PictureSource& source, const TileGrid& grid, int threads,
    const std::function<void()>& alongside, const std::function<void(int, qsizetype, qsizetype)>& kept)
{
    const qsizetype count = source.count();
    _items = emptyItems(count);
    Kept* items = _items.data();
    // In runs of a few hundred items, each with a grid of its own: a grid notes what is asked of it.
    const int first = alongside ? 1 : 0;
    onPoolThreads(first + keptRuns(count), threads, [&](int k) {
        if (k < first) {
            alongside();
            return;
        }
        const TileGrid own = grid;
        const qsizetype from = (k - first) * keptRun;
        const qsizetype to = std::min(count, from + keptRun);
        for (qsizetype i = from; i < to; ++i) {
            items[i] = keep(source, i, own);
            items[i].tile(own);
        }
        if (kept)
            kept(k - first, from, to);
    });
}

void TiledPicture::placeAll(const TileGrid& grid)
{
    _tileItems = QList<QList<qsizetype>>(grid.count());
    for (qsizetype i = 0; i < _items.size(); ++i)
        place(i, true);
}

bool TiledPicture::drawInBands(const PictureSource& source, const QPainter& painter, QImage& target,
    const QRect& onTarget, const TileGrid& grid, int threads, QList<Kept> retired, bool onto)
{
    const QSize size = _area.size();
    reuse(_picture, size, target.format(), target);
    _picture.setDevicePixelRatio(1);
    // Each band draws whole the items with a box within a few rows of it (a box holds all of its
    // item): an item across bands costs a drawing in each. Bands are cut where the items' costs
    // reach equal shares, moved to the rows nearby that the least cost crosses (between the lanes
    // of a view, say). Of twice as many bands as threads (a band of many items holds up little)
    // and as many, the one that costs the least time, where that is well below the time of one
    // drawing.
    constexpr int margin = 2;
    const int height = size.height();
    const qsizetype count = source.count();
    // The rows of each box of an item, with the margin, and what it costs, found as soon as its run
    // of items is kept; written by several threads at once, each for items of its own.
    using Rows = ItemRows;
    QList<QList<Rows>>& rows = _bandLists.rows;
    rows.resize(keptRuns(count));
    // The same rows of each item joined where they meet or touch: the bands an item reaches are
    // those its spans reach, and a route's hundred boxes make a span or two.
    QList<QList<Rows>>& spans = _bandLists.spans;
    spans.resize(keptRuns(count));
    for (int run = 0; run < rows.size(); ++run) {
        rows[run].clear();
        spans[run].clear();
    }
    QList<double>& costs = _bandLists.costs;
    costs.fill(0.0, count);
    QList<Rows>* const rowsOf = rows.data();
    QList<Rows>* const spansOf = spans.data();
    double* const costOf = costs.data();
    const auto meet = [&](int run, qsizetype from, qsizetype to) {
        QList<Rows>& out = rowsOf[run];
        QList<Rows>& joined = spansOf[run];
        QList<Rows> own;
        for (qsizetype i = from; i < to; ++i) {
            costOf[i] = source.cost(i, false);
            own.clear();
            for (const QRect& box : _items.at(i).boxes)
                own.append({ i, std::clamp(box.top() - margin, 0, height - 1),
                    std::clamp(box.bottom() + margin, 0, height - 1) });
            out.append(own);
            std::sort(own.begin(), own.end(), [](const Rows& a, const Rows& b) { return a.top < b.top; });
            for (const Rows& r : std::as_const(own)) {
                if (joined.isEmpty() || joined.last().item != i || r.top > joined.last().bottom + 1)
                    joined.append(r);
                else
                    joined.last().bottom = std::max(joined.last().bottom, r.bottom);
            }
        }
    };
    QList<double> above(height + 1, 0.0);
    QList<double> ended(height + 1, 0.0);
    const auto cut = [&](int wanted, Bands& out) {
        out.tops.clear();
        out.tops.append(0);
        // Half way between what begins and what ends above a row: rising from nothing to all.
        const auto reached = [&](int y) { return (above[y] + ended[y]) / 2; };
        const double all = reached(height);
        const int near = std::max(4, height / (4 * wanted));
        for (int k = 1; k < wanted; ++k) {
            const double share = all * k / wanted;
            int y = out.tops.last() + 1;
            while (y < height - 1 && reached(y) < share)
                ++y;
            const int from = std::max(out.tops.last() + 1, y - near);
            const int to = std::min(height - 1, y + near);
            int best = -1;
            double least = 0;
            for (int r = from; r <= to; ++r) {
                // What crossing the cut draws twice, and what moving it shifts between the bands.
                const double cost = above[r] - ended[r] + std::abs(reached(r) - share);
                if (best < 0 || cost < least) {
                    best = r;
                    least = cost;
                }
            }
            if (best < 0)
                break;
            out.tops.append(best);
        }
        out.tops.append(height);
        const int bands = int(out.tops.size()) - 1;
        out.members.resize(bands);
        for (QList<qsizetype>& members : out.members)
            members.clear();
        out.shared.fill(false, count);
        out.times.fill(0.0, bands);
        // The band of each row: looked up twice for every box of every item.
        QList<int> bandOfRow(height);
        for (int b = 0; b < bands; ++b)
            std::fill(bandOfRow.begin() + out.tops[b], bandOfRow.begin() + out.tops[b + 1], b);
        const auto bandOf = [&](int y) { return bandOfRow[y]; };
        double drawn = 0;
        int meets = 0;
        for (const QList<Rows>& run : std::as_const(spans)) {
            for (qsizetype k = 0; k < run.size(); ++k) {
                const Rows& r = run[k];
                for (int b = bandOf(r.top); b <= bandOf(r.bottom); ++b) {
                    QList<qsizetype>& members = out.members[b];
                    if (!members.isEmpty() && members.last() == r.item)
                        continue;
                    members.append(r.item);
                    out.times[b] += costs[r.item];
                    drawn += costs[r.item];
                    ++meets;
                }
                if (k + 1 == run.size() || run[k + 1].item != r.item) {
                    out.shared[r.item] = meets > 1;
                    meets = 0;
                }
            }
        }
        out.time = std::max(*std::max_element(out.times.begin(), out.times.end()), drawn / threads);
    };
    const int finest = std::clamp(height / 32, 1, threads * 2);
    const int fewer = std::clamp(height / 32, 1, threads);
    const Bands* chosenCut = nullptr;
    double whole = 0;
    const auto choose = [&] {
        whole = std::accumulate(costs.begin(), costs.end(), 0.0);
        // above[y]: the cost of the boxes that begin above row y; ended[y]: of those that end above it
        // (an item's cost shared among its boxes). A cut above row y is crossed by the cost
        // above[y] - ended[y].
        for (const QList<Rows>& run : std::as_const(rows)) {
            for (qsizetype k = 0; k < run.size();) {
                qsizetype end = k;
                while (end < run.size() && run[end].item == run[k].item)
                    ++end;
                const double share = costs[run[k].item] / double(end - k);
                for (; k < end; ++k) {
                    above[run[k].top + 1] += share;
                    ended[run[k].bottom + 1] += share;
                }
            }
        }
        for (int y = 0; y < height; ++y) {
            above[y + 1] += above[y];
            ended[y + 1] += ended[y];
        }
        // Both cuts at once: each goes through every item's spans.
        Bands* const cuts = _bandLists.cuts.data();
        onPoolThreads(fewer < finest ? 2 : 1, 2, [&](int k) { cut(k == 0 ? finest : fewer, cuts[k]); });
        chosenCut = fewer < finest && cuts[1].time < cuts[0].time ? &cuts[1] : &cuts[0];
    };
    // The pixels beneath are kept and the background is drawn once, while the items are kept:
    // drawn in every band, its fills of the whole height would cost many times their share. Pixels
    // of one colour beneath (a canvas's background) are only noted: the base is filled with it.
    // The last run of items to be kept cuts the bands, while the base may still be drawn.
    std::atomic<qsizetype> runsLeft = keptRuns(count);
    keepAll(
        source, grid, threads,
        [&] {
            _plain = plainIn(target, onTarget);
            if (!_plain) {
                copyInto(_under, target, onTarget);
                _under.setDevicePixelRatio(1);
            }
            drawBase(source, painter, target);
        },
        [&](int run, qsizetype from, qsizetype to) {
            meet(run, from, to);
            if (runsLeft.fetch_sub(1, std::memory_order_acq_rel) == 1)
                choose();
        });
    if (keptRuns(count) == 0)
        choose();
    _drawn = true;
    const Bands& chosen = *chosenCut;
    if (!(chosen.time < whole * 0.75)) {
        drawWhole(source, painter, target);
        placeAll(grid);
        return false;
    }
    const int bands = int(chosen.tops.size()) - 1;
    const QList<QList<qsizetype>>& members = chosen.members;
    const QList<bool>& shared = chosen.shared;
    const auto top = [&](int band) { return chosen.tops[band]; };
    // The costliest bands first: a thread that ends early takes a cheap one, and none starts a
    // costly one last.
    QList<int> order(bands);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(
        order.begin(), order.end(), [&](int a, int b) { return chosen.times[a] > chosen.times[b]; });
    // Whether an item of several bands has been drawn (2), is being drawn the first time (1) or not
    // yet (0): a band meeting one that another band is drawing first waits for that drawing.
    const auto drawn = std::make_unique<std::atomic<quint8>[]>(size_t(_items.size()));
    const auto drawItem = [&](QPainter& p, qsizetype i) {
        std::atomic<quint8>& state = drawn[size_t(i)];
        quint8 was = 0;
        if (!shared[i]) {
            source.draw(p, i);
        } else if (state.load(std::memory_order_acquire) != 2 && state.compare_exchange_strong(was, 1)) {
            source.draw(p, i);
            state.store(2, std::memory_order_release);
            state.notify_all();
        } else {
            for (quint8 now = was; now != 2; now = state.load(std::memory_order_acquire))
                state.wait(now);
            source.draw(p, i);
        }
    };
    std::atomic<bool> failed = _base.isNull() || _picture.isNull();
    const qsizetype line = _picture.bytesPerLine();
    const uchar* base = _base.constBits();
    uchar* picture = _picture.bits();
    // Each band leaves its rows of the picture beneath the upper items there too.
    const qsizetype upper = upperItems(source);
    if (upper >= 0) {
        reuse(_lower, size, target.format(), target);
        _lower.setDevicePixelRatio(1);
    }
    uchar* lower = upper >= 0 && !_lower.isNull() && _lower.bytesPerLine() == line ? _lower.bits() : nullptr;
    // The target's pixels of the picture's first row, where the bands copy their rows there.
    uchar* const onTargetBits = onto
        ? target.bits() + onTarget.top() * target.bytesPerLine() + qsizetype(onTarget.left()) * 4
        : nullptr;
    const qsizetype targetLine = target.bytesPerLine();
    onPoolThreads(
        bands, threads,
        [&](int k) {
            const int band = order[k];
            // An image of the whole picture, lent to the band. What is drawn there beyond the band's
            // rows is not read.
            BandImage image;
            reuse(*image, size, target.format(), target);
            image->setDevicePixelRatio(1);
            if (failed || image->isNull() || image->bytesPerLine() != line) {
                failed = true;
                return;
            }
            const int from = top(band);
            const int to = top(band + 1);
            copyRows(image->bits(), base, line, from, to);
            {
                const RowsRead read(&*image, from, to);
                QPainter p;
                beginOn(p, *image, painter);
                drawingBand = true;
                bool beneath = lower != nullptr;
                for (const qsizetype i : std::as_const(members[band])) {
                    if (beneath && i >= upper) {
                        copyRows(lower, image->constBits(), line, from, to);
                        beneath = false;
                    }
                    drawItem(p, i);
                }
                if (beneath)
                    copyRows(lower, image->constBits(), line, from, to);
                drawingBand = false;
            }
            copyRows(picture, image->constBits(), line, from, to);
            if (onTargetBits)
                for (int y = from; y < to; ++y)
                    std::memcpy(onTargetBits + y * targetLine, image->constBits() + y * line,
                        size_t(size.width()) * 4);
        },
        [&] {
            placeAll(grid);
            if (!retired.isEmpty())
                retire(std::move(retired));
        });
    _upperFrom = upper;
    _lowerDrawn = lower != nullptr;
    // Without the memory of the bands: drawn whole, where it can.
    if (failed)
        drawWhole(source, painter, target);
    return onTargetBits && !failed;
}

void TiledPicture::drawWhole(const PictureSource& source, const QPainter& painter, const QImage& target)
{
    onPoolThread([&] {
        drawBase(source, painter, target);
        copyInto(_picture, _base, _base.rect());
        _drawn = true;
        const qsizetype upper = upperItems(source);
        _upperFrom = upper;
        _lowerDrawn = false;
        QPainter p;
        beginOn(p, _picture, painter);
        for (qsizetype i = 0; i < source.count(); ++i) {
            if (i == upper) {
                copyInto(_lower, _picture, _picture.rect());
                _lowerDrawn = !_lower.isNull();
            }
            source.draw(p, i);
        }
    });
}

TiledPicture::Kept TiledPicture::keep(const PictureSource& source, qsizetype item, const TileGrid& grid) const
{
    Kept out { source.look(item), {}, {}, {}, {}, {} };
    grid.takeAsked();
    out.boxes = source.reach(item, grid, out.copyBox);
    out.extent = grid.takeAsked();
    out.copyBox &= _picture.rect();
    // Within the picture, in the list the source made.
    qsizetype on = 0;
    for (qsizetype k = 0; k < out.boxes.size(); ++k) {
        const QRect box = out.boxes.at(k);
        out.extent |= box;
        if (const QRect within = box & _picture.rect(); !within.isEmpty())
            out.boxes[on++] = within;
    }
    out.boxes.resize(on);
    return out;
}

void TiledPicture::Kept::tile(const TileGrid& grid)
{
    tiles.clear();
    for (const QRect& box : std::as_const(boxes))
        grid.addTiles(tiles, box);
    sortedOnce(tiles);
}

void TiledPicture::makeImage(const PictureSource& source, qsizetype item, const QPainter& painter)
{
    Kept& kept = _items[item];
    if (kept.copyBox.isEmpty() || !kept.image.isNull())
        return;
    kept.image = clearImage(kept.copyBox.size(), _key->dpi);
    if (kept.image.isNull())
        return;
    QPainter on(&kept.image);
    on.setRenderHints(painter.renderHints());
    on.setWorldTransform(_toImage * QTransform::fromTranslate(-kept.copyBox.left(), -kept.copyBox.top()));
    source.draw(on, item);
}

// Draws the item on the picture's painter, its world transform the picture's, within a box.
void TiledPicture::drawWithin(QPainter& p, const PictureSource& source, qsizetype item)
{
    Kept& kept = _items[item];
    if (kept.copyBox.isEmpty()) {
        source.draw(p, item);
        return;
    }
    makeImage(source, item, p);
    if (kept.image.isNull())
        return;
    p.setWorldTransform(QTransform());
    p.drawImage(kept.copyBox.topLeft(), kept.image);
    p.setWorldTransform(_toImage);
}

// Boxes that cost more than this (about microseconds) are shared among threads.
constexpr double sharedBoxes = 2000;

void TiledPicture::drawBoxes(const PictureSource& source, const QPainter& painter, const QList<QRect>& dirty,
    const QList<QList<qsizetype>>& within, double cost, bool layered, bool upperOnly)
{
    const bool keepLower = layered && !upperOnly;
    // Box k on `on`, an image of the picture's size, within a small clip: the raster engine fills
    // the few spans of a drawing at once instead of handing them to its thread pool.
    const auto drawBox = [&](QPainter& p, QImage& on, QImage& lower, qsizetype k) {
        const QRect& r = dirty[k];
        p.setWorldTransform(QTransform());
        p.setClipRect(r);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(r.topLeft(), upperOnly ? _lower : _base, r);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setWorldTransform(_toImage);
        bool beneath = keepLower;
        for (const qsizetype i : within[k]) {
            if (i < _upperFrom && upperOnly)
                continue;
            if (beneath && i >= _upperFrom) {
                copyRect(lower, on, r);
                beneath = false;
            }
            drawWithin(p, source, i);
        }
        if (beneath)
            copyRect(lower, on, r);
    };
    const auto oneByOne = [&] {
        QPainter p(&_picture);
        p.setRenderHints(painter.renderHints());
        for (qsizetype k = 0; k < dirty.size(); ++k)
            drawBox(p, _picture, _lower, k);
    };
    // Each thread holds an image of the picture's size, two where the layer is kept too: no more
    // images than the bands of a first paint hold at once.
    const int most = keepLower ? threadCount() / 2 : threadCount();
    const int threads = drawingBand ? 1 : int(std::min<qsizetype>(most, dirty.size()));
    if (threads < 2 || cost < sharedBoxes) {
        oneByOne();
        return;
    }
    // A drag step draws a hundred boxes along the routes it changed. Each thread draws the boxes
    // it takes on an image of its own; they are then copied onto the picture in their order, so
    // that where boxes overlap the last one's pixels stay, as drawing them one by one leaves them.
    QList<qsizetype> unmade; // items drawn from images of their own, whose images are made first
    for (const QList<qsizetype>& items : within)
        for (const qsizetype i : items)
            if (!_items[i].copyBox.isEmpty() && _items[i].image.isNull())
                unmade.append(i);
    sortedOnce(unmade);
    onPoolThreads(int(unmade.size()), threads,
        [&](int n) { makeImage(source, unmade[n], painter); });
    // One that could not be made would be tried again by each thread meeting it.
    if (std::any_of(unmade.begin(), unmade.end(), [&](qsizetype i) { return _items[i].image.isNull(); })) {
        oneByOne();
        return;
    }
    std::vector<std::unique_ptr<BandImage>> images(threads);
    std::vector<std::unique_ptr<BandImage>> lowers(threads);
    QList<int> drawnBy(dirty.size(), -1);
    std::atomic<qsizetype> next { 0 };
    std::atomic<bool> failed = false;
    onPoolThreads(threads, threads, [&](int t) {
        images[t] = std::make_unique<BandImage>();
        QImage& on = **images[t];
        reuse(on, _picture.size(), _picture.format(), _picture);
        on.setDevicePixelRatio(1);
        QImage* lower = &on;
        if (keepLower) {
            lowers[t] = std::make_unique<BandImage>();
            lower = &**lowers[t];
            reuse(*lower, _picture.size(), _picture.format(), _picture);
        }
        if (on.isNull() || on.bytesPerLine() != _picture.bytesPerLine() || lower->isNull()) {
            failed = true;
            return;
        }
        QPainter p(&on);
        p.setRenderHints(painter.renderHints());
        drawingBand = true;
        for (qsizetype k = next++; k < dirty.size() && !failed; k = next++) {
            drawnBy[k] = t;
            drawBox(p, on, *lower, k);
        }
        drawingBand = false;
    });
    if (failed) {
        oneByOne();
        return;
    }
    for (qsizetype k = 0; k < dirty.size(); ++k) {
        copyRect(_picture, **images[drawnBy[k]], dirty[k]);
        if (keepLower)
            copyRect(_lower, **lowers[drawnBy[k]], dirty[k]);
    }
}

void TiledPicture::place(qsizetype item, bool add)
{
    for (const int tile : _items[item].tiles) {
        QList<qsizetype>& members = _tileItems[tile];
        const auto at = std::lower_bound(members.begin(), members.end(), item);
        if (add)
            members.insert(at, item);
        else if (at != members.end() && *at == item)
            members.erase(at);
    }
}

QList<qsizetype> TiledPicture::itemsMeeting(const QRect& rect, const TileGrid& grid) const
{
    QList<int> tiles;
    grid.addTiles(tiles, rect);
    QList<qsizetype> out;
    for (const int tile : std::as_const(tiles))
        for (const qsizetype i : _tileItems[tile])
            if (std::any_of(_items[i].boxes.begin(), _items[i].boxes.end(),
                    [&](const QRect& box) { return box.intersects(rect); }))
                out.append(i);
    sortedOnce(out);
    return out;
}

namespace {

// Where pixels may have changed: the boxes of the old and the new look, a box and the one in its
// place drawn as one where they meet (a piece of a line moved by a pixel).
void addChanged(QList<QRect>& dirty, const QList<QRect>& before, const QList<QRect>& after)
{
    for (qsizetype k = 0; k < std::max(before.size(), after.size()); ++k) {
        if (k < before.size() && k < after.size() && before[k].intersects(after[k])) {
            dirty.append(before[k] | after[k]);
            continue;
        }
        if (k < before.size())
            dirty.append(before[k]);
        if (k < after.size())
            dirty.append(after[k]);
    }
}

} // namespace

void TiledPicture::paint(QPainter& painter, const PictureSource& source)
{
    const qsizetype count = source.count();
    const auto drawDirectly = [&] {
        source.drawBackground(painter);
        for (qsizetype i = 0; i < count; ++i)
            source.draw(painter, i);
    };
    // The picture starts from the pixels beneath it, so that it is the very picture a direct
    // drawing leaves: only an image of 32-bit pixels is read so.
    auto* target = dynamic_cast<QImage*>(painter.device());
    const std::optional<DevicePlacement> placement = devicePlacement(painter);
    // The painter's clip, a rectangle or none, is the picture's edge: the raster engine fills
    // edges a little differently within a clip.
    if (!target || !placement
        || (target->format() != QImage::Format_RGB32
            && target->format() != QImage::Format_ARGB32_Premultiplied)
        || (painter.hasClipping() && painter.clipRegion().rectCount() != 1)) {
        drawDirectly();
        return;
    }
    const QRect onTarget = placement->reached.translated(placement->whole).toAlignedRect() & target->rect();
    // A view panned far off the device reaches nothing a picture could hold.
    const QPointF whole = placement->whole;
    if (onTarget.isEmpty() || !(std::abs(whole.x()) < 1e6 && std::abs(whole.y()) < 1e6)) {
        drawDirectly();
        return;
    }
    const QRect pixels = onTarget.translated(-whole.toPoint());
    // The picture's copy onto the target is what the target's painter draws there, pixel for
    // pixel, where the painter's clip has whole pixels and nothing fades it.
    const bool onto = painter.opacity() == 1
        && QRectF(onTarget) == (placement->reached.translated(whole) & QRectF(target->rect()));
    // Whether the picture, as it is when asked, is copied onto the target directly.
    const auto direct = [&] { return onto && _picture.format() == target->format(); };
    const QTransform& local = placement->local;
    Key key { source.backgroundLook(),
        { local.m11(), local.m12(), local.m21(), local.m22(), local.dx(), local.dy() }, pixels,
        textDpi(painter), int(painter.renderHints()) };
    const bool sameLook = _key && movedOnly(*_key, key);
    const bool moved = sameLook && key.pixels != _key->pixels;
    // A picture held on pixels of one colour is copied onto the target row by row as each row is
    // found to hold that colour still: the target is read once, where it is written.
    const bool checkOnCopy = sameLook && _area.contains(pixels) && direct() && _plain;
    const std::optional<Key> lastBefore = checkOnCopy ? std::optional(_lastKey) : std::nullopt;
    // Lays the picture on the target, copied directly where that is the painter's own copy; one held
    // on pixels of the colour `plain` only where they still have it (false where they do not).
    const auto layOn = [&](std::optional<QRgb> plain) {
        const QRect part = pixels.translated(-_area.topLeft());
        if (direct() && _picture.rect().contains(part))
            return copyOnto(*target, onTarget, _picture, part.topLeft(), plain);
        if (plain && !beneath(*target, onTarget, pixels))
            return false;
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        placement->copy(painter, pixels.topLeft(), _picture, part);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        return true;
    };
    bool held = false;
    if (checkOnCopy || (sameLook && _area.contains(pixels) && beneath(*target, onTarget, pixels))) {
        _key = key;
        held = true;
    } else if (moved) {
        held = follow(*target, onTarget, key, source, painter);
    }
    if (!held) {
        _key.reset();
        QList<Kept> retired = std::exchange(_items, {});
        _drawn = false;
        _baseDrawn = false;
        _lowerDrawn = false;
        // A first paint under a transform is drawn directly; a view moved since keeps a picture,
        // one with a margin where the pixels beneath are of one colour (a canvas's background).
        const bool again = movedOnly(_lastKey, key);
        const bool moving = again && _lastKey.pixels != pixels;
        _lastKey = key;
        if (!again) {
            // What the first drawing leaves is kept with the boxes of its items: the next paint
            // under the transform (a view at rest) draws again only what changed.
            _plain.reset();
            _area = pixels;
            _toImage = key.local() * QTransform::fromTranslate(-_area.left(), -_area.top());
            _key = key;
            const TileGrid grid(_area.size(), _toImage);
            const int threads = drawingBand ? 1 : threadCount();
            if (threads > 1) {
                if (!drawInBands(source, painter, *target, onTarget, grid, threads, std::move(retired), onto))
                    layOn(std::nullopt);
                return;
            }
            copyInto(_under, *target, onTarget);
            _under.setDevicePixelRatio(1);
            onPoolThread(drawDirectly);
            copyInto(_picture, *target, onTarget);
            _picture.setDevicePixelRatio(1);
            keepAll(source, grid, threads);
            placeAll(grid);
            _drawn = true;
            return;
        }
        _plain = moving ? plainIn(*target, onTarget) : std::nullopt;
        if (_plain) {
            _area = pixels.adjusted(-moveMargin, -moveMargin, moveMargin, moveMargin);
        } else {
            _area = pixels;
            copyInto(_under, *target, onTarget);
            _under.setDevicePixelRatio(1);
        }
        _toImage = key.local() * QTransform::fromTranslate(-_area.left(), -_area.top());
        _key = key;
        drawBase(source, painter, *target);
    }
    _lastKey = key;

    const TileGrid grid(_area.size(), _toImage);
    // A new picture is drawn whole, also one without items.
    if (_items.size() != count || !_drawn) {
        drawWhole(source, painter, *target);
        keepAll(source, grid, drawingBand ? 1 : threadCount());
        placeAll(grid);
    } else {
        QList<QRect> dirty;
        qsizetype firstChanged = count;
        for (qsizetype i = 0; i < count; ++i) {
            // Once the view rests, what a moving view looked at roughly is looked at closely.
            const bool same = source.look(i) == _items[i].look;
            if (same && (!_items[i].rough || moved))
                continue;
            if (!same)
                firstChanged = std::min(firstChanged, i);
            Kept kept = keep(source, i, grid);
            kept.tile(grid);
            if (!same)
                addChanged(dirty, _items[i].boxes, kept.boxes);
            place(i, false);
            _items[i] = std::move(kept);
            place(i, true);
        }
        std::sort(dirty.begin(), dirty.end(), [](const QRect& a, const QRect& b) {
            return std::tuple(a.top(), a.left(), a.bottom(), a.right())
                < std::tuple(b.top(), b.left(), b.bottom(), b.right());
        });
        dirty.erase(std::unique(dirty.begin(), dirty.end()), dirty.end());
        // What drawing the boxes again costs against drawing the picture whole.
        QList<QList<qsizetype>> within;
        double boxes = 0;
        double whole = 0;
        if (!dirty.isEmpty()) {
            for (qsizetype i = 0; i < count; ++i)
                whole += source.cost(i, false);
            for (const QRect& box : std::as_const(dirty)) {
                within.append(itemsMeeting(box, grid));
                for (const qsizetype i : std::as_const(within.last()))
                    boxes += source.cost(i, true);
                if (boxes > whole)
                    break;
            }
        }
        if (boxes > whole) {
            drawWhole(source, painter, *target);
        } else if (!dirty.isEmpty()) {
            drawBase(source, painter, *target);
            // Where only upper items changed, each box starts from what lies beneath them;
            // otherwise what it draws beneath them is kept there as well.
            const bool layered = _lowerDrawn && _upperFrom == upperItems(source)
                && _lower.size() == _picture.size() && _lower.format() == _picture.format();
            _lowerDrawn = layered;
            drawBoxes(source, painter, dirty, within, boxes, layered, layered && firstChanged >= _upperFrom);
        }
    }
    if (layOn(checkOnCopy ? _plain : std::nullopt))
        return;
    // Something was drawn beneath the held picture since: drawn again on what lies there now, as
    // it would have been had that been seen first.
    _key.reset();
    _lastKey = *lastBefore;
    paint(painter, source);
}

} // namespace kvq
