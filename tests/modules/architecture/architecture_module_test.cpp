// New, open and save of architecture documents and the mechanism round trip, through the
// application's shell.

#include "modules/architecture/architecture_commands.h"
#include "modules/linkage/linkage_commands.h"
#include "modules/sequence/sequence_shell.h"
#include "ui/dialogs/dialog_test_util.h"

#include <QFile>
#include <QLabel>
#include <QToolButton>
#include <gtest/gtest.h>

namespace kvq {
namespace {

// A file that cannot be opened gives an empty array, so a missing file shows up as a failed byte
// comparison in the calling test.
QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The ASSERT inside this helper returns from the helper alone; the calling test runs on. The bytes
// reach the disk when f goes out of scope and closes, and QFile creates no folders, so the target
// folder must exist beforehand.
void write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

struct ArchShell : test::SequenceShell {
    ArchShell()
        : test::SequenceShell({ QStringLiteral("architecture"), QStringLiteral("linkage") })
    {
    }
    ArchitectureCommands& arch() { return controller->architecture(); }

    // nextPick stands in for the user's choice of file, so it has to be set before open() asks for
    // one.
    void openFile(const QString& path)
    {
        nextPick = path;
        shell->open();
        test::settle();
    }

    // Opens a file that the shell refuses; the texts of the message it shows.
    QString refusedOpen(const QString& path)
    {
        QString message;
        // The handler is registered before the open that raises the message. It captures a local
        // by reference, so it has to run before this function returns.
        onNextDialog([&message](QWidget* box) {
            ASSERT_TRUE(box);
            // Each label's text ends in '|', which lets a caller check the heading and the start
            // of the explanation in one comparison.
            for (auto* label : box->findChildren<QLabel*>())
                message += label->text() + QLatin1Char('|');
            buttonNamed(box, QStringLiteral("确定"))->click();
        });
        openFile(path);
        return message;
    }

    // Looked up after the SequenceShell base is constructed, since members are initialised after
    // bases. A failed lookup leaves it null, which the first test asserts against before using it.
    ModulePtr module = moduleById(QStringLiteral("architecture"));
};

TEST(ArchitectureModule, NewOpenAndSaveThroughTheShell)
{
    ArchShell f;
    ASSERT_TRUE(f.module);
    EXPECT_EQ(f.module->suffix(), QStringLiteral(".arch.json"));
    f.shell->startModule(f.module);
    test::settle();
    AppController& c = *f.controller;
    EXPECT_EQ(c.moduleId(), ModuleIds::architecture);
    EXPECT_EQ(c.status(), f.module->enterStatus());
    // A new document counts as unsaved although it is still empty, and it has no path until the
    // first save.
    EXPECT_TRUE(c.dirty());
    EXPECT_TRUE(c.project().arch->isEmpty());
    EXPECT_EQ(f.module->filePath(c), std::nullopt);

    f.arch().insertArchLibraryShape(ArchShapeType::server);
    f.arch().addArchLayer();
    const QString path = f.ts.path(QStringLiteral("docs/net.arch.json"));
    f.nextPick = path;
    f.shell->save();
    // The first save has no path and asks for one.
    EXPECT_EQ(f.picks, (QStringList { "save .arch.json" }));
    EXPECT_EQ(c.status(), QStringLiteral("已保存 net.arch.json（含 .bak 备份）"));
    EXPECT_FALSE(c.dirty());
    EXPECT_EQ(f.module->filePath(c), path);
    const QByteArray saved = bytesOf(path);
    EXPECT_EQ(saved, c.project().arch->encode());
    // There was no earlier file to keep, so no backup appears even though the status text mentions
    // one.
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".bak")));

    // A second save keeps the first under ".bak".
    f.arch().insertArchLibraryShape(ArchShapeType::cloud);
    f.shell->save();
    EXPECT_EQ(bytesOf(path + QStringLiteral(".bak")), saved);

    // The file opens as saved, and saving it again gives the same bytes.
    write(f.ts.path(QStringLiteral("docs/first.arch.json")), saved);
    // The shape inserted next makes the document dirty, so opening another file asks first. The
    // answer must be in place before open() runs.
    onNextDialog([](QWidget* dialog) { buttonNamed(dialog, QStringLiteral("继续"))->click(); });
    f.arch().insertArchLibraryShape(ArchShapeType::queue);
    f.nextPick = f.ts.path(QStringLiteral("docs/first.arch.json"));
    f.shell->open();
    test::settle();
    EXPECT_EQ(c.status(), QStringLiteral("已打开 first.arch.json"));
    EXPECT_FALSE(c.dirty());
    EXPECT_FALSE(c.canUndo() || c.canRedo());
    const QString again = f.ts.path(QStringLiteral("docs/again.arch.json"));
    f.nextPick = again;
    f.shell->saveAs();
    EXPECT_EQ(bytesOf(again), saved);
}

TEST(ArchitectureModule, OldFilesOpenAndDamagedOnesLeaveTheDocument)
{
    ArchShell f;
    f.shell->startModule(f.module);
    test::settle();
    AppController& c = *f.controller;
    c.setDirty(false); // nothing to lose: no question before opening

    const QString sample = QStringLiteral(KVQ_TEST_DATA_DIR "/architecture/sample.arch.json");
    f.openFile(sample);
    EXPECT_EQ(c.status(), QStringLiteral("已打开 sample.arch.json"));
    EXPECT_FALSE(c.project().arch->isEmpty());
    // The canvas fits the page to its size on opening.
    ArchDoc expected = *ArchDoc::decode(bytesOf(sample));
    // The fit depends on the canvas size, so the view is copied from the opened document. The byte
    // comparison then covers the rest of the content.
    expected.zoom = c.project().arch->zoom;
    expected.panX = c.project().arch->panX;
    expected.panY = c.project().arch->panY;
    EXPECT_EQ(c.project().arch->encode(), expected.encode()) << "nothing but the view changes on the way in";

    const ArchDocPtr before = c.project().arch;
    const QString bad = f.ts.path(QStringLiteral("bad.arch.json"));
    // The array is not closed, so parsing fails before any document content could be read.
    write(bad, "[1, 2");
    const QString message = f.refusedOpen(bad);
    EXPECT_TRUE(message.startsWith(QStringLiteral("打开失败|不是有效的架构图文档：")))
        << message.toStdString();
    // This compares pointers: a refused open must leave the very same document object in place,
    // not an equal copy.
    EXPECT_EQ(c.project().arch, before);
    EXPECT_EQ(f.module->filePath(c), sample);
}

TEST(ArchitectureModule, AStoredZoomOfZeroOrBelowGivesWayToThePageFit)
{
    ArchShell f;
    f.shell->startModule(f.module);
    test::settle();
    AppController& c = *f.controller;
    // No dialog handler is registered in this test, so the document must be clean before the first
    // open. The fit does not make it dirty again for the second.
    c.setDirty(false);
    for (const char* zoom : { "0", "-2" }) {
        SCOPED_TRACE(zoom);
        const QString path = f.ts.path(QStringLiteral("zoom%1.arch.json").arg(QString::fromLatin1(zoom)));
        write(path, QByteArray("{\"zoom\": ") + zoom + ", \"panX\": 5, \"panY\": 7}");
        f.openFile(path);
        EXPECT_GT(c.project().arch->zoom, 0);
        // Whether or not the canvas has a size yet, the view shown is the page's.
        f.arch().setArchViewport({ 1281, 933 });
        f.arch().afterArchLayout();
        EXPECT_DOUBLE_EQ(c.project().arch->zoom, 1);
        EXPECT_DOUBLE_EQ(c.project().arch->panX, 46);
    }
}

TEST(ArchitectureModule, MechanismRoundTripThroughTheSendButton)
{
    ArchShell f;
    f.shell->startModule(moduleById(QStringLiteral("linkage")));
    test::settle();
    AppController& c = *f.controller;
    c.linkage().insertLinkageTemplate(LinkageTemplate::fourBar);
    test::settle();
    auto* send = test::named<QToolButton>(f.shell, QStringLiteral("linkageSendButton"));
    ASSERT_TRUE(send);
    EXPECT_EQ(send->toolTip(), QStringLiteral("插入到架构图"));
    QTest::mouseClick(send, Qt::LeftButton);
    test::settle();
    EXPECT_EQ(c.moduleId(), ModuleIds::architecture);
    EXPECT_EQ(c.status(), QStringLiteral("已把机构插入架构图"));
    // The inserted block is left selected, which is how the test learns its id.
    const QString id = *f.arch().archSelId();
    EXPECT_EQ(c.project().arch->shapeById(id)->mechanism->encode(), c.project().linkage->encode());

    // Opening the mechanism from its block ties the linkage module to that shape, so the same
    // button now updates the block instead of inserting another.
    f.arch().openLinkageFromShape(id);
    test::settle();
    EXPECT_EQ(c.moduleId(), ModuleIds::linkage);
    // The module was left and entered again, so the button is looked up anew; the earlier pointer
    // may belong to a page that is gone.
    send = test::named<QToolButton>(f.shell, QStringLiteral("linkageSendButton"));
    ASSERT_TRUE(send);
    EXPECT_EQ(send->toolTip(), QStringLiteral("更新架构图机构块"));
    c.linkage().addLinkagePoint({ 500, 500 });
    const QByteArray edited = c.project().linkage->encode();
    QTest::mouseClick(send, Qt::LeftButton);
    test::settle();
    EXPECT_EQ(c.moduleId(), ModuleIds::architecture);
    EXPECT_EQ(c.status(), QStringLiteral("已更新架构图机构块"));
    // One shape means the block was updated in place under its old id.
    EXPECT_EQ(c.project().arch->shapes.size(), 1);
    EXPECT_EQ(c.project().arch->shapeById(id)->mechanism->encode(), edited);

    // One undo takes back the update alone: the shape must still exist here, as its mechanism is
    // read through the same id.
    f.key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_NE(c.project().arch->shapeById(id)->mechanism->encode(), edited);
}

} // namespace
} // namespace kvq
