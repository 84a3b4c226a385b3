#pragma once

// The application's shell over the registered sequence module, for tests that drive it as a user.

#include "modules/module_registry.h"
#include "state/app_controller.h"
#include "support/manual_timing.h"
#include "support/temp_storage.h"
#include "ui/app_shell.h"

#include <QApplication>
#include <QMainWindow>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace kvq::test {

inline void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The shell in a window, with a scripted file browser.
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

} // namespace kvq::test
