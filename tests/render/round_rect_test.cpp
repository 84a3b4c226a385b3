#include "render/paint_kit.h"
#include "render/round_rect.h"
#include "support/picture_parts.h"
#include "support/pixel_difference.h"

#include <QImage>
#include <QPainter>
#include <QRegion>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace kvq {
namespace {

constexpr QRgb background = 0xff203040;

QImage canvas(QImage::Format format = QImage::Format_RGB32)
{
    QImage image(200, 120, format);
    image.fill(background);
    return image;
}

struct Difference {
    int worst = 0; // over all pixels and channels
    int worstAway = 0; // away from the corners
};

// How far two pictures differ, apart and away from the boxes `corners` (device pixels).
Difference differenceOf(const QImage& a, const QImage& b, const QList<QRectF>& corners)
{
    Difference d;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const int worst = testing::channelDifference(a.pixel(x, y), b.pixel(x, y));
            d.worst = std::max(d.worst, worst);
            const QRectF pixel(x, y, 1, 1);
            if (std::ranges::none_of(corners, [&](const QRectF& c) { return c.intersects(pixel); }))
                d.worstAway = std::max(d.worstAway, worst);
        }
    return d;
}

// The boxes about the corners of a rectangle in device pixels, `reach` pixels each way.
QList<QRectF> cornerBoxes(const QRectF& r, double reach)
{
    QList<QRectF> boxes;
    for (const QPointF c : { r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight() })
        boxes.append(QRectF(c - QPointF(reach, reach), c + QPointF(reach, reach)));
    return boxes;
}

// Fills and strokes of rounded rectangles at several places within a pixel, sizes, corners and
// scales, on both 32-bit formats: against Qt's own fill and stroke of the painter path, the pixels
// away from the corners come out within a few levels (Qt draws a line no wider than a pixel with
// its own line walker) and the corners within a quarter of the range (Qt
// flattens them, and its line walker draws a slanted line thinner); a paint in scattered
// rectangles gives those pixels as the whole paint does, and nothing beyond them.
TEST(RoundRect, FillsAndStrokesAsQtAndAPartAsTheWhole)
{
    const QColor color(200, 170, 90, 235);
    const QRegion scattered = testing::scatteredRects(6, { 7, 0 }, { 31, 37 }, 80, { 23, 41 });
    struct Case {
        QRectF rect;
        double radius;
        double scale;
        double stroke; // 0: a fill
    };
    const QList<Case> cases {
        { { 20.3, 30.55, 80.4, 17.9 }, 3, 1, 0 }, { { 20.3, 30.55, 80.4, 17.9 }, 3, 1, 1 },
        { { 20.3, 30.55, 80.4, 17.9 }, 3, 1, 2 }, { { 40.125, 50.7, 96.2, 21.3 }, 3, 0.556, 0 },
        { { 40.125, 50.7, 96.2, 21.3 }, 3, 0.556, 1 },
        { { 12.9, 10.2, 4.3, 30.1 }, 3, 1.7, 0 }, // narrower than its corners: elliptic ends
        { { 12.9, 10.2, 4.3, 30.1 }, 3, 1.7, 1 }, { { 10.6, 8.4, 60.7, 40.2 }, 12, 2.25, 0 },
        { { 10.6, 8.4, 60.7, 40.2 }, 12, 2.25, 2 }, { { 30.25, 20.5, 50, 30 }, 0, 1, 1 }, // square corners
    };
    for (const QImage::Format format : { QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied })
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message()
                << "rect " << c.rect.x() << "," << c.rect.y() << " " << c.rect.width() << "x"
                << c.rect.height() << " radius " << c.radius << " scale " << c.scale << " stroke " << c.stroke
                << " format " << format);
            const auto begin = [&](QPainter& p, QImage& image) {
                p.begin(&image);
                p.setRenderHint(QPainter::Antialiasing);
                p.scale(c.scale, c.scale);
            };
            const auto ours = [&](const QRegion& within) {
                QImage image = canvas(format);
                QPainter p;
                begin(p, image);
                const std::optional<QRegion> pixels = coverablePixels(p);
                EXPECT_TRUE(pixels);
                const QRegion on = pixels.value_or(QRegion()) & within;
                EXPECT_TRUE(c.stroke > 0 ? strokeRoundRectByCoverage(p, on, c.rect, c.radius, color, c.stroke)
                                         : fillRoundRectByCoverage(p, on, c.rect, c.radius, color));
                return image;
            };
            const QImage whole = ours(QRegion(0, 0, 200, 120));
            QImage qts = canvas(format);
            {
                QPainter p;
                begin(p, qts);
                const QPainterPath path = roundedRect(c.rect, c.radius);
                if (c.stroke > 0)
                    strokePath(p, path, color, c.stroke);
                else
                    fillPath(p, path, color);
            }
            const QRectF device = QTransform::fromScale(c.scale, c.scale).mapRect(c.rect);
            const Difference d
                = differenceOf(whole, qts, cornerBoxes(device, (c.radius + c.stroke) * c.scale + 1));
            EXPECT_LE(d.worstAway, 3);
            EXPECT_LE(d.worst, 64);
            testing::expectPartOfWhole(ours(scattered), whole, scattered, background);
        }
}

// Shapes no picture can hold draw nothing; one reaching far beyond the picture on every side covers
// it whole, and one on a picture of another format is refused.
TEST(RoundRect, DrawsNothingOfAnUnusableShapeAndAllOfAHugeOne)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr QRgb color = 0xff80c040;
    const QRegion all(0, 0, 200, 120);
    for (const RoundRect& unusable : { RoundRect { { nan, 10, 50, 20 }, 3, 3 },
             RoundRect { { 10, 10, inf, 20 }, 3, 3 }, RoundRect { { 10, 10, 50, 20 }, nan, 3 },
             RoundRect { { 300, 10, 50, 20 }, 3, 3 }, RoundRect { { 10, 10, 0, 20 }, 3, 3 } }) {
        QImage image = canvas();
        EXPECT_TRUE(blendRoundRect(image, unusable, std::nullopt, color, all));
        EXPECT_TRUE(image == canvas())
            << unusable.rect.x() << " " << unusable.rect.width() << " " << unusable.rx;
    }
    for (const double radius : { 3.0, 1e300 }) {
        QImage image = canvas();
        EXPECT_TRUE(blendRoundRect(
            image, { { -1e300, -1e300, 2e300, 2e300 }, radius, radius }, std::nullopt, color, all));
        QImage whole = canvas();
        whole.fill(color);
        EXPECT_TRUE(image == whole) << radius << " " << std::hex << image.pixel(0, 0) << " "
                                    << image.pixel(100, 60);
    }
    QImage other(20, 20, QImage::Format_RGB888);
    other.fill(Qt::black);
    EXPECT_FALSE(
        blendRoundRect(other, { { 2, 2, 10, 10 }, 3, 3 }, std::nullopt, color, QRegion(0, 0, 20, 20)));
}

} // namespace
} // namespace kvq
