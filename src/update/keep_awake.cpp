/*
 * Turns nested keep-awake requests into on and off calls to the platform port, using one shared
 * count.
 */
#include "update/keep_awake.h"

namespace kvq {

void KeepAwake::enable()
{
    if (_count++ == 0)
        _port.apply(true);
}

void KeepAwake::disable()
{
    if (_count > 0)
        --_count;
    if (_count == 0)
        _port.apply(false);
}

void KeepAwake::forceOff()
{
    _count = 0;
    _port.apply(false);
}

KeepAwake& KeepAwake::instance()
{
    // Declared before the counter that refers to it, so it is destroyed after it.
    static const std::unique_ptr<KeepAwakePort> port = makeKeepAwakePort();
    static KeepAwake keepAwake(*port);
    return keepAwake;
}

} // namespace kvq
