/*
 * Exercises how the structure commands handle the view and the selection: finding points and shape
 * handles by position, zooming, fitting, the world centre and the effective selections. Each test
 * opens a document through the fixture, calls commands on st() and checks what they return or
 * leave in the document. Where a table of rows is used, open() gives each row its own document.
 * World and screen are tied by screen = world * zoom + pan, from which the expected view numbers
 * follow.
 */
#include "modules/structure/structure_command_fixture.h"

#include <limits>

namespace kvq::testing {

TEST_F(StructureTest, NearestSketchAndTrajectoryPoints)
{
    // A (0, 0), B (10, 0), C (20, 0); trajectory points at the same places.
    open(StructureDoc::empty()->copyWith({ .trajectory = QList<QPointF> { { 0, 0 }, { 10, 0 }, { 20, 0 } },
        .draft = docOf({ pt("A", 0, 0), pt("B", 10, 0), pt("C", 20, 0) }) }));
    struct Row {
        QPointF at;
        double radius;
        const char* id; // "" for none
        int index; // -1 for none
    };
    // The points are 10 apart, so the rows probe the limits. At x = 14, B is 4 away and C 6; at x
    // = 30 the nearest is C at 10, just outside 9.99. A NaN radius or position finds nothing.
    const Row rows[] = {
        { { 5, 0 }, 6, "B", 1 }, // A and B at equal distance: the later wins
        { { 14, 0 }, 6, "B", 1 },
        { { 15, 0 }, 5, "C", 2 }, // exactly at the radius counts
        { { 30, 0 }, 9.99, "", -1 },
        { { 5, 0 }, std::nan(""), "", -1 },
        { { std::nan(""), 0 }, 100, "", -1 },
    };
    for (const Row& row : rows) {
        EXPECT_EQ(st().structureDraftPointNear(row.at, row.radius).value_or(QString()), QString::fromLatin1(row.id))
            << row.at.x() << " " << row.radius;
        EXPECT_EQ(st().structureTrajectoryPointNear(row.at, row.radius).value_or(-1), row.index);
    }
}

TEST_F(StructureTest, ShapeHandlesOfEachKind)
{
    using H = StructureShapeHandle;
    open(sdocs::circle(50));
    EXPECT_EQ(st().structureShapeHandleNear({ 1, 1 }, 5, 18), H::center);
    const QPointF sizeY = doc().shape->handlePosition(H::sizeY, 18);
    EXPECT_EQ(st().structureShapeHandleNear(sizeY, 1, 18), H::sizeY);
    EXPECT_FALSE(st().structureShapeHandleNear({ 300, 300 }, 5, 18));

    const auto line = StructureTrajectoryShape::fromPreset(StructureShapeKind::horizontalLine, { 0, 0 }, 50);
    open(StructureDoc::empty()->copyWith({ .trajectory = line.points(), .shape = line }));
    // A horizontal line has no height handle, even right where one would sit.
    EXPECT_NE(st().structureShapeHandleNear(line.handlePosition(H::sizeY, 18), 0.5, 18), H::sizeY);
    open(StructureDoc::empty());
    EXPECT_FALSE(st().structureShapeHandleNear({ 0, 0 }, 1e9, 18));
}

TEST_F(StructureTest, ZoomAboutAPointKeepsItOnTheScreen)
{
    struct Row {
        double factor;
        double zoom;
    };
    // Zoom starts at 2 and is held within 0.02 to 200: 2 * 2 = 4, 2 * 1000 stops at 200, and 2 *
    // 1e-6 is raised to 0.02.
    const Row rows[] = { { 2, 4 }, { 1000, 200 }, { 1e-6, 0.02 } };
    for (const Row& row : rows) {
        open(sdocs::rich()); // zoom 2, pan (10, 20)
        const QPointF screen(300, 200);
        // Undoes pan and zoom: (300 - 10) / 2 = 145 and (200 - 20) / 2 = 90. At zoom 4 the pan
        // must become 300 - 580 = -280 and 200 - 360 = -160 for this world point to stay at (300,
        // 200).
        const QPointF world = (screen - QPointF(10, 20)) / 2;
        st().structureZoomAt(screen, row.factor);
        EXPECT_DOUBLE_EQ(doc().zoom, row.zoom);
        EXPECT_NEAR(world.x() * doc().zoom + doc().panX, screen.x(), 1e-9);
        EXPECT_NEAR(world.y() * doc().zoom + doc().panY, screen.y(), 1e-9);
        // A view change is announced once but is no edit, so it neither marks the project dirty
        // nor adds an undo step.
        EXPECT_EQ(notifications, 1);
        EXPECT_FALSE(c->dirty());
        EXPECT_TRUE(st().structureUndo().isEmpty());
    }
    // Arguments that are not numbers change nothing; a stored zoom of 0 reads as the smallest.
    open(sdocs::rich());
    const double inf = std::numeric_limits<double>::infinity();
    st().structureZoomAt({ inf, 0 }, 2);
    st().structureZoomAt({ 0, 0 }, std::nan(""));
    st().structureZoomAt({ 0, 0 }, 0);
    st().setStructureView(std::nan(""), 0);
    st().setStructureView(0, 0, 0.0);
    EXPECT_EQ(*docPtr(), *sdocs::rich());
    EXPECT_EQ(notifications, 0);
    open(StructureDoc::empty()->copyWith({ .zoom = 0 }));
    st().structureZoomAt({ 100, 100 }, 2);
    // The stored 0 is first raised to 0.02 and then doubled. Dividing by the raw 0 to find the
    // world point would leave a pan that is not finite.
    EXPECT_DOUBLE_EQ(doc().zoom, 0.04);
    EXPECT_TRUE(std::isfinite(doc().panX));
}

TEST_F(StructureTest, FitFramesTheContentOnTheCanvas)
{
    struct Row {
        QSizeF canvas;
        QList<QPointF> trajectory;
        std::optional<double> zoom; // none: the view stays
    };
    // The content box grows by 50 on each side, from 100 x 50 to 200 x 150, and the smaller ratio
    // wins: 1000 / 200 = 5 against 500 / 150 = 3.33. The last row would give 500 but stops at 20.
    const Row rows[] = {
        { { 1000, 500 }, { { 0, 0 }, { 100, 50 } }, 500.0 / 150 },
        { { 1000, 500 }, { { 0, 0 } }, std::nullopt },
        { { 19, 500 }, { { 0, 0 }, { 100, 50 } }, std::nullopt },
        { { 1000, 500 }, { { 0, 0 }, { 100, 0 } }, std::nullopt }, // a box of no height
        { { 100000, 100000 }, { { 0, 0 }, { 100, 50 } }, 20 },
    };
    for (const Row& row : rows) {
        open(sdocs::withTrajectory(row.trajectory));
        // The fit works from the size stored here, so this call must come first. Storing it sends
        // no notification of its own.
        st().setStructureViewportSize(row.canvas);
        st().structureFitFromViewport();
        EXPECT_EQ(notifications, row.zoom ? 1 : 0);
        if (!row.zoom) {
            EXPECT_EQ(doc().zoom, 1);
            continue;
        }
        EXPECT_DOUBLE_EQ(doc().zoom, *row.zoom);
        // The grown box is centred.
        const QRectF grown(-50, -50, 200, 150);
        EXPECT_NEAR(grown.center().x() * doc().zoom + doc().panX, row.canvas.width() / 2, 1e-9);
        EXPECT_NEAR(grown.center().y() * doc().zoom + doc().panY, row.canvas.height() / 2, 1e-9);
    }
}

TEST_F(StructureTest, WorldCentreComesFromTheCanvasOrTheContent)
{
    struct Row {
        QSizeF canvas;
        StructureDocPtr doc;
        QPointF centre;
    };
    // Tried in order: the middle of a usable canvas, the middle of the content, then a fixed (400,
    // 300). A canvas 20 wide is still too narrow, so the second row falls back to its trajectory.
    // The first gives (195, 140).
    const Row rows[] = {
        { { 800, 600 }, sdocs::rich(), { (400 - 10) / 2.0, (300 - 20) / 2.0 } },
        { { 20, 600 }, sdocs::withTrajectory({ { 0, 0 }, { 10, 20 } }), { 5, 10 } },
        { {}, StructureDoc::empty()->copyWith({ .draft = docs::fourBar() }), docs::fourBar()->contentBounds().center() },
        { {}, StructureDoc::empty(), { 400, 300 } },
    };
    for (const Row& row : rows) {
        open(row.doc);
        st().setStructureViewportSize(row.canvas);
        EXPECT_EQ(st().structureWorldCenter(), row.centre);
    }
}

TEST_F(StructureTest, EffectiveSelectionsFollowThePrimary)
{
    open(sdocs::rich());
    st().selectStructureTrajectoryPoints({ 3, 1, 3 });
    EXPECT_EQ(st().structureTrajSelIndex(), 3);
    // The repeated 3 is dropped and the order of first appearance is kept.
    EXPECT_EQ(st().structureTrajSelIndices(), (QList<int> { 3, 1 }));
    st().selectStructureTrajectoryPoint(5);
    EXPECT_EQ(st().structureTrajSelIndices(), QList<int> { 5 });
    st().selectStructureTrajectoryPoints({});
    EXPECT_FALSE(st().structureTrajSelIndex());
    EXPECT_TRUE(st().structureTrajSelIndices().isEmpty());

    st().selectStructureDraftPoints({ QStringLiteral("P2"), QStringLiteral("P3") });
    EXPECT_EQ(st().structureDraftSelIds(), (QStringList { "P2", "P3" }));
    // A primary outside the stored set makes the set count for nothing.
    st().setStructureSketchTool(StructureSketchTool::select);
    st().structureDraftTap({ 0, 0 }, 5);
    EXPECT_EQ(st().structureDraftSelIds(), QStringList { "P1" });
    EXPECT_FALSE(c->dirty());
    EXPECT_TRUE(st().structureUndo().isEmpty());

    EXPECT_FALSE(st().structureShapeAnchorIndex());
}

} // namespace kvq::testing
