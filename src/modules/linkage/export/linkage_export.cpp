/*
 * Draws a mechanism into images for export. The still PNG and the animation first choose a zoom
 * and pan that fit the region or the content, put them into a copy of the document, and then share
 * one drawing routine; the raw RGBA picture keeps the view the document already has. A region
 * serves twice, for the fit and for the clip. The caller's document is never changed.
 */
#include "modules/linkage/export/linkage_export.h"

#include "modules/linkage/render/linkage_painter.h"

#include <QBuffer>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace kvq {

namespace {

// The fit and the drawing both use this size; they must agree or the picture would be off centre.
constexpr QSize pngSize(1920, 1080);

// A world point p lands on the picture at p * zoom + pan.
struct ViewFit {
    double zoom;
    double panX;
    double panY;
};

bool finiteRect(const QRectF& r)
{
    return std::isfinite(r.left()) && std::isfinite(r.top()) && std::isfinite(r.width())
        && std::isfinite(r.height());
}

// A region that names no finite area counts as none.
std::optional<QRectF> usableRegion(const std::optional<QRectF>& region)
{
    if (!region || !finiteRect(*region))
        return std::nullopt;
    // A rectangle given with negative width or height is turned round, so that later code can rely
    // on left before right and top before bottom.
    return region->normalized();
}

QRectF defaultArea()
{
    return LinkageDoc::empty()->contentBounds();
}

// The area's centre on the picture's centre, each extent at least 80, within the margin.
ViewFit fitArea(QRectF area, QSize picture, double margin, double minZoom, double maxZoom)
{
    // Bounds that are not finite fall back to those of an empty document, which keeps them out of
    // the zoom and pan.
    if (!finiteRect(area))
        area = defaultArea();
    const double w = std::max(area.width(), 80.0);
    const double h = std::max(area.height(), 80.0);
    // The tighter direction decides. For 400 x 200 in 1920 x 1080 with margin 46, 1828 / 400 =
    // 4.57 and 988 / 200 = 4.94, so the zoom is 4.57. A picture smaller than its margins gives a
    // negative quotient, which the clamp lifts to the minimum.
    double zoom = std::min((picture.width() - 2 * margin) / w, (picture.height() - 2 * margin) / h);
    zoom = std::isfinite(zoom) ? std::clamp(zoom, minZoom, maxZoom) : minZoom;
    return { zoom, picture.width() / 2.0 - area.center().x() * zoom,
        picture.height() / 2.0 - area.center().y() * zoom };
}

LinkageDocPtr withView(const LinkageDoc& doc, const ViewFit& fit, bool showDimensions)
{
    return doc.copyWith({
        .zoom = fit.zoom,
        .panX = fit.panX,
        .panY = fit.panY,
        .showDimensions = showDimensions,
        .showGrid = false,
    });
}

// The picture on the canvas colour; with a region only its mapped rectangle is painted over.
QImage renderPicture(
    const LinkageDocPtr& doc, QSize size, const std::optional<QRectF>& region, const Tokens& tokens)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // An image is null when its size is not valid or its memory cannot be had.
    if (image.isNull())
        throw LinkageExportError("无法创建导出图像");
    image.fill(QColor::fromRgba(tokens.canvasBg));
    QPainter painter(&image);
    // An empty clip rectangle stops all drawing, so a region wholly outside the picture leaves
    // just the canvas colour.
    if (region)
        painter.setClipRect(linkageRegionClip(*doc, region, size.width(), size.height()).value_or(QRect()));
    LinkagePainter(doc, {}, tokens).paint(painter, QSizeF(size));
    // Painting is ended before the image is returned, so the painter no longer holds it.
    painter.end();
    return image;
}

} // namespace

// There are three outcomes: nothing for no usable region, an empty rectangle for one outside the
// picture, and otherwise the pixels to draw.
std::optional<QRect> linkageRegionClip(
    const LinkageDoc& doc, const std::optional<QRectF>& region, int width, int height)
{
    const std::optional<QRectF> area = usableRegion(region);
    if (!area)
        return std::nullopt;
    const QPointF pan(doc.panX, doc.panY);
    const QRectF mapped(area->topLeft() * doc.zoom + pan, area->bottomRight() * doc.zoom + pan);
    const QRectF clipped = mapped.normalized() & QRectF(0, 0, width, height);
    if (!finiteRect(clipped) || clipped.isEmpty())
        return QRect();
    // Rounding goes outwards so that partly covered edge pixels are kept: 10.4 to 20.2 becomes 10
    // to 21.
    return clipped.toAlignedRect() & QRect(0, 0, width, height);
}

QImage renderLinkageRgbaBytes(const LinkageDocPtr& doc, int width, int height,
    const std::optional<QRectF>& region, const Tokens& tokens)
{
    const LinkageDocPtr plain = doc->copyWith({ .showDimensions = false, .showGrid = false });
    // Drawing uses premultiplied pixels; the conversion gives plain alpha in the promised byte
    // order.
    return renderPicture(plain, QSize(width, height), usableRegion(region), tokens)
        .convertToFormat(QImage::Format_RGBA8888);
}

LinkageDocPtr fitLinkageForRender(const LinkageDocPtr& doc, const std::optional<QRectF>& region)
{
    const std::optional<QRectF> area = usableRegion(region);
    // A region fills the picture without a margin and may be enlarged up to 64 times. Content
    // keeps 46 pixels free and stops at 8, so a tiny mechanism is not blown up.
    const ViewFit fit
        = area ? fitArea(*area, pngSize, 0, 0.05, 64) : fitArea(doc->contentBounds(), pngSize, 46, 0.05, 8);
    return withView(*doc, fit, doc->showDimensions);
}

QByteArray renderLinkagePngBytes(
    const LinkageDocPtr& doc, const std::optional<QRectF>& region, const Tokens& tokens)
{
    const QImage image
        = renderPicture(fitLinkageForRender(doc, region), pngSize, usableRegion(region), tokens);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The encoder writes straight into the byte array. Any failure throws, so a caller never gets
    // a partial picture.
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG") || bytes.isEmpty())
        throw LinkageExportError("PNG 编码失败");
    return bytes;
}

QByteArray encodeLinkageGifFromSnapshots(int fps, int width, int height, const std::optional<QRectF>& region,
    const QList<LinkageSnapshot>& snapshots, const Tokens& tokens)
{
    if (snapshots.isEmpty())
        return {};
    const QSize size(width, height);
    const std::optional<QRectF> area = usableRegion(region);
    ViewFit fit {};
    if (area) {
        fit = fitArea(*area, size, 0, 0.03, 64);
    } else {
        // The union over the whole motion keeps the mechanism in the picture in every frame.
        std::optional<QRectF> motion;
        for (const LinkageSnapshot& s : snapshots)
            if (s.doc)
                motion = motion ? motion->united(s.doc->contentBounds()) : s.doc->contentBounds();
        // If no snapshot carries a document, the bounds of an empty one are used.
        fit = fitArea(motion.value_or(defaultArea()), size, 22, 0.03, 8);
    }
    GifWriter writer(size, linkageGifDelay(fps));
    // Each picture is encoded before the next is drawn, so one is held at a time. A snapshot
    // without a document still gives a frame, which keeps the timing.
    for (const LinkageSnapshot& s : snapshots) {
        const LinkageDoc& doc = s.doc ? *s.doc : *LinkageDoc::empty();
        writer.addFrame(renderPicture(withView(doc, fit, false), size, area, tokens));
    }
    return writer.finish();
}

} // namespace kvq
