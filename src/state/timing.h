#pragma once

#include <QDateTime>
#include <QTimer>
#include <functional>

namespace kvq {

// A periodic timer; the controller's autosave runs on one.
class Ticker {
public:
    virtual ~Ticker() = default;
    virtual void start(int periodMs, std::function<void()> onTick) = 0;
    virtual void stop() = 0;
};

// The local time.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

class QtTicker : public Ticker {
public:
    void start(int periodMs, std::function<void()> onTick) override;
    void stop() override { _timer.stop(); }

private:
    QTimer _timer;
    std::function<void()> _onTick;
};

class SystemClock : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

} // namespace kvq
