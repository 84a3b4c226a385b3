/*
 * Paints the structure canvas in layers, from the background and grid up to the snap marker. The
 * grid is drawn in the caller's coordinates; after that the painter works in world coordinates,
 * and a per-paint scene object converts nominal pixel sizes into world units. The two document
 * curves come from a cache shared between successive painters and are rebuilt when the document
 * pointer or its zoom changes, while the Fourier curve and the simulation trail are simplified
 * again on each paint. A separate comparison of the inputs tells whether a new painter would draw
 * anything different.
 */
#include "modules/structure/render/structure_painter.h"

#include "render/paint_kit.h"
#include "text/number_format.h"

#include <QHash>
#include <QLineF>
#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <cmath>

namespace kvq {

namespace {

// In screen pixels; shapeHandles converts it to world units once and uses the same gap for the
// guide lines and the handles, so that they meet.
constexpr double kHandleGapPx = 18;

// Below this many screen pixels a polyline's simplification is invisible.
constexpr double kSimplifyPx = 0.25;

// The polyline with the points dropped that lie within tolerance of the line between the points
// kept around them (Douglas-Peucker); first and last always kept.
QList<QPointF> simplified(const QList<QPointF>& points, double tolerance)
{
    const qsizetype n = points.size();
    // The negated test also sends a NaN tolerance back with the points untouched.
    if (n < 3 || !(tolerance > 0))
        return points;
    QList<bool> keep(n, false);
    keep[0] = keep[n - 1] = true;
    // An explicit stack of index spans instead of recursion, so a long stroke cannot exhaust the
    // call stack.
    QList<std::pair<qsizetype, qsizetype>> spans { { 0, n - 1 } };
    const double tol2 = tolerance * tolerance;
    while (!spans.isEmpty()) {
        const auto [a, b] = spans.takeLast();
        const QPointF pa = points[a];
        const QPointF d = points[b] - pa;
        const double len2 = QPointF::dotProduct(d, d);
        double worst = -1;
        qsizetype at = -1;
        for (qsizetype i = a + 1; i < b; ++i) {
            const QPointF v = points[i] - pa;
            double dist2;
            // The span's ends coincide, as in a closed curve, so there is no direction to project
            // on; the distance to the shared end is used instead.
            if (len2 <= 1e-24) {
                dist2 = QPointF::dotProduct(v, v);
            } else {
                // Clamped to the segment: a point that runs past either end is measured from that
                // end, not from the infinite line, so a stroke that doubles back keeps its turning
                // point.
                const double f = std::clamp(QPointF::dotProduct(v, d) / len2, 0.0, 1.0);
                const QPointF off = v - d * f;
                dist2 = QPointF::dotProduct(off, off);
            }
            if (dist2 > worst) {
                worst = dist2;
                at = i;
            }
        }
        // The farthest point splits the span in two. For (0,0), (5,1), (10,0) the squared distance
        // is 1: a tolerance of 0.25 (squared 0.0625) keeps the middle point, a tolerance of 2
        // (squared 4) drops it.
        if (at >= 0 && !(worst <= tol2)) {
            keep[at] = true;
            spans.append({ a, at });
            spans.append({ at, b });
        }
    }
    QList<QPointF> out;
    for (qsizetype i = 0; i < n; ++i)
        if (keep[i])
            out.append(points[i]);
    return out;
}

void addPolyline(QPainterPath& path, const QList<QPointF>& points)
{
    if (points.size() < 2)
        return;
    // Starts a new subpath, so several runs can share one path without being connected.
    path.moveTo(points.first());
    for (qsizetype i = 1; i < points.size(); ++i)
        path.lineTo(points[i]);
}

// One open path through every point, simplified to the tolerance.
QPainterPath openPath(const QList<QPointF>& points, double tolerance)
{
    QPainterPath path;
    addPolyline(path, simplified(points, tolerance));
    return path;
}

// Segments 0-1, 2-3, 4-5 ...: a dash whose length follows the point spacing. Dashes whose gap is
// narrower than `closed` (the round caps of the pen fill it) are drawn as one run.
QPainterPath dashPath(const QList<QPointF>& points, double closed, double tolerance)
{
    QPainterPath path;
    QList<QPointF> run;
    const auto flush = [&] {
        addPolyline(path, simplified(run, tolerance));
        run.clear();
    };
    // An odd last point has no partner and is left out: five points give the dashes 0-1 and 2-3.
    for (qsizetype i = 0; i + 1 < points.size(); i += 2) {
        // Measured from the end of the previous dash to the start of this one.
        const bool joins = !run.isEmpty() && QLineF(run.last(), points[i]).length() < closed;
        if (!joins)
            flush();
        // Skips the start point when it equals the end of the run, which would add a segment of
        // zero length.
        if (run.isEmpty() || run.last() != points[i])
            run.append(points[i]);
        run.append(points[i + 1]);
    }
    // The last run has no following dash to flush it.
    flush();
    return path;
}

// Fits are told apart by their harmonics and their points, which a copy shares.
bool sameFit(const std::optional<StructureFourierFit>& a, const std::optional<StructureFourierFit>& b)
{
    return a.has_value() == b.has_value() && (!a || (a->harmonics == b->harmonics && a->points == b->points));
}

// Checked before the trace position and the snap point are drawn, as both come straight from the
// inputs.
bool finitePoint(QPointF p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

// One paint: the painter inside the view transform, with the sizes of one screen pixel.
struct Scene {
    // The painter, inputs, tokens and document are held by reference, so a Scene must not outlive
    // the paint call that made it.
    QPainter& p;
    const StructurePaintInputs& in;
    const Tokens& t;
    const StructureDoc& doc;
    QTransform view;
    double z = 1; // divisor of the screen sizes
    double k = 1; // screen pixels per nominal pixel: zoom / z

    // World units for n nominal pixels. At zoom 2, px(5) is 2.5 world units, which the view scales
    // back to 5 pixels on screen.
    double px(double n) const { return n / z; }
    QColor color(Argb c, double opacity = 1) const { return colorAt(c, opacity); }

    void stroke(const QPainterPath& path, const QColor& c, double widthPx, Qt::PenCapStyle cap) const
    {
        p.setPen(QPen(c, px(widthPx), Qt::SolidLine, cap, Qt::BevelJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
    void line(QPointF a, QPointF b, const QColor& c, double widthPx, Qt::PenCapStyle cap = Qt::FlatCap) const
    {
        p.setPen(QPen(c, px(widthPx), Qt::SolidLine, cap));
        p.drawLine(a, b);
    }
    void ring(QPointF at, double radiusPx, const QColor& c, double widthPx) const
    {
        p.setPen(QPen(c, px(widthPx)));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(at, px(radiusPx), px(radiusPx));
    }
    void disc(QPointF at, double radiusPx, const QColor& c) const
    {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(at, px(radiusPx), px(radiusPx));
    }
    void square(QPointF at, double sidePx, const QColor& fill, const QColor& edge, double widthPx) const
    {
        const double h = px(sidePx) / 2;
        p.setPen(QPen(edge, px(widthPx), Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p.setBrush(fill);
        p.drawRect(QRectF(at.x() - h, at.y() - h, 2 * h, 2 * h));
    }
    // A one-line text of `size` nominal pixels, its top-left corner (or its centre) `offsetPx`
    // screen pixels from the world point. Drawn in screen space so that glyphs stay crisp.
    void text(const QString& s, QPointF world, QPointF offsetPx, const QColor& c, double size,
        bool center = false) const
    {
        // The view already contains the transform the caller had set on the painter, so the mapped
        // point is right once the world transform is reset below.
        const QPointF at = view.map(world) + offsetPx * k;
        const TextStyle style { size * k, 400 };
        p.setWorldTransform(QTransform());
        // Left-aligned text moves down by half a line so that the offset marks its top edge;
        // centred text stays on the offset point.
        const double dy = center ? 0 : textLineHeight(style, p.device()) / 2;
        drawTextLine(p, s, at + QPointF(0, dy), c, style, center ? TextAlign::center : TextAlign::left);
        // Puts the world coordinates back; the shapes drawn after a label rely on them.
        p.setWorldTransform(view);
    }
};

// The spacing is a fixed 32 pixels: the lines follow the pan but not the zoom. It has to run
// before the view transform is set.
void grid(QPainter& p, const Tokens& t, const StructureDoc& doc, QSizeF size)
{
    if (!std::isfinite(doc.panX) || !std::isfinite(doc.panY))
        return;
    // Lines on the plain background: the grid colour blended over it beforehand, so that each line
    // is an opaque fill rather than a blend.
    const double opacity = t.brightness == Brightness::dark ? 0.5 : 0.65;
    const QColor over = QColor::fromRgba(t.grid), under = QColor::fromRgba(t.canvasBg);
    const auto mix = [&](int a, int b) { return int(std::lround(a * opacity + b * (1 - opacity))); };
    const QColor c(
        mix(over.red(), under.red()), mix(over.green(), under.green()), mix(over.blue(), under.blue()));
    // The first line at or after the left or top edge. A pan of 70 gives 6; a pan of -10 gives a
    // remainder of -10, moved up to 22, since fmod keeps the sign of its argument.
    const auto start = [](double pan) {
        const double m = std::fmod(pan, 32.0);
        return m < 0 ? m + 32 : m;
    };
    p.save();
    // Together with the floor below, keeps each line exactly one unit wide instead of smeared over
    // two.
    p.setRenderHint(QPainter::Antialiasing, false);
    for (double x = start(doc.panX); x < size.width(); x += 32)
        p.fillRect(QRectF(std::floor(x), 0, 1, size.height()), c);
    for (double y = start(doc.panY); y < size.height(); y += 32)
        p.fillRect(QRectF(0, std::floor(y), size.width(), 1), c);
    p.restore();
}

void attachments(const Scene& s)
{
    const QColor c = s.color(s.t.ok, 0.5);
    for (const auto& [index, id] : s.doc.trajectoryAttach.entries()) {
        // An attachment can name an index beyond the current trajectory; it is passed over, as is
        // one whose point id the draft does not have.
        if (index < 0 || index >= s.doc.trajectory.size())
            continue;
        if (const LinkPoint* point = s.doc.draft->pointById(id))
            s.line(s.doc.trajectory[index], QPointF(point->x, point->y), c, 1);
    }
}

void trajectoryPoints(const Scene& s)
{
    const QColor fill = s.color(s.t.surface);
    const QColor ring = s.color(s.t.accent2);
    const QColor faint = s.color(s.t.accent2, 0.8);
    const QList<QPointF>& points = s.doc.trajectory;
    for (qsizetype i = 0; i < points.size(); ++i) {
        // Either the single selection or membership in the list highlights a point; an unset
        // single selection equals no index.
        const bool selected = s.in.trajSelIndex == i || s.in.trajSelIndices.contains(int(i));
        const double r = selected ? 5 : 2.6;
        // The filled disc goes first to hide the curve behind the ring.
        s.disc(points[i], r, fill);
        s.ring(points[i], r, selected ? ring : faint, selected ? 2 : 1);
    }
}

enum class MechStyle { draft, result };

void mechanism(const Scene& s, const LinkageDoc& m, MechStyle style, const std::optional<QString>& barStart,
    const std::optional<QString>& selId, const QStringList& selIds)
{
    if (m.bars.isEmpty() && m.points.isEmpty())
        return;
    const bool draft = style == MechStyle::draft;
    QHash<QString, QPointF> at;
    at.reserve(m.points.size());
    // With duplicate ids the first point wins, and the bars are drawn to that one.
    for (const LinkPoint& point : m.points)
        if (!at.contains(point.id))
            at.insert(point.id, QPointF(point.x, point.y));
    const double zoom = s.doc.zoom;
    const QColor barColor = draft ? s.color(s.t.accent) : s.color(structureResultBarColor(s.t));
    const QColor centre = s.color(s.t.borderStrong);
    // Bars come before the points so that the joint markers cover the bar ends.
    for (const LinkBar& bar : m.bars) {
        const auto a = at.constFind(bar.a);
        const auto b = at.constFind(bar.b);
        // A bar that refers to a point not in the document is left out.
        if (a == at.constEnd() || b == at.constEnd())
            continue;
        // A wide coloured body with a thin centre line on top.
        s.line(*a, *b, barColor, draft ? 5 : 7, Qt::RoundCap);
        s.line(*a, *b, centre, 1);
        // The label is the length stored in the bar, not one measured between the drawn ends, and
        // is hidden when zoomed out, where labels would crowd.
        if (!draft && zoom > 0.55)
            s.text(
                formatFixed(bar.length, 1), (*a + *b) / 2, QPointF(0, -10), s.color(s.t.textDim), 8.5, true);
    }
    const QColor fill = s.color(s.t.surface);
    for (const LinkPoint& point : m.points) {
        const QPointF c(point.x, point.y);
        if (point.anchor) {
            s.square(c, 14, fill, s.color(s.t.warn), 1.8);
        } else {
            s.disc(c, 5, fill);
            const Argb edge = point.trace ? s.t.ok : draft ? s.t.accent : s.t.accent2;
            s.ring(c, 5, s.color(edge), point.trace ? 2.4 : 1.6);
        }
        // The optional marks have radii of 11, 14 and 17, outside the joint's own 5, so a point
        // that is traced, selected and the start of a bar shows all three. An anchor can carry
        // them too.
        if (point.trace)
            s.ring(c, 11, s.color(s.t.ok, 0.55), 1);
        if (selId == point.id || selIds.contains(point.id))
            s.ring(c, 14, s.color(s.t.accent2), 2);
        if (barStart == point.id)
            s.ring(c, 17, s.color(s.t.accent), 1.4);
        if (zoom > 0.7)
            s.text(point.id, c, QPointF(8, 6), s.color(s.t.textMute), 8);
    }
}

QString dimensionText(const StructureTrajectoryShape& shape)
{
    // The radii are half extents: a circle with radiusX 12.5 is labelled with a diameter of 25.
    // For the two line kinds only the extent along the line is given.
    const QString w = formatFixed(2 * shape.radiusX, 1);
    const QString h = formatFixed(2 * shape.radiusY, 1);
    switch (shape.kind) {
    case StructureShapeKind::circle:
        return QStringLiteral("D ") + w + QStringLiteral(" mm");
    case StructureShapeKind::horizontalLine:
        return QStringLiteral("L ") + w + QStringLiteral(" mm");
    case StructureShapeKind::verticalLine:
        return QStringLiteral("L ") + h + QStringLiteral(" mm");
    default:
        return w + QStringLiteral(" × ") + h + QStringLiteral(" mm");
    }
}

void shapeHandles(const Scene& s, const StructureTrajectoryShape& shape, bool marks)
{
    const QColor violet = s.color(s.t.accent2);
    const QColor fill = s.color(s.t.surface);
    const QPointF centre(shape.centerX, shape.centerY);
    const double gap = s.px(kHandleGapPx);
    QList<StructureShapeHandle> sizes = shape.handles();
    // The centre handle is drawn separately below as a square, without a guide line.
    sizes.removeAll(StructureShapeHandle::center);
    // Drawn before the markers, whose fills then cover the line ends.
    for (StructureShapeHandle h : sizes)
        s.line(centre, shape.handlePosition(h, gap), s.color(s.t.accent2, 0.5), 1);
    if (marks) {
        const QColor green = s.color(s.t.ok, 0.9);
        const double d = s.px(4.5);
        // Quarter positions in the shape's own parameter, shown only along with the trajectory
        // points.
        for (double t : { 0.0, 0.25, 0.5, 0.75 }) {
            const QPointF c = shape.pointAtT(t);
            QPainterPath diamond;
            diamond.moveTo(c + QPointF(0, -d));
            diamond.lineTo(c + QPointF(d, 0));
            diamond.lineTo(c + QPointF(0, d));
            diamond.lineTo(c + QPointF(-d, 0));
            diamond.closeSubpath();
            s.stroke(diamond, green, 1.6, Qt::FlatCap);
        }
    }
    const double zoom = s.doc.zoom;
    s.square(centre, 12, fill, violet, 2);
    s.line(centre - QPointF(s.px(9), 0), centre + QPointF(s.px(9), 0), violet, 1);
    s.line(centre - QPointF(0, s.px(9)), centre + QPointF(0, s.px(9)), violet, 1);
    if (zoom > 0.12)
        s.text(QStringLiteral("中心"), centre, QPointF(10, 8), violet, 8.5);
    for (StructureShapeHandle h : sizes) {
        const QPointF at = shape.handlePosition(h, gap);
        s.disc(at, 5.5, fill);
        s.ring(at, 5.5, violet, 2);
        if (zoom > 0.12)
            s.text(h == StructureShapeHandle::sizeX ? QStringLiteral("W") : QStringLiteral("H"), at,
                QPointF(8, 5), violet, 8.5);
    }
    // y grows downwards, so centerY - radiusY is the top edge, and the text sits 20 pixels above
    // it.
    if (zoom > 0.2)
        s.text(dimensionText(shape), QPointF(shape.centerX, shape.centerY - shape.radiusY), QPointF(0, -20),
            s.color(s.t.textSub), 9, true);
    if (shape.hasAnchor())
        s.ring(shape.pointAtT(shape.anchorT), 8, s.color(s.t.ok), 2);
}

void snapMarker(const Scene& s, QPointF at, const std::optional<QString>& label)
{
    const QColor green = s.color(s.t.ok);
    s.ring(at, 12, green, 2);
    s.line(at - QPointF(s.px(7), 0), at + QPointF(s.px(7), 0), green, 1.2);
    s.line(at - QPointF(0, s.px(7)), at + QPointF(0, s.px(7)), green, 1.2);
    if (label && s.doc.zoom > 0.08)
        s.text(*label, at, QPointF(14, -18), green, 9);
}

} // namespace

Argb structureResultBarColor(const Tokens& tokens)
{
    return tokens.brightness == Brightness::dark ? 0xFFB9C7DA : 0xFF38506B;
}

// Beyond its limits, marker sizes start to follow the zoom: at 0.01 the divisor is 0.02, so a
// nominal 10 pixels shows as 5; at 400 it is 200, and they show as 20.
double StructurePainter::zoomDivisor(double zoom)
{
    return std::isfinite(zoom) ? std::clamp(zoom, 0.02, 200.0) : 1.0;
}

StructurePainter::StructurePainter(StructurePaintInputs inputs, std::shared_ptr<StructurePaintPaths> cache)
    : _in(std::move(inputs))
    , _cache(cache ? std::move(cache) : std::make_shared<StructurePaintPaths>())
{
    // A null document is replaced here because painting dereferences it without a check.
    if (!_in.structure)
        _in.structure = StructureDoc::empty();
}

const StructurePaintPaths& StructurePainter::_paths() const
{
    const double zoom = _in.structure->zoom;
    // Compares document pointers, not contents, so an edit has to arrive as a new document.
    // Although the method is const, it updates the cache that other painters may share.
    if (_cache->structure != _in.structure || _cache->zoom != zoom) {
        // Needs a zoom above zero, which paint checks before calling. Tolerances use the true zoom
        // rather than the clamped divisor: at zoom 2 a quarter pixel is 0.125 world units.
        const double px = 1 / zoom; // world units of a screen pixel
        const double z = zoomDivisor(zoom);
        _cache->structure = _in.structure;
        _cache->zoom = zoom;
        // 1.8 is the pen width with which paint strokes this path; the two must change together,
        // or the gaps covered by the round caps are judged wrongly.
        _cache->target = dashPath(_in.structure->trajectory, 1.8 / z, kSimplifyPx * px);
        _cache->fitted = openPath(_in.structure->fittedTrajectory, kSimplifyPx * px);
    }
    return *_cache;
}

void StructurePainter::paint(QPainter& p, QSizeF size) const
{
    const StructureDoc& doc = *_in.structure;
    const Tokens& t = _in.tokens;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillRect(QRectF(QPointF(0, 0), size), QColor::fromRgba(t.canvasBg));
    grid(p, t, doc, size);
    // A view that maps nothing onto the plane (a zero or broken zoom from a file) shows the grid only.
    if (!(std::isfinite(doc.zoom) && doc.zoom > 0 && std::isfinite(doc.panX) && std::isfinite(doc.panY))) {
        p.restore();
        return;
    }
    // Added to the transform already on the painter. World x lands at panX + zoom * x: with a pan
    // of 100 and a zoom of 2, x = 10 lands at 120.
    QTransform view = p.worldTransform();
    view.translate(doc.panX, doc.panY);
    view.scale(doc.zoom, doc.zoom);
    p.setWorldTransform(view);
    const double z = zoomDivisor(doc.zoom);
    const Scene s { p, _in, t, doc, view, z, doc.zoom / z };
    const StructurePaintPaths& paths = _paths();

    s.stroke(paths.target, s.color(t.accent2), 1.8, Qt::RoundCap);
    if (_in.showFourier && _in.fourier)
        s.stroke(openPath(_in.fourier->points, kSimplifyPx / doc.zoom),
            QColor::fromRgba(structureFourierColor), 1.4, Qt::FlatCap);
    s.stroke(paths.fitted, s.color(t.ok), 1.4, Qt::FlatCap);
    const bool hasDraft = !doc.draft->points.isEmpty();
    if (hasDraft)
        attachments(s);
    if (_in.showTrajectoryPoints)
        trajectoryPoints(s);
    if (hasDraft)
        mechanism(s, *doc.draft, MechStyle::draft, _in.barStartId, _in.draftSelId, _in.draftSelIds);
    // The simulation frame takes the place of the result mechanism, so the two are not drawn over
    // each other.
    if (!doc.mechanism->bars.isEmpty() && !_in.simDoc)
        mechanism(s, *doc.mechanism, MechStyle::result, std::nullopt, std::nullopt, {});
    if (_in.simDoc) {
        if (_in.simTrail.size() >= 2)
            s.stroke(openPath(_in.simTrail, kSimplifyPx / doc.zoom), s.color(t.ok), 2, Qt::FlatCap);
        mechanism(s, *_in.simDoc, MechStyle::result, std::nullopt, std::nullopt, {});
        if (_in.simTracePos && finitePoint(*_in.simTracePos))
            s.ring(*_in.simTracePos, 9, s.color(t.ok), 2.2);
    }
    if (doc.shape && _in.showShapeHandles)
        shapeHandles(s, *doc.shape, _in.showTrajectoryPoints);
    if (_in.snapPoint && finitePoint(*_in.snapPoint))
        snapMarker(s, *_in.snapPoint, _in.snapLabel);
    p.restore();
}

bool StructurePainter::shouldRepaint(const StructurePainter& old) const
{
    // Documents are compared by pointer. A new input that affects the picture has to be added to
    // this list, or changing it alone would not trigger a repaint.
    const StructurePaintInputs& a = _in;
    const StructurePaintInputs& b = old._in;
    return a.structure != b.structure || a.tokens != b.tokens || a.draftSelId != b.draftSelId
        || a.draftSelIds != b.draftSelIds || a.barStartId != b.barStartId || a.trajSelIndex != b.trajSelIndex
        || a.trajSelIndices != b.trajSelIndices || a.showTrajectoryPoints != b.showTrajectoryPoints
        || !sameFit(a.fourier, b.fourier) || a.showFourier != b.showFourier
        || a.showShapeHandles != b.showShapeHandles || a.simDoc != b.simDoc || a.simTrail != b.simTrail
        || a.simTracePos != b.simTracePos || a.snapPoint != b.snapPoint || a.snapLabel != b.snapLabel;
}

} // namespace kvq
