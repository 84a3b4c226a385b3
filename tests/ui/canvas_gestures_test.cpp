/*
 * Feeds hand-built Qt mouse, wheel and native gesture events to CanvasGestures and compares the
 * calls it makes on its sink with an expected list. Each case gets a Driver of its own, whose sink
 * turns the calls into short lines, so order and coordinates are checked along with the kind of
 * call. Events go straight to handle() and need no visible window. A press that is held still is
 * different: its tap arrives while the event loop runs.
 */
#include "ui/canvas_gestures.h"

#include <QApplication>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QStringList>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

namespace kvq {
namespace {

// Whole coordinates print without a fraction, so 10.0 becomes "10" and the expected lines can be
// written by hand.
QString pt(QPointF p)
{
    return QStringLiteral("%1,%2").arg(p.x()).arg(p.y());
}

// Writes every step down as a short line.
class RecordingSink : public CanvasGestureSink {
public:
    // Cases may add a line of their own to mark a moment between two events.
    QStringList steps;

    void pointerDown(QPointF p) override { steps << "down " + pt(p); }
    void tap(QPointF p, Qt::KeyboardModifiers m) override
    {
        // A modifier is written only when it is held, so an unexpected one makes the lines differ.
        steps << "tap " + pt(p) + (m & Qt::ControlModifier ? " ctrl" : "");
    }
    void doubleTap(QPointF p, QPoint) override { steps << "double " + pt(p); }
    void secondaryTap(QPointF p, QPoint) override { steps << "secondary " + pt(p); }
    void dragStart(QPointF p) override { steps << "start " + pt(p); }
    void dragUpdate(QPointF p, QPointF d, Qt::KeyboardModifiers m) override
    {
        steps << "update " + pt(p) + " by " + pt(d) + (m & Qt::ShiftModifier ? " shift" : "");
    }
    void dragEnd() override { steps << "end"; }
    void pinchStart(QPointF f) override { steps << "pinch " + pt(f); }
    void pinchUpdate(QPointF f, double s) override { steps << "scale " + pt(f) + " x" + QString::number(s); }
    void wheel(QPointF p, QPointF d, Qt::KeyboardModifiers m) override
    {
        steps << "wheel " + pt(p) + " by " + pt(d) + (m & Qt::ControlModifier ? " ctrl" : "");
    }
    void hover(QPointF p) override { steps << "hover " + pt(p); }
    void leave() override { steps << "leave"; }
};

// Sends events to a widget whose gestures feed the recording sink.
struct Driver {
    explicit Driver(CanvasGestures::DragButtons buttons)
        : gestures(widget, sink, buttons)
    {
    }

    // Members are constructed in the order declared. gestures is built from the widget and the
    // sink, so it has to come after them, and it is destroyed before them.
    QWidget widget;
    RecordingSink sink;
    CanvasGestures gestures;

    // In Qt, button is the one that caused the event and buttons are those held once it has
    // happened. A move therefore has no button, and the release helper below reports none still
    // held. The same point serves as local and global position.
    void mouse(QEvent::Type type, QPointF p, Qt::MouseButton button, Qt::MouseButtons buttons,
        Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QMouseEvent e(type, p, p, button, buttons, m);
        gestures.handle(&e);
    }
    void press(QPointF p, Qt::MouseButton b = Qt::LeftButton) { mouse(QEvent::MouseButtonPress, p, b, b); }
    void move(QPointF p, Qt::KeyboardModifiers m = Qt::NoModifier, Qt::MouseButtons held = Qt::LeftButton)
    {
        mouse(QEvent::MouseMove, p, Qt::NoButton, held, m);
    }
    void release(QPointF p, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        mouse(QEvent::MouseButtonRelease, p, b, Qt::NoButton, m);
    }
    void native(Qt::NativeGestureType type, QPointF p, double value)
    {
        // Two fingers and no delta, so the value alone carries the zoom.
        QNativeGestureEvent e(type, QPointingDevice::primaryPointingDevice(), 2, p, p, p, value, QPointF());
        gestures.handle(&e);
    }
};

// Past the drag distance, which the test checks once the application exists.
constexpr int far = 40;

// The buttons field comes last and has a default, so a case can leave it out to get left-button
// dragging.
struct GestureCase {
    const char* name;
    std::function<void(Driver&)> input;
    QStringList steps;
    CanvasGestures::DragButtons buttons = CanvasGestures::DragButtons::left;
};

class CanvasGesturesTest : public ::testing::TestWithParam<GestureCase> { };

TEST_P(CanvasGesturesTest, TurnsEventsIntoSteps)
{
    // The test stops here if the platform's drag distance is 40 or more, since moves by far would
    // then not count as drags and the lists below would not apply.
    ASSERT_LT(QApplication::startDragDistance(), far);
    Driver d(GetParam().buttons);
    GetParam().input(d);
    EXPECT_EQ(d.sink.steps, GetParam().steps) << d.sink.steps.join(" | ").toStdString();
}

// The function at the end names each test after its case. GoogleTest requires such names to be
// unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Events, CanvasGesturesTest,
    ::testing::Values(GestureCase { "ClickIsATapAtThePress",
                          [](Driver& d) {
                              d.press({ 10, 10 });
                              // Ctrl is held at the release only, so the tap takes its modifiers
                              // from there.
                              d.release({ 10, 10 }, Qt::LeftButton, Qt::ControlModifier);
                          },
                          { "down 10,10", "tap 10,10 ctrl" } },
        GestureCase { "PressHeldStillTapsBeforeTheRelease",
            [](Driver& d) {
                d.press({ 10, 10 });
                // Runs the event loop until the tap arrives, for at most 3 seconds. The marker
                // added next proves that the tap came before the release and that the release adds
                // no second one.
                EXPECT_TRUE(QTest::qWaitFor([&d] { return d.sink.steps.size() > 1; }, 3000));
                d.sink.steps << "released";
                d.release({ 10, 10 });
            },
            { "down 10,10", "tap 10,10", "released" } },
        GestureCase { "MovesWithinTheDragDistanceStillTap",
            [](Driver& d) {
                d.press({ 10, 10 });
                d.move({ 11, 11 }); // within any drag distance
                // The tap is reported at the press, 10,10, although the button comes up at 12,11.
                d.release({ 12, 11 });
            },
            { "down 10,10", "tap 10,10" } },
        GestureCase { "DragStartsPastTheDistanceAndEndsOnRelease",
            [](Driver& d) {
                d.press({ 10, 10 });
                // One move gives two steps: the start at the new point, then an update with the
                // full offset from the press, 50 - 10 = 40, so the distance covered before the
                // drag began is not lost. The next update counts from the previous move: 55 - 50 =
                // 5 and 12 - 10 = 2.
                d.move({ 10.0 + far, 10 });
                d.move({ 15.0 + far, 12 }, Qt::ShiftModifier);
                d.release({ 15.0 + far, 12 });
                d.move({ 40, 40 }); // a stray move after the release starts nothing
            },
            { "down 10,10", "start " + pt({ 10.0 + far, 10 }),
                "update " + pt({ 10.0 + far, 10 }) + " by " + pt({ far * 1.0, 0 }),
                "update " + pt({ 15.0 + far, 12 }) + " by 5,2 shift", "end" } },
        GestureCase { "SecondPressOfADoubleClickIsADoubleTapWithoutATap",
            [](Driver& d) {
                d.press({ 5, 6 });
                d.release({ 5, 6 });
                // Qt sends this event in place of the second press, so it has to produce the
                // "down" as well. The release that follows must not add a tap.
                d.mouse(QEvent::MouseButtonDblClick, { 5, 6 }, Qt::LeftButton, Qt::LeftButton);
                d.release({ 5, 6 });
            },
            { "down 5,6", "tap 5,6", "down 5,6", "double 5,6" } },
        GestureCase { "RightPressIsASecondaryTap",
            [](Driver& d) {
                // With left-button dragging, a right click gives a secondary tap and no plain one.
                d.press({ 7, 8 }, Qt::RightButton);
                d.release({ 7, 8 }, Qt::RightButton);
            },
            { "down 7,8", "secondary 7,8" } },
        GestureCase { "MovesWithoutButtonsHover",
            [](Driver& d) {
                d.mouse(QEvent::MouseMove, { 3, 4 }, Qt::NoButton, Qt::NoButton);
            },
            { "hover 3,4" } },
        GestureCase { "WheelNotchScrollsOneHundredTwentyPixelsDownTheContent",
            [](Driver& d) {
                // One notch toward the user is -120 in Qt. The sink gets +120, because it is told
                // how far to move down the content and the sign is turned round.
                QWheelEvent down({ 20, 30 }, { 20, 30 }, QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::ControlModifier, Qt::NoScrollPhase, false);
                d.gestures.handle(&down);
                // When an event carries both deltas, the pixel one wins: (4, 9) turns into (-4,
                // -9) and the angle of 120 is ignored.
                QWheelEvent pixels({ 1, 2 }, { 1, 2 }, QPoint(4, 9), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
                d.gestures.handle(&pixels);
            },
            { "wheel 20,30 by 0,120 ctrl", "wheel 1,2 by -4,-9" } },
        GestureCase { "TouchpadZoomIsAPinchWithTheWholeScale",
            [](Driver& d) {
                d.native(Qt::BeginNativeGesture, { 50, 60 }, 0);
                // Qt sends zoom as increments, while the sink gets the scale since the pinch
                // began: 1 x (1 + 0.5) = 1.5, then 1.5 x (1 + 1) = 3.
                d.native(Qt::ZoomNativeGesture, { 50, 60 }, 0.5);
                d.native(Qt::ZoomNativeGesture, { 50, 60 }, 1);
                d.native(Qt::EndNativeGesture, { 50, 60 }, 0);
            },
            { "pinch 50,60", "scale 50,60 x1.5", "scale 50,60 x3", "end" } },
        GestureCase { "PinchDuringADragTakesOverUntilItEnds",
            [](Driver& d) {
                d.press({ 10, 10 });
                d.move({ 10.0 + far, 10 });
                // No begin event comes first, so the zoom itself has to start the pinch. The drag
                // gets no "end" of its own; the one that closes the pinch is the last step, and
                // the release adds nothing.
                d.native(Qt::ZoomNativeGesture, { 20, 20 }, 1);
                d.move({ 30.0 + far, 10 }); // the drag was handed to the pinch
                d.native(Qt::EndNativeGesture, { 20, 20 }, 0);
                d.release({ 30.0 + far, 10 });
            },
            { "down 10,10", "start " + pt({ 10.0 + far, 10 }),
                "update " + pt({ 10.0 + far, 10 }) + " by " + pt({ far * 1.0, 0 }), "pinch 20,20",
                "scale 20,20 x2", "end" } },
        GestureCase { "OnlyTheLeftButtonDragsByDefault",
            [](Driver& d) {
                // A button that may not drag is ignored entirely, without even a "down".
                d.press({ 10, 10 }, Qt::MiddleButton);
                d.move({ 10.0 + far, 10 }, Qt::NoModifier, Qt::MiddleButton);
                d.release({ 10.0 + far, 10 }, Qt::MiddleButton);
            },
            {} },
        GestureCase { "AnyButtonDragsAndTapsWhenAsked",
            [](Driver& d) {
                // With any button allowed, the right one drags like the left, and the middle click
                // below gives a plain tap.
                d.press({ 10, 10 }, Qt::RightButton);
                d.move({ 10.0 + far, 10 }, Qt::NoModifier, Qt::RightButton);
                d.release({ 10.0 + far, 10 }, Qt::RightButton);
                d.press({ 3, 4 }, Qt::MiddleButton);
                d.release({ 3, 4 }, Qt::MiddleButton);
            },
            { "down 10,10", "start " + pt({ 10.0 + far, 10 }),
                "update " + pt({ 10.0 + far, 10 }) + " by " + pt({ far * 1.0, 0 }), "end", "down 3,4", "tap 3,4" },
            CanvasGestures::DragButtons::any },
        GestureCase { "ASecondButtonDuringADragChangesNothing",
            [](Driver& d) {
                d.press({ 10, 10 });
                d.move({ 10.0 + far, 10 });
                // The second press must neither report a "down" nor restart the drag, so the next
                // move still counts from the last point: 52 - 50 = 2.
                d.mouse(QEvent::MouseButtonPress, { 10.0 + far, 10 }, Qt::RightButton,
                    Qt::LeftButton | Qt::RightButton);
                d.move({ 12.0 + far, 10 }, Qt::NoModifier, Qt::LeftButton | Qt::RightButton);
                // The left button is still held here, so the drag goes on and ends with the
                // release below.
                d.mouse(QEvent::MouseButtonRelease, { 12.0 + far, 10 }, Qt::RightButton, Qt::LeftButton);
                d.release({ 12.0 + far, 10 });
            },
            { "down 10,10", "start " + pt({ 10.0 + far, 10 }),
                "update " + pt({ 10.0 + far, 10 }) + " by " + pt({ far * 1.0, 0 }),
                "update " + pt({ 12.0 + far, 10 }) + " by 2,0", "end" },
            CanvasGestures::DragButtons::any }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kvq
