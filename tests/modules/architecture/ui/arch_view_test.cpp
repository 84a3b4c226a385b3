// The architecture canvas widget on its own: construction, size and page fit, painting, Qt's
// pointer, wheel and key events, the in-place editor and what happens when the canvas goes away.

#include "modules/architecture/domain/arch_ink.h"
#include "modules/architecture/ui/arch_canvas_timing.h"
#include "modules/architecture/ui/arch_text.h"
#include "modules/architecture/ui/arch_view.h"
#include "modules/linkage/domain/linkage_doc.h"
#include "theme/qt_theme.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QTest>
#include <QTextEdit>
#include <QWheelEvent>
#include <cmath>

namespace kvq::testing {
namespace {

class ArchViewTest : public ArchTimedTest {
protected:
    ArchViewTest()
        : saved(ArchCanvasTiming::current())
    {
        ArchCanvasTiming::current() = clock.timing();
    }
    ~ArchViewTest() override { ArchCanvasTiming::current() = saved; }

    // A canvas of the given size, shown and laid out.
    std::unique_ptr<ArchView> makeView(QSize size = QSize(1281, 933))
    {
        auto view = std::make_unique<ArchView>(*c, Tokens::light);
        view->resize(size);
        view->show();
        QCoreApplication::processEvents();
        return view;
    }

    ArchCanvasTiming saved;
};

const QString A = QStringLiteral("A");
const QString B = QStringLiteral("B");

QList<QPointF> rectInk(const QRectF& box)
{
    return test::sample({ box.topLeft(), box.topRight(), box.bottomRight(), box.bottomLeft(), box.topLeft() }, 40);
}

// The canvas in a window of its own with A at (100, 100) and B at (400, 100), both 100 x 60, at
// zoom 1 and pan (0, 0): canvas pixels and world units coincide.
class ArchViewInputTest : public ArchViewTest {
protected:
    ArchViewInputTest()
    {
        window.resize(1000, 700);
        view = new ArchView(*c, Tokens::light, &window);
        view->setGeometry(0, 0, 1000, 700);
        window.show();
        QCoreApplication::processEvents();
        open(archDocOf({ archRect(A, QRectF(100, 100, 100, 60)), archRect(B, QRectF(400, 100, 100, 60)) }));
        c->notify();
    }

    void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held)
    {
        QMouseEvent e(type, at, view->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(view, &e);
    }
    // A press, moves along the way and a release, as a mouse reports them.
    void drag(QPointF from, QPointF to, Qt::MouseButton button = Qt::LeftButton)
    {
        mouse(QEvent::MouseButtonPress, from, button, button);
        for (int i = 1; i <= 10; ++i)
            mouse(QEvent::MouseMove, from + (to - from) * i / 10, Qt::NoButton, button);
        mouse(QEvent::MouseButtonRelease, to, button, Qt::NoButton);
        clock.advance(1000);
    }
    void stroke(const QList<QPointF>& points)
    {
        mouse(QEvent::MouseButtonPress, points.first(), Qt::LeftButton, Qt::LeftButton);
        for (const QPointF& p : points.mid(1))
            mouse(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, points.last(), Qt::LeftButton, Qt::NoButton);
    }
    void penStroke(const QList<QPointF>& points)
    {
        static const QPointingDevice stylus(QStringLiteral("stylus"), 4242, QInputDevice::DeviceType::Stylus,
            QPointingDevice::PointerType::Pen, QInputDevice::Capability::Position | QInputDevice::Capability::Pressure,
            1, 2);
        const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
            QTabletEvent e(type, &stylus, at, view->mapToGlobal(at), 0.5, 0, 0, 0, 0, 0, Qt::NoModifier, button, held);
            QApplication::sendEvent(view, &e);
        };
        send(QEvent::TabletPress, points.first(), Qt::LeftButton, Qt::LeftButton);
        for (const QPointF& p : points.mid(1))
            send(QEvent::TabletMove, p, Qt::NoButton, Qt::LeftButton);
        send(QEvent::TabletRelease, points.last(), Qt::LeftButton, Qt::NoButton);
    }
    void doubleClick(QPointF at)
    {
        mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        mouse(QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        QCoreApplication::processEvents(); // the field takes the focus
    }
    QRectF rectOf(const QString& id) const { return doc().shapeById(id)->rect; }

    QWidget window;
    ArchView* view = nullptr;
};

TEST_F(ArchViewInputTest, PenStrokesOfMouseAndTabletBecomeShapesAfterTheMorph)
{
    ASSERT_EQ(doc().zoom, 1);
    arch().setArchTool(ArchTool::pen);
    stroke(rectInk(QRectF(100, 300, 200, 120)));
    EXPECT_EQ(doc().shapes.size(), 2); // still morphing
    clock.frame(ArchInk::morphMs);
    ASSERT_EQ(doc().shapes.size(), 3);
    EXPECT_EQ(doc().shapes.last().type, ArchShapeType::rect);
    EXPECT_EQ(undos(), 1);
    clock.advance(20'000);

    penStroke(rectInk(QRectF(400, 300, 200, 120)));
    clock.frame(ArchInk::morphMs);
    ASSERT_EQ(doc().shapes.size(), 4);
    EXPECT_EQ(doc().shapes.last().type, ArchShapeType::rect);
    EXPECT_EQ(c->status(), QStringLiteral("识别为矩形"));
    EXPECT_EQ(undos(), 2);

    // With recognition off the strokes stay as ink until the recognise request plays them back.
    arch().setArchAutoRecognize(false);
    stroke(rectInk(QRectF(100, 500, 150, 80)));
    penStroke(rectInk(QRectF(400, 500, 150, 80)));
    ASSERT_EQ(doc().strokes.size(), 2);
    EXPECT_EQ(undos(), 4);
    arch().archRecognizeInk();
    for (int i = 0; i < 4; ++i)
        clock.frame(ArchInk::playStepMs);
    EXPECT_TRUE(doc().strokes.isEmpty());
    EXPECT_EQ(doc().shapes.size(), 6);
    EXPECT_EQ(undos(), 4);

    // A stroke still morphing when the canvas goes away is stored, not lost.
    arch().setArchAutoRecognize(true);
    stroke(rectInk(QRectF(700, 300, 150, 80)));
    delete view;
    EXPECT_EQ(doc().shapes.size(), 7);
}

TEST_F(ArchViewInputTest, ConnectorsMovesResizesMarqueeAndEraserFromTheMouse)
{
    arch().setArchTool(ArchTool::connect);
    drag({ 150, 130 }, { 450, 130 });
    ASSERT_EQ(doc().connectors.size(), 1);
    EXPECT_EQ(doc().connectors[0].toId, B);

    // A move snaps the first shape's corner to the grid; the connector follows.
    arch().setArchTool(ArchTool::select);
    open(c->project().arch->copyWith({ .gridSnap = true }));
    drag({ 150, 130 }, { 163, 247 });
    EXPECT_EQ(rectOf(A).topLeft(), QPointF(120, 220));
    EXPECT_EQ(c->status(), QStringLiteral("移动"));
    // The bottom-right handle of the selected shape resizes it, at least 24 each way: dragged past
    // the centre onto the grid point (140, 240), the shape keeps 24 up to it.
    drag({ 220, 280 }, { 130, 230 });
    EXPECT_EQ(rectOf(A), QRectF(116, 216, 24, 24));
    // A marquee from empty space selects what it crosses.
    drag({ 50, 50 }, { 600, 150 });
    EXPECT_EQ(arch().archSelectedIds(), (QStringList { B, QStringLiteral("C1") }));
    // Delete removes the selection.
    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_FALSE(doc().shapeById(B));
    EXPECT_TRUE(doc().connectors.isEmpty());

    // One eraser drag is one undo entry.
    c->undo();
    const qsizetype before = undos();
    arch().setArchTool(ArchTool::eraser);
    drag({ 50, 130 }, { 700, 130 });
    drag({ 50, 230 }, { 700, 230 });
    EXPECT_TRUE(doc().shapes.isEmpty());
    EXPECT_EQ(undos(), before + 2);
    c->undo();
    EXPECT_EQ(doc().shapes.size(), 1);
}

TEST_F(ArchViewInputTest, TheRightButtonPansAndTheWheelZoomsAboutThePointer)
{
    arch().setArchTool(ArchTool::pen);
    drag({ 300, 300 }, { 340, 320 }, Qt::RightButton);
    EXPECT_EQ(doc().panX, 40);
    EXPECT_EQ(doc().panY, 20);
    EXPECT_TRUE(doc().strokes.isEmpty());

    const QPointF at(500, 400);
    const QPointF world = view->state().toWorld(at);
    QWheelEvent up(at, view->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
        Qt::NoScrollPhase, false);
    const double zoom = doc().zoom;
    QApplication::sendEvent(view, &up);
    EXPECT_NEAR(doc().zoom, zoom * std::exp(120.0 / 420), 1e-9) << "one notch is 120 units";
    EXPECT_NEAR(view->state().toWorld(at).x(), world.x(), 1e-9);
    EXPECT_NEAR(view->state().toWorld(at).y(), world.y(), 1e-9);
}

TEST_F(ArchViewInputTest, DoubleClicksOpenTheFieldWhichKeepsItsKeys)
{
    // The window binds Delete to deleting the selection, as the shell does.
    QAction remove(&window);
    remove.setShortcut(Qt::Key_Delete);
    window.addAction(&remove);
    QObject::connect(&remove, &QAction::triggered, [this] { arch().removeArchSelection(); });
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    doubleClick({ 700, 500 });
    ASSERT_TRUE(view->textEditor());
    ASSERT_EQ(doc().shapes.size(), 3);
    EXPECT_EQ(doc().shapes.last().type, ArchShapeType::text);
    QTextEdit* field = view->textEditor()->field();
    EXPECT_TRUE(field->hasFocus());
    QTest::keyClicks(field, QStringLiteral("gatex"));
    // Through the window, where the shortcuts are looked up.
    QTest::keyClick(window.windowHandle(), Qt::Key_Left);
    QTest::keyClick(window.windowHandle(), Qt::Key_Delete);
    QTest::keyClick(window.windowHandle(), Qt::Key_Backspace);
    EXPECT_EQ(field->toPlainText(), QStringLiteral("gat"));
    ASSERT_EQ(doc().shapes.size(), 3); // the shape is still there
    view->setFocus();
    EXPECT_EQ(doc().shapes.last().text, QStringLiteral("gat"));
    EXPECT_EQ(c->status(), QStringLiteral("编辑文字"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(view->textEditor());

    // On a mechanism block, the block opens in the mechanism module.
    ArchShape block = archRect(QStringLiteral("M1"), QRectF(100, 300, 120, 80), ArchShapeType::mechanism);
    block.mechanism = LinkageDoc::empty();
    arch().addArchShape(block);
    clock.advance(1000);
    doubleClick({ 160, 340 });
    EXPECT_EQ(c->moduleId(), ModuleIds::linkage);
    EXPECT_FALSE(view->textEditor());
}

TEST_F(ArchViewTest, PaintsTheDocumentAndTheEmptyHint)
{
    const std::unique_ptr<ArchView> view = makeView();
    EXPECT_TRUE(view->findChild<QWidget*>(QStringLiteral("archEmptyHint"))->isVisible());

    open(archDocOf({ archRect(QStringLiteral("S1"), QRectF(100, 100, 200, 120)) }));
    c->notify();
    const QImage image = view->grab().toImage();
    EXPECT_FALSE(view->findChild<QWidget*>(QStringLiteral("archEmptyHint"))->isVisible());
    const QColor background = qcolor(Tokens::light.canvasBg);
    EXPECT_NE(image.pixelColor(200, 100), background); // the shape's top edge
    EXPECT_EQ(image.pixelColor(1250, 900), background);
}

} // namespace
} // namespace kvq::testing
