/*
 * Draws what is laid over a linkage drawing: constraint links, dimensions with bar captions, and
 * the marks for snapping, drafting, selecting and connecting. The paint functions look up ids
 * through the scene, turn them into points and draw straight on its painter, leaving out what does
 * not resolve. Lengths given through px() hold their size on screen, while bare numbers are world
 * units and grow with the zoom. Helpers leave the painter's pen and brush changed, so code that
 * draws directly has to set both first.
 */
#include "modules/linkage/domain/linkage_dimensions.h"
#include "modules/linkage/domain/linkage_geometry.h"
#include "modules/linkage/render/linkage_layers.h"
#include "modules/linkage/render/linkage_painter.h"
#include "text/number_format.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace kvq::linkage_draw {

namespace {

// Takes radians. World y runs down the screen, so a growing angle turns clockwise: polar(M_PI / 2)
// is (0, 1), straight down. Angles stored in degrees, such as slideAngle, must be converted by the
// caller.
QPointF polar(double angle)
{
    return { std::cos(angle), std::sin(angle) };
}

// A vector of zero length comes back as (0, 0) instead of being divided by zero, so an offset
// along it simply vanishes.
QPointF unit(QPointF v)
{
    const double length = std::hypot(v.x(), v.y());
    return length > 0 ? v / length : QPointF();
}

// Needs both ends; one missing point gives nullopt. The coordinates are not tested for being
// finite, which paintLinkageConstraints does on the anchors it receives.
std::optional<QPointF> midpointOf(const LinkagePaintScene& s, const QString& a, const QString& b)
{
    const LinkPoint* pa = s.point(a);
    const LinkPoint* pb = s.point(b);
    if (!pa || !pb)
        return std::nullopt;
    return (pa->pos() + pb->pos()) / 2;
}

std::optional<QPointF> pointPos(const LinkagePaintScene& s, const QString& id)
{
    const LinkPoint* p = s.point(id);
    return p ? std::optional(p->pos()) : std::nullopt;
}

// Where a constraint's glyph attaches to the element it names.
std::optional<QPointF> constraintAnchor(const LinkagePaintScene& s, const QString& id)
{
    // The first kind that knows the id decides the result. If that element's own point is missing,
    // nullopt is returned and the later kinds are not tried.
    if (const LinkBar* bar = s.doc.barById(id))
        return midpointOf(s, bar->a, bar->b);
    if (const LinkGear* gear = s.doc.gearById(id))
        return pointPos(s, gear->center);
    if (const LinkCam* cam = s.doc.camById(id))
        return pointPos(s, cam->center);
    if (const LinkEccentric* e = s.doc.eccentricById(id)) {
        // The anchor is the eccentric's offset centre, not its pivot. With the pivot at (10, 0),
        // angle 0 and eccentricity 5 it is (15, 0). The angle is used as radians here, without
        // conversion.
        const std::optional<QPointF> pivot = pointPos(s, e->pivot);
        return pivot ? std::optional(*pivot + polar(e->angle) * e->eccentricity) : std::nullopt;
    }
    return std::nullopt;
}

// A square handle 6.4 pixels across at any zoom. It is filled with the canvas colour before its
// outline is drawn, so it has to come after the lines it sits on.
void dimGrip(const LinkagePaintScene& s, QPointF at, const QColor& color)
{
    if (!isFinitePoint(at))
        return;
    const double half = s.px(3.2);
    const QRectF square(at.x() - half, at.y() - half, 2 * half, 2 * half);
    s.p.fillRect(square, QColor::fromRgba(s.t.canvasBg));
    s.p.setPen(QPen(color, s.px(1.2)));
    s.p.setBrush(Qt::NoBrush);
    s.p.drawRect(square);
}

// A filled triangle with its point at `tip`, its base 8 pixels back against `dir` and 5.6 pixels
// wide. Only the direction of `dir` matters, not its length, so callers can pass a plain
// difference of two points.
void dimArrow(const LinkagePaintScene& s, QPointF tip, QPointF dir, const QColor& color)
{
    const double length = std::hypot(dir.x(), dir.y());
    // Written as a negated >= so that a NaN length is rejected too; `length < 0.001` would let it
    // through to the division.
    if (!(length >= 0.001) || !std::isfinite(length))
        return;
    const QPointF u = dir / length;
    const QPointF n(-u.y(), u.x());
    const QPointF base = tip - u * s.px(8);
    fillPath(s.p, polygonPath({ tip, base + n * s.px(2.8), base - n * s.px(2.8) }), color);
}

// The widths are already world lengths, converted with px() by paintLinkageDimensions, so the
// drawing functions must not convert them again.
struct DimStyle {
    QColor color;
    double mainWidth;
    QColor extension;
    double extensionWidth;
};

// The anchors are the measured places and the line is where the dimension is drawn. Extension
// lines join the two, arrows go on the line's ends, and the text comes last so that its plate lies
// over the line and the grip at the label.
void linearDimension(const LinkagePaintScene& s, const LinkDimension& dim, const DimStyle& st, bool selected)
{
    const std::optional<LinkDimensionAnchors> anchors = linkageDimensionAnchors(s.doc, dim);
    const std::optional<LinkDimensionLine> line = linkageDimensionLine(s.doc, dim);
    if (!anchors || !line)
        return;
    const QPointF a = anchors->a;
    const QPointF b = anchors->b;
    const QPointF start = line->start;
    const QPointF end = line->end;
    for (const auto& [from, to] : { std::pair(a, start), std::pair(b, end) }) {
        // An end that lies within half a unit of its anchor needs no extension line, and the
        // direction between the two would mean little there.
        if (QLineF(from, to).length() > 0.5) {
            const QPointF v = unit(to - from);
            // Starts 5 pixels off the anchor and runs 5 pixels past the dimension line. When px(1)
            // is 1, an anchor at (0, 0) and a line end at (0, -20) give a stroke from (0, -5) to
            // (0, -25).
            strokeLine(s.p, from + v * s.px(5), to + v * s.px(5), st.extension, st.extensionWidth);
        }
    }
    strokeLine(s.p, start, end, st.color, st.mainWidth);
    // Both arrows point outwards: `start - end` leads away from the line at its start, `end -
    // start` at its end. On a line of one unit or less they are dropped.
    if (QLineF(start, end).length() > 1) {
        dimArrow(s, start, start - end, st.color);
        dimArrow(s, end, end - start, st.color);
    }
    if (selected)
        for (const QPointF& at : { a, b, start, end, (start + end) / 2, line->label })
            dimGrip(s, at, st.color);
    drawDimensionText(s, dimensionLabel(dim), line->label, st.color);
}

// Needs the pivot, the span and the label position before anything is drawn, so a dimension is
// never left half drawn for want of one of them.
void angleDimension(const LinkagePaintScene& s, const LinkDimension& dim, const DimStyle& st, bool selected)
{
    const std::optional<QPointF> pivot = linkageDimensionAnglePivot(s.doc, dim);
    const std::optional<LinkDimensionAngleSpan> span = linkageDimensionAngleSpan(s.doc, dim);
    const std::optional<QPointF> label = linkageDimensionLabelPosition(s.doc, dim);
    if (!pivot || !span || !label)
        return;
    const QPointF p = *pivot;
    const double r = linkageDimensionAngleRadius(s.doc, dim);
    const double start = span->start;
    // The sweep is signed, so `finish` can be smaller than `start`.
    const double finish = span->start + span->sweep;
    for (const double t : { start, finish })
        strokeLine(
            s.p, p + polar(t) * s.px(7), p + polar(t) * (r + s.px(6)), st.extension, st.extensionWidth);
    // Drawn from the smaller angle with a positive sweep, which covers the same arc either way:
    // start 1 and sweep -0.5 become an arc from 0.5 sweeping 0.5.
    strokePath(s.p, arcPath(p, r, std::min(start, finish), std::abs(span->sweep)), st.color, st.mainWidth);
    const double sense = span->sweep >= 0 ? 1 : -1;
    for (const double t : { start, finish })
        dimArrow(s, p + polar(t) * r, QPointF(-std::sin(t), std::cos(t)) * sense, st.color);
    if (selected) {
        // A referenced element without an anchor only loses its grip; the rest of the dimension is
        // still drawn.
        for (const QString& ref : { dim.a, dim.b })
            if (const std::optional<QPointF> at = dimensionAnchor(s.doc, ref))
                dimGrip(s, *at, st.color);
        for (const QPointF& at : { p, p + polar(start) * r, p + polar(finish) * r })
            dimGrip(s, at, st.color);
    }
    drawDimensionText(s, dimensionLabel(dim), *label, st.color);
}

void barCaptions(const LinkagePaintScene& s)
{
    const QColor muted = tokenColor(s.t.textMute);
    for (const LinkBar& bar : s.doc.bars) {
        const LinkPoint* pa = s.point(bar.a);
        const LinkPoint* pb = s.point(bar.b);
        if (!pa || !pb)
            continue;
        // The minimum of 1 drops bars whose ends nearly coincide, for which a direction has no
        // use. linkSpan also refuses ends that are not finite.
        const std::optional<LinkSpan> span = linkSpan(pa->pos(), pb->pos(), 1);
        if (!span)
            continue;
        // Below 100 mm one decimal is shown, from there on none: 50 units at 0.5 mm per unit ask
        // for one decimal of 25, 250 units for a whole 125.
        const double mm = span->length * s.doc.mmPerUnit;
        // Measured from end a to end b, so a bar running straight down the screen reads 90 and
        // swapping its ends changes the number. drawLinkageLabel may turn the text by half a
        // circle to keep it upright, which leaves the printed angle as it is.
        const double angle = std::atan2(span->u.y(), span->u.x());
        const QString text = formatFixed(mm, std::abs(mm) < 100 ? 1 : 0) + QStringLiteral(" mm  ")
            + formatFixed(angle * 180 / M_PI, 0) + QStringLiteral("°");
        // The normal is the bar's direction turned by a quarter, so for a bar running to the right
        // the caption lies below it.
        const QPointF at = (span->a + span->b) / 2 + span->n * 15;
        if (s.shows(QRectF(at, at), LinkagePaintScene::labelReach(text)))
            drawLinkageLabel(s, text, at, muted, angle);
    }
}

// The rail ends a selected slider shows: its own ends on a bounded rail, else 150 to either side.
std::pair<QPointF, QPointF> selectedRailEnds(const LinkPoint& p)
{
    // The same limit as in sliderBlock: a length of 1 or less means a rail without ends. Both
    // places must agree, or the selection marks would miss the drawn stops.
    if (p.slideLength > 1)
        return { p.slideA(), p.slideB() };
    const QPointF u = polar(p.slideAngle * M_PI / 180);
    return { p.slideOrigin() - u * 150, p.slideOrigin() + u * 150 };
}

} // namespace

// Links the two constrained elements with a dashed line, puts a dot on each anchor and writes the
// constraint's kind above the middle.
void paintLinkageConstraints(const LinkagePaintScene& s)
{
    const QColor color = tokenColor(s.t.accent, 0.72);
    for (const LinkConstraint& c : s.doc.constraints) {
        // Hiding either element hides the constraint as well, so no line leads to something that
        // is not on show.
        if (!c.enabled || s.hidden(c.id) || s.hidden(c.a) || s.hidden(c.b))
            continue;
        const std::optional<QPointF> a = constraintAnchor(s, c.a);
        const std::optional<QPointF> b = constraintAnchor(s, c.b);
        if (!a || !b || !isFinitePoint(*a) || !isFinitePoint(*b))
            continue;
        // The dashes follow a period of 1.8 times their length: 6 pixels drawn and 4.8 left open.
        // Anchors 4 units apart or closer get only their dots and the label.
        if (QLineF(*a, *b).length() > 4)
            dashLine(s, *a, *b, color, s.px(1.2), s.px(6), s.px(1.8 * 6 - 6));
        fillCircle(s.p, *a, s.px(2.2), color);
        fillCircle(s.p, *b, s.px(2.2), color);
        drawLinkageLabel(s, linkEnumShown(c.kind), (*a + *b) / 2 - QPointF(0, s.px(12)), color);
    }
}

void paintLinkageDimensions(const LinkagePaintScene& s)
{
    // The captions go first so that dimension lines and their text plates lie over them.
    barCaptions(s);
    for (const LinkDimension& dim : s.doc.dimensions) {
        if (!dim.enabled)
            continue;
        const bool selected = s.isSelected(dim.id);
        const QColor color = tokenColor(selected ? s.t.accent : s.t.textMute);
        // The extension lines take the main colour at lower opacity, so selecting a dimension
        // recolours them too, though only the main line grows thicker.
        const DimStyle style { color, s.px(selected ? 1.8 : 1.2), withAlpha(color, 0.65), s.px(0.9) };
        if (dim.kind == LinkDimensionKind::angle)
            angleDimension(s, dim, style, selected);
        else
            linearDimension(s, dim, style, selected);
    }
}

// The cross arms are 12 pixels long and the square reaches 8, so each arm sticks out by 4.
// Everything but `at` is a pixel length, which keeps the mark the same size at any zoom.
void paintLinkageSnap(const LinkagePaintScene& s, QPointF at)
{
    if (!isFinitePoint(at))
        return;
    const QColor accent = tokenColor(s.t.accent);
    const double half = s.px(8);
    const QRectF square(at.x() - half, at.y() - half, 2 * half, 2 * half);
    s.p.fillRect(square, withAlpha(accent, 0.18));
    s.p.setPen(QPen(accent, s.px(1.4)));
    s.p.setBrush(Qt::NoBrush);
    s.p.drawRect(square);
    strokeLine(s.p, at - QPointF(s.px(12), 0), at + QPointF(s.px(12), 0), accent, s.px(1.4));
    strokeLine(s.p, at - QPointF(0, s.px(12)), at + QPointF(0, s.px(12)), accent, s.px(1.4));
}

// The parts of a draft are optional and tested one by one, so several can show together and an
// empty draft draws nothing.
void paintLinkageDraft(const LinkagePaintScene& s, const LinkageDraft& draft)
{
    const QColor accent = tokenColor(s.t.accent);
    const QColor guide = withAlpha(accent, 0.65);
    const double guideWidth = s.px(1.2);
    if (draft.guideStart && draft.guideEnd)
        dashLine(s, *draft.guideStart, *draft.guideEnd, guide, guideWidth);
    // Does not need guideStart: before a first point is set the target ring can already be shown.
    if (draft.guideEnd) {
        strokeCircle(s.p, *draft.guideEnd, s.px(10), accent, s.px(2));
        fillCircle(s.p, *draft.guideEnd, s.px(3), accent);
    }
    if (draft.sliderStart && draft.sliderEnd) {
        dashLine(s, *draft.sliderStart, *draft.sliderEnd, guide, guideWidth);
        fillCircle(s.p, *draft.sliderStart, s.px(4), accent);
        fillCircle(s.p, *draft.sliderEnd, s.px(4), accent);
    }
    if (draft.gearCenter && draft.gearRadius > 0 && std::isfinite(draft.gearRadius)) {
        const QPointF c = *draft.gearCenter;
        const double r = draft.gearRadius;
        fillCircle(s.p, c, r, withAlpha(accent, 0.08));
        strokeCircle(s.p, c, r, withAlpha(accent, 0.75), s.px(1.5));
        QPainterPath ticks;
        // One tick every 15 degrees, from 2 units inside the circle to 6 pixels outside it. Ticks
        // and cross are gathered in one path and stroked once, so the translucent colour does not
        // build up where they meet.
        for (int i = 0; i < 24; ++i) {
            const QPointF dir = polar(i * M_PI / 12);
            ticks.addPath(linePath(c + dir * (r - 2), c + dir * (r + s.px(6))));
        }
        ticks.addPath(linePath(c - QPointF(r, 0), c + QPointF(r, 0)));
        ticks.addPath(linePath(c - QPointF(0, r), c + QPointF(0, r)));
        strokePath(s.p, ticks, guide, guideWidth);
    }
    if (draft.camCenter && draft.camRx > 0 && draft.camRy > 0 && isFinitePoint(*draft.camCenter)) {
        const QPointF c = *draft.camCenter;
        const QRectF bounds(c.x() - draft.camRx, c.y() - draft.camRy, 2 * draft.camRx, 2 * draft.camRy);
        // The lambda may be handed a painter other than s.p, so it sets pen and brush itself and
        // draws only on its argument. The pen width is passed beside the bounds because the
        // outline reaches beyond them.
        drawOnThisThread(s.p, bounds, s.px(1.5), [&](QPainter& p) {
            p.setPen(QPen(withAlpha(accent, 0.75), s.px(1.5)));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(c, draft.camRx, draft.camRy);
        });
        fillCircle(s.p, *draft.camCenter, s.px(3), accent);
    }
    // The label hangs on the guide's end, 18 pixels up, which clears the 10-pixel ring; without
    // that end it is not drawn.
    if (!draft.label.isEmpty() && draft.guideEnd)
        drawLinkageLabel(s, draft.label, *draft.guideEnd - QPointF(0, s.px(18)), accent);
}

// Looks each selected id up as a point, then a bar, a gear and a cam, and marks the first match.
// Other ids draw nothing here; dimensions, for instance, show their selection in
// paintLinkageDimensions.
void paintLinkageSelection(const LinkagePaintScene& s)
{
    const QColor accent = tokenColor(s.t.accent);
    for (const QString& id : s.selected.values()) {
        if (const LinkPoint* p = s.point(id)) {
            strokeCircle(s.p, p->pos(), 12, withAlpha(accent, 0.7), s.px(1.2));
            if (p->kind != LinkPointKind::slider)
                continue;
            const auto [a, b] = selectedRailEnds(*p);
            // A quarter turn from the rail, so the ticks cross it: 10 units long at the ends and 8
            // at the slide origin.
            const QPointF n = polar(p->slideAngle * M_PI / 180 + M_PI / 2);
            for (const QPointF& end : { a, b })
                strokeLine(s.p, end - n * 5, end + n * 5, withAlpha(accent, 0.35), s.px(1));
            strokeLine(
                s.p, p->slideOrigin() - n * 4, p->slideOrigin() + n * 4, withAlpha(accent, 0.25), s.px(0.8));
        } else if (const LinkBar* bar = s.doc.barById(id)) {
            const LinkPoint* a = s.point(bar->a);
            const LinkPoint* b = s.point(bar->b);
            if (a && b)
                strokeLine(s.p, a->pos(), b->pos(), withAlpha(accent, 0.55), s.px(3.2), Qt::RoundCap);
        } else if (const LinkGear* gear = s.doc.gearById(id)) {
            if (const LinkPoint* c = s.point(gear->center))
                strokeCircle(s.p, c->pos(), gear->radius + 6, accent, s.px(1.5));
        } else if (const LinkCam* cam = s.doc.camById(id)) {
            // The position is tested here because drawEllipse is called directly; the gear branch
            // relies on strokeCircle, which makes that test itself.
            if (const LinkPoint* c = s.point(cam->center); c && isFinitePoint(c->pos())) {
                const QPointF at = c->pos();
                const double rx = cam->rx + 4;
                const double ry = cam->ry + 4;
                drawOnThisThread(
                    s.p, QRectF(at.x() - rx, at.y() - ry, 2 * rx, 2 * ry), s.px(1.5), [&](QPainter& p) {
                        p.setPen(QPen(accent, s.px(1.5)));
                        p.setBrush(Qt::NoBrush);
                        p.drawEllipse(at, rx, ry);
                    });
            }
        }
    }
}

// Marks the point a connection starts from, with a line to `hover` when there is one. The ring is
// drawn second and so lies over the line; an unknown id draws nothing.
void paintLinkagePending(const LinkagePaintScene& s, const QString& pointId, std::optional<QPointF> hover)
{
    const LinkPoint* p = s.point(pointId);
    if (!p)
        return;
    const QColor accent = tokenColor(s.t.accent);
    if (hover)
        strokeLine(s.p, p->pos(), *hover, withAlpha(accent, 0.6), s.px(1.3));
    strokeCircle(s.p, p->pos(), 11, accent, s.px(1.4));
}

} // namespace kvq::linkage_draw
