/*
 * Paints the export page into an image and encodes it as PNG in memory. The text and the diagram
 * are drawn by one painter under nested transforms: a doubling for the whole page, then the fit
 * for the diagram alone. The view's own painter class does the diagram, chosen by the mode stored
 * in the project.
 */
#include "modules/sequence/export/png_export.h"

#include "export/export_text.h"
#include "modules/sequence/export/export_fit.h"
#include "modules/sequence/render/bar_painter.h"
#include "modules/sequence/render/circular_painter.h"
#include "modules/sequence/render/flowchart_painter.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

namespace kvq {

namespace {

constexpr QSizeF page(1920, 1080);

void paintView(QPainter& painter, const SequencePaintInput& input)
{
    switch (input.project.viewState.mode) {
    case ViewMode::bar:
        BarPainter(input).paint(painter, page);
        return;
    case ViewMode::circular:
        CircularPainter(input).paint(painter, page);
        return;
    case ViewMode::flow:
        FlowchartPainter(input).paint(painter, page);
        return;
    }
}

} // namespace

QByteArray renderExportPng(const QSet<QString>& criticalIds, const QSet<QString>& criticalEdges,
    const Project& project, const Tokens& tokens)
{
    const Tokens t = exportTokens(tokens);
    const ViewMode mode = project.viewState.mode;
    QImage image(3840, 2160, QImage::Format_ARGB32_Premultiplied);
    // QImage reports a failed allocation as a null image, and painting on one would do nothing.
    if (image.isNull())
        throw PngExportError("无法创建导出图像");
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    // From here on coordinates are page units: (48, 36) lands on pixel (96, 72).
    painter.scale(2, 2);
    // A new QImage has undefined content, so the fill must cover the page before anything else is
    // drawn.
    painter.fillRect(QRectF(QPointF(0, 0), page), QColor::fromRgba(t.bg));
    drawExportText(painter, exportTitle(mode), { 48, 36 }, t.text, 700, 34);
    drawExportText(painter, exportSubtitle(mode), { 48, 88 }, t.textDim, 400, 16);

    const ExportFit fit = computeExportFit(project, mode);
    painter.save();
    // Shift before scale: a diagram point p lands at p * scale + (dx, dy). Swapping the calls
    // would scale the shift as well.
    painter.translate(fit.dx, fit.dy);
    painter.scale(fit.scale, fit.scale);
    paintView(painter, { project, t, criticalIds, criticalEdges, {} });
    // Drops the fit again, so that the legend is placed in page units.
    painter.restore();
    drawExportText(painter, exportLegend(project), { 48, 1042 }, t.textDim, 400, 15);
    // The painter must let go of the image before it is encoded.
    painter.end();

    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG") || bytes.isEmpty())
        throw PngExportError("PNG 编码失败");
    return bytes;
}

} // namespace kvq
