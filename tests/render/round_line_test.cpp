#include "render/round_line.h"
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
    QImage image(320, 240, format);
    image.fill(background);
    return image;
}

int worstChannel(const QImage& a, const QImage& b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            worst = std::max(worst, testing::channelDifference(a.pixel(x, y), b.pixel(x, y)));
    return worst;
}

// Lines at several widths and slants, ends on fractions of a pixel: against Qt's own stroke, the
// pixels a line covers whole are blended as Qt blends them and the rest stay within a few levels;
// a paint of any part of the picture, in bands or in scattered rectangles, gives those pixels as
// the whole paint does, and nothing beyond them.
TEST(RoundLine, BlendsAsQtsStrokeAndAPartAsTheWhole)
{
    const QColor color(200, 170, 90, 184);
    QRegion scattered;
    for (int k = 0; k < 7; ++k)
        scattered += QRect(9 + k * 43, (k * 71) % 190, 31, 47);
    for (const double radius : { 1.0, 2.6, 9.3, 24.0 })
        for (const double angle : { 0.0, 0.021, 0.6, M_PI / 4, 1.55, M_PI / 2, 2.7 }) {
            SCOPED_TRACE(::testing::Message() << "radius " << radius << " angle " << angle);
            const QPointF a(160.3, 120.6);
            const QPointF along = QPointF(std::cos(angle), std::sin(angle)) * 130;
            const auto ours = [&](const QRegion& within) {
                QImage image = canvas();
                EXPECT_TRUE(
                    blendRoundLine(image, a - along, a + along, radius, qPremultiply(color.rgba()), within));
                return image;
            };
            const QImage whole = ours(QRegion(0, 0, 320, 240));
            QImage qts = canvas();
            {
                QPainter p(&qts);
                p.setRenderHint(QPainter::Antialiasing);
                p.setPen(QPen(color, 2 * radius, Qt::SolidLine, Qt::RoundCap));
                p.drawLine(QLineF(a - along, a + along));
            }
            // Beside the segment, away from its caps (Qt flattens a cap's curve into a polygon).
            QImage body = whole;
            QImage qtsBody = qts;
            for (int y = 0; y < 240; ++y)
                for (int x = 0; x < 320; ++x) {
                    const QPointF c(x + 0.5, y + 0.5);
                    const double t = QPointF::dotProduct(c - a, along) / 130;
                    const bool covered = std::abs(t) < 128
                        && std::abs(QPointF::dotProduct(c - a, QPointF(-along.y(), along.x())) / 130)
                            <= radius - 0.71;
                    if (covered) {
                        EXPECT_EQ(whole.pixel(x, y), qts.pixel(x, y)) << x << "," << y;
                    }
                    if (std::abs(t) > 130 - radius - 2) {
                        body.setPixel(x, y, background);
                        qtsBody.setPixel(x, y, background);
                    }
                }
            EXPECT_LE(worstChannel(body, qtsBody), 6);
            EXPECT_LE(worstChannel(whole, qts), 45);

            QRegion bands;
            for (int y = 0; y < 240; y += 7)
                bands += QRect(0, y, 320, 7);
            EXPECT_EQ(ours(bands), whole);
            QImage part = ours(scattered);
            for (const QRect& r : scattered)
                for (int y = r.top(); y <= r.bottom(); ++y)
                    for (int x = r.left(); x <= r.right(); ++x) {
                        EXPECT_EQ(part.pixel(x, y), whole.pixel(x, y));
                        part.setPixel(x, y, background);
                    }
            EXPECT_EQ(part, canvas());
        }
}

TEST(RoundLine, DrawsNothingOfAnUnusableLineAndRefusesOtherPictures)
{
    const QRegion all(0, 0, 320, 240);
    const double nan = std::nan("");
    const double infinite = std::numeric_limits<double>::infinity();
    for (const auto& [a, b, radius] : { std::tuple(QPointF(nan, 5), QPointF(50, 50), 4.0),
             std::tuple(QPointF(10, 5), QPointF(50, infinite), 4.0),
             std::tuple(QPointF(10, 5), QPointF(50, 50), -3.0),
             std::tuple(QPointF(10, 5), QPointF(50, 50), infinite),
             std::tuple(QPointF(-1e9, 5), QPointF(-1e9, 9), 4.0) }) {
        QImage image = canvas();
        EXPECT_TRUE(blendRoundLine(image, a, b, radius, 0xff00ff00, all));
        EXPECT_EQ(image, canvas());
    }
    // Far ends and a huge width are drawn where they reach the picture.
    QImage far = canvas();
    EXPECT_TRUE(blendRoundLine(far, QPointF(100.5, -1e300), QPointF(100.5, 1e300), 4, 0xff00ff00, all));
    EXPECT_EQ(far.pixel(100, 120), 0xff00ff00);
    EXPECT_EQ(far.pixel(90, 120), background);
    QImage wide = canvas();
    EXPECT_TRUE(blendRoundLine(wide, QPointF(10, 5), QPointF(50, 50), 1e308, 0xff00ff00, all));
    QImage covered = canvas();
    covered.fill(0xff00ff00);
    EXPECT_EQ(wide, covered);
    // A dot: a line of no length is its disc.
    QImage dot = canvas(QImage::Format_ARGB32_Premultiplied);
    EXPECT_TRUE(blendRoundLine(dot, QPointF(40.5, 40.5), QPointF(40.5, 40.5), 6, 0xffffffff, all));
    EXPECT_EQ(dot.pixel(40, 40), 0xffffffff);
    EXPECT_EQ(dot.pixel(40, 48), background);
    QImage other(64, 64, QImage::Format_ARGB32);
    other.fill(0);
    EXPECT_FALSE(blendRoundLine(other, QPointF(5, 5), QPointF(50, 50), 4, 0xffffffff, all));
    EXPECT_EQ(other.pixel(20, 20), 0u);
}

} // namespace
} // namespace kvq
