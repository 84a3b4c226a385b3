/*
 * Ends the process, flushing C streams first because _Exit may not.
 */
#include "platform/update_platform.h"

#include <cstdio>
#include <cstdlib>

namespace kvq {

void UpdatePlatform::endProcess(int code)
{
    std::fflush(nullptr);
    std::_Exit(code);
}

} // namespace kvq
