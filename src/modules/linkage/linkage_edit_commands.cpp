// The element editing commands of LinkageCommands.

#include "modules/linkage/domain/linkage_edit.h"
#include "modules/linkage/domain/linkage_geometry.h"
#include "modules/linkage/linkage_command_kit.h"
#include "modules/linkage/linkage_commands.h"
#include "state/command_host.h"
#include "text/number_format.h"

#include <QLineF>
#include <algorithm>
#include <cmath>
#include <utility>

namespace kvq {

using linkcmd::angleRefusal;
using linkcmd::coordinateRefusal;
using linkcmd::kSettleIterations;
using linkcmd::lengthRefusal;
using linkcmd::solved;

namespace {

// Iterations for settling after one bar is locked to its length or one of its end joints changes;
// unlocking a bar asks for 0 instead.
constexpr int kBarIterations = 60;
// Iterations for edits that can touch several bars at once: locking or freeing a whole joint, and
// merging the selected points.
constexpr int kJointIterations = 80;

template <class R> bool hasId(const QList<R>& list, const QString& id)
{
    return std::any_of(list.begin(), list.end(), [&](const R& e) { return e.id == id; });
}

// The record holds only numbers a file can take: a one-element document of it can be written.
template <class R> bool storable(QList<R> LinkageDoc::*list, const R& record)
{
    // The probe holds nothing but this record, so the verdict rests on the record alone and not on
    // the rest of the document.
    LinkageDoc probe;
    (probe.*list).append(record);
    // Writing is the test itself: the text is thrown away, and a JsonError becomes false so that
    // it does not leave the command.
    try {
        probe.toJson();
        return true;
    } catch (const JsonError&) {
        return false;
    }
}

// Both rigid-joint commands ask this before they build a changed document, so a refusal leaves the
// mechanism as it was.
bool hasBevelAt(const LinkageDoc& doc, const QString& pointId)
{
    return std::any_of(doc.gears.begin(), doc.gears.end(),
        [&](const LinkGear& g) { return g.center == pointId && g.kind == LinkGearKind::bevel; });
}

const QString& bevelRefusal()
{
    // Built on the first call and kept for the rest of the program, which is what makes returning
    // a reference valid.
    static const QString text = QStringLiteral("伞齿轮轴在绘图平面内，不能用平面杆件做刚性连接");
    return text;
}

} // namespace

// ---- Replacements

namespace {

// One replacement command: the record replaces the element of its id, the result is settled by
// the given iterations and committed with a new home. Unknown ids and values that are not
// finite are ignored.
template <class R>
LinkageDocPtr replaced(const LinkageDocPtr& doc, QList<R> LinkageDoc::*list,
    LinkageDocPtr (LinkageDoc::*replace)(const R&) const, const R& record)
{
    // Null stands for both refusals, an id not in the list and a record that cannot be written.
    // Callers must test the result before they solve or commit it. The id is looked up first, so
    // the probe document is built only for known elements.
    if (!hasId((*doc).*list, record.id) || !storable(list, record))
        return nullptr;
    return ((*doc).*replace)(record);
}

// Why the typed values of a point record are refused, or none. Only the fields that differ from
// the stored point are judged, so a point read out of range can still take other edits.
std::optional<QString> pointRefusal(const LinkPoint& now, const LinkPoint& next)
{
    // Written as a negated equality so that NaN, which equals nothing, counts as changed and
    // reaches the range check. A plain unchanged value is skipped.
    const auto changed = [](double a, double b) { return !(a == b); };
    // Position and rail centre are judged in this order and the first refusal is returned, so one
    // edit gives one reason even when several fields are out of range.
    for (const auto& [was, is] : { std::pair(now.x, next.x), std::pair(now.y, next.y),
             std::pair(now.slideX, next.slideX), std::pair(now.slideY, next.slideY) })
        if (changed(was, is))
            if (auto why = coordinateRefusal(is))
                return why;
    if (changed(now.slideLength, next.slideLength))
        if (auto why = lengthRefusal(next.slideLength, true))
            return why;
    if (changed(now.slideAngle, next.slideAngle))
        return angleRefusal(next.slideAngle);
    return std::nullopt;
}

} // namespace

void LinkageCommands::updateLinkagePoint(const LinkPoint& point)
{
    // The stored point is needed as well as the new one, because the refusal compares the two
    // field by field. An unknown id ends here without a message.
    const LinkPoint* now = _doc()->pointById(point.id);
    if (!now)
        return;
    if (_refuse(pointRefusal(*now, point)))
        return;
    // The refusal has looked only at position and rail fields that changed; the write test inside
    // replaced covers the record as a whole. The new document is then solved, so that connected
    // parts can follow the moved point.
    if (const auto next = replaced(_doc(), &LinkageDoc::points, &LinkageDoc::replacePoint, point))
        _changeIfAssembled(
            solved(next, kSettleIterations), QStringLiteral("修改点 ") + point.id, QStringLiteral("修改点"));
}

void LinkageCommands::updateLinkageBar(const LinkBar& bar)
{
    // The record goes in as given, without a call to solved, unlike a point or eccentric edit. The
    // gear, cam, spring and damper updates work the same way.
    if (const auto next = replaced(_doc(), &LinkageDoc::bars, &LinkageDoc::replaceBar, bar))
        _changeLinkage(next, QStringLiteral("更新杆件"), true);
}

void LinkageCommands::updateLinkageGear(const LinkGear& gear)
{
    if (const auto next = replaced(_doc(), &LinkageDoc::gears, &LinkageDoc::replaceGear, gear))
        _changeLinkage(next, QStringLiteral("更新传动件"), true);
}

void LinkageCommands::updateLinkageCam(const LinkCam& cam)
{
    if (const auto next = replaced(_doc(), &LinkageDoc::cams, &LinkageDoc::replaceCam, cam))
        _changeLinkage(next, QStringLiteral("更新凸轮"), true);
}

void LinkageCommands::updateLinkageEccentric(const LinkEccentric& eccentric)
{
    const LinkEccentric* now = _doc()->eccentricById(eccentric.id);
    if (!now)
        return;
    // The two sizes are compared with the stored ones, so an eccentric already out of range can
    // still take other edits. NaN differs from every value and is therefore judged too. The first
    // refusal ends the command, which keeps it to one message.
    for (const auto& [was, is] :
        { std::pair(now->radius, eccentric.radius), std::pair(now->eccentricity, eccentric.eccentricity) }) {
        if (was != is && _refuse(lengthRefusal(is, true)))
            return;
    }
    if (const auto next = replaced(_doc(), &LinkageDoc::eccentrics, &LinkageDoc::replaceEccentric, eccentric))
        _changeIfAssembled(solved(next, kSettleIterations), QStringLiteral("偏心轮 ") + eccentric.id,
            QStringLiteral("更新偏心轮"));
}

void LinkageCommands::updateLinkageMotor(const LinkMotor& motor)
{
    auto next = replaced(_doc(), &LinkageDoc::motors, &LinkageDoc::replaceMotor, motor);
    // This test must come before the reset: a refused record gives null, and an edit that is
    // ignored should not send the mechanism back to its home pose either.
    if (!next)
        return;
    // A changed drive starts again from the home pose unless the simulation is running.
    if (!linkageRunning())
        next = resetLinkage(next, _home);
    _changeLinkage(next, QStringLiteral("更新驱动"), true);
}

void LinkageCommands::updateLinkageSpring(const LinkSpring& spring)
{
    if (const auto next = replaced(_doc(), &LinkageDoc::springs, &LinkageDoc::replaceSpring, spring))
        _changeLinkage(next, QStringLiteral("更新弹簧"), true);
}

void LinkageCommands::updateLinkageDamper(const LinkDamper& damper)
{
    if (const auto next = replaced(_doc(), &LinkageDoc::dampers, &LinkageDoc::replaceDamper, damper))
        _changeLinkage(next, QStringLiteral("更新阻尼器"), true);
}

// ---- Points and sliders

void LinkageCommands::setLinkageTrace(const QString& pointId, bool on)
{
    const LinkPoint* p = _doc()->pointById(pointId);
    if (!p)
        return;
    // A trace flag moves nothing, so the document is committed without a solve and without the
    // extra argument that the geometry edits pass.
    _changeLinkage(_doc()->replacePoint(p->copyWith({ .trace = on })),
        (on ? QStringLiteral("显示 ") : QStringLiteral("隐藏 ")) + pointId + QStringLiteral(" 运动轨迹"));
}

namespace {

// Gives null both for an unknown id and for a point of another kind, so the rail commands need
// just one test before they use the rail fields.
const LinkPoint* sliderById(const LinkageDoc& doc, const QString& id)
{
    const LinkPoint* p = doc.pointById(id);
    return p && p->kind == LinkPointKind::slider ? p : nullptr;
}

} // namespace

void LinkageCommands::setLinkageRailAngle(const QString& pointId, double degrees)
{
    const LinkPoint* p = sliderById(*_doc(), pointId);
    if (!p)
        return;
    // The angle is judged before the point is copied, so a refused value never gets as far as the
    // solver.
    if (_refuse(angleRefusal(degrees)))
        return;
    _changeIfAssembled(
        solved(_doc()->replacePoint(p->copyWith({ .slideAngle = degrees })), kSettleIterations),
        QStringLiteral("导轨 ") + pointId,
        QStringLiteral("导轨方向：") + formatFixed(degrees, 0) + QStringLiteral("°"));
}

void LinkageCommands::setLinkageRailLength(const QString& pointId, double length)
{
    const LinkPoint* p = sliderById(*_doc(), pointId);
    if (!p)
        return;
    // Finite lengths are held within the rail's range; others are refused.
    if (!std::isfinite(length)) {
        _say(QStringLiteral("导轨长度超出范围：允许 20 到 4000"));
        return;
    }
    // The check for finite values has to come first: std::clamp hands NaN back unchanged and would
    // turn infinity into 4000. A typed 5 is stored as 20 and 9000 as 4000, and the status shows
    // the stored number, not the typed one.
    const double stored = std::clamp(length, 20.0, 4000.0);
    _changeIfAssembled(
        solved(_doc()->replacePoint(p->copyWith({ .slideLength = stored })), kSettleIterations),
        QStringLiteral("导轨 ") + pointId, QStringLiteral("导轨长度：") + formatFixed(stored, 0));
}

// Turns two dragged ends into the stored form of a rail: centre, angle and length. All four
// coordinates are judged first, so one bad value leaves the whole rail unchanged.
void LinkageCommands::setLinkageRailEnds(const QString& pointId, QPointF endA, QPointF endB)
{
    const LinkPoint* p = sliderById(*_doc(), pointId);
    if (!p)
        return;
    for (const double v : { endA.x(), endA.y(), endB.x(), endB.y() })
        if (_refuse(coordinateRefusal(v)))
            return;
    const QLineF rail(endA, endB);
    // Ends less than 8 units apart are ignored without a message. The negated comparison also
    // drops a length that is NaN.
    if (!(rail.length() >= 8))
        return;
    const QPointF centre = rail.center();
    // For ends (0, 0) and (30, 40) the centre is (15, 20), the length 50 and the angle about 53.13
    // degrees. Swapping the ends keeps centre and length but turns the angle by half a turn.
    const LinkPoint next = p->copyWith({ .slideAngle = linkcmd::degrees(std::atan2(rail.dy(), rail.dx())),
        .slideX = centre.x(),
        .slideY = centre.y(),
        .slideLength = rail.length() });
    _changeIfAssembled(solved(_doc()->replacePoint(next), kSettleIterations),
        QStringLiteral("导轨 ") + pointId, QStringLiteral("更新导轨端点"));
}

void LinkageCommands::centerLinkageSlider(const QString& pointId)
{
    const LinkPoint* p = sliderById(*_doc(), pointId);
    if (!p)
        return;
    // The point moves to the rail's centre while the rail itself stays where it is. The solve then
    // works from that new position.
    _changeLinkage(
        solved(_doc()->replacePoint(p->copyWith({ .x = p->slideX, .y = p->slideY })), kSettleIterations),
        QStringLiteral("滑块回到导轨中点"), true);
}

void LinkageCommands::setLinkagePointKind(const QString& pointId, LinkPointKind kind)
{
    const LinkPoint* p = _doc()->pointById(pointId);
    if (!p)
        return;
    // Setting a kind also clears the frame flag, whichever kind is chosen. A point that should be
    // fixed has to be anchored again afterwards through setLinkageAnchor.
    LinkPoint next = p->copyWith({ .kind = kind, .anchor = false });
    // A rail never placed starts at the point.
    if (kind == LinkPointKind::slider && p->slideX == 0 && p->slideY == 0)
        next = next.copyWith({ .slideX = p->x, .slideY = p->y });
    _changeLinkage(solved(_doc()->replacePoint(next), kSettleIterations),
        kind == LinkPointKind::slider ? QStringLiteral("改为滑块") : QStringLiteral("改为铰接点"), true);
}

void LinkageCommands::setLinkageAnchor(const QString& pointId, bool anchored)
{
    const LinkPoint* p = _doc()->pointById(pointId);
    if (!p)
        return;
    _changeLinkage(solved(_doc()->replacePoint(p->copyWith({ .anchor = anchored })), kSettleIterations),
        anchored ? QStringLiteral("设为机架点") : QStringLiteral("取消机架"), true);
}

// Locks or frees all bars at a point together. Locking stores each bar's present angle relative to
// one common base angle, so the joint freezes in the pose it is drawn in. All refusals come before
// the first bar is changed.
void LinkageCommands::setLinkagePointRigid(const QString& pointId, bool rigid)
{
    const LinkageDoc& doc = *_doc();
    if (!doc.pointById(pointId))
        return;
    const QList<LinkBar> bars = linkageBarsAt(doc, pointId);
    if (bars.isEmpty()) {
        _say(pointId + QStringLiteral(" 没有连接杆件"));
        return;
    }
    if (rigid && hasBevelAt(doc, pointId)) {
        _say(bevelRefusal());
        return;
    }
    const std::optional<double> base = linkageJointRigidBaseAngle(doc, pointId);
    // The base matters only for locking; freeing a joint goes ahead without one. The message
    // depends on the bar count, because a lone bar has no second bar to be held against.
    if (rigid && !base) {
        _say(bars.size() >= 2
                ? QStringLiteral("该铰点没有可用的刚性基准")
                : QStringLiteral(
                    "活动铰点只有一根杆件，没有可锁定的相对基准；请先设为机架或连接滑块 / 齿轮 / 凸轮"));
        return;
    }
    const LinkBarJoint joint = rigid ? LinkBarJoint::rigid : LinkBarJoint::revolute;
    LinkageDocPtr next = _doc();
    // Angles are read from the starting document while the changes collect in next. Every bar is
    // thus measured in the same pose, whatever its place in the list.
    for (const LinkBar& bar : bars) {
        LinkBar b = bar;
        // Both ends are tested separately, since a bar may meet this point with either one; the
        // joint at its other end keeps its kind.
        if (b.a == pointId)
            b.aJoint = joint;
        if (b.b == pointId)
            b.bJoint = joint;
        // With the bar's end at 1.2 and the base at 0.5, the stored offset is 0.7. Freeing the
        // joint leaves the stored offset untouched.
        if (rigid)
            b.rigidAngle = linkageWrapAngle(linkageBarEndAngle(doc, bar, pointId) - *base);
        next = next->replaceBar(b);
    }
    // Solved once after all bars are replaced, so the solver does not see a joint that is only
    // partly locked.
    _changeLinkage(solved(next, kJointIterations),
        pointId
            + (rigid ? QStringLiteral(" 刚性连接（锁定 ") + QString::number(bars.size())
                        + QStringLiteral(" 根杆件）")
                     : QStringLiteral(" 恢复铰接")),
        true);
}

// ---- Bars

void LinkageCommands::setLinkageBarLength(const QString& barId, double length, std::optional<bool> locked)
{
    const LinkBar* bar = _doc()->barById(barId);
    if (!bar)
        return;
    // A length of 0 or less is a typing slip, not a short bar: refused rather than made 2.
    if (_refuse(lengthRefusal(length)))
        return;
    // An unset locked is passed on as it is and stays distinct from false; the status text below
    // then says nothing about the lock.
    const LinkageDocPtr next = linkageWithBarLength(_doc(), barId, length, locked);
    // The pointers are compared, not the contents: getting the same document back means there was
    // nothing to change, so nothing is committed and no status appears.
    if (next == _doc())
        return;
    const QString lock = !locked ? QString()
        : *locked                ? QStringLiteral("（定长）")
                                 : QStringLiteral("（可变长度）");
    _changeIfAssembled(next, QStringLiteral("杆件 ") + barId + QStringLiteral(" 长度"),
        QStringLiteral("杆件长度：") + formatFixed(length, 2) + QStringLiteral(" mm") + lock);
}

void LinkageCommands::setLinkageBarLengthLocked(const QString& barId, bool locked)
{
    const LinkBar* bar = _doc()->barById(barId);
    if (!bar)
        return;
    // The bar takes its length from the drawing as it stands, replacing the number stored before.
    // Locking therefore does not pull the mechanism towards an older length.
    const LinkageDocPtr next = _doc()->replaceBar(
        bar->copyWith({ .length = _doc()->barGeometricLength(barId), .lengthLocked = locked }));
    _changeLinkage(solved(next, locked ? kBarIterations : 0),
        barId + QStringLiteral("：") + (locked ? QStringLiteral("定长") : QStringLiteral("可变长度")), true);
}

// Changes the joint at one end of one bar, where setLinkagePointRigid changes all bars at a point.
// The flag endA picks both the point and the joint field, so the two cannot disagree.
void LinkageCommands::setLinkageBarJoint(const QString& barId, bool endA, LinkBarJoint joint)
{
    const LinkageDoc& doc = *_doc();
    const LinkBar* bar = doc.barById(barId);
    if (!bar)
        return;
    const QString end = endA ? bar->a : bar->b;
    const bool rigid = joint == LinkBarJoint::rigid;
    if (rigid && hasBevelAt(doc, end)) {
        _say(bevelRefusal());
        return;
    }
    const bool endExists = doc.pointById(end);
    // A bar may name an end point that is not in the document. The base is then left empty, and
    // the message below tells that case from a point with nothing to lock against.
    const std::optional<double> base
        = endExists ? linkageJointRigidBaseAngle(doc, end, barId) : std::optional<double>();
    if (rigid && !base) {
        _say(endExists ? end
                    + QStringLiteral(
                        " 没有可锁定的刚性基准：请连接滑块 / 齿轮 / 凸轮 / 偏心轮，或在该点再连一根杆件")
                       : QStringLiteral("杆件端点不存在"));
        return;
    }
    LinkBar next = *bar;
    (endA ? next.aJoint : next.bJoint) = joint;
    // The offset is measured on the unchanged document and written only when locking, so a freed
    // joint keeps its last stored angle.
    if (rigid)
        next.rigidAngle = linkageWrapAngle(linkageBarEndAngle(doc, *bar, end) - *base);
    _changeLinkage(solved(_doc()->replaceBar(next), kBarIterations),
        end + QStringLiteral("：") + linkEnumShown(joint), true);
}

// ---- Merging

void LinkageCommands::mergeLinkagePoints()
{
    const QList<LinkPoint> points = linkageSelectedPoints();
    if (points.size() < 2) {
        _say(QStringLiteral("重合：请先选中至少两个点"));
        return;
    }
    const auto frame
        = std::find_if(points.begin(), points.end(), [](const LinkPoint& p) { return p.anchor; });
    // The first frame point in the selection is kept, or the first selected point when there is
    // none. With P1, P2 and P3 selected and P2 on the frame, P2 stays and P1 and P3 go into it.
    const QString keep = frame != points.end() ? frame->id : points.first().id;
    QSet<QString> merged;
    for (const LinkPoint& p : points)
        if (p.id != keep && !p.anchor)
            merged.insert(p.id);
    if (merged.isEmpty()) {
        _say(QStringLiteral("机架点保持独立，不参与自动合并"));
        return;
    }
    // Set before the commit, so the selection no longer names points that the merge removes.
    _selection = { keep };
    // A bar between two merged points would join a point to itself: it goes, as do dimensions
    // between them, and hidden ids, trails and anchors follow the kept point.
    _changeLinkage(solved(linkagePointsMergedInto(_doc(), merged, keep), kJointIterations),
        QStringLiteral("重合：已合并 ") + QString::number(points.size()) + QStringLiteral(" 个铰链"), true);
}

void LinkageCommands::mergeLinkagePointTo(const QString& pointId, const QString& targetId)
{
    // Equal ids must leave here, because the test further down takes finding both ids in the
    // result as a refusal.
    if (pointId == targetId || !_doc()->pointById(pointId) || !_doc()->pointById(targetId))
        return;
    const LinkageDocPtr next = linkageMergedPoints(_doc(), targetId, pointId);
    // A merge removes one of the two; a refusal leaves both.
    if (next->pointById(pointId) && next->pointById(targetId)) {
        _say(QStringLiteral("无法合并 ") + pointId + QStringLiteral(" → ") + targetId
            + QStringLiteral("：两点已有杆件直连或约束冲突"));
        return;
    }
    _selection = { targetId };
    _changeLinkage(next, pointId + QStringLiteral(" 已连接到 ") + targetId, true);
}

// ---- Others

void LinkageCommands::setLinkageEccentricFollower(const QString& eccentricId, const QString& followerId)
{
    const LinkEccentric* e = _doc()->eccentricById(eccentricId);
    if (!e)
        return;
    _changeLinkage(
        solved(_doc()->replaceEccentric(e->copyWith({ .follower = followerId })), kSettleIterations),
        QStringLiteral("偏心轮从动件：") + followerId, true);
}

void LinkageCommands::applyLinkageMotionSpec(const QString& motorId, const LinkageMotionSpec& spec)
{
    const auto it = std::find_if(
        _doc()->motors.begin(), _doc()->motors.end(), [&](const LinkMotor& m) { return m.id == motorId; });
    if (it == _doc()->motors.end())
        return;
    // Starts from a default motor, so a field not set below falls back to its default instead of
    // keeping the old drive's value. Identity, target, enabled state and direction come from the
    // existing motor, the motion itself from the spec.
    LinkMotor m;
    m.id = it->id;
    m.target = it->target;
    m.enabled = it->enabled;
    m.clockwise = it->clockwise;
    m.kind = spec.kind;
    m.speed = spec.speed;
    m.phase = spec.phase;
    m.amplitude = spec.amplitude;
    m.curve = spec.curve;
    m.oscillate = true;
    // The spec's numbers arrive unjudged, so the write test runs before the motor enters the
    // document. The id was found above, which is why replaceMotor can be called directly.
    if (!storable(&LinkageDoc::motors, m))
        return;
    _changeLinkage(
        _doc()->replaceMotor(m), spec.label.isEmpty() ? QStringLiteral("应用运动曲线") : spec.label, true);
}

void LinkageCommands::toggleLinkageVisibility(const QString& id)
{
    const LinkageDoc& d = *_doc();
    // Ids that belong to no listed element are ignored, so this command does not fill the hidden
    // set with names that match nothing.
    const bool hideable = hasId(d.points, id) || hasId(d.bars, id) || hasId(d.gears, id) || hasId(d.cams, id)
        || hasId(d.eccentrics, id) || hasId(d.springs, id) || hasId(d.dampers, id) || hasId(d.lines, id)
        || hasId(d.motors, id) || hasId(d.meshes, id) || hasId(d.constraints, id);
    if (!hideable)
        return;
    const bool hide = !d.hiddenIds.contains(id);
    const LinkIdSet hidden = hide ? d.hiddenIds.with(id) : d.hiddenIds.without({ id });
    // Drops every hidden id from the selection, not just the one toggled, so that what cannot be
    // seen is not left selected for the next command.
    _selection.removeIf([&](const QString& s) { return hidden.contains(s); });
    _changeLinkage(
        d.copyWith({ .hiddenIds = hidden }), (hide ? QStringLiteral("隐藏 ") : QStringLiteral("显示 ")) + id);
}

void LinkageCommands::deleteLinkageObject(const QString& id)
{
    if (id.isEmpty())
        return;
    // The selection and the half-finished bar, line and constraint may refer to the element being
    // deleted. They are cleared first, whichever element it is, so no later click continues from
    // an id that is gone.
    _selection.clear();
    _pendingBarStart.reset();
    _pendingLineStart.reset();
    _pendingConstraintTarget.reset();
    _changeLinkage(_doc()->removeIds({ id }), QStringLiteral("删除 ") + id, true);
}

} // namespace kvq
