#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QRgb>
#include <QSize>
#include <gtest/gtest.h>

namespace kvq::testing {

// `count` rectangles of `size` scattered over a picture: the k-th at first + k·step, its top
// wrapped below `wrapY`. A part of a picture to draw alone.
inline QRegion scatteredRects(int count, QPoint first, QPoint step, int wrapY, QSize size)
{
    QRegion region;
    for (int k = 0; k < count; ++k)
        region += QRect(
            first.x() + k * step.x(), (first.y() + k * step.y()) % wrapY, size.width(), size.height());
    return region;
}

// A part of a picture drawn alone on the background: the whole picture's pixels within the part,
// the background everywhere else.
inline void expectPartOfWhole(const QImage& part, const QImage& whole, const QRegion& within, QRgb background)
{
    for (int y = 0; y < part.height(); ++y)
        for (int x = 0; x < part.width(); ++x)
            ASSERT_EQ(part.pixel(x, y), within.contains(QPoint(x, y)) ? whole.pixel(x, y) : background)
                << x << "," << y;
}

} // namespace kvq::testing
