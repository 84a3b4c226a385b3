#include "persistence/storage.h"

#include "model/project_json.h"
#include "persistence/file_io.h"
#include "platform/user_folders.h"
#include "text/json_io.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace kvq {

namespace {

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
    _dataRoot = _folders.dataRoot();
    _appDir = joinPath(_dataRoot, QStringLiteral("ZVK"));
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
    _currentFile = joinPath(_autosaveDir, QStringLiteral("current.seq.json"));
    _sessionFile = joinPath(_autosaveDir, QStringLiteral("session.json"));
    if (!QDir().mkpath(_autosaveDir))
        throw FileError(QStringLiteral("无法创建自动保存文件夹：") + _autosaveDir);
    // Read what the previous run left before the first tick of this run can replace it.
    _previousRun = readRecovery(_currentFile, _sessionFile);
    _initialized = true;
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

QString Storage::saveProject(const QString& path, const Project& project)
{
    init();
    backupExisting(path);
    writeFileAtomically(path, encodeProject(project, false));
    writeAutosave(project, true, path);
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
    Json session = Json::object();
    try {
        Json read = parseJson(readFileBytes(_sessionFile));
        if (read.is_object())
            session = std::move(read);
    } catch (const std::exception&) {
        // A missing or damaged record starts afresh.
    }
    if (!session.contains("projectPath"))
        session["projectPath"] = nullptr;
    session["clean"] = true;
    session["updatedAt"] = qstringToJson(isoLocal(QDateTime::currentDateTime()));
    writeFileAtomically(_sessionFile, writeJson(session, JsonStyle::Compact));
}

void Storage::clearRecovery()
{
    init();
    QFile::remove(_currentFile);
    _previousRun.reset();
    markClean();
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
