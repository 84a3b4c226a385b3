/*
 * Drives the document settings dialog as a user would and then reads the project, the undo stack
 * and the status text. A step is handed to withDialog, which runs it on the open dialog and
 * cancels if the step left it open. The tests separate edits held until 应用 (units, cycle, name)
 * from those written at once (lanes, autosave, phase zones). The last test reaches the same dialog
 * through the whole application shell with F2.
 */
#include "modules/module_registry.h"
#include "modules/sequence/sequence_fixture.h"
#include "modules/sequence/ui/document_settings_dialog.h"
#include "modules/sequence/ui/sequence_dialogs.h"
#include "ui/app_shell.h"
#include "ui/dialogs/dialog_test_util.h"
#include "ui/shell_services.h"
#include "ui/widgets.h"

#include <QLineEdit>
#include <QMainWindow>
#include <QTest>
#include <cmath>
#include <limits>

namespace kvq::testing {
namespace {

TEST(DocumentSettingsText, CycleFieldAndAppliedDuration)
{
    // The field shows three decimals in seconds and minutes and none in milliseconds; 90000 ms /
    // 60000 gives 1.500 min.
    EXPECT_EQ(cycleFieldText(2400, TimeUnit::s), "2.400");
    EXPECT_EQ(cycleFieldText(2400, TimeUnit::ms), "2400");
    EXPECT_EQ(cycleFieldText(90000, TimeUnit::min), "1.500");

    // The text must be a plain positive finite number once the blanks around it are dropped: " 1.5
    // " in minutes is 1.5 * 60000 = 90000 ms. With 1e306 the text itself is a valid double, but
    // times 60000 it passes the largest double, about 1.8e308, so the present duration stays.
    const struct {
        const char* text;
        TimeUnit unit;
        double ms;
    } cases[] = {
        { "2.400", TimeUnit::s, 2400 }, { "2.400", TimeUnit::ms, 2.4 }, { " 1.5 ", TimeUnit::min, 90000 },
        // Each of these keeps the present 5000 ms.
        { "2.4s", TimeUnit::s, 5000 }, { "", TimeUnit::s, 5000 }, { "0", TimeUnit::s, 5000 },
        { "-2", TimeUnit::s, 5000 }, { "nan", TimeUnit::s, 5000 }, { "inf", TimeUnit::s, 5000 },
        { "1e306", TimeUnit::min, 5000 }, // overflows once taken in ms
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(appliedCycleMs(QString::fromUtf8(c.text), c.unit, 5000), c.ms) << c.text;
}

// Finders over the open dialog; only what is on screen counts (a redraw hides what it replaces).
template <class W> W* visible(QWidget* dialog, const std::function<bool(W*)>& match)
{
    // Searches all descendants and returns the first match, or null when none is on screen.
    // Without the isVisible test a replaced widget still waiting for deletion could be found in
    // place of its successor.
    for (W* w : dialog->findChildren<W*>())
        if (w->isVisible() && match(w))
            return w;
    return nullptr;
}

QPushButton* chipNamed(QWidget* dialog, const QString& text)
{
    // The text must match exactly, counts included, so a chip such as 编辑…（3） is no longer found by
    // that text once a zone is added.
    return visible<QPushButton>(dialog, [&](QPushButton* b) { return b->text() == text; });
}

void tapCard(QWidget* dialog, const QString& title)
{
    // Laid out first, as it would be on screen before a tap.
    QCoreApplication::processEvents();
    QWidget* card = visible<QWidget>(dialog, [&](QWidget* w) {
        return w->objectName() == QStringLiteral("choiceCard") && w->accessibleName() == title;
    });
    ASSERT_TRUE(card) << title.toStdString();
    // With no position given, the click lands at the centre of the card, which is why its geometry
    // has to be settled first.
    QTest::mouseClick(card, Qt::LeftButton);
}

QLineEdit* field(QWidget* dialog, const char* name)
{
    // Goes by object name alone and, unlike the finders above, does not ask whether the field is
    // on screen.
    return dialog->findChild<QLineEdit*>(QString::fromLatin1(name));
}

QString labelText(QWidget* dialog, const char* name)
{
    // An absent or hidden label gives an empty string, so a comparison with expected text fails
    // instead of crashing.
    auto* label = visible<QLabel>(dialog, [&](QLabel* l) { return l->objectName() == QLatin1String(name); });
    return label ? label->text() : QString();
}

class DocumentSettingsTest : public SequenceTest {
protected:
    // Each test starts from the demo project: named 装配线节拍, a cycle of 2400 ms, three phase zones.
    // Tests that need other settings open a changed copy over it.
    DocumentSettingsTest() { open(Project::demo()); }

    // Opens the dialog, runs step on it and returns once it has closed.
    void withDialog(std::function<void(QWidget*)> step)
    {
        // The callback is registered first because openDocumentSettings does not return while the
        // dialog is open. A failed ASSERT inside step leaves only step, so the cancel below still
        // runs and the test can go on.
        onNextDialog([step = std::move(step)](QWidget* dialog) {
            ASSERT_TRUE(dialog);
            step(dialog);
            if (dialog->isVisible())
                buttonNamed(dialog, QStringLiteral("取消"))->click();
        });
        openDocumentSettings(nullptr, *c);
    }
};

TEST_F(DocumentSettingsTest, ApplyWithoutAnEditStillSetsTheCycleOnce)
{
    withDialog([](QWidget* d) {
        EXPECT_EQ(field(d, "projectName")->text(), "装配线节拍");
        // The preview shows a duration, an angle and the time that angle takes: 105 / 360 * 2.400
        // s = 0.700 s.
        EXPECT_EQ(labelText(d, "preview"), "2.400 s · 105.0° · 0.700 s");
        buttonNamed(d, QStringLiteral("应用"))->click();
    });
    // Applying without an edit still counts as one change of the cycle: one undo entry, a dirty
    // project and the cycle's status text.
    EXPECT_EQ(c->undoStack().size(), 1);
    EXPECT_TRUE(c->dirty());
    EXPECT_EQ(c->status(), "循环时长 2400 ms");
}

TEST_F(DocumentSettingsTest, TheTypedCycleIsTakenInTheUnitChosenInTheDialog)
{
    withDialog([](QWidget* d) {
        EXPECT_EQ(field(d, "cycleField")->text(), "2.400");
        tapCard(d, QStringLiteral("ms"));
        EXPECT_EQ(labelText(d, "cycleLabel"), "循环时长（1 圈，ms）");
        // Changing the unit does not convert the typed number. The field goes on reading 2.400,
        // which now means 2.4 ms, and that is what the project gets on 应用.
        EXPECT_EQ(field(d, "cycleField")->text(), "2.400");
        tapCard(d, QStringLiteral("% 百分比"));
        chipNamed(d, QStringLiteral("2"))->click();

        // The chosen units and two decimals are used for the first two parts, 105 / 360 = 29.17%,
        // while the last part stays in seconds. The duration shown is still 2400 ms, not the 2.4
        // ms now in the field.
        EXPECT_EQ(labelText(d, "preview"), "2400.00 ms · 29.17% · 0.700 s");
        buttonNamed(d, QStringLiteral("应用"))->click();
    });
    EXPECT_DOUBLE_EQ(project().cycle.durationMs, 2.4);
    EXPECT_EQ(project().units.timeUnit, TimeUnit::ms);
    EXPECT_EQ(project().units.phaseUnit, PhaseUnit::percent);
    EXPECT_EQ(project().units.precision, 2);
}

TEST_F(DocumentSettingsTest, UnreadableCycleAndBlankNameChangeNeitherButNamesAreTrimmed)
{
    // The name is trimmed before it is compared: " 装配线节拍 " equals the present name, so the status
    // speaks of the cycle, whereas " 二号线 " is a new name and the status says so. All rows run on
    // one project, so the renaming row has to come last; the rows before it expect the demo name.
    const struct {
        const char* cycle;
        const char* name;
        const char* wantName;
        const char* status;
    } cases[] = {
        { "2.4s", "   ", "装配线节拍", "循环时长 2400 ms" },
        { "0", " 装配线节拍 ", "装配线节拍", "循环时长 2400 ms" },
        { "-3", "", "装配线节拍", "循环时长 2400 ms" },
        { "abc", " 二号线 ", "二号线", "项目名称已更新" },
    };
    for (const auto& x : cases) {
        withDialog([&x](QWidget* d) {
            field(d, "cycleField")->setText(QString::fromUtf8(x.cycle));
            field(d, "projectName")->setText(QString::fromUtf8(x.name));
            buttonNamed(d, QStringLiteral("应用"))->click();
        });
        EXPECT_DOUBLE_EQ(project().cycle.durationMs, 2400) << x.cycle;
        EXPECT_EQ(project().name, QString::fromUtf8(x.wantName));
        EXPECT_EQ(c->status(), QString::fromUtf8(x.status));
    }
}

TEST_F(DocumentSettingsTest, LaneAndAutosaveActAtOnceAndOutliveCancel)
{
    Project p = Project::demo();
    // 15 minutes is not among the offered intervals, so no interval chip may appear selected at
    // first.
    p.autoSaveMinutes = 15;
    open(p);
    withDialog([](QWidget* d) {
        for (const char* m : { "1 分钟", "5 分钟", "10 分钟", "30 分钟" })
            EXPECT_FALSE(chipNamed(d, QString::fromUtf8(m))->property("selected").toBool()) << m;
        // One click on each switch turns it off, since both are on when the dialog opens. The
        // later 5 分钟 is stored although autosave is already off.
        chipNamed(d, QStringLiteral("保留空泳道"))->click();
        chipNamed(d, QStringLiteral("10 分钟"))->click();
        EXPECT_TRUE(chipNamed(d, QStringLiteral("10 分钟"))->property("selected").toBool());
        chipNamed(d, QStringLiteral("启用自动保存"))->click();
        // Still offered while autosave is off.
        chipNamed(d, QStringLiteral("5 分钟"))->click();
        buttonNamed(d, QStringLiteral("取消"))->click();
    });
    EXPECT_FALSE(project().keepEmptyLanes);
    EXPECT_FALSE(project().autoSaveEnabled);
    EXPECT_EQ(project().autoSaveMinutes, 5);
    // These settings bypass undo, so neither 取消 nor an undo takes them back.
    EXPECT_TRUE(c->undoStack().isEmpty());
}

TEST_F(DocumentSettingsTest, RestoreDefaultsReachesTheProjectOnlyOnApply)
{
    Project p = Project::demo();
    p.units.timeUnit = TimeUnit::ms;
    p.units.precision = 2;
    p.units.showGrid = false;
    p.units.cycleInputPolicy = CycleInputPolicy::keepTime;
    p.units.preset = "heat";
    open(p);
    withDialog([](QWidget* d) {
        // The defaults go into the dialog's own copy of the units. This step leaves the dialog
        // open, so withDialog cancels it and the project keeps its units and stays unmodified.
        buttonNamed(d, QStringLiteral("恢复默认"))->click();
        EXPECT_TRUE(chipNamed(d, QStringLiteral("自动"))->property("selected").toBool());
        EXPECT_EQ(field(d, "cycleField")->text(), "2400") << "the cycle text stays as typed";
    });
    EXPECT_EQ(project().units, p.units);
    EXPECT_FALSE(c->dirty());

    withDialog([](QWidget* d) {
        buttonNamed(d, QStringLiteral("恢复默认"))->click();
        buttonNamed(d, QStringLiteral("应用"))->click();
    });
    // The default time unit is seconds, so the untouched text 2400 becomes 2400 * 1000 = 2400000
    // ms.
    EXPECT_EQ(project().units, UnitSettings {});
    // The field still read 2400, now taken in seconds.
    EXPECT_DOUBLE_EQ(project().cycle.durationMs, 2400000);
}

TEST_F(DocumentSettingsTest, UndoAfterApplyKeepsTheUnitsAndRestoresCycleAndName)
{
    withDialog([](QWidget* d) {
        chipNamed(d, QStringLiteral("5°"))->click();
        chipNamed(d, QStringLiteral("显示网格"))->click();
        field(d, "cycleField")->setText("3");
        field(d, "projectName")->setText("新线");
        buttonNamed(d, QStringLiteral("应用"))->click();
    });
    EXPECT_DOUBLE_EQ(project().cycle.durationMs, 3000);
    EXPECT_EQ(project().name, "新线");
    // A single undo takes back both the cycle, 3000 to 2400 ms, and the name. The units are
    // applied outside that undo entry, so the 5° snap and the hidden grid remain.
    c->undo();
    EXPECT_DOUBLE_EQ(project().cycle.durationMs, 2400);
    EXPECT_EQ(project().name, "装配线节拍");
    EXPECT_DOUBLE_EQ(project().units.snapAngle, 5);
    EXPECT_FALSE(project().units.showGrid);
}

TEST_F(DocumentSettingsTest, ZoneEditorOpensOverItAndActsAtOnce)
{
    withDialog([](QWidget* d) {
        // The inner callback must be waiting before the chip is clicked, because the zone editor
        // runs and closes within that click. Afterwards the settings dialog is still open and its
        // chip counts four zones.
        onNextDialog([](QWidget* zones) {
            ASSERT_TRUE(zones);
            buttonNamed(zones, QStringLiteral("添加分区"))->click();
            buttonNamed(zones, QStringLiteral("确定"))->click();
        });
        chipNamed(d, QStringLiteral("编辑…（3）"))->click();
        EXPECT_TRUE(d->isVisible());
        EXPECT_TRUE(chipNamed(d, QStringLiteral("编辑…（4）")));
    });
    EXPECT_EQ(project().phaseZones.size(), 4) << "cancel here does not take the zones back";
}

TEST_F(DocumentSettingsTest, F2InTheShellOpensTheDialog)
{
    // The shell gets its modules through these functions; only the sequence module is listed on
    // the home page.
    ShellServices s;
    s.modules = [] { return QList<ModulePtr> { moduleById(QStringLiteral("sequence")) }; };
    s.moduleById = [](const QString& id) { return moduleById(id); };
    s.moduleUi = [](const QString& id) -> const ModuleUi& { return moduleUi(id); };
    // Back to the home page, where the module cards are; clicking the sequence card then builds
    // the module frame that F2 is sent to.
    c->goHome();
    QMainWindow window;
    window.resize(1600, 900);
    auto* shell = new AppShell(*c, s);
    // The window takes ownership of the shell, so both go at the end of the test, before the
    // fixture's controller that the shell refers to.
    window.setCentralWidget(shell);
    window.show();
    for (auto* card : shell->findChildren<QWidget*>(QStringLiteral("moduleCard")))
        if (card->accessibleName() == QStringLiteral("sequence"))
            QTest::mouseClick(card, Qt::LeftButton);
    QCoreApplication::processEvents();
    QWidget* frame = shell->findChild<QWidget*>(QStringLiteral("moduleFrame"));
    ASSERT_TRUE(frame);

    // Remains empty when F2 opens nothing, which fails the comparison at the end.
    QString title;
    onNextDialog([&title](QWidget* d) {
        ASSERT_TRUE(d);
        title = d->windowTitle();
        buttonNamed(d, QStringLiteral("取消"))->click();
    });
    // A widget can take the keyboard focus only in the active window, so the window is activated
    // before setFocus.
    QApplication::setActiveWindow(&window);
    frame->setFocus();
    QTest::keyClick(frame, Qt::Key_F2);
    EXPECT_EQ(title, "文档设置");
}

} // namespace
} // namespace kvq::testing
