/*
 * Derives what the left panel shows from the project: option rows, station loads and tip texts,
 * built anew on each call with nothing kept in between. Toggling goes the other way: it reads the
 * current setting from the controller's project and sends the opposite through the sequence
 * commands. The project thus stays the one source, and a new state shows once the options are
 * built again.
 */
#include "modules/sequence/ui/left_panel_model.h"

#include "modules/sequence/sequence_commands.h"
#include "state/app_controller.h"
#include "text/number_format.h"

#include <QHash>
#include <algorithm>

namespace kvq {

QList<DisplayOption> displayOptions(const Project& project, bool barView)
{
    const ViewState& v = project.viewState;
    const bool wrap = project.units.autoSplitWrap;
    if (barView)
        return {
            { DisplayOptionKey::ruler, QStringLiteral("时间轴 / 相位双刻度"), v.showRuler },
            { DisplayOptionKey::deps, QStringLiteral("依赖箭头 FS / SS"), v.showDeps },
            { DisplayOptionKey::wrap, QStringLiteral("跨循环片段标记"), wrap },
            { DisplayOptionKey::phaseBands, QStringLiteral("相位分区标注"), v.showPhaseBands },
        };
    return {
        { DisplayOptionKey::ringBg, QStringLiteral("同心圆环背景"), v.showRingBg },
        { DisplayOptionKey::deps, QStringLiteral("顺序箭头（FS / SS）"), v.showDeps },
        { DisplayOptionKey::layerLabels, QStringLiteral("层半径标注"), v.showLayerLabels },
        { DisplayOptionKey::wrap, QStringLiteral("跨循环高亮"), wrap },
    };
}

void toggleDisplayOption(AppController& controller, DisplayOptionKey key)
{
    const Project& p = controller.project();
    const ViewState& v = p.viewState;
    SequenceCommands& seq = controller.sequence();
    ViewFlags flags;
    switch (key) {
    case DisplayOptionKey::wrap: {
        // Changes a copy, so the other unit settings go back as they were. The wrap marking is
        // part of the units, not of the view flags, hence the return before setViewFlag.
        UnitSettings units = p.units;
        units.autoSplitWrap = !units.autoSplitWrap;
        seq.setUnits(units);
        return;
    }
    case DisplayOptionKey::ruler:
        flags.showRuler = !v.showRuler;
        break;
    case DisplayOptionKey::deps:
        flags.showDeps = !v.showDeps;
        break;
    case DisplayOptionKey::phaseBands:
        flags.showPhaseBands = !v.showPhaseBands;
        break;
    case DisplayOptionKey::ringBg:
        flags.showRingBg = !v.showRingBg;
        break;
    case DisplayOptionKey::layerLabels:
        flags.showLayerLabels = !v.showLayerLabels;
        break;
    }
    seq.setViewFlag(flags);
}

QList<StationLoad> stationLoads(const Project& project)
{
    // Summed by station id in one pass; an action whose id matches no station adds to an entry
    // that no row reads.
    QHash<QString, double> total;
    for (const Action& a : project.actions)
        total[a.stationId] += a.durationAngle;
    QList<StationLoad> rows;
    for (const Station& s : project.stations) {
        // A station without actions gets 0 here and still has its row.
        const double t = total.value(s.id);
        // A total that is not a number fills nothing.
        const double fill = t > 0 ? std::min(t / 360, 1.0) : 0;
        // Dividing by 3.6 turns degrees into percent of 360: 90 gives 25.0% and a fill of 0.25.
        // The text is not capped as the fill is.
        rows.append({ s.id + QStringLiteral("  ") + s.name,
            formatFixed(t, 0) + QStringLiteral("° · ") + formatFixed(t / 3.6, 1) + QStringLiteral("%"),
            fill });
    }
    return rows;
}

QStringList tipLines(bool flowView)
{
    if (flowView)
        return { QStringLiteral("流程图只读：点击节点可选中对应动作"),
            QStringLiteral("滚轮缩放 · 拖拽平移 · Ctrl+滚轮连续缩放"),
            QStringLiteral("需要修改请切回条形 / 圆周视图") };
    return { QStringLiteral("拖拽动作块平移相位 · 拖端点改持续角"),
        QStringLiteral("Shift+拖拽改层 · Ctrl+滚轮缩放"), QStringLiteral("双击空白新建动作 · F1 打开帮助") };
}

} // namespace kvq
