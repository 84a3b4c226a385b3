/*
 * Passes AppController notifications on as the changed() signal, with a listener that is
 * registered for exactly the bridge's lifetime.
 */
#include "ui/controller_bridge.h"

#include "state/app_controller.h"

#include <QWidget>

namespace kvq {

ControllerBridge::ControllerBridge(AppController& controller, QObject* parent)
    : QObject(parent)
    , _controller(controller)
    , _listener(controller.addListener([this] { Q_EMIT changed(); }))
{
}

ControllerBridge::~ControllerBridge()
{
    // The listener captures this, so it must not outlive the bridge.
    _controller.removeListener(_listener);
}

void followController(QWidget* widget, AppController& controller, const std::function<void()>& refresh)
{
    // The widget owns the bridge, so its destruction ends the listening.
    auto* bridge = new ControllerBridge(controller, widget);
    QObject::connect(bridge, &ControllerBridge::changed, widget, refresh);
    refresh();
}

} // namespace kvq
