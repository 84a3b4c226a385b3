#pragma once

#include <QtGlobal>

namespace kvq {

using Argb = quint32;

enum class Brightness { dark, light };

// Every colour of the UI, the painted canvases and the image exports. Views take it from the
// theme; painters and exporters receive it as an argument.
struct Tokens {
    Argb bg; // window background; lowest surface
    Argb bgAlt;
    Argb canvasBg; // painted canvases
    Argb toolbarBg; // toolbar and panel headers
    Argb surface; // panels and cards
    Argb surfaceAlt; // raised surfaces and input fields
    Argb dialogBg;
    Argb border;
    Argb borderStrong;
    Argb text;
    Argb textSub;
    Argb textDim;
    Argb textMute;
    Argb accent;
    Argb accent2;
    Argb ok;
    Argb warn;
    Argb danger;
    Argb depFs; // finish-to-start dependency lines
    Argb depOther; // dependency lines of the other types
    Argb critical; // outline of critical-path items
    Argb chipBg;
    Argb ringBg;
    Argb onBar; // text on bars and arcs
    Argb onAccent;
    Argb laneBgAlt;
    Argb laneBg;
    Argb ringEdge;
    Argb slotLine;
    Argb tooltipBg;
    Argb tickRing;
    Argb selectedBg;
    Argb grid;
    Argb shadow;
    double shadowOpacity;
    Argb ink; // high-contrast outlines
    Argb inkAlt;
    double ghostOpacity; // ghost shapes, such as a bar's continuation past 360 degrees
    Brightness brightness;

    static const Tokens dark;
    static const Tokens light;

    bool operator==(const Tokens&) const = default;
};

inline constexpr Tokens Tokens::dark {
    .bg = 0xFF070C14,
    .bgAlt = 0xFF0D1522,
    .canvasBg = 0xFF080E17,
    .toolbarBg = 0xFF0D1420,
    .surface = 0xFF121C2B,
    .surfaceAlt = 0xFF0E1724,
    .dialogBg = 0xFF111B2A,
    .border = 0xFF3C506B,
    .borderStrong = 0xFF5C7392,
    .text = 0xFFF8FBFF,
    .textSub = 0xFFE4EDFA,
    .textDim = 0xFFC2D1E5,
    .textMute = 0xFFA6B9D2,
    .accent = 0xFF66DBFF,
    .accent2 = 0xFFAE92FF,
    .ok = 0xFF5BF0AD,
    .warn = 0xFFFFE18F,
    .danger = 0xFFFF9A9A,
    .depFs = 0xFF6DF2A4,
    .depOther = 0xFFFFE18F,
    .critical = 0xFF66DBFF,
    .chipBg = 0xFF0F1926,
    .ringBg = 0xFF121D2C,
    .onBar = 0xFF070C14,
    .onAccent = 0xFF04121B,
    .laneBgAlt = 0xFF223146,
    .laneBg = 0xFF1A2838,
    .ringEdge = 0xFF4C6482,
    .slotLine = 0xFFA3B6CF,
    .tooltipBg = 0xFF1D2C42,
    .tickRing = 0xFF344864,
    .selectedBg = 0xFF243A58,
    .grid = 0xFF31445D,
    .shadow = 0xFF000000,
    .shadowOpacity = 0.36,
    .ink = 0xFFFFFFFF,
    .inkAlt = 0xFF04080F,
    .ghostOpacity = 0.55,
    .brightness = Brightness::dark,
};

inline constexpr Tokens Tokens::light {
    .bg = 0xFFE8EEF6,
    .bgAlt = 0xFFFFFFFF,
    .canvasBg = 0xFFF2F6FB,
    .toolbarBg = 0xFFFFFFFF,
    .surface = 0xFFFFFFFF,
    .surfaceAlt = 0xFFF3F7FC,
    .dialogBg = 0xFFFFFFFF,
    .border = 0xFFC7D4E2,
    .borderStrong = 0xFF98ADC3,
    .text = 0xFF0B1524,
    .textSub = 0xFF1A2A3E,
    .textDim = 0xFF2C3F57,
    .textMute = 0xFF4F6178,
    .accent = 0xFF075E91,
    .accent2 = 0xFF5B21B6,
    .ok = 0xFF036B4F,
    .warn = 0xFF8A4D00,
    .danger = 0xFFB01717,
    .depFs = 0xFF14532D,
    .depOther = 0xFF7C3A05,
    .critical = 0xFF075E91,
    .chipBg = 0xFFFFFFFF,
    .ringBg = 0xFFE5EDF7,
    .onBar = 0xFF0B1018,
    .onAccent = 0xFFFFFFFF,
    .laneBgAlt = 0xFFE0EAF6,
    .laneBg = 0xFFCFDCEB,
    .ringEdge = 0xFFA5BACF,
    .slotLine = 0xFF4F6178,
    .tooltipBg = 0xFFEAF2FA,
    .tickRing = 0xFFBFD0E0,
    .selectedBg = 0xFFCCE5FF,
    .grid = 0xFFBCCBDA,
    .shadow = 0xFF6C7F96,
    .shadowOpacity = 0.18,
    .ink = 0xFF0F172A,
    .inkAlt = 0xFF0F172A,
    .ghostOpacity = 0.65,
    .brightness = Brightness::light,
};

// The palette of the sequence and architecture exports: the light palette on pure white,
// whichever palette the current theme has.
Tokens exportTokens(const Tokens& palette);

} // namespace kvq
