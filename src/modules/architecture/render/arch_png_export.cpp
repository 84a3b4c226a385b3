#include "modules/architecture/render/arch_png_export.h"

#include "export/export_text.h"
#include "modules/architecture/render/arch_painter.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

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

QByteArray renderArchPng(const Tokens& palette, const ArchDocPtr& doc, const QString& name)
{
    const ArchDocPtr d = doc ? doc : ArchDoc::empty();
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

    const ExportFit fit = archContentFit(d->contentBounds().adjusted(-40, -40, 40, 40));
    painter.save();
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
