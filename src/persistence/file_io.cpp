#include "persistence/file_io.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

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

void writeFileAtomically(const QString& path, const QByteArray& bytes, bool createFolder)
{
    if (createFolder) {
        const QString folder = QFileInfo(path).absolutePath();
        if (!QDir().mkpath(folder))
            throw FileError(QStringLiteral("无法创建文件夹：") + folder);
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw FileError(QStringLiteral("无法写入文件：") + path);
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
