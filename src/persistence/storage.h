#pragma once

#include "model/project.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace kvq {

class UserFolders;

// What the recovery check found of a run that did not end cleanly.
struct RecoveryInfo {
    QString autosaveText; // the crash snapshot, known to decode as a project
    QDateTime updatedAt;
    std::optional<QString> projectPath;
    std::optional<QString> backupPath; // projectPath + ".bak"
    std::optional<QString> backupText; // that file, when it decodes as a project
};

// The per-user storage service: the application folder, the crash snapshot "current.seq.json",
// the run record "session.json", the recovery check and the sequence project save.
//
// Writes are synchronous on the UI thread, each through a temporary file renamed into place, so
// two writes of one file never interleave and the last one started stays.
class Storage {
public:
    explicit Storage(const UserFolders& folders);

    // The process's one storage, on the system's folders.
    static Storage& instance();

    // Prepares the folders once; later calls return at once. Reads what the previous run left
    // for the recovery check before anything can overwrite it. Throws FileError when the
    // autosave folder cannot be created.
    void init();
    bool initialized() const { return _initialized; }

    // The folders and files below are set by init().
    const QString& dataRoot() const;
    const QString& appDir() const;
    const QString& autosaveDir() const;
    const QString& currentFile() const;
    const QString& sessionFile() const;

    // The sequence project file alone, after the ".bak" copy; records the snapshot as clean with
    // this path. Throws FileError or JsonError.
    QString saveProject(const QString& path, const Project& project);
    // The crash snapshot with every module's document, and the run record. Throws on failure.
    void writeAutosave(const Project& project, bool clean, const std::optional<QString>& path);
    // Records a clean end in the run record, keeping its other keys.
    void markClean();
    // Deletes the snapshot and records a clean end.
    void clearRecovery();
    // What the previous run left, as read by init(); none after clearRecovery().
    std::optional<RecoveryInfo> checkRecovery() const { return _previousRun; }

    // Copies a folder tree; throws FileError.
    static void copyDir(const QString& source, const QString& target);

    // Reads a snapshot and run record pair as the recovery check does.
    static std::optional<RecoveryInfo> readRecovery(const QString& currentFile, const QString& sessionFile);

    // Local time as ISO-8601 without a zone: milliseconds always, microseconds when not zero.
    static QString isoLocal(const QDateTime& time);

private:
    const UserFolders& _folders;
    bool _initialized = false;
    QString _dataRoot;
    QString _appDir;
    QString _autosaveDir;
    QString _currentFile;
    QString _sessionFile;
    std::optional<RecoveryInfo> _previousRun;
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
