/*
 * Turns the Qt input events of one canvas into calls on a CanvasPointerSink. translateCanvasEvent
 * picks the case by event type and builds a CanvasPointerEvent through pointerOf where a step
 * needs one; touch events go through translateTouch, which handles each point by its own state.
 * Nothing is remembered between calls, so hover, drag and the end of a press are told apart by the
 * type and buttons of the event itself. Mouse events that Qt made from other input are taken
 * without a sink call, or one contact would be reported twice.
 */
#include "ui/canvas_pointer.h"

#include "ui/canvas_gestures.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QTabletEvent>
#include <QTouchEvent>
#include <QWheelEvent>
#include <QWidget>

namespace kvq {

namespace {

// Both lie below the touch base, so touch points 0 and 1 become 100 and 101 and cannot be mistaken
// for the mouse or the stylus.
constexpr int mousePointer = 0;
constexpr int stylusPointer = 1;
constexpr int touchPointerBase = 100;

CanvasPointerEvent pointerOf(
    int id, CanvasPointerKind kind, Qt::MouseButtons buttons, QPointF pos, const QInputEvent& e)
{
    return { id, kind, buttons, pos, e.modifiers(), qint64(e.timestamp()) };
}

void translateTouch(const QTouchEvent& e, CanvasPointerSink& sink)
{
    for (const QEventPoint& point : e.points()) {
        const CanvasPointerEvent pointer = pointerOf(
            touchPointerBase + point.id(), CanvasPointerKind::touch, Qt::LeftButton, point.position(), e);
        switch (point.state()) {
        case QEventPoint::Pressed:
            sink.onDown(pointer);
            break;
        case QEventPoint::Updated:
            sink.onMove(pointer);
            break;
        case QEventPoint::Released:
            sink.onUp(pointer);
            break;
        default:
            break;
        }
    }
}

} // namespace

bool translateCanvasEvent(
    QWidget& canvas, QEvent* event, CanvasPointerSink& sink, const QList<int>& canvasKeys)
{
    switch (event->type()) {
    // Qt sends this before it matches shortcuts; accepting it makes the key arrive as a KeyPress
    // instead, which then reaches onKey.
    case QEvent::ShortcutOverride: {
        auto* e = static_cast<QKeyEvent*>(event);
        if (e->modifiers() == Qt::NoModifier && canvasKeys.contains(e->key())) {
            e->accept();
            return true;
        }
        return false;
    }
    case QEvent::KeyPress: {
        auto* e = static_cast<QKeyEvent*>(event);
        if (!sink.onKey(e->key(), e->isAutoRepeat()))
            return false;
        e->accept();
        return true;
    }
    case QEvent::MouseButtonPress:
    // Qt sends a double click in place of the second press; without this case its release would
    // give an onUp with no onDown.
    case QEvent::MouseButtonDblClick: {
        auto* e = static_cast<QMouseEvent*>(event);
        // Touches and pens come as their own events; a further button during a gesture is ignored.
        if (e->source() != Qt::MouseEventNotSynthesized || (e->buttons() & ~e->button()))
            return true;
        // Only the button just pressed is down here: a right press during a left drag still has
        // left in buttons() and has returned above.
        canvas.setFocus(Qt::MouseFocusReason);
        sink.onDown(pointerOf(mousePointer, CanvasPointerKind::mouse, e->buttons(), e->position(), *e));
        return true;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->source() != Qt::MouseEventNotSynthesized)
            return true;
        if (e->buttons() == Qt::NoButton)
            sink.onHover(e->position());
        else
            sink.onMove(pointerOf(mousePointer, CanvasPointerKind::mouse, e->buttons(), e->position(), *e));
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->source() != Qt::MouseEventNotSynthesized || e->buttons() != Qt::NoButton)
            return true;
        // buttons() is empty by now, so the released button is passed instead. With left and right
        // both held, letting go of the first sends nothing and letting go of the last sends the
        // onUp.
        sink.onUp(pointerOf(mousePointer, CanvasPointerKind::mouse, e->button(), e->position(), *e));
        return true;
    }
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease: {
        auto* e = static_cast<QTabletEvent*>(event);
        const CanvasPointerEvent pointer
            = pointerOf(stylusPointer, CanvasPointerKind::stylus, e->buttons(), e->position(), *e);
        if (event->type() == QEvent::TabletPress) {
            canvas.setFocus(Qt::MouseFocusReason);
            sink.onDown(pointer);
        } else if (event->type() == QEvent::TabletRelease) {
            sink.onUp(pointer);
        } else if (e->buttons() == Qt::NoButton) {
            sink.onHover(e->position());
        } else {
            sink.onMove(pointer);
        }
        // Qt makes mouse events from tablet events that are not accepted.
        e->accept();
        return true;
    }
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        translateTouch(*static_cast<QTouchEvent*>(event), sink);
        event->accept();
        return true;
    case QEvent::TouchCancel: {
        auto* e = static_cast<QTouchEvent*>(event);
        for (const QEventPoint& point : e->points())
            sink.onCancel(touchPointerBase + point.id());
        if (e->points().isEmpty())
            sink.onCancel(touchPointerBase);
        return true;
    }
    case QEvent::Wheel: {
        auto* e = static_cast<QWheelEvent*>(event);
        sink.onScroll(e->position(), wheelScrollPixels(*e).y());
        return true;
    }
    case QEvent::NativeGesture: {
        auto* e = static_cast<QNativeGestureEvent*>(event);
        if (e->gestureType() != Qt::ZoomNativeGesture)
            return false;
        // Qt reports the zoom as a change, so a value of 0.05 becomes the factor 1.05.
        sink.onPinchStep(e->position(), 1 + e->value());
        return true;
    }
    case QEvent::Leave:
        sink.onLeave();
        // Reported but not taken, so the caller can go on with its own leave handling.
        return false;
    default:
        return false;
    }
}

} // namespace kvq
