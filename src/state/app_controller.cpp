/*
 * Holds the application state around one immutable project snapshot that is swapped whole, never
 * edited in place. An edit enters through _mutate, which records the old snapshot for undo,
 * installs the new one, marks the documents that differ as unsaved, refreshes the critical path
 * and then notifies listeners. Undo and redo move snapshots between two lists, and carry the
 * current structure and electrical documents across. Paths and unsaved marks are kept per module,
 * and an unknown or absent module id falls back to the sequence document where the active one is
 * wanted. After start(), a ticker drives autosaving: a recovery snapshot on each tick, and the
 * active document's own file once its interval has passed.
 */
#include "state/app_controller.h"

#include "modules/architecture/architecture_commands.h"
#include "modules/elec/elec_commands.h"
#include "modules/linkage/linkage_commands.h"
#include "modules/sequence/sequence_commands.h"
#include "modules/structure/structure_commands.h"
#include "persistence/file_io.h"
#include "persistence/storage.h"
#include "state/critical_path.h"
#include "text/number_format.h"

#include <algorithm>
#include <cmath>

namespace kvq {

// The command families receive *this while the controller is still being built. They are declared
// after _project in the class, so the project exists by then, and they are destroyed before it.
// Keep that declaration order when adding members.
AppController::AppController(Storage& storage, std::unique_ptr<Ticker> ticker, std::unique_ptr<Clock> clock)
    : _storage(storage)
    , _ticker(std::move(ticker))
    , _clock(std::move(clock))
    , _project(std::make_shared<const Project>(_syncLaneFloor(Project::demo())))
    , _sequence(std::make_unique<SequenceCommands>(*this))
    , _linkage(std::make_unique<LinkageCommands>(*this))
    , _architecture(std::make_unique<ArchitectureCommands>(*this))
    , _elec(std::make_unique<ElecCommands>(*this))
    , _structure(std::make_unique<StructureCommands>(*this))
{
}

AppController::~AppController()
{
    dispose();
}

AppController::ListenerId AppController::addListener(std::function<void()> listener)
{
    const ListenerId id = _nextListener++;
    _listeners.append({ id, std::move(listener) });
    return id;
}

void AppController::removeListener(ListenerId id)
{
    _listeners.removeIf([id](const auto& entry) { return entry.first == id; });
}

// Iterates over a copy, so additions and removals made by a listener take effect from the next
// notification. A listener removed by an earlier one in the same round is still called once more.
void AppController::notify()
{
    // A listener may remove itself while being called.
    const auto listeners = _listeners;
    for (const auto& [id, listener] : listeners)
        listener();
}

// A template so that const and non-const callers share one lookup: with a const Self the result
// points to a const optional, otherwise to a writable one. A null result also serves elsewhere as
// the test for an id that names no document.
template <class Self>
auto AppController::_pathSlot(Self& self, const QString& moduleId) -> decltype(&self._sequencePath)
{
    if (moduleId == ModuleIds::sequence)
        return &self._sequencePath;
    if (moduleId == ModuleIds::architecture)
        return &self._archPath;
    if (moduleId == ModuleIds::linkage)
        return &self._linkagePath;
    if (moduleId == ModuleIds::structure)
        return &self._structurePath;
    if (moduleId == ModuleIds::elec)
        return &self._elecPath;
    return nullptr;
}

std::optional<QString> AppController::currentFilePath() const
{
    // On the home page, or for an id without a slot, this yields the sequence path, the same
    // fallback _activeDocument uses. The two must agree, because _autoSaveDocument writes the
    // document chosen by one to the path chosen by the other.
    const auto* slot = _moduleId ? _pathSlot(*this, *_moduleId) : nullptr;
    return slot ? *slot : _sequencePath;
}

std::optional<QString> AppController::filePath(const QString& moduleId) const
{
    // Unlike currentFilePath, an unknown id gives no path here instead of the sequence's.
    const auto* slot = _pathSlot(*this, moduleId);
    return slot ? *slot : std::nullopt;
}

void AppController::setFilePath(const QString& moduleId, std::optional<QString> path)
{
    if (auto* slot = _pathSlot(*this, moduleId))
        *slot = std::move(path);
}

bool AppController::_onlyUnsaved(const QString& moduleId) const
{
    // The document's own mark is tolerated because saving is about to remove it. With marks
    // {sequence} the answer for sequence is true; with {sequence, elec} it is false.
    return _dirtyDocs.isEmpty() || (_dirtyDocs.size() == 1 && _dirtyDocs.contains(moduleId));
}

QString AppController::_activeDocument() const
{
    return _moduleId && _pathSlot(*this, *_moduleId) ? *_moduleId : ModuleIds::sequence;
}

bool AppController::replacingLosesChanges(const QString& moduleId) const
{
    return moduleId == ModuleIds::sequence ? anyDirty() : dirty(moduleId);
}

void AppController::setDirty(const QString& moduleId, bool dirty)
{
    // Ids without a path slot are ignored, which keeps _dirtyDocs limited to the five known
    // documents. A stray id would otherwise keep anyDirty() true.
    if (!_pathSlot(*this, moduleId))
        return;
    if (dirty)
        _dirtyDocs.insert(moduleId);
    else
        _dirtyDocs.remove(moduleId);
}

void AppController::setDirty(bool dirty)
{
    for (const QString& id : { ModuleIds::sequence, ModuleIds::architecture, ModuleIds::linkage,
             ModuleIds::structure, ModuleIds::elec })
        setDirty(id, dirty);
}

QSet<QString> AppController::_changedDocuments(const Project& before) const
{
    // Must run after the new project is installed, since it compares the current project with the
    // one passed in.
    const Project& now = *_project;
    QSet<QString> changed;
    if (!now.sameSequenceDocument(before))
        changed.insert(ModuleIds::sequence);
    if (now.arch != before.arch)
        changed.insert(ModuleIds::architecture);
    if (now.linkage != before.linkage)
        changed.insert(ModuleIds::linkage);
    if (now.structure != before.structure)
        changed.insert(ModuleIds::structure);
    if (now.elec != before.elec)
        changed.insert(ModuleIds::elec);
    return changed;
}

void AppController::_markChanged(const Project& before)
{
    const QSet<QString> changed = _changedDocuments(before);
    // An edit may touch project data that belongs to none of the five comparisons. It still has to
    // count as unsaved, so the active document takes the mark.
    if (changed.isEmpty())
        _dirtyDocs.insert(_activeDocument());
    else
        _dirtyDocs.unite(changed);
}

// ---- Mutation and history

void AppController::_install(Project project)
{
    _project = std::make_shared<const Project>(std::move(project));
}

void AppController::pushUndo()
{
    // Stores only a shared pointer to the immutable project, so an entry costs no deep copy. This
    // has to run before the new project is installed, or the entry would hold the new state.
    _undoStack.append(_project);
    // The 201st entry pushes out the oldest one, keeping at most 200.
    if (_undoStack.size() > undoLimit)
        _undoStack.removeFirst();
    // A new edit starts another branch, so the undone states can no longer be reapplied.
    _redoStack.clear();
}

void AppController::_mutate(Project next, std::optional<QString> status)
{
    pushUndo();
    // Keeps the old project alive for the comparison below, after _install has replaced the
    // member.
    const ProjectPtr before = _project;
    _install(_syncLaneFloor(std::move(next)));
    _markChanged(*before);
    if (status)
        _status = *status;
    _recomputeCritical();
    notify();
}

void AppController::replaceProject(Project next)
{
    // Only swaps the snapshot: undo entry, unsaved marks, lane floor, critical path and
    // notification are all left to the caller.
    _install(std::move(next));
}

void AppController::clearHistory()
{
    _undoStack.clear();
    _redoStack.clear();
}

Project AppController::_syncLaneFloor(Project project)
{
    // The floor is the highest used layer plus one, or the stored count if that is larger and
    // empty lanes are kept. With layers 0 and 2 and a stored count of 5, the result is 5 when
    // keeping empty lanes and 3 otherwise. Without actions and without keeping, it is 0.
    int n = 0;
    for (const Action& a : std::as_const(project.actions))
        n = std::max(n, a.layer + 1);
    if (project.keepEmptyLanes)
        n = std::max(n, project.minLaneCount);
    project.minLaneCount = n;
    return project;
}

bool AppController::_sameIds(const QList<QString>& a, const QList<QString>& b)
{
    // Equal lists share their data or compare equal element by element.
    return a == b;
}

void AppController::_swapFromHistory(QList<ProjectPtr>& from, QList<ProjectPtr>& to, const QString& status)
{
    if (from.isEmpty())
        return;
    // The structure module keeps its own history and electrical edits have none: their current
    // documents stay when whole projects swap.
    Project restored = *from.takeLast();
    restored.structure = _project->structure;
    restored.elec = _project->elec;
    const ProjectPtr before = _project;
    // The current project goes to the opposite list directly rather than through pushUndo, which
    // would clear the redo list and break a following redo.
    to.append(_project);
    _install(std::move(restored));
    // Marks what the swap changed, even when the swap returns to a state that was saved earlier.
    _markChanged(*before);
    _status = status;
    _recomputeCritical();
    notify();
}

void AppController::undo()
{
    // Once the structure history is empty, undo in that module falls through to the whole-project
    // list, which leaves the structure document as it is.
    if (_moduleId == ModuleIds::structure && !_structure->structureUndo().isEmpty()) {
        _structure->undoStructureEdit();
        return;
    }
    _swapFromHistory(_undoStack, _redoStack, QStringLiteral("撤销"));
}

void AppController::redo()
{
    if (_moduleId == ModuleIds::structure && !_structure->structureRedo().isEmpty()) {
        _structure->redoStructureEdit();
        return;
    }
    _swapFromHistory(_redoStack, _undoStack, QStringLiteral("重做"));
}

void AppController::setStatus(const QString& text)
{
    _status = text;
    notify();
}

// ---- Modules, theme and paths

void AppController::goHome()
{
    // Evaluated before the resets below, which would make every term false.
    const bool changed = _moduleId || anyDirty() || _sequencePath || _archPath || _linkagePath
        || _structurePath || _elecPath;
    _moduleId.reset();
    _dirtyDocs.clear();
    _sequencePath.reset();
    _archPath.reset();
    _linkagePath.reset();
    _structurePath.reset();
    _elecPath.reset();
    _status = QStringLiteral("首页");
    if (changed)
        notify();
}

void AppController::setModuleId(const QString& id, const QString& status)
{
    if (!_switchModule(id))
        return;
    _status = status;
    notify();
}

bool AppController::_switchModule(const QString& id)
{
    // On the home page _moduleId is empty and equals no id, so entering a module from there always
    // counts as a switch.
    if (_moduleId == id)
        return false;
    _moduleId = id;
    // Sets the flag directly because setLinkageRunning would notify by itself, before the caller
    // has set its status text.
    if (id != ModuleIds::linkage)
        _linkageRunning = false;
    return true;
}

void AppController::toggleTheme()
{
    _brightness = _brightness == Brightness::dark ? Brightness::light : Brightness::dark;
    notify();
}

void AppController::setTheme(Brightness brightness)
{
    if (brightness == _brightness)
        return;
    _brightness = brightness;
    notify();
}

QString AppController::_baseName(const QString& path)
{
    return baseName(path);
}

// ---- The sequence project

std::pair<bool, double> AppController::archGrid() const
{
    return { _project->arch->gridSnap, _project->arch->gridSize };
}

QSizeF AppController::archViewport() const
{
    return _architecture->archViewportSize();
}

void AppController::setArchGrid(std::optional<bool> snap, std::optional<double> size)
{
    _architecture->setArchGrid(snap, size);
}

void AppController::setKeepEmptyLanes(bool keep)
{
    _sequence->setKeepEmptyLanes(keep);
}

void AppController::newProject()
{
    // History goes first, so undo cannot bring back the project being replaced.
    clearHistory();
    _install(_syncLaneFloor(Project::newSequence(*_project)));
    _sequencePath.reset();
    // Every other module's document is now an empty one: nothing of them is left to lose.
    _dirtyDocs = { ModuleIds::sequence };
    _status = QStringLiteral("新建项目");
    _architecture->_requestArchFit();
    _architecture->_archFitPageDirect();
    _recomputeCritical();
    notify();
}

void AppController::loadProject(Project project, std::optional<QString> path, bool dirty)
{
    clearHistory();
    // Held so that the documents the load brought can be told from those it kept.
    const ProjectPtr before = _project;
    _install(_syncLaneFloor(std::move(project)));
    _sequencePath = std::move(path);
    if (dirty) {
        // The documents it brought are unsaved; those it kept keep their marks.
        _dirtyDocs.unite(_changedDocuments(*before));
        _dirtyDocs.insert(ModuleIds::sequence);
    } else {
        _dirtyDocs.clear();
    }
    _status
        = _sequencePath ? QStringLiteral("已打开 ") + _baseName(*_sequencePath) : QStringLiteral("已载入");
    _architecture->_requestArchFit();
    // The fit is requested in either case, but the direct fit is made only while the architecture
    // module is active.
    if (_moduleId == ModuleIds::architecture)
        _architecture->_archFitPageDirect();
    _recomputeCritical();
    notify();
}

void AppController::saveAs(const QString& path)
{
    _storage.saveProject(path, *_project, _onlyUnsaved(ModuleIds::sequence));
    _sequencePath = path;
    _dirtyDocs.remove(ModuleIds::sequence);
    // Shared with the timed save, so a manual save restarts the autosave interval.
    _lastSaveAt = _clock->now();
    _status = QStringLiteral("已保存 ") + _baseName(path);
    notify();
}

void AppController::saveDocumentFile(const QString& moduleId, const QString& path, const QByteArray& bytes)
{
    // The backup and the write come before any state change, so an exception from either leaves
    // the path, the unsaved mark and the status as they were.
    backupExisting(path);
    writeFileAtomically(path, bytes);
    setFilePath(moduleId, path);
    setDirty(moduleId, false);
    _lastSaveAt = _clock->now();
    _status = QStringLiteral("已保存 ") + _baseName(path) + QStringLiteral("（含 .bak 备份）");
    // With nothing else unsaved the record names the saved file; a record left on offer names
    // the sequence project's, as crash recovery reopens it in the sequence module.
    const std::optional<QString> recorded = anyDirty() ? _sequencePath : std::optional(path);
    try {
        _storage.writeAutosave(_savedProject(), !anyDirty(), recorded);
    } catch (const std::exception&) {
        // The document is saved; a snapshot that failed is written again on the next tick.
    }
    notify();
}

void AppController::setAutoSave(std::optional<bool> enabled, std::optional<int> minutes)
{
    const bool on = enabled.value_or(_project->autoSaveEnabled);
    // Clamped before the comparison: a request for 0 minutes becomes 1 and one for 500 becomes
    // 240, and neither counts as a change if that value is already set.
    const int m = std::clamp(minutes.value_or(_project->autoSaveMinutes), 1, 240);
    if (on == _project->autoSaveEnabled && m == _project->autoSaveMinutes)
        return;
    Project next = *_project;
    next.autoSaveEnabled = on;
    next.autoSaveMinutes = m;
    // Installed without pushUndo, so changing the autosave setting adds no undo step and leaves
    // the redo list intact.
    _install(std::move(next));
    _dirtyDocs.insert(ModuleIds::sequence);
    _status = on ? QStringLiteral("自动保存：每 ") + QString::number(m) + QStringLiteral(" 分钟")
                 : QStringLiteral("自动保存：已关闭");
    notify();
}

// ---- Lifecycle

void AppController::start()
{
    // Runs on every call, while the guard below lets the ticker start only once.
    _recomputeCritical();
    if (_started)
        return;
    _started = true;
    // The callback captures this, so the ticker has to be stopped before the controller goes away;
    // dispose(), called by the destructor, does that.
    _ticker->start(autosavePeriodMs, [this] { _autosave(); });
}

Project AppController::_savedProject() const
{
    // Works on a copy, so putting the held linkage document in place does not disturb the project
    // being shown.
    Project saved = *_project;
    if (const LinkageDocPtr& held = _linkage->linkageHeldDocument())
        saved.linkage = held;
    return saved;
}

void AppController::_writeSnapshot(bool clean)
{
    try {
        _storage.writeAutosave(_savedProject(), clean, _sequencePath);
    } catch (const std::exception&) {
        // Snapshots never report failures; the next tick tries again.
    }
}

void AppController::_autosave()
{
    if (_disposed)
        return;
    _writeSnapshot(!anyDirty());
    _autoSaveDocument();
}

void AppController::_autoSaveDocument()
{
    const std::optional<QString> p = currentFilePath();
    const QString id = _activeDocument();
    // Needs the setting on, unsaved changes in the active document and a known path. A document
    // that has never been given a file is covered by the recovery snapshot alone.
    if (!_project->autoSaveEnabled || !dirty(id) || !p)
        return;
    const QDateTime now = _clock->now();
    if (!_lastSaveAt) {
        // The first eligible tick only starts the clock.
        _lastSaveAt = now;
        return;
    }
    const int minutes = std::clamp(_project->autoSaveMinutes, 1, 240);
    // With an interval of 2 minutes, a tick 119 seconds after the last save returns here and one
    // at 120 seconds saves.
    if (_lastSaveAt->secsTo(now) < qint64(minutes) * 60)
        return;
    // Set before the attempt, so a failed save waits a full interval instead of retrying on the
    // next 5-second tick.
    _lastSaveAt = now;
    try {
        const Project saved = _savedProject();
        if (id == ModuleIds::architecture || id == ModuleIds::linkage || id == ModuleIds::structure
            || id == ModuleIds::elec) {
            const QByteArray bytes = id == ModuleIds::architecture ? saved.arch->encode()
                : id == ModuleIds::linkage                         ? saved.linkage->encode()
                : id == ModuleIds::structure                       ? saved.structure->encode()
                                                                   : saved.elec->encode();
            backupExisting(*p);
            writeFileAtomically(*p, bytes);
        } else {
            _storage.saveProject(*p, saved, _onlyUnsaved(id));
        }
        // Reached only when the write did not throw; after a failure the mark stays and a later
        // interval tries again.
        _dirtyDocs.remove(id);
        _status = QStringLiteral("已自动保存 ") + _baseName(*p);
    } catch (const std::exception&) {
        _status = QStringLiteral("自动保存失败（可手动 Ctrl+S 重试）");
    }
    notify();
}

void AppController::markCleanOnExit()
{
    // Unsaved changes stay on offer for the next start; only a run with nothing unsaved ends clean.
    _writeSnapshot(!anyDirty());
}

void AppController::dispose()
{
    if (_disposed)
        return;
    // Set before the ticker stops, so a tick that still arrives returns at once in _autosave. The
    // flag also makes a second call harmless, as happens when the destructor follows an explicit
    // dispose().
    _disposed = true;
    _ticker->stop();
    _listeners.clear();
}

// ---- What the core keeps for the module families

void AppController::setLinkageRunning(bool value)
{
    if (value == _linkageRunning)
        return;
    _linkageRunning = value;
    notify();
}

void AppController::_recomputeCritical()
{
    // A drag step moves a start, which plays no part in the path.
    if (_criticalFor && sameCriticalInputs(*_criticalFor, _project->actions))
        return;
    // Remembers the actions this result belongs to, so later edits with the same critical inputs
    // keep the stored ids and edges without computing them again.
    _criticalFor = _project->actions;
    CriticalPath path = computeCriticalPath(*_project);
    _criticalIds = std::move(path.ids);
    _criticalEdges = std::move(path.edges);
}

} // namespace kvq
