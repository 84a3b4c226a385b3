#pragma once

#include <QRgb>
#include <algorithm>
#include <cstdlib>

namespace kvq::testing {

// The largest difference of two pixels in any channel, alpha included.
inline int channelDifference(QRgb a, QRgb b)
{
    int worst = 0;
    for (const int shift : { 0, 8, 16, 24 })
        worst = std::max(worst, std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)));
    return worst;
}

} // namespace kvq::testing
