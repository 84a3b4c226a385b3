/*
 * Tests the rules a Project applies to its own data, without files: which lanes are drawn, how
 * many slots a lane has, how lookups and selection answer, and what the two ready-made projects
 * hold. Lane settings are kept as given, and limits are applied when they are used.
 */
#include "model/project.h"

#include <gtest/gtest.h>

using namespace kvq;

namespace {

Action onLane(const char* id, int layer)
{
    Action a;
    a.id = QString::fromLatin1(id);
    a.layer = layer;
    return a;
}

} // namespace

TEST(Project, RenderLanesFollowKeepEmptyLanesAndTheMinimum)
{
    Project p;
    p.actions = { onLane("A", 4), onLane("B", 0) };
    p.keepEmptyLanes = false;
    // Without empty lanes, just the layers in use are listed, sorted and not in the order of the
    // actions.
    EXPECT_EQ(p.renderLanes(), (QList<int> { 0, 4 }));
    EXPECT_EQ(p.laneCount(), 2);
    p.keepEmptyLanes = true;
    p.minLaneCount = 2;
    // The highest layer is 4, so five lanes are needed and the minimum of 2 has no effect. A
    // minimum of 7 then wins over those five.
    EXPECT_EQ(p.renderLanes(), (QList<int> { 0, 1, 2, 3, 4 }));
    p.minLaneCount = 7;
    EXPECT_EQ(p.renderLaneCount(), 7);

    Project empty;
    empty.keepEmptyLanes = false;
    EXPECT_TRUE(empty.renderLanes().isEmpty());
    empty.keepEmptyLanes = true;
    empty.minLaneCount = 3;
    EXPECT_EQ(empty.renderLanes(), (QList<int> { 0, 1, 2 }));
    EXPECT_EQ(empty.maxLayer(), 0);
    // maxLayer gives 0 both for no actions and for actions on layer 0, so the lane count is what
    // tells the two apart.
    EXPECT_EQ(empty.laneCount(), 0);
}

TEST(Project, SlotsAreClampedWhereUsedButTestedAsStored)
{
    Project p;
    // A lane without an entry has one slot.
    EXPECT_EQ(p.slotsOf(3), 1);
    p.laneSlots = p.laneSlots.with(1, 0).with(2, 9);
    // Stored 0 is used as 1 and stored 9 as 5, while the entries themselves stay unchanged.
    EXPECT_EQ(p.slotsOf(1), 1);
    EXPECT_EQ(p.slotsOf(2), 5);
    EXPECT_TRUE(p.hasMultiSlotLanes());
    p.laneSlots = LaneSlots {}.with(0, 1).with(5, 1);
    // Entries do exist here, but with one slot each, so their mere presence must not count.
    EXPECT_FALSE(p.hasMultiSlotLanes());
    // An existing entry keeps its place in the order.
    const LaneSlots s = LaneSlots {}.with(3, 2).with(1, 2).with(3, 4);
    EXPECT_EQ(s.entries(), (QList<LaneSlots::Entry> { { 3, 4 }, { 1, 2 } }));
}

TEST(Project, LookupsWrapAndSelection)
{
    Project p;
    Action first = onLane("A1", 0);
    first.name = QStringLiteral("first");
    Action second = onLane("A1", 1);
    second.name = QStringLiteral("second");
    p.actions = { first, second };
    ASSERT_NE(p.actionById(QStringLiteral("A1")), nullptr);
    // With a repeated id the first action in the list is the one found.
    EXPECT_EQ(p.actionById(QStringLiteral("A1"))->name, QStringLiteral("first"));
    EXPECT_EQ(p.actionById(QString()), nullptr);
    EXPECT_EQ(p.stationById(QStringLiteral("none")), nullptr);

    Action a;
    a.startAngle = 300;
    a.durationAngle = 60;
    // 300 + 60 = 360 just reaches the end of the cycle, which is not yet a wrap. The smallest step
    // beyond it is.
    EXPECT_FALSE(a.wrap());
    a.durationAngle = 60.001;
    EXPECT_TRUE(a.wrap());

    ViewState v;
    EXPECT_FALSE(v.selectedId().has_value());
    v.selectedIds = { QStringLiteral("A2"), QStringLiteral("A1") };
    // The single selected id is the first in selection order, not the lowest.
    EXPECT_EQ(v.selectedId(), QStringLiteral("A2"));
    EXPECT_TRUE(v.isSelected(QStringLiteral("A1")));
}

TEST(Project, NewSequenceKeepsUnitsAndViewModeOfTheProjectItReplaces)
{
    Project old = Project::demo();
    old.viewState.mode = ViewMode::circular;
    old.units.timeUnit = TimeUnit::ms;
    const Project p = Project::newSequence(old);
    EXPECT_EQ(p.name, QStringLiteral("未命名设计"));
    EXPECT_EQ(p.viewState.mode, ViewMode::circular);
    EXPECT_EQ(p.units.timeUnit, TimeUnit::ms);
    EXPECT_EQ(p.viewState.selectedIds, QList<QString> { QStringLiteral("A1") });
    ASSERT_EQ(p.actions.size(), 2);
    EXPECT_EQ(p.actions[1].row, 1);
    ASSERT_EQ(p.actions[1].deps.size(), 1);
    // The key names the source first and then the action that holds the dependency.
    EXPECT_EQ(p.actions[1].deps[0].key(), QStringLiteral("A1->A2"));
    EXPECT_EQ(p.phaseZones, Project::defaultPhaseZones());
}

TEST(Project, DemoHoldsTheDemonstrationDiagram)
{
    const Project p = Project::demo();
    EXPECT_EQ(p.name, QStringLiteral("装配线节拍"));
    EXPECT_EQ(p.cycle.durationMs, 2400);
    ASSERT_EQ(p.actions.size(), 5);
    EXPECT_EQ(p.actions[3].deps[0].type, DepType::ss);
    EXPECT_EQ(p.actions[3].deps[0].offsetAngle, 10);
    EXPECT_EQ(p.phaseZones.size(), 3);
    EXPECT_EQ(p.renderLanes(), (QList<int> { 0, 1, 2 }));
    EXPECT_TRUE(p.autoSaveEnabled);
    EXPECT_EQ(p.autoSaveMinutes, 10);
}
