/*
 * Builds an AppShell in a main window and hands it services that are lambdas over the fixture's
 * own fields. They read those fields when called, so a test can set the extra module, the next
 * file pick or the read-only flag after construction. Document operations go through TestModule to
 * the real sequence module, while panels come from TestModuleUi as labels found by object name.
 * File picks are recorded and answered without opening a chooser.
 */
#pragma once

// A shell on a controller of its own, with a test module standing in for the editors: its document
// is the sequence project, its panels and shortcuts are plain widgets the tests can find.

#include "modules/module_registry.h"
#include "persistence/storage.h"
#include "platform/user_folders.h"
#include "state/app_controller.h"
#include "support/manual_timing.h"
#include "ui/app_shell.h"

#include <QLabel>
#include <QMainWindow>
#include <QTemporaryDir>

namespace kvq::test {

struct TestModuleUi : ModuleUi {
    QWidget* buildWorkspace(const ModuleUiContext&) const override { return named("workspace"); }
    QWidget* buildLeftPanel(const ModuleUiContext&, bool floating) const override
    {
        return named(floating ? "leftPanelFloating" : "leftPanel");
    }
    QWidget* buildRightPanel(const ModuleUiContext&, bool floating) const override
    {
        return named(floating ? "rightPanelFloating" : "rightPanel");
    }
    QList<QWidget*> buildToolbarRight(const ModuleUiContext&) const override { return {}; }
    QWidget* buildStatusBar(const ModuleUiContext&) const override { return named("status"); }
    // The flag is read when the shell asks for the shortcuts, so setting it later has no effect on
    // a map already handed out. Without it the map is empty and Ctrl+S is left to the shell.
    ModuleShortcuts buildShortcuts(const ModuleUiContext&) const override
    {
        ModuleShortcuts own;
        if (overrideSave)
            own.insert(QKeySequence(Qt::CTRL | Qt::Key_S), [this] { ++ownSaves; });
        return own;
    }
    // The label has no parent yet; whoever receives it must take ownership.
    static QWidget* named(const char* name)
    {
        auto* label = new QLabel(QString::fromLatin1(name));
        label->setObjectName(QString::fromLatin1(name));
        return label;
    }
    bool overrideSave = false;
    // Mutable because the shortcut's lambda is made in a const method and counts through a const
    // this.
    mutable int ownSaves = 0;
};

// The sequence module's document operations under a module whose panels and read-only state the
// test chooses.
class TestModule : public ZvkModule {
public:
    // The base must not be null: the forwarding methods call it unchecked.
    explicit TestModule(ModulePtr base)
        : _base(std::move(base))
    {
    }
    QString id() const override { return _base->id(); }
    QString name() const override { return _base->name(); }
    QString blurb() const override { return _base->blurb(); }
    QString icon() const override { return _base->icon(); }
    Argb accent() const override { return _base->accent(); }
    QString suffix() const override { return _base->suffix(); }
    bool hasLeftPanel() const override { return panels; }
    bool hasRightPanel() const override { return panels; }
    void newDocument(AppController& c) const override { _base->newDocument(c); }
    void loadDocument(AppController& c, const QByteArray& text, const QString& path) const override
    {
        _base->loadDocument(c, text, path);
    }
    void saveTo(AppController& c, const QString& path) const override { _base->saveTo(c, path); }
    std::optional<QString> filePath(const AppController& c) const override { return _base->filePath(c); }
    // Answers from the test's flag alone; the base module is not asked.
    bool isReadOnly(const AppController&) const override { return readOnly; }

    bool panels = true;
    bool readOnly = false;

private:
    ModulePtr _base;
};

struct PickCall {
    bool save;
    QString suffix;
    PickFileOptions options;
};

// Members are built in the order they are declared, so the directory precedes the folders and
// storage that use it. The window comes after the controller, the modules and the UI, so it is
// destroyed before them and takes the shell along.
class ShellFixture {
public:
    explicit ShellFixture(int windowWidth = 1600)
        : folders(dir.path())
        , storage(folders)
    {
        storage.init();
        auto ticker = std::make_unique<ManualTicker>();
        auto clock = std::make_unique<ManualClock>();
        controller = std::make_unique<AppController>(storage, std::move(ticker), std::move(clock));
        // Done before the shell exists, so the shell is built on a controller that is already at
        // home.
        controller->goHome();
        module = std::make_shared<TestModule>(moduleById(QStringLiteral("sequence")));
        planned = moduleById(QStringLiteral("pid"));
        ShellServices s;
        s.modules = [this] {
            QList<ModulePtr> listed { module, planned };
            if (other)
                listed.append(other);
            return listed;
        };
        // Searches just the fixture's modules, so another id gives null even if the real registry
        // knows it. The null check covers the extra module while it is unset.
        s.moduleById = [this](const QString& id) -> ModulePtr {
            for (const ModulePtr& m : { ModulePtr(module), planned, other })
                if (m && m->id() == id)
                    return m;
            return nullptr;
        };
        // One UI object serves whatever id is asked for. The explicit return type keeps it a
        // reference, so flags and counters stay shared with the test.
        s.moduleUi = [this](const QString&) -> const ModuleUi& { return ui; };
        // The answer is not used up: a later pick gets the same path until the test changes it,
        // and an empty optional until one is set.
        s.pickFile = [this](QWidget*, bool save, const QString& suffix, const PickFileOptions& options) {
            picks.append({ save, suffix, options });
            return nextPick;
        };
        window.resize(windowWidth, 900);
        shell = new AppShell(*controller, s);
        // The window takes ownership of the shell here, so the raw pointer is only for access.
        window.setCentralWidget(shell);
        window.show();
    }

    QTemporaryDir dir;
    FixedUserFolders folders;
    Storage storage;
    std::unique_ptr<AppController> controller;
    std::shared_ptr<TestModule> module;
    ModulePtr planned;
    ModulePtr other; // a second available module, listed when a test sets it
    TestModuleUi ui;
    QList<PickCall> picks;
    std::optional<QString> nextPick;
    QMainWindow window;
    AppShell* shell;
};

} // namespace kvq::test
