/*
 * Draws an architecture document as a standalone SVG text, and supplies archNum, the number format
 * the DXF export shares. buildArchSvg sizes the page and then appends connectors, shapes and ink
 * of the visible layers to one string; later elements cover earlier ones, so that order is also
 * the stacking order. El collects the attributes of one element and Paint adds the fill and stroke
 * that the parts of a shape have in common. shapeOutline picks the drawing by shape type, and
 * shape lays the label over it.
 */
#include "modules/architecture/domain/arch_export.h"

#include "export/xml_text.h"
#include "modules/architecture/domain/arch_connectors.h"
#include "modules/architecture/domain/arch_outlines.h"
#include "modules/architecture/library/symbol_library.h"
#include "text/number_format.h"

#include <QLineF>
#include <cmath>

namespace kvq {

namespace {

// One element on a line of its own: "<name", then ` key="value"` per attribute in order.
class El {
public:
    // Nothing reaches the output until close, text or start is called, so all attributes have to
    // be added before that.
    explicit El(const char* name)
        : _text(QLatin1Char('<') + QLatin1String(name))
    {
    }
    El& a(const char* name, const QString& value)
    {
        _text += xmlAttr(name, value);
        return *this;
    }
    El& a(const char* name, const char* value) { return a(name, QLatin1String(value)); }
    El& n(const char* name, double value) { return a(name, archNum(value)); }
    El& xy(const char* x, const char* y, QPointF p) { return n(x, p.x()).n(y, p.y()); }
    El& rect(const QRectF& r)
    {
        return xy("x", "y", r.topLeft()).n("width", r.width()).n("height", r.height());
    }

    void close(QString& out) const { out += _text + QStringLiteral("/>\n"); }
    // A start tag followed by escaped text and the end tag on the same line.
    void text(QString& out, const QString& content, const char* name) const
    {
        // The caller repeats the element name for the end tag, because the name is kept only as
        // part of the start tag's text. The two must match or the XML is broken.
        out += _text + QLatin1Char('>') + xmlEscape(content) + QStringLiteral("</") + QLatin1String(name)
            + QStringLiteral(">\n");
    }
    // Leaves the element open: the caller has to append the end tag itself, as multilineText and
    // buildArchSvg do.
    QString start() const { return _text + QStringLiteral(">\n"); }

private:
    QString _text;
};

// The top byte of the colour is its alpha, mapped from 0..255 to 0..1: 0x80 gives 128 / 255, about
// 0.502.
double opValue(Argb c)
{
    return double(c >> 24) / 255;
}

QString op(Argb c)
{
    return formatFixed(opValue(c), 3);
}

// The four paint attributes of a shape: fill, its opacity, stroke and stroke width.
struct Paint {
    // The strings are formatted once per shape and reused by each of its elements. Only the fill
    // carries an opacity.
    QString fill, fillOpacity, stroke, strokeWidth;

    explicit Paint(const ArchShape& s)
        : fill(hexRgb(s.fill))
        , fillOpacity(op(s.fill))
        , stroke(hexRgb(s.stroke))
        , strokeWidth(archNum(s.strokeWidth))
    {
    }
    // on sets fill and stroke together. strokeOn sets the stroke alone, for lines and for elements
    // that bring their own fill; using on for those would write the fill attribute twice, which
    // XML does not allow.
    El& on(El& e) const { return strokeOn(e.a("fill", fill).a("fill-opacity", fillOpacity)); }
    El& strokeOn(El& e) const { return e.a("stroke", stroke).a("stroke-width", strokeWidth); }
};

// Point lists use a comma between x and y, path data a blank.
QString pointText(QPointF p, const char* separator)
{
    return archNum(p.x()) + QLatin1String(separator) + archNum(p.y());
}

QString pointsText(const QList<QPointF>& pts)
{
    QStringList parts;
    parts.reserve(pts.size());
    for (const QPointF& p : pts)
        parts.append(pointText(p, ","));
    return parts.join(QLatin1Char(' '));
}

// (0, 0) and (10, 0) give "M 0 0 L 10 0"; an empty list gives an empty string.
QString polyD(const QList<QPointF>& pts)
{
    QString d;
    for (qsizetype i = 0; i < pts.size(); ++i)
        d += (i == 0 ? QStringLiteral("M ") : QStringLiteral(" L ")) + pointText(pts[i], " ");
    return d;
}

// Ink: quadratic segments through the midpoints, the recorded points as control points.
QString smoothD(const QList<QPointF>& pts)
{
    if (pts.isEmpty())
        return {};
    // A single recorded point falls through to "M p L p", a line of no length that the round caps
    // of the ink show as a dot.
    QString d = QStringLiteral("M ") + pointText(pts.first(), " ");
    if (pts.size() == 2)
        return d + QStringLiteral(" L ") + pointText(pts[1], " ");
    // Neighbouring segments meet halfway between their control points and share a tangent there,
    // which keeps the line smooth. (0, 0), (10, 10), (20, 0) give "Q 10 10 15 5" and then a
    // straight end to (20, 0).
    for (qsizetype i = 1; i + 1 < pts.size(); ++i)
        d += QStringLiteral(" Q ") + pointText(pts[i], " ") + QLatin1Char(' ')
            + pointText((pts[i] + pts[i + 1]) / 2, " ");
    return d + QStringLiteral(" L ") + pointText(pts.last(), " ");
}

// Curve shapes: Catmull-Rom through every point, the end points repeated.
QString splineD(const QList<QPointF>& pts)
{
    if (pts.isEmpty())
        return {};
    QString d = QStringLiteral("M ") + pointText(pts.first(), " ");
    const qsizetype n = pts.size();
    if (n == 2)
        return d + QStringLiteral(" L ") + pointText(pts[1], " ");
    // Each stretch from p1 to p2 becomes a cubic whose handles are a sixth of the distance between
    // the neighbours on either side. For (0, 0), (6, 6), (12, 0) the first stretch has the handles
    // (1, 1) and (4, 6), and the second starts with (8, 6), so the curve passes (6, 6) without a
    // kink.
    for (qsizetype i = 0; i + 1 < n; ++i) {
        const QPointF p0 = pts[std::max<qsizetype>(i - 1, 0)], p1 = pts[i], p2 = pts[i + 1];
        const QPointF p3 = pts[std::min(i + 2, n - 1)];
        d += QStringLiteral(" C ") + pointText(p1 + (p2 - p0) / 6, " ") + QLatin1Char(' ')
            + pointText(p2 - (p3 - p1) / 6, " ") + QLatin1Char(' ') + pointText(p2, " ");
    }
    return d;
}

// A filled head of length 11 and half width 5.5 whose tip is `to`.
void arrowHead(QString& out, QPointF from, QPointF to, const QString& colour)
{
    const double len = QLineF(from, to).length();
    if (len < 1)
        return;
    // u runs along the segment and m across it. From (0, 0) to (0, 20) the tip is (0, 20) and the
    // back corners are (-5.5, 9) and (5.5, 9).
    const QPointF u = (to - from) / len, m(-u.y(), u.x());
    El("polygon")
        .a("points", pointsText({ to, to - 11 * u + 5.5 * m, to - 11 * u - 5.5 * m }))
        .a("fill", colour)
        .close(out);
}

void multilineText(QString& out, const QString& text, const QString& colour, QPointF anchor, double size)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    out += El("text")
               .a("text-anchor", "middle")
               .a("dominant-baseline", "central")
               .a("font-family", "Microsoft YaHei UI")
               .n("font-size", size)
               .a("font-weight", "600")
               .a("fill", colour)
               .start();
    // The block is centred on the anchor: two lines of size 12.5 lie 7.8125 above and below it. An
    // empty line still takes up its place.
    const double top = anchor.y() - (lines.size() - 1) * 1.25 * size / 2;
    // Each line sets its own x and y, so it is centred on the anchor whatever the length of the
    // line before it.
    for (qsizetype i = 0; i < lines.size(); ++i)
        El("tspan").xy("x", "y", { anchor.x(), top + i * 1.25 * size }).text(out, lines[i], "tspan");
    out += QStringLiteral("</text>\n");
}

// Draws a rounded body over the whole rectangle and then the details that tell the types apart.
// Both switches treat the queue as their default, so a new type sent here needs a case in each of
// them or it looks like a queue.
void itShape(QString& out, const ArchShape& s, const Paint& paint)
{
    const QRectF& r = s.rect;
    const double x0 = r.left(), y0 = r.top(), x1 = r.right(), y1 = r.bottom(), w = r.width(), h = r.height();
    const double cx = r.center().x(), cy = r.center().y();
    // The corner radius grows with the shape up to a limit: a server of 200 by 150 would get 0.12
    // * 150 = 18 and is held at 12. The queue has no limit, and half its height makes its ends
    // round.
    double radius = 0;
    switch (s.type) {
    case ArchShapeType::server:
        radius = std::min(0.12 * std::min(w, h), 12.0);
        break;
    case ArchShapeType::client:
        radius = std::min(0.08 * h, 10.0);
        break;
    case ArchShapeType::mobile:
        radius = std::min(0.22 * w, 16.0);
        break;
    case ArchShapeType::firewall:
        radius = std::min(0.1 * h, 6.0);
        break;
    case ArchShapeType::netSwitch:
        radius = std::min(0.2 * h, 10.0);
        break;
    default:
        radius = 0.5 * h;
    }
    El body("rect");
    paint.on(body.rect(r).n("rx", radius)).close(out);

    // Details are thinner than the outline but not below 1: a stroke of 2 gives 1.4, a stroke of 1
    // stays 1.
    const QString detailWidth = archNum(std::max(0.7 * s.strokeWidth, 1.0));
    const auto detail = [&](El& e) -> El& {
        return e.a("stroke", paint.stroke).a("stroke-width", detailWidth).a("stroke-linecap", "round");
    };
    const auto line = [&](QPointF a, QPointF b) {
        El e("line");
        detail(e.xy("x1", "y1", a).xy("x2", "y2", b)).close(out);
    };
    const auto hline = [&](double y, double xa, double xb) { line({ xa, y }, { xb, y }); };

    switch (s.type) {
    // Three lines part the body into four rows, and a lamp sits in the middle of each. At a height
    // of 80 the lines are 20, 40 and 60 below the top and the lamps 10, 30, 50 and 70.
    case ArchShapeType::server:
        for (int i = 1; i <= 3; ++i)
            hline(y0 + i * h / 4, x0 + 0.1 * w, x1 - 0.1 * w);
        for (int i = 0; i < 4; ++i)
            El("circle")
                .xy("cx", "cy", { x0 + 0.16 * w, y0 + (i + 0.5) * h / 4 })
                .n("r", std::min(0.035 * w, 2.4))
                .a("fill", paint.stroke)
                .a("fill-opacity", "0.85")
                .close(out);
        break;
    case ArchShapeType::client: {
        // The screen takes the upper 72% and is left unfilled, since the body behind it already
        // carries the see-through fill and a second layer would darken it. A stand and a foot
        // follow below.
        El screen("rect");
        paint
            .strokeOn(screen.xy("x", "y", { x0, y0 })
                          .n("width", w)
                          .n("height", 0.72 * h)
                          .n("rx", std::min(0.12 * 0.72 * h, 8.0))
                          .a("fill", "none"))
            .close(out);
        line({ cx, y0 + 0.72 * h }, { cx, y1 - 0.1 * h });
        hline(y1 - 0.08 * h, cx - 0.18 * w, cx + 0.18 * w);
        break;
    }
    case ArchShapeType::mobile:
        hline(y0 + 0.055 * h, cx - 0.14 * w, cx + 0.14 * w);
        hline(y1 - 0.05 * h, cx - 0.12 * w, cx + 0.12 * w);
        break;
    case ArchShapeType::firewall:
        hline(y0 + h / 3, x0, x1);
        hline(y0 + 2 * h / 3, x0, x1);
        // The joints are staggered like brickwork: one in the middle for the outer rows, two at
        // the quarters for the middle row.
        for (int i = 0; i < 3; ++i) {
            const double ya = y0 + i * h / 3, yb = y0 + (i + 1) * h / 3;
            if (i == 1) {
                line({ x0 + 0.25 * w, ya }, { x0 + 0.25 * w, yb });
                line({ x0 + 0.75 * w, ya }, { x0 + 0.75 * w, yb });
            } else {
                line({ x0 + 0.5 * w, ya }, { x0 + 0.5 * w, yb });
            }
        }
        break;
    case ArchShapeType::netSwitch: {
        // The ports are sized by the height alone, while their left edges spread over the width,
        // from 0.1 to 0.775 of it.
        const double d = std::min(0.2 * h, 8.0);
        for (int i = 0; i < 6; ++i)
            El("rect")
                .xy("x", "y", { x0 + (0.1 + 0.135 * i) * w, y1 - 0.42 * h })
                .n("width", 1.4 * d)
                .n("height", d)
                .a("rx", "1.5")
                .a("fill", paint.stroke)
                .a("fill-opacity", "0.85")
                .close(out);
        break;
    }
    default: // queue: three chevrons
        for (int i = 0; i < 3; ++i) {
            // The chevrons point right. Their size comes from the height, so stretching the shape
            // moves them apart without changing their angle.
            const double x = x0 + (0.3 + 0.18 * i) * w, e = 0.15 * h, k = 0.105 * h;
            El chevron("path");
            detail(chevron.a("d", polyD({ { x - k, cy - e }, { x + k, cy }, { x - k, cy + e } }))
                       .a("fill", "none"))
                .close(out);
        }
    }
}

void symbolShape(QString& out, const ArchShape& s, const Paint& paint)
{
    const QRectF& r = s.rect;
    // An unknown symbol is still shown, as a dashed empty frame in the shape's own stroke, so that
    // its place in the drawing remains visible.
    const LibSymbol* symbol = s.symbolId.isEmpty() ? nullptr : SymbolCache::byId(s.symbolId);
    if (!symbol) {
        El placeholder("rect");
        paint.strokeOn(placeholder.rect(r).a("rx", "6").a("fill", "none"))
            .a("stroke-dasharray", "4 3")
            .close(out);
        return;
    }
    // Radii are scaled by the mean of both sides over 100, which keeps circles round in a
    // stretched rectangle: at 200 by 100 the factor is 1.5 and a radius of 10 becomes 15.
    const double k = (r.width() + r.height()) / 200;
    for (const SymPrim& prim : symbol->prims) {
        const QList<double>& v = prim.pts;
        // Counts numbers, not points: two points for lines and polylines, position and size for a
        // rectangle, one point otherwise. A primitive with fewer is skipped, which guards the
        // reads of v[0] to v[3] below.
        const qsizetype need = prim.kind == SymPrimKind::line || prim.kind == SymPrimKind::polyline
                || prim.kind == SymPrimKind::rect
            ? 4
            : 2;
        if (v.size() < need)
            continue;
        const QPointF p0 = symPt(r, v[0], v[1]);
        switch (prim.kind) {
        case SymPrimKind::line: {
            El e("line");
            paint.strokeOn(e.xy("x1", "y1", p0).xy("x2", "y2", symPt(r, v[2], v[3])))
                .a("stroke-linecap", "round")
                .close(out);
            break;
        }
        case SymPrimKind::polyline: {
            QList<QPointF> pts;
            // A leftover odd number at the end has no partner and is ignored.
            for (qsizetype j = 0; j + 1 < v.size(); j += 2)
                pts.append(symPt(r, v[j], v[j + 1]));
            El e("polyline");
            paint.strokeOn(e.a("points", pointsText(pts)).a("fill", "none"))
                .a("stroke-linecap", "round")
                .a("stroke-linejoin", "round")
                .close(out);
            break;
        }
        case SymPrimKind::circle: {
            El e("circle");
            paint.on(e.xy("cx", "cy", p0).n("r", prim.radius * k)).close(out);
            break;
        }
        case SymPrimKind::arc: {
            const double rr = prim.radius * k;
            const QString start = archNum(p0.x() + rr) + QLatin1Char(' ') + archNum(p0.y());
            El e("path");
            paint
                .strokeOn(e.a("d",
                               QStringLiteral("M ") + start + QStringLiteral(" A ") + archNum(rr)
                                   + QLatin1Char(' ') + archNum(rr) + QStringLiteral(" 0 0 1 ") + start)
                              .a("fill", "none"))
                .a("stroke-linecap", "round")
                .close(out);
            break;
        }
        case SymPrimKind::rect: {
            El e("rect");
            // Width and height are percentages of the shape's sides: 50 in a shape 200 wide gives
            // 100.
            paint
                .on(e.xy("x", "y", p0)
                        .n("width", v[2] / 100 * r.width())
                        .n("height", v[3] / 100 * r.height()))
                .close(out);
            break;
        }
        case SymPrimKind::text:
            if (prim.label.isEmpty())
                break;
            // The lettering grows with the shape, 14% of its height, between 7 and 18. No anchor
            // is set, so the text begins at the point instead of being centred on it.
            El("text")
                .xy("x", "y", p0)
                .a("font-family", "Microsoft YaHei UI")
                .n("font-size", qBound(7.0, 0.14 * r.height(), 18.0))
                .a("font-weight", "600")
                .a("fill", paint.stroke)
                .text(out, prim.label, "text");
            break;
        }
    }
}

// The cloud as the canvas draws it: the one silhouette of its four circles and bar, so that the
// see-through fill shows no inner outline and no darker overlaps.
void cloudShape(QString& out, const ArchShape& s, const Paint& paint)
{
    const QPainterPath path = archCloudPath(s.rect);
    QString d;
    // Qt stores a cubic as three elements, the curve element with the first control point and two
    // data elements with the second one and the end. The curve branch therefore reads two ahead
    // and skips them. A further contour first closes the one before it with Z.
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo()) {
            d += (d.isEmpty() ? QStringLiteral("M ") : QStringLiteral(" Z M ")) + pointText(e, " ");
        } else if (e.isLineTo()) {
            d += QStringLiteral(" L ") + pointText(e, " ");
        } else if (e.isCurveTo() && i + 2 < path.elementCount()) {
            d += QStringLiteral(" C ") + pointText(e, " ") + QLatin1Char(' ')
                + pointText(path.elementAt(i + 1), " ") + QLatin1Char(' ')
                + pointText(path.elementAt(i + 2), " ");
            i += 2;
        }
    }
    El e("path");
    // The silhouette's contours are filled as the painter fills the path.
    e.a("d", d + QStringLiteral(" Z"));
    // SVG fills by the nonzero rule when nothing is said, so the attribute is needed just for the
    // odd-even rule.
    if (path.fillRule() == Qt::OddEvenFill)
        e.a("fill-rule", "evenodd");
    paint.on(e).close(out);
}

void cylinderShape(QString& out, const ArchShape& s, const Paint& paint)
{
    const QRectF& r = s.rect;
    const double x0 = r.left(), y0 = r.top(), x1 = r.right(), y1 = r.bottom();
    // The lid's half height follows the flatter of two limits, so that neither a tall nor a narrow
    // cylinder gets an oversized lid: 100 by 200 gives min(40, 32) = 32.
    const double ry = std::min(0.2 * r.height(), 0.32 * r.width()), rx = r.width() / 2;
    const auto num = [](double v) -> QString { return archNum(v) + QLatin1Char(' '); };
    // Runs down the left side, along the lower half of an ellipse to the right side and back up.
    // The sweep flag 0 makes the arc bulge downwards, and Z closes the body at the height of the
    // lid's centre.
    El body("path");
    paint
        .on(body.a("d",
            QStringLiteral("M ") + num(x0) + archNum(y0 + ry) + QStringLiteral(" L ") + num(x0)
                + archNum(y1 - ry) + QStringLiteral(" A ") + num(rx) + archNum(ry) + QStringLiteral(" 0 0 0 ")
                + num(x1) + archNum(y1 - ry) + QStringLiteral(" L ") + num(x1) + archNum(y0 + ry)
                + QStringLiteral(" Z")))
        .close(out);
    // The lid comes after the body so that its full rim lies on top. Its fill is 0.1 more opaque,
    // capped at 1: 0.5 becomes 0.6 and 0.95 becomes 1.
    El lid("ellipse");
    paint
        .strokeOn(lid.xy("cx", "cy", { r.center().x(), y0 + ry })
                      .n("rx", rx)
                      .n("ry", ry)
                      .a("fill", paint.fill)
                      .a("fill-opacity", formatFixed(std::min(opValue(s.fill) + 0.1, 1.0), 3)))
        .close(out);
}

// Writes the elements of the shape without its label. A text shape yields nothing here.
void shapeOutline(QString& out, const ArchShape& s)
{
    const Paint paint(s);
    const QRectF& r = s.rect;
    const auto polygon = [&](const QPolygonF& pts) {
        El e("polygon");
        paint.on(e.a("points", pointsText(pts))).close(out);
    };
    switch (s.type) {
    case ArchShapeType::rect: {
        El e("rect");
        paint.on(e.rect(r)).close(out);
        break;
    }
    case ArchShapeType::roundRect: {
        El e("rect");
        // The radius is held to 45% of the shorter side, so a shape of 100 by 40 gets at most 18
        // and keeps a straight piece on each side.
        paint.on(e.rect(r).n("rx", std::min(s.cornerRadius, 0.45 * std::min(r.width(), r.height()))))
            .close(out);
        break;
    }
    case ArchShapeType::ellipse:
    case ArchShapeType::circle: {
        El e("ellipse");
        paint.on(e.xy("cx", "cy", r.center()).n("rx", r.width() / 2).n("ry", r.height() / 2)).close(out);
        break;
    }
    case ArchShapeType::triangle:
        polygon(archTrianglePoints(s));
        break;
    case ArchShapeType::diamond:
        polygon(archDiamondPoints(r));
        break;
    case ArchShapeType::hexagon:
        polygon(archHexagonPoints(r));
        break;
    case ArchShapeType::cylinder:
        cylinderShape(out, s, paint);
        break;
    case ArchShapeType::cloud:
        cloudShape(out, s, paint);
        break;
    case ArchShapeType::text:
        break;
    case ArchShapeType::line: {
        // An end point that is not set falls back to a corner of the rectangle, which makes the
        // line its diagonal from top left to bottom right.
        const QPointF a = s.a.value_or(r.topLeft()), b = s.b.value_or(r.bottomRight());
        El e("line");
        paint.strokeOn(e.xy("x1", "y1", a).xy("x2", "y2", b)).a("stroke-linecap", "round").close(out);
        if (s.arrow)
            arrowHead(out, a, b, paint.stroke);
        break;
    }
    case ArchShapeType::polyline:
    case ArchShapeType::curve:
        // With fewer than two points there is nothing to join, so no element is written.
        if (s.pts.size() >= 2) {
            El e(s.type == ArchShapeType::curve ? "path" : "polyline");
            if (s.type == ArchShapeType::curve)
                e.a("d", splineD(s.pts));
            else
                e.a("points", pointsText(s.pts));
            paint.strokeOn(e.a("fill", "none"))
                .a("stroke-linecap", "round")
                .a("stroke-linejoin", "round")
                .close(out);
        }
        break;
    case ArchShapeType::server:
    case ArchShapeType::client:
    case ArchShapeType::mobile:
    case ArchShapeType::firewall:
    case ArchShapeType::netSwitch:
    case ArchShapeType::queue:
        itShape(out, s, paint);
        break;
    case ArchShapeType::mechanism: {
        El e("rect");
        paint.on(e.rect(r).a("rx", "7")).close(out);
        break;
    }
    case ArchShapeType::symbol:
        symbolShape(out, s, paint);
        break;
    }
}

// Moves the label off the details drawn by shapeOutline. In a switch 100 high the ports begin at
// 58 and the label sits at 30; in a cylinder of 100 by 200 it moves down by 0.8 * 32 = 25.6 to
// clear the lid.
QPointF textAnchor(const ArchShape& s)
{
    const QRectF& r = s.rect;
    const double cx = r.center().x(), cy = r.center().y(), h = r.height();
    switch (s.type) {
    case ArchShapeType::cloud:
        return { cx, cy + 0.12 * h };
    case ArchShapeType::cylinder:
        return { cx, cy + 0.8 * std::min(0.2 * h, 0.32 * r.width()) };
    case ArchShapeType::client:
        return { cx, r.top() + 0.32 * h };
    case ArchShapeType::netSwitch:
        return { cx, r.top() + 0.3 * h };
    case ArchShapeType::mechanism:
        return { cx, r.bottom() - 12 };
    default:
        return r.center();
    }
}

void shape(QString& out, const ArchShape& s)
{
    shapeOutline(out, s);
    if (s.text.isEmpty())
        return;
    // A text shape takes the stroke colour and a size that follows its height, 36 for a height of
    // 50. Other labels have a fixed dark colour and the size 12.5.
    const bool text = s.type == ArchShapeType::text;
    multilineText(out, s.text, text ? hexRgb(s.stroke) : hexRgb(0x1b2740), textAnchor(s),
        text ? qBound(10.0, 0.72 * s.rect.height(), 120.0) : 12.5);
}

// Draws the line, its head and then the label on a white plate. The plate has to come after the
// line to cover it, and before the text so as not to cover that.
void connector(QString& out, const ArchConnector& c, const ArchConnGeometry& g)
{
    const QString colour = hexRgb(c.color);
    El path("path");
    path.a("d", polyD(g.points))
        .a("fill", "none")
        .a("stroke", colour)
        .a("stroke-width", "1.6")
        .a("stroke-linecap", "round")
        .a("stroke-linejoin", "round");
    if (c.dashed)
        path.a("stroke-dasharray", "8 6");
    path.close(out);
    const qsizetype n = g.points.size();
    // The head needs the last two points for its direction and is left out when they are almost
    // the same.
    if (n >= 2 && QLineF(g.points[n - 2], g.points[n - 1]).length() > 1)
        arrowHead(out, g.points[n - 2], g.points[n - 1], colour);
    if (c.label.isEmpty())
        return;
    // The plate's width is estimated from the number of UTF-16 units, without measuring a font:
    // three letters give 3 * 10.5 + 10 = 41.5.
    const double w = std::max(20.0, 10.5 * double(c.label.size()) + 10), h = 18;
    El("rect")
        .rect(QRectF(g.labelPoint.x() - w / 2, g.labelPoint.y() - h / 2, w, h))
        .a("rx", "5")
        .a("fill", "#ffffff")
        .a("stroke", "#c9d6e5")
        .a("stroke-width", "1")
        .close(out);
    El("text")
        .xy("x", "y", g.labelPoint)
        .a("text-anchor", "middle")
        .a("dominant-baseline", "central")
        .a("font-family", "Microsoft YaHei UI")
        .a("font-size", "10.5")
        .a("fill", hexRgb(0x334155))
        .text(out, c.label, "text");
}

} // namespace

QString archNum(double value)
{
    const double r = std::round(value);
    if (std::abs(value - r) < 0.005)
        return formatFixed(r == 0 ? 0.0 : r, 0);
    return formatFixed(value, 2);
}

QString buildArchSvg(const Tokens&, const ArchDocPtr& docPtr)
{
    const ArchDocPtr doc = docPtr ? docPtr : ArchDoc::empty();
    const QRectF content = doc->contentBounds().adjusted(-40, -40, 40, 40);
    // A small drawing gets a page of at least 200 by 160, growing to the right and downwards
    // because the top left corner stays. Content of 50 by 30 is 130 by 110 with its margins and
    // ends up at that minimum.
    const QRectF page(
        content.topLeft(), QSizeF(std::max(content.width(), 200.0), std::max(content.height(), 160.0)));

    QString out;
    out.reserve(256 + 400 * (doc->shapes.size() + doc->connectors.size()));
    out += QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    // The viewBox keeps the document's own coordinates, so elements are written without any shift
    // even when the content starts at negative positions. The width and height are rounded to
    // whole numbers.
    out += El("svg")
               .a("xmlns", "http://www.w3.org/2000/svg")
               .a("width", formatFixed(page.width(), 0))
               .a("height", formatFixed(page.height(), 0))
               .a("viewBox",
                   archNum(page.left()) + QLatin1Char(' ') + archNum(page.top()) + QLatin1Char(' ')
                       + archNum(page.width()) + QLatin1Char(' ') + archNum(page.height()))
               .start();
    El("rect").rect(page).a("fill", "#ffffff").close(out);

    // One geometry per connector in document order, hidden ones included, so the same index serves
    // both lists.
    const QList<ArchConnGeometry> geometries = archConnectorGeometries(doc);
    for (qsizetype i = 0; i < doc->connectors.size(); ++i)
        if (doc->isLayerVisible(doc->connectors[i].layerId))
            connector(out, doc->connectors[i], geometries[i]);
    for (const ArchShape& s : doc->shapes)
        if (doc->isLayerVisible(s.layerId))
            shape(out, s);
    // Ink comes last and therefore lies over shapes and connectors.
    for (const ArchStroke& s : doc->strokes)
        if (doc->isLayerVisible(s.layerId))
            El("path")
                .a("d", smoothD(s.pts))
                .a("fill", "none")
                .a("stroke", hexRgb(s.color))
                .n("stroke-width", s.width)
                .a("stroke-linecap", "round")
                .a("stroke-linejoin", "round")
                .close(out);
    out += QStringLiteral("</svg>\n");
    return out;
}

} // namespace kvq
