#include "platform/user_folders.h"

#include <QCoreApplication>
#include <QDir>

namespace kvq {

QString chooseDataRoot(const QString& appData, const QString& localAppData, const QString& tempFolder)
{
    if (!appData.isEmpty())
        return appData;
    if (!localAppData.isEmpty())
        return localAppData;
    return tempFolder;
}

QString SystemUserFolders::dataRoot() const
{
    return chooseDataRoot(qEnvironmentVariable("APPDATA"), qEnvironmentVariable("LOCALAPPDATA"),
        QDir::toNativeSeparators(QDir::tempPath()));
}

QString SystemExecutableFolder::path() const
{
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
}

QString joinPath(const QString& folder, const QString& name)
{
    if (folder.endsWith(QDir::separator()))
        return folder + name;
    return folder + QDir::separator() + name;
}

} // namespace kvq
