/*
 * Edits the target trajectory, which is either a list of free points or a parametric shape from
 * which the points are generated. Operations on a shape end in `_applyStructureShape`, which
 * resolves the anchor and rebuilds points, attachments and selection together; moving, inserting
 * or deleting a single free point turns a shape back into plain points. Attachments and selection
 * refer to points by index, so whatever renumbers the points must remap or drop them. Results
 * derived from the old trajectory, such as the fitted curve and the Fourier state, are discarded
 * when the points change.
 */
#include "modules/structure/domain/structure_geometry.h"
#include "modules/structure/domain/structure_simulation.h"
#include "modules/structure/domain/structure_smoothing.h"
#include "modules/structure/structure_commands.h"
#include "state/app_controller.h"

#include <algorithm>
#include <cmath>

namespace kvq {

namespace {

    // The status text in `setStructureSnapGrid` spells this spacing out, so the two have to change
    // together.
    constexpr double gridStep = 10;

    bool finite(QPointF p)
    {
        return std::isfinite(p.x()) && std::isfinite(p.y());
    }

    double distance(QPointF a, QPointF b)
    {
        return std::hypot(a.x() - b.x(), a.y() - b.y());
    }

    // Indices count from zero, but the status texts count from one: index 0 is shown as #1.
    QString pointNumber(int index)
    {
        return QString::number(index + 1);
    }

    // The attachments with each key mapped anew; a key mapped to none is dropped.
    template <class Map> StructureAttachments rekeyed(const StructureAttachments& from, const Map& map)
    {
        StructureAttachments out;
        for (const auto& [index, id] : from.entries())
            if (const std::optional<int> key = map(index))
                out = out.with(*key, id);
        return out;
    }

    StructureAttachments without(const StructureAttachments& from, int removed)
    {
        return rekeyed(from, [removed](int i) { return i == removed ? std::nullopt : std::optional<int>(i); });
    }

    // Keys at or above `from` move up by one, for a point inserted there.
    StructureAttachments shiftedUp(const StructureAttachments& attachments, int from)
    {
        return rekeyed(attachments, [from](int i) { return std::optional<int>(i >= from ? i + 1 : i); });
    }

    // Turns a point's index into its place along the curve from 0 to 1: index 5 of 11 points gives
    // 0.5. With fewer than two points it gives 0, which avoids a division by zero.
    double anchorTFor(int index, int count)
    {
        return count < 2 ? 0 : double(index) / double(count - 1);
    }

    QString parametricSuffix(bool shapeCleared)
    {
        return shapeCleared ? QStringLiteral("（已解除参数化）") : QString();
    }

} // namespace

// Finds the nearest place on the trajectory within `radius`. On a shape the result carries the
// curve parameter `t` and the nearest sample's index. On free points `t` is empty and the index is
// the far end of the segment hit, so inserting there keeps the points in order.
std::optional<StructureTrajectorySnap> StructureCommands::structureTrajectorySnap(QPointF position, double radius) const
{
    const StructureDoc& doc = *_doc();
    const int n = int(doc.trajectory.size());
    if (n < 2 || !finite(position))
        return std::nullopt;
    if (doc.shape) {
        const StructureTrajectoryShape& shape = *doc.shape;
        double bestT = 0;
        double best = distance(shape.pointAtT(0), position);
        const auto consider = [&](double t) {
            const double d = distance(shape.pointAtT(t), position);
            if (d < best) {
                best = d;
                bestT = t;
            }
        };
        // An even sweep over the whole curve comes first, because a curve can approach the
        // position in several places and a purely local search could settle on the wrong one.
        for (int i = 1; i <= 192; ++i)
            consider(i / 192.0);
        // Three finer passes then search around the best `t` so far. The window begins at 1/192 to
        // each side and shrinks to 0.3 of its width after each pass, so the last one steps by
        // about 0.00004. Clamping keeps `t` between 0 and 1.
        double w = 1 / 192.0;
        for (int pass = 0; pass < 3; ++pass) {
            const double lo = std::max(0.0, bestT - w);
            const double hi = std::min(1.0, bestT + w);
            for (int k = 0; k < 25; ++k)
                consider(lo + (hi - lo) * k / 24.0);
            w *= 0.3;
        }
        // Written as a negation so that a distance that is not a number is rejected too.
        if (!(best <= radius))
            return std::nullopt;
        const int index = std::clamp(int(std::lround((n - 1) * bestT)), 0, n - 1);
        return StructureTrajectorySnap { index, shape.pointAtT(bestT), bestT };
    }
    std::optional<StructureTrajectorySnap> snap;
    double best = 0;
    for (int i = 0; i + 1 < n; ++i) {
        const QPointF a = doc.trajectory[i];
        const QPointF b = doc.trajectory[i + 1];
        const QPointF ab = b - a;
        const double len2 = QPointF::dotProduct(ab, ab);
        // `f` is the projection onto the segment, limited to its ends. For a = (0, 0), b = (10, 0)
        // and a position of (4, 3) it is 0.4, the nearest point is (4, 0) and the distance is 3. A
        // segment of almost no length uses its start instead of dividing by zero.
        const double f = len2 <= 1e-12 ? 0 : std::clamp(QPointF::dotProduct(position - a, ab) / len2, 0.0, 1.0);
        const QPointF nearest = a + f * ab;
        const double d = distance(nearest, position);
        // The strict comparison lets the earlier segment win a tie, as happens at a corner shared
        // by two segments.
        if (!snap || d < best) {
            best = d;
            snap = StructureTrajectorySnap { i + 1, nearest, std::nullopt };
        }
    }
    if (!(best <= radius))
        return std::nullopt;
    return snap;
}

void StructureCommands::addStructureTrajectoryPoint(QPointF position)
{
    _invalidateStructureFourier();
    if (!finite(position))
        return;
    const StructureDoc& doc = *_doc();
    // Points closer than half a unit on screen to the last one are ignored, so a slow stroke does
    // not pile them up. At a zoom of 2 the limit is 0.25 in world units.
    if (!doc.trajectory.isEmpty() && distance(doc.trajectory.last(), position) < 0.5 / structureThresholdZoom())
        return;
    // A drawn point makes the trajectory freehand, so it no longer belongs to a shape or to a
    // source point.
    StructureDoc::Changes c { .trajectory = doc.trajectory + QList<QPointF> { position },
        .inputMode = StructureInputMode::trajectory,
        .clearShape = true,
        .clearSource = true };
    _resultReset(c);
    _store(doc.copyWith(c));
    _setDirty();
    _controller.notify();
}

void StructureCommands::moveStructureTrajectoryPoint(int index, QPointF position, double snapRadius)
{
    _invalidateStructureFourier();
    const StructureDocPtr doc = _doc();
    const int n = int(doc->trajectory.size());
    if (index < 0 || index >= n || !finite(position))
        return;
    std::optional<QString> joint;
    // A nearby joint takes precedence over the grid: the point lands exactly on the joint, and
    // rounding is then skipped.
    if (snapRadius > 0 && doc->hasDraft()) {
        joint = structureDraftPointNear(position, snapRadius);
        if (joint) {
            const LinkPoint* p = doc->draft->pointById(*joint);
            position = QPointF(p->x, p->y);
        }
    }
    // Each coordinate goes to its nearest multiple of the step, so (34, 36) becomes (30, 40).
    if (!joint && _snapGrid)
        position = QPointF(std::round(position.x() / gridStep) * gridStep, std::round(position.y() / gridStep) * gridStep);
    const QString number = pointNumber(index);
    _trajSelIndex = index;
    _trajSelIndices = { index };
    if (doc->shape && joint) {
        // The whole curve moves so that this point sits on the joint.
        _applyStructureShape(doc->shape->copyWith({ .anchorJointId = *joint, .anchorT = anchorTFor(index, n) }),
            QStringLiteral("轨迹点 #") + number + QStringLiteral(" 已附着到 ") + *joint
                + QStringLiteral("（拖动机构铰点时轨迹跟随）"));
        return;
    }
    QList<QPointF> trajectory = doc->trajectory;
    trajectory[index] = position;
    // Dropping the point on a joint ties it there, and dropping it elsewhere releases the tie it
    // had. Without that release, the next move of the old joint would pull the point back.
    StructureDoc::Changes c { .trajectory = trajectory,
        .trajectoryAttach = joint ? doc->trajectoryAttach.with(index, *joint) : without(doc->trajectoryAttach, index),
        .clearShape = doc->shape.has_value() };
    _fitReset(c);
    _store(doc->copyWith(c));
    _setDirty();
    _say(joint ? QString(QStringLiteral("轨迹点 #") + number + QStringLiteral(" 已附着到 ") + *joint)
               : QString(QStringLiteral("已移动轨迹点 #") + number + parametricSuffix(doc->shape.has_value())));
}

void StructureCommands::deleteStructureTrajectoryPoint(int index)
{
    _pushStructureUndo();
    _invalidateStructureFourier();
    const StructureDocPtr doc = _doc();
    const int n = int(doc->trajectory.size());
    if (index < 0 || index >= n)
        return;
    QList<QPointF> trajectory = doc->trajectory;
    trajectory.removeAt(index);
    // Deleting point 2 drops its attachment, leaves key 1 alone and turns key 3 into 2, so each
    // remaining joint stays with its point.
    const StructureAttachments attachments = rekeyed(doc->trajectoryAttach,
        [index](int i) { return i == index ? std::nullopt : std::optional<int>(i > index ? i - 1 : i); });
    // The selection stays at the same index, which now holds the following point. After deleting
    // the last point it steps back to the new last one, and it is empty when no points remain.
    _trajSelIndex = trajectory.isEmpty() ? std::nullopt : std::optional<int>(std::min(index, int(trajectory.size()) - 1));
    StructureDoc::Changes c {
        .trajectory = trajectory, .trajectoryAttach = attachments, .clearShape = doc->shape.has_value()
    };
    _fitReset(c);
    _store(doc->copyWith(c));
    _setDirty();
    _say(QStringLiteral("已删除轨迹点 #") + pointNumber(index) + parametricSuffix(doc->shape.has_value()));
}

void StructureCommands::insertStructureTrajectoryPoint(int index, QPointF position)
{
    _pushStructureUndo();
    _invalidateStructureFourier();
    if (!finite(position))
        return;
    const StructureDocPtr doc = _doc();
    // The upper limit is the size itself, not the last index, so a point can also be added at the
    // end.
    index = std::clamp(index, 0, int(doc->trajectory.size()));
    QList<QPointF> trajectory = doc->trajectory;
    trajectory.insert(index, position);
    _trajSelIndex = index;
    StructureDoc::Changes c { .trajectory = trajectory,
        .trajectoryAttach = shiftedUp(doc->trajectoryAttach, index),
        .clearShape = doc->shape.has_value() };
    _fitReset(c);
    _store(doc->copyWith(c));
    _setDirty();
    _say(QStringLiteral("已插入轨迹点 #") + pointNumber(index) + parametricSuffix(doc->shape.has_value()));
}

// Brings a trajectory point and a joint together by moving the trajectory; the joint stays where
// it is. With a shape the whole curve moves, and with free points only the one at `index` does.
void StructureCommands::attachStructureTrajectoryPoint(int index, const QString& jointId)
{
    _pushStructureUndo();
    _invalidateStructureFourier();
    const StructureDocPtr doc = _doc();
    const int n = int(doc->trajectory.size());
    const LinkPoint* joint = doc->draft->pointById(jointId);
    if (index < 0 || index >= n || !joint)
        return;
    const QString status = QStringLiteral("轨迹点 #") + pointNumber(index) + QStringLiteral(" 已附着到 ") + jointId;
    if (doc->shape) {
        _trajSelIndex = index;
        _trajSelIndices = { index };
        _applyStructureShape(doc->shape->copyWith({ .anchorJointId = jointId, .anchorT = anchorTFor(index, n) }),
            status + QStringLiteral("（改直径 / 宽高时保持该点不动）"));
        return;
    }
    QList<QPointF> trajectory = doc->trajectory;
    trajectory[index] = QPointF(joint->x, joint->y);
    _trajSelIndex = index;
    StructureDoc::Changes c { .trajectory = trajectory, .trajectoryAttach = doc->trajectoryAttach.with(index, jointId) };
    _fitReset(c);
    _store(doc->copyWith(c));
    _setDirty();
    _say(status);
}

// Removes a tie without moving the points of a free trajectory. On a shape, the anchor's index
// releases the anchor and keeps the curve's parameters.
void StructureCommands::detachStructureTrajectoryPoint(int index)
{
    _pushStructureUndo();
    const StructureDocPtr doc = _doc();
    if (doc->shape && doc->shape->hasAnchor() && index == doc->shape->anchorIndex()) {
        _applyStructureShape(
            doc->shape->copyWith({ .clearAnchor = true }), QStringLiteral("已取消轨迹的铰点附着（形状参数保留）"));
        return;
    }
    // A point with no attachment has nothing to release, so nothing is stored.
    if (!doc->trajectoryAttach.value(index))
        return;
    _store(doc->copyWith({ .trajectoryAttach = without(doc->trajectoryAttach, index) }));
    _setDirty();
    _say(QStringLiteral("已取消轨迹点 #") + pointNumber(index) + QStringLiteral(" 的附着"));
}

// Makes a shape the current trajectory. The points are generated from the shape, so earlier
// changes to single points do not survive. Callers that have already pushed an undo step must not
// ask for a second one through `pushUndo`.
void StructureCommands::_applyStructureShape(
    const StructureTrajectoryShape& given, const QString& status, bool notify, bool pushUndo)
{
    if (pushUndo)
        _pushStructureUndo();
    _invalidateStructureFourier();
    const StructureDocPtr doc = _doc();
    StructureTrajectoryShape shape = given;
    const LinkPoint* joint = nullptr;
    if (shape.hasAnchor()) {
        joint = doc->draft->pointById(*shape.anchorJointId);
        // The anchor is resolved against the joint's present position, which may have changed
        // since the shape was set. If the draft no longer has that joint, the anchor is removed
        // and the curve stays in place.
        shape = joint ? shape.resolveAnchor(QPointF(joint->x, joint->y)) : shape.copyWith({ .clearAnchor = true });
    }
    const QList<QPointF> trajectory = shape.points();
    const int samples = int(trajectory.size());
    // The set starts out empty, because old keys may mean other places on the newly generated
    // points; only the anchor's tie is put back.
    StructureAttachments attachments;
    if (joint) {
        const int k = std::clamp(shape.anchorIndex(), 0, samples - 1);
        attachments = attachments.with(k, joint->id);
        _trajSelIndex = k;
        _trajSelIndices = { k };
    } else if (_trajSelIndex && *_trajSelIndex < samples) {
        _trajSelIndices = { *_trajSelIndex };
    } else {
        _trajSelIndex.reset();
        _trajSelIndices.clear();
    }
    StructureDoc::Changes c {
        .trajectory = trajectory, .shape = shape, .trajectoryAttach = attachments, .clearSource = true
    };
    _resultReset(c);
    _store(doc->copyWith(c));
    _setDirty();
    _controller.setStatusText(status);
    // A caller with more to do, such as fitting the view, passes false and notifies once at the
    // end.
    if (notify)
        _controller.notify();
}

void StructureCommands::moveStructureShapeHandle(
    StructureShapeHandle handle, QPointF position, double handleGap, double snapRadius)
{
    const StructureDocPtr doc = _doc();
    if (!doc->shape || !finite(position) || !std::isfinite(handleGap))
        return;
    std::optional<QString> joint;
    // Only the centre handle snaps to joints. The other handles use the position as given.
    if (handle == StructureShapeHandle::center && snapRadius > 0 && doc->hasDraft()) {
        joint = structureDraftPointNear(position, snapRadius);
        if (joint) {
            const LinkPoint* p = doc->draft->pointById(*joint);
            position = QPointF(p->x, p->y);
        }
    }
    _applyStructureShape(doc->shape->withHandle(handle, position, handleGap),
        joint ? QStringLiteral("轨迹中心已吸附到铰点 ") + *joint
              : QStringLiteral("拖动轨迹") + doc->shape->handleLabel(handle));
}

// Applies whichever parameters are given and keeps the shape's own value for the rest. Values are
// brought into range instead of being refused, and the result goes through `_applyStructureShape`
// with an undo step.
void StructureCommands::setStructureShapeParams(const StructureShapeParams& given)
{
    const StructureDocPtr doc = _doc();
    if (!doc->shape)
        return;
    const StructureTrajectoryShape& shape = *doc->shape;
    // A value that is not a number counts as not given.
    const auto valid = [](std::optional<double> v) { return v && std::isfinite(*v) ? v : std::nullopt; };
    const std::optional<double> radiusX = valid(given.radiusX);
    const std::optional<double> radiusY = valid(given.radiusY);
    const std::optional<double> centerX = valid(given.centerX);
    const std::optional<double> centerY = valid(given.centerY);
    const std::optional<double> sweepDeg = valid(given.sweepDeg);
    const std::optional<double> startAngleDeg = valid(given.startAngleDeg);

    // The sign is dropped and the size held between 5 and 5000, so -3 becomes 5. Zero is let
    // through only for the flat direction of a line, which would otherwise be forced to a height
    // or width of 5.
    const auto size = [](double value, bool mayBeZero) {
        const double magnitude = std::abs(value);
        return mayBeZero && magnitude < 1e-9 ? 0.0 : std::clamp(magnitude, 5.0, 5000.0);
    };
    const StructureShapeKind kind = shape.kind;
    const bool line = kind == StructureShapeKind::line || kind == StructureShapeKind::horizontalLine;
    double rx = size(radiusX.value_or(shape.radiusX), kind == StructureShapeKind::verticalLine);
    double ry = size(radiusY.value_or(shape.radiusY), line);
    // A circle keeps both radii equal, following whichever one was given. If both are given, the
    // horizontal one wins: 40 and 60 give 40 and 40, since `ry` has already been overwritten when
    // the second test runs.
    if (kind == StructureShapeKind::circle) {
        if (radiusX)
            ry = rx;
        if (radiusY)
            rx = ry;
    }
    // An explicit move of the centre releases the anchor, because applying the shape would
    // otherwise pull the curve back to its joint. Differences up to 0.01 do not count as a move,
    // so a form that sends back a rounded centre keeps the anchor.
    const bool moved = (centerX && std::abs(*centerX - shape.centerX) > 0.01)
        || (centerY && std::abs(*centerY - shape.centerY) > 0.01);
    // The sweep is limited to one full turn either way and to at least one degree, with its
    // direction kept: -0.4 becomes -1, and 0 becomes 1. A sweep of zero would shrink an arc to a
    // single point.
    double sweep = std::clamp(sweepDeg.value_or(shape.sweepDeg), -360.0, 360.0);
    if (std::abs(sweep) < 1)
        sweep = sweep < 0 ? -1 : 1;
    StructureTrajectoryShape next = shape.copyWith({ .centerX = centerX.value_or(shape.centerX),
        .centerY = centerY.value_or(shape.centerY),
        .radiusX = rx,
        .radiusY = ry,
        .startAngleDeg = startAngleDeg.value_or(shape.startAngleDeg),
        .sweepDeg = sweep,
        .samples = std::clamp(given.samples.value_or(shape.samples), 12, 512),
        .clearAnchor = moved });
    _applyStructureShape(next,
        moved ? QStringLiteral("已更新轨迹参数并解除铰点附着")
              : QStringLiteral("已更新轨迹参数：") + linkEnumShown(kind),
        true, true);
}

// Goes through the general setter, so a nudge of more than 0.01 releases the anchor like any other
// move of the centre.
void StructureCommands::nudgeStructureShapeCenter(QPointF delta)
{
    const auto& shape = _doc()->shape;
    if (!shape)
        return;
    setStructureShapeParams({ .centerX = shape->centerX + delta.x(), .centerY = shape->centerY + delta.y() });
}

void StructureCommands::nudgeStructureShapeSize(double step)
{
    const auto& shape = _doc()->shape;
    if (!shape)
        return;
    // A line has extent in one direction only, so just that radius is changed; the other kinds
    // change in both.
    switch (shape->kind) {
    case StructureShapeKind::line:
    case StructureShapeKind::horizontalLine:
        setStructureShapeParams({ .radiusX = shape->radiusX + step });
        break;
    case StructureShapeKind::verticalLine:
        setStructureShapeParams({ .radiusY = shape->radiusY + step });
        break;
    default:
        setStructureShapeParams({ .radiusX = shape->radiusX + step, .radiusY = shape->radiusY + step });
    }
}

// Drops the shape but keeps the points it generated, so the trajectory looks the same and can then
// be edited point by point.
void StructureCommands::detachStructureShape()
{
    const StructureDocPtr doc = _doc();
    if (!doc->shape)
        return;
    _pushStructureUndo();
    _store(doc->copyWith({ .clearShape = true }));
    _setDirty();
    _say(QStringLiteral("已解除参数化：轨迹保留为自由点，可继续拖动 / 平滑"));
}

void StructureCommands::setStructureTrajectoryPreset(StructureTrajectoryPreset preset)
{
    // The size follows the visible area: a viewport of 800 by 600 at zoom 1 gives 600 / 3.2 =
    // 187.5, and zoom 4 gives about 47. The limits are 40 and 260, and 120 is used while the
    // viewport is too small to measure.
    double size = 120;
    if (_viewportSize.width() > 20 && _viewportSize.height() > 20)
        size = std::clamp(std::min(_viewportSize.width(), _viewportSize.height()) / (structureThresholdZoom() * 3.2),
            40.0, 260.0);
    const StructureTrajectoryShape shape = StructureTrajectoryShape::fromPreset(preset, structureWorldCenter(), size);
    _tool = StructureSketchTool::trajectoryEdit;
    _barStartId.reset();
    // The selection is cleared first, because `_applyStructureShape` would otherwise carry an
    // index from the old trajectory over to the new curve.
    _trajSelIndex.reset();
    _trajSelIndices.clear();
    // Notification is held back here so that listeners are told once, after the view has been
    // fitted to the new curve.
    _applyStructureShape(shape,
        QStringLiteral("已生成参数化轨迹：") + linkEnumShown(preset)
            + QStringLiteral("（拖中心移动、拖尺寸夹点改大小，或编辑直径 / 宽高）"),
        false, true);
    _fitView();
    _controller.notify();
}

void StructureCommands::smoothStructureTrajectory()
{
    const StructureDocPtr doc = _doc();
    if (doc->shape) {
        _say(QStringLiteral("这是参数化轨迹，本身已平滑：可编辑直径 / 宽高，或先「解除参数化」再平滑自由点"));
        return;
    }
    _pushStructureUndo();
    _invalidateStructureFourier();
    if (doc->trajectory.size() < 4) {
        _say(QStringLiteral("平滑至少需要 4 个轨迹点"));
        return;
    }
    const QList<QPointF> smooth = structureSmoothTrajectory(doc->trajectory);
    // Very large coordinates can overflow during the smoothing, so the result is checked before it
    // replaces anything.
    if (!structureAllFinite(smooth)) {
        _say(QStringLiteral("平滑失败：轨迹坐标过大，超出可计算范围，目标轨迹未改变"));
        return;
    }
    if (smooth.size() < 3)
        return;
    // Smoothing yields a new list of points, possibly of another length, so attachments keyed by
    // the old indices are dropped, as are the fitted curve and the source.
    _store(doc->copyWith({ .trajectory = smooth,
        .fittedTrajectory = QList<QPointF> {},
        .trajectoryAttach = StructureAttachments {},
        .clearSource = true }));
    _setDirty();
    // `doc` still refers to the document from before the store, so its size gives the old count
    // for the message.
    _say(QStringLiteral("已对轨迹做多项式平滑：") + QString::number(doc->trajectory.size()) + QStringLiteral(" → ")
        + QString::number(smooth.size()) + QStringLiteral(" 点"));
}

void StructureCommands::clearStructureTrajectory()
{
    _pushStructureUndo();
    _invalidateStructureFourier();
    StructureDoc::Changes c { .trajectory = QList<QPointF> {},
        .trajectoryAttach = StructureAttachments {},
        .clearShape = true,
        .clearSource = true };
    _resultReset(c);
    _store(_doc()->copyWith(c));
    _setDirty();
    _say(QStringLiteral("已清空目标轨迹"));
}

// Simulates the draft and takes the traced path as the new target trajectory. The simulated
// mechanism is stored as the draft along with it, so sketch and trajectory match.
void StructureCommands::generateStructureTrajectoryFromDraft()
{
    _pushStructureUndo();
    const StructureDocPtr doc = _doc();
    if (doc->draft->bars.isEmpty()) {
        _say(QStringLiteral("机构草图还没有杆件：先画铰点 + 杆件，或载入机构预设"));
        return;
    }
    const StructureSimulationResult sim = structureSimulateMechanism(doc->draft);
    if (sim.trace.size() < 2) {
        _say(QStringLiteral("机构草图没有产生有效运动：检查驱动 / 杆件连接 / 示踪点"));
        return;
    }
    // The Fourier state is dropped only now that there is a usable trace; the early returns above
    // leave it alone.
    _invalidateStructureFourier();
    StructureDoc::Changes c { .trajectory = sim.trace,
        .sourcePointId = sim.traceId,
        .draft = sim.mechanism,
        .inputMode = StructureInputMode::mechanism,
        .clearShape = true,
        .clearSource = !sim.traceId };
    _sketchReset(c);
    _store(doc->copyWith(c));
    _setDirty();
    QString status = QStringLiteral("已由机构草图生成 ") + QString::number(sim.trace.size()) + QStringLiteral(" 点目标轨迹");
    if (sim.traceId)
        status += QStringLiteral("（示踪点 ") + *sim.traceId + QStringLiteral("）");
    _controller.setStatusText(status);
    _fitView();
    _controller.notify();
}

void StructureCommands::useLinkageTrajectory(std::optional<QString> pointId)
{
    _invalidateStructureFourier();
    const LinkageDoc& linkage = *_controller.project().linkage;
    // Without a given point the first traceable one is used. If there is none either, the lookup
    // below runs without an id and may still find a trail.
    if (!pointId) {
        const QStringList ids = structureTracePointIds(linkage);
        if (!ids.isEmpty())
            pointId = ids.first();
    }
    const QList<QPointF> trail = structureTrajectoryFromLinkage(linkage, pointId);
    if (trail.size() < 2) {
        _say(QStringLiteral("当前机构没有可用示踪轨迹：可在画布上手绘，或在机构仿真中开启某个铰点的「轨迹」并运行一段"));
        return;
    }
    _tool = StructureSketchTool::pen;
    _draftSelId.reset();
    _barStartId.reset();
    StructureDoc::Changes c { .trajectory = trail,
        .sourcePointId = pointId,
        .inputMode = StructureInputMode::trajectory,
        .trajectoryAttach = StructureAttachments {},
        .clearShape = true,
        .clearSource = !pointId };
    _resultReset(c);
    _store(_doc()->copyWith(c));
    _setDirty();
    _controller.setStatusText(QStringLiteral("已读取 ") + pointId.value_or(QStringLiteral("轨迹")) + QStringLiteral("：")
        + QString::number(trail.size()) + QStringLiteral(" 点，等待反推"));
    _fitView();
    _controller.notify();
}

// Takes effect from the next drag of a trajectory point; points already placed are not moved onto
// the grid. The setting is kept here and not in the document.
void StructureCommands::setStructureSnapGrid(bool on)
{
    if (on == _snapGrid)
        return;
    _snapGrid = on;
    _say(on ? QStringLiteral("轨迹点吸附 10 mm 网格") : QStringLiteral("轨迹点自由拖动"));
}

} // namespace kvq
