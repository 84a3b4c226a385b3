// The geometry questions of the architecture canvas: hit tests with layers, marquee, eraser,
// resize, connector anchors and connector point snapping. The documents stand at zoom 1.

#include "modules/architecture/ui/arch_canvas.h"
#include "modules/architecture/ui/arch_canvas_fixture.h"

namespace kvq::testing {
namespace {

// Takes the layer before the type, the reverse of archRect, so the call below swaps them.
ArchShape shape(const char* id, QRectF rect, const char* layer = "L0", ArchShapeType type = ArchShapeType::rect)
{
    return archRect(QString::fromLatin1(id), rect, type, QString::fromLatin1(layer));
}

ArchConnector link(const char* id, const char* from, QPointF start, const char* to, QPointF end)
{
    return archLink(QString::fromLatin1(id), QString::fromLatin1(from), start, QString::fromLatin1(to), end);
}

ArchStroke ink(const char* id, QList<QPointF> pts, const char* layer = "L0")
{
    return archInk(QString::fromLatin1(id), std::move(pts), QString::fromLatin1(layer));
}

// Layer L0 shown, H hidden, K locked (shown).
ArchDocPtr layered(QList<ArchShape> shapes, QList<ArchConnector> connectors = {}, QList<ArchStroke> strokes = {})
{
    // The last two flags are visible and locked. H is only hidden and K is only locked, so each
    // layer is ruled out for a single reason.
    ArchLayer hidden { QStringLiteral("H"), QStringLiteral("hidden"), 0xff000000, false, false };
    ArchLayer locked { QStringLiteral("K"), QStringLiteral("locked"), 0xff000000, true, true };
    return ArchDoc::empty()->copyWith({ .shapes = std::move(shapes),
        .strokes = std::move(strokes),
        .connectors = std::move(connectors),
        .gridSnap = false,
        .layers = QList<ArchLayer> { ArchLayer::defaultLayer(), hidden, locked } });
}

std::optional<QString> hitId(const ArchDocPtr& doc, QPointF w)
{
    const std::optional<ArchHit> hit = archHitTest(doc, w, 0);
    return hit ? std::optional(hit->id) : std::nullopt;
}

TEST(ArchCanvasHitTest, TopmostFirstThenConnectorsThenInkPassingOverHiddenAndLocked)
{
    // A and B overlap at (150, 150); B lies on top. The connector runs between D and E.
    const ArchDocPtr doc = layered({ shape("A", QRectF(0, 0, 200, 200)), shape("B", QRectF(100, 100, 200, 200)),
                                       shape("H1", QRectF(500, 0, 100, 100), "H"),
                                       shape("K1", QRectF(700, 0, 100, 100), "K"),
                                       shape("D", QRectF(0, 600, 100, 100)), shape("E", QRectF(400, 600, 100, 100)) },
        { link("C1", "D", { 100, 650 }, "E", { 400, 650 }) }, { ink("I1", { { 400, 400 }, { 480, 400 } }), ink("I2", { { 900, 0 }, { 980, 0 } }, "K") });
    // Shapes later in the list lie on top: both A and B contain the point, and B, listed second,
    // wins.
    const std::optional<ArchHit> top = archHitTest(doc, { 150, 150 }, 0);
    ASSERT_TRUE(top);
    EXPECT_EQ(top->id, QStringLiteral("B"));
    ASSERT_TRUE(top->shape);
    EXPECT_EQ(top->shape->rect, QRectF(100, 100, 200, 200));

    // Derived from the computed label point, 11 below it, so the test follows the route wherever
    // the layout puts it. A connector hit carries its id but no shape, unlike the hit on B above.
    const QPointF onRoute = archConnectorGeometries(doc).first().labelPoint + QPointF(0, 11);
    const std::optional<ArchHit> route = archHitTest(doc, onRoute, 0);
    ASSERT_TRUE(route);
    EXPECT_EQ(route->id, QStringLiteral("C1"));
    EXPECT_FALSE(route->shape);

    EXPECT_EQ(hitId(doc, { 440, 402 }), QStringLiteral("I1"));
    EXPECT_EQ(hitId(doc, { 550, 50 }), std::nullopt); // hidden
    EXPECT_EQ(hitId(doc, { 750, 50 }), std::nullopt); // locked
    EXPECT_EQ(hitId(doc, { 940, 0 }), std::nullopt); // ink on a locked layer
    EXPECT_EQ(hitId(doc, { 1100, 800 }), std::nullopt);

    // Connector ends attach to locked shapes, never to hidden ones.
    EXPECT_EQ(archShapeAt(*doc, { 750, 50 })->id, QStringLiteral("K1"));
    EXPECT_FALSE(archShapeAt(*doc, { 550, 50 }));
    EXPECT_EQ(archShapeAt(*doc, { 203, 50 })->id, QStringLiteral("A")); // within the pad of 6
}

TEST(ArchCanvasHitTest, MarqueeOverlapsStrictlyInDocumentKindOrder)
{
    // The connector turns twice between A and B, so its route box holds empty space.
    const ArchDocPtr doc = layered({ shape("A", QRectF(0, 0, 100, 100)), shape("B", QRectF(300, 200, 100, 100)),
                                       shape("H1", QRectF(0, 400, 100, 100), "H"),
                                       shape("K1", QRectF(150, 400, 100, 100), "K") },
        { link("C1", "A", { 100, 50 }, "B", { 300, 250 }) }, { ink("I1", { { 320, 120 }, { 380, 130 } }) });
    struct Row {
        const char* what;
        QRectF rect;
        QStringList ids;
    };
    // The connector's box runs from (100, 50) to (300, 250), so the first row touches both it and
    // A without overlapping either. The backwards row has width and height -2 and must act like
    // the row before it. The route box row lies inside that box but away from the line, and still
    // selects C1: the marquee tests boxes, not outlines.
    const Row rows[] = {
        { "touching an edge is no overlap", QRectF(100, 0, 50, 50), {} },
        { "crossing an edge", QRectF(10, 99, 2, 2), { "A" } },
        { "drawn backwards", QRectF(QPointF(12, 101), QPointF(10, 99)), { "A" } },
        { "the route box, off its line", QRectF(120, 200, 20, 20), { "C1" } },
        { "shapes, then connectors, then ink", QRectF(-10, -10, 500, 300), { "A", "B", "C1", "I1" } },
        { "hidden and locked pass", QRectF(0, 390, 400, 200), {} },
    };
    for (const Row& r : rows)
        EXPECT_EQ(archMarqueeIds(doc, r.rect), r.ids) << r.what;
}

TEST(ArchCanvasHitTest, EraserTakesInkShapesAndConnectorsItTouches)
{
    const ArchDocPtr doc = layered({ shape("A", QRectF(0, 0, 100, 100)), shape("B", QRectF(300, 0, 100, 100)),
                                       shape("K1", QRectF(0, 300, 100, 100), "K") },
        { link("C1", "A", { 100, 50 }, "B", { 300, 50 }) }, { ink("I1", { { 50, 50 }, { 60, 60 } }), ink("I2", { { 50, 350 }, { 60, 360 } }, "K") });
    // I1 passes through (55, 55), which is also inside A, so one touch takes both. Ink is listed
    // first here, while the marquee lists it last.
    EXPECT_EQ(archEraseIds(doc, { 55, 55 }), (QStringList { "I1", "A" }));
    EXPECT_EQ(archEraseIds(doc, { 50, 105 }), QStringList { "A" }); // within 6 of the edge
    EXPECT_EQ(archEraseIds(doc, { 55, 355 }), QStringList {}); // locked
    const QList<QPointF> route = archConnectorGeometries(doc).first().points;
    // The two middle points bound the middle segment: indexes 1 and 2 of four points, or 0 and 1
    // of two. Its midpoint is on the route however many corners there are.
    const QPointF middle = (route[route.size() / 2 - 1] + route[route.size() / 2]) / 2;
    // A connector is taken 13 below its line but not 15 below, a wider reach than the 6 around a
    // shape's edge.
    EXPECT_EQ(archEraseIds(doc, middle + QPointF(0, 13)), QStringList { "C1" });
    EXPECT_EQ(archEraseIds(doc, middle + QPointF(0, 15)), QStringList {});
}

TEST(ArchCanvasResize, HandlesKeepTheLeastSizeAndCirclesSquare)
{
    const ArchDocPtr plain = layered({});
    const ArchDocPtr grid = plain->copyWith({ .gridSnap = true, .gridSize = 20.0 });
    struct Row {
        const char* what;
        const ArchDocPtr& doc;
        ArchShape shape;
        // The numbers run clockwise from the top-left corner: 0 is that corner, 1 the top centre,
        // 3 the right edge, 4 the bottom-right corner and 7 the left edge.
        int handle;
        QPointF w;
        QRectF expected;
    };
    const ArchShape wide = shape("A", QRectF(0, 0, 100, 60));
    // The least side is 24. Dragging the left edge of 0..100 to 90 leaves 10; as 90 is past the
    // centre at 50, the left edge stays at 90 and the right one moves to 114. Dragging 0..30 to 10
    // leaves 20; as 10 is short of the centre at 15, the right edge holds and the left one backs
    // up to 6. The circle takes the new width 140 as its side and keeps its centre (50, 50), so
    // its right edge ends at 120, not under the pointer at 140.
    const Row rows[] = {
        { "left edge past the old centre", plain, wide, 7, { 90, 30 }, QRectF(90, 0, 24, 60) },
        { "left edge short of the old centre", plain, shape("A", QRectF(0, 0, 30, 60)), 7, { 10, 30 },
            QRectF(6, 0, 24, 60) },
        { "bottom-right corner", plain, wide, 4, { 150, 90 }, QRectF(0, 0, 150, 90) },
        { "top centre moves only the top", plain, wide, 1, { 500, -40 }, QRectF(0, -40, 100, 100) },
        { "top-left on the grid", grid, wide, 0, { -17, -23 }, QRectF(-20, -20, 120, 80) },
        { "a circle grows evenly about its centre", plain,
            shape("O", QRectF(0, 0, 100, 100), "L0", ArchShapeType::circle), 3, { 140, 50 },
            QRectF(-20, -20, 140, 140) },
    };
    for (const Row& r : rows)
        EXPECT_EQ(archResizeFrom(*r.doc, r.shape, r.handle, r.w), r.expected) << r.what;
}

TEST(ArchCanvasConnectors, AnchorsAndSnappedPoints)
{
    const ArchShape box = shape("A", QRectF(0, 0, 100, 60));
    // On the border or just outside: the nearest border point.
    EXPECT_EQ(archConnectorAnchor(box, { 101, 20 }, { 500, 500 }), QPointF(100, 20));
    // A point slightly inside the outline also goes to the nearest border point; the far end at
    // (500, 500) plays no part.
    EXPECT_EQ(archConnectorAnchor(box, { 40, 1 }, { 500, 500 }), QPointF(40, 0));
    // Deep inside: where the ray from the centre towards the other end leaves the outline.
    EXPECT_EQ(archConnectorAnchor(box, { 30, 30 }, { 500, 30 }), QPointF(100, 30));
    // The ray starts at the centre (50, 30), not at the given point (51, 31), so it goes straight
    // up and leaves at x = 50.
    EXPECT_EQ(archConnectorAnchor(box, { 51, 31 }, { 50, -400 }), QPointF(50, 0));

    const ArchDocPtr doc
        = layered({ box, shape("B", QRectF(400, 0, 100, 60)) }, { link("C1", "A", { 100, 30 }, "B", { 400, 30 }) });
    // This connector is not in the document, so its waypoint can only become a guide through the
    // argument itself.
    ArchConnector loose;
    loose.id = QStringLiteral("C9");
    loose.mids = { { 700, 700 } };
    // The guide at 594.5 is 4.5 from x = 590, inside the reach of 6.0001. Nothing is that close to
    // y = 777, so y keeps its value and has no guide. Each axis is decided alone.
    const ArchConnSnap page = archSnapConnCoord(doc, loose, { 590, 777 }, 6.0001);
    EXPECT_EQ(page.guideX, 594.5);
    EXPECT_EQ(page.point, QPointF(594.5, 777));
    EXPECT_FALSE(page.guideY);
    const ArchConnSnap edge = archSnapConnCoord(doc, loose, { 397, 703 }, 6.0001);
    EXPECT_EQ(edge.guideX, 400); // the left edge of B
    EXPECT_EQ(edge.guideY, 700); // its own waypoint
    EXPECT_EQ(edge.point, QPointF(400, 700));
    // One axis only, the other left alone even by the grid.
    const ArchDocPtr grid = doc->copyWith({ .gridSnap = true });
    // The final true limits snapping to x. No guide is within reach of 251, so x falls back to the
    // grid and becomes 260, while 777 stays as it is although the grid is on.
    const ArchConnSnap onlyX = archSnapConnCoord(grid, loose, { 251, 777 }, 6.0001, true);
    EXPECT_EQ(onlyX.point, QPointF(260, 777));
    EXPECT_FALSE(onlyX.guideY);
}

} // namespace
} // namespace kvq::testing
