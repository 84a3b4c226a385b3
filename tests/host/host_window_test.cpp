/*
 * Checks what the window channel function answers, 0 for setTitle and 1 for method names it does
 * not know, and the two failures a window start reports before anything is visible.
 */
#include "host_window.h"
#include "platform/fake_host_platform.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kvq {
namespace {

TEST(HostWindowChannel, SetTitleTakesTextAndAnswersEverythingElseAsNotImplemented)
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("KVQTessaly"));

    EXPECT_EQ(answerWindowChannel(&window, "setTitle", "KVQTessaly · 时序图设计 - a.seq.json *"), 0);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("KVQTessaly · 时序图设计 - a.seq.json *"));

    // Outside the basic plane, and empty: shown as sent.
    EXPECT_EQ(answerWindowChannel(&window, "setTitle", "\xF0\x9F\x9A\x80 go"), 0);
    EXPECT_EQ(window.windowTitle(), QString::fromUtf8("\xF0\x9F\x9A\x80 go"));
    EXPECT_EQ(answerWindowChannel(&window, "setTitle", ""), 0);
    EXPECT_EQ(window.windowTitle(), QString());

    // A known title goes in first, so the last check can tell that neither the null calls nor the
    // unknown methods changed it.
    window.setWindowTitle(QStringLiteral("kept"));
    EXPECT_EQ(answerWindowChannel(&window, "setTitle", nullptr), 0);
    EXPECT_EQ(answerWindowChannel(nullptr, "setTitle", "x"), 0);
    // Method names are matched with their case, so this counts as unknown.
    EXPECT_EQ(answerWindowChannel(&window, "SetTitle", "x"), 1);
    EXPECT_EQ(answerWindowChannel(&window, "close", "x"), 1);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("kept"));
}

TEST(HostWindowStart, MissingDataFolderOrLibraryIsAClearFailure)
{
    FakeHostPlatform platform;
    HostWindow window(platform);
    QString error;

    QTemporaryDir root;
    EXPECT_FALSE(window.start(root.filePath(QStringLiteral("data")), &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("找不到应用程序数据目录："))) << error.toStdString();

    // The root itself exists, so this start gets past the folder check and fails at loading
    // instead, replacing the earlier error text.
    EXPECT_FALSE(window.start(root.path(), &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("无法加载应用程序："))) << error.toStdString();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("KVQTessaly"));
}

} // namespace
} // namespace kvq
