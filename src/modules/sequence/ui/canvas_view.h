#pragma once

#include "model/project.h"
#include "modules/sequence/layout/dep_routes.h"
#include "modules/sequence/render/painter_kit.h"
#include "ui/canvas_gestures.h"

#include <QImage>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>

namespace kvq {

class AppController;

// The predecessor and successor ids of a dependency key "from->to"; none unless "->" stands after
// at least one character.
std::optional<std::pair<QString, QString>> splitDependencyKey(const QString& key);

// What a one-pointer drag on the canvas does.
enum class DragMode { none, move, resize, resizeStart, dep };

// The interactive canvas of the sequence module: paints the project in the present view mode
// within the view's zoom and pan and turns pointer input into the controller's commands. It keeps
// only the state of the gesture in progress; everything lasting lives in the project.
class CanvasView : public QWidget, private CanvasGestureSink {
    Q_OBJECT
public:
    // The dialogs and menus the canvas opens; the sequence editor's own by default.
    struct Dialogs {
        std::function<void(QWidget*, AppController&, const Action&)> actionEditor;
        std::function<void(QWidget*, AppController&, const Action&)> dependencyEditor;
        std::function<void(QWidget*, AppController&)> phaseZoneDialog;
        std::function<void(QWidget*, AppController&, QPoint, int)> laneSlotMenu;
    };

    explicit CanvasView(AppController& controller, QWidget* parent = nullptr);
    ~CanvasView() override;

    void setDialogs(Dialogs dialogs) { _dialogs = std::move(dialogs); }

    // The gesture in progress, as the painters see it.
    DragMode dragMode() const { return _dragMode; }
    std::optional<int> dropLane() const { return _dropLane; }
    bool dropValid() const { return _dropValid; }
    std::optional<double> guideAngle() const { return _guideAngle; }
    // Key "from->to" of the selected dependency route.
    const std::optional<QString>& selectedDep() const { return _selectedDep; }
    bool pinching() const { return _pinching; }
    Qt::CursorShape cursorShape() const { return _cursor; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // ---- Gesture steps
    void pointerDown(QPointF pos) override;
    void tap(QPointF pos, Qt::KeyboardModifiers modifiers) override;
    void doubleTap(QPointF pos, QPoint globalPos) override;
    void secondaryTap(QPointF pos, QPoint globalPos) override;
    void dragStart(QPointF pos) override;
    void dragUpdate(QPointF pos, QPointF delta, Qt::KeyboardModifiers modifiers) override;
    void dragEnd() override;
    void pinchStart(QPointF focal) override;
    void pinchUpdate(QPointF focal, double scale) override;
    void wheel(QPointF pos, QPointF delta, Qt::KeyboardModifiers modifiers) override;
    void hover(QPointF pos) override;
    void leave() override;

    // ---- Helpers
    const Project& _project() const;
    QSizeF _size() const;
    QPointF _logical(QPointF canvasPos) const;
    // The action body under a logical point in the bar or circular view.
    std::optional<Action> _bodyAt(QPointF p, double slop) const;
    void _setSelectedDep(std::optional<QString> key);
    void _setCursor(Qt::CursorShape shape);
    // Remembers the pressed action for a move or resize and selects it.
    void _grab(DragMode mode, const Action& action, QPointF anchor, double pressAngle = 0);
    void _beginDepDrag(const QString& key, QPointF anchor);
    void _resetDrag();
    void _dragBar(QPointF q);
    void _dragCircular(QPointF q, Qt::KeyboardModifiers modifiers);
    // Moves the dragged action's start by delta degrees from the press, snapped.
    void _dragStartEdge(double delta);

    // ---- Menus
    void _contextMenu(QPointF p, QPoint globalPos);
    void _actionMenu(QPoint globalPos, const Action& action);
    void _zoneMenu(QPoint globalPos, int index);
    void _depMenu(QPoint globalPos, const QString& key);
    void _renameZone(int index);

    // Everything a frame is drawn from: a repaint with the same inputs shows the kept image.
    struct FrameInputs {
        SequencePaintInput paint;
        std::optional<QString> selectedDep;
        std::optional<double> guideAngle;
        std::optional<int> dropLane;
        bool dropValid = true;
        QSize pixels;
        qreal pixelRatio = 1;
        QPoint dpi; // the widget's, so that texts measure as on the screen

        bool operator==(const FrameInputs& other) const;
    };
    FrameInputs _frameInputs() const;
    // The frame of the inputs drawn anew, on the memory of `frame` where it fits: background,
    // then the view.
    QImage _drawFrame(const FrameInputs& in, QImage frame) const;
    // Has the painter of the view shown derive on Qt's pool what the next frame draws from,
    // while the window follows the change before it paints.
    void _deriveAhead() const;

    AppController& _controller;
    CanvasGestures _gestures;
    Dialogs _dialogs;

    // The gesture in progress.
    DragMode _dragMode = DragMode::none;
    std::optional<Action> _dragAction;
    QPointF _dragAnchor;
    double _startAtPress = 0;
    double _durationAtPress = 0;
    double _pressAngle = 0;
    int _zoneIndex = -1;
    bool _zoneStart = false;
    std::optional<double> _guideAngle;
    std::optional<QString> _selectedDep;
    QString _routeFrom;
    QString _routeTo;
    double _routeOffsetAtPress = 0;
    QPointF _routeAnchor;
    RouteAxis _routeAxis = RouteAxis::vertical;
    QPointF _routeNormal;
    QPointF _pointerDown;
    Qt::CursorShape _cursor = Qt::ArrowCursor;
    std::optional<int> _dropLane;
    bool _dropValid = true;
    bool _pinching = false;
    double _pinchZoom = 1;
    QPointF _pinchFocal;

    std::optional<FrameInputs> _keptInputs;
    QImage _keptFrame;
};

} // namespace kvq
