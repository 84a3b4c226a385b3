/*
 * Runs the application object on a temporary folder, with a recording title channel and a
 * hand-driven timer and clock, to check what is offered after a crash, a close or an update. One
 * Storage leaves a snapshot behind, then a second one on the same folders is initialised and its
 * checkRecovery result or dialog is examined. Storage is initialised before an app is built on it,
 * and dialog answers are registered before the call that opens the dialog. The last test does the
 * same across a real process end.
 */
#include "../ui/dialogs/dialog_test_util.h"
#include "main/kavarin_app.h"
#include "model/project_json.h"
#include "persistence/file_io.h"
#include "platform/user_folders.h"
#include "platform/window_channel.h"
#include "state/app_controller.h"
#include "support/manual_timing.h"

#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace kvq {
namespace {

// Keeps each call as "method:argument" and reports success, so a test can compare the last title
// sent as one string.
class FakeWindowChannel final : public WindowChannel {
public:
    bool invoke(const QString& method, const QString& argument) override
    {
        calls.append(method + QLatin1Char(':') + argument);
        return true;
    }
    QStringList calls;
};

class Start : public ::testing::Test {
protected:
    Start()
        : folders(dir.path())
    {
    }

    // A run that ended without its exit handler, with an unsaved project and a saved ".bak".
    void leaveCrashedRun(bool withBackup)
    {
        // This storage goes out of scope with no exit call, which is what the next start takes for
        // a crash.
        Storage previous(folders);
        previous.init();
        Project crashed = Project::demo();
        crashed.name = QStringLiteral("未保存的工作");
        if (withBackup) {
            // Backup and snapshot carry different names, so the project name after a restore tells
            // which of the two was read.
            Project saved = Project::demo();
            saved.name = QStringLiteral("备份");
            writeFileAtomically(projectPath() + QStringLiteral(".bak"), encodeProject(saved, false));
        } else {
            QFile::remove(projectPath() + QStringLiteral(".bak"));
        }
        previous.writeAutosave(crashed, false, projectPath());
    }
    QString projectPath() const { return dir.filePath(QStringLiteral("line.seq.json")); }

    // Builds the app on the fixture's window and channel. The tests declare their storage before
    // the app, so the app is destroyed first.
    std::unique_ptr<KavarinApp> start(Storage& storage)
    {
        auto ticker = std::make_unique<test::ManualTicker>();
        // Taken before the move below, which empties the local pointer.
        tick = ticker.get();
        return std::make_unique<KavarinApp>(window, channel, storage, ShellServices::standard(),
            std::move(ticker), std::make_unique<test::ManualClock>());
    }

    // The order matters: folders is built from dir.path(), and members are constructed in the
    // order they are declared.
    QTemporaryDir dir;
    FixedUserFolders folders;
    QMainWindow window;
    FakeWindowChannel channel;
    // Set by start(). The ticker belongs to the app, so use this only while the app from the
    // latest start() is alive.
    test::ManualTicker* tick = nullptr;
};

QString texts(QWidget* dialog)
{
    // The bar between labels keeps the end of one text from running into the start of the next
    // when a test searches the result.
    QString all;
    for (auto* label : dialog->findChildren<QLabel*>())
        all += label->text() + QLatin1Char('|');
    return all;
}

TEST_F(Start, OpensOnTheHomePageAndTitlesFollowTheModuleFileAndDirtyFlag)
{
    Storage storage(folders);
    storage.init();
    auto app = start(storage);
    AppController& c = app->controller();
    EXPECT_EQ(c.moduleId(), std::nullopt);
    EXPECT_FALSE(c.dirty());
    EXPECT_EQ(c.status(), QStringLiteral("首页"));
    app->afterFirstFrame();
    EXPECT_EQ(channel.calls.last(), QStringLiteral("setTitle:KVQTessaly"));

    c.newProject();
    c.setModuleId(QStringLiteral("sequence"), QStringLiteral("时序图设计"));
    // Without a file the title shows a placeholder name, and the asterisk marks unsaved changes.
    // Saving puts in the bare file name, without its folder, and drops the asterisk.
    EXPECT_EQ(channel.calls.last(), QStringLiteral("setTitle:KVQTessaly · 时序图设计 - 未命名文件 *"));
    c.saveAs(dir.filePath(QStringLiteral("sub/a.seq.json")));
    EXPECT_EQ(channel.calls.last(), QStringLiteral("setTitle:KVQTessaly · 时序图设计 - a.seq.json"));
}

TEST_F(Start, RestoresTheCrashedRunFromWhatWasReadBeforeTheTimerRan)
{
    leaveCrashedRun(true);
    Storage storage(folders);
    storage.init();
    auto app = start(storage);
    tick->fire(); // this run's first snapshot replaces the file on disk

    QString shown;
    // The handler runs while checkRecovery is still waiting on its dialog, so it has to be in
    // place before that call.
    onNextDialog([&shown](QWidget* dialog) {
        shown = texts(dialog);
        EXPECT_NE(buttonNamed(dialog, QStringLiteral("从 .bak 恢复")), nullptr);
        EXPECT_NE(buttonNamed(dialog, QStringLiteral("忽略并删除快照")), nullptr);
        buttonNamed(dialog, QStringLiteral("恢复自动快照"))->click();
    });
    app->checkRecovery();
    EXPECT_TRUE(shown.contains(QStringLiteral("检测到未正常退出的会话"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("原始文件：") + projectPath()));
    EXPECT_TRUE(shown.contains(QStringLiteral(".bak 备份：") + projectPath() + QStringLiteral(".bak")));

    const AppController& c = app->controller();
    EXPECT_EQ(c.moduleId(), QStringLiteral("sequence"));
    // The timer has already replaced the snapshot on disk, so getting the crashed name back shows
    // that recovery uses the text read earlier and not a fresh read.
    EXPECT_EQ(c.project().name, QStringLiteral("未保存的工作"));
    // Restored work still differs from what is saved at the project path, so it must count as
    // unsaved.
    EXPECT_TRUE(c.dirty());
    EXPECT_EQ(c.sequencePath(), projectPath());
    EXPECT_EQ(c.status(), QStringLiteral("已恢复未保存的会话"));
    EXPECT_TRUE(channel.calls.last().endsWith(QStringLiteral(" *")));
}

QString snapshotName(const QString& file)
{
    // Reads the file directly instead of through a Storage, so looking at the snapshot does not
    // start another session.
    return decodeProject(readFileBytes(file)).name;
}

TEST_F(Start, OnlyTheDiscardChoiceDeletesTheSnapshot)
{
    // One crashed run is followed by several starts on the same folder, and their order matters:
    // restore from the backup, dismiss twice, then discard. Each start depends on the one before
    // having left the snapshot in place.
    leaveCrashedRun(true);
    const QString snapshot = dir.filePath(QStringLiteral("ZVK/autosave/current.seq.json"));
    {
        Storage storage(folders);
        storage.init();
        auto app = start(storage);
        onNextDialog([](QWidget* dialog) { buttonNamed(dialog, QStringLiteral("从 .bak 恢复"))->click(); });
        app->checkRecovery();
        EXPECT_EQ(app->controller().project().name, QStringLiteral("备份"));
        // The next run is offered the snapshot again until the user decides on it.
    }
    for (const bool byEscape : { true, false }) {
        Storage storage(folders);
        storage.init();
        auto app = start(storage);
        QString shown;
        onNextDialog([&shown, byEscape](QWidget* dialog) {
            shown = texts(dialog);
            if (byEscape)
                QTest::keyClick(dialog, Qt::Key_Escape);
            else
                dialog->close();
        });
        app->checkRecovery();
        // Neither a timer tick nor a normal exit may replace or delete a snapshot the user has not
        // decided on, so both run before the file is checked.
        tick->fire();
        app->onExit();
        EXPECT_FALSE(shown.isEmpty());
        EXPECT_EQ(snapshotName(snapshot), QStringLiteral("未保存的工作")) << "closed without a choice: kept";
    }
    // With the backup gone, the dialog must leave out the button that restores from it.
    QFile::remove(projectPath() + QStringLiteral(".bak"));
    {
        Storage storage(folders);
        storage.init();
        auto app = start(storage);
        onNextDialog([](QWidget* dialog) {
            EXPECT_EQ(buttonNamed(dialog, QStringLiteral("从 .bak 恢复")), nullptr);
            buttonNamed(dialog, QStringLiteral("忽略并删除快照"))->click();
        });
        app->checkRecovery();
        EXPECT_FALSE(QFile::exists(snapshot));
        app->onExit();
    }
    Storage next(folders);
    next.init();
    EXPECT_FALSE(next.checkRecovery().has_value());
}

TEST_F(Start, ClosingTheWindowOffersUnsavedWorkAtTheNextStartAndNothingAfterACleanClose)
{
    for (const bool unsaved : { true, false }) {
        // Each round gets its own folder, so the snapshot left by the unsaved round cannot turn up
        // in the other one.
        QTemporaryDir own;
        const FixedUserFolders ownFolders(own.path());
        {
            Storage storage(ownFolders);
            storage.init();
            auto app = start(storage);
            AppController& c = app->controller();
            c.setModuleId(QStringLiteral("sequence"), QStringLiteral("时序图设计"));
            if (unsaved) {
                Project edited = c.project();
                edited.name = QStringLiteral("关闭前的修改");
                c._mutate(edited);
            }
            // The block ends right after this, so the first app and storage are gone before
            // another storage opens the same folders.
            app->onExit();
        }
        Storage storage(ownFolders);
        storage.init();
        // The snapshot must be there in the first round and absent in the second, where a module
        // was chosen but nothing was edited.
        ASSERT_EQ(storage.checkRecovery().has_value(), unsaved);
        if (!unsaved)
            continue;
        auto app = start(storage);
        onNextDialog([](QWidget* dialog) { buttonNamed(dialog, QStringLiteral("恢复自动快照"))->click(); });
        app->checkRecovery();
        EXPECT_EQ(app->controller().project().name, QStringLiteral("关闭前的修改"));
        EXPECT_TRUE(app->controller().dirty());
    }
}

TEST_F(Start, NoticesAboutStorageAndTheLastRunsKeyFollowTheRecoveryCheck)
{
    // A plain file stands where a parent folder is needed, so "file/share" cannot be created and
    // storage has a problem to report.
    writeFileAtomically(dir.filePath(QStringLiteral("file")), "x");
    const FixedUserFolders blocked(dir.filePath(QStringLiteral("file/share")), dir.path());
    Storage storage(blocked);
    storage.init();
    auto app = start(storage);
    app->addStartNotice(QStringLiteral("上次的 Key 已丢失"));
    QString shown;
    onNextDialog([&shown](QWidget* dialog) {
        shown = texts(dialog);
        dialog->close();
    });
    app->afterFirstFrame();
    // The handler sees a single dialog, so finding both texts in what it read means the two
    // notices were shown together.
    EXPECT_TRUE(shown.contains(*storage.notice())) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("上次的 Key 已丢失"))) << shown.toStdString();
}

// The updater's end on the real exit path: a child process with the application and an unsaved
// change is ended by the installer's own call, and the next start offers that change.
TEST(UpdateEnd, TheInstallerEndsTheProgramWithTheUnsavedWorkOnOffer)
{
    QTemporaryDir root;
    QProcess child;
    // The child's error output goes to this process's own, so a failure inside it can be read in
    // the test log.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(KVQ_EXIT_CHILD), { root.path() });
    // False on a timeout of 30 seconds and also when the child could not be started, so the exit
    // checks below have a finished process to look at.
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << "7: the program came back from the installer's end";

    // The same root was handed to the child, so this storage reads what that process left on disk.
    const FixedUserFolders folders(root.path());
    Storage next(folders);
    next.init();
    const auto info = next.checkRecovery();
    ASSERT_TRUE(info);
    EXPECT_EQ(decodeProject(info->autosaveText.toUtf8()).name, QStringLiteral("升级前未保存的修改"));
}

} // namespace
} // namespace kvq
