#pragma once

#include "model/block_list.h"
#include "model/module_docs.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

namespace kvq {

// Colours are 32-bit ARGB values.
using Argb = quint32;

enum class ViewMode { bar, circular, flow };
enum class TimeUnit { ms, s, min };
enum class PhaseUnit { deg, percent };
enum class DepType { fs, ss, ff, sf };
enum class CycleDirection { cw, ccw };
enum class CycleOrigin { twelve, three };
enum class CycleInputPolicy { keepAngle, keepTime };

// Records are plain values: a change is a copy with some fields set. Their default values are
// the ones a file takes for a missing key.

// A dependency is stored inside its successor's deps; its key is fromId "->" toId.
struct Dependency {
    QString fromId;
    QString toId;
    DepType type = DepType::fs;
    double offsetAngle = 0; // lag in degrees
    double routeOffset = 0; // sideways offset of the drawn route in pixels

    QString key() const { return fromId + QStringLiteral("->") + toId; }
    bool operator==(const Dependency&) const = default;
};

struct Action {
    QString id = QStringLiteral("A?");
    QString name = QStringLiteral("动作");
    QString stationId = QStringLiteral("ST1");
    QString driver;
    double startAngle = 0;
    double durationAngle = 0;
    int layer = 0; // lane, from 0
    Argb color = 0xff4cc9f0;
    int row = -1; // slot within the lane; -1 for none
    QList<Dependency> deps; // the dependencies that lead into this action

    // The action crosses the end of the cycle; one ending exactly at 360 does not.
    bool wrap() const { return startAngle + durationAngle > 360.0001; }
    bool operator==(const Action&) const = default;
};

// Actions as a project holds them: an edit of one action copies a block of actions, not all,
// so that successive projects (the undo list holds one per edit) share the unchanged ones.
using ActionList = BlockList<Action>;

struct Station {
    QString id = QStringLiteral("ST1");
    QString name = QStringLiteral("工位");
    int order = 0;
    Argb color = 0xff4cc9f0;
    bool operator==(const Station&) const = default;
};

struct PhaseZone {
    QString name = QStringLiteral("相位分区");
    double startAngle = 0;
    double endAngle = 0;
    bool operator==(const PhaseZone&) const = default;
};

// startAngle, direction and origin are carried through files unchanged; nothing interprets them.
struct Cycle {
    double durationMs = 2400;
    double startAngle = 0;
    CycleDirection direction = CycleDirection::cw;
    CycleOrigin origin = CycleOrigin::twelve;
    double snapDeg = 1;
    bool operator==(const Cycle&) const = default;
};

struct UnitSettings {
    TimeUnit timeUnit = TimeUnit::s;
    PhaseUnit phaseUnit = PhaseUnit::deg;
    int precision = -1; // -1: the time unit's own number of decimals
    double snapAngle = 1;
    double snapTime = 0.1;
    CycleInputPolicy cycleInputPolicy = CycleInputPolicy::keepAngle; // carried, never edited
    bool showGrid = true;
    bool snapGrid = true;
    bool autoSplitWrap = true;
    QString preset = QStringLiteral("assembly"); // carried, never edited
    bool operator==(const UnitSettings&) const = default;
};

struct ViewState {
    ViewMode mode = ViewMode::bar;
    double zoom = 1;
    double panX = 0;
    double panY = 0;
    bool showDeps = true;
    bool showRuler = true;
    bool showPhaseBands = true;
    bool showRingBg = true;
    bool showLayerLabels = true;
    QList<QString> selectedIds; // the primary selection first

    std::optional<QString> selectedId() const
    {
        if (selectedIds.isEmpty())
            return std::nullopt;
        return selectedIds.first();
    }
    bool isSelected(const QString& id) const { return selectedIds.contains(id); }
    bool operator==(const ViewState&) const = default;
};

// Slot counts of lanes, in the order the entries were made (the order they are written in).
class LaneSlots {
public:
    using Entry = std::pair<int, int>;

    // In the given order; a later entry for a lane replaces the earlier one in its place.
    static LaneSlots fromEntries(const QList<Entry>& entries);

    std::optional<int> value(int lane) const;
    // A copy with the lane's entry set; an existing entry keeps its place.
    LaneSlots with(int lane, int count) const;
    LaneSlots without(int lane) const;
    const QList<Entry>& entries() const { return _entries; }
    bool isEmpty() const { return _entries.isEmpty(); }
    bool operator==(const LaneSlots&) const = default;

private:
    QList<Entry> _entries;
};

// The sequence document and the container of every module's document.
struct Project {
    QString name = QStringLiteral("未命名");
    QString schema = QStringLiteral("zvk/1.3");
    Cycle cycle;
    QList<Station> stations;
    ActionList actions;
    UnitSettings units;
    ViewState viewState;
    QList<PhaseZone> phaseZones = defaultPhaseZones();
    bool keepEmptyLanes = true;
    int minLaneCount = 0;
    LaneSlots laneSlots;
    bool autoSaveEnabled = true;
    int autoSaveMinutes = 10; // 1 to 240 wherever it is used or set
    std::shared_ptr<const ArchDoc> arch = ArchDoc::empty();
    std::shared_ptr<const LinkageDoc> linkage = LinkageDoc::empty();
    std::shared_ptr<const StructureDoc> structure = StructureDoc::empty();
    std::shared_ptr<const ElecDoc> elec = ElecDoc::empty();

    // The project the controller starts with.
    static Project demo();
    // The content of a new sequence project; keeps the units and the view mode of `replaced`.
    static Project newSequence(const Project& replaced);
    // "分区 1" to "分区 4", 90 degrees each.
    static QList<PhaseZone> defaultPhaseZones();

    // The lanes the sequence views draw, in drawing order.
    QList<int> renderLanes() const;
    int renderLaneCount() const { return static_cast<int>(renderLanes().size()); }
    int laneCount() const; // distinct lanes used by actions
    int slotsOf(int lane) const; // 1 to 5
    bool hasMultiSlotLanes() const;
    int maxLayer() const;
    // The first action (station) of that id in list order, or nullptr; a null id finds nothing.
    const Action* actionById(const QString& id) const;
    const Station* stationById(const QString& id) const;

    // Field by field; module documents by content.
    bool operator==(const Project& other) const;
    // The fields the sequence project file holds, without the four module documents.
    bool sameSequenceDocument(const Project& other) const;
};

// Project::actionById by hash, for code that looks many ids up in one list. The list must
// outlive the index and stay unchanged.
class ActionIndex {
public:
    explicit ActionIndex(const ActionList& actions);
    ActionIndex(ActionList&&) = delete;
    const Action* find(const QString& id) const;

private:
    QHash<QString, const Action*> _first;
};

} // namespace kvq
