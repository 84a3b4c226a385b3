/*
 * Copies the light palette, turns its main backgrounds opaque white and lowers the shadow opacity
 * to 0.1, whatever palette is passed.
 */
#include "theme/tokens.h"

namespace kvq {

Tokens exportTokens(const Tokens&)
{
    constexpr Argb white = 0xFFFFFFFF;
    Tokens t = Tokens::light;
    t.bg = white;
    t.bgAlt = white;
    t.canvasBg = white;
    t.surface = white;
    t.surfaceAlt = white;
    t.dialogBg = white;
    t.chipBg = white;
    t.ringBg = white;
    t.tooltipBg = white;
    t.shadowOpacity = 0.1;
    t.brightness = Brightness::light;
    return t;
}

} // namespace kvq
