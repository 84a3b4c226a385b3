#pragma once

#include "theme/tokens.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <cmath>
#include <cstdlib>

namespace kvq::testing {

// The page the painters are checked on, and the palette they draw with.
inline const QSize paintSize(1920, 1080);
inline const Tokens& tk = Tokens::light;
inline const QRgb bg = tk.canvasBg;

// Paints into a fresh image filled with the background.
template <typename Painter> QImage renderWith(const Painter& painter, QSize size, QRgb background)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor::fromRgba(background));
    QPainter p(&image);
    painter.paint(p, QSizeF(size));
    p.end();
    return image;
}

inline int colorDistance(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

// The pixel is within `tolerance` (sum over red, green and blue) of the colour.
inline bool pixelNear(const QImage& image, QPointF at, QRgb color, int tolerance = 24)
{
    return colorDistance(image.pixel(at.toPoint()), color) <= tolerance;
}

// The colour over the background at that opacity.
inline QRgb blend(QRgb color, QRgb background, double opacity)
{
    const auto mix
        = [&](int c, int b) { return static_cast<int>(std::lround(c * opacity + b * (1 - opacity))); };
    return qRgb(mix(qRed(color), qRed(background)), mix(qGreen(color), qGreen(background)),
        mix(qBlue(color), qBlue(background)));
}

// Closer to the colour than to the other one: thin antialiased lines.
inline bool towards(const QImage& image, QPointF at, QRgb color, QRgb other)
{
    const QRgb px = image.pixel(at.toPoint());
    return colorDistance(px, color) < colorDistance(px, other);
}

// Whether any pixel of the rectangle differs from the background.
inline bool hasInk(const QImage& image, const QRect& rect, QRgb background)
{
    const QRect r = rect & image.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (colorDistance(image.pixel(x, y), background) > 6)
                return true;
    return false;
}

// Whether two images agree over the rectangle.
inline bool sameIn(const QImage& a, const QImage& b, const QRect& rect)
{
    const QRect r = rect & a.rect() & b.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return false;
    return true;
}

} // namespace kvq::testing
