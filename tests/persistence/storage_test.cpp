/*
 * Drives Storage through whole runs on temporary folders: it lays down what an earlier run may
 * have left, calls init, and checks the folders, snapshot, session file, notice and recovery offer
 * that follow. A Storage object stands for one run of the program, so destroying it without
 * markClean plays a crash. Order matters within a run: init comes before the folders are read, and
 * an autosave tick made while a recovery is on offer must leave the offered snapshot alone.
 * Projects get distinct names where a test has to tell one run's work from another's.
 */
#include "model/project_json.h"
#include "persistence/file_io.h"
#include "persistence/storage.h"
#include "platform/user_folders.h"
#include "support/temp_storage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

namespace kvq {
namespace {

using test::TempStorage;

TEST(Storage, FoldersUnderTheDataRootJoinedWithThePlatformSeparator)
{
    TempStorage ts;
    const QString sep = QDir::separator();
    EXPECT_EQ(ts.storage.appDir(), ts.root.path() + sep + "ZVK");
    EXPECT_EQ(ts.storage.currentFile(), ts.storage.appDir() + sep + "autosave" + sep + "current.seq.json");
    // The autosave folder is there before ensureLibrary is called; the templates folder is looked
    // for after that call.
    EXPECT_TRUE(QDir(ts.storage.autosaveDir()).exists());
    AppPaths::ensureLibrary(ts.storage);
    EXPECT_TRUE(QDir(AppPaths::templatesDir(ts.storage)).exists());
    EXPECT_EQ(AppPaths::symbolsDir(ts.storage), ts.storage.appDir() + sep + "library" + sep + "symbols");
}

TEST(Storage, ReadingFoldersBeforeInitFails)
{
    // The root is an ordinary temporary folder, so the missing init call is what makes appDir
    // throw.
    FixedUserFolders folders(QDir::tempPath());
    Storage storage(folders);
    EXPECT_THROW(storage.appDir(), FileError);
}

TEST(Storage, LegacyAutosaveFolderIsCopiedOnce)
{
    QTemporaryDir root;
    const QString legacy = joinPath(joinPath(root.path(), "Velmorra"), "autosave");
    const QByteArray snapshot = encodeProject(Project::demo(), true);
    writeFileAtomically(joinPath(legacy, "current.seq.json"), snapshot);
    writeFileAtomically(joinPath(legacy, "session.json"), R"({"clean":true})");
    // A file one folder deeper shows that the copy takes subfolders along.
    writeFileAtomically(joinPath(joinPath(legacy, "old"), "x.txt"), "x");
    FixedUserFolders folders(root.path());
    {
        Storage first(folders);
        first.init();
        EXPECT_EQ(readFileBytes(first.currentFile()), snapshot);
        EXPECT_EQ(readFileBytes(joinPath(joinPath(first.autosaveDir(), "old"), "x.txt")), "x");
        // Deleting the copied snapshot makes a repeated copy visible: if the second init copied
        // again, the file would be back.
        QFile::remove(first.currentFile());
    }
    Storage second(folders);
    second.init();
    EXPECT_FALSE(QFile::exists(second.currentFile()));
}

TEST(Storage, SaveProjectMakesTheBackupAndRecordsACleanSnapshot)
{
    TempStorage ts;
    const QString path = ts.path("a.seq.json");
    Project p = Project::demo();
    ts.storage.saveProject(path, p);
    // The first save finds no earlier file, so there is nothing to back up. The second one puts
    // the first one's exact bytes in the .bak file.
    EXPECT_FALSE(QFile::exists(path + ".bak"));
    const QByteArray first = readFileBytes(path);
    p.name = "second";
    ts.storage.saveProject(path, p);
    EXPECT_EQ(readFileBytes(path + ".bak"), first);

    const Json saved = parseJson(readFileBytes(path));
    const Json snapshot = parseJson(readFileBytes(ts.storage.currentFile()));
    // One save writes two forms of the same project: the document leaves these four keys out,
    // while the snapshot carries them.
    for (const char* key : { "arch", "linkage", "structure", "elec" }) {
        EXPECT_FALSE(saved["project"].contains(key)) << key;
        EXPECT_TRUE(snapshot["project"].contains(key)) << key;
    }
    const Json session = parseJson(readFileBytes(ts.storage.sessionFile()));
    // The save also ties the session to the document's path and marks it clean, so the next start
    // has no reason to offer the snapshot.
    EXPECT_EQ(jsonToQString(session["projectPath"]), path);
    EXPECT_EQ(session["clean"], true);
}

TEST(Storage, MarkCleanKeepsOtherKeys)
{
    TempStorage ts;
    ts.storage.markClean();
    Json s = parseJson(readFileBytes(ts.storage.sessionFile()));
    // With no project path known, the key is written as null and not left out.
    EXPECT_TRUE(s["projectPath"].is_null());
    EXPECT_EQ(s["clean"], true);
    EXPECT_TRUE(s.contains("updatedAt"));

    writeFileAtomically(ts.storage.sessionFile(), R"({"extra":1,"projectPath":"p","clean":false})");
    ts.storage.markClean();
    s = parseJson(readFileBytes(ts.storage.sessionFile()));
    // The extra key is still the first one, so markClean changes the object it read in place and
    // keeps the key order as well as the values.
    EXPECT_EQ(s.begin().key(), "extra");
    EXPECT_EQ(s["projectPath"], "p");
    EXPECT_EQ(s["clean"], true);
}

TEST(Storage, IsoTimeHasMilliseconds)
{
    // The 60 milliseconds must be padded to .060; written as .60 they would read as 600.
    EXPECT_EQ(Storage::isoLocal(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 60))), "2026-01-02T03:04:05.060");
}

// The previous run's files, laid down before a Storage starts.
struct PreviousRun {
    // Declared first because the folders and the autosave path are initialized from it. The
    // directory is deleted together with this object.
    QTemporaryDir root;
    FixedUserFolders folders { root.path() };
    QString autosave = joinPath(joinPath(root.path(), "ZVK"), "autosave");

    void write(const QByteArray& snapshot, const QByteArray& session)
    {
        writeFileAtomically(joinPath(autosave, "current.seq.json"), snapshot);
        writeFileAtomically(joinPath(autosave, "session.json"), session);
    }
};

TEST(Storage, RecoveryCheck)
{
    const QByteArray project = encodeProject(Project::demo(), true);
    struct Row {
        const char* name;
        QByteArray snapshot;
        QByteArray session;
        bool offered;
        bool unreadable; // kept aside under another name, with a notice
    };
    // The boolean true counts as clean and the text "true" does not, so the second row is still
    // offered. The last three rows fail in different ways: a session cut off after its brace, a
    // snapshot that is valid JSON but no project, and a path that is a number.
    const Row rows[] = {
        { "unclean", project, R"({"projectPath":null,"clean":false})", true, false },
        { "clean_text_is_not_clean", project, R"({"clean":"true"})", true, false },
        { "clean", project, R"({"clean":true})", false, false },
        { "damaged_session", project, "{", false, true },
        { "damaged_snapshot", "[1,2]", R"({"clean":false})", false, true },
        { "wrong_kind_of_path", project, R"({"projectPath":5,"clean":false})", false, true },
    };
    for (const Row& row : rows) {
        PreviousRun run;
        run.write(row.snapshot, row.session);
        Storage storage(run.folders);
        storage.init();
        EXPECT_EQ(storage.checkRecovery().has_value(), row.offered) << row.name;
        // The tick comes after the check on purpose: the assertions below then show that it
        // overwrote neither an offered snapshot nor one set aside.
        storage.writeAutosave(Project::demo(), true, std::nullopt); // this run's first tick
        const QString aside = joinPath(run.autosave, "current.seq.json.damaged");
        if (row.unreadable) {
            // Both files are set aside together even if one of them is fine: in the
            // damaged_session row the good project bytes are kept here too, so the work can still
            // be recovered by hand.
            EXPECT_EQ(readFileBytes(aside), row.snapshot) << row.name;
            EXPECT_EQ(readFileBytes(joinPath(run.autosave, "session.json.damaged")), row.session) << row.name;
            ASSERT_TRUE(storage.notice()) << row.name;
            EXPECT_TRUE(storage.notice()->contains(aside)) << row.name;
        } else {
            EXPECT_FALSE(QFile::exists(aside)) << row.name;
            EXPECT_FALSE(storage.notice()) << row.name;
        }
        if (row.offered) { // left for the user until a choice is made
            EXPECT_EQ(readFileBytes(storage.currentFile()), row.snapshot) << row.name;
        }
    }
}

// A lock file is trusted only while the process it names runs: an empty one (a run killed between
// creating and writing it), a damaged one and one of an ended process leave the slot's snapshot
// on offer, and the slot to this run.
TEST(Storage, ALockNamingNoRunningProcessHidesNoSnapshot)
{
    QProcess ended;
    ended.start(QStringLiteral("true"));
    ASSERT_TRUE(ended.waitForStarted());
    // Read before the wait for the end, since QProcess reports 0 once no process is running.
    const qint64 endedPid = ended.processId();
    ASSERT_TRUE(ended.waitForFinished());
    const QByteArray rows[] = {
        "",
        "garbled\n\xff\x01",
        QByteArray::number(endedPid) + "\nkvq_domain_tests\n" + QSysInfo::machineHostName().toUtf8() + "\n",
    };
    for (const QByteArray& lock : rows) {
        SCOPED_TRACE(lock.toStdString());
        PreviousRun run;
        Project work = Project::demo();
        work.name = QStringLiteral("崩溃前的工作");
        run.write(encodeProject(work, true), R"({"projectPath":null,"clean":false})");
        writeFileAtomically(joinPath(run.autosave, "current.lock"), lock);
        Storage storage(run.folders);
        storage.init();
        const auto info = storage.checkRecovery();
        ASSERT_TRUE(info);
        // The changed name proves that the text comes from the previous run and not from a fresh
        // demo project.
        EXPECT_EQ(decodeProject(info->autosaveText.toUtf8()).name, work.name);
        // The stale lock does not push this run to another slot either: it gets the first slot's
        // file name.
        EXPECT_EQ(storage.currentFile(), joinPath(run.autosave, "current.seq.json"));
    }
}

// What a write killed half-way leaves in the program's own folders goes at the next start.
TEST(Storage, TheStartRemovesWhatInterruptedWritesLeft)
{
    PreviousRun run;
    run.write(encodeProject(Project::demo(), true), R"({"clean":true})");
    const QString appDir = joinPath(run.root.path(), "ZVK");
    // The three files cover the reach of the cleanup: this run's slot, a second slot that this run
    // does not use, and the folder above autosave, where recent.json lives.
    const QStringList left = { joinPath(run.autosave, "current.seq.json.kvq-save-0123abcd"),
        joinPath(run.autosave, "session-2.json.kvq-save-ffffffff"),
        joinPath(appDir, "recent.json.kvq-save-00c0ffee") };
    for (const QString& file : left)
        writeFileAtomically(file, "{");
    Storage storage(run.folders);
    storage.init();
    for (const QString& file : left)
        EXPECT_FALSE(QFile::exists(file)) << file.toStdString();
}

TEST(Storage, RecoveryOffersABackupThatReadsAsAProject)
{
    PreviousRun run;
    const QString doc = joinPath(run.root.path(), "line.seq.json");
    Json session = Json::object();
    session["projectPath"] = qstringToJson(doc);
    session["clean"] = false;
    session["updatedAt"] = "2026-02-03T04:05:06.007";
    run.write(encodeProject(Project::demo(), true), writeJson(session, JsonStyle::Compact));

    // The backup exists but does not parse, so the offer below names its path and carries no text
    // for it.
    writeFileAtomically(doc + ".bak", "not json");
    {
        Storage storage(run.folders);
        storage.init();
        const auto info = storage.checkRecovery();
        ASSERT_TRUE(info);
        EXPECT_EQ(info->projectPath, doc);
        EXPECT_EQ(info->backupPath, doc + ".bak");
        EXPECT_FALSE(info->backupText);
        // The time in the session has no zone and is read as local time; its .007 becomes 7
        // milliseconds.
        EXPECT_EQ(info->updatedAt, QDateTime(QDate(2026, 2, 3), QTime(4, 5, 6, 7)));
    }
    // Same path, now with a readable project. A new Storage has to be started to see the change in
    // a fresh check.
    writeFileAtomically(doc + ".bak", encodeProject(Project::demo(), false));
    Storage storage(run.folders);
    storage.init();
    EXPECT_TRUE(storage.checkRecovery()->backupText);
}

TEST(Storage, ThePreviousRunSurvivesTheFirstTickOfTheNext)
{
    PreviousRun run;
    run.write(encodeProject(Project::demo(), true), R"({"projectPath":null,"clean":false})");
    Storage storage(run.folders);
    storage.init();
    storage.writeAutosave(Project::demo(), true, std::nullopt); // the new run's first tick
    ASSERT_TRUE(storage.checkRecovery());

    // Clearing ends the offer, deletes the snapshot and marks the session clean, so the next start
    // finds nothing to offer. The tick held back above is not written afterwards: the snapshot
    // file stays absent.
    storage.clearRecovery();
    EXPECT_FALSE(storage.checkRecovery());
    EXPECT_FALSE(QFile::exists(storage.currentFile()));
    EXPECT_EQ(parseJson(readFileBytes(storage.sessionFile()))["clean"], true);
}

} // namespace
} // namespace kvq

namespace kvq {
namespace {

// A data root and a temporary folder of their own.
struct Folders {
    // Comes first because root and temp are built from its path. The constructor makes the temp
    // folder but not root, which is left for Storage to create.
    QTemporaryDir dir;
    QString root = joinPath(dir.path(), "share");
    QString temp = joinPath(dir.path(), "tmp");
    Folders() { QDir().mkpath(temp); }
    // Takes root and temp as they are at the call, so a test that changes either must do so before
    // calling this.
    FixedUserFolders folders() const { return FixedUserFolders(root, temp); }
};

// True if the owner has full access and nobody else has any. Outside Unix it returns true without
// looking, so the check has no effect there.
bool onlyTheOwnerMayEnter(const QString& path)
{
#if defined(Q_OS_UNIX)
    const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    // Qt reports the current user's rights in the User flags beside the Owner flags, so both sets
    // are masked out and what remains belongs to group and others. Mode 0700 leaves 0 and passes;
    // 0750 leaves the group's read and execute flags and fails. The second half rejects a folder
    // that its owner cannot fully use.
    return (QFileInfo(path).permissions() & ~(owner | QFile::ReadUser | QFile::WriteUser | QFile::ExeUser))
        == 0
        && (QFileInfo(path).permissions() & owner) == owner;
#else
    Q_UNUSED(path);
    return true;
#endif
}

TEST(Storage, TheDataFolderIsTheUsersAloneAndFallsBackToTheTemporaryFolderWithANotice)
{
    struct Row {
        const char* name;
        bool rootUsable;
        bool fallbackNameTaken; // a file of the fallback folder's name, as another user could make
    };
    for (const Row row : { Row { "data_root", true, false }, Row { "unwritable_root", false, false },
             Row { "fallback_name_taken", false, true } }) {
        Folders f;
        if (!row.rootUsable) {
            writeFileAtomically(joinPath(f.dir.path(), "file"), "x");
            f.root = joinPath(joinPath(f.dir.path(), "file"), "share"); // below a file: never creatable
        }
#if defined(Q_OS_UNIX)
        // The name with the effective user id is occupied by a plain file, so Storage has to find
        // another one. That is why the check below asks for the prefix and not for an exact name.
        if (row.fallbackNameTaken)
            writeFileAtomically(joinPath(f.temp, "ZVK-" + QString::number(::geteuid())), "blocked");
#endif
        const FixedUserFolders folders = f.folders();
        Storage storage(folders);
        ASSERT_NO_THROW(storage.init()) << row.name;
        EXPECT_TRUE(QFileInfo(storage.autosaveDir()).isDir()) << row.name;
        EXPECT_TRUE(onlyTheOwnerMayEnter(storage.appDir())) << row.name;
        if (row.rootUsable) {
            EXPECT_EQ(storage.appDir(), joinPath(f.root, "ZVK"));
            EXPECT_FALSE(storage.notice());
            continue;
        }
        EXPECT_TRUE(storage.appDir().startsWith(joinPath(f.temp, "ZVK-"))) << row.name;
        ASSERT_TRUE(storage.notice()) << row.name;
        // The notice must name both folders, the one that could not be used and the one used
        // instead, so that the user can find the files.
        EXPECT_TRUE(storage.notice()->contains(joinPath(f.root, "ZVK"))) << row.name;
        EXPECT_TRUE(storage.notice()->contains(storage.appDir())) << row.name;
    }
}

TEST(Storage, AFolderAnOlderVersionLeftInTheTemporaryFolderMovesOnce)
{
    Folders f;
    const QString older = joinPath(f.temp, "ZVK");
    writeFileAtomically(joinPath(older, "recent.json"), R"([{"path":"/w/a.seq.json"}])");
    Project work = Project::demo();
    work.name = "旧版本未保存的工作";
    writeFileAtomically(joinPath(joinPath(older, "autosave"), "current.seq.json"), encodeProject(work, true));
    writeFileAtomically(
        joinPath(joinPath(older, "autosave"), "session.json"), R"({"projectPath":null,"clean":false})");
    const FixedUserFolders folders = f.folders();
    {
        Storage storage(folders);
        storage.init();
        EXPECT_EQ(readFileBytes(joinPath(storage.appDir(), "recent.json")), R"([{"path":"/w/a.seq.json"}])");
        const auto info = storage.checkRecovery();
        ASSERT_TRUE(info);
        EXPECT_EQ(decodeProject(info->autosaveText.toUtf8()).name, work.name);
        // The old folder is gone after init, so its contents were moved and not copied.
        EXPECT_FALSE(QFileInfo::exists(older));
    }
    // A folder of the old name turns up again with other contents. The second init must not let
    // its empty list replace the entry that was moved first.
    writeFileAtomically(joinPath(older, "recent.json"), "[]");
    Storage again(folders);
    again.init();
    EXPECT_EQ(readFileBytes(joinPath(again.appDir(), "recent.json")), R"([{"path":"/w/a.seq.json"}])");
}

TEST(Storage, ASaveSucceedsWhenOnlyTheSnapshotCannotBeWritten)
{
    TempStorage ts;
    ASSERT_TRUE(QDir().mkpath(ts.storage.currentFile())); // a folder where the snapshot goes
    const QString path = ts.path("a.seq.json");
    // The write of the snapshot fails because a folder has its name, while the document's path is
    // free. An exception here would report a failed save although the document is on disk.
    EXPECT_NO_THROW(ts.storage.saveProject(path, Project::demo()));
    EXPECT_EQ(decodeProject(readFileBytes(path)).name, Project::demo().name);
}

// Writes an unclean snapshot of a project named `name` as a copy of the program would.
void leaveWork(Storage& storage, const QString& name)
{
    Project work = Project::demo();
    work.name = name;
    storage.writeAutosave(work, false, std::nullopt);
}

// Gives the project name in the current offer, or a null string if there is none, so a missing
// offer shows up as a failed comparison and not as access to an empty optional.
QString offeredName(const Storage& storage)
{
    const auto info = storage.checkRecovery();
    return info ? decodeProject(info->autosaveText.toUtf8()).name : QString();
}

TEST(Storage, ASecondRunningCopyNeverTouchesTheFirstOnesSnapshot)
{
    Folders f;
    const FixedUserFolders folders = f.folders();
    // Held by pointer so that this run can be ended halfway through the test, after the second one
    // has come and gone.
    auto first = std::make_unique<Storage>(folders);
    first->init();
    leaveWork(*first, "第一个窗口");
    {
        Storage second(folders);
        second.init();
        // The first copy is still alive and holds its slot, so the second must get a different
        // file for its snapshot.
        EXPECT_NE(second.currentFile(), first->currentFile());
        EXPECT_FALSE(second.checkRecovery()) << "a running copy's work is not offered";
        leaveWork(second, "第二个窗口");
        second.clearRecovery(); // then quits cleanly
        second.markClean();
    }
    first.reset(); // ends without its exit handler
    Storage next(folders);
    next.init();
    // The first copy's snapshot was left unclean and its owner is gone, so it is offered now. The
    // second copy's was cleared and marked clean, so it does not compete.
    EXPECT_EQ(offeredName(next), "第一个窗口");
}

TEST(Storage, EverySnapshotLeftUncleanIsOfferedInTurnAndStaysUntilDecided)
{
    Folders f;
    const FixedUserFolders folders = f.folders();
    {
        // Both objects live at the same time, so each gets a slot of its own and two unclean
        // snapshots remain when the scope ends.
        Storage a(folders);
        a.init();
        Storage b(folders);
        b.init();
        leaveWork(a, "甲");
        leaveWork(b, "乙");
    } // both crash
    QString firstSnapshot;
    {
        Storage next(folders);
        next.init();
        EXPECT_EQ(offeredName(next), "甲");
        // Remembered across runs: the later checks use this path to follow the same snapshot until
        // it is adopted.
        firstSnapshot = next.checkRecovery()->snapshotFile;
        leaveWork(next, "新的一次运行"); // a tick before the choice: held back
        EXPECT_EQ(decodeProject(readFileBytes(firstSnapshot)).name, "甲");
        next.keepRecovery(); // closed without a choice
        // Keeping the offer moves this run to another slot, so its ticks no longer aim at the kept
        // file. It also brings up the next snapshot, since offers come one at a time.
        EXPECT_NE(next.currentFile(), firstSnapshot);
        EXPECT_EQ(offeredName(next), "乙");
        next.clearRecovery(); // discarded
        EXPECT_FALSE(next.checkRecovery());
        // Nothing is on offer any more, so this tick is not held back. The next check shows that
        // it left the kept snapshot alone.
        leaveWork(next, "新的一次运行");
        EXPECT_EQ(decodeProject(readFileBytes(firstSnapshot)).name, "甲");
        next.markClean();
    }
    Storage later(folders);
    later.init();
    // The kept snapshot is offered again in a new run. The discarded one does not return, and the
    // run in between ended clean.
    EXPECT_EQ(offeredName(later), "甲");
    later.adoptRecovery(); // restored: its slot is this run's from now on
    EXPECT_FALSE(later.checkRecovery());
    // After adoption the run writes to the slot the work came from, so its next ticks replace that
    // snapshot instead of leaving a second copy behind.
    EXPECT_EQ(later.currentFile(), firstSnapshot);
}

} // namespace
} // namespace kvq
