#pragma once

// The host's main window: it loads the application library from the "data" folder, lets it build
// its screen inside, shows itself once the first frame is ready and answers the window channel.

#include <QLibrary>
#include <QMainWindow>

namespace kvq {

class HostPlatform;

// Answers one call on the window channel; the context is the main window (or null when it is
// gone). "setTitle" with a text sets the title and succeeds, a missing text or window succeeds
// without a change, and every other method (letter case matters) is not implemented (1).
int answerWindowChannel(void* context, const char* method, const char* utf8Argument);

class HostWindow : public QMainWindow {
public:
    explicit HostWindow(HostPlatform& platform);

    // Loads "kvqapp" from dataDir and starts it in this window. On failure gives false and a
    // message for the user.
    bool start(const QString& dataDir, QString* error);

protected:
    bool event(QEvent* event) override;

private:
    void applyTitleBarTheme();

    HostPlatform& _platform;
    QLibrary _library;
};

} // namespace kvq
