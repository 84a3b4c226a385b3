/*
 * Formats the mechanism document, the tool in use and a status text as the strings of the status
 * bar, leaving the document unchanged.
 */
#include "modules/linkage/ui/linkage_status.h"

#include "modules/linkage/domain/linkage_dof.h"
#include "text/number_format.h"

#include <algorithm>

namespace kvq {

QString linkageZoomText(const LinkageDoc& doc)
{
    return formatFixed(doc.zoom * 100, 0) + QStringLiteral("%");
}

QStringList linkageStatusTexts(const LinkageDoc& doc, LinkageTool tool, const QString& status)
{
    // Sliders are points of a certain kind, so they are counted in the point item as well.
    const auto sliders = std::count_if(
        doc.points.begin(), doc.points.end(), [](const LinkPoint& p) { return p.kind == LinkPointKind::slider; });
    QStringList items {
        QStringLiteral("机构仿真"),
        QStringLiteral("点 ") + QString::number(doc.points.size()),
        QStringLiteral("杆 ") + QString::number(doc.bars.size()),
        QStringLiteral("滑动副 ") + QString::number(sliders),
        QStringLiteral("传动 ") + QString::number(doc.gears.size()),
        QStringLiteral("驱动 ") + QString::number(doc.motors.size()),
        QStringLiteral("自由度 ") + QString::number(linkageDofCount(doc)),
    };
    // Present only with gravity on, at index 7, which moves the later items along by one.
    if (doc.gravityOn)
        items.append(QStringLiteral("重力 ") + formatFixed(doc.gravity / 1000, 2) + QStringLiteral(" m/s² ")
            + formatFixed(doc.gravityAngle, 0) + QStringLiteral("°"));
    // 1500 ms reads 1.500 s.
    items.append(QStringLiteral("仿真 ") + formatFixed(doc.timeMs / 1000, 3) + QStringLiteral(" s"));
    items.append(QStringLiteral("工具 ") + linkEnumShown(tool));
    items.append(QStringLiteral("缩放 ") + linkageZoomText(doc));
    // Appended even when empty, so the last item is the status in either case.
    items.append(status);
    return items;
}

} // namespace kvq
