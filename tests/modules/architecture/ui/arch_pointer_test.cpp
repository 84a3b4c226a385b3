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

TEST_F(ArchPointerTest, APressOnASelectedShapeKeepsTheSelectionAndControlTogglesIt)
{
    select({ A, B });
    drag({ 150, 130 }, { 150, 230 }); // on A, already selected: both move
    EXPECT_EQ(rectOf(A).topLeft(), QPointF(100, 200));
    EXPECT_EQ(rectOf(B).topLeft(), QPointF(400, 200));
    EXPECT_EQ(c->status(), QStringLiteral("移动"));
    EXPECT_EQ(undos(), 1);

    // Control on a selected shape takes it out; the others still follow the drag.
    control = true;
    drag({ 150, 230 }, { 150, 330 });
    EXPECT_EQ(selection(), QStringList { B });
    EXPECT_EQ(rectOf(A).topLeft(), QPointF(100, 200));
    EXPECT_EQ(rectOf(B).topLeft(), QPointF(400, 300));
    click({ 150, 230 }); // and on one not selected, adds it
    EXPECT_EQ(selection(), (QStringList { B, A }));
    control = false;
    click({ 450, 330 });
    EXPECT_EQ(selection(), (QStringList { B, A }));

    // A drag that ends within 6 pixels moves nothing, though the preview showed it moved.
    press({ 150, 230 });
    move({ 150, 260 });
    EXPECT_TRUE(view.paintOptions().moveDeltas);
    move({ 154, 233 });
    release({ 154, 233 });
    EXPECT_EQ(rectOf(A).topLeft(), QPointF(100, 200));
    EXPECT_EQ(undos(), 2);
}

TEST_F(ArchPointerTest, MovesSnapToGuidesOrTheGridOrFollowOrthoAndPolar)
{
    // C's centre x comes within 6 pixels of B's centre x: it snaps there under one vertical guide.
    const QString C = QStringLiteral("C");
    open(archDocOf({ archRect(A, QRectF(100, 100, 100, 60)), archRect(B, QRectF(400, 100, 100, 60)),
        archRect(C, QRectF(420, 300, 40, 40)) }));
    select({ C });
    press({ 440, 320 });
    move({ 447, 420 });
    EXPECT_EQ(view.paintOptions().guideXs, QList<double> { 450 });
    EXPECT_TRUE(view.paintOptions().guideYs.isEmpty());
    EXPECT_EQ(view.paintOptions().moveDeltas->value(C), QPointF(10, 100));
    release({ 447, 420 });
    EXPECT_EQ(rectOf(C).topLeft(), QPointF(430, 400));
    EXPECT_TRUE(view.paintOptions().guideXs.isEmpty());
    clock.advance(1000);

    // Without a guide the grid places the first shape's corner.
    open(archDocOf({ archRect(A, QRectF(100, 100, 100, 60)) }, {}, {}, true));
    select({ A });
    drag({ 150, 130 }, { 283, 437 });
    EXPECT_EQ(rectOf(A).topLeft(), QPointF(240, 400));

    // Ortho keeps the larger component, and the grid the corner on its line.
    open(archDocOf({ archRect(A, QRectF(100, 100, 100, 60)) }, {}, {}, true));
    select({ A });
    arch().setArchOrtho(true);
    drag({ 150, 130 }, { 183, 140 });
    EXPECT_EQ(rectOf(A).topLeft(), QPointF(140, 100));
    arch().setArchOrtho(false);

    // Polar at 15 degrees leaves drags under 1.5 alone and turns longer ones to a multiple of 15.
    open(archDocOf({ archRect(A, QRectF(100, 100, 100, 60)) }));
    select({ A });
    arch().setArchPolar(true);
    arch().setArchPolarDeg(15);
    press({ 150, 130 });
    move({ 151, 131 });
    EXPECT_EQ(view.paintOptions().moveDeltas->value(A), QPointF(1, 1));
    move({ 250, 150 }); // 11.3 degrees
    const QPointF d = view.paintOptions().moveDeltas->value(A);
    EXPECT_NEAR(std::atan2(d.y(), d.x()), M_PI / 12, 1e-9);
    EXPECT_NEAR(std::hypot(d.x(), d.y()), std::hypot(100, 20), 1e-9);
    EXPECT_TRUE(view.paintOptions().guideXs.isEmpty());
    release({ 250, 150 });
    EXPECT_NEAR(rectOf(A).left(), 100 + d.x(), 1e-9);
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

// ---- Pen strokes

TEST_F(ArchPointerTest, AStrokeKeepsOnlyPointsMoreThanAStepApart)
{
    // 100,000 pointer moves along 1,000 units.
    tool(ArchTool::pen);
    press({ 0, 600 });
    for (int i = 1; i <= 100'000; ++i)
        move({ i * 0.01, 600 });
    const QList<QPointF> kept = *view.paintOptions().draft;
    ASSERT_GT(kept.size(), 800);
    for (qsizetype i = 1; i < kept.size(); ++i)
        ASSERT_GT(kept[i].x() - kept[i - 1].x(), ArchViewState::drawStep);
    release({ 1000, 600 });
    EXPECT_FALSE(view.paintOptions().draft);
    clock.frame(ArchInk::morphMs);
    ASSERT_EQ(doc().shapes.size(), 3);
    EXPECT_EQ(doc().shapes.last().type, ArchShapeType::line);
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

TEST_F(ArchConnectorDragTest, CornersAndSegmentsBecomeWaypoints)
{
    // A segment pressed and let go stores the crossing leg it put in, at the press point.
    press({ 300, 130 });
    release({ 300, 130 });
    EXPECT_EQ(link().mids, (QList<QPointF> { { 300, 130 }, { 300, 130 } }));
    EXPECT_EQ(c->status(), QStringLiteral("拖动连线路径"));
    EXPECT_EQ(undos(), 1);
    clock.advance(1000);

    // An L-shaped route from A's bottom to D's left: its corner is dragged, snapping to the
    // middle of the page under a guide.
    open(archDocOf({ archRect(A, QRectF(100, 100, 100, 60)), archRect(QStringLiteral("D"), QRectF(400, 400, 100, 60)) },
        { archLink(QStringLiteral("C2"), A, { 150, 160 }, QStringLiteral("D"), { 400, 430 }) }));
    select({ QStringLiteral("C2") });
    const QList<QPointF> before = route();
    ASSERT_EQ(before, (QList<QPointF> { { 150, 160 }, { 150, 430 }, { 400, 430 } }));
    press({ 150, 430 });
    move({ 592, 300 });
    EXPECT_EQ(view.paintOptions().guideXs, QList<double> { 594.5 });
    release({ 592, 300 });
    EXPECT_EQ(link().mids, QList<QPointF> { QPointF(594.5, 300) });
    EXPECT_EQ(c->status(), QStringLiteral("编辑连线折点"));
    EXPECT_EQ(undos(), 2);

    // A segment of a connector with waypoints moves the waypoints on its line.
    clock.advance(1000);
    const QList<QPointF> shaped = route();
    qsizetype leg = -1;
    for (qsizetype j = 0; j + 1 < shaped.size(); ++j)
        if (shaped[j].x() == 594.5 && shaped[j + 1].x() == 594.5)
            leg = j;
    ASSERT_GE(leg, 0);
    const QPointF grab = (shaped[leg] + shaped[leg + 1]) / 2;
    drag(grab, grab + QPointF(-40, 25));
    ASSERT_EQ(link().mids.size(), 1);
    EXPECT_EQ(link().mids[0].x(), 554.5);
    EXPECT_EQ(link().mids[0].y(), 300);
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

TEST_F(ArchPointerTest, DoubleClicksMakeTextShapesAndOpenTheEditorOrAMechanism)
{
    // Too slow, or too far apart: no double click.
    click({ 700, 500 });
    press({ 700, 500 });
    release({ 700, 500 });
    clock.advance(ArchViewState::doubleClickMs);
    press({ 700, 500 });
    release({ 700, 500 });
    clock.advance(100);
    press({ 728, 500 });
    release({ 728, 500 });
    EXPECT_EQ(doc().shapes.size(), 2);

    // On empty space: a 180 by 44 text shape centred on the press, selected, the editor on it.
    clock.advance(100);
    press({ 727, 500 });
    ASSERT_EQ(doc().shapes.size(), 3);
    const ArchShape& made = doc().shapes.last();
    EXPECT_EQ(made.id, QStringLiteral("T1"));
    EXPECT_EQ(made.type, ArchShapeType::text);
    EXPECT_EQ(made.rect, QRectF(637, 478, 180, 44));
    EXPECT_EQ(made.strokeWidth, 0);
    EXPECT_EQ(made.layerId, QStringLiteral("L0"));
    EXPECT_EQ(opened, QStringList { QStringLiteral("T1|") });
    EXPECT_EQ(view.editId(), QStringLiteral("T1"));
    EXPECT_EQ(selection(), QStringList { QStringLiteral("T1") });
    EXPECT_EQ(c->status(), QStringLiteral("新增文本"));
    release({ 727, 500 });
    view.commitTextEdit(QStringLiteral("网关\n入口"));
    EXPECT_EQ(doc().shapeById(QStringLiteral("T1"))->text, QStringLiteral("网关\n入口"));
    EXPECT_EQ(c->status(), QStringLiteral("编辑文字"));
    EXPECT_EQ(undos(), 2);
    clock.advance(1000);

    // On a shape its text, on a connector its label.
    arch().addArchConnector(archLink(QStringLiteral("C1"), A, { 200, 130 }, B, { 400, 130 })
            .copyWith({ .label = QStringLiteral("调用") }), QString());
    for (const QPointF at : { QPointF(150, 130), QPointF(300, 130) }) {
        press(at);
        release(at);
        press(at);
        release(at);
        clock.advance(1000);
    }
    EXPECT_EQ(opened.mid(1), (QStringList { QStringLiteral("A|"), QStringLiteral("C1|调用") }));
    view.commitTextEdit(QStringLiteral("同步调用"));
    EXPECT_EQ(doc().connectors[0].label, QStringLiteral("同步调用"));
    EXPECT_EQ(c->status(), QStringLiteral("编辑连线标签"));

    // On a mechanism block: the block opens in the mechanism module.
    ArchShape block = archRect(QStringLiteral("M1"), QRectF(100, 300, 120, 80), ArchShapeType::mechanism);
    block.mechanism = LinkageDoc::empty();
    arch().addArchShape(block);
    press({ 160, 340 });
    release({ 160, 340 });
    press({ 160, 340 });
    release({ 160, 340 });
    EXPECT_EQ(c->moduleId(), ModuleIds::linkage);
    EXPECT_EQ(opened.size(), 3);
}

} // namespace
} // namespace kvq::testing
