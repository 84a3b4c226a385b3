#include "render/row_bands.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <functional>
#include <gtest/gtest.h>

namespace kvq {
namespace {

// A drawing with the box (painter coordinates) holding all it reaches.
struct Drawing {
    const char* name;
    QTransform world;
    QRectF area;
    std::function<void(QPainter&)> draw;
};

QPainterPath rounded(const QRectF& r, double radius)
{
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

QList<Drawing> drawings()
{
    // Six small rounded boxes side by side under a zoom and a pan of fractions of a pixel.
    QPainterPath ports;
    for (int i = 0; i < 6; ++i)
        ports.addRoundedRect(QRectF(10 + 9.1 * i, 40.3, 8.4, 6.1), 1.5, 1.5);
    return {
        { "translucent card with an outline", {}, QRectF(20, 10, 160, 170),
            [](QPainter& p) {
                const QPainterPath card = rounded(QRectF(20.5, 10.5, 159, 169), 8);
                p.fillPath(card, QColor(40, 90, 200, 60));
                p.setPen(QPen(QColor(10, 10, 10, 150), 1));
                p.drawPath(card);
            } },
        { "ports under a zoom", QTransform::fromTranslate(3.61, 7.38).scale(1.0816, 1.0816),
            ports.boundingRect(), [ports](QPainter& p) { p.fillPath(ports, QColor(200, 60, 30, 217)); } },
        { "tall bands and their edges", {}, QRectF(0, 0, 200, 191),
            [](QPainter& p) {
                p.fillRect(QRectF(0, 0, 22, 190), QColor(230, 230, 240, 250));
                p.fillRect(QRectF(0, 0, 200, 22), QColor(230, 230, 240, 250));
                p.setPen(QPen(QColor(90, 90, 90), 1));
                p.drawLine(QPointF(22, 0), QPointF(22, 190));
                p.drawLine(QPointF(0, 22), QPointF(200, 22));
            } },
        { "wide curved stroke", QTransform::fromTranslate(0.4, 0.7).scale(2.3, 2.3), QRectF(0, 0, 90, 90),
            [](QPainter& p) {
                QPainterPath curve;
                curve.moveTo(5, 80);
                curve.cubicTo(20, -30, 70, 120, 85, 10);
                p.setPen(QPen(QColor(0, 120, 60, 180), 3.5, Qt::SolidLine, Qt::RoundCap));
                p.drawPath(curve);
            } },
    };
}

// The drawing on a canvas of the pixel ratio, whole or in bands of the rows, within the clip when
// one is given (canvas coordinates).
QImage drawn(const Drawing& d, double ratio, std::optional<int> rows, const QRegion& clip = {})
{
    QImage image(QSize(200, 200) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(QColor(250, 245, 235));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    if (!clip.isEmpty())
        p.setClipRegion(clip);
    p.setWorldTransform(d.world);
    if (rows)
        inRowBands(
            p, d.area, [&] { d.draw(p); }, *rows);
    else
        d.draw(p);
    return image;
}

TEST(RowBands, BandedDrawingEqualsTheWholeDrawingPixelForPixel)
{
    const QRegion clips[]
        = { QRegion(), QRegion(30, 25, 120, 90), QRegion(0, 0, 200, 60) + QRegion(40, 100, 90, 70) };
    for (const Drawing& d : drawings())
        for (const double ratio : { 1.0, 1.5, 2.0 })
            for (const QRegion& clip : clips)
                for (const int rows : { 1, 2, 5, roundedBandRows, bandRows }) {
                    SCOPED_TRACE(testing::Message() << d.name << ", ratio " << ratio << ", " << rows
                                                    << " rows, clip " << clip.rectCount() << " rectangles");
                    const QImage whole = drawn(d, ratio, std::nullopt, clip);
                    ASSERT_NE(whole, drawn(d, ratio, std::nullopt, QRegion(0, 0, 1, 1)));
                    EXPECT_EQ(drawn(d, ratio, rows, clip), whole);
                }
}

// Beside the clip, in rows it holds: not drawn at all, as the raster engine would count the
// row runs of those rows.
TEST(RowBands, NothingDrawnBesideTheClip)
{
    const Drawing card = drawings().first();
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setClipRect(QRect(185, 0, 15, 200));
    int calls = 0;
    inRowBands(p, card.area, [&] { ++calls; });
    EXPECT_EQ(calls, 0);
    p.setClipRect(QRect(175, 0, 25, 200));
    inRowBands(p, card.area, [&] { ++calls; });
    EXPECT_EQ(calls, 170 / bandRows + 1);
}

} // namespace
} // namespace kvq
