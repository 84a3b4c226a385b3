#pragma once

#include <memory>

namespace kvq {

// Keeps the machine and the display from sleeping while on. Never fails: a system without the
// service simply stays as it is.
class KeepAwakePort {
public:
    virtual ~KeepAwakePort() = default;
    virtual void apply(bool on) = 0;
};

// The implementation for the system the program was built for.
std::unique_ptr<KeepAwakePort> makeKeepAwakePort();

} // namespace kvq
