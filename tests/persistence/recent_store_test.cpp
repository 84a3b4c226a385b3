/*
 * Checks the list of recent documents through its JSON file: the order and length that
 * remembering, removing and clearing give, the exact bytes written, and what loading accepts. The
 * fixture gives each test a temporary storage and a store bound to it. Tests that need odd
 * contents overwrite the store's file and load again, so load has to reflect the file as it is
 * now.
 */
#include "persistence/file_io.h"
#include "persistence/recent_store.h"
#include "support/temp_storage.h"

#include <QFile>
#include <gtest/gtest.h>

namespace kvq {
namespace {

class RecentStoreTest : public ::testing::Test {
protected:
    QStringList paths() const
    {
        QStringList out;
        for (const RecentDoc& d : store.load())
            out << d.path;
        return out;
    }
    // Declared before the store because members are built in this order and the store's
    // initializer takes ts.storage.
    test::TempStorage ts;
    RecentStore store { ts.storage };
};

TEST_F(RecentStoreTest, NewestFirstOnePerPathFifteenKept)
{
    // Times rise from 1000 to 1015, so f0 is the oldest of the sixteen and the one the limit
    // drops.
    for (int i = 0; i < 16; ++i)
        store.remember("sequence", QString("/d/f%1.seq.json").arg(i), 1000 + i);
    QStringList list = paths();
    ASSERT_EQ(list.size(), 15);
    EXPECT_EQ(list.first(), "/d/f15.seq.json");
    EXPECT_FALSE(list.contains("/d/f0.seq.json"));

    store.remember("sequence", "/d/f3.seq.json", 5000);
    list = paths();
    EXPECT_EQ(list.first(), "/d/f3.seq.json");
    EXPECT_EQ(list.count("/d/f3.seq.json"), 1);
    store.remember("sequence", "/d/F3.seq.json", 6000); // letter case differs: another entry
    // The list was already full, so the added entry pushes another out and the size stays at 15.
    EXPECT_EQ(paths().size(), 15);
    EXPECT_EQ(store.load().first().name, "F3.seq.json");

    store.remove("/d/f3.seq.json");
    EXPECT_FALSE(paths().contains("/d/f3.seq.json"));
    store.clear();
    EXPECT_TRUE(paths().isEmpty());
}

TEST_F(RecentStoreTest, FileFormatAndHandEditedEntries)
{
    store.remember("elec", "C:\\w\\a.elec.json", 42);
    EXPECT_EQ(readFileBytes(store.file()),
        R"([{"path":"C:\\w\\a.elec.json","moduleId":"elec","name":"a.elec.json","at":42}])");

    writeFileAtomically(store.file(),
        R"([{"path":"/x/b.json","moduleId":"arch","at":7.9},)"
        R"({"path":"/x/c.json"},5,{"path":"/x/d.json","moduleId":"linkage","at":9}])");
    // Two of four elements survive: c.json has neither moduleId nor time, and 5 is no object. The
    // entry with time 9 comes first though it stands last in the file. The other takes its name
    // from its path, and its time 7.9 is cut to 7.
    const QList<RecentDoc> docs = store.load();
    ASSERT_EQ(docs.size(), 2);
    EXPECT_EQ(docs[0].path, "/x/d.json");
    EXPECT_EQ(docs[1].name, "b.json");
    EXPECT_EQ(docs[1].atMs, 7);
}

TEST_F(RecentStoreTest, DamagedFilesReadAsEmpty)
{
    // The third text is a valid array, but one entry has a number as its path and the other has no
    // time, so neither is kept.
    for (const QByteArray& text : { QByteArray("{"), QByteArray(R"({"path":"x"})"),
             QByteArray(R"([{"path":5,"moduleId":"a"},{"path":"y","moduleId":"b"}])") }) {
        writeFileAtomically(store.file(), text);
        EXPECT_TRUE(store.load().isEmpty()) << text.constData();
    }
    // The file still holds the last bad text here; remember replaces it with a list of one instead
    // of failing.
    store.remember("sequence", "/d/n.seq.json", 1);
    EXPECT_EQ(paths(), QStringList { "/d/n.seq.json" });

    const QByteArray before = readFileBytes(store.file());
    store.remember("", "/d/z.seq.json", 2);
    store.remember("sequence", "", 2);
    EXPECT_EQ(readFileBytes(store.file()), before);
}

} // namespace
} // namespace kvq
