/*
 * Renders an electrical document to PNG bytes in memory: it fits the content into a fixed-size
 * image by choosing a zoom and pan, hands a copy carrying them to ElecPainter, then encodes the
 * result, throwing ElecPngError on failure.
 */
#include "modules/elec/render/elec_topology_png.h"

#include "modules/elec/elec_commands.h"
#include "modules/elec/render/elec_painter.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <algorithm>

namespace kvq {

QByteArray renderElecTopologyPngBytes(const ElecDoc& doc, bool simplified, const Tokens& tokens)
{
    const QRectF content = simplified ? elecSimplifiedBounds(doc) : doc.contentBounds();
    // The tighter side decides: content 1050 by 1000 gives min(2, 1.3) = 1.3. Below the 0.2 floor,
    // content wider than 10500 units no longer fits that width.
    double zoom = std::clamp(
        std::min(2100 / std::max(content.width(), 1.0), 1300 / std::max(content.height(), 1.0)), 0.2, 4.0);
    // The painter maps a point as p * zoom + pan, so this puts the content's centre mid-image.
    QPointF pan(kElecPngWidth / 2 - content.center().x() * zoom, kElecPngHeight / 2 - content.center().y() * zoom);
    // Components at coordinates that are not finite leave nothing to centre on.
    if (!std::isfinite(zoom) || !std::isfinite(pan.x()) || !std::isfinite(pan.y())) {
        zoom = 1;
        pan = QPointF();
    }
    const ElecDocPtr placed = doc.copyWith({ .zoom = zoom, .panX = pan.x(), .panY = pan.y() });

    QImage image(kElecPngWidth, kElecPngHeight, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        throw ElecPngError("无法创建拓扑图像");
    QPainter painter(&image);
    painter.fillRect(image.rect(), QColor::fromRgba(tokens.canvasBg));
    ElecPainter(placed, tokens, simplified ? ElecOutputView::simplified : ElecOutputView::topology)
        .paint(painter, QSizeF(kElecPngWidth, kElecPngHeight));
    painter.end();

    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG") || bytes.isEmpty())
        throw ElecPngError("拓扑图 PNG 编码失败");
    return bytes;
}

} // namespace kvq
