#pragma once

#include "platform/keep_awake_port.h"

namespace kvq {

// Counts outstanding requests to keep the machine awake; the system is told only when the count
// leaves or reaches zero (and again by every release at zero, to be sure it is off).
class KeepAwake {
public:
    explicit KeepAwake(KeepAwakePort& port)
        : _port(port)
    {
    }

    void enable();
    void disable();
    void forceOff();
    int count() const { return _count; }

    // The process-wide counter on the system's own service.
    static KeepAwake& instance();

private:
    KeepAwakePort& _port;
    int _count = 0;
};

} // namespace kvq
