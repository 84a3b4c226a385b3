/*
 * Carries out the edits of the sequence document: a command copies the host's current project,
 * changes the copy and hands it back with a status text. Edits of actions, dependencies, stations,
 * lane slots and the cycle go through the host's _mutate; phase zones, the name, units and the
 * empty-lane setting go through _direct. Changes to a single action mostly pass through
 * updateAction, which finds it by id. Many commands return before handing anything over when their
 * target is missing or nothing would change, and a few refusals only set a status text and notify.
 */
#include "modules/sequence/sequence_commands.h"

#include "modules/sequence/layout/bar_layout.h"
#include "modules/sequence/layout/circular_layout.h"
#include "state/app_controller.h"
#include "state/command_host.h"
#include "text/number_format.h"

#include <algorithm>
#include <cmath>

namespace kvq {

namespace {

// v within [lo, hi] (lo <= hi); NaN takes the lower bound.
double limited(double v, double lo, double hi)
{
    // NaN compares false with both bounds, so the clamp alone would let it through.
    return std::isnan(v) ? lo : std::clamp(v, lo, hi);
}

// The nearest multiple of the step, halves away from zero; a step that is not a positive finite
// number leaves the value.
double snapped(double v, double step)
{
    // Written as a negation so that a NaN step is turned away too.
    if (!(step > 0) || !std::isfinite(step))
        return v;
    // With a step of 5, 12 gives 2.4 steps and becomes 10, while 12.5 gives 2.5 steps and becomes
    // 15.
    return std::round(v / step) * step;
}

QString laneText(int lane)
{
    // Lanes count from 0 in the document and from 1 in texts. The sum is made in 64 bits so that
    // the largest int does not overflow.
    return QStringLiteral("L") + QString::number(qint64(lane) + 1);
}

// "A" and the first free number from the count of actions plus 1.
QString newActionId(const Project& p)
{
    // Gaps below the count are not filled: with A1 and A3 the search starts at A3, finds it taken
    // and gives A4.
    qint64 n = p.actions.size() + 1;
    while (p.actionById(QStringLiteral("A") + QString::number(n)))
        ++n;
    return QStringLiteral("A") + QString::number(n);
}

// The lane after the highest used one, kept on the lanes a file can hold.
int outerLane(const Project& p)
{
    // Lowering the highest lane before adding 1 keeps the result at maxLane or below. Once maxLane
    // is in use, new actions join that lane.
    return std::min(p.maxLayer(), SequenceCommands::maxLane - 1) + 1;
}

// Another action on the lane and slot whose range overlaps the action's.
bool collides(const Project& p, const Action& a, int lane, int slot)
{
    for (const Action& o : p.actions) {
        // The action never collides with itself, wherever it is now. Others are compared by their
        // effective slot, which need not be the row they store.
        if (o.id == a.id || o.layer != lane || effectiveSlot(p, o) != slot)
            continue;
        if (angleRangesOverlap(
                a.startAngle, a.startAngle + a.durationAngle, o.startAngle, o.startAngle + o.durationAngle))
            return true;
    }
    return false;
}

bool hasDepFrom(const Action& a, const QString& from)
{
    return std::any_of(a.deps.begin(), a.deps.end(), [&](const Dependency& d) { return d.fromId == from; });
}

QString depText(const QString& from, const QString& to)
{
    return from + QStringLiteral("→") + to;
}

} // namespace

double clampActionStart(double start, double duration)
{
    if (std::isnan(start))
        return 0;
    // The upper limit is applied first and 0 last, so a duration above 360 gives 0 rather than a
    // negative start. A start of 350 with a duration of 45 becomes 315.
    return std::max(0.0, std::min(start, 360.0 - duration));
}

const Project& SequenceCommands::_project() const
{
    // This refers to the host's own project, so commands read what they need from it before they
    // hand over the changed copy.
    return _host.project();
}

void SequenceCommands::_direct(Project next, const QString& status)
{
    // The new project and its status are in place before the notification, so whoever reacts to it
    // reads the new state.
    _host.replaceProject(std::move(next));
    _host.setDirty(ModuleIds::sequence, true);
    _host.setStatusText(status);
    _host.notify();
}

// ---- Actions

void SequenceCommands::addAction(double angle)
{
    Project next = _project();
    const qsizetype count = next.actions.size();
    const int lane = outerLane(next);
    Action a;
    a.id = newActionId(next);
    // The number is the count plus 1 and can differ from the id's: with only A1 and A3 left, the
    // new action is A4 but its name ends in 3.
    a.name = QStringLiteral("动作 ") + QString::number(count + 1);
    a.stationId = next.stations.isEmpty() ? QStringLiteral("ST1") : next.stations.first().id;
    a.driver = QString();
    a.startAngle = limited(angle, 0, 359);
    a.durationAngle = 45;
    a.layer = lane;
    // The colours repeat after eight actions.
    a.color = kSequencePalette[static_cast<size_t>(count % 8)];
    a.row = 0;
    next.actions.append(a);
    next.viewState.selectedIds = { a.id };
    _host._mutate(std::move(next),
        QStringLiteral("新增 ") + a.id + QStringLiteral("（最外层 ") + laneText(lane) + QStringLiteral("）"));
}

void SequenceCommands::duplicateSelected()
{
    const std::optional<Action> source = selected();
    if (!source)
        return;
    Project next = _project();
    // The copy keeps whatever is not set below, such as duration, station and colour.
    Action a = *source;
    a.id = newActionId(next);
    a.name = source->name + QStringLiteral(" 副本");
    // The shift of 10 degrees stops at 359, so a source starting at 355 gives a copy starting at
    // 359.
    a.startAngle = limited(source->startAngle + 10, 0, 359);
    a.layer = outerLane(next);
    a.row = 0;
    // The copy depends on nothing, and actions that depend on the source keep naming the source
    // alone.
    a.deps.clear();
    next.actions.append(a);
    next.viewState.selectedIds = { a.id };
    _host._mutate(std::move(next), QStringLiteral("复制 ") + a.id);
}

void SequenceCommands::deleteAction(const QString& id)
{
    // This comes before the search for the id, so with one action left even an unknown id gets the
    // refusal text.
    if (_project().actions.size() <= 1) {
        _host.setStatusText(QStringLiteral("至少保留一个动作 / 泳道，无法删除"));
        _host.notify();
        return;
    }
    Project next = _project();
    const qsizetype removed = next.actions.removeIf([&](const Action& a) { return a.id == id; });
    if (removed == 0)
        return;
    // Dependencies naming the deleted action at either end go with it, or they would point at an
    // action that no longer exists.
    for (Action& a : next.actions)
        a.deps.removeIf([&](const Dependency& d) { return d.fromId == id || d.toId == id; });
    next.viewState.selectedIds.removeAll(id);
    _host._mutate(std::move(next), QStringLiteral("删除 ") + id);
}

void SequenceCommands::updateAction(
    const QString& id, const std::function<Action(Action)>& change, std::optional<QString> status)
{
    Project next = _project();
    // By index, so that only the changed actions' blocks are copied.
    const ActionList& actions = _project().actions;
    // Each action with this id is changed, should several share it. When none has it, the
    // unchanged copy still goes to the host with the status, so callers that want no effect then
    // must check first.
    for (qsizetype i = 0; i < actions.size(); ++i)
        if (actions[i].id == id)
            next.actions[i] = change(actions[i]);
    _host._mutate(std::move(next), std::move(status));
}

void SequenceCommands::setActionStart(const QString& id, double angle, bool snap)
{
    const Action* a = _project().actionById(id);
    if (!a)
        return;
    // The clamp comes before the snap: for a duration of 45, an angle of 340 becomes 315, and a
    // step of 10 then moves it to 320, so the action ends at 365.
    double start = clampActionStart(angle, a->durationAngle);
    // Not clamped again: with a step that does not divide the free range the action may end
    // past 360 by less than one step.
    if (snap)
        start = snapped(start, _project().cycle.snapDeg);
    updateAction(id, [start](Action x) {
        x.startAngle = start;
        return x;
    });
}

void SequenceCommands::setActionDuration(const QString& id, double angle)
{
    const Action* a = _project().actionById(id);
    if (!a)
        return;
    double duration = snapped(limited(angle, 5, 360), _project().cycle.snapDeg);
    // The start stays and the duration gives way: from 300, a duration of 90 is cut to 60. The cut
    // value need not be a multiple of the step.
    if (a->startAngle + duration > 360)
        duration = 360 - a->startAngle;
    updateAction(id, [duration](Action x) {
        x.durationAngle = duration;
        return x;
    });
}

void SequenceCommands::changeLayer(const QString& id, int step)
{
    const Action* a = _project().actionById(id);
    if (!a)
        return;
    // Adding in 64 bits keeps a very large step from overflowing before the clamp.
    const int lane = int(std::clamp<qint64>(qint64(a->layer) + step, 0, maxLane));
    // A step beyond the first or last lane ends here, so the host gets no edit that changes
    // nothing.
    if (lane == a->layer)
        return;
    updateAction(
        id,
        [lane](Action x) {
            x.layer = lane;
            return x;
        },
        QStringLiteral("层 ") + laneText(lane));
}

void SequenceCommands::moveActionTo(const QString& id, int lane, int slot)
{
    const Project& p = _project();
    const Action* a = p.actionById(id);
    if (!a)
        return;
    lane = std::clamp(lane, 0, maxLane);
    // The lane must be limited first, since the number of slots depends on it. In a lane of two
    // slots, a requested slot 3 becomes 1, counted from 0.
    slot = std::clamp(slot, 0, p.slotsOf(lane) - 1);
    if (lane == a->layer && slot == effectiveSlot(p, *a))
        return;
    QString status
        = QStringLiteral("移至 ") + laneText(lane) + QStringLiteral(" · 槽 ") + QString::number(slot + 1);
    // An overlap is only reported and does not stop the move; canPlaceInLane answers the same
    // question beforehand.
    if (collides(p, *a, lane, slot))
        status += QStringLiteral("（有动作时间重叠）");
    updateAction(
        id,
        [lane, slot](Action x) {
            x.layer = lane;
            x.row = slot;
            return x;
        },
        status);
}

void SequenceCommands::alignPhase()
{
    const std::optional<Action> first = selected();
    if (!first)
        return;
    Project next = _project();
    // Each action is clamped by its own duration, so a long one may not reach the common start:
    // with the first at 300, an action of 90 degrees goes to 270.
    for (Action& a : next.actions)
        if (next.viewState.isSelected(a.id))
            a.startAngle = clampActionStart(first->startAngle, a.durationAngle);
    const QString status = QStringLiteral("对齐相位（") + QString::number(next.viewState.selectedIds.size())
        + QStringLiteral(" 个动作）");
    _host._mutate(std::move(next), status);
}

bool SequenceCommands::canPlaceInLane(const QString& id, int lane, std::optional<int> slot) const
{
    const Project& p = _project();
    const Action* a = p.actionById(id);
    if (!a)
        return false;
    // Without a slot given, the action's effective slot in its present lane is tried in the other
    // lane. Neither lane nor slot is checked against its range here.
    return !collides(p, *a, lane, slot.value_or(effectiveSlot(p, *a)));
}

void SequenceCommands::setLaneSlots(int lane, int count)
{
    // No action can be on a lane outside these, so there is nothing to widen.
    if (lane < 0 || lane > maxLane)
        return;
    count = std::clamp(count, 1, 5);
    if (count == _project().slotsOf(lane))
        return;
    Project next = _project();
    // One slot is the default and is stored as no entry at all. The rows stored in the actions are
    // not touched, even when the lane gets narrower.
    next.laneSlots = count > 1 ? next.laneSlots.with(lane, count) : next.laneSlots.without(lane);
    const QString n = QString::number(count);
    QString status = QStringLiteral("泳道 ") + laneText(lane);
    if (count == 1)
        status += QStringLiteral(" 恢复 1 槽");
    else
        status += QStringLiteral(" 已加宽为 ") + n + QStringLiteral(" 槽（可并列 ") + n
            + QStringLiteral(" 个动作）");
    _host._mutate(std::move(next), status);
}

// ---- Dependencies

void SequenceCommands::addDependency(const QString& from, const QString& to, DepType type, double lag)
{
    if (from == to || !_project().actionById(to))
        return;
    updateAction(
        to,
        [&](Action x) {
            // An action holds one dependency per predecessor, so adding one again replaces the old
            // one and puts it last.
            x.deps.removeIf([&](const Dependency& d) { return d.fromId == from; });
            x.deps.append({ from, to, type, lag, 0 });
            return x;
        },
        QStringLiteral("添加依赖 ") + depText(from, to));
}

void SequenceCommands::updateDependency(
    const QString& previousFrom, const QString& to, const QString& from, DepType type, double lag)
{
    const Project& p = _project();
    const Action* target = p.actionById(to);
    if (from == to || !p.actionById(from) || !target || !hasDepFrom(*target, previousFrom))
        return;
    updateAction(
        to,
        [&](Action x) {
            // Another action may share the id (a damaged file) without having the dependency.
            const auto found = std::find_if(
                x.deps.begin(), x.deps.end(), [&](const Dependency& d) { return d.fromId == previousFrom; });
            if (found == x.deps.end())
                return x;
            const qsizetype k = found - x.deps.begin();
            // Starting from the old dependency keeps the fields not set below, such as its route
            // offset.
            Dependency edited = x.deps[k];
            edited.fromId = from;
            edited.toId = to;
            edited.type = type;
            edited.offsetAngle = lag;
            QList<Dependency> deps;
            // Any other dependency that already comes from the new predecessor is dropped, so that
            // the edited one does not double it.
            for (qsizetype i = 0; i < x.deps.size(); ++i)
                if (i != k && x.deps[i].fromId != from)
                    deps.append(x.deps[i]);
            // Dropped entries can leave the list shorter than k. With dependencies from A, B and
            // C, changing C to A leaves only B, so the edited one goes in at 1 instead of 2.
            deps.insert(std::min(k, deps.size()), edited);
            x.deps = deps;
            return x;
        },
        QStringLiteral("已修改依赖 ") + depText(from, to));
}

void SequenceCommands::removeDependency(const QString& from, const QString& to)
{
    updateAction(
        to,
        [&](Action x) {
            x.deps.removeIf([&](const Dependency& d) { return d.fromId == from; });
            return x;
        },
        QStringLiteral("删除依赖 ") + depText(from, to));
}

void SequenceCommands::setDependencyOffset(
    const QString& from, const QString& to, const QString& status, double offset)
{
    const Action* target = _project().actionById(to);
    if (!target || !hasDepFrom(*target, from))
        return;
    // NaN resets the offset, as it would pass through the clamp unchanged.
    const double value = std::isnan(offset) ? 0 : std::clamp(offset, -200.0, 200.0);
    updateAction(
        to,
        [&](Action x) {
            for (Dependency& d : x.deps)
                if (d.fromId == from)
                    d.routeOffset = value;
            return x;
        },
        status);
}

void SequenceCommands::resetDependencyOffset(const QString& from, const QString& to)
{
    setDependencyOffset(from, to, QStringLiteral("已复位依赖走线 ") + depText(from, to), 0);
}

// ---- Zones, stations and document settings

void SequenceCommands::setPhaseZones(QList<PhaseZone> zones, const QString& status)
{
    Project next = _project();
    next.phaseZones = std::move(zones);
    _direct(std::move(next), status);
}

void SequenceCommands::movePhaseZoneBoundary(int index, bool start, double angle)
{
    // The edit is made on a copy of the list, and the host's zones change only once setPhaseZones
    // hands it over. The zone's other end stays where it is.
    QList<PhaseZone> zones = _project().phaseZones;
    if (index < 0 || index >= zones.size())
        return;
    // A zone may end past 360 to wrap into the next cycle.
    const double value = limited(angle, 0, 400);
    (start ? zones[index].startAngle : zones[index].endAngle) = value;
    setPhaseZones(std::move(zones), QStringLiteral("调整相位分区"));
}

void SequenceCommands::setStations(QList<Station> stations, const QString& status)
{
    if (stations.isEmpty()) {
        _host.setStatusText(QStringLiteral("至少保留一个工位，无法删除"));
        _host.notify();
        return;
    }
    Project next = _project();
    // Taken before the list is moved into the project below, which also needs at least one station
    // to be there.
    const QString fallback = stations.first().id;
    for (Action& a : next.actions) {
        const bool listed = std::any_of(
            stations.begin(), stations.end(), [&](const Station& s) { return s.id == a.stationId; });
        // An action whose station id is not in the new list moves to the first station: dropping
        // ST2 from ST1 and ST2 puts its actions on ST1.
        if (!listed)
            a.stationId = fallback;
    }
    next.stations = std::move(stations);
    _host._mutate(std::move(next), status);
}

void SequenceCommands::setProjectName(const QString& name)
{
    Project next = _project();
    next.name = name;
    _direct(std::move(next), QStringLiteral("项目名称已更新"));
}

void SequenceCommands::setCycleDuration(double ms)
{
    // Every angle-to-time conversion divides by the cycle and the lags scale by old / new: a
    // cycle outside this range, or one whose scaling would leave a lag not finite, is refused.
    const auto refuse = [this] {
        _host.setStatusText(QStringLiteral("循环时长须在 %1 至 %2 ms 之间，未修改")
                                .arg(formatFixed(minCycleMs, 0), formatFixed(maxCycleMs, 0)));
        _host.notify();
    };
    // The negated range check also refuses NaN, which fails both comparisons.
    if (!(ms >= minCycleMs && ms <= maxCycleMs))
        return refuse();
    Project next = _project();
    const double old = next.cycle.durationMs;
    // Lags are stored as angles, and scaling them keeps their time: 30 degrees of a 1000 ms cycle
    // and 15 degrees of a 2000 ms cycle are both about 83 ms. Starts and durations keep their
    // angles, so their times change with the cycle. An old cycle that is not positive and finite
    // leaves the lags alone.
    const double factor = old > 0 && std::isfinite(old) ? old / ms : 1;
    // The scaling works on the copy, so a refusal halfway through discards it and leaves the
    // host's project untouched.
    if (factor != 1)
        for (Action& a : next.actions)
            for (Dependency& d : a.deps)
                if (!std::isfinite(d.offsetAngle *= factor))
                    return refuse();
    next.cycle.durationMs = ms;
    _host._mutate(std::move(next), QStringLiteral("循环时长 ") + formatFixed(ms, 0) + QStringLiteral(" ms"));
}

void SequenceCommands::setUnits(const UnitSettings& units, std::optional<QString> status)
{
    // One step that is not finite refuses the whole set of units, including the fields that are
    // fine.
    if (!std::isfinite(units.snapAngle) || !std::isfinite(units.snapTime)) {
        _host.setStatusText(QStringLiteral("吸附步长无效，未修改"));
        _host.notify();
        return;
    }
    Project next = _project();
    next.units = units;
    _direct(std::move(next), status.value_or(QStringLiteral("单位设置已更新")));
}

void SequenceCommands::setKeepEmptyLanes(bool keep)
{
    if (keep == _project().keepEmptyLanes)
        return;
    Project next = _project();
    next.keepEmptyLanes = keep;
    // The flag is set before _syncLaneFloor receives the copy, so that call sees the new setting.
    _direct(AppController::_syncLaneFloor(std::move(next)),
        keep ? QStringLiteral("已开启：保留空泳道") : QStringLiteral("已关闭：空泳道自动移除"));
}

} // namespace kvq
