#include "render/paint_kit.h"

#include "render/pool_threads.h"
#include "render/round_line.h"
#include "render/round_rect.h"
#include "render/solid_blend.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

#ifdef Q_OS_LINUX
#include <cstdlib>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#endif

namespace kvq {

namespace {

// Grid walks give up past this many dots a side; the spacing rule keeps real canvases far below.
constexpr double maxGridDotsPerSide = 20000;

// Dash walks stop here: a longer path is off any canvas, and an endless one must not hang.
constexpr double maxDashedLength = 1e6;

// Building a font and its metrics costs more than shaping a short text, and the painters ask for
// a handful of styles thousands of times a frame; both are kept per style and resolution. The
// keys hold everything the font and the metrics are made from, so a kept one equals a new one.
struct FontKey {
    double size;
    int weight;
    int dpi; // -1: the screen's default resolution
    bool operator==(const FontKey&) const = default;
};

size_t qHash(const FontKey& k, size_t seed = 0)
{
    return qHashMulti(seed, k.size, k.weight, k.dpi);
}

struct TextKey {
    QString text;
    FontKey font;
    double maxWidth = 0; // of a drawn line: none when not positive
    bool operator==(const TextKey&) const = default;
};

size_t qHash(const TextKey& k, size_t seed = 0)
{
    return qHashMulti(seed, k.text, k.font, k.maxWidth);
}

// A style's font as a thread draws it, with the numbers every line of it asks for: each question
// to the metrics takes a lock that all threads share.
struct StyleFont {
    QFont font;
    QFontMetricsF metrics;
    double ascent = 0;
    double height = 0;
};

// Kept texts are dropped together once this many pile up, so that a long session with many
// different texts keeps a bounded cache.
constexpr qsizetype maxKeptTexts = 20000;

FontKey fontKey(TextStyle style, const QPaintDevice* device)
{
    return { style.size, style.weight, device ? device->logicalDpiY() : -1 };
}

const StyleFont& styleFont(TextStyle style, const QPaintDevice* device)
{
    thread_local QHash<FontKey, std::shared_ptr<const StyleFont>> fonts;
    const FontKey key = fontKey(style, device);
    auto it = fonts.constFind(key);
    if (it == fonts.constEnd()) {
        const QFont font = painterFont(style, device);
        const QFontMetricsF metrics = device ? QFontMetricsF(font, device) : QFontMetricsF(font);
        it = fonts.insert(key,
            std::make_shared<const StyleFont>(
                StyleFont { font, metrics, metrics.ascent(), metrics.height() }));
    }
    return **it;
}

const QFontMetricsF& metricsOf(TextStyle style, const QPaintDevice* device)
{
    return styleFont(style, device).metrics;
}

template <typename Value, typename Make>
const Value& kept(QHash<TextKey, Value>& cache, TextKey key, Make make)
{
    auto it = cache.constFind(key);
    if (it == cache.constEnd()) {
        if (cache.size() >= maxKeptTexts)
            cache.clear();
        it = cache.insert(key, make());
    }
    return *it;
}

double textWidth(const QString& text, TextStyle style, const QPaintDevice* device)
{
    thread_local QHash<TextKey, double> widths;
    return kept(widths, { text, fontKey(style, device) },
        [&] { return metricsOf(style, device).horizontalAdvance(text); });
}

// A line of text shaped once: shaping and font fallback cost more than drawing the glyphs, and the
// painters draw the same few thousand texts on every frame.
struct ShapedLine {
    QList<QGlyphRun> runs; // glyph positions from the line's left edge on its baseline
    double width = 0;
};

// Whether the advance of the text laid out as a line is its width as measured: a line leaves out
// trailing blanks, a measure stops at the separator of a text's variants, and controls, format
// characters and separators are left to the measure.
bool advanceIsWidth(const QString& text)
{
    if (text.isEmpty() || text.back().isSpace())
        return false;
    return std::none_of(text.begin(), text.end(), [](QChar c) {
        switch (c.category()) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            return true;
        default:
            return c == QChar::SoftHyphen || c == QChar::ObjectReplacementCharacter;
        }
    });
}

// Whether a text that wide is drawn whole within maxWidth, as eliding it decides: widths are
// compared in 64ths of a pixel, the limit cut towards zero, and a text of one unit is never cut.
bool fitsWhole(const QString& text, double width, double maxWidth)
{
    return text.size() <= 1 || width * 64 <= std::trunc(maxWidth * 64);
}

// The line as drawn with the width limit (none when not positive): cut with "…" when it does not
// fit. Most lines fit, and their layout gives their width: one shaping instead of the three of
// eliding, measuring and laying out.
ShapedLine shapeLine(const QString& text, TextStyle style, const QPaintDevice* device, double maxWidth)
{
    if (text.isEmpty())
        return {};
    const auto cut = [&] {
        return shapeLine(
            metricsOf(style, device).elidedText(text, Qt::ElideRight, maxWidth), style, device, 0);
    };
    const bool measured = advanceIsWidth(text) && maxWidth * 64 < 1e9;
    if (maxWidth > 0 && !measured)
        return cut();
    QTextLayout layout(text, styleFont(style, device).font, const_cast<QPaintDevice*>(device));
    // Kept past the layout, which otherwise drops the glyphs it shaped: the runs below would
    // shape the text a second time.
    layout.setCacheEnabled(true);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    ShapedLine out;
    out.width = measured ? line.horizontalAdvance() : textWidth(text, style, device);
    if (maxWidth > 0 && !fitsWhole(text, out.width, maxWidth))
        return cut();
    const QPointF baseline(0, -line.ascent());
    out.runs = layout.glyphRuns();
    for (QGlyphRun& run : out.runs) {
        QList<QPointF> positions = run.positions();
        for (QPointF& p : positions)
            p += baseline;
        run.setPositions(positions);
    }
    return out;
}

// The part of a table split by its keys' hashes that holds the key. The threads of a picture's
// bands look up every line and stamp they draw: with a lock for each part instead of one for the
// whole table, they seldom wait for each other.
constexpr int tableParts = 64;
template <typename Parts, typename Key> auto& partOf(Parts& parts, const Key& key)
{
    return parts[qHash(key, 0x5eed) % parts.size()];
}

// A shaped line as plain numbers, for any thread: font engines and their glyph caches belong to
// the thread that made them, and a text drawn on several threads (the bands of a picture, from one
// frame to the next) would be shaped on each. Only lines all of whose glyphs come from the style's
// own font are kept so; a thread draws them with that font of its own.
struct PortableLine {
    struct Run {
        QList<quint32> glyphs;
        QList<QPointF> positions;
        QGlyphRun::GlyphRunFlags flags;
        QRectF bounds;
    };
    QList<Run> runs;
    double width = 0;
};

// The style's own font as this thread draws it: the first font a text in the style is shaped with.
const QRawFont& styleRawFont(TextStyle style, const QPaintDevice* device)
{
    thread_local QHash<FontKey, QRawFont> fonts;
    const FontKey key = fontKey(style, device);
    auto it = fonts.constFind(key);
    if (it == fonts.constEnd())
        it = fonts.insert(key, QRawFont::fromFont(styleFont(style, device).font));
    return *it;
}

// The lines shaped on any thread.
class PortableLines {
public:
    std::optional<ShapedLine> find(const TextKey& key, const QRawFont& font) const
    {
        std::shared_ptr<const PortableLine> line;
        {
            const Part& part = partOf(_parts, key);
            const std::lock_guard lock(part.mutex);
            line = part.lines.value(key);
        }
        if (!line)
            return std::nullopt;
        ShapedLine out;
        out.width = line->width;
        out.runs.reserve(line->runs.size());
        for (const PortableLine::Run& r : line->runs) {
            QGlyphRun run;
            run.setRawFont(font);
            run.setGlyphIndexes(r.glyphs);
            run.setPositions(r.positions);
            run.setFlags(r.flags);
            run.setBoundingRect(r.bounds);
            out.runs.append(run);
        }
        return out;
    }

    void add(const TextKey& key, const ShapedLine& line, const QRawFont& font)
    {
        auto portable = std::make_shared<PortableLine>();
        portable->width = line.width;
        for (const QGlyphRun& run : line.runs) {
            if (!(run.rawFont() == font))
                return;
            portable->runs.append({ run.glyphIndexes(), run.positions(), run.flags(), run.boundingRect() });
        }
        Part& part = partOf(_parts, key);
        const std::lock_guard lock(part.mutex);
        if (part.lines.size() >= maxKeptTexts / tableParts)
            part.lines.clear();
        part.lines.insert(key, std::move(portable));
    }

private:
    struct Part {
        mutable std::mutex mutex;
        QHash<TextKey, std::shared_ptr<const PortableLine>> lines;
    };
    std::array<Part, tableParts> _parts;
};

// The line as drawn with the width limit (cut with "…" where it does not fit), kept on this
// thread, and for every thread where it can be.
const ShapedLine& shapedLine(
    const QString& text, TextStyle style, const QPaintDevice* device, double maxWidth)
{
    thread_local QHash<TextKey, ShapedLine> lines;
    static PortableLines portable;
    const TextKey textKey { text, fontKey(style, device), std::max(maxWidth, 0.0) };
    return kept(lines, textKey, [&] {
        const QRawFont& font = styleRawFont(style, device);
        if (std::optional<ShapedLine> shared = portable.find(textKey, font))
            return *std::move(shared);
        ShapedLine line = shapeLine(text, style, device, maxWidth);
        portable.add(textKey, line, font);
        return line;
    });
}

void drawShaped(QPainter& painter, const ShapedLine& line, QPointF baselineLeft, const QColor& color)
{
    painter.setPen(color);
    for (const QGlyphRun& run : line.runs)
        painter.drawGlyphRun(baselineLeft, run);
}

// Kept stamps are dropped together past this size; a ring of 2,000 labelled actions and 3,000
// chips needs about 32 MB of it at one scale: a zoom back and forth draws from what it kept.
constexpr qsizetype maxStampBytes = qsizetype(576) << 20;

// A stamp as drawn at one device scale and place: upright at a scale for a painter that turns,
// else at the device scales and the quarter pixel its box's corner falls on; its texts measured
// at a resolution.
struct StampKey {
    StampKey(const StampLook& look, double scaleX, double scaleY, int quarterX, int quarterY, int dpi)
        : look(look)
        , scaleX(scaleX)
        , scaleY(scaleY)
        , quarterX(quarterX)
        , quarterY(quarterY)
        , dpi(dpi)
        , hash(qHashMulti(0, look.text, scaleX, scaleY, quarterX, quarterY, dpi))
    {
        for (const double n : look.numbers)
            hash = ::qHash(n, hash);
    }
    StampLook look;
    double scaleX;
    double scaleY;
    int quarterX; // -1 when turned
    int quarterY;
    int dpi;
    // Of all the above, taken once: the part of the table a key lies in, its place there and its
    // place again whenever the table grows each hashed its text anew. Keys of other hashes that a
    // lookup passes are told apart without reading their texts.
    size_t hash;
    bool operator==(const StampKey& o) const
    {
        return hash == o.hash && look == o.look && scaleX == o.scaleX && scaleY == o.scaleY
            && quarterX == o.quarterX && quarterY == o.quarterY && dpi == o.dpi;
    }
};

size_t qHash(const StampKey& k, size_t seed = 0)
{
    return ::qHash(k.hash, seed);
}

// Drawing into a stamp draws directly: a stamp holds no stamps.
thread_local bool drawingStamp = false;

// An image that stamps lie on, kept while a stamp on it is in use: the stamps are dropped
// together while other threads may still draw from them.
struct StampPage {
    QImage image;
    uchar* bits = nullptr; // taken once, by the thread that fills the page
    bool own = false; // the image of one large stamp, not taken again
};

// A kept stamp: an image of its own over its place on a page, and the page.
struct Stamp {
    std::shared_ptr<const StampPage> page;
    QImage image;
};

// Texts drawn on the image measure at the resolution (none: a new image's own).
void setDpi(QImage& image, int dpi)
{
    static const QImage fresh(1, 1, QImage::Format_ARGB32_Premultiplied);
    image.setDotsPerMeterX(dpi > 0 ? qRound(dpi / 0.0254) : fresh.dotsPerMeterX());
    image.setDotsPerMeterY(dpi > 0 ? qRound(dpi / 0.0254) : fresh.dotsPerMeterY());
}

// The calling thread runs only where a processor has nothing else to do.
void runWhenIdle()
{
#ifdef Q_OS_LINUX
    const sched_param param {};
    pthread_setschedparam(pthread_self(), SCHED_IDLE, &param);
#endif
}

// A clear page for stamps. Its memory is asked for in huge pages where the system offers them: a
// page of stamps is fresh memory, and touched first 4 KB at a time it costs a fault for each,
// several milliseconds a page on a virtual machine.
QImage clearPage(int side, int dpi)
{
#ifdef Q_OS_LINUX
    constexpr size_t huge = size_t(2) << 20;
    const size_t bytes = size_t(side) * size_t(side) * 4;
    if (void* memory = std::aligned_alloc(huge, (bytes + huge - 1) / huge * huge)) {
        madvise(memory, bytes, MADV_HUGEPAGE);
        QImage image(
            static_cast<uchar*>(memory), side, side, qsizetype(side) * 4, QImage::Format_ARGB32_Premultiplied,
            [](void* m) { std::free(m); }, memory);
        image.fill(Qt::transparent);
        setDpi(image, dpi);
        return image;
    }
#endif
    return clearImage(QSize(side, side), dpi);
}

// The stamps of every thread, each drawn once: the bands of a picture draw the chips and labels
// across their edges, each band on a thread of its own. Stamps lie side by side on pages of a few
// hundred each: an image of every stamp cost a block of fresh memory, filled and freed again,
// many times the drawing it keeps. Each thread fills pages of its own, so that no two threads
// write next to each other. A page no stamp in use lies on any more is cleared and taken again.
class StampStore {
public:
    std::optional<Stamp> find(const StampKey& key) const
    {
        const Part& part = partOf(_parts, key);
        const std::shared_lock lock(part.mutex);
        const auto it = part.stamps.constFind(key);
        return it == part.stamps.constEnd() ? std::nullopt : std::optional(*it);
    }

    // A clear place of that size on a page of the asking thread whose texts measure at that
    // resolution; every stamp is dropped first where a new page would pass the limit. A page is
    // cleared or made while other threads go on finding and placing stamps.
    std::pair<std::shared_ptr<StampPage>, QRect> place(QSize size, int dpi)
    {
        thread_local QHash<int, Open> filling; // the page this thread fills at each resolution
        if (large(size)) {
            // A large stamp has an image of its own, dropped with the others.
            auto page = std::make_shared<StampPage>();
            page->image = clearImage(size, dpi);
            page->bits = page->image.isNull() ? nullptr : page->image.bits();
            page->own = true;
            const std::lock_guard lock(_pages);
            if (_bytes + page->image.sizeInBytes() > maxStampBytes)
                clear();
            _bytes += page->image.sizeInBytes();
            _held.push_back(page);
            return { page, QRect(QPoint(0, 0), size) };
        }
        Open& open = filling[dpi];
        if (open.page && open.x + size.width() > side) {
            open.y += open.shelf;
            open.x = 0;
            open.shelf = 0;
        }
        // A page dropped with the stamps on it is left to them.
        if (!open.page || open.y + size.height() > side || open.dropped != _dropped.load()) {
            std::shared_ptr<StampPage> page = takePage(dpi);
            if (!page->bits)
                return { page, QRect() };
            open = Open { std::move(page), 0, 0, 0, _dropped.load() };
        }
        const QRect rect(open.x, open.y, size.width(), size.height());
        open.x += size.width();
        open.shelf = std::max(open.shelf, size.height());
        return { open.page, rect };
    }

    void drop()
    {
        const std::lock_guard lock(_pages);
        clear();
    }

    // The stamp kept for the key: the one given, or one another thread kept first.
    Stamp keep(const StampKey& key, Stamp stamp)
    {
        Part& part = partOf(_parts, key);
        const std::lock_guard lock(part.mutex);
        const auto it = part.stamps.constFind(key);
        return it != part.stamps.constEnd() ? *it : *part.stamps.insert(key, std::move(stamp));
    }

private:
    static constexpr int side = 1024;
    static constexpr qsizetype pageBytes = qsizetype(side) * side * 4;
    static bool large(QSize size) { return size.width() > side || size.height() > side; }

    struct Part {
        mutable std::shared_mutex mutex;
        QHash<StampKey, Stamp> stamps;
    };

    struct Open {
        std::shared_ptr<StampPage> page;
        int x = 0;
        int y = 0;
        int shelf = 0; // the height of the row being filled
        int dropped = 0; // how often the stamps were dropped when the page was taken
    };

    // A cleared page: a spare one no stamp in use lies on, one made ahead, or a new one.
    std::shared_ptr<StampPage> takePage(int dpi)
    {
        std::shared_ptr<StampPage> page;
        bool cleared = false;
        {
            const std::lock_guard lock(_pages);
            if (_bytes + pageBytes > maxStampBytes)
                clear();
            const auto free = std::ranges::find_if(_spare, [](const auto& p) { return p.use_count() == 1; });
            if (free != _spare.end()) {
                page = std::move(*free);
                _spare.erase(free);
            } else if (!_ready.empty()) {
                page = std::move(_ready.back());
                _ready.pop_back();
                cleared = true;
            } else {
                page = std::make_shared<StampPage>();
            }
            _bytes += pageBytes;
            _held.push_back(page);
            makeAhead();
        }
        if (cleared) {
            setDpi(page->image, dpi);
        } else if (page->image.isNull()) {
            page->image = clearPage(side, dpi);
        } else {
            page->image.fill(Qt::transparent);
            setDpi(page->image, dpi);
        }
        page->bits = page->image.isNull() ? nullptr : page->image.bits();
        return page;
    }

    // Fresh memory costs a fault for each part of it first touched: about ten milliseconds for a
    // page of stamps on a virtual machine, waited for by the band that needed the page. While the
    // stamps grow into new pages, a few cleared pages are made ahead by a thread of their own that
    // runs only where a processor has nothing else to do. Called with the pages locked.
    void makeAhead()
    {
        if (_ready.size() >= readyPages)
            return;
        _wanted = true;
        if (!_maker.joinable())
            _maker = std::jthread([this](const std::stop_token& stop) { makePages(stop); });
        _wake.notify_one();
    }

    void makePages(const std::stop_token& stop)
    {
        runWhenIdle();
        std::unique_lock lock(_pages);
        while (_wake.wait(lock, stop, [&] { return _wanted; })) {
            while (_ready.size() < readyPages && !stop.stop_requested()) {
                lock.unlock();
                auto page = std::make_shared<StampPage>();
                page->image = clearPage(side, 0);
                lock.lock();
                if (page->image.isNull())
                    break;
                _ready.push_back(std::move(page));
            }
            _wanted = false;
        }
    }

    // Every stamp dropped; their pages are taken again once nothing draws from them. Called with
    // the pages locked.
    void clear()
    {
        for (Part& part : _parts) {
            const std::lock_guard lock(part.mutex);
            part.stamps.clear();
        }
        for (auto& page : _held)
            if (!page->own)
                _spare.push_back(std::move(page));
        _held.clear();
        _bytes = 0;
        ++_dropped;
    }

    std::array<Part, tableParts> _parts;
    std::mutex _pages; // of the lists of pages and their bytes
    std::vector<std::shared_ptr<StampPage>> _held; // the pages the kept stamps lie on
    std::vector<std::shared_ptr<StampPage>> _spare;
    qsizetype _bytes = 0;
    std::atomic<int> _dropped = 0;
    static constexpr size_t readyPages = 4;
    std::vector<std::shared_ptr<StampPage>> _ready; // cleared pages made ahead, not yet held
    bool _wanted = false; // whether more pages are to be made ahead
    std::condition_variable_any _wake;
    std::jthread _maker; // stopped and joined first, while what it fills is still there
};

StampStore& stampStore()
{
    static StampStore store;
    return store;
}

// The kept stamp, drawn on its first use by any thread: an image of its own over its place on a
// page (none without memory). Turned, it is sampled in its own pixels wherever it lies: sampled as
// a part of the page, a stamp on the page's first row or column came out a level apart at a few
// pixels (Qt cuts where a pixel falls on the image to 1/65536 of a pixel towards zero, so a pixel
// falling just above or left of the page's edge is rounded the other way).
Stamp keptStamp(const StampKey& key, const QRectF& outer, double margin, const StampDraw& draw)
{
    StampStore& store = stampStore();
    if (std::optional<Stamp> kept = store.find(key))
        return *std::move(kept);
    const bool turned = key.quarterX < 0;
    const QPointF offset = turned ? QPointF() : QPointF(key.quarterX / 4.0, key.quarterY / 4.0);
    const QSize size(int(std::ceil(outer.width() * key.scaleX + offset.x())),
        int(std::ceil(outer.height() * key.scaleY + offset.y())));
    const auto [page, rect] = store.place(size, key.dpi);
    if (!page->bits)
        return {};
    const QImage& on = page->image;
    uchar* const bits = page->bits + qsizetype(rect.top()) * on.bytesPerLine() + qsizetype(rect.left()) * 4;
    {
        // Drawn on an image of the place's own, its texts measured as on the painter's device:
        // its edges are the place's, and every pixel the one an image of the stamp alone gets.
        QImage place(bits, rect.width(), rect.height(), on.bytesPerLine(), on.format());
        place.setDotsPerMeterX(on.dotsPerMeterX());
        place.setDotsPerMeterY(on.dotsPerMeterY());
        QPainter p(&place);
        p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        p.translate(offset);
        p.scale(key.scaleX, key.scaleY);
        p.translate(margin, margin);
        drawingStamp = true;
        draw(p, QPointF(0, 0));
        drawingStamp = false;
    }
    // Read only, without the painter the drawing left on its place.
    return store.keep(key,
        { page,
            QImage(static_cast<const uchar*>(bits), rect.width(), rect.height(), on.bytesPerLine(),
                on.format()) });
}

// A device pixel coordinate cut to a whole pixel and a quarter of one.
struct DeviceCell {
    int pixel;
    int quarter;
};

DeviceCell deviceCell(double device)
{
    const double quarters = std::floor((device - 0.5) * 4 + 0.5);
    const double pixel = std::floor(quarters / 4);
    return { int(pixel), int(quarters - pixel * 4) };
}

} // namespace

QFont painterFont(TextStyle style, const QPaintDevice* device)
{
    QFont font;
    font.setFamilies({ QStringLiteral("Microsoft YaHei UI"), QStringLiteral("Microsoft YaHei"),
        QStringLiteral("Segoe UI"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("sans-serif") });
    // Point sizes keep fractions of a pixel (8.5, 10.5) where pixel sizes are whole.
    const double dpi = device ? device->logicalDpiY() : 96.0;
    font.setPointSizeF(std::max(0.5, style.size) * 72.0 / dpi);
    font.setWeight(static_cast<QFont::Weight>(std::clamp(style.weight, 100, 900)));
    return font;
}

double FontMeasurer::width(const QString& text, TextStyle style) const
{
    return textWidth(text, style, _device);
}

int textDpi(const QPainter& painter)
{
    return fontKey({}, painter.device()).dpi;
}

int textDpi(const QPaintDevice& device)
{
    return fontKey({}, &device).dpi;
}

QRectF paintedArea(const QPainter& painter)
{
    const QPaintDevice* device = painter.device();
    if (!device)
        return {};
    bool invertible = false;
    const QTransform back = painter.combinedTransform().inverted(&invertible);
    if (!invertible)
        return {};
    QRectF area = back.mapRect(QRectF(0, 0, device->width(), device->height()));
    if (painter.hasClipping())
        area &= painter.clipBoundingRect();
    const bool finite = std::isfinite(area.left()) && std::isfinite(area.top()) && std::isfinite(area.right())
        && std::isfinite(area.bottom());
    return finite ? area : QRectF();
}

QColor colorAt(Argb color, double opacity)
{
    QColor c = QColor::fromRgba(color);
    c.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
    return c;
}

QColor colorOver(const QColor& color, const QColor& background)
{
    const double a = color.alphaF();
    return QColor::fromRgbF(float(color.redF() * a + background.redF() * (1 - a)),
        float(color.greenF() * a + background.greenF() * (1 - a)),
        float(color.blueF() * a + background.blueF() * (1 - a)));
}

namespace {

// Whether a line with that width limit is drawn at all: none where it leaves 4 pixels or less.
bool drawsLine(double maxWidth)
{
    return maxWidth == 0 || maxWidth > 4;
}

} // namespace

void drawTextLine(QPainter& painter, const QString& text, QPointF at, const QColor& color, TextStyle style,
    TextAlign align, double maxWidth)
{
    if (!drawsLine(maxWidth))
        return;
    const QPaintDevice* device = painter.device();
    const StyleFont& metrics = styleFont(style, device);
    const ShapedLine& line = shapedLine(text, style, device, maxWidth);
    double left = at.x();
    if (align == TextAlign::center)
        left -= line.width / 2;
    else if (align == TextAlign::right)
        left -= line.width;
    const double top = at.y() - metrics.height / 2;
    const FontKey font = fontKey(style, device);
    // Drawn as a stamp: a turned glyph is rasterised anew for every angle, a ring of labels has as
    // many angles as labels, and a kept image of a line is copied faster than its glyphs.
    drawStamped(painter,
        { text, { font.size, double(font.weight), double(font.dpi), double(color.rgba()), maxWidth } },
        QRectF(left, top, line.width, metrics.height), 2,
        [&](QPainter& p, QPointF at) { drawShaped(p, line, at + QPointF(0, metrics.ascent), color); });
}

void shapeOnPool(QList<LineToShape> lines, const QImage& device)
{
    constexpr qsizetype chunk = 32;
    if (lines.isEmpty())
        return;
    struct Work {
        QList<LineToShape> lines;
        QImage device;
        std::atomic<qsizetype> next { 0 };
    };
    const auto work = std::make_shared<Work>();
    work->lines = std::move(lines);
    work->device = device;
    const qsizetype tasks = std::min<qsizetype>(poolThreadCount(), (work->lines.size() + chunk - 1) / chunk);
    for (qsizetype t = 0; t < tasks; ++t)
        QThreadPool::globalInstance()->start([work] {
            const qsizetype count = work->lines.size();
            for (qsizetype from = work->next.fetch_add(chunk); from < count;
                 from = work->next.fetch_add(chunk))
                for (qsizetype i = from; i < std::min(from + chunk, count); ++i) {
                    const LineToShape& line = work->lines[i];
                    if (drawsLine(line.maxWidth))
                        shapedLine(line.text, line.style, &work->device, line.maxWidth);
                }
        });
}

double textLineHeight(TextStyle style, const QPaintDevice* device)
{
    return styleFont(style, device).height;
}

QString elideText(const QString& text, TextStyle style, const QPaintDevice* device, double maxWidth)
{
    return metricsOf(style, device).elidedText(text, Qt::ElideRight, maxWidth);
}

namespace {

// The text cut with "…" at the width. A cut measures from the left and stops where the width is
// reached, so where a prefix is cut well before its end, the whole text is cut at the same place:
// only that prefix is shaped, not the rest of a long text.
QString elidedFrom(const QFontMetricsF& metrics, const QString& text, qsizetype prefix, double width)
{
    // Past the cut, room for the neighbours whose shaping the cut's last glyphs depend on.
    constexpr qsizetype margin = 8;
    const auto cut = [&](const QString& piece) {
        return metrics.elidedText(piece.trimmed() + QStringLiteral("…"), Qt::ElideRight, width);
    };
    if (prefix + margin < text.size()) {
        const QString piece = text.left(prefix).trimmed();
        const QString line = cut(piece);
        if (line.size() + margin <= piece.size())
            return line;
    }
    return cut(text);
}

WrappedText wrapAnew(
    const QString& text, TextStyle style, const QPaintDevice* device, double width, int maxLines)
{
    const StyleFont& font = styleFont(style, device);
    const QFontMetricsF& metrics = font.metrics;
    WrappedText out;
    out.lineHeight = font.height;
    QString flat = text;
    flat.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(flat, painterFont(style, device), device);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    // Each line is laid out from where the one before it ends: the lines past the first one beyond
    // those kept change none of them. The names of a lane of many actions run over dozens of lines.
    const qsizetype wanted = std::max(1, maxLines);
    layout.beginLayout();
    QList<std::pair<int, int>> spans;
    while (spans.size() <= wanted) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        spans.append({ line.textStart(), line.textLength() });
    }
    layout.endLayout();
    const qsizetype kept = std::min(spans.size(), wanted);
    for (qsizetype i = 0; i < kept; ++i) {
        const bool cut = i == kept - 1 && kept < spans.size();
        QString line = cut ? flat.mid(spans[i].first) : flat.mid(spans[i].first, spans[i].second);
        line.replace(QChar::LineSeparator, QLatin1Char(' '));
        if (cut) {
            // Shaped as far as the end of the next line: the two are wider than the width.
            const auto& [start, length] = spans[i + 1];
            line = elidedFrom(metrics, line, start + length - spans[i].first, width);
        }
        out.lines.append(line);
    }
    return out;
}

} // namespace

WrappedText wrapText(
    const QString& text, TextStyle style, const QPaintDevice* device, double width, int maxLines)
{
    // Lane headers wrap the same long texts on every derivation; the width and the line limit
    // join the key as text.
    thread_local QHash<TextKey, WrappedText> wrapped;
    const QString key = QString::number(width, 'g', 17) + QLatin1Char(' ') + QString::number(maxLines)
        + QLatin1Char(' ') + text;
    return kept(wrapped, { key, fontKey(style, device) },
        [&] { return wrapAnew(text, style, device, width, maxLines); });
}

void drawWrapped(
    QPainter& painter, const WrappedText& text, QPointF topLeft, const QColor& color, TextStyle style)
{
    const QPaintDevice* device = painter.device();
    const double ascent = styleFont(style, device).ascent;
    for (qsizetype i = 0; i < text.lines.size(); ++i)
        drawShaped(painter, shapedLine(text.lines[i], style, device, 0),
            QPointF(topLeft.x(), topLeft.y() + i * text.lineHeight + ascent), color);
}

namespace {

// A polyline with the distance along it of each of its points.
struct MeasuredLine {
    QPolygonF points;
    QList<double> at;

    explicit MeasuredLine(QPolygonF line)
        : points(std::move(line))
        , at { 0 }
    {
        for (qsizetype i = 1; i < points.size(); ++i)
            at.append(at.last() + QLineF(points[i - 1], points[i]).length());
    }

    double length() const { return points.isEmpty() ? 0 : at.last(); }

    QPointF pointAt(qsizetype& seg, double d) const
    {
        while (seg + 1 < at.size() - 1 && at[seg + 1] < d)
            ++seg;
        const double len = at[seg + 1] - at[seg];
        const double f = len > 0 ? (d - at[seg]) / len : 0;
        return points[seg] + (points[seg + 1] - points[seg]) * f;
    }

    // The line from the distance `from` to `to` as an open contour; `seg` walks on from the
    // segment the last stretch ended in.
    void appendStretch(QPainterPath& out, qsizetype& seg, double from, double to) const
    {
        out.moveTo(pointAt(seg, from));
        // The line's own corners inside the stretch keep it on the path.
        while (seg + 1 < at.size() - 1 && at[seg + 1] < to) {
            ++seg;
            out.lineTo(points[seg]);
        }
        out.lineTo(pointAt(seg, to));
    }

    // The stretches, as distances along the line in order, where it lies within the rectangle.
    QList<std::pair<double, double>> stretchesIn(const QRectF& area) const
    {
        QList<std::pair<double, double>> out;
        for (qsizetype i = 1; i < points.size(); ++i) {
            const QPointF a = points[i - 1];
            const QPointF d = points[i] - a;
            double t0 = 0;
            double t1 = 1;
            const auto clip = [&](double origin, double dir, double lo, double hi) {
                if (dir == 0)
                    return origin >= lo && origin <= hi;
                double ta = (lo - origin) / dir;
                double tb = (hi - origin) / dir;
                if (ta > tb)
                    std::swap(ta, tb);
                t0 = std::max(t0, ta);
                t1 = std::min(t1, tb);
                return t0 <= t1;
            };
            if (!clip(a.x(), d.x(), area.left(), area.right())
                || !clip(a.y(), d.y(), area.top(), area.bottom()))
                continue;
            const double len = at[i] - at[i - 1];
            const double from = at[i - 1] + t0 * len;
            const double to = at[i - 1] + t1 * len;
            if (!out.isEmpty() && out.last().second >= from)
                out.last().second = to;
            else
                out.append({ from, to });
        }
        return out;
    }
};

} // namespace

QPainterPath dashedPath(
    const QPainterPath& path, double dash, double gap, const std::optional<QRectF>& visible)
{
    QPainterPath out;
    if (!(dash > 0) || !(gap >= 0))
        return out;
    const double period = dash + gap;
    for (const QPolygonF& contour : path.toSubpathPolygons()) {
        const MeasuredLine line(contour);
        const double length = line.length();
        if (!std::isfinite(length) || length > maxDashedLength || contour.size() < 2)
            continue;
        const QList<std::pair<double, double>> stretches
            = visible ? line.stretchesIn(*visible) : QList<std::pair<double, double>> { { 0, length } };
        qsizetype seg = 0;
        // The dashes that reach a stretch, each once, in the places a walk from the start gives.
        double next = 0;
        for (const auto& [from, to] : stretches) {
            for (double k = std::max(next, std::floor(from / period));
                 k * period <= to && k * period < length; ++k) {
                const double t = k * period;
                line.appendStretch(out, seg, t, std::min(t + dash, length));
                next = k + 1;
            }
        }
    }
    return out;
}

QPainterPath visiblePolyline(const QList<QPointF>& points, const QRectF& visible)
{
    QPainterPath out;
    const MeasuredLine line { QPolygonF(points) };
    qsizetype seg = 0;
    for (const auto& [from, to] : line.stretchesIn(visible))
        line.appendStretch(out, seg, from, to);
    return out;
}

void strokeDashed(QPainter& painter, const QPainterPath& path, double dash, double gap, const QColor& color,
    double width, Qt::PenCapStyle cap)
{
    strokePath(painter, dashedPath(path, dash, gap), color, width, cap);
}

QPolygonF arrowHead(QPointF tip, QPointF dir, double back, double halfWidth)
{
    const double len = std::hypot(dir.x(), dir.y());
    if (!(len >= 0.001))
        return {};
    const QPointF d = dir / len;
    const QPointF n(-d.y(), d.x());
    const QPointF base = tip - d * back;
    return QPolygonF({ tip, base + n * halfWidth, base - n * halfWidth });
}

namespace {

// Calls fill with each of the rectangles, in the painter's combined coordinates on whole pixels,
// that draw an open polyline of horizontal and vertical pieces `width` wide with its ends half a
// width long; false, without a call, when a piece is slanted or the painter does more than move
// and scale.
template <typename Fill>
bool orthogonalPixels(const QTransform& t, std::span<const QPointF> points, double width, const Fill& fill)
{
    bool aligned = t.type() <= QTransform::TxScale;
    for (size_t i = 1; aligned && i < points.size(); ++i)
        aligned = points[i].x() == points[i - 1].x() || points[i].y() == points[i - 1].y();
    if (!aligned)
        return false;
    // Whole device pixels: at least one across, the round ends as half a width beyond each end.
    const double across = std::max(1.0, std::round(width * std::abs(t.m22())));
    const double along = std::max(1.0, std::round(width * std::abs(t.m11())));
    for (size_t i = 1; i < points.size(); ++i) {
        const QPointF p = t.map(points[i - 1]);
        const QPointF q = t.map(points[i]);
        if (points[i].y() == points[i - 1].y()) {
            const double top = std::round(p.y() - across / 2);
            fill(QRectF(QPointF(std::round(std::min(p.x(), q.x()) - across / 2), top),
                QPointF(std::round(std::max(p.x(), q.x()) + across / 2), top + across)));
        } else {
            const double left = std::round(p.x() - along / 2);
            fill(QRectF(QPointF(left, std::round(std::min(p.y(), q.y()) - along / 2)),
                QPointF(left + along, std::round(std::max(p.y(), q.y()) + along / 2))));
        }
    }
    return true;
}

// What of `rect` lies outside `cut`: up to four rectangles.
void appendOutside(QList<QRectF>& out, const QRectF& rect, const QRectF& cut)
{
    const QRectF common = rect & cut;
    if (common.isEmpty()) {
        out.append(rect);
        return;
    }
    const QRectF pieces[] = { QRectF(QPointF(rect.left(), rect.top()), QPointF(rect.right(), common.top())),
        QRectF(QPointF(rect.left(), common.bottom()), QPointF(rect.right(), rect.bottom())),
        QRectF(QPointF(rect.left(), common.top()), QPointF(common.left(), common.bottom())),
        QRectF(QPointF(common.right(), common.top()), QPointF(rect.right(), common.bottom())) };
    for (const QRectF& piece : pieces)
        if (!piece.isEmpty())
            out.append(piece);
}

} // namespace

void drawOrthogonalLine(QPainter& painter, std::span<const QPointF> points, double width, const QColor& color,
    const QColor& background)
{
    if (points.size() < 2)
        return;
    const QTransform t = painter.combinedTransform();
    const QColor opaque = colorOver(color, background);
    // Opaque on an image the painter writes as it is: its rows are written directly, a fraction
    // of a fill through the painter for each of the thousands of pieces of a picture's routes.
    std::optional<QRegion> writable
        = opaque.alpha() == 255 && painter.deviceTransform() == t ? coverablePixels(painter) : std::nullopt;
    if (writable) {
        // Of a band of a picture, only the rows read.
        if (const std::optional<QRectF> read = readArea(painter, 0))
            *writable &= t.mapRect(*read).toAlignedRect();
        auto& image = *static_cast<QImage*>(painter.device());
        const QRgb value = opaque.rgba();
        if (orthogonalPixels(t, points, width, [&](const QRectF& rect) {
                for (const QRect& area : *writable) {
                    const QRectF common = rect & QRectF(area);
                    if (common.isEmpty())
                        continue;
                    const int left = int(common.left());
                    const int count = int(common.right()) - left;
                    for (int y = int(common.top()); y < int(common.bottom()); ++y)
                        solid::blendRun(reinterpret_cast<quint32*>(image.scanLine(y)) + left, count, value);
                }
            }))
            return;
    }
    bool invertible = false;
    const QTransform back = t.inverted(&invertible);
    // The rectangles cover whole pixels, so anti-aliasing adds nothing; without it the raster
    // engine fills their rows at once instead of rasterising them and handing the spans of every
    // long piece to its thread pool.
    const bool antialiased = painter.testRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const bool aligned = orthogonalPixels(t, points, width, [&](const QRectF& rect) {
        if (invertible && rect.isValid())
            painter.fillRect(back.mapRect(rect), opaque);
    });
    painter.setRenderHint(QPainter::Antialiasing, antialiased);
    if (aligned)
        return;
    QPainterPath path(points.front());
    for (size_t i = 1; i < points.size(); ++i)
        path.lineTo(points[i]);
    strokePath(painter, path, color, width, Qt::RoundCap);
}

void fillOrthogonalPath(QPainter& painter, const QPainterPath& path, double width, const QColor& color)
{
    const QTransform& t = painter.combinedTransform();
    bool invertible = false;
    const QTransform back = t.inverted(&invertible);
    // A line thinner than a pixel keeps its faint stroke, which the raster engine draws pixel by
    // pixel at the ink the width leaves.
    const bool thin = !(width * std::min(std::abs(t.m11()), std::abs(t.m22())) >= 1);
    if (thin || !invertible) {
        strokePath(painter, path, color, width, Qt::RoundCap, Qt::RoundJoin);
        return;
    }
    QList<QList<QRectF>> lines;
    for (const QPolygonF& contour : path.toSubpathPolygons()) {
        QList<QRectF> pixels;
        if (!orthogonalPixels(t, contour, width, [&](const QRectF& rect) { pixels.append(rect); })) {
            strokePath(painter, path, color, width, Qt::RoundCap, Qt::RoundJoin);
            return;
        }
        lines.append(std::move(pixels));
    }
    const QPaintDevice* device = painter.device();
    if (!device)
        return;
    // Only what can reach the device is filled; a line may run far beyond it.
    const QRectF reach(-2, -2, device->width() + 4.0, device->height() + 4.0);
    // A band of rows at a time: the raster engine hands a fill of many rows in a colour that is
    // not opaque to its thread pool, which costs far more than filling a line's few pixels.
    const double band = std::max(1.0, std::floor(64 / std::max(1.0, device->devicePixelRatioF())));
    const bool antialiased = painter.testRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const QList<QRectF>& pieces : lines) {
        // Each pixel of a line is covered once, as a stroke covers it, so that a translucent
        // colour does not darken where the pieces meet.
        QList<QRectF> kept;
        for (const QRectF& piece : pieces) {
            QList<QRectF> rest { piece };
            for (const QRectF& earlier : std::as_const(kept)) {
                QList<QRectF> outside;
                for (const QRectF& r : std::as_const(rest))
                    appendOutside(outside, r, earlier);
                rest = std::move(outside);
            }
            kept.append(piece);
            for (const QRectF& part : std::as_const(rest)) {
                const QRectF r = part & reach;
                for (double top = r.top(); top < r.bottom(); top += band)
                    painter.fillRect(back.mapRect(QRectF(QPointF(r.left(), top),
                                         QPointF(r.right(), std::min(top + band, r.bottom())))),
                        color);
            }
        }
    }
    painter.setRenderHint(QPainter::Antialiasing, antialiased);
}

void drawStamped(
    QPainter& painter, const StampLook& look, const QRectF& box, double margin, const StampDraw& draw)
{
    const QTransform t = painter.deviceTransform();
    const QRectF outer = box.adjusted(-margin, -margin, margin, margin);
    const double scale = std::sqrt(std::abs(t.determinant()));
    if (drawingStamp || t.type() == QTransform::TxProject || !(scale > 0.05 && scale < 16) || !outer.isValid()
        || !(outer.width() * scale < 4096 && outer.height() * scale < 4096)) {
        draw(painter, box.topLeft());
        return;
    }
    const int dpi = textDpi(painter);
    if (t.isRotating()) {
        // Upright at the scale (in sixteenths, so that a zoom keeps few images), turned as an
        // image. Its edge is its clear margin, so it needs no anti-aliasing; with it the raster
        // engine hands the many edge spans of every stamp to its thread pool.
        const double s = std::ceil(scale * 16) / 16;
        const Stamp kept = keptStamp({ look, s, s, -1, -1, dpi }, outer, margin, draw);
        const QImage& stamp = kept.image;
        if (stamp.isNull())
            return;
        const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
        const bool antialiased = painter.testRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.drawImage(QRectF(outer.topLeft(), QSizeF(stamp.width() / s, stamp.height() / s)), stamp);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
        painter.setRenderHint(QPainter::Antialiasing, antialiased);
        return;
    }
    // Copied onto whole device pixels, the drawing within an eighth of a pixel of its place. What
    // lies between the world and the device (a pixel ratio, a widget's offset in its window) must
    // only scale and move.
    const QTransform world = painter.worldTransform();
    const QTransform rest = world == t ? QTransform() : world.inverted() * t;
    if (!(t.m11() > 0 && t.m22() > 0) || rest.type() > QTransform::TxScale) {
        draw(painter, box.topLeft());
        return;
    }
    const QPointF corner = t.map(outer.topLeft());
    // Far off any device, or past what a number holds, there is no pixel to copy onto.
    if (!(std::abs(corner.x()) < 1e9 && std::abs(corner.y()) < 1e9)) {
        draw(painter, box.topLeft());
        return;
    }
    const double qx = std::floor(corner.x() * 4 + 0.5);
    const double qy = std::floor(corner.y() * 4 + 0.5);
    const QPointF pixel(std::floor(qx / 4), std::floor(qy / 4));
    const Stamp kept
        = keptStamp({ look, t.m11(), t.m22(), int(qx - pixel.x() * 4), int(qy - pixel.y() * 4), dpi }, outer,
            margin, draw);
    const QImage& stamp = kept.image;
    if (stamp.isNull())
        return;
    painter.setWorldTransform(rest.inverted());
    painter.drawImage(pixel, stamp);
    painter.setWorldTransform(world);
}

void dropKeptStamps()
{
    stampStore().drop();
}

void drawStampedHead(QPainter& painter, const StampLook& look, QPointF tip, QPointF dir, double back,
    double halfWidth, const QColor& color)
{
    // The head drawn from its own bounds: the same look leaves the same image wherever it lies.
    const QPolygonF head = arrowHead(QPointF(0, 0), dir, back, halfWidth);
    const QRectF bounds = head.boundingRect();
    drawStamped(painter, look, bounds.translated(tip), 1, [&](QPainter& p, QPointF corner) {
        fillPolygon(p, head.translated(corner - bounds.topLeft()), color);
    });
}

QImage clearImage(QSize size, int dpi)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    image.fill(Qt::transparent);
    setDpi(image, dpi);
    return image;
}

QRegion logicalRegion(const QRegion& pixels, qreal ratio)
{
    if (ratio == 1)
        return pixels;
    QRegion logical;
    for (const QRect& r : pixels)
        logical += QRectF(QPointF(r.topLeft()) / ratio, QSizeF(r.size()) / ratio).toAlignedRect();
    return logical;
}

std::optional<DevicePlacement> devicePlacement(const QPainter& painter)
{
    const QPaintDevice* device = painter.device();
    const QTransform t = painter.deviceTransform();
    const bool finite = std::isfinite(t.m11()) && std::isfinite(t.m12()) && std::isfinite(t.m21())
        && std::isfinite(t.m22()) && std::isfinite(t.dx()) && std::isfinite(t.dy());
    if (!device || !finite || t.type() == QTransform::TxProject)
        return std::nullopt;
    DevicePlacement out;
    out.world = painter.worldTransform();
    if (out.world != t) {
        bool invertible = false;
        out.toDevice = out.world.inverted(&invertible) * t;
        if (!invertible || out.toDevice.type() > QTransform::TxScale)
            return std::nullopt;
    }
    // Whole pixels of offset move an image without changing it.
    out.whole = QPointF(std::floor(t.dx()), std::floor(t.dy()));
    out.local
        = QTransform(t.m11(), t.m12(), t.m21(), t.m22(), t.dx() - out.whole.x(), t.dy() - out.whole.y());
    // Devices that count logical pixels are counted at their pixel ratio, which only widens this.
    const double ratio = std::max(1.0, device->devicePixelRatio());
    QRectF reached(0, 0, device->width() * ratio, device->height() * ratio);
    if (painter.hasClipping())
        reached &= t.mapRect(painter.clipBoundingRect());
    out.reached = reached.translated(-out.whole);
    return out;
}

void DevicePlacement::copy(QPainter& painter, QPoint at, const QImage& image, const QRect& part) const
{
    painter.setWorldTransform(toDevice.inverted());
    if (part.isNull())
        painter.drawImage(QPointF(at) + whole, image);
    else
        painter.drawImage(QPointF(at) + whole, image, part);
    painter.setWorldTransform(world);
}

namespace {

// True when a contour of the path ends where it starts.
bool hasClosedContour(const QPainterPath& path)
{
    const int count = path.elementCount();
    for (int i = 0; i < count;) {
        int end = i + 1;
        while (end < count && !path.elementAt(end).isMoveTo())
            ++end;
        if (end - 1 > i && QPointF(path.elementAt(end - 1)) == QPointF(path.elementAt(i)))
            return true;
        i = end;
    }
    return false;
}

// The runs of a path's pieces near an area, piece by piece, each run starting where the piece
// before it ends. With a positive `stub`, a run cut off from the rest of its contour begins and
// ends in a stand-in piece that long, which takes the end drawn there.
class NearRuns {
public:
    NearRuns(const QRectF& area, double stub)
        : _area(area)
        , _stub(stub)
    {
    }

    void moveTo(QPointF p)
    {
        _last = p;
        _open = false;
        _first = true;
    }

    bool near(double left, double right, double top, double bottom) const
    {
        return left <= _area.right() && right >= _area.left() && top <= _area.bottom()
            && bottom >= _area.top();
    }

    // The piece from the last point to `end`: `append` adds it to the runs when it is near.
    template <typename Append> void piece(bool isNear, QPointF end, const Append& append)
    {
        if (isNear) {
            if (!_open && (_first || _stub <= 0)) {
                _out.moveTo(_last);
            } else if (!_open) {
                _out.moveTo(_last + QPointF(0, _stub));
                _out.lineTo(_last);
            }
            _open = true;
            append(_out);
        } else {
            if (_open && _stub > 0)
                _out.lineTo(_last + QPointF(_stub, 0));
            _open = false;
        }
        _last = end;
        _first = false;
    }

    void lineTo(QPointF end)
    {
        const bool isNear = near(std::min(_last.x(), end.x()), std::max(_last.x(), end.x()),
            std::min(_last.y(), end.y()), std::max(_last.y(), end.y()));
        piece(isNear, end, [&](QPainterPath& out) { out.lineTo(end); });
    }

    QPointF last() const { return _last; }
    const QPainterPath& path() const { return _out; }

private:
    QRectF _area;
    double _stub;
    QPainterPath _out;
    QPointF _last;
    bool _open = false;
    bool _first = true;
};

// Adds the curve from the runs' last point (device pixels) as the straight pieces the raster
// engine's cosmetic line walker draws it as; parts far from the area are left out without being
// cut. The walker halves a curve up to `level` times until both control points lie within a
// quarter of the chord's Manhattan length (times the chord) of it. The sums and products are the
// walker's, in its order, so that the pieces' ends come out the same to the last bit.
void addWalkedCurve(NearRuns& runs, QPointF c1, QPointF c2, QPointF end, int level = 6)
{
    const QPointF start = runs.last();
    if (!runs.near(std::min({ start.x(), c1.x(), c2.x(), end.x() }),
            std::max({ start.x(), c1.x(), c2.x(), end.x() }),
            std::min({ start.y(), c1.y(), c2.y(), end.y() }),
            std::max({ start.y(), c1.y(), c2.y(), end.y() }))) {
        runs.piece(false, end, [](QPainterPath&) {});
        return;
    }
    if (level > 0) {
        const double dx = start.x() - end.x();
        const double dy = start.y() - end.y();
        const double len = 0.25 * (std::abs(dx) + std::abs(dy));
        const auto off
            = [&](QPointF q) { return std::abs(dx * (end.y() - q.y()) - dy * (end.x() - q.x())) >= len; };
        if (off(c1) || off(c2)) {
            const auto half
                = [](QPointF a, QPointF b) { return QPointF((a.x() + b.x()) * 0.5, (a.y() + b.y()) * 0.5); };
            const QPointF nearEnd = half(end, c2);
            const QPointF nearStart = half(start, c1);
            const QPointF between = half(c2, c1);
            const QPointF endSide = half(nearEnd, between);
            const QPointF startSide = half(nearStart, between);
            const QPointF middle = half(endSide, startSide);
            addWalkedCurve(runs, nearStart, startSide, middle, level - 1);
            addWalkedCurve(runs, endSide, nearEnd, end, level - 1);
            return;
        }
    }
    runs.lineTo(end);
}

} // namespace

QPainterPath piecesNear(const QPainterPath& path, const QRectF& area, double stub)
{
    // A closed contour is drawn without ends; its pieces cut off would have them.
    if (stub > 0 && hasClosedContour(path))
        return path;
    NearRuns runs(area, stub);
    const int count = path.elementCount();
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element& e = path.elementAt(i);
        if (e.isMoveTo()) {
            runs.moveTo(e);
        } else if (e.isCurveTo() && i + 2 < count) {
            const QPointF a = runs.last(), b = e, c = path.elementAt(i + 1), d = path.elementAt(i + 2);
            const bool isNear = runs.near(std::min({ a.x(), b.x(), c.x(), d.x() }),
                std::max({ a.x(), b.x(), c.x(), d.x() }), std::min({ a.y(), b.y(), c.y(), d.y() }),
                std::max({ a.y(), b.y(), c.y(), d.y() }));
            runs.piece(isNear, d, [&](QPainterPath& out) { out.cubicTo(b, c, d); });
            i += 2;
        } else {
            runs.lineTo(e);
        }
    }
    return runs.path();
}

namespace {

// The lines of `path` (device pixels) stroked with a cosmetic pen a pixel wide straight onto the
// painter's image, where the painter lets them be blended by coverage: the raster engine walks
// them the same way at a few times the cost of each pixel. False: nothing drawn.
bool blendHairlinesOn(QPainter& painter, const QPainterPath& path, const QPen& pen)
{
    if (!pen.isCosmetic() || pen.widthF() != 1 || pen.style() != Qt::SolidLine
        || pen.brush().style() != Qt::SolidPattern || !painter.deviceTransform().isIdentity())
        return false;
    const std::optional<QRegion> pixels = coverablePixels(painter);
    if (!pixels || pixels->rectCount() != 1)
        return false;
    QRect clip = pixels->boundingRect();
    // Of a band of a picture, only the rows read: a line is still cut to the whole device first.
    if (const std::optional<QRectF> read = readArea(painter, 0))
        clip &= read->toAlignedRect();
    return blendHairlines(*static_cast<QImage*>(painter.device()), path, solid::premultipliedOf(pen.color()),
        clip, pen.capStyle() != Qt::FlatCap);
}

} // namespace

void strokeHairlineNear(QPainter& painter, const QPainterPath& path, const QPen& pen, const QRectF& area)
{
    const QTransform toDevice = painter.deviceTransform();
    const QTransform world = painter.worldTransform();
    painter.setWorldTransform(QTransform());
    if (!painter.deviceTransform().isIdentity() || toDevice.type() > QTransform::TxScale
        || hasClosedContour(path)) {
        // A view transform or a redirected device moves the points again, and a closed contour
        // is drawn without ends: cut the path as it is.
        painter.setWorldTransform(world);
        const double scale = std::sqrt(std::abs(toDevice.determinant()));
        painter.strokePath(scale > 0 ? piecesNear(path, area, 1 / scale) : path, pen);
        return;
    }
    NearRuns runs(toDevice.mapRect(area), 1);
    const int count = path.elementCount();
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element& e = path.elementAt(i);
        const QPointF p = toDevice.map(QPointF(e));
        if (e.isMoveTo()) {
            runs.moveTo(p);
        } else if (e.isCurveTo() && i + 2 < count) {
            addWalkedCurve(runs, p, toDevice.map(QPointF(path.elementAt(i + 1))),
                toDevice.map(QPointF(path.elementAt(i + 2))));
            i += 2;
        } else {
            runs.lineTo(p);
        }
    }
    const QPainterPath pieces = runs.path();
    if (!blendHairlinesOn(painter, pieces, pen))
        painter.strokePath(pieces, pen);
    painter.setWorldTransform(world);
}

namespace {
thread_local const RowsRead* rowsRead = nullptr;
} // namespace

RowsRead::RowsRead(const QPaintDevice* device, int top, int bottom)
    : _device(device)
    , _top(top)
    , _bottom(bottom)
    , _outer(std::exchange(rowsRead, this))
{
}

RowsRead::~RowsRead()
{
    rowsRead = _outer;
}

std::optional<QRectF> readArea(const QPainter& painter, double margin)
{
    const RowsRead* rows = rowsRead;
    const QPaintDevice* device = painter.device();
    if (!rows || !device || rows->_device != device)
        return std::nullopt;
    const QTransform t = painter.deviceTransform();
    bool invertible = false;
    const QTransform back = t.inverted(&invertible);
    if (!invertible || t.type() > QTransform::TxScale)
        return std::nullopt;
    const double ratio = std::max(1.0, device->devicePixelRatio());
    const QRectF read = QRectF(0, rows->_top, device->width() * ratio, rows->_bottom - rows->_top)
                            .adjusted(-margin, -margin, margin, margin);
    return back.mapRect(read);
}

QImage imageOfRows(uchar* bits, const QImage& image, int top, int bottom)
{
    QImage rows(bits + qsizetype(top) * image.bytesPerLine(), image.width(), bottom - top,
        image.bytesPerLine(), image.format());
    rows.setDotsPerMeterX(image.dotsPerMeterX());
    rows.setDotsPerMeterY(image.dotsPerMeterY());
    return rows;
}

void drawOnRowsRead(QPainter& painter, const std::function<void(QPainter&)>& draw)
{
    const RowsRead* rows = rowsRead;
    QPaintDevice* const device = painter.device();
    const QTransform t = painter.deviceTransform();
    if (!rows || !device || rows->_device != device || device->devType() != QInternal::Image
        || t.type() > QTransform::TxScale || painter.opacity() != 1.0
        || painter.compositionMode() != QPainter::CompositionMode_SourceOver) {
        draw(painter);
        return;
    }
    const QImage& image = *static_cast<const QImage*>(device);
    const int top = std::max(rows->_top, 0);
    const int bottom = std::min(rows->_bottom, image.height());
    // A rectangle over the whole of the rows read clips nothing there.
    const auto clipsRows = [&] {
        if (!painter.hasClipping())
            return false;
        const QPainterPath clip = painter.clipPath();
        return clip.elementCount() > 5
            || !t.mapRect(clip.boundingRect())
                    .contains(QRectF(0, top, image.width(), bottom - top).adjusted(0.01, 0.01, -0.01, -0.01));
    };
    if (bottom <= top || clipsRows()) {
        draw(painter);
        return;
    }
    // The painter's own pixels: it made the image its own as it began.
    QImage read = imageOfRows(const_cast<uchar*>(image.constBits()), image, top, bottom);
    QPainter on(&read);
    on.setRenderHints(painter.renderHints());
    on.setWorldTransform(t * QTransform::fromTranslate(0, -top));
    draw(on);
}

void fillPath(QPainter& painter, const QPainterPath& path, const QColor& color)
{
    painter.fillPath(path, color);
}

void fillPolygon(QPainter& painter, const QPolygonF& polygon, const QColor& color)
{
    QPainterPath path;
    path.addPolygon(polygon);
    fillPath(painter, path, color);
}

void strokePath(QPainter& painter, const QPainterPath& path, const QColor& color, double width,
    Qt::PenCapStyle cap, Qt::PenJoinStyle join)
{
    painter.strokePath(path, QPen(color, width, Qt::SolidLine, cap, join));
}

QPainterPath roundedRect(const QRectF& rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

QPainterPath linePath(QPointF a, QPointF b)
{
    QPainterPath path(a);
    path.lineTo(b);
    return path;
}

QPainterPath circlePath(QPointF center, double radius)
{
    QPainterPath path;
    path.addEllipse(center, radius, radius);
    return path;
}

void drawHandle(QPainter& painter, QPointF at, const QColor& fill)
{
    const QPainterPath disc = circlePath(at, 6);
    fillPath(painter, disc, fill);
    strokePath(painter, disc, Qt::white, 2);
}

namespace {

// What a chip's frame is drawn from on a stamp: the box, the colours, the stamp's transform and
// size.
struct FrameKey {
    std::array<double, 10> numbers;
    QSize size;
    bool operator==(const FrameKey&) const = default;
};

size_t qHash(const FrameKey& k, size_t seed = 0)
{
    for (const double n : k.numbers)
        seed = ::qHash(n, seed);
    return qHashMulti(seed, k.size.width(), k.size.height());
}

// Kept frames are dropped together past this size; a ring's chips need a small part of it.
constexpr qsizetype maxFrameBytes = 8 << 20;

// Draws the chip's rounded box, filled and outlined. On the stamp of a turned chip (`shared`), the
// chip is upright with its box at the same place in every stamp of its size and scale, and the
// chips of a ring share a few sizes: the frame is drawn once on a clear image of the stamp's size
// and copied onto the stamp's clear pixels, where each pixel comes out as drawing it gives it.
void drawChipFrame(QPainter& p, const QRectF& box, const QColor& color, const QColor& fill, bool shared)
{
    const auto draw = [&](QPainter& on) {
        const QPainterPath shape = roundedRect(box, 5);
        fillPath(on, shape, fill);
        strokePath(on, shape, color, 1);
    };
    const QTransform t = p.deviceTransform();
    const QPaintDevice* device = p.device();
    if (!shared || !device || device->devType() != QInternal::Image || t.type() > QTransform::TxScale) {
        draw(p);
        return;
    }
    thread_local QHash<FrameKey, QImage> frames;
    thread_local qsizetype bytes = 0;
    FrameKey key { { box.x(), box.y(), box.width(), box.height(), t.m11(), t.m22(), t.dx(), t.dy(),
                       double(color.rgba()), double(fill.rgba()) },
        QSize(device->width(), device->height()) };
    auto it = frames.constFind(key);
    if (it == frames.constEnd()) {
        QImage frame = clearImage(key.size, -1);
        if (frame.isNull()) {
            draw(p);
            return;
        }
        {
            QPainter on(&frame);
            on.setRenderHints(p.renderHints());
            on.setTransform(t);
            draw(on);
        }
        if (bytes + frame.sizeInBytes() > maxFrameBytes) {
            frames.clear();
            bytes = 0;
        }
        bytes += frame.sizeInBytes();
        it = frames.insert(std::move(key), std::move(frame));
    }
    p.save();
    p.resetTransform();
    p.drawImage(QPoint(0, 0), *it);
    p.restore();
}

} // namespace

void drawChip(QPainter& painter, const QRectF& box, const QString& text, const QColor& color,
    const QColor& fill, TextStyle style, TextAlign align)
{
    // Stamped on a clear image of its own only when not drawn within another stamp.
    const bool turned = painter.deviceTransform().isRotating() && !drawingStamp;
    // Chips repeat a few texts hundreds of times a frame.
    drawStamped(painter,
        { text,
            { box.width(), box.height(), double(color.rgba()), double(fill.rgba()), style.size,
                double(style.weight), double(align) } },
        box, 1, [&](QPainter& p, QPointF corner) {
            const QRectF placed(corner, box.size());
            drawChipFrame(p, placed, color, fill, turned && drawingStamp);
            const QPointF at = align == TextAlign::center ? placed.center()
                                                          : QPointF(placed.left() + 6, placed.center().y());
            drawTextLine(p, text, at, color, style, align);
        });
}

void stampDiscLattice(
    QPainter& p, const QList<double>& xs, const QList<double>& ys, double radius, const QColor& color)
{
    const QTransform world = p.worldTransform();
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    if (xs.isEmpty() || ys.isEmpty())
        return;
    if (world.type() > QTransform::TxTranslate) {
        QPainterPath discs;
        for (const double x : xs)
            for (const double y : ys)
                discs.addEllipse(QPointF(x, y), radius, radius);
        fillPath(p, discs, color);
        return;
    }
    constexpr int phases = 4;
    const int half = int(std::ceil(radius * dpr)) + 1;
    const int side = 2 * half + 1;
    const auto disc = [&](int qx, int qy) {
        QImage stamp(side, side, QImage::Format_ARGB32_Premultiplied);
        stamp.fill(Qt::transparent);
        QPainter q(&stamp);
        q.setRenderHint(QPainter::Antialiasing);
        q.setPen(Qt::NoPen);
        q.setBrush(color);
        q.drawEllipse(QPointF(half + 0.5 + double(qx) / phases, half + 0.5 + double(qy) / phases),
            radius * dpr, radius * dpr);
        return stamp;
    };
    QList<DeviceCell> columns;
    for (const double x : xs)
        columns.append(deviceCell((x + world.dx()) * dpr));
    const int left = columns.first().pixel - half;
    const int width = columns.last().pixel - left + half + 1;
    std::array<QImage, phases> strips;
    const auto strip = [&](int qy) -> const QImage& {
        QImage& row = strips[size_t(qy)];
        if (!row.isNull())
            return row;
        std::array<QImage, phases> discs;
        row = QImage(width, side, QImage::Format_ARGB32_Premultiplied);
        row.fill(Qt::transparent);
        QPainter q(&row);
        for (const DeviceCell& c : columns) {
            QImage& stamp = discs[size_t(c.quarter)];
            if (stamp.isNull())
                stamp = disc(c.quarter, qy);
            q.drawImage(QPoint(c.pixel - half - left, 0), stamp);
        }
        q.end();
        row.setDevicePixelRatio(dpr);
        return row;
    };
    p.save();
    p.resetTransform();
    for (const double y : ys) {
        const DeviceCell cell = deviceCell((y + world.dy()) * dpr);
        p.drawImage(QPointF(left / dpr, (cell.pixel - half) / dpr), strip(cell.quarter));
    }
    p.restore();
}

GridLattice gridLattice(double zoom, QPointF pan, double step, double minPixels, QSizeF size)
{
    // A zoom that is no finite positive number (a file can hold one) places no grid: the canvas
    // fits the view before the user sees it.
    GridLattice out;
    if (!(zoom > 0) || !std::isfinite(zoom) || !std::isfinite(pan.x()) || !std::isfinite(pan.y())
        || !(step > 0) || !std::isfinite(step))
        return out;
    while (step * zoom < minPixels && std::isfinite(step))
        step *= 2;
    const double i0 = std::floor((-pan.x() / zoom) / step);
    const double j0 = std::floor((-pan.y() / zoom) / step);
    const double columns = std::floor(((size.width() - pan.x()) / zoom) / step) - i0;
    const double rows = std::floor(((size.height() - pan.y()) / zoom) / step) - j0;
    if (!(columns >= 0 && columns < maxGridDotsPerSide && rows >= 0 && rows < maxGridDotsPerSide))
        return out;
    out.step = step;
    for (double i = 0; i <= columns; ++i)
        out.xs.append((i0 + i) * step * zoom + pan.x());
    for (double j = 0; j <= rows; ++j)
        out.ys.append((j0 + j) * step * zoom + pan.y());
    return out;
}

} // namespace kvq
