#include "ui/canvas_rulers.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace kvq {
namespace {

QImage rulers(QSize size, double panX, double panY, double zoom)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    RulerPainter(panX, panY, zoom, Tokens::light).paint(p, QSizeF(size));
    p.end();
    return image;
}

TEST(CanvasRulers, StepAndLabels)
{
    const std::pair<double, double> steps[]
        = { { 4, 20 }, { 1, 100 }, { 56, 1 }, { 60, 1 }, { 2, 50 }, { 55.9, 2 }, { 1e-9, 1e8 } };
    for (const auto& [zoom, step] : steps)
        EXPECT_DOUBLE_EQ(rulerNiceStep(zoom), step) << zoom;
    const std::pair<double, const char*> labels[]
        = { { 12.4, "12" }, { -12.6, "-13" }, { -0.4, "0" }, { 2.5, "3" }, { 1e30, "9223372036854775807" } };
    for (const auto& [value, text] : labels)
        EXPECT_EQ(formatRulerMm(value), QString::fromLatin1(text)) << value;
}

TEST(CanvasRulers, TicksFollowPanAndZoom)
{
    // Zoom 2 with panX 100: a major tick every 50 mm (100 px), value 0 at x 100.
    const QImage image = rulers({ 400, 300 }, 100, 150, 2);
    const QRgb band = image.pixel(150, 5);
    const auto ink = [&](int x, int y) { return image.pixel(x, y) != band; };
    EXPECT_TRUE(ink(100, 16)); // the major tick of 0 from y 13
    EXPECT_TRUE(ink(120, 19)); // its first minor tick from y 17
    EXPECT_FALSE(ink(120, 15));
    EXPECT_FALSE(ink(40, 19)); // -50 falls at x 0: skipped with its minor ticks
    EXPECT_TRUE(ink(102, 8)); // the label "0" from (102, 2)
    // The left band: value 0 at y 150, its label turned to read upwards above it.
    const QRgb left = image.pixel(5, 100);
    EXPECT_NE(image.pixel(16, 150), left);
    EXPECT_NE(image.pixel(6, 144), left);
    // The edge line below the top band.
    EXPECT_NE(image.pixel(300, 22), band);
}

TEST(CanvasRulers, BandsBySizeAndNothingForBadViews)
{
    const auto painted = [](const QImage& image, int x, int y) { return qAlpha(image.pixel(x, y)) > 0; };
    EXPECT_FALSE(painted(rulers({ 200, 40 }, 0, 0, 1), 100, 30)); // no bottom band
    EXPECT_FALSE(painted(rulers({ 200, 44 }, 0, 0, 1), 100, 30));
    EXPECT_TRUE(painted(rulers({ 200, 45 }, 0, 0, 1), 100, 40));
    EXPECT_TRUE(painted(rulers({ 45, 200 }, 0, 0, 1), 40, 100)); // a right band
    for (const QImage& nothing : { rulers({ 200, 200 }, 0, 0, 0), rulers({ 3, 200 }, 0, 0, 1) })
        for (int y = 0; y < nothing.height(); ++y)
            for (int x = 0; x < nothing.width(); ++x)
                ASSERT_EQ(qAlpha(nothing.pixel(x, y)), 0);
    // A pan far out of range, or not a number, leaves bare bands and returns at once.
    for (const QImage& bare : { rulers({ 200, 200 }, 1e300, -1e300, 1), rulers({ 200, 200 }, qQNaN(), 0, 1) })
        for (int x = 30; x < 170; ++x)
            ASSERT_EQ(bare.pixel(x, 10), bare.pixel(30, 10)) << x;
}

TEST(CanvasRulers, PointerEventsPassThrough)
{
    QWidget canvas;
    canvas.resize(300, 200);
    auto* overlay = new CanvasRulers(&canvas);
    overlay->setGeometry(canvas.rect());
    EXPECT_EQ(canvas.childAt(10, 10), nullptr);
}

} // namespace
} // namespace kvq
