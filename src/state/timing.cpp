/*
 * Runs one stored callback on a repeating timer; a new start replaces both callback and period.
 */
#include "state/timing.h"

namespace kvq {

void QtTicker::start(int periodMs, std::function<void()> onTick)
{
    _onTick = std::move(onTick);
    // Connections add up, so without this a second start would run the callback twice per timeout.
    QObject::disconnect(&_timer, nullptr, nullptr, nullptr);
    QObject::connect(&_timer, &QTimer::timeout, [this] { _onTick(); });
    _timer.start(periodMs);
}

} // namespace kvq
