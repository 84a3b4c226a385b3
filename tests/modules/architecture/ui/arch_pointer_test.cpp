// The architecture canvas's pointer dispatch and gestures, driven with plain pointer events and no
// widgets. The documents stand at zoom 1 and pan (0, 0) unless a test says otherwise, so canvas
// pixels and world units coincide.

#include "modules/architecture/domain/arch_ink.h"
#include "modules/architecture/ui/arch_canvas.h"
#include "modules/architecture/ui/arch_canvas_timing.h"
#include "modules/architecture/ui/arch_pointer.h"
#include "modules/linkage/domain/linkage_doc.h"

namespace kvq::testing {
namespace {

const QString A = QStringLiteral("A");
const QString B = QStringLiteral("B");

class ArchPointerTest : public ArchTimedTest {
protected:
    ArchPointerTest()
        : view(*c, clock.timing(),
              { .repaint = [this] { ++repaints; },
                  .openEditor = [this](const QString& id, const QString& text) { opened.append(id + "|" + text); },
                  .controlHeld = [this] { return control; } })
    {
        // A at (100, 100) 100 x 60, B at (400, 100) 100 x 60.
        open(archDocOf({ archRect(A, QRectF(100, 100, 100, 60)), archRect(B, QRectF(400, 100, 100, 60)) }));
    }

    ArchPointerEvent ev(QPointF at, int id = 0) const { return { id, kind, buttons, at }; }
    void press(QPointF at, int id = 0) { view.onDown(ev(at, id)); }
    void move(QPointF at, int id = 0) { view.onMove(ev(at, id)); }
    void release(QPointF at, int id = 0) { view.onUp(ev(at, id)); }
    // A click, and then long enough that the next one is no double click.
    void click(QPointF at)
    {
        press(at);
        release(at);
        clock.advance(1000);
    }
    // A drag in several moves, as a mouse reports it.
    void drag(QPointF from, QPointF to, int steps = 8)
    {
        press(from);
        for (int i = 1; i <= steps; ++i)
            move(from + (to - from) * i / steps);
        release(to);
        clock.advance(1000);
    }
    void tool(ArchTool t) { arch().setArchTool(t); }
    QStringList selection() { return arch().archSelectedIds(); }
    QRectF rectOf(const QString& id) const { return doc().shapeById(id)->rect; }
    void select(const QStringList& ids) { arch().selectArchIds(ids); }

    ArchViewState view;
    int repaints = 0;
    QStringList opened;
    bool control = false;
    ArchPointerKind kind = ArchPointerKind::mouse;
    Qt::MouseButtons buttons = Qt::LeftButton;
};

// ---- Dispatch order

TEST_F(ArchPointerTest, SecondaryAndMiddleButtonsPanWithEveryTool)
{
    for (const ArchTool t : { ArchTool::select, ArchTool::pen, ArchTool::eraser, ArchTool::connect }) {
        for (const Qt::MouseButton b : { Qt::RightButton, Qt::MiddleButton }) {
            SCOPED_TRACE(int(t) * 10 + int(b));
            open(archDocOf({ archRect(A, QRectF(100, 100, 100, 60)) }));
            tool(t);
            buttons = b;
            const qsizetype undosBefore = undos();
            drag({ 150, 130 }, { 200, 160 }); // starts on A
            EXPECT_EQ(doc().panX, 50);
            EXPECT_EQ(doc().panY, 30);
            EXPECT_EQ(doc().shapes.size(), 1);
            EXPECT_EQ(undos(), undosBefore);
            EXPECT_TRUE(arch().archViewTouched());
        }
    }
    // A right click without moving clears the selection.
    tool(ArchTool::select);
    select({ A });
    buttons = Qt::RightButton;
    click({ 700, 700 });
    EXPECT_TRUE(selection().isEmpty());
}

TEST_F(ArchPointerTest, AStrokeKeepsPointsMoreThan1Point1ApartAndLongInkDoesNotHang)
{
    tool(ArchTool::pen);
    press({ 0, 0 });
    move({ 1, 0 });
    move({ 1.2, 0 });
    move({ 2.5, 0 });
    ASSERT_TRUE(view.paintOptions().draft);
    EXPECT_EQ(*view.paintOptions().draft, (QList<QPointF> { { 0, 0 }, { 2.5, 0 } }));
    EXPECT_FALSE(view.showEmptyHint());
    view.cancelDrafts();

    // 100,000 pen samples round a rectangle, half a unit apart.
    const QList<QPointF> outline { { 100, 300 }, { 12600, 300 }, { 12600, 12800 }, { 100, 12800 }, { 100, 300 } };
    const QList<QPointF> samples = test::sample(outline, 100'000);
    press(samples[0]);
    for (const QPointF& p : samples)
        move(p);
    EXPECT_LT(view.paintOptions().draft->size(), 50'000);
    release(samples.last());
    ASSERT_EQ(view.ink().conversions().size(), 1);
    EXPECT_EQ(view.ink().conversions()[0].shape.type, ArchShapeType::rect);
}

TEST_F(ArchPointerTest, TheSelectedShapesHandlesComeFirstEvenUnderAnotherShape)
{
    // C covers A's bottom-right corner and lies on top.
    open(archDocOf({ archRect(A, QRectF(100, 100, 100, 60)), archRect(QStringLiteral("C"), QRectF(180, 140, 100, 60)) }));
    select({ A });
    drag({ 200, 160 }, { 240, 190 });
    EXPECT_EQ(rectOf(A), QRectF(100, 100, 140, 90));
    EXPECT_EQ(c->status(), QStringLiteral("调整大小"));
    EXPECT_EQ(undos(), 1);
    EXPECT_EQ(selection(), QStringList { A });

    // A touch press finds the handle from further away.
    kind = ArchPointerKind::touch;
    drag({ 255, 205 }, { 260, 210 });
    EXPECT_EQ(rectOf(A), QRectF(100, 100, 160, 110));
}

TEST_F(ArchPointerTest, PressingASelectedShapeKeepsTheSelectionAndControlToggles)
{
    open(archDocOf({ archRect(A, QRectF(100, 100, 100, 60)), archRect(B, QRectF(400, 100, 100, 60)),
        archRect(QStringLiteral("C"), QRectF(700, 100, 100, 60)) }));
    select({ A, B });
    drag({ 150, 130 }, { 150, 330 });
    EXPECT_EQ(rectOf(A).topLeft(), QPointF(100, 300));
    EXPECT_EQ(rectOf(B).topLeft(), QPointF(400, 300));
    EXPECT_EQ(undos(), 1);
    EXPECT_EQ(c->status(), QStringLiteral("移动"));

    // Control-click on a selected shape drops it; the others still move with a drag.
    control = true;
    drag({ 450, 330 }, { 450, 430 });
    control = false;
    EXPECT_EQ(selection(), QStringList { A });
    EXPECT_EQ(rectOf(A).topLeft(), QPointF(100, 400));
    EXPECT_EQ(rectOf(B).topLeft(), QPointF(400, 300));
    // Control-click on an unselected one adds it.
    control = true;
    click({ 750, 130 });
    control = false;
    EXPECT_EQ(selection(), (QStringList { A, QStringLiteral("C") }));

    // A drag that ends within 6 pixels moves nothing, though the preview moved.
    const qsizetype undosBefore = undos();
    press({ 150, 430 });
    move({ 155, 434 });
    EXPECT_TRUE(view.paintOptions().moveDeltas);
    release({ 155, 434 });
    EXPECT_EQ(undos(), undosBefore);
    EXPECT_EQ(rectOf(A).topLeft(), QPointF(100, 400));
}

TEST_F(ArchPointerTest, APressOnNothingClearsOnlyWhenReleasedUnmovedAndAMarqueeSelects)
{
    select({ A });
    press({ 50, 50 });
    EXPECT_EQ(selection(), QStringList { A });
    release({ 50, 50 });
    EXPECT_TRUE(selection().isEmpty());
    clock.advance(1000);

    press({ 50, 50 });
    move({ 450, 120 });
    ASSERT_TRUE(view.paintOptions().marquee);
    EXPECT_EQ(*view.paintOptions().marquee, QRectF(50, 50, 400, 70));
    release({ 450, 120 });
    EXPECT_EQ(selection(), (QStringList { A, B }));
    clock.advance(1000);
    drag({ 420, 700 }, { 150, 110 }); // bottom right to top left
    EXPECT_EQ(selection(), (QStringList { A, B }));
    EXPECT_EQ(undos(), 0);
}

TEST_F(ArchPointerTest, ADoubleClickOnInkSelectsItLikeASingleClick)
{
    open(archDocOf({}, {}, { archInk(QStringLiteral("K1"), { { 100, 100 }, { 200, 100 } }) }));
    press({ 150, 101 });
    release({ 150, 101 });
    press({ 150, 101 });
    release({ 150, 101 });
    EXPECT_EQ(selection(), QStringList { QStringLiteral("K1") });
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(doc().shapes.size(), 0);
}

TEST_F(ArchPointerTest, KeysOfTheCanvas)
{
    select({ A });
    EXPECT_TRUE(view.onKey(Qt::Key_F8, false));
    EXPECT_TRUE(arch().archOrtho());
    EXPECT_TRUE(view.onKey(Qt::Key_F10, false));
    EXPECT_TRUE(arch().archPolar());
    EXPECT_FALSE(view.onKey(Qt::Key_F8, true)); // repeats are ignored
    EXPECT_TRUE(arch().archOrtho());
    EXPECT_FALSE(view.onKey(Qt::Key_A, false));

    // While a text edit is open, Delete and Backspace leave the selection and Escape keeps it.
    press({ 150, 130 });
    release({ 150, 130 });
    press({ 150, 130 });
    release({ 150, 130 });
    ASSERT_EQ(opened, QStringList { QStringLiteral("A|") });
    EXPECT_FALSE(view.onKey(Qt::Key_Delete, false));
    EXPECT_FALSE(view.onKey(Qt::Key_Backspace, false));
    EXPECT_TRUE(view.onKey(Qt::Key_Escape, false));
    EXPECT_EQ(selection(), QStringList { A });
    EXPECT_TRUE(doc().shapeById(A));
    view.commitTextEdit(QString());
    EXPECT_EQ(undos(), 0); // unchanged text stores nothing

    EXPECT_TRUE(view.onKey(Qt::Key_Backspace, false));
    EXPECT_FALSE(doc().shapeById(A));
    EXPECT_EQ(undos(), 1);
    select({ B });
    EXPECT_TRUE(view.onKey(Qt::Key_Escape, false));
    EXPECT_TRUE(selection().isEmpty());
    EXPECT_FALSE(view.onKey(Qt::Key_Delete, false)); // nothing selected
}

TEST_F(ArchPointerTest, ACancelEndsAGestureLikeARelease)
{
    select({ A });
    press({ 150, 130 });
    move({ 150, 230 });
    view.onCancel(0);
    EXPECT_FALSE(view.gestureActive());
    EXPECT_EQ(rectOf(A).topLeft(), QPointF(100, 200));
    EXPECT_EQ(undos(), 1);
}

TEST_F(ArchPointerTest, HiddenAndLockedLayersCannotBeHitButLockedShapesTakeConnectors)
{
    const ArchLayer hidden { QStringLiteral("H"), QStringLiteral("h"), 0xff000000, false, false };
    const ArchLayer locked { QStringLiteral("K"), QStringLiteral("k"), 0xff000000, true, true };
    open(archDocOf({ archRect(A, QRectF(100, 100, 100, 60), ArchShapeType::rect, QStringLiteral("K")),
                       archRect(B, QRectF(400, 100, 100, 60)),
                       archRect(QStringLiteral("H1"), QRectF(100, 400, 100, 60), ArchShapeType::rect,
                           QStringLiteral("H")) },
        { archLink(QStringLiteral("C1"), B, { 450, 160 }, QStringLiteral("H1"), { 150, 400 }, QStringLiteral("K")) })
             ->copyWith({ .layers = QList { ArchLayer::defaultLayer(), hidden, locked } }));
    click({ 150, 130 });
    click({ 150, 430 });
    EXPECT_TRUE(selection().isEmpty());
    drag({ 50, 50 }, { 250, 500 });
    EXPECT_TRUE(selection().isEmpty());
    const QPointF onRoute = archConnectorGeometries(c->project().arch).first().labelPoint;
    view.onHover(onRoute);
    EXPECT_EQ(view.cursor(), ArchCursor::arrow);

    tool(ArchTool::connect);
    drag({ 150, 130 }, { 450, 130 });
    ASSERT_EQ(doc().connectors.size(), 2);
    EXPECT_EQ(doc().connectors.last().fromId, A);
    EXPECT_EQ(doc().connectors.last().toId, B);
}

TEST_F(ArchPointerTest, ASecondFingerEndsAnEraserDrag)
{
    tool(ArchTool::eraser);
    kind = ArchPointerKind::touch;
    press({ 10, 10 }, 1);
    move({ 150, 130 }, 1);
    EXPECT_FALSE(doc().shapeById(A));
    press({ 300, 300 }, 2);
    EXPECT_FALSE(view.erasing());
    EXPECT_TRUE(view.pinching());
    move({ 450, 130 }, 1);
    release({ 450, 130 }, 1);
    release({ 300, 300 }, 2);
    move({ 450, 130 }, 2);
    EXPECT_TRUE(doc().shapeById(B));
    EXPECT_EQ(undos(), 1);
}

// ---- Moves, resizes, vertices

TEST_F(ArchPointerTest, MovesSnapToGuidesGridOrthoAndPolar)
{
    // B's centre x is 450; dragging A (centre 150) by 297 brings its centre within 6 of it.
    struct Row {
        const char* what;
        bool grid;
        bool ortho;
        bool polar;
        QPointF by;
        QPointF topLeft; // A's after the move
        QList<double> guideXs;
    };
    const Row rows[] = {
        { "centre onto another centre", false, false, false, { 297, 200 }, { 400, 300 }, { 450 } },
        { "free", false, false, false, { 37, 211 }, { 137, 311 }, {} },
        { "grid", true, false, false, { 37, 211 }, { 140, 320 }, {} },
        { "ortho keeps the larger component", false, true, false, { 37, 211 }, { 100, 311 }, {} },
        { "ortho on the grid", true, true, false, { 211, 37 }, { 320, 100 }, {} },
        { "polar at 15 degrees", false, false, true, { 100, 10 }, { 100 + std::hypot(100, 10), 100 }, {} },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        open(archDocOf({ archRect(A, QRectF(100, 100, 100, 60)), archRect(B, QRectF(400, 500, 100, 60)) }, {}, {},
            r.grid));
        arch().setArchOrtho(r.ortho);
        arch().setArchPolar(r.polar);
        select({ A });
        press({ 150, 130 });
        move(QPointF(150, 130) + r.by);
        EXPECT_EQ(view.paintOptions().guideXs, r.guideXs);
        release(QPointF(150, 130) + r.by);
        clock.advance(1000);
        EXPECT_NEAR(rectOf(A).left(), r.topLeft.x(), 1e-9);
        EXPECT_NEAR(rectOf(A).top(), r.topLeft.y(), 1e-9);
        EXPECT_TRUE(view.paintOptions().guideXs.isEmpty());
    }
    // A polar step shorter than 1.5 stays as it is.
    open(archDocOf({ archRect(A, QRectF(100, 100, 100, 60)) }));
    select({ A });
    press({ 150, 130 });
    move({ 151, 131 });
    EXPECT_EQ(view.paintOptions().moveDeltas->value(A), QPointF(1, 1));
}

TEST_F(ArchPointerTest, AVertexPressStoresEvenWithoutAMove)
{
    ArchShape line = archRect(QStringLiteral("L1"), QRectF(100, 300, 200, 0), ArchShapeType::line);
    line.a = QPointF(100, 300);
    line.b = QPointF(300, 300);
    ArchShape poly = archRect(QStringLiteral("P1"), QRectF(), ArchShapeType::polyline);
    poly.pts = { { 500, 300 }, { 600, 300 }, { 600, 400 } };
    open(archDocOf({ line, poly }, {}, {}, true));
    select({ QStringLiteral("L1") });
    press({ 304, 303 });
    release({ 304, 303 });
    EXPECT_EQ(undos(), 1);
    EXPECT_EQ(c->status(), QStringLiteral("编辑折点"));
    clock.advance(1000);
    drag({ 300, 300 }, { 333, 377 });
    EXPECT_EQ(doc().shapeById(QStringLiteral("L1"))->b, QPointF(340, 380)); // on the grid
    EXPECT_EQ(doc().shapeById(QStringLiteral("L1"))->rect, QRectF(100, 300, 240, 80));

    select({ QStringLiteral("P1") });
    press({ 600, 300 });
    move({ 700, 200 });
    EXPECT_EQ(view.paintOptions().previewShape->pts[1], QPointF(700, 200));
    release({ 700, 200 });
    EXPECT_EQ(doc().shapeById(QStringLiteral("P1"))->pts[1], QPointF(700, 200));
    EXPECT_EQ(doc().shapeById(QStringLiteral("P1"))->rect, QRectF(500, 200, 200, 200));
}

// ---- View gestures

TEST_F(ArchPointerTest, PinchHoldsTheZoomInItsRangeAndThePointBetweenTheFingers)
{
    kind = ArchPointerKind::touch;
    press({ 200, 200 }, 1);
    press({ 300, 200 }, 2);
    move({ 350, 200 }, 2); // 150 apart: zoom 1.5
    EXPECT_NEAR(doc().zoom, 1.5, 1e-9);
    // The world point (250, 200) under the first midpoint is under the new one (275, 200).
    EXPECT_NEAR(doc().panX, 275 - 250 * 1.5, 1e-9);
    EXPECT_NEAR(doc().panY, 200 - 200 * 1.5, 1e-9);
    move({ 5000, 200 }, 2);
    EXPECT_EQ(doc().zoom, 4.0);
    move({ 201, 200 }, 2);
    EXPECT_EQ(doc().zoom, 0.15);
    release({ 201, 200 }, 2);
    EXPECT_FALSE(view.pinching());
    move({ 500, 500 }, 1); // the remaining finger does nothing
    release({ 500, 500 }, 1);
    EXPECT_EQ(doc().zoom, 0.15);
    EXPECT_EQ(undos(), 0);

    // A wheel notch zooms about the pointer.
    open(archDocOf({}));
    view.onScroll({ 100, 100 }, -420);
    EXPECT_NEAR(doc().zoom, std::exp(1.0), 1e-9);
    EXPECT_NEAR(doc().panX, 100 - 100 * std::exp(1.0), 1e-9);
}

TEST_F(ArchPointerTest, ATouchPressOnEmptySpacePansAndALongPressTurnsItIntoAMarquee)
{
    kind = ArchPointerKind::touch;
    press({ 50, 50 });
    move({ 60, 55 });
    EXPECT_EQ(doc().panX, 10);
    release({ 60, 55 });
    clock.advance(1000);

    open(archDocOf({ archRect(A, QRectF(100, 100, 100, 60)) }));
    press({ 50, 50 });
    clock.advance(361);
    move({ 52, 52 });
    EXPECT_TRUE(view.paintOptions().marquee);
    move({ 160, 130 });
    release({ 160, 130 });
    EXPECT_EQ(selection(), QStringList { A });
    EXPECT_EQ(doc().panX, 0);
}

// ---- Connectors and eraser

TEST_F(ArchPointerTest, AConnectStrokeJoinsTwoShapesOrIsRefused)
{
    tool(ArchTool::connect);
    drag({ 150, 130 }, { 450, 130 });
    ASSERT_EQ(doc().connectors.size(), 1);
    const ArchConnector& made = doc().connectors[0];
    EXPECT_EQ(made.id, QStringLiteral("C1"));
    EXPECT_EQ(made.from, QPointF(200, 130)); // deep inside: towards the other end
    EXPECT_EQ(made.to, QPointF(400, 130));
    EXPECT_EQ(made.route, ArchRoute::ortho);
    EXPECT_EQ(made.color, 0xff7c8da6u);
    EXPECT_EQ(made.layerId, QStringLiteral("L0"));
    EXPECT_EQ(c->status(), QStringLiteral("连线：A → B"));
    EXPECT_EQ(undos(), 1);

    const QString refused = QStringLiteral("连线未创建：必须从图元边框开始，并在另一个图元边框结束");
    drag({ 150, 130 }, { 180, 140 }); // the same shape
    EXPECT_EQ(c->status(), refused);
    c->setStatus(QString());
    drag({ 150, 700 }, { 450, 130 }); // from nothing
    EXPECT_EQ(c->status(), refused);
    c->setStatus(QString());
    drag({ 198, 130 }, { 206, 130 }); // shorter than 12: dropped without a word
    EXPECT_EQ(c->status(), QString());
    EXPECT_EQ(doc().connectors.size(), 1);
}

class ArchConnectorDragTest : public ArchPointerTest {
protected:
    ArchConnectorDragTest()
    {
        // C1 from A's right side (200, 130) to B's left side (400, 130), drawn straight.
        open(archDocOf({ archRect(A, QRectF(100, 100, 100, 60)), archRect(B, QRectF(400, 100, 100, 60)),
            archRect(QStringLiteral("D"), QRectF(400, 400, 100, 60)) },
            { archLink(QStringLiteral("C1"), A, { 200, 130 }, B, { 400, 130 }) }));
        select({ QStringLiteral("C1") });
    }
    const ArchConnector& link() const { return doc().connectors[0]; }
    QList<QPointF> route() const { return archConnectorGeometries(c->project().arch).first().points; }
};

TEST_F(ArchConnectorDragTest, EndsAttachToShapesOrSpringBack)
{
    const QPointF end = route().last();
    drag(end, { 700, 700 });
    EXPECT_EQ(c->status(), QStringLiteral("连线端点未落在图元上，已恢复原连接"));
    EXPECT_EQ(link().toId, B);
    EXPECT_EQ(undos(), 0);

    press(end);
    move({ 450, 395 });
    ASSERT_TRUE(view.paintOptions().previewConnector);
    EXPECT_EQ(view.paintOptions().previewConnector->toId, QStringLiteral("D"));
    EXPECT_EQ(view.cursor(), ArchCursor::grabbing);
    release({ 450, 395 });
    EXPECT_EQ(link().toId, QStringLiteral("D"));
    EXPECT_EQ(link().to, QPointF(450, 400));
    EXPECT_EQ(c->status(), QStringLiteral("连线端点：已吸附到图形"));
    EXPECT_EQ(undos(), 1);
}

TEST_F(ArchConnectorDragTest, SegmentsAndCornersBecomeWaypoints)
{
    // A press on the middle segment stores the crossing leg it puts in, even without a move.
    const QList<QPointF> straight = route();
    const QPointF middle = (straight[1] + straight[2]) / 2;
    press(middle);
    release(middle);
    EXPECT_EQ(c->status(), QStringLiteral("拖动连线路径"));
    EXPECT_EQ(link().mids, (QList<QPointF> { { middle.x(), 130 }, { middle.x(), 130 } }));
    clock.advance(1000);

    // Dragging the leg sideways; near the page's middle x it snaps there with a guide.
    press(middle);
    move({ 590, 130 });
    EXPECT_EQ(view.paintOptions().guideXs, QList<double> { 594.5 });
    release({ 590, 130 });
    EXPECT_EQ(link().mids, (QList<QPointF> { { 594.5, 130 }, { 594.5, 130 } }));
    EXPECT_EQ(undos(), 2);
    clock.advance(1000);

    // A corner of the route becomes a waypoint dragged to the pointer.
    arch().updateArchConnector(link().copyWith({ .toId = QStringLiteral("D"), .to = QPointF(450, 400),
                                   .mids = QList<QPointF> {} }),
        QStringLiteral("test"));
    select({ QStringLiteral("C1") });
    const QList<QPointF> bent = route();
    ASSERT_GE(bent.size(), 4);
    const QPointF corner = bent[2];
    drag(corner, corner + QPointF(31, 47));
    EXPECT_EQ(c->status(), QStringLiteral("编辑连线折点"));
    EXPECT_TRUE(link().mids.contains(corner + QPointF(31, 47)));
}

TEST_F(ArchPointerTest, OneEraserDragIsOneUndoEntry)
{
    open(archDocOf({ archRect(A, QRectF(100, 100, 100, 60)), archRect(B, QRectF(400, 100, 100, 60)),
                       archRect(QStringLiteral("C"), QRectF(700, 100, 100, 60)) },
        { archLink(QStringLiteral("C1"), A, { 150, 160 }, QStringLiteral("C"), { 750, 160 }) }));
    tool(ArchTool::eraser);
    drag({ 50, 130 }, { 850, 130 }, 80);
    EXPECT_TRUE(doc().shapes.isEmpty());
    EXPECT_TRUE(doc().connectors.isEmpty());
    EXPECT_EQ(c->status(), QStringLiteral("橡皮：已擦除 3 项（可一次撤销回退）"));
    EXPECT_EQ(undos(), 1);
    c->undo();
    EXPECT_EQ(doc().shapes.size(), 3);
    EXPECT_EQ(doc().connectors.size(), 1);

    // A press that erases nothing still takes its entry.
    click({ 50, 700 });
    EXPECT_EQ(undos(), 1);
}

// ---- Gestures whose document changes under them

TEST_F(ArchPointerTest, AnUndoOrADeleteUnderAGestureEndsIt)
{
    arch().moveArchShapes({ { B, QPointF(0, 100) } });
    select({ A });
    press({ 150, 130 });
    move({ 150, 300 });
    c->undo();
    EXPECT_FALSE(view.paintOptions().moveDeltas);
    move({ 150, 400 });
    release({ 150, 400 });
    EXPECT_EQ(rectOf(A).topLeft(), QPointF(100, 100));
    clock.advance(1000);

    select({ A });
    press({ 200, 160 }); // a resize handle
    move({ 260, 200 });
    arch().removeArchSelection();
    EXPECT_FALSE(view.paintOptions().resizeRect);
    release({ 260, 200 });
    EXPECT_FALSE(doc().shapeById(A));
}

// ---- Double clicks and the text edit

TEST_F(ArchPointerTest, DoubleClicksCreateTextOpenTheEditorOrOpenAMechanism)
{
    // On empty space: a text shape centred on the press, selected, its editor open.
    press({ 700, 500 });
    release({ 700, 500 });
    press({ 710, 505 });
    ASSERT_EQ(doc().shapes.size(), 3);
    const ArchShape& text = doc().shapes.last();
    EXPECT_EQ(text.id, QStringLiteral("T1"));
    EXPECT_EQ(text.type, ArchShapeType::text);
    EXPECT_EQ(text.rect, QRectF(620, 483, 180, 44));
    EXPECT_EQ(text.strokeWidth, 0);
    EXPECT_EQ(text.fill, 0u);
    EXPECT_EQ(text.layerId, QStringLiteral("L0"));
    EXPECT_EQ(c->status(), QStringLiteral("新增文本"));
    EXPECT_EQ(selection(), QStringList { QStringLiteral("T1") });
    EXPECT_EQ(opened, QStringList { QStringLiteral("T1|") });
    release({ 710, 505 });
    view.commitTextEdit(QStringLiteral("网关\n集群"));
    EXPECT_EQ(doc().shapes.last().text, QStringLiteral("网关\n集群"));
    EXPECT_EQ(c->status(), QStringLiteral("编辑文字"));
    EXPECT_EQ(undos(), 2);
    view.commitTextEdit(QStringLiteral("again")); // the edit has ended
    EXPECT_EQ(undos(), 2);
    clock.advance(1000);

    // On a connector: its label.
    open(archDocOf({ archRect(A, QRectF(100, 100, 100, 60)), archRect(B, QRectF(400, 100, 100, 60)) },
        { archLink(QStringLiteral("C1"), A, { 200, 130 }, B, { 400, 130 }) }));
    press({ 300, 131 });
    release({ 300, 131 });
    press({ 300, 131 });
    release({ 300, 131 });
    EXPECT_EQ(opened.last(), QStringLiteral("C1|"));
    view.commitTextEdit(QStringLiteral("HTTP"));
    EXPECT_EQ(doc().connectors[0].label, QStringLiteral("HTTP"));
    EXPECT_EQ(c->status(), QStringLiteral("编辑连线标签"));
    clock.advance(1000);

    // On a mechanism block: it opens in the mechanism module.
    ArchShape block = archRect(QStringLiteral("M1"), QRectF(100, 400, 200, 150), ArchShapeType::mechanism);
    block.mechanism = std::make_shared<const LinkageDoc>();
    open(archDocOf({ block }));
    press({ 200, 450 });
    release({ 200, 450 });
    press({ 200, 450 });
    release({ 200, 450 });
    EXPECT_EQ(arch().linkageSourceShapeId(), QStringLiteral("M1"));
    EXPECT_EQ(opened.size(), 2);
}

} // namespace
} // namespace kvq::testing
