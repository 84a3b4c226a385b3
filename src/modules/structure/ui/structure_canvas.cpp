/*
 * Shows the structure document and turns mouse, wheel and pinch input into structure commands. A
 * press in _down() decides what the gesture is and records it in one of the drag members; _move()
 * and _up() test those members in a fixed order and act on the first that is set. Commands change
 * the document and notify the controller, which brings control back to _refresh(), where a new
 * painter is compared with the old one and a repaint is requested if they differ. The marquee and
 * snap mark are kept here, not in the document. While a simulation runs, a ticker feeds it frame
 * times.
 */
#include "modules/structure/ui/structure_canvas.h"

#include "modules/structure/structure_commands.h"
#include "render/paint_kit.h"
#include "state/app_controller.h"
#include "theme/qt_theme.h"
#include "ui/canvas_rulers.h"
#include "ui/controller_bridge.h"
#include "ui/icons.h"
#include "ui/widgets.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>

namespace kvq {

namespace {

using Tool = StructureSketchTool;

constexpr double kPickPx = 18; // trajectory and sketch points, snaps and the handle gap
constexpr double kHandlePx = 12;
constexpr double kMovePx = 6; // a tap that moves further is no tap
constexpr double kStrokeStepPx = 2;

// Mouse events that Qt synthesizes from touch are not counted as a mouse, so they cannot start a
// Shift pan. An event without a device does count.
bool isMouse(const QMouseEvent& e)
{
    return e.source() == Qt::MouseEventNotSynthesized
        && (!e.device() || e.device()->type() == QInputDevice::DeviceType::Mouse);
}

} // namespace

// One shared, changeable instance. A canvas takes its ticker in the constructor but asks for the
// time on each tick, so a replaced ticker factory affects only canvases created afterwards.
StructureFrameTiming& StructureFrameTiming::current()
{
    static StructureFrameTiming timing { [] { return std::make_unique<QtTicker>(); },
        [] { return QDateTime::currentDateTime(); } };
    return timing;
}

QList<StructureLegendItem> structureLegendItems(const StructureDoc& doc, bool fourierOn, const Tokens& t)
{
    QList<StructureLegendItem> items { { QStringLiteral("目标轨迹"), t.accent2 } };
    if (!doc.draft->points.isEmpty())
        items.append({ QStringLiteral("机构草图"), t.accent });
    items.append({ QStringLiteral("反推 / 仿真轨迹"), t.ok });
    if (fourierOn)
        items.append({ QStringLiteral("傅里叶拟合"), structureFourierColor });
    return items;
}

StructureCanvas::StructureCanvas(AppController& controller, QWidget* parent)
    : QWidget(parent)
    , _controller(controller)
    , _gestures(*this, *this)
    , _painter(StructurePaintInputs {})
    , _ticker(StructureFrameTiming::current().ticker())
{
    setObjectName(QStringLiteral("structureCanvas"));
    setMouseTracking(false);
    // Qt does not clear the background with this attribute set, so paintEvent() has to cover the
    // whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(120, 120);

    _rulers = new CanvasRulers(this);
    _hint = new QWidget(this);
    _hint->setObjectName(QStringLiteral("structureHint"));
    // The hint lies over the whole canvas; without this it would take the presses meant for
    // drawing.
    _hint->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* hint = new QVBoxLayout(_hint);
    hint->setAlignment(Qt::AlignCenter);
    auto* sparkle = new QLabel;
    sparkle->setAlignment(Qt::AlignCenter);
    sparkle->setPixmap(materialPixmap(QStringLiteral("auto_awesome"), withOpacity(tok().accent2, 0.8), 44));
    hint->addWidget(sparkle);
    QLabel* line = makeLabel(
        QStringLiteral("结构推理：机构轨迹推理（机构+轨迹→杆长） / 自由推理（轨迹→机构）"), 13, 600, "sub");
    line->setAlignment(Qt::AlignCenter);
    hint->addWidget(line);
    _hintTool = makeLabel(QString(), 12, 400, "muted");
    _hintTool->setObjectName(QStringLiteral("structureHintTool"));
    _hintTool->setAlignment(Qt::AlignCenter);
    hint->addWidget(_hintTool);

    // Connected last because _refresh() uses the rulers and the hint labels created above.
    followController(this, _controller, [this] { _refresh(); });
}

// The tick callback holds this, so the ticker is stopped before the members go.
StructureCanvas::~StructureCanvas()
{
    if (_ticker)
        _ticker->stop();
}

std::optional<QRectF> StructureCanvas::marquee() const
{
    if (!_marqueeStart || !_marqueeEnd)
        return std::nullopt;
    QRectF r = QRectF(*_marqueeStart, *_marqueeEnd).normalized();
    // A press that has not moved yet has no extent; one pixel keeps its box visible.
    // _finishMarquee() selects by the raw corners, not by this widened box.
    r.setWidth(std::max(1.0, r.width()));
    r.setHeight(std::max(1.0, r.height()));
    return r;
}

// Inverse of the view mapping: with pan 50 and zoom 2, pixel 250 is world 100. It divides by the
// stored zoom as it stands, which is why _down() turns away a broken view first.
QPointF StructureCanvas::_world(QPointF pixel) const
{
    const StructureDoc& d = _controller.structure().structureDoc();
    return (pixel - QPointF(d.panX, d.panY)) / d.zoom;
}

// Converts a screen distance to world units so that picking feels the same at any zoom: 18 pixels
// are 9 units at zoom 2. The zoom used here is already limited, so the division is by a positive
// number.
double StructureCanvas::_px(double pixels) const
{
    return pixels / _controller.structure().structureThresholdZoom();
}

StructurePaintInputs StructureCanvas::_inputs() const
{
    const StructureCommands& s = _controller.structure();
    const StructureDocPtr doc = _controller.project().structure;
    const Tool tool = s.structureSketchTool();
    StructurePaintInputs in { .structure = doc,
        .tokens = tok(),
        .draftSelId = s.structureDraftSelId(),
        .draftSelIds = s.structureDraftSelIds(),
        .barStartId = s.structureBarStartId(),
        .trajSelIndex = s.structureTrajSelIndex(),
        .trajSelIndices = s.structureTrajSelIndices(),
        .showTrajectoryPoints = tool == Tool::trajectoryEdit,
        .fourier = s.structureFourier(),
        .showFourier = s.structureFourierOn(),
        .showShapeHandles = doc->shape.has_value() && tool != Tool::pen,
        .snapPoint = _snapPoint,
        .snapLabel = _snapLabel };
    // The simulation fields are filled together and only when there is a frame; otherwise they
    // keep their defaults.
    if (LinkageDocPtr frame = s.structureSimDoc()) {
        in.simDoc = std::move(frame);
        in.simTrail = s.structureSimTrail();
        in.simTracePos = s.structureSimTracePos();
    }
    return in;
}

// Brings the canvas in line with the controller after a notification, a resize or a snap change.
// It reports the viewport size first, since fitting the view depends on it.
void StructureCanvas::_refresh()
{
    StructureCommands& s = _controller.structure();
    const StructureDoc& doc = s.structureDoc();
    s.setStructureViewportSize(QSizeF(width(), height()));
    if (!_firstFit && width() > 40
        && (doc.trajectory.size() >= 2 || !doc.mechanism->bars.isEmpty() || !doc.draft->points.isEmpty())) {
        // Set before the fit is queued, so refreshes in the meantime do not queue another. The fit
        // waits for the event loop because it notifies the controller, which would otherwise
        // re-enter this method.
        _firstFit = true;
        QTimer::singleShot(0, this, [this] {
            if (isVisible())
                _controller.structure().structureFitFromViewport();
        });
    }
    // The new painter takes over the old one's cache and replaces it only when the picture would
    // differ, so unrelated notifications cost no repaint.
    StructurePainter next(_inputs(), _painter.cache());
    if (next.shouldRepaint(_painter)) {
        _painter = std::move(next);
        update();
    }
    _rulers->setView(doc.panX, doc.panY, doc.zoom, tok());
    const bool empty = doc.isEmpty();
    // isVisibleTo() gives the hint's own state even while the canvas is hidden; isVisible() would
    // then report false and lead to needless changes.
    if (_hint->isVisibleTo(this) != empty)
        _hint->setVisible(empty);
    const QString tool = QStringLiteral("当前工具：") + linkEnumShown(s.structureSketchTool());
    if (_hintTool->text() != tool)
        _hintTool->setText(tool);
    _syncTicker();
}

// Acts only when the running state and _tickerActive differ, so it can be called on each refresh
// without restarting the clock.
void StructureCanvas::_syncTicker()
{
    const bool running = _controller.structure().structureSimRunning();
    if (running && !_tickerActive) {
        _tickerActive = true;
        _tickerStart.reset();
        _lastTick = 0;
        _ticker->start(framePeriodMs, [this] {
            const QDateTime now = StructureFrameTiming::current().now();
            // Time counts from the first tick, not from start(), so that tick reports 0 ms
            // elapsed.
            if (!_tickerStart)
                _tickerStart = now;
            _onTick(static_cast<double>(_tickerStart->msecsTo(now)));
        });
    } else if (!running && _tickerActive) {
        _tickerActive = false;
        _ticker->stop();
        _lastTick.reset();
    }
}

void StructureCanvas::_onTick(double elapsedMs)
{
    double frame = elapsedMs - _lastTick.value_or(0);
    _lastTick = elapsedMs;
    // A stall or the first tick after a start counts as one frame at 30 per second.
    if (frame <= 0 || frame > 120)
        frame = 33;
    _controller.structure().advanceStructureSimulation(frame);
}

// ---- Pointer steps

void StructureCanvas::_down(QPointF pos, bool mouse, bool shift)
{
    StructureCommands& s = _controller.structure();
    const StructureDoc& doc = s.structureDoc();
    // A view broken in the file (a zoom of 0 or not a number) maps no pixel to the world; the wheel
    // or the fit repairs it.
    if (!(std::isfinite(doc.zoom) && doc.zoom > 0 && std::isfinite(doc.panX) && std::isfinite(doc.panY)))
        return;
    // Set even during a pinch, so that the matching release is recognised and clears it.
    _pressed = true;
    if (_pinch)
        return;
    if (mouse && shift) {
        _panAnchor = pos;
        return;
    }
    const QPointF w = _world(pos);
    const Tool tool = s.structureSketchTool();
    if (tool != Tool::pen) {
        // Shape handles are tried before points and win where they overlap. The pen skips them, so
        // a stroke can start on top of a handle.
        if (const auto handle = s.structureShapeHandleNear(w, _px(kHandlePx), _px(kPickPx))) {
            // Undo is pushed once at the press, before the first change; _move() pushes nothing
            // more during the drag.
            s._pushStructureUndo();
            _dragHandle = handle;
            return;
        }
    }
    const auto pickTrajectoryOrMarquee = [&] {
        if (const std::optional<int> index = s.structureTrajectoryPointNear(w, _px(kPickPx))) {
            s._pushStructureUndo();
            _dragTrajectory = index;
            s.selectStructureTrajectoryPoint(*index);
        } else {
            // The marquee stays in widget pixels and pushes no undo, as it changes only the
            // selection.
            _marqueeStart = _marqueeEnd = pos;
            update();
        }
    };
    switch (tool) {
    case Tool::pen:
        s._pushStructureUndo();
        _stroke = true;
        _pressPos = pos;
        _moved = false;
        // The first point is added on the press, so a click without movement still leaves a point.
        s.addStructureTrajectoryPoint(w);
        break;
    case Tool::trajectoryEdit:
        pickTrajectoryOrMarquee();
        break;
    case Tool::select:
        if (const std::optional<QString> id = s.structureDraftPointNear(w, _px(kPickPx))) {
            s._pushStructureUndo();
            _dragPoint = id;
            s.selectStructureDraftPoint(*id);
        } else {
            pickTrajectoryOrMarquee();
        }
        break;
    default: // the sketch tools act on release
        s._pushStructureUndo();
        _pressPos = pos;
        _moved = false;
        break;
    }
}

void StructureCanvas::_move(QPointF pos)
{
    if (!_pressed || _pinch)
        return;
    StructureCommands& s = _controller.structure();
    const StructureDoc& doc = s.structureDoc();
    if (_panAnchor) {
        const QPointF d = pos - *_panAnchor;
        // The anchor follows the pointer, so each move adds only the latest step to the current
        // pan.
        _panAnchor = pos;
        s.setStructureView(doc.panX + d.x(), doc.panY + d.y());
        return;
    }
    if (_marqueeStart) {
        _marqueeEnd = pos;
        update();
        return;
    }
    const QPointF w = _world(pos);
    if (_dragHandle) {
        s.moveStructureShapeHandle(*_dragHandle, w, _px(kPickPx), _px(kPickPx));
        return;
    }
    if (_stroke) {
        // Points are thinned by screen distance: at zoom 0.5 the 2 pixels are 4 world units, and a
        // closer sample is dropped.
        if (doc.trajectory.isEmpty() || QLineF(doc.trajectory.last(), w).length() > _px(kStrokeStepPx))
            s.addStructureTrajectoryPoint(w);
        return;
    }
    if (_dragTrajectory) {
        // This only chooses the mark to show. The move below receives the raw pointer position and
        // the same radius.
        if (const std::optional<QString> id = s.structureDraftPointNear(w, _px(kPickPx))) {
            const LinkPoint* joint = doc.draft->pointById(*id);
            _setSnap(QPointF(joint->x, joint->y), QStringLiteral("吸附铰点 ") + *id);
        } else {
            _setSnap(std::nullopt, std::nullopt);
        }
        s.moveStructureTrajectoryPoint(*_dragTrajectory, w, _px(kPickPx));
        return;
    }
    if (!_dragPoint) {
        // Once set, _moved stays set for the gesture: going out 10 pixels and coming back is not a
        // tap.
        if (_pressPos && QLineF(*_pressPos, pos).length() > kMovePx)
            _moved = true;
        return;
    }
    const QString& id = *_dragPoint;
    // A joint that already belongs to the trajectory, as the shape's anchor or through an
    // attachment, shows no mark for snapping to the line.
    bool attached = doc.shape && doc.shape->anchorJointId == id;
    for (const auto& entry : doc.trajectoryAttach.entries())
        attached = attached || entry.second == id;
    if (attached) {
        _setSnap(std::nullopt, std::nullopt);
    } else if (const std::optional<StructureTrajectorySnap> snap
        = s.structureTrajectorySnap(w, _px(kPickPx))) {
        _setSnap(snap->point, QStringLiteral("吸附轨迹线"));
    } else {
        _setSnap(std::nullopt, std::nullopt);
    }
    s.moveStructureDraftPoint(id, w, _px(kPickPx));
}

void StructureCanvas::_up(QPointF pos)
{
    if (!_pressed)
        return;
    _pressed = false;
    StructureCommands& s = _controller.structure();
    if (_dragPoint || _dragTrajectory)
        _setSnap(std::nullopt, std::nullopt);
    if (_pinch)
        return; // the pinch ends with the gesture
    if (_panAnchor) {
        _panAnchor.reset();
        return;
    }
    if (_dragHandle) {
        _dragHandle.reset();
        _pressPos.reset();
        return;
    }
    if (_marqueeStart) {
        _finishMarquee();
        return;
    }
    if (!_stroke) {
        // _pressPos is set by the pen and the sketch tools only, so releasing a dragged joint or
        // trajectory point does not also count as a tap.
        if (_pressPos && !_moved)
            s.structureDraftTap(_world(pos), _px(kPickPx));
        _dragPoint.reset();
        _dragTrajectory.reset();
        _pressPos.reset();
        _moved = false;
        return;
    }
    _stroke = false;
    _pressPos.reset();
    // Short strokes of fewer than 6 points stay as drawn. Either way the tool then changes to
    // trajectory editing, so another stroke needs the pen chosen again.
    if (s.structureDoc().trajectory.size() >= 6)
        s.smoothStructureTrajectory();
    s.setStructureSketchTool(Tool::trajectoryEdit);
}

// Forgets the gesture in progress without finishing it. Changes already sent to the document
// remain, and no repaint is requested here.
void StructureCanvas::_reset()
{
    _pressed = false;
    _pinch = false;
    _panAnchor.reset();
    _pressPos.reset();
    _moved = false;
    _stroke = false;
    _dragPoint.reset();
    _dragTrajectory.reset();
    _dragHandle.reset();
    _marqueeStart.reset();
    _marqueeEnd.reset();
    _snapPoint.reset();
    _snapLabel.reset();
}

void StructureCanvas::_scroll(double dy, QPointF pos)
{
    if (std::isfinite(dy))
        _controller.structure().structureZoomAt(pos, std::exp(-dy / 420));
}

void StructureCanvas::_finishMarquee()
{
    const std::optional<QRectF> box = marquee();
    // The corners are copied and cleared first, so the box is already gone when the selection
    // calls below notify.
    const std::optional<QPointF> a = _marqueeStart, b = _marqueeEnd;
    _marqueeStart.reset();
    _marqueeEnd.reset();
    update();
    if (!box)
        return;
    StructureCommands& s = _controller.structure();
    const StructureDoc& doc = s.structureDoc();
    const QRectF world = QRectF(_world(*a), _world(*b)).normalized();
    // Left and top edges count as inside, right and bottom do not. A click without movement gives
    // a rectangle of no size, which holds no point and so clears the selection.
    const auto inside = [&](QPointF p) {
        return world.left() <= p.x() && p.x() < world.right() && world.top() <= p.y()
            && p.y() < world.bottom();
    };
    // In trajectory editing ids stays empty, and passing it on below also clears any selected
    // joints.
    const bool trajectoryOnly = s.structureSketchTool() == Tool::trajectoryEdit;
    QStringList ids;
    if (!trajectoryOnly)
        for (const LinkPoint& p : doc.draft->points)
            if (inside(QPointF(p.x, p.y)))
                ids.append(p.id);
    QList<int> indices;
    for (int i = 0; i < doc.trajectory.size(); ++i)
        if (inside(doc.trajectory[i]))
            indices.append(i);
    s.selectStructureDraftPoints(ids);
    s.selectStructureTrajectoryPoints(indices);
    QString status = QStringLiteral("框选为空");
    if (trajectoryOnly && !indices.isEmpty())
        status = QStringLiteral("框选：") + QString::number(indices.size()) + QStringLiteral(" 个轨迹点");
    else if (!trajectoryOnly && (!ids.isEmpty() || !indices.isEmpty()))
        status = QStringLiteral("框选：") + QString::number(ids.size()) + QStringLiteral(" 个铰点 / ")
            + QString::number(indices.size()) + QStringLiteral(" 个轨迹点");
    _controller.setStatus(status);
}

void StructureCanvas::_setSnap(std::optional<QPointF> position, std::optional<QString> label)
{
    // Unchanged means no mark before and after, or the same label within 0.01 world units. This
    // spares a refresh on most small pointer moves.
    const bool same = (!position && !_snapPoint)
        || (position && _snapPoint && QLineF(*position, *_snapPoint).length() < 0.01 && label == _snapLabel);
    if (same)
        return;
    _snapPoint = position;
    _snapLabel = position ? label : std::nullopt;
    if (isVisible())
        _refresh();
}

// ---- Pinch, through the gesture translator

void StructureCanvas::pinchStart(QPointF focal)
{
    // A second finger ends whatever the first one did, without the steps of its release.
    _reset();
    _pinch = true;
    const StructureDoc& doc = _controller.structure().structureDoc();
    // The view at the start is kept, and each update is computed from it and the scale, so
    // rounding does not add up over the pinch.
    _pinchZoom = doc.zoom;
    _pinchMid = focal;
    _pinchPan = QPointF(doc.panX, doc.panY);
    update();
}

void StructureCanvas::pinchUpdate(QPointF focal, double scale)
{
    if (!_pinch || !std::isfinite(scale) || scale <= 0)
        return;
    const double zoom
        = std::clamp(_pinchZoom * scale, StructureCommands::minZoom, StructureCommands::maxZoom);
    // The world point first under the fingers follows them. From middle 200, pan 0 and zoom 1, a
    // focal point of 220 at scale 2 gives pan 220 - 200 * 2 = -180, which puts world 200 at pixel
    // 220.
    const QPointF w0 = (_pinchMid - _pinchPan) / _pinchZoom;
    const QPointF pan = focal - w0 * zoom;
    _controller.structure().setStructureView(pan.x(), pan.y(), zoom);
}

void StructureCanvas::dragEnd()
{
    _endPinch();
}

// Leaves _pressed alone; the release clears that itself.
void StructureCanvas::_endPinch()
{
    _pinch = false;
    _panAnchor.reset();
}

void StructureCanvas::wheel(QPointF pos, QPointF delta, Qt::KeyboardModifiers)
{
    _scroll(delta.y(), pos);
}

// ---- Qt events

bool StructureCanvas::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    // A quick second press arrives as a double click and not as a press, so both start a gesture.
    // Otherwise fast taps with a sketch tool would be lost.
    case QEvent::MouseButtonDblClick: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton)
            return QWidget::event(event);
        _down(e->position(), isMouse(*e), e->modifiers() & Qt::ShiftModifier);
        return true;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->buttons() & Qt::LeftButton)
            _move(e->position());
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton)
            return QWidget::event(event);
        _up(e->position());
        return true;
    }
    case QEvent::Wheel:
    case QEvent::Gesture:
    case QEvent::NativeGesture:
        // The translator calls back into wheel() and the pinch methods; what it does not handle
        // goes on to QWidget.
        if (_gestures.handle(event))
            return true;
        break;
    case QEvent::TouchCancel:
        _reset();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void StructureCanvas::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Painted first, as the marquee and the legend are drawn on top of it.
    _painter.paint(p, QSizeF(size()));
    const Tokens& t = tok();
    if (const std::optional<QRectF> box = marquee()) {
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillRect(*box, withOpacity(t.accent, 0.08));
        p.setPen(QPen(qcolor(t.accent), 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(*box);
    }
    // The legend, bottom left: a short line in each layer's colour and its name on a panel.
    p.setRenderHint(QPainter::Antialiasing, true);
    const StructureDoc& doc = _controller.structure().structureDoc();
    const TextStyle style { 9.5, 400 };
    // Inside the rulers along the edges.
    double x = RulerPainter::band + 16;
    const double h = 22;
    const double y = height() - RulerPainter::band - 16 - h;
    for (const StructureLegendItem& item :
        structureLegendItems(doc, _controller.structure().structureFourierOn(), t)) {
        const double textWidth = FontMeasurer(p.device()).width(item.label, style);
        // The line takes x 8 to 20 and the text starts at 26, so a text 40 wide gives a chip of 74
        // with 8 left on the right. Changing one of these numbers means adjusting the others.
        const QRectF chip(x, y, 12 + 6 + textWidth + 16, h);
        fillPath(p, roundedRect(chip, 7), withOpacity(t.surface, 0.9));
        p.fillRect(QRectF(chip.left() + 8, chip.center().y() - 1, 12, 2), qcolor(item.color));
        drawTextLine(p, item.label, QPointF(chip.left() + 26, chip.center().y()), qcolor(t.textDim), style);
        x = chip.right() + 12;
    }
}

void StructureCanvas::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The overlays get their new geometry before _refresh() reports the new size and updates the
    // rulers.
    _layoutOverlays();
    _refresh();
}

void StructureCanvas::hideEvent(QHideEvent* event)
{
    // A canvas hidden in the middle of a gesture may not see its release, so the drag is dropped
    // here and does not resume when the canvas is shown again.
    _reset();
    QWidget::hideEvent(event);
}

void StructureCanvas::_layoutOverlays()
{
    _rulers->setGeometry(rect());
    _hint->setGeometry(rect());
}

} // namespace kvq
