/*
 * Checks how a connector's stored ends and waypoints become a drawn polyline, with documents built
 * in memory. An end is either loose, at its stored point, or attached to a shape by id, in which
 * case the geometry picks a side and a point on it. archConnectorGeometry works out one connector
 * from scratch, and archConnectorGeometries gives a shared list for the whole document, so the
 * first serves as the reference for the second. The later tests cover detours around obstacles,
 * reuse of the shared list, degenerate input and a crowded page.
 */
#include "modules/architecture/domain/arch_connectors.h"

#include <gtest/gtest.h>

using namespace kvq;

namespace {

ArchShape shape(const QString& id, QRectF rect, ArchShapeType type = ArchShapeType::rect)
{
    ArchShape s;
    s.id = id;
    s.rect = rect;
    s.type = type;
    return s;
}

// An empty id makes that end loose. For an attached end the point is only an anchor that may steer
// the choice of side, and {} puts it at (0, 0).
ArchConnector connector(const QString& id, std::optional<QString> fromId, QPointF from,
    std::optional<QString> toId, QPointF to, QList<QPointF> mids = {})
{
    ArchConnector c;
    c.id = id;
    c.fromId = std::move(fromId);
    c.from = from;
    c.toId = std::move(toId);
    c.to = to;
    c.mids = std::move(mids);
    return c;
}

ArchDocPtr docOf(QList<ArchShape> shapes, QList<ArchConnector> connectors)
{
    auto doc = std::make_shared<ArchDoc>();
    doc->shapes = std::move(shapes);
    doc->connectors = std::move(connectors);
    return doc;
}

// Goes through the single-connector function, so results compared with the shared list are
// computed independently of it.
QList<QPointF> pointsOf(const ArchDocPtr& doc, int index)
{
    return archConnectorGeometry(*doc, doc->connectors[index]).points;
}

const QString none;

} // namespace

TEST(ArchConnectors, LooseEndsAndWaypoints)
{
    struct Row {
        const char* what;
        ArchConnector c;
        QList<QPointF> points;
        QPointF label;
    };
    // The label sits in the middle of a segment, not halfway along the path. In the first row the
    // path is 140 long and its halfway point would be (70, 0), but the label is at (50, 0), the
    // middle of the 100-long segment.
    const Row rows[] = {
        { "one corner on the longer axis first", connector("C1", {}, { 0, 0 }, {}, { 100, 40 }),
            { { 0, 0 }, { 100, 0 }, { 100, 40 } }, { 50, 0 } },
        { "a short step after the corner keeps the end", connector("C1", {}, { 0, 0 }, {}, { 100, 5 }),
            { { 0, 0 }, { 100, 0 }, { 100, 5 } }, { 50, 0 } },
        { "small offsets of a waypoint fold into one segment",
            connector("C1", {}, { 0, 0 }, {}, { 100, 4 }, { { 50, 4 } }), { { 0, 0 }, { 100, 0 } },
            { 50, 0 } },
        { "an end naming a deleted shape is loose", connector("C1", "S9", { 0, 0 }, {}, { 0, 80 }),
            { { 0, 0 }, { 0, 80 } }, { 0, 40 } },
        { "coinciding loose ends", connector("C1", {}, { 5, 5 }, {}, { 5, 5 }), { { 5, 5 } }, { 5, 5 } },
    };
    // The document has no shapes, so the id "S9" finds nothing and that end falls back to its
    // stored point.
    const ArchDocPtr doc = docOf({}, {});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const ArchConnGeometry g = archConnectorGeometry(*doc, row.c);
        EXPECT_EQ(g.points, row.points);
        EXPECT_EQ(g.labelPoint, row.label);
        // The end is compared with the drawn path, not with the stored point: the folded row is
        // stored as ending at (100, 4) but is drawn to (100, 0).
        EXPECT_EQ(g.end(), row.points.last());
    }
}

TEST(ArchConnectors, AttachedEndsWithWaypointsOrOneLooseEnd)
{
    const QList<ArchShape> shapes { shape("S1", QRectF(0, 0, 100, 60)),
        shape("S2", QRectF(300, 200, 100, 60)) };
    struct Row {
        const char* what;
        ArchConnector c;
        QList<QPointF> points;
    };
    // An attached end leaves at right angles to its side. S2's left side is at x = 300 and the
    // stub is 14 long, so the loose start in the last row turns at x = 286. In the third row the
    // loose end is straight below the centre of S1, so the path leaves the bottom at (50, 60) and
    // needs no corner.
    const Row rows[] = {
        { "waypoints bypass the router and run through the 14-unit stubs",
            connector("C1", "S1", { 50, 30 }, "S2", { 350, 230 }, { { 200, 100 } }),
            { { 100, 30 }, { 200, 30 }, { 200, 230 }, { 300, 230 } } },
        { "a horizontal normal turns at the loose end's x", connector("C1", "S1", { 50, 30 }, {}, { 300, 0 }),
            { { 100, 30 }, { 300, 30 }, { 300, 0 } } },
        { "no corner when the loose end lies in line", connector("C1", "S1", { 50, 30 }, {}, { 50, 300 }),
            { { 50, 60 }, { 50, 300 } } },
        { "a loose start turns at the attached end's stub",
            connector("C1", {}, { 0, 400 }, "S2", { 350, 230 }),
            { { 0, 400 }, { 286, 400 }, { 286, 230 }, { 300, 230 } } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(pointsOf(docOf(shapes, { row.c }), 0), row.points);
    }
}

TEST(ArchConnectors, SlotsOnASide)
{
    // Two connectors leave the right side towards shapes above and below: spread in slots, the
    // one whose other end is higher first.
    const auto twoOnRight = [](double height) {
        return docOf({ shape("S1", QRectF(0, 0, 100, height)), shape("S2", QRectF(400, 300, 40, 40)),
                         shape("S3", QRectF(400, -300, 40, 40)) },
            { connector("C1", "S1", { 50, height / 2 }, "S2", {}),
                connector("C2", "S1", { 50, height / 2 }, "S3", {}) });
    };
    const ArchDocPtr tall = twoOnRight(60);
    // C2 leads up to S3 and so takes the upper slot although it is listed second. The slots lie
    // evenly about the middle of the side: 30 - 9.6 and 30 + 9.6.
    EXPECT_NEAR(pointsOf(tall, 1).first().y(), 20.4, 1e-9);
    EXPECT_NEAR(pointsOf(tall, 0).first().y(), 39.6, 1e-9);
    EXPECT_EQ(pointsOf(tall, 0).first().x(), 100);
    const ArchDocPtr flat = twoOnRight(30);
    // The spacing does not shrink in step with the height. It is 19.2 on a side of 60 and 12 on a
    // side of 30, where half would be 9.6.
    EXPECT_NEAR(pointsOf(flat, 1).first().y(), 9, 1e-9);
    EXPECT_NEAR(pointsOf(flat, 0).first().y(), 21, 1e-9);

    // A single end keeps its natural point; a stored anchor 4 or more from the centre steers it.
    const ArchDocPtr single
        = docOf({ shape("S1", QRectF(0, 0, 100, 60)), shape("S2", QRectF(300, -300, 40, 40)) },
            { connector("C1", "S1", { 90, 10 }, {}, { 300, 10 }),
                connector("C2", "S1", { 52, 31 }, {}, { 400, -370 }) });
    // C1's anchor (90, 10) is well away from the centre (50, 30), so it sets both the side and the
    // height. C2's anchor is about 2.2 from the centre and is ignored; its loose end lies 350
    // right and 400 up, which sends it to the top. That leaves C1 alone on the right side.
    EXPECT_EQ(pointsOf(single, 0).first(), QPointF(100, 10));
    // Within 4 of the centre at exactly 45 degrees up and right: the right side wins.
    const ArchDocPtr diagonal = docOf(
        { shape("S1", QRectF(0, 0, 100, 60)) }, { connector("C1", "S1", { 52, 31 }, {}, { 150, -70 }) });
    EXPECT_EQ(pointsOf(diagonal, 0).first(), QPointF(100, 30));

    // Ellipses take the middle of the side, however many ends share it.
    const ArchDocPtr ellipse = docOf({ shape("S1", QRectF(0, 0, 100, 60), ArchShapeType::ellipse) },
        { connector("C1", "S1", { 50, 30 }, {}, { 400, -100 }),
            connector("C2", "S1", { 50, 30 }, {}, { 400, 100 }) });
    EXPECT_EQ(pointsOf(ellipse, 0).first(), QPointF(100, 30));
    EXPECT_EQ(pointsOf(ellipse, 1).first(), QPointF(100, 30));

    // Equal keys go by the order texts: "C10#t" before "C2#f" before "C2#t".
    const ArchDocPtr ties = docOf({ shape("S1", QRectF(0, 0, 100, 60)) },
        { connector("C2", "S1", { 100, 1 }, "S1", { 100, 59 }),
            connector("C10", {}, { 400, 30 }, "S1", { 100, 30 }) });
    // All three ends are on the right side of S1 and face height 30: C10 comes from (400, 30), and
    // C2 joins S1 to itself. The texts are compared character by character, so "C10" precedes "C2"
    // although C2 is listed first in the document.
    const ArchConnGeometry c2 = archConnectorGeometry(*ties, ties->connectors[0]);
    const ArchConnGeometry c10 = archConnectorGeometry(*ties, ties->connectors[1]);
    EXPECT_LT(c10.end().y(), c2.start().y());
    EXPECT_LT(c2.start().y(), c2.end().y());
}

TEST(ArchConnectors, RoutedBetweenShapesAroundOthers)
{
    ArchConnector ortho = connector("C1", "S1", { 50, 30 }, "S2", { 350, 30 });
    ArchConnector straight = ortho;
    // Despite its name this copy asks for the orthogonal route. It must give the same points as
    // the connector that leaves the route at its default.
    straight.route = ArchRoute::ortho;
    ArchShape hidden = shape("S4", QRectF(180, 0, 40, 60));
    hidden.layerId = "LH";
    // The document is copied into one the test can change, because its layers and third shape are
    // replaced further down.
    auto doc = std::make_shared<ArchDoc>(
        *docOf({ shape("S1", QRectF(0, 0, 100, 60)), shape("S2", QRectF(300, 0, 100, 60)),
                   shape("S3", QRectF(150, 10, 20, 40)) },
            { ortho }));
    const QList<QPointF> around = archConnectorGeometry(*doc, ortho).points;
    EXPECT_EQ(around, archConnectorGeometry(*doc, straight).points);
    EXPECT_EQ(around.first(), QPointF(100, 30));
    EXPECT_EQ(around.last(), QPointF(300, 30));
    // S3 covers y from 10 to 50 between the two shapes, so the direct line at y = 30 is blocked
    // and the route needs corners.
    EXPECT_GT(around.size(), 2);
    for (qsizetype i = 1; i < around.size(); ++i)
        EXPECT_TRUE(around[i - 1].x() == around[i].x() || around[i - 1].y() == around[i].y());

    // A shape on a hidden layer is no obstacle.
    ArchLayer layer;
    layer.id = "LH";
    layer.visible = false;
    doc->layers.append(layer);
    // The replacement also lies across y = 30, so a straight route can only come from the hidden
    // layer being left out.
    doc->shapes[2] = hidden;
    EXPECT_EQ(archConnectorGeometry(*doc, ortho).points, (QList<QPointF> { { 100, 30 }, { 300, 30 } }));
}

TEST(ArchConnectors, BorderPoints)
{
    const ArchShape r = shape("S1", QRectF(0, 0, 100, 60));
    const ArchShape e = shape("S2", QRectF(0, 0, 100, 60), ArchShapeType::ellipse);
    // archBorderPoint follows the direction from the centre to the given point, while
    // archNearestBorderPoint looks for the closest place on the border. For a point at the very
    // centre both answer with the right side.
    EXPECT_EQ(archBorderPoint(r, { 150, 30 }), QPointF(100, 30));
    EXPECT_EQ(archBorderPoint(r, { 50, 30 }), QPointF(100, 30)); // at the centre: towards +x
    EXPECT_EQ(archBorderPoint(e, { 50, -1000 }), QPointF(50, 0));
    EXPECT_EQ(archNearestBorderPoint(r, { 150, 80 }), QPointF(100, 60)); // outside: clamped
    EXPECT_EQ(archNearestBorderPoint(r, { 10, 30 }), QPointF(0, 30)); // inside: the nearest side
    EXPECT_EQ(archNearestBorderPoint(r, { 10, 10 }), QPointF(0, 10)); // tie: left before top
    EXPECT_EQ(archNearestBorderPoint(e, { 50, 30 }), QPointF(100, 30));
    EXPECT_EQ(archNearestBorderPoint(e, { 150, 30 }), QPointF(100, 30));
    // A shape of negative width and height, as a file may hold it, has the same border.
    const ArchShape flipped = shape("S3", QRectF(100, 60, -100, -60));
    // Here left() is 100 and right() is 0, so clamping between them without normalising first
    // would use swapped bounds. The expected points are (0, 30), (100, 60) and (0, 30).
    for (const QPointF p : { QPointF(-20, 30), QPointF(150, 80), QPointF(10, 30) })
        EXPECT_EQ(archNearestBorderPoint(flipped, p), archNearestBorderPoint(r, p)) << p.x() << "," << p.y();
}

TEST(ArchConnectors, GeometriesAreSharedPerDocumentAndFollowOverrides)
{
    const ArchDocPtr doc = docOf({ shape("S1", QRectF(0, 0, 100, 60)), shape("S2", QRectF(300, 200, 100, 60)),
                                     shape("S3", QRectF(0, 300, 100, 60)) },
        { connector("C1", "S1", { 50, 30 }, "S2", { 350, 230 }),
            connector("C2", "S3", { 50, 330 }, "S1", { 50, 30 }),
            connector("C3", {}, { 500, 0 }, {}, { 600, 80 }) });
    // Holding this list keeps its storage allocated, so an equal constData() pointer later means
    // the same list and not a new one at a reused address.
    const QList<ArchConnGeometry> all = archConnectorGeometries(doc);
    ASSERT_EQ(all.size(), 3);
    for (qsizetype i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].points, pointsOf(doc, int(i)));
        EXPECT_EQ(all[i].path, archConnectorGeometry(*doc, doc->connectors[i]).path);
    }
    EXPECT_EQ(archConnectorGeometries(doc).constData(), all.constData()); // the same shared list
    // A pan or a zoom makes a new document with the same routes.
    EXPECT_EQ(archConnectorGeometries(doc->copyWith({ .zoom = 2, .panX = 40 })).constData(), all.constData());

    // Moving S2 re-routes C1 only, exactly as a fresh computation with the override.
    const ArchShapeOverride moveS2 = [](const ArchShape& s) {
        return s.id == "S2" ? s.translated({ 0, 100 }) : s;
    };
    const QList<ArchConnGeometry> dragged = archConnectorGeometries(doc, moveS2);
    EXPECT_EQ(dragged[0].points, archConnectorGeometry(*doc, doc->connectors[0], moveS2).points);
    EXPECT_NE(dragged[0].points, all[0].points);
    // C2 joins S3 and S1, so moving S2 leaves its route as it was.
    EXPECT_EQ(dragged[1].points, all[1].points);
    // Routing with an override must not replace the list kept for the document itself.
    EXPECT_EQ(archConnectorGeometries(doc).constData(), all.constData());

    // An edited document is a new value with its own routes (S2 is now also an obstacle where it lies).
    const ArchDocPtr moved = doc->replaceShape(moveS2(doc->shapes[1]));
    EXPECT_EQ(archConnectorGeometries(moved)[0].points, pointsOf(moved, 0));
    // Layers pick the obstacles: a changed layer list is routed afresh.
    ArchLayer shown = ArchLayer::defaultLayer();
    // Only the name differs and the layer stays visible, so the points come out equal while the
    // list is a new one.
    shown.name = QStringLiteral("renamed");
    const ArchDocPtr relayered = doc->copyWith({ .layers = QList { shown } });
    EXPECT_NE(archConnectorGeometries(relayered).constData(), all.constData());
    EXPECT_EQ(archConnectorGeometries(relayered)[0].points, all[0].points);
    EXPECT_TRUE(archConnectorGeometries(nullptr).isEmpty());
}

TEST(ArchConnectors, BadInputFinishes)
{
    // S1 has a negative size, so it covers -100 to 0 and -60 to 0 with its centre at (-50, -30);
    // S2 has no size at all. The connectors include two that join a shape to itself and one that
    // names a shape which does not exist.
    QList<ArchShape> shapes { shape("S1", QRectF(0, 0, -100, -60)), shape("S2", QRectF(300, 0, 0, 0)) };
    QList<ArchConnector> connectors { connector("C1", "S1", { 0, 0 }, "S2", { 300, 0 }),
        connector("C2", "S1", { -50, -30 }, "S1", { -50, -30 }), connector("C3", "S2", {}, "S2", {}),
        connector("C4", "S1", {}, "S404", { 10, 10 }) };
    // A crowd of shapes: every route finishes, by the search or by the fallback.
    for (int i = 0; i < 5000; ++i)
        shapes.append(
            shape(QStringLiteral("G%1").arg(i), QRectF(500 + i % 70 * 14, 100 + i / 70 * 12, 9, 7)));
    // G4999 is in row 71, column 29, so this route has to cross the whole crowd from its top left
    // corner. The next one runs from row 0, column 35 to row 57, column 10.
    connectors.append(connector("C5", "G0", {}, "G4999", {}));
    connectors.append(connector("C6", "G35", {}, "G4000", {}));
    const ArchDocPtr doc = docOf(shapes, connectors);
    for (const ArchConnGeometry& g : archConnectorGeometries(doc)) {
        ASSERT_FALSE(g.points.isEmpty());
        // A division by the zero width of S2 would show up here as an infinite coordinate or one
        // that is not a number.
        for (const QPointF& p : g.points)
            EXPECT_TRUE(std::isfinite(p.x()) && std::isfinite(p.y()));
    }
}

// A dense page: 800 shapes of every type on a grid over the sheet, their gaps narrower than a full
// stub, and 400 connectors between shapes a few columns apart. No route runs through a shape other
// than its two ends'.
TEST(ArchConnectors, RoutesKeepOutOfShapesOnADensePage)
{
    // The row count is rounded up: (800 + 33) / 34 gives 24 rows, and 24 * 34 = 816 cells hold all
    // 800 shapes.
    const int shapes = 800, columns = 34, rows = (shapes + columns - 1) / columns;
    const double cellW = kArchPage.width() / columns, cellH = kArchPage.height() / rows;
    auto doc = std::make_shared<ArchDoc>();
    // A shape takes 0.62 of its cell's width, so 0.38 of a cell is left between neighbours in a
    // row.
    for (int i = 0; i < shapes; ++i)
        doc->shapes.append(shape(QStringLiteral("S%1").arg(i),
            QRectF(i % columns * cellW + cellW * 0.15, i / columns * cellH + cellH * 0.2, cellW * 0.62,
                cellH * 0.55),
            static_cast<ArchShapeType>(i % kArchShapeTypeCount)));
    // 7 and 800 share no factor, so the 400 connectors start at 400 different shapes. The target
    // is 13 to 17 places further on, wrapping at the end, so it differs from the start. For i = 4
    // the connector joins S28 and S45.
    for (int i = 0; i < 400; ++i) {
        const ArchShape& from = doc->shapes[i * 7 % shapes];
        const ArchShape& to = doc->shapes[(i * 7 + 13 + i % 5) % shapes];
        doc->connectors.append(
            connector(QStringLiteral("C%1").arg(i), from.id, from.rect.center(), to.id, to.rect.center()));
    }
    // If the page or the grid is changed so that this fails, the test no longer covers stubs that
    // have to be shortened.
    ASSERT_LT(cellW * 0.38, 14); // a full stub would end in the next shape

    const QList<ArchConnGeometry> routes = archConnectorGeometries(doc);
    for (qsizetype i = 0; i < doc->connectors.size(); ++i) {
        const ArchConnector& c = doc->connectors[i];
        const QList<QPointF>& pts = routes[i].points;
        for (qsizetype k = 1; k < pts.size(); ++k) {
            // Two points in falling order give a rectangle of negative size, so it is normalised
            // before its edges are compared.
            const QRectF span = QRectF(pts[k - 1], pts[k]).normalized();
            // The connector's own two shapes are left out because its route starts and ends on
            // their borders. Both ids can be dereferenced, as no connector here has a loose end.
            for (const ArchShape& s : doc->shapes)
                if (s.id != *c.fromId && s.id != *c.toId) {
                    // The edges are compared by hand because a horizontal or vertical segment has
                    // no height or width, and QRectF::intersects reports no overlap for such a
                    // rectangle. The strict comparisons let a route run along a border.
                    ASSERT_FALSE(span.left() < s.rect.right() && span.right() > s.rect.left()
                        && span.top() < s.rect.bottom() && span.bottom() > s.rect.top())
                        << c.id.toStdString() << " segment " << k << " runs through " << s.id.toStdString();
                }
        }
    }
}
