#include "render/paint_trace.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <functional>
#include <gtest/gtest.h>

namespace kvq {
namespace {

using Paint = std::function<void(QPainter&)>;

constexpr QSize kSize(400, 300);

QImage drawn(const Paint& paint, double ratio)
{
    QImage image((QSizeF(kSize) * ratio).toSize(), QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(QColor(30, 32, 40));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p);
    return image;
}

PaintTrace traced(const Paint& paint, const QImage& like)
{
    TracingDevice device(like);
    {
        QPainter p(&device);
        p.setRenderHint(QPainter::Antialiasing);
        paint(p);
    }
    return device.take();
}

// A small mechanism-like scene: thick round-capped bars, rings, a filled triangle with mitred
// outline, a turned label, a dashed line and an image stamp, all placed by the view's transform.
Paint scene(QPointF joint, QColor bar, double turn = 0, double zoom = 2)
{
    return [=](QPainter& p) {
        p.translate(60, 40);
        p.scale(zoom, zoom);
        p.setPen(QPen(bar, 9, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(10, 10), joint);
        p.drawLine(joint, QPointF(150, 20));
        p.setPen(QPen(Qt::white, 1.5));
        p.setBrush(QColor(20, 20, 20));
        p.drawEllipse(joint, 6, 6);
        QPainterPath triangle;
        triangle.addPolygon(QPolygonF({ { 10, 15 }, { -6, 34 }, { 26, 34 } }));
        triangle.closeSubpath();
        p.fillPath(triangle, QColor(90, 90, 90, 200));
        p.strokePath(triangle, QPen(Qt::lightGray, 1.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        p.save();
        p.translate((joint + QPointF(150, 20)) / 2);
        p.rotate(turn);
        p.setPen(Qt::yellow);
        p.drawText(QPointF(-20, -8), QStringLiteral("120.0 mm"));
        p.restore();
        p.setPen(QPen(QColor(200, 120, 80), 1, Qt::DashLine));
        p.drawLine(QPointF(0, 100), joint + QPointF(0, 40));
        static const QImage stamp = [] {
            QImage image(12, 12, QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(0, 160, 0, 160));
            return image;
        }();
        p.drawImage(QPointF(120, 90), stamp);
    };
}

// Every pixel where the two paints differ lies in the region; returns the region's share of the
// picture.
double checkCovers(const Paint& before, const Paint& after, double ratio, const char* name)
{
    const QImage a = drawn(before, ratio);
    const QImage b = drawn(after, ratio);
    const QRegion changed = paintTraceChanges(traced(before, a), traced(after, b), a.rect(), 24);
    int missed = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y) && !changed.contains(QPoint(x, y)))
                ++missed;
    EXPECT_EQ(missed, 0) << name;
    double area = 0;
    for (const QRect& r : changed)
        area += double(r.width()) * r.height();
    return area / (double(a.width()) * a.height());
}

// An arc as wide as most of the picture, stroked in the colour: a path of curves.
Paint arc(QColor color)
{
    return [=](QPainter& p) {
        QPainterPath path;
        path.arcMoveTo(QRectF(50, 40, 300, 220), 0);
        path.arcTo(QRectF(50, 40, 300, 220), 0, 300);
        p.strokePath(path, QPen(color, 2));
    };
}

TEST(PaintTrace, ChangesCoverEveryPixelThatDiffersAndLittleMore)
{
    struct Case {
        const char* name;
        Paint before;
        Paint after;
        double ratio;
        double atMost; // share of the picture
    };
    const Case cases[] = {
        { "same paint", scene({ 60, 80 }, Qt::blue), scene({ 60, 80 }, Qt::blue), 1, 0 },
        { "joint moved", scene({ 60, 80 }, Qt::blue), scene({ 64, 77 }, Qt::blue), 1, 0.45 },
        { "colour changed", scene({ 60, 80 }, Qt::blue), scene({ 60, 80 }, Qt::red), 1, 0.5 },
        { "label turned", scene({ 60, 80 }, Qt::blue), scene({ 60, 80 }, Qt::blue, 30), 1, 0.35 },
        { "pixel ratio 2", scene({ 60, 80 }, Qt::blue), scene({ 70, 70 }, Qt::blue), 2, 0.5 },
        { "zoomed far in", scene({ 60, 80 }, Qt::blue, 0, 8), scene({ 61, 80 }, Qt::blue, 0, 8), 1, 1 },
        { "a wide arc's colour changed", arc(Qt::blue), arc(Qt::red), 1, 0.8 },
        { "a call more", scene({ 60, 80 }, Qt::blue),
            [](QPainter& p) {
                scene({ 60, 80 }, Qt::blue)(p);
                p.fillRect(QRectF(300, 200, 20, 20), Qt::white);
            },
            1, 0.02 },
    };
    for (const Case& c : cases)
        EXPECT_LE(checkCovers(c.before, c.after, c.ratio, c.name), c.atMost) << c.name;
}

// A slanted line reaches only the cells along it, not its whole bounding box; a line with a
// coordinate that is not a number reaches everywhere.
TEST(PaintTrace, LongSlantedLinesReachTheirCellsAndNonNumbersReachEverything)
{
    const auto line = [](QPointF a, QPointF b) {
        return [=](QPainter& p) {
            p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(a, b);
        };
    };
    EXPECT_LT(checkCovers(line({ 0, 0 }, { 400, 300 }), line({ 0, 2 }, { 400, 298 }), 1, "slanted"), 0.3);
    const QImage like = drawn([](QPainter&) {}, 1);
    const PaintTrace plain = traced(line({ 0, 0 }, { 10, 10 }), like);
    const PaintTrace broken = traced(line({ 0, 0 }, { std::nan(""), 10 }), like);
    EXPECT_TRUE((QRegion(like.rect()) - paintTraceChanges(plain, broken, like.rect(), 24)).isEmpty());
}

} // namespace
} // namespace kvq
