/*
 * Provides the lane slot table, the two built-in projects and the lookups and comparisons on a
 * project. LaneSlots is changed by copying: with and without return a new table and leave the old
 * one alone. The lane queries work from the layers of the actions, and slotsOf adds the stored
 * slot counts to that picture. Lookups by id return pointers into the project's own lists, so a
 * result must not be kept across a change to the list. Equality compares the sequence fields first
 * and the four module documents after them.
 */
#include "model/project.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace kvq {

LaneSlots LaneSlots::fromEntries(const QList<Entry>& entries)
{
    LaneSlots out;
    // Maps a lane to its index in _entries, so that a repeated lane overwrites its count in place.
    // Entries (2,1), (0,3), (2,4) give (2,4), (0,3).
    QHash<int, qsizetype> at;
    for (const auto& [lane, count] : entries) {
        const auto it = at.constFind(lane);
        if (it != at.constEnd()) {
            out._entries[*it].second = count;
        } else {
            at.insert(lane, out._entries.size());
            out._entries.append({ lane, count });
        }
    }
    return out;
}

std::optional<int> LaneSlots::value(int lane) const
{
    for (const auto& [l, count] : _entries)
        if (l == lane)
            return count;
    return std::nullopt;
}

LaneSlots LaneSlots::with(int lane, int count) const
{
    LaneSlots out = *this;
    // Iterating by reference detaches the copied list from the original, so writing the count does
    // not reach this object.
    for (auto& entry : out._entries) {
        if (entry.first == lane) {
            entry.second = count;
            return out;
        }
    }
    out._entries.append({ lane, count });
    return out;
}

LaneSlots LaneSlots::without(int lane) const
{
    LaneSlots out = *this;
    out._entries.removeIf([lane](const Entry& e) { return e.first == lane; });
    return out;
}

QList<PhaseZone> Project::defaultPhaseZones()
{
    return {
        { QStringLiteral("分区 1"), 0, 90 },
        { QStringLiteral("分区 2"), 90, 180 },
        { QStringLiteral("分区 3"), 180, 270 },
        { QStringLiteral("分区 4"), 270, 360 },
    };
}

namespace {

Action action(const char* id, const QString& name, const char* station, const QString& driver, double start,
              double duration, int layer, Argb color, int row, QList<Dependency> deps = {})
{
    Action a;
    a.id = QString::fromLatin1(id);
    a.name = name;
    a.stationId = QString::fromLatin1(station);
    a.driver = driver;
    a.startAngle = start;
    a.durationAngle = duration;
    a.layer = layer;
    a.color = color;
    a.row = row;
    a.deps = std::move(deps);
    return a;
}

Dependency dep(const char* from, const char* to, DepType type, double lag)
{
    // The trailing 0 is routeOffset: a built-in dependency starts with no sideways shift of its
    // route.
    return { QString::fromLatin1(from), QString::fromLatin1(to), type, lag, 0 };
}

Cycle demoCycle()
{
    return { 2400, 0, CycleDirection::cw, CycleOrigin::twelve, 1 };
}

} // namespace

Project Project::demo()
{
    Project p;
    p.name = QStringLiteral("装配线节拍");
    p.schema = QStringLiteral("zvk/1.3");
    p.cycle = demoCycle();
    p.stations = {
        { QStringLiteral("ST1"), QStringLiteral("上料工位"), 0, 0xff4cc9f0 },
        { QStringLiteral("ST2"), QStringLiteral("加工工位"), 1, 0xffffd166 },
        { QStringLiteral("ST3"), QStringLiteral("检测工位"), 2, 0xff34d399 },
    };
    // The start angles are given outright, not computed from the dependencies. A4 for instance
    // starts at 100, which is the start of A3 at 90 plus the ss lag of 10.
    p.actions = {
        action("A1", QStringLiteral("上料"), "ST1", QStringLiteral("气缸 Y1"), 0, 45, 0, 0xff4cc9f0, -1),
        action("A2", QStringLiteral("定位夹紧"), "ST1", QStringLiteral("气缸 Y2"), 50, 55, 0, 0xff7bd88f, -1,
               { dep("A1", "A2", DepType::fs, 0) }),
        action("A3", QStringLiteral("伺服下压"), "ST2", QStringLiteral("伺服 M1"), 90, 70, 1, 0xffffd166, -1,
               { dep("A2", "A3", DepType::fs, 0) }),
        action("A4", QStringLiteral("超声焊接"), "ST2", QStringLiteral("超声 U1"), 100, 50, 2, 0xfff472b6, -1,
               { dep("A3", "A4", DepType::ss, 10) }),
        action("A5", QStringLiteral("视觉检测"), "ST3", QStringLiteral("相机 C1"), 200, 70, 1, 0xff7c5cff, -1,
               { dep("A4", "A5", DepType::fs, 0) }),
    };
    p.phaseZones = {
        { QStringLiteral("上料相位"), 0, 70 },
        { QStringLiteral("加工相位"), 70, 200 },
        { QStringLiteral("检测相位"), 200, 360 },
    };
    p.units = UnitSettings {};
    p.viewState = ViewState {};
    return p;
}

// Only the units and the view mode come from the replaced project. The module documents are not
// assigned here, so they stay the empty ones of the member defaults.
Project Project::newSequence(const Project& replaced)
{
    Project p;
    p.name = QStringLiteral("未命名设计");
    p.schema = QStringLiteral("zvk/1.3");
    p.cycle = demoCycle();
    p.stations = {
        { QStringLiteral("ST1"), QStringLiteral("工位 1"), 0, 0xff4cc9f0 },
        { QStringLiteral("ST2"), QStringLiteral("工位 2"), 1, 0xffffd166 },
    };
    p.actions = {
        action("A1", QStringLiteral("动作 1"), "ST1", QStringLiteral("气缸 Y1"), 0, 70, 0, 0xff4cc9f0, 0),
        action("A2", QStringLiteral("动作 2"), "ST2", QStringLiteral("气缸 Y2"), 80, 60, 1, 0xff7bd88f, 1,
               { dep("A1", "A2", DepType::fs, 0) }),
    };
    p.phaseZones = defaultPhaseZones();
    p.units = replaced.units;
    p.viewState = ViewState {};
    p.viewState.mode = replaced.viewState.mode;
    // Must name an action created above, or the new project would open with a selection that
    // matches nothing.
    p.viewState.selectedIds = { QStringLiteral("A1") };
    return p;
}

// With keepEmptyLanes the result is every lane from 0 up to the highest used one, extended to
// minLaneCount; without it, just the used lanes in ascending order. Layers 0 and 3 with a minimum
// of 2 give 0, 1, 2, 3 in the first case and 0, 3 in the second.
QList<int> Project::renderLanes() const
{
    if (!keepEmptyLanes) {
        QList<int> lanes;
        QSet<int> seen;
        for (const Action& a : actions)
            if (!seen.contains(a.layer)) {
                seen.insert(a.layer);
                lanes.append(a.layer);
            }
        std::sort(lanes.begin(), lanes.end());
        return lanes;
    }
    // Starting at -1 makes a project without actions yield exactly minLaneCount lanes.
    int highest = -1;
    for (const Action& a : actions)
        highest = std::max(highest, a.layer);
    const int n = std::max(highest + 1, minLaneCount);
    QList<int> lanes;
    lanes.reserve(std::max(n, 0));
    for (int i = 0; i < n; ++i)
        lanes.append(i);
    return lanes;
}

int Project::laneCount() const
{
    QSet<int> lanes;
    for (const Action& a : actions)
        lanes.insert(a.layer);
    return static_cast<int>(lanes.size());
}

int Project::slotsOf(int lane) const
{
    // A lane without an entry has one slot. The table itself may hold other counts, so the limit
    // is applied on reading: 0 becomes 1 and 9 becomes 5.
    return std::clamp(laneSlots.value(lane).value_or(1), 1, 5);
}

bool Project::hasMultiSlotLanes() const
{
    return std::any_of(laneSlots.entries().begin(), laneSlots.entries().end(),
                       [](const LaneSlots::Entry& e) { return e.second > 1; });
}

int Project::maxLayer() const
{
    // No actions also gives 0, so the result alone does not tell an empty project from one that
    // uses only lane 0.
    int m = 0;
    for (const Action& a : actions)
        m = std::max(m, a.layer);
    return m;
}

const Action* Project::actionById(const QString& id) const
{
    // A null QString compares equal to an empty one, so without this test it would match an action
    // whose id is empty.
    if (id.isNull())
        return nullptr;
    for (const Action& a : actions)
        if (a.id == id)
            return &a;
    return nullptr;
}

ActionIndex::ActionIndex(const ActionList& actions)
{
    _first.reserve(actions.size());
    // Backwards, so that the first action of an id is inserted last and stays.
    for (auto it = actions.crbegin(); it != actions.crend(); ++it)
        _first.insert(it->id, &*it);
}

const Action* ActionIndex::find(const QString& id) const
{
    // The same null rule as in actionById; the hash too would treat a null and an empty id as one
    // key.
    return id.isNull() ? nullptr : _first.value(id, nullptr);
}

const Station* Project::stationById(const QString& id) const
{
    for (const Station& s : stations)
        if (s.id == id)
            return &s;
    return nullptr;
}

bool Project::operator==(const Project& o) const
{
    // The pointers are dereferenced to compare content, so none of the four may be null.
    return sameSequenceDocument(o) && *arch == *o.arch && *linkage == *o.linkage && *structure == *o.structure
        && *elec == *o.elec;
}

bool Project::sameSequenceDocument(const Project& o) const
{
    // The fields are listed by hand: a new field of Project must be added here, or two projects
    // that differ only in it count as equal. The view state takes part, so a changed selection or
    // pan makes them differ.
    return name == o.name && schema == o.schema && cycle == o.cycle && stations == o.stations
        && actions == o.actions && units == o.units && viewState == o.viewState && phaseZones == o.phaseZones
        && keepEmptyLanes == o.keepEmptyLanes && minLaneCount == o.minLaneCount && laneSlots == o.laneSlots
        && autoSaveEnabled == o.autoSaveEnabled && autoSaveMinutes == o.autoSaveMinutes;
}

} // namespace kvq
