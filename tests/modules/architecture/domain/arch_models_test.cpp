/*
 * Checks the architecture document model: fresh ids, colour text, layer fallback, content bounds,
 * hit tests, removal and replacement, copies, translation and snapping. The small builders set a
 * few fields and leave the rest at the type's defaults, and linked joins them into one document
 * for the removal and lookup tests. Most tests walk a table whose rows state an input, often an
 * edge case, with its expected result. Editing calls return a new document or element, so some
 * tests also look at the source afterwards to see that it kept its values.
 */
#include "modules/architecture/domain/arch_models.h"

#include <gtest/gtest.h>

using namespace kvq;

TEST(ArchModels, NewIdTakesTheSmallestFreeNumber)
{
    const QString p = QStringLiteral("P");
    EXPECT_EQ(archNewId(p, {}), QStringLiteral("P1"));
    // The lowest gap is filled, not the number after the highest: 1, 2 and 4 are taken, so 3 comes
    // back.
    EXPECT_EQ(archNewId(p, { "P1", "P2", "P4" }), QStringLiteral("P3"));
    // Ids compare exactly: S1 has another prefix, P01 another spelling and p1 another case, so P1
    // is still free.
    EXPECT_EQ(archNewId(p, { "S1", "P01", "p1" }), QStringLiteral("P1"));
    // The order of the taken ids does not matter; with no gap the next number follows.
    EXPECT_EQ(archNewId(QStringLiteral("S"), { "S2", "S1", "S3" }), QStringLiteral("S4"));
}

TEST(ArchModels, ColourText)
{
    // Alpha comes first and leading zeros are kept. Dropping one would leave seven digits or
    // fewer, and archHexColor reads those differently.
    EXPECT_EQ(archColorHex(0x0a0b0c0d), QStringLiteral("#0a0b0c0d"));
    EXPECT_EQ(archColorHex(0xffff0000), QStringLiteral("#ffff0000"));
    // No successful parse in the table yields this value, so a row that expects fb proves the
    // fallback was taken.
    const Argb fb = 0x12345678;
    // Three or six digits are read as a number and made opaque: "#fff" is 0x000fff with alpha ff,
    // not the CSS short form of white. With seven digits or more, alpha is whatever the number
    // holds. Outer blanks are trimmed, an inner blank makes the text invalid, and a JSON number is
    // refused even when its value would be a colour.
    const std::pair<Json, Argb> rows[] = {
        { "#80112233", 0x80112233 },
        { "112233", 0xff112233 },
        { "#fff", 0xff000fff },
        { " #FF4CC9F0 ", 0xff4cc9f0 },
        { "#1112233", 0x01112233 }, // seven digits: a small alpha
        { "1ff112233", 0xff112233 }, // the low 32 bits
        { 0xff112233, fb },
        { "xyz", fb },
        { "", fb },
        { "#", fb },
        { "12 34", fb },
        { nullptr, fb },
    };
    for (const auto& [value, expected] : rows)
        EXPECT_EQ(archHexColor(value, fb), expected) << value.dump();
    // Without a fallback argument, a value that is not a string gives 0xff4cc9f0.
    EXPECT_EQ(archHexColor(Json(true)), 0xff4cc9f0u);
    // Writing and reading back must lose nothing. Zero is the telling case: its eight digits keep
    // alpha at 0 instead of being made opaque.
    for (Argb c : { 0x00000000u, 0x01020304u, 0xffffffffu })
        EXPECT_EQ(archHexColor(archColorHex(c).toStdString()), c);
}

namespace {

// The empty default layer id matters: such an element counts as visible and unlocked whatever
// layers the document has.
ArchShape box(const char* id, QRectF rect, const char* layer = "")
{
    ArchShape s;
    s.id = QString::fromLatin1(id);
    s.rect = rect;
    s.layerId = QString::fromLatin1(layer);
    return s;
}

ArchShape ofType(ArchShapeType type, QRectF rect)
{
    ArchShape s = box("S", rect);
    s.type = type;
    return s;
}

// An end passed as nullopt is loose, attached to no element; the end points themselves stay at
// their defaults.
ArchConnector connector(const char* id, std::optional<QString> from, std::optional<QString> to)
{
    ArchConnector c;
    c.id = QString::fromLatin1(id);
    c.fromId = std::move(from);
    c.toId = std::move(to);
    return c;
}

ArchStroke ink(const char* id, QList<QPointF> pts, const char* layer = "")
{
    ArchStroke s;
    s.id = QString::fromLatin1(id);
    s.pts = std::move(pts);
    s.layerId = QString::fromLatin1(layer);
    return s;
}

ArchLayer layer(const char* id, bool visible, bool locked)
{
    // The two flags sit side by side in the aggregate, visible before locked, so swapping them
    // would still compile.
    return { QString::fromLatin1(id), QStringLiteral("图层"), 0xff4cc9f0, visible, locked };
}

// Two shapes, a connector between them, one from S1 to a loose end, one loose, and ink.
ArchDoc linked()
{
    ArchDoc d;
    d.shapes = { box("S1", { 0, 0, 10, 10 }), box("S2", { 50, 0, 10, 10 }) };
    d.strokes = { ink("K1", { { 1, 1 } }) };
    // C1 and C2 both touch S1, C2 through its target with a loose start. C3 starts at the stroke
    // K1, which lets RemoveIds tell strokes from shapes.
    d.connectors = { connector("C1", "S1", "S2"), connector("C2", std::nullopt, "S1"),
        connector("C3", "K1", std::nullopt) };
    return d;
}

} // namespace

TEST(ArchDoc, EmptyDocumentHasTheDefaultLayerAndNothingElse)
{
    const ArchDoc& d = *ArchDoc::empty();
    EXPECT_TRUE(d.isEmpty());
    EXPECT_EQ(d.layers, QList<ArchLayer> { ArchLayer::defaultLayer() });
    EXPECT_EQ(d.layers.first().name, "默认图层");
    EXPECT_EQ(d.activeLayer(), "L0");
    EXPECT_EQ(d.zoom, 1);
    EXPECT_TRUE(d.gridSnap);
    EXPECT_EQ(d.gridSize, 20);
    // A changed view and grid keep it empty; one sketch point does not.
    EXPECT_TRUE(d.copyWith({ .zoom = 3, .panX = 5, .gridSnap = false })->isEmpty());
    ArchDoc withSketch = d;
    withSketch.sketch.points = { { "p", 1, 1, false } };
    EXPECT_FALSE(withSketch.isEmpty());
    // An empty list is still a given value and replaces the shapes; the sketch is not mentioned,
    // so it carries over.
    EXPECT_EQ(withSketch.copyWith({ .shapes = QList<ArchShape> {} })->sketch, withSketch.sketch);
}

TEST(ArchDoc, LayerFallbacks)
{
    // Each row sets layers and active on a document, then asks about one layer id. The last four
    // fields are the expected answers.
    struct Row {
        const char* what;
        QList<ArchLayer> layers;
        QString active;
        QString asked;
        QString layerId; // of layerById(asked)
        QString activeLayer;
        bool visible;
        bool locked;
    };
    // The two layers differ in both flags, so the flags alone show which layer a lookup reached.
    const ArchLayer hidden = layer("LY1", false, true);
    const ArchLayer shown = layer("LY2", true, false);
    const Row rows[] = {
        { "no layers", {}, "LY1", "LY1", "L0", "L0", true, false },
        { "named layer", { shown, hidden }, "LY1", "LY1", "LY1", "LY1", false, true },
        { "unknown id takes the first layer", { hidden, shown }, "LY9", "LY9", "LY1", "LY1", false, true },
        { "empty active id", { shown, hidden }, "", "LY2", "LY2", "LY2", true, false },
        { "empty element id is always shown", { hidden }, "LY1", "", "LY1", "LY1", true, false },
    };
    // An unknown id takes on the flags of the first layer, here hidden and locked. An empty id
    // also resolves to the first layer in layerById, yet isLayerVisible and isLayerLocked answer
    // true and false for it without using that layer's flags.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ArchDoc d;
        d.layers = r.layers;
        d.activeLayerId = r.active;
        EXPECT_EQ(d.layerById(r.asked).id, r.layerId);
        EXPECT_EQ(d.activeLayer(), r.activeLayer);
        EXPECT_EQ(d.isLayerVisible(r.asked), r.visible);
        EXPECT_EQ(d.isLayerLocked(r.asked), r.locked);
    }
}

TEST(ArchDoc, ContentBounds)
{
    ArchDoc hiddenFirst;
    // The hidden layer comes first on purpose: an element with an unknown layer id falls back to
    // it and is hidden too.
    hiddenFirst.layers = { layer("LY1", false, false), layer("LY2", true, true) };
    // The rectangle is a decoy. Bounds come from the ends: x 40 to 100 and y 50 to 80, grown by 6,
    // give 34, 44 to 106, 86.
    ArchShape line = ofType(ArchShapeType::line, { 0, 0, 1, 1 });
    line.a = QPointF(100, 50);
    line.b = QPointF(40, 80);
    ArchShape poly = ofType(ArchShapeType::polyline, { 0, 0, 1, 1 });
    poly.pts = { { 5, 5 }, { 15, -5 } };
    ArchConnector wire = connector("C", std::nullopt, std::nullopt);
    wire.from = QPointF(10, 10);
    wire.to = QPointF(50, 30);
    // This bend lies far outside the expected bounds, which shows that a connector counts by its
    // two ends and not by its bends.
    wire.mids = { { 500, 500 } };
    ArchDoc sketchOnly;
    sketchOnly.sketch.points = { { "p", 2000, -10, false } };
    struct Row {
        const char* what;
        ArchDoc doc;
        QRectF bounds;
    };
    // The document is taken by value, so hiddenFirst and sketchOnly can be reused. Their layers
    // and sketch survive, while the three element lists are replaced.
    const auto with = [](ArchDoc d, QList<ArchShape> shapes, QList<ArchStroke> strokes = {},
                          QList<ArchConnector> connectors = {}) {
        d.shapes = shapes;
        d.strokes = strokes;
        d.connectors = connectors;
        return d;
    };
    // The page rectangle is the answer when nothing visible is left to measure. In the stroke row
    // K2 has no points and contributes an empty rectangle at the origin, so the result runs from
    // 0, 0 to K1's point at 30, 40. QRectF::united would skip such empty rectangles, so the
    // corners have to be combined by minimum and maximum.
    const Row rows[] = {
        { "empty: the page", ArchDoc {}, QRectF(0, 0, 1189, 841) },
        { "only a connector", with({}, {}, {}, { wire }), QRectF(10, 10, 40, 20) },
        { "a line grows by 6", with({}, { line }), QRectF(QPointF(34, 44), QPointF(106, 86)) },
        { "points grow by 6", with({}, { poly }), QRectF(QPointF(-1, -11), QPointF(21, 11)) },
        { "a one-point stroke and a pointless one",
            with({}, {}, { ink("K1", { { 30, 40 } }), ink("K2", {}) }), QRectF(0, 0, 30, 40) },
        { "hidden layers count nowhere",
            with(hiddenFirst, { box("S1", { 0, 0, 5, 5 }, "LY1"), box("S2", { 0, 0, 5, 5 }, "LY9") },
                { ink("K1", { { 3, 3 } }, "LY1") }),
            QRectF(0, 0, 1189, 841) },
        { "locked layers count",
            with(hiddenFirst, { box("S1", { 7, 7, 5, 5 }, "LY2"), box("S2", { 100, 100, 5, 5 }, "LY1") }),
            QRectF(7, 7, 5, 5) },
        { "the sketch reaches far", with(sketchOnly, { box("S1", { 0, 0, 10, 10 }) }),
            QRectF(QPointF(0, -10), QPointF(2000, 10)) },
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.doc.contentBounds(), r.bounds) << r.what;
}

TEST(ArchDoc, HitTests)
{
    ArchShape line = ofType(ArchShapeType::line, {});
    line.a = QPointF(0, 0);
    line.b = QPointF(100, 0);
    ArchShape thick = line;
    thick.strokeWidth = 6;
    // No ends are set. Even a point on the rectangle's diagonal misses, although archShapePath
    // draws such a line from corner to corner.
    ArchShape endless = ofType(ArchShapeType::line, { 0, 0, 100, 100 });
    ArchShape poly = ofType(ArchShapeType::polyline, {});
    poly.pts = { { 0, 0 }, { 0, 100 } };
    // A curve needs more than one point to be hit, unlike an ink stroke, where a single point is
    // enough.
    ArchShape onePoint = ofType(ArchShapeType::curve, {});
    onePoint.pts = { { 0, 0 } };
    const ArchShape rect = box("S", { 0, 0, 100, 60 });
    // Centred on the origin with half axes 50 and 30, so a probe on an axis divides easily: 54 /
    // 50 and 32.4 / 30 are both 1.08, the last ratio that hits.
    const ArchShape circle = ofType(ArchShapeType::circle, { -50, -30, 100, 60 });
    struct Row {
        const char* what;
        ArchShape shape;
        QPointF p;
        double pad;
        bool hit;
    };
    // For the rectangle the pad widens each side and the far edges stay exclusive: with pad 2, x
    // runs from -2 up to but not including 102. The ellipse ignores the pad: 54.5 misses with pad
    // 2, while 32.4 on the short axis hits with pad 0.
    const Row rows[] = {
        { "rect inside the pad", rect, { 101, 61 }, 2, true },
        { "rect right edge excluded", rect, { 102, 30 }, 2, false },
        { "rect top-left included", rect, { -2, -2 }, 2, true },
        { "rect no pad", rect, { 100, 30 }, 0, false },
        { "line within 10", line, { 50, 10 }, 2, true },
        { "line beyond 10", line, { 50, 10.01 }, 2, false },
        { "thick line within 12", thick, { 50, 12 }, 2, true },
        { "line past its end", line, { 108, 0 }, 2, true },
        { "line without ends", endless, { 50, 50 }, 2, false },
        { "polyline", poly, { -9, 50 }, 1, true },
        { "one point", onePoint, { 0, 0 }, 2, false },
        { "circle as ellipse at 1.08", circle, { 54, 0 }, 2, true },
        { "circle as ellipse at 1.09", circle, { 54.5, 0 }, 2, false },
        { "circle on the short axis", circle, { 0, 32.4 }, 0, true },
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.shape.hitTest(r.p, r.pad), r.hit) << r.what;

    // A one-point stroke is hit within 8 of its point whatever the pad: 8.1 away misses even with
    // a pad of 100.
    const ArchStroke one = ink("K", { { 10, 10 } });
    EXPECT_TRUE(one.hitTest({ 18, 10 }, 0));
    EXPECT_FALSE(one.hitTest({ 18.1, 10 }, 100));
    const ArchStroke two = ink("K", { { 0, 0 }, { 100, 0 } }); // width 2.2: tolerance 6.2
    EXPECT_TRUE(two.hitTest({ 50, 6.2 }));
    EXPECT_FALSE(two.hitTest({ 50, 6.3 }));
    EXPECT_TRUE(two.hitTest({ 50, 6 }, 0)); // at least 6
    EXPECT_FALSE(ink("K", {}).hitTest({ 0, 0 }));
}

TEST(ArchDoc, DistanceToAShortSegmentIsToItsFirstEnd)
{
    EXPECT_DOUBLE_EQ(archDistToSegment({ 5, 3 }, { 0, 0 }, { 10, 0 }), 3);
    // The projection is clamped to the segment, so the nearest point is the end at 10, 0 and the
    // offsets 3 and 4 give 5.
    EXPECT_DOUBLE_EQ(archDistToSegment({ 13, 4 }, { 0, 0 }, { 10, 0 }), 5);
    // A length of 0.01 still counts as a point, so the distance runs to the first end. At 0.011
    // the normal projection applies and gives 3. The cut-off keeps the projection from dividing by
    // a length near zero.
    EXPECT_DOUBLE_EQ(archDistToSegment({ 0.01, 3 }, { 0, 0 }, { 0.01, 0 }), std::hypot(0.01, 3));
    EXPECT_DOUBLE_EQ(archDistToSegment({ 0.011, 3 }, { 0, 0 }, { 0.011, 0 }), 3);
}

TEST(ArchDoc, RemoveIds)
{
    struct Row {
        QSet<QString> ids;
        QStringList left;
    };
    // Removing a shape also removes the connectors attached to it at either end: S1 takes C1 and
    // C2 along, S2 takes C1. An unknown id removes nothing.
    const Row rows[] = {
        { { "S1" }, { "S2", "K1", "C3" } },
        { { "C1" }, { "S1", "S2", "K1", "C2", "C3" } },
        { { "nobody" }, { "S1", "S2", "K1", "C1", "C2", "C3" } },
        // K1 names a stroke, not a shape: the connector that starts there stays.
        { { "K1" }, { "S1", "S2", "C1", "C2", "C3" } },
        { { "S2", "C2" }, { "S1", "K1", "C3" } },
    };
    const ArchDoc doc = linked();
    for (const Row& r : rows) {
        const ArchDocPtr next = doc.removeIds(r.ids);
        // allIds lists shapes, then strokes, then connectors, and the comparison depends on that
        // order.
        EXPECT_EQ(next->allIds(), r.left) << r.ids.values().join(',').toStdString();
        EXPECT_EQ(next->layers, doc.layers);
    }
}

TEST(ArchDoc, ReplaceShapeAndLookups)
{
    ArchDoc d = linked();
    // A duplicate id separates the two behaviours: replaceShape changes both matches, while
    // shapeById returns the first.
    d.shapes.append(box("S1", { 1, 1, 1, 1 }));
    const ArchShape wide = box("S1", { 0, 0, 300, 300 });
    const ArchDocPtr replaced = d.replaceShape(wide);
    EXPECT_EQ(replaced->shapes[0], wide);
    EXPECT_EQ(replaced->shapes[2], wide);
    EXPECT_EQ(replaced->shapes.size(), 3);
    // An id that matches no shape is appended at the end of the shapes.
    const ArchDocPtr added = d.replaceShape(box("S9", {}));
    EXPECT_EQ(added->shapes.last().id, "S9");
    EXPECT_EQ(added->allIds(), (QStringList { "S1", "S2", "S1", "S9", "K1", "C1", "C2", "C3" }));

    // The old rectangle also shows that replaceShape left d itself alone.
    EXPECT_EQ(d.shapeById("S1")->rect, QRectF(0, 0, 10, 10));
    EXPECT_EQ(d.shapeById(std::nullopt), nullptr);
    // Lookups stay within their own kind: C1 exists, but as a connector.
    EXPECT_EQ(d.shapeById("C1"), nullptr);
    EXPECT_EQ(d.strokeById("K1")->id, "K1");
    EXPECT_EQ(d.connectorById("C2")->toId, "S1");
    EXPECT_EQ(d.connectorById(""), nullptr);
}

TEST(ArchDoc, CopiesKeepWhatTheyAreNotGiven)
{
    ArchShape s = ofType(ArchShapeType::line, { 0, 0, 5, 5 });
    s.a = QPointF(1, 1);
    s.cornerRadius = 3;
    // Changing the type does not clear fields of the former type, so the curve still carries the
    // line's end a.
    const ArchShape c = s.copyWith({ .type = ArchShapeType::curve, .text = QStringLiteral("x") });
    EXPECT_EQ(c.a, s.a);
    EXPECT_EQ(c.cornerRadius, 3);
    EXPECT_EQ(c.type, ArchShapeType::curve);
    EXPECT_EQ(c.text, "x");

    const ArchConnector wire = connector("C", "S1", "S2");
    EXPECT_EQ(wire.copyWith({ .label = QStringLiteral("a") }).fromId, "S1");
    // The field is an optional inside an optional. Leaving it out keeps the end, as above; giving
    // it an empty inner value detaches the end.
    const ArchConnector detached = wire.copyWith({ .fromId = std::optional<QString> {} });
    EXPECT_FALSE(detached.fromId);
    EXPECT_EQ(detached.toId, "S2");

    const ArchLayer l = layer("LY1", true, false).copyWith({ .locked = true });
    EXPECT_EQ(l.id, "LY1");
    EXPECT_TRUE(l.locked && l.visible);
    EXPECT_EQ(ink("K", { { 1, 1 } }).copyWith(QStringLiteral("LY2")).layerId, "LY2");
}

TEST(ArchDoc, TranslatedAndBounds)
{
    ArchShape poly = ofType(ArchShapeType::polyline, { 0, 0, 10, 10 });
    poly.pts = { { 0, 0 }, { 10, 10 } };
    poly.a = QPointF(3, 3); // only a line moves its ends
    const ArchShape movedPoly = poly.translated({ 5, -5 });
    EXPECT_EQ(movedPoly.pts, (QList<QPointF> { { 5, -5 }, { 15, 5 } }));
    EXPECT_EQ(movedPoly.rect, QRectF(5, -5, 10, 10));
    EXPECT_EQ(movedPoly.a, QPointF(3, 3));

    ArchShape line = ofType(ArchShapeType::line, { 0, 0, 10, 10 });
    line.a = QPointF(0, 0);
    line.b = QPointF(10, 10);
    // The opposite of the polyline: a line moves its ends and rectangle, and its points stay where
    // they are.
    line.pts = { { 1, 1 } };
    const ArchShape movedLine = line.translated({ 1, 2 });
    EXPECT_EQ(movedLine.a, QPointF(1, 2));
    EXPECT_EQ(movedLine.b, QPointF(11, 12));
    EXPECT_EQ(movedLine.rect, QRectF(1, 2, 10, 10));
    EXPECT_EQ(movedLine.pts, line.pts);
    EXPECT_EQ(line.bounds(), QRectF(-6, -6, 22, 22));

    // A negative width comes back as it is; bounds does not normalise the rectangle.
    const ArchShape plain = box("S", { 3, 4, -5, 6 });
    EXPECT_EQ(plain.bounds(), plain.rect);
    EXPECT_EQ(ink("K", {}).bounds(), QRectF());
}

TEST(ArchSnap, GridPoint)
{
    struct Row {
        bool snap;
        double size;
        QPointF p;
        QPointF snapped;
    };
    // Halves round away from zero: 30 / 20 is 1.5 and goes to 40, -10 / 20 is -0.5 and goes to
    // -20. A grid size of 1 leaves the point alone, where rounding would have moved 29.5.
    const Row rows[] = {
        { true, 20, { 30, -30 }, { 40, -40 } },
        { true, 20, { 29, 9 }, { 20, 0 } },
        { true, 20, { -10, 10 }, { -20, 20 } },
        { true, 1, { 29.5, 9.5 }, { 29.5, 9.5 } },
        { false, 20, { 29, 9 }, { 29, 9 } },
    };
    for (const Row& r : rows) {
        ArchDoc d;
        d.gridSnap = r.snap;
        d.gridSize = r.size;
        EXPECT_EQ(archSnapPoint(d, r.p), r.snapped) << r.p.x() << "," << r.p.y();
    }
}

TEST(ArchSnap, MoveAlignsToOtherShapesThenTheGrid)
{
    ArchDoc d;
    // The moving shape M and two others; shape bounds are their rectangles.
    d.shapes = { box("M", { 3, 7, 50, 50 }), box("A", { 100, 300, 40, 40 }), box("B", { 209, 500, 40, 40 }) };
    // raw is the pointer's offset and moved is the rectangle tested for alignment. They are passed
    // separately, so some rows use a rectangle unrelated to M's own.
    struct Row {
        const char* what;
        bool grid;
        QStringList moving;
        QPointF raw;
        QRectF moved;
        double threshold;
        QPointF delta;
        std::optional<double> guideX;
        std::optional<double> guideY;
    };
    // Each axis is decided alone, and alignment goes before the grid. In the first row the left
    // edge 103 meets A's 100, so x becomes 100 - 3 = 97; y finds no target, so M's top 7 snaps to
    // 0 and the delta is -7. The grid works from the first moving id, so an unknown one leaves the
    // raw offset.
    const Row rows[] = {
        { "left edge 3 off, y to the grid", true, { "M" }, { 100, 0 }, { 103, 7, 50, 50 }, 6, { 97, -7 }, 100,
            std::nullopt },
        { "no grid: y stays raw", false, { "M" }, { 100, 0 }, { 103, 7, 50, 50 }, 6, { 97, 0 }, 100,
            std::nullopt },
        { "exactly at the threshold", false, { "M" }, { 0, 0 }, { 54, 0, 40, 10 }, 6, { 6, 0 }, 100,
            std::nullopt },
        { "just beyond", false, { "M" }, { 0, 0 }, { 53.9, 0, 40, 10 }, 6, { 0, 0 }, std::nullopt,
            std::nullopt },
        // The moved left edge is 4 from A's right and the moved right edge 4 from B's left: the
        // shape met first wins the tie.
        { "equal distances: A's right before B's left", false, { "M" }, { 0, 0 }, { 144, 0, 61, 10 }, 6,
            { -4, 0 }, 140, std::nullopt },
        { "both axes", false, { "M" }, { 0, 0 }, { 98, 338, 10, 10 }, 6, { 2, 2 }, 100, 340 },
        { "unknown first id: no grid fallback", true, { "X", "M" }, { 11, 13 }, { 400, 400, 1, 1 }, 6,
            { 11, 13 }, std::nullopt, std::nullopt },
        { "moving shapes are not targets", true, { "M", "A" }, { 0, 0 }, { 98, 298, 1, 1 }, 6, { -3, -7 },
            std::nullopt, std::nullopt },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const ArchSnapResult s = archSnapMoveDelta(d, r.grid, r.moving, r.raw, r.moved, r.threshold);
        EXPECT_NEAR(s.delta.x(), r.delta.x(), 1e-9);
        EXPECT_NEAR(s.delta.y(), r.delta.y(), 1e-9);
        // Guides are compared exactly because they are the target's own edge coordinates, not
        // sums.
        EXPECT_EQ(s.guideX, r.guideX);
        EXPECT_EQ(s.guideY, r.guideY);
    }
}

TEST(ArchSnap, ConstrainedMoves)
{
    struct Row {
        bool ortho;
        bool polar;
        QPointF delta;
        double step;
        QPointF result;
    };
    const double r15 = std::hypot(10, 3);
    // Ortho wins when both flags are set, and equal offsets keep x. Polar keeps the length and
    // rounds the angle: 10, -30 lies at about -71.6 degrees, which a step of 45 turns into -90. A
    // step of 0 acts as 1 degree, so 0.57 degrees becomes 1.
    const Row rows[] = {
        { true, true, { 10, -10 }, 15, { 10, 0 } },
        { true, false, { 3, -10 }, 15, { 0, -10 } },
        { false, true, { 10, 3 }, 15, { r15 * std::cos(M_PI / 12), r15 * std::sin(M_PI / 12) } },
        { false, true, { 10, -30 }, 45, { 0, -std::hypot(10, 30) } },
        { false, true, { 1, 1 }, 45, { 1, 1 } },
        { false, true, { 10, 0.1 }, 0,
            { std::hypot(10, 0.1) * std::cos(M_PI / 180), std::hypot(10, 0.1) * std::sin(M_PI / 180) } },
        { false, false, { 7, 8 }, 15, { 7, 8 } },
    };
    for (const Row& r : rows) {
        const QPointF c = archConstrainDelta(r.ortho, r.polar, r.delta, r.step);
        EXPECT_NEAR(c.x(), r.result.x(), 1e-9) << r.delta.x() << "," << r.delta.y();
        EXPECT_NEAR(c.y(), r.result.y(), 1e-9) << r.delta.x() << "," << r.delta.y();
    }
    // Written-out decimals check the 15 degree row without repeating its formula.
    const QPointF polar = archConstrainDelta(false, true, { 10, 3 }, 15);
    EXPECT_NEAR(polar.x(), 10.085, 5e-4);
    EXPECT_NEAR(polar.y(), 2.702, 5e-4);
}
