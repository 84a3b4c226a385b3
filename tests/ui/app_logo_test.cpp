#include "ui/app_logo.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace kvq {
namespace {

TEST(AppLogo, GeometryAndColoursAtAGivenSize)
{
    const auto g = logoGeometry(46);
    EXPECT_NEAR(g.cornerRadius, 12.42, 1e-9);
    EXPECT_NEAR(g.ringRadius, 13.478, 1e-9);

    QImage image(200, 200, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        paintLogo(p, 200);
    }
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << "rounded corner";
    // The ring's lowest point is drawn in its cyan; the gap at the top holds the white dot.
    EXPECT_EQ(image.pixelColor(100, 100 + 59).rgb() & 0xFFFFFF, 0x4CC9F0u);
    EXPECT_EQ(image.pixelColor(100, 100 - 59).rgb() & 0xFFFFFF, 0xFFFFFFu);
    // The ring is open beside the dot.
    const QColor beside = image.pixelColor(120, 45);
    EXPECT_NE(beside.rgb() & 0xFFFFFF, 0x4CC9F0u);
}

} // namespace
} // namespace kvq
