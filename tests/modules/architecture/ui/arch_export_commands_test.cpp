// The architecture exports: proposed names, the files checked by outside readers, cancelling,
// failures and the file browser.

#include "modules/architecture/ui/arch_export_commands.h"
#include "modules/architecture/ui/arch_screen_fixture.h"
#include "modules/module_ui.h"
#include "persistence/file_io.h"
#include "support/outside_tool.h"
#include "ui/dialogs/dialog_test_util.h"
#include "ui/dialogs/file_browser.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QToolButton>

namespace kvq {
namespace {

using ExportFn = void (*)(QWidget*, AppController&, const PickFileFn&);

// A controller holding the screen's diagram in a project named "泵站"; the view that starts the
// exports, and a file chooser that records what it was asked and answers `nextPick`.
class ArchExports : public ::testing::Test {
protected:
    ArchExports()
    {
        c = std::make_unique<AppController>(
            ts.storage, std::make_unique<test::ManualTicker>(), std::make_unique<test::ManualClock>());
        Project project;
        project.name = QStringLiteral("泵站");
        project.arch = test::archScreenDoc();
        c->loadProject(project);
        view = std::make_unique<QWidget>();
        // Replaces the file dialog: nextPick is the path it answers, and nullopt means cancelled.
        // Each request is logged as suffix, space and name, so that one list comparison covers
        // them all.
        pickFile = [this](bool save, const QString& suffix, const QString& defaultName) {
            EXPECT_TRUE(save);
            picks.append(suffix + QLatin1Char(' ') + defaultName);
            return nextPick;
        };
    }

    // Members are destroyed in reverse order, so the controller goes before the storage it was
    // built on.
    test::TempStorage ts;
    std::unique_ptr<AppController> c;
    std::unique_ptr<QWidget> view;
    PickFileFn pickFile;
    QStringList picks;
    std::optional<QString> nextPick;
};

TEST_F(ArchExports, FilesReadByOutsideToolsUnderTheProjectName)
{
    const struct {
        ExportFn run;
        const char* file;
    } exports[] = { { exportArchSvg, "图/a.svg" }, { exportArchPng, "a.png" }, { exportArchDxf, "a.dxf" } };
    // Made beforehand because an export does not create a missing folder. The folder name is not
    // ASCII, so the path must come through as Unicode.
    QDir().mkpath(ts.path(QStringLiteral("图")));
    for (const auto& e : exports) {
        nextPick = ts.path(QString::fromUtf8(e.file));
        e.run(view.get(), *c, pickFile);
        EXPECT_EQ(c->status(), QStringLiteral("已导出 ") + *nextPick);
        EXPECT_TRUE(QFile::exists(*nextPick)) << e.file;
    }
    EXPECT_EQ(
        picks, (QStringList { ".svg 泵站-架构图.svg", ".png 泵站-架构图.png", ".dxf 泵站-架构图.dxf" }));
    EXPECT_FALSE(c->canUndo()) << "exports change nothing";

    const QString svg = ts.path(QStringLiteral("图/a.svg"));
    EXPECT_EQ(test::runToolOnFile(QStringLiteral("xmllint"), { "--noout", "{}" }, svg), 0);
    EXPECT_EQ(
        test::runToolOnFile(QStringLiteral("rsvg-convert"), { "-o", ts.path("svg.png"), "{}" }, svg), 0);

    const QString png = ts.path(QStringLiteral("a.png"));
    // A file that cannot be decoded gives a null image of size 0 by 0, so this also proves that
    // the PNG loads.
    EXPECT_EQ(QImage(png).size(), QSize(3840, 2160));
    QByteArray out;
    // Only a successful run that printed something has its text checked.
    if (test::runToolOnFile(QStringLiteral("pngcheck"), { "{}" }, png, &out) == 0 && !out.isEmpty()) {
        EXPECT_TRUE(out.contains("3840x2160") && out.contains("OK")) << out.toStdString();
    }

    const QString python = test::ezdxfPython();
    // Skipping leaves the test at once, so the DXF check has to stand after the SVG and PNG
    // checks.
    if (python.isEmpty())
        GTEST_SKIP() << "python3-ezdxf is not installed";
    // Prints the layer names sorted, so the comparison does not depend on their order in the file,
    // then the number of modelspace entities.
    const char* reader = "import ezdxf,sys\n"
                         "d=ezdxf.readfile(sys.argv[1])\n"
                         "print(sorted(l.dxf.name for l in d.layers), len(d.modelspace()))\n";
    out.clear();
    ASSERT_EQ(test::runToolOnFile(python, { "-c", reader, "{}" }, ts.path("a.dxf"), &out), 0);
    // Both layers by name, and the ten visible elements.
    EXPECT_EQ(QString::fromUtf8(out).trimmed(), QStringLiteral("['0', 'Defpoints', '设备', '默认图层'] 10"));
}

TEST_F(ArchExports, CancellingWritesNothingAndAFailureKeepsTheOldFile)
{
    // A marker text: while it is still there, no export has reported a result.
    c->setStatus(QStringLiteral("之前"));
    nextPick = std::nullopt;
    for (ExportFn run : { exportArchSvg, exportArchPng, exportArchDxf })
        run(view.get(), *c, pickFile);
    EXPECT_EQ(picks.size(), 3);
    EXPECT_EQ(c->status(), QStringLiteral("之前"));
    EXPECT_EQ(QDir(ts.root.path()).entryList({ "*.svg", "*.png", "*.dxf" }), QStringList());

    // A name one byte short of the file system's limit exists; the temporary file beside it
    // cannot, so writing over it fails before the old content is touched. A missing folder is
    // not created.
    const QString existing = ts.path(QString(247, QLatin1Char('a')) + QStringLiteral(".svg"));
    {
        // The inner block destroys the QFile, which closes it and flushes the old content before
        // the export runs.
        QFile old(existing);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old drawing");
    }
    for (const QString& target : { existing, ts.path(QStringLiteral("no-such-folder/x.svg")) }) {
        SCOPED_TRACE(target.toStdString());
        nextPick = target;
        // Armed before the export, because the message appears during that call. The count is
        // asserted, not just expected, since texts[0] is read right after it.
        MessageCatcher message;
        message.arm();
        exportArchSvg(view.get(), *c, pickFile);
        ASSERT_EQ(message.texts.size(), 2);
        EXPECT_EQ(message.texts[0], QStringLiteral("导出失败"));
        EXPECT_EQ(c->status(), QStringLiteral("之前"));
    }
    EXPECT_EQ(readFileBytes(existing), "old drawing");
    EXPECT_FALSE(QDir(ts.path(QStringLiteral("no-such-folder"))).exists());

    // The panel that started the export went away while the chooser was open: the file is
    // written, but nothing is said.
    auto* gone = new QWidget(view.get());
    const PickFileFn closing = [gone, this](bool, const QString&, const QString&) -> std::optional<QString> {
        // Deleting a child also takes it out of its parent, so view does not delete it a second
        // time. From here on the export's widget pointer is dead, and it must notice that before
        // using the widget again.
        delete gone;
        return ts.path(QStringLiteral("late.svg"));
    };
    exportArchSvg(gone, *c, closing);
    EXPECT_TRUE(QFile::exists(ts.path(QStringLiteral("late.svg"))));
    EXPECT_EQ(c->status(), QStringLiteral("之前"));
}

// The export menu of the toolbar, then the application's own file browser proposing the name;
// cancelling the browser writes nothing.
TEST_F(ArchExports, TheMenuChoosesTheFileInTheFileBrowser)
{
    c->setTheme(Brightness::dark);
    const QString folder = ts.path(QStringLiteral("导出"));
    QDir().mkpath(folder);
    view->show();
    ModuleUiContext ctx;
    ctx.context = view.get();
    ctx.controller = c.get();
    // This test goes through the real file browser. The kvq:: qualifier is needed because the
    // fixture's own pickFile member hides the free function.
    ctx.pickFile = [this](bool save, const QString& suffix, const QString& defaultName) {
        return kvq::pickFile(view.get(), save, suffix, { QString(), defaultName });
    };
    const QList<QWidget*> items = moduleUi(QStringLiteral("architecture")).buildToolbarRight(ctx);
    // value(0) gives null for an empty list, so a missing button ends in the assertion below and
    // not in an out-of-range read.
    auto* button = qobject_cast<QToolButton*>(items.value(0));
    ASSERT_TRUE(button);
    button->setParent(view.get());
    button->show();
    const struct {
        const char* entry;
        const char* name;
        bool confirm;
    } rows[] = {
        { "导出 SVG", "泵站-架构图.svg", true },
        { "导出 PNG", "泵站-架构图.png", true },
        { "导出 DXF", "泵站-架构图.dxf", true },
        { "导出 DXF", "泵站-架构图.dxf", false },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.entry);
        const QString written = QDir(folder).filePath(QString::fromUtf8(row.name));
        // The last two rows share one file name. Without this removal the file written by the
        // confirmed DXF export would still exist when the cancelled one checks that nothing was
        // written.
        QFile::remove(written);
        c->setStatus(QStringLiteral("之前"));
        QString proposed;
        // Each handler is registered before the click that opens its window: this one for the
        // menu, the nested one for the file browser. A failed assertion in a lambda leaves only
        // that lambda; proposed then stays empty and the name check after the clicks fails too.
        test::whenOpen([&proposed, &row, folder](QWidget* popup) {
            ASSERT_TRUE(popup);
            QWidget* entry = nullptr;
            for (QWidget* item : popup->findChildren<QWidget*>(QStringLiteral("archExportItem")))
                if (item->accessibleName() == QString::fromUtf8(row.entry))
                    entry = item;
            ASSERT_TRUE(entry);
            test::whenOpen([&proposed, &row, folder](QWidget* dialog) {
                auto* browser = dynamic_cast<FileBrowserDialog*>(dialog);
                ASSERT_TRUE(browser);
                // Read before the browser is moved to another folder or closed, so this is the
                // name as first offered.
                proposed = browser->name();
                browser->navigate(folder);
                if (row.confirm)
                    browser->confirm();
                else
                    browser->reject();
            });
            QTest::mouseClick(entry, Qt::LeftButton, Qt::NoModifier, entry->rect().center());
        });
        QTest::mouseClick(button, Qt::LeftButton);
        test::settle();
        EXPECT_EQ(proposed, QString::fromUtf8(row.name));
        EXPECT_EQ(QFile::exists(written), row.confirm);
        EXPECT_EQ(c->status(),
            row.confirm ? QStringLiteral("已导出 ") + QDir::toNativeSeparators(written) : QStringLiteral("之前"));
    }
    // The test deletes the toolbar widgets itself. The button now has view as its parent, so it
    // must go while view is alive; its deletion also removes it from view.
    for (QWidget* item : items)
        delete item;
}

} // namespace
} // namespace kvq
