#pragma once

#include "state/timing.h"

namespace kvq::test {

// A ticker the test fires by hand.
class ManualTicker : public Ticker {
public:
    void start(int periodMs, std::function<void()> onTick) override
    {
        this->periodMs = periodMs;
        _onTick = std::move(onTick);
    }
    void stop() override { _onTick = nullptr; }
    void fire()
    {
        // A copy: the tick may stop the ticker, which drops the stored function.
        if (const auto onTick = _onTick)
            onTick();
    }
    bool running() const { return bool(_onTick); }
    int periodMs = 0;

private:
    std::function<void()> _onTick;
};

class ManualClock : public Clock {
public:
    QDateTime now() const override { return time; }
    void advanceSecs(qint64 s) { time = time.addSecs(s); }
    QDateTime time = QDateTime(QDate(2026, 3, 1), QTime(9, 0));
};

} // namespace kvq::test
