#include "ui/controller_bridge.h"

#include "state/app_controller.h"

namespace kvq {

ControllerBridge::ControllerBridge(AppController& controller, QObject* parent)
    : QObject(parent)
    , _controller(controller)
    , _listener(controller.addListener([this] { Q_EMIT changed(); }))
{
}

ControllerBridge::~ControllerBridge()
{
    _controller.removeListener(_listener);
}

} // namespace kvq
