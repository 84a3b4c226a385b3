/*
 * Draws the working parts of a linkage: springs, dampers, bars, joints and motor marks. Each paint
 * function walks one list of the document, resolves the ids of the ends through the scene and
 * passes over hidden or unresolved elements. Bodies are mostly sized in world units and grow with
 * the zoom, while most outlines take their width from px(). Bars, plain joints and rotary motors
 * first ask s.shows() whether their box touches the pixels to be painted, so a shape made larger
 * needs a larger box too.
 */
#include "modules/linkage/domain/linkage_geometry.h"
#include "modules/linkage/render/linkage_layers.h"
#include "text/number_format.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace kvq::linkage_draw {

namespace {

// The two ends of a spring or damper, when both are drawn and at least 4 apart.
std::optional<LinkSpan> twoEnds(
    const LinkagePaintScene& s, const QString& id, const QString& a, const QString& b)
{
    const LinkPoint* pa = s.point(a);
    const LinkPoint* pb = s.point(b);
    if (s.hidden(id) || !pa || !pb || s.hidden(a) || s.hidden(b))
        return std::nullopt;
    // linkSpan also refuses positions that are not finite, so the callers can divide by the length
    // and use the direction and normal without further tests.
    return linkSpan(pa->pos(), pb->pos(), 4);
}

// Selection replaces the element's own colour with the accent and widens the pen from 1.3 to 2
// pixels. The round joins soften the corners of the spring's zigzag.
QPen elementPen(const LinkagePaintScene& s, const QString& id, Argb color)
{
    const bool selected = s.isSelected(id);
    return QPen(selected ? tokenColor(s.t.accent) : s.display(color), s.px(selected ? 2 : 1.3), Qt::SolidLine,
        Qt::RoundCap, Qt::RoundJoin);
}

// Marks only ball and rigid ends; another kind of joint draws nothing. The sizes are world units
// and do not follow the bar's width.
void barJointMark(const LinkagePaintScene& s, QPointF q, LinkBarJoint joint, const QColor& c)
{
    if (joint == LinkBarJoint::ball) {
        strokeCircle(s.p, q, 7.5, withAlpha(c, 0.9), s.px(1.2));
        strokeCircle(s.p, q, 4.5, withAlpha(c, 0.9), s.px(1.1));
    } else if (joint == LinkBarJoint::rigid) {
        // Filled with the surface colour first, to cover the end of the bar below, then outlined.
        // The fill passes a pen width of 0 because nothing of it reaches beyond the square.
        const QRectF square(q.x() - 5, q.y() - 5, 10, 10);
        drawOnThisThread(
            s.p, square, 0, [&](QPainter& p) { p.fillRect(square, QColor::fromRgba(s.t.surface)); });
        drawOnThisThread(s.p, square, s.px(1.2), [&](QPainter& p) {
            p.setPen(QPen(c, s.px(1.2)));
            p.setBrush(Qt::NoBrush);
            p.drawRect(square);
        });
    }
}

// Kept as a picture: an anchor stays put while a run moves the bars over it, and at a high zoom
// its fill and strokes cost a frame more than the bars do.
void frameSymbol(const LinkagePaintScene& s, QPointF p, const QColor& c)
{
    const double width = s.px(1.5);
    // Both colours used in the picture derive from `c` and the surface token, which are part of
    // its key. A further colour used in the lambda must join the key, or a kept picture would go
    // on showing the old one.
    const QColor surface = tokenColor(s.t.surface, 0.9);
    const QColor stroke = withAlpha(c, 0.9);
    // Its lowest strokes end 31 below the point, half a pen beyond.
    drawKept(s, p, KeptSymbol::frame, { c.rgba(), s.t.surface, 0 }, 31 + width / 2, [&](QPainter& q) {
        // Coordinates are relative to the anchor point: the apex lies 5 below it and the base 24
        // below, 32 wide.
        const QPainterPath triangle = polygonPath({ QPointF(0, 5), QPointF(-16, 24), QPointF(16, 24) });
        fillPath(q, triangle, surface);
        strokePath(q, triangle, stroke, width);
        // Five slanted ground strokes, 7 apart: the first runs from (-14, 24) to (-19, 31), the
        // last from (14, 24) to (9, 31). Making them longer means raising the reach given to
        // drawKept, which sizes the picture.
        for (int i = -2; i <= 2; ++i)
            strokeLine(q, QPointF(7 * i, 24), QPointF(7 * i - 5, 31), stroke, width);
    });
}

// Draws a diamond over the rail's end, with its letter on the side away from `normal`. sliderBlock
// writes the rail's length on the other side, so the two texts keep apart.
void railHandle(const LinkagePaintScene& s, QPointF q, bool selected, const QString& letter, const QColor& c,
    QPointF normal)
{
    const QPainterPath diamond = polygonPath(
        { q + QPointF(0, -6.5), q + QPointF(6.5, 0), q + QPointF(0, 6.5), q + QPointF(-6.5, 0) });
    fillPath(s.p, diamond, QColor::fromRgba(s.t.surface));
    if (selected)
        strokePath(s.p, diamond, tokenColor(s.t.accent), s.px(1.8));
    else
        strokePath(s.p, diamond, withAlpha(c, 0.7), s.px(1.2));
    drawLinkageLabel(s, letter, q - normal * 15, tokenColor(s.t.textMute));
}

// Draws the rail first, then the stops and handles of a bounded one, and the block on top at the
// point's present position.
void sliderBlock(const LinkagePaintScene& s, const LinkPoint& point, const QColor& c)
{
    const bool selected = s.isSelected(point.id);
    const double theta = point.slideAngle * M_PI / 180;
    const QPointF u(std::cos(theta), std::sin(theta));
    const QPointF n(-u.y(), u.x());
    const QPointF o = point.slideOrigin();
    // A length of 1 or less stands for a rail without ends, drawn 900 units to either side of the
    // slide origin. Such a rail gets no stops, length or handles.
    const bool bounded = point.slideLength > 1;
    const QPointF a = bounded ? point.slideA() : o - u * 900;
    const QPointF b = bounded ? point.slideB() : o + u * 900;
    strokeLine(s, a, b, tokenColor(s.t.textDim, s.light() ? 0.62 : 0.5), s.px(1.2));
    const QColor guide = tokenColor(s.t.textDim, 0.42);
    // The guides run 7 units either side of the rail, just inside the block's half height of 8.5,
    // so the block covers them where it sits.
    strokeLine(s, a + n * 7, b + n * 7, guide, s.px(1));
    strokeLine(s, a - n * 7, b - n * 7, guide, s.px(1));
    if (bounded) {
        const QColor stop = tokenColor(s.t.textDim, 0.7);
        strokeLine(s.p, a - n * 11, a + n * 11, stop, s.px(2));
        strokeLine(s.p, b - n * 11, b + n * 11, stop, s.px(2));
        drawLinkageLabel(
            s, formatFixed(point.slideLength, 0), (a + b) / 2 + n * 16, tokenColor(s.t.textMute));
        railHandle(s, a, selected, QStringLiteral("A"), c, n);
        railHandle(s, b, selected, QStringLiteral("B"), c, n);
    }
    const QPointF p = point.pos();
    // The block is drawn in a frame of its own, which needs a finite position and angle. The rail
    // above does without this test because its drawing helpers check the points they are given.
    if (!isFinitePoint(p) || !std::isfinite(theta))
        return;
    const QTransform base = s.p.transform();
    QTransform turned = base;
    // Moves to the point first and turns about it second. The other way round, the offset itself
    // would be turned and the block would land away from its point.
    turned.translate(p.x(), p.y());
    turned.rotateRadians(theta);
    s.p.setTransform(turned);
    QPainterPath block;
    block.addRoundedRect(QRectF(-11, -8.5, 22, 17), 4, 4);
    fillPath(s.p, block, QColor::fromRgba(s.t.surface));
    strokePath(s.p, block, selected ? tokenColor(s.t.accent) : c, s.px(1.6));
    strokeLine(s.p, QPointF(-8, 0), QPointF(8, 0), withAlpha(c, 0.8), s.px(1));
    // Must come before the dot, whose position is in world units, and before anything drawn later
    // with the same painter.
    s.p.setTransform(base);
    fillCircle(s.p, p, 3.2, c);
}

} // namespace

void paintLinkageSprings(const LinkagePaintScene& s)
{
    for (const LinkSpring& spring : s.doc.springs) {
        const std::optional<LinkSpan> e = twoEnds(s, spring.id, spring.a, spring.b);
        if (!e)
            continue;
        // A rest length of half a unit or less counts as not set: the present length stands in,
        // which makes the strain 0 and keeps the division below away from zero.
        const double rest = spring.restLength > 0.5 ? spring.restLength : e->length;
        const double strain = (e->length - rest) / rest;
        // Leaves 8 units of straight lead at each end where there is room, but takes at most 82 %
        // of the length. Length 50 gives a coil of 34, length 100 gives 82 and length 20 gives
        // 16.4.
        const double coil = std::min(0.82 * e->length, std::max(e->length - 16, 18.0));
        const QPointF start = e->a + e->u * ((e->length - coil) / 2);
        const QPointF end = e->a + e->u * ((e->length + coil) / 2);
        // Stretching and squeezing widen the zigzag alike, from 6 pixels at rest to 10 at a strain
        // of 1 or more. Length 150 with rest 100 is a strain of 0.5 and gives 8 pixels.
        const double amplitude = s.px(6 + 4 * std::min(std::abs(strain), 1.0));
        QPainterPath path(e->a);
        path.lineTo(start);
        // Eleven corners split the coil into twelve equal steps and change sides each time; the
        // odd ones, first and last included, lie on the normal's side.
        for (int i = 1; i <= 11; ++i)
            path.lineTo(start + e->u * (i * coil / 12) + e->n * (i % 2 ? amplitude : -amplitude));
        path.lineTo(end);
        path.lineTo(e->b);
        strokePath(s.p, path, elementPen(s, spring.id, spring.color));
        // At 16 pixels from the axis the label's centre stays beyond the widest zigzag, which
        // reaches 10.
        drawLinkageLabel(s, QStringLiteral("k") + formatFixed(spring.stiffness, 1),
            (e->a + e->b) / 2 + e->n * s.px(16), tokenColor(s.t.textMute));
    }
}

void paintLinkageDampers(const LinkagePaintScene& s)
{
    for (const LinkDamper& damper : s.doc.dampers) {
        const std::optional<LinkSpan> e = twoEnds(s, damper.id, damper.a, damper.b);
        if (!e)
            continue;
        const QPen pen = elementPen(s, damper.id, damper.color);
        const QPointF mid = (e->a + e->b) / 2;
        // The box takes half the length, held between 18 and 34 units: length 50 gives 25 and
        // length 100 gives 34, so on a long damper only the leads grow.
        const double body = std::clamp(e->length / 2, 18.0, 34.0);
        const QPointF start = mid - e->u * (body / 2);
        const QPointF end = mid + e->u * (body / 2);
        const QPointF side = e->n * s.px(7);
        QPainterPath leads(e->a);
        leads.lineTo(start);
        // Lifts the pen over the box, so that both leads are one path and take one stroke.
        leads.moveTo(end);
        leads.lineTo(e->b);
        strokePath(s.p, leads, pen);
        const QPainterPath box = polygonPath({ start + side, end + side, end - side, start - side });
        // Painted after the leads and before the centre line, which would otherwise vanish under
        // the fill.
        fillPath(s.p, box, QColor::fromRgba(s.t.surface));
        strokePath(s.p, box, pen);
        strokePath(s.p, linePath(start, end), pen);
        drawLinkageLabel(s, QStringLiteral("c") + formatFixed(damper.coefficient, 2), mid + e->n * s.px(16),
            tokenColor(s.t.textMute));
    }
}

void paintLinkageBars(const LinkagePaintScene& s)
{
    const bool light = s.light();
    const QColor shine = withAlpha(Qt::white, light ? 0.08 : 0.3);
    for (const LinkBar& bar : s.doc.bars) {
        const LinkPoint* pa = s.point(bar.a);
        const LinkPoint* pb = s.point(bar.b);
        if (s.hidden(bar.id) || s.hidden(bar.a) || s.hidden(bar.b) || !pa || !pb)
            continue;
        const QPointF a = pa->pos();
        const QPointF b = pb->pos();
        // The negated >= also turns away a NaN length.
        if (!(QLineF(a, b).length() >= 0.3) || !isFinitePoint(a) || !isFinitePoint(b))
            continue;
        // Bars narrower than 3 units are drawn 3 wide, and the box and strokes below use this
        // width, not the stored one.
        const double w = std::max(bar.width, 3.0);
        // The bar, its joint marks and its label 10 above its middle.
        if (!s.shows(QRectF(a, b).normalized().adjusted(-w - 20, -w - 20, w + 20, w + 20),
                LinkagePaintScene::labelReach(bar.label) + 3))
            continue;
        const QColor c = s.display(bar.color);
        // Three strokes from wide to narrow: a faint rim, the body and a highlight along the
        // middle. With w at 8 they are 10.2, 8 and 2 units wide; in another order the wider ones
        // would cover the narrower.
        strokeLine(s, a, b, withAlpha(c, light ? 0.24 : 0.28), w + 2.2, Qt::RoundCap);
        strokeLine(s, a, b, withAlpha(c, light ? 0.95 : 0.72), w, Qt::RoundCap);
        strokeLine(s, a, b, shine, std::max(0.25 * w, 1.2), Qt::RoundCap);
        // The marks come after the strokes so that they lie over the bar's round ends.
        barJointMark(s, a, bar.aJoint, c);
        barJointMark(s, b, bar.bJoint, c);
        drawLinkageLabel(s, bar.label, (a + b) / 2 - QPointF(0, 10), QColor::fromRgba(s.t.textSub));
    }
}

void paintLinkageJoints(const LinkagePaintScene& s)
{
    for (const LinkPoint& point : s.doc.points) {
        if (s.hidden(point.id))
            continue;
        const QColor c = s.display(point.color);
        if (point.kind == LinkPointKind::slider) {
            // Sliders leave before the visibility test below, whose box about the point would not
            // cover a rail reaching hundreds of units away.
            sliderBlock(s, point, c);
            continue;
        }
        const QPointF p = point.pos();
        if (!isFinitePoint(p))
            continue;
        // The frame symbol, the ring and the label 15 below.
        if (!s.shows(QRectF(p, p).adjusted(-40, -40, 40, 40), LinkagePaintScene::labelReach(point.label) + 3))
            continue;
        // The apex of the symbol lies within the joint's disc, so it goes first and the disc
        // covers it.
        if (point.anchor)
            frameSymbol(s, p, c);
        const bool selected = s.isSelected(point.id);
        // The disc and its ring are larger when selected. As the two states have separate symbol
        // keys, one never shows the other's kept picture, even in the same colours.
        const double radius = selected ? 9.2 : 6.2;
        const double ring = selected ? s.px(2.2) : 1.6;
        drawKept(s, p, selected ? KeptSymbol::selectedJoint : KeptSymbol::joint,
            { c.rgba(), s.t.surface, s.t.accent }, radius + ring / 2, [&](QPainter& q) {
                fillCircle(q, {}, radius, QColor::fromRgba(s.t.surface));
                strokeCircle(q, {}, radius, selected ? tokenColor(s.t.accent) : c, ring);
                // The dot keeps its size of about 2.6 units whether selected or not, being tied to
                // the plain radius of 6.2 and not to `radius`.
                fillCircle(q, {}, 0.42 * 6.2, c);
            });
        drawLinkageLabel(s, point.label, p + QPointF(0, 15), QColor::fromRgba(s.t.textSub));
    }
}

// Draws one of three marks: a shaft line for a bevel gear, an open arc for another rotary motor,
// or an arrow along the slide for a linear one, with the speed written beside it.
void paintLinkageMotors(const LinkagePaintScene& s)
{
    const QColor accent = tokenColor(s.t.accent);
    const QColor muted = tokenColor(s.t.textMute);
    for (const LinkMotor& motor : s.doc.motors) {
        if (!motor.enabled || s.hidden(motor.id))
            continue;
        const std::optional<LinkMotorSymbol> symbol = linkageMotorPivot(s.doc, motor);
        if (!symbol || !isFinitePoint(symbol->pivot))
            continue;
        const QPointF c = symbol->pivot;
        const double r = symbol->radius;
        const LinkGear* gear = s.doc.gearById(motor.target);
        // A bevel gear shows its axis as a line reaching three quarters of its radius either way,
        // with an arrow at both ends. Its label stands 14 units beyond the radius, to the side of
        // the axis, and the general marks below are skipped.
        if (gear && gear->kind == LinkGearKind::bevel) {
            const double phi = gear->axisAngle * M_PI / 180;
            const QPointF v(std::cos(phi), std::sin(phi));
            const double half = 0.75 * gear->radius;
            strokeLine(s.p, c - v * half, c + v * half, withAlpha(accent, 0.8), s.px(1.6), Qt::RoundCap);
            drawArrow(s.p, c, c + v * half, accent);
            drawArrow(s.p, c, c - v * half, accent);
            drawLinkageLabel(s, QStringLiteral("轴转 ") + formatFixed(motor.speed, 0) + QStringLiteral("°/s"),
                c + QPointF(-v.y(), v.x()) * (gear->radius + 14), muted);
            continue;
        }
        const QString unit
            = motor.kind == LinkMotorKind::rotary ? QStringLiteral("°/s") : QStringLiteral("mm/s");
        const QString label = formatFixed(motor.speed, 0) + unit;
        // The arc and its arrow, or the slide arrow on the point, and the label above.
        if (motor.kind == LinkMotorKind::rotary && std::isfinite(r)
            && !s.shows(QRectF(c, c).adjusted(-r - 30, -r - 30, r + 30, r + 30),
                LinkagePaintScene::labelReach(label) + 3))
            continue;
        const QColor stroke = withAlpha(accent, 0.85);
        if (motor.kind == LinkMotorKind::rotary) {
            // Sweeps from -153 to 108 degrees and so leaves a gap of 99 degrees, in which the arc
            // reads as a turn and not as a circle.
            const QPainterPath arc = arcPath(c, r, -0.85 * M_PI, 1.45 * M_PI);
            // The path is mapped to device pixels and the pen width scaled to match. In a turned
            // view the callback gets an identity transform and scale 1, so the same call then
            // draws in world units.
            inDevicePixels(s.p, [&](const QTransform& toDevice, double scale) {
                strokePath(s.p, toDevice.map(arc), stroke, s.px(2) * scale, Qt::RoundCap);
            });
            // The angle at which the arc above ends, -0.85 π + 1.45 π; the two must change
            // together or the arrow comes off the arc.
            const double end = 0.6 * M_PI;
            const double tip = end - 0.18;
            drawArrow(s.p, c + QPointF(std::cos(end), std::sin(end)) * r,
                c + QPointF(std::cos(tip), std::sin(tip)) * (r + 5), accent);
        } else {
            const LinkPoint* point = s.point(motor.target);
            // A linear motor takes its direction from the target point's slide angle, so without
            // that point neither the arrow nor the label is drawn.
            if (!point)
                continue;
            const double theta = point->slideAngle * M_PI / 180;
            const QPointF u(std::cos(theta), std::sin(theta));
            strokeLine(s.p, point->pos() - u * 18, point->pos() + u * 18, stroke, s.px(2), Qt::RoundCap);
            drawArrow(s.p, point->pos(), point->pos() + u * 18, accent);
        }
        // Sits 10 units above the top of the radius. If the radius is not finite, the label is
        // dropped by drawLinkageLabel, just as arcPath returns an empty arc.
        drawLinkageLabel(s, label, c + QPointF(0, -r - 10), muted);
    }
}

} // namespace kvq::linkage_draw
