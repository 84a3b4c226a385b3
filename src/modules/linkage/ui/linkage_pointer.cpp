/*
 * Turns pointer, wheel, key and timer events on the linkage canvas into LinkageCommands calls, and
 * keeps the draft shapes drawn over the document. onDown picks a gesture from the button, the
 * active tool and what lies under the pointer; onMove feeds it through previews or draft fields;
 * onUp commits or places the result. Drags of existing objects keep a snapshot of the document
 * from the press, and _gestureDoc holds the document the gesture last saw, so a replacement from
 * elsewhere ends the drag. Positions arrive in screen units and go through toWorld; drag and click
 * thresholds stay in screen units, while geometry is in world units.
 */
#include "modules/linkage/ui/linkage_pointer.h"

#include "modules/linkage/domain/linkage_dimensions.h"
#include "modules/linkage/domain/linkage_edit.h"
#include "modules/linkage/linkage_commands.h"
#include "state/app_controller.h"
#include "text/number_format.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kvq {

namespace {

double dist(QPointF a, QPointF b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

double degrees(double radians)
{
    return radians * 180 / std::numbers::pi;
}

// (−π, π]
double wrapPi(double a)
{
    // Adds or removes whole turns until the angle fits: 3π/2 becomes −π/2, and exactly −π becomes
    // π because the lower bound is excluded.
    while (a > std::numbers::pi)
        a -= 2 * std::numbers::pi;
    while (a <= -std::numbers::pi)
        a += 2 * std::numbers::pi;
    return a;
}

// The two corners may come in either order, since a drag can go up or left; normalized() makes
// width and height non-negative.
QRectF spanned(QPointF a, QPointF b)
{
    return QRectF(a, b).normalized();
}

// The left and top edges count as inside, the right and bottom edges do not, so a point on the
// border shared by two adjacent rectangles belongs to just one of them.
bool inHalfOpen(const QRectF& r, QPointF p)
{
    return p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom();
}

// Boxes that merely touch do not overlap. A box with no height, such as that of a horizontal bar,
// still counts when it lies strictly between the top and bottom of r.
bool overlapsStrictly(const QRectF& r, double left, double top, double right, double bottom)
{
    return left < r.right() && right > r.left() && top < r.bottom() && bottom > r.top();
}

bool isDimensionTool(LinkageTool t)
{
    return t == LinkageTool::dimensionDistance || t == LinkageTool::dimensionHorizontal
        || t == LinkageTool::dimensionVertical || t == LinkageTool::dimensionAngle;
}

} // namespace

// The controller is held by reference and must outlive this object. The repaint callback may be
// empty; _repaint checks before calling it.
LinkageViewState::LinkageViewState(AppController& controller, std::function<void()> repaint)
    : _c(controller)
    , _repaintFn(std::move(repaint))
{
}

LinkageCommands& LinkageViewState::_lk() const
{
    return _c.linkage();
}

// Returns a reference to the project's current handle, so what it refers to can change after a
// command. Code that needs a fixed snapshot, such as _dragBefore or _commitDrag, copies the handle
// instead.
const LinkageDocPtr& LinkageViewState::_doc() const
{
    return _c.project().linkage;
}

void LinkageViewState::_repaint() const
{
    if (_repaintFn)
        _repaintFn();
}

// Inverts screen = world * zoom + pan. With panX 100 and zoom 2, local x 300 gives world x (300 −
// 100) / 2 = 100.
QPointF LinkageViewState::toWorld(QPointF local) const
{
    const LinkageDoc& d = *_doc();
    const double z = linkagePickZoom(d);
    return { (local.x() - d.panX) / z, (local.y() - d.panY) / z };
}

// Searches the list in press order and returns −1 for an id that is not down, which onMove and
// onUp take as a reason to ignore the event.
qsizetype LinkageViewState::_pointerIndex(int id) const
{
    for (qsizetype i = 0; i < _pointers.size(); ++i)
        if (_pointers[i].first == id)
            return i;
    return -1;
}

// Records the current document as the gesture's own. Needed after each step that may replace the
// document itself, otherwise _dropStaleGesture would take that step for an outside change.
void LinkageViewState::_noteDoc()
{
    _gestureDoc = _doc();
}

// Compares document handles, not contents. If a drag is active and the document is no longer the
// one last noted, its snapshot no longer matches, so the drag is dropped. Clearing _primary makes
// the later moves and the release of the same pointer do nothing. Drafts and pans hold no snapshot
// and are not affected.
bool LinkageViewState::_dropStaleGesture()
{
    const bool dragging = _dragBefore || _dimDragBefore || _railDragBefore;
    if (!dragging || _doc() == _gestureDoc)
        return false;
    _cancelDrag();
    _clearDrafts();
    _primary.reset();
    return true;
}

// ---- Press

void LinkageViewState::onDown(const LinkPointerEvent& e)
{
    // A repeated press with a known id only updates its position, so the list holds no duplicate
    // ids and its size can be used to count fingers.
    if (const qsizetype i = _pointerIndex(e.id); i >= 0)
        _pointers[i].second = e.pos;
    else
        _pointers.append({ e.id, e.pos });
    // The second pointer starts a pinch, and further ones are tracked but start nothing. _primary
    // is left alone here; onUp clears it when the pinch ends.
    if (_pointers.size() == 2) {
        _beginPinch();
        return;
    }
    if (_pointers.size() > 2)
        return;
    _primary = e.id;
    _downScreen = e.pos;
    _lastWorld = toWorld(e.pos);
    // A running mechanism is stopped before the press acts, so picking and editing work on a
    // document that ticks are no longer moving.
    if (_lk().linkageRunning())
        _lk().setLinkageRunning(false);
    if (e.buttons & (Qt::RightButton | Qt::MiddleButton)) {
        _beginPan(e.pos);
        return;
    }
    // _pressTool can run dialog callbacks and commands, during which this object may be destroyed.
    // The weak pointer lives on the stack, so it can be tested afterwards without touching a
    // member.
    const std::weak_ptr<int> life = _life;
    _pressTool(e, toWorld(e.pos));
    if (!life.expired())
        _noteDoc();
}

void LinkageViewState::_beginPan(QPointF local)
{
    _panning = true;
    _panStartScreen = local;
    _panStartOffset = QPointF(_doc()->panX, _doc()->panY);
    _repaint();
}

// Shared first step of the bar, spring and damper tools: reuse what is under the pointer, or
// create a point there. The id of a new point is read back from the selection, so this relies on
// addLinkagePoint leaving the new point selected.
void LinkageViewState::_pickPointThen(QPointF world, void (LinkageCommands::*pick)(const QString&))
{
    std::optional<QString> id = linkageHit(*_doc(), world, true);
    if (!id) {
        _lk().addLinkagePoint(world);
        id = _lk().linkageSelId();
    }
    if (id)
        (_lk().*pick)(*id);
}

void LinkageViewState::_pressTool(const LinkPointerEvent& e, QPointF world)
{
    LinkageCommands& lk = _lk();
    const LinkageTool tool = lk.linkageTool();
    switch (tool) {
    case LinkageTool::select:
        _pressSelect(e, world);
        return;
    case LinkageTool::joint:
    case LinkageTool::frame:
        lk.addLinkagePoint(world, tool == LinkageTool::frame);
        return;
    case LinkageTool::bar:
        _pickPointThen(world, &LinkageCommands::linkageBarPick);
        return;
    case LinkageTool::spring:
        _pickPointThen(world, &LinkageCommands::linkageSpringPick);
        return;
    case LinkageTool::damper:
        _pickPointThen(world, &LinkageCommands::linkageDamperPick);
        return;
    case LinkageTool::slider:
        _sliderDraftStart = _sliderDraftEnd = world;
        _snap = {};
        _repaint();
        return;
    case LinkageTool::gear:
    case LinkageTool::friction:
    case LinkageTool::pulley:
    case LinkageTool::chain:
        _pressGear(world);
        return;
    case LinkageTool::cam:
        _camDraftCenter = world;
        _camDraftRx = _camDraftRy = 0;
        _snap = {};
        _repaint();
        return;
    case LinkageTool::motor: {
        const std::optional<QString> id = linkageHit(*_doc(), world);
        const LinkageDoc& d = *_doc();
        // The hit may be an element of some other kind; a motor is added only for a point, bar,
        // gear, cam or eccentric.
        if (id && (d.pointById(*id) || d.barById(*id) || d.gearById(*id) || d.camById(*id) || d.eccentricById(*id)))
            lk.addLinkageMotor(*id);
        return;
    }
    case LinkageTool::line:
        lk.linkageLinePick(world);
        return;
    case LinkageTool::eccentric:
        lk.addLinkageEccentricAt(world);
        return;
    case LinkageTool::bevel:
        _createBevelPair(world);
        return;
    case LinkageTool::constraintParallel:
    case LinkageTool::constraintPerpendicular:
    case LinkageTool::constraintTangent:
    case LinkageTool::constraintRigid:
    case LinkageTool::constraintAngle: {
        const std::optional<QString> id = linkageConstraintTargetUnder(*_doc(), world);
        if (!id)
            return;
        // The first pick is stored as the pending target. For the angle tool a second pick goes
        // through _createFixedAngleConstraint, because an angle between two bars needs a value
        // from the user; the other kinds hand both picks to the command.
        if (tool == LinkageTool::constraintAngle && lk.linkagePendingConstraintTarget())
            _createFixedAngleConstraint(*lk.linkagePendingConstraintTarget(), *id);
        else
            lk.pickLinkageConstraintTarget(*id);
        return;
    }
    case LinkageTool::dimensionDistance:
    case LinkageTool::dimensionHorizontal:
    case LinkageTool::dimensionVertical:
        if (const auto ref = linkageDimensionRefUnder(*_doc(), world))
            lk.pickLinkageDimensionTarget(*ref);
        return;
    case LinkageTool::dimensionAngle:
        if (const auto id = linkageConstraintTargetUnder(*_doc(), world))
            lk.pickLinkageDimensionTarget(*id);
        return;
    case LinkageTool::exportFrame:
        _exportFrameStart = _exportFrameEnd = world;
        _snap = {};
        _repaint();
        return;
    }
}

// Tests in order of priority: slider rail, then any other element, then empty space. Each branch
// stores just the state its own gesture needs, and onMove and onUp later recognise the gesture by
// which of those fields is set.
void LinkageViewState::_pressSelect(const LinkPointerEvent& e, QPointF world)
{
    LinkageCommands& lk = _lk();
    if (const std::optional<QString> rail = linkageRailUnder(*_doc(), world)) {
        if (lk.linkageSelId() != rail)
            lk.selectLinkage(rail);
        _railDragId = rail;
        _railDragStart = world;
        _railDragBefore = _doc();
        return;
    }
    const std::optional<QString> id = linkageHit(*_doc(), world);
    if (!id) {
        lk.selectLinkage(std::nullopt);
        // On empty space a mouse draws a selection rectangle, while touch and other kinds pan the
        // view.
        if (e.kind != LinkPointerKind::mouse) {
            _beginPan(e.pos);
            return;
        }
        _marqueeActive = true;
        _marqueeStart = _marqueeEnd = world;
        _repaint();
        return;
    }
    // Ctrl is passed on as a flag with the hit. The document reference below is taken after this
    // call, so it refers to the document that is current once the selection has been made.
    lk.selectLinkage(id, e.modifiers.testFlag(Qt::ControlModifier));
    const LinkageDoc& d = *_doc();
    if (d.dimensionById(*id)) {
        _dimDragId = id;
        _dimDragBefore = _doc();
        _dimDragStart = world;
        const auto part = linkageDimensionPartUnder(d, world);
        // If no particular part is found under the pointer, the drag moves the dimension line
        // rather than its text.
        _dimDragPart = part ? part->part : LinkDimPart::line;
        _dragMoved = false;
        return;
    }
    _dragBefore = _doc();
    _dragMoved = false;
    // A single point is dragged by an absolute position, which allows snapping. The other kinds
    // are dragged through the points that carry them: a gear, cam or eccentric by its one centre
    // or pivot, a bar by both ends.
    if (d.pointById(*id)) {
        _dragPointId = id;
        _dragIds.clear();
    } else if (const LinkGear* g = d.gearById(*id)) {
        _dragIds = { g->center };
    } else if (const LinkCam* c = d.camById(*id)) {
        _dragIds = { c->center };
    } else if (const LinkEccentric* x = d.eccentricById(*id)) {
        _dragIds = { x->pivot };
    } else if (const LinkBar* b = d.barById(*id)) {
        _dragIds = { b->a, b->b };
    }
}

// Starts a gear draft with the default radius 44. When pressed on an existing gear, the draft is
// centred on that gear and the guide line starts there; _releaseGear later decides where the new
// gear ends up.
void LinkageViewState::_pressGear(QPointF world)
{
    const LinkageTool tool = _lk().linkageTool();
    _gear.baseId = linkageGearUnder(*_doc(), world);
    _gear.center = world;
    _gear.radius = 44;
    _gear.kind = tool == LinkageTool::friction ? LinkGearKind::friction
        : tool == LinkageTool::pulley          ? LinkGearKind::pulley
        : tool == LinkageTool::chain           ? LinkGearKind::sprocket
                                               : LinkGearKind::gear;
    _snap = {};
    if (_gear.baseId)
        if (const LinkPoint* c = _doc()->pointById(_doc()->gearById(*_gear.baseId)->center))
            _gear.center = _snap.source = c->pos();
    _repaint();
}

// ---- Move

void LinkageViewState::onMove(const LinkPointerEvent& e)
{
    const qsizetype index = _pointerIndex(e.id);
    if (index < 0)
        return;
    _pointers[index].second = e.pos;
    if (_pinching && _pointers.size() >= 2) {
        const double d = std::clamp(dist(_pointerAt(0), _pointerAt(1)), 1.0, 100000.0);
        // Zoom and pan are computed from the values at the start of the pinch, not from the last
        // move, so rounding does not build up. Scaling the offset between focus and pan by k keeps
        // the world point under the focus in place: with focus 200, pan 100 and k = 2 the pan
        // becomes 200 − 100 * 2 = 0.
        const double zoom = std::clamp(_pinchStartZoom * d / _pinchStartDistance, LinkageCommands::minZoom,
            LinkageCommands::maxZoom);
        const double k = zoom / _pinchStartZoom;
        _lk().setLinkageView(_pinchFocus.x() - (_pinchFocus.x() - _pinchStartPan.x()) * k,
            _pinchFocus.y() - (_pinchFocus.y() - _pinchStartPan.y()) * k, zoom);
        return;
    }
    // When _primary is empty the comparison is true for every id, so a finger left over after a
    // pinch or a dropped drag is ignored until a new press.
    if (e.id != _primary || _dropStaleGesture())
        return;
    const QPointF world = toWorld(e.pos);
    _hoverWorld = world;
    _repaint();
    if (_panning) {
        // Panning uses screen positions and the pan at the press. World positions would shift with
        // each change of the pan and feed back into the result.
        const QPointF pan = _panStartOffset + (e.pos - _panStartScreen);
        _lk().setLinkageView(pan.x(), pan.y());
        return;
    }
    if (_marqueeActive) {
        _marqueeEnd = world;
        _repaint();
        return;
    }
    if (_dimDragId)
        _moveDimension(world);
    else if (_railDragId)
        _moveRail(world);
    else if (_gear.center) {
        linkageUpdateGearDraft(*_doc(), _gear, world, _snap);
        _repaint();
    } else if (_sliderDraftStart) {
        _sliderDraftEnd = world;
        const double theta = linkageSnapAngle(*_sliderDraftStart, world);
        _snap = {};
        _snap.source = _sliderDraftStart;
        // The guide shows the snapped direction with a fixed length of 110 world units; the draft
        // end itself stays at the raw pointer position.
        _snap.target = *_sliderDraftStart + 110 * QPointF(std::cos(theta), std::sin(theta));
        _snap.label = formatFixed(degrees(theta), 0) + QStringLiteral("° 导轨");
        _repaint();
    } else if (_camDraftCenter) {
        // The distance from the centre sets the long radius, at least 14, and the short one
        // follows at 70 %: a pull of 100 gives 100 by 70.
        _camDraftRx = std::max(dist(*_camDraftCenter, world), 14.0);
        _camDraftRy = 0.7 * _camDraftRx;
        linkageUpdateCamSnap(*_doc(), *_camDraftCenter, _camDraftRx, _camDraftRy, _snap);
        _repaint();
    } else if (_exportFrameStart) {
        _exportFrameEnd = world;
        _repaint();
    } else if (_dragBefore) {
        _moveDrag(e.pos, world);
    }
    // The previews above may have replaced the document, so it is noted again before the next
    // event compares it.
    _noteDoc();
}

// Reads the dimension from the snapshot and adds the whole movement since the press, so each
// preview is independent of the one before and the offsets do not accumulate. Dragging the text
// changes textShift; dragging the line changes lineOffset.
void LinkageViewState::_moveDimension(QPointF world)
{
    const LinkDimension* dim = _dimDragBefore ? _dimDragBefore->dimensionById(*_dimDragId) : nullptr;
    if (!dim)
        return;
    const LinkageDoc& d = *_doc();
    const QPointF s = _dimDragStart.value_or(world);
    const QPointF delta = world - s;
    const bool text = _dimDragPart == LinkDimPart::text;
    if (dim->kind == LinkDimensionKind::angle) {
        const auto pivot = linkageDimensionAnglePivot(d, *dim);
        const auto span = linkageDimensionAngleSpan(d, *dim);
        if (!pivot || !span)
            return;
        if (text) {
            const double r = linkageDimensionAngleRadius(d, *dim);
            const QPointF a = world - *pivot;
            const QPointF b = s - *pivot;
            // The text shift is an arc length, the angle turned around the pivot times the radius:
            // 0.2 rad at radius 50 moves the text by 10. Wrapping avoids a jump where atan2
            // changes sign: from 3.1 to −3.1 the raw difference is −6.2, but the real turn is
            // about 0.08.
            const double phi = wrapPi(std::atan2(a.y(), a.x()) - std::atan2(b.y(), b.x()));
            _lk().previewLinkageDimensionGeometry(dim->id, std::nullopt, dim->textShift + phi * r);
        } else {
            // Only the part of the movement along the bisector of the angle changes the arc's
            // offset. For an arc from 0° to 90°, moving 10 to the right adds 10 * cos 45°, about
            // 7.07.
            const double m = span->start + span->sweep / 2;
            _lk().previewLinkageDimensionGeometry(
                dim->id, dim->lineOffset + QPointF::dotProduct(delta, { std::cos(m), std::sin(m) }), std::nullopt);
        }
    } else {
        // The movement is split along the dimension's axes: u shifts the text, n shifts the line.
        const auto axis = linkageDimensionAxis(d, *dim);
        if (!axis)
            return;
        if (text)
            _lk().previewLinkageDimensionGeometry(
                dim->id, std::nullopt, dim->textShift + QPointF::dotProduct(delta, axis->u));
        else
            _lk().previewLinkageDimensionGeometry(
                dim->id, dim->lineOffset + QPointF::dotProduct(delta, axis->n), std::nullopt);
    }
    _repaint();
}

void LinkageViewState::_moveRail(QPointF world)
{
    if (!_railDragStart || !_railDragBefore)
        return;
    // Both ends are snapped before subtracting, so the shift is the difference between two snapped
    // positions. It is the total since the press and is applied to the snapshot, not to the
    // previously previewed document.
    const QPointF start = linkageSnapWorld(*_doc(), *_railDragStart);
    const QPointF current = linkageSnapWorld(*_doc(), world);
    const QPointF delta = current - start;
    _lk().previewLinkageRailMove(_railDragBefore, *_railDragId, delta);
    _snap.source = start;
    _snap.target = current;
    _snap.label = QStringLiteral("平移导轨 ") + formatFixed(delta.x(), 0) + QStringLiteral(", ")
        + formatFixed(delta.y(), 0);
    _repaint();
}

void LinkageViewState::_moveDrag(QPointF local, QPointF world)
{
    // Latches: once the pointer has gone past the threshold the drag counts as moved, even if it
    // returns to where it began. onUp relies on this to decide whether to commit.
    if (dist(local, _downScreen) > dragThreshold)
        _dragMoved = true;
    if (_dragPointId) {
        const QPointF target = linkagePointSnapTarget(*_doc(), *_dragPointId, world, _snap);
        _lk().previewLinkagePoint(*_dragPointId, target);
    } else if (!_dragIds.isEmpty()) {
        // These previews are incremental, adding the step since the last event, which is why
        // _lastWorld must be updated at the end of each call.
        _lk().previewLinkagePoints(_dragIds, world - _lastWorld);
    }
    _lastWorld = world;
}

// ---- Release

void LinkageViewState::onUp(const LinkPointerEvent& e)
{
    const qsizetype index = _pointerIndex(e.id);
    if (index < 0)
        return;
    _pointers.removeAt(index);
    if (_pinching) {
        // The pinch goes on while two pointers remain. When it ends _primary is cleared, so
        // lifting the last finger does not register as a click.
        if (_pointers.size() < 2) {
            _pinching = false;
            _primary.reset();
        }
        return;
    }
    if (e.id != _primary || _dropStaleGesture())
        return;
    _primary.reset();
    // Measures the press and release positions only, unlike _dragMoved, which remembers the whole
    // path.
    const bool moved = dist(e.pos, _downScreen) > dragThreshold;
    const QPointF world = toWorld(e.pos);
    if (_panning) {
        _panning = false;
        _repaint();
        return;
    }
    if (_marqueeActive) {
        const QPointF start = _marqueeStart.value_or(world);
        _marqueeActive = false;
        _marqueeStart.reset();
        _marqueeEnd.reset();
        if (moved)
            _selectRect(spanned(start, world));
        _repaint();
        return;
    }
    if (_dimDragId) {
        // The snapshot is copied out before the drag fields are reset, because the commit below
        // still needs it and _click may open a dialog that should not find a drag in progress.
        const LinkageDocPtr before = _dimDragBefore;
        _dimDragId.reset();
        _dimDragBefore.reset();
        _dimDragStart.reset();
        if (moved) {
            if (before)
                _lk().commitLinkageEdit(before, _doc(), QStringLiteral("移动尺寸标注"), false);
            _cancelDrag();
            return;
        }
        _click(e.pos, world, e.timeMs, false);
        return;
    }
    if (_railDragId) {
        if (moved && _railDragBefore)
            _lk().commitLinkageEdit(_railDragBefore, _doc(), QStringLiteral("平移滑块导轨"), true);
        _clearDrafts();
        return;
    }
    if (_gear.center) {
        _releaseGear(moved);
        return;
    }
    if (_exportFrameStart) {
        _releaseExportFrame();
        return;
    }
    if (_sliderDraftStart) {
        _releaseSlider(moved);
        return;
    }
    if (_camDraftCenter) {
        _releaseCam(moved);
        return;
    }
    if (_dragBefore) {
        // _commitDrag reads _dragBefore, _dragPointId and _snap, so it has to run before
        // _cancelDrag. A click is reported only when neither the path nor the end position passed
        // the threshold.
        const bool commit = _dragMoved;
        if (commit)
            _commitDrag();
        _cancelDrag();
        if (!commit && !moved)
            _click(e.pos, world, e.timeMs, true);
        return;
    }
    if (!moved)
        _click(e.pos, world, e.timeMs, false);
}

// Settles radius, centre and meshing partner before _clearDrafts wipes the draft. A bevel gear
// under the press is treated as no base at all.
void LinkageViewState::_releaseGear(bool moved)
{
    const LinkageDoc& d = *_doc();
    const LinkGear* base = _gear.baseId ? d.gearById(*_gear.baseId) : nullptr;
    if (base && base->kind == LinkGearKind::bevel)
        base = nullptr;
    const LinkPoint* b = base ? d.pointById(base->center) : nullptr;
    double r = _gear.radius;
    QPointF c = *_gear.center;
    if (!b) {
        if (!moved)
            r = 44;
    } else if (!moved || dist(c, b->pos()) < base->radius + 12) {
        c = b->pos() + QPointF(linkageGearMeshDistance(*base, linkageProbeGear(_gear.kind, r)), 0);
    }
    const std::optional<QString> partner = base
        ? std::optional<QString>(base->id)
        : linkageNearestTangentGear(d, c, r, _gear.kind, 18 / linkagePickZoom(d));
    const LinkGearKind kind = _gear.kind;
    _clearDrafts();
    _lk().addLinkageGearAt(c, kind, partner, r);
}

// A click places a horizontal rail of length 320 centred on the press. A drag longer than 6 world
// units sets it instead: the direction is snapped, while length (at least 20) and midpoint come
// from the raw end points.
void LinkageViewState::_releaseSlider(bool moved)
{
    const QPointF start = *_sliderDraftStart;
    double angle = 0;
    double length = 320;
    QPointF centre = start;
    if (moved && _sliderDraftEnd && dist(start, *_sliderDraftEnd) > 6) {
        angle = degrees(linkageSnapAngle(start, *_sliderDraftEnd));
        length = std::max(dist(start, *_sliderDraftEnd), 20.0);
        centre = (start + *_sliderDraftEnd) / 2;
    }
    _clearDrafts();
    _lk().addLinkageSliderAt(centre, angle, length);
}

void LinkageViewState::_releaseCam(bool moved)
{
    const QPointF centre = *_camDraftCenter;
    // A click uses the default 58 by 42. The floor of 10 matters for the smallest drag, where 0.7
    // * 14 = 9.8 would otherwise be used.
    const double rx = moved ? std::max(_camDraftRx, 14.0) : 58;
    const double ry = moved ? std::max(_camDraftRy, 10.0) : 42;
    // The follower found while dragging lives in _snap, which _clearDrafts resets, so it is copied
    // first.
    const std::optional<QString> follower = _snap.camFollowerId;
    _clearDrafts();
    _lk().addLinkageCamAt(centre, follower, rx, ry);
}

void LinkageViewState::_releaseExportFrame()
{
    const QRectF rect = spanned(*_exportFrameStart, _exportFrameEnd.value_or(*_exportFrameStart));
    _clearDrafts();
    // Rectangles under 12 by 12 world units, including a plain click, leave the export region
    // unchanged. The tool returns to select in both cases.
    if (rect.width() >= 12 && rect.height() >= 12)
        _lk().setLinkageExportRegion(rect);
    _lk().setLinkageTool(LinkageTool::select);
}

// Turns the snap that was active at release into an edit: merging with a point first, then a cam
// follower, then a gear mesh. When no snap applies or a merge is refused, final stays the dragged
// document, so the move itself is still committed and only the label tells the reason.
void LinkageViewState::_commitDrag()
{
    const LinkageDocPtr doc = _doc();
    LinkageDocPtr final = doc;
    QString label = QStringLiteral("拖动机构对象");
    std::optional<QString> keep;
    const std::optional<QString>& dragged = _dragPointId;
    if (_snap.pointId && dragged) {
        const LinkPoint* c = doc->pointById(*_snap.pointId);
        const LinkPoint* d = doc->pointById(*dragged);
        if (c && d) {
            const bool sliderKeeps = d->kind == LinkPointKind::slider && c->kind != LinkPointKind::slider;
            const bool frameKeeps = d->anchor && !c->anchor;
            // c is the point snapped to and d the dragged one. c survives unless d has a role that
            // c lacks: d is a slider and c is not, or d is anchored and c is not. Dragging an
            // anchored point onto a free joint therefore keeps the anchored one.
            const LinkPoint* k = sliderKeeps || frameKeeps ? d : c;
            const LinkPoint* r = k == d ? c : d;
            const bool joined = std::any_of(doc->bars.begin(), doc->bars.end(), [&](const LinkBar& b) {
                return (b.a == c->id && b.b == d->id) || (b.a == d->id && b.b == c->id);
            });
            // A merged point would have to be both fixed and sliding, so this pair is refused
            // before any merge is tried.
            if ((c->anchor || d->anchor)
                && (c->kind == LinkPointKind::slider || d->kind == LinkPointKind::slider)) {
                label = QStringLiteral("机架与滑块不能合并：请保留其中一个");
            } else if (joined) {
                label = QStringLiteral("两端已在同一杆件上，无需合并");
                keep = k->id;
            } else {
                const LinkageDocPtr merged = linkageMergedPoints(doc, k->id, r->id);
                // Getting the same handle back means that nothing was merged.
                if (merged == doc) {
                    label = QStringLiteral("无法合并：请检查两点是否已有杆件直连");
                } else {
                    final = merged;
                    label = QStringLiteral("吸附合并到 ") + k->id;
                    keep = k->id;
                }
            }
        }
    } else if (_snap.camId && dragged) {
        if (doc->camById(*_snap.camId)) {
            final = linkageWithCamFollower(doc, *_snap.camId, *dragged);
            label = QStringLiteral("拖拽吸附：凸轮从动件");
        }
    } else if (_snap.gearId && dragged) {
        // Meshing needs a gear of one's own, so the snap counts only if the dragged point is the
        // centre of some gear.
        const auto own = std::find_if(
            doc->gears.begin(), doc->gears.end(), [&](const LinkGear& g) { return g.center == *dragged; });
        if (own != doc->gears.end()) {
            final = linkageWithMesh(doc, own->id, *_snap.gearId);
            label = QStringLiteral("拖拽吸附：齿轮自动啮合");
        }
    }
    _lk().commitLinkageEdit(_dragBefore, final, label, true);
    if (keep)
        _lk().selectLinkage(keep);
    // _cancelDrag does not touch _snap; without this the guide line would still be drawn after the
    // drop.
    _snap = {};
}

// Acts on the second of two clicks that are close in time and screen distance, with the select
// tool active. A dimension opens its editor, a bar its length dialog, and empty space gets a new
// point.
void LinkageViewState::_click(QPointF local, QPointF world, qint64 timeMs, bool afterElementPress)
{
    const bool twice = _lastClickMs && timeMs - *_lastClickMs < doubleClickMs
        && dist(local, _lastClickScreen) < doubleClickDistance && _lk().linkageTool() == LinkageTool::select;
    _lastClickMs = timeMs;
    _lastClickScreen = local;
    if (!twice)
        return;
    const LinkageDoc& d = *_doc();
    if (const auto dimension = linkageDimensionUnder(d, world)) {
        _editDimension(*d.dimensionById(*dimension));
        return;
    }
    const std::optional<QString> id = linkageHit(d, world);
    if (!id) {
        // If the press had landed on an element, a miss now does not mean the user double-clicked
        // on empty space, so no point is added.
        if (!afterElementPress)
            _lk().addLinkagePoint(world);
    } else if (const LinkBar* bar = d.barById(*id)) {
        _editBarLength(*bar);
    }
}

void LinkageViewState::_selectRect(const QRectF& rect)
{
    const LinkageDoc& d = *_doc();
    QStringList ids;
    for (const LinkPoint& p : d.points)
        if (!d.isHidden(p.id) && inHalfOpen(rect, p.pos()))
            ids.append(p.id);
    for (const LinkGear& g : d.gears) {
        const LinkPoint* c = d.pointById(g.center);
        if (!d.isHidden(g.id) && c
            && overlapsStrictly(rect, c->x - g.radius, c->y - g.radius, c->x + g.radius, c->y + g.radius))
            ids.append(g.id);
    }
    for (const LinkCam& cam : d.cams) {
        const LinkPoint* c = d.pointById(cam.center);
        if (!d.isHidden(cam.id) && c && inHalfOpen(rect, c->pos()))
            ids.append(cam.id);
    }
    for (const LinkBar& b : d.bars) {
        const LinkPoint* a = d.pointById(b.a);
        const LinkPoint* e = d.pointById(b.b);
        if (d.isHidden(b.id) || !a || !e)
            continue;
        if (overlapsStrictly(rect, std::min(a->x, e->x), std::min(a->y, e->y), std::max(a->x, e->x),
                std::max(a->y, e->y)))
            ids.append(b.id);
    }
    _lk().selectLinkageIds(ids);
}

// ---- Dialogs: the continuations hold the controller and ids only.

void LinkageViewState::_editBarLength(const LinkBar& bar)
{
    // The callback is copied to a local so that it stays alive while it runs, even if this object
    // goes away meanwhile. The other dialog methods do the same, and without a callback they do
    // nothing.
    const auto ask = _dialogs.barLength;
    if (!ask)
        return;
    AppController* c = &_c;
    ask(bar, [c, id = bar.id](double length, bool locked) {
        c->linkage().setLinkageBarLength(id, length, locked);
    });
}

void LinkageViewState::_editDimension(const LinkDimension& dimension)
{
    const auto ask = _dialogs.dimension;
    if (!ask)
        return;
    AppController* c = &_c;
    ask(dimension, [c](const LinkDimension& changed) { c->linkage().updateLinkageDimension(changed); });
}

// Unless both targets are bars, the constraint is added at once without an angle. For two bars the
// dialog starts from the present difference, second minus first: 30° and 75° give 45°.
void LinkageViewState::_createFixedAngleConstraint(const QString& first, const QString& second)
{
    const LinkageDoc& d = *_doc();
    if (!d.barById(first) || !d.barById(second)) {
        _lk().addLinkageConstraint(first, second, LinkConstraintKind::fixedAngle);
        return;
    }
    const auto ask = _dialogs.number;
    if (!ask)
        return;
    AppController* c = &_c;
    ask(QStringLiteral("固定角度：") + first + QStringLiteral(" ↔ ") + second,
        degrees(d.barAngle(second) - d.barAngle(first)), QStringLiteral("°"),
        QStringLiteral("两杆方向差；0° = 平行，90° = 垂直"), [c, first, second](double angle) {
            c->linkage().addLinkageConstraint(first, second, LinkConstraintKind::fixedAngle, angle);
        });
}

void LinkageViewState::_createBevelPair(QPointF position)
{
    const auto ask = _dialogs.bevelPair;
    if (!ask)
        return;
    AppController* c = &_c;
    // The position is captured by value in world units, so the pair lands where the press was,
    // even if the view has moved before the dialog is answered.
    ask(
        [c, position](const LinkBevelPairSpec& spec) { c->linkage().addLinkageBevelPairAt(position, spec); });
}

// ---- Cancel and reset

void LinkageViewState::onCancel(int pointerId)
{
    if (const qsizetype i = _pointerIndex(pointerId); i >= 0)
        _pointers.removeAt(i);
    _primary.reset();
    _panning = _pinching = _marqueeActive = false;
    _marqueeStart.reset();
    _marqueeEnd.reset();
    _cancelDrag();
    _clearDrafts();
}

// Forgets the drag of points or of a dimension. It is also the normal clean-up after a commit, so
// it must not alter the document.
void LinkageViewState::_cancelDrag()
{
    _dragPointId.reset();
    _dragIds.clear();
    _dragBefore.reset();
    _dragMoved = false;
    _dimDragId.reset();
    _dimDragBefore.reset();
    _dimDragStart.reset();
    _dimDragPart = LinkDimPart::line;
    _repaint();
}

// Resets the draft shapes, the snap and also the rail drag, which _cancelDrag does not cover.
// _gear.kind may keep its old value because _pressGear sets it for each new draft.
void LinkageViewState::_clearDrafts()
{
    _gear.baseId.reset();
    _gear.center.reset();
    _gear.radius = 44;
    _sliderDraftStart.reset();
    _sliderDraftEnd.reset();
    _exportFrameStart.reset();
    _exportFrameEnd.reset();
    _camDraftCenter.reset();
    _camDraftRx = 58;
    _camDraftRy = 42;
    _railDragId.reset();
    _railDragBefore.reset();
    _railDragStart.reset();
    _snap = {};
    _repaint();
}

void LinkageViewState::_beginPinch()
{
    if (_pointers.size() < 2)
        return;
    const QPointF a = _pointerAt(0);
    const QPointF b = _pointerAt(1);
    _pinching = true;
    _panning = false;
    // The lower bound of 1 keeps the division in onMove defined when both fingers report the same
    // position.
    _pinchStartDistance = std::clamp(dist(a, b), 1.0, 100000.0);
    _pinchStartZoom = linkagePickZoom(*_doc());
    _pinchFocus = (a + b) / 2;
    _pinchStartPan = QPointF(_doc()->panX, _doc()->panY);
    _cancelDrag();
}

// ---- Hover, wheel, keys, ticks

void LinkageViewState::onHover(QPointF local)
{
    const QPointF world = toWorld(local);
    // Movements up to 0.3 world units are ignored to save repaints. The stored position is not
    // updated then, so slow movement adds up until it passes the limit.
    if (_hoverWorld && dist(*_hoverWorld, world) <= 0.3)
        return;
    _hoverWorld = world;
    _repaint();
}

void LinkageViewState::onLeave()
{
    _hoverWorld.reset();
    _repaint();
}

void LinkageViewState::onScroll(QPointF local, double dy)
{
    // The exponential makes opposite scrolls cancel: dy 120 gives a factor of about 0.72, dy −120
    // about 1.40, and their product is 1.
    _lk().linkageZoomAt(local, std::exp(-dy / 360));
    _noteDoc();
}

void LinkageViewState::onPinchStep(QPointF local, double factor)
{
    _lk().linkageZoomAt(local, factor);
    _noteDoc();
}

// Returns whether the key belongs to the canvas. Auto-repeats are claimed but not acted on, so
// holding Space toggles the simulation once.
bool LinkageViewState::onKey(int key, bool autoRepeat)
{
    const bool handled
        = key == Qt::Key_Delete || key == Qt::Key_Backspace || key == Qt::Key_Escape || key == Qt::Key_Space;
    if (!handled || autoRepeat)
        return handled;
    LinkageCommands& lk = _lk();
    if (key == Qt::Key_Escape) {
        lk.setLinkageTool(LinkageTool::select);
        lk.selectLinkage(std::nullopt);
    } else if (key == Qt::Key_Space) {
        lk.toggleLinkageRunning();
    } else {
        lk.deleteLinkageSelection();
    }
    return true;
}

void LinkageViewState::onTick(double elapsedMs)
{
    // The time is stored even while stopped, so the first step after a start does not include the
    // idle period. The very first tick only stores it.
    const std::optional<double> previous = std::exchange(_lastTickElapsed, elapsedMs);
    if (!_lk().linkageRunning() || !previous)
        return;
    double dt = elapsedMs - *previous;
    // Gaps that are zero, negative, not a number or above 120 ms are replaced by 33 ms, so a stall
    // of 500 ms does not become one large step. Written as !(dt > 0) because a comparison with NaN
    // is false.
    if (!(dt > 0) || dt > 120)
        dt = 33;
    _lk().stepLinkage(dt);
}

// ---- What the canvas draws

std::optional<LinkageDraft> LinkageViewState::draftPreview() const
{
    LinkageDraft draft;
    draft.guideEnd = _snap.target;
    draft.guideStart = _snap.source;
    draft.label = _snap.label;
    if (_gear.center) {
        draft.gearCenter = _gear.center;
        draft.gearRadius = _gear.radius;
    } else if (_sliderDraftStart && _sliderDraftEnd) {
        draft.sliderStart = _sliderDraftStart;
        draft.sliderEnd = _sliderDraftEnd;
    } else if (_camDraftCenter) {
        draft.camCenter = _camDraftCenter;
        draft.camRx = _camDraftRx;
        draft.camRy = _camDraftRy;
    } else if (!_snap.target) {
        return std::nullopt;
    }
    return draft;
}

std::optional<QRectF> LinkageViewState::marquee() const
{
    if (!_marqueeActive || !_marqueeStart || !_marqueeEnd)
        return std::nullopt;
    return spanned(*_marqueeStart, *_marqueeEnd);
}

std::optional<QRectF> LinkageViewState::exportFrameDraft() const
{
    if (!_exportFrameStart || !_exportFrameEnd)
        return std::nullopt;
    return spanned(*_exportFrameStart, *_exportFrameEnd);
}

// Uses the same lookups as _pressTool for these tools, so the marker shows the target that a click
// at the hover position would pick. The two should be changed together.
std::optional<QPointF> LinkageViewState::dimensionSnap() const
{
    const LinkageTool tool = _lk().linkageTool();
    if (!isDimensionTool(tool) || !_hoverWorld)
        return std::nullopt;
    const LinkageDoc& d = *_doc();
    const std::optional<QString> ref = tool == LinkageTool::dimensionAngle
        ? linkageConstraintTargetUnder(d, *_hoverWorld)
        : linkageDimensionRefUnder(d, *_hoverWorld);
    return ref ? dimensionAnchor(d, *ref) : std::nullopt;
}

// A pan in progress wins over the tool. With the select tool, rails are tested before other
// elements, in the same order as _pressSelect, so the cursor matches the gesture a press would
// start.
LinkCursor LinkageViewState::cursor() const
{
    if (_panning)
        return LinkCursor::grabbing;
    if (_lk().linkageTool() != LinkageTool::select)
        return LinkCursor::crosshair;
    if (!_hoverWorld)
        return LinkCursor::arrow;
    if (linkageRailUnder(*_doc(), *_hoverWorld))
        return LinkCursor::move;
    if (linkageHit(*_doc(), *_hoverWorld))
        return LinkCursor::grab;
    return LinkCursor::arrow;
}

} // namespace kvq
