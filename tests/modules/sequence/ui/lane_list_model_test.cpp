/*
 * Checks the row models that the lane list draws, with no widgets involved: laneRowModels turns a
 * project into one row per drawn lane. A lane yields an empty row, an action row or a lane row,
 * depending on whether it holds none, one or several actions. The tests build small projects,
 * change the view mode, selection or slots, and compare kinds, texts, colours and the permission
 * to delete. The flag passed along with the project is true for the bar view and false for the
 * circular and flow views.
 */
#include "modules/sequence/layout/layout_fixtures.h"
#include "modules/sequence/ui/lane_list_model.h"

#include <gtest/gtest.h>

namespace kvq {
namespace {

using testing::act;
using testing::bareProject;

Project onLanes(const QList<int>& lanes, bool keepEmpty, int minLanes)
{
    Project p = bareProject();
    // Ids run A1, A2 and so on in list order, and a lane number given twice puts two actions on
    // one lane. They all span 10° to 30°, so the angles play no part in the rows' order.
    for (int lane : lanes)
        p.actions.append(act(QStringLiteral("A") + QString::number(p.actions.size() + 1), 10, 20, lane));
    p.keepEmptyLanes = keepEmpty;
    p.minLaneCount = minLanes;
    return p;
}

// "a1e" for an action row at position 1 and an empty row; lanes follow the letters.
QString shape(const QList<LaneRowModel>& rows)
{
    // The letter l marks a row for several actions. Positions count drawn rows from 1 and lanes
    // count from 0, so "a2L2" is the second row, showing the third lane.
    QString s;
    for (const LaneRowModel& r : rows)
        s += (r.kind == LaneRowKind::empty           ? QStringLiteral("e")
                     : r.kind == LaneRowKind::action ? QStringLiteral("a")
                                                     : QStringLiteral("l"))
            + QString::number(r.position) + QStringLiteral("L") + QString::number(r.lane) + QLatin1Char(' ');
    return s.trimmed();
}

TEST(LaneRowModels, RowsFollowTheDrawnLanes)
{
    // With empty lanes kept, rows run up to the highest used lane or the minimum count, whichever
    // is more: lanes 0 and 1 with a minimum of 5 give five rows. With them dropped, the minimum
    // has no effect and positions close up, so lanes 0 and 2 become rows 1 and 2.
    const struct {
        QList<int> lanes;
        bool keep;
        int minLanes;
        const char* rows;
    } cases[] = {
        { { 0, 2 }, true, 0, "a1L0 e2L1 a3L2" },
        { { 0, 2 }, false, 0, "a1L0 a2L2" },
        { { 0, 1 }, true, 5, "a1L0 a2L1 e3L2 e4L3 e5L4" },
        { { 0, 1 }, false, 5, "a1L0 a2L1" },
        { { 2, 2 }, false, 0, "l1L2" },
        { {}, true, 0, "" },
        { {}, true, 2, "e1L0 e2L1" },
        { {}, false, 2, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(shape(laneRowModels(onLanes(c.lanes, c.keep, c.minLanes), true)), QString::fromUtf8(c.rows))
            << "lanes " << c.lanes.size() << " keep " << c.keep << " min " << c.minLanes;
    const LaneRowModel empty = laneRowModels(onLanes({ 0, 2 }, true, 0), true)[1];
    EXPECT_EQ(empty.title, QStringLiteral("空泳道（已保留，可拖入动作）"));
    EXPECT_FALSE(empty.canDelete);
}

TEST(LaneRowModels, CircularRightColumnNamesTheLaneForOneActionAndThePositionForSeveral)
{
    Project p = onLanes({ 0, 2 }, false, 0);
    p.viewState.mode = ViewMode::circular;
    // Lane 1 is empty and not drawn, so lane 2 is the second row. With one action the column shows
    // the lane's own number, 2 + 1 = L3; with a second action it shows the row's position, L2.
    EXPECT_EQ(laneRowModels(p, false)[1].rightTop, QStringLiteral("L3"));
    p.actions.append(act(QStringLiteral("A3"), 200, 20, 2));
    const LaneRowModel lane = laneRowModels(p, false)[1];
    EXPECT_EQ(lane.kind, LaneRowKind::lane);
    EXPECT_EQ(lane.rightTop, QStringLiteral("L2"));
    EXPECT_EQ(lane.rightBottom, QStringLiteral("2 个动作"));
}

TEST(LaneRowModels, ActionRowTexts)
{
    Project p = bareProject();
    p.stations = { { QStringLiteral("ST1"), QStringLiteral("上料"), 0, 0xff000000 } };
    p.cycle.durationMs = 2400;
    // The action ends at 390°, past the cycle, so its range reads up to 360° while its time covers
    // the full 90°: 90 / 360 * 2400 ms = 0.600 s.
    Action a = act(QStringLiteral("A1"), 300, 90, 0, 4);
    a.name = QStringLiteral("夹紧");
    a.driver = QStringLiteral("气缸 Y1");
    a.color = 0xff7bd88f;
    // The end is summed before rounding: 10.4 + 20.2 = 30.6 reads 31°, where rounding the two
    // parts first would give 30°. With no driver set, the subtitle ends in its separator.
    Action b = act(QStringLiteral("A2"), 10.4, 20.2, 1);
    b.stationId = QStringLiteral("ST9");
    p.actions = { a, b };
    // The slot part appears in the subtitle of lane 0, which has three slots, and not for lane 1,
    // left at its default.
    p.laneSlots = LaneSlots::fromEntries({ { 0, 3 } });

    const QList<LaneRowModel> bar = laneRowModels(p, true);
    EXPECT_EQ(bar[0].title, QStringLiteral("夹紧"));
    EXPECT_EQ(bar[0].badgeColor, 0xff7bd88fu);
    EXPECT_EQ(bar[0].subtitle, QStringLiteral("A1 · 上料 · 气缸 Y1 · 槽 3"))
        << "row 4 drawn in the last of 3 slots";
    EXPECT_EQ(bar[0].rightTop, QStringLiteral("300° – 360°"));
    EXPECT_EQ(bar[0].rightBottom, QStringLiteral("0.600 s"));
    EXPECT_EQ(bar[0].slots, 3);
    EXPECT_EQ(bar[1].subtitle, QStringLiteral("A2 · ST9 · ")) << "an unknown station shows its id";
    EXPECT_EQ(bar[1].rightTop, QStringLiteral("10° – 31°"));

    // Outside the bar view the right column names the lane instead of the angles, the time follows
    // the project's unit, and flow rows are read-only.
    p.units.timeUnit = TimeUnit::ms;
    p.viewState.mode = ViewMode::flow;
    const QList<LaneRowModel> flow = laneRowModels(p, false);
    EXPECT_EQ(flow[0].rightTop, QStringLiteral("L1"));
    EXPECT_EQ(flow[0].rightBottom, QStringLiteral("600 ms"));
    EXPECT_TRUE(flow[0].readOnly);
}

TEST(LaneRowModels, LaneRowListsByStartAndStandsForTheSelectedAction)
{
    Project p = bareProject();
    p.stations = { { QStringLiteral("ST1"), QStringLiteral("上料"), 0, 0xff000000 } };
    // The later action is stored first, so the title's order comes from the start angles and not
    // from the list. The range runs from the earliest start, 30°, to the latest end, 120 + 300 =
    // 420°, cut to 360°.
    Action late = act(QStringLiteral("A1"), 120, 300, 0);
    late.name = QStringLiteral("后");
    late.color = 0xff111111;
    Action early = act(QStringLiteral("A2"), 30, 60, 0);
    early.name = QStringLiteral("先");
    early.driver = QStringLiteral("电机");
    early.color = 0xff222222;
    p.actions = { late, early };

    LaneRowModel row = laneRowModels(p, true)[0];
    EXPECT_EQ(row.kind, LaneRowKind::lane);
    EXPECT_EQ(row.title, QStringLiteral("A2 先 ／ A1 后"));
    EXPECT_EQ(row.actionId, QStringLiteral("A2"));
    EXPECT_EQ(row.badgeColor, 0xff222222u);
    EXPECT_FALSE(row.selected);
    EXPECT_EQ(row.subtitle, QStringLiteral("上料 · 电机 · 共 2 个"));
    EXPECT_EQ(row.rightTop, QStringLiteral("30° – 360°"));
    EXPECT_EQ(row.titleLines, 2);

    // The selection overrides the earliest start: the row now acts for A1 and takes its colour.
    // Three slots also raise the title from two lines to three.
    p.viewState.selectedIds = { QStringLiteral("A1") };
    p.laneSlots = LaneSlots::fromEntries({ { 0, 3 } });
    row = laneRowModels(p, true)[0];
    EXPECT_EQ(row.actionId, QStringLiteral("A1"));
    EXPECT_EQ(row.badgeColor, 0xff111111u);
    EXPECT_TRUE(row.selected);
    EXPECT_FALSE(row.canDelete) << "a lane row has no delete button";
    EXPECT_EQ(row.titleLines, 3);
}

TEST(LaneRowModels, DeleteOnlyOnTheSelectedActionOfAnEditableProjectWithTwoActions)
{
    Project p = onLanes({ 0, 1 }, true, 0);
    // Both lanes hold one action, so the two rows differ only in the selection; the flow view then
    // withdraws the button from the selected row too.
    p.viewState.selectedIds = { QStringLiteral("A2") };
    QList<LaneRowModel> rows = laneRowModels(p, true);
    EXPECT_FALSE(rows[0].canDelete);
    EXPECT_TRUE(rows[1].canDelete);
    p.viewState.mode = ViewMode::flow;
    EXPECT_FALSE(laneRowModels(p, false)[1].canDelete);
    p.viewState.mode = ViewMode::bar;
    p.actions.removeFirst();
    EXPECT_FALSE(laneRowModels(p, true)[0].canDelete) << "the last action stays";
}

} // namespace
} // namespace kvq
