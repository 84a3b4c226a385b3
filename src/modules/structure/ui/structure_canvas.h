#pragma once

#include "modules/structure/domain/structure_shape.h"
#include "modules/structure/render/structure_painter.h"
#include "state/timing.h"
#include "ui/canvas_gestures.h"

#include <QDateTime>
#include <QPointF>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QLabel;

namespace kvq {

class AppController;
class CanvasRulers;

// One chip of the canvas's legend.
struct StructureLegendItem {
    QString label;
    Argb color;
};
// The legend's chips in order: the target, the sketch while it has points, the result and, while
// it is shown, the Fourier curve.
QList<StructureLegendItem> structureLegendItems(const StructureDoc& doc, bool fourierOn, const Tokens& t);

// Where the canvas's per-frame ticker and its clock come from; tests hand in manual ones.
struct StructureFrameTiming {
    std::function<std::unique_ptr<Ticker>()> ticker;
    std::function<QDateTime()> now;

    static StructureFrameTiming& current();
};

// The structure workspace: draws the document through StructurePainter under millimetre rulers
// with a legend and, on an empty document, a hint; turns presses, drags, releases, the wheel and
// pinches into the structure commands; and steps the one-cycle playback once per frame while it
// runs. Only the gesture in progress lives here; everything else is the controller's.
class StructureCanvas : public QWidget, private CanvasGestureSink {
public:
    static constexpr int framePeriodMs = 16;

    explicit StructureCanvas(AppController& controller, QWidget* parent = nullptr);
    ~StructureCanvas() override;

    bool tickerActive() const { return _tickerActive; }
    const StructurePainter& painter() const { return _painter; }
    bool firstFitDone() const { return _firstFit; }
    std::optional<QRectF> marquee() const;

    // The pointer steps, by canvas pixel; `mouse` tells a mouse from touch and stylus input.
    void _down(QPointF pos, bool mouse, bool shift);
    void _move(QPointF pos);
    void _up(QPointF pos);
    void _reset();
    void _scroll(double dy, QPointF pos);
    void _onTick(double elapsedMs);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Pinches arrive through the shared gesture translator; mouse input is read directly, as
    // presses, moves and releases.
    void pointerDown(QPointF) override { }
    void tap(QPointF, Qt::KeyboardModifiers) override { }
    void doubleTap(QPointF, QPoint) override { }
    void secondaryTap(QPointF, QPoint) override { }
    void dragStart(QPointF) override { }
    void dragUpdate(QPointF, QPointF, Qt::KeyboardModifiers) override { }
    void dragEnd() override;
    void pinchStart(QPointF focal) override;
    void pinchUpdate(QPointF focal, double scale) override;
    void wheel(QPointF pos, QPointF delta, Qt::KeyboardModifiers modifiers) override;
    void hover(QPointF) override { }
    void leave() override { }

    QPointF _world(QPointF pixel) const;
    double _px(double pixels) const; // world units of that many screen pixels
    void _refresh();
    void _syncTicker();
    void _setSnap(std::optional<QPointF> position, std::optional<QString> label);
    void _finishMarquee();
    void _endPinch();
    void _layoutOverlays();
    StructurePaintInputs _inputs() const;

    AppController& _controller;
    CanvasGestures _gestures;
    StructurePainter _painter;
    CanvasRulers* _rulers = nullptr;
    QWidget* _hint = nullptr;
    QLabel* _hintTool = nullptr;

    std::unique_ptr<Ticker> _ticker;
    bool _tickerActive = false;
    std::optional<QDateTime> _tickerStart;
    std::optional<double> _lastTick;

    // The gesture in progress.
    bool _pressed = false;
    bool _pinch = false;
    double _pinchZoom = 1;
    QPointF _pinchMid;
    QPointF _pinchPan;
    std::optional<QPointF> _panAnchor; // a shift pan
    std::optional<QPointF> _pressPos;
    bool _moved = false;
    bool _stroke = false;
    std::optional<QString> _dragPoint;
    std::optional<int> _dragTrajectory;
    std::optional<StructureShapeHandle> _dragHandle;
    std::optional<QPointF> _marqueeStart;
    std::optional<QPointF> _marqueeEnd;
    std::optional<QPointF> _snapPoint;
    std::optional<QString> _snapLabel;
    bool _firstFit = false;
};

} // namespace kvq
