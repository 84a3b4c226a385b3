#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <QTransform>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QPainter;

namespace kvq {

// Tiles of a kept picture, a few device pixels a side, and which of them a drawing's pixels reach.
class TileGrid {
public:
    static constexpr int side = 64;

    TileGrid(QSize pixels, QTransform toImage);

    int count() const { return _columns * _rows; }
    QRect rect(int tile) const { return QRect(tile % _columns * side, tile / _columns * side, side, side); }

    // The tiles within `margin` pixels of the box, in picture pixels.
    void addPixels(QList<int>& tiles, const QRectF& r, double margin) const;
    // The tiles holding a pixel of the box.
    void addTiles(QList<int>& tiles, const QRect& box) const
    {
        addPixels(tiles, QRectF(box).adjusted(0, 0, -0.5, -0.5), 0);
    }
    // The picture pixels of a box in its world grown by `margin` pixels, within the grid; empty
    // when that is nothing.
    QRect pixelBox(const QRectF& box, double margin) const;
    // The picture pixels asked about since the last call, within the grid or not.
    QRect takeAsked() const;

    // What a drawing reaches, as a box within each tile it meets: tighter than its bounds or
    // whole tiles for a long line or arc. A tile once, in no order: a drawing meets a few dozen.
    using Parts = QList<std::pair<int, QRect>>;
    // The part of the box (picture pixels) within each tile it meets, joined to what is there.
    void addPart(Parts& parts, const QRectF& r) const;
    // The boxes, by tile.
    static QList<QRect> boxes(Parts& parts);
    void addLine(Parts& parts, QPointF a, QPointF b, double width) const;
    // The stroke `width` wide through the points at(t), t from 0 to 1.
    template <typename At> void addStroke(Parts& parts, double width, double length, At at) const
    {
        // Samples at most `step` pixels apart: every pixel of the stroke lies within half a step,
        // the half width and a margin for the edges of the nearest sample.
        constexpr double step = 8;
        const double pixels = length * _scale;
        if (!std::isfinite(pixels) || pixels > 1e5) {
            addPart(parts, QRectF(0, 0, double(_columns) * side, double(_rows) * side));
            return;
        }
        const int samples = int(std::ceil(pixels / step));
        const double reach = width / 2 * _scale + step / 2 + 3;
        for (int i = 0; i <= samples; ++i) {
            const QPointF p = _toImage.map(at(samples == 0 ? 0.0 : double(i) / samples));
            addPart(parts, QRectF(p, p).adjusted(-reach, -reach, reach, reach));
        }
    }

private:
    // Calls visit(tile) for every tile holding a pixel of the rectangle, noting it as asked.
    template <typename Visit> void forTiles(const QRectF& m, const Visit& visit) const;

    int _columns;
    int _rows;
    QTransform _toImage;
    double _scale;
    mutable QRectF _asked;
};

// What a drawing's pixels depend on besides its place in the order: a text and up to twelve
// numbers, and any further numbers.
struct PictureLook {
    PictureLook() = default;
    PictureLook(QString text, std::array<double, 12> numbers, QList<double> more = {})
        : text(std::move(text))
        , numbers(numbers)
        , more(std::move(more))
    {
    }

    QString text;
    std::array<double, 12> numbers {};
    QList<double> more;
    // The numbers first, which tell most looks apart; a text or a list taken over from the look
    // before shares its data and needs no reading.
    bool operator==(const PictureLook& o) const
    {
        return numbers == o.numbers
            && ((text.constData() == o.text.constData() && text.size() == o.text.size()) || text == o.text)
            && ((more.constData() == o.more.constData() && more.size() == o.more.size()) || more == o.more);
    }
};

// A picture of a background and items drawn over it in order, as a painter describes it to the
// TiledPicture that keeps it. The picture may call `reach`, `cost` and `draw` on several threads at
// once, each with a painter of its own: `reach` and `cost` for any items, `draw` for different items and for
// an item already drawn once (its first drawing makes what Qt derives lazily from shared paths). It draws on
// threads of Qt's pool while the thread that asked waits. What they read must not change while the picture
// paints.
class PictureSource {
public:
    virtual ~PictureSource() = default;

    // Everything the background's pixels depend on, and what every item shares.
    virtual PictureLook backgroundLook() const = 0;
    virtual void drawBackground(QPainter& painter) const = 0;

    virtual qsizetype count() const = 0;
    virtual const PictureLook& look(qsizetype item) const = 0;
    virtual void draw(QPainter& painter, qsizetype item) const = 0;
    // Boxes in picture pixels that hold all of the item's pixels, found through the grid (which
    // notes what was asked of it, in the picture or not). When a look changes, the boxes
    // of the old and the new look are drawn again, each with every item reaching it: tight boxes
    // (a box for each piece of a line) draw again little. An item that sets `copyBox` (picture
    // pixels holding all of it) is copied within a box from an image of it, made on first use:
    // for items that cost many times more to draw than to copy.
    virtual QList<QRect> reach(qsizetype item, const TileGrid& grid, QRect& copyBox) const = 0;
    // Rough costs of drawing the item whole and within a box, to weigh drawing boxes again
    // against drawing the picture whole.
    virtual double cost(qsizetype item, bool within) const = 0;
    // The first of the items drawn last that change most often on their own (the actions a click
    // selects): the picture keeps what lies beneath them as well, so that where only they change
    // only they are drawn again. The count where there are no such items.
    virtual qsizetype upperFrom() const { return count(); }
};

// A picture kept as an image of what a painter reaches: the pixels found beneath it, the
// background, then the items. A change of a few items draws again only the boxes their old and
// new pixels reach, with every item that reaches them, in the same order. A view moved by whole
// pixels (a pan) moves the kept picture along and draws only what comes into it; on pixels of one
// colour (a canvas's background) the picture of a moving view reaches a margin beyond the view,
// so that most steps of a pan only copy. The first paint under a transform is drawn directly and
// what it leaves is kept; a view moved since keeps a picture of its own. A first paint is drawn
// in horizontal bands on several threads, each band on an image of the whole picture with only the
// items reaching it, so that every pixel sees what a direct drawing shows it. A picture is drawn
// whole or in bands on threads of Qt's pool, where the raster engine draws a large fill at once
// instead of handing its parts to the pool: parts meeting within a row of a turned image sample it a
// little differently. Where the source has upper items (`upperFrom`), a picture drawn whole or in
// bands keeps what lies beneath them too, until the view moves: a change of upper items alone
// draws only them again over it. Kept once per painter and thread.
class TiledPicture {
public:
    void paint(QPainter& painter, const PictureSource& source);

    // The threads a first paint is drawn on at most; 1 draws it directly on the painter (on a
    // thread of Qt's pool), 0 (the default) as many as the machine has cores, up to 8: each band
    // has an image of the picture.
    static void setThreads(int threads);

private:
    struct Key {
        PictureLook background;
        std::array<double, 6> transform {};
        QRect pixels;
        int dpi = 0;
        int hints = 0;
        bool operator==(const Key&) const = default;
        QTransform local() const
        {
            return { transform[0], transform[1], transform[2], transform[3], transform[4], transform[5] };
        }
    };

    struct Kept {
        PictureLook look;
        QRect extent; // the picture pixels its boxes were asked for, in view or not
        QList<QRect> boxes;
        QList<int> tiles;
        QRect copyBox;
        QImage image;
        bool rough = false; // one box for all it may reach

        // The tiles its boxes meet.
        void tile(const TileGrid& grid);
    };

    // Whether the key is the kept one but for the view moved by whole pixels; the offset taken
    // out of `key`'s transform as the picture's own (it may differ by rounding).
    bool movedOnly(const Key& from, Key& key) const;
    // Whether the target holds beneath the view what the picture was drawn on.
    bool beneath(const QImage& target, const QRect& onTarget, const QRect& view) const;
    // Moves the kept picture with the view; false when it holds nothing that stays in view.
    bool follow(const QImage& target, const QRect& onTarget, const Key& key, const PictureSource& source,
        const QPainter& painter);
    // Begins the painter on a kept image as the painter draws on its device: with its hints, its
    // clip at the image's edge and the picture's transform.
    void beginOn(QPainter& p, QImage& image, const QPainter& painter) const;
    // The pixels beneath with the background, made when first needed: a picture kept from a
    // direct drawing may never need them.
    void drawBase(const PictureSource& source, const QPainter& painter, const QImage& target);
    // The picture drawn whole on the base.
    void drawWhole(const PictureSource& source, const QPainter& painter, const QImage& target);
    // The item's look and boxes; its tiles are left to the caller.
    Kept keep(const PictureSource& source, qsizetype item, const TileGrid& grid) const;
    // Every item kept anew with its tiles, on up to `threads` threads, one of them running
    // `alongside` first, in runs of `keptRun` items, each run calling kept(run, first item, item
    // past the last) once its items are kept; the items are placed on the tiles by `placeAll`.
    static constexpr qsizetype keptRun = 256;
    static int keptRuns(qsizetype count) { return int((count + keptRun - 1) / keptRun); }
    void keepAll(const PictureSource& source, const TileGrid& grid, int threads,
        const std::function<void()>& alongside = {},
        const std::function<void(int, qsizetype, qsizetype)>& kept = {});
    // The items of every tile: needed only when a later paint draws again a part, so made while
    // the bands of a first paint are drawn.
    void placeAll(const TileGrid& grid);
    // Keeps the pixels beneath (within `onTarget` on the target), or their colour where they have
    // one, draws the base and the picture of the first paint under a transform in bands, each on a
    // thread of its own, or whole where bands would not pay, and keeps every item. The items kept
    // before, `retired`, are emptied on the pool once the items are placed, while the bands draw:
    // thousands of small blocks cost milliseconds to free; their list is kept for a list to come.
    // Where `onto`, each band copies its rows onto the target's pixels within `onTarget` as well;
    // true when they did.
    bool drawInBands(const PictureSource& source, const QPainter& painter, QImage& target,
        const QRect& onTarget, const TileGrid& grid, int threads, QList<Kept> retired, bool onto);
    void drawWithin(QPainter& p, const PictureSource& source, qsizetype item);
    // The image of an item drawn from an image of its own, made if not yet made, with the
    // painter's hints.
    void makeImage(const PictureSource& source, qsizetype item, const QPainter& painter);
    // Draws the changed boxes again, each from what lies beneath the items drawn there (`within`
    // each box, about `cost` in all): the upper items alone from the layer beneath them where
    // `upperOnly`, else from the base, what lies beneath the upper items kept in the layer too
    // where `layered`.
    void drawBoxes(const PictureSource& source, const QPainter& painter, const QList<QRect>& dirty,
        const QList<QList<qsizetype>>& within, double cost, bool layered, bool upperOnly);
    void place(qsizetype item, bool add);
    // The items with a box meeting the rectangle, in drawing order.
    QList<qsizetype> itemsMeeting(const QRect& rect, const TileGrid& grid) const;

    std::optional<Key> _key;
    Key _lastKey; // of the last paint
    QTransform _toImage;
    QRect _area; // the local pixels the picture holds: the view's, or more for a moving view
    std::optional<QRgb> _plain; // the one colour beneath the picture, where it had one
    QImage _under; // the pixels the picture was drawn on, when they are not of one colour
    QImage _base; // with the background
    bool _baseDrawn = false;
    QImage _picture;
    // The picture without the items from `_upperFrom` on, where the source has such items and the
    // picture was drawn whole or in bands since its transform was set.
    QImage _lower;
    qsizetype _upperFrom = 0;
    bool _lowerDrawn = false;
    bool _drawn = false; // whether the picture holds every item; its images are kept for the next
    QList<Kept> _items;
    QList<QList<qsizetype>> _tileItems; // the items with a box meeting each tile, in drawing order
    // The rows of a box of an item, with a margin.
    struct ItemRows {
        qsizetype item;
        int top;
        int bottom;
    };
    // The picture's rows cut into bands: the first row of each band, then the picture's height; the
    // items each band draws; whether an item is drawn by several bands; the time each band and the
    // slowest thread take.
    struct Bands {
        QList<int> tops;
        QList<QList<qsizetype>> members;
        QList<bool> shared;
        QList<double> times;
        double time = 0;
    };
    // What a picture drawn in bands finds of its items and cuts its rows with, kept for the next:
    // lists of thousands of entries are fresh memory each time, a page fault every few kilobytes.
    struct BandLists {
        QList<QList<ItemRows>> rows; // of each run of items kept
        QList<QList<ItemRows>> spans;
        QList<double> costs;
        std::array<Bands, 2> cuts; // the finest cut and the one of as many bands as threads
    };
    BandLists _bandLists;
    // The memory of a list of items dropped before, its items emptied on Qt's pool: a new list of
    // a picture's thousands of items is fresh memory, a page fault every few kilobytes.
    struct SpareItems;
    std::shared_ptr<SpareItems> _spare;
    // A list of `count` empty items, on the spare memory where it is there and large enough.
    QList<Kept> emptyItems(qsizetype count);
    // Empties the items on Qt's pool and keeps their memory for a list to come.
    void retire(QList<Kept> items);
};

} // namespace kvq
