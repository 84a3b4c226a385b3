/*
 * Paints one diagram shape in world coordinates and works out how far that painting can reach.
 * drawShape picks the outline by type and puts fill, stroke and inner details down through
 * ShapePaints, with the label last; mechanisms and symbols are composed from other painters and
 * stored primitives. shapeReach repeats the same font sizes, anchors and offsets without painting,
 * and the tiled picture redraws only the tiles it names. A change to a drawn size or position
 * therefore needs the same change there, or stale or cut pixels remain.
 */
#include "model/path_measure.h"
#include "modules/architecture/domain/arch_outlines.h"
#include "modules/architecture/library/symbol_library.h"
#include "modules/architecture/render/arch_paint_scene.h"
#include "modules/linkage/render/linkage_painter.h"
#include "render/row_bands.h"

#include <QPainter>
#include <algorithm>

namespace kvq::arch_draw {

namespace {

// The two paints every shape is drawn with: its fill (skipped when fully transparent black) and
// its stroke with round ends and joins.
struct ShapePaints {
    // Both members are references, so the object must not outlast the painter or the shape;
    // drawShape makes one for the length of its call.
    QPainter& p;
    const ArchShape& shape;

    void fill(const QPainterPath& path) const
    {
        if (shape.fill != 0)
            fillPath(p, path, QColor::fromRgba(shape.fill));
    }
    void stroke(const QPainterPath& path) const
    {
        // A width of 0 still draws: strokeOutline turns it into about one device pixel, so the
        // shape keeps a hairline outline.
        strokeOutline(p, path, QColor::fromRgba(shape.stroke), std::max(shape.strokeWidth, 0.0), Qt::RoundCap,
            Qt::RoundJoin);
    }
    void body(const QPainterPath& path) const
    {
        // The stroke is centred on the path, so a fill laid after it would cover its inner half.
        fill(path);
        stroke(path);
    }
    // A detail line in the stroke colour at an alpha, as wide as a share of the stroke width but no
    // thinner than the floor.
    void detail(const QPainterPath& path, double share, double floor, double alpha,
        Qt::PenCapStyle cap = Qt::FlatCap, Qt::PenJoinStyle join = Qt::MiterJoin) const
    {
        // With a share of 0.7 and a floor of 1, a stroke 2 wide gives a detail of 1.4, and a
        // stroke 1 wide gives 1 instead of 0.7.
        strokeOutline(
            p, path, colorAt(shape.stroke, alpha), std::max(share * shape.strokeWidth, floor), cap, join);
    }
};

// The fixed coordinate comes first, then the two ends; vLine takes its arguments in the same
// order.
QPainterPath hLine(double y, double x0, double x1)
{
    return linePath({ x0, y }, { x1, y });
}

QPainterPath vLine(double x, double y0, double y1)
{
    return linePath({ x, y0 }, { x, y1 });
}

void drawServer(const ShapePaints& k, const QRectF& r)
{
    const double w = r.width();
    const double h = r.height();
    QPainterPath dividers;
    // Three dividers make four equal bays. At a height of 80 they lie 20, 40 and 60 below the top,
    // and the dots below sit mid-bay at 10, 30, 50 and 70.
    for (int i = 1; i <= 3; ++i)
        dividers.addPath(hLine(r.top() + i * h / 4, r.left() + 0.1 * w, r.right() - 0.1 * w));
    k.detail(dividers, 0.7, 1, 0.8);
    QPainterPath dots;
    const double radius = std::min(0.035 * w, 2.4);
    for (int i = 0; i < 4; ++i)
        dots.addPath(circlePath({ r.left() + 0.16 * w, r.top() + (i + 0.5) * h / 4 }, radius));
    fillPath(k.p, dots, colorAt(k.shape.stroke, 0.85));
}

void drawClient(const ShapePaints& k, const QRectF& r)
{
    const double w = r.width();
    const double h = r.height();
    // Only this upper 72% is filled; the stand and foot are bare strokes. labelAnchor places the
    // text at 32% of the height, near the screen's middle at 36%, so the two fractions belong
    // together.
    const QRectF screen(r.left(), r.top(), w, 0.72 * h);
    k.body(roundedRect(screen, std::min(0.12 * screen.height(), 8.0)));
    const double cx = r.center().x();
    k.stroke(vLine(cx, r.top() + 0.72 * h, r.bottom() - 0.1 * h));
    k.stroke(hLine(r.bottom() - 0.08 * h, cx - 0.18 * w, cx + 0.18 * w));
}

void drawMobile(const ShapePaints& k, const QRectF& r)
{
    const double w = r.width();
    const double h = r.height();
    const double cx = r.center().x();
    QPainterPath marks = hLine(r.top() + 0.055 * h, cx - 0.14 * w, cx + 0.14 * w);
    marks.addPath(hLine(r.bottom() - 0.05 * h, cx - 0.12 * w, cx + 0.12 * w));
    k.detail(marks, 0.7, 1, 0.85);
}

void drawFirewall(const ShapePaints& k, const QRectF& r)
{
    const double w = r.width();
    const double course = r.height() / 3;
    QPainterPath bricks = hLine(r.top() + course, r.left(), r.right());
    bricks.addPath(hLine(r.top() + 2 * course, r.left(), r.right()));
    for (int c = 0; c < 3; ++c) {
        const double y0 = r.top() + c * course;
        // The middle course has its joints at the quarters and the outer ones at the half, so no
        // joint runs on into the next course: at a width of 120, 30 and 90 against 60.
        const QList<double> joints = c == 1 ? QList<double> { 0.25, 0.75 } : QList<double> { 0.5 };
        for (const double f : joints)
            bricks.addPath(vLine(r.left() + f * w, y0, y0 + course));
    }
    // Courses and joints go out as one path in one stroke, so the translucent colour is not laid
    // twice where they meet.
    k.detail(bricks, 0.7, 1, 0.85);
}

void drawNetSwitch(const ShapePaints& k, const QRectF& r)
{
    // Port size follows the height, port spacing the width: at 100 by 40 a port is 11.2 by 8 and
    // the next starts 13.5 further on. The row begins at 58% of the height, below the label anchor
    // at 30%.
    const double a = std::min(0.2 * r.height(), 8.0);
    QPainterPath ports;
    for (int i = 0; i < 6; ++i)
        ports.addRoundedRect(
            QRectF(r.left() + (0.1 + 0.135 * i) * r.width(), r.bottom() - 0.42 * r.height(), 1.4 * a, a), 1.5,
            1.5);
    // Six ports side by side give a row up to about thirty runs: two rows at a time.
    inRowBands(
        k.p, ports.boundingRect(), [&] { fillPath(k.p, ports, colorAt(k.shape.stroke, 0.85)); }, 2);
}

void drawQueue(const ShapePaints& k, const QRectF& r)
{
    const double h = r.height();
    const double cy = r.center().y();
    QPainterPath chevrons;
    // The centres spread with the width, but the arms are measured by the height alone, so a
    // longer queue keeps the angle of its chevrons.
    for (int i = 0; i < 3; ++i) {
        const double x = r.left() + (0.3 + 0.18 * i) * r.width();
        chevrons.moveTo(x - 0.105 * h, cy - 0.15 * h);
        chevrons.lineTo(x + 0.105 * h, cy);
        chevrons.lineTo(x - 0.105 * h, cy + 0.15 * h);
    }
    k.detail(chevrons, 0.9, 1.2, 0.9, Qt::RoundCap, Qt::RoundJoin);
}

void drawSymbol(const ShapePaints& k, const QRectF& r)
{
    const LibSymbol* symbol = SymbolCache::byId(k.shape.symbolId);
    // An unknown symbol id gets a placeholder, a solid frame with a dashed one inside. The return
    // only leaves this function, so drawShape still adds the shape's own label.
    if (!symbol) {
        k.stroke(roundedRect(r, 6));
        dashPath(k.p, roundedRect(r.adjusted(4, 4, -4, -4), 6), colorAt(k.shape.stroke, 0.5), 1);
        return;
    }
    const TextStyle text = TextStyle { std::clamp(0.14 * r.height(), 7.0, 18.0), 600 };
    const double lineHeight = textLineHeight(text, k.p.device());
    // Primitives are painted in list order, so a later filled one covers what came before it.
    for (const SymPrim& prim : symbol->prims) {
        if (prim.kind == SymPrimKind::text) {
            // The first two numbers are the text's position within the symbol. Moving down half a
            // line makes that point the top of the line rather than its middle.
            if (prim.pts.size() >= 2 && !prim.label.isEmpty())
                drawTextLine(k.p, prim.label, symPt(r, prim.pts[0], prim.pts[1]) + QPointF(0, lineHeight / 2),
                    QColor::fromRgba(k.shape.stroke), text);
            continue;
        }
        const std::optional<QPainterPath> path = symPrimPath(prim, r);
        if (!path)
            continue;
        // Other kinds are stroked only, even when the shape has a fill.
        if (prim.kind == SymPrimKind::rect || prim.kind == SymPrimKind::circle)
            k.fill(*path);
        k.stroke(*path);
    }
}

void drawMechanism(const ArchScene& s, const ShapePaints& k, const QRectF& r)
{
    const QPainterPath block = roundedRect(r, 7);
    // The block's fill, outline and name in bands of rows; the mechanism's own painter draws
    // whole.
    const QRectF reach = shapeReach(k.shape);
    inRowBands(s.p, reach, [&] { k.fill(block); });
    if (k.shape.mechanism) {
        s.p.save();
        // Intersecting keeps the clip already set, such as that of a tile being redrawn; replacing
        // it would let the mechanism paint outside. The save and restore end this narrower clip
        // before the outline is drawn.
        s.p.setClipPath(roundedRect(r.adjusted(1, 1, -1, -1), 7), Qt::IntersectClip);
        LinkagePainter(k.shape.mechanism, {}, s.t).paintIntoRect(s.p, r.adjusted(3, 3, -3, -3));
        s.p.restore();
    }
    // Outline and name follow the mechanism so that its lines cannot run over them.
    inRowBands(s.p, reach, [&] {
        k.stroke(block);
        if (!k.shape.text.isEmpty())
            drawLabelChip(s.p, k.shape.text, { r.center().x(), r.bottom() - 12 },
                { .style = TextStyle { 11.5, 600 },
                    .maxWidth = std::max(r.width() - 14, 30.0),
                    .padX = 12,
                    .padY = 5,
                    .fill = colorAt(s.t.surface, 0.94),
                    .outline = colorAt(k.shape.stroke, 0.5),
                    .outlineWidth = 0.8,
                    .text = QColor::fromRgba(s.t.textSub) });
    });
}

QPointF labelAnchor(const ArchShape& shape)
{
    const QRectF& r = shape.rect;
    const QPointF c = r.center();
    switch (shape.type) {
    case ArchShapeType::line:
        return c - QPointF(0, 14);
    case ArchShapeType::cloud:
        return c + QPointF(0, 0.12 * r.height());
    case ArchShapeType::cylinder:
        // The shift keeps the text clear of the lid. For 100 by 100 the smaller term is 20, so the
        // text moves down 16.
        return c + QPointF(0, 0.8 * std::min(0.2 * r.height(), 0.32 * r.width()));
    case ArchShapeType::client:
        return { c.x(), r.top() + 0.32 * r.height() };
    case ArchShapeType::netSwitch:
        return { c.x(), r.top() + 0.3 * r.height() };
    default:
        return c;
    }
}

// Every line of the text on its own, cut to the width, the block centred on the anchor.
void drawLabel(QPainter& p, const ArchShape& shape, const QColor& color)
{
    const bool text = shape.type == ArchShapeType::text;
    const TextStyle style
        = TextStyle { text ? std::clamp(0.72 * shape.rect.height(), 10.0, 120.0) : 12.5, 600 };
    const QStringList lines = shape.text.split(QLatin1Char('\n'));
    const double lineHeight = 1.25 * style.size;
    const QPointF anchor = labelAnchor(shape);
    const double maxWidth = std::max(shape.rect.width() - 12, 24.0);
    // The y of the first line's middle. Three lines at size 12.5 are 15.625 apart and land at
    // -15.625, 0 and +15.625 from the anchor; an empty line still takes its height.
    double y = anchor.y() - lineHeight * lines.size() / 2 + lineHeight / 2;
    for (const QString& line : lines) {
        drawTextLine(p, line, { anchor.x(), y }, color, style, TextAlign::center, maxWidth);
        y += lineHeight;
    }
}

} // namespace

QRectF labelChipRect(const QPaintDevice* device, const QString& text, QPointF center, const ChipLook& look)
{
    const QString shown = elideText(text, look.style, device, look.maxWidth);
    // The padding is the total for both sides, so a padX of 10 leaves 5 left and right. The
    // outline's width is not included; a caller that needs the painted area must add it.
    const double width = FontMeasurer(device).width(shown, look.style) + look.padX;
    const double height = textLineHeight(look.style, device) + look.padY;
    return QRectF(center.x() - width / 2, center.y() - height / 2, width, height);
}

void drawLabelChip(QPainter& p, const QString& text, QPointF center, const ChipLook& look)
{
    const QString shown = elideText(text, look.style, p.device(), look.maxWidth);
    // The rectangle is measured from the full text, which is shortened there with the same style,
    // device and limit, so it fits the text shown here.
    const QPainterPath chip = roundedRect(labelChipRect(p.device(), text, center, look), 5);
    fillPath(p, chip, look.fill);
    strokeOutline(p, chip, look.outline, look.outlineWidth);
    drawTextLine(p, shown, center, look.text, look.style, TextAlign::center);
}

void drawShape(const ArchScene& s, const ArchShape& shape)
{
    const ShapePaints k { s.p, shape };
    const QRectF& r = shape.rect;
    switch (shape.type) {
    case ArchShapeType::rect:
    case ArchShapeType::roundRect:
    case ArchShapeType::ellipse:
    case ArchShapeType::circle:
    case ArchShapeType::triangle:
    case ArchShapeType::diamond:
    case ArchShapeType::cloud:
    case ArchShapeType::hexagon:
        k.body(archShapePath(shape));
        break;
    case ArchShapeType::cylinder: {
        const auto [body, lid] = archCylinderPaths(r);
        k.fill(body);
        // The lid is filled over the body a little more opaquely: an alpha of 128 becomes about
        // 0.6, and 255 stays at 1. Both strokes come afterwards so neither fill hides them.
        if (shape.fill != 0)
            fillPath(s.p, lid, colorAt(shape.fill, std::min(qAlpha(shape.fill) / 255.0 + 0.1, 1.0)));
        k.stroke(body);
        k.stroke(lid);
        break;
    }
    case ArchShapeType::text:
        break;
    case ArchShapeType::line: {
        // Missing ends fall back to the rectangle's diagonal. The arrow head goes at b, and
        // arrowHeadAt leaves it out when the ends are less than 1 apart.
        const QPointF a = shape.a.value_or(r.topLeft());
        const QPointF b = shape.b.value_or(r.bottomRight());
        k.stroke(linePath(a, b));
        if (shape.arrow)
            arrowHeadAt(s.p, a, b, QColor::fromRgba(shape.stroke));
        break;
    }
    case ArchShapeType::polyline:
        // Fewer than two points draw no line, but a label is still drawn. The path stays open and
        // is not filled.
        if (shape.pts.size() >= 2) {
            QPainterPath path;
            path.addPolygon(QPolygonF(shape.pts));
            k.stroke(path);
        }
        break;
    case ArchShapeType::curve:
        if (shape.pts.size() >= 2)
            k.stroke(archSplinePath(shape.pts));
        break;
    case ArchShapeType::server:
    case ArchShapeType::mobile:
    case ArchShapeType::firewall:
    case ArchShapeType::netSwitch:
    case ArchShapeType::queue:
        k.body(archShapePath(shape));
        if (shape.type == ArchShapeType::server)
            drawServer(k, r);
        else if (shape.type == ArchShapeType::mobile)
            drawMobile(k, r);
        else if (shape.type == ArchShapeType::firewall)
            drawFirewall(k, r);
        else if (shape.type == ArchShapeType::netSwitch)
            drawNetSwitch(k, r);
        else
            drawQueue(k, r);
        break;
    case ArchShapeType::client:
        drawClient(k, r);
        break;
    case ArchShapeType::mechanism:
        drawMechanism(s, k, r);
        // Returns past the common label below, since the name is already on the chip and would
        // appear twice.
        return;
    case ArchShapeType::symbol:
        drawSymbol(k, r);
        break;
    }
    // A text shape has no outline, so its stroke colour serves as the ink; other labels take the
    // theme's text colour.
    if (!shape.text.isEmpty())
        drawLabel(s.p, shape, QColor::fromRgba(shape.type == ArchShapeType::text ? shape.stroke : s.t.text));
}

// Errs on the large side: a box too big costs some redrawing, one too small leaves old pixels
// behind. There is no device here to measure fonts with, so text is taken at its greatest or an
// estimated width.
QRectF shapeReach(const ArchShape& shape)
{
    const QRectF& r = shape.rect;
    QList<QPointF> corners = shape.pts;
    // A missing end repeats the top-left corner and adds nothing; a default point would stretch
    // the box to the world origin.
    corners << r.topLeft() << r.bottomRight() << shape.a.value_or(r.topLeft())
            << shape.b.value_or(r.topLeft());
    QRectF box = boundingBox(corners).united(shape.bounds().normalized());
    // Text at a point: reaching `left` and `right` of it and `halfHeight` above and below, with a
    // margin of a third of the font size all round (a line's glyphs reach a little beyond its
    // spacing).
    const auto addText = [&](QPointF at, double size, double left, double right, double halfHeight) {
        const double margin = size / 3;
        box = box.united(QRectF(at.x() - left - margin, at.y() - halfHeight - margin,
            left + right + 2 * margin, 2 * (halfHeight + margin)));
    };
    // A spline can swing outside its points but not outside its control points.
    if (shape.type == ArchShapeType::curve && shape.pts.size() > 2)
        box = box.united(archSplinePath(shape.pts).controlPointRect());
    if (shape.type == ArchShapeType::symbol) {
        if (const LibSymbol* symbol = SymbolCache::byId(shape.symbolId)) {
            box = box.united(buildSymbolPath(*symbol, r).controlPointRect());
            // The same font size as in drawSymbol. Text is allowed twice the size per character,
            // so four characters at size 14 reach 112 to the right of their point.
            const double size = std::clamp(0.14 * r.height(), 7.0, 18.0);
            for (const SymPrim& prim : symbol->prims)
                if (prim.kind == SymPrimKind::text && prim.pts.size() >= 2)
                    // Its line lies below the point.
                    addText(symPt(r, prim.pts[0], prim.pts[1]) + QPointF(0, size), size, 0,
                        2 * size * prim.label.size(), size);
        }
    }
    if (shape.type == ArchShapeType::mechanism) {
        // The widest chip drawMechanism can make: its text limit plus padX. A block 160 wide gives
        // 146 + 12 = 158, counted even when there is no name.
        const double width = std::max(r.width() - 14, 30.0) + 12;
        addText({ r.center().x(), r.bottom() - 12 }, 11.5, width / 2, width / 2, 11.5);
    } else if (!shape.text.isEmpty()) {
        const double size
            = shape.type == ArchShapeType::text ? std::clamp(0.72 * r.height(), 10.0, 120.0) : 12.5;
        // The limit drawLabel cuts its lines to. One line of 12.5 in a shape 100 wide reaches 44
        // to each side and about 7.8 up and down, before the margin.
        const double width = std::max(r.width() - 12, 24.0);
        const double lines = shape.text.count(QLatin1Char('\n')) + 1;
        addText(labelAnchor(shape), size, width / 2, width / 2, 1.25 * size * lines / 2);
    }
    // Strokes, and a line's arrow head 11 long.
    const double grow = std::max(shape.strokeWidth, 0.0) + (shape.type == ArchShapeType::line ? 12 : 2);
    // Half a stroke's width lies outside its path, so adding the whole width leaves room for
    // anti-aliasing too. A line shape with a stroke of 2 grows by 14 on each side, other shapes by
    // 4.
    return box.adjusted(-grow, -grow, grow, grow);
}

} // namespace kvq::arch_draw
