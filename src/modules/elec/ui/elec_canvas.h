#pragma once

// The zoomable, pannable view of the electrical document: the electrical painter under the
// rulers, a hint while there is no result and an information chip. Wheel, drag and pinch become
// the controller's view commands; it records its size in the controller as it lays out and fits
// the view once per output view.

#include "theme/tokens.h"
#include "ui/canvas_gestures.h"

#include <QPointF>
#include <QWidget>
#include <optional>

namespace kvq {

class AppController;
class CanvasRulers;
enum class ElecOutputView;

class ElecCanvas : public QWidget, private CanvasGestureSink {
public:
    ElecCanvas(AppController& controller, Tokens tokens, QWidget* parent = nullptr);

    // Records the size, schedules the fit when due and repaints.
    void refresh();

    bool autoFitDone() const { return _autoFitDone; }
    std::optional<ElecOutputView> autoFitView() const { return _autoFitView; }
    int fitsScheduled() const { return _fitsScheduled; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void pointerDown(QPointF pos) override;
    void tap(QPointF, Qt::KeyboardModifiers) override {}
    void doubleTap(QPointF, QPoint) override {}
    void secondaryTap(QPointF, QPoint) override {}
    void dragStart(QPointF) override {}
    void dragUpdate(QPointF pos, QPointF delta, Qt::KeyboardModifiers modifiers) override;
    void dragEnd() override {}
    void pinchStart(QPointF focal) override;
    void pinchUpdate(QPointF focal, double scale) override;
    void wheel(QPointF pos, QPointF delta, Qt::KeyboardModifiers modifiers) override;
    void hover(QPointF) override {}
    void leave() override {}

    void _recordSize();
    void _maybeScheduleFit();

    AppController& _controller;
    Tokens _tokens;
    CanvasGestures _gestures;
    CanvasRulers* _rulers;
    double _pinchStartZoom = 1;
    QPointF _pinchStartFocal;
    QPointF _pinchStartPan;
    bool _autoFitDone = false;
    std::optional<ElecOutputView> _autoFitView;
    int _fitsScheduled = 0;
};

} // namespace kvq
