/*
 * Checks the pieces below the GIF export: the frame delay, the reduction of an image to a palette
 * with one index per pixel, and the writer when it has no frames. The palette tests look each
 * pixel up again through colorOf and compare it with the source image.
 */
#include "modules/linkage/export/linkage_gif.h"

#include <QPainter>
#include <QSet>
#include <gtest/gtest.h>

namespace kvq {
namespace {

QRgb colorOf(const IndexedFrame& f, int x, int y)
{
    // The indices lie row by row without padding. The cast is needed because a plain char may be
    // signed, and an index of 128 or more would then be negative.
    return f.palette[quint8(f.indices[y * f.size.width() + x])];
}

TEST(LinkageGif, FrameDelayFromTheFrameRate)
{
    // The delay is 100 / fps in hundredths of a second, rounded: 100 / 12 = 8.33 gives 8 and 100 /
    // 60 = 1.67 gives 2. A rate below 1 counts as 1, and no delay falls below 2.
    const std::pair<int, int> cases[]
        = { { 12, 8 }, { 30, 3 }, { 60, 2 }, { 1, 100 }, { 0, 100 }, { -5, 100 }, { 1000, 2 } };
    for (const auto& [fps, delay] : cases)
        EXPECT_EQ(linkageGifDelay(fps), delay) << fps;
}

TEST(LinkageGif, FewColoursAreKeptExactly)
{
    QImage image(200, 30, QImage::Format_RGB32);
    // The red part equals x, so the columns have 200 different colours, which still fit in one
    // palette.
    for (int x = 0; x < 200; ++x)
        for (int y = 0; y < 30; ++y)
            image.setPixel(x, y, qRgb(x, 255 - x, (x * 7) % 256));
    const IndexedFrame f = quantizeFrame(image);
    EXPECT_EQ(f.palette.size(), 200);
    for (int x = 0; x < 200; ++x)
        EXPECT_EQ(colorOf(f, x, 15), image.pixel(x, 15)) << x;
}

TEST(LinkageGif, ManyColoursAreDitheredFromAtMost256)
{
    // A smooth field of 16384 colours with a flat background band on top.
    QImage image(256, 96, QImage::Format_RGB32);
    // The fill covers the whole image first; the loops then overwrite rows 32 to 95 with the
    // field.
    image.fill(qRgb(8, 14, 23));
    for (int x = 0; x < 256; ++x)
        for (int y = 32; y < 96; ++y)
            image.setPixel(x, y, qRgb(x, (y - 32) * 4, 255 - x / 2));
    const IndexedFrame f = quantizeFrame(image);
    EXPECT_LE(f.palette.size(), 256);
    EXPECT_EQ(f.indices.size(), 256 * 96);
    // The flat band keeps its colour exactly, apart from the row next to the field.
    for (int x = 0; x < 256; x += 5)
        EXPECT_EQ(colorOf(f, x, 10), qRgb(8, 14, 23)) << x;
    // Error diffusion keeps the mean of a block where a palette alone could not.
    for (const QPoint at : { QPoint(16, 40), QPoint(120, 60), QPoint(230, 80) }) {
        // The sums run over blocks of 12 x 12 = 144 pixels that lie wholly inside the field.
        // Single pixels may be far off, but each channel's mean must stay within 2.5.
        double want[3] = {}, got[3] = {};
        for (int x = at.x(); x < at.x() + 12; ++x)
            for (int y = at.y(); y < at.y() + 12; ++y) {
                const QRgb a = image.pixel(x, y);
                const QRgb b = colorOf(f, x, y);
                want[0] += qRed(a), want[1] += qGreen(a), want[2] += qBlue(a);
                got[0] += qRed(b), got[1] += qGreen(b), got[2] += qBlue(b);
            }
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(got[c] / 144, want[c] / 144, 2.5) << at.x() << "," << at.y() << " channel " << c;
    }
}

TEST(LinkageGif, NoFramesGiveNoBytes)
{
    EXPECT_TRUE(encodeLinkageGif(12, {}).isEmpty());
    // A writer that was given a size but no frame returns nothing either, not a lone header.
    GifWriter writer(QSize(10, 10), 8);
    EXPECT_TRUE(writer.finish().isEmpty());
}

} // namespace
} // namespace kvq
