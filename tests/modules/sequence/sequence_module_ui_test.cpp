#include "model/project_json.h"
#include "modules/module_registry.h"
#include "modules/sequence/sequence_commands.h"
#include "persistence/file_io.h"
#include "state/app_controller.h"
#include "support/manual_timing.h"
#include "support/temp_storage.h"
#include "ui/app_shell.h"
#include "ui/dialogs/dialog_test_util.h"

#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace kvq {
namespace {

void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The application's shell over the registered sequence module, with a scripted file browser.
struct SequenceShell {
    SequenceShell()
    {
        controller = std::make_unique<AppController>(
            ts.storage, std::make_unique<test::ManualTicker>(), std::make_unique<test::ManualClock>());
        controller->goHome();
        ShellServices s;
        s.modules = [] { return QList<ModulePtr> { moduleById(QStringLiteral("sequence")) }; };
        s.moduleById = [](const QString& id) { return moduleById(id); };
        s.moduleUi = [](const QString& id) -> const ModuleUi& { return moduleUi(id); };
        s.pickFile = [this](QWidget*, bool save, const QString& suffix, const PickFileOptions&) {
            picks.append(save ? QStringLiteral("save ") + suffix : QStringLiteral("open ") + suffix);
            return nextPick;
        };
        window.resize(1600, 900);
        shell = new AppShell(*controller, s);
        window.setCentralWidget(shell);
        window.show();
    }

    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* frame = shell->findChild<QWidget*>(QStringLiteral("moduleFrame"));
        ASSERT_TRUE(frame);
        // A closed dialog leaves no window active; shortcuts need the main one.
        QApplication::setActiveWindow(&window);
        frame->setFocus();
        QTest::keyClick(frame, Qt::Key(key), modifiers);
        settle();
    }

    test::TempStorage ts;
    std::unique_ptr<AppController> controller;
    QStringList picks;
    std::optional<QString> nextPick;
    QMainWindow window;
    AppShell* shell;
};

TEST(SequenceModuleUi, NewSaveOpenAndSaveAgainFromTheHomePage)
{
    SequenceShell f;
    QWidget* card = nullptr;
    for (auto* w : f.shell->findChildren<QWidget*>(QStringLiteral("moduleCard")))
        if (w->accessibleName() == QStringLiteral("sequence"))
            card = w;
    ASSERT_TRUE(card);
    QTest::mouseClick(card, Qt::LeftButton);
    settle();
    AppController& c = *f.controller;
    ASSERT_EQ(c.moduleId(), QStringLiteral("sequence"));
    EXPECT_EQ(c.project().name, QStringLiteral("未命名设计"));
    EXPECT_TRUE(c.dirty());

    const QString path = f.ts.path("line.seq.json");
    f.nextPick = path;
    f.key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(f.picks, QStringList { "save .seq.json" });
    EXPECT_FALSE(c.dirty());
    EXPECT_EQ(c.sequencePath(), path);

    // The module's Delete key removes the selected action.
    c.sequence().addAction(100);
    f.key(Qt::Key_Delete);
    EXPECT_EQ(c.status(), QStringLiteral("删除 A3"));
    c.sequence().setViewMode(ViewMode::flow);
    f.key(Qt::Key_Delete);
    EXPECT_EQ(c.project().actions.size(), 2);
    c.sequence().setProjectName(QStringLiteral("改过"));

    // Opening the saved file drops the unsaved name after the question.
    onNextDialog([](QWidget* dialog) { buttonNamed(dialog, QStringLiteral("继续"))->click(); });
    f.key(Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(f.picks.last(), QStringLiteral("open .seq.json"));
    EXPECT_EQ(c.project().name, QStringLiteral("未命名设计"));
    EXPECT_EQ(c.sequencePath(), path);
    EXPECT_FALSE(c.dirty());

    c.sequence().setProjectName(QStringLiteral("二号线"));
    f.key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(f.picks.size(), 2) << "a file that has a path is saved without asking";
    EXPECT_EQ(decodeProject(readFileBytes(path)).name, QStringLiteral("二号线"));
    EXPECT_TRUE(QFile::exists(path + QStringLiteral(".bak")));
}

} // namespace
} // namespace kvq
