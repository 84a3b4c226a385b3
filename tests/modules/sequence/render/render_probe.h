#pragma once

#include "render/tiled_picture.h"
#include "theme/tokens.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QStringList>
#include <QTransform>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace kvq::testing {

// The page the painters are checked on, and the palette they draw with.
inline const QSize paintSize(1920, 1080);
inline const Tokens& tk = Tokens::light;
inline const QRgb bg = tk.canvasBg;

// Paints into a fresh image filled with the background, under the transform or none.
template <typename Painter>
QImage renderUnder(const Painter& painter, QSize size, QRgb background, const QTransform& transform)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor::fromRgba(background));
    QPainter p(&image);
    p.setTransform(transform);
    painter.paint(p, QSizeF(size));
    p.end();
    return image;
}

template <typename Painter> QImage renderWith(const Painter& painter, QSize size, QRgb background)
{
    return renderUnder(painter, size, background, QTransform());
}

// The first paint of the painter under the transform on the background, drawn on at most
// `threads` threads (1 draws it directly), on a thread of its own so that nothing kept from an
// earlier paint is used.
template <typename Painter>
QImage firstPaintOnThreads(const Painter& painter, QSize size, const QTransform& transform, int threads)
{
    QImage image;
    TiledPicture::setThreads(threads);
    std::thread([&] { image = renderUnder(painter, size, bg, transform); }).join();
    TiledPicture::setThreads(0);
    return image;
}

// The views where a first paint drawn in bands on four threads differs from the direct drawing:
// far out (lines thinner than a pixel), as it is and zoomed in, each off whole pixels.
template <typename Painter> QStringList viewsWhereBandsDiffer(const Painter& painter, QSize size)
{
    const struct {
        const char* what;
        QTransform transform;
    } views[] = {
        { "far out", QTransform::fromScale(0.27, 0.27) * QTransform::fromTranslate(13.3, 7.7) },
        { "as it is", QTransform::fromTranslate(-300.5, -40.25) },
        { "zoomed in", QTransform::fromScale(1.7, 1.7) * QTransform::fromTranslate(-900.25, -300.5) },
    };
    QStringList differ;
    for (const auto& view : views)
        if (firstPaintOnThreads(painter, size, view.transform, 4)
            != firstPaintOnThreads(painter, size, view.transform, 1))
            differ << QString::fromUtf8(view.what);
    return differ;
}

inline int colorDistance(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

// The pixel is within `tolerance` (sum over red, green and blue) of the colour.
inline bool pixelNear(const QImage& image, QPointF at, QRgb color, int tolerance = 24)
{
    return colorDistance(image.pixel(at.toPoint()), color) <= tolerance;
}

// The colour over the background at that opacity.
inline QRgb blend(QRgb color, QRgb background, double opacity)
{
    const auto mix
        = [&](int c, int b) { return static_cast<int>(std::lround(c * opacity + b * (1 - opacity))); };
    return qRgb(mix(qRed(color), qRed(background)), mix(qGreen(color), qGreen(background)),
        mix(qBlue(color), qBlue(background)));
}

// Closer to the colour than to the other one: thin antialiased lines.
inline bool towards(const QImage& image, QPointF at, QRgb color, QRgb other)
{
    const QRgb px = image.pixel(at.toPoint());
    return colorDistance(px, color) < colorDistance(px, other);
}

// Whether any pixel of the rectangle differs from the background.
inline bool hasInk(const QImage& image, const QRect& rect, QRgb background)
{
    const QRect r = rect & image.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (colorDistance(image.pixel(x, y), background) > 6)
                return true;
    return false;
}

// Whether two images agree over the rectangle.
inline bool sameIn(const QImage& a, const QImage& b, const QRect& rect)
{
    const QRect r = rect & a.rect() & b.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return false;
    return true;
}

// A view `scale` times larger centred on the middle of a straight piece of one of the routes that
// holds neither end, the arrow tip nor the label of the route: the piece is all of the route the
// view shows. The route and the view's transform, or none when no route has such a piece.
struct RouteCrossing {
    qsizetype route = -1;
    QPointF along; // the piece's direction, a unit long
    QTransform view;
};
template <typename Route> RouteCrossing crossingOnly(const QList<Route>& routes, QSizeF size, double scale)
{
    for (qsizetype i = 0; i < routes.size(); ++i) {
        const Route& r = routes[i];
        for (qsizetype k = 1; k < r.points.size(); ++k) {
            const QPointF middle = (r.points[k - 1] + r.points[k]) / 2;
            const QRectF seen(middle - QPointF(size.width(), size.height()) / scale / 2, size / scale);
            const QRectF room = seen.adjusted(-20, -20, 20, 20);
            bool outside = !room.contains(r.tip) && !room.contains(r.label);
            for (const QPointF& p : r.points)
                outside = outside && !room.contains(p);
            const QPointF piece = r.points[k] - r.points[k - 1];
            if (outside)
                return { i, piece / std::hypot(piece.x(), piece.y()),
                    QTransform::fromTranslate(-middle.x(), -middle.y())
                        * QTransform::fromScale(scale, scale)
                        * QTransform::fromTranslate(size.width() / 2, size.height() / 2) };
        }
    }
    return {};
}

// Paints the state twice (the first paint of a view draws directly, the second keeps the picture
// the later ones change), then after each step of `steps` (each with a `what` and a `change` of the
// state) both what the painter keeps drawing and what a paint with nothing kept, on a thread of its
// own, draws. The steps where the two differ.
template <typename State, typename Steps, typename Paint>
QStringList stepsKeptApartFromFresh(State& state, const Steps& steps, const Paint& paint)
{
    paint(state);
    paint(state);
    QStringList apart;
    for (const auto& step : steps) {
        step.change(state);
        const QImage kept = paint(state);
        QImage fresh;
        std::thread([&] { fresh = paint(state); }).join();
        if (kept != fresh)
            apart << QString::fromUtf8(step.what);
    }
    return apart;
}

} // namespace kvq::testing
