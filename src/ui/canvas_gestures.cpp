/*
 * Turns a widget's mouse, wheel, touchpad and touch events into canvas gestures for a sink.
 * handle() keeps the state between events: a press becomes a tap when it is released or held until
 * the timer fires, and a drag once it has moved far enough. A pinch, from a touchpad or a touch
 * screen, takes over from a press in progress. Drags and pinches both finish through _end(), so
 * the sink hears dragEnd for either.
 */
#include "ui/canvas_gestures.h"

#include <QApplication>
#include <QGestureEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPinchGesture>
#include <QWheelEvent>
#include <QWidget>
#include <utility>

namespace kvq {

// Exact pixels are preferred where the device reports them. Otherwise 120 units of angle make one
// notch: an angle of -240 becomes two notches, or +2 * pixelsPerNotch.
QPointF wheelScrollPixels(const QWheelEvent& e)
{
    // Qt counts a turn away from the user as positive; the content scrolls down for a positive
    // delta.
    return !e.pixelDelta().isNull() ? -QPointF(e.pixelDelta())
                                    : -QPointF(e.angleDelta()) / 120.0 * CanvasGestures::pixelsPerNotch;
}

CanvasGestures::CanvasGestures(QWidget& widget, CanvasGestureSink& sink, DragButtons buttons)
    : _widget(widget)
    , _sink(sink)
    , _buttons(buttons)
{
    // Touch screens pinch through the gesture framework; single touches arrive as mouse events.
    _widget.setAttribute(Qt::WA_AcceptTouchEvents);
    // Without this Qt would not send the QEvent::Gesture events that handle() reads pinches from.
    _widget.grabGesture(Qt::PinchGesture);
    _tapTimer.setSingleShot(true);
    _tapTimer.setInterval(tapDelayMs);
    // A button held still past the delay reports its tap while still down. No event is at hand
    // then, so the modifiers saved at the press are used.
    QObject::connect(&_tapTimer, &QTimer::timeout, &_widget, [this] { _tap(_pressModifiers); });
}

// Reached from both the timer and the release; clearing the flag as it is read lets only the first
// of them report the tap. The position is that of the press, not of the release.
void CanvasGestures::_tap(Qt::KeyboardModifiers modifiers)
{
    _tapTimer.stop();
    if (!std::exchange(_tapPending, false))
        return;
    _sink.tap(_pressPos, modifiers);
}

bool CanvasGestures::_drags(Qt::MouseButton button) const
{
    return button == Qt::LeftButton || (_buttons == DragButtons::any && button != Qt::NoButton);
}

// If the first button's release never arrived, it is missing from press.buttons(); the result is
// then false and the new press starts afresh.
bool CanvasGestures::_holding(const QMouseEvent& press) const
{
    // Another button pressed while the one that began the step is still down changes nothing.
    return _pressed && press.button() != _pressButton && (press.buttons() & _pressButton);
}

// A drag cut short here gets no dragEnd of its own; the sink hears a single one when the pinch
// ends. The tap timer may still fire, but finds no tap pending.
void CanvasGestures::_startPinch(QPointF focal)
{
    // A second finger ends the one-finger drag; its release then ends nothing more.
    _pressed = false;
    _dragging = false;
    _tapPending = false;
    _pinching = true;
    _sink.pinchStart(focal);
}

void CanvasGestures::_end()
{
    _pinching = false;
    _sink.dragEnd();
}

bool CanvasGestures::handle(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        const QPointF pos = e->position();
        // Comes before the test for a held button, so a right click is reported even during a left
        // drag and leaves that drag's state alone. When any button may drag, the right one goes on
        // to the code below.
        if (e->button() == Qt::RightButton && _buttons == DragButtons::left) {
            _sink.pointerDown(pos);
            _sink.secondaryTap(pos, e->globalPosition().toPoint());
            return true;
        }
        if (!_drags(e->button()) || _pinching || _holding(*e))
            return false;
        _sink.pointerDown(pos);
        _pressButton = e->button();
        _pressed = true;
        _dragging = false;
        _tapPending = true;
        _pressModifiers = e->modifiers();
        _pressPos = _lastPos = pos;
        _tapTimer.start();
        return true;
    }
    case QEvent::MouseButtonDblClick: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (!_drags(e->button()) || _pinching || _holding(*e))
            return false;
        const QPointF pos = e->position();
        _sink.pointerDown(pos);
        _pressButton = e->button();
        _pressed = true;
        _dragging = false;
        // Qt sends the second press of a double click as this event, so its release must not count
        // as another tap. The press is still recorded, and a drag can follow from it.
        _tapPending = false;
        _pressPos = _lastPos = pos;
        _sink.doubleTap(pos, e->globalPosition().toPoint());
        return true;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        const QPointF pos = e->position();
        // Also covers a step whose button is no longer down. Hover is reported only with no button
        // held; Qt sends such moves only while the widget tracks the mouse.
        if (!_pressed || !(e->buttons() & _pressButton)) {
            if (e->buttons() == Qt::NoButton)
                _sink.hover(pos);
            return true;
        }
        if (!_dragging) {
            // With a drag distance of 10, a move by (4, 5) adds up to 9 and is ignored, while (5,
            // 5) starts the drag.
            if ((pos - _pressPos).manhattanLength() < QApplication::startDragDistance())
                return true;
            _dragging = true;
            _tapPending = false;
            _sink.dragStart(pos);
        }
        // On a drag's first move `_lastPos` is still the press position, so the distance spent on
        // the threshold is not lost: from (100, 100) to (112, 100) the first delta is (12, 0).
        const QPointF delta = pos - _lastPos;
        _lastPos = pos;
        _sink.dragUpdate(pos, delta, e->modifiers());
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (!_pressed || e->button() != _pressButton)
            return e->button() == Qt::RightButton;
        // The state is cleared before the sink is called, so events that arrive during its work
        // find no press in progress. _tap() does nothing if the timer has already reported the tap
        // or the press was a double click.
        const bool wasDragging = _dragging;
        _pressed = false;
        _dragging = false;
        if (wasDragging)
            _end();
        else
            _tap(e->modifiers());
        return true;
    }
    case QEvent::Wheel: {
        auto* e = static_cast<QWheelEvent*>(event);
        _sink.wheel(e->position(), wheelScrollPixels(*e), e->modifiers());
        return true;
    }
    case QEvent::Leave:
        _sink.leave();
        return false;
    case QEvent::NativeGesture: {
        auto* e = static_cast<QNativeGestureEvent*>(event);
        switch (e->gestureType()) {
        case Qt::BeginNativeGesture:
            _nativeScale = 1;
            return true;
        case Qt::ZoomNativeGesture:
            // The pinch starts at the first zoom step rather than at the gesture's beginning,
            // which does not yet tell a zoom from a rotation.
            if (!_pinching) {
                _nativeScale = 1;
                _startPinch(e->position());
            }
            // Touchpads report each step's growth; the canvas wants the whole scale.
            _nativeScale *= 1 + e->value();
            // Two steps of 0.1 give 1.1 and then 1.21, both measured from the start of the pinch.
            _sink.pinchUpdate(e->position(), _nativeScale);
            return true;
        case Qt::EndNativeGesture:
            // A gesture that brought no zoom step started no pinch, so it must not send dragEnd.
            if (_pinching)
                _end();
            return true;
        default:
            return false;
        }
    }
    case QEvent::Gesture: {
        auto* e = static_cast<QGestureEvent*>(event);
        auto* pinch = static_cast<QPinchGesture*>(e->gesture(Qt::PinchGesture));
        if (!pinch)
            return false;
        // The gesture's centre is in screen coordinates, while the sink gets positions within the
        // widget.
        const QPointF focal = _widget.mapFromGlobal(pinch->centerPoint());
        switch (pinch->state()) {
        case Qt::GestureStarted:
            _startPinch(focal);
            break;
        case Qt::GestureUpdated:
            // totalScaleFactor() already counts from the start of the pinch, so nothing is
            // multiplied up here as it is for touchpads.
            if (_pinching)
                _sink.pinchUpdate(focal, pinch->totalScaleFactor());
            break;
        case Qt::GestureFinished:
        // A cancelled pinch ends like a finished one; the sink is not told the difference.
        case Qt::GestureCanceled:
            if (_pinching)
                _end();
            break;
        default:
            break;
        }
        e->accept(pinch);
        return true;
    }
    default:
        return false;
    }
}

} // namespace kvq
