#pragma once

#include <QObject>

namespace kvq {

class AppController;

// Turns the controller's notifications into a Qt signal for the widgets.
class ControllerBridge : public QObject {
    Q_OBJECT
public:
    explicit ControllerBridge(AppController& controller, QObject* parent = nullptr);
    ~ControllerBridge() override;

    AppController& controller() const { return _controller; }

Q_SIGNALS:
    void changed();

private:
    AppController& _controller;
    int _listener;
};

} // namespace kvq
