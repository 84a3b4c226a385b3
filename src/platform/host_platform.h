#pragma once

// The operating-system services of the desktop host. On Windows the host attaches a console,
// runs COM on its thread and follows the desktop's title bar theme; elsewhere these are no-ops
// or report that nothing can be read.

#include <QtGlobal>
#include <memory>
#include <optional>

namespace kvq {

class HostPlatform {
public:
    virtual ~HostPlatform() = default;
    // Attaches the parent's console (or opens one under a debugger); failures are ignored.
    virtual void attachConsole() = 0;
    virtual void initComApartment() = 0;
    virtual void uninitCom() = 0;
    // The desktop's "AppsUseLightTheme" value, or nothing when it cannot be read.
    virtual std::optional<quint32> appsUseLightTheme() = 0;
    // Draws the title bar of the native window dark or light.
    virtual void setDarkTitleBar(quintptr nativeWindow, bool dark) = 0;
};

// The implementation for the system the program was built for.
std::unique_ptr<HostPlatform> makeHostPlatform();

} // namespace kvq
