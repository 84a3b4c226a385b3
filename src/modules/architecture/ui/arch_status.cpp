/*
 * Builds the strings that the toolbar and status bar show from the document and the editing state.
 * Nothing is kept between calls: the toolbar's refresh callbacks ask for the texts again and put
 * them into their widgets.
 */
#include "modules/architecture/ui/arch_status.h"

#include "text/number_format.h"

namespace kvq {

QString archZoomText(const ArchDoc& doc)
{
    // A zoom of 0.9 reads "90%".
    return formatFixed(doc.zoom * 100, 0) + QStringLiteral("%");
}

QString archDegreesText(double degrees)
{
    QString text = formatShortest(degrees);
    // A whole number may arrive with a trailing ".0", which is cut: "15.0" becomes "15", while
    // "22.5" stays as it is.
    if (text.endsWith(QStringLiteral(".0")))
        text.chop(2);
    return text + QStringLiteral("°");
}

QStringList archStatusTexts(const ArchDoc& doc, const ArchStatusState& state, const QString& status)
{
    QString tool;
    switch (state.tool) {
    case ArchTool::select:
        tool = QStringLiteral("选择");
        break;
    case ArchTool::pen:
        tool = state.autoRecognize ? QStringLiteral("手绘识别") : QStringLiteral("手绘（待确认）");
        break;
    case ArchTool::connect:
        tool = QStringLiteral("连线");
        break;
    case ArchTool::eraser:
        tool = QStringLiteral("橡皮");
        break;
    }
    // These six items are fixed. With the three at the end the list has 9 entries, or 11 when
    // ortho and polar are both on, so an item after these six has no fixed index.
    QStringList items {
        QStringLiteral("架构图模式"),
        QStringLiteral("元件 ") + QString::number(doc.shapes.size()),
        QStringLiteral("连线 ") + QString::number(doc.connectors.size()),
        QStringLiteral("墨迹 ") + QString::number(doc.strokes.size()),
        QStringLiteral("图层 ") + doc.layerById(doc.activeLayer()).name,
        QStringLiteral("工具 ") + tool,
    };
    if (state.ortho)
        items.append(QStringLiteral("正交 开"));
    if (state.polar)
        items.append(QStringLiteral("极轴 ") + formatFixed(state.polarDeg, 0) + QStringLiteral("°"));
    items.append(QStringLiteral("缩放 ") + archZoomText(doc));
    items.append(QStringLiteral("画布 ∞（A0 图框）"));
    items.append(status);
    return items;
}

QString archRecognizeLabel(const ArchDoc& doc)
{
    return QStringLiteral("识别（") + QString::number(doc.strokes.size()) + QStringLiteral("）");
}

} // namespace kvq
