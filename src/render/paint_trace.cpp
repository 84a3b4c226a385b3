/*
 * Records what a painter would draw instead of drawing it, and works out from two such records
 * where a picture differs. A painter on a TracingDevice is served by its TraceEngine: updateState
 * folds pen, brush, transform, clip and the rest into one state hash, and the draw calls then add
 * entries, each a hash of that state with the geometry, plus boxes around what the drawing can
 * touch. take hands the record over and leaves an empty one. paintTraceChanges compares two
 * records entry by entry and returns the grid cells under the entries that differ. Boxes lean to
 * the large side, since a change outside its box would be missed.
 */
#include "render/paint_trace.h"

#include <QFontMetricsF>
#include <QGradient>
#include <QHashFunctions>
#include <QImage>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>
#include <QTextItem>
#include <algorithm>
#include <cmath>

namespace kvq {

namespace {

// Hashes the raw bytes of the values, so only bit-identical numbers agree: 0.0 and -0.0 hash
// apart. Callers pass the running hash as the seed, which makes the result depend on the order of
// the parts.
size_t hashDoubles(const double* values, qsizetype count, size_t seed)
{
    return qHashBits(values, size_t(count) * sizeof(double), seed);
}

size_t hashTransform(const QTransform& t, size_t seed)
{
    const double m[9] { t.m11(), t.m12(), t.m13(), t.m21(), t.m22(), t.m23(), t.m31(), t.m32(), t.m33() };
    return hashDoubles(m, 9, seed);
}

size_t hashColor(const QColor& c, size_t seed)
{
    // The spec goes in beside the components so that an invalid colour differs from a valid one
    // with the same components.
    return qHashMulti(seed, int(c.spec()), quint64(c.rgba64()));
}

size_t hashPath(const QPainterPath& path, size_t seed)
{
    seed = qHashMulti(seed, int(path.fillRule()), path.elementCount());
    for (int k = 0; k < path.elementCount(); ++k) {
        const QPainterPath::Element& e = path.elementAt(k);
        // The element type is hashed with the coordinates: a move and a line to the same point
        // draw different things.
        const double v[3] { e.x, e.y, double(e.type) };
        seed = hashDoubles(v, 3, seed);
    }
    return seed;
}

size_t hashBrush(const QBrush& b, size_t seed)
{
    seed = qHashMulti(seed, int(b.style()));
    seed = hashColor(b.color(), seed);
    seed = hashTransform(b.transform(), seed);
    // Cache keys stand for the pixels, which are not read. Equal pictures built separately have
    // different keys and count as a change.
    if (b.style() == Qt::TexturePattern)
        seed = qHashMulti(seed, b.textureImage().cacheKey(), b.texture().cacheKey());
    if (const QGradient* g = b.gradient()) {
        seed = qHashMulti(
            seed, int(g->type()), int(g->spread()), int(g->coordinateMode()), int(g->interpolationMode()));
        for (const QGradientStop& stop : g->stops())
            seed = hashColor(stop.second, qHashMulti(seed, stop.first));
        // The base class holds only stops and modes; the points, radii and angle that place the
        // gradient must be read through the concrete type, or a moved gradient would hash the
        // same.
        if (g->type() == QGradient::LinearGradient) {
            const auto* l = static_cast<const QLinearGradient*>(g);
            seed = qHashMulti(seed, l->start().x(), l->start().y(), l->finalStop().x(), l->finalStop().y());
        } else if (g->type() == QGradient::RadialGradient) {
            const auto* r = static_cast<const QRadialGradient*>(g);
            seed = qHashMulti(seed, r->center().x(), r->center().y(), r->radius(), r->focalPoint().x(),
                r->focalPoint().y(), r->focalRadius());
        } else if (g->type() == QGradient::ConicalGradient) {
            const auto* c = static_cast<const QConicalGradient*>(g);
            seed = qHashMulti(seed, c->center().x(), c->center().y(), c->angle());
        }
    }
    return seed;
}

size_t hashPen(const QPen& pen, size_t seed)
{
    seed = qHashMulti(seed, int(pen.style()), pen.widthF(), int(pen.capStyle()), int(pen.joinStyle()),
        pen.miterLimit(), pen.isCosmetic(), pen.dashOffset());
    // The built-in dash styles are told apart by the style hashed above; only a custom pattern
    // needs its lengths hashed as well.
    if (pen.style() == Qt::CustomDashLine) {
        const QList<qreal> dashes = pen.dashPattern();
        seed = hashDoubles(dashes.constData(), dashes.size(), seed);
    }
    return hashBrush(pen.brush(), seed);
}

// Draws nothing; notes each call's hash and box.
class TraceEngine final : public QPaintEngine {
public:
    TraceEngine()
        : QPaintEngine(QPaintEngine::AllFeatures)
    {
    }

    bool begin(QPaintDevice*) override
    {
        // Each painter starts without a clip, so the hash of an earlier painter's clips must not
        // carry over. The trace is not cleared here: painters opened one after another add to the
        // same record until it is taken.
        _clip = 0;
        return true;
    }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    void updateState(const QPaintEngineState& s) override
    {
        // Only the properties flagged dirty are read; the others keep their last value in the
        // fields, because the state hash below needs all of them each time.
        const DirtyFlags dirty = s.state();
        if (dirty & DirtyPen)
            _pen = s.pen();
        if (dirty & DirtyBrush)
            _brush = s.brush();
        if (dirty & DirtyTransform)
            _transform = s.transform();
        if (dirty & DirtyFont)
            _font = s.font();
        if (dirty & DirtyBrushOrigin)
            _brushOrigin = s.brushOrigin();
        if (dirty & DirtyBackground)
            _background = s.backgroundBrush();
        if (dirty & DirtyBackgroundMode)
            _backgroundMode = s.backgroundMode();
        if (dirty & DirtyHints)
            _hints = s.renderHints();
        if (dirty & DirtyCompositionMode)
            _composition = s.compositionMode();
        if (dirty & DirtyOpacity)
            _opacity = s.opacity();
        if (dirty & DirtyClipEnabled)
            _clipEnabled = s.isClipEnabled();
        // Clips are handed over as operations on the clip so far.
        if (dirty & (DirtyClipPath | DirtyClipRegion)) {
            const Qt::ClipOperation op = s.clipOperation();
            // An intersecting clip is hashed on top of the clips before it, any other operation
            // starts again from 0. Clip A followed by an intersection with B thus gives a hash of
            // A, then B, which differs from B alone.
            size_t clip = op == Qt::IntersectClip ? _clip : 0;
            clip = qHashMulti(clip, int(op), bool(dirty & DirtyClipPath));
            if (dirty & DirtyClipPath)
                clip = hashPath(s.clipPath(), clip);
            else
                for (const QRect& r : s.clipRegion())
                    clip = qHashMulti(clip, r.x(), r.y(), r.width(), r.height());
            _clip = clip;
        }
        // The state is hashed once per change here, not once per draw call. It covers everything,
        // so a changed pen also alters the look of a following call that uses no pen; that marks
        // more than needed but misses nothing. The clip enters only through this hash: boxes are
        // never cut to it.
        size_t seed = hashPen(_pen, 0);
        seed = hashBrush(_brush, seed);
        seed = hashTransform(_transform, seed);
        seed = qHashMulti(seed, _font, _brushOrigin.x(), _brushOrigin.y(), int(_backgroundMode),
            int(_hints.toInt()), int(_composition), _opacity, _clipEnabled, _clip);
        _state = hashBrush(_background, seed);
    }

    void drawPath(const QPainterPath& path) override
    {
        Boxes& boxes = fresh();
        // The control points enclose the curves, so their bounds hold the whole filled area
        // without computing the exact outline.
        if (filled())
            fill(boxes, path.controlPointRect());
        if (const double reach = strokeReach(); reach > 0) {
            QPointF last;
            for (int k = 0; k < path.elementCount(); ++k) {
                const QPainterPath::Element& e = path.elementAt(k);
                if (e.isLineTo()) {
                    segment(boxes, last, e, reach);
                } else if (e.isCurveTo() && k + 2 < path.elementCount()) {
                    // A curve lies within its control points.
                    const QPointF c1 = e;
                    const QPointF c2 = path.elementAt(k + 1);
                    const QPointF to = path.elementAt(k + 2);
                    // Not by uniting the points' boxes: a box of no size is passed over.
                    const QRectF hull = QPolygonF({ last, c1, c2, to }).boundingRect();
                    boxes.append(_transform.mapRect(hull).adjusted(-reach, -reach, reach, reach));
                    // A curve takes three elements, its first control point and two data elements.
                    // With the curve starting at k = 1, elements 2 and 3 are used here and the
                    // loop goes on at 4.
                    k += 2;
                    last = to;
                    continue;
                }
                last = e;
            }
            // Closing a subpath draws back to its start.
            if (path.elementCount() > 1)
                for (int k = 0, start = 0; k <= path.elementCount(); ++k)
                    if (k == path.elementCount() || (k > 0 && path.elementAt(k).isMoveTo())) {
                        // Joins the last element of each subpath to its first. With 5 elements and
                        // moves at 0 and 3, k = 3 joins element 2 to 0 and k = 5 joins 4 to 3.
                        // Open subpaths get these boxes too, which only adds area.
                        segment(boxes, path.elementAt(k - 1), path.elementAt(start), reach);
                        start = k;
                    }
        }
        // Each kind of call hashes from its own number, here 1, then 2 for polygons, 3 for lines
        // and so on, so that the same coordinates drawn as lines and as points look different.
        add(hashPath(path, 1), boxes);
    }
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override
    {
        Boxes& boxes = fresh();
        if (mode != PolylineMode && filled())
            fill(boxes, pointBounds(points, count));
        if (const double reach = strokeReach(); reach > 0 && count > 0) {
            for (int k = 1; k < count; ++k)
                segment(boxes, points[k - 1], points[k], reach);
            if (mode != PolylineMode)
                segment(boxes, points[count - 1], points[0], reach);
            // A segment of no length gives one square box around the first point, the only box a
            // polyline of a single point gets.
            segment(boxes, points[0], points[0], reach);
        }
        // Reads each point as two adjacent doubles, which holds only while qreal is double; the
        // line and point calls rely on the same.
        add(hashDoubles(
                reinterpret_cast<const double*>(points), 2 * qsizetype(count), qHashMulti(2, int(mode))),
            boxes);
    }
    void drawPolygon(const QPoint* points, int count, PolygonDrawMode mode) override
    {
        const QPolygonF polygon = toFloat(points, count);
        drawPolygon(polygon.constData(), count, mode);
    }
    void drawLines(const QLineF* lines, int count) override
    {
        Boxes& boxes = fresh();
        if (const double reach = strokeReach(); reach > 0)
            for (int k = 0; k < count; ++k)
                segment(boxes, lines[k].p1(), lines[k].p2(), reach);
        add(hashDoubles(reinterpret_cast<const double*>(lines), 4 * qsizetype(count), 3), boxes);
    }
    void drawLines(const QLine* lines, int count) override
    {
        QList<QLineF> f;
        for (int k = 0; k < count; ++k)
            f.append(QLineF(lines[k]));
        drawLines(f.constData(), count);
    }
    void drawRects(const QRectF* rects, int count) override
    {
        for (int k = 0; k < count; ++k) {
            const QRectF r = rects[k].normalized();
            // Each rectangle becomes an entry of its own, so one changed rectangle in a batch does
            // not mark the others. The polygon of a rectangle repeats its first corner as a fifth
            // point; four are passed, as the mode closes the outline itself.
            drawPolygon(QPolygonF(r).constData(), 4, ConvexMode);
        }
    }
    void drawRects(const QRect* rects, int count) override
    {
        for (int k = 0; k < count; ++k) {
            const QRectF r(rects[k]);
            drawRects(&r, 1);
        }
    }
    void drawEllipse(const QRectF& r) override
    {
        Boxes& boxes = fresh();
        const QRectF box = _transform.mapRect(r.normalized());
        // One box serves fill and outline alike, with at least 2 pixels of margin when there is no
        // pen.
        const double reach = std::max(strokeReach(), 2.0);
        boxes.append(box.adjusted(-reach, -reach, reach, reach));
        const double v[4] { r.x(), r.y(), r.width(), r.height() };
        add(hashDoubles(v, 4, 5), boxes);
    }
    void drawEllipse(const QRect& r) override { drawEllipse(QRectF(r)); }
    void drawPoints(const QPointF* points, int count) override
    {
        Boxes& boxes = fresh();
        const double reach = strokeReach();
        for (int k = 0; k < count && reach > 0; ++k)
            segment(boxes, points[k], points[k], reach);
        add(hashDoubles(reinterpret_cast<const double*>(points), 2 * qsizetype(count), 6), boxes);
    }
    void drawPoints(const QPoint* points, int count) override
    {
        const QPolygonF polygon = toFloat(points, count);
        drawPoints(polygon.constData(), count);
    }
    void drawPixmap(const QRectF& r, const QPixmap& pixmap, const QRectF& sr) override
    {
        addImage(r, sr, qHashMulti(7, pixmap.cacheKey()));
    }
    void drawTiledPixmap(const QRectF& r, const QPixmap& pixmap, const QPointF& at) override
    {
        // The offset into the tile is passed as the corner of the source rectangle, so shifting
        // the pattern inside an unchanged target still changes the hash.
        addImage(r, QRectF(at, r.size()), qHashMulti(8, pixmap.cacheKey()));
    }
    void drawImage(
        const QRectF& r, const QImage& image, const QRectF& sr, Qt::ImageConversionFlags flags) override
    {
        addImage(r, sr, qHashMulti(9, image.cacheKey(), int(flags)));
    }
    void drawTextItem(const QPointF& at, const QTextItem& item) override
    {
        const QFont font = item.font();
        const QFontMetricsF metrics(font);
        // The position is on the baseline, so the box starts an ascent above it. At (10, 20) with
        // ascent 8, descent 2 and width 30 it is (10, 12) sized 30 x 10. The margin added below is
        // in the painter's units and scales with the transform, unlike the reach of a stroke.
        QRectF box(at.x(), at.y() - item.ascent(), item.width(), item.ascent() + item.descent());
        box |= metrics.boundingRect(item.text()).translated(at);
        // Glyphs may reach a little beyond their boxes.
        const double reach = metrics.height() / 2 + 2;
        Boxes& boxes = fresh();
        fill(boxes, box.adjusted(-reach, -reach, reach, reach));
        add(qHashMulti(10, item.text(), font, int(item.renderFlags()), at.x(), at.y()), boxes);
    }

    PaintTrace trace;

private:
    using Boxes = QList<QRectF>;

    // The boxes of the next call, in a list kept from call to call.
    Boxes& fresh()
    {
        // The returned list is shared by all calls: one must pass it to add before the next asks
        // for it, or its boxes are lost.
        _boxes.clear();
        return _boxes;
    }

    bool filled() const { return _brush.style() != Qt::NoBrush; }

    // How far beyond its line the pen's outline reaches, in device pixels; 0 without a pen.
    double strokeReach() const
    {
        // With a pen the result is at least 2, so callers use a reach above 0 as the test for
        // having a pen.
        if (_pen.style() == Qt::NoPen)
            return 0;
        const double width = _pen.widthF();
        // Miter joins reach out to the miter limit, square caps by half a diagonal.
        const double k = _pen.joinStyle() == Qt::MiterJoin ? std::max(_pen.miterLimit(), 1.5) : 1.5;
        const double scale = std::max(
            std::hypot(_transform.m11(), _transform.m12()), std::hypot(_transform.m21(), _transform.m22()));
        // Cosmetic and zero-width pens ignore the transform and are at least one pixel wide.
        const double device = _pen.isCosmetic() || width == 0 ? std::max(width, 1.0) : width * scale;
        return device / 2 * k + 2; // and anti-aliasing
    }

    // A filled area: its bounds and a pixel for anti-aliasing.
    void fill(Boxes& boxes, const QRectF& bounds) const
    {
        boxes.append(_transform.mapRect(bounds).adjusted(-2, -2, 2, 2));
    }

    // The outline of a line from a to b, piece by piece of at most `piece` device pixels.
    void segment(Boxes& boxes, QPointF a, QPointF b, double reach) const
    {
        // One box around a long diagonal would cover mostly untouched area. From (0, 0) to (240,
        // 240) the length is about 339, which gives 15 pieces with boxes of 16 x 16 plus the reach
        // instead of one of 240 x 240.
        constexpr double piece = 24;
        const QPointF from = _transform.map(a);
        const QPointF to = _transform.map(b);
        const double length = std::hypot(to.x() - from.x(), to.y() - from.y());
        // A length that is not finite cannot be turned into a piece count, and a huge one would
        // give thousands of boxes. One box is enough then; add limits it.
        if (!std::isfinite(length) || length > 1e5) {
            boxes.append(QRectF(from, to).normalized().adjusted(-reach, -reach, reach, reach));
            return;
        }
        // At least one piece, so that a segment of no length still leaves a box.
        const int pieces = std::max(1, int(std::ceil(length / piece)));
        QPointF start = from;
        for (int i = 1; i <= pieces; ++i) {
            // Worked out from the start each time rather than summed up, so rounding errors do not
            // build up along the line.
            const QPointF end = from + (to - from) * (double(i) / pieces);
            boxes.append(QRectF(start, end).normalized().adjusted(-reach, -reach, reach, reach));
            start = end;
        }
    }

    void add(size_t geometry, const Boxes& boxes)
    {
        // Far beyond the device counts as far beyond; what is not a number reaches everywhere.
        const QRectF far(-1e6, -1e6, 2e6, 2e6);
        trace.looks.append(qHashMulti(_state, geometry));
        for (const QRectF& box : boxes) {
            const bool finite = std::isfinite(box.left()) && std::isfinite(box.top())
                && std::isfinite(box.right()) && std::isfinite(box.bottom());
            trace.boxes.append((finite ? box & far : far).toAlignedRect());
        }
        // Boxes of all entries lie in one flat list, and this holds where the entry's boxes end.
        // Entries with 1, 3 and 0 boxes give ends 1, 4, 4. It must be appended for every look,
        // even one without boxes, or the lists fall out of step.
        trace.ends.append(trace.boxes.size());
    }

    static QRectF pointBounds(const QPointF* points, int count)
    {
        if (count <= 0)
            return {};
        double x0 = points[0].x(), x1 = x0, y0 = points[0].y(), y1 = y0;
        for (int k = 1; k < count; ++k) {
            x0 = std::min(x0, points[k].x());
            x1 = std::max(x1, points[k].x());
            y0 = std::min(y0, points[k].y());
            y1 = std::max(y1, points[k].y());
        }
        return QRectF(QPointF(x0, y0), QPointF(x1, y1));
    }

    static QPolygonF toFloat(const QPoint* points, int count)
    {
        QPolygonF polygon;
        for (int k = 0; k < count; ++k)
            polygon.append(points[k]);
        return polygon;
    }

    void addImage(const QRectF& r, const QRectF& sr, size_t image)
    {
        const double v[8] { r.x(), r.y(), r.width(), r.height(), sr.x(), sr.y(), sr.width(), sr.height() };
        Boxes& boxes = fresh();
        // Only the target decides the box; the source rectangle matters through the hash alone.
        fill(boxes, r.normalized());
        add(hashDoubles(v, 8, image), boxes);
    }

    Boxes _boxes;
    QPen _pen;
    QBrush _brush;
    QBrush _background;
    QTransform _transform;
    QFont _font;
    QPointF _brushOrigin;
    Qt::BGMode _backgroundMode = Qt::TransparentMode;
    QPainter::RenderHints _hints;
    QPainter::CompositionMode _composition = QPainter::CompositionMode_SourceOver;
    double _opacity = 1;
    bool _clipEnabled = false;
    // Hash of the chain of clips set so far, 0 for none.
    size_t _clip = 0;
    // Hash of all the state above as of the last updateState; add mixes it into each look.
    size_t _state = 0;
};

} // namespace

// Takes over the size, resolution and pixel ratio of the given device, so that code which lays out
// text or picks sizes by the device makes the same calls here as it would there.
TracingDevice::TracingDevice(const QPaintDevice& like)
    : _ratio(like.devicePixelRatioF())
    , _engine(std::make_unique<TraceEngine>())
{
    _metrics[PdmWidth] = like.width();
    _metrics[PdmHeight] = like.height();
    _metrics[PdmWidthMM] = like.widthMM();
    _metrics[PdmHeightMM] = like.heightMM();
    _metrics[PdmNumColors] = like.colorCount();
    _metrics[PdmDepth] = like.depth();
    _metrics[PdmDpiX] = like.logicalDpiX();
    _metrics[PdmDpiY] = like.logicalDpiY();
    _metrics[PdmPhysicalDpiX] = like.physicalDpiX();
    _metrics[PdmPhysicalDpiY] = like.physicalDpiY();
    _metrics[PdmDevicePixelRatio] = int(like.devicePixelRatio());
    // The scaled metric carries the fraction the integer one drops: a ratio of 1.5 is stored as 1
    // above and as 98304 here, Qt's scale being 65536.
    _metrics[PdmDevicePixelRatioScaled] = int(std::lround(_ratio * devicePixelRatioFScale()));
}

TracingDevice::~TracingDevice() = default;

QPaintEngine* TracingDevice::paintEngine() const
{
    return _engine.get();
}

PaintTrace TracingDevice::take()
{
    // Moves the record out and leaves an empty one, so the next recording counts its entries from
    // 0 again.
    return std::exchange(static_cast<TraceEngine&>(*_engine).trace, {});
}

int TracingDevice::metric(PaintDeviceMetric metric) const
{
    return metric >= 0 && size_t(metric) < _metrics.size() ? _metrics[size_t(metric)] : 0;
}

// Entries are paired by position, not searched for. A call inserted in the middle shifts those
// after it, and their boxes are marked too wherever the shifted looks differ.
QRegion paintTraceChanges(const PaintTrace& before, const PaintTrace& after, const QRect& bounds, int cell)
{
    if (bounds.isEmpty() || cell < 1)
        return {};
    // Rounded up so that a partial cell at the edge counts: a width of 100 with cells of 16 gives
    // 7 columns, the last 4 pixels wide.
    const int columns = (bounds.width() + cell - 1) / cell;
    const int rows = (bounds.height() + cell - 1) / cell;
    QList<bool> marked(qsizetype(columns) * rows, false);
    const auto mark = [&](const QRect& box) {
        const QRect in = box & bounds;
        if (in.isEmpty())
            return;
        // The box was cut to the bounds, so the indices stay within the grid. QRect's right and
        // bottom are inclusive: with bounds from 0 and cells of 16, pixels 20 to 40 mark columns 1
        // and 2.
        const int c0 = (in.left() - bounds.left()) / cell;
        const int c1 = (in.right() - bounds.left()) / cell;
        const int r0 = (in.top() - bounds.top()) / cell;
        const int r1 = (in.bottom() - bounds.top()) / cell;
        for (int r = r0; r <= r1; ++r)
            std::fill(marked.begin() + qsizetype(r) * columns + c0,
                marked.begin() + qsizetype(r) * columns + c1 + 1, true);
    };
    const qsizetype count = std::max(before.count(), after.count());
    for (qsizetype k = 0; k < count; ++k) {
        const bool inBefore = k < before.count();
        const bool inAfter = k < after.count();
        // The same look is the same geometry: the same boxes.
        if (inBefore && inAfter && before.looks[k] == after.looks[k])
            continue;
        // Both sides are marked: the old boxes because something may have vanished there, the new
        // ones because something may have appeared. Past the end of the shorter trace only the
        // longer one has boxes.
        if (inBefore)
            for (const QRect& box : before.boxesOf(k))
                mark(box);
        if (inAfter)
            for (const QRect& box : after.boxesOf(k))
                mark(box);
    }
    // Runs of marked cells, row by row: the rectangles of a banded region.
    QList<QRect> rects;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            if (!marked[qsizetype(r) * columns + c])
                continue;
            int end = c;
            while (end + 1 < columns && marked[qsizetype(r) * columns + end + 1])
                ++end;
            // Cells in the last column and row can stick out of the bounds, so the run is cut to
            // them; all runs of a row keep the same top and height.
            rects.append(QRect(bounds.left() + c * cell, bounds.top() + r * cell, (end + 1 - c) * cell, cell)
                & bounds);
            c = end;
        }
    QRegion region;
    // setRects takes the list as it is and needs it sorted by top, then left, without overlaps and
    // with equal heights within a row. The loops above produce this order, so changing them can
    // break the region.
    region.setRects(rects.constData(), int(rects.size()));
    return region;
}

} // namespace kvq
