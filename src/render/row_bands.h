#pragma once

#include <QRectF>
#include <functional>

class QPainter;

namespace kvq {

// Device rows of one band: few enough that the row runs of a fill or an outline within a band
// are blended on the painting thread.
constexpr int bandRows = 24;
// Of a rounded box: its corners add runs to the rows they cross.
constexpr int roundedBandRows = 12;

// Runs `draw` once for each band of at most `rows` device rows across `area`, the painter
// clipped to the band on whole device rows; once when the area is no taller than a band, not at
// all when none of it lies within the painter's clip and device. `area` (painter coordinates)
// holds all that `draw` reaches; a rotated or sheared painter draws once. Qt's raster engine
// hands a blend of about 96 row runs or more to its thread pool and waits for it, counting every
// run of the clip's rows, beside the clip too; within a band every pixel is blended as the whole
// drawing blends it.
void inRowBands(QPainter& p, const QRectF& area, const std::function<void()>& draw, int rows = bandRows);

} // namespace kvq
