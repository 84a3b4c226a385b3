#pragma once

#include <QList>
#include <QPointF>
#include <Qt>

class QEvent;
class QWidget;

namespace kvq {

enum class CanvasPointerKind { mouse, touch, stylus };

// One pointer step of an editing canvas, as the Qt event translator hands it over. Positions are
// canvas pixels from the top-left corner; the time is milliseconds on one steady clock. The mouse
// is pointer 0, a stylus pointer 1 and a touch point 100 plus its own id.
struct CanvasPointerEvent {
    int id = 0;
    CanvasPointerKind kind = CanvasPointerKind::mouse;
    Qt::MouseButtons buttons = Qt::LeftButton;
    QPointF pos;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    qint64 timeMs = 0;
};

// The pointer, wheel, pinch and key steps of an editing canvas's view state.
class CanvasPointerSink {
public:
    virtual ~CanvasPointerSink() = default;

    virtual void onDown(const CanvasPointerEvent& e) = 0;
    virtual void onMove(const CanvasPointerEvent& e) = 0;
    virtual void onUp(const CanvasPointerEvent& e) = 0;
    virtual void onCancel(int pointerId) = 0;
    virtual void onHover(QPointF local) = 0;
    virtual void onLeave() = 0;
    // dy: the vertical scroll in pixels, positive scrolling down (zooms out).
    virtual void onScroll(QPointF local, double dy) = 0;
    // A touchpad pinch step: the zoom grows by the factor about the point.
    virtual void onPinchStep(QPointF local, double factor) = 0;
    // Key-down only; true for the keys the canvas handles.
    virtual bool onKey(int key, bool autoRepeat) = 0;
};

// Turns one of the canvas's mouse, tablet, touch, wheel, pinch and key events into the sink's
// steps; true when the event was taken. A press of the mouse or a stylus focuses the canvas;
// `canvasKeys`, pressed without modifiers, win over the window's shortcuts while it has focus.
bool translateCanvasEvent(
    QWidget& canvas, QEvent* event, CanvasPointerSink& sink, const QList<int>& canvasKeys);

} // namespace kvq
