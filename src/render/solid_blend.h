#pragma once

// Blending a solid colour onto 32-bit premultiplied pixels with the rounding of Qt's raster engine,
// for shapes drawn by the share of each pixel they cover.

#include <QColor>
#include <QRegion>
#include <QRgb>
#include <QtGlobal>
#include <algorithm>
#include <cmath>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace kvq::solid {

// Qt blends a colour premultiplied at 16 bits a channel and rounded to 8.
inline QRgb premultipliedOf(const QColor& color)
{
    return color.rgba64().premultiplied().toArgb32();
}

// Rounds a share of a pixel's area and a blend as Qt's raster engine does for a solid colour.
inline quint32 byteMul(quint32 x, quint32 a)
{
    quint32 rb = (x & 0xff00ff) * a;
    rb = ((rb + ((rb >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
    quint32 ag = ((x >> 8) & 0xff00ff) * a;
    ag = (ag + ((ag >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
    return rb | ag;
}

#if defined(__x86_64__) && defined(__GNUC__)
// Eight pixels at a time, each channel as a 16-bit lane, rounded as byteMul rounds; the unpacking
// and packing both work within each half of the register, so the pixels keep their order.
__attribute__((target("avx2"))) inline int blendRunWide(
    quint32* pixels, int count, quint32 color, quint32 rest)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i factor = _mm256_set1_epi16(short(rest));
    const __m256i half = _mm256_set1_epi16(0x80);
    const __m256i source = _mm256_set1_epi32(int(color));
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        auto* at = reinterpret_cast<__m256i*>(pixels + i);
        const __m256i d = _mm256_loadu_si256(at);
        __m256i low = _mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), factor);
        __m256i high = _mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), factor);
        low = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(low, _mm256_srli_epi16(low, 8)), half), 8);
        high = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_add_epi16(high, _mm256_srli_epi16(high, 8)), half), 8);
        _mm256_storeu_si256(at, _mm256_add_epi8(_mm256_packus_epi16(low, high), source));
    }
    return i;
}

inline bool wideBlends()
{
    static const bool supported = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return supported;
}
#endif

inline void blendRun(quint32* pixels, int count, quint32 color)
{
    if (qAlpha(color) == 255) {
        std::fill(pixels, pixels + count, color);
        return;
    }
    const quint32 rest = 255 - qAlpha(color);
    int i = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    if (wideBlends())
        i = blendRunWide(pixels, count, color, rest);
#endif
    for (; i < count; ++i)
        pixels[i] = color + byteMul(pixels[i], rest);
}

// A premultiplied colour blended over the pixel.
inline void blendOver(quint32& pixel, quint32 source)
{
    pixel = source + byteMul(pixel, 255 - qAlpha(source));
}

inline void blendPixel(quint32& pixel, quint32 color, int coverage)
{
    if (coverage <= 0)
        return;
    blendOver(pixel, coverage >= 255 ? color : byteMul(color, quint32(coverage)));
}

// The coverage Qt's rasterizer gives a pixel of which a share of the area is inside: 256ths of
// it, the whole pixel as 255.
inline int coverageOf(double share)
{
    return share > 0 ? std::min(255, int(share * 256 + 1e-6)) : 0;
}

// Qt's raster engine places the points of an outline on a grid of 64ths of a pixel.
inline double onGrid(double v)
{
    return std::floor(v * 64 + 0.5) / 64;
}

// Calls row(y, first, end) for every row of the region, with its rectangles on that row (sorted
// along it) from `first` to `end`.
template <typename Row> void forRows(const QRegion& region, const Row& row)
{
    for (auto band = region.begin(); band != region.end();) {
        auto next = band;
        while (next != region.end() && next->top() == band->top())
            ++next;
        for (int y = band->top(); y <= band->bottom(); ++y)
            row(y, band, next);
        band = next;
    }
}

} // namespace kvq::solid
