#pragma once

#include <QPoint>
#include <QPointF>
#include <QTimer>
#include <Qt>

class QEvent;
class QMouseEvent;
class QWheelEvent;
class QWidget;

namespace kvq {

// The steps a canvas reacts to. Positions are canvas pixels (from the widget's top-left corner);
// global positions are screen positions for popups.
class CanvasGestureSink {
public:
    virtual ~CanvasGestureSink() = default;

    // Every press, before the step it begins.
    virtual void pointerDown(QPointF pos) = 0;
    // A press that did not move past the drag distance: once it has been held still for
    // CanvasGestures::tapDelayMs, or at its release when that comes first.
    virtual void tap(QPointF pos, Qt::KeyboardModifiers modifiers) = 0;
    virtual void doubleTap(QPointF pos, QPoint globalPos) = 0;
    virtual void secondaryTap(QPointF pos, QPoint globalPos) = 0;
    // Hit tests of a drag use the position of pointerDown; pos is where the drag was recognised.
    virtual void dragStart(QPointF pos) = 0;
    // delta: the movement since the previous update (or the drag start).
    virtual void dragUpdate(QPointF pos, QPointF delta, Qt::KeyboardModifiers modifiers) = 0;
    // Ends a drag and a pinch alike.
    virtual void dragEnd() = 0;
    virtual void pinchStart(QPointF focal) = 0;
    // scale: relative to the zoom at pinchStart.
    virtual void pinchUpdate(QPointF focal, double scale) = 0;
    // delta: the scroll in pixels, positive y scrolling down the content.
    virtual void wheel(QPointF pos, QPointF delta, Qt::KeyboardModifiers modifiers) = 0;
    virtual void hover(QPointF pos) = 0;
    virtual void leave() = 0;
};

// A wheel or touchpad scroll in pixels, positive y scrolling down the content: a touchpad's own
// pixels, else CanvasGestures::pixelsPerNotch per notch.
QPointF wheelScrollPixels(const QWheelEvent& event);

// Turns one widget's mouse, wheel, touchpad and touch pinch events into canvas steps. The widget
// hands every event to handle(); the widget needs mouse tracking for hover steps.
class CanvasGestures {
public:
    // A wheel notch (120 eighths of a degree) scrolls this many pixels.
    static constexpr double pixelsPerNotch = 120;
    // A press held still this long taps before its release; a quicker drag does not tap.
    static constexpr int tapDelayMs = 100;

    // Which mouse buttons press, tap and drag: the left one (the right one taps as secondary),
    // or any button alike, for a canvas that only navigates.
    enum class DragButtons { left, any };

    CanvasGestures(QWidget& widget, CanvasGestureSink& sink, DragButtons buttons = DragButtons::left);

    // True when the event became a step (the widget then stops handling it).
    bool handle(QEvent* event);

    bool dragging() const { return _dragging; }
    bool pinching() const { return _pinching; }

private:
    void _startPinch(QPointF focal);
    void _end();
    void _tap(Qt::KeyboardModifiers modifiers);
    bool _drags(Qt::MouseButton button) const;
    bool _holding(const QMouseEvent& press) const;

    QWidget& _widget;
    CanvasGestureSink& _sink;
    DragButtons _buttons;
    Qt::MouseButton _pressButton = Qt::NoButton; // the button whose press began the step
    bool _pressed = false; // that button went down on the canvas
    bool _dragging = false;
    bool _tapPending = false; // the press may still tap: not dragged, not a double click
    bool _pinching = false;
    QTimer _tapTimer;
    Qt::KeyboardModifiers _pressModifiers;
    QPointF _pressPos;
    QPointF _lastPos;
    double _nativeScale = 1;
};

} // namespace kvq
