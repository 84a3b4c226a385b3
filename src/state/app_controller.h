#pragma once

#include "model/project.h"
#include "state/command_host.h"
#include "state/timing.h"
#include "theme/tokens.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace kvq {

class ArchitectureCommands;
class ElecCommands;
class LinkageCommands;
class SequenceCommands;
class Storage;
class StructureCommands;

// Module ids as the controller, the recent list and crash recovery name them.
namespace ModuleIds {
inline const QString sequence = QStringLiteral("sequence");
inline const QString architecture = QStringLiteral("architecture");
inline const QString linkage = QStringLiteral("linkage");
inline const QString structure = QStringLiteral("structure");
inline const QString elec = QStringLiteral("elec");
} // namespace ModuleIds

// The single application state: the project, the active module, each module's file path and
// unsaved-changes mark, the status text, the undo and redo lists of whole projects and the autosave timer.
// Every operation that changes state ends with one notification.
class AppController : public CommandHost {
public:
    using ProjectPtr = std::shared_ptr<const Project>;
    using ListenerId = int;

    static constexpr int undoLimit = 200;
    static constexpr int autosavePeriodMs = 5000;

    AppController(Storage& storage, std::unique_ptr<Ticker> ticker, std::unique_ptr<Clock> clock);
    ~AppController() override;
    AppController(const AppController&) = delete;
    AppController& operator=(const AppController&) = delete;

    // Listeners are called once per notification, in the order they were added.
    ListenerId addListener(std::function<void()> listener);
    void removeListener(ListenerId id);

    // ---- State
    const Project& project() const override { return *_project; }
    const ProjectPtr& projectPtr() const { return _project; }
    Brightness brightness() const { return _brightness; }
    std::optional<QString> moduleId() const override { return _moduleId; }
    const std::optional<QString>& sequencePath() const { return _sequencePath; }
    const std::optional<QString>& archPath() const { return _archPath; }
    const std::optional<QString>& linkagePath() const { return _linkagePath; }
    const std::optional<QString>& structurePath() const { return _structurePath; }
    const std::optional<QString>& elecPath() const { return _elecPath; }
    // Each module's document has its own unsaved-changes mark: a save or an open clears that
    // document's alone, so another module's unsaved work is never taken for saved.
    // Whether the active module's document has unsaved changes (the sequence project's on the
    // home page).
    bool dirty() const { return dirty(_activeDocument()); }
    // Whether that module's document has unsaved changes; false for an id that names none.
    bool dirty(const QString& moduleId) const { return _dirtyDocs.contains(moduleId); }
    // Whether any module's document has unsaved changes (what the crash snapshot records).
    bool anyDirty() const { return !_dirtyDocs.isEmpty(); }
    // Whether a new or opened document of that module drops unsaved changes: a sequence project
    // replaces every module's document, any other module's only its own.
    bool replacingLosesChanges(const QString& moduleId) const;
    // Marks or clears every module's document at once.
    void setDirty(bool dirty);
    const QString& status() const { return _status; }
    const QList<ProjectPtr>& undoStack() const { return _undoStack; }
    const QList<ProjectPtr>& redoStack() const { return _redoStack; }
    bool canUndo() const { return !_undoStack.isEmpty(); }
    bool canRedo() const { return !_redoStack.isEmpty(); }
    bool disposed() const override { return _disposed; }
    const std::optional<QDateTime>& lastSaveAt() const { return _lastSaveAt; }
    // The critical path of the sequence project: action ids and "from->to" dependency keys.
    const QSet<QString>& criticalIds() const { return _criticalIds; }
    const QSet<QString>& criticalEdges() const { return _criticalEdges; }
    // The path of the active module's document; the sequence path on the home page.
    std::optional<QString> currentFilePath() const;
    Storage& storage() const { return _storage; }

    // ---- Mutation and history
    void _mutate(Project next, std::optional<QString> status = std::nullopt) override;
    static Project _syncLaneFloor(Project project);
    static bool _sameIds(const QList<QString>& a, const QList<QString>& b);
    // In the structure module the structure family's own history answers first, while it holds
    // an entry.
    void undo();
    void redo();
    void setStatus(const QString& text);

    // ---- Modules, theme and paths
    void goHome();
    void setModuleId(const QString& id, const QString& status);
    // Makes the module active as setModuleId does, without status or notification; false when it
    // already was.
    bool _switchModule(const QString& id);
    void toggleTheme();
    void setTheme(Brightness brightness);
    static QString _baseName(const QString& path);

    // ---- The sequence project (the sequence module's descriptor calls these)
    void newProject();
    void loadProject(Project project, std::optional<QString> path = std::nullopt, bool dirty = false);
    // Throws FileError or JsonError; nothing changes then.
    void saveAs(const QString& path);
    void setAutoSave(std::optional<bool> enabled, std::optional<int> minutes);
    // The lane option that the software settings show beside the other modules' options.
    void setKeepEmptyLanes(bool keep);

    // ---- Lifecycle
    void start();
    void _autosave();
    void _autoSaveDocument();
    // The exit handler's last snapshot: recorded clean only when nothing is unsaved.
    void markCleanOnExit();
    void dispose();

    // ---- What the core keeps for the module command families
    // The mechanism simulation runs while this is set; leaving the mechanism module clears it.
    bool linkageRunning() const override { return _linkageRunning; }
    void setLinkageRunning(bool value);
    void setLinkageRunningFlag(bool running) override { _linkageRunning = running; }
    // The drawing colour of new mechanism and architecture elements; set without notifying.
    Argb drawColor() const override { return _drawColor; }
    void setDrawColor(Argb color) { _drawColor = color; }
    // The architecture canvas's recorded size (zero until it lays out), for other modules' insertions.
    QSizeF archViewport() const;
    // The architecture document's grid for the software settings: snap on or off and the size;
    // setArchGrid is the architecture command of that name.
    std::pair<bool, double> archGrid() const;
    void setArchGrid(std::optional<bool> snap, std::optional<double> size);
    // Module command families attach here: each is a class in its module folder, built on this
    // controller's CommandHost (the mutation step, status text and notification) and reached
    // through an accessor. A family adds its member below and its accessor here.
    SequenceCommands& sequence() { return *_sequence; }
    ArchitectureCommands& architecture() { return *_architecture; }
    const ArchitectureCommands& architecture() const { return *_architecture; }
    LinkageCommands& linkage() { return *_linkage; }
    const LinkageCommands& linkage() const { return *_linkage; }
    ElecCommands& elec() { return *_elec; }
    const ElecCommands& elec() const { return *_elec; }
    StructureCommands& structure() { return *_structure; }
    const StructureCommands& structure() const { return *_structure; }
    // The injected local time (the structure results' generation time).
    const Clock& clock() const { return *_clock; }

    // ---- CommandHost
    void replaceProject(Project next) override;
    void pushUndo() override;
    void clearHistory() override;
    void setDirty(const QString& moduleId, bool dirty) override;
    void setStatusText(const QString& text) override { _status = text; }
    void notify() override;
    std::optional<QString> filePath(const QString& moduleId) const override;
    void setFilePath(const QString& moduleId, std::optional<QString> path) override;
    void saveDocumentFile(const QString& moduleId, const QString& path, const QByteArray& bytes) override;

private:
    void _install(Project project);
    // The module documents that differ from those of `before`.
    QSet<QString> _changedDocuments(const Project& before) const;
    // Marks them unsaved; the active module's document when none differs (the change counts).
    void _markChanged(const Project& before);
    // The module whose document the active module id stands for; the sequence's on the home page.
    QString _activeDocument() const;
    // No document but that one has unsaved changes: saving it leaves nothing unsaved.
    bool _onlyUnsaved(const QString& moduleId) const;
    // The project as the files receive it: with the held mechanism document while frames are shown.
    Project _savedProject() const;
    void _swapFromHistory(QList<ProjectPtr>& from, QList<ProjectPtr>& to, const QString& status);
    void _recomputeCritical();
    void _writeSnapshot(bool clean);
    // The path field of a module id; none for an id without one.
    template <class Self>
    static auto _pathSlot(Self& self, const QString& moduleId) -> decltype(&self._sequencePath);

    Storage& _storage;
    std::unique_ptr<Ticker> _ticker;
    std::unique_ptr<Clock> _clock;
    QList<std::pair<ListenerId, std::function<void()>>> _listeners;
    ListenerId _nextListener = 1;

    ProjectPtr _project;
    Brightness _brightness = Brightness::light;
    std::optional<QString> _moduleId = ModuleIds::sequence;
    std::optional<QString> _sequencePath;
    std::optional<QString> _archPath;
    std::optional<QString> _linkagePath;
    std::optional<QString> _structurePath;
    std::optional<QString> _elecPath;
    QSet<QString> _dirtyDocs { ModuleIds::sequence };
    QString _status = QStringLiteral("就绪");
    QList<ProjectPtr> _undoStack;
    QList<ProjectPtr> _redoStack;
    bool _started = false;
    bool _disposed = false;
    std::optional<QDateTime> _lastSaveAt;
    QSet<QString> _criticalIds;
    QSet<QString> _criticalEdges;
    std::optional<ActionList> _criticalFor; // the actions the path above was computed from

    std::unique_ptr<SequenceCommands> _sequence;
    std::unique_ptr<LinkageCommands> _linkage;
    std::unique_ptr<ArchitectureCommands> _architecture;
    std::unique_ptr<ElecCommands> _elec;
    std::unique_ptr<StructureCommands> _structure;

    bool _linkageRunning = false;
    Argb _drawColor = 0xff4cc9f0;
};

} // namespace kvq
