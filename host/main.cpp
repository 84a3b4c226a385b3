/*
 * Starts the host process: it prepares the platform, sizes one HostWindow from the primary screen
 * and runs the event loop if the window starts. A failed start goes to stderr and a message box
 * instead, and the exit code stays 1.
 */
#include "host_window.h"
#include "platform/host_platform.h"
#include "platform/host_window_rules.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QScreen>
#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const auto platform = kvq::makeHostPlatform();
    platform->attachConsole();
    platform->initComApartment();

    const QScreen* screen = QGuiApplication::primaryScreen();
    const double ratio = screen->devicePixelRatio();
    // Qt reports logical sizes, so both size and DPI are scaled: 1920x1080 at ratio 1.5 is passed
    // as 2880x1620 with 144 DPI.
    const auto geometry = kvq::hostWindowGeometry(screen->geometry().size() * ratio, 96 * ratio, 96 * ratio);

    int code = 1;
    bool started = false;
    {
        // The inner scope destroys the window before uninitCom() runs below.
        kvq::HostWindow window(*platform);
        window.setGeometry(geometry.logical);
        const QString dataDir = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data"));
        QString error;
        started = window.start(dataDir, &error);
        if (started) {
            code = app.exec();
        } else {
            std::fprintf(stderr, "Tessaly: %s\n", qUtf8Printable(error));
            QMessageBox::critical(nullptr, QStringLiteral("KVQTessaly"), error);
        }
    }
    if (started)
        platform->uninitCom();
    return code;
}
