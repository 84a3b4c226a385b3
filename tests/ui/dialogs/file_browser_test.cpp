/*
 * Checks the naming rules for picked files and the folder browser built on them, without a user's
 * real home or desktop. The rules are plain functions tested with tables; the dialog is driven
 * through its methods and a key press, against a temporary folder tree. Dialogs of one test share
 * an application folder, where a confirmed dialog records its folder for the next one to start in.
 * A dialog without a path tries that record first, then the desktop, then the home folder.
 */
#include "platform/file_places.h"
#include "ui/dialogs/file_browser.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace kvq {
namespace {

// Stands in for the system's folders. Each call reads the fields afresh, so a test can change them
// between dialogs; an unset desktopDir means that there is no desktop.
class FakePlaces final : public FilePlaces {
public:
    QString home() const override { return homeDir; }
    std::optional<QString> desktop() const override { return desktopDir; }
    QStringList roots() const override { return { QDir::rootPath() }; }
    QString homeDir;
    std::optional<QString> desktopDir;
};

// Creates an empty file; its folder must exist already, since QFile does not create it. A failed
// ASSERT here leaves only this helper, and the calling test goes on.
void touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

TEST(FileBrowserRules, SuffixRuleKeepsReplacesOrAppends)
{
    // A name that already ends in the suffix stays, whatever its case. A different known ending is
    // replaced as a whole, so cell.seq.json becomes cell.arch.json, while an unknown one such as
    // .txt is kept and the suffix added. Outer spaces are trimmed first, and a blank name stays
    // empty instead of becoming a bare suffix.
    const struct {
        const char* name;
        const char* suffix;
        const char* result;
    } cases[] = {
        { "line.struct.json", ".struct.json", "line.struct.json" },
        { "plan.SVG", ".png", "plan.png" },
        { "plan.PNG", ".png", "plan.PNG" },
        { "plan", ".png", "plan.png" },
        { "flow.drawio", ".drawio", "flow.drawio" },
        { "notes.txt", ".drawio", "notes.txt.drawio" },
        { "cell.seq.json", ".arch.json", "cell.arch.json" },
        { "  cell  ", ".seq.json", "cell.seq.json" },
        { "   ", ".png", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            ensureSuffix(QString::fromUtf8(c.name), QString::fromUtf8(c.suffix)), QString::fromUtf8(c.result))
            << c.name;
}

TEST(FileBrowserRules, InitialNameAndLastSegment)
{
    EXPECT_EQ(initialFileName(".seq.json", {}), QStringLiteral("未命名设计.seq.json"));
    // Without a proposed name the last segment of the path is used, and a backslash separates
    // segments on every platform. A path that ends in a separator gives an empty name, not the
    // default one.
    EXPECT_EQ(initialFileName(".seq.json", { QStringLiteral("C:\\work\\a.seq.json"), {} }),
        QStringLiteral("a.seq.json"));
    EXPECT_EQ(
        initialFileName(".seq.json", { QStringLiteral("/work/a.seq.json"), QStringLiteral("b.seq.json") }),
        QStringLiteral("b.seq.json"));
    EXPECT_EQ(initialFileName(".png", { QStringLiteral("/work/"), {} }), QString());
    // A project name read from a file cannot lead the proposal out of the chosen folder.
    const std::pair<const char*, const char*> proposals[] = {
        { "../../etc/x-机构.png", "etcx-机构.png" },
        { "..\\..\\x.png", "x.png" },
        { "a....b.png", "ab.png" },
        { ".../x.png", ".x.png" },
        { "泵站-机构.png", "泵站-机构.png" },
        { "柜内排布_1Q:1*?\"<>|\t.md", "柜内排布_1Q1.md" },
    };
    // Separators, pairs of dots and characters that file names cannot hold are removed, and the
    // rest closes up. In ".../x.png" the first two dots go and the third stays, giving ".x.png";
    // "a....b.png" loses two pairs.
    for (const auto& [given, proposed] : proposals)
        EXPECT_EQ(initialFileName(".png", { QStringLiteral("/work/a.png"), QString::fromUtf8(given) }),
            QString::fromUtf8(proposed))
            << given;
}

class FileBrowser : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The home folder is really created because dialogs list it; the application folder is
        // only named here.
        places.homeDir = root.filePath(QStringLiteral("home"));
        QDir().mkpath(places.homeDir);
        appDir = root.filePath(QStringLiteral("ZVK"));
    }
    // Every dialog gets the same appDir and places, which is how the folder confirmed in one
    // reaches the next.
    std::unique_ptr<FileBrowserDialog> open(
        bool save, const QString& suffix, const PickFileOptions& options = {})
    {
        return std::make_unique<FileBrowserDialog>(nullptr, save, suffix, options, appDir, places);
    }

    QTemporaryDir root;
    FakePlaces places;
    QString appDir;
};

TEST_F(FileBrowser, ListsFoldersFirstThenMatchingFilesByLowerCasePath)
{
    const QDir dir(root.path());
    dir.mkpath(QStringLiteral("work/zeta"));
    dir.mkpath(QStringLiteral("work/Alpha"));
    for (const char* name : { "work/b.seq.json", "work/A.ZVK.JSON", "work/c.linkage.json", "work/readme.txt",
             "work/Shot.PNG", "work/shot.png.bak" })
        touch(dir.filePath(QString::fromUtf8(name)));

    // Opening with one JSON suffix also lists the other JSON design kinds, but not readme.txt. The
    // path names a folder, so the dialog starts inside it.
    auto json = open(false, QStringLiteral(".seq.json"), { dir.filePath(QStringLiteral("work")), {} });
    EXPECT_EQ(json->currentDir(), QDir::toNativeSeparators(dir.filePath(QStringLiteral("work"))));
    EXPECT_EQ(
        json->listedNames(), QStringList({ "Alpha", "zeta", "A.ZVK.JSON", "b.seq.json", "c.linkage.json" }));

    auto png = open(true, QStringLiteral(".png"), { dir.filePath(QStringLiteral("work")), {} });
    // The suffix has to end the name, in either case: Shot.PNG is listed and shot.png.bak is not.
    EXPECT_EQ(png->listedNames(), QStringList({ "Alpha", "zeta", "Shot.PNG" }));
}

TEST_F(FileBrowser, StartsBesideTheOpenFileAndConfirmsIntoTheCurrentFolder)
{
    const QString work = root.filePath(QStringLiteral("work"));
    QDir().mkpath(work);
    const QString file = QDir(work).filePath(QStringLiteral("cell.seq.json"));
    touch(file);

    auto dialog = open(true, QStringLiteral(".struct.json"), { file, {} });
    EXPECT_EQ(dialog->currentDir(), QDir::toNativeSeparators(work));
    // The name is taken over as it is, although its ending differs from the dialog's suffix.
    EXPECT_EQ(dialog->name(), QStringLiteral("cell.seq.json"));
    dialog->setName(QStringLiteral("   "));
    // Confirming a blank name does nothing: there is no result, and no folder is recorded for the
    // next dialog.
    dialog->confirm();
    EXPECT_EQ(dialog->result(), std::nullopt);
    EXPECT_FALSE(QFile::exists(lastDirFile(appDir)));

    dialog->setName(QStringLiteral("arm.struct.json"));
    // Enter in the name field does not confirm.
    QTest::keyClick(dialog->findChild<QLineEdit*>(), Qt::Key_Return);
    EXPECT_EQ(dialog->result(), std::nullopt);
    dialog->confirm();
    EXPECT_EQ(
        dialog->result(), QDir::toNativeSeparators(QDir(work).filePath(QStringLiteral("arm.struct.json"))));
    EXPECT_FALSE(QFile::exists(*dialog->result())) << "the browser never creates the file";

    // The next dialog without a path starts in the confirmed folder.
    QFile last(lastDirFile(appDir));
    ASSERT_TRUE(last.open(QIODevice::ReadOnly));
    // The record holds just the folder in native separators, without a line end.
    EXPECT_EQ(QString::fromUtf8(last.readAll()), QDir::toNativeSeparators(work));
    EXPECT_EQ(open(false, QStringLiteral(".png"))->currentDir(), QDir::toNativeSeparators(work));

    // A remembered folder that is gone falls back to the desktop, then the home folder.
    QDir(work).removeRecursively();
    // No desktop is set yet, so the home folder is the last choice; once desktopDir has a value,
    // it goes first.
    EXPECT_EQ(open(false, QStringLiteral(".png"))->currentDir(), QDir::toNativeSeparators(places.homeDir));
    places.desktopDir = root.path();
    EXPECT_EQ(open(false, QStringLiteral(".png"))->currentDir(), QDir::toNativeSeparators(root.path()));
}

TEST_F(FileBrowser, NavigationStopsAtTheRootAndShowsUnreadableFolders)
{
    auto dialog = open(false, QStringLiteral(".seq.json"), { places.homeDir, {} });
    EXPECT_EQ(dialog->name(), QStringLiteral("home"));

    dialog->goDesktop(); // no desktop: nothing happens
    EXPECT_EQ(dialog->currentDir(), QDir::toNativeSeparators(places.homeDir));

    dialog->goUp();
    EXPECT_EQ(dialog->currentDir(), QDir::toNativeSeparators(root.path()));
    EXPECT_TRUE(dialog->listedNames().contains(QStringLiteral("home")));

    dialog->navigate(QDir::rootPath());
    dialog->goUp();
    EXPECT_EQ(dialog->currentDir(), QDir::toNativeSeparators(QDir::rootPath()));

    const QString gone = root.filePath(QStringLiteral("gone"));
    dialog->navigate(gone);
    EXPECT_TRUE(dialog->errorText().startsWith(QStringLiteral("无法读取目录：")))
        << dialog->errorText().toStdString();
    EXPECT_TRUE(dialog->listedNames().isEmpty());
    // The failed folder still became the current one, so going up leads to its parent, and a
    // successful listing clears the error.
    dialog->goUp();
    EXPECT_EQ(dialog->currentDir(), QDir::toNativeSeparators(root.path()));
    EXPECT_TRUE(dialog->errorText().isEmpty());
}

} // namespace
} // namespace kvq
