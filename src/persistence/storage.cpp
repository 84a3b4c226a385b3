#include "persistence/storage.h"

#include "model/project_json.h"
#include "persistence/file_io.h"
#include "platform/user_folders.h"
#include "text/json_io.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#if defined(Q_OS_UNIX)
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kvq {

struct Storage::Slot {
    int number = 1;
    QString current;
    QString session;
    std::unique_ptr<QLockFile> lock; // none where the folder takes no lock file
};

struct Storage::Pending {
    std::unique_ptr<Slot> slot; // none when it is this run's own slot
    RecoveryInfo info;
};

namespace {

constexpr QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// The path and, where it is a link, what it leads to belong to this user.
bool ownedByUser(const QString& path)
{
#if defined(Q_OS_UNIX)
    struct stat link { };
    struct stat target { };
    const QByteArray native = QFile::encodeName(path);
    return ::lstat(native.constData(), &link) == 0 && ::stat(native.constData(), &target) == 0
        && link.st_uid == ::geteuid() && target.st_uid == ::geteuid();
#else
    Q_UNUSED(path);
    return true;
#endif
}

// An existing folder of this user, or a new one that only the user may enter.
bool makePrivateFolder(const QString& path)
{
    if (QFileInfo::exists(path)) {
        if (!QFileInfo(path).isDir() || !ownedByUser(path))
            return false;
    } else if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !QDir().mkdir(path, ownerOnly)) {
        return false;
    }
#if defined(Q_OS_UNIX)
    QFile::setPermissions(path, ownerOnly);
#endif
    return QFileInfo(path).isWritable();
}

QString userTag()
{
#if defined(Q_OS_UNIX)
    return QString::number(::geteuid());
#else
    return qEnvironmentVariable("USERNAME");
#endif
}

QString slotFile(const char* stem, const char* extension, int number)
{
    const QString suffix = number == 1 ? QString() : QStringLiteral("-%1").arg(number);
    return QLatin1String(stem) + suffix + QLatin1String(extension);
}

// The highest slot number among the files of the folder, at least 1.
int highestSlot(const QString& folder)
{
    static const QRegularExpression name(
        QStringLiteral("^(?:current|session)(?:-([0-9]{1,6}))?\\.(?:seq\\.json|json|lock)$"));
    int highest = 1;
    for (const QString& file : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        const QRegularExpressionMatch m = name.match(file);
        if (m.hasMatch() && m.hasCaptured(1))
            highest = std::max(highest, m.captured(1).toInt());
    }
    return highest;
}

// True when a snapshot lies there that did not record a clean end; asked of what the recovery
// check could not read.
bool unreadableLeftover(const QString& currentFile, const QString& sessionFile)
{
    if (!QFileInfo::exists(currentFile))
        return false;
    try {
        const Json session = parseJson(readFileBytes(sessionFile));
        const Json* clean = session.is_object() ? jsonread::field(session, "clean") : nullptr;
        return !(clean && clean->is_boolean() && clean->get<bool>());
    } catch (const std::exception&) {
        return true;
    }
}

// Renames the file to a free "<name>.damaged" name beside it; the new path, or the old one when it
// could not be moved.
QString keepAside(const QString& path)
{
    QString target = path + QStringLiteral(".damaged");
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = path + QStringLiteral(".damaged-%1").arg(n);
    return QFile::rename(path, target) ? target : path;
}

void writeCleanRecord(const QString& sessionFile)
{
    Json session = Json::object();
    try {
        Json read = parseJson(readFileBytes(sessionFile));
        if (read.is_object())
            session = std::move(read);
    } catch (const std::exception&) {
        // A missing or damaged record starts afresh.
    }
    if (!session.contains("projectPath"))
        session["projectPath"] = nullptr;
    session["clean"] = true;
    session["updatedAt"] = qstringToJson(Storage::isoLocal(QDateTime::currentDateTime()));
    writeFileAtomically(sessionFile, writeJson(session, JsonStyle::Compact));
}

void requireInitialized(bool initialized)
{
    if (!initialized)
        throw FileError(QStringLiteral("用户数据文件夹尚未准备好"));
}

// True when the text decodes as a project.
bool readsAsProject(const QByteArray& text)
{
    try {
        decodeProject(text);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

Storage::Storage(const UserFolders& folders)
    : _folders(folders)
{
}

Storage::~Storage() = default;

Storage& Storage::instance()
{
    static const SystemUserFolders folders;
    static Storage storage(folders);
    return storage;
}

void Storage::init()
{
    if (_initialized)
        return;
    _chooseAppDir();
    _autosaveDir = joinPath(_appDir, QStringLiteral("autosave"));
    const QString legacy
        = joinPath(joinPath(_dataRoot, QStringLiteral("Velmorra")), QStringLiteral("autosave"));
    if (!QFileInfo::exists(_autosaveDir) && QFileInfo(legacy).isDir()) {
        try {
            copyDir(legacy, _autosaveDir);
        } catch (const FileError&) {
            // A partial copy stays; the folder now exists, so it is not tried again.
        }
    }
    if (!QDir().mkpath(_autosaveDir))
        throw FileError(QStringLiteral("无法创建自动保存文件夹：") + _autosaveDir);
    // What writes of an earlier run left unfinished in this program's own folders goes.
    for (const QString& folder : { _appDir, _autosaveDir })
        removeAbandonedTemporaries(folder);
    // Read what earlier runs left before the first tick of this run can replace it.
    _openSlots();
    _initialized = true;
}

void Storage::_chooseAppDir()
{
    const QString root = _folders.dataRoot();
    const QString temp = _folders.tempRoot();
    const QString appDir = root.isEmpty() ? QString() : joinPath(root, QStringLiteral("ZVK"));
    const bool existed = !appDir.isEmpty() && QFileInfo::exists(appDir);
    if (!appDir.isEmpty() && makePrivateFolder(appDir)) {
        _dataRoot = root;
        _appDir = appDir;
        // Versions before this one kept the folder in the temporary folder on Linux: move it
        // once, and only a folder of this user.
        const QString older = joinPath(temp, QStringLiteral("ZVK"));
        if (!existed && QDir(older) != QDir(appDir) && QFileInfo(older).isDir() && ownedByUser(older)) {
            try {
                copyDir(older, appDir);
                QDir(older).removeRecursively();
            } catch (const FileError&) {
                // What was copied stays, and so does the old folder.
            }
        }
        return;
    }
    // The last resort: a folder of this user alone in the temporary folder.
    _dataRoot = temp;
    _appDir = joinPath(temp, QStringLiteral("ZVK-") + userTag());
    if (!makePrivateFolder(_appDir)) {
        QTemporaryDir fresh(joinPath(temp, QStringLiteral("ZVK-XXXXXX")));
        if (!fresh.isValid())
            throw FileError(QStringLiteral("无法创建用户数据文件夹：") + (appDir.isEmpty() ? root : appDir));
        fresh.setAutoRemove(false);
        _appDir = QDir::toNativeSeparators(fresh.path());
    }
    _notices << QStringLiteral(
        "无法创建用户数据文件夹“%1”。本次运行的自动快照、最近列表与设置暂存于临时文件夹“%2”，"
        "系统清理临时文件或重启后可能丢失，请及时保存文件。")
                    .arg(appDir.isEmpty() ? QStringLiteral("（未知）") : appDir, _appDir);
}

void Storage::_openSlots()
{
    const int highest = highestSlot(_autosaveDir);
    for (int n = 1; n <= highest || !_slot; ++n) {
        if (n > highest + 1000)
            throw FileError(QStringLiteral("无法锁定自动保存文件：") + _autosaveDir);
        std::unique_ptr<Slot> slot = _lockSlot(_autosaveDir, n);
        if (!slot)
            continue; // a running copy's own
        std::optional<RecoveryInfo> info = readRecovery(slot->current, slot->session);
        if (!info && unreadableLeftover(slot->current, slot->session)) {
            // Not offered, yet not this run's to overwrite: kept beside under another name.
            QStringList kept;
            for (const QString& file : { slot->current, slot->session })
                if (QFileInfo::exists(file))
                    kept << keepAside(file);
            _notices << QStringLiteral("上次运行留下的自动快照无法读取，无法提供恢复。原文件已保留为：")
                    + kept.join(QStringLiteral("、"));
        }
        if (!_slot) {
            // The first slot free of running copies is this run's; its own snapshot is offered
            // first and holds its writes back until the user has chosen.
            if (info)
                _pending.append(std::make_shared<Pending>(Pending { nullptr, std::move(*info) }));
            _useSlot(std::move(slot));
        } else if (info) {
            _pending.append(std::make_shared<Pending>(Pending { std::move(slot), std::move(*info) }));
        }
    }
}

// The slot locked for this run; none while a running copy holds it.
std::unique_ptr<Storage::Slot> Storage::_lockSlot(const QString& folder, int number)
{
    auto slot = std::make_unique<Slot>();
    slot->number = number;
    slot->current = joinPath(folder, slotFile("current", ".seq.json", number));
    slot->session = joinPath(folder, slotFile("session", ".json", number));
    slot->lock = std::make_unique<QLockFile>(joinPath(folder, slotFile("current", ".lock", number)));
    // Held for the whole run: only a lock whose process has ended is stale.
    slot->lock->setStaleLockTime(0);
    if (slot->lock->tryLock(0))
        return slot;
    // A lock that names no process (a run killed before it wrote the file, or a damaged file) is
    // stale too; the file is only removed while no process holds it.
    if (slot->lock->error() == QLockFile::LockFailedError
        && !slot->lock->getLockInfo(nullptr, nullptr, nullptr) && slot->lock->removeStaleLockFile()
        && slot->lock->tryLock(0))
        return slot;
    if (slot->lock->error() == QLockFile::LockFailedError)
        return nullptr;
    slot->lock.reset();
    return slot;
}

void Storage::_useSlot(std::unique_ptr<Slot> slot)
{
    _slot = std::move(slot);
    _currentFile = _slot->current;
    _sessionFile = _slot->session;
}

std::unique_ptr<Storage::Slot> Storage::_freeSlot() const
{
    for (int n = 1; n <= 1000; ++n) {
        std::unique_ptr<Slot> slot = _lockSlot(_autosaveDir, n);
        if (slot && !readRecovery(slot->current, slot->session)
            && !unreadableLeftover(slot->current, slot->session))
            return slot;
    }
    throw FileError(QStringLiteral("无法锁定自动保存文件：") + _autosaveDir);
}

bool Storage::_holding() const
{
    return !_pending.isEmpty() && !_pending.first()->slot;
}

std::optional<QString> Storage::notice() const
{
    if (_notices.isEmpty())
        return std::nullopt;
    return _notices.join(QStringLiteral("\n\n"));
}

const QString& Storage::dataRoot() const
{
    requireInitialized(_initialized);
    return _dataRoot;
}
const QString& Storage::appDir() const
{
    requireInitialized(_initialized);
    return _appDir;
}
const QString& Storage::autosaveDir() const
{
    requireInitialized(_initialized);
    return _autosaveDir;
}
const QString& Storage::currentFile() const
{
    requireInitialized(_initialized);
    return _currentFile;
}
const QString& Storage::sessionFile() const
{
    requireInitialized(_initialized);
    return _sessionFile;
}

void Storage::copyDir(const QString& source, const QString& target)
{
    if (!QDir().mkpath(target))
        throw FileError(QStringLiteral("无法创建文件夹：") + target);
    const QString root = QDir(source).absolutePath();
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString from = it.next();
        const QFileInfo info = it.fileInfo();
        const QString to = target + QDir::toNativeSeparators(from.mid(root.size()));
        if (info.isDir() && !info.isSymLink()) {
            if (!QDir().mkpath(to))
                throw FileError(QStringLiteral("无法创建文件夹：") + to);
            continue;
        }
        if (!QDir().mkpath(QFileInfo(to).absolutePath()))
            throw FileError(QStringLiteral("无法创建文件夹：") + to);
        QFile::remove(to);
        if (!QFile::copy(from, to))
            throw FileError(QStringLiteral("无法复制文件：") + from);
    }
}

QString Storage::saveProject(const QString& path, const Project& project, bool clean)
{
    init();
    backupExisting(path);
    writeFileAtomically(path, encodeProject(project, false));
    try {
        writeAutosave(project, clean, path);
    } catch (const std::exception&) {
        // The document is saved; the next tick writes the snapshot again.
    }
    return path;
}

QString Storage::isoLocal(const QDateTime& time)
{
    // QDateTime keeps milliseconds; the microsecond digits are therefore always zero.
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

void Storage::writeAutosave(const Project& project, bool clean, const std::optional<QString>& path)
{
    init();
    if (_holding())
        return;
    writeFileAtomically(_currentFile, encodeProject(project, true));
    Json session = Json::object();
    session["projectPath"] = path ? qstringToJson(*path) : Json(nullptr);
    session["clean"] = clean;
    session["updatedAt"] = qstringToJson(isoLocal(QDateTime::currentDateTime()));
    writeFileAtomically(_sessionFile, writeJson(session, JsonStyle::Compact));
}

void Storage::markClean()
{
    init();
    if (!_holding())
        writeCleanRecord(_sessionFile);
}

std::optional<RecoveryInfo> Storage::checkRecovery() const
{
    if (_pending.isEmpty())
        return std::nullopt;
    return _pending.first()->info;
}

void Storage::clearRecovery()
{
    init();
    if (_pending.isEmpty()) {
        QFile::remove(_currentFile);
        markClean();
        return;
    }
    const std::shared_ptr<Pending> discarded = _pending.takeFirst();
    QFile::remove(discarded->info.snapshotFile);
    writeCleanRecord(discarded->slot ? discarded->slot->session : _sessionFile);
}

void Storage::keepRecovery()
{
    if (_pending.isEmpty())
        return;
    // This run's slot holds it: move on to a free one, found while the old one is still held.
    if (!_pending.first()->slot)
        _useSlot(_freeSlot());
    _pending.removeFirst();
}

void Storage::adoptRecovery()
{
    if (_pending.isEmpty())
        return;
    const std::shared_ptr<Pending> restored = _pending.takeFirst();
    if (restored->slot) {
        // This run has written nothing of the user's yet: its own slot ends clean.
        try {
            markClean();
        } catch (const std::exception&) {
        }
        _useSlot(std::move(restored->slot));
    }
    _pending.clear();
}

std::optional<RecoveryInfo> Storage::readRecovery(const QString& currentFile, const QString& sessionFile)
{
    if (!QFileInfo::exists(currentFile) || !QFileInfo::exists(sessionFile))
        return std::nullopt;
    try {
        const Json session = parseJson(readFileBytes(sessionFile));
        if (!session.is_object())
            return std::nullopt;
        const Json* clean = jsonread::field(session, "clean");
        if (clean && clean->is_boolean() && clean->get<bool>())
            return std::nullopt;
        RecoveryInfo info;
        info.snapshotFile = currentFile;
        const QByteArray snapshot = readFileBytes(currentFile);
        if (!readsAsProject(snapshot))
            return std::nullopt;
        info.autosaveText = QString::fromUtf8(snapshot);
        const Json* path = jsonread::field(session, "projectPath");
        if (path)
            info.projectPath = jsonread::requireText(*path, "projectPath");
        if (info.projectPath && !info.projectPath->isEmpty()) {
            info.backupPath = *info.projectPath + QStringLiteral(".bak");
            try {
                const QByteArray backup = readFileBytes(*info.backupPath);
                if (readsAsProject(backup))
                    info.backupText = QString::fromUtf8(backup);
            } catch (const FileError&) {
                // Only the ".bak" choice is lost.
            }
        }
        const Json* updated = jsonread::field(session, "updatedAt");
        if (updated)
            info.updatedAt
                = QDateTime::fromString(jsonread::requireText(*updated, "updatedAt"), Qt::ISODateWithMs);
        if (!info.updatedAt.isValid())
            info.updatedAt = QDateTime::currentDateTime();
        return info;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

namespace AppPaths {

QString libraryDir(const Storage& storage)
{
    return joinPath(storage.appDir(), QStringLiteral("library"));
}
QString symbolsDir(const Storage& storage)
{
    return joinPath(libraryDir(storage), QStringLiteral("symbols"));
}
QString imagesDir(const Storage& storage)
{
    return joinPath(libraryDir(storage), QStringLiteral("images"));
}
QString templatesDir(const Storage& storage)
{
    return joinPath(libraryDir(storage), QStringLiteral("templates"));
}

void ensureLibrary(const Storage& storage)
{
    try {
        for (const QString& dir : { symbolsDir(storage), imagesDir(storage), templatesDir(storage) })
            if (!QDir().mkpath(dir))
                return;
    } catch (const FileError&) {
        // Storage not ready: nothing to create yet.
    }
}

} // namespace AppPaths

} // namespace kvq
