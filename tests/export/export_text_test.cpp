/*
 * Text is drawn onto a transparent image and the box of inked pixels is measured, so the anchor
 * can be tested as left edge and vertical middle without a stored picture.
 */
#include "export/export_text.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace kvq;

namespace {

// The rows and columns that hold ink.
QRect inkBounds(const QImage& image)
{
    // Starts null, and uniting a null rectangle with one pixel gives that pixel, so a blank image
    // comes back as an empty rectangle.
    QRect r;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                r |= QRect(x, y, 1, 1);
    return r;
}

QRect drawn(const QString& text, QPointF anchor, double size)
{
    QImage image(400, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    drawExportText(p, text, anchor, 0xff0b1524, 700, size);
    p.end();
    return inkBounds(image);
}

} // namespace

TEST(ExportText, LeftEdgeAtXAndLineMiddleAtY)
{
    // Full-height glyphs sit around the middle of the laid-out line.
    const QRect ink = drawn(QStringLiteral("架构图设计"), QPointF(48, 100), 34);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_NEAR(ink.left(), 48, 4);
    EXPECT_NEAR(ink.center().y(), 100, 6);
    EXPECT_GT(ink.height(), 24);
    EXPECT_LT(ink.height(), 40);
}
