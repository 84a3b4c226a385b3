/*
 * Turns an action, its dependencies and the project's cycle and unit settings into display
 * strings, without touching widgets or changing the project. propertyFields builds the rows and
 * calls depSummary and phaseZone for the two that both views share. outgoingDeps gathers pairs
 * whose dependency depRowText can print, with depOffsetText supplying the tail. Angles are degrees
 * of the cycle, so 360 equals the whole cycle duration.
 */
#include "modules/sequence/ui/right_panel_text.h"

#include "model/units.h"
#include "modules/sequence/export/xml_text.h"
#include "modules/sequence/layout/bar_layout.h"
#include "text/number_format.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace kvq {

namespace {

QString degrees(double angle, int decimals)
{
    return formatFixed(angle, decimals) + QStringLiteral("°");
}

// "300°–360°": the action's span in whole degrees, the end never past the cycle.
QString spanNote(const Action& a)
{
    const double end = a.startAngle + a.durationAngle;
    // Only the end is clamped: start 300 with duration 90 gives "300°–360°", although the action
    // runs on to 390.
    return degrees(a.startAngle, 0) + QStringLiteral("–") + degrees(std::min(end, 360.0), 0);
}

} // namespace

QList<PropertyRow> propertyFields(const Project& project, const Action& a, bool barView)
{
    const UnitSettings& u = project.units;
    const double cycle = project.cycle.durationMs;
    // An angle becomes time by its share of the cycle: 90° of a 2000 ms cycle is 90 / 360 * 2000 =
    // 500 ms.
    const auto time = [&](double angle) { return tfmt(u, angle / 360.0 * cycle); };
    const double s = a.startAngle;
    const double d = a.durationAngle;
    const double e = s + d;
    const bool wrap = a.wrap();
    const PropertyRow deps { QStringLiteral("顺序约束"), depSummary(a), QStringLiteral("前序动作关系") };
    const PropertyRow zone { QStringLiteral("相位归属"), phaseZone(project, a), spanNote(a) };
    if (barView) {
        // For a wrapping action the end note gives both readings: e = 390 shows 390 and then 390 -
        // 360 = 30. The end time keeps the unreduced angle and so lies beyond the cycle duration.
        return {
            { QStringLiteral("开始时刻"), time(s), pfmt(u, s) },
            { QStringLiteral("结束时刻"), time(e),
                wrap ? formatFixed(e, 1) + QStringLiteral("° → ") + degrees(e - 360, 1) : pfmt(u, e) },
            { QStringLiteral("持续时间"), time(d), pfmt(u, d) },
            { QStringLiteral("循环归属"), wrap ? QStringLiteral("当前圈 + 下一圈") : QStringLiteral("当前圈"),
                wrap ? QStringLiteral("跨圈片段") : QStringLiteral("单圈内") },
            deps,
            zone,
        };
    }
    // Dividing by 3.6 turns degrees into a percentage of the cycle: 90 / 3.6 = 25. Layer and slot
    // count from 0 in the model and from 1 on screen.
    return {
        { QStringLiteral("起始相位"), pfmt(u, s), time(s) + QStringLiteral(" · 12 点钟起顺时针") },
        { QStringLiteral("结束相位"), pfmt(u, e), time(e) },
        { QStringLiteral("持续相位"), pfmt(u, d),
            time(d) + QStringLiteral(" · 占循环 ") + formatFixed(d / 3.6, 2) + QStringLiteral("%") },
        { QStringLiteral("所在层"), QStringLiteral("L") + QString::number(a.layer + 1),
            QStringLiteral("层内序号 ") + QString::number(effectiveSlot(project, a) + 1) },
        deps,
        zone,
    };
}

QString depSummary(const Action& a)
{
    if (a.deps.isEmpty())
        return QStringLiteral("无输入");
    int fs = 0;
    int ss = 0;
    for (const Dependency& d : a.deps) {
        if (d.type == DepType::fs)
            ++fs;
        else if (d.type == DepType::ss)
            ++ss;
    }
    // The remainder covers the types not counted above, so the parts add up to the total.
    const int other = int(a.deps.size()) - fs - ss;
    QStringList parts;
    for (const auto& [name, count] : { std::pair { QStringLiteral("FS ×"), fs },
             std::pair { QStringLiteral("SS ×"), ss }, std::pair { QStringLiteral("其它 ×"), other } }) {
        if (count > 0)
            parts.append(name + QString::number(count));
    }
    return QString::number(a.deps.size()) + QStringLiteral(" 条（") + parts.join(QStringLiteral(" · "))
        + QStringLiteral("）");
}

QString phaseZone(const Project& project, const Action& a)
{
    // The middle is (start + end) / 2 brought into one turn: 350 with duration 40 gives 370, then
    // 10. fmod keeps the sign of its input, so a negative middle needs the extra 360.
    double m = std::fmod((a.startAngle + a.startAngle + a.durationAngle) / 2, 360.0);
    if (m < 0)
        m += 360;
    for (const PhaseZone& z : project.phaseZones) {
        const double from = z.startAngle;
        const double to = z.endAngle;
        // A zone ending past 360 wraps: from 330 to 390 it holds m >= 330 or m <= 30. The 0.001
        // tolerance makes both edges inclusive despite rounding, so on a shared border the zone
        // earlier in the list wins.
        const bool holds
            = to > 360 ? m >= from - 0.001 || m <= to - 360 + 0.001 : from - 0.001 <= m && m <= to + 0.001;
        if (holds)
            return z.name;
    }
    return QStringLiteral("—");
}

QList<std::pair<Action, Dependency>> outgoingDeps(const Project& project, const QString& actionId)
{
    QList<std::pair<Action, Dependency>> out;
    for (const Action& b : project.actions) {
        for (const Dependency& d : b.deps) {
            // The pair holds copies, and an action with two dependencies on the same source
            // appears twice.
            if (d.fromId == actionId)
                out.append({ b, d });
        }
    }
    return out;
}

QString depOffsetText(const Project& project, const Dependency& dep)
{
    if (dep.type != DepType::ss || dep.offsetAngle == 0)
        return {};
    return QStringLiteral(" +") + deg2msStr(project.units, dep.offsetAngle, project.cycle.durationMs);
}

QString depRowText(const Project& project, const QString& fromId, const QString& toId, const Dependency& dep)
{
    return fromId + QStringLiteral(" → ") + toId + QStringLiteral("  ") + depTypeName(dep.type)
        + depOffsetText(project, dep);
}

} // namespace kvq
