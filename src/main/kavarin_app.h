#pragma once

// The root of the application: it owns the one controller, applies the theme and the text scale
// around the shell, keeps the window title up to date, writes the last snapshot on exit and, after
// the first frame, offers to restore the work of a run that did not end cleanly.

#include "persistence/storage.h"
#include "ui/shell_services.h"

#include <QObject>
#include <QStringList>
#include <memory>

class QMainWindow;

namespace kvq {

class AppController;
class AppShell;
class Clock;
class Ticker;
class WindowChannel;

// The title of the main window for the controller's state.
QString windowTitleFor(
    const AppController& controller, const std::function<ModulePtr(const QString&)>& moduleById);

// "2026-03-07 09:05:02" in local time.
QString snapshotTimeText(const QDateTime& at);

// The recovery dialog: 0 restores the snapshot, 1 the ".bak" copy, 2 ignores; none when closed
// without a choice. A click outside does not close it.
std::optional<int> showRecoveryDialog(QWidget* context, const RecoveryInfo& info);

// Installs the chosen project in the sequence module as changed; false when a step failed.
bool restoreRecovery(AppController& controller, const RecoveryInfo& info, int choice);

class KavarinApp : public QObject {
public:
    KavarinApp(QMainWindow& window, WindowChannel& channel, Storage& storage, ShellServices services,
        std::unique_ptr<Ticker> ticker, std::unique_ptr<Clock> clock);
    ~KavarinApp() override;

    AppController& controller() const { return *_controller; }
    AppShell* shell() const { return _shell; }

    void updateWindowTitle();
    // The steps after the first frame: the title, the recovery check, then the start notices.
    void afterFirstFrame();
    // Offers each snapshot an earlier run left unclean, one after the other, until one is
    // restored.
    void checkRecovery();
    // A text shown once after the recovery check, with the storage's own notice.
    void addStartNotice(const QString& text);
    void showStartNotices();
    // The exit handler: the last snapshot, recorded clean only when nothing is unsaved.
    void onExit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyThemeIfChanged();

    QMainWindow& _window;
    WindowChannel& _channel;
    Storage& _storage;
    ShellServices _services;
    std::unique_ptr<AppController> _controller;
    AppShell* _shell = nullptr;
    bool _firstFrameSeen = false;
    int _titleListener = 0;
    QStringList _startNotices;
};

} // namespace kvq
