#pragma once

#include <QObject>
#include <functional>

class QWidget;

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

// Runs refresh now and after every controller notification, for as long as the widget lives.
void followController(QWidget* widget, AppController& controller, const std::function<void()>& refresh);

} // namespace kvq
