/*
 * Turns pictures into an animated GIF held in memory. Each frame goes through the same path: its
 * colours are counted, kept as they are when they fit a palette or else reduced by a median cut,
 * and its pixels are then dithered to palette indices that the GIF library compresses. The writer
 * opens the stream with the first frame, which fixes the order: add frames, then finish once to
 * get the bytes. Failures are thrown as export errors, and a writer dropped halfway closes its
 * stream itself.
 */
#include "modules/linkage/export/linkage_gif.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <gif_lib.h>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace kvq {

namespace {

// Palette indices are stored as one byte each, which limits a frame to 256 colours.
constexpr int maxColors = 256;

// Opaque colours by their 24 red, green and blue bits, with a count or an index each. Open
// addressing keeps counting a whole frame cheap.
class ColorTable {
public:
    // The capacity is a power of two, so that a bit mask can wrap the index. The vectors never
    // grow, so pointers to value slots stay valid while the table lives.
    explicit ColorTable(int capacityBits)
        : _mask((1u << capacityBits) - 1)
        , _keys(size_t(1) << capacityBits, empty)
        , _values(size_t(1) << capacityBits, 0)
    {
    }

    // The value slot of the colour, made when new; nullptr when the table is half full.
    qint64* slot(quint32 rgb)
    {
        for (quint32 i = hash(rgb);; i = (i + 1) & _mask) {
            if (_keys[i] == rgb)
                return &_values[i];
            if (_keys[i] == empty) {
                // The limit is tested only for a new colour, so known ones can still be counted in
                // a table that takes no more. Keeping half the slots empty also guarantees that
                // every search ends. With 18 bits there are 262144 slots for 131072 colours.
                if (_size * 2 >= _keys.size())
                    return nullptr;
                _keys[i] = rgb;
                ++_size;
                return &_values[i];
            }
        }
    }
    const qint64* find(quint32 rgb) const
    {
        for (quint32 i = hash(rgb);; i = (i + 1) & _mask) {
            if (_keys[i] == rgb)
                return &_values[i];
            if (_keys[i] == empty)
                return nullptr;
        }
    }
    template <typename F> void forEach(const F& f) const
    {
        // Visits colours in slot order, which follows the hash and not the colour values.
        for (size_t i = 0; i < _keys.size(); ++i)
            if (_keys[i] != empty)
                f(_keys[i], _values[i]);
    }

private:
    static constexpr quint32 empty = 0xFFFFFFFFu; // no 24-bit colour
    // The product wraps at 32 bits. Its lowest 8 bits are dropped because the higher ones depend
    // on more of the colour.
    quint32 hash(quint32 rgb) const { return (rgb * 2654435761u >> 8) & _mask; }

    quint32 _mask;
    std::vector<quint32> _keys;
    std::vector<qint64> _values;
    size_t _size = 0;
};

struct ColorCount {
    quint32 rgb;
    qint64 count;
};

// Channel 0 is red, 1 green and 2 blue: for 0x112233, channel 1 shifts by 8 and gives 0x22.
int channel(quint32 rgb, int c)
{
    return static_cast<int>((rgb >> (16 - 8 * c)) & 0xFF);
}

// The picture's colours with their counts, each colour cut to `keep` bits; nothing when there
// are too many to count.
std::optional<std::vector<ColorCount>> countColors(const QImage& image, quint32 keep)
{
    ColorTable table(18);
    const auto add = [&](quint32 rgb, qint64 n) {
        qint64* slot = table.slot(rgb);
        if (slot)
            *slot += n;
        return slot != nullptr;
    };
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        // Equal neighbours are gathered into a run and added once, which saves a lookup for each
        // pixel of a flat area. The mask also removes the alpha byte, so no key can equal the
        // empty mark. Reading the first pixel needs a width of at least 1.
        quint32 run = line[0] & keep;
        qint64 length = 0;
        for (int x = 0; x < image.width(); ++x) {
            const quint32 rgb = line[x] & keep;
            if (rgb == run) {
                ++length;
                continue;
            }
            if (!add(run, length))
                return std::nullopt;
            run = rgb;
            length = 1;
        }
        // The loop adds a run only when the colour changes, so the last run of each row is added
        // here.
        if (!add(run, length))
            return std::nullopt;
    }
    std::vector<ColorCount> out;
    table.forEach([&](quint32 rgb, qint64 n) { out.push_back({ rgb, n }); });
    // Sorting makes the order of the colours, and so the palette, independent of the hash table.
    std::sort(out.begin(), out.end(), [](const ColorCount& a, const ColorCount& b) { return a.rgb < b.rgb; });
    return out;
}

// A half-open range of the colour list. The boxes together cover the list without overlap.
struct Box {
    size_t begin;
    size_t end;
    qint64 weight = 0;
    int widest = 0; // channel of the largest range
    int range = 0;
};

Box boxOf(const std::vector<ColorCount>& colors, size_t begin, size_t end)
{
    Box box { begin, end };
    std::array<int, 3> lo { 255, 255, 255 };
    std::array<int, 3> hi { 0, 0, 0 };
    for (size_t i = begin; i < end; ++i) {
        box.weight += colors[i].count;
        for (int c = 0; c < 3; ++c) {
            lo[c] = std::min(lo[c], channel(colors[i].rgb, c));
            hi[c] = std::max(hi[c], channel(colors[i].rgb, c));
        }
    }
    // Only a larger range replaces the current one, so ties go to red before green before blue. A
    // box of one colour keeps range 0.
    for (int c = 0; c < 3; ++c)
        if (hi[c] - lo[c] > box.range) {
            box.range = hi[c] - lo[c];
            box.widest = c;
        }
    return box;
}

// A weighted median cut: the box whose widest channel spans most, weighted by its pixels, is
// split at its weighted median until there are enough boxes; each box gives its mean colour.
QList<QRgb> medianCut(std::vector<ColorCount>& colors)
{
    std::vector<Box> boxes { boxOf(colors, 0, colors.size()) };
    while (boxes.size() < maxColors) {
        auto best = boxes.end();
        double bestScore = 0;
        for (auto it = boxes.begin(); it != boxes.end(); ++it) {
            // The square root tempers the pixel count: range 100 with 100 pixels scores 1000, and
            // range 20 with 10000 pixels scores 2000 and is split first.
            const double score = double(it->range) * std::sqrt(double(it->weight));
            if (it->end - it->begin > 1 && score > bestScore) {
                bestScore = score;
                best = it;
            }
        }
        // Every box is down to a single colour, so no split is possible.
        if (best == boxes.end())
            break;
        // A copy is needed because the box is overwritten below and then still supplies the end of
        // the second half.
        const Box box = *best;
        const int c = box.widest;
        // Only the box's own part of the list is sorted, so the ranges of the other boxes keep
        // their colours.
        std::sort(colors.begin() + qsizetype(box.begin), colors.begin() + qsizetype(box.end),
            [c](const ColorCount& a, const ColorCount& b) { return channel(a.rgb, c) < channel(b.rgb, c); });
        size_t split = box.begin + 1;
        qint64 below = colors[box.begin].count;
        // Counts 2, 3, 4, 1 weigh 10 together: after two colours below is 5, twice that reaches
        // 10, and the split falls in the middle. The bounds leave at least one colour on each
        // side.
        while (split < box.end - 1 && below * 2 < box.weight)
            below += colors[split++].count;
        *best = boxOf(colors, box.begin, split);
        boxes.push_back(boxOf(colors, split, box.end));
    }
    QList<QRgb> palette;
    for (const Box& box : boxes) {
        std::array<double, 3> sum {};
        size_t top = box.begin;
        for (size_t i = box.begin; i < box.end; ++i) {
            for (int c = 0; c < 3; ++c)
                sum[c] += double(channel(colors[i].rgb, c)) * double(colors[i].count);
            if (colors[i].count > colors[top].count)
                top = i;
        }
        // A colour that covers most of its box, such as the background, is kept exactly.
        if (colors[top].count * 2 > box.weight) {
            palette.append(0xFF000000u | colors[top].rgb);
            continue;
        }
        // Each colour counts by its pixels, so the mean leans towards what is seen most.
        const auto mean = [&](int c) { return int(std::lround(sum[c] / double(box.weight))); };
        palette.append(qRgb(mean(0), mean(1), mean(2)));
    }
    return palette;
}

// Compares squared distances, at most 3 * 255 * 255, which fits an int. On a tie the earlier entry
// stays.
int nearest(const QList<QRgb>& palette, int r, int g, int b)
{
    int best = 0;
    int bestDistance = std::numeric_limits<int>::max();
    for (qsizetype i = 0; i < palette.size(); ++i) {
        const int dr = qRed(palette[i]) - r;
        const int dg = qGreen(palette[i]) - g;
        const int db = qBlue(palette[i]) - b;
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = int(i);
        }
    }
    return best;
}

// Floyd–Steinberg: each pixel takes the palette colour nearest to its value plus the error
// carried to it; its own error goes 7/16 right, 3/16 down-left, 5/16 down and 1/16 down-right.
QByteArray dither(const QImage& image, const QList<QRgb>& palette)
{
    const int w = image.width();
    const int h = image.height();
    // 1024 slots accept 512 colours, more than a palette holds, so no entry is refused. Values are
    // stored as index + 1, because 0 marks a new slot; a repeated colour keeps its first index.
    ColorTable exact(10);
    for (qsizetype i = 0; i < palette.size(); ++i)
        if (qint64* slot = exact.slot(palette[i] & 0xFFFFFF); slot && *slot == 0)
            *slot = i + 1;
    // Nearest palette entry by 6 bits a channel, found when first needed.
    std::vector<qint16> cache(size_t(1) << 18, -1);
    QByteArray out(qsizetype(w) * h, Qt::Uninitialized);
    // Carried errors are kept in sixteenths, three channels a pixel. One spare pixel at each end
    // takes what the first and last pixels pass sideways, so no edge test is needed.
    std::vector<int> current(size_t(w + 2) * 3, 0);
    std::vector<int> next(size_t(w + 2) * 3, 0);
    for (int y = 0; y < h; ++y) {
        // After the swap this buffer still holds the errors of a finished row and must be cleared.
        std::fill(next.begin(), next.end(), 0);
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        char* row = out.data() + qsizetype(y) * w;
        for (int x = 0; x < w; ++x) {
            int* e = &current[size_t(x + 1) * 3];
            // A pixel whose own colour is in the palette keeps it and takes no error: flat areas
            // such as the background stay clean next to antialiased edges.
            if (const qint64* own = exact.find(line[x] & 0xFFFFFF)) {
                row[x] = char(*own - 1);
                continue;
            }
            // The division turns sixteenths back into colour steps, and the clamp keeps the value
            // within a byte for the shifts below.
            const int r = std::clamp(qRed(line[x]) + e[0] / 16, 0, 255);
            const int g = std::clamp(qGreen(line[x]) + e[1] / 16, 0, 255);
            const int b = std::clamp(qBlue(line[x]) + e[2] / 16, 0, 255);
            int index;
            if (const qint64* hit = exact.find(quint32(r << 16 | g << 8 | b)))
                index = int(*hit - 1);
            else {
                // The top 6 bits of each channel choose one of 262144 cells. The first colour that
                // falls in a cell fixes the entry for later ones, a small loss of accuracy that
                // saves a full palette search for each pixel.
                qint16& cached = cache[size_t((r >> 2) << 12 | (g >> 2) << 6 | (b >> 2))];
                if (cached < 0)
                    cached = qint16(nearest(palette, r, g, b));
                index = cached;
            }
            row[x] = char(index);
            // The error is measured from the clamped value, so what the clamp cut off is not
            // carried on.
            const std::array<int, 3> err { r - qRed(palette[index]), g - qGreen(palette[index]),
                b - qBlue(palette[index]) };
            int* right = e + 3;
            int* below = &next[size_t(x + 1) * 3];
            for (int c = 0; c < 3; ++c) {
                // The four shares add up to 16, so nothing is lost: an error of 16 passes on 7, 3,
                // 5 and 1.
                right[c] += err[c] * 7;
                below[c - 3] += err[c] * 3;
                below[c] += err[c] * 5;
                below[c + 3] += err[c];
            }
        }
        std::swap(current, next);
    }
    return out;
}

// The library calls this for its output, with the byte array given at opening as user data.
// Returning the full length reports success.
int writeToArray(GifFileType* gif, const GifByteType* data, int length)
{
    static_cast<QByteArray*>(gif->UserData)->append(reinterpret_cast<const char*>(data), length);
    return length;
}

[[noreturn]] void fail(int error)
{
    // The library has no text for some codes and then returns null.
    const char* text = GifErrorString(error);
    throw LinkageExportError(std::string("GIF 编码失败：") + (text ? text : "unknown error"));
}

} // namespace

IndexedFrame quantizeFrame(const QImage& source)
{
    // The fixed format gives 32-bit pixels, which the row casts in counting and dithering rely on.
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    IndexedFrame frame;
    frame.size = image.size();
    if (image.isNull())
        return frame;
    // When a picture has too many colours, the second count keeps 5 bits a channel. It cannot
    // fail, because its colours stay far below the table's limit, so the result may be used
    // without a test.
    std::optional<std::vector<ColorCount>> colors = countColors(image, 0xFFFFFF);
    if (!colors)
        colors = countColors(image, 0xF8F8F8); // at most 32768 colours
    if (colors->size() <= maxColors) {
        for (const ColorCount& c : *colors)
            frame.palette.append(qRgb(channel(c.rgb, 0), channel(c.rgb, 1), channel(c.rgb, 2)));
    } else {
        frame.palette = medianCut(*colors);
    }
    // Dithering reads the full colours even when the palette came from the shortened ones, so the
    // difference is spread over neighbours.
    frame.indices = dither(image, frame.palette);
    return frame;
}

int linkageGifDelay(int fps)
{
    // Hundredths of a second per frame: 30 fps gives 3.33 and so 3, 60 fps gives 1.67 and so 2. A
    // rate of 0 or less is treated as 1 and gives 100.
    return std::clamp(int(std::lround(100.0 / std::max(fps, 1))), 2, 200);
}

// The library holds the address of bytes while the stream is open, so this object must stay where
// it is on the heap.
struct GifWriter::State {
    QSize size;
    int delay = 0;
    QByteArray bytes;
    GifFileType* gif = nullptr;
};

// Nothing is opened or checked here; a bad size shows up at the first frame.
GifWriter::GifWriter(QSize size, int delayHundredths)
    : _state(std::make_unique<State>())
{
    _state->size = size;
    _state->delay = delayHundredths;
}

GifWriter::~GifWriter()
{
    // Reached with an open stream when finish() was not called, for example after addFrame threw.
    // The error is ignored because a destructor should not throw.
    if (_state->gif) {
        int error = 0;
        EGifCloseFile(_state->gif, &error);
    }
}

void GifWriter::addFrame(const QImage& image)
{
    State& s = *_state;
    // GIF stores width and height in 16 bits each.
    if (!(s.size.width() > 0 && s.size.height() > 0 && s.size.width() <= 65535 && s.size.height() <= 65535))
        throw LinkageExportError("GIF 编码失败：画面尺寸无效");
    int error = 0;
    if (!s.gif) {
        s.gif = EGifOpen(&s.bytes, writeToArray, &error);
        if (!s.gif)
            fail(error);
        // Extensions need the newer format version, which must be chosen before the screen
        // descriptor writes the header. The descriptor gets no shared colour map, since each frame
        // brings its own.
        EGifSetGifVersion(s.gif, true);
        if (EGifPutScreenDesc(s.gif, s.size.width(), s.size.height(), 8, 0, nullptr) == GIF_ERROR)
            fail(s.gif->Error);
        // The application extension that makes viewers loop for ever.
        const GifByteType loop[3] = { 1, 0, 0 };
        if (EGifPutExtensionLeader(s.gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR
            || EGifPutExtensionBlock(s.gif, 11, "NETSCAPE2.0") == GIF_ERROR
            || EGifPutExtensionBlock(s.gif, 3, loop) == GIF_ERROR
            || EGifPutExtensionTrailer(s.gif) == GIF_ERROR)
            fail(s.gif->Error);
    }
    // A picture of another size is cut at the right and bottom, or padded there, so every frame
    // fills the screen.
    const QImage picture = image.size() == s.size ? image : image.copy(QRect(QPoint(0, 0), s.size));
    const IndexedFrame frame = quantizeFrame(picture);

    GraphicsControlBlock control {};
    // Each frame covers the whole picture, so the previous one can simply stay until it is painted
    // over.
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = s.delay;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    // The delay applies to the image that follows, so this block has to come before the image
    // descriptor.
    if (EGifPutExtension(s.gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_ERROR)
        fail(s.gif->Error);

    // A colour map holds a power of two entries; the spare ones stay black.
    const int entries = 1 << std::max(1, GifBitSize(int(frame.palette.size())));
    // Five colours take 8 entries, and a single colour takes 2, the smallest map.
    std::vector<GifColorType> colors(size_t(entries), GifColorType { 0, 0, 0 });
    for (qsizetype i = 0; i < frame.palette.size(); ++i)
        colors[size_t(i)] = GifColorType { GifByteType(qRed(frame.palette[i])),
            GifByteType(qGreen(frame.palette[i])), GifByteType(qBlue(frame.palette[i])) };
    ColorMapObject* map = GifMakeMapObject(entries, colors.data());
    if (!map)
        throw LinkageExportError("GIF 编码失败：内存不足");
    const int put = EGifPutImageDesc(s.gif, 0, 0, s.size.width(), s.size.height(), false, map);
    // The library keeps its own copy of the map, so ours is freed before the result is tested and
    // does not leak when that throws.
    GifFreeMapObject(map);
    if (put == GIF_ERROR)
        fail(s.gif->Error);
    // Every row must be written, from top to bottom, before the next frame can begin. Rows are
    // packed without padding, so row y starts at y * width.
    for (int y = 0; y < s.size.height(); ++y) {
        auto* row = reinterpret_cast<GifPixelType*>(
            const_cast<char*>(frame.indices.constData()) + qsizetype(y) * s.size.width());
        if (EGifPutLine(s.gif, row, s.size.width()) == GIF_ERROR)
            fail(s.gif->Error);
    }
}

QByteArray GifWriter::finish()
{
    State& s = *_state;
    if (!s.gif)
        return {};
    int error = 0;
    // The pointer is cleared before closing, so the destructor does not close the stream again if
    // this throws.
    GifFileType* gif = std::exchange(s.gif, nullptr);
    if (EGifCloseFile(gif, &error) == GIF_ERROR)
        fail(error);
    // The bytes are complete only after closing, which writes the end of the file. The writer is
    // left empty, and a further frame would begin a new GIF.
    return std::exchange(s.bytes, {});
}

QByteArray encodeLinkageGif(int fps, const QList<QImage>& frames)
{
    if (frames.isEmpty())
        return {};
    // The first picture sets the size for the whole animation.
    GifWriter writer(frames.first().size(), linkageGifDelay(fps));
    for (const QImage& frame : frames)
        writer.addFrame(frame);
    return writer.finish();
}

} // namespace kvq
