// The electrical canvas: wheel, drag and pinch to the zoom bounds, its recorded size and one
// automatic fit per output view.

#include "modules/elec/elec_commands.h"
#include "modules/elec/ui/elec_canvas.h"
#include "modules/elec/ui/elec_ui_fixture.h"
#include "theme/qt_theme.h"

#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QWheelEvent>
#include <cmath>

namespace kvq::testing {
namespace {

// Fixture that shows a real canvas over the test document and feeds it hand-built input events.
// The canvas changes the view through the document, so zoom and pan are read back from there
// rather than from the widget. Events are sent synchronously, so their effect can be checked on
// the next line, whereas layout and the automatic fit need settle() first. The document has to be
// set before the canvas is built, so that the first layout already sees it.
class ElecCanvasTest : public ElecUiTest {
protected:
    void open(const ElecDocPtr& d, QSize size = QSize(800, 600))
    {
        setDoc(d);
        canvas = std::make_unique<ElecCanvas>(*c, tok());
        canvas->resize(size);
        canvas->show();
        settle();
    }
    // A positive amount means scrolling down, which Qt reports as a negative y delta; pixel and
    // angle delta carry the same number. sendEvent does not take ownership, so the event may live
    // on the stack.
    void wheel(QPointF pos, int pixelsDown)
    {
        QWheelEvent e(pos, canvas->mapToGlobal(pos), QPoint(0, -pixelsDown), QPoint(0, -pixelsDown), Qt::NoButton,
            Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(canvas.get(), &e);
    }
    // For a zoom event the value is the relative change in scale: 1.0 doubles the current zoom and
    // -0.5 would halve it.
    void pinch(Qt::NativeGestureType type, QPointF pos, double value = 0)
    {
        QNativeGestureEvent e(type, QPointingDevice::primaryPointingDevice(), 2, pos, pos, canvas->mapToGlobal(pos), value,
            QPointF(), 0);
        QApplication::sendEvent(canvas.get(), &e);
    }
    double zoom() const { return doc().zoom; }
    QPointF pan() const { return { doc().panX, doc().panY }; }

    std::unique_ptr<ElecCanvas> canvas;
};

TEST_F(ElecCanvasTest, WheelDragAndPinchMoveTheViewWithinTheBounds)
{
    open(ElecDoc::empty());
    EXPECT_EQ(c->elec().elecViewportSize(), QSizeF(800, 600)) << "the size is recorded as it lays out";
    EXPECT_EQ(canvas->fitsScheduled(), 0) << "no fit without a result";
    // Cleared here so that the check after the gestures speaks for the navigation alone.
    c->setDirty(false);

    wheel(QPointF(100, 100), 120);
    // The zoom factor is exponential in the distance: 120 down gives exp(-120/420), about 0.751,
    // and 120 up gives the inverse, so the pair returns to 1 and to the same pan.
    EXPECT_NEAR(zoom(), std::exp(-120 / 420.0), 1e-12);
    wheel(QPointF(100, 100), -120);
    EXPECT_NEAR(zoom(), 1, 1e-12);
    EXPECT_NEAR(pan().x(), 0, 1e-9) << "the point under the pointer stays";
    // Far more scrolling than the range needs, so the zoom must end on the limit itself; that is
    // why the comparison is exact.
    for (int i = 0; i < 60; ++i)
        wheel(QPointF(100, 100), -1200);
    EXPECT_EQ(zoom(), ElecCommands::maxZoom);
    for (int i = 0; i < 80; ++i)
        wheel(QPointF(100, 100), 1200);
    EXPECT_EQ(zoom(), ElecCommands::minZoom);

    // A drag with any button moves the drawing by the pointer's movement, whatever the zoom.
    for (Qt::MouseButton button : { Qt::LeftButton, Qt::RightButton, Qt::MiddleButton }) {
        const QPointF before = pan();
        QTest::mousePress(canvas.get(), button, {}, QPoint(200, 200));
        // Two moves show that each counts from the previous position: 30 and -10, then 10 and -4,
        // add up to 40 and -14. Measuring both from the press point would give 70 and -24.
        for (QPoint at : { QPoint(230, 190), QPoint(240, 186) }) {
            QMouseEvent move(QEvent::MouseMove, at, canvas->mapToGlobal(at), Qt::NoButton, button, Qt::NoModifier);
            QApplication::sendEvent(canvas.get(), &move);
        }
        QTest::mouseRelease(canvas.get(), button, {}, QPoint(240, 186));
        EXPECT_NEAR(pan().x() - before.x(), 40, 1e-9) << button;
        EXPECT_NEAR(pan().y() - before.y(), -14, 1e-9) << button;
    }

    // Spreading to twice the distance doubles the starting zoom; the point under the starting
    // midpoint follows the midpoint.
    c->elec().setElecViewTransform(10, 20, 2);
    pinch(Qt::BeginNativeGesture, QPointF(300, 300));
    pinch(Qt::ZoomNativeGesture, QPointF(300, 300), 1.0);
    EXPECT_NEAR(zoom(), 4, 1e-12);
    // The drawing's x under the pointer is (300 - 10) / 2 = 145. At zoom 4 it lies 580 from the
    // origin, so the pan becomes 300 - 580 = -280 to keep it in place. For y the same sum gives
    // 300 - 140 * 4 = -260.
    EXPECT_NEAR(pan().x(), 300 - (300 - 10) / 2.0 * 4, 1e-9);
    EXPECT_NEAR(pan().y(), 300 - (300 - 20) / 2.0 * 4, 1e-9);
    pinch(Qt::ZoomNativeGesture, QPointF(300, 300), 1000);
    EXPECT_EQ(zoom(), ElecCommands::maxZoom);
    pinch(Qt::EndNativeGesture, QPointF(300, 300));
    pinch(Qt::BeginNativeGesture, QPointF(300, 300));
    // The factor is 1 - 0.99999 = 0.00001, which from the largest zoom would fall far below the
    // lower limit and has to stop there.
    pinch(Qt::ZoomNativeGesture, QPointF(300, 300), -0.99999);
    EXPECT_EQ(zoom(), ElecCommands::minZoom);
    pinch(Qt::EndNativeGesture, QPointF(300, 300));
    EXPECT_FALSE(c->dirty()) << "navigating never marks the document changed";

    // A zoom of 0 or not a number from a file: the pinch starts from 1, nothing breaks.
    for (double broken : { 0.0, std::nan("") }) {
        setDoc(doc().copyWith({ .zoom = broken, .panX = 0.0, .panY = 0.0 }));
        // Forces a paint with the broken zoom still in the document, before the pinch replaces it.
        canvas->grab();
        pinch(Qt::BeginNativeGesture, QPointF(100, 100));
        pinch(Qt::ZoomNativeGesture, QPointF(100, 100), 1.0);
        EXPECT_NEAR(zoom(), 2, 1e-12);
        pinch(Qt::EndNativeGesture, QPointF(100, 100));
    }
}

TEST_F(ElecCanvasTest, FitsOncePerOutputView)
{
    c->elec().setElecView(ElecOutputView::topology);
    open(sample());
    EXPECT_EQ(canvas->fitsScheduled(), 1);
    const double fitted = zoom();
    EXPECT_NE(fitted, 1) << "the fit ran after the frame";
    // Undoes the fit by hand; neither the refresh nor the resize that follows may schedule another
    // one.
    c->elec().setElecViewTransform(0, 0, 1);
    canvas->refresh();
    canvas->resize(900, 600);
    settle();
    EXPECT_EQ(canvas->fitsScheduled(), 1) << "no second fit for the same view";
    EXPECT_EQ(c->elec().elecViewportSize(), QSizeF(900, 600)) << "every layout records the size";

    c->elec().setElecView(ElecOutputView::simplified);
    canvas->refresh();
    settle();
    EXPECT_EQ(canvas->fitsScheduled(), 2);
    EXPECT_EQ(canvas->autoFitView(), ElecOutputView::simplified);
    c->elec().setElecView(ElecOutputView::topology);
    canvas->refresh();
    settle();
    // Going back to topology fits again: the canvas remembers the view it fitted last, not every
    // view it has fitted.
    EXPECT_EQ(canvas->fitsScheduled(), 3);

    // Forty pixels wide or narrower never fits.
    canvas = std::make_unique<ElecCanvas>(*c, tok());
    // A new canvas starts with its own count of 0, so the fits above do not matter here. Its width
    // sits exactly on the limit, which must still be refused.
    canvas->resize(40, 600);
    canvas->show();
    settle();
    EXPECT_EQ(canvas->fitsScheduled(), 0);
    EXPECT_FALSE(canvas->autoFitDone());
}

} // namespace
} // namespace kvq::testing
