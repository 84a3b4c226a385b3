// The electrical painter draws in canvas pixels: document points are mapped through the zoom and
// pan, so strokes and texts keep their screen size while boxes and distances scale. What it
// derives from the components and wires (groups, wire ends, colours, the simplified blocks) is
// kept between paints while those lists and the palette stay the same: a pan or a zoom builds a
// new document around the same lists and only maps what is kept.

#include "modules/elec/render/elec_painter.h"

#include "render/paint_kit.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

namespace kvq {

namespace {

constexpr double kBoxW = 132;
constexpr double kBoxH = 58;
constexpr double kBackdropMargin = 34;
constexpr int kGrid = 32;
constexpr double kBlockW = 250;
constexpr double kBlockH = 150;
constexpr double kTextMaxWidth = 9999; // document units
// The largest box, in square canvas pixels, drawn from a kept image.
constexpr double kStampArea = 1024 * 1024;

Argb kindColor(const Tokens& t, ElecComponentKind kind)
{
    switch (kind) {
    case ElecComponentKind::power:
    case ElecComponentKind::valve:
        return t.warn;
    case ElecComponentKind::breaker:
        return t.danger;
    case ElecComponentKind::contactor:
    case ElecComponentKind::plc:
        return t.accent;
    case ElecComponentKind::relay:
    case ElecComponentKind::sensor:
        return t.accent2;
    case ElecComponentKind::terminal:
        return t.textMute;
    case ElecComponentKind::motor:
        return t.ok;
    case ElecComponentKind::other:
        break;
    }
    return t.textDim;
}

struct WireStyle {
    Argb color;
    double width;
    bool dashed;
};

WireStyle wireStyle(const Tokens& t, ElecWireKind kind)
{
    switch (kind) {
    case ElecWireKind::power:
        return { t.warn, 2.2, false };
    case ElecWireKind::control:
        return { t.accent, 1.4, false };
    case ElecWireKind::signal:
        return { t.accent2, 1.4, true };
    case ElecWireKind::ground:
        break;
    }
    return { t.textMute, 1.4, false };
}

QString badgeText(ElecIoType io)
{
    return elecIoTypeLabel(io);
}

bool finite(QPointF p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

// One line: a text of several lines shows its first with the ellipsis.
QString oneLine(const QString& text)
{
    const qsizetype cut = text.indexOf(QLatin1Char('\n'));
    return cut < 0 ? text : text.left(cut) + QStringLiteral("…");
}

QString backdropKey(const ElecComponent& c)
{
    return c.cabinet.trimmed().isEmpty() ? QStringLiteral("未分配电柜") : c.cabinet;
}

QRectF componentRect(QPointF centre)
{
    return QRectF(centre.x() - kBoxW / 2, centre.y() - kBoxH / 2, kBoxW, kBoxH);
}

struct ComponentItem {
    QPointF centre;
    Argb color;
    QString ref;
    QString label;
    QString badge; // "" without an IO point
    QString cabinet;
};

struct WireItem {
    QPointF a, b;
    ElecWireKind kind;
    QString net;
};

struct BackdropItem {
    QRectF rect; // document units
    QString key;
};

struct BlockItem {
    QRectF rect; // document units
    QString title;
    QString counts;
    QString summary;
};

// What the painter derives from one pair of component and wire lists, and from the ledger and
// cabinet list that the blocks' IO counts come from. The lists are held, so their shared data
// cannot be reused by other lists while the entry lives: equal data pointers mean the same content.
struct Derived {
    QList<ElecComponent> components;
    QList<ElecWire> wires;
    QList<ElecDeviceSpec> devices;
    QList<ElecCabinetSpec> cabinets;
    ElecDesignBasis basis;
    QList<BackdropItem> backdrops;
    QList<WireItem> wireItems;
    QList<ComponentItem> componentItems; // kind colours of the palette below
    Tokens tokens;
    QImage gridTile; // the canvas background with the grid lines along its top and left
    QList<BlockItem> blocks;
    QList<QPair<int, int>> links; // block indexes

    bool matches(const ElecDoc& doc, const Tokens& t) const
    {
        const auto same = [](const auto& held, const auto& now) {
            return held.constData() == now.constData() && held.size() == now.size();
        };
        return same(components, doc.components) && same(wires, doc.wires) && same(devices, doc.devices)
            && same(cabinets, doc.cabinetSpecs) && basis == doc.basis && tokens == t;
    }
};

void deriveTopology(Derived& d, const ElecDoc& doc)
{
    QHash<QString, qsizetype> groupOf;
    QHash<QString, QPointF> centreOf;
    for (const ElecComponent& c : doc.components) {
        const QPointF centre(c.x, c.y);
        if (!centreOf.contains(c.id))
            centreOf.insert(c.id, centre);
        // A component without a place is not drawn, nor are its wires.
        if (!finite(centre))
            continue;
        const QString key = backdropKey(c);
        const QRectF box = componentRect(centre);
        const auto it = groupOf.constFind(key);
        if (it == groupOf.constEnd()) {
            groupOf.insert(key, d.backdrops.size());
            d.backdrops.append({ box, key });
        } else {
            d.backdrops[*it].rect |= box;
        }
        d.componentItems.append({ centre, kindColor(d.tokens, c.kind),
            oneLine(c.ref.isEmpty() ? c.label : c.ref), oneLine(c.label),
            c.io ? badgeText(*c.io) + QLatin1Char(' ') + c.addr : QString(), oneLine(c.cabinet) });
    }
    for (BackdropItem& b : d.backdrops)
        b.rect.adjust(-kBackdropMargin, -kBackdropMargin, kBackdropMargin, kBackdropMargin);
    for (const ElecWire& w : doc.wires) {
        const auto a = centreOf.constFind(w.a);
        const auto b = centreOf.constFind(w.b);
        if (a != centreOf.constEnd() && b != centreOf.constEnd() && finite(*a) && finite(*b))
            d.wireItems.append({ *a, *b, w.kind, oneLine(w.net) });
    }
}

void deriveSimplified(Derived& d, const ElecDoc& doc)
{
    const QList<ElecCabinetSummary> summaries = elecCabinets(doc);
    const qsizetype columns = summaries.size() <= 2 ? summaries.size() : 3;
    QHash<QString, int> blockOf;
    for (qsizetype i = 0; i < summaries.size(); ++i) {
        const ElecCabinetSummary& s = summaries[i];
        const QRectF rect(
            90 + 300.0 * double(i % columns), 80 + 200.0 * double(i / columns), kBlockW, kBlockH);
        blockOf.insert(s.key, int(i));
        d.blocks.append({ rect, oneLine(s.title),
            QString::number(s.count) + QStringLiteral(" 元件 · ") + QString::number(s.ioCount)
                + QStringLiteral(" IO"),
            oneLine(s.summary) });
    }
    for (const auto& [from, to] : elecCabinetLinks(doc)) {
        const auto a = blockOf.constFind(from);
        const auto b = blockOf.constFind(to);
        if (a != blockOf.constEnd() && b != blockOf.constEnd())
            d.links.append({ *a, *b });
    }
}

QImage gridTile(const Tokens& t)
{
    QImage tile(kGrid, kGrid, QImage::Format_ARGB32_Premultiplied);
    tile.fill(colorAt(t.canvasBg));
    QPainter p(&tile);
    const QColor line = colorAt(t.grid, t.brightness == Brightness::dark ? 0.5 : 0.65);
    p.fillRect(0, 0, kGrid, 1, line);
    p.fillRect(0, 1, 1, kGrid - 1, line);
    return tile;
}

// The derived content of the painter's document, built on a miss. Two entries serve the canvas
// and an export of another document in turn.
const Derived& derivedFor(const ElecDoc& doc, const Tokens& tokens)
{
    thread_local std::array<std::unique_ptr<Derived>, 2> entries;
    for (const auto& e : entries)
        if (e && e->matches(doc, tokens))
            return *e;
    std::swap(entries[0], entries[1]);
    auto d = std::make_unique<Derived>();
    d->components = doc.components;
    d->wires = doc.wires;
    d->devices = doc.devices;
    d->cabinets = doc.cabinetSpecs;
    d->basis = doc.basis;
    d->tokens = tokens;
    d->gridTile = gridTile(tokens);
    deriveTopology(*d, doc);
    deriveSimplified(*d, doc);
    entries[0] = std::move(d);
    return *entries[0];
}

// Qt's raster engine hands a fill of more than about a hundred spans to its thread pool and waits
// for it, which costs more than the fill itself while the machine is busy. A shape taller than a
// few rows is drawn in bands of whole rows instead, each few enough spans to stay on this thread.
constexpr double kBandRows = 20;

void inBands(QPainter& p, const QRectF& area, const QRectF& canvas, const std::function<void()>& draw,
    double rows = kBandRows)
{
    const QRectF shown = area & canvas;
    if (shown.isEmpty())
        return;
    if (shown.height() <= rows) {
        draw();
        return;
    }
    for (double y = std::floor(shown.top()); y < shown.bottom(); y += rows) {
        p.save();
        p.setClipRect(
            QRectF(std::floor(shown.left()), y, std::ceil(shown.right()) - std::floor(shown.left()), rows),
            Qt::IntersectClip);
        draw();
        p.restore();
    }
}

double positiveMod(double v, double m)
{
    const double r = std::fmod(v, m);
    return r < 0 ? r + m : r;
}

// How a rounded box is drawn, in device pixels.
struct BoxLook {
    double radius;
    double pen;
    QRgb stroke;
    QRgb fill;
    bool operator==(const BoxLook&) const = default;
};

// A rounded box on whole device pixels, from nine pieces of one small image of a box of the same
// look: its corners, a column of its top and bottom edges and a row of its sides repeated along
// them, and a pixel of its inside repeated over it. A straight edge at the same place within its
// pixels covers every pixel of a row or column alike, so the pieces give the pixels the whole box
// gets: every box of a look shares the image, and a zoom draws one small box instead of a large
// image of each.
class SlicedBox {
public:
    // The image is kept below this corner size; larger boxes are drawn otherwise.
    static constexpr int maxCorner = 256;

    static int cornerOf(const BoxLook& look) { return int(std::ceil(look.radius + look.pen / 2)) + 1; }
    static int marginOf(const BoxLook& look) { return int(std::ceil(look.pen / 2)) + 1; }

    explicit SlicedBox(const BoxLook& look)
        : _look(look)
        , _k(marginOf(look) + cornerOf(look))
    {
        const int side = 2 * _k + 1;
        _image = clearImage(QSize(side, side), 0);
        {
            QPainter p(&_image);
            p.setRenderHint(QPainter::Antialiasing);
            const QRectF all(0, 0, side, side);
            const double m = marginOf(look);
            inBands(p, all, all, [&] {
                p.setPen(QPen(QColor::fromRgba(look.stroke), look.pen));
                p.setBrush(QColor::fromRgba(look.fill));
                p.drawRoundedRect(all.adjusted(m, m, -m, -m), look.radius, look.radius);
            });
        }
        // Strips of the edges and a block of the inside, so that long runs take few copies.
        _top = repeated(QRect(_k, 0, 1, _k), kTile, _k);
        _bottom = repeated(QRect(_k, _k + 1, 1, _k), kTile, _k);
        _left = repeated(QRect(0, _k, _k, 1), _k, kTile);
        _right = repeated(QRect(_k + 1, _k, _k, 1), _k, kTile);
        _inside = repeated(QRect(_k, _k, 1, 1), kTile, kTile);
    }

    const BoxLook& look() const { return _look; }

    // The box whose edges lie on the rectangle's, the painter drawing in device pixels; only what
    // reaches `shown` is copied.
    void draw(QPainter& p, const QRect& box, const QRect& shown) const
    {
        const int m = marginOf(_look);
        const QRect outer = box.adjusted(-m, -m, m, m);
        const int l = outer.left(), t = outer.top();
        const int r = outer.right() + 1 - _k, b = outer.bottom() + 1 - _k; // far corners' origins
        const int w = r - l - _k, h = b - t - _k; // the edges' lengths
        const auto piece = [&](QRect area, const QImage& image, QPoint from) {
            const QRect v = area & shown;
            for (int y = v.top(); y <= v.bottom();) {
                const int sy = (from.y() + y - area.top()) % image.height();
                const int rows = std::min(v.bottom() + 1 - y, image.height() - sy);
                for (int x = v.left(); x <= v.right();) {
                    const int sx = (from.x() + x - area.left()) % image.width();
                    const int columns = std::min(v.right() + 1 - x, image.width() - sx);
                    p.drawImage(QPoint(x, y), image, QRect(sx, sy, columns, rows));
                    x += columns;
                }
                y += rows;
            }
        };
        piece(QRect(l, t, _k, _k), _image, { 0, 0 });
        piece(QRect(r, t, _k, _k), _image, { _k + 1, 0 });
        piece(QRect(l, b, _k, _k), _image, { 0, _k + 1 });
        piece(QRect(r, b, _k, _k), _image, { _k + 1, _k + 1 });
        piece(QRect(l + _k, t, w, _k), _top, {});
        piece(QRect(l + _k, b, w, _k), _bottom, {});
        piece(QRect(l, t + _k, _k, h), _left, {});
        piece(QRect(r, t + _k, _k, h), _right, {});
        piece(QRect(l + _k, t + _k, w, h), _inside, {});
    }

private:
    static constexpr int kTile = 256;

    // The part repeated over an image of that size, its pixels copied as they are.
    QImage repeated(const QRect& part, int width, int height) const
    {
        QImage out(width, height, _image.format());
        for (int y = 0; y < height; ++y) {
            const auto* from
                = reinterpret_cast<const QRgb*>(_image.constScanLine(part.top() + y % part.height()))
                + part.left();
            auto* to = reinterpret_cast<QRgb*>(out.scanLine(y));
            for (int x = 0; x < width; x += part.width())
                std::copy_n(from, std::min(part.width(), width - x), to + x);
        }
        return out;
    }

    BoxLook _look;
    int _k; // the corner pieces' side: the margin and the rounded corner
    QImage _image;
    QImage _top, _bottom, _left, _right, _inside;
};

// The sliced box of a look, kept for the few looks a zoom in and out goes through.
const SlicedBox& slicedBox(const BoxLook& look)
{
    thread_local std::array<std::unique_ptr<SlicedBox>, 4> kept;
    for (auto& b : kept)
        if (b && b->look() == look)
            return *b;
    std::rotate(kept.rbegin(), kept.rbegin() + 1, kept.rend());
    kept[0] = std::make_unique<SlicedBox>(look);
    return *kept[0];
}

// One paint: maps document units to canvas pixels and draws what is kept.
class Frame {
public:
    Frame(QPainter& p, const Derived& d, double zoom, QPointF pan, QSizeF size)
        : _p(p)
        , _d(d)
        , _t(d.tokens)
        , _zoom(zoom)
        , _pan(pan)
        , _canvas(QPointF(0, 0), size)
        , _measure(p.device())
    {
    }

    // The background with the grid: one tile of the grid spacing repeated from the pan, its first
    // column and row the grid lines, so the grid stays fixed on the screen in whole pixels.
    void background() const
    {
        QBrush tiles(_d.gridTile);
        tiles.setTransform(QTransform::fromTranslate(
            std::floor(positiveMod(_pan.x(), kGrid)), std::floor(positiveMod(_pan.y(), kGrid))));
        inBands(_p, _canvas, _canvas, [&] { _p.fillRect(_canvas, tiles); });
    }

    void topology() const
    {
        for (const BackdropItem& b : _d.backdrops)
            backdrop(b);
        wires();
        for (const ComponentItem& c : _d.componentItems)
            component(c);
    }

    void simplified() const
    {
        const QColor linkColor = colorAt(_t.warn, 0.8);
        for (const auto& [a, b] : _d.links) {
            const QPainterPath link
                = linePath(map(_d.blocks[a].rect.center()), map(_d.blocks[b].rect.center()));
            // An anti-aliased slanted line has a span for each pixel it crosses in a row: the
            // flatter it runs, the fewer rows a band may hold.
            const QRectF reach = link.controlPointRect();
            const double across = reach.width() / std::max(1.0, reach.height()) + 4;
            inBands(
                _p, reach.adjusted(-2, -2, 2, 2), _canvas, [&] { strokePath(_p, link, linkColor, 2); },
                std::clamp(std::floor(80 / across), 1.0, kBandRows));
        }
        for (const BlockItem& b : _d.blocks) {
            const QRectF r = map(b.rect);
            if (!visible(r.adjusted(0, 0, std::max(0.0, textWidth(b.title, 14) - r.width()), 0)))
                continue;
            keptBox(
                QStringLiteral("elecBlock"), r, 2, _t.warn, _t.surface, [&](QPainter& p, const QRectF& at) {
                    p.setPen(QPen(colorAt(_t.warn, 0.75), 2));
                    p.setBrush(colorAt(_t.surface));
                    p.drawRoundedRect(at, 14 * _zoom, 14 * _zoom);
                });
            text(b.title, 14, b.rect.topLeft() + QPointF(14, 14), _t.text);
            text(b.counts, 10, b.rect.topLeft() + QPointF(14, 38), _t.textDim);
            text(b.summary, 9, b.rect.topLeft() + QPointF(14, 58), _t.textMute, kBlockW - 28);
        }
    }

private:
    QPointF map(QPointF p) const { return p * _zoom + _pan; }
    QRectF map(const QRectF& r) const { return QRectF(map(r.topLeft()), r.size() * _zoom); }
    bool visible(const QRectF& r) const { return r.intersects(_canvas); }
    double textWidth(const QString& s, double px) const { return _measure.width(s, { px }); }

    // A one-line text with its top-left corner at the document point, cut with "…" at maxWidth
    // document units.
    void text(const QString& s, double px, QPointF at, Argb color, double maxWidth = kTextMaxWidth) const
    {
        if (s.isEmpty())
            return;
        const QPointF p = map(at);
        const TextStyle style { px };
        const double height = textLineHeight(style, _p.device());
        const double full = textWidth(s, px);
        const double limit = full > maxWidth * _zoom ? maxWidth * _zoom : 0;
        if (!visible(QRectF(p, QSizeF((limit > 0 ? limit : full) + 1, height))) || (limit > 0 && limit <= 4))
            return;
        // A text that is cut is drawn as the cut text: lines are kept per text, and a zoom that
        // cuts it where another did finds that line, while a line kept per text and limit would be
        // laid out again at every zoom.
        drawTextLine(_p, limit > 0 ? cut(s, style, limit) : s, QPointF(p.x(), p.y() + height / 2),
            colorAt(color), style);
    }

    // The text cut with "…" at the width, kept while the zoom stays.
    QString cut(const QString& s, TextStyle style, double width) const
    {
        struct Key {
            QString text;
            double size;
            double width;
            int dpi;
            bool operator==(const Key&) const = default;
        };
        struct Hash {
            size_t operator()(const Key& k) const { return qHashMulti(0, k.text, k.size, k.width, k.dpi); }
        };
        thread_local std::unordered_map<Key, QString, Hash> kept;
        const Key key { s, style.size, width, textDpi(_p) };
        const auto it = kept.find(key);
        if (it != kept.end())
            return it->second;
        if (kept.size() >= 20000)
            kept.clear();
        return kept.emplace(key, elideText(s, style, _p.device(), width)).first->second;
    }

    void backdrop(const BackdropItem& b) const
    {
        const QRectF r = map(b.rect);
        if (!visible(r.adjusted(0, 0, std::max(0.0, textWidth(b.key, 10) - r.width()), 0)))
            return;
        const QColor stroke = colorAt(_t.borderStrong, 0.8);
        const QColor fill = colorAt(_t.accent, 0.045);
        if (!slicedBackdrop(r, { 14 * _zoom, 1, stroke.rgba(), fill.rgba() })) {
            keptBox(QStringLiteral("elecBackdrop"), r, 1, _t.borderStrong, _t.accent,
                [&](QPainter& p, const QRectF& at) {
                    p.setPen(QPen(stroke, 1));
                    p.setBrush(fill);
                    p.drawRoundedRect(at, 14 * _zoom, 14 * _zoom);
                });
        }
        text(b.key, 10, b.rect.topLeft() + QPointF(8, 4), _t.textMute);
    }

    // A backdrop's box from the sliced box of its look, on whole device pixels; false when the
    // painter turns or skews, or the box is too small or too large to slice.
    bool slicedBackdrop(const QRectF& box, BoxLook look) const
    {
        const std::optional<DevicePlacement> placement = devicePlacement(_p);
        if (!placement)
            return false;
        const QTransform& t = placement->local;
        const double scale = t.m11();
        if (t.type() > QTransform::TxScale || !(scale > 0) || t.m22() != scale)
            return false;
        look.radius *= scale;
        look.pen *= scale;
        const QRectF device = t.mapRect(box);
        const int corner = SlicedBox::cornerOf(look);
        if (corner > SlicedBox::maxCorner || !(std::abs(device.left()) < 1e8 && std::abs(device.top()) < 1e8)
            || !(device.width() < 1e8 && device.height() < 1e8))
            return false;
        const QRect whole(
            qRound(device.left()), qRound(device.top()), qRound(device.width()), qRound(device.height()));
        if (whole.width() < 2 * corner + 1 || whole.height() < 2 * corner + 1)
            return false;
        const QTransform world = _p.worldTransform();
        _p.setWorldTransform(QTransform::fromTranslate(placement->whole.x(), placement->whole.y())
            * placement->toDevice.inverted());
        slicedBox(look).draw(_p, whole, placement->reached.toAlignedRect());
        _p.setWorldTransform(world);
        return true;
    }

    // A box drawn alike wherever it lies at one zoom, in the colours given, its corner on a whole
    // pixel so that every box of a size and colours shares one image at a zoom: copied from a kept
    // image of it, or drawn in bands when it is too large to keep. The image is drawn in bands as
    // well, so that making one hands nothing to the raster engine's thread pool.
    void keptBox(const QString& name, const QRectF& box, double margin, Argb stroke, Argb fill,
        const std::function<void(QPainter&, const QRectF&)>& draw) const
    {
        const QRectF at(QPointF(std::round(box.left()), std::round(box.top())), box.size());
        const QRectF reach = at.adjusted(-margin, -margin, margin, margin);
        if (at.width() * at.height() > kStampArea) {
            inBands(_p, reach, _canvas, [&] { draw(_p, at); });
            return;
        }
        drawStamped(_p, { name, { at.width(), at.height(), double(stroke), double(fill) } }, at, margin,
            [&](QPainter& p, QPointF corner) {
                // Drawn where the box lies, moved to the stamp's corner.
                p.translate(corner - at.topLeft());
                inBands(p, reach, reach, [&] { draw(p, at); });
            });
    }

    // Wires in document order: across to half way, down, across to the other end.
    void wires() const
    {
        for (const WireItem& w : _d.wireItems) {
            const WireStyle style = wireStyle(_t, w.kind);
            const double midX = (w.a.x() + w.b.x()) / 2;
            const QList<QPointF> route { map(w.a), map(QPointF(midX, w.a.y())), map(QPointF(midX, w.b.y())),
                map(w.b) };
            if (visible(QRectF(route.first(), route.last()).normalized().adjusted(-3, -3, 3, 3))) {
                const QColor color = colorAt(style.color, 0.85);
                if (style.dashed) {
                    QPainterPath path(route[0]);
                    for (int i = 1; i < 4; ++i)
                        path.lineTo(route[i]);
                    strokeDashed(_p, path, 8, 5, color, style.width, Qt::RoundCap);
                } else {
                    drawOrthogonalLine(_p, route, style.width, color, colorAt(_t.canvasBg));
                }
            }
            if (!w.net.isEmpty() && _zoom > 0.55)
                text(w.net, 7.5, QPointF(midX + 3, w.a.y() - 12), _t.textMute);
        }
    }

    void component(const ComponentItem& c) const
    {
        const QRectF doc = componentRect(c.centre);
        const QRectF box = map(doc);
        const double textRight = box.left() + 11 * _zoom + textWidth(c.ref, 11);
        if (!visible(box.adjusted(0, 0, std::max(0.0, textRight - box.right()), 2 * _zoom + 12)))
            return;
        const double radius = 8 * _zoom;
        keptBox(QStringLiteral("elecBox"), box, 2, c.color, _t.surface, [&](QPainter& p, const QRectF& at) {
            p.setPen(QPen(colorAt(c.color), 1.6));
            p.setBrush(colorAt(_t.surface));
            p.drawRoundedRect(at, radius, radius);
            p.fillRect(QRectF(at.topLeft(), QSizeF(5 * _zoom, at.height())), colorAt(c.color, 0.7));
        });
        text(c.ref, 11, doc.topLeft() + QPointF(11, 7), _t.text);
        text(c.label, 8.5, doc.topLeft() + QPointF(11, 24), _t.textDim, 110);
        if (!c.badge.isEmpty()) {
            const double w = textWidth(c.badge, 8);
            const QRectF badge(
                box.right() - w - 14 * _zoom, box.bottom() - 17 * _zoom, w + 8 * _zoom, 12 * _zoom);
            _p.setPen(Qt::NoPen);
            _p.setBrush(colorAt(_t.accent2, 0.12));
            _p.drawRoundedRect(badge, 3 * _zoom, 3 * _zoom);
            const QPointF at = badge.topLeft() + QPointF(4, 1) * _zoom;
            const double height = textLineHeight({ 8 }, _p.device());
            drawTextLine(_p, c.badge, QPointF(at.x(), at.y() + height / 2), colorAt(_t.accent2), { 8 });
        }
        if (!c.cabinet.isEmpty() && _zoom > 0.65)
            text(c.cabinet, 7.5, doc.bottomLeft() + QPointF(11, 2), _t.textMute);
    }

    QPainter& _p;
    const Derived& _d;
    const Tokens& _t;
    double _zoom;
    QPointF _pan;
    QRectF _canvas;
    FontMeasurer _measure;
};

} // namespace

ElecPainter::ElecPainter(ElecDocPtr doc, Tokens tokens, ElecOutputView view)
    : _doc(doc ? std::move(doc) : ElecDoc::empty())
    , _tokens(tokens)
    , _view(view)
{
}

void ElecPainter::paint(QPainter& painter, QSizeF size) const
{
    const ElecDoc& doc = *_doc;
    // A stored zoom that is not a positive finite number draws as zoom 1, a pan that is not finite
    // as no pan.
    const double zoom = std::isfinite(doc.zoom) && doc.zoom > 0 ? std::clamp(doc.zoom, 0.02, 200.0) : 1;
    const QPointF pan(std::isfinite(doc.panX) ? doc.panX : 0, std::isfinite(doc.panY) ? doc.panY : 0);

    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const Frame frame(painter, derivedFor(doc, _tokens), zoom, pan, size);
    frame.background();
    if (doc.hasResult()) {
        if (_view == ElecOutputView::simplified)
            frame.simplified();
        else
            frame.topology();
    }
    painter.restore();
}

bool ElecPainter::shouldRepaint(const ElecPainter& old) const
{
    return old._doc != _doc || !(old._tokens == _tokens) || old._view != _view;
}

} // namespace kvq
