/*
 * Checks the shared table of built-in symbols and the functions that turn a symbol into paths,
 * bounds and JSON. Symbols are fetched from SymbolCache by id, or built by hand where the table
 * has no example of a case. Coordinates are hundredths of a box, so each expected number is a
 * primitive's number times the box side over 100.
 */
#include "modules/architecture/library/symbol_library.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace kvq;

namespace {

// Takes the four edges, where QRectF's own four numbers are left, top, width and height: ltrb(28,
// -2, 72, 74) is 44 wide and 76 high.
QRectF ltrb(double left, double top, double right, double bottom)
{
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

} // namespace

TEST(SymbolLibrary, TheBuiltInTable)
{
    const QList<LibSymbol>& all = SymbolCache::all();
    QStringList ids;
    for (const LibSymbol& s : all) {
        ids.append(s.id);
        for (const SymPin& pin : s.pins)
            EXPECT_EQ(pin.x, 50) << s.id.toStdString();
        // The table uses neither kind, so both are tried below on primitives made by hand.
        for (const SymPrim& prim : s.prims)
            EXPECT_TRUE(prim.kind != SymPrimKind::polyline && prim.kind != SymPrimKind::arc);
    }
    // The lists are compared in order, so moving a symbol within the table fails here too.
    EXPECT_EQ(ids,
        (QStringList { "qf-brk", "fu-fuse", "km-coil", "no-contact", "nc-contact", "sb-no", "hl-lamp",
            "motor-m", "fr-thermal", "terminal", "pe-ground", "resistor", "coil-ka", "dc-supply" }));
    // Same address on a second call: the table is not rebuilt, and byId points into it.
    EXPECT_EQ(&SymbolCache::all(), &all);

    const LibSymbol* breaker = SymbolCache::byId(QStringLiteral("qf-brk"));
    ASSERT_TRUE(breaker);
    EXPECT_EQ(breaker, &all.first());
    EXPECT_EQ(breaker->name, "断路器 QF");
    EXPECT_EQ(breaker->category, "开关电器");
    EXPECT_EQ(breaker->tags, (QStringList { "断路器", "空开", "QF", "开关" }));
    EXPECT_EQ(breaker->prims[2], (SymPrim { SymPrimKind::circle, { 50, 66 }, 3.5 }));
    EXPECT_EQ(breaker->prims[4].label, "QF");
    EXPECT_FALSE(SymbolCache::byId(QString()));
    // "QF" is a tag and a label of the breaker, but only ids are looked up.
    EXPECT_FALSE(SymbolCache::byId(QStringLiteral("QF")));
    const LibSymbol* ground = SymbolCache::byId(QStringLiteral("pe-ground"));
    ASSERT_TRUE(ground);
    EXPECT_EQ(ground->pins.size(), 1);
    EXPECT_EQ(SymbolCache::byId(QStringLiteral("dc-supply"))->pins.last().id, "-");
}

TEST(SymbolLibrary, GeometryInABox)
{
    // 100 + 25 % of 200 is 150, and 200 + 50 % of 200 is 300.
    EXPECT_EQ(symPt(ltrb(100, 200, 300, 400), 25, 50), QPointF(150, 300));

    const LibSymbol* motor = SymbolCache::byId(QStringLiteral("motor-m"));
    // The radius scales by the mean of the two sides, (100 + 200) / 2 = 150, so the circle stays
    // round in an oblong box.
    const std::optional<QPainterPath> circle = symPrimPath(motor->prims[1], QRectF(0, 0, 100, 200));
    ASSERT_TRUE(circle);
    EXPECT_NEAR(circle->boundingRect().width(), 72, 1e-9); // 24/100 x 150 x 2
    EXPECT_NEAR(circle->boundingRect().center().y(), 100, 1e-9);

    const QRectF box(0, 0, 200, 100);
    const std::optional<QPainterPath> rect = symPrimPath({ SymPrimKind::rect, { 10, 20, 30, 40 } }, box);
    ASSERT_TRUE(rect);
    EXPECT_EQ(rect->boundingRect(), QRectF(20, 20, 60, 40));
    const std::optional<QPainterPath> poly
        = symPrimPath({ SymPrimKind::polyline, { 0, 0, 50, 0, 50, 50, 7 } }, box);
    ASSERT_TRUE(poly);
    EXPECT_EQ(poly->elementCount(), 3); // the odd number is ignored
    const std::optional<QPainterPath> arc = symPrimPath({ SymPrimKind::arc, { 50, 50 }, 10 }, box);
    ASSERT_TRUE(arc);
    // An arc given no angles still yields a path, only one of no length.
    EXPECT_EQ(arc->length(), 0);
    for (const SymPrim& none :
        { SymPrim { SymPrimKind::text, { 1, 2 }, 0, "QF" }, SymPrim { SymPrimKind::line, { 1, 2, 3 } },
            SymPrim { SymPrimKind::circle, { 1 }, 5 }, SymPrim { SymPrimKind::rect, { 1, 2, 3 } } })
        EXPECT_FALSE(symPrimPath(none, box)) << static_cast<int>(none.kind);

    // Each drawn primitive is its own contour; the label is not drawn.
    const LibSymbol* breaker = SymbolCache::byId(QStringLiteral("qf-brk"));
    EXPECT_EQ(buildSymbolPath(*breaker, QRectF(0, 0, 100, 100)).toSubpathPolygons().size(), 4);
}

TEST(SymbolLibrary, NaturalBounds)
{
    struct Row {
        const char* id;
        QRectF bounds;
    };
    // Each bound is the drawn extent plus 2 on each side: the ground's lines span 30 to 70 and 0
    // to 72, which gives 28 to 72 and -2 to 74.
    const Row rows[] = {
        { "qf-brk", ltrb(44.5, -2, 74, 102) },
        { "no-contact", ltrb(47, -2, 71, 102) }, // 18 wide: widened to 20 about its centre
        { "pe-ground", ltrb(28, -2, 72, 74) },
        { "motor-m", ltrb(24, -2, 76, 102) },
    };
    for (const Row& r : rows)
        EXPECT_EQ(symbolNaturalBounds(*SymbolCache::byId(QString::fromLatin1(r.id))), r.bounds) << r.id;
    const LibSymbol empty;
    EXPECT_EQ(symbolNaturalBounds(empty), QRectF(0, 0, 100, 100));
    EXPECT_TRUE(buildSymbolPath(empty, QRectF(0, 0, 100, 100)).isEmpty());
    // A lone short flat line grows to 20 each way about its centre.
    const LibSymbol dash { "d", "d", "c", {}, { { SymPrimKind::line, { 40, 50, 50, 50 } } }, {} };
    // 40 to 50 widens to 35 to 55 and the height 0 to 40 to 60; the margin of 2 comes after.
    EXPECT_EQ(symbolNaturalBounds(dash), ltrb(33, 38, 57, 62));
}

TEST(SymbolLibrary, JsonForm)
{
    const LibSymbol* ground = SymbolCache::byId(QStringLiteral("pe-ground"));
    const Json j = ground->toJson();
    // The text is compared whole, so key order and the ".0" count; a line's unset radius and label
    // are left out.
    EXPECT_EQ(j.dump(),
        R"({"id":"pe-ground","name":"接地 PE","category":"连接器件","tags":["接地","地","PE"],)"
        R"("prims":[{"kind":"line","pts":[50.0,0.0,50.0,52.0]},{"kind":"line","pts":[30.0,52.0,70.0,52.0]},)"
        R"({"kind":"line","pts":[38.0,62.0,62.0,62.0]},{"kind":"line","pts":[45.0,72.0,55.0,72.0]}],)"
        R"("pins":[{"id":"1","x":50.0,"y":0.0,"dir":"t"}]})");
    EXPECT_EQ((SymPrim { SymPrimKind::circle, { 1, 2 }, 3.5, "M" }).toJson().dump(),
        R"({"kind":"circle","pts":[1.0,2.0],"r":3.5,"label":"M"})");
}
