/*
 * Derives the texts of the status bar and zoom box from the project, with no widgets involved, so
 * the toolbar code can call these functions on every refresh and compare the results with what is
 * shown.
 */
#include "modules/sequence/ui/toolbar_status.h"

#include "model/units.h"
#include "text/number_format.h"

namespace kvq {

int sequenceDepCount(const Project& project)
{
    int count = 0;
    for (const Action& a : project.actions)
        count += static_cast<int>(a.deps.size());
    return count;
}

QStringList sequenceStatusTexts(const Project& p, const QString& status)
{
    const ViewMode mode = p.viewState.mode;
    const double cycleMs = p.cycle.durationMs;
    const QString actions = QString::number(p.actions.size());
    // Only the circular view counts tracks here; the bar and flow views both show the number of
    // stations.
    const QString lanes = mode == ViewMode::circular
        ? QStringLiteral("轨道 L1–L") + QString::number(p.renderLaneCount())
        : QStringLiteral("工位 ") + QString::number(p.stations.size());
    QString extent;
    if (mode == ViewMode::flow)
        extent = QStringLiteral("泳道 L1–L") + QString::number(p.renderLaneCount())
            + QStringLiteral("（流程节点 ") + actions + QStringLiteral("）");
    else if (mode == ViewMode::circular)
        extent = QStringLiteral("同心圆 ") + QString::number(p.laneCount());
    else
        extent = QStringLiteral("时间轴 0–") + tfmt(p.units, cycleMs);
    // Callers read this list by index, so an entry added or removed needs the same change in the
    // label count of buildSequenceStatusBar. The time per degree is the cycle over 360: a 3600 ms
    // cycle gives 10 ms.
    return {
        QStringLiteral("循环周期 ") + tfmt(p.units, cycleMs),
        QStringLiteral("相位 360° = 100%"),
        QStringLiteral("动作 ") + actions,
        QStringLiteral("依赖 ") + QString::number(sequenceDepCount(p)),
        lanes,
        extent,
        QStringLiteral("单位 ") + unitText(p.units.timeUnit) + QStringLiteral(" / ")
            + (p.units.phaseUnit == PhaseUnit::deg ? QStringLiteral("°") : QStringLiteral("%")),
        QStringLiteral("1° = ") + tfmtAuto(cycleMs / 360),
        status,
    };
}

QString sequenceZoomText(const Project& project)
{
    // The zoom is stored as a factor, so 0.9 shows as 90%.
    return formatFixed(project.viewState.zoom * 100, 0) + QStringLiteral("%");
}

} // namespace kvq
