#include "modules/sequence/layout/layout_fixtures.h"
#include "modules/sequence/render/bar_painter.h"
#include "modules/sequence/render/circular_painter.h"
#include "modules/sequence/render/render_probe.h"
#include "render/paint_kit.h"
#include "render/tiled_picture.h"

#include <QPainter>
#include <QPainterPath>
#include <QThreadPool>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace kvq {
namespace {

using namespace kvq::testing;

// Long thin lines and wide curves crossing the picture from top to bottom over turned texts,
// translucent discs and turned images: what a band meets of an item drawn whole. Two items in
// ten are long, few enough that bands pay.
class Scribbles final : public PictureSource {
public:
    explicit Scribbles(int count)
    {
        for (int i = 0; i < count; ++i)
            _looks.append({ QStringLiteral("动作 %1").arg(i), { double(i) } });
        _stamp.fill(QColor(40, 120, 200, 180));
        QPainter p(&_stamp);
        p.fillRect(QRect(4, 4, 8, 8), QColor(250, 200, 40));
    }

    PictureLook backgroundLook() const override { return {}; }
    void drawBackground(QPainter& p) const override
    {
        p.fillRect(QRectF(20.5, 30.25, 900, 700), QColor(230, 240, 250));
        strokeDashed(p, circlePath({ 600, 450 }, 380), 6, 5, QColor(90, 90, 120), 1);
    }
    qsizetype count() const override { return _looks.size(); }
    const PictureLook& look(qsizetype item) const override { return _looks[item]; }
    void draw(QPainter& p, qsizetype item) const override
    {
        const double i = double(item);
        const QPointF at(40 + std::fmod(i * 97.3, 1700), 20 + std::fmod(i * 61.7, 1000));
        const QColor color = QColor::fromHsv(int(item * 37 % 360), 200, 180, 200);
        switch (item % 10) {
        case 0: {
            QPen pen(color, 1);
            pen.setCosmetic(true);
            p.setPen(pen);
            p.drawLine(QPointF(at.x(), 3.3), QPointF(at.x() + 211.7, 1075.4));
            return;
        }
        case 1: {
            QPainterPath path(at);
            path.cubicTo(at + QPointF(300, -400), at + QPointF(-200, 600), at + QPointF(150.5, 700.25));
            strokePath(p, path, color, 2.3, Qt::RoundCap);
            return;
        }
        case 2:
            p.save();
            p.translate(at);
            p.rotate(i * 13);
            drawTextLine(p, _looks[item].text, {}, color, { 11, 700 }, TextAlign::center);
            p.restore();
            return;
        case 3:
        case 4:
        case 5:
            fillPath(p, circlePath(at, 30 + std::fmod(i, 90)), color);
            return;
        default:
            p.save();
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.translate(at);
            p.rotate(i * 7);
            p.drawImage(QRectF(-20, -20, 40, 40), _stamp);
            p.restore();
            return;
        }
    }
    QList<QRect> reach(qsizetype item, const TileGrid& grid, QRect&) const override
    {
        const double i = double(item);
        const QPointF at(40 + std::fmod(i * 97.3, 1700), 20 + std::fmod(i * 61.7, 1000));
        QRectF box;
        switch (item % 10) {
        case 0:
            box = QRectF(QPointF(at.x(), 3.3), QPointF(at.x() + 211.7, 1075.4));
            break;
        case 1:
            box = QRectF(at + QPointF(-200, -400), at + QPointF(300, 700.25));
            break;
        case 2:
        case 3:
        case 4:
        case 5:
            box = QRectF(at - QPointF(120, 120), QSizeF(240, 240));
            break;
        default:
            box = QRectF(at - QPointF(30, 30), QSizeF(60, 60));
            break;
        }
        return { grid.pixelBox(box, 4) };
    }
    double cost(qsizetype, bool) const override { return 1; }

private:
    QList<PictureLook> _looks;
    QImage _stamp { 16, 16, QImage::Format_ARGB32_Premultiplied };
};

// The first paint of a view on a thread of its own, so that nothing kept from an earlier paint
// is used, drawn on at most that many threads, on the canvas's background or on stripes, on an
// image of that many device pixels to a pixel.
QImage firstPaint(
    int threads, const std::function<void(QPainter&)>& paint, bool striped = false, double ratio = 1)
{
    QImage image(paintSize, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(QColor::fromRgba(bg));
    if (striped)
        for (int y = 0; y < image.height(); y += 7)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgb(x % 256, 90, 200));
    TiledPicture::setThreads(threads);
    std::thread([&] {
        QPainter p(&image);
        paint(p);
    }).join();
    TiledPicture::setThreads(0);
    return image;
}

// Views moved and zoomed by fractions of a pixel, one turned, one clipped as a canvas clips, and
// one of a screen of two device pixels to a pixel.
const struct View {
    const char* what;
    QTransform transform;
    QRectF clip = {};
    double opacity = 1;
    double ratio = 1;
} views[] = {
    { "as it is", QTransform() },
    { "zoomed out", QTransform::fromScale(0.55, 0.55) * QTransform::fromTranslate(13.3, 7.7) },
    { "zoomed in", QTransform::fromScale(1.7, 1.7) * QTransform::fromTranslate(-200.25, -100.5),
        QRectF(QPoint(0, 0), paintSize) },
    { "turned", QTransform().rotate(17) * QTransform::fromTranslate(250.4, -120.6) },
    { "twice the pixels", QTransform::fromScale(0.6, 0.6) * QTransform::fromTranslate(3.3, 1.7),
        QRectF(0, 0, paintSize.width() / 2, paintSize.height() / 2), 1, 2 },
};

void setView(QPainter& p, const View& view)
{
    if (!view.clip.isNull())
        p.setClipRect(view.clip);
    p.setTransform(view.transform);
    p.setOpacity(view.opacity);
}

// A first paint drawn in bands on several threads shows every pixel a direct drawing shows, on a
// background of one colour and on stripes.
TEST(TiledPicture, AFirstPaintInBandsIsTheDirectDrawing)
{
    const Scribbles scribbles(400);
    for (const auto& view : views) {
        const auto paint = [&](QPainter& p) {
            setView(p, view);
            p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
            thread_local TiledPicture picture;
            picture.paint(p, scribbles);
        };
        for (const bool striped : { false, true })
            EXPECT_EQ(firstPaint(4, paint, striped, view.ratio), firstPaint(1, paint, striped, view.ratio))
                << view.what << striped;
    }
}

// A picture drawn in bands at one zoom after another, of fewer and then more items, each on the
// memory of the items of a picture before it: every frame shows what a direct drawing shows.
TEST(TiledPicture, FramesOnTheItemsOfEarlierFramesAreTheirDirectDrawing)
{
    const Scribbles sizes[] = { Scribbles(400), Scribbles(250), Scribbles(300), Scribbles(500) };
    TiledPicture::setThreads(4);
    std::thread([&] {
        TiledPicture picture;
        double scale = 0.5;
        for (const Scribbles& scribbles : sizes) {
            const auto paint = [&](QPainter& p, TiledPicture& on) {
                p.setTransform(QTransform::fromScale(scale, scale) * QTransform::fromTranslate(7.25, 3.5));
                p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
                on.paint(p, scribbles);
            };
            QImage drawn(paintSize, QImage::Format_ARGB32_Premultiplied);
            drawn.fill(QColor::fromRgba(bg));
            QImage direct = drawn;
            {
                QPainter p(&drawn);
                paint(p, picture);
            }
            // The items dropped are emptied on the pool before the next frame takes their memory.
            QThreadPool::globalInstance()->waitForDone();
            TiledPicture::setThreads(1);
            {
                TiledPicture fresh;
                QPainter p(&direct);
                paint(p, fresh);
            }
            TiledPicture::setThreads(4);
            EXPECT_EQ(drawn, direct) << scribbles.count() << " items at " << scale;
            scale *= 1.3;
        }
    }).join();
    TiledPicture::setThreads(0);
}

// Within a clip of parts of pixels or faded, a first paint in bands is its picture within the
// clip's whole pixels laid on the target as an image, clipped and faded as the painter is.
TEST(TiledPicture, AFirstPaintClippedWithinPixelsOrFadedLaysItsPictureOn)
{
    const Scribbles scribbles(400);
    const QTransform moved = QTransform::fromTranslate(3.5, 2.25);
    const QRectF clip(10.5, 20.25, 1500.5, 700.75);
    const View cases[]
        = { { "clipped within pixels", moved, clip }, { "faded", moved, clip.toAlignedRect(), 0.6 } };
    for (const View& view : cases) {
        const auto paintAs = [&](const View& as) {
            return [&, as](QPainter& p) {
                setView(p, as);
                p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
                thread_local TiledPicture picture;
                picture.paint(p, scribbles);
            };
        };
        const QImage picture = firstPaint(4, paintAs({ "", moved, clip.toAlignedRect() }), true);
        const auto stripesOnly = [](QPainter&) {};
        QImage expected = firstPaint(4, stripesOnly, true);
        QPainter p(&expected);
        p.setClipRect(view.clip);
        p.setOpacity(view.opacity);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(QPoint(0, 0), picture);
        p.end();
        EXPECT_EQ(firstPaint(4, paintAs(view), true), expected) << view.what;
    }
}

// A picture kept on pixels of one colour is drawn again where something lies beneath it since,
// wherever that lies: the paint shows what a first paint there shows, and so does the next one on
// the one colour again.
TEST(TiledPicture, APictureKeptOnOneColourIsDrawnAgainOnWhatLiesBeneathItSince)
{
    const Scribbles scribbles(400);
    const auto paintOn = [&](TiledPicture& picture, int markedRow) {
        QImage image(paintSize, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor::fromRgba(bg));
        if (markedRow >= 0)
            for (int x = 0; x < image.width(); x += 2)
                image.setPixel(x, markedRow, qRgb(200, 40, 40));
        QPainter p(&image);
        p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        picture.paint(p, scribbles);
        return image;
    };
    TiledPicture::setThreads(4);
    for (const int row : { 0, paintSize.height() / 2, paintSize.height() - 1 }) {
        TiledPicture kept;
        paintOn(kept, -1);
        paintOn(kept, -1);
        TiledPicture fresh;
        EXPECT_EQ(paintOn(kept, row), paintOn(fresh, row)) << "marked at row " << row;
        TiledPicture again;
        EXPECT_EQ(paintOn(kept, -1), paintOn(again, -1)) << "plain after a mark at row " << row;
    }
    TiledPicture::setThreads(0);
}

// The sequence views drawn in bands, with critical and selected actions and dependencies, texts
// on the bars and turned along the rings, at several zooms.
TEST(TiledPicture, TheSequenceViewsInBandsAreTheirDirectDrawing)
{
    Project project = chainedProject(160, 12, 330, 10, 7);
    for (qsizetype i = 0; i < project.actions.size(); ++i)
        project.actions[i].name = QStringLiteral("动作 %1").arg(i);
    const SequencePaintInput input { project, tk, { "A3", "A4", "A11" }, { "A3->A4", "A4->A11" }, { "A20" } };
    const std::function<void(QPainter&)> painters[] = {
        [&](QPainter& p) { BarPainter(input).paint(p, QSizeF(paintSize)); },
        [&](QPainter& p) { CircularPainter(input).paint(p, QSizeF(paintSize)); },
    };
    for (const auto& paintView : painters)
        for (const auto& view : views) {
            const auto paint = [&](QPainter& p) {
                setView(p, view);
                paintView(p);
            };
            EXPECT_EQ(firstPaint(4, paint, false, view.ratio), firstPaint(1, paint, false, view.ratio))
                << view.what;
        }
}

} // namespace
} // namespace kvq
