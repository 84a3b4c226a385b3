#pragma once

// The window channel between the application and the desktop host ("lumetra/window").

#include <QString>

namespace kvq {

inline constexpr char windowChannelName[] = "lumetra/window";

class WindowChannel {
public:
    virtual ~WindowChannel() = default;
    // Sends one method call with a text argument; false when the call failed or the host does not
    // implement the method.
    virtual bool invoke(const QString& method, const QString& argument) = 0;
};

// The channel the host handed over at start: a plain C callback with its context.
class HostWindowChannel final : public WindowChannel {
public:
    using Invoke = int (*)(void* context, const char* method, const char* utf8Argument);
    HostWindowChannel(void* context, Invoke invoke)
        : _context(context)
        , _invoke(invoke)
    {
    }
    bool invoke(const QString& method, const QString& argument) override;

private:
    void* _context;
    Invoke _invoke;
};

} // namespace kvq
