#pragma once

#include "modules/architecture/domain/arch_connectors.h"
#include "modules/architecture/render/arch_painter.h"
#include "modules/architecture/ui/arch_ink.h"
#include "ui/canvas_pointer.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <Qt>
#include <functional>
#include <optional>
#include <utility>

namespace kvq {

class AppController;
class ArchitectureCommands;

using ArchPointerKind = CanvasPointerKind;
using ArchPointerEvent = CanvasPointerEvent;

enum class ArchCursor { arrow, crosshair, grab, grabbing };

// What the canvas does for its state.
struct ArchCanvasHooks {
    std::function<void()> repaint;
    // The in-place editor opens on the element with this text and takes the focus after the next
    // frame.
    std::function<void(const QString& id, const QString& text)> openEditor;
    // The Control key as the keyboard has it now.
    std::function<bool()> controlHeld;
};

// The interaction state of the architecture canvas: pointer dispatch, hit tests, every gesture's
// preview, keys, wheel and the text edit's bookkeeping, with the ink recognition beside it. It
// stores results only through the controller's commands, one at the end of a gesture.
class ArchViewState final : public CanvasPointerSink {
public:
    static constexpr qint64 doubleClickMs = 400;
    static constexpr double doubleClickDistance = 28; // px
    static constexpr double clickDistance = 6; // px
    static constexpr qint64 longPressMs = 360;
    static constexpr double longPressDistance = 10; // px
    static constexpr double drawStep = 1.1; // world units between kept stroke points

    ArchViewState(AppController& controller, const ArchCanvasTiming& timing, ArchCanvasHooks hooks);
    // Commits running conversions and stops a playback.
    ~ArchViewState();
    ArchViewState(const ArchViewState&) = delete;
    ArchViewState& operator=(const ArchViewState&) = delete;

    void onDown(const ArchPointerEvent& e) override;
    void onMove(const ArchPointerEvent& e) override;
    // Release and cancel alike.
    void onUp(const ArchPointerEvent& e) override;
    void onCancel(int pointerId) override;
    void onHover(QPointF local) override;
    void onLeave() override;
    void onScroll(QPointF local, double dy) override;
    void onPinchStep(QPointF local, double factor) override;
    bool onKey(int key, bool autoRepeat) override;
    // Drops the stroke, drag, marquee or pan in progress without storing anything.
    void cancelDrafts();

    // The in-place text edit: the element being edited, and its end with the field's text.
    const std::optional<QString>& editId() const { return _editId; }
    void commitTextEdit(const QString& text);

    // What the painter draws of the interaction.
    ArchPaintOptions paintOptions() const;
    ArchCursor cursor() const;
    QPointF toWorld(QPointF local) const;
    // The empty canvas's hint shows: no elements and no stroke being drawn.
    bool showEmptyHint() const;

    ArchInk& ink() { return _ink; }
    const ArchInk& ink() const { return _ink; }
    bool gestureActive() const { return _primaryPointer.has_value(); }
    bool pinching() const { return _pinching; }
    bool panning() const { return _panning; }
    bool erasing() const { return _erasing; }

private:
    ArchitectureCommands& _arch() const;
    const ArchDocPtr& _doc() const;
    double _zoom() const;
    // Screen pixels in world units at the zoom of the moment.
    double _px(double pixels) const { return pixels / _zoom(); }
    qint64 _now() const { return _timing.nowMs(); }
    void _repaint() const;
    void _onController();
    // Ends a preview gesture whose document was replaced by someone else (an undo, a delete).
    void _dropStaleGesture();

    void _beginPinch();
    void _pressSelect(const ArchPointerEvent& e, QPointF w, bool touch);
    bool _pressHandle(const ArchShape& shape, QPointF w, bool touch);
    bool _pressVertex(const ArchShape& shape, QPointF w, bool touch);
    bool _pressConnector(const ArchConnector& connector, QPointF w, bool touch);
    void _createTextShape(QPointF w);
    void _beginConnDrag(const ArchConnector& connector, const QString& mode);
    void _beginConnSegmentDrag(const ArchConnector& connector, const ArchConnGeometry& geometry, QPointF w,
        qsizetype segment, bool startStub, bool finishStub);
    void _beginTextEdit(const ArchShape& shape);
    void _beginConnLabelEdit(const ArchConnector& connector);
    void _beginEdit(const QString& id, const QString& text);

    void _moveShapes(QPointF w);
    void _moveConnDrag(QPointF w);
    void _movePinch();
    void _eraseAt(QPointF w);

    void _recordClick(QPointF local);
    void _releaseConnDrag();
    void _releaseMove(bool moved);
    void _releaseVertex();
    void _releaseResize();
    void _releaseMarquee(bool moved, QPointF w);
    void _releasePan(bool moved);
    void _commitConnectorTrajectory(const QList<QPointF>& points);
    std::optional<ArchShape> _vertexPreview() const;
    void _setGuides(std::optional<double> x, std::optional<double> y);

    AppController& _c;
    ArchCanvasTiming _timing;
    ArchCanvasHooks _hooks;
    int _listener = 0;

    // Pointers down, in the order they went down, with their last positions.
    QList<std::pair<int, QPointF>> _pointers;
    std::optional<int> _primaryPointer;
    QPointF _downLocal;
    qint64 _downTime = 0;
    std::optional<QList<QPointF>> _drawPts;
    std::optional<QString> _connFromId;
    // Connector drags.
    std::optional<ArchConnector> _connDrag;
    std::optional<ArchConnector> _connPreview;
    std::optional<QString> _connDragMode;
    qsizetype _connEnd = 0;
    qsizetype _connCorner = 0;
    std::optional<QString> _segmentAxis;
    std::optional<double> _segmentValue;
    std::optional<QString> _connSnapId;
    bool _hoverConn = false;
    // Pan and pinch.
    bool _panning = false;
    QPointF _panStartLocal;
    QPointF _panStartView;
    bool _touchPan = false;
    bool _pinching = false;
    double _pinchStartDist = 1;
    double _pinchStartZoom = 1;
    QPointF _pinchStartMid;
    QPointF _pinchStartPan;
    // Marquee.
    bool _marqueeOn = false;
    std::optional<QPointF> _marqueeStart;
    std::optional<QPointF> _marqueeEnd;
    // Move, resize and vertex drags.
    QStringList _moveIds;
    std::optional<QHash<QString, QPointF>> _moveDeltas;
    QPointF _dragStartWorld;
    QList<double> _guideXs;
    QList<double> _guideYs;
    std::optional<int> _resizeHandle;
    std::optional<QRectF> _resizeRect;
    std::optional<ArchShape> _resizeShape;
    qsizetype _vertexIndex = 0;
    std::optional<QList<QPointF>> _vertexPts;
    std::optional<ArchShape> _vertexShape;
    // Hover and clicks.
    std::optional<QPointF> _cursorWorld;
    qint64 _lastTapMs = 0;
    QPointF _lastTapLocal;
    // The in-place text edit.
    std::optional<QString> _editId;
    // Eraser.
    bool _erasing = false;
    int _erasedCount = 0;
    // The document a preview gesture works on; another one means it was replaced under it.
    ArchDocPtr _gestureDoc;
    bool _storing = false; // the state's own command is running

    ArchInk _ink;
};

} // namespace kvq
