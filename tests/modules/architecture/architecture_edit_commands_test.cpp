/*
 * Checks the editing commands by the geometry, ids, colours and layers they store. Most tests open
 * a small document, select shapes where the command needs it, run the command and read the new
 * document back through the controller. Placement depends on the viewport, the view and the grid,
 * which all live outside the document and carry over from one call to the next within a test. The
 * same holds for the drawing colour, which adding or activating a layer changes but undo does not
 * restore.
 */
#include "architecture_command_fixture.h"

namespace kvq::testing {
namespace {

// Replaces the shape list alone; the layers and the rest come from the empty document.
ArchDocPtr withShapes(QList<ArchShape> shapes)
{
    return ArchDoc::empty()->copyWith({ .shapes = std::move(shapes) });
}

ArchShape box(const char* id, QRectF rect, ArchShapeType type = ArchShapeType::rect)
{
    return test::archShape(QString::fromLatin1(id), type, rect);
}

// ---- Library tiles

TEST_F(ArchTest, LibraryTilesPlaceTheShapeInTheMiddleOfTheCanvas)
{
    open(twoBoxes());
    arch().insertArchLibraryShape(ArchShapeType::rect);
    // A 176 x 88 tile around (400, 300) would start at (312, 256). Its corner goes to the nearest
    // grid point, (320, 260), and the size is kept.
    EXPECT_EQ(shape("S3").rect, QRectF(320, 260, 176, 88)) << "not laid out: around (400, 300), on the grid";
    EXPECT_EQ(arch().archSelectedIds(), (QStringList { "S3" }));

    // The canvas centre (410, 305) in world units: corners snapped to the 20 grid.
    arch().setArchViewport({ 820, 610 });
    arch().archSetView(0, 0, 1);
    // Around (410, 305) the corner would be (322, 261), which snaps to the same (320, 260).
    arch().insertArchLibraryShape(ArchShapeType::rect);
    EXPECT_EQ(shape("S4").rect, QRectF(QPointF(320, 260), QPointF(496, 348)));

    arch().setArchGrid(false, std::nullopt);
    arch().insertArchLibraryShape(ArchShapeType::text);
    const ArchShape& t = shape("S5");
    // With the grid off the tile sits exactly on the canvas centre.
    EXPECT_EQ(t.rect.center(), QPointF(410, 305));
    EXPECT_EQ(t.rect.size(), QSizeF(200, 48));
    EXPECT_EQ(t.text, QStringLiteral("文本"));
    EXPECT_EQ(t.fill, 0u);
    EXPECT_EQ(t.stroke, c->drawColor());
    EXPECT_EQ(t.layerId, QStringLiteral("L0"));

    arch().insertArchLibraryShape(ArchShapeType::roundRect);
    EXPECT_EQ(shape("S6").cornerRadius, 16);
    EXPECT_EQ(shape("S6").fill, 0x264cc9f0u);
}

TEST_F(ArchTest, NewIdsTakeTheFirstFreeNumberAmongAllElements)
{
    // The ids taken are S3 and S5 among the shapes and S1 on the ink stroke, so S2 is the lowest
    // free number. Looking at shapes alone would give S1 and a duplicate.
    ArchDoc d = *twoBoxes();
    d.shapes.first().id = QStringLiteral("S3");
    d.strokes.first().id = QStringLiteral("S1");
    d.shapes.last().id = QStringLiteral("S5");
    open(std::make_shared<const ArchDoc>(d));
    arch().insertArchLibraryShape(ArchShapeType::cloud);
    EXPECT_EQ(arch().archSelId(), QStringLiteral("S2"));
}

// ---- Colour

TEST_F(ArchTest, ColourRecolorsTheSelectedShapesOnly)
{
    open(twoBoxes());
    arch().addArchShape(test::archShape(QStringLiteral("T1"), ArchShapeType::text, { 0, 0, 9, 9 }));
    // C1 is selected to show that a connector keeps its colour while the shapes around it change.
    arch().selectArchIds({ QStringLiteral("T1"), QStringLiteral("C1"), QStringLiteral("S2") });
    const auto undo = c->undoStack().size();
    arch().setArchColor(0xffa78bfa);
    EXPECT_EQ(c->drawColor(), 0xffa78bfau);
    EXPECT_EQ(c->undoStack().size(), undo + 1);
    // A text has no fill, and recolouring must not give it one; just its stroke changes.
    EXPECT_EQ(shape("T1").fill, 0u);
    EXPECT_EQ(shape("T1").stroke, 0xffa78bfau);
    // The fill keeps the colour's a78bfa and replaces the opaque ff with the alpha 26.
    EXPECT_EQ(shape("S2").fill, 0x26a78bfau);
    EXPECT_EQ(shape("S2").text, QStringLiteral("B")) << "everything else stays";
    EXPECT_EQ(shape("S1"), twoBoxes()->shapes.first());
    EXPECT_EQ(doc()->connectors, twoBoxes()->connectors);
}

// ---- Alignment and distribution

struct AlignCase {
    const char* name;
    QList<ArchShape> shapes; // all selected, in this order
    ArchAlign align;
    QList<QRectF> rects; // afterwards, in document order
};

// The ends place the line; the rectangle passed to box is just a filler.
ArchShape lineFrom(const char* id, QPointF a, QPointF b)
{
    ArchShape s = box(id, { 0, 0, 1, 1 }, ArchShapeType::line);
    s.a = a;
    s.b = b;
    return s;
}

// For hCenter the shapes span 0 to 260, so both centre on 130: 130 - 50 = 80 and 130 - 30 = 100.
// For bottom the lowest edge is 140, which puts S1 at 140 - 50 = 90. Distribution sorts by centre,
// not by list order: centres 0, 100 and 10 leave S3 in the middle, moved to 50 and so to a left
// edge of 45. Vertically the centres 5, 25 and 115 move S2 to 60, a top edge of 55.
const AlignCase kAligns[] = {
    { "left", { box("S1", { 0, 0, 100, 50 }), box("S2", { 200, 100, 60, 40 }) }, ArchAlign::left,
        { { 0, 0, 100, 50 }, { 0, 100, 60, 40 } } },
    { "hCenter", { box("S1", { 0, 0, 100, 50 }), box("S2", { 200, 100, 60, 40 }) }, ArchAlign::hCenter,
        { { 80, 0, 100, 50 }, { 100, 100, 60, 40 } } },
    { "bottom", { box("S1", { 0, 0, 100, 50 }), box("S2", { 200, 100, 60, 40 }) }, ArchAlign::bottom,
        { { 0, 90, 100, 50 }, { 200, 100, 60, 40 } } },
    { "distribute centres",
        { box("S1", { -5, 0, 10, 10 }), box("S2", { 95, 0, 10, 10 }), box("S3", { 5, 30, 10, 10 }) },
        ArchAlign::distributeH, { { -5, 0, 10, 10 }, { 95, 0, 10, 10 }, { 45, 30, 10, 10 } } },
    { "distribute vertically",
        { box("S1", { 0, 0, 10, 10 }), box("S2", { 0, 20, 10, 10 }), box("S3", { 0, 100, 10, 30 }) },
        ArchAlign::distributeV, { { 0, 0, 10, 10 }, { 0, 55, 10, 10 }, { 0, 100, 10, 30 } } },
};

class ArchAlignTest : public ArchTest, public ::testing::WithParamInterface<AlignCase> { };

TEST_P(ArchAlignTest, MovesTheSelectedShapes)
{
    const AlignCase& k = GetParam();
    open(withShapes(k.shapes));
    QStringList ids;
    for (const ArchShape& s : k.shapes)
        ids.append(s.id);
    arch().selectArchIds(ids);
    arch().alignArchSelection(k.align);
    QList<QRectF> rects;
    // Reads the shapes in document order, so a command that reordered them would fail as well.
    for (const ArchShape& s : doc()->shapes)
        rects.append(s.rect);
    EXPECT_EQ(rects, k.rects);
}

// Just spaces are replaced, so a new row's name may otherwise hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Arrangements, ArchAlignTest, ::testing::ValuesIn(kAligns), [](const auto& info) {
    return QString::fromLatin1(info.param.name).replace(QLatin1Char(' '), QLatin1Char('_')).toStdString();
});

TEST_F(ArchTest, LinesMoveByTheirExtentAndConnectorsAreNotCounted)
{
    open(withShapes({ box("S1", { 0, 0, 100, 50 }), lineFrom("S2", { 10, 10 }, { 110, 10 }) }));
    // C9 is not a shape of this document, so the status counts 2 although three ids are selected.
    arch().selectArchIds({ QStringLiteral("S2"), QStringLiteral("C9"), QStringLiteral("S1") });
    arch().alignArchSelection(ArchAlign::left);
    // The line's extent starts at its left end less 6: it moves by -4.
    EXPECT_EQ(shape("S2").a, QPointF(6, 10));
    EXPECT_EQ(shape("S2").b, QPointF(106, 10));
    EXPECT_EQ(c->status(), QStringLiteral("左对齐（2 个图形）"));
}

TEST_F(ArchTest, ZOrderMovesOnePlaceWithinTheList)
{
    open(withShapes({ box("S1", {}), box("S2", {}), box("S3", {}) }));
    // From S1 S2 S3, raising S1 gives S2 S1 S3, and lowering S3 then gives S2 S3 S1.
    arch().moveArchZ(shape("S1"), 1);
    arch().moveArchZ(shape("S3"), -1);
    QStringList order;
    for (const ArchShape& s : doc()->shapes)
        order.append(s.id);
    EXPECT_EQ(order, (QStringList { "S2", "S3", "S1" }));
    arch().moveArchZ(shape("S2"), -1);
    arch().moveArchZ(box("S9", {}), 1);
    EXPECT_EQ(c->undoStack().size(), 2) << "the first place and an unknown shape change nothing";
}

// ---- Layers

TEST_F(ArchTest, NewLayersTakeTheNextFreeNumberAndThePaletteInTurn)
{
    arch().newArchProject();
    arch().addArchLayer();
    EXPECT_EQ(doc()->layers.last().id, QStringLiteral("LY2"));
    EXPECT_EQ(doc()->layers.last().name, QStringLiteral("图层 2"));
    EXPECT_EQ(doc()->activeLayerId, QStringLiteral("LY2"));
    EXPECT_EQ(c->drawColor(), 0xff34d399u);

    ArchLayer three = ArchLayer::defaultLayer();
    // With two layers the search starts at 3. LY3 is taken, so the next is LY4, although LY2 is
    // free.
    three.id = QStringLiteral("LY3");
    open(ArchDoc::empty()->copyWith({ .layers = QList<ArchLayer> { ArchLayer::defaultLayer(), three } }));
    arch().addArchLayer();
    EXPECT_EQ(doc()->layers.last().id, QStringLiteral("LY4"));
    EXPECT_EQ(doc()->layers.last().color, 0xffffd166u);

    while (doc()->layers.size() < 9)
        arch().addArchLayer();
    arch().addArchLayer();
    // The palette index is the number of layers before the addition, wrapped at the palette's 8
    // colours.
    EXPECT_EQ(doc()->layers.last().color, kArchPalette[1]) << "9 mod 8";
    c->undo();
    EXPECT_EQ(doc()->layers.size(), 9);
    EXPECT_EQ(c->drawColor(), kArchPalette[1]) << "undo leaves the drawing colour";
}

TEST_F(ArchTest, RemovingALayerMovesItsElementsToTheFirstRemaining)
{
    open(twoBoxes());
    arch().addArchLayer(); // LY2, active
    arch().addArchShape(box("S5", {}));
    arch().addArchStroke({});
    // Taken to show that removing the active layer makes L0 active without switching the drawing
    // colour.
    const Argb colour = c->drawColor();

    arch().removeArchLayer(QStringLiteral("LY2"));
    EXPECT_EQ(shape("S5").layerId, QStringLiteral("L0"));
    EXPECT_EQ(doc()->strokes.last().layerId, QStringLiteral("L0"));
    EXPECT_EQ(doc()->activeLayer(), QStringLiteral("L0"));
    EXPECT_EQ(c->drawColor(), colour);

    // One layer is left, so the number 2 is free and used again.
    arch().addArchLayer(); // LY2 again, active
    arch().removeArchLayer(QStringLiteral("L0"));
    EXPECT_EQ(shape("S1").layerId, QStringLiteral("LY2")) << "the first layer's elements go to the second";
    EXPECT_EQ(doc()->connectors.first().layerId, QStringLiteral("LY2"));
    EXPECT_EQ(doc()->layers.size(), 1);

    arch().removeArchLayer(QStringLiteral("LY2"));
    EXPECT_EQ(doc()->layers.size(), 1);
    EXPECT_EQ(c->status(), QStringLiteral("至少保留一个图层，无法删除"));
}

TEST_F(ArchTest, LayerIdsNamingNoLayerFollowTheFirstLayer)
{
    open(twoBoxes());
    arch().addArchLayer();
    // An id that matches no layer falls back to the first one, even though LY2 is active here.
    arch().toggleArchLayerLocked(QStringLiteral("nope"));
    EXPECT_TRUE(doc()->layers.first().locked);
    EXPECT_EQ(c->status(), QStringLiteral("图层「默认图层」已锁定"));
    arch().toggleArchLayerLocked(QStringLiteral("nope"));
    EXPECT_EQ(c->status(), QStringLiteral("图层「默认图层」已解锁"));
    arch().toggleArchLayerVisible(QStringLiteral("nope"));
    arch().toggleArchLayerVisible(QStringLiteral("nope"));
    EXPECT_EQ(c->status(), QStringLiteral("图层「默认图层」已显示"));
    arch().setArchActiveLayer(QStringLiteral("nope"));
    // The id of the layer found is stored, not the unknown one, and the drawing colour follows
    // that layer.
    EXPECT_EQ(doc()->activeLayerId, QStringLiteral("L0"));
    EXPECT_EQ(c->drawColor(), 0xff4cc9f0u);
}

TEST_F(ArchTest, HidingALayerKeepsTheSelection)
{
    open(twoBoxes());
    arch().selectArch(QStringLiteral("S1"));
    arch().toggleArchLayerVisible(QStringLiteral("L0"));
    EXPECT_FALSE(doc()->layers.first().visible);
    // Visibility does not touch the selection, so commands can still act on a selected shape whose
    // layer is hidden.
    EXPECT_EQ(arch().archSelectedIds(), (QStringList { "S1" }));
}

} // namespace
} // namespace kvq::testing
