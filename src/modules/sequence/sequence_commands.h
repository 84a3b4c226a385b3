#pragma once

#include "model/project.h"

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <array>
#include <functional>
#include <optional>

namespace kvq {

// The colours of new actions, taken in turn, and of new stations; the editors offer them.
inline constexpr std::array<Argb, 8> kSequencePalette
    = { 0xff4cc9f0, 0xff7bd88f, 0xffffd166, 0xffff8a5c, 0xfff472b6, 0xffa78bfa, 0xff38bdf8, 0xff34d399 };

class CommandHost;

// The display flags of setViewFlag; a flag left empty keeps its value.
struct ViewFlags {
    std::optional<bool> showDeps;
    std::optional<bool> showLayerLabels;
    std::optional<bool> showPhaseBands;
    std::optional<bool> showRingBg;
    std::optional<bool> showRuler;
};

// The sequence module's commands, reached as controller.sequence(). Edits of the document go
// through the mutation step (one undo entry each); phase zones, the name, the units and the lane
// setting replace the project directly (dirty, no undo entry); view and selection changes neither
// dirty the document nor make undo entries. Every command that changes something notifies once.
class SequenceCommands {
public:
    // Moves and lane changes stay on these lanes, the ones a project file can hold.
    static constexpr int maxLane = 63;
    static constexpr double minZoom = 0.25;
    static constexpr double maxZoom = 4;

    explicit SequenceCommands(CommandHost& host)
        : _host(host)
    {
    }

    // ---- Actions
    // A new action of 45 degrees on a lane of its own, selected.
    void addAction(double angle);
    void duplicateSelected();
    // Refused while the project holds one action or none.
    void deleteAction(const QString& id);
    // Replaces every action of that id by change(action); stores the result even when no action
    // has the id.
    void updateAction(const QString& id, const std::function<Action(Action)>& change,
        std::optional<QString> status = std::nullopt);
    // Places the action's start within the cycle (0 to 360 minus its duration), rounded to the
    // cycle's snap step when `snap`; does nothing for an unknown id. The status text stays.
    void setActionStart(const QString& id, double angle, bool snap = true);
    void setActionDuration(const QString& id, double angle);
    void changeLayer(const QString& id, int step);
    void moveActionTo(const QString& id, int lane, int slot);
    // Gives every selected action the start of the first selected one.
    void alignPhase();
    // Whether the action fits on that lane and slot (its own slot when none is given) without
    // overlapping another action there.
    bool canPlaceInLane(const QString& id, int lane, std::optional<int> slot = std::nullopt) const;
    void setLaneSlots(int lane, int count);

    // ---- Dependencies (stored in the successor's deps)
    void addDependency(const QString& from, const QString& to, DepType type, double lag);
    void updateDependency(
        const QString& previousFrom, const QString& to, const QString& from, DepType type, double lag);
    void removeDependency(const QString& from, const QString& to);
    void setDependencyOffset(const QString& from, const QString& to, const QString& status, double offset);
    void resetDependencyOffset(const QString& from, const QString& to);

    // ---- Zones, stations and document settings
    void setPhaseZones(QList<PhaseZone> zones, const QString& status);
    void movePhaseZoneBoundary(int index, bool start, double angle);
    // Refused for an empty list; actions of stations no longer listed go to the first station.
    void setStations(QList<Station> stations, const QString& status);
    void setProjectName(const QString& name);
    // The cycle durations a user may set, in milliseconds.
    static constexpr double minCycleMs = 1;
    static constexpr double maxCycleMs = 1e9;
    // Lags keep their length in time: their angles scale with old / new duration. A duration out of
    // range, or one that would scale a lag past what a number holds, is refused.
    void setCycleDuration(double ms);
    // Refused when a snap step is not a finite number.
    void setUnits(const UnitSettings& units, std::optional<QString> status = std::nullopt);
    void setKeepEmptyLanes(bool keep);

    // ---- Selection
    std::optional<QString> selectedId() const;
    // The action of selectedId(), if any.
    std::optional<Action> selected() const;
    bool isSelected(const QString& id) const;
    void select(std::optional<QString> id, bool toggle = false);

    // ---- View
    void setViewMode(ViewMode mode);
    void setViewFlag(const ViewFlags& flags);
    // Zoom and pan that show the whole diagram on the recorded canvas; a reset before the
    // canvas has a size.
    void fitView(bool silent = false);
    void resetView();
    // Zooms by the factor keeping the logical point under `point` where it is.
    void zoomAt(QPointF point, double factor);
    void zoomBy(double factor);
    void panBy(QPointF offset);
    void setViewTransform(double panX, double panY, double zoom);

    // The canvas records its size at every layout, without a notification.
    QSizeF canvasSize() const { return _canvasSize; }
    void setCanvasSize(QSizeF size) { _canvasSize = size; }
    // The canvas calls this after each frame it draws: once after a view-mode change it fits the
    // view again, now that the canvas has laid out for the new mode.
    void afterFrame();

private:
    const Project& _project() const;
    // Stores a change without an undo entry: dirty, the status text, one notification.
    void _direct(Project next, const QString& status);
    // Stores a view-state change: no undo entry, not dirty.
    void _view(const ViewState& view);
    // Zoom and pan of `view` that show the diagram in its mode on the recorded canvas; false
    // while the canvas has no size.
    bool _fit(ViewState& view) const;
    // Zoom 1 and no pan, with the status "复位视图".
    void _reset(ViewState& view);

    CommandHost& _host;
    QSizeF _canvasSize;
    std::optional<ViewMode> _refitMode;
};

// The start clamped to 0 .. 360 - duration; with a duration above 360 the bounds cross and the
// lower bound wins.
double clampActionStart(double start, double duration);

} // namespace kvq
