#include "render/path_cover.h"
#include "render/round_rect.h"
#include "support/picture_parts.h"
#include "support/pixel_difference.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QRegion>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>

namespace kvq {
namespace {

constexpr QRgb background = 0xff203040;

QImage canvas(QImage::Format format)
{
    QImage image(220, 160, format);
    image.fill(background);
    return image;
}

QPointF onCircle(QPointF c, double r, double degrees)
{
    const double a = degrees * std::numbers::pi / 180;
    return c + QPointF(std::sin(a), -std::cos(a)) * r;
}

// A ring band from `a0` to `a1` degrees (clockwise from the top) between two radii, its corners
// rounded by quadratic curves: the outline of an action on a circular view.
QPainterPath band(QPointF c, double inner, double outer, double a0, double a1, double corner)
{
    const double degrees = 180 / std::numbers::pi;
    const double h = corner / outer * degrees;
    const double m = corner / inner * degrees;
    const auto arc = [&](QPainterPath& path, double r, double from, double to) {
        // Qt counts angles anticlockwise from three o'clock.
        path.arcTo(QRectF(c - QPointF(r, r), QSizeF(2 * r, 2 * r)), 90 - from, from - to);
    };
    QPainterPath path(onCircle(c, outer, a0 + h));
    arc(path, outer, a0 + h, a1 - h);
    path.quadTo(onCircle(c, outer, a1), onCircle(c, outer - corner, a1));
    path.lineTo(onCircle(c, inner + corner, a1));
    path.quadTo(onCircle(c, inner, a1), onCircle(c, inner, a1 - m));
    arc(path, inner, a1 - m, a0 + m);
    path.quadTo(onCircle(c, inner, a0), onCircle(c, inner + corner, a0));
    path.lineTo(onCircle(c, outer - corner, a0));
    path.quadTo(onCircle(c, outer, a0), onCircle(c, outer, a0 + h));
    path.closeSubpath();
    return path;
}

// The outline a pen 5 wide with round ends strokes along a curve that loops over itself: the
// pieces of the outline overlap where it turns, each area inside under the winding rule.
QPainterPath strokeOutline()
{
    QPainterPath curve(QPointF(20, 120));
    curve.cubicTo(QPointF(220, 10), QPointF(-40, 10), QPointF(170, 140));
    curve.lineTo(190, 60);
    QPainterPathStroker stroker;
    stroker.setWidth(5);
    stroker.setCapStyle(Qt::RoundCap);
    return stroker.createStroke(curve);
}

QPainterPath ring(QPointF c, double inner, double outer)
{
    QPainterPath path;
    path.addEllipse(c, outer, outer);
    path.addEllipse(c, inner, inner);
    return path;
}

// A square with a square hole drawn the same way round: a hole only under the odd-even rule.
QPainterPath framed(Qt::FillRule rule)
{
    QPainterPath path;
    path.addRect(QRectF(30.3, 20.6, 90.2, 70.7));
    path.addRect(QRectF(55.1, 40.4, 30.5, 25.25));
    path.setFillRule(rule);
    return path;
}

struct Placement {
    double scale;
    QPointF pan;
};

QImage paintedByQt(const QPainterPath& path, const QColor& color, Placement at, QImage::Format format)
{
    QImage image = canvas(format);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(at.pan);
    p.scale(at.scale, at.scale);
    p.fillPath(path, color);
    return image;
}

QImage paintedByCoverage(const QPainterPath& path, const QColor& color, Placement at, QImage::Format format,
    const std::optional<QRegion>& within = std::nullopt)
{
    QImage image = canvas(format);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(at.pan);
    p.scale(at.scale, at.scale);
    const std::optional<QRegion> pixels = coverablePixels(p);
    EXPECT_TRUE(pixels);
    EXPECT_TRUE(fillPathByCoverage(p, within ? *within & *pixels : *pixels, path, color));
    return image;
}

// Bands, rings, a stroke's outline and straight outlines under both fill rules, at several scales and places
// within a pixel, on both 32-bit formats: against Qt's own fill of the path, no pixel is more than a tenth of
// the range off (Qt cuts curves coarser, the corners most), none along straight edges more than two levels,
// and every pixel away from the outline is exact; a paint in scattered rectangles gives those pixels as the
// whole paint does, and nothing beyond them.
TEST(PathCover, FillsAsQtAndAPartAsTheWhole)
{
    const QColor color(40, 170, 230, 230);
    const QRegion scattered = testing::scatteredRects(6, { 9, 0 }, { 33, 41 }, 90, { 25, 47 });
    struct Case {
        const char* name;
        QPainterPath path;
        Placement at;
        int worst = 24; // levels off Qt's pixels at most
    };
    const QList<Case> cases {
        { "band", band({ 100, 130 }, 70, 84, 20, 75, 3), { 1, { 0, 0 } } },
        { "band under a scale", band({ 100, 130 }, 70, 84, -40, 95, 3), { 0.83, { 10.3, 6.7 } } },
        { "band past half a turn", band({ 110, 80 }, 40, 62, 30, 300, 3), { 1.2, { -7.6, -12.25 } } },
        { "thin band", band({ 300, 380 }, 120, 124, -20, 20, 1.5), { 0.27, { 60.4, 40.8 } } },
        { "ring", ring({ 110, 80 }, 50, 66), { 1, { 0.5, 0.25 } } },
        { "ring enlarged", ring({ 40, 30 }, 20, 28), { 2.6, { 1.1, 2.9 } } },
        { "triangle",
            [] {
                QPainterPath p(QPointF(20.2, 140.7));
                p.lineTo(110.9, 8.35);
                p.lineTo(200.45, 120.1);
                return p;
            }(),
            { 1, { 0, 0 } }, 2 },
        { "frame, odd-even", framed(Qt::OddEvenFill), { 1.5, { 0.3, 0.7 } }, 2 },
        { "frame, winding", framed(Qt::WindingFill), { 1.5, { 0.3, 0.7 } }, 2 },
        { "a stroke's outline", strokeOutline(), { 0.9, { 3.4, 5.6 } } },
    };
    for (const QImage::Format format : { QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied })
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const QImage qt = paintedByQt(c.path, color, c.at, format);
            const QImage ours = paintedByCoverage(c.path, color, c.at, format);
            // Away from the outline, where Qt's pixels all about are alike, the pixels are Qt's.
            const auto alike = [&](int x, int y) {
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        if (qt.pixel(
                                std::clamp(x + dx, 0, qt.width() - 1), std::clamp(y + dy, 0, qt.height() - 1))
                            != qt.pixel(x, y))
                            return false;
                return true;
            };
            int worst = 0;
            int inked = 0;
            QRect inside; // a few pixels well inside the outline
            for (int y = 0; y < qt.height(); ++y)
                for (int x = 0; x < qt.width(); ++x) {
                    worst = std::max(worst, testing::channelDifference(qt.pixel(x, y), ours.pixel(x, y)));
                    inked += qt.pixel(x, y) != background ? 1 : 0;
                    if (alike(x, y)) {
                        ASSERT_EQ(ours.pixel(x, y), qt.pixel(x, y)) << x << "," << y;
                        if (qt.pixel(x, y) != background && inside.isEmpty())
                            inside = QRect(x, y, 1, 1);
                    }
                }
            EXPECT_LE(worst, c.worst);
            EXPECT_GT(inked, 40);

            // Parts: scattered rectangles, and a pixel whose rows and columns cross the outline
            // only outside the part.
            for (const QRegion& within : { scattered, QRegion(inside) }) {
                const QImage part = paintedByCoverage(c.path, color, c.at, format, within);
                testing::expectPartOfWhole(part, ours, within, background);
            }
        }
}

// A path with a point that lies far beyond any device, or beyond what a number holds, on the
// device is left to the raster engine: nothing is drawn and the call says so.
TEST(PathCover, RefusesCoordinatesBeyondAnyDevice)
{
    struct Case {
        double far; // a coordinate of the path
        double scale;
    };
    for (const Case c : { Case { 5e7, 1 }, Case { -2e8, 1 }, Case { 1e100, 1e300 }, Case { 1e7, 1e9 } }) {
        QPainterPath path(QPointF(10, 10));
        path.lineTo(c.far, 40);
        path.lineTo(60, 90);
        QImage image = canvas(QImage::Format_ARGB32_Premultiplied);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(c.scale, c.scale);
        EXPECT_FALSE(fillPathByCoverage(p, *coverablePixels(p), path, Qt::red)) << c.far;
        p.end();
        EXPECT_EQ(image, canvas(QImage::Format_ARGB32_Premultiplied)) << c.far;
    }
}

} // namespace
} // namespace kvq
