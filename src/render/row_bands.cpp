#include "render/row_bands.h"

#include <QPaintDevice>
#include <QPainter>
#include <cmath>

namespace kvq {

void inRowBands(QPainter& p, const QRectF& area, const std::function<void()>& draw, int rows)
{
    const QPaintDevice* device = p.device();
    const QTransform world = p.worldTransform();
    const QTransform t = p.deviceTransform();
    // What lies between the painter's coordinates with no world transform and the device's
    // pixels: the pixel ratio and, for a widget painted into its window, its place there.
    bool invertible = false;
    const QTransform base = world.inverted(&invertible) * t;
    if (!device || rows < 1 || !invertible || t.type() > QTransform::TxScale) {
        draw();
        return;
    }
    // A device pixel beyond the area, for what anti-aliasing touches at its edge.
    QRectF pixels = t.mapRect(area).adjusted(-1, -1, 1, 1)
        & base.mapRect(QRectF(0, 0, device->width(), device->height()));
    if (p.hasClipping())
        pixels &= t.mapRect(p.clipBoundingRect());
    if (pixels.isEmpty())
        return;
    if (!(pixels.height() > rows)) {
        draw();
        return;
    }
    const QTransform back = base.inverted();
    const double left = std::floor(pixels.left());
    const double width = std::ceil(pixels.right()) - left;
    for (double y = std::floor(pixels.top()); y < pixels.bottom(); y += rows) {
        p.save();
        p.resetTransform();
        p.setClipRect(back.mapRect(QRectF(left, y, width, rows)), Qt::IntersectClip);
        p.setWorldTransform(world);
        draw();
        p.restore();
    }
}

} // namespace kvq
