/*
 * Pins chosen colours of the dark and light palettes, and the palette derived from them for
 * export.
 */
#include "theme/tokens.h"

#include <gtest/gtest.h>

using namespace kvq;

TEST(Tokens, PalettesKeepTheirOwnValues)
{
    EXPECT_EQ(Tokens::dark.text, 0xFFF8FBFFu);
    EXPECT_EQ(Tokens::light.text, 0xFF0B1524u);
    EXPECT_EQ(Tokens::dark.brightness, Brightness::dark);
    EXPECT_EQ(Tokens::light.brightness, Brightness::light);
    EXPECT_EQ(Tokens::light.ghostOpacity, 0.65);
    EXPECT_EQ(Tokens::dark.inkAlt, 0xFF04080Fu);
    EXPECT_EQ(Tokens::light.slotLine, 0xFF4F6178u);
}

TEST(Tokens, ExportPaletteIsLightOnWhiteInEitherTheme)
{
    const Tokens fromDark = exportTokens(Tokens::dark);
    // The starting theme must leave no trace in the result, so the checks below need to look at
    // one of the two only.
    EXPECT_EQ(fromDark, exportTokens(Tokens::light));
    for (Argb white : { fromDark.bg, fromDark.bgAlt, fromDark.canvasBg, fromDark.surface, fromDark.surfaceAlt,
             fromDark.dialogBg, fromDark.chipBg, fromDark.ringBg, fromDark.tooltipBg })
        EXPECT_EQ(white, 0xFFFFFFFFu);
    EXPECT_EQ(fromDark.text, 0xFF0B1524u);
    EXPECT_EQ(fromDark.accent, 0xFF075E91u);
    // Not all backgrounds turn white: the toolbar and lane colours are carried over from the light
    // palette.
    EXPECT_EQ(fromDark.toolbarBg, Tokens::light.toolbarBg);
    EXPECT_EQ(fromDark.laneBg, Tokens::light.laneBg);
    EXPECT_EQ(fromDark.shadowOpacity, 0.1);
    EXPECT_EQ(fromDark.brightness, Brightness::light);
}
