/*
 * Finds the per-user and program folders and joins names to them; Windows goes by environment
 * variables, other systems by Qt's data location.
 */
#include "platform/user_folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace kvq {

QString chooseDataRoot(const QString& appData, const QString& localAppData, const QString& tempFolder)
{
    if (!appData.isEmpty())
        return appData;
    if (!localAppData.isEmpty())
        return localAppData;
    return tempFolder;
}

QString UserFolders::tempRoot() const
{
    return QDir::toNativeSeparators(QDir::tempPath());
}

QString SystemUserFolders::dataRoot() const
{
#if defined(Q_OS_WIN)
    // An unset variable reads as an empty string, which chooseDataRoot passes over.
    return chooseDataRoot(qEnvironmentVariable("APPDATA"), qEnvironmentVariable("LOCALAPPDATA"), tempRoot());
#else
    return QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
#endif
}

QString SystemExecutableFolder::path() const
{
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
}

QString joinPath(const QString& folder, const QString& name)
{
    // A root already ends with the separator: "/" and "a" give "/a", not "//a".
    if (folder.endsWith(QDir::separator()))
        return folder + name;
    return folder + QDir::separator() + name;
}

} // namespace kvq
