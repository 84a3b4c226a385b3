#include "modules/linkage/render/linkage_paint_scene.h"

#include "render/round_line.h"
#include "render/round_rect.h"
#include "render/solid_blend.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QMutex>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QStaticText>
#include <QTransform>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

namespace kvq::linkage_draw {

namespace {

// More dashes than this on one segment cover no canvas; the walk stops there.
constexpr int maxDashes = 100000;

QFont labelFont(int weight)
{
    QFont font;
    font.setFamilies({ QStringLiteral("Microsoft YaHei UI"), QStringLiteral("Microsoft YaHei"),
        QStringLiteral("Segoe UI"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("sans-serif") });
    font.setPixelSize(12);
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

// Where a kept picture lands on the device: the device pixel its origin falls in, the
// quarter-pixel phase of the origin within that pixel, its turn in tenths of a degree and the
// device pixels per unit of its frame.
struct StampPlace {
    QPoint pixel;
    int phaseX;
    int phaseY;
    int turn;
    double scale;
};

// What a kept picture shows: a label's text in its font weight, or a symbol (weight 0), in its
// colours, at a place's phase, turn and scale, for the zoom divisor the symbol's pixel widths
// follow.
struct StampKey {
    int weight;
    int symbol;
    QString text;
    std::array<QRgb, 3> colors;
    int phase;
    int turn;
    double scale;
    double z;

    bool operator==(const StampKey&) const = default;
};

size_t qHash(const StampKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.weight, key.symbol, key.text, key.colors[0], key.colors[1], key.colors[2],
        key.phase, key.turn, key.scale, key.z);
}

// A kept picture and the pixel of the image that holds its origin.
struct Stamp {
    QImage image;
    QPoint centre;
};

// The kept pictures of every thread that paints: the canvas traces a frame on one thread and
// draws it on another, so each picture is made once.
class StampCache {
public:
    std::optional<Stamp> find(const StampKey& key)
    {
        const QMutexLocker lock(&_mutex);
        const auto it = _stamps.constFind(key);
        return it == _stamps.cend() ? std::nullopt : std::optional(*it);
    }

    // The picture kept for the key: the one another thread made meanwhile, else this one.
    Stamp keep(const StampKey& key, const Stamp& stamp)
    {
        const QMutexLocker lock(&_mutex);
        if (const auto it = _stamps.constFind(key); it != _stamps.cend())
            return *it;
        if (_bytes + stamp.image.sizeInBytes() > maxBytes) {
            _stamps.clear();
            _bytes = 0;
        }
        _bytes += stamp.image.sizeInBytes();
        return *_stamps.insert(key, stamp);
    }

private:
    static constexpr qsizetype maxBytes = 32 << 20;
    QMutex _mutex;
    QHash<StampKey, Stamp> _stamps;
    qsizetype _bytes = 0;
};

StampCache& stampCache()
{
    static StampCache cache;
    return cache;
}

// The kept picture for the key, made on a miss by `draw` about the origin of a frame turned and
// scaled as the place says, reaching at most `reach` device pixels from it.
template <typename Draw>
Stamp stampOf(const StampKey& key, const StampPlace& at, QSize reach, const Draw& draw)
{
    if (std::optional<Stamp> kept = stampCache().find(key))
        return *kept;
    const QPoint centre(reach.width() + 2, reach.height() + 2);
    QImage image(2 * centre.x() + 1, 2 * centre.y() + 1, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter q(&image);
    q.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    q.translate(centre.x() + at.phaseX / 4.0, centre.y() + at.phaseY / 4.0);
    q.rotate(at.turn / 10.0);
    q.scale(at.scale, at.scale);
    draw(q);
    q.end();
    return stampCache().keep(key, { image, centre });
}

// Copies the kept picture to its place, drawn in device pixels so that it lands untransformed.
void placeStamp(QPainter& p, const StampPlace& at, const Stamp& stamp)
{
    const QTransform base = p.transform();
    const double dpr = p.device()->devicePixelRatioF();
    p.setTransform(QTransform::fromScale(1 / dpr, 1 / dpr));
    p.drawImage(at.pixel - stamp.centre, stamp.image);
    p.setTransform(base);
}

// One font of the painter with its metrics and its laid-out texts, made once per thread (Qt's
// font engines belong to a thread). A label is shaped once and drawn from its layout after that:
// shaping every caption on every frame of a simulation costs more than the frame. Qt fills the
// outline of every glyph of a turned text anew on each draw and blends even a level one glyph by
// glyph, so a label is stamped from a kept picture of it, turned to within a twentieth of a
// degree and placed to within an eighth of a device pixel.
class LabelFont {
public:
    explicit LabelFont(int weight)
        : font(labelFont(weight))
        , metrics(font)
    {
    }

    // The text laid out in the font the painter resolved from this one.
    const QStaticText& layout(const QString& text, const QFont& resolved)
    {
        if (const auto it = _texts.constFind(text); it != _texts.cend())
            return *it;
        if (_texts.size() >= maxTexts)
            _texts.clear();
        QStaticText laid(text);
        laid.setTextFormat(Qt::PlainText);
        laid.setPerformanceHint(QStaticText::AggressiveCaching);
        laid.prepare(QTransform(), resolved);
        return *_texts.insert(text, laid);
    }

    // The text turned and drawn in the colour for a place, laid out in the resolved font on a miss.
    Stamp stamp(const QString& text, const QFont& resolved, const QColor& color, const StampPlace& at)
    {
        const StampKey key { font.weight(), 0, text, { color.rgba(), 0, 0 }, at.phaseX * 4 + at.phaseY,
            at.turn, at.scale, 0 };
        if (std::optional<Stamp> kept = stampCache().find(key))
            return *kept;
        const QStaticText& laid = layout(text, resolved);
        const double turn = at.turn * M_PI / 1800;
        const double w = laid.size().width() * at.scale;
        const double h = metrics.height() * at.scale;
        const double c = std::abs(std::cos(turn));
        const double sn = std::abs(std::sin(turn));
        const QSize reach(int(std::ceil((c * w + sn * h) / 2)), int(std::ceil((sn * w + c * h) / 2)));
        return stampOf(key, at, reach, [&](QPainter& q) {
            q.setFont(font);
            drawCentred(q, laid, color);
        });
    }

    // The text's box centred on the painter's origin.
    void drawCentred(QPainter& p, const QStaticText& text, const QColor& color) const
    {
        p.setPen(color);
        p.drawStaticText(QPointF(-text.size().width() / 2, -metrics.height() / 2), text);
    }

    const QFont font;
    const QFontMetricsF metrics;

private:
    static constexpr qsizetype maxTexts = 4096;
    QHash<QString, QStaticText> _texts;
};

LabelFont& labelFontOf(int weight)
{
    thread_local LabelFont regular(500);
    thread_local LabelFont semibold(600);
    return weight >= 600 ? semibold : regular;
}

// The frame whose origin is `at`, turned by angle, and whose unit is one screen pixel of the
// painter's width convention (px(1) units).
QTransform pixelFrame(const LinkagePaintScene& s, QPointF at, double angle)
{
    QTransform local = s.p.transform();
    local.translate(at.x(), at.y());
    if (angle != 0)
        local.rotateRadians(angle);
    local.scale(s.px(1), s.px(1));
    return local;
}

// Draws in the pixel frame; the frame is undone afterwards.
template <typename Draw>
void inPixelFrame(const LinkagePaintScene& s, QPointF at, double angle, const Draw& draw)
{
    const QTransform base = s.p.transform();
    s.p.setTransform(pixelFrame(s, at, angle));
    draw();
    s.p.setTransform(base);
}

// Where a picture drawn about the frame's origin would land, when the frame reaches the device
// only turned and scaled alike along both axes.
std::optional<StampPlace> stampPlace(const QPainter& p, const QTransform& frame)
{
    if (p.viewTransformEnabled() || !p.device())
        return std::nullopt;
    const double dpr = p.device()->devicePixelRatioF();
    const QTransform device = frame * QTransform::fromScale(dpr, dpr);
    const double scale = std::hypot(device.m11(), device.m12());
    const bool turnedOnly = std::abs(device.m11() - device.m22()) < 1e-6 * scale
        && std::abs(device.m12() + device.m21()) < 1e-6 * scale && device.type() <= QTransform::TxRotate;
    const double qx = std::floor(device.dx() * 4 + 0.5);
    const double qy = std::floor(device.dy() * 4 + 0.5);
    if (!turnedOnly || !(scale > 0) || !(std::abs(qx) < 4e9 && std::abs(qy) < 4e9))
        return std::nullopt;
    const double px = std::floor(qx / 4);
    const double py = std::floor(qy / 4);
    const long turn = std::lround(std::atan2(device.m12(), device.m11()) * 1800 / M_PI);
    return StampPlace { QPoint(int(px), int(py)), int(qx - px * 4), int(qy - py * 4), int(turn), scale };
}

// Where a label drawn in the frame would land, when its pixels reach the device as whole numbers
// of device pixels.
std::optional<StampPlace> labelPlace(const QPainter& p, const QTransform& frame)
{
    std::optional<StampPlace> at = stampPlace(p, frame);
    if (!at)
        return std::nullopt;
    const double whole = std::round(at->scale);
    if (whole < 1 || whole > 4 || std::abs(at->scale - whole) > 1e-3)
        return std::nullopt;
    at->scale = whole;
    return at;
}

// Whether the painter reaches the device only scaling, alike along both axes.
bool scalesOnly(const QPainter& p)
{
    const QTransform device = p.deviceTransform();
    return !p.viewTransformEnabled() && p.device() && device.type() <= QTransform::TxScale
        && std::abs(device.m11()) == std::abs(device.m22());
}

// Qt's raster engine hands a blend of 96 spans or more (a span is a run of pixels on one row; an
// anti-aliased edge makes one for nearly every pixel it passes) to the threads of its pool and
// waits for them, which on a busy machine costs many times the blend. Large fills and lines are
// drawn so that none of their blends comes near.
constexpr int spanBudget = 64;
// A fill whose box is less than this many device pixels across and down together makes fewer.
constexpr int smallFill = 24;

// Whether the painter blends plainly on Qt's raster engine, which splits large blends.
bool splitsBlends(const QPainter& p)
{
    return p.paintEngine() && p.paintEngine()->type() == QPaintEngine::Raster && p.device()
        && p.opacity() == 1 && p.compositionMode() == QPainter::CompositionMode_SourceOver;
}

// The device pixels of the painter's device, or more.
QRect devicePixels(const QPainter& p)
{
    const QPaintDevice& device = *p.device();
    const double ratio = std::max(1.0, device.devicePixelRatioF());
    return { 0, 0, int(std::ceil(device.width() * ratio)), int(std::ceil(device.height() * ratio)) };
}

} // namespace

void drawInLayer(QPainter& p, QRect box, const std::function<void(QPainter&)>& fill)
{
    box &= devicePixels(p);
    if (box.isEmpty())
        return;
    thread_local QImage layer;
    if (layer.width() < box.width() || layer.height() < box.height())
        layer = QImage(std::max(layer.width(), box.width()), std::max(layer.height(), box.height()),
            QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull())
        return;
    for (int y = 0; y < box.height(); ++y)
        std::memset(layer.scanLine(y), 0, size_t(box.width()) * 4);
    {
        QPainter q(&layer);
        q.setRenderHints(p.renderHints());
        q.setCompositionMode(QPainter::CompositionMode_Source);
        q.setClipRect(QRect(QPoint(0, 0), box.size()));
        q.setTransform(p.deviceTransform() * QTransform::fromTranslate(-box.x(), -box.y()));
        fill(q);
    }
    const QTransform world = p.worldTransform();
    const double dpr = p.device()->devicePixelRatioF();
    p.setWorldTransform(QTransform::fromScale(1 / dpr, 1 / dpr));
    p.drawImage(box.topLeft(), layer, QRect(QPoint(0, 0), box.size()));
    p.setWorldTransform(world);
}

namespace {

// Cuts the line to the part within the box (Liang and Barsky: the parameters along it where it
// enters and leaves the box). False: no part of it is within.
bool cutToBox(QLineF& line, const QRectF& box)
{
    const QPointF from = line.p1();
    const QPointF d = line.p2() - from;
    double enter = 0;
    double leave = 1;
    const auto within = [&](double step, double room) {
        if (step == 0)
            return room >= 0;
        const double t = room / step;
        if (step < 0)
            enter = std::max(enter, t);
        else
            leave = std::min(leave, t);
        return enter <= leave;
    };
    if (!within(-d.x(), from.x() - box.left()) || !within(d.x(), box.right() - from.x())
        || !within(-d.y(), from.y() - box.top()) || !within(d.y(), box.bottom() - from.y()))
        return false;
    line = QLineF(from + d * enter, from + d * leave);
    return true;
}

// For each device row from `top` to `bottom`: at most how many spans Qt's line rasterizer makes
// there for a flat-capped line `width` device pixels wide: the run inside and, for each edge of
// the line that crosses the row, one for each pixel it passes and two more.
std::vector<int> lineRowSpans(QLineF line, double width, int top, int bottom)
{
    std::vector<int> rows(size_t(bottom - top + 1), 1);
    const QPointF n = QPointF(-line.dy(), line.dx()) * (width / 2 / line.length());
    const std::array<QPointF, 4> corners { line.p1() + n, line.p2() + n, line.p2() - n, line.p1() - n };
    for (size_t e = 0; e < corners.size(); ++e) {
        const QPointF a = corners[e];
        const QPointF b = corners[(e + 1) % corners.size()];
        const double y0 = std::min(a.y(), b.y());
        const double y1 = std::max(a.y(), b.y());
        const double slope = y1 > y0 ? std::abs(b.x() - a.x()) / (y1 - y0) : std::abs(b.x() - a.x());
        const int first = std::max(top, int(std::floor(y0)));
        const int last = std::min(bottom, int(std::floor(y1)));
        for (int y = first; y <= last; ++y) {
            const double within = y1 > y0 ? std::min(y1, y + 1.0) - std::max(y0, double(y)) : 1;
            rows[size_t(y - top)] += int(std::ceil(slope * within)) + 2;
        }
    }
    return rows;
}

// Draws a flat-capped line, in device pixels with a pen of device pixels, through Qt's line
// rasterizer without a blend Qt splits: in bands of rows, each clipped to its band (and to
// `within`), that make fewer spans than Qt splits; bands outside `needed` are left out. A line of
// which one row alone makes too many (a nearly level one) is drawn on a picture of its own. What
// a band shows depends only on the line and the device, so that a paint of some bands matches the
// whole paint there.
void lineInBands(QPainter& p, QLineF line, const QPen& pen, const std::optional<QRegion>& within,
    const std::optional<QRegion>& needed)
{
    // Cut a little beyond the device, so that the bands of lines that differ only beyond it clip
    // the same ends.
    const double reach = pen.widthF() / 2 + 2;
    const QRect device = devicePixels(p);
    if (!cutToBox(line, QRectF(device).adjusted(-2 * reach, -2 * reach, 2 * reach, 2 * reach)))
        return;
    const QRect box
        = QRectF(line.p1(), line.p2()).normalized().adjusted(-reach, -reach, reach, reach).toAlignedRect()
        & device;
    if (box.isEmpty() || !(line.length() > 0))
        return;
    const std::vector<int> rows = lineRowSpans(line, pen.widthF(), box.top(), box.bottom());
    const QTransform world = p.worldTransform();
    const double dpr = p.device()->devicePixelRatioF();
    const QTransform toDevice = QTransform::fromScale(1 / dpr, 1 / dpr);
    const bool clipped = p.hasClipping();
    p.setPen(pen);
    p.setWorldTransform(toDevice);
    if (std::ranges::any_of(rows, [](int spans) { return spans > spanBudget; })) {
        drawInLayer(p, box, [&](QPainter& q) {
            if (within)
                q.setClipRegion(*within, Qt::IntersectClip);
            q.setPen(pen);
            q.drawLine(line);
        });
    } else if (!within && std::accumulate(rows.begin(), rows.end(), 0) <= spanBudget) {
        p.drawLine(line);
    } else {
        // Each band clipped within one saved state: a clip region set after setClipping(false) is
        // not applied by Qt 6.4's raster engine.
        if (!clipped)
            p.save();
        for (int y = box.top(); y <= box.bottom();) {
            int end = y;
            for (int spans = 0; end <= box.bottom() && spans + rows[size_t(end - box.top())] <= spanBudget;
                 ++end)
                spans += rows[size_t(end - box.top())];
            const QRect band(box.left(), y, box.width(), end - y);
            y = end;
            const QRegion pixels = within ? *within & band : QRegion(band);
            if (pixels.isEmpty() || (needed && !needed->intersects(band)))
                continue;
            if (clipped)
                p.save();
            p.setClipRegion(pixels, clipped ? Qt::IntersectClip : Qt::ReplaceClip);
            p.drawLine(line);
            if (clipped)
                p.restore();
        }
        if (!clipped)
            p.restore();
    }
    p.setWorldTransform(world);
}

// The pixels `body` (device pixels) of the line from `from` to `to`, `radius` device pixels about
// it, blended straight onto the picture by the share of each pixel the line covers: Qt's line
// rasterizer in bands of rows spent most of a run's frame at a high zoom on the moving bars, a
// clip set and a pass for every few rows. A pixel's value depends only on the line and the pixel,
// so a paint of some pixels matches the whole paint there. False: not drawn (not a picture of
// 32-bit pixels, no anti-aliasing, a clip other than one rectangle of whole device pixels).
bool bodyByCoverage(QPainter& p, QPointF from, QPointF to, double radius, const QColor& color, QRegion body,
    const std::optional<QRegion>& needed)
{
    const std::optional<QRegion> pixels = coverablePixels(p);
    if (!pixels)
        return false;
    body &= *pixels;
    if (needed)
        body &= *needed;
    return blendRoundLine(
        *static_cast<QImage*>(p.device()), from, to, radius, solid::premultipliedOf(color), body);
}

// Qt's raster engine fills the outline of a wide round-capped line with its general rasterizer,
// whose cost grows with the length of the slanted edges: about a millisecond for a bar across the
// canvas at a high zoom, where a flat-capped line, which its line rasterizer draws, takes a
// twentieth of that. So such a line is drawn in pieces: outside two boxes of device pixels about
// its ends by the share of each pixel it covers (or flat-capped in bands where the pixels cannot
// be reached) and, within each box, as a short round-capped line from that end along it, which
// covers the box's pixels as the whole line does. Each pixel is drawn once, by one piece; the
// pieces differ by a few levels along the line's edges from Qt's stroke. False: not drawn,
// as the pieces would gain nothing (a thin or short line, a turned view, another engine). Bands
// of the line outside `needed` are left out.
bool roundLineInPieces(
    QPainter& p, QPointF a, QPointF b, const QPen& pen, const std::optional<QRegion>& needed)
{
    if (!splitsBlends(p) || !scalesOnly(p))
        return false;
    const QTransform device = p.deviceTransform();
    const double scale = std::abs(device.m11());
    const double radius = pen.widthF() * scale / 2;
    const QPointF from = device.map(a);
    const QPointF to = device.map(b);
    const double length = QLineF(from, to).length();
    const int half = int(std::ceil(radius)) + 2;
    // A short line leaves its box with room for anti-aliasing; what its far cap changes lies beyond.
    const double reach = (half + 1) * M_SQRT2 + 2;
    const QRectF bounds = QRectF(from, to).normalized().adjusted(-half, -half, half, half);
    // Below two pixels wide the line rasterizer's edges differ more from the outline's.
    if (!(radius >= 1) || !(length > 2 * reach) || !QRectF(-1e6, -1e6, 2e6, 2e6).contains(bounds))
        return false;
    const auto box = [&](QPointF at) {
        return QRect(
            int(std::floor(at.x())) - half, int(std::floor(at.y())) - half, 2 * half + 1, 2 * half + 1);
    };
    const QRect boxA = box(from);
    const QRect boxB = box(to);
    const QPointF step = (to - from) * (reach / length);
    const double dpr = p.device()->devicePixelRatioF();
    // In device pixels: Qt flattens the curves of a cap drawn through a scaling several times finer.
    QPen round = pen;
    round.setWidthF(pen.widthF() * scale);
    QPen flat = round;
    flat.setCapStyle(Qt::FlatCap);
    const QRegion body = QRegion(bounds.toAlignedRect()) - boxA - boxB;
    if (!bodyByCoverage(p, from, to, radius, pen.color(), body, needed))
        lineInBands(p, QLineF(from, to), flat, body, needed);
    // A large cap is drawn on a picture of its box, which clips it as the box does.
    p.save();
    p.setWorldTransform(QTransform::fromScale(1 / dpr, 1 / dpr));
    for (const auto& [box, end, towards] : { std::tuple(boxA, from, step), std::tuple(boxB, to, -step) }) {
        const auto cap = [&](QPainter& q) {
            q.setPen(round);
            q.drawLine(QLineF(end, end + towards));
        };
        if (needed && !needed->intersects(box))
            continue;
        if (box.width() + box.height() >= smallFill) {
            drawInLayer(p, box, cap);
            continue;
        }
        p.save();
        p.setClipRect(box, Qt::IntersectClip);
        cap(p);
        p.restore();
    }
    p.restore();
    return true;
}

// Cuts a line reaching far beyond the device to the part that lies near it: Qt strokes a line
// whole, and a bar between points far outside the view took seconds a frame. The ends move only
// along the line and stay well outside the device, so what shows is the same. False: nothing of
// the line comes near the device.
bool nearTheDevice(const QPainter& p, QPointF& a, QPointF& b, double width)
{
    constexpr double far = 1e6;
    const QPaintDevice* device = p.device();
    const QTransform toDevice = p.deviceTransform();
    if (!device || !toDevice.isAffine() || !toDevice.isInvertible())
        return true;
    const QPointF from = toDevice.map(a);
    const QPointF to = toDevice.map(b);
    if (QRectF(-far, -far, 2 * far, 2 * far).contains(QRectF(from, to).normalized()))
        return true;
    const double scale = std::sqrt(std::abs(toDevice.determinant()));
    const double margin = std::abs(width) * scale + 16;
    const double ratio = std::max(1.0, device->devicePixelRatioF());
    if (!std::isfinite(margin) || margin > far)
        return true;
    const QRectF near = QRectF(0, 0, device->width() * ratio, device->height() * ratio)
                            .adjusted(-margin, -margin, margin, margin);
    QLineF line(from, to);
    if (!cutToBox(line, near))
        return false;
    const QTransform back = toDevice.inverted();
    a = back.map(line.p1());
    b = back.map(line.p2());
    return true;
}

// The circle as a polygon whose sides stray from it by at most a fiftieth of a unit.
QPolygonF circlePolygon(QPointF centre, double radius)
{
    constexpr double tolerance = 0.02;
    const int sides = radius > tolerance
        ? std::clamp(int(std::ceil(M_PI / std::acos(1 - tolerance / radius))), 8, 2048)
        : 8;
    QPolygonF polygon;
    polygon.reserve(sides);
    for (int i = 0; i < sides; ++i) {
        const double angle = 2 * M_PI * i / sides;
        polygon.append(centre + QPointF(std::cos(angle), std::sin(angle)) * radius);
    }
    return polygon;
}

// A filled circle, or a ring `width` wide about it (0: filled), drawn on the raster engine as
// polygons in device pixels: Qt flattens a circle drawn through the view's scaling into many times
// the sides it needs, which at a high zoom costs more than the rest of a joint. False: not drawn
// (another engine, a turned view, a circle of no finite size).
bool circleInDevicePixels(QPainter& p, QPointF center, double radius, double width, const QColor& color)
{
    if (!p.paintEngine() || p.paintEngine()->type() != QPaintEngine::Raster || !scalesOnly(p))
        return false;
    bool drawn = false;
    inDevicePixels(p, [&](const QTransform& toDevice, double scale) {
        const QPointF at = toDevice.map(center);
        const double r = std::abs(radius) * scale;
        const double half = width * scale / 2;
        if (!isFinitePoint(at) || !(r + half < 1e5))
            return;
        QPainterPath path;
        path.setFillRule(Qt::OddEvenFill);
        path.addPolygon(circlePolygon(at, r + half));
        if (width > 0 && r > half)
            path.addPolygon(circlePolygon(at, r - half));
        fillPath(p, path, color);
        drawn = true;
    });
    return drawn;
}

// A line: round-capped in pieces, flat-capped in bands, or else, at the least on a picture of its
// own where it is large; bands and pieces outside `needed` are left out.
void strokeLineWhereNeeded(QPainter& p, QPointF a, QPointF b, const QColor& color, double width,
    Qt::PenCapStyle cap, const std::optional<QRegion>& needed)
{
    if (!isFinitePoint(a) || !isFinitePoint(b) || !nearTheDevice(p, a, b, width))
        return;
    const QPen pen(color, width, Qt::SolidLine, cap, Qt::RoundJoin);
    if (cap == Qt::RoundCap && roundLineInPieces(p, a, b, pen, needed))
        return;
    if (cap != Qt::RoundCap && splitsBlends(p) && scalesOnly(p)) {
        const QTransform device = p.deviceTransform();
        QPen inPixels = pen;
        inPixels.setWidthF(width * std::abs(device.m11()));
        lineInBands(p, QLineF(device.map(a), device.map(b)), inPixels, std::nullopt, needed);
        return;
    }
    drawOnThisThread(p, QRectF(a, b).normalized(), width, [&](QPainter& q) {
        q.setPen(pen);
        q.drawLine(QLineF(a, b));
    });
}

} // namespace

LinkagePaintScene::LinkagePaintScene(QPainter& painter, const LinkageDoc& document, const Tokens& tokens,
    const LinkIdSet& selectedIds, std::optional<QRegion> neededPixels)
    : p(painter)
    , doc(document)
    , t(tokens)
    , selected(selectedIds)
    , z(linkageZoomDivisor(document.zoom))
    , needed(std::move(neededPixels))
{
    points.reserve(doc.points.size());
    for (const LinkPoint& point : doc.points)
        if (!points.contains(point.id))
            points.insert(point.id, &point);
    bool invertible = false;
    const QTransform inverse = p.combinedTransform().inverted(&invertible);
    if (invertible && p.device()) {
        const QRectF device(0, 0, p.device()->width(), p.device()->height());
        const QRectF world = inverse.mapRect(device);
        view = world.adjusted(-world.width() * 0.1 - px(40), -world.height() * 0.1 - px(40),
            world.width() * 0.1 + px(40), world.height() * 0.1 + px(40));
    }
}

bool LinkagePaintScene::shows(const QRectF& world, double pixels) const
{
    if (!needed)
        return true;
    const double ratio = p.device() ? p.device()->devicePixelRatioF() : 1;
    // Two pixels more for anti-aliasing.
    const double reach = (pixels + 2) * ratio;
    const QRectF box = p.deviceTransform().mapRect(world).adjusted(-reach, -reach, reach, reach);
    if (!(std::abs(box.left()) < 1e6 && std::abs(box.top()) < 1e6 && std::abs(box.right()) < 1e6
            && std::abs(box.bottom()) < 1e6))
        return true;
    return needed->intersects(box.toAlignedRect());
}

double LinkagePaintScene::labelReach(const QString& text)
{
    // No glyph of the 12-pixel label font is wider than 16 pixels or higher than 20; a label is
    // stamped with a margin of 2 pixels.
    return (text.size() * 16.0 + 20) / 2 + 4;
}

QColor LinkagePaintScene::display(Argb color) const
{
    QColor c = QColor::fromRgba(color);
    if (!light())
        return c;
    const auto dark = [](int v) { return static_cast<int>(std::lround(v * 0.66)); };
    const int alpha = static_cast<int>(std::lround(c.alpha() + (255 - c.alpha()) * 0.34));
    return QColor(dark(c.red()), dark(c.green()), dark(c.blue()), alpha);
}

QColor LinkagePaintScene::display(Argb color, double alpha) const
{
    return withAlpha(display(color), alpha);
}

std::optional<LinkSpan> linkSpan(QPointF a, QPointF b, double minLength)
{
    const double length = QLineF(a, b).length();
    if (!(length >= minLength) || !std::isfinite(length))
        return std::nullopt;
    const QPointF u = (b - a) / length;
    return LinkSpan { a, b, u, QPointF(-u.y(), u.x()), length };
}

double linkageZoomDivisor(double zoom)
{
    return zoom >= 0.03 ? zoom : 1.0;
}

bool isFinitePoint(QPointF p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

QColor tokenColor(Argb color, double alpha)
{
    return withAlpha(QColor::fromRgba(color), alpha);
}

std::optional<QRect> layerBox(const QPainter& p, const QRectF& bounds, double penWidth)
{
    if (!splitsBlends(p) || !(bounds.width() >= 0 && bounds.height() >= 0) || !isFinitePoint(bounds.topLeft())
        || !isFinitePoint(bounds.bottomRight()))
        return std::nullopt;
    const QTransform t = p.deviceTransform();
    const double reach = std::abs(penWidth)
            * std::sqrt(
                std::max(t.m11() * t.m11() + t.m12() * t.m12(), t.m21() * t.m21() + t.m22() * t.m22()))
        + 2;
    QRectF box = t.mapRect(bounds).adjusted(-reach, -reach, reach, reach);
    if (box.width() + box.height() < smallFill)
        return std::nullopt;
    box &= QRectF(devicePixels(p));
    if (box.width() + box.height() < smallFill)
        return std::nullopt;
    return box.toAlignedRect();
}

void strokeLine(QPainter& p, QPointF a, QPointF b, const QColor& color, double width, Qt::PenCapStyle cap)
{
    strokeLineWhereNeeded(p, a, b, color, width, cap, std::nullopt);
}

void strokeLine(
    const LinkagePaintScene& s, QPointF a, QPointF b, const QColor& color, double width, Qt::PenCapStyle cap)
{
    strokeLineWhereNeeded(s.p, a, b, color, width, cap, s.needed);
}

void strokePath(QPainter& p, const QPainterPath& path, const QColor& color, double width, Qt::PenCapStyle cap)
{
    strokePath(p, path, QPen(color, width, Qt::SolidLine, cap, Qt::RoundJoin));
}

void strokePath(QPainter& p, const QPainterPath& path, const QPen& pen)
{
    drawOnThisThread(p, path.controlPointRect(), pen.widthF(), [&](QPainter& q) { q.strokePath(path, pen); });
}

void strokePolyline(QPainter& p, const QPolygonF& line, const QColor& color, double width)
{
    const QPen pen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    drawOnThisThread(p, line.boundingRect(), width, [&](QPainter& q) {
        q.setPen(pen);
        q.setBrush(Qt::NoBrush);
        q.drawPolyline(line);
    });
}

void fillPath(QPainter& p, const QPainterPath& path, const QColor& color)
{
    drawOnThisThread(p, path.controlPointRect(), 0, [&](QPainter& q) { q.fillPath(path, color); });
}

void fillCircle(QPainter& p, QPointF center, double radius, const QColor& color)
{
    if (!isFinitePoint(center) || !std::isfinite(radius))
        return;
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    if (!circleInDevicePixels(p, center, radius, 0, color))
        p.drawEllipse(center, radius, radius);
    p.setBrush(Qt::NoBrush);
}

void strokeCircle(QPainter& p, QPointF center, double radius, const QColor& color, double width)
{
    if (!isFinitePoint(center) || !std::isfinite(radius))
        return;
    if (width > 0 && circleInDevicePixels(p, center, radius, width, color))
        return;
    p.setPen(QPen(color, width));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(center, radius, radius);
}

QPainterPath polygonPath(std::initializer_list<QPointF> corners)
{
    QPainterPath path;
    for (const QPointF& c : corners)
        if (!isFinitePoint(c))
            return {};
    path.addPolygon(QPolygonF(QList<QPointF>(corners)));
    path.closeSubpath();
    return path;
}

QPainterPath linePath(QPointF a, QPointF b)
{
    if (!isFinitePoint(a) || !isFinitePoint(b))
        return {};
    QPainterPath path(a);
    path.lineTo(b);
    return path;
}

QPainterPath arcPath(QPointF center, double radius, double start, double sweep)
{
    QPainterPath path;
    if (!isFinitePoint(center) || !std::isfinite(radius) || !std::isfinite(start) || !std::isfinite(sweep))
        return path;
    // Qt counts angles counter-clockwise on the screen, the world clockwise.
    const QRectF box(center.x() - radius, center.y() - radius, 2 * radius, 2 * radius);
    const double startDeg = -start * 180 / M_PI;
    path.arcMoveTo(box, startDeg);
    path.arcTo(box, startDeg, -sweep * 180 / M_PI);
    return path;
}

void inDevicePixels(QPainter& p, const std::function<void(const QTransform& toDevice, double scale)>& draw)
{
    if (!scalesOnly(p)) {
        draw(QTransform(), 1);
        return;
    }
    const QTransform device = p.deviceTransform();
    const double scale = std::abs(device.m11());
    const QTransform world = p.worldTransform();
    const double dpr = p.device()->devicePixelRatioF();
    p.setWorldTransform(QTransform::fromScale(1 / dpr, 1 / dpr));
    draw(device, scale);
    p.setWorldTransform(world);
}

void drawKept(const LinkagePaintScene& s, QPointF at, KeptSymbol symbol, std::array<QRgb, 3> colors,
    double reach, const std::function<void(QPainter&)>& draw)
{
    // Larger pictures are rare (the largest zooms on dense screens) and would crowd the cache.
    constexpr double maxReach = 128;
    if (!isFinitePoint(at))
        return;
    QTransform frame = s.p.transform();
    frame.translate(at.x(), at.y());
    const std::optional<StampPlace> place = stampPlace(s.p, frame);
    if (!place || place->turn != 0 || !(reach * place->scale <= maxReach)) {
        const QTransform base = s.p.transform();
        s.p.setTransform(frame);
        draw(s.p);
        s.p.setTransform(base);
        return;
    }
    const int pixels = int(std::ceil(reach * place->scale));
    const StampKey key { 0, int(symbol) + 1, {}, colors, place->phaseX * 4 + place->phaseY, 0, place->scale,
        s.z };
    placeStamp(s.p, *place, stampOf(key, *place, QSize(pixels, pixels), draw));
}

void drawLinkageLabel(
    const LinkagePaintScene& s, const QString& text, QPointF at, const QColor& color, double angle)
{
    if (text.isEmpty() || !isFinitePoint(at) || !std::isfinite(angle))
        return;
    if (angle > M_PI / 2 || angle < -M_PI / 2)
        angle += M_PI;
    LabelFont& f = labelFontOf(500);
    s.p.setFont(f.font);
    const std::optional<StampPlace> place = labelPlace(s.p, pixelFrame(s, at, angle));
    if (!place) {
        const QStaticText& laid = f.layout(text, s.p.font());
        inPixelFrame(s, at, angle, [&] { f.drawCentred(s.p, laid, color); });
        return;
    }
    placeStamp(s.p, *place, f.stamp(text, s.p.font(), color, *place));
}

void drawDimensionText(const LinkagePaintScene& s, const QString& text, QPointF at, const QColor& color)
{
    if (!isFinitePoint(at))
        return;
    LabelFont& f = labelFontOf(600);
    s.p.setFont(f.font);
    const QStaticText& laid = f.layout(text, s.p.font());
    const double width = laid.size().width();
    const double height = f.metrics.height();
    inPixelFrame(s, at, 0, [&] {
        QPainterPath plate;
        plate.addRoundedRect(QRectF(-(width + 7) / 2, -(height + 3) / 2, width + 7, height + 3), 2, 2);
        fillPath(s.p, plate, tokenColor(s.t.canvasBg, 0.88));
        f.drawCentred(s.p, laid, color);
    });
}

void dashLine(const LinkagePaintScene& s, QPointF a, QPointF b, const QColor& color, double width,
    double dash, double gap, Qt::PenCapStyle cap)
{
    const double length = QLineF(a, b).length();
    if (!(length >= 1) || !std::isfinite(length) || !(dash > 0) || !(gap >= 0))
        return;
    const QPointF u = (b - a) / length;
    // Only the stretch of the segment inside the visible area is walked; the dashes keep the
    // places they have when walked from a.
    double t0 = 0;
    double t1 = length;
    const auto clipAxis = [&](double origin, double dir, double lo, double hi) {
        if (std::abs(dir) < 1e-12)
            return origin >= lo && origin <= hi;
        double ta = (lo - origin) / dir;
        double tb = (hi - origin) / dir;
        if (ta > tb)
            std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
        return t0 <= t1;
    };
    if (!clipAxis(a.x(), u.x(), s.view.left(), s.view.right())
        || !clipAxis(a.y(), u.y(), s.view.top(), s.view.bottom()))
        return;
    const double period = dash + gap;
    QList<QLineF> dashes;
    for (double k = std::floor(t0 / period); k * period < t1 && dashes.size() < maxDashes; ++k) {
        const double from = k * period;
        dashes.append(QLineF(a + u * from, a + u * std::min(from + dash, length)));
    }
    if (dashes.isEmpty())
        return;
    const QPen pen(color, width, Qt::SolidLine, cap);
    drawOnThisThread(
        s.p, QRectF(dashes.first().p1(), dashes.last().p2()).normalized(), width, [&](QPainter& q) {
            q.setPen(pen);
            q.drawLines(dashes);
        });
}

void drawArrow(QPainter& p, QPointF a, QPointF b, const QColor& color)
{
    const double length = QLineF(a, b).length();
    if (!(length >= 1) || !std::isfinite(length))
        return;
    const QPointF u = (b - a) / length;
    const QPointF n(-u.y(), u.x());
    fillPath(p, polygonPath({ b, b - u * 8 + n * 4, b - u * 8 - n * 4 }), color);
}

} // namespace kvq::linkage_draw
