#include "persistence/file_io.h"
#include "platform/user_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#if defined(Q_OS_UNIX)
#include <sys/file.h>
#endif

namespace kvq {
namespace {

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// A save removes the temporaries that killed saves of the same document left beside it, and no
// other file: not another document's temporary, nor a user's file of a like name.
TEST(FileIo, ASaveRemovesWhatAnInterruptedSaveOfTheSameFileLeft)
{
    QTemporaryDir dir;
    const QString doc = joinPath(dir.path(), "plan.seq.json");
    writeFileAtomically(doc, "old");
    const QStringList abandoned
        = { "plan.seq.json.kvq-save-0123abcd", "plan.seq.json.bak.kvq-save-9f9f9f9f" };
    const QStringList kept
        = { "plan.seq.json.AbC123", "plan.seq.json.kvq-save-notes", "plan.seq.json.kvq-save-0123ABCD",
              "other.json.kvq-save-0123abcd", "xplan.seq.json.kvq-save-0123abcd" };
    for (const QString& name : abandoned + kept)
        writeFileAtomically(joinPath(dir.path(), name), "left");

    backupExisting(doc);
    writeFileAtomically(doc, "new");

    QStringList expected = kept + QStringList { "plan.seq.json", "plan.seq.json.bak" };
    expected.sort();
    EXPECT_EQ(filesIn(dir.path()), expected);
    EXPECT_EQ(readFileBytes(doc), "new");
    EXPECT_EQ(readFileBytes(doc + ".bak"), "old");
}

#if defined(Q_OS_UNIX)
// The temporary of a save under way, of this or another running copy, is left to it.
TEST(FileIo, TheTemporaryOfASaveUnderWayStays)
{
    QTemporaryDir dir;
    const QString doc = joinPath(dir.path(), "plan.seq.json");
    QFile underWay(doc + ".kvq-save-0123abcd");
    ASSERT_TRUE(underWay.open(QIODevice::WriteOnly));
    ASSERT_EQ(::flock(underWay.handle(), LOCK_EX | LOCK_NB), 0);
    writeFileAtomically(doc, "new");
    EXPECT_TRUE(QFileInfo::exists(underWay.fileName()));
    removeAbandonedTemporaries(dir.path());
    EXPECT_TRUE(QFileInfo::exists(underWay.fileName()));
    underWay.close();
    removeAbandonedTemporaries(dir.path());
    EXPECT_EQ(filesIn(dir.path()), QStringList { "plan.seq.json" });
}

// A save through a link replaces the file it leads to and keeps that file's permissions.
TEST(FileIo, ASaveThroughALinkWritesItsTargetWithItsPermissions)
{
    QTemporaryDir dir;
    const QString target = joinPath(dir.path(), "real.json");
    const QString link = joinPath(dir.path(), "link.json");
    writeFileAtomically(target, "old");
    const QFile::Permissions owner
        = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
    ASSERT_TRUE(QFile::setPermissions(target, owner));
    ASSERT_TRUE(QFile::link(target, link));
    writeFileAtomically(link, "new");
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readFileBytes(target), "new");
    EXPECT_EQ(QFileInfo(target).permissions(), owner);
}
#endif

} // namespace
} // namespace kvq
