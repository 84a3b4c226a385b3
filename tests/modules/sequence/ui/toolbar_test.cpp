/*
 * Drives the editor's toolbar and status bar against a real controller, with manual timing,
 * temporary storage and a scripted file chooser. The fixture builds the widgets into one host; the
 * tests then alter the controller or click, and compare label texts, project state and written
 * files. Menus and dialogs are answered from inside the call that opens them, so a handler is
 * registered before the click. The chooser records each request in picks and answers with
 * nextPick, which a test sets beforehand. The last test runs an export through a full AppShell
 * instead of the fixture.
 */
#include "modules/module_registry.h"
#include "modules/sequence/sequence_commands.h"
#include "modules/sequence/ui/export_commands.h"
#include "modules/sequence/ui/sequence_screens.h"
#include "persistence/file_io.h"
#include "state/app_controller.h"
#include "support/manual_timing.h"
#include "support/temp_storage.h"
#include "ui/app_shell.h"
#include "ui/dialogs/dialog_test_util.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <gtest/gtest.h>

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace kvq {
namespace {

// The start is derived from the lane: lane 3 starts at 90 degrees, lane 0 at 0. Each id in after
// becomes a dependency from that action into this one, with the default type. The name, 动作 plus
// the id, is what the export test looks for in the written text files.
Action act(const QString& id, int layer, QList<QString> after = {})
{
    Action a;
    a.id = id;
    a.name = QStringLiteral("动作") + id;
    a.startAngle = 30 * layer;
    a.durationAngle = 60;
    a.layer = layer;
    for (const QString& from : after)
        a.deps.append({ from, id });
    return a;
}

// Three actions on lanes 0 and 3 with two dependencies, two stations.
Project lineProject()
{
    Project p;
    p.name = QStringLiteral("线体A");
    p.cycle.durationMs = 2400;
    p.stations = { Station { QStringLiteral("ST1"), QStringLiteral("上料") },
        Station { QStringLiteral("ST2"), QStringLiteral("焊接") } };
    // Lanes 1 and 2 hold no action. With empty lanes kept, the status bar test expects the range
    // L1–L4 but 2 concentric circles.
    p.actions = { act("A1", 0), act("A2", 3, { "A1" }), act("A3", 0, { "A2" }) };
    p.keepEmptyLanes = true;
    p.minLaneCount = 2;
    return p;
}

class SequenceToolbar : public ::testing::Test {
protected:
    SequenceToolbar()
    {
        c = std::make_unique<AppController>(
            ts.storage, std::make_unique<test::ManualTicker>(), std::make_unique<test::ManualClock>());
        // Loading with a path leaves the project clean, which the unsaved mark test takes as its
        // starting point.
        c->loadProject(lineProject(), ts.path("line.seq.json"));
        host = std::make_unique<QWidget>();
        host->resize(1400, 200);
        auto* column = new QVBoxLayout(host.get());
        auto* toolbar = new QHBoxLayout;
        const ModuleUiContext ctx = context();
        for (QWidget* w : buildSequenceToolbarCenter(ctx, false))
            toolbar->addWidget(w);
        toolbar->addStretch(1);
        for (QWidget* w : buildSequenceToolbarRight(ctx))
            toolbar->addWidget(w);
        column->addLayout(toolbar);
        column->addStretch(1);
        column->addWidget(buildSequenceStatusBar(ctx));
        host->show();
    }
    // The widgets go while everything they refer to is alive. picks and nextPick are declared
    // after host, so the default order would destroy them first, though the pickFile callback uses
    // them.
    ~SequenceToolbar() override { host.reset(); }

    ModuleUiContext context()
    {
        ModuleUiContext ctx;
        ctx.context = host.get();
        ctx.controller = c.get();
        ctx.toolFont = [](double size) { return std::max(9.0, size); };
        // Each request is kept as one string such as "save .svg 线体A.svg". An empty nextPick
        // answers like a cancelled chooser.
        ctx.pickFile = [this](bool save, const QString& suffix, const QString& defaultName) {
            picks.append((save ? QStringLiteral("save ") : QStringLiteral("open ")) + suffix
                + QLatin1Char(' ') + defaultName);
            return nextPick;
        };
        return ctx;
    }

    template <class W> W* find(const char* name)
    {
        W* w = host->findChild<W*>(QString::fromLatin1(name));
        EXPECT_TRUE(w) << name;
        return w;
    }

    // Tests index into this list: 0 to 3 are the figures shared by the views, 4 to 7 the view and
    // unit figures, and 8 is the status text.
    QStringList statusTexts()
    {
        QStringList texts;
        for (auto* label : host->findChildren<QLabel*>(QStringLiteral("statusItem")))
            texts.append(label->text());
        return texts;
    }

    // Opens the export menu and takes the entry with that key (none: dismisses it); returns the keys
    // the menu offered.
    QStringList runExportMenu(const QString& key)
    {
        QStringList keys;
        // The handler runs while the mouse click below is still inside the menu, so keys is filled
        // by the time the function returns.
        onNextDialog([&](QWidget* popup) {
            auto* menu = qobject_cast<QMenu*>(popup);
            ASSERT_TRUE(menu);
            QAction* chosen = nullptr;
            for (QAction* a : menu->actions()) {
                keys.append(a->data().toString());
                // An empty key equals none of the offered keys, so chosen stays null and the menu
                // is closed.
                if (a->data().toString() == key)
                    chosen = a;
            }
            if (chosen)
                chosen->trigger();
            else
                menu->close();
        });
        QTest::mouseClick(find<QPushButton>("exportMenuButton"), Qt::LeftButton);
        return keys;
    }

    test::TempStorage ts;
    std::unique_ptr<AppController> c;
    std::unique_ptr<QWidget> host;
    QStringList picks;
    std::optional<QString> nextPick;
};

TEST_F(SequenceToolbar, StatusBarShowsTheFiguresOfEachView)
{
    struct Row {
        ViewMode mode;
        QStringList texts;
    };
    const QString common[] = { "循环周期 2.400 s", "相位 360° = 100%", "动作 3", "依赖 2" };
    // A 2400 ms cycle gives 2400 / 360 = 6.7 ms per degree in each row. Tracks and lanes span
    // L1–L4, while stations and circles count 2.
    const Row rows[] = {
        { ViewMode::bar, { "工位 2", "时间轴 0–2.400 s", "单位 s / °", "1° = 6.7 ms", "就绪" } },
        { ViewMode::circular, { "轨道 L1–L4", "同心圆 2", "单位 s / °", "1° = 6.7 ms", "就绪" } },
        { ViewMode::flow, { "工位 2", "泳道 L1–L4（流程节点 3）", "单位 s / °", "1° = 6.7 ms", "就绪" } },
    };
    c->sequence().setViewMode(ViewMode::circular); // so that the bar row is a change too
    for (const Row& row : rows) {
        c->sequence().setViewMode(row.mode);
        c->setStatus(QStringLiteral("就绪"));
        QStringList expected(std::begin(common), std::end(common));
        expected += row.texts;
        EXPECT_EQ(statusTexts(), expected);
    }

    // The status text and any item equal to it are drawn in the success colour.
    c->setStatus(QStringLiteral("工位 2"));
    // The loop ends in the flow view, where item 4 reads 工位 2. It now equals the status text at
    // item 8 and shares its style, unlike item 3.
    const auto labels = host->findChildren<QLabel*>(QStringLiteral("statusItem"));
    EXPECT_NE(labels[4]->styleSheet(), labels[3]->styleSheet());
    EXPECT_EQ(labels[4]->styleSheet(), labels[8]->styleSheet());

    UnitSettings units = c->project().units;
    units.timeUnit = TimeUnit::ms;
    units.phaseUnit = PhaseUnit::percent;
    c->sequence().setUnits(units);
    EXPECT_EQ(statusTexts()[6], QStringLiteral("单位 ms / %"));
}

TEST_F(SequenceToolbar, UnsavedMarkFollowsTheDirtyFlag)
{
    auto* mark = find<QLabel>("unsavedMark");
    EXPECT_TRUE(mark->isHidden());
    c->sequence().addAction(100);
    EXPECT_FALSE(mark->isHidden());
    EXPECT_EQ(mark->text(), QStringLiteral("● 未保存"));
    c->saveAs(ts.path("saved.seq.json"));
    EXPECT_TRUE(mark->isHidden());
    EXPECT_EQ(find<QLabel>("shortcutHint")->text(), QStringLiteral("F1 帮助 · Ctrl+Z 撤销 · Ctrl+S 保存"));
}

TEST_F(SequenceToolbar, AiButtonAndExportTooltipFollowTheView)
{
    auto* ai = find<QPushButton>("aiGenerateButton");
    auto* exportButton = find<QPushButton>("exportMenuButton");
    EXPECT_EQ(ai->text(), QStringLiteral("AI 生成"));
    // Bar comes last because the click after the loop needs the AI button enabled, which it is not
    // in the flow view.
    for (const ViewMode mode : { ViewMode::flow, ViewMode::circular, ViewMode::bar }) {
        c->sequence().setViewMode(mode);
        const bool flow = mode == ViewMode::flow;
        EXPECT_EQ(ai->isEnabled(), !flow);
        EXPECT_EQ(ai->toolTip(), flow ? QStringLiteral("AI 生成仅针对时序图（条形 / 圆周视图）") : QString());
        EXPECT_EQ(exportButton->toolTip(),
            flow ? QStringLiteral("导出（SVG / PNG / drawio）") : QStringLiteral("导出（SVG / PNG）"));
    }

    // In the bar view the button opens the generation dialog.
    QString opened;
    onNextDialog([&](QWidget* dialog) {
        ASSERT_TRUE(dialog);
        opened = dialog->windowTitle();
        dialog->close();
    });
    ai->click();
    EXPECT_EQ(opened, QStringLiteral("AI 生成时序图"));
}

TEST_F(SequenceToolbar, ZoomBoxStepsWithinTheLimits)
{
    auto* text = find<QLabel>("zoomText");
    EXPECT_EQ(text->text(), QStringLiteral("100%"));
    // 3.9 is close enough to the limit for one step to reach it: the first click stops at 4 and
    // the second changes nothing. From 4 a step out gives 3.6, shown as 360%.
    c->sequence().setViewTransform(0, 0, 3.9);
    EXPECT_EQ(text->text(), QStringLiteral("390%"));
    auto* in = find<QToolButton>("zoomIn");
    QTest::mouseClick(in, Qt::LeftButton);
    EXPECT_EQ(c->project().viewState.zoom, 4);
    EXPECT_EQ(text->text(), QStringLiteral("400%"));
    QTest::mouseClick(in, Qt::LeftButton);
    EXPECT_EQ(c->project().viewState.zoom, 4);
    QTest::mouseClick(find<QToolButton>("zoomOut"), Qt::LeftButton);
    EXPECT_EQ(text->text(), QStringLiteral("360%"));
    EXPECT_FALSE(c->dirty()) << "zooming is not an edit";

    // The host has no canvas that could report a size, so one is given before fitting.
    c->sequence().setCanvasSize(QSizeF(900, 600));
    QTest::mouseClick(find<QToolButton>("fitViewButton"), Qt::LeftButton);
    EXPECT_EQ(c->status(), QStringLiteral("适应窗口"));
}

TEST_F(SequenceToolbar, UnitDropdownChangesOnlyTheTimeUnit)
{
    auto* combo = find<QComboBox>("unitDropdown");
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(0) + combo->itemText(1) + combo->itemText(2), QStringLiteral("mssmin"));
    EXPECT_EQ(combo->currentText(), QStringLiteral("s"));

    UnitSettings before = c->project().units;
    // Percent is set first so that a dropdown which wrote back a whole default UnitSettings would
    // show up in the comparison. The listener is added afterwards, so the count starts with the
    // key press.
    before.phaseUnit = PhaseUnit::percent;
    c->sequence().setUnits(before);
    int notifications = 0;
    c->addListener([&] { ++notifications; });

    QTest::keyClick(combo, Qt::Key_Up); // from "s" to "ms", as the user picks it
    EXPECT_EQ(notifications, 1);
    UnitSettings expected = before;
    expected.timeUnit = TimeUnit::ms;
    EXPECT_EQ(c->project().units, expected);

    // A change from elsewhere shows in the dropdown without being sent back.
    expected.timeUnit = TimeUnit::min;
    c->sequence().setUnits(expected);
    EXPECT_EQ(combo->currentText(), QStringLiteral("min"));
    // The second notification is the setUnits() call itself; a dropdown that sent the new value
    // back would make a third.
    EXPECT_EQ(notifications, 2);
}

TEST_F(SequenceToolbar, ExportMenuOffersDrawioOnlyInTheFlowView)
{
    EXPECT_EQ(runExportMenu(QString()), QStringList({ "svg", "png" }));
    c->sequence().setViewMode(ViewMode::flow);
    EXPECT_EQ(runExportMenu(QString()), QStringList({ "svg", "png", "drawio" }));
    EXPECT_TRUE(picks.isEmpty()) << "dismissing the menu does nothing";
}

// The outside checker accepts the file; skipped when the tool is not installed.
void expectAccepted(const QString& tool, const QStringList& args)
{
    if (QStandardPaths::findExecutable(tool).isEmpty())
        return;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(tool, args);
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << tool.toStdString() << ": " << p.readAll().toStdString();
}

TEST_F(SequenceToolbar, EachExportWritesItsFileThroughTheChooser)
{
    struct Row {
        ViewMode mode;
        QString key;
        QString suffix;
    };
    const Row rows[] = {
        { ViewMode::circular, "svg", ".svg" },
        { ViewMode::bar, "png", ".png" },
        { ViewMode::flow, "drawio", ".drawio" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key.toStdString());
        c->sequence().setViewMode(row.mode);
        picks.clear();
        const QString path = ts.path(QStringLiteral("出图") + row.suffix);
        // A file left from earlier would satisfy the existence check, so it is removed. The name
        // 出图 also takes a non-ASCII path through the export.
        QFile::remove(path);
        nextPick = path;
        runExportMenu(row.key);
        // The suggested name is the project's name plus the suffix, not the name of the project
        // file, line.seq.json.
        EXPECT_EQ(picks,
            QStringList { QStringLiteral("save ") + row.suffix + QStringLiteral(" 线体A") + row.suffix });
        EXPECT_EQ(c->status(), QStringLiteral("已导出 ") + path);
        ASSERT_TRUE(QFile::exists(path));
        const QByteArray bytes = readFileBytes(path);
        // The PNG is judged by its decoded size, and the two text formats by an action's name in
        // UTF-8 and by an XML parser.
        if (row.key == "png") {
            EXPECT_EQ(QImage::fromData(bytes).size(), QSize(3840, 2160));
            expectAccepted("pngcheck", { path });
        } else {
            EXPECT_TRUE(bytes.contains("动作A2")) << "UTF-8 text with the actions";
            expectAccepted("xmllint", { "--noout", path });
        }
        if (row.key == "svg")
            expectAccepted("rsvg-convert", { "-o", ts.path("svg.png"), path });
    }

    // A cancelled chooser ends the export quietly.
    nextPick.reset();
    // A marker status: if it is unchanged, the export reported neither a success nor a
    // cancellation.
    c->setStatus(QStringLiteral("之前"));
    runExportMenu("svg");
    EXPECT_EQ(c->status(), QStringLiteral("之前"));
}

TEST_F(SequenceToolbar, DrawioOutsideTheFlowViewExplainsItself)
{
    MessageCatcher message;
    // The catcher is armed before the call because the message box opens inside it. The export
    // stops with an explanation before any file is asked for.
    message.arm();
    exportSequenceDrawio(host.get(), *c, context().pickFile);
    EXPECT_EQ(message.texts,
        QStringList({ "导出 drawio", "仅流程图视图支持导出 drawio；条形 / 圆周视图请导出 SVG 或 PNG。" }));
    EXPECT_TRUE(picks.isEmpty());
}

TEST_F(SequenceToolbar, FailedWritesReportAndKeepWhatWasThere)
{
    // A name one byte short of the file system's limit exists; the temporary file beside it
    // cannot, so writing over it fails before the old content is touched.
    const QString longName = QString(247, QLatin1Char('a')) + QStringLiteral(".svg");
    const QString existing = ts.path(longName);
    {
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old picture");
    }
    const QString targets[] = {
        existing,
        ts.path(QStringLiteral("no-such-folder/x.svg")), // a folder that is not there
        ts.path(QString(300, QLatin1Char('b')) + QStringLiteral(".svg")), // a name the file system refuses
        ts.root.path(), // a folder in place of the file
    };
    const Project before = c->project();
    for (const QString& target : targets) {
        SCOPED_TRACE(target.toStdString());
        c->setStatus(QStringLiteral("之前"));
        nextPick = target;
        // A catcher for each target keeps the texts apart: the title first, then a body that names
        // the path.
        MessageCatcher message;
        message.arm();
        exportSequenceSvg(host.get(), *c, context().pickFile);
        ASSERT_EQ(message.texts.size(), 2);
        EXPECT_EQ(message.texts[0], QStringLiteral("导出失败"));
        EXPECT_TRUE(message.texts[1].contains(target)) << message.texts[1].toStdString();
        EXPECT_EQ(c->status(), QStringLiteral("之前"));
        EXPECT_EQ(c->project(), before);
    }
    EXPECT_EQ(readFileBytes(existing), "old picture");
}

TEST_F(SequenceToolbar, AnExportWhoseViewHasGoneReportsNothing)
{
    using Export = void (*)(QWidget*, AppController&, const PickFileFn&);
    // The flow view is needed for drawio, which otherwise ends in a message without asking the
    // chooser.
    c->sequence().setViewMode(ViewMode::flow);
    for (const Export run :
        { Export(exportSequenceSvg), Export(exportSequencePng), Export(exportSequenceDrawio) }) {
        // The view is a child of host and leaves it when the chooser deletes it, so it is not
        // freed twice. After that the export must not use the pointer it was given.
        auto* view = new QWidget(host.get());
        const QString path = ts.path(QStringLiteral("gone.out"));
        QFile::remove(path);
        c->setStatus(QStringLiteral("之前"));
        const PickFileFn pick = [&](bool, const QString&, const QString&) -> std::optional<QString> {
            delete view; // the user went elsewhere while the chooser was open
            return path;
        };
        run(view, *c, pick);
        EXPECT_EQ(c->status(), QStringLiteral("之前"));
        EXPECT_TRUE(QFile::exists(path)) << "the file is still written";
    }
}

TEST(SequenceToolbarInShell, ExportsGoThroughTheShellsChooser)
{
    test::TempStorage ts;
    AppController c(
        ts.storage, std::make_unique<test::ManualTicker>(), std::make_unique<test::ManualClock>());
    c.goHome();
    QStringList picks;
    const QString target = ts.path(QStringLiteral("壳.svg"));
    ShellServices s;
    s.modules = [] { return QList<ModulePtr> { moduleById(QStringLiteral("sequence")) }; };
    s.moduleById = [](const QString& id) { return moduleById(id); };
    s.moduleUi = [](const QString& id) -> const ModuleUi& { return moduleUi(id); };
    // Records requests in the form the fixture uses, so the expected string is the same when the
    // request comes by way of the shell.
    s.pickFile = [&](QWidget*, bool save, const QString& suffix, const PickFileOptions& options) {
        picks.append((save ? QStringLiteral("save ") : QStringLiteral("open ")) + suffix + QLatin1Char(' ')
            + options.defaultName);
        return std::optional<QString>(target);
    };
    // Declared after the controller, the list and the services, so that the window and the shell
    // it owns are destroyed first.
    QMainWindow window;
    window.resize(1600, 900);
    window.setCentralWidget(new AppShell(c, s));
    window.show();
    c.loadProject(lineProject());
    c.setModuleId(ModuleIds::sequence, QStringLiteral("时序图"));
    // Gives the shell a chance to show the sequence toolbar before its button is looked up.
    QCoreApplication::processEvents();

    auto* button = window.findChild<QPushButton*>(QStringLiteral("exportMenuButton"));
    ASSERT_TRUE(button);
    EXPECT_TRUE(window.findChild<QWidget*>(QStringLiteral("sequenceStatusBar")));
    onNextDialog([](QWidget* popup) {
        for (QAction* a : popup->actions())
            if (a->data().toString() == QStringLiteral("svg"))
                a->trigger();
    });
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(picks, QStringList { QStringLiteral("save .svg 线体A.svg") });
    EXPECT_TRUE(QFile::exists(target));
    EXPECT_EQ(c.status(), QStringLiteral("已导出 ") + target);
}

} // namespace
} // namespace kvq
