/*
 * Turns pointer, key and wheel input on the canvas into view changes, selections and edits of the
 * document. onDown picks a gesture and notes its start, onMove updates a local preview, and onUp
 * clears the gesture's fields and sends the result as a command; panning, pinching and erasing
 * instead act while the pointer moves. paintOptions passes the previews on for drawing, so a
 * dragged element stays unchanged in the document until release. The handlers share the gesture
 * fields, and the order of the tests in onMove and onUp decides which gesture gets the event.
 * Drags that hold copies of elements are tied to the document they began on through _gestureDoc.
 */
#include "modules/architecture/ui/arch_pointer.h"

#include "modules/architecture/architecture_commands.h"
#include "modules/architecture/ui/arch_canvas.h"
#include "state/app_controller.h"

#include <QLineF>
#include <QScopedValueRollback>
#include <algorithm>
#include <cmath>

namespace kvq {

namespace {

double dist(QPointF a, QPointF b)
{
    return QLineF(a, b).length();
}

// Decides whether a press on the one selected shape looks for single points or for resize handles;
// types not named here get the handles.
bool isPathShape(ArchShapeType type)
{
    return type == ArchShapeType::line || type == ArchShapeType::polyline || type == ArchShapeType::curve;
}

// The points a vertex drag edits: a line's two ends, else its points.
QList<QPointF> vertices(const ArchShape& shape)
{
    // A line lacking one of its ends falls back to pts. If that is empty too, there is no vertex
    // to press.
    if (shape.type == ArchShapeType::line && shape.a && shape.b)
        return { *shape.a, *shape.b };
    return shape.pts;
}

// The longest straight run the router puts out of an attached end before it may turn.
constexpr double stubReach = 14.5;

// Whether the route point next to an attached end is the end of that end's stub rather than a
// corner. The router merges a stub into a longer straight run, so a turn further out is a corner.
bool isStubEnd(const QList<QPointF>& route, qsizetype end, qsizetype next, bool attached)
{
    // With two points the neighbour is the other end itself, hence the minimum of three. For an
    // attached end at (0, 0), a next point at (14, 0) is a stub's end, while one at (20, 0) is a
    // corner.
    return attached && route.size() >= 3 && dist(route[end], route[next]) <= stubReach;
}

QString shapeName(const ArchShape& shape)
{
    return shape.text.isEmpty() ? shape.id : shape.text;
}

} // namespace

ArchViewState::ArchViewState(AppController& controller, const ArchCanvasTiming& timing, ArchCanvasHooks hooks)
    : _c(controller)
    , _timing(timing)
    , _hooks(std::move(hooks))
    , _downTime(timing.nowMs())
    , _ink(controller, timing, [this] { _repaint(); })
{
    _listener = _c.addListener([this] { _onController(); });
}

ArchViewState::~ArchViewState()
{
    // The listener captures this, so it has to go before the object does. Removing it first also
    // keeps changes made by finish() from calling back into a half-destroyed object.
    _c.removeListener(_listener);
    _ink.finish();
}

ArchitectureCommands& ArchViewState::_arch() const
{
    return _c.architecture();
}

// Returns a reference to the project's current pointer, which may lead to another document after a
// command. Code that needs one document throughout takes a copy of the pointer, as _pressSelect
// does.
const ArchDocPtr& ArchViewState::_doc() const
{
    return _c.project().arch;
}

double ArchViewState::_zoom() const
{
    const double z = _doc()->zoom;
    // A zoom of zero or below counts as 1, so toWorld can't divide by zero.
    return z > 0 ? z : 1;
}

void ArchViewState::_repaint() const
{
    if (_hooks.repaint)
        _hooks.repaint();
}

// Undoes screen = world * zoom + pan. With a pan of (100, 50) and a zoom of 2, the local point
// (300, 150) is the world point (100, 50).
QPointF ArchViewState::toWorld(QPointF local) const
{
    const ArchDoc& d = *_doc();
    return { (local.x() - d.panX) / _zoom(), (local.y() - d.panY) / _zoom() };
}

void ArchViewState::_onController()
{
    _ink.onController();
    _dropStaleGesture();
}

// Move, resize, vertex and connector drags work from elements of the document they began on. If
// the document changes under them, for instance by an undo, releasing would write outdated data
// over the new state, so the drag is dropped. Drawing, panning and the marquee hold no such
// elements and go on.
void ArchViewState::_dropStaleGesture()
{
    const bool previewing = !_moveIds.isEmpty() || _resizeHandle || _vertexShape || _connDrag;
    if (!previewing || _doc() == _gestureDoc)
        return;
    // The change comes from this object's own command or from the ink being committed, so the
    // running drag takes over the new document instead of ending.
    if (_storing || _ink.committing()) {
        _gestureDoc = _doc();
        return;
    }
    cancelDrafts();
}

// ---- Pointer-down

void ArchViewState::onDown(const ArchPointerEvent& e)
{
    // A repeated press of a known pointer only updates its position. Added again, it would count
    // as a second finger and start a pinch.
    const auto known = std::find_if(_pointers.begin(), _pointers.end(), [&](const auto& p) { return p.first == e.id; });
    if (known != _pointers.end())
        known->second = e.pos;
    else
        _pointers.append({ e.id, e.pos });

    if (_pointers.size() >= 2) {
        // The second pointer drops the first one's draft without storing it. A third pointer comes
        // through here too and restarts the pinch from the first two in the list.
        cancelDrafts();
        _erasing = false; // what it erased stays erased under its one undo entry
        _beginPinch();
        return;
    }
    // From here on, only this pointer's moves and its release drive the gesture.
    _primaryPointer = e.id;
    _downLocal = e.pos;
    _downTime = _now();
    _touchPan = false;
    const QPointF w = toWorld(e.pos);
    const bool touch = e.kind != ArchPointerKind::mouse;
    const ArchDoc& d = *_doc();

    // These buttons pan with whatever tool is active. _touchPan stays false, so a long hold
    // doesn't become a marquee; a press released without moving clears the selection in
    // _releasePan.
    if (e.buttons & (Qt::RightButton | Qt::MiddleButton)) {
        _panning = true;
        _panStartLocal = e.pos;
        _panStartView = { d.panX, d.panY };
        return;
    }
    switch (_arch().archTool()) {
    case ArchTool::pen:
        _drawPts = QList<QPointF> { w };
        _repaint();
        return;
    case ArchTool::eraser:
        _erasing = true;
        _erasedCount = 0;
        // Has to come before the first erase, since it opens the undo entry that the whole drag
        // shares.
        _arch().beginArchErase();
        _eraseAt(w);
        return;
    case ArchTool::connect: {
        const std::optional<ArchShape> from = archShapeAt(d, w);
        // The press may have missed every shape. The trace is drawn all the same;
        // _commitConnectorTrajectory looks again at its first point and reports the failure on
        // release.
        _connFromId = from ? std::optional(from->id) : std::nullopt;
        _drawPts = QList<QPointF> { w };
        _repaint();
        return;
    }
    case ArchTool::select:
        _pressSelect(e, w, touch);
        return;
    }
}

void ArchViewState::_beginPinch()
{
    const QPointF a = _pointers[0].second;
    const QPointF b = _pointers[1].second;
    const ArchDoc& d = *_doc();
    _pinching = true;
    // Two fingers on the same spot would give a distance of 0, by which _movePinch would divide.
    _pinchStartDist = std::max(1.0, dist(a, b));
    _pinchStartZoom = d.zoom;
    _pinchStartMid = (a + b) / 2;
    _pinchStartPan = { d.panX, d.panY };
    // Without a primary pointer, the finger that stays down after the pinch moves nothing. A new
    // press has to start the next gesture.
    _primaryPointer.reset();
}

void ArchViewState::_pressSelect(const ArchPointerEvent& e, QPointF w, bool touch)
{
    const bool control = _hooks.controlHeld && _hooks.controlHeld();
    const ArchDocPtr doc = _doc();
    const QStringList selection = _arch().archSelectedIds();
    // The time and place of the last click are noted on release, and only for a press that hardly
    // moved. So this measures from that release to the present press; a time of 0 means no click
    // yet.
    const bool doubleClick
        = _lastTapMs != 0 && _now() - _lastTapMs < doubleClickMs && dist(e.pos, _lastTapLocal) < doubleClickDistance;

    // The handles of the one selected element come before everything under them. A selected
    // connector's second click opens its label: its line is all handles, and a segment press
    // would store waypoints instead.
    if (selection.size() == 1) {
        if (const ArchShape* shape = doc->shapeById(selection[0])) {
            // A press that misses the points or handles falls through to the ordinary hit test
            // below.
            if (isPathShape(shape->type) ? _pressVertex(*shape, w, touch) : _pressHandle(*shape, w, touch))
                return;
        } else if (const ArchConnector* c = doc->connectorById(selection[0])) {
            if (!doubleClick && !archLayerBlocks(*doc, c->layerId) && _pressConnector(*c, w, touch))
                return;
        }
    }

    const std::optional<ArchHit> hit = archHitTest(doc, w, touch ? _px(20) : 0);
    if (!hit) {
        // On empty space a double click creates a text, a touch pans, and a mouse opens a marquee.
        // A touch held still can still turn into a marquee in onMove.
        if (doubleClick) {
            _lastTapMs = 0;
            _createTextShape(w);
        } else if (touch) {
            _panning = true;
            _touchPan = true;
            _panStartLocal = e.pos;
            _panStartView = { doc->panX, doc->panY };
        } else {
            _marqueeOn = true;
            _marqueeStart = w;
            _marqueeEnd = w;
            _repaint();
        }
        return;
    }
    if (doubleClick) {
        if (hit->shape) {
            if (hit->shape->type == ArchShapeType::mechanism)
                _arch().openLinkageFromShape(hit->id);
            else
                _beginTextEdit(*hit->shape);
            return;
        }
        if (const ArchConnector* c = doc->connectorById(hit->id)) {
            _beginConnLabelEdit(*c);
            return;
        }
        // An ink stroke has no double click of its own: a single click follows.
    }

    // A plain press on an element that is already selected leaves the selection alone. Otherwise
    // dragging one of several selected shapes would first reduce the selection to that shape.
    if (!selection.contains(hit->id))
        _arch().selectArch(hit->id, control);
    else if (control)
        _arch().selectArch(hit->id, true);

    // The selection is read again because the press may just have changed it. Only shapes are
    // collected: selected connectors and strokes get no offset of their own.
    _moveIds.clear();
    for (const QString& id : _arch().archSelectedIds())
        if (doc->shapeById(id))
            _moveIds.append(id);
    if (!_moveIds.isEmpty()) {
        _moveDeltas.reset();
        _dragStartWorld = w;
        _gestureDoc = doc;
    }
    _repaint();
}

// Returns true when a handle took the press, which ends _pressSelect. The shape is copied, so that
// onMove can work out each new size from the starting shape and not from the last preview.
bool ArchViewState::_pressHandle(const ArchShape& shape, QPointF w, bool touch)
{
    const double grow = _px(touch ? 12 : 4);
    const QList<QRectF> handles = archHandleRects(shape.rect, _doc()->zoom);
    // The grown handles of a small shape can overlap; the first one in the list wins.
    for (int i = 0; i < handles.size(); ++i) {
        const QRectF r = handles[i].adjusted(-grow, -grow, grow, grow);
        if (w.x() >= r.left() && w.x() < r.right() && w.y() >= r.top() && w.y() < r.bottom()) {
            _resizeHandle = i;
            _resizeShape = shape;
            _resizeRect = shape.rect;
            _dragStartWorld = w;
            _gestureDoc = _doc();
            _repaint();
            return true;
        }
    }
    return false;
}

bool ArchViewState::_pressVertex(const ArchShape& shape, QPointF w, bool touch)
{
    const QList<QPointF> points = vertices(shape);
    const double limit = _px(touch ? 20 : 10);
    // The first point within reach is taken, even if a later one is nearer.
    for (qsizetype i = 0; i < points.size(); ++i) {
        if (dist(points[i], w) <= limit) {
            _vertexIndex = i;
            _vertexShape = shape;
            _vertexPts = points;
            _gestureDoc = _doc();
            _repaint();
            return true;
        }
    }
    return false;
}

// Tests the route as it is drawn, not the stored waypoints. Points come before segments, because
// each point also lies on a segment and could otherwise hardly be grabbed.
bool ArchViewState::_pressConnector(const ArchConnector& connector, QPointF w, bool touch)
{
    const ArchDoc& d = *_doc();
    const ArchConnGeometry g = archConnectorGeometry(d, connector);
    const QList<QPointF>& p = g.points;
    const qsizetype n = p.size();
    const bool startStub = isStubEnd(p, 0, 1, d.shapeById(connector.fromId) != nullptr);
    const bool finishStub = isStubEnd(p, n - 1, n - 2, d.shapeById(connector.toId) != nullptr);
    const double pointLimit = _px(touch ? 22 : 10);
    for (qsizetype i = 0; i < n; ++i) {
        if (dist(p[i], w) > pointLimit)
            continue;
        if (i == 0 || i == n - 1) {
            _beginConnDrag(connector, QStringLiteral("endpoint"));
            _connEnd = i;
            return true;
        }
        // Leaving the loop hands the press to the segment test below.
        if ((i == 1 && startStub) || (i == n - 2 && finishStub))
            break; // a stub's end is no corner
        // The corners of the route become the waypoints; the pressed one is dragged.
        QList<QPointF> corners;
        qsizetype index = 0;
        // index counts the real corners before the pressed one. In a route p0 to p5 with stubs at
        // both ends, a press on p3 gives the corners p2 and p3 and the index 1.
        for (qsizetype j = 1; j <= n - 2; ++j) {
            if ((j == 1 && startStub) || (j == n - 2 && finishStub))
                continue;
            if (j < i)
                ++index;
            corners.append(p[j]);
        }
        _beginConnDrag(connector.copyWith({ .mids = corners }), QStringLiteral("corner"));
        _connCorner = index;
        return true;
    }
    const double segmentLimit = _px(touch ? 20 : 9);
    for (qsizetype j = 0; j + 1 < n; ++j) {
        if (archDistToSegment(w, p[j], p[j + 1]) <= segmentLimit) {
            _beginConnSegmentDrag(connector, g, w, j, startStub, finishStub);
            return true;
        }
    }
    return false;
}

// _connPreview stays empty until the first move, so an end or corner that is pressed and released
// in place stores nothing.
void ArchViewState::_beginConnDrag(const ArchConnector& connector, const QString& mode)
{
    _connDrag = connector;
    _connPreview.reset();
    _connDragMode = mode;
    _connSnapId.reset();
    _segmentAxis.reset();
    _segmentValue.reset();
    _setGuides(std::nullopt, std::nullopt);
    _gestureDoc = _doc();
    _repaint();
}

// Finds the waypoints for dragging a segment and the axis it moves along. A route without enough
// corners gets two new waypoints at the press: on a horizontal segment pressed at x = 80, with the
// route's ends at y = 0 and y = 40, they are (80, 0) and (80, 40), and the leg between them moves
// along x. Unlike _beginConnDrag, it sets a preview at once, so even a press without a move is
// stored.
void ArchViewState::_beginConnSegmentDrag(const ArchConnector& connector, const ArchConnGeometry& geometry,
    QPointF w, qsizetype segment, bool startStub, bool finishStub)
{
    const QList<QPointF>& p = geometry.points;
    const qsizetype n = p.size();
    const auto horizontalBetween
        = [](QPointF a, QPointF b) { return std::abs(b.x() - a.x()) >= std::abs(b.y() - a.y()); };
    const bool horizontal = horizontalBetween(p[segment], p[segment + 1]);
    QList<QPointF> mids;
    bool alongX = false; // the segment moves along x
    double value = 0;
    // s is the index just before the first real corner. Four points without stubs give s = 0 and
    // lastCorner = 2, so p1 and p2 serve as waypoints; six points with two stubs give 1 and 3, so
    // p2 and p3 do. Three points without stubs have a single corner, which is not enough.
    const qsizetype s = startStub ? 1 : 0;
    const qsizetype lastCorner = finishStub ? n - 3 : n - 2;
    if (!connector.mids.isEmpty()) {
        // Existing waypoints are kept. The pressed segment moves across its own direction, and
        // value is the coordinate by which _moveConnDrag finds the waypoints that lie on it.
        mids = connector.mids;
        alongX = !horizontal;
        value = horizontal ? p[segment].y() : p[segment].x();
    } else if (s + 2 <= lastCorner) {
        // The first two corners become the waypoints; the leg between them moves.
        mids = { p[s + 1], p[s + 2] };
        // The direction is taken from the leg between the two corners, whichever segment was
        // pressed.
        const bool legHorizontal = horizontalBetween(p[s + 1], p[s + 2]);
        alongX = !legHorizontal;
        value = legHorizontal ? p[s + 1].y() : p[s + 1].x();
    } else if (horizontal) {
        // A crossing leg is put in at the press point and follows the pointer sideways.
        mids = { QPointF(w.x(), p[0].y()), QPointF(w.x(), p[n - 1].y()) };
        alongX = true;
        value = w.x();
    } else {
        mids = { QPointF(p[0].x(), w.y()), QPointF(p[n - 1].x(), w.y()) };
        value = w.y();
    }
    _connDrag = connector.copyWith({ .mids = mids });
    _connPreview = _connDrag;
    _connDragMode = QStringLiteral("segment");
    _connSnapId.reset();
    _segmentAxis = alongX ? QStringLiteral("x") : QStringLiteral("y");
    _segmentValue = value;
    _setGuides(std::nullopt, std::nullopt);
    _gestureDoc = _doc();
    _repaint();
}

void ArchViewState::_createTextShape(QPointF w)
{
    ArchShape shape;
    shape.id = _ink.newId(QStringLiteral("T"));
    shape.type = ArchShapeType::text;
    // Centres the 180 x 44 box on the point: a double click at (200, 100) gives a box from (110,
    // 78) to (290, 122).
    shape.rect = QRectF(w.x() - 90, w.y() - 22, 180, 44);
    shape.fill = 0;
    shape.stroke = _c.drawColor();
    shape.strokeWidth = 0;
    shape.layerId.clear();
    shape.symbolId.clear();
    {
        const QScopedValueRollback<bool> storing(_storing, true);
        _arch().addArchShape(shape);
    }
    // The shape is looked up in the document again, and the editor opens only if it was really
    // stored.
    if (const ArchShape* stored = _doc()->shapeById(shape.id))
        _beginTextEdit(*stored);
}

// ---- Pointer-move

void ArchViewState::onMove(const ArchPointerEvent& e)
{
    const auto known = std::find_if(_pointers.begin(), _pointers.end(), [&](const auto& p) { return p.first == e.id; });
    // A pointer that is not down has no gesture to move.
    if (known == _pointers.end())
        return;
    known->second = e.pos;
    if (_pinching && _pointers.size() >= 2) {
        _movePinch();
        return;
    }
    if (e.id != _primaryPointer)
        return;
    const QPointF w = toWorld(e.pos);
    if (_erasing) {
        _eraseAt(w);
        return;
    }
    // The hold is checked on move events, so it takes effect with the first small move after
    // longPressMs. The marquee then starts where the finger went down, not where it is now.
    if (_panning && _touchPan && !_marqueeOn && dist(e.pos, _downLocal) < longPressDistance
        && _now() - _downTime > longPressMs) {
        // A finger held still on empty space selects with a marquee instead of panning.
        _panning = false;
        _marqueeOn = true;
        _marqueeStart = toWorld(_downLocal);
        _marqueeEnd = w;
        _repaint();
        return;
    }
    if (_drawPts) {
        // Points closer than drawStep to the last one are left out, which keeps a slow stroke from
        // piling up points.
        if (dist(w, _drawPts->last()) > drawStep) {
            _drawPts->append(w);
            _repaint();
        }
        return;
    }
    if (_connDrag) {
        _moveConnDrag(w);
        return;
    }
    if (_resizeHandle && _resizeShape) {
        _resizeRect = archResizeFrom(*_doc(), *_resizeShape, *_resizeHandle, w);
        _repaint();
        return;
    }
    if (_vertexPts && _vertexShape) {
        if (_vertexIndex < _vertexPts->size())
            (*_vertexPts)[_vertexIndex] = archSnapPoint(*_doc(), w);
        _repaint();
        return;
    }
    if (!_moveIds.isEmpty()) {
        _moveShapes(w);
        return;
    }
    if (_marqueeOn) {
        _marqueeEnd = w;
        _repaint();
        return;
    }
    // The offset is measured from the start of the pan and not from the last move, so no rounding
    // adds up.
    if (_panning)
        _arch().archSetView(_panStartView.x() + (e.pos.x() - _panStartLocal.x()),
            _panStartView.y() + (e.pos.y() - _panStartLocal.y()));
}

// Scales by the ratio of the finger distances and moves along with their midpoint. Starting at
// zoom 1, pan (0, 0), distance 100 and midpoint (200, 100), fingers now 200 apart around (220,
// 100) give zoom 2 and pan (-180, -100), which puts world point (200, 100) at (220, 100).
void ArchViewState::_movePinch()
{
    const QPointF a = _pointers[0].second;
    const QPointF b = _pointers[1].second;
    const double d = std::max(1.0, dist(a, b));
    const QPointF mid = (a + b) / 2;
    const double z = std::clamp(_pinchStartZoom * d / _pinchStartDist, 0.15, 4.0);
    const double startZoom = _pinchStartZoom > 0 ? _pinchStartZoom : 1;
    // The world point under the starting midpoint stays under the fingers.
    const QPointF q = (_pinchStartMid - _pinchStartPan) / startZoom;
    _arch().archSetView(mid.x() - q.x() * z, mid.y() - q.y() * z, z);
}

// Gives all dragged shapes one common offset, so their arrangement holds. Without ortho or polar,
// the box around all of them is snapped as a whole; with either, the direction is constrained
// first and no guides are shown.
void ArchViewState::_moveShapes(QPointF w)
{
    const ArchitectureCommands& a = _arch();
    const ArchDoc& d = *_doc();
    QPointF delta = w - _dragStartWorld;
    if (!a.archOrtho() && !a.archPolar()) {
        std::optional<QRectF> box;
        for (const QString& id : _moveIds)
            if (const ArchShape* s = d.shapeById(id)) {
                const QRectF b = s->bounds().translated(delta);
                box = box ? box->united(b) : b;
            }
        if (box) {
            const ArchSnapResult snap = archSnapMoveDelta(d, d.gridSnap, _moveIds, delta, *box, _px(6));
            delta = snap.delta;
            _setGuides(snap.guideX, snap.guideY);
        } else {
            _setGuides(std::nullopt, std::nullopt);
        }
    } else {
        delta = archConstrainDelta(a.archOrtho(), a.archPolar(), delta, a.archPolarDeg());
        // Polar alone gets no grid snap here, since moving the corner onto the grid could turn the
        // offset away from its angle.
        if (a.archOrtho() && d.gridSnap)
            if (const ArchShape* first = d.shapeById(_moveIds.first())) {
                const QPointF corner = first->rect.topLeft();
                const QPointF step = archSnapPoint(d, corner + delta) - corner;
                // Only the axis of the movement takes the snapped step. If a corner at (13, 23)
                // moved by (9, 0) snaps to (20, 20), the step is (7, -3) and the offset becomes
                // (7, 0); the -3 would break the straight line.
                delta = delta.y() != 0 ? QPointF(0, step.y()) : QPointF(step.x(), 0);
            }
        _setGuides(std::nullopt, std::nullopt);
    }
    QHash<QString, QPointF> deltas;
    for (const QString& id : _moveIds)
        deltas.insert(id, delta);
    _moveDeltas = deltas;
    _repaint();
}

// Each move builds the preview anew from _connDrag, which stays as it was at the press, so earlier
// moves leave no trace in it.
void ArchViewState::_moveConnDrag(QPointF w)
{
    const ArchDocPtr doc = _doc();
    const ArchConnector& base = *_connDrag;
    const double tolerance = _px(6) + 0.0001;
    const QString mode = _connDragMode.value_or(QStringLiteral("corner"));
    if (mode == QStringLiteral("segment")) {
        const bool alongX = _segmentAxis == QStringLiteral("x");
        const ArchConnSnap s = archSnapConnCoord(doc, base, w, tolerance, alongX, !alongX);
        _setGuides(s.guideX, s.guideY);
        const double c = alongX ? s.point.x() : s.point.y();
        QList<QPointF> mids = base.mids;
        for (QPointF& m : mids) {
            double& coordinate = alongX ? m.rx() : m.ry();
            // Compared with the segment's starting coordinate, not its present one. With
            // _segmentValue 80 and c = 120, the waypoints (80, 0) and (80, 40) become (120, 0) and
            // (120, 40), while one at x = 200 stays.
            if (std::abs(coordinate - _segmentValue.value_or(0)) < 0.75)
                coordinate = c;
        }
        _connPreview = base.copyWith({ .mids = mids });
    } else if (mode == QStringLiteral("endpoint")) {
        const std::optional<ArchShape> shape = archShapeAt(*doc, w, std::max(6.0, _px(10)));
        QPointF end;
        std::optional<QString> attach;
        // Over a shape, the end jumps to the border and the shape's id is noted. Elsewhere the end
        // follows the pointer without an id, and _releaseConnDrag then refuses the change.
        if (shape) {
            end = archNearestBorderPoint(*shape, w);
            attach = shape->id;
            _setGuides(std::nullopt, std::nullopt);
        } else {
            const ArchConnSnap s = archSnapConnCoord(doc, base, w, tolerance);
            end = s.point;
            _setGuides(s.guideX, s.guideY);
        }
        _connSnapId = attach;
        // Index 0 is the route's start; the only other index set for an endpoint drag is its last
        // point.
        _connPreview = _connEnd != 0 ? base.copyWith({ .toId = attach, .to = end })
                                     : base.copyWith({ .fromId = attach, .from = end });
    } else {
        const ArchConnSnap s = archSnapConnCoord(doc, base, w, tolerance);
        _setGuides(s.guideX, s.guideY);
        QList<QPointF> mids = base.mids;
        if (_connCorner >= 0 && _connCorner < mids.size())
            mids[_connCorner] = s.point;
        _connPreview = base.copyWith({ .mids = mids });
    }
    _repaint();
}

void ArchViewState::_eraseAt(QPointF w)
{
    const QStringList ids = archEraseIds(_doc(), w);
    if (ids.isEmpty())
        return;
    // Erasing changes the document right away; the sum is kept for the status text that onUp
    // shows.
    _erasedCount += _arch().eraseArchIds(ids);
    _repaint();
}

// ---- Pointer-up

void ArchViewState::onUp(const ArchPointerEvent& e)
{
    const auto known = std::find_if(_pointers.begin(), _pointers.end(), [&](const auto& p) { return p.first == e.id; });
    QPointF release = e.pos;
    if (known != _pointers.end()) {
        // The last position from a press or move counts, not the one in this event, because the
        // preview was built from it.
        release = known->second;
        _pointers.erase(known);
    }
    if (_pinching) {
        // The pinch ends when fewer than two pointers are left. This release has nothing more to
        // do, as _beginPinch has already ended the single-pointer gesture.
        if (_pointers.size() < 2)
            _pinching = false;
        return;
    }
    if (e.id != _primaryPointer)
        return;
    _primaryPointer.reset();
    // Measured between press and release, so a drag that returns to its start counts as a click.
    const bool moved = dist(release, _downLocal) > clickDistance;
    if (!moved)
        _recordClick(release);
    const QPointF w = toWorld(release);

    if (_erasing) {
        _erasing = false;
        if (_erasedCount > 0)
            _c.setStatus(QStringLiteral("橡皮：已擦除 %1 项（可一次撤销回退）").arg(_erasedCount));
        _repaint();
        return;
    }
    if (_drawPts) {
        // The draft is emptied before anything is stored, so a repaint caused by the command
        // doesn't draw it on top of the result.
        const QList<QPointF> points = *std::exchange(_drawPts, std::nullopt);
        if (_arch().archTool() == ArchTool::connect)
            _commitConnectorTrajectory(points);
        else
            _ink.commitInk(points);
        _repaint();
        return;
    }
    if (_connDrag) {
        _releaseConnDrag();
        return;
    }
    if (_resizeHandle) {
        _releaseResize();
        return;
    }
    if (_vertexShape && _vertexPts)
        _releaseVertex();
    else if (!_moveIds.isEmpty())
        _releaseMove(moved);
    else if (_marqueeOn)
        _releaseMarquee(moved, w);
    else if (_panning)
        _releasePan(moved);
}

void ArchViewState::onCancel(int pointerId)
{
    const auto known
        = std::find_if(_pointers.begin(), _pointers.end(), [&](const auto& p) { return p.first == pointerId; });
    // A cancelled pointer ends like a release at its last position, so a running edit is stored
    // and not dropped. onUp reads neither the kind nor the button given here.
    if (known != _pointers.end())
        onUp({ pointerId, ArchPointerKind::mouse, Qt::NoButton, known->second });
}

void ArchViewState::_recordClick(QPointF local)
{
    _lastTapMs = _now();
    _lastTapLocal = local;
}

void ArchViewState::_releaseConnDrag()
{
    const std::optional<ArchConnector> preview = std::exchange(_connPreview, std::nullopt);
    const QString mode = std::exchange(_connDragMode, std::nullopt).value_or(QStringLiteral("corner"));
    const std::optional<QString> snapId = std::exchange(_connSnapId, std::nullopt);
    // The drag's fields are cleared before the command, so the notification it causes finds no
    // connector drag to cancel.
    _connDrag.reset();
    _segmentAxis.reset();
    _segmentValue.reset();
    _setGuides(std::nullopt, std::nullopt);
    if (preview) {
        // While _storing is set, _dropStaleGesture takes a new document for this object's own
        // doing. The rollback restores the flag on every way out of the block.
        const QScopedValueRollback<bool> storing(_storing, true);
        if (mode == QStringLiteral("endpoint")) {
            if (snapId)
                _arch().updateArchConnector(*preview, QStringLiteral("连线端点：已吸附到图形"));
            else
                _c.setStatus(QStringLiteral("连线端点未落在图元上，已恢复原连接"));
        } else if (mode == QStringLiteral("segment")) {
            _arch().updateArchConnector(*preview, QStringLiteral("拖动连线路径"));
        } else {
            _arch().updateArchConnector(*preview, QStringLiteral("编辑连线折点"));
        }
    }
    _repaint();
}

void ArchViewState::_releaseMove(bool moved)
{
    const std::optional<QHash<QString, QPointF>> deltas = std::exchange(_moveDeltas, std::nullopt);
    _moveIds.clear();
    _setGuides(std::nullopt, std::nullopt);
    // A movement within the click distance stores nothing, even if the preview had already shifted
    // a little.
    if (moved && deltas && !deltas->isEmpty()) {
        const QScopedValueRollback<bool> storing(_storing, true);
        _arch().moveArchShapes(*deltas);
    }
    _repaint();
}

void ArchViewState::_releaseVertex()
{
    // The result is built before the fields it is read from are cleared.
    const std::optional<ArchShape> edited = _vertexPreview();
    _vertexIndex = 0;
    _vertexShape.reset();
    _vertexPts.reset();
    if (edited) {
        const QScopedValueRollback<bool> storing(_storing, true);
        _arch().updateArchShape(*edited, QStringLiteral("编辑折点"));
    }
    _repaint();
}

void ArchViewState::_releaseResize()
{
    const std::optional<QRectF> rect = std::exchange(_resizeRect, std::nullopt);
    const std::optional<ArchShape> shape = std::exchange(_resizeShape, std::nullopt);
    _resizeHandle.reset();
    // The rectangle starts out equal to the shape's, so pressing a handle without changing the
    // size sends no command.
    if (rect && shape && *rect != shape->rect) {
        const QScopedValueRollback<bool> storing(_storing, true);
        _arch().updateArchShape(shape->copyWith({ .rect = *rect }), QStringLiteral("调整大小"));
    }
    _repaint();
}

void ArchViewState::_releaseMarquee(bool moved, QPointF w)
{
    _marqueeOn = false;
    const std::optional<QPointF> start = std::exchange(_marqueeStart, std::nullopt);
    _marqueeEnd.reset();
    // A marquee that hardly moved is a click on empty space and clears the selection. The
    // rectangle is normalized because the drag may run left or up.
    if (!moved || !start)
        _arch().selectArch(std::nullopt);
    else
        _arch().selectArchIds(archMarqueeIds(_doc(), QRectF(*start, w).normalized()));
    _repaint();
}

void ArchViewState::_releasePan(bool moved)
{
    _panning = false;
    _touchPan = false;
    if (!moved)
        _arch().selectArch(std::nullopt);
}

void ArchViewState::_commitConnectorTrajectory(const QList<QPointF>& points)
{
    const std::optional<QString> fromId = std::exchange(_connFromId, std::nullopt);
    // A trace shorter than 12 world units is dropped without a message, as a mere click would be.
    if (points.size() < 2 || archPolylineLength(points) < 12)
        return;
    const ArchDoc& d = *_doc();
    std::optional<ArchShape> source;
    // The shape found at the press is preferred, in its present state. If there was none or it is
    // gone by now, the trace's first point decides.
    if (const ArchShape* s = d.shapeById(fromId))
        source = *s;
    else
        source = archShapeAt(d, points.first());
    const std::optional<ArchShape> target = archShapeAt(d, points.last());
    if (!source || !target || source->id == target->id) {
        _c.setStatus(QStringLiteral("连线未创建：必须从图元边框开始，并在另一个图元边框结束"));
        return;
    }
    const QPointF a = archConnectorAnchor(*source, points.first(), points.last());
    const QPointF b = archConnectorAnchor(*target, points.last(), points.first());
    // Shapes that touch or nearly touch can have anchors this close even after a long trace; no
    // connector is made then.
    if (dist(a, b) < 12)
        return;
    ArchConnector connector;
    connector.id = _ink.newId(QStringLiteral("C"));
    connector.fromId = source->id;
    connector.from = a;
    connector.toId = target->id;
    connector.to = b;
    connector.color = 0xff7c8da6;
    connector.route = ArchRoute::ortho;
    connector.layerId.clear();
    _arch().addArchConnector(
        connector, QStringLiteral("连线：") + shapeName(*source) + QStringLiteral(" → ") + shapeName(*target));
}

// ---- Hover, keys and wheel

void ArchViewState::onHover(QPointF local)
{
    const QPointF w = toWorld(local);
    const bool overConnector
        = _arch().archTool() == ArchTool::select && !_connDrag && archConnAt(_doc(), w, _px(10)).has_value();
    // Hover events come in quick succession. A repaint follows only if the cursor moved by more
    // than 0.4 world units or went on or off a connector.
    if (overConnector == _hoverConn && _cursorWorld && dist(*_cursorWorld, w) <= 0.4)
        return;
    _cursorWorld = w;
    _hoverConn = overConnector;
    _repaint();
}

void ArchViewState::onLeave()
{
    if (!_cursorWorld)
        return;
    _cursorWorld.reset();
    _repaint();
}

bool ArchViewState::onKey(int key, bool autoRepeat)
{
    // Held down, F8 or F10 would otherwise switch its mode on and off with each repeat.
    if (autoRepeat)
        return false;
    ArchitectureCommands& a = _arch();
    switch (key) {
    case Qt::Key_F8:
        a.setArchOrtho(!a.archOrtho());
        return true;
    case Qt::Key_F10:
        a.setArchPolar(!a.archPolar());
        return true;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        // While a text is being edited, the key must not remove the element under the editor.
        if (a.archSelectedIds().isEmpty() || _editId)
            return false;
        a.removeArchSelection();
        return true;
    case Qt::Key_Escape:
        cancelDrafts();
        // During a text edit, Escape drops the drafts but keeps the selection.
        if (!_editId)
            a.selectArch(std::nullopt);
        return true;
    default:
        return false;
    }
}

void ArchViewState::onScroll(QPointF local, double dy)
{
    // The exponential makes equal steps cancel out: dy = 120 scales by about 0.75 and dy = -120 by
    // about 1.33, whose product is 1.
    _arch().archZoomAt(local, std::exp(-dy / 420));
}

void ArchViewState::onPinchStep(QPointF local, double factor)
{
    _arch().archZoomAt(local, factor);
}

// Drops previews and drafts without storing them; the document is not touched. The pinch, the
// eraser and an open text edit are left to their own handlers. The indices _vertexIndex, _connEnd
// and _connCorner may keep old values, as they are read only while their drag is set.
void ArchViewState::cancelDrafts()
{
    _drawPts.reset();
    _connFromId.reset();
    _connDrag.reset();
    _connPreview.reset();
    _connDragMode.reset();
    _connSnapId.reset();
    _segmentAxis.reset();
    _segmentValue.reset();
    _moveDeltas.reset();
    _resizeHandle.reset();
    _resizeRect.reset();
    _resizeShape.reset();
    _vertexShape.reset();
    _vertexPts.reset();
    _marqueeStart.reset();
    _marqueeEnd.reset();
    _moveIds.clear();
    _setGuides(std::nullopt, std::nullopt);
    _panning = false;
    _touchPan = false;
    _marqueeOn = false;
    _repaint();
}

void ArchViewState::_setGuides(std::optional<double> x, std::optional<double> y)
{
    _guideXs = x ? QList<double> { *x } : QList<double> {};
    _guideYs = y ? QList<double> { *y } : QList<double> {};
}

// ---- Text edit

void ArchViewState::_beginTextEdit(const ArchShape& shape)
{
    _beginEdit(shape.id, shape.text);
}

void ArchViewState::_beginConnLabelEdit(const ArchConnector& connector)
{
    _beginEdit(connector.id, connector.label);
}

void ArchViewState::_beginEdit(const QString& id, const QString& text)
{
    // Delete and Escape in onKey and commitTextEdit go by this id, so it is set before the editor
    // opens.
    _editId = id;
    if (_hooks.openEditor)
        _hooks.openEditor(id, text);
    _arch().selectArch(id);
    _repaint();
}

void ArchViewState::commitTextEdit(const QString& text)
{
    // Taking the id out makes a second commit of the same edit do nothing.
    const std::optional<QString> id = std::exchange(_editId, std::nullopt);
    if (!id)
        return;
    const ArchDoc& d = *_doc();
    const QScopedValueRollback<bool> storing(_storing, true);
    // The element is looked up only now. If it was removed during the edit, both lookups fail and
    // the text is dropped; an unchanged text sends no command.
    if (const ArchShape* shape = d.shapeById(id)) {
        if (shape->text != text)
            _arch().updateArchShape(shape->copyWith({ .text = text }), QStringLiteral("编辑文字"));
    } else if (const ArchConnector* connector = d.connectorById(id)) {
        if (connector->label != text)
            _arch().updateArchConnector(connector->copyWith({ .label = text }), QStringLiteral("编辑连线标签"));
    }
    _repaint();
}

// ---- What the canvas draws

std::optional<ArchShape> ArchViewState::_vertexPreview() const
{
    // Serves both the drawing and _releaseVertex, so what is stored is what was shown. The
    // rectangle follows the points: a line from (50, 10) to (20, 40) gets the one from (20, 10) to
    // (40 + 10, 40).
    if (!_vertexShape || !_vertexPts)
        return std::nullopt;
    ArchShape shape = *_vertexShape;
    const QList<QPointF>& points = *_vertexPts;
    if (shape.type == ArchShapeType::line && points.size() >= 2) {
        shape.a = points[0];
        shape.b = points[1];
        shape.rect = QRectF(points[0], points[1]).normalized();
    } else if (!points.isEmpty()) {
        shape.pts = points;
        shape.rect = archPtsBounds(points);
    }
    return shape;
}

// Collects the state for one drawing pass. The previews go along as separate values, so drawing
// can show them in place of the stored elements without the document changing.
ArchPaintOptions ArchViewState::paintOptions() const
{
    const ArchitectureCommands& a = _arch();
    ArchPaintOptions o;
    o.selectedIds = a.archSelectedIds();
    o.conversions = _ink.conversions();
    o.nowMs = _ink.nowMs();
    o.draft = _drawPts;
    o.penColor = _c.drawColor();
    o.previewConnector = _connPreview;
    o.guideXs = _guideXs;
    o.guideYs = _guideYs;
    o.cursorWorld = _cursorWorld;
    o.showRulers = a.archShowRulers();
    o.moveDeltas = _moveDeltas;
    if (_resizeHandle && _resizeShape)
        o.resizeId = _resizeShape->id;
    o.resizeRect = _resizeRect;
    if (_marqueeOn && _marqueeStart && _marqueeEnd)
        o.marquee = QRectF(*_marqueeStart, *_marqueeEnd).normalized();
    o.previewShape = _vertexPreview();
    return o;
}

ArchCursor ArchViewState::cursor() const
{
    // A running connector drag comes first, so the closed hand stays even when the pointer leaves
    // the line.
    if (_connDrag)
        return ArchCursor::grabbing;
    const ArchTool tool = _arch().archTool();
    if (tool == ArchTool::pen)
        return ArchCursor::crosshair;
    if (tool == ArchTool::select && _hoverConn)
        return ArchCursor::grab;
    return ArchCursor::arrow;
}

bool ArchViewState::showEmptyHint() const
{
    // The hint disappears with the first point of a stroke, before anything is stored.
    return _doc()->isEmpty() && !_drawPts;
}

} // namespace kvq
