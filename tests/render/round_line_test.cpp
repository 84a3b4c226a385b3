#include "render/round_line.h"
#include "support/picture_parts.h"
#include "support/pixel_difference.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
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
    const QRegion scattered = testing::scatteredRects(7, { 9, 0 }, { 43, 71 }, 190, { 31, 47 });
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

// Polylines of every slant, short and long, ends on fractions of a pixel and far beyond the
// picture, in solid and translucent colours, over opaque and translucent pictures, whole and under
// a clip: every pixel as Qt's own anti-aliased cosmetic stroke leaves it, caps, closed subpaths and
// flat caps included.
TEST(RoundLine, BlendsHairlinesPixelForPixelAsQtStrokesThem)
{
    QRandomGenerator random(20261218);
    const auto point = [&](int kind) {
        switch (kind) {
        case 0: // ends far off the picture
            return QPointF(random.bounded(2e5) - 1e5, random.bounded(2e5) - 1e5);
        case 1: // on halves and quarters of a pixel
            return QPointF(random.bounded(800) / 2.0 - 50, random.bounded(600) / 4.0 - 50);
        case 2: // nearly level
            return QPointF(random.bounded(320.0), random.bounded(3.0) + 120 * random.bounded(2));
        default:
            return QPointF(random.bounded(420.0) - 50, random.bounded(340.0) - 50);
        }
    };
    for (int trial = 0; trial < 400; ++trial) {
        SCOPED_TRACE(trial);
        QPainterPath path;
        for (int sub = random.bounded(1, 4); sub > 0; --sub) {
            const int kind = int(random.bounded(5));
            QPointF at = point(kind);
            const QPointF start = at;
            path.moveTo(at);
            for (int k = random.bounded(1, 7); k > 0; --k) {
                // Some pieces a few pixels long, as a curve walked in pieces.
                at = random.bounded(3) == 0 ? at + QPointF(random.bounded(6.0) - 3, random.bounded(6.0) - 3)
                                            : point(kind);
                path.lineTo(at);
            }
            if (trial % 9 == 4)
                path.lineTo(start);
        }
        const QColor color(
            random.bounded(256), random.bounded(256), random.bounded(256), trial % 3 ? 255 : 140);
        const QRect clip = trial % 4 == 0 ? QRect(random.bounded(60), random.bounded(60), 170, 110) : QRect();
        const Qt::PenCapStyle cap = trial % 5 == 2 ? Qt::FlatCap : trial % 2 ? Qt::RoundCap : Qt::SquareCap;
        QImage qts = canvas(trial % 7 == 3 ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
        if (trial % 2)
            qts.fill(QColor(200, 180, 160, 120));
        QImage ours = qts;
        {
            QPainter p(&qts);
            p.setRenderHint(QPainter::Antialiasing);
            if (clip.isValid())
                p.setClipRect(clip);
            QPen pen(color, 1, Qt::SolidLine, cap);
            pen.setCosmetic(true);
            p.strokePath(path, pen);
        }
        ASSERT_TRUE(blendHairlines(ours, path, color.rgba64().premultiplied().toArgb32(),
            clip.isValid() ? clip : ours.rect(), cap != Qt::FlatCap));
        ASSERT_EQ(ours, qts);
    }
}

TEST(RoundLine, DrawsNothingOfUnusableHairlinesAndRefusesCurvesAndOtherPictures)
{
    const double nan = std::nan("");
    const double infinite = std::numeric_limits<double>::infinity();
    QPainterPath unusable(QPointF(nan, 5));
    unusable.lineTo(50, 50);
    unusable.moveTo(10, 5);
    unusable.lineTo(50, infinite);
    unusable.moveTo(1e308, -1e308);
    unusable.lineTo(-1e308, 1e308);
    QImage image = canvas();
    EXPECT_TRUE(blendHairlines(image, unusable, 0xff00ff00, image.rect(), true));
    EXPECT_EQ(image, canvas());
    // Nothing at all where the path holds a curve, which Qt walks in pieces of its own.
    QPainterPath curved(QPointF(10, 10));
    curved.lineTo(100, 40);
    curved.cubicTo(120, 60, 150, 20, 200, 200);
    EXPECT_FALSE(blendHairlines(image, curved, 0xff00ff00, image.rect(), true));
    EXPECT_EQ(image, canvas());
    QImage other(64, 64, QImage::Format_ARGB32);
    other.fill(0);
    EXPECT_FALSE(blendHairlines(other, QPainterPath(QPointF(5, 5)), 0xffffffff, other.rect(), true));
}

} // namespace
} // namespace kvq
