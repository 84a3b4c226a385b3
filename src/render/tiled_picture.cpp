#include "render/tiled_picture.h"

#include "render/paint_kit.h"

#include <QPainter>
#include <QRegion>
#include <algorithm>
#include <cstring>
#include <tuple>

namespace kvq {

TileGrid::TileGrid(QSize pixels, QTransform toImage)
    : _columns((pixels.width() + side - 1) / side)
    , _rows((pixels.height() + side - 1) / side)
    , _toImage(toImage)
    , _scale(std::sqrt(std::abs(toImage.determinant())))
{
}

void TileGrid::addPixels(QList<int>& tiles, const QRectF& r, double margin) const
{
    const QRectF m = r.adjusted(-margin, -margin, margin, margin);
    if (!(m.left() < double(_columns) * side && m.right() > 0 && m.top() < double(_rows) * side
            && m.bottom() > 0))
        return;
    const int c0 = int(std::max(m.left(), 0.0)) / side;
    const int c1 = int(std::min(m.right(), double(_columns) * side - 1)) / side;
    const int r0 = int(std::max(m.top(), 0.0)) / side;
    const int r1 = int(std::min(m.bottom(), double(_rows) * side - 1)) / side;
    for (int y = r0; y <= r1; ++y)
        for (int x = c0; x <= c1; ++x)
            tiles.append(y * _columns + x);
}

void TileGrid::addPart(Parts& parts, const QRectF& r) const
{
    QList<int> tiles;
    addPixels(tiles, r, 0);
    for (const int tile : std::as_const(tiles)) {
        const QRect part = QRectF(r & QRectF(rect(tile))).toAlignedRect() & rect(tile);
        if (part.isEmpty())
            continue;
        QRect& joined = parts[tile];
        joined = joined.isNull() ? part : joined | part;
    }
}

void TileGrid::addLine(Parts& parts, QPointF a, QPointF b, double width) const
{
    addStroke(
        parts, width, std::hypot(b.x() - a.x(), b.y() - a.y()), [&](double f) { return a + (b - a) * f; });
}

QRect TileGrid::pixelBox(const QRectF& box, double margin) const
{
    const QRectF m = _toImage.mapRect(box).adjusted(-margin, -margin, margin, margin)
        & QRectF(0, 0, double(_columns) * side, double(_rows) * side);
    return m.isValid() ? m.toAlignedRect() : QRect();
}

namespace {

// Whether the image holds the kept pixels in the rectangle.
bool holds(const QImage& image, const QRect& rect, const QImage& kept)
{
    if (kept.size() != rect.size() || kept.format() != image.format())
        return false;
    const size_t bytes = size_t(rect.width()) * 4;
    for (int y = 0; y < rect.height(); ++y)
        if (std::memcmp(
                image.constScanLine(rect.top() + y) + size_t(rect.left()) * 4, kept.constScanLine(y), bytes)
            != 0)
            return false;
    return true;
}

} // namespace

TiledPicture::Kept TiledPicture::keep(const PictureSource& source, qsizetype item, const TileGrid& grid) const
{
    Kept out { source.look(item), {}, {}, {}, {} };
    const QList<QRect> boxes = source.reach(item, grid, out.copyBox);
    out.copyBox &= _picture.rect();
    for (const QRect& box : boxes) {
        const QRect on = box & _picture.rect();
        if (on.isEmpty())
            continue;
        out.boxes.append(on);
        grid.addTiles(out.tiles, on);
    }
    std::sort(out.tiles.begin(), out.tiles.end());
    out.tiles.erase(std::unique(out.tiles.begin(), out.tiles.end()), out.tiles.end());
    return out;
}

// Draws the item on the picture's painter, its world transform the picture's, within a box.
void TiledPicture::drawWithin(QPainter& p, const PictureSource& source, qsizetype item)
{
    Kept& kept = _items[item];
    if (kept.copyBox.isEmpty()) {
        source.draw(p, item);
        return;
    }
    if (kept.image.isNull()) {
        kept.image = clearImage(kept.copyBox.size(), _key->dpi);
        if (kept.image.isNull())
            return;
        QPainter on(&kept.image);
        on.setRenderHints(p.renderHints());
        on.setWorldTransform(_toImage * QTransform::fromTranslate(-kept.copyBox.left(), -kept.copyBox.top()));
        source.draw(on, item);
    }
    p.setWorldTransform(QTransform());
    p.drawImage(kept.copyBox.topLeft(), kept.image);
    p.setWorldTransform(_toImage);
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
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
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
    // Draws on the whole of a kept image as on the painter.
    const auto drawOn = [&](QImage& image, const auto& draw) {
        QPainter p(&image);
        p.setRenderHints(painter.renderHints());
        if (painter.hasClipping())
            p.setClipRect(image.rect());
        p.setWorldTransform(_toImage);
        draw(p);
    };
    const QTransform& local = placement->local;
    Key key { source.backgroundLook(),
        { local.m11(), local.m12(), local.m21(), local.m22(), local.dx(), local.dy() }, pixels,
        textDpi(painter), int(painter.renderHints()) };
    if (!_key || !(*_key == key) || !holds(*target, onTarget, _under)) {
        _key.reset();
        _items.clear();
        _under = _base = _picture = QImage();
        if (!(_lastKey == key)) {
            _lastKey = std::move(key);
            drawDirectly();
            return;
        }
        _under = target->copy(onTarget);
        _base = _under.copy();
        _base.setDevicePixelRatio(1);
        _toImage = local * QTransform::fromTranslate(-pixels.left(), -pixels.top());
        drawOn(_base, [&](QPainter& p) { source.drawBackground(p); });
        _key = std::move(key);
    }

    const TileGrid grid(pixels.size(), _toImage);
    const auto drawWhole = [&] {
        _picture = _base.copy();
        drawOn(_picture, [&](QPainter& p) {
            for (qsizetype i = 0; i < count; ++i)
                source.draw(p, i);
        });
    };
    if (_items.size() != count) {
        drawWhole();
        _items.clear();
        _tileItems = QList<QList<qsizetype>>(grid.count());
        for (qsizetype i = 0; i < count; ++i) {
            _items.append(keep(source, i, grid));
            place(i, true);
        }
    } else {
        QList<QRect> dirty;
        for (qsizetype i = 0; i < count; ++i) {
            if (source.look(i) == _items[i].look)
                continue;
            Kept kept = keep(source, i, grid);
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
            drawWhole();
        } else if (!dirty.isEmpty()) {
            // Box by box: within a small clip, the raster engine fills the few spans of a drawing
            // at once instead of handing them to its thread pool.
            QPainter p(&_picture);
            p.setRenderHints(painter.renderHints());
            for (qsizetype k = 0; k < dirty.size(); ++k) {
                const QRect& r = dirty[k];
                p.setWorldTransform(QTransform());
                p.setClipRect(r);
                p.setCompositionMode(QPainter::CompositionMode_Source);
                p.drawImage(r.topLeft(), _base, r);
                p.setCompositionMode(QPainter::CompositionMode_SourceOver);
                p.setWorldTransform(_toImage);
                for (const qsizetype i : std::as_const(within[k]))
                    drawWithin(p, source, i);
            }
        }
    }
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    placement->copy(painter, pixels.topLeft(), _picture);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

} // namespace kvq
