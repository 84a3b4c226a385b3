// Keys and clicks work the moment a module's screen shows, whichever way it was entered, and after
// a message closed from the keyboard.

#include "modules/architecture/architecture_commands.h"
#include "modules/linkage/linkage_commands.h"
#include "modules/sequence/sequence_commands.h"
#include "modules/sequence/sequence_shell.h"
#include "ui/dialogs/app_dialog.h"

#include <QAbstractButton>
#include <QDeadlineTimer>
#include <QLayout>
#include <QToolButton>

namespace kvq {
namespace {

using test::named;
using test::settle;
using test::whenOpen;
using test::withAccessibleName;

const QStringList allModules = { ModuleIds::sequence, ModuleIds::architecture, ModuleIds::linkage,
    ModuleIds::structure, ModuleIds::elec };

void clickWhenShown(QWidget* w)
{
    ASSERT_TRUE(w);
    ASSERT_TRUE(QTest::qWaitFor([w] { return w->isVisible() && w->height() > 0; }));
    QTest::mouseClick(w, Qt::LeftButton);
    settle();
}

// The click goes where a user's click goes: to the window under the pointer, which hands it to an
// open popup first.
void clickAsAUser(QWidget* w)
{
    QWidget* window = w->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, w->mapTo(window, w->rect().center()));
}

// A key of the module itself, its effect, and what tells the effect happened. The structure and
// electrical modules bind no key of their own: the frame's theme key stands in for them.
struct ModuleKey {
    Qt::Key key;
    std::function<bool(AppController&)> acted;
};

ModuleKey moduleKey(AppController& c, const QString& id)
{
    if (id == ModuleIds::linkage)
        return { Qt::Key_Space, [](AppController& c) { return c.linkageRunning(); } };
    if (id == ModuleIds::architecture)
        return { Qt::Key_F8, [](AppController& c) { return c.architecture().archOrtho(); } };
    if (id == ModuleIds::sequence) {
        c.sequence().addAction(90); // selected: Delete removes it
        const qsizetype actions = c.project().actions.size();
        return { Qt::Key_Delete,
            [actions](AppController& c) { return c.project().actions.size() == actions - 1; } };
    }
    return { Qt::Key_F3, [](AppController& c) { return c.brightness() == Brightness::dark; } };
}

// The key goes where a user's key goes: to the focus widget of the active window.
void pressAsAUser(test::SequenceShell& f, Qt::Key key)
{
    QApplication::setActiveWindow(&f.window);
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus);
    ASSERT_TRUE(f.shell->isAncestorOf(focus)) << focus->metaObject()->className();
    QTest::keyClick(focus, key);
    settle();
}

TEST(ShellInput, AModuleKeyWorksWithoutAClickWhicheverWayTheModuleWasEntered)
{
    const QStringList ways = { QStringLiteral("home card"), QStringLiteral("recent row"),
        QStringLiteral("file browser"), QStringLiteral("brand menu"), QStringLiteral("status bar click"),
        QStringLiteral("toolbar click") };
    for (const QString& id : allModules) {
        for (const QString& way : ways) {
            const std::string row = QString(id + " by " + way).toStdString();
            test::SequenceShell f { allModules };
            AppController& c = *f.controller;
            QApplication::setActiveWindow(&f.window);
            const auto card = [&f](const QString& module) {
                clickWhenShown(withAccessibleName(f.shell, QStringLiteral("moduleCard"), module));
            };
            if (way == QStringLiteral("recent row") || way == QStringLiteral("file browser")) {
                card(id);
                f.nextPick = f.ts.path(QStringLiteral("kept") + moduleById(id)->suffix());
                f.key(Qt::Key_S, Qt::ControlModifier);
                c.goHome();
                settle();
                if (way == QStringLiteral("recent row")) {
                    clickWhenShown(named<QWidget>(f.shell, QStringLiteral("recentRow")));
                } else {
                    whenOpen([id](QWidget* chooser) {
                        ASSERT_TRUE(chooser);
                        QTest::mouseClick(withAccessibleName(chooser, QStringLiteral("documentTypeRow"), id),
                            Qt::LeftButton);
                    });
                    clickWhenShown(named<QWidget>(f.shell, QStringLiteral("openDocumentButton")));
                }
            } else if (way == QStringLiteral("brand menu")) {
                const QString other = id == ModuleIds::elec ? ModuleIds::structure : ModuleIds::elec;
                card(other);
                c.setDirty(false);
                whenOpen([id](QWidget* menu) {
                    ASSERT_TRUE(menu);
                    QTest::mouseClick(
                        withAccessibleName(menu, QStringLiteral("brandMenuItem"), id), Qt::LeftButton);
                });
                clickWhenShown(named<QWidget>(f.shell, QStringLiteral("brandButton")));
            } else if (way == QStringLiteral("home card")) {
                card(id);
            } else {
                card(id);
                // A click on something that takes no focus itself, as a panel's chip or a label.
                QWidget* frame = named<QWidget>(f.shell, QStringLiteral("moduleFrame"));
                QWidget* area = way == QStringLiteral("toolbar click")
                    ? named<QWidget>(f.shell, QStringLiteral("toolbar"))
                    : frame->layout()->itemAt(frame->layout()->count() - 1)->widget();
                ASSERT_TRUE(area) << row;
                QPoint plain(area->width() / 2, area->height() / 2);
                while (plain.x() < area->width() - 1 && qobject_cast<QAbstractButton*>(area->childAt(plain)))
                    plain.rx() += 4;
                QTest::mouseClick(area, Qt::LeftButton, {}, plain);
                settle();
            }
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            settle();
            ASSERT_EQ(c.moduleId(), id) << row;
            const ModuleKey key = moduleKey(c, id);
            ASSERT_FALSE(key.acted(c)) << row;
            pressAsAUser(f, key.key);
            EXPECT_TRUE(key.acted(c)) << row;
        }
    }
}

// A message closed with Enter is gone: the next click on a toolbar button acts at once.
TEST(ShellInput, AMessageClosedWithEnterLeavesTheNextToolbarClickToTheButton)
{
    const struct {
        QString module, zoomIn;
        std::function<double(const Project&)> zoom;
    } rows[] = {
        { ModuleIds::linkage, QStringLiteral("linkageZoomIn"),
            [](const Project& p) { return p.linkage->zoom; } },
        { ModuleIds::architecture, QStringLiteral("archZoomIn"),
            [](const Project& p) { return p.arch->zoom; } },
    };
    for (const auto& row : rows) {
        const std::string name = row.module.toStdString();
        test::SequenceShell f { allModules };
        clickWhenShown(withAccessibleName(f.shell, QStringLiteral("moduleCard"), row.module));
        auto* zoomIn = named<QToolButton>(f.shell, row.zoomIn);
        ASSERT_TRUE(zoomIn) << name;
        const double before = row.zoom(f.controller->project());
        // Enter once the message is up, where a user's key goes; on the next turn one click on the
        // button. A message still open takes that click to close itself. The row's timers end with
        // the row, and a message left open is closed after the click: a failure never hangs.
        QObject rowTimers;
        const QDeadlineTimer deadline(5000);
        bool messageUp = false, clicked = false, openAtTheClick = false;
        std::function<void()> enterThenClick = [&] {
            QWidget* message = QApplication::activePopupWidget();
            if (!message && !deadline.hasExpired()) {
                QTimer::singleShot(5, &rowTimers, enterThenClick);
                return;
            }
            messageUp = message;
            if (message)
                QTest::keyClick(message->focusWidget() ? message->focusWidget() : message, Qt::Key_Return);
            QTimer::singleShot(0, &rowTimers, [&] {
                openAtTheClick = QApplication::activePopupWidget();
                clickAsAUser(zoomIn);
                clicked = true;
                if (QWidget* open = QApplication::activeModalWidget())
                    open->close();
            });
        };
        QTimer::singleShot(0, &rowTimers, enterThenClick);
        showMessage(f.shell, QStringLiteral("导出失败"), QStringLiteral("GIF 最多 1200 帧"));
        ASSERT_TRUE(QTest::qWaitFor([&clicked] { return clicked; })) << name;
        settle();
        ASSERT_TRUE(messageUp) << name << ": the message never became the active popup";
        EXPECT_FALSE(openAtTheClick) << name << ": Enter left the message open";
        EXPECT_GT(row.zoom(f.controller->project()), before) << name;
    }
}

} // namespace
} // namespace kvq
