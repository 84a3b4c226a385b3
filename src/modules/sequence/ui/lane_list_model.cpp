/*
 * Turns a project into the plain values the lane list shows, one model per drawn lane. The actions
 * are grouped by lane and sorted by start angle; the size of a group then decides between the
 * empty, single-action and several-action form. Nothing here changes the project, and the grouped
 * pointers refer to its own actions, so they last only for the call.
 */
#include "modules/sequence/ui/lane_list_model.h"

#include "model/units.h"
#include "modules/sequence/layout/bar_layout.h"
#include "text/number_format.h"

#include <QHash>
#include <algorithm>

namespace kvq {

namespace {

// An action whose station is not in the project shows the raw station id instead of a name.
QString stationName(const Project& project, const Action& action)
{
    const Station* station = project.stationById(action.stationId);
    return station ? station->name : action.stationId;
}

QString degrees(double value)
{
    return formatFixed(value, 0) + QStringLiteral("°");
}

// "30° – 190°": the end is shown within the cycle.
QString span(double start, double end)
{
    // Only the end is capped: an action from 300° lasting 90° ends at 390° and reads "300° –
    // 360°".
    return degrees(start) + QStringLiteral(" – ") + degrees(std::min(end, 360.0));
}

// Not wrapped at 360, so that ends can be compared and capped by the caller.
double endOf(const Action& a)
{
    return a.startAngle + a.durationAngle;
}

LaneRowModel actionRow(const Project& p, const Action& a, int index, bool barView)
{
    const bool readOnly = p.viewState.mode == ViewMode::flow;
    LaneRowModel m;
    m.kind = LaneRowKind::action;
    m.lane = a.layer;
    m.position = index + 1;
    m.actionId = a.id;
    m.badgeColor = a.color;
    m.title = a.name;
    m.slots = p.slotsOf(a.layer);
    m.subtitle = a.id + QStringLiteral(" · ") + stationName(p, a) + QStringLiteral(" · ") + a.driver;
    // Slots count from 0 in the model and from 1 on screen; a lane with a single slot leaves the
    // part out.
    if (m.slots >= 2)
        m.subtitle += QStringLiteral(" · 槽 ") + QString::number(effectiveSlot(p, a) + 1);
    m.rightTop = barView ? span(a.startAngle, endOf(a)) : QStringLiteral("L") + QString::number(a.layer + 1);
    // The angle is a share of the full turn: 90° in a cycle of 8000 ms is 2000 ms, which tfmt
    // writes in the project's units.
    m.rightBottom = tfmt(p.units, a.durationAngle / 360 * p.cycle.durationMs);
    m.selected = p.viewState.isSelected(a.id);
    m.readOnly = readOnly;
    // A project with one action left offers no delete, so the row cannot empty it.
    m.canDelete = m.selected && !readOnly && p.actions.size() >= 2;
    return m;
}

LaneRowModel laneRow(const Project& p, int lane, int index, const QList<const Action*>& sorted, bool barView)
{
    // Finds the first selected action in start order; without one, the earliest action stands for
    // the lane. The list must not be empty, since its first entry is read below.
    const auto selected = std::find_if(
        sorted.begin(), sorted.end(), [&p](const Action* a) { return p.viewState.isSelected(a->id); });
    const Action& r = selected != sorted.end() ? **selected : *sorted.first();
    LaneRowModel m;
    m.kind = LaneRowKind::lane;
    m.lane = lane;
    m.position = index + 1;
    m.actionId = r.id;
    m.badgeColor = r.color;
    QStringList names;
    double first = sorted.first()->startAngle;
    double last = endOf(*sorted.first());
    for (const Action* a : sorted) {
        names.append(a->id + QLatin1Char(' ') + a->name);
        first = std::min(first, a->startAngle);
        // The last action to start need not be the last to end: 0°–200° and 50°–100° give an end
        // of 200°.
        last = std::max(last, endOf(*a));
    }
    m.title = names.join(QStringLiteral(" ／ "));
    m.slots = p.slotsOf(lane);
    m.titleLines = std::max(m.slots, 2);
    const QString count = QString::number(sorted.size());
    m.subtitle = stationName(p, r) + QStringLiteral(" · ") + r.driver + QStringLiteral(" · 共 ") + count
        + QStringLiteral(" 个");
    m.rightTop = barView ? span(first, last) : QStringLiteral("L") + QString::number(m.position);
    m.rightBottom = count + QStringLiteral(" 个动作");
    m.selected = selected != sorted.end();
    m.readOnly = p.viewState.mode == ViewMode::flow;
    return m;
}

} // namespace

QList<LaneRowModel> laneRowModels(const Project& project, bool barView)
{
    QList<LaneRowModel> rows;
    const QList<int> lanes = project.renderLanes();
    // The actions of each drawn lane, in project order.
    QHash<int, QList<const Action*>> byLane;
    // Entering the drawn lanes first gives empty ones a list too, and lets the next loop drop
    // actions on lanes that are not drawn.
    for (const int lane : lanes)
        byLane.insert(lane, {});
    for (const Action& a : project.actions)
        if (const auto on = byLane.find(a.layer); on != byLane.end())
            on->append(&a);
    for (int i = 0; i < lanes.size(); ++i) {
        const int lane = lanes[i];
        QList<const Action*>& onLane = byLane[lane];
        // Equal starts keep their project order.
        std::stable_sort(onLane.begin(), onLane.end(),
            [](const Action* a, const Action* b) { return a->startAngle < b->startAngle; });
        if (onLane.size() == 1) {
            rows.append(actionRow(project, *onLane.first(), i, barView));
        } else if (onLane.size() > 1) {
            rows.append(laneRow(project, lane, i, onLane, barView));
        } else {
            // The kind keeps its default, empty, and the action id stays blank, so the row has no
            // action to select or edit.
            LaneRowModel m;
            m.lane = lane;
            m.position = i + 1;
            m.title = QStringLiteral("空泳道（已保留，可拖入动作）");
            m.slots = project.slotsOf(lane);
            m.readOnly = project.viewState.mode == ViewMode::flow;
            rows.append(m);
        }
    }
    return rows;
}

} // namespace kvq
