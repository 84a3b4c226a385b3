/*
 * Symbols are plain data: a table built once from small helper constructors, each symbol a list of
 * primitives and pins in box units. Lookup by id goes through an index of pointers into that
 * table, so both live as long as the program. Drawing maps each primitive through symPt into a
 * target rectangle and gathers the resulting pieces into one path. The natural bounds are worked
 * out from the raw numbers instead, without a rectangle. What the numbers of a primitive mean
 * depends on its kind, so each reader switches on the kind and checks the count before it indexes.
 */
#include "modules/architecture/library/symbol_library.h"

#include "model/path_measure.h"
#include "text/enum_names.h"

#include <QHash>
#include <algorithm>

namespace kvq {

namespace {

// In the order of the SymPrimKind enumerators, so that a kind's number is the position of its
// name; keep the two in step.
const char* const kPrimKindNames[] = { "line", "polyline", "circle", "arc", "rect", "text" };

SymPrim line(double x1, double y1, double x2, double y2)
{
    // The radius of 0 and the empty label mark fields this kind does not use; toJson leaves both
    // out.
    return { SymPrimKind::line, { x1, y1, x2, y2 }, 0, {} };
}

SymPrim circle(double x, double y, double radius)
{
    return { SymPrimKind::circle, { x, y }, radius, {} };
}

SymPrim rect(double x, double y, double w, double h)
{
    // The last two numbers are a size, not the opposite corner: rect(38, 32, 24, 36) ends at 62,
    // 68.
    return { SymPrimKind::rect, { x, y, w, h }, 0, {} };
}

SymPrim text(double x, double y, const char* label)
{
    return { SymPrimKind::text, { x, y }, 0, QString::fromUtf8(label) };
}

// The usual two pins: one at the top middle and one at the bottom middle.
QList<SymPin> pins(const char* top = "1", const char* bottom = "2")
{
    return { { QString::fromUtf8(top), 50, 0, QStringLiteral("t") },
        { QString::fromUtf8(bottom), 50, 100, QStringLiteral("b") } };
}

LibSymbol symbol(const char* id, const char* name, const char* category, QStringList tags,
    QList<SymPrim> prims, QList<SymPin> symbolPins)
{
    return { QString::fromUtf8(id), QString::fromUtf8(name), QString::fromUtf8(category), std::move(tags),
        std::move(prims), std::move(symbolPins) };
}

QList<LibSymbol> builtIn()
{
    // The leads meet the pins: every drawing starts a line at 50, 0, and all but the one-pin
    // ground end one at 50, 100. Moving a pin means moving its line too. Ids must stay unique,
    // because the index in byId keeps one symbol per id.
    return {
        symbol("qf-brk", "断路器 QF", "开关电器", { "断路器", "空开", "QF", "开关" },
            { line(50, 0, 50, 34), line(50, 34, 66, 56), circle(50, 66, 3.5), line(50, 70, 50, 100),
                text(72, 26, "QF") },
            pins()),
        symbol("fu-fuse", "熔断器 FU", "保护电器", { "熔断器", "保险", "FU" },
            { line(50, 0, 50, 32), rect(38, 32, 24, 36), line(50, 32, 50, 68), line(50, 68, 50, 100),
                text(68, 26, "FU") },
            pins()),
        symbol("km-coil", "接触器线圈 KM", "开关电器", { "接触器", "线圈", "KM" },
            { line(50, 0, 50, 30), rect(32, 30, 36, 40), text(40, 44, "KM"), line(50, 70, 50, 100) },
            pins("A1", "A2")),
        symbol("no-contact", "常开触点", "开关电器", { "常开", "动合", "NO", "触点" },
            { line(50, 0, 50, 40), line(50, 40, 68, 60), line(50, 60, 50, 100) }, pins()),
        symbol("nc-contact", "常闭触点", "开关电器", { "常闭", "动断", "NC", "触点" },
            { line(50, 0, 50, 40), line(50, 40, 50, 60), line(50, 60, 50, 100), line(40, 52, 60, 52) },
            pins()),
        symbol("sb-no", "按钮（常开）SB", "主令电器", { "按钮", "SB", "启动" },
            { line(40, 26, 60, 26), line(50, 26, 50, 40), line(50, 40, 66, 58), line(50, 58, 50, 78),
                line(50, 78, 50, 100), line(50, 0, 50, 26), text(68, 30, "SB") },
            pins()),
        symbol("hl-lamp", "指示灯 HL", "指示器件", { "指示灯", "信号灯", "HL" },
            { line(50, 0, 50, 28), circle(50, 50, 22), line(36, 36, 64, 64), line(64, 36, 36, 64),
                line(50, 72, 50, 100), text(72, 34, "HL") },
            pins()),
        symbol("motor-m", "电机 M", "负载", { "电机", "马达", "M" },
            { line(50, 0, 50, 26), circle(50, 50, 24), text(42, 42, "M"), line(50, 74, 50, 100) }, pins()),
        symbol("fr-thermal", "热继电器 FR", "保护电器", { "热继电器", "过载", "FR" },
            { line(50, 0, 50, 22), rect(40, 22, 20, 20), line(40, 42, 60, 22), line(50, 42, 50, 100),
                text(68, 24, "FR") },
            pins()),
        symbol("terminal", "端子 / 接线点", "连接器件", { "端子", "接线", "连接点" },
            { line(50, 0, 50, 38), rect(40, 38, 20, 24), line(50, 62, 50, 100) }, pins()),
        symbol("pe-ground", "接地 PE", "连接器件", { "接地", "地", "PE" },
            { line(50, 0, 50, 52), line(30, 52, 70, 52), line(38, 62, 62, 62), line(45, 72, 55, 72) },
            { { QStringLiteral("1"), 50, 0, QStringLiteral("t") } }),
        symbol("resistor", "电阻 R", "无源元件", { "电阻", "R" },
            { line(50, 0, 50, 34), rect(38, 34, 24, 32), line(50, 66, 50, 100), text(70, 42, "R") }, pins()),
        symbol("coil-ka", "继电器线圈 KA", "开关电器", { "继电器", "线圈", "KA" },
            { line(50, 0, 50, 30), rect(32, 30, 36, 40), text(40, 44, "KA"), line(50, 70, 50, 100) },
            pins("A1", "A2")),
        symbol("dc-supply", "直流电源 DC", "电源", { "电源", "直流", "DC", "电池" },
            { line(50, 0, 50, 40), line(32, 40, 68, 40), line(42, 50, 58, 50), line(32, 60, 68, 60),
                line(42, 70, 58, 70), line(50, 70, 50, 100) },
            pins("+", "-")),
    };
}

// The square around the centre whose side is the diameter, the radius scaling with the mean of
// the box's sides.
QRectF circleSquare(const SymPrim& prim, const QRectF& box)
{
    // Reads two numbers unchecked, so callers test the size of pts first.
    const QPointF c = symPt(box, prim.pts[0], prim.pts[1]);
    // One radius for both directions keeps a circle round in a stretched box: radius 22 in a box
    // of 200 by 100 gives 0.22 * 300 / 2 = 33. Only the centre follows the stretch.
    const double r = prim.radius / 100 * (box.width() + box.height()) / 2;
    return { c.x() - r, c.y() - r, 2 * r, 2 * r };
}

} // namespace

Json SymPrim::toJson() const
{
    Json o = Json::object();
    o["kind"] = qstringToJson(enumName(kPrimKindNames, kind));
    o["pts"] = jsonArrayOf(pts, [](double v) { return Json(v); });
    if (radius != 0)
        o["r"] = radius;
    if (!label.isEmpty())
        o["label"] = qstringToJson(label);
    return o;
}

Json SymPin::toJson() const
{
    return { { "id", qstringToJson(id) }, { "x", x }, { "y", y }, { "dir", qstringToJson(dir) } };
}

Json LibSymbol::toJson() const
{
    return { { "id", qstringToJson(id) }, { "name", qstringToJson(name) },
        { "category", qstringToJson(category) }, { "tags", jsonArrayOf(tags, qstringToJson) },
        { "prims", jsonArrayOf(prims, &SymPrim::toJson) }, { "pins", jsonArrayOf(pins, &SymPin::toJson) } };
}

const QList<LibSymbol>& SymbolCache::all()
{
    // A function-local static is initialised once, even when several threads call first, and being
    // const it never reallocates. Pointers to its elements therefore stay valid.
    static const QList<LibSymbol> symbols = builtIn();
    return symbols;
}

const LibSymbol* SymbolCache::byId(const QString& id)
{
    static const QHash<QString, const LibSymbol*> index = [] {
        QHash<QString, const LibSymbol*> out;
        // Iterates the shared list by reference; the address of a copy would dangle after the
        // loop.
        for (const LibSymbol& s : all())
            out.insert(s.id, &s);
        return out;
    }();
    return index.value(id, nullptr);
}

QPointF symPt(const QRectF& box, double x, double y)
{
    // Nothing is clamped: coordinates outside 0 to 100 land outside the box. With left 10 and
    // width 200, x = 50 gives 110.
    return { box.left() + x / 100 * box.width(), box.top() + y / 100 * box.height() };
}

std::optional<QPainterPath> symPrimPath(const SymPrim& prim, const QRectF& box)
{
    const QList<double>& p = prim.pts;
    QPainterPath path;
    switch (prim.kind) {
    case SymPrimKind::line:
    case SymPrimKind::polyline:
        // Four numbers are the two points that the shortest line needs.
        if (p.size() < 4)
            return std::nullopt;
        path.moveTo(symPt(box, p[0], p[1]));
        // Steps by whole pairs, so an odd number left at the end is ignored.
        for (qsizetype i = 2; i + 1 < p.size(); i += 2)
            path.lineTo(symPt(box, p[i], p[i + 1]));
        return path;
    case SymPrimKind::circle:
        if (p.size() < 2)
            return std::nullopt;
        path.addEllipse(circleSquare(prim, box));
        return path;
    case SymPrimKind::arc:
        // A sweep of nothing: the arc's start and no drawn length.
        if (p.size() < 2)
            return std::nullopt;
        // Angle 0 is the rightmost point of the circle; the path holds just this move.
        path.arcMoveTo(circleSquare(prim, box), 0);
        return path;
    case SymPrimKind::rect:
        if (p.size() < 4)
            return std::nullopt;
        // The corner goes through symPt, but width and height are only scaled, since a size must
        // not take on the box's offset.
        path.addRect(
            QRectF(symPt(box, p[0], p[1]), QSizeF(p[2] / 100 * box.width(), p[3] / 100 * box.height())));
        return path;
    case SymPrimKind::text:
        return std::nullopt;
    }
    return std::nullopt;
}

QPainterPath buildSymbolPath(const LibSymbol& symbol, const QRectF& box)
{
    QPainterPath path;
    // addPath keeps the pieces apart, whereas connectPath would draw a line from the end of one to
    // the start of the next.
    for (const SymPrim& prim : symbol.prims)
        if (const std::optional<QPainterPath> piece = symPrimPath(prim, box))
            path.addPath(*piece);
    return path;
}

QRectF symbolNaturalBounds(const LibSymbol& symbol)
{
    // Collects corner points rather than rectangles, so that flat lines and single points count as
    // well.
    QList<QPointF> extent;
    for (const SymPrim& prim : symbol.prims) {
        const QList<double>& p = prim.pts;
        switch (prim.kind) {
        case SymPrimKind::line:
        case SymPrimKind::polyline:
            // A lone pair counts here, though symPrimPath needs two pairs to draw.
            for (qsizetype i = 0; i + 1 < p.size(); i += 2)
                extent.append({ p[i], p[i + 1] });
            break;
        case SymPrimKind::circle:
        case SymPrimKind::arc:
            // An arc counts with its full circle.
            if (p.size() >= 2)
                extent << QPointF(p[0] - prim.radius, p[1] - prim.radius)
                       << QPointF(p[0] + prim.radius, p[1] + prim.radius);
            break;
        case SymPrimKind::rect:
            if (p.size() >= 4)
                extent << QPointF(p[0], p[1]) << QPointF(p[0] + p[2], p[1] + p[3]);
            break;
        case SymPrimKind::text:
            // Only the anchor counts, so the written label may reach beyond the bounds.
            if (p.size() >= 2)
                extent.append({ p[0], p[1] });
            break;
        }
    }
    if (extent.isEmpty())
        return { 0, 0, 100, 100 };
    QRectF r = boundingBox(extent);
    // Widens evenly about the centre. The contacts of "no-contact" span x from 50 to 68, 18 wide,
    // so each side moves by 1 to give 49 to 69; the margin below then makes it 47 to 71.
    if (r.width() < 20)
        r.adjust(-(20 - r.width()) / 2, 0, (20 - r.width()) / 2, 0);
    if (r.height() < 20)
        r.adjust(0, -(20 - r.height()) / 2, 0, (20 - r.height()) / 2);
    // Added after the minimum, so no side of a drawn symbol's bounds is under 24.
    return r.adjusted(-2, -2, 2, 2);
}

} // namespace kvq
