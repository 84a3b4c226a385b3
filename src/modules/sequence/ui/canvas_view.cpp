/*
 * Draws the sequence project as bars, a circle or a flowchart, and turns pointer gestures on it
 * into commands. Events go to _gestures first; the gesture methods convert positions to logical
 * coordinates, hit-test them with the layouts and call the controller's sequence. A change notice
 * then schedules a repaint, and paintEvent draws a new frame only if its inputs differ from those
 * of the kept one. A drag depends on order: pointerDown stores the press, dragStart chooses what
 * is grabbed, dragUpdate works from values saved at that moment, and dragEnd clears them.
 */
#include "modules/sequence/ui/canvas_view.h"

#include "modules/sequence/layout/bar_layout.h"
#include "modules/sequence/layout/circular_layout.h"
#include "modules/sequence/layout/flow_layout.h"
#include "modules/sequence/layout/start_snap.h"
#include "modules/sequence/render/bar_painter.h"
#include "modules/sequence/render/circular_painter.h"
#include "modules/sequence/render/flowchart_painter.h"
#include "modules/sequence/sequence_commands.h"
#include "modules/sequence/sequence_hit_test.h"
#include "modules/sequence/ui/sequence_dialogs.h"
#include "state/app_controller.h"
#include "theme/qt_theme.h"
#include "ui/controller_bridge.h"

#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace kvq {

namespace {

constexpr double kHandleRouteTolerance = 8; // a route this near competes with a grabbed end
constexpr double kRouteAdvantage = 1.5; // ... and wins when nearer by more than this
constexpr double kEndGrab = 8; // a bar's end within this grabs it
constexpr double kEndPreference = 6; // on a short bar, the end nearer by this wins
// Hovering shows the resize cursor within this distance of a bar's end, slightly less than the
// kEndGrab distance at which a drag takes hold.
constexpr double kCursorEdge = 6;
constexpr double kMinDuration = 5; // degrees an edge drag leaves

const QString kDepSelected = QStringLiteral("已选中依赖 ");
const QString kDepHint = QStringLiteral("：拖动可沿法线平移走线，双击复位");

// Limits v to lo .. hi; when the bounds cross, the lower one wins.
double limit(double v, double lo, double hi)
{
    return std::max(lo, std::min(v, hi));
}

// A zoom read from a damaged file counts as 1, so that logical positions stay finite.
double usableZoom(const ViewState& view)
{
    // The comparison is false for zero, negative numbers and NaN; isfinite turns away infinity.
    return view.zoom > 0 && std::isfinite(view.zoom) ? view.zoom : 1;
}

double length(QPointF v)
{
    return std::hypot(v.x(), v.y());
}

} // namespace

// Splits at the first arrow: "a->b" gives a and b. A position below 1 covers both a missing arrow
// (-1) and an empty first id (0). The second id may come back empty.
std::optional<std::pair<QString, QString>> splitDependencyKey(const QString& key)
{
    const qsizetype at = key.indexOf(QStringLiteral("->"));
    if (at < 1)
        return std::nullopt;
    return std::pair { key.left(at), key.mid(at + 2) };
}

CanvasView::CanvasView(AppController& controller, QWidget* parent)
    : QWidget(parent)
    , _controller(controller)
    , _gestures(*this, *this)
{
    // The menus and gestures open dialogs through these entries rather than calling the functions
    // directly, so what opens can be changed in one place.
    _dialogs.actionEditor = [](QWidget* w, AppController& c, const Action& a) { openActionEditor(w, c, a); };
    _dialogs.dependencyEditor
        = [](QWidget* w, AppController& c, const Action& a) { openDependencyEditor(w, c, a); };
    _dialogs.phaseZoneDialog = [](QWidget* w, AppController& c) { openPhaseZoneDialog(w, c); };
    _dialogs.laneSlotMenu
        = [](QWidget* w, AppController& c, QPoint at, int lane) { showLaneSlotMenu(w, c, at, lane); };
    // Without tracking, Qt sends move events only while a button is held, and hover could not
    // update the cursor.
    setMouseTracking(true);
    // Qt then does not clear the background before a paint, so every frame has to cover the whole
    // widget; _drawFrame does so with its first fill.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Owned by the view as its child, so change notices stop when the view goes.
    auto* bridge = new ControllerBridge(controller, this);
    connect(bridge, &ControllerBridge::changed, this, [this] {
        // update only schedules the paint, so _deriveAhead runs before it.
        update();
        _deriveAhead();
    });
}

CanvasView::~CanvasView() = default;

const Project& CanvasView::_project() const
{
    return _controller.project();
}

QSizeF CanvasView::_size() const
{
    return QSizeF(size());
}

QPointF CanvasView::_logical(QPointF canvasPos) const
{
    ViewState view = _project().viewState;
    // The same replacement zoom as in _drawFrame. If the two differed, clicks would miss what is
    // drawn whenever the stored zoom is unusable.
    view.zoom = usableZoom(view);
    return logicalPoint(view, canvasPos);
}

// ---- Painting

bool CanvasView::event(QEvent* event)
{
    // An event the gestures take ends here; others, such as paint and resize, must reach QWidget
    // to be dispatched to their handlers.
    if (_gestures.handle(event))
        return true;
    return QWidget::event(event);
}

void CanvasView::resizeEvent(QResizeEvent* event)
{
    _controller.sequence().setCanvasSize(_size());
    QWidget::resizeEvent(event);
}

// Decides whether the kept frame can be shown again. Whatever newly influences the picture has to
// be added both here and in _frameInputs, or the canvas keeps showing an old frame.
bool CanvasView::FrameInputs::operator==(const FrameInputs& o) const
{
    // The document by its shared lists, as the painters key what they derive; the rest by value.
    const Project& a = paint.project;
    const Project& b = o.paint.project;
    // The set of selected ids is not compared separately, because _frameInputs builds it from the
    // view state, which is.
    return pixels == o.pixels && pixelRatio == o.pixelRatio && dpi == o.dpi && sameSequenceDocument(a, b)
        && a.viewState == b.viewState && paint.tokens == o.paint.tokens
        && paint.criticalIds == o.paint.criticalIds && paint.criticalEdges == o.paint.criticalEdges
        && selectedDep == o.selectedDep && guideAngle == o.guideAngle && dropLane == o.dropLane
        && dropValid == o.dropValid;
}

CanvasView::FrameInputs CanvasView::_frameInputs() const
{
    // Collects values rather than references, so that the inputs kept with a frame still describe
    // it after the project has moved on. Pixel ratio and dpi are part of them because moving to
    // another screen changes how texts are drawn.
    const Project& project = _project();
    const ViewState& view = project.viewState;
    return { { project, tok(), _controller.criticalIds(), _controller.criticalEdges(),
                 QSet<QString>(view.selectedIds.begin(), view.selectedIds.end()) },
        _selectedDep, _guideAngle, _dropLane, _dropValid, size(), devicePixelRatioF(),
        QPoint(logicalDpiX(), logicalDpiY()) };
}

namespace {

// Gives the image the resolution of the widget, which texts are measured at.
void measureAs(QImage& image, qreal pixelRatio, QPoint dpi)
{
    image.setDevicePixelRatio(pixelRatio);
    // An inch is 0.0254 metres: 96 dpi becomes 3779.5, rounded to 3780 dots per metre.
    image.setDotsPerMeterX(qRound(dpi.x() / 0.0254));
    image.setDotsPerMeterY(qRound(dpi.y() / 0.0254));
}

} // namespace

void CanvasView::_deriveAhead() const
{
    // A hidden view will not paint, so there is nothing to prepare for.
    if (!isVisible())
        return;
    const Project& project = _project();
    // Nothing is drawn on this single pixel; it only stands for the later frame when texts are
    // measured, and so gets the same ratio and dpi.
    QImage device(1, 1, QImage::Format_RGB32);
    measureAs(device, devicePixelRatioF(), QPoint(logicalDpiX(), logicalDpiY()));
    const QSizeF size(this->size());
    switch (project.viewState.mode) {
    case ViewMode::bar:
        BarPainter::deriveAhead(project, tok(), size, device);
        break;
    case ViewMode::circular:
        CircularPainter::deriveAhead(project, tok(), size, device);
        break;
    case ViewMode::flow:
        FlowchartPainter::deriveAhead(project, tok(), size, device);
        break;
    }
}

QImage CanvasView::_drawFrame(const FrameInputs& in, QImage frame) const
{
    // The memory of the frame before is taken again: fresh memory of a canvas's size costs more
    // page faults than drawing a frame.
    const QSize pixels = in.pixels * in.pixelRatio;
    // A kept image is reused only with the right size and format and no other owner; writing to a
    // shared one would make Qt copy all of it first. paintEvent moves its frame in for that
    // reason.
    if (frame.size() != pixels || frame.format() != QImage::Format_RGB32 || !frame.isDetached())
        frame = QImage(pixels, QImage::Format_RGB32);
    measureAs(frame, in.pixelRatio, in.dpi);
    // in.pixels is the widget's size before the pixel ratio. As the image carries the ratio, the
    // painter works in these widget units on any screen.
    const QSizeF size(in.pixels);
    QPainter painter(&frame);
    // Filled before pan and zoom apply, so the background covers the whole widget and wipes the
    // previous picture from reused memory.
    painter.fillRect(QRectF(QPointF(0, 0), size), qcolor(in.paint.tokens.canvasBg));
    painter.setClipRect(QRectF(QPointF(0, 0), size));
    const ViewState& view = in.paint.project.viewState;
    // Pan first, then scale, so the pan is not multiplied by the zoom: with pan 40 and zoom 2,
    // logical 10 lands at 40 + 10 * 2 = 60.
    painter.translate(view.panX, view.panY);
    painter.scale(usableZoom(view), usableZoom(view));
    switch (view.mode) {
    case ViewMode::bar:
        BarPainter(in.paint, BarOverlays { in.selectedDep, in.guideAngle, in.dropLane, in.dropValid })
            .paint(painter, size);
        break;
    case ViewMode::circular:
        CircularPainter(in.paint, CircularOverlays { in.selectedDep, in.guideAngle }).paint(painter, size);
        break;
    case ViewMode::flow:
        FlowchartPainter(in.paint, in.selectedDep).paint(painter, size);
        break;
    }
    return frame;
}

void CanvasView::paintEvent(QPaintEvent*)
{
    _controller.sequence().setCanvasSize(_size());
    // Hovering, menus and windows passing over repaint an unchanged picture: it is kept whole.
    FrameInputs inputs = _frameInputs();
    if (!_keptInputs || !(*_keptInputs == inputs)) {
        _keptFrame = _drawFrame(inputs, std::move(_keptFrame));
        // Moved only after the drawing, which still reads the inputs.
        _keptInputs = std::move(inputs);
    }
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), _keptFrame);
    // A view-mode change fits the view once the canvas has drawn the new mode; the fit notifies,
    // which must not happen inside this paint.
    QTimer::singleShot(0, this, [this] { _controller.sequence().afterFrame(); });
}

// ---- Small state changes

void CanvasView::_setSelectedDep(std::optional<QString> key)
{
    // Returning early spares a repaint when the same route is selected again.
    if (_selectedDep == key)
        return;
    _selectedDep = std::move(key);
    update();
}

void CanvasView::_setCursor(Qt::CursorShape shape)
{
    if (_cursor == shape)
        return;
    _cursor = shape;
    setCursor(shape);
    update();
}

// The slop widens the hit only in the circular view. The flow view gives nothing here; its callers
// ask FlowLayout for nodes themselves.
std::optional<Action> CanvasView::_bodyAt(QPointF p, double slop) const
{
    const Project& project = _project();
    switch (project.viewState.mode) {
    case ViewMode::bar:
        return BarLayout(project, _size()).hitTest(p);
    case ViewMode::circular:
        return CircularLayout(project, _size()).hitTest(p, slop);
    case ViewMode::flow:
        break;
    }
    return std::nullopt;
}

// ---- Taps

void CanvasView::pointerDown(QPointF pos)
{
    // A drag is recognised only later, at another position; dragStart needs this one to know what
    // was pressed.
    _pointerDown = _logical(pos);
}

void CanvasView::tap(QPointF pos, Qt::KeyboardModifiers modifiers)
{
    const QPointF p = _logical(pos);
    const Project& project = _project();
    std::optional<Action> action;
    // An action beats a route under the same point: nodes in the flow view, handles and then
    // bodies in the others. Routes are tried only when no action was hit.
    if (project.viewState.mode == ViewMode::flow) {
        action = FlowLayout(project, _controller.criticalEdges()).hitTest(p);
    } else if (const auto handle = hitHandle(project, _size(), p)) {
        action = handle->action;
    } else {
        action = _bodyAt(p, 4);
    }
    if (!action) {
        if (const auto key = hitDepKey(project, _size(), p)) {
            // Selecting a route returns before the action selection is touched.
            _setSelectedDep(*key);
            _controller.setStatus(kDepSelected + *key + kDepHint);
            return;
        }
    }
    // Ctrl or Shift counts only on an action; on empty canvas the tap is a plain one and passes no
    // id.
    const bool toggle = action && (modifiers & (Qt::ControlModifier | Qt::ShiftModifier));
    _controller.sequence().select(action ? std::optional(action->id) : std::nullopt, toggle);
    _setSelectedDep(std::nullopt);
}

void CanvasView::doubleTap(QPointF pos, QPoint globalPos)
{
    const QPointF p = _logical(pos);
    const Project& project = _project();
    SequenceCommands& seq = _controller.sequence();
    // Unlike in tap, a route comes before the actions here, so its offset can be reset even where
    // it crosses a body. After that come, in the bar view, zones and the lane labels, then bodies,
    // and last an empty spot, which gets a new action.
    if (const auto key = hitDepKey(project, _size(), p)) {
        if (const auto ids = splitDependencyKey(*key)) {
            _setSelectedDep(*key);
            seq.resetDependencyOffset(ids->first, ids->second);
            return;
        }
    }
    const ViewMode mode = project.viewState.mode;
    if (mode == ViewMode::flow)
        return;
    if (mode == ViewMode::bar) {
        const BarLayout layout(project, _size());
        if (const int zone = hitZoneAt(layout, p); zone >= 0) {
            _renameZone(zone);
            return;
        }
        // Left of the plot there are no angles, only lanes, so a double tap there asks for slots
        // instead of adding an action.
        if (p.x() < BarLayout::plotLeft && !project.renderLanes().isEmpty()) {
            _dialogs.laneSlotMenu(this, _controller, globalPos, layout.laneAt(p.y()));
            return;
        }
    }
    if (const auto action = _bodyAt(p, 4)) {
        _dialogs.actionEditor(this, _controller, *action);
        return;
    }
    const double angle = mode == ViewMode::bar ? BarLayout(project, _size()).angleAt(p.x())
                                               : angleOf(CircularLayout(project, _size()).center(), p);
    // The clamp keeps a tap beyond the plot's edge from starting an action outside 0 to 360.
    seq.addAction(std::clamp(angle, 0.0, 360.0));
}

void CanvasView::secondaryTap(QPointF pos, QPoint globalPos)
{
    _contextMenu(_logical(pos), globalPos);
}

// ---- Drags

void CanvasView::_grab(DragMode mode, const Action& action, QPointF anchor, double pressAngle)
{
    _dragMode = mode;
    _dragAction = action;
    _dragAnchor = anchor;
    _startAtPress = action.startAngle;
    _durationAtPress = action.durationAngle;
    _pressAngle = pressAngle;
    _controller.sequence().select(action.id);
}

void CanvasView::_beginDepDrag(const QString& key, QPointF anchor)
{
    const auto ids = splitDependencyKey(key);
    if (!ids)
        return;
    const Project& project = _project();
    // Dependencies are stored on the successor, each naming its predecessor in fromId, so the
    // second id of the key is looked up first.
    const Action* successor = project.actionById(ids->second);
    const Dependency* dep = nullptr;
    if (successor)
        for (const Dependency& d : successor->deps)
            if (d.fromId == ids->first) {
                dep = &d;
                break;
            }
    // Leaves the drag state empty, and dragUpdate then pans.
    if (!dep)
        return;
    _setSelectedDep(key);
    _dragMode = DragMode::dep;
    _dragAction.reset();
    _routeFrom = ids->first;
    _routeTo = ids->second;
    _routeAnchor = anchor;
    _routeOffsetAtPress = dep->routeOffset;
    // Defaults for when no route is found below: the offset follows the vertical movement.
    _routeAxis = RouteAxis::vertical;
    _routeNormal = {};
    switch (project.viewState.mode) {
    case ViewMode::circular: {
        const QPointF v = anchor - CircularLayout(project, _size()).center();
        // Unit vector from the centre through the anchor: an offset of (3, 4) has length 5 and
        // gives (0.6, 0.8). Almost at the centre there is no usable direction, so the normal stays
        // null and the axis is used.
        if (length(v) > 0.001)
            _routeNormal = v / length(v);
        break;
    }
    case ViewMode::bar: {
        const BarLayout layout(project, _size());
        if (const auto route = hitBarDep(buildBarDepRoutes(project, layout), anchor, 12))
            _routeAxis = route->axis;
        break;
    }
    case ViewMode::flow:
        for (const FlowEdgeRoute& route : FlowLayout(project, _controller.criticalEdges()).routes)
            if (route.key() == key) {
                _routeAxis = route.axis;
                break;
            }
        break;
    }
    _controller.setStatus(kDepSelected + key + kDepHint);
}

void CanvasView::dragStart(QPointF pos)
{
    const QPointF q = _logical(pos);
    const QPointF d = _pointerDown;
    const Project& project = _project();
    const QSizeF size = _size();
    // Clears what an earlier drag left. If nothing is grabbed below, this empty state is what
    // makes dragUpdate pan.
    _resetDrag();
    // Hits are tested at the press, but movement counts from where the drag was recognised, so the
    // item does not jump by the distance in between.
    _dragAnchor = q;
    // A press on nothing pans; on a route without its dependency nothing starts and it pans too.
    const auto routeOrPan = [&] {
        if (const auto key = hitDepKey(project, size, d))
            _beginDepDrag(*key, q);
    };
    switch (project.viewState.mode) {
    case ViewMode::flow:
        routeOrPan();
        return;
    case ViewMode::bar: {
        const BarLayout layout(project, size);
        // Zone boundaries come before handles and bodies.
        if (const auto boundary = hitZoneBoundary(layout, d)) {
            _zoneIndex = boundary->index;
            _zoneStart = boundary->start;
            return;
        }
        if (const auto handle = hitHandle(project, size, d)) {
            const auto route = hitBarDep(buildBarDepRoutes(project, layout), d, kHandleRouteTolerance);
            // With the handle 5 away, a route at 3 wins (3 + 1.5 < 5) and one at 4 does not (5.5).
            // A beaten handle is passed over; the body test follows, and the route is taken only
            // if no body is there.
            if (!route || !(distanceToPolyline(route->points, d) + kRouteAdvantage < handle->distance)) {
                _grab(handle->start ? DragMode::resizeStart : DragMode::resize, handle->action, q);
                return;
            }
        }
        const auto body = layout.hitTest(d);
        if (!body) {
            routeOrPan();
            return;
        }
        const QRectF r = layout.rectFor(*body);
        const double dl = std::abs(d.x() - r.left());
        const double dr = std::abs(d.x() - r.right());
        DragMode mode = DragMode::move;
        // Both ends are in reach, so one must be clearly nearer. On a bar 8 wide, a press 0.5 from
        // the left has 0.5 < 7.5 - 6 and resizes the start; a press in the middle moves the bar,
        // which keeps short bars movable.
        if (dl <= kEndGrab && dr <= kEndGrab)
            mode = dr < dl - kEndPreference ? DragMode::resize
                : dl < dr - kEndPreference  ? DragMode::resizeStart
                                            : DragMode::move;
        else if (dr <= kEndGrab)
            mode = DragMode::resize;
        else if (dl <= kEndGrab)
            mode = DragMode::resizeStart;
        _grab(mode, *body, q);
        return;
    }
    case ViewMode::circular: {
        const CircularLayout layout(project, size);
        const QPointF center = layout.center();
        if (const auto handle = hitHandle(project, size, d)) {
            const auto route = hitArcDep(buildArcDepRoutes(project, layout), d, kHandleRouteTolerance);
            if (!route || !(distanceToPath(route->buildPath(), d) + kRouteAdvantage < handle->distance)) {
                _grab(handle->start ? DragMode::resizeStart : DragMode::resize, handle->action, q,
                    angleOf(center, d));
                return;
            }
        }
        const auto body = layout.hitTest(d, 4);
        if (!body) {
            routeOrPan();
            return;
        }
        const double b = angleOf(center, d);
        const double r = std::max(1.0, length(d - center));
        // The grab distance as an angle at the pressed radius: about 4.6 degrees at radius 100, 45
        // degrees at radius 8. The radius is kept at 1 or more, so a press on the centre still
        // gives a definite value.
        const double tolerance = std::atan2(kEndGrab, r) * 180 / M_PI;
        // The start is tested first and wins when both ends are within the tolerance.
        DragMode mode = DragMode::move;
        if (angleNear(b, body->startAngle, tolerance))
            mode = DragMode::resizeStart;
        else if (angleNear(b, std::min(body->startAngle + body->durationAngle, 360.0), tolerance))
            mode = DragMode::resize;
        _grab(mode, *body, q, b);
        return;
    }
    }
}

// The order of the branches follows what dragStart set: a route, a zone boundary, nothing grabbed,
// then an action. A pinch in progress overrides them all.
void CanvasView::dragUpdate(QPointF pos, QPointF delta, Qt::KeyboardModifiers modifiers)
{
    if (_pinching)
        return;
    const QPointF q = _logical(pos);
    SequenceCommands& seq = _controller.sequence();
    if (_dragMode == DragMode::dep) {
        const QPointF v = q - _routeAnchor;
        // On a circle only the part of the movement along the normal counts: (6, 8) against (0.6,
        // 0.8) gives 10.
        const double shift = !_routeNormal.isNull() ? QPointF::dotProduct(v, _routeNormal)
                                                    : (_routeAxis == RouteAxis::vertical ? v.y() : v.x());
        seq.setDependencyOffset(_routeFrom, _routeTo,
            QStringLiteral("调整依赖走线 ") + _routeFrom + QStringLiteral("→") + _routeTo,
            _routeOffsetAtPress + shift);
        return;
    }
    if (_zoneIndex >= 0) {
        const BarLayout layout(_project(), _size());
        // Written so that NaN is refused along with zero and negative spans, before the division
        // below.
        if (!(layout.span() > 0))
            return;
        // With a span of 720, a point 90 units right of plotLeft gives 45 degrees. Boundaries may
        // go past the full turn, up to 400.
        const double angle = std::clamp((q.x() - BarLayout::plotLeft) / layout.span() * 360, 0.0, 400.0);
        const double snapped = snapZoneAngle(_project(), _zoneIndex, angle);
        _guideAngle = snapped;
        seq.movePhaseZoneBoundary(_zoneIndex, _zoneStart, snapped);
        update();
        return;
    }
    if (!_dragAction) {
        // Panning takes the step since the last event, in canvas units, while the other branches
        // use the total movement in logical ones.
        seq.panBy(delta);
        return;
    }
    if (_project().viewState.mode == ViewMode::circular)
        _dragCircular(q, modifiers);
    else if (_project().viewState.mode == ViewMode::bar)
        _dragBar(q);
    update();
}

void CanvasView::_dragBar(QPointF q)
{
    SequenceCommands& seq = _controller.sequence();
    const QString& id = _dragAction->id;
    const double span = BarLayout(_project(), _size()).span();
    if (!(span > 0))
        return;
    // Horizontal units to degrees: 10 units on a span of 720 are 5 degrees.
    const double delta = (q.x() - _dragAnchor.x()) / span * 360;
    const double endAtPress = _startAtPress + _durationAtPress;
    switch (_dragMode) {
    case DragMode::resize: {
        // Near the right edge the bounds can cross: a start of 358 gives 363 as the lower and 360
        // as the upper bound. limit then returns 363, so the shortest duration of 5 is kept.
        const double e
            = limit(snapActionAngle(_project(), id, endAtPress + delta), _startAtPress + kMinDuration, 360);
        _guideAngle = e;
        seq.setActionDuration(id, e - _startAtPress);
        return;
    }
    case DragMode::resizeStart:
        _dragStartEdge(delta);
        return;
    case DragMode::move: {
        // Snapping reaches 10 units, but at least 2.5 degrees: a span of 720 gives 5 degrees, and
        // from 1440 up it stays at 2.5.
        const double threshold = std::max(2.5, 10 / span * 360);
        const auto [start, snappedTo]
            = snapActionStart(id, _project(), _durationAtPress, _startAtPress + delta, threshold);
        _guideAngle = snappedTo;
        seq.setActionStart(id, start, false);
        // Looked up again because the new start has just been written; lane and slot must be
        // judged on the changed project.
        const Project& now = _project();
        const Action* action = now.actionById(id);
        if (!action)
            return;
        const BarLayout layout(now, _size());
        const auto [lane, slot] = layout.laneSlotAt(q.y());
        const int present = layout.slotOf(*action);
        if (lane == action->layer && slot == present)
            return;
        // Lanes past the last one a file can hold are drawn but take no moves: the drop goes to
        // the nearest lane that can.
        const int targetLane = std::clamp(lane, 0, SequenceCommands::maxLane);
        const int targetSlot = std::clamp(slot, 0, now.slotsOf(targetLane) - 1);
        if (targetLane == action->layer && targetSlot == present)
            return;
        _dropLane = targetLane;
        // Asked before the move below, while the action still stands in its old lane.
        _dropValid = seq.canPlaceInLane(id, targetLane, targetSlot);
        seq.moveActionTo(id, targetLane, targetSlot);
        return;
    }
    case DragMode::none:
    case DragMode::dep:
        return;
    }
}

void CanvasView::_dragCircular(QPointF q, Qt::KeyboardModifiers modifiers)
{
    SequenceCommands& seq = _controller.sequence();
    const QString& id = _dragAction->id;
    const CircularLayout layout(_project(), _size());
    // The turn since the press, wrapped below to the shorter way round: from 350 to 10 is -340,
    // and (-340 + 540) mod 360 - 180 = 20.
    double a = angleOf(layout.center(), q) - _pressAngle;
    a = std::fmod(a + 540, 360.0) - 180; // within -180 .. 180
    const double endAtPress = _startAtPress + _durationAtPress;
    switch (_dragMode) {
    case DragMode::resize: {
        const double e = snapActionAngle(_project(), id, endAtPress + a);
        _guideAngle = e;
        // The limit here is on the duration, not on the end as in _dragBar, where the plot stops
        // at 360.
        seq.setActionDuration(id, std::clamp(e - _startAtPress, kMinDuration, 360.0));
        return;
    }
    case DragMode::resizeStart:
        _dragStartEdge(a);
        return;
    case DragMode::move: {
        // Read on every update, so Shift can be pressed or released during a drag. While it is
        // held, the distance from the centre picks lane and slot and the start angle is left
        // alone.
        if (modifiers & Qt::ShiftModifier) {
            const auto [lane, slot] = layout.laneSlotAtRadius(length(q - layout.center()));
            seq.moveActionTo(id, lane, slot);
            return;
        }
        seq.setActionStart(id, _startAtPress + a);
        return;
    }
    case DragMode::none:
    case DragMode::dep:
        return;
    }
}

void CanvasView::_dragStartEdge(double delta)
{
    // The end stays where it was at the press.
    const QString& id = _dragAction->id;
    const double end = _startAtPress + _durationAtPress;
    // For an action from 100 to 160 the start can go up to 155. With an end of 3 the upper bound
    // would be -2, and limit gives 0.
    const double s = limit(snapActionAngle(_project(), id, _startAtPress + delta), 0, end - kMinDuration);
    _guideAngle = s;
    // Start and duration change in one edit, because changing the start alone would move the end:
    // 100 to 160 dragged by 20 becomes start 120, duration 40.
    _controller.sequence().updateAction(
        id,
        [s, end](Action a) {
            a.startAngle = s;
            a.durationAngle = end - s;
            return a;
        },
        QStringLiteral("调整起始角"));
}

// Leaves the route fields and press values as they are; they are read only after a new grab has
// set them. _pinching is not touched either: pinchStart and dragEnd look after it.
void CanvasView::_resetDrag()
{
    _dragMode = DragMode::none;
    _dragAction.reset();
    _zoneIndex = -1;
    _guideAngle.reset();
    _dropLane.reset();
    _dropValid = true;
}

// Has nothing to commit, since each update already went to the sequence. It also ends a pinch, and
// the repaint removes the guide line and drop mark.
void CanvasView::dragEnd()
{
    _pinching = false;
    _resetDrag();
    update();
}

// ---- Pinch, wheel and hover

void CanvasView::pinchStart(QPointF focal)
{
    // A second finger ends any running drag, so the item is not moved and zoomed at once.
    _resetDrag();
    _pinching = true;
    _pinchZoom = usableZoom(_project().viewState);
    // The logical point under the fingers, which pinchUpdate keeps beneath them.
    _pinchFocal = _logical(focal);
    update();
}

void CanvasView::pinchUpdate(QPointF focal, double scale)
{
    if (!_pinching || !std::isfinite(scale))
        return;
    // scale is the total since the pinch began, so it multiplies the zoom saved then. For logical
    // point 50 at zoom 2 with the fingers at 300, the pan becomes 300 - 100 = 200, and the point
    // is drawn at 200 + 50 * 2 = 300.
    const double zoom = std::clamp(_pinchZoom * scale, SequenceCommands::minZoom, SequenceCommands::maxZoom);
    _controller.sequence().setViewTransform(
        focal.x() - _pinchFocal.x() * zoom, focal.y() - _pinchFocal.y() * zoom, zoom);
}

void CanvasView::wheel(QPointF pos, QPointF delta, Qt::KeyboardModifiers modifiers)
{
    // With Ctrl, a positive vertical delta shrinks the view and any other value enlarges it. The
    // position is passed in canvas units, not converted to logical ones.
    if (modifiers & Qt::ControlModifier)
        _controller.sequence().zoomAt(pos, delta.y() > 0 ? 0.92 : 1.08);
    else
        _controller.sequence().panBy(-delta);
}

void CanvasView::hover(QPointF pos)
{
    const Project& project = _project();
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (project.viewState.mode == ViewMode::bar) {
        const QPointF p = _logical(pos);
        const BarLayout layout(project, _size());
        // Tested before the bars, in the same order as in dragStart, so the cursor announces what
        // a press would grab. The other views keep the arrow.
        if (hitZoneBoundary(layout, p)) {
            shape = Qt::SizeHorCursor;
        } else if (const auto body = layout.hitTest(p)) {
            const QRectF r = layout.rectFor(*body);
            if (std::abs(p.x() - r.left()) <= kCursorEdge || std::abs(p.x() - r.right()) <= kCursorEdge)
                shape = Qt::SizeHorCursor;
        }
    }
    _setCursor(shape);
}

void CanvasView::leave()
{
    _setCursor(Qt::ArrowCursor);
}

} // namespace kvq
