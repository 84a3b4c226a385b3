/*
 * Opens the canvas's context menus with synthetic right clicks and checks their entries and what a
 * chosen one does to the project, the selection and the status. A menu or dialog runs its own
 * event loop inside the click, so answerMenu() or onNextDialog() must be queued beforehand;
 * otherwise the click would wait for input. The queued step records the entry texts in menuTexts
 * and picks or dismisses, and the checks run once the click has returned. Most tests are tables in
 * which an empty entry text stands for dismissing the menu.
 */
#include "canvas_fixture.h"
#include "modules/sequence/layout/dep_routes.h"
#include "modules/sequence/layout/flow_layout.h"
#include "modules/sequence/ui/sequence_dialogs.h"
#include "ui/dialogs/dialog_test_util.h"

#include <QLineEdit>
#include <functional>

namespace kvq::testing {
namespace {

class CanvasMenuTest : public CanvasTest {
public:
    // The height is the same for every angle, so the clicks reach a zone only as long as the zone
    // row covers y = 110 in the bar layout.
    QPointF zonePoint(double angle) const { return { bar().xFor(angle), 110 }; }

    // Types the name into the zone rename dialog that is open and confirms it.
    static void typeZoneName(const QString& name)
    {
        // Needs the dialog to be open already, so it is called from a step queued to run inside
        // the dialog's event loop. It is static because those lambdas do not capture the fixture.
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_TRUE(dialog);
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("zoneName"));
        ASSERT_TRUE(field);
        // A field can have the focus only in an active window, so the check is waived where the
        // platform did not activate the dialog.
        EXPECT_TRUE(field->hasFocus() || !dialog->isActiveWindow());
        field->setText(name);
        buttonNamed(dialog, QStringLiteral("确定"))->click();
    }
};

// ---- Action menu

struct ActionEntryCase {
    // Becomes part of the test's name, so it must be unique in its table and hold only letters,
    // digits and underscores.
    const char* name;
    // Compared with the trimmed menu text as a whole, including the ellipsis.
    QString entry;
    std::function<void(CanvasMenuTest&)> check;
};

class CanvasActionMenuTest : public CanvasMenuTest, public ::testing::WithParamInterface<ActionEntryCase> { };

TEST_P(CanvasActionMenuTest, RightClickSelectsTheActionAndTheEntryActsOnIt)
{
    make(threeLanes());
    // Another action is selected first, so the dismissed case can show that the right click alone
    // moves the selection to A2.
    seq().select(QStringLiteral("A1"));
    answerMenu(GetParam().entry);
    rightClick(rectOf("A2").center());
    EXPECT_EQ(menuTexts, (QStringList { "添加依赖…", "上移一层", "下移一层", "复制动作", "删除动作" }));
    GetParam().check(*this);
}

// A2 starts in layer 1 of the three lanes, so moving up gives 2 and moving down gives 0.
INSTANTIATE_TEST_SUITE_P(Entries, CanvasActionMenuTest,
    ::testing::Values(ActionEntryCase { "Duplicate", "复制动作",
                          [](CanvasMenuTest& t) {
                              // Three actions and the copy make four; the check stops the case
                              // before it reads the last one.
                              ASSERT_EQ(t.project().actions.size(), 4);
                              EXPECT_EQ(t.project().actions.last().name, QStringLiteral("A2 副本"));
                          } },
        ActionEntryCase { "Delete", "删除动作",
            [](CanvasMenuTest& t) { EXPECT_FALSE(t.project().actionById(QStringLiteral("A2"))); } },
        ActionEntryCase {
            "LayerUp", "上移一层", [](CanvasMenuTest& t) { EXPECT_EQ(t.action("A2").layer, 2); } },
        ActionEntryCase {
            "LayerDown", "下移一层", [](CanvasMenuTest& t) { EXPECT_EQ(t.action("A2").layer, 0); } },
        ActionEntryCase { "AddDependency", "添加依赖…",
            [](CanvasMenuTest& t) { EXPECT_EQ(t.opened, QStringList { "dep A2" }); } },
        ActionEntryCase { "Dismissed", "",
            [](CanvasMenuTest& t) {
                // Dismissing leaves the actions as they were, but the selection made by the click
                // stays.
                EXPECT_EQ(t.project().actions, threeLanes().actions);
                EXPECT_EQ(t.project().viewState.selectedIds, QList<QString> { "A2" });
            } }),
    [](const auto& info) { return std::string(info.param.name); });

// With a single action in layer 0 there is no lower layer and nothing may be deleted. The first
// entry does nothing and leaves the status alone; the second is refused with a message.
TEST_F(CanvasMenuTest, ActionEntriesThatCannotActChangeNothing)
{
    Project p = threeLanes();
    p.actions = { p.actions[0] };
    make(p);
    c->setStatus(QStringLiteral("前"));
    answerMenu(QStringLiteral("下移一层"));
    rightClick(rectOf("A1").center());
    EXPECT_EQ(action("A1").layer, 0);
    EXPECT_EQ(c->status(), QStringLiteral("前"));

    answerMenu(QStringLiteral("删除动作"));
    rightClick(rectOf("A1").center());
    EXPECT_EQ(project().actions.size(), 1);
    EXPECT_EQ(c->status(), QStringLiteral("至少保留一个动作 / 泳道，无法删除"));
}

// ---- Phase-zone menu

struct ZoneEntryCase {
    const char* name;
    QList<PhaseZone> zones;
    // Decides which zone the menu acts on, so it has to lie inside that zone.
    double clickAngle;
    QString entry;
    // The whole expected list, compared in order.
    QList<PhaseZone> after;
    QString status;
};

QList<PhaseZone> zonesOf(std::initializer_list<std::tuple<const char*, double, double>> rows)
{
    QList<PhaseZone> zones;
    for (const auto& [name, start, end] : rows)
        zones.append({ QString::fromUtf8(name), start, end });
    return zones;
}

class CanvasZoneMenuTest : public CanvasMenuTest, public ::testing::WithParamInterface<ZoneEntryCase> { };

// Zone edits mark the project as changed but are kept out of the undo history, so both are checked
// after every entry.
TEST_P(CanvasZoneMenuTest, EntriesChangeTheZoneListWithoutAnUndoEntry)
{
    const ZoneEntryCase& k = GetParam();
    Project p = withRoute();
    p.phaseZones = k.zones;
    make(p);
    answerMenu(k.entry);
    rightClick(zonePoint(k.clickAngle));
    EXPECT_EQ(menuTexts, (QStringList { "重命名分区", "在其后插入分区", "删除此分区", "编辑全部…" }));
    EXPECT_EQ(project().phaseZones, k.after);
    EXPECT_EQ(c->status(), k.status);
    EXPECT_TRUE(c->undoStack().isEmpty());
    EXPECT_TRUE(c->dirty());
}

// An inserted zone is 30 wide and numbered by the new length of the list: after four zones it is
// 分区 5 from 315 to 345, after two it is 分区 3 from 360 to 390. The zone from 330 to 400 runs past
// the full turn. Unlike actions, the last zone may be deleted, which leaves an empty list.
INSTANTIATE_TEST_SUITE_P(Entries, CanvasZoneMenuTest,
    ::testing::Values(
        ZoneEntryCase { "InsertAfterTheLast", Project::defaultPhaseZones(), 300, "在其后插入分区",
            zonesOf({ { "分区 1", 0, 90 }, { "分区 2", 90, 180 }, { "分区 3", 180, 270 },
                { "分区 4", 270, 360 }, { "分区 5", 315, 345 } }),
            "已插入分区" },
        ZoneEntryCase { "InsertAfterAWrappingZone", zonesOf({ { "甲", 0, 90 }, { "乙", 330, 400 } }), 350,
            "在其后插入分区", zonesOf({ { "甲", 0, 90 }, { "乙", 330, 400 }, { "分区 3", 360, 390 } }),
            "已插入分区" },
        ZoneEntryCase { "DeleteOne", zonesOf({ { "甲", 0, 90 }, { "乙", 90, 200 } }), 150, "删除此分区",
            zonesOf({ { "甲", 0, 90 } }), "已删除分区" },
        ZoneEntryCase {
            "DeleteTheLast", zonesOf({ { "甲", 0, 360 } }), 180, "删除此分区", {}, "已删除分区" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CanvasMenuTest, ZoneMenuOpensTheZoneDialogAndRenames)
{
    make(threeLanes());
    answerMenu(QStringLiteral("编辑全部…"));
    rightClick(zonePoint(45));
    EXPECT_EQ(opened, QStringList { "zones" });

    // The lambda runs once the menu has closed and the rename dialog is up, while rightClick() has
    // not yet returned.
    answerMenu(QStringLiteral("重命名分区"), [] { typeZoneName(QStringLiteral("上料")); });
    rightClick(zonePoint(135));
    // The default zones are 90 wide, so 135 falls into the second one, at index 1.
    EXPECT_EQ(project().phaseZones[1].name, QStringLiteral("上料"));
    EXPECT_EQ(c->status(), QStringLiteral("分区已重命名为「上料」"));
}

struct RenameCase {
    const char* name;
    QString typed;
    QString stored;
};

class CanvasRenameTest : public CanvasMenuTest, public ::testing::WithParamInterface<RenameCase> { };

TEST_P(CanvasRenameTest, DoubleClickOnAZoneRenamesItWithTheTrimmedText)
{
    make(threeLanes());
    const QString typed = GetParam().typed;
    // Queued before the double click, which does not return until the rename dialog is closed.
    onNextDialog([typed](QWidget*) { typeZoneName(typed); });
    doubleClick(zonePoint(45));
    EXPECT_EQ(project().phaseZones[0].name, GetParam().stored);
    // Only a name that really differs marks the project as changed; a blank entry keeps 分区 1 and
    // leaves it unmodified.
    EXPECT_EQ(c->dirty(), GetParam().stored != QStringLiteral("分区 1"));
}

INSTANTIATE_TEST_SUITE_P(Names, CanvasRenameTest,
    ::testing::Values(RenameCase { "Trimmed", QStringLiteral(" \u3000装配 "), QStringLiteral("装配") },
        RenameCase { "BlankKeepsTheName", QStringLiteral("  \u3000 "), QStringLiteral("分区 1") }),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Dependency menu

struct DepEntryCase {
    const char* name;
    QString entry;
    // The route offset and, below, whether the route is still selected, both as expected after the
    // menu has closed.
    double offset;
    bool selected;
};

class CanvasDepMenuTest : public CanvasMenuTest, public ::testing::WithParamInterface<DepEntryCase> { };

TEST_P(CanvasDepMenuTest, RightClickOnARouteSelectsItBeforeTheMenu)
{
    // Starting from an offset of 30 makes the reset to 0 visible, while the other two entries must
    // leave the 30 in place.
    make(withRoute(30));
    // The project has one dependency, so the first route is the one from A1 into A2. It is
    // computed from the same layout inputs as the canvas, and the click goes to the middle of its
    // longest segment.
    const RouteGrip g = gripOf(buildBarDepRoutes(project(), bar()).first().points);
    answerMenu(GetParam().entry);
    rightClick(g.point);
    EXPECT_EQ(menuTexts, (QStringList { "复位走线偏移", "取消选中连线" }));
    EXPECT_EQ(action("A2").deps[0].routeOffset, GetParam().offset);
    EXPECT_EQ(canvas->selectedDep().has_value(), GetParam().selected);
}

INSTANTIATE_TEST_SUITE_P(Entries, CanvasDepMenuTest,
    ::testing::Values(DepEntryCase { "Reset", "复位走线偏移", 0, true },
        DepEntryCase { "Deselect", "取消选中连线", 30, false }, DepEntryCase { "Dismissed", "", 30, true }),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Empty places

TEST_F(CanvasMenuTest, RightClickOnNothingOpensTheLaneSlotsInTheBarViewOnly)
{
    make(threeLanes());
    // Angle 100 is free in A2's lane, so the click hits the lane and not the action. Lanes count
    // from 0, hence "lane 1".
    rightClick({ bar().xFor(100), rectOf("A2").center().y() });
    rightClick({ bar().xFor(100), 5000 }); // below every lane: the last one
    EXPECT_EQ(opened, (QStringList { "lane 1", "lane 2" }));

    opened.clear();
    seq().setViewMode(ViewMode::circular);
    // A guard: if a menu did open, this would close it and leave its entries in menuTexts, so the
    // test would fail instead of hanging.
    answerMenu(QString());
    rightClick({ 5, 5 });
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(menuTexts.isEmpty());

    // The flow view selects the node under the pointer and opens nothing.
    seq().setViewMode(ViewMode::flow);
    // With no pan and a zoom of 1, logical points and canvas pixels coincide, so (5, 5) is a fixed
    // place near the corner.
    seq().setViewTransform(0, 0, 1);
    const FlowNode node = FlowLayout(project()).nodes[2];
    answerMenu(QString());
    rightClick(node.rect.center());
    EXPECT_EQ(project().viewState.selectedIds, QList<QString> { node.action->id });
    EXPECT_TRUE(menuTexts.isEmpty());
    // A right click on an empty place in the flow view clears the selection made just before.
    rightClick({ 5, 5 });
    EXPECT_TRUE(project().viewState.selectedIds.isEmpty());
}

// ---- Lane slot menu

struct SlotCase {
    const char* name;
    QString entry;
    int slots;
    QString status;
};

class LaneSlotMenuTest : public CanvasMenuTest, public ::testing::WithParamInterface<SlotCase> { };

TEST_P(LaneSlotMenuTest, MarksThePresentCountAndSetsTheChosenOne)
{
    Project p = threeLanes();
    // Lane 1 starts with two slots, so the present count differs from both the default title row
    // and the counts the other cases choose.
    p.laneSlots = LaneSlots::fromEntries({ { 1, 2 } });
    make(p);
    c->setStatus(QStringLiteral("前"));
    answerMenu(GetParam().entry);
    // Called directly, because the fixture replaces the canvas's lane slot menu with one that only
    // records the lane.
    showLaneSlotMenu(canvas.get(), *c, QPoint(200, 200), 1);
    ASSERT_EQ(menuTexts.size(), 6);
    EXPECT_EQ(menuTexts[0], QStringLiteral("泳道槽位数（并列动作数）"));
    // The title takes index 0, so n is both the row's index and its slot count. Only row 2, the
    // present count, may carry the tick.
    for (int n = 1; n <= 5; ++n) {
        const QString row = menuTexts[n].trimmed();
        EXPECT_EQ(row.startsWith(QStringLiteral("✓")), n == 2) << n;
        EXPECT_TRUE(row.endsWith(
            QString::number(n) + (n == 2 ? QStringLiteral(" 槽（当前）") : QStringLiteral(" 槽"))))
            << row.toStdString();
    }
    EXPECT_EQ(project().slotsOf(1), GetParam().slots);
    EXPECT_EQ(c->status(), GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(Counts, LaneSlotMenuTest,
    ::testing::Values(SlotCase { "Widen", "3 槽", 3, "泳道 L2 已加宽为 3 槽（可并列 3 个动作）" },
        SlotCase { "BackToOne", "1 槽", 1, "泳道 L2 恢复 1 槽" },
        SlotCase { "PresentChangesNothing", "✓\u20022 槽（当前）", 2, "前" }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kvq::testing
