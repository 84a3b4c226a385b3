#include "modules/architecture/render/arch_png_export.h"

#include "export/export_text.h"
#include "modules/architecture/render/arch_painter.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <cmath>

namespace kvq {

ExportFit archContentFit(const QRectF& rect)
{
    return fitIntoContentBox(rect, 0.1, 1.6);
}

QString archPngFooter(const ArchDoc& doc, const QString& name)
{
    return QStringLiteral("KVQTessaly · 架构图设计 · ") + name + QStringLiteral(" · 元件 ")
        + QString::number(doc.shapes.size()) + QStringLiteral(" · 连线 ")
        + QString::number(doc.connectors.size()) + QStringLiteral(" · 墨迹 ")
        + QString::number(doc.strokes.size());
}

namespace {

// Where the drawing and its rulers go: the sheet between the subtitle and the footer.
const QRectF kDrawingArea(0, 112, 1920, 1028 - 112);

// Whether some element of the document lands on the drawing area at this fit. A document of
// elements so far apart that even the smallest scale leaves them all off the sheet has none.
bool anyElementShown(const ArchDoc& doc, const ExportFit& fit)
{
    // The corners as the painter maps them: far out, a box's size is lost in its coordinates and
    // nothing of it is drawn.
    const auto shown = [&](const QRectF& r) {
        const double s = fit.scale;
        const QRectF on(QPointF(fit.dx + s * r.left(), fit.dy + s * r.top()),
            QPointF(fit.dx + s * r.right(), fit.dy + s * r.bottom()));
        const bool sized = std::abs(on.width() - s * r.width()) <= 0.01 * s * r.width() + 0.5
            && std::abs(on.height() - s * r.height()) <= 0.01 * s * r.height() + 0.5;
        return sized && on.left() <= kDrawingArea.right() && on.right() >= kDrawingArea.left()
            && on.top() <= kDrawingArea.bottom() && on.bottom() >= kDrawingArea.top();
    };
    bool anyVisible = false;
    const auto anyShown = [&](const auto& items, const auto& boxOf) {
        for (const auto& item : items) {
            if (!doc.isLayerVisible(item.layerId))
                continue;
            anyVisible = true;
            if (shown(boxOf(item)))
                return true;
        }
        return false;
    };
    if (anyShown(doc.shapes, [](const ArchShape& s) { return s.bounds(); })
        || anyShown(doc.strokes, [](const ArchStroke& s) { return s.bounds(); })
        || anyShown(doc.connectors, [](const ArchConnector& c) { return QRectF(c.from, c.to).normalized(); }))
        return true;
    if (const std::optional<QRectF> sketch = doc.sketch.contentBounds())
        return shown(*sketch);
    return !anyVisible; // nothing visible: the page frame is drawn
}

} // namespace

QByteArray renderArchPng(const Tokens& palette, const ArchDocPtr& doc, const QString& name)
{
    const ArchDocPtr d = doc ? doc : ArchDoc::empty();
    const ExportFit fit = archContentFit(d->contentBounds().adjusted(-40, -40, 40, 40));
    if (!anyElementShown(*d, fit))
        throw ArchPngError("图形彼此相距太远，缩到最小仍没有一个落在图片内，请把图形移近后再导出");
    const Tokens t = exportTokens(palette);
    QImage image(3840, 2160, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        throw ArchPngError("无法创建导出图像");
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.scale(2, 2);
    painter.fillRect(QRectF(0, 0, 1920, 1080), Qt::white);
    drawExportText(painter, QStringLiteral("架构图设计"), { 48, 36 }, t.text, 700, 34);
    drawExportText(
        painter, QStringLiteral("KVQTessaly · Tessaly · 手绘识别架构图"), { 48, 88 }, t.textDim, 400, 16);

    painter.save();
    painter.setClipRect(kDrawingArea); // the rulers' bands keep off the header and the footer
    painter.translate(fit.dx, fit.dy);
    ArchPainter(d->copyWith({ .zoom = fit.scale, .panX = 0, .panY = 0, .gridSize = 0 }), t)
        .paint(painter, QSizeF(1920, 1080));
    painter.restore();
    drawExportText(painter, archPngFooter(*d, name), { 48, 1042 }, t.textDim, 400, 15);
    painter.end();

    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG") || bytes.isEmpty())
        throw ArchPngError("PNG 编码失败");
    return bytes;
}

} // namespace kvq
