#pragma once

#include <QRegion>

class QColor;
class QPainter;
class QPainterPath;

namespace kvq {

// Fills the path under its fill rule by coverage on `pixels` of the painter's device (found by
// coverablePixels), where the painter only moves and scales: its curves are cut into straight
// pieces a tenth of a pixel from them, finer than Qt cuts them, and each pixel is blended by
// the share of its area inside, with the rounding of Qt's raster engine. Along straight edges the
// pixels come out as Qt fills the path, along curves within a few levels of it. What a pixel gets
// depends only on the path and the pixel, never on `pixels`; of a band of a picture (see
// RowsRead) only the rows read are drawn. False: nothing drawn, a coordinate on the device lies
// far beyond any device.
bool fillPathByCoverage(
    QPainter& painter, const QRegion& pixels, const QPainterPath& path, const QColor& color);

} // namespace kvq
