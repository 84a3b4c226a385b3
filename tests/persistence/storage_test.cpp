#include "model/project_json.h"
#include "persistence/file_io.h"
#include "persistence/storage.h"
#include "platform/user_folders.h"
#include "support/temp_storage.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace kvq {
namespace {

using test::TempStorage;

TEST(Storage, FoldersUnderTheDataRootJoinedWithThePlatformSeparator)
{
    TempStorage ts;
    const QString sep = QDir::separator();
    EXPECT_EQ(ts.storage.appDir(), ts.root.path() + sep + "ZVK");
    EXPECT_EQ(ts.storage.currentFile(), ts.storage.appDir() + sep + "autosave" + sep + "current.seq.json");
    EXPECT_TRUE(QDir(ts.storage.autosaveDir()).exists());
    AppPaths::ensureLibrary(ts.storage);
    EXPECT_TRUE(QDir(AppPaths::templatesDir(ts.storage)).exists());
    EXPECT_EQ(AppPaths::symbolsDir(ts.storage), ts.storage.appDir() + sep + "library" + sep + "symbols");
}

TEST(Storage, ReadingFoldersBeforeInitFails)
{
    FixedUserFolders folders(QDir::tempPath());
    Storage storage(folders);
    EXPECT_THROW(storage.appDir(), FileError);
}

TEST(Storage, LegacyAutosaveFolderIsCopiedOnce)
{
    QTemporaryDir root;
    const QString legacy = joinPath(joinPath(root.path(), "Velmorra"), "autosave");
    writeFileAtomically(joinPath(legacy, "current.seq.json"), "snap");
    writeFileAtomically(joinPath(legacy, "session.json"), "{}");
    writeFileAtomically(joinPath(joinPath(legacy, "old"), "x.txt"), "x");
    FixedUserFolders folders(root.path());
    {
        Storage first(folders);
        first.init();
        EXPECT_EQ(readFileBytes(first.currentFile()), "snap");
        EXPECT_EQ(readFileBytes(joinPath(joinPath(first.autosaveDir(), "old"), "x.txt")), "x");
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
    EXPECT_FALSE(QFile::exists(path + ".bak"));
    const QByteArray first = readFileBytes(path);
    p.name = "second";
    ts.storage.saveProject(path, p);
    EXPECT_EQ(readFileBytes(path + ".bak"), first);

    const Json saved = parseJson(readFileBytes(path));
    const Json snapshot = parseJson(readFileBytes(ts.storage.currentFile()));
    for (const char* key : { "arch", "linkage", "structure", "elec" }) {
        EXPECT_FALSE(saved["project"].contains(key)) << key;
        EXPECT_TRUE(snapshot["project"].contains(key)) << key;
    }
    const Json session = parseJson(readFileBytes(ts.storage.sessionFile()));
    EXPECT_EQ(jsonToQString(session["projectPath"]), path);
    EXPECT_EQ(session["clean"], true);
}

TEST(Storage, MarkCleanKeepsOtherKeys)
{
    TempStorage ts;
    ts.storage.markClean();
    Json s = parseJson(readFileBytes(ts.storage.sessionFile()));
    EXPECT_TRUE(s["projectPath"].is_null());
    EXPECT_EQ(s["clean"], true);
    EXPECT_TRUE(s.contains("updatedAt"));

    writeFileAtomically(ts.storage.sessionFile(), R"({"extra":1,"projectPath":"p","clean":false})");
    ts.storage.markClean();
    s = parseJson(readFileBytes(ts.storage.sessionFile()));
    EXPECT_EQ(s.begin().key(), "extra");
    EXPECT_EQ(s["projectPath"], "p");
    EXPECT_EQ(s["clean"], true);
}

TEST(Storage, IsoTimeHasMilliseconds)
{
    EXPECT_EQ(Storage::isoLocal(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 60))), "2026-01-02T03:04:05.060");
}

// The previous run's files, laid down before a Storage starts.
struct PreviousRun {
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
    };
    const Row rows[] = {
        { "unclean", project, R"({"projectPath":null,"clean":false})", true },
        { "clean_text_is_not_clean", project, R"({"clean":"true"})", true },
        { "clean", project, R"({"clean":true})", false },
        { "damaged_session", project, "{", false },
        { "damaged_snapshot", "[1,2]", R"({"clean":false})", false },
        { "wrong_kind_of_path", project, R"({"projectPath":5,"clean":false})", false },
    };
    for (const Row& row : rows) {
        PreviousRun run;
        run.write(row.snapshot, row.session);
        Storage storage(run.folders);
        storage.init();
        EXPECT_EQ(storage.checkRecovery().has_value(), row.offered) << row.name;
        EXPECT_TRUE(QFile::exists(storage.currentFile())) << row.name; // left for the user
    }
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

    writeFileAtomically(doc + ".bak", "not json");
    {
        Storage storage(run.folders);
        storage.init();
        const auto info = storage.checkRecovery();
        ASSERT_TRUE(info);
        EXPECT_EQ(info->projectPath, doc);
        EXPECT_EQ(info->backupPath, doc + ".bak");
        EXPECT_FALSE(info->backupText);
        EXPECT_EQ(info->updatedAt, QDateTime(QDate(2026, 2, 3), QTime(4, 5, 6, 7)));
    }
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

    storage.clearRecovery();
    EXPECT_FALSE(storage.checkRecovery());
    EXPECT_FALSE(QFile::exists(storage.currentFile()));
    EXPECT_EQ(parseJson(readFileBytes(storage.sessionFile()))["clean"], true);
}

} // namespace
} // namespace kvq
