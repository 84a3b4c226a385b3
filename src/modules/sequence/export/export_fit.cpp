/*
 * Supplies what the page exports share: the fit of a view's diagram into the content box, and the
 * title, subtitle and legend texts. The fit starts from the rectangle a view covers in its own
 * layout coordinates, which fitIntoContentBox turns into a scale and a shift.
 */
#include "modules/sequence/export/export_fit.h"

#include "model/units.h"
#include "modules/sequence/layout/bar_layout.h"
#include "modules/sequence/layout/circular_layout.h"
#include "modules/sequence/layout/flow_layout.h"

#include <QRectF>

namespace kvq {

namespace {

const QSizeF kPage(1920, 1080);

QRectF contentRect(const Project& project, ViewMode mode)
{
    switch (mode) {
    case ViewMode::bar: {
        const BarLayout l(project, kPage);
        const double bottom = l.stack().count() == 0 ? 246 : l.plotBottom() + 8;
        // Runs from x = 12 to 1984, which is 64 past the page's right edge, so the fit has to take
        // in more than the page width.
        return QRectF(QPointF(12, 78), QPointF(1920 - 56 + 120, bottom));
    }
    case ViewMode::circular: {
        const CircularLayout l(project, kPage);
        // SvgWriter starts its angle ticks 38 outside the outermost ring; the further 100 leaves
        // room for ticks and labels.
        const double half = l.rMax() + l.ringWidth() / 2 + 38 + 100;
        return { l.center().x() - half, l.center().y() - half, 2 * half, 2 * half };
    }
    case ViewMode::flow: {
        const FlowLayout l(project);
        // An empty flow has no useful bounds, so a fixed area keeps the fit from working with a
        // zero size.
        return l.nodes.isEmpty() ? QRectF(0, 0, 800, 600) : l.bounds;
    }
    }
    return {};
}

} // namespace

ExportFit computeExportFit(const Project& project, ViewMode mode)
{
    return fitIntoContentBox(contentRect(project, mode), 0.2, 1.6);
}

QString exportLegend(const Project& project)
{
    return QStringLiteral("时序图设计 · ") + project.name + QStringLiteral(" · 循环 ")
        + tfmt(project.units, project.cycle.durationMs) + QStringLiteral(" = 360°");
}

QString exportTitle(ViewMode mode)
{
    switch (mode) {
    case ViewMode::bar:
        return QStringLiteral("条形时序视图");
    case ViewMode::circular:
        return QStringLiteral("圆周时序视图");
    case ViewMode::flow:
        break;
    }
    return QStringLiteral("流程图视图");
}

QString exportSubtitle(ViewMode mode)
{
    return mode == ViewMode::flow ? QString()
                                  : QStringLiteral("（绿色实线 FS 严格顺序 / 琥珀虚线 SS 并行重叠）");
}

} // namespace kvq
