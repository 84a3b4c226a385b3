#pragma once

#include <QRectF>
#include <QRegion>
#include <QRgb>
#include <optional>

class QColor;
class QImage;
class QPainter;

namespace kvq {

// A rectangle with elliptic corners of radii `rx` and `ry`, in device pixels.
struct RoundRect {
    QRectF rect;
    double rx = 0;
    double ry = 0;
};

// Blends one premultiplied colour onto the pixels of `image` within `within`, each by the share of
// its area inside `shape` and outside `hole`, with the rounding Qt's raster engine gives a fill's
// coverage and its blend of a solid colour: along straight edges the pixels come out as Qt fills
// the same outline, about the corners within a few levels of it. What a pixel gets depends only
// on the shapes and the pixel, never on `within`. `strength` (256ths) cuts every coverage, as Qt
// cuts that of a line thinner than a pixel. The image must be ARGB32_Premultiplied or RGB32;
// false: another format, nothing drawn.
bool blendRoundRect(QImage& image, const RoundRect& shape, const std::optional<RoundRect>& hole,
    QRgb premultiplied, const QRegion& within, int strength = 256);

// The device pixels a painter lets a shape be blended onto by coverage as Qt's raster engine would
// draw it there: an anti-aliased painter on a 32-bit image, blending over at full opacity, its
// transform only moving and scaling, its clip (if any) one rectangle of whole device pixels.
// Nothing where it does not.
std::optional<QRegion> coverablePixels(const QPainter& painter);

// A rectangle with corners of `radius` (clamped to half its sides, as a painter path clamps them)
// filled, or stroked `width` wide about its outline with mitred joins (a stroke no wider than a
// device pixel a pixel wide and fainter, as Qt draws it), by coverage on `pixels` of the painter's
// device (found by coverablePixels); false: a rectangle without area, nothing drawn.
bool fillRoundRectByCoverage(
    QPainter& painter, const QRegion& pixels, const QRectF& rect, double radius, const QColor& color);
bool strokeRoundRectByCoverage(QPainter& painter, const QRegion& pixels, const QRectF& rect, double radius,
    const QColor& color, double width);

} // namespace kvq
