/*
 * Drives the application shell the way a user would, with clicks, keys and panel actions, and
 * looks widgets up by object name to see what is on screen. ShellFixture supplies the shell, its
 * controller and a test module; a file choice is set in nextPick beforehand, and the requests made
 * are recorded in picks. Handlers for dialogs are registered with onNextDialog before the action
 * that opens them. Widgets come and go as the state changes, so settle() runs before most lookups
 * and a pointer kept across a change may be stale.
 */
#include "dialogs/dialog_test_util.h"
#include "persistence/recent_store.h"
#include "shell_fixture.h"
#include "theme/tokens.h"
#include "ui/home_view.h"

#include <QFile>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace kvq {
namespace {

using test::ShellFixture;

// Gives null when there is no such widget. EXPECT_FALSE on the result therefore demands that the
// widget is gone, which is stricter than being hidden.
QWidget* find(QWidget* root, const char* name)
{
    return root->findChild<QWidget*>(QString::fromLatin1(name));
}
bool shown(QWidget* root, const char* name)
{
    // isVisible() is false while any ancestor is hidden, so this covers the window and the page as
    // well as the widget.
    QWidget* w = find(root, name);
    return w && w->isVisible();
}

// Runs posted work, deferred deletions included.
void settle()
{
    // processEvents() alone can leave objects passed to deleteLater() alive, and find() would
    // still return them. The second call deletes those, including ones queued by the first.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Finds a button by its exact tooltip. The tooltip of a button can change with its state, as
// undo's does when the view is read-only, so a match also confirms the state.
QToolButton* toolButton(QWidget* root, const QString& tip)
{
    for (auto* b : root->findChildren<QToolButton*>())
        if (b->toolTip() == tip && b->isVisible())
            return b;
    return nullptr;
}

// Needs the home page to be showing. The card is recognised by the module id in its accessible
// name, and on return the module's frame is in place.
void startTestModule(ShellFixture& f)
{
    QWidget* card = nullptr;
    for (auto* w : f.shell->findChildren<QWidget*>(QStringLiteral("moduleCard")))
        if (w->accessibleName() == f.module->id())
            card = w;
    ASSERT_NE(card, nullptr);
    QTest::mouseClick(card, Qt::LeftButton);
    settle();
}

TEST(ShellFrame, PanelWidthsToolFontAndCompactToolbar)
{
    // At 1200 the panels take 18.5% and 21% of the window. The same shares would give 148 and 168
    // at 800, and 370 and 420 at 2000, so the other two rows show that the widths do not simply
    // scale.
    const struct {
        double window, left, right;
    } widths[] = { { 800, 175, 215 }, { 1200, 222, 252 }, { 2000, 250, 300 } };
    for (const auto& w : widths) {
        EXPECT_DOUBLE_EQ(leftPanelWidth(w.window), w.left);
        EXPECT_DOUBLE_EQ(rightPanelWidth(w.window), w.right);
    }
    // Small sizes are raised to 9, while 12 passes unchanged.
    EXPECT_EQ(toolFont(8), 9);
    EXPECT_EQ(toolFont(12), 12);
    EXPECT_TRUE(toolbarCompact(1771));
    EXPECT_FALSE(toolbarCompact(1772));
}

TEST(ShellFrame, HomeCardStartsTheModuleInAFrameWithDockedPanels)
{
    ShellFixture f(1600);
    EXPECT_TRUE(f.shell->home());
    EXPECT_EQ(f.shell->findChildren<QWidget*>(QStringLiteral("moduleCard")).size(), 2);
    startTestModule(f);
    EXPECT_EQ(f.controller->moduleId(), QStringLiteral("sequence"));
    EXPECT_EQ(f.controller->status(), QStringLiteral("时序图设计"));
    for (const char* name : { "toolbar", "workspace", "leftPanel", "rightPanel", "status" })
        EXPECT_TRUE(shown(f.shell, name)) << name << " " << f.window.width();
    // A docked panel and its rail exclude each other, so the rail must not exist yet.
    EXPECT_FALSE(find(f.shell, "leftRail"));

    // Unpin folds into the rail; entering it floats the panel; leaving folds it again.
    f.shell->togglePin(true);
    settle();
    EXPECT_FALSE(find(f.shell, "leftPanel"));
    EXPECT_TRUE(shown(f.shell, "leftRail"));
    f.shell->enterRail(true);
    settle();
    EXPECT_TRUE(shown(f.shell, "leftPanelFloating"));
    f.shell->leavePanel(true);
    settle();
    EXPECT_FALSE(find(f.shell, "leftPanelFloating"));
    // Hide, then the rail's click brings it back floating (not pinned); pinning docks it.
    f.shell->clickRail(true);
    // The click opens the unpinned panel and hidePanel closes it again. After that, entering the
    // rail is not enough to float it.
    f.shell->hidePanel(true);
    f.shell->enterRail(true);
    settle();
    EXPECT_FALSE(find(f.shell, "leftPanelFloating")) << "a closed panel never floats";
    f.shell->clickRail(true);
    // The panel has been unpinned since the first togglePin, so this second one pins it, and being
    // open it docks.
    f.shell->togglePin(true);
    settle();
    EXPECT_TRUE(shown(f.shell, "leftPanel"));
    // The toolbar toggle hides and shows the docked panel.
    toolButton(f.shell, QStringLiteral("显示 / 隐藏右侧栏"))->click();
    settle();
    EXPECT_FALSE(find(f.shell, "rightPanel"));
    EXPECT_TRUE(shown(f.shell, "rightRail"));
    toolButton(f.shell, QStringLiteral("显示 / 隐藏右侧栏"))->click();
    settle();
    EXPECT_TRUE(shown(f.shell, "rightPanel"));
}

TEST(ShellFrame, NarrowFirstLayoutFoldsBothPanelsAndAModuleWithoutPanelsHasNoToggles)
{
    // At this width the first layout folds both panels, while the 1600 used in the test above
    // docks them.
    ShellFixture f(1499);
    startTestModule(f);
    EXPECT_TRUE(shown(f.shell, "leftRail"));
    EXPECT_TRUE(shown(f.shell, "rightRail"));
    f.shell->enterRail(true);
    // Panels folded by the first layout count as closed, so entering the rail shows nothing until
    // it is clicked.
    EXPECT_FALSE(find(f.shell, "leftPanelFloating"));
    f.shell->clickRail(true);
    settle();
    EXPECT_TRUE(shown(f.shell, "leftPanelFloating"));

    ShellFixture bare(1600);
    // Set before the module starts, so that its frame is built without panels from the beginning.
    bare.module->panels = false;
    startTestModule(bare);
    EXPECT_EQ(toolButton(bare.shell, QStringLiteral("显示 / 隐藏左侧栏")), nullptr);
    EXPECT_FALSE(find(bare.shell, "leftRail"));
    EXPECT_FALSE(find(bare.shell, "leftPanel"));
}

TEST(ShellFrame, ShortcutsWithModuleOverridesAndReadOnlyHistory)
{
    ShellFixture f(1600);
    // The override has to be in place before the module is entered and its shortcuts are set up.
    f.ui.overrideSave = true;
    startTestModule(f);
    QWidget* frame = find(f.shell, "moduleFrame");
    ASSERT_TRUE(frame);
    frame->setFocus();

    QTest::keyClick(frame, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(f.ui.ownSaves, 1);
    EXPECT_TRUE(f.picks.isEmpty()) << "the module's Ctrl+S replaced the frame's";

    // An edit leaves one undo entry; read-only disables the buttons and the keys.
    Project edited = f.controller->project();
    edited.name = QStringLiteral("edited");
    f.controller->_mutate(edited);
    f.module->readOnly = true;
    // The flag above is a plain assignment. The status change after it gives the toolbar an
    // occasion to read the flag again, and the later "y" does the same with a different text.
    f.controller->setStatus(QStringLiteral("x"));
    auto* undo = toolButton(f.shell, QStringLiteral("撤销（当前视图只读）"));
    ASSERT_NE(undo, nullptr);
    EXPECT_FALSE(undo->isEnabled());
    QTest::keyClick(frame, Qt::Key_Z, Qt::ControlModifier);
    // The disabled button is not enough: the key must leave the edit alone as well.
    EXPECT_EQ(f.controller->project().name, QStringLiteral("edited"));
    f.module->readOnly = false;
    f.controller->setStatus(QStringLiteral("y"));
    EXPECT_TRUE(toolButton(f.shell, QStringLiteral("撤销 Ctrl+Z"))->isEnabled());
    // The frame is looked up afresh here instead of using the pointer taken before the status
    // changes.
    QTest::keyClick(find(f.shell, "moduleFrame"), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(f.controller->project().name, QStringLiteral("edited")) << "Ctrl+Shift+Z is not Ctrl+Z";
    QTest::keyClick(find(f.shell, "moduleFrame"), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_NE(f.controller->project().name, QStringLiteral("edited"));

    QTest::keyClick(find(f.shell, "moduleFrame"), Qt::Key_F3);
    EXPECT_EQ(f.controller->brightness(), Brightness::dark);
}

// The frame's keys work as soon as a module is entered, whichever way, without a click first: the
// key goes wherever a user's key would go.
TEST(ShellFrame, KeysWorkWithoutAClickAfterEnteringAModule)
{
    // An empty accessible name accepts the first widget with the given object name.
    const auto clickNamed = [](QWidget* root, const char* objectName, const QString& accessible) {
        for (auto* w : root->findChildren<QWidget*>(QString::fromLatin1(objectName)))
            if (w->accessibleName() == accessible || accessible.isEmpty())
                return QTest::mouseClick(w, Qt::LeftButton);
        FAIL() << objectName;
    };
    const std::pair<const char*, std::function<void(ShellFixture&)>> entries[] = {
        { "home card",
            [&clickNamed](ShellFixture& f) { clickNamed(f.shell, "moduleCard", f.module->id()); } },
        { "recent row",
            [&clickNamed](ShellFixture& f) {
                // A recent row needs a file that has been saved, so this starts the module, saves
                // to the path in nextPick and goes home before clicking.
                startTestModule(f);
                f.nextPick = f.dir.filePath(QStringLiteral("kept.seq.json"));
                f.shell->save();
                f.controller->goHome();
                settle();
                QWidget* row = find(f.shell, "recentRow");
                ASSERT_TRUE(row);
                // The click aims at the middle of the row, so the row needs its layout first.
                ASSERT_TRUE(QTest::qWaitFor([row] { return row->height() > 0; }));
                clickNamed(f.shell, "recentRow", QString());
            } },
        { "brand menu",
            [&clickNamed](ShellFixture& f) {
                startTestModule(f);
                // This path goes from one module straight to another. It picks the other module
                // because choosing the active one does nothing.
                onNextDialog([&clickNamed, &f](QWidget* menu) {
                    ASSERT_TRUE(menu);
                    clickNamed(menu, "brandMenuItem", f.other->id());
                });
                clickNamed(f.shell, "brandButton", QString());
            } },
    };
    for (const auto& [name, enter] : entries) {
        // A fresh fixture for each path keeps the focus and theme left by one from helping the
        // next.
        ShellFixture f(1600);
        f.other = std::make_shared<test::TestModule>(moduleById(QStringLiteral("linkage")));
        QApplication::setActiveWindow(&f.window);
        enter(f);
        // The event loop deletes the page the user left before it runs later posted work, and the
        // window system activates the window again once a menu or a question has closed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        settle();
        QApplication::setActiveWindow(&f.window);
        ASSERT_TRUE(find(f.shell, "moduleFrame")) << name;
        // The key goes to whichever widget holds the focus, or to the window if none does. Sending
        // it straight to the module frame would pass even when the focus had stayed somewhere
        // else.
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : &f.window, Qt::Key_F3);
        EXPECT_EQ(f.controller->brightness(), Brightness::dark) << name;
    }
}

TEST(ShellDocuments, SaveAsProposesTheDocumentNameAndRecordsTheFile)
{
    ShellFixture f;
    startTestModule(f);
    const QString path = f.dir.filePath(QStringLiteral("cell.seq.json"));
    f.nextPick = path;
    f.shell->save();
    ASSERT_EQ(f.picks.size(), 1);
    EXPECT_TRUE(f.picks[0].save);
    EXPECT_EQ(f.picks[0].suffix, QStringLiteral(".seq.json"));
    // The proposed name joins the module's own document name and the suffix.
    EXPECT_EQ(
        f.picks[0].options.defaultName, f.module->documentName(*f.controller) + QStringLiteral(".seq.json"));
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_FALSE(f.controller->dirty());
    // A second store over the same storage reads what the shell wrote. value(0) yields an empty
    // entry for an empty list, so a missing record fails the comparison instead of reading out of
    // bounds.
    EXPECT_EQ(RecentStore(f.storage).load().value(0).path, path);

    // With a file, saving asks nothing.
    f.shell->save();
    EXPECT_EQ(f.picks.size(), 1);
}

TEST(ShellDocuments, DirtyOpenAsksFirstAndABadFileSaysWhichModuleItIsNot)
{
    ShellFixture f;
    startTestModule(f); // a new document starts as changed
    ASSERT_TRUE(f.controller->dirty());
    // Answers the question about unsaved changes with cancel, which has to stop open() before a
    // file is requested.
    onNextDialog([](QWidget* dialog) { buttonNamed(dialog, QStringLiteral("取消"))->click(); });
    f.shell->open();
    EXPECT_TRUE(f.picks.isEmpty()) << "the file browser never opened";

    const QString bad = f.dir.filePath(QStringLiteral("bad.seq.json"));
    QFile file(bad);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[1, 2");
    file.close();
    f.nextPick = bad;
    QString message;
    // Two dialogs follow one another: the question about unsaved changes, then the error box. The
    // handler for the second is registered inside the first, once the answer to continue has been
    // given.
    onNextDialog([&message](QWidget* dialog) {
        buttonNamed(dialog, QStringLiteral("继续"))->click();
        onNextDialog([&message](QWidget* box) {
            for (auto* label : box->findChildren<QLabel*>())
                message += label->text() + QLatin1Char('|');
            buttonNamed(box, QStringLiteral("确定"))->click();
        });
    });
    f.shell->open();
    EXPECT_EQ(f.picks.size(), 1);
    EXPECT_FALSE(f.picks[0].save);
    // The labels are joined with '|', so this checks the title and then the start of the message.
    // The detail after the colon is left open.
    EXPECT_TRUE(message.startsWith(QStringLiteral("打开失败|不是有效的时序图文档：")))
        << message.toStdString();
    // A failed open leaves the current module in place.
    EXPECT_EQ(f.controller->moduleId(), QStringLiteral("sequence"));
}

TEST(ShellDocuments, AMovedRecentFileIsDroppedWithAMessage)
{
    ShellFixture f;
    const QString gone = f.dir.filePath(QStringLiteral("moved.seq.json"));
    // Only the entry is stored; no file is created at that path, so opening it has to fail.
    RecentStore(f.storage).remember(QStringLiteral("sequence"), gone);
    // A fresh home page shows the entry.
    f.controller->setModuleId(QStringLiteral("sequence"), QString());
    f.controller->goHome();
    ASSERT_EQ(f.shell->home()->shownRecent().size(), 1);

    QString message;
    onNextDialog([&message](QWidget* box) {
        for (auto* label : box->findChildren<QLabel*>())
            message += label->text() + QLatin1Char('|');
        buttonNamed(box, QStringLiteral("确定"))->click();
    });
    f.shell->openRecent(f.module, f.shell->home()->shownRecent().first());
    EXPECT_TRUE(message.startsWith(QStringLiteral("打开失败|文件可能已被移动或删除：\n")))
        << message.toStdString();
    // The entry must vanish from the storage and from the page on display, and the shell stays at
    // home with no module active.
    EXPECT_TRUE(RecentStore(f.storage).load().isEmpty());
    EXPECT_TRUE(f.shell->home()->shownRecent().isEmpty());
    EXPECT_EQ(f.controller->moduleId(), std::nullopt);
}

TEST(ShellDocuments, ActiveModuleInTheBrandMenuAndUnavailableModulesDoNothing)
{
    ShellFixture f;
    startTestModule(f);
    Project edited = f.controller->project();
    // The name serves as a marker, because a new document would not carry it.
    edited.name = QStringLiteral("kept");
    f.controller->_mutate(edited);
    // The document has changes, yet no dialog handler is registered: none of these three commands
    // may ask anything or switch the module.
    f.shell->handleBrandCommand(QStringLiteral("sequence")); // no question, no new document
    f.shell->handleBrandCommand(QStringLiteral("pid"));
    f.shell->handleBrandCommand(QStringLiteral("nothing"));
    EXPECT_EQ(f.controller->project().name, QStringLiteral("kept"));
    EXPECT_EQ(f.controller->moduleId(), QStringLiteral("sequence"));
}

} // namespace
} // namespace kvq
