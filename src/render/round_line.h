#pragma once

#include <QPointF>
#include <QRect>
#include <QRegion>
#include <QRgb>

class QImage;
class QPainterPath;

namespace kvq {

// Blends a round-capped line, `radius` device pixels about the segment from `a` to `b` (device
// pixels), in one premultiplied colour onto the pixels of `image` within `within`: each pixel by
// the share of its area the line covers, with the rounding Qt's raster engine blends a solid
// colour with, so that pixels the line covers whole come out as Qt's and its edges within a few
// levels of Qt's. What a pixel gets depends only on the line and the pixel, never on `within`.
// The image must be ARGB32_Premultiplied or RGB32; false: another format, nothing drawn.
bool blendRoundLine(
    QImage& image, QPointF a, QPointF b, double radius, QRgb premultiplied, const QRegion& within);

// Blends the lines of `path` (device pixels; moves and lines only) in one premultiplied colour onto
// the pixels of `image` within `clip`, pixel for pixel as Qt's raster engine strokes them with an
// anti-aliased cosmetic pen one pixel wide (`capped`: with any cap but a flat one). The image must
// be ARGB32_Premultiplied or RGB32 and the path free of curves; false: nothing drawn.
bool blendHairlines(
    QImage& image, const QPainterPath& path, QRgb premultiplied, const QRect& clip, bool capped);

} // namespace kvq
