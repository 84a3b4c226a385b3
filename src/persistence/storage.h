#pragma once

#include "model/project.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QLockFile;

namespace kvq {

class UserFolders;

// What the recovery check found of a run that did not end cleanly.
struct RecoveryInfo {
    QString autosaveText; // the crash snapshot, known to decode as a project
    QDateTime updatedAt;
    std::optional<QString> projectPath;
    std::optional<QString> backupPath; // projectPath + ".bak"
    std::optional<QString> backupText; // that file, when it decodes as a project
    QString snapshotFile; // where the snapshot lies
};

// The per-user storage service: the application folder, the crash snapshot "current.seq.json",
// the run record "session.json", the recovery check and the sequence project save.
//
// Writes are synchronous on the UI thread, each through a temporary file renamed into place, so
// two writes of one file never interleave and the last one started stays.
//
// Each running copy of the program keeps its snapshot and run record in a slot of its own, held
// by a lock file: the first copy "current.seq.json" and "session.json", a further one
// "current-N.seq.json" and "session-N.json". A copy never writes another running copy's slot,
// and the recovery check offers every slot that no running copy holds and that did not end
// cleanly. While this copy's own slot holds such a snapshot, its writes wait until the user has
// chosen what to do with it.
class Storage {
public:
    explicit Storage(const UserFolders& folders);
    ~Storage();
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;

    // The process's one storage, on the system's folders.
    static Storage& instance();

    // Prepares the folders once; later calls return at once. The application folder is created
    // for the user alone; when the data root cannot take it, a folder in the temporary folder
    // does and notice() says so. Reads what earlier runs left for the recovery check before
    // anything can overwrite it. Throws FileError when no folder can be created at all.
    void init();
    bool initialized() const { return _initialized; }

    // The folders and files below are set by init(); the two files are this run's slot.
    const QString& dataRoot() const;
    const QString& appDir() const;
    const QString& autosaveDir() const;
    const QString& currentFile() const;
    const QString& sessionFile() const;
    // What the user should know about where the files are kept or what an earlier run left,
    // when it is not as usual.
    std::optional<QString> notice() const;

    // The sequence project file alone, after the ".bak" copy; records the snapshot with this path,
    // as clean unless another module's document is still unsaved. The file's own write decides
    // success: a snapshot that fails is written again by the next tick. Throws FileError or
    // JsonError.
    QString saveProject(const QString& path, const Project& project, bool clean = true);
    // The crash snapshot with every module's document, and the run record. Throws on failure.
    void writeAutosave(const Project& project, bool clean, const std::optional<QString>& path);
    // Records a clean end in the run record, keeping its other keys.
    void markClean();

    // The snapshot on offer: the first one an earlier run left unclean and the user has not
    // decided on yet; none once every one is decided.
    std::optional<RecoveryInfo> checkRecovery() const;
    // Discards the snapshot on offer (deleted, its run recorded clean); with none on offer,
    // deletes this run's snapshot and records a clean end.
    void clearRecovery();
    // Leaves the snapshot on offer on disk, to be offered again at the next start.
    void keepRecovery();
    // The snapshot on offer was restored: its slot becomes this run's, so the next snapshot
    // replaces it. The others stay on disk for the next start.
    void adoptRecovery();

    // Copies a folder tree; throws FileError.
    static void copyDir(const QString& source, const QString& target);

    // Reads a snapshot and run record pair as the recovery check does.
    static std::optional<RecoveryInfo> readRecovery(const QString& currentFile, const QString& sessionFile);

    // Local time as ISO-8601 without a zone: milliseconds always, microseconds when not zero.
    static QString isoLocal(const QDateTime& time);

private:
    struct Slot;
    struct Pending;
    void _chooseAppDir();
    void _openSlots();
    void _useSlot(std::unique_ptr<Slot> slot);
    std::unique_ptr<Slot> _freeSlot() const;
    static std::unique_ptr<Slot> _lockSlot(const QString& folder, int number);
    // True while this run's slot holds a snapshot the user has not decided on.
    bool _holding() const;

    const UserFolders& _folders;
    bool _initialized = false;
    QString _dataRoot;
    QString _appDir;
    QString _autosaveDir;
    QString _currentFile;
    QString _sessionFile;
    QStringList _notices;
    std::unique_ptr<Slot> _slot;
    QList<std::shared_ptr<Pending>> _pending;
};

// The library folders in the application folder.
namespace AppPaths {
QString libraryDir(const Storage& storage);
QString symbolsDir(const Storage& storage);
QString imagesDir(const Storage& storage);
QString templatesDir(const Storage& storage);
// Creates the three library folders; the first failure ends the step and is ignored.
void ensureLibrary(const Storage& storage);
} // namespace AppPaths

} // namespace kvq
