#pragma once

// The application's shell over the registered sequence module, for tests that drive it as a user.

#include "modules/module_registry.h"
#include "state/app_controller.h"
#include "support/manual_timing.h"
#include "support/temp_storage.h"
#include "ui/app_shell.h"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace kvq::test {

inline void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The visible child of that type and object name.
template <class W> W* named(QWidget* root, const QString& name)
{
    for (W* w : root->findChildren<W*>(name))
        if (w->isVisible())
            return w;
    return nullptr;
}

inline QWidget* withAccessibleName(QWidget* root, const QString& objectName, const QString& accessible)
{
    for (QWidget* w : root->findChildren<QWidget*>(objectName))
        if (w->accessibleName() == accessible)
            return w;
    return nullptr;
}

// Runs step on the next modal dialog or popup once it is open; some controls open theirs on the
// next turn of the event loop.
inline void whenOpen(std::function<void(QWidget*)> step, int triesLeft = 200)
{
    QTimer::singleShot(10, [step = std::move(step), triesLeft]() mutable {
        QWidget* open = QApplication::activePopupWidget();
        if (!open)
            open = QApplication::activeModalWidget();
        if (open || triesLeft == 0) {
            step(open);
            // A step that failed must not leave the test waiting on its dialog.
            if (auto* dialog = qobject_cast<QDialog*>(open); dialog && dialog->isVisible())
                dialog->reject();
        } else
            whenOpen(std::move(step), triesLeft - 1);
    });
}

// Answers the question "放弃未保存的修改？" with the button reading `button`.
inline void answerUnsavedQuestion(QWidget* question, const QString& button)
{
    ASSERT_TRUE(question);
    ASSERT_EQ(question->windowTitle(), QStringLiteral("放弃未保存的修改？"));
    for (QPushButton* b : question->findChildren<QPushButton*>())
        if (b->text() == button)
            return b->click();
    FAIL() << "no button " << button.toStdString();
}

// The shell in a window, with a scripted file browser; the home page lists the modules named.
struct SequenceShell {
    explicit SequenceShell(QStringList moduleIds = { QStringLiteral("sequence") })
    {
        controller = std::make_unique<AppController>(
            ts.storage, std::make_unique<test::ManualTicker>(), std::make_unique<test::ManualClock>());
        controller->goHome();
        ShellServices s;
        s.modules = [moduleIds] {
            QList<ModulePtr> modules;
            for (const QString& id : moduleIds)
                modules.append(moduleById(id));
            return modules;
        };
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

    // Closes to the home page through the brand menu, then opens the first recent document. Going
    // home with unsaved changes in any module's document asks first; with `discardUnsaved` the
    // question is answered "继续". A question not expected fails here instead of waiting for ever.
    void reopenFromRecent(bool discardUnsaved = false)
    {
        ASSERT_EQ(controller->anyDirty(), discardUnsaved) << "whether going home asks about unsaved changes";
        whenOpen([discardUnsaved](QWidget* menu) {
            ASSERT_TRUE(menu);
            QWidget* home
                = withAccessibleName(menu, QStringLiteral("brandMenuItem"), QStringLiteral("_home"));
            ASSERT_TRUE(home);
            if (discardUnsaved)
                whenOpen([](QWidget* question) { answerUnsavedQuestion(question, QStringLiteral("继续")); });
            QTest::mouseClick(home, Qt::LeftButton);
        });
        QTest::mouseClick(named<QWidget>(shell, QStringLiteral("brandButton")), Qt::LeftButton);
        settle();
        ASSERT_FALSE(controller->moduleId());
        QWidget* recent = named<QWidget>(shell, QStringLiteral("recentRow"));
        ASSERT_TRUE(recent);
        // The new home page lays out on the following turns of the event loop.
        ASSERT_TRUE(QTest::qWaitFor([recent] { return recent->height() > 0; }));
        QTest::mouseClick(recent, Qt::LeftButton);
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
