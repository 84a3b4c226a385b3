/*
 * Computes the texts of the cycle statistics from a project's actions and stations. cycleStatsRows
 * is the entry point and calls one helper per derived value; the helpers share no state and change
 * nothing. The angle-based figures cut actions at 360 degrees through cutEnd, while the station
 * sums use full durations.
 */
#include "modules/sequence/cycle_stats.h"

#include "model/units.h"
#include "text/number_format.h"

#include <QStringList>
#include <algorithm>
#include <array>
#include <cmath>

namespace kvq {

namespace {

const QString kNone = QStringLiteral("—");

// The end of an action cut at the end of the cycle.
double cutEnd(const Action& a)
{
    return std::min(a.startAngle + a.durationAngle, 360.0);
}

} // namespace

// The arrow shows list order only; dependencies are not followed.
QString criticalChain(const Project& project, const QSet<QString>& criticalIds)
{
    QStringList ids;
    for (const Action& a : project.actions)
        if (criticalIds.contains(a.id))
            ids.append(a.id);
    return ids.isEmpty() ? kNone : ids.join(QStringLiteral(" → "));
}

QString maxParallel(const QList<Action>& actions)
{
    int bestCount = 0;
    int bestAngle = 0;
    // Both ends count, so actions 0 to 60 and 60 to 90 overlap at 60. An action from 1 to 4 lies
    // between two samples and is missed. An empty list reports 0 at 0°.
    for (int angle = 0; angle <= 360; angle += 5) {
        const auto count = std::count_if(actions.begin(), actions.end(),
            [angle](const Action& a) { return a.startAngle <= angle && angle <= cutEnd(a); });
        if (count > bestCount) {
            bestCount = int(count);
            bestAngle = angle;
        }
    }
    return QString::number(bestCount) + QStringLiteral(" 个动作同时执行（") + QString::number(bestAngle)
        + QStringLiteral("° 附近）");
}

QString coverage(const QList<Action>& actions)
{
    std::array<bool, 360> covered {};
    for (const Action& a : actions) {
        // Saturated so that far-off or NaN angles cover nothing rather than overflow.
        const int from = clampedIntPart(std::floor(a.startAngle), 0, 360);
        const int to = clampedIntPart(std::ceil(cutEnd(a)), 0, 360);
        for (int j = from; j < to; ++j)
            covered[j] = true;
    }
    const auto count = std::count(covered.begin(), covered.end(), true);
    return formatFixed(double(count) / 360 * 100, 0) + QStringLiteral("%（0°–360°）");
}

QString bottleneck(const Project& project)
{
    // A list keeps stations in the order of their first action, which decides ties below; a sorted
    // or hashed map would lose it.
    QList<std::pair<QString, double>> sums;
    for (const Action& a : project.actions) {
        auto it
            = std::find_if(sums.begin(), sums.end(), [&](const auto& s) { return s.first == a.stationId; });
        if (it == sums.end())
            sums.append({ a.stationId, a.durationAngle });
        else
            it->second += a.durationAngle;
    }
    // Starting below zero lets a station whose sum is 0 still be named.
    double best = -1;
    QString text = kNone;
    for (const auto& [station, sum] : sums) {
        if (sum > best) {
            best = sum;
            text = station + QStringLiteral(" ") + formatFixed(sum, 0) + QStringLiteral("°");
        }
    }
    return text;
}

QList<std::pair<QString, QString>> cycleStatsRows(const Project& project, const QSet<QString>& criticalIds)
{
    return {
        { QStringLiteral("循环周期"),
            tfmt(project.units, project.cycle.durationMs) + QStringLiteral(" / 360° / 100%") },
        { QStringLiteral("动作数量"),
            QString::number(project.actions.size()) + QStringLiteral("（")
                + QString::number(project.stations.size()) + QStringLiteral(" 工位）") },
        { QStringLiteral("关键路径"), criticalChain(project, criticalIds) },
        { QStringLiteral("最大并行度"), maxParallel(project.actions) },
        { QStringLiteral("相位覆盖率"), coverage(project.actions) },
        { QStringLiteral("瓶颈工位"), bottleneck(project) },
    };
}

} // namespace kvq
