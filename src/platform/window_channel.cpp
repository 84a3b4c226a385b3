/*
 * Forwards method calls to the host's C callback.
 */
#include "platform/window_channel.h"

namespace kvq {

bool HostWindowChannel::invoke(const QString& method, const QString& argument)
{
    if (!_invoke)
        return false;
    // Both UTF-8 buffers die with this statement.
    return _invoke(_context, method.toUtf8().constData(), argument.toUtf8().constData()) == 0;
}

} // namespace kvq
