/*
 * Resolves "kvqStart" in the application library and calls it with the window and a channel back
 * to it, so title requests from the library end in answerWindowChannel(). start() must succeed
 * before the window appears, since the show is queued there. The title bar follows the system
 * theme: set once during start(), then again on each theme change event.
 */
#include "host_window.h"

#include "main/app_entry.h"
#include "platform/host_platform.h"
#include "platform/host_window_rules.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QTimer>
#include <cstring>

namespace kvq {

int answerWindowChannel(void* context, const char* method, const char* utf8Argument)
{
    if (!method || std::strcmp(method, "setTitle") != 0)
        return 1;
    if (auto* window = static_cast<QWidget*>(context); window && utf8Argument)
        window->setWindowTitle(QString::fromUtf8(utf8Argument));
    return 0;
}

HostWindow::HostWindow(HostPlatform& platform)
    : _platform(platform)
{
    setWindowTitle(QStringLiteral("KVQTessaly"));
}

bool HostWindow::start(const QString& dataDir, QString* error)
{
    if (!QFileInfo(dataDir).isDir()) {
        *error = QStringLiteral("找不到应用程序数据目录：%1").arg(QDir::toNativeSeparators(dataDir));
        return false;
    }
    _library.setFileName(QDir(dataDir).filePath(QStringLiteral("kvqapp")));
    const auto start = reinterpret_cast<KvqStartFunction>(_library.resolve("kvqStart"));
    if (!start) {
        *error = QStringLiteral("无法加载应用程序：%1").arg(_library.errorString());
        return false;
    }
    // Zero from the entry point means success; any other value leaves the window unshown and gives
    // the caller a message.
    if (start(this, KvqWindowChannel { this, &answerWindowChannel }) != 0) {
        *error = QStringLiteral("应用程序未能启动。");
        return false;
    }
    applyTitleBarTheme();
    // Stay hidden until the application's first frame has been laid out.
    QTimer::singleShot(0, this, [this] { showNormal(); });
    return true;
}

bool HostWindow::event(QEvent* event)
{
    if (event->type() == QEvent::ThemeChange)
        applyTitleBarTheme();
    return QMainWindow::event(event);
}

void HostWindow::applyTitleBarTheme()
{
    // An empty result from darkTitleBar() leaves the title bar as it is. winId() creates the
    // native window when there is none yet, so this works before the first show.
    if (const auto dark = darkTitleBar(_platform.appsUseLightTheme()))
        _platform.setDarkTitleBar(static_cast<quintptr>(winId()), *dark);
}

} // namespace kvq
