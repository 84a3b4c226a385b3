/*
 * Checks the fallback order of the data folder, first on plain arguments, then through the process
 * environment, which is shared state and so is saved before it is changed.
 */
#include "platform/user_folders.h"

#include <QDir>
#include <gtest/gtest.h>

namespace kvq {
namespace {

TEST(UserFolders, DataRootPrefersAppDataThenLocalAppDataThenTemp)
{
    EXPECT_EQ(chooseDataRoot("/a", "/l", "/t"), "/a");
    EXPECT_EQ(chooseDataRoot("", "/l", "/t"), "/l");
    EXPECT_EQ(chooseDataRoot("", "", "/t"), "/t");
}

TEST(UserFolders, SystemFoldersReadTheEnvironment)
{
#if defined(Q_OS_WIN)
    const QByteArray saved = qgetenv("APPDATA");
    // APPDATA has to be gone here, or it would win over LOCALAPPDATA.
    qunsetenv("APPDATA");
    qputenv("LOCALAPPDATA", "/tmp/local-data");
    EXPECT_EQ(SystemUserFolders().dataRoot(), "/tmp/local-data");
    qunsetenv("LOCALAPPDATA");
    // QDir::tempPath() uses forward slashes, so the expected path is converted.
    EXPECT_EQ(SystemUserFolders().dataRoot(), QDir::toNativeSeparators(QDir::tempPath()));
    qputenv("APPDATA", saved);
#else
    // The user's data folder, whatever APPDATA says; never the temporary folder.
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", "/tmp/xdg-data");
    EXPECT_EQ(SystemUserFolders().dataRoot(), "/tmp/xdg-data");
    qunsetenv("XDG_DATA_HOME");
    EXPECT_EQ(SystemUserFolders().dataRoot(), QDir::homePath() + "/.local/share");
    qputenv("XDG_DATA_HOME", saved);
#endif
}

TEST(UserFolders, JoinUsesThePlatformSeparator)
{
    // The expected text takes its separator from Qt, so it holds on each platform.
    EXPECT_EQ(joinPath("/x", "y"), QString("/x") + QDir::separator() + "y");
}

} // namespace
} // namespace kvq
