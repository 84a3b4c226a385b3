// The architecture canvas as the application's shell mounts it: drawn on with the mouse and a
// pen, connected, moved, erased and labelled, with the toolbar's tools and recognition button and
// the module's shortcuts around it. The canvas's frame ticker and clock are the test's.

#include "modules/architecture/domain/arch_ink.h"
#include "modules/architecture/ui/arch_canvas_timing.h"
#include "modules/architecture/ui/arch_screen_fixture.h"
#include "modules/architecture/ui/arch_text.h"
#include "modules/architecture/ui/arch_view.h"

#include <QMouseEvent>
#include <QTextEdit>
#include <QToolButton>

namespace kvq::testing {
namespace {

QList<QPointF> rectInk(const QRectF& box)
{
    return test::sample({ box.topLeft(), box.topRight(), box.bottomRight(), box.bottomLeft(), box.topLeft() }, 40);
}

// Installs the manual timing before the shell builds the canvas, and puts the real one back.
struct ManualCanvasTiming {
    ManualCanvasTiming()
        : saved(ArchCanvasTiming::current())
    {
        ArchCanvasTiming::current() = clock.timing();
    }
    ~ManualCanvasTiming() { ArchCanvasTiming::current() = saved; }

    ArchManualTiming clock;
    ArchCanvasTiming saved;
};

class ArchViewShellTest : public ::testing::Test {
protected:
    ArchView* canvas() { return f.find<ArchView>(QStringLiteral("archCanvas")); }
    void tool(const char* name) { f.click(f.find<QToolButton>(QString::fromLatin1(name))); }
    // Where a world point shows on the canvas.
    QPointF local(QPointF world)
    {
        const ArchDoc& d = f.doc();
        return { world.x() * d.zoom + d.panX, world.y() * d.zoom + d.panY };
    }
    void mouse(QEvent::Type type, QPointF world, Qt::MouseButtons held)
    {
        if (!canvas())
            return; // the module was left
        const QPointF at = local(world);
        QMouseEvent e(type, at, canvas()->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(canvas(), &e);
    }
    // A stroke or drag through world points, as the mouse reports it.
    void stroke(const QList<QPointF>& world)
    {
        mouse(QEvent::MouseButtonPress, world.first(), Qt::LeftButton);
        for (const QPointF& p : world.mid(1))
            mouse(QEvent::MouseMove, p, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, world.last(), Qt::NoButton);
        test::settle();
    }
    void drag(QPointF from, QPointF to)
    {
        stroke(test::sample({ from, to }, 12));
        timing.clock.advance(1000);
    }
    void doubleClick(QPointF world)
    {
        mouse(QEvent::MouseButtonPress, world, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, world, Qt::NoButton);
        mouse(QEvent::MouseButtonDblClick, world, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, world, Qt::NoButton);
        test::settle();
    }
    qsizetype undos() { return f.controller->undoStack().size(); }

    ManualCanvasTiming timing;
    test::ArchScreen f;
};

TEST_F(ArchViewShellTest, ShapesAreDrawnConnectedMovedErasedAndLabelled)
{
    ASSERT_TRUE(canvas());
    tool("archToolPen");
    stroke(rectInk(QRectF(100, 100, 200, 120)));
    stroke(test::lidEllipse(QRectF(500, 100, 200, 120), 120, 0)); // seconds later: no cylinder pairing
    timing.clock.frame(ArchInk::morphMs);
    ASSERT_EQ(f.doc().shapes.size(), 2);
    EXPECT_EQ(f.doc().shapes[0].type, ArchShapeType::rect);
    EXPECT_EQ(undos(), 2);
    const QString first = f.doc().shapes[0].id;
    const QString second = f.doc().shapes[1].id;

    tool("archToolConnect");
    drag({ 200, 160 }, { 600, 160 });
    ASSERT_EQ(f.doc().connectors.size(), 1);
    EXPECT_EQ(f.controller->status(), QStringLiteral("连线：%1 → %2").arg(first, second));

    // Moved by the select tool, the connector follows; its label is typed in place.
    tool("archToolSelect");
    drag({ 200, 160 }, { 200, 360 });
    EXPECT_EQ(f.doc().shapeById(first)->rect.top(), 300);
    const QPointF label = archConnectorGeometries(f.controller->project().arch).first().labelPoint;
    doubleClick(label);
    ASSERT_TRUE(canvas()->textEditor());
    QTest::keyClicks(canvas()->textEditor()->field(), QStringLiteral("HTTP"));
    canvas()->setFocus();
    test::settle();
    EXPECT_EQ(f.doc().connectors[0].label, QStringLiteral("HTTP"));

    // One eraser stroke over both shapes takes them with their connector, under one undo entry.
    tool("archToolEraser");
    const qsizetype before = undos();
    stroke({ { 200, 360 }, { 400, 250 }, { 600, 160 } });
    EXPECT_TRUE(f.doc().shapes.isEmpty());
    EXPECT_TRUE(f.doc().connectors.isEmpty());
    EXPECT_EQ(undos(), before + 1);
    f.controller->undo();
    EXPECT_EQ(f.doc().shapes.size(), 2);
    EXPECT_EQ(f.doc().connectors.size(), 1);
}

TEST_F(ArchViewShellTest, TheRecognizeButtonPlaysTheInkBackAndLeavingStoresWhatMorphs)
{
    f.arch().setArchAutoRecognize(false);
    tool("archToolPen");
    stroke(rectInk(QRectF(100, 100, 200, 120)));
    stroke(rectInk(QRectF(500, 100, 200, 120)));
    ASSERT_EQ(f.doc().strokes.size(), 2);
    tool("archRecognize");
    for (int i = 0; i < 4; ++i)
        timing.clock.frame(ArchInk::playStepMs);
    EXPECT_TRUE(f.doc().strokes.isEmpty());
    EXPECT_EQ(f.doc().shapes.size(), 2);

    // The module is left within the morph: the shape is stored all the same.
    f.arch().setArchAutoRecognize(true);
    stroke(rectInk(QRectF(100, 400, 200, 120)));
    f.controller->goHome();
    test::settle();
    EXPECT_FALSE(canvas());
    EXPECT_EQ(f.doc().shapes.size(), 3);
}

TEST_F(ArchViewShellTest, DeleteWhileTypingEditsTheTextAndAMechanismBlockOpens)
{
    f.load(test::archScreenDoc());
    QApplication::setActiveWindow(&f.window);
    doubleClick({ 188, 144 }); // S1, "网关"
    ASSERT_TRUE(canvas()->textEditor());
    QTextEdit* field = canvas()->textEditor()->field();
    ASSERT_TRUE(field->hasFocus());
    QTest::keyClick(field, Qt::Key_Home);
    QTest::keyClick(field, Qt::Key_Delete);
    EXPECT_EQ(field->toPlainText(), QStringLiteral("关"));
    EXPECT_TRUE(f.doc().shapeById(QStringLiteral("S1")));
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(f.arch().archSelectedIds(), QStringList { QStringLiteral("S1") });
    canvas()->setFocus();
    test::settle();
    EXPECT_EQ(f.doc().shapeById(QStringLiteral("S1"))->text, QStringLiteral("关"));

    timing.clock.advance(1000);
    doubleClick({ 640, 400 }); // S3, a mechanism block with its four-bar
    EXPECT_EQ(f.controller->moduleId(), QStringLiteral("linkage"));
}

} // namespace
} // namespace kvq::testing
