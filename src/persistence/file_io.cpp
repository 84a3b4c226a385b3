#include "persistence/file_io.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <filesystem>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace kvq {

FileError::FileError(const QString& message)
    : std::runtime_error(message.toStdString())
{
}

QByteArray readFileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("无法读取文件：") + path);
    return file.readAll();
}

namespace {

// What a write names its temporary file: the file's name, this mark and eight hex digits.
const QString temporaryMark = QStringLiteral(".kvq-save-");

std::filesystem::path nativePath(const QString& path)
{
#if defined(Q_OS_WIN)
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

// Held on the temporary file while it is written, so that a cleaning write or start passes over
// the temporary of a write still under way.
bool holdWhileWriting(QFile& file)
{
#if defined(Q_OS_UNIX)
    return ::flock(file.handle(), LOCK_EX | LOCK_NB) == 0;
#else
    Q_UNUSED(file);
    return true;
#endif
}

bool syncToDisk(QFile& file)
{
#if defined(Q_OS_UNIX)
    return ::fsync(file.handle()) == 0;
#else
    Q_UNUSED(file);
    return true;
#endif
}

// Removes the temporary file unless a write still holds it.
void removeIfAbandoned(const QString& path)
{
#if defined(Q_OS_UNIX)
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        ::unlink(native.constData());
    ::close(fd);
#else
    Q_UNUSED(path);
#endif
}

void removeTemporaries(const QString& folder, const QString& namePattern)
{
    const QRegularExpression name(QStringLiteral("^") + namePattern
        + QRegularExpression::escape(temporaryMark) + QStringLiteral("[0-9a-f]{8}$"));
    for (const QString& file : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (name.match(file).hasMatch())
            removeIfAbandoned(QDir(folder).filePath(file));
}

// The file a write replaces: a link's final target, as far as it leads.
QString finalFile(const QString& path)
{
    QFileInfo info(path);
    for (int depth = 0; depth < 128 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return info.isSymLink() ? path : info.filePath();
}

} // namespace

void writeFileAtomically(const QString& path, const QByteArray& bytes, bool createFolder)
{
    if (createFolder) {
        const QString folder = QFileInfo(path).absolutePath();
        if (!QDir().mkpath(folder))
            throw FileError(QStringLiteral("无法创建文件夹：") + folder);
    }
    const QString target = finalFile(path);
    const QFileInfo existing(target);
    const auto fail = [&] { return FileError(QStringLiteral("无法写入文件：") + path); };
    if (existing.isDir() || (existing.exists() && !existing.isWritable()))
        throw fail();
    removeTemporaries(existing.absolutePath(), QRegularExpression::escape(existing.fileName()));

    const QString temporary = target + temporaryMark
        + QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw fail();
    bool written = holdWhileWriting(file)
        && (!existing.exists() || file.setPermissions(existing.permissions()))
        && file.write(bytes) == bytes.size() && file.flush() && syncToDisk(file);
    std::error_code error;
#if defined(Q_OS_UNIX)
    // Renamed while still held; the name it leaves is the document's.
    if (written)
        std::filesystem::rename(nativePath(temporary), nativePath(target), error);
    file.close();
#else
    file.close();
    if (written)
        std::filesystem::rename(nativePath(temporary), nativePath(target), error);
#endif
    if (!written || error) {
        QFile::remove(temporary);
        throw fail();
    }
}

void removeAbandonedTemporaries(const QString& folder)
{
    removeTemporaries(folder, QStringLiteral(".+"));
}

void backupExisting(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return;
    // Written whole beside and renamed over the old copy in one step, so a ".bak" is always
    // one complete copy, never missing.
    try {
        writeFileAtomically(path + QStringLiteral(".bak"), readFileBytes(path), false);
    } catch (const FileError&) {
        // The earlier copy stays.
    }
}

QString baseName(const QString& path)
{
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    return path.mid(cut + 1);
}

} // namespace kvq
