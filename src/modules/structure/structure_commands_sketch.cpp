/*
 * Edits the mechanism sketch, called the draft: taps and drags add, move, fix, trace and join its
 * joints, and whole mechanisms come in from presets or from the linkage module. An edit builds a
 * changed copy of the draft and stores it, so a half-built sketch stays local until it is
 * committed. Joints can also be tied to the target trajectory, either through attachments keyed by
 * trajectory index or as the anchor of a parametric shape. Both ties name the joint by id, so
 * edits that remove or replace joints must deal with them as well.
 */
#include "modules/structure/structure_commands.h"

#include "modules/architecture/domain/arch_models.h"
#include "modules/linkage/domain/linkage_templates.h"
#include "modules/linkage/linkage_commands.h"
#include "modules/structure/domain/structure_simulation.h"
#include "state/app_controller.h"

#include <algorithm>
#include <cmath>

namespace kvq {

namespace {

    double distance(QPointF a, QPointF b)
    {
        return std::hypot(a.x() - b.x(), a.y() - b.y());
    }

    QPointF positionOf(const LinkPoint& p)
    {
        return { p.x, p.y };
    }

    // The sketch with the joint moved; its bars take the new joint-to-joint distances.
    LinkageDocPtr withJointAt(const LinkageDocPtr& sketch, const QString& id, QPointF position)
    {
        // The id must name a point of the sketch, because the pointer is used unchecked; both
        // callers look the joint up first. Lengths are measured on `moved`, not on `sketch`, or
        // they would still describe the old position. Bars that do not touch the joint keep their
        // stored length.
        const LinkPoint* joint = sketch->pointById(id);
        const LinkageDocPtr moved = sketch->replacePoint(joint->copyWith({ .x = position.x(), .y = position.y() }));
        QList<LinkBar> bars = moved->bars;
        for (LinkBar& bar : bars)
            if (bar.a == id || bar.b == id)
                bar.length = moved->barGeometricLength(bar.id);
        return moved->copyWith({ .bars = bars });
    }

    // Leaves the trace flag on this one point and takes it off the others, so at most one point is
    // traced afterwards.
    LinkageDocPtr withTraceOn(const LinkageDoc& sketch, const QString& id)
    {
        QList<LinkPoint> points = sketch.points;
        for (LinkPoint& p : points)
            p.trace = p.id == id;
        return sketch.copyWith({ .points = points });
    }

} // namespace

// Passes the document through its encoded form and back, which yields a separate document built
// from the encoded data alone.
LinkageDocPtr StructureCommands::_copyAcross(const LinkageDocPtr& doc)
{
    return LinkageDoc::decode(doc->encode());
}

// Stores without notifying, so that a caller can follow up with a second change and let listeners
// see both at once. The tap handler does this when it places a point and then tries to snap it to
// the trajectory.
void StructureCommands::_storeDraft(LinkageDocPtr sketch, const QString& status)
{
    StructureDoc::Changes c { .draft = std::move(sketch), .inputMode = StructureInputMode::mechanism };
    _sketchReset(c);
    _store(_doc()->copyWith(c));
    _setDirty();
    _controller.setStatusText(status);
}

void StructureCommands::_commitStructureDraft(LinkageDocPtr sketch, const QString& status)
{
    _storeDraft(std::move(sketch), status);
    _controller.notify();
}

// Handles one tap according to the current tool. The pen goes to the trajectory at once, the other
// single-tap tools finish inside the switch, and only the bar tool falls out of it. A bar takes
// two taps, with `_barStartId` holding the first joint between them.
void StructureCommands::structureDraftTap(QPointF p, double radius)
{
    if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
        return;
    if (_tool == StructureSketchTool::pen) {
        addStructureTrajectoryPoint(p);
        return;
    }
    LinkageDocPtr sketch = _doc()->draft;
    std::optional<QString> hit = structureDraftPointNear(p, radius);
    // Changes only the local `sketch`; nothing reaches the stored document until the caller stores
    // or commits it. The new id is chosen against all ids in the sketch, bars included.
    const auto addPoint = [&](bool anchored) {
        LinkPoint point;
        point.id = archNewId(QStringLiteral("P"), sketch->allIds());
        point.x = p.x();
        point.y = p.y();
        point.anchor = anchored;
        // The palette repeats: the index is the number of points so far, wrapped at the palette's
        // size.
        point.color = kStructureSketchColors[sketch->points.size() % kStructureSketchColors.size()];
        sketch = sketch->copyWith({ .points = sketch->points + QList<LinkPoint> { point } });
        return point.id;
    };
    // A new joint or frame point, lying down on the trajectory when it passes within the radius.
    const auto placePoint = [&](bool anchored, const QString& status) {
        const QString id = addPoint(anchored);
        _draftSelId = id;
        _barStartId.reset();
        // The draft has to be stored first, because the attach call below looks the joint up in
        // the stored document. That call notifies by itself when it succeeds, so a notification is
        // needed here only when it returns false.
        _storeDraft(sketch, status + id);
        if (!attachStructureDraftPointToTrajectory(id, radius, std::nullopt, false, true))
            _controller.notify();
    };

    switch (_tool) {
    case StructureSketchTool::joint:
        placePoint(false, QStringLiteral("已添加铰点 "));
        return;
    case StructureSketchTool::frame:
        placePoint(true, QStringLiteral("已添加机架点 "));
        return;
    // On an existing joint this tool toggles the anchor flag; on empty canvas it places a new
    // point that is anchored from the start.
    case StructureSketchTool::fixed: {
        if (!hit) {
            placePoint(true, QStringLiteral("已添加固定点 "));
            return;
        }
        const LinkPoint* point = sketch->pointById(*hit);
        const bool anchored = !point->anchor;
        _draftSelId = hit;
        _barStartId.reset();
        _commitStructureDraft(sketch->replacePoint(point->copyWith({ .anchor = anchored })),
            anchored ? QStringLiteral("已把 ") + *hit + QStringLiteral(" 固定到机架")
                     : QStringLiteral("已解除 ") + *hit + QStringLiteral(" 的固定"));
        return;
    }
    case StructureSketchTool::trace:
        if (!hit) {
            _say(QStringLiteral("示踪点：请点击一个已有铰点"));
            return;
        }
        _draftSelId = hit;
        _commitStructureDraft(withTraceOn(*sketch, *hit), QStringLiteral("已把 ") + *hit + QStringLiteral(" 设为示踪点"));
        return;
    case StructureSketchTool::select:
    case StructureSketchTool::trajectoryEdit:
        _draftSelId = hit;
        _barStartId.reset();
        _say(hit ? QStringLiteral("选中 ") + *hit : QStringLiteral("已取消选择"));
        return;
    case StructureSketchTool::bar:
        break;
    // The pen returned before the switch, so this case only completes the list of tools.
    case StructureSketchTool::pen:
        return;
    }

    // A start that an undo or a deletion took away is no start: this tap begins the bar.
    if (_barStartId && !sketch->pointById(*_barStartId))
        _barStartId.reset();
    // A tap on empty canvas creates the missing joint in the local sketch. It is stored together
    // with the start of the bar on a first tap, or together with the finished bar on a second.
    if (!hit)
        hit = addPoint(false);
    if (!_barStartId) {
        _barStartId = hit;
        _draftSelId = hit;
        _commitStructureDraft(sketch, QStringLiteral("杆件：再点一个铰点完成连接"));
        return;
    }
    // This is a copy, because `_barStartId` is reset below while the id is still needed for the
    // bar and the status text.
    const QString start = *_barStartId;
    // A second tap on the start joint cancels the bar. The sketch is unchanged here, since a joint
    // created by this tap would carry a new id and could not equal the start.
    if (start == *hit) {
        _barStartId.reset();
        _say(QStringLiteral("已取消杆件起点"));
        return;
    }
    // These pointers lead into the current sketch, so the bar's length is taken from them before
    // `sketch` is replaced by the copy with the new bar.
    const LinkPoint* a = sketch->pointById(start);
    const LinkPoint* b = sketch->pointById(*hit);
    // Bars have no direction here: a bar from B to A counts as joining A and B, which prevents a
    // second bar over the same pair.
    const bool joined = std::any_of(sketch->bars.begin(), sketch->bars.end(), [&](const LinkBar& bar) {
        return (bar.a == start && bar.b == *hit) || (bar.a == *hit && bar.b == start);
    });
    if (!joined) {
        LinkBar bar;
        bar.id = archNewId(QStringLiteral("B"), sketch->allIds());
        bar.a = start;
        bar.b = *hit;
        bar.width = 9;
        bar.color = kStructureSketchColors[(sketch->bars.size() + 2) % kStructureSketchColors.size()];
        // The length is fixed from the joints' present distance and locked, so joints at (0, 0)
        // and (30, 40) give a bar of length 50.
        bar.length = distance(positionOf(*a), positionOf(*b));
        bar.lengthLocked = true;
        sketch = sketch->copyWith({ .bars = sketch->bars + QList<LinkBar> { bar } });
    }
    _barStartId.reset();
    _draftSelId = hit;
    _commitStructureDraft(sketch,
        joined ? QStringLiteral("两点已经连接") : QStringLiteral("已添加杆件 ") + start + QStringLiteral(" → ") + *hit);
}

// Ties a joint to the nearest place on the trajectory within the radius. The search starts from
// `position` when one is given, otherwise from where the joint stands. A false result means that
// nothing was stored and no listener was notified; a true result means both have happened, so
// callers must not repeat them. With `quiet` set, the status text is left to the caller.
bool StructureCommands::attachStructureDraftPointToTrajectory(
    const QString& jointId, double snapRadius, std::optional<QPointF> position, bool pushUndo, bool quiet)
{
    const StructureDocPtr doc = _doc();
    const LinkPoint* joint = doc->draft->pointById(jointId);
    if (!joint)
        return false;
    const std::optional<StructureTrajectorySnap> snap
        = structureTrajectorySnap(position.value_or(positionOf(*joint)), snapRadius);
    if (!snap) {
        if (!quiet)
            _say(QStringLiteral("轨迹附近没有可吸附的位置"));
        return false;
    }
    // The undo step waits until a snap is found, so a failed attempt leaves no step that undoes
    // nothing.
    if (pushUndo)
        _pushStructureUndo();
    _invalidateStructureFourier();
    StructureDoc::Changes c;
    // A snap without `t` lies on a segment between free points, so the trajectory needs a point
    // there to carry the attachment.
    if (!doc->shape || !snap->t) {
        QList<QPointF> trajectory = doc->trajectory;
        StructureAttachments attachments = doc->trajectoryAttach;
        // The snap index is the far end of the segment, which is also the place to insert. For a
        // hit between points 2 and 3 the index is 3, the new point becomes 3 and the old point 3
        // becomes 4.
        int d = std::clamp(snap->index, 0, int(trajectory.size()));
        // A point of the segment within 0.5 of the hit is reused, first its far end and then its
        // near end, instead of crowding in a near duplicate.
        if (d < trajectory.size() && distance(trajectory[d], snap->point) <= 0.5) {
            // that point is reused
        } else if (d >= 1 && distance(trajectory[d - 1], snap->point) <= 0.5) {
            --d;
        } else {
            trajectory.insert(d, snap->point);
            StructureAttachments shifted;
            // Attachments are keyed by index, so those at or after the insertion move up with
            // their points; otherwise joints would hang on the wrong ones.
            for (const auto& [index, id] : attachments.entries())
                shifted = shifted.with(index >= d ? index + 1 : index, id);
            attachments = shifted;
        }
        c = { .trajectory = trajectory,
            .draft = withJointAt(doc->draft, jointId, snap->point),
            .trajectoryAttach = attachments.with(d, jointId),
            .clearShape = true };
        _trajSelIndex = d;
        if (!quiet)
            _controller.setStatusText(QStringLiteral("铰点 ") + jointId + QStringLiteral(" 已吸附到轨迹线（新增轨迹点 #")
                + QString::number(d + 1) + QStringLiteral("）"));
    } else {
        const StructureTrajectoryShape& shape = *doc->shape;
        const int samples = std::clamp(shape.samples, 12, 512);
        // The hit is rounded to a sample of the curve, so that the anchor coincides with a real
        // trajectory point. With 101 samples, `t` = 0.337 gives `k` = 34 and an anchor at 0.34.
        // The lower limit of 12 samples also keeps the divisor above zero.
        const int k = std::clamp(int(std::lround(*snap->t * (samples - 1))), 0, samples - 1);
        const double t = double(k) / double(samples - 1);
        // The curve stays where it is; the joint comes to it.
        const StructureTrajectoryShape anchored = shape.copyWith({ .anchorJointId = jointId, .anchorT = t });
        // The attachments start again from an empty set, so the anchored joint is the only one
        // tied to the curve afterwards.
        c = { .trajectory = anchored.points(),
            .shape = anchored,
            .draft = withJointAt(doc->draft, jointId, shape.pointAtT(t)),
            .trajectoryAttach = StructureAttachments().with(k, jointId) };
        if (!quiet)
            _controller.setStatusText(QStringLiteral("铰点 ") + jointId + QStringLiteral(" 已吸附到")
                + linkEnumShown(shape.kind) + QStringLiteral("轨迹线"));
    }
    _sketchReset(c);
    _store(doc->copyWith(c));
    _draftSelId = jointId;
    _setDirty();
    _controller.notify();
    return true;
}

// Moves a joint and takes along whatever part of the trajectory is tied to it. An anchored shape
// is shifted as a whole, while in a free trajectory only the points attached to this joint follow.
void StructureCommands::moveStructureDraftPoint(const QString& jointId, QPointF position, double snapRadius)
{
    const StructureDocPtr doc = _doc();
    if (!doc->draft->pointById(jointId) || !std::isfinite(position.x()) || !std::isfinite(position.y()))
        return;
    const bool anchorsShape = doc->shape && doc->shape->anchorJointId == jointId;
    const bool attached = std::any_of(doc->trajectoryAttach.entries().begin(), doc->trajectoryAttach.entries().end(),
        [&](const auto& entry) { return entry.second == jointId; });
    // Only a joint with no tie yet may snap, because a tied one should pull the trajectory along
    // instead. A successful attach has already stored and notified, so the move ends there.
    if (!attached && !anchorsShape && snapRadius > 0
        && attachStructureDraftPointToTrajectory(jointId, snapRadius, position, false, true))
        return;
    StructureDoc::Changes c { .draft = withJointAt(doc->draft, jointId, position),
        .inputMode = StructureInputMode::mechanism };
    bool trajectoryChanged = false;
    if (anchorsShape) {
        // Resolving the anchor at the new position gives the shifted curve. Its points are then
        // generated afresh, and the attachment is rebuilt at the anchor's index.
        const StructureTrajectoryShape shape = doc->shape->resolveAnchor(position);
        const QList<QPointF> trajectory = shape.points();
        c.shape = shape;
        c.trajectory = trajectory;
        c.trajectoryAttach
            = StructureAttachments().with(std::clamp(shape.anchorIndex(), 0, int(trajectory.size()) - 1), jointId);
        trajectoryChanged = true;
    } else {
        QList<QPointF> trajectory = doc->trajectory;
        // One joint may hold several trajectory points, so the loop goes on after a match. Indices
        // outside the trajectory are skipped.
        for (const auto& [index, id] : doc->trajectoryAttach.entries())
            if (id == jointId && index >= 0 && index < trajectory.size()) {
                trajectory[index] = position;
                trajectoryChanged = true;
            }
        if (trajectoryChanged)
            c.trajectory = trajectory;
    }
    // The fitted curve and the Fourier state depend on the trajectory, so they are dropped only if
    // it really changed; moving an untied joint keeps them.
    if (trajectoryChanged) {
        _invalidateStructureFourier();
        c.fittedTrajectory = QList<QPointF> {};
    }
    _store(doc->copyWith(c));
    _setDirty();
    _controller.notify();
}

void StructureCommands::markStructureDraftTrace(const QString& jointId)
{
    _pushStructureUndo();
    const LinkageDocPtr sketch = _doc()->draft;
    if (!sketch->pointById(jointId))
        return;
    _commitStructureDraft(withTraceOn(*sketch, jointId), QStringLiteral("已把 ") + jointId + QStringLiteral(" 设为示踪点"));
}

void StructureCommands::setStructureDraftPointFixed(const QString& jointId, bool fixed)
{
    const LinkageDocPtr sketch = _doc()->draft;
    const LinkPoint* joint = sketch->pointById(jointId);
    // A missing joint or a flag that already has the wanted value ends here, before an undo step
    // is pushed.
    if (!joint || joint->anchor == fixed)
        return;
    _pushStructureUndo();
    _commitStructureDraft(sketch->replacePoint(joint->copyWith({ .anchor = fixed })),
        fixed ? QStringLiteral("已把 ") + jointId + QStringLiteral(" 固定到机架")
              : QStringLiteral("已解除 ") + jointId + QStringLiteral(" 的固定"));
}

// Makes sure a mechanism with a free point has something to trace. An existing trace flag is
// respected; otherwise the first point that is not anchored gets it. A mechanism with anchored
// points only, or with none, comes back unchanged.
LinkageDocPtr StructureCommands::_withEndEffectorTrace(const LinkageDocPtr& mechanism)
{
    const auto& points = mechanism->points;
    if (std::any_of(points.begin(), points.end(), [](const LinkPoint& p) { return p.trace; }))
        return mechanism;
    const auto free = std::find_if(points.begin(), points.end(), [](const LinkPoint& p) { return !p.anchor; });
    if (free == points.end())
        return mechanism;
    return mechanism->replacePoint(free->copyWith({ .trace = true }));
}

void StructureCommands::useStructureMechanismPreset(const StructureMechanismPreset& preset)
{
    _pushStructureUndo();
    const StructureDocPtr doc = _doc();
    // The preset is centred on the trajectory when there are at least two points to take bounds
    // from, otherwise on the world centre.
    const QPointF place = doc->trajectory.size() >= 2 ? doc->trajectoryBounds().center() : structureWorldCenter();
    const LinkageDocPtr sketch = _withEndEffectorTrace(
        withResolvedBarLengths(buildLinkageTemplate(preset.templateKind, place, 0, doc->draft->allIds())));
    _tool = StructureSketchTool::select;
    _draftSelId = sketch->points.isEmpty() ? std::nullopt : std::optional<QString>(sketch->points.first().id);
    _barStartId.reset();
    StructureDoc::Changes c { .draft = sketch, .inputMode = StructureInputMode::mechanism };
    // The shape's anchor names a joint of the draft that is being replaced, so the shape must not
    // keep it.
    c.shape = _shapeWithoutAnchor();
    _sketchReset(c);
    _store(doc->copyWith(c));
    _setDirty();
    _controller.setStatusText(QStringLiteral("已载入机构预设：") + preset.label + QStringLiteral("（可再点「由机构生成轨迹」）"));
    _fitView();
    _controller.notify();
}

void StructureCommands::clearStructureDraft()
{
    _pushStructureUndo();
    _draftSelId.reset();
    _barStartId.reset();
    StructureDoc::Changes c { .draft = LinkageDoc::empty() };
    c.shape = _shapeWithoutAnchor();
    _sketchReset(c);
    _store(_doc()->copyWith(c));
    _setDirty();
    _say(QStringLiteral("已清空机构草图"));
}

void StructureCommands::deleteStructureDraftSelection()
{
    _pushStructureUndo();
    // The ids are held in a list of their own, so the selection can be cleared below while they
    // are still in use.
    const QStringList selected = structureDraftSelIds();
    if (selected.isEmpty())
        return;
    _draftSelId.reset();
    _draftSelIds.clear();
    _barStartId.reset();
    const StructureDocPtr doc = _doc();
    const LinkageDoc& sketch = *doc->draft;
    QList<LinkPoint> points;
    for (const LinkPoint& p : sketch.points)
        if (!selected.contains(p.id))
            points.append(p);
    QList<LinkBar> bars;
    // A bar goes when either of its ends is deleted, as it would otherwise name a joint that no
    // longer exists.
    for (const LinkBar& bar : sketch.bars)
        if (!selected.contains(bar.a) && !selected.contains(bar.b))
            bars.append(bar);
    StructureAttachments attachments;
    // Only the ties are removed; the trajectory points they belonged to keep their places.
    for (const auto& [index, id] : doc->trajectoryAttach.entries())
        if (!selected.contains(id))
            attachments = attachments.with(index, id);
    StructureDoc::Changes c { .draft = sketch.copyWith({ .points = points, .bars = bars }),
        .trajectoryAttach = attachments };
    if (doc->shape && doc->shape->hasAnchor() && selected.contains(*doc->shape->anchorJointId))
        c.shape = _shapeWithoutAnchor();
    _store(doc->copyWith(c));
    _setDirty();
    _say(QStringLiteral("已删除 ") + QString::number(selected.size()) + QStringLiteral(" 个草图铰点"));
}

bool StructureCommands::snapStructureDraftSelectionToTrajectory()
{
    if (!_draftSelId) {
        _say(QStringLiteral("先在机构草图中选中一个铰点"));
        return false;
    }
    // The huge radius makes the snap accept the nearest place on the trajectory however far away
    // it is.
    return attachStructureDraftPointToTrajectory(*_draftSelId, 1e9);
}

void StructureCommands::loadLinkageMechanismToStructure()
{
    _pushStructureUndo();
    const LinkageDocPtr linkage = _controller.project().linkage;
    if (linkage->bars.isEmpty()) {
        _say(QStringLiteral("机构仿真里还没有机构：先搭一个四杆 / 曲柄滑块"));
        return;
    }
    const LinkageDocPtr copy
        = _withEndEffectorTrace(_copyAcross(linkage)->copyWith({ .trails = LinkTrails {}, .timeMs = 0 }));
    // The trail is read from the original linkage, because the copy above has had its trails
    // emptied.
    const QList<QPointF> trail = structureTrajectoryFromLinkage(*linkage);
    _tool = StructureSketchTool::select;
    _draftSelId = copy->points.isEmpty() ? std::nullopt : std::optional<QString>(copy->points.first().id);
    _barStartId.reset();
    StructureDoc::Changes c { .draft = copy, .inputMode = StructureInputMode::mechanism };
    // Fewer than two points make no path. In that case the present trajectory is not replaced, and
    // the shape only gives up its anchor, whose joint leaves with the old draft.
    if (trail.size() >= 2) {
        _invalidateStructureFourier();
        c.trajectory = trail;
        c.clearShape = true;
    } else {
        c.shape = _shapeWithoutAnchor();
    }
    _sketchReset(c);
    _store(_doc()->copyWith(c));
    _setDirty();
    _controller.setStatusText(trail.size() < 2
            ? QStringLiteral("已载入机构仿真的机构；可点「由机构生成轨迹」")
            : QStringLiteral("已载入机构仿真机构 + ") + QString::number(trail.size()) + QStringLiteral(" 点轨迹"));
    _fitView();
    _controller.notify();
}

void StructureCommands::sendStructureDraftToLinkage()
{
    const StructureDoc& doc = *_doc();
    // The draft goes first when it has bars; otherwise the stored mechanism is sent.
    const LinkageDocPtr source = doc.draft->bars.isEmpty() ? doc.mechanism : doc.draft;
    if (source->bars.isEmpty()) {
        _say(QStringLiteral("还没有机构草图或反推结果"));
        return;
    }
    // The linkage module receives its own copy, and it is loaded before the module switch so that
    // the view opens on it.
    _controller.linkage().loadLinkageDoc(_copyAcross(source), true);
    _controller.setModuleId(ModuleIds::linkage, QStringLiteral("已在机构仿真中打开结构推理草图"));
}

} // namespace kvq
