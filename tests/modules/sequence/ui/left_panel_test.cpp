/*
 * Builds the sequence module's left panel over a real controller, clicks its widgets and compares
 * project, panel texts and row models. LeftPanelTest::show opens a project and builds a new panel;
 * the controller's later changes must reach that panel by updating its widgets in place. Clicks go
 * through click, which settles pending events, or through tap where a dialog or menu must first be
 * awaited. The later tests compare the title label's line cutting with a plain layout of the whole
 * text and exercise the separate view mode switch.
 */
#include "modules/sequence/sequence_fixture.h"
#include "modules/sequence/ui/lane_list.h"
#include "modules/sequence/ui/left_panel_widgets.h"
#include "modules/sequence/ui/sequence_screens.h"
#include "theme/qt_theme.h"
#include "ui/dialogs/dialog_test_util.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTextLayout>
#include <QToolButton>

namespace kvq {
namespace {

using testing::act;
using testing::bareProject;

void settle()
{
    QCoreApplication::processEvents();
    // processEvents leaves deleteLater requests pending, so they are delivered separately, for all
    // objects. Without this, replaced widgets would still be found by name.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void click(QWidget* widget, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // A failed assertion leaves only this helper: the test goes on without the click, and its
    // later checks run on an unchanged panel.
    ASSERT_TRUE(widget);
    QTest::mouseClick(widget, Qt::LeftButton, modifiers, widget->rect().center());
    settle();
}

Project twoStations()
{
    Project p = bareProject();
    p.stations = { { QStringLiteral("ST1"), QStringLiteral("上料"), 0, 0xff4cc9f0 },
        { QStringLiteral("ST2"), QStringLiteral("焊接"), 1, 0xffffd166 } };
    // Neither action is given a station, and both then count for ST1. They sit on lanes 0 and 1 at
    // 0° to 90° and 100° to 190°.
    p.actions = { act(QStringLiteral("A1"), 0, 90, 0), act(QStringLiteral("A2"), 100, 90, 1) };
    return p;
}

// The left panel over a controller, opened as a saved project.
class LeftPanelTest : public testing::SequenceTest {
protected:
    // Runs before host and the base class's controller are destroyed, so the panel never outlives
    // what it was built over.
    ~LeftPanelTest() override { delete panel; }

    void show(const Project& p, bool floating = false)
    {
        // May be called several times in a test. The project is opened while the former panel
        // still stands; that panel is then deleted, so rows and other widgets fetched earlier must
        // be looked up again.
        open(p);
        ModuleUiContext ctx;
        ctx.context = &host;
        ctx.controller = c.get();
        ctx.tok = &tok();
        ctx.leftPanelWidth = 240;
        ctx.panelControls = [](bool left) {
            auto* controls = new QLabel(left ? QStringLiteral("left") : QStringLiteral("right"));
            controls->setObjectName(QStringLiteral("panelControls"));
            return controls;
        };
        delete panel;
        panel = buildSequenceLeftPanel(ctx, floating);
        // Only the height is forced; the width stays as the builder set it, which the pinned and
        // floating widths are read from.
        panel->resize(panel->width(), 1400);
        panel->show();
        settle();
    }

    template <typename W = QWidget> W* named(const char* name) const
    {
        // Null when no descendant has that name and type.
        return panel->findChild<W*>(QString::fromLatin1(name));
    }
    template <typename W> QList<W*> all(const char* name) const
    {
        return panel->findChildren<W*>(QString::fromLatin1(name));
    }
    // The rows in use, in lane order. Hidden spare rows are not among them, though a search of the
    // panel for laneRow finds those too.
    QList<LaneRow*> rows() const { return named<LaneList>("laneList")->rows(); }
    QStringList tips() const
    {
        QStringList lines;
        for (QLabel* line : all<QLabel>("tipLine"))
            lines.append(line->text());
        return lines;
    }
    QStringList options() const
    {
        // Each option reads as its label with " +" when on and " -" when off, so one comparison
        // covers wording, order and state.
        QStringList labels;
        for (OptionRow* row : all<OptionRow>("displayOption"))
            labels.append(row->label() + (row->isOn() ? QStringLiteral(" +") : QStringLiteral(" -")));
        return labels;
    }

    QWidget host;
    // Owned by the fixture: show replaces it and the destructor deletes the last one.
    QWidget* panel = nullptr;
};

// The texts of the dialog that the tap opens, which is then cancelled; empty when none opens. The
// tap must not run the event loop: the dialog opens from it.
QStringList dialogTexts(const std::function<void()>& tap)
{
    tap();
    QStringList texts;
    // Registered after the tap and run from settle below, so texts is filled before it is
    // returned. A null dialog means that none opened, which leaves the list empty.
    onNextDialog([&texts](QWidget* dialog) {
        if (!dialog)
            return;
        for (QLabel* label : dialog->findChildren<QLabel*>())
            texts.append(label->text());
        // Closes the dialog either way, so that none stays open over the next tap. Cancelling also
        // keeps the project as it was.
        if (QPushButton* cancel = buttonNamed(dialog, QStringLiteral("取消")))
            cancel->click();
        else
            dialog->close();
    });
    settle();
    return texts;
}

void tap(QWidget* widget)
{
    // Leaves the events pending, unlike click, so that a callback can still be registered for the
    // dialog or menu this opens.
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}

TEST_F(LeftPanelTest, PinnedPanelHasTheContextWidthAndTheLeftHeaderControls)
{
    show(twoStations());
    EXPECT_EQ(panel->width(), 240);
    auto* controls = named<QLabel>("panelControls");
    ASSERT_TRUE(controls);
    EXPECT_EQ(controls->text(), QStringLiteral("left"));
    // The second show builds a new panel, so controls from the first one is not used after this.
    show(twoStations(), true);
    EXPECT_GT(panel->width(), 240) << "a floating panel keeps room for its shadow";
}

TEST_F(LeftPanelTest, FlowViewMutesEditingAndKeepsViewControls)
{
    Project p = twoStations();
    p.viewState.mode = ViewMode::flow;
    // With A1 selected and two actions present, the delete button would act in an editable view;
    // here the click must change nothing and raise no notification.
    p.viewState.selectedIds = { QStringLiteral("A1") };
    show(p);

    for (const char* name : { "docSettingsEntry", "stationsEntry", "zonesEntry" }) {
        auto* entry = named<EntryRow>(name);
        ASSERT_TRUE(entry) << name;
        EXPECT_FALSE(entry->isActive()) << name;
        EXPECT_FALSE(entry->clickable()) << name;
        EXPECT_EQ(entry->toolTip(), QStringLiteral("流程图只读：修改请切回条形 / 圆周视图")) << name;
    }
    click(named("addActionButton"));
    click(named("deleteActionButton"));
    EXPECT_EQ(project().actions.size(), 2);
    EXPECT_EQ(notifications, 0);
    EXPECT_EQ(tips(),
        QStringList({ "流程图只读：点击节点可选中对应动作", "滚轮缩放 · 拖拽平移 · Ctrl+滚轮连续缩放",
            "需要修改请切回条形 / 圆周视图" }));

    // The circular options still switch.
    EXPECT_EQ(options(),
        QStringList({ "同心圆环背景 +", "顺序箭头（FS / SS） +", "层半径标注 +", "跨循环高亮 +" }));
    // Index 2 is 层半径标注. It belongs to the view state, so switching it is allowed in the read-only
    // view and does not mark the project changed.
    click(all<OptionRow>("displayOption")[2]);
    EXPECT_FALSE(project().viewState.showLayerLabels);
    EXPECT_FALSE(c->dirty());

    // Neither mode button is chosen; both lead out of the flow view.
    const QList<ChoiceButton*> modes = all<ChoiceButton>("modeButton");
    // There are buttons for the bar and circular views only, so neither can be selected in the
    // flow view. The pointers stay good after the click because the panel updates its widgets
    // instead of rebuilding them.
    ASSERT_EQ(modes.size(), 2);
    EXPECT_FALSE(modes[0]->isSelected());
    EXPECT_FALSE(modes[1]->isSelected());
    click(modes[1]);
    EXPECT_EQ(project().viewState.mode, ViewMode::circular);
    EXPECT_TRUE(modes[1]->isSelected());
    EXPECT_TRUE(named<EntryRow>("stationsEntry")->isActive());
    EXPECT_EQ(tips().first(), QStringLiteral("拖拽动作块平移相位 · 拖端点改持续角"));
}

TEST_F(LeftPanelTest, DeleteNeedsASelectionAndASecondAction)
{
    // Either condition alone is not enough: one selected action stays, and two actions without a
    // selection both stay. Only the last row deletes, which is why the status read after the loop
    // names A2.
    const struct {
        int actions;
        bool select;
        bool deletes;
    } cases[] = { { 1, true, false }, { 2, false, false }, { 2, true, true } };
    for (const auto& k : cases) {
        Project p = twoStations();
        p.actions.resize(k.actions);
        if (k.select)
            p.viewState.selectedIds = { p.actions.last().id };
        show(p);
        click(named("deleteActionButton"));
        EXPECT_EQ(project().actions.size(), k.deletes ? k.actions - 1 : k.actions) << k.actions << k.select;
        EXPECT_EQ(rows().size(), project().renderLaneCount());
    }
    EXPECT_EQ(c->status(), QStringLiteral("删除 A2"));
}

TEST_F(LeftPanelTest, NewAddsAnActionOnTheNextLaneAndListsIt)
{
    show(twoStations());
    click(named("addActionButton"));
    ASSERT_EQ(project().actions.size(), 3);
    const Action& added = project().actions.last();
    // The new action starts at 0° on lane 2, the first after the used lanes 0 and 1. It becomes
    // the whole selection, so its row is the one showing the delete button.
    EXPECT_EQ(added.startAngle, 0);
    EXPECT_EQ(added.layer, 2);
    EXPECT_EQ(project().viewState.selectedIds, QList<QString> { added.id });
    ASSERT_EQ(rows().size(), 3);
    EXPECT_TRUE(rows().last()->model().selected);
    EXPECT_TRUE(rows().last()->deleteButton()->isVisibleTo(panel));
}

TEST_F(LeftPanelTest, DisplayOptionsSwitchTheirSettingAndOnlyTheWrapMarksTheProjectChanged)
{
    // Row 2 of the bar options and row 3 of the circular ones switch the same setting,
    // autoSplitWrap. It is stored with the project's units and not in the view state, so it alone
    // makes the project dirty; even so it leaves no undo entry.
    const struct {
        ViewMode mode;
        int row;
        bool dirty;
    } cases[] = { { ViewMode::bar, 0, false }, { ViewMode::bar, 1, false }, { ViewMode::bar, 2, true },
        { ViewMode::bar, 3, false }, { ViewMode::circular, 0, false }, { ViewMode::circular, 3, true } };
    for (const auto& k : cases) {
        Project p = twoStations();
        p.viewState.mode = k.mode;
        show(p);
        const Project before = project();
        OptionRow* row = all<OptionRow>("displayOption")[k.row];
        const QString label = row->label();
        click(row);
        EXPECT_FALSE(row->isOn()) << label.toStdString();
        EXPECT_EQ(c->dirty(), k.dirty) << label.toStdString();
        EXPECT_EQ(project().units.autoSplitWrap, !k.dirty) << label.toStdString();
        EXPECT_EQ(c->undoStack().size(), 0);
        // The second click has to bring the setting back, which the comparison with the view state
        // from before the first click confirms.
        click(row);
        EXPECT_TRUE(row->isOn()) << label.toStdString();
        EXPECT_EQ(project().viewState, before.viewState) << label.toStdString();
    }
    // The last case left the circular view open. Changing the mode through the controller swaps
    // the option rows at once, with no settling in between.
    EXPECT_EQ(options(),
        QStringList({ "同心圆环背景 +", "顺序箭头（FS / SS） +", "层半径标注 +", "跨循环高亮 +" }));
    c->sequence().setViewMode(ViewMode::bar);
    EXPECT_EQ(options(),
        QStringList({ "时间轴 / 相位双刻度 +", "依赖箭头 FS / SS +", "跨循环片段标记 +", "相位分区标注 +" }));
}

TEST_F(LeftPanelTest, StationLoadsAndBadges)
{
    Project p = twoStations();
    // ST1 gets 300 + 150 = 450°, which is 450 / 360 = 125% of the cycle, while its bar stops at a
    // fill of 1. A3 belongs to ST9, which the project does not list, so its 40° appear in no row.
    p.actions = { act(QStringLiteral("A1"), 0, 300, 0), act(QStringLiteral("A2"), 0, 150, 1),
        act(QStringLiteral("A3"), 0, 40, 2) };
    p.actions[2].stationId = QStringLiteral("ST9");
    p.phaseZones.clear();
    show(p);
    QStringList loads;
    for (LoadRow* row : all<LoadRow>("stationLoad"))
        loads.append(row->label() + QStringLiteral(" | ") + row->value() + QStringLiteral(" | ")
            + QString::number(row->fill()));
    EXPECT_EQ(loads, QStringList({ "ST1  上料 | 450° · 125.0% | 1", "ST2  焊接 | 0° · 0.0% | 0" }));
    EXPECT_EQ(named<EntryRow>("stationsEntry")->badgeText(), QStringLiteral("2"));
    EXPECT_EQ(named<EntryRow>("zonesEntry")->badgeText(), QStringLiteral("0"));

    c->sequence().setStations({}, QString());
    // The default zones number four, so the badge has to follow a change made through the
    // controller on the panel already open.
    c->sequence().setPhaseZones(Project::defaultPhaseZones(), QString());
    EXPECT_EQ(named<EntryRow>("zonesEntry")->badgeText(), QStringLiteral("4"));
    p.stations.clear();
    show(p);
    EXPECT_TRUE(all<LoadRow>("stationLoad").isEmpty());
}

TEST_F(LeftPanelTest, RefreshKeepsTheWidgetsAndOnlyAddsRowsForNewLanes)
{
    show(twoStations());
    const QList<LaneRow*> before = rows();
    // A QPointer turns null when its widget is destroyed, so a rebuilt widget shows up here even
    // if its replacement looks the same. settle has to run first to carry out deferred deletions.
    QList<QPointer<QWidget>> kept;
    for (QWidget* w : panel->findChildren<QWidget*>())
        kept.append(w);
    c->setStatus(QStringLiteral("x"));
    c->sequence().select(QStringLiteral("A2"));
    settle();
    for (const QPointer<QWidget>& w : kept)
        EXPECT_TRUE(w) << "no widget is replaced by a selection";
    EXPECT_EQ(rows(), before);
    EXPECT_TRUE(rows()[1]->model().selected);
    EXPECT_EQ(rows()[1]->title()->font().weight(), QFont::DemiBold);

    // A new lane adds one row behind the two that exist. Deleting A1 removes no row: its lane 0 is
    // kept and the same position turns into an empty row.
    c->sequence().addAction(0);
    settle();
    ASSERT_EQ(rows().size(), 3);
    EXPECT_EQ(rows().mid(0, 2), before);
    c->sequence().deleteAction(QStringLiteral("A1"));
    settle();
    EXPECT_EQ(rows().size(), 3) << "empty lanes are kept";
    EXPECT_EQ(rows()[0]->model().kind, LaneRowKind::empty);
}

// A document with fewer lanes hides the rows it does not need and one with more shows them again,
// in the lanes' order, with the new document's rows.
TEST_F(LeftPanelTest, FewerLanesHideRowsThatMoreLanesShowAgain)
{
    const auto lanes = [](int count) {
        Project p = twoStations();
        p.actions.clear();
        for (int lane = 0; lane < count; ++lane)
            p.actions.append(act(QStringLiteral("L%1").arg(lane), 10.0 * lane, 30, lane));
        return p;
    };
    show(lanes(4));
    const QList<LaneRow*> first = rows();
    // The counts shrink, grow within the first four rows, shrink again and then go one beyond
    // them, so rows are hidden, shown again and finally added.
    for (const int count : { 1, 3, 2, 5 }) {
        c->loadProject(lanes(count));
        settle();
        ASSERT_EQ(rows().size(), count);
        QList<LaneRowModel> models;
        // Starts below zero so that a first row at 0 passes; after it each row must lie strictly
        // lower than the one before.
        int y = -1;
        for (LaneRow* row : rows()) {
            models.append(row->model());
            EXPECT_TRUE(row->isVisibleTo(panel)) << count;
            EXPECT_GT(row->y(), y) << count;
            y = row->y();
        }
        EXPECT_EQ(models, laneRowModels(project(), true)) << count;
        // For a count of 5 both sides come to the four original rows, since mid stops at the end
        // of a list. The fifth row is new and has nothing to be compared with.
        EXPECT_EQ(rows().mid(0, std::min<qsizetype>(count, 4)), first.mid(0, count)) << "rows are kept";
        int shown = 0;
        // Counts across the whole panel, so a leftover row still on screen fails here even if the
        // list no longer reports it.
        for (QWidget* row : panel->findChildren<QWidget*>(QStringLiteral("laneRow")))
            shown += row->isVisibleTo(panel);
        EXPECT_EQ(shown, count);
    }
}

// The rows follow every change of what they show, and only a change of the view's zoom or pan
// leaves them as they are.
TEST_F(LeftPanelTest, RowsFollowEveryChangeTheyShow)
{
    Project p = twoStations();
    p.actions.append(act(QStringLiteral("A3"), 20, 30, 1));
    show(p);
    const auto rowModels = [&] {
        QList<LaneRowModel> models;
        for (LaneRow* row : rows())
            models.append(row->model());
        return models;
    };
    // The changes build on one another in a single project, so their order matters: the load comes
    // last because it replaces everything before it.
    const struct {
        const char* change;
        std::function<void()> make;
    } changes[] = {
        { "zoom", [&] { seq().zoomAt(QPointF(100, 100), 1.5); } },
        { "select", [&] { seq().select(QStringLiteral("A3")); } },
        { "rename",
            [&] {
                seq().updateAction(QStringLiteral("A1"), [](Action a) {
                    a.name = QStringLiteral("新名称");
                    return a;
                });
            } },
        { "station",
            [&] {
                QList<Station> stations = project().stations;
                stations[0].name = QStringLiteral("改名工位");
                seq().setStations(stations, QString());
            } },
        { "units",
            [&] {
                UnitSettings units = project().units;
                // Switches away from whichever unit is in use, so the rows' time texts are certain
                // to change.
                units.timeUnit = units.timeUnit == TimeUnit::ms ? TimeUnit::s : TimeUnit::ms;
                seq().setUnits(units);
            } },
        { "cycle", [&] { seq().setCycleDuration(project().cycle.durationMs * 2); } },
        { "slots", [&] { seq().setLaneSlots(1, 2); } },
        { "mode", [&] { seq().setViewMode(ViewMode::circular); } },
        { "load",
            [&] {
                Project other = twoStations();
                other.actions[1].name = QStringLiteral("另一个文档");
                c->loadProject(other);
            } },
    };
    for (const auto& k : changes) {
        const QList<LaneRowModel> before = rowModels();
        k.make();
        settle();
        const bool bar = project().viewState.mode == ViewMode::bar;
        EXPECT_EQ(rowModels(), laneRowModels(project(), bar)) << k.change;
        // For the zoom the two sides are equal and true; for the others the rows must differ from
        // before. Together with the check above, this catches both a missed refresh and a change
        // that would prove nothing.
        EXPECT_EQ(rowModels() == before, QLatin1String(k.change) == QLatin1String("zoom")) << k.change;
    }
}

TEST_F(LeftPanelTest, RowTapsSelectAndCtrlOrShiftToggle)
{
    Project p = twoStations();
    p.actions.append(act(QStringLiteral("A3"), 20, 30, 1));
    show(p);
    LaneRow* single = rows()[0];
    LaneRow* lane = rows()[1];
    ASSERT_EQ(lane->model().kind, LaneRowKind::lane);

    // Lane 1 holds A2 at 100° and A3 at 20°, so with nothing selected the lane row stands for A3.
    // Ctrl then adds A1, and Shift on the lane takes A3 out again.
    click(lane);
    EXPECT_EQ(project().viewState.selectedIds, QList<QString> { "A3" }) << "the lane's earliest action";
    click(single, Qt::ControlModifier);
    EXPECT_EQ(project().viewState.selectedIds, QList<QString>({ "A3", "A1" }));
    click(lane, Qt::ShiftModifier);
    EXPECT_EQ(project().viewState.selectedIds, QList<QString> { "A1" });
    // Adds A2 to the selection. The lane row now stands for A2 instead of its earliest action, so
    // the Ctrl tap removes A2 and does not add A3.
    c->sequence().select(QStringLiteral("A2"), true);
    click(lane, Qt::ControlModifier);
    EXPECT_EQ(project().viewState.selectedIds, QList<QString> { "A1" })
        << "the lane's selected action leaves";
    // A plain tap replaces the selection, so of these two only the second one's action remains.
    click(lane);
    click(single);
    EXPECT_EQ(project().viewState.selectedIds, QList<QString> { "A1" });

    // The delete button of the selected single action.
    EXPECT_FALSE(lane->deleteButton()->isVisibleTo(panel));
    ASSERT_TRUE(single->deleteButton()->isVisibleTo(panel));
    single->deleteButton()->click();
    settle();
    EXPECT_EQ(project().actionById(QStringLiteral("A1")), nullptr);
}

TEST_F(LeftPanelTest, EntriesAndRowsOpenTheirDialogs)
{
    Project p = twoStations();
    p.actions.append(act(QStringLiteral("A3"), 20, 30, 1));
    p.viewState.selectedIds = { QStringLiteral("A2") };
    show(p);
    // Passed to EXPECT_PRED2, which prints its arguments on failure and so lists the texts that
    // were found.
    const auto opens = [](const QStringList& texts, const QString& text) { return texts.contains(text); };
    EXPECT_PRED2(opens, dialogTexts([&] { tap(named("docSettingsEntry")); }), QStringLiteral("文档设置"));
    EXPECT_PRED2(opens, dialogTexts([&] { tap(named("stationsEntry")); }), QStringLiteral("工位管理"));
    EXPECT_PRED2(opens, dialogTexts([&] { tap(named("zonesEntry")); }), QStringLiteral("相位分区"));
    // Lane 1 holds A2 and the earlier A3; since A2 is selected, the edit button opens A2.
    EXPECT_PRED2(opens, dialogTexts([&] { rows()[1]->editButton()->click(); }), QStringLiteral("编辑 A2"))
        << "the lane's selected action";
    EXPECT_PRED2(opens, dialogTexts([&] { QTest::mouseDClick(rows()[0], Qt::LeftButton); }),
        QStringLiteral("编辑 A1"));
    EXPECT_EQ(project().actions.size(), 3) << "cancelled";
}

TEST_F(LeftPanelTest, FlowViewRowsSelectButNeitherEditNorDelete)
{
    Project p = twoStations();
    p.viewState.mode = ViewMode::flow;
    show(p);
    click(rows()[1]);
    EXPECT_EQ(project().viewState.selectedIds, QList<QString> { "A2" });
    EXPECT_FALSE(rows()[1]->deleteButton()->isVisibleTo(panel));
    // Editing is off for both ways in, the button and the double click, and for the three entries;
    // an empty list means that no dialog came up.
    EXPECT_TRUE(dialogTexts([&] { rows()[1]->editButton()->click(); }).isEmpty());
    EXPECT_TRUE(dialogTexts([&] { QTest::mouseDClick(rows()[1], Qt::LeftButton); }).isEmpty());
    for (const char* entry : { "docSettingsEntry", "stationsEntry", "zonesEntry" })
        EXPECT_TRUE(dialogTexts([&] { tap(named(entry)); }).isEmpty()) << entry;
    // An unset lane has one slot. The tooltip counts lanes from 1, so row index 1 is L2.
    EXPECT_EQ(rows()[1]->chip()->text(), QStringLiteral("1 槽"));
    EXPECT_EQ(rows()[1]->chip()->toolTip(), QStringLiteral("泳道 L2 槽位数：1（点击调整，最多 5）"));
}

TEST_F(LeftPanelTest, SlotChipOpensTheLaneSlotMenuInTheFlowViewToo)
{
    Project p = twoStations();
    p.viewState.mode = ViewMode::flow;
    show(p);
    tap(rows()[1]->chip());
    onNextDialog([](QWidget* popup) {
        auto* menu = qobject_cast<QMenu*>(popup);
        ASSERT_TRUE(menu);
        // Making the entry active and pressing Return chooses it as the keyboard would. The text
        // is trimmed first, so padding around it does not matter.
        for (QAction* entry : menu->actions())
            if (entry->text().trimmed() == QStringLiteral("3 槽"))
                menu->setActiveAction(entry);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    settle();
    EXPECT_EQ(project().slotsOf(1), 3);
    EXPECT_EQ(rows()[1]->chip()->text(), QStringLiteral("3 槽"));
    // With more than one slot the subtitle gains the slot part; the doubled separator before it
    // comes from the missing driver.
    EXPECT_EQ(rows()[1]->model().subtitle, QStringLiteral("A2 · 上料 ·  · 槽 1"));
}

TEST_F(LeftPanelTest, LaneTitleRunsToTheLaneSlotsLines)
{
    Project p = twoStations();
    // Five actions share lane 2, so their joined names are far longer than the two lines the title
    // has with a single slot. Two lines mean one line break, and three slots then give two breaks.
    for (int i = 0; i < 5; ++i)
        p.actions.append(act(QStringLiteral("B%1").arg(i), 10.0 * i, 5, 2));
    for (Action& a : p.actions)
        a.name = QStringLiteral("很长的动作名称用于换行");
    show(p);
    LineClampLabel* title = rows()[2]->title();
    EXPECT_EQ(title->maxLines(), 2);
    EXPECT_EQ(title->text().count(QLatin1Char('\n')), 1);
    EXPECT_TRUE(title->text().endsWith(QChar(0x2026)));
    c->sequence().setLaneSlots(2, 3);
    settle();
    EXPECT_EQ(title->text().count(QLatin1Char('\n')), 2);
    EXPECT_EQ(rows()[2]->chip()->text(), QStringLiteral("3 槽"));

    // Selecting sets the title semibold; its lines are cut again in that font.
    c->sequence().updateAction(QStringLiteral("B0"), [](Action a) {
        // B0 starts at 0° and so heads the title; a new name there is certain to fall in the part
        // that is shown.
        a.name = QStringLiteral("Wide title Wide title Wide title Wide title Wide title Wide title");
        return a;
    });
    settle();
    const QString regular = title->text();
    c->sequence().select(QStringLiteral("B1"));
    settle();
    EXPECT_EQ(title->font().weight(), QFont::DemiBold);
    EXPECT_NE(title->text(), regular);
    // The text on display has to equal a fresh cut at the current width and font, so lines kept
    // from the regular weight fail here.
    EXPECT_EQ(title->text(), title->linesAt(title->width()).join(QLatin1Char('\n')));
}

// A lane's title takes the room its row leaves it, however long its text: a title of a few
// characters and one naming hundreds of actions get the same width beside the same right column.
TEST_F(LeftPanelTest, LaneTitleTakesTheRoomItsRowLeaves)
{
    Project p = twoStations();
    // Both actions span the same 90°, so the two right columns show the same texts and the titles
    // alone could make the rows differ.
    p.actions = { act(QStringLiteral("A1"), 0, 90, 0), act(QStringLiteral("A2"), 0, 90, 1) };
    QStringList names;
    for (int i = 0; i < 300; ++i)
        names.append(QStringLiteral("动作名称 %1").arg(i));
    p.actions[1].name = names.join(QLatin1Char(' '));
    show(p);
    for (const int width : { 240, 360 }) {
        panel->setFixedWidth(width);
        settle();
        ASSERT_EQ(rows().size(), 2);
        const QRect shortTitle = rows()[0]->title()->geometry();
        const QRect longTitle = rows()[1]->title()->geometry();
        EXPECT_EQ(longTitle.left(), shortTitle.left()) << width;
        EXPECT_EQ(longTitle.width(), shortTitle.width()) << width;
        // The short title is also given more room than its text needs, so equal widths cannot come
        // from both titles being squeezed.
        EXPECT_GT(
            shortTitle.width(), rows()[0]->title()->fontMetrics().horizontalAdvance(QStringLiteral("A1")))
            << width;
    }
}

// The lines of a text laid out whole, the last one allowed taking the rest cut to fit.
QStringList wholeTextLines(const QString& text, const QFont& font, int width, int maxLines)
{
    QStringList lines;
    QTextLayout layout(text, font);
    QTextOption option;
    // Breaks between words where possible and inside a word where not, so even a width of 1 pixel
    // makes progress.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // The last allowed line starts where the layout put it but takes all the remaining text,
        // cut with an ellipsis if it does not fit. With one line allowed this happens on the first
        // pass.
        if (lines.size() == maxLines - 1) {
            lines.append(QFontMetrics(font).elidedText(text.mid(line.textStart()), Qt::ElideRight, width));
            break;
        }
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    // Text that yields no line still counts as one empty line.
    return lines.isEmpty() ? QStringList { QString() } : lines;
}

// A lane's title names every action of the lane; only its beginning is laid out. The lines come
// out as the whole text's at every width and count of lines, also where characters without width
// let a line hold more characters than pixels, where narrow characters fill a line with more
// characters than a quarter of its pixels, and where the text just fits.
TEST(LineClampLabel, ALongTitleIsCutAsTheWholeText)
{
    QStringList names;
    for (int i = 0; i < 120; ++i)
        names.append(QStringLiteral("A%1 动作名称 %1").arg(i));
    // One letter followed by 900 combining accents: 901 characters in the width of a single
    // letter, so a limit on characters derived from the pixel width would cut it too early.
    const QString marks = QStringLiteral("e") + QString(900, QChar(0x0301));
    const QStringList texts { names.join(QStringLiteral(" ／ ")), marks + QLatin1Char(' ') + names.join(' '),
        marks, QStringLiteral("短标题"), QStringLiteral("il1.,:;|!").repeated(60),
        QStringLiteral("ffi fl 动作 ").repeated(40) };
    LineClampLabel label;
    for (const QString& text : texts)
        for (const int lines : { 1, 2, 3 })
            for (const int width : { 1, 40, 130, 163, 320 }) {
                // One label serves all combinations, so lines remembered from an earlier text or
                // line count would show up as a mismatch.
                label.setContent(text, lines);
                EXPECT_EQ(label.linesAt(width), wholeTextLines(text, label.font(), width, lines))
                    << text.left(12).toStdString() << " lines " << lines << " width " << width;
            }
}

TEST_F(LeftPanelTest, ViewSwitchChoosesEveryModeAndNarrowsWhenCompact)
{
    open(twoStations());
    for (const bool compact : { false, true }) {
        ModuleUiContext ctx;
        ctx.context = &host;
        ctx.controller = c.get();
        ctx.toolFont = [](double size) { return std::max(9.0, size); };
        // Destroyed at the end of each pass, while the controller and the view mode carry over:
        // the compact switch starts in the circular view that the first pass ended in.
        std::unique_ptr<QWidget> bar(buildViewModeSwitch(ctx, compact));
        bar->show();
        const QList<ChoiceButton*> segments = bar->findChildren<ChoiceButton*>(QStringLiteral("modeSegment"));
        ASSERT_EQ(segments.size(), 3);
        EXPECT_EQ(segments[0]->text(), QStringLiteral("条形节拍"));
        EXPECT_EQ(segments[2]->text(), QStringLiteral("流程图"));
        for (ChoiceButton* s : segments)
            EXPECT_EQ(s->size(), QSize(compact ? 84 : 118, 34));
        const ViewMode modes[] = { ViewMode::bar, ViewMode::circular, ViewMode::flow };
        // The order makes each click change the mode, in the second pass too. After each one,
        // exactly the clicked segment may be selected.
        for (int i : { 2, 0, 1 }) {
            click(segments[i]);
            EXPECT_EQ(project().viewState.mode, modes[i]);
            for (int j = 0; j < 3; ++j)
                EXPECT_EQ(segments[j]->isSelected(), i == j);
        }
    }
}

} // namespace
} // namespace kvq
