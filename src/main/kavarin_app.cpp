/*
 * Ties one controller, the widget shell and the host's window together and runs the recovery
 * dialogue at start. The constructor starts the controller, adds a listener that carries state
 * changes to the theme and the window title, then builds the shell. The window's first Show event
 * queues afterFirstFrame, which sets the title, offers leftover snapshots one by one and finally
 * shows the collected notices. The recovery dialog blocks its caller, and this object may be gone
 * when it returns, hence the QPointer checks.
 */
#include "main/kavarin_app.h"

#include "model/project_json.h"
#include "persistence/file_io.h"
#include "platform/window_channel.h"
#include "state/app_controller.h"
#include "state/timing.h"
#include "theme/qt_theme.h"
#include "ui/app_shell.h"
#include "ui/dialogs/app_dialog.h"
#include "ui/ui_font.h"
#include "ui/ui_prefs.h"
#include "ui/widgets.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace kvq {

namespace {

QString two(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

// The path comes from the module if it supplies one, else from the controller, else a fixed text
// takes its place. Without a module id there is no file part at all. An id that moduleById answers
// with null keeps the plain application name but still gets the file and, when changed, the " *"
// mark.
QString windowTitleFor(const AppController& c, const std::function<ModulePtr(const QString&)>& moduleById)
{
    const auto id = c.moduleId();
    if (!id)
        return QStringLiteral("KVQTessaly");
    const ModulePtr module = moduleById(*id);
    std::optional<QString> path = module ? module->filePath(c) : std::nullopt;
    if (!path)
        path = c.currentFilePath();
    const QString file = path ? baseName(*path) : QStringLiteral("未命名文件");
    const QString title = module ? QStringLiteral("KVQTessaly · ") + module->name() + QStringLiteral("设计")
                                 : QStringLiteral("KVQTessaly");
    return title + QStringLiteral(" - ") + file + (c.dirty(*id) ? QStringLiteral(" *") : QString());
}

QString snapshotTimeText(const QDateTime& at)
{
    const QDateTime local = at.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    // The first arg call fills %1 with the year; the second replaces the remaining %2 to %6 in one
    // pass.
    return QStringLiteral("%1-%2-%3 %4:%5:%6")
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(two(d.month()), two(d.day()), two(t.hour()), two(t.minute()), two(t.second()));
}

std::optional<int> showRecoveryDialog(QWidget* context, const RecoveryInfo& info)
{
    AppDialog dialog(context, AppDialog::Dismiss::escapeOnly);
    dialog.setObjectName(QStringLiteral("appDialog"));
    dialog.setTitle(QStringLiteral("检测到未正常退出的会话"));
    auto* content = new QWidget(&dialog);
    content->setFixedWidth(460);
    auto* lines = new QVBoxLayout(content);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(4);
    const auto line = [&lines](const QString& text, double size = 12) {
        auto* label = makeLabel(text, size, 400, "sub");
        label->setWordWrap(true);
        lines->addWidget(label);
    };
    line(QStringLiteral("上次运行没有正常退出，已找到自动保存的快照。"));
    lines->addSpacing(8);
    line(QStringLiteral("快照时间：") + snapshotTimeText(info.updatedAt));
    line(QStringLiteral("原始文件：") + info.projectPath.value_or(QStringLiteral("（未保存到文件）")));
    if (info.backupText)
        line(QStringLiteral(".bak 备份：") + info.backupPath.value_or(QString()), 11.5);
    lines->addSpacing(12);
    line(QStringLiteral("请选择要恢复的内容："));
    dialog.body()->addWidget(content);

    // Stays empty unless a button runs its handler, so closing with Escape returns no choice.
    // checkRecovery keeps the snapshot in that case, whereas 2 clears it.
    std::optional<int> result;
    const auto choose = [&dialog, &result](int choice) {
        // choice is captured by value because the parameter is gone once choose returns; dialog
        // and result are locals of the outer function and still exist while the dialog runs.
        return [&dialog, &result, choice] {
            result = choice;
            dialog.accept();
        };
    };
    dialog.addButton(QStringLiteral("忽略并删除快照"), ButtonKind::text, choose(2));
    if (info.backupText)
        dialog.addButton(QStringLiteral("从 .bak 恢复"), ButtonKind::outlined, choose(1));
    dialog.addButton(QStringLiteral("恢复自动快照"), ButtonKind::filled, choose(0));
    dialog.run();
    return result;
}

bool restoreRecovery(AppController& c, const RecoveryInfo& info, int choice)
{
    try {
        c.setModuleId(QStringLiteral("sequence"), QStringLiteral("时序图设计"));
        // Choice 1 counts only if there is a backup text; otherwise the automatic snapshot is
        // used.
        const QString& text = choice == 1 && info.backupText ? *info.backupText : info.autosaveText;
        // Text that fails to decode throws before loadProject is entered, so by then only the
        // module has been switched.
        c.loadProject(decodeProject(text.toUtf8()), info.projectPath, true);
        c.setStatus(QStringLiteral("已恢复未保存的会话"));
        return true;
    } catch (const std::exception&) {
        // The controller stays where the failing step left it.
        return false;
    }
}

KavarinApp::KavarinApp(QMainWindow& window, WindowChannel& channel, Storage& storage, ShellServices services,
    std::unique_ptr<Ticker> ticker, std::unique_ptr<Clock> clock)
    : QObject(&window)
    , _window(window)
    , _channel(channel)
    , _storage(storage)
    , _services(std::move(services))
    , _controller(std::make_unique<AppController>(storage, std::move(ticker), std::move(clock)))
{
    _controller->start();
    _controller->goHome();
    AppPaths::ensureLibrary(storage);
    // Registered before the shell's own listener, so the theme is in place when the shell rebuilds.
    _titleListener = _controller->addListener([this] {
        applyThemeIfChanged();
        updateWindowTitle();
    });
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        applyTheme(*app, _controller->brightness() == Brightness::dark ? Tokens::dark : Tokens::light);
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { onExit(); });
    }
    _shell = new AppShell(*_controller, _services);
    window.setCentralWidget(_shell);
    // The preferences are a shared instance that does not belong to the shell, so the listener
    // holds a guarded pointer and skips a shell that is gone. The new scale is set first, so that
    // restyle already works with it.
    UiPrefs::instance().addListener([shell = QPointer<AppShell>(_shell)] {
        setUiTextScale(UiPrefs::instance().fontScale());
        if (shell)
            shell->restyle();
    });
    window.installEventFilter(this);
}

KavarinApp::~KavarinApp()
{
    // The listener captures this, so it is taken off before anything it uses is torn down.
    _controller->removeListener(_titleListener);
    // The shell was built on the controller, so it goes while the controller still exists, instead
    // of waiting for the window to delete its central widget.
    delete _shell;
    _controller->dispose();
}

bool KavarinApp::eventFilter(QObject* watched, QEvent* event)
{
    // A window is shown again after each hide, so the flag lets only the first Show through. The
    // zero timer lets this event finish before a blocking dialog opens, and having this as its
    // context drops the call if the object dies first.
    if (watched == &_window && event->type() == QEvent::Show && !_firstFrameSeen) {
        _firstFrameSeen = true;
        QTimer::singleShot(0, this, [this] { afterFirstFrame(); });
    }
    return QObject::eventFilter(watched, event);
}

void KavarinApp::applyThemeIfChanged()
{
    const Tokens& wanted = _controller->brightness() == Brightness::dark ? Tokens::dark : Tokens::light;
    // The listener runs on the controller's notifications whatever has changed, so this comparison
    // spares the application a new theme when the brightness is the same.
    if (tok() == wanted)
        return;
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        applyTheme(*app, wanted);
}

void KavarinApp::updateWindowTitle()
{
    _channel.invoke(QStringLiteral("setTitle"), windowTitleFor(*_controller, _services.moduleById));
}

void KavarinApp::afterFirstFrame()
{
    updateWindowTitle();
    QPointer<KavarinApp> alive(this);
    checkRecovery();
    if (alive)
        showStartNotices();
}

void KavarinApp::checkRecovery()
{
    // What earlier runs left was read when storage started, before this run's timer could
    // replace it; each snapshot stays on disk until the user has chosen.
    QPointer<KavarinApp> alive(this);
    // For the loop to move on, clearRecovery and keepRecovery must make the next checkRecovery
    // answer with another snapshot or none.
    while (const std::optional<RecoveryInfo> info = _storage.checkRecovery()) {
        const std::optional<int> choice = showRecoveryDialog(_shell, *info);
        if (!alive)
            return;
        try {
            // There are three outcomes: 2 clears the snapshot, a successful restore adopts it and
            // ends the loop, and the rest, including a restore that failed, keeps it.
            if (choice == 2) {
                _storage.clearRecovery();
            } else if (choice && restoreRecovery(*_controller, *info, *choice)) {
                // One project at a time: the other snapshots wait for the next start.
                _storage.adoptRecovery();
                return;
            } else {
                // Closed without a choice: offered again at the next start.
                _storage.keepRecovery();
            }
        } catch (const std::exception&) {
            // restoreRecovery handles its own exceptions, so a failing storage call typically
            // leads here; stopping avoids offering the same snapshot over and over.
            return;
        }
    }
}

void KavarinApp::addStartNotice(const QString& text)
{
    _startNotices.append(text);
}

void KavarinApp::showStartNotices()
{
    // Works on a copy, so the storage's notice goes in front without becoming part of the stored
    // list.
    QStringList notices = _startNotices;
    if (_storage.notice())
        notices.prepend(*_storage.notice());
    if (!notices.isEmpty())
        showMessage(_shell, QStringLiteral("请注意"), notices.join(QStringLiteral("\n\n")));
}

void KavarinApp::onExit()
{
    _controller->markCleanOnExit();
}

} // namespace kvq
