/*
 * Runs the action editor and the dependency editor as a user would, typing into their fields and
 * pressing their buttons, and compares the outcome with the controller's project. Both dialogs
 * convert between angles and times through the cycle length, where 360 degrees equal one cycle.
 * Changes reach the project only through the confirming button, so the tests look at the field
 * texts before it and at the stored action or dependency after it. Many cases feed in unreadable,
 * out-of-range or overflowing input and cycles without a positive length.
 */
#include "item_dialog_fixture.h"
#include "modules/sequence/ui/action_editor_dialog.h"
#include "modules/sequence/ui/sequence_dialog_parts.h"
#include "modules/sequence/ui/sequence_dialogs.h"
#include "ui/dialogs/dialog_test_util.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace kvq::testing {
namespace {

using ActionEditor = ItemDialogTest;

TEST_F(ActionEditor, AnglesAndTimesFollowEachOtherWhileTyping)
{
    // The sample's cycle lasts 2.4 s and A1 starts at 90 for 45 degrees: 90 / 360 * 2.4 = 0.6 s
    // and 45 / 360 * 2.4 = 0.3 s.
    ActionEditorDialog d(&window, *c, action(QStringLiteral("A1")));
    EXPECT_EQ(d.windowTitle(), QStringLiteral("编辑 A1"));
    QLineEdit* start = field(&d, "start");
    QLineEdit* duration = field(&d, "duration");
    QLineEdit* startTime = field(&d, "startTime");
    QLineEdit* durationTime = field(&d, "durationTime");
    EXPECT_EQ(start->text(), QStringLiteral("90.0"));
    EXPECT_EQ(duration->text(), QStringLiteral("45.0"));
    EXPECT_EQ(startTime->text(), QStringLiteral("0.600"));
    EXPECT_EQ(durationTime->text(), QStringLiteral("0.300"));
    EXPECT_EQ(field<QLabel>(&d, "cycleNote")->text(),
        QStringLiteral("角度与时间可互相换算：1 圈 = 2.400 s = 360°"));

    // 1.2 s is half the cycle, hence 180 degrees.
    type(startTime, QStringLiteral("1.2"));
    EXPECT_EQ(start->text(), QStringLiteral("180.0"));
    EXPECT_EQ(startTime->text(), QStringLiteral("1.2")); // no echo into the field being typed in
    // A unit typed with the number overrides the field's own, which is seconds here: 0.12 / 2.4 *
    // 360 = 18.
    type(durationTime, QStringLiteral("120ms"));
    EXPECT_EQ(duration->text(), QStringLiteral("18.0"));
    // Spaces around the number are ignored: 45 degrees are 0.3 s.
    type(start, QStringLiteral(" 45 "));
    EXPECT_EQ(startTime->text(), QStringLiteral("0.300"));

    // Unreadable texts (pasted whole) leave the twin field as it was.
    for (const char* bad : { "abc", "nan", "inf", "1e999", "12abc", "" }) {
        // Typing "12abc" key by key would pass through the readable "1" and "12" and move the twin
        // field, so the text has to arrive in one piece.
        paste(start, QString::fromLatin1(bad));
        EXPECT_EQ(startTime->text(), QStringLiteral("0.300")) << bad;
        paste(durationTime, QString::fromLatin1(bad));
        EXPECT_EQ(duration->text(), QStringLiteral("18.0")) << bad;
    }
}

TEST_F(ActionEditor, TimesUseTheUnitAndPrecisionOfTheOpening)
{
    // A1's start is the same moment throughout: 600 ms, 0.6 s or 0.01 min. Precision -1 takes the
    // unit's own number of decimals, 0 for ms, 3 for s and 4 for min; other values set the
    // decimals directly.
    const struct {
        TimeUnit unit;
        int precision;
        const char* startTime;
        const char* label;
    } cases[] = {
        { TimeUnit::ms, -1, "600", "起始时刻 (ms)" },
        { TimeUnit::s, -1, "0.600", "起始时刻 (s)" },
        { TimeUnit::min, -1, "0.0100", "起始时刻 (min)" },
        { TimeUnit::s, 1, "0.6", "起始时刻 (s)" },
        { TimeUnit::ms, 2, "600.00", "起始时刻 (ms)" },
    };
    // A fresh project and dialog per case, since the units are read when the dialog is built.
    for (const auto& k : cases) {
        Project p = sample();
        p.units.timeUnit = k.unit;
        p.units.precision = k.precision;
        open(p);
        ActionEditorDialog d(&window, *c, action(QStringLiteral("A1")));
        EXPECT_EQ(field(&d, "startTime")->text(), QString::fromLatin1(k.startTime)) << k.label;
        bool labelled = false;
        for (const QLabel* l : d.findChildren<QLabel*>())
            labelled = labelled || l->text() == QString::fromUtf8(k.label);
        EXPECT_TRUE(labelled) << k.label;
        // The units change after the opening; the dialog keeps those it opened with.
        UnitSettings other = p.units;
        // Milliseconds with three decimals would show "600.000", a text that no case expects, so a
        // dialog following the new units would be noticed.
        other.timeUnit = TimeUnit::ms;
        other.precision = 3;
        seq().setUnits(other);
        // Typing the angle again makes the dialog compute and format the time anew instead of
        // leaving the old text in place.
        type(field(&d, "start"), QStringLiteral("90"));
        EXPECT_EQ(field(&d, "startTime")->text(), QString::fromLatin1(k.startTime)) << k.label;
    }
}

TEST_F(ActionEditor, ConfirmStoresTheTypedAnglesWithinTheirRangesOrKeepsTheCurrentOnes)
{
    // A start is held to 0 to 360 and a duration to 5 to 360, each on its own: 400 becomes 360,
    // -10 becomes 0, and 2 or -1 becomes 5. A text that is no finite number keeps the stored 90 or
    // 45.
    const struct {
        const char* start;
        const char* duration;
        double storedStart;
        double storedDuration;
    } cases[] = {
        { "30", "60", 30, 60 },
        { " 12.5 ", "2", 12.5, 5 },
        { "400", "400", 360, 360 },
        { "-10", "-1", 0, 5 },
        { "300", "100", 300, 100 }, // past the cycle end is accepted
        { "abc", "", 90, 45 },
        { "nan", "inf", 90, 45 },
        { "1e999", "12abc", 90, 45 },
    };
    for (const auto& k : cases) {
        // Opening again clears the history, so canUndo below can only come from this confirmation.
        open(sample());
        ActionEditorDialog d(&window, *c, action(QStringLiteral("A1")));
        type(field(&d, "start"), QString::fromLatin1(k.start));
        type(field(&d, "duration"), QString::fromLatin1(k.duration));
        buttonNamed(&d, QStringLiteral("确定"))->click();
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(action(QStringLiteral("A1")).startAngle, k.storedStart) << k.start;
        EXPECT_EQ(action(QStringLiteral("A1")).durationAngle, k.storedDuration) << k.duration;
        // The edit is recorded and reported even when both texts were unreadable and the angles
        // stayed the same.
        EXPECT_EQ(c->status(), QStringLiteral("编辑 A1"));
        EXPECT_TRUE(c->canUndo());
    }
}

TEST_F(ActionEditor, NameDriverStationAndColour)
{
    // A copy taken before any edit; it is changed and written back further down.
    Action a1 = action(QStringLiteral("A1"));
    ActionEditorDialog d(&window, *c, a1);
    auto* stations = field<QComboBox>(&d, "station");
    ASSERT_EQ(stations->count(), 2);
    EXPECT_EQ(stations->itemText(1), QStringLiteral("ST2 压装"));
    EXPECT_EQ(stations->currentText(), QStringLiteral("ST1 上料"));
    choose(stations, QStringLiteral("ST2"));
    // The list shows id and name, but the dialog returns the bare id.
    EXPECT_EQ(d.station(), QStringLiteral("ST2"));

    QList<ColorSquare*> squares = d.findChildren<ColorSquare*>();
    ASSERT_EQ(squares.size(), 8);
    EXPECT_TRUE(squares[0]->chosen()); // A1 has the first colour
    QTest::mouseClick(squares[3], Qt::LeftButton);
    // Picking a colour must release the one chosen before, so exactly one square is marked.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(squares[i]->chosen(), i == 3) << i;
    EXPECT_EQ(squares[3]->accessibleName(), QStringLiteral("#FF8A5C"));

    // Blank texts are treated differently: an empty name would leave the action without a label,
    // so the old name stays, while an empty driver is accepted and stored.
    type(field(&d, "name"), QStringLiteral("   "));
    type(field(&d, "driver"), QStringLiteral("  "));
    buttonNamed(&d, QStringLiteral("确定"))->click();
    const Action& stored = action(QStringLiteral("A1"));
    EXPECT_EQ(stored.name, QStringLiteral("夹紧"));
    EXPECT_EQ(stored.driver, QString());
    EXPECT_EQ(stored.stationId, QStringLiteral("ST2"));
    // The stored value is the square's #FF8A5C with full opacity, 0xff, in front.
    EXPECT_EQ(stored.color, 0xffff8a5cu);

    // A name is stored trimmed; an unknown station and a colour outside the palette show no choice
    // and are kept.
    a1.stationId = QStringLiteral("ST9");
    a1.color = 0xff123456;
    // The function ignores the current action and returns a1 whole, which also undoes the edits
    // confirmed above.
    seq().updateAction(QStringLiteral("A1"), [&](Action) { return a1; });
    ActionEditorDialog other(&window, *c, a1);
    // Index -1 means no entry is selected. Confirming in this state must not replace ST9 with an
    // entry of the list.
    EXPECT_EQ(field<QComboBox>(&other, "station")->currentIndex(), -1);
    for (const ColorSquare* s : other.findChildren<ColorSquare*>())
        EXPECT_FALSE(s->chosen());
    type(field(&other, "name"), QStringLiteral(" 夹紧 2 "));
    buttonNamed(&other, QStringLiteral("确定"))->click();
    EXPECT_EQ(action(QStringLiteral("A1")).name, QStringLiteral("夹紧 2"));
    EXPECT_EQ(action(QStringLiteral("A1")).stationId, QStringLiteral("ST9"));
    EXPECT_EQ(action(QStringLiteral("A1")).color, 0xff123456u);
}

// Over a cycle without length there is no time for an angle: the time fields stay empty and
// typing in them changes no angle.
TEST_F(ActionEditor, ACycleWithoutLengthConvertsNothing)
{
    // Zero would divide by zero and a negative length would turn the angles round, so both switch
    // the conversion off.
    for (const double cycle : { 0.0, -2400.0 }) {
        Project p = sample();
        p.cycle.durationMs = cycle;
        open(p);
        ActionEditorDialog d(&window, *c, action(QStringLiteral("A1")));
        EXPECT_EQ(field(&d, "startTime")->text(), QString());
        EXPECT_EQ(field(&d, "durationTime")->text(), QString());
        // Readable times, which over a normal cycle would move both angles.
        type(field(&d, "startTime"), QStringLiteral("1.2"));
        type(field(&d, "durationTime"), QStringLiteral("0.5"));
        EXPECT_EQ(field(&d, "start")->text(), QStringLiteral("90.0"));
        EXPECT_EQ(field(&d, "duration")->text(), QStringLiteral("45.0"));
        // Angles can still be edited; the time beside them keeps the text typed into it, as there
        // is nothing to compute.
        type(field(&d, "start"), QStringLiteral("100"));
        EXPECT_EQ(field(&d, "startTime")->text(), QStringLiteral("1.2"));
        buttonNamed(&d, QStringLiteral("确定"))->click();
        EXPECT_EQ(action(QStringLiteral("A1")).startAngle, 100);
        EXPECT_EQ(action(QStringLiteral("A1")).durationAngle, 45);
    }
}

TEST_F(ActionEditor, UnconfirmedClosesChangeNothing)
{
    // The first function opens the editor and the second fills it in. The edits are valid ones, so
    // they would alter A1 if a close without confirming stored them.
    expectUnconfirmedClosesKeepTheProject(
        [this] { openActionEditor(&window, *c, action(QStringLiteral("A1"))); },
        [](QWidget* d) {
            type(field(d, "start"), QStringLiteral("200"));
            type(field(d, "name"), QStringLiteral("新名称"));
            QTest::mouseClick(d->findChildren<ColorSquare*>().last(), Qt::LeftButton);
        });
}

using DependencyEditor = ItemDialogTest;

TEST_F(DependencyEditor, AddsOnlyOnceAPredecessorIsChosen)
{
    // Opened without a dependency, the dialog adds a new one; given one as the last argument, as
    // in later tests, it edits that one.
    DependencyEditorDialog d(&window, *c, action(QStringLiteral("A2")));
    EXPECT_EQ(d.windowTitle(), QStringLiteral("为 A2 添加前置依赖"));
    auto* from = field<QComboBox>(&d, "from");
    ASSERT_EQ(from->count(), 2); // every action but the successor
    EXPECT_EQ(from->itemText(0), QStringLiteral("A1 夹紧"));
    EXPECT_EQ(from->itemText(1), QStringLiteral("A3 A3"));
    EXPECT_EQ(from->currentIndex(), -1);
    EXPECT_EQ(field(&d, "offset")->text(), QStringLiteral("0"));
    EXPECT_EQ(field<QComboBox>(&d, "type")->currentText(), QStringLiteral("FS 完成-启动（严格顺序）"));

    // The dialog has to be shown first, or isVisible would be false whether or not the button
    // closed it.
    d.show();
    buttonNamed(&d, QStringLiteral("添加"))->click();
    EXPECT_TRUE(d.isVisible());
    // The press without a predecessor left the project untouched, not even notifying.
    EXPECT_EQ(notifications, 0);

    choose(from, QStringLiteral("A3"));
    auto* types = field<QComboBox>(&d, "type");
    types->setCurrentIndex(1);
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the
    // signal is sent by hand to act as one.
    Q_EMIT types->activated(1);
    type(field(&d, "offset"), QStringLiteral("0.5s"));
    buttonNamed(&d, QStringLiteral("添加"))->click();
    EXPECT_FALSE(d.isVisible());
    const QList<Dependency>& deps = action(QStringLiteral("A2")).deps;
    ASSERT_EQ(deps.size(), 2);
    // The new dependency goes after the existing one. Its lag is 0.5 / 2.4 * 360 = 75 degrees.
    EXPECT_EQ(deps[1], (Dependency { QStringLiteral("A3"), QStringLiteral("A2"), DepType::ss, 75, 0 }));
    EXPECT_EQ(c->status(), QStringLiteral("添加依赖 A3→A2"));
}

TEST_F(DependencyEditor, LagIsTypedAsATimeAndStoredInDegrees)
{
    // A bare number is read in the project's unit, and a suffix in either letter case overrides
    // it: 0.01 min is 600 ms, a quarter of the 2400 ms cycle, so 90 degrees. Unreadable text and
    // cycles of zero or negative length give a lag of 0.
    const struct {
        TimeUnit unit;
        double cycle;
        const char* typed;
        double lag;
    } cases[] = {
        { TimeUnit::s, 2400, "0.5s", 75 },
        { TimeUnit::s, 2400, "0.5", 75 },
        { TimeUnit::s, 2400, "120ms", 18 },
        { TimeUnit::s, 2400, " 0.01MIN ", 90 },
        { TimeUnit::ms, 2400, "600", 90 },
        { TimeUnit::s, 2400, "abc", 0 },
        { TimeUnit::s, 2400, "nan", 0 },
        { TimeUnit::s, 2400, "inf", 0 },
        { TimeUnit::s, 2400, "1e999", 0 },
        { TimeUnit::s, 2400, "12abc", 0 },
        { TimeUnit::s, 2400, "", 0 },
        { TimeUnit::s, 1e-300, "1e300", 0 }, // overflows to no finite angle
        { TimeUnit::s, 0, "0.5s", 0 },
        { TimeUnit::s, -2400, "0.5s", 0 },
    };
    for (const auto& k : cases) {
        Project p = sample();
        p.units.timeUnit = k.unit;
        p.cycle.durationMs = k.cycle;
        open(p);
        DependencyEditorDialog d(&window, *c, action(QStringLiteral("A3")));
        choose(field<QComboBox>(&d, "from"), QStringLiteral("A1"));
        type(field(&d, "offset"), QString::fromLatin1(k.typed));
        buttonNamed(&d, QStringLiteral("添加"))->click();
        // A useless lag does not block the addition, so there must be one dependency in each case.
        // The assertion also guards the access to deps[0] below.
        ASSERT_EQ(action(QStringLiteral("A3")).deps.size(), 1) << k.typed;
        EXPECT_DOUBLE_EQ(action(QStringLiteral("A3")).deps[0].offsetAngle, k.lag) << k.typed;
    }
}

TEST_F(DependencyEditor, EditsInPlaceAndShowsTheLagWithThreeDecimals)
{
    // 75 degrees of 2.4 s are 0.5 s, or 0.00833 min, shown as "0.008". The project's precision is
    // not used here, as the minute case with precision 1 shows. A zero lag, or one without a cycle
    // to convert it, appears as a plain "0".
    const struct {
        TimeUnit unit;
        int precision;
        double cycle;
        double lag;
        const char* shown;
    } cases[] = {
        { TimeUnit::s, -1, 2400, 75, "0.500" },
        { TimeUnit::ms, -1, 2400, 75, "500.000" },
        { TimeUnit::min, 1, 2400, 75, "0.008" },
        { TimeUnit::s, -1, 2400, 0, "0" },
        { TimeUnit::s, -1, 0, 75, "0" },
    };
    for (const auto& k : cases) {
        Project p = sample();
        p.units.timeUnit = k.unit;
        p.units.precision = k.precision;
        p.cycle.durationMs = k.cycle;
        p.actions[1].deps[0].offsetAngle = k.lag;
        open(p);
        const Action& a2 = action(QStringLiteral("A2"));
        DependencyEditorDialog d(&window, *c, a2, a2.deps[0]);
        EXPECT_EQ(field(&d, "offset")->text(), QString::fromLatin1(k.shown)) << k.shown;
    }

    // A2 depends on A3 and on A1; editing the A1 dependency to come from A3 leaves one dependency
    // from A3, at the edited one's place.
    Project p = sample();
    // The 12 marks the A1 dependency, so that the result shows which of the two was kept.
    p.actions[1].deps = { depOn(QStringLiteral("A1"), QStringLiteral("A2"), DepType::fs, 12),
        depOn(QStringLiteral("A3"), QStringLiteral("A2")) };
    open(p);
    const Action a2 = action(QStringLiteral("A2"));
    DependencyEditorDialog d(&window, *c, a2, a2.deps[0]);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("编辑依赖 A1 → A2"));
    auto* from = field<QComboBox>(&d, "from");
    EXPECT_EQ(from->currentText(), QStringLiteral("A1 夹紧"));
    // A3 is already a predecessor of A2, so this choice produces a duplicate that has to be merged
    // on saving.
    choose(from, QStringLiteral("A3"));
    auto* types = field<QComboBox>(&d, "type");
    types->setCurrentIndex(2);
    Q_EMIT types->activated(2);
    type(field(&d, "offset"), QStringLiteral("240ms"));
    buttonNamed(&d, QStringLiteral("保存"))->click();
    // The edited dependency wins over the older one from A3. Its lag is 0.24 / 2.4 * 360 = 36
    // degrees, and the 12, which was not edited, is carried over.
    EXPECT_EQ(action(QStringLiteral("A2")).deps,
        QList<Dependency> {
            (Dependency { QStringLiteral("A3"), QStringLiteral("A2"), DepType::ff, 36, 12 }) });
    EXPECT_EQ(c->status(), QStringLiteral("已修改依赖 A3→A2"));
}

TEST_F(DependencyEditor, UnconfirmedClosesChangeNothing)
{
    expectUnconfirmedClosesKeepTheProject(
        [this] { openDependencyEditor(&window, *c, action(QStringLiteral("A2"))); },
        [](QWidget* d) {
            // With a predecessor chosen the dialog could be confirmed, so only the way it is
            // closed keeps the dependency out of the project.
            choose(field<QComboBox>(d, "from"), QStringLiteral("A3"));
            type(field(d, "offset"), QStringLiteral("0.5"));
        });
}

} // namespace
} // namespace kvq::testing
