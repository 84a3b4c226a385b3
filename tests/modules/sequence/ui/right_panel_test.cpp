/*
 * Checks the right panel of the sequence editor at two levels: first the functions that turn a
 * project and an action into row texts, then the built widget tree. Both work on the same
 * three-action project, so strings expected in the first half return in the second. The widget
 * tests change state through seq() or by clicking, then find widgets again by object name, because
 * the rows change with the selection and its dependencies. Where a click has altered dependencies,
 * settle() runs before the rows are read.
 */
#include "modules/sequence/sequence_fixture.h"
#include "modules/sequence/ui/right_panel_text.h"
#include "modules/sequence/ui/sequence_screens.h"
#include "theme/qt_theme.h"
#include "ui/dialogs/dialog_test_util.h"
#include "ui/widgets.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QToolButton>
#include <memory>

// Lets a failed comparison print the rows as text. It sits in the global namespace because that is
// where Qt declares its list and string types, and googletest finds PrintTo by argument-dependent
// lookup.
inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << '[' << list.join(QStringLiteral(" | ")).toStdString() << ']';
}

namespace kvq {
// Declared in kvq, the namespace of PropertyRow, so that the same lookup finds it.
inline void PrintTo(const PropertyRow& row, std::ostream* os)
{
    *os << QString(row.label + " / " + row.value + " / " + row.note).toStdString();
}
} // namespace kvq

namespace kvq::testing {
namespace {

// A1 0..90 lane 0; A2 300..390 lane 1 after A1 (SS, 30 degrees) and A3; A3 80..120 lane 2 after A1
// twice (FS and SF). Cycle 2400 ms shown in ms.
Project panelProject()
{
    Project p = bareProject();
    p.units.timeUnit = TimeUnit::ms;
    p.actions = {
        act("A1", 0, 90, 0),
        act("A2", 300, 90, 1, -1, { { "A1", "A2", DepType::ss, 30 }, { "A3", "A2", DepType::fs, 0 } }),
        act("A3", 80, 40, 2, -1, { depOn("A1", "A3"), depOn("A1", "A3", DepType::sf) }),
    };
    p.actions[1].stationId = "ST2";
    p.actions[1].driver = "气缸 Y2";
    p.phaseZones = { { "Z1", 0, 90 }, { "Z2", 90, 180 }, { "Z3", 180, 270 }, { "Z4", 270, 360 } };
    return p;
}

TEST(RightPanelText, PropertyRowsInBothFormsForAWrappingAction)
{
    const Project p = panelProject();
    const Action& a2 = p.actions[1];
    // 300 degrees are 300 / 360 * 2400 = 2000 ms, and the end at 390 is 2600 ms. The time runs on
    // past the cycle, while the angle note also gives 390 - 360 = 30.
    const QList<PropertyRow> bar = propertyFields(p, a2, true);
    const QList<PropertyRow> wantBar = {
        { "开始时刻", "2000 ms", "300.0°" }, { "结束时刻", "2600 ms", "390.0° → 30.0°" },
        { "持续时间", "600 ms", "90.0°" }, { "循环归属", "当前圈 + 下一圈", "跨圈片段" },
        { "顺序约束", "2 条（FS ×1 · SS ×1）", "前序动作关系" },
        { "相位归属", "Z4", "300°–360°" }, // middle 345
    };
    EXPECT_EQ(bar, wantBar);

    Project percent = p;
    percent.units.phaseUnit = PhaseUnit::percent;
    // A3 runs from 80 to 120: 80 / 360 is 22.22% or 533 ms, and its length of 40 is 11.11% or 267
    // ms. Lane 2 reads L3 because lanes count from 0. The SF dependency falls under 其它, and the
    // middle at 100 lies in Z2 although the action starts in Z1.
    const QList<PropertyRow> ring = propertyFields(percent, percent.actions[2], false);
    const QList<PropertyRow> wantRing = {
        { "起始相位", "22.22%", "533 ms · 12 点钟起顺时针" },
        { "结束相位", "33.33%", "800 ms" },
        { "持续相位", "11.11%", "267 ms · 占循环 11.11%" },
        { "所在层", "L3", "层内序号 1" },
        { "顺序约束", "2 条（FS ×1 · 其它 ×1）", "前序动作关系" },
        { "相位归属", "Z2", "80°–120°" },
    };
    EXPECT_EQ(ring, wantRing);

    // Ending exactly at 360 is not a wrap.
    const QList<PropertyRow> edge = propertyFields(p, act("E", 270, 90), true);
    // 270 + 90 = 360 keeps its own value and is not reduced to 0, so the note carries no arrow.
    EXPECT_EQ(edge[1].note, "360.0°");
    EXPECT_EQ(edge[3].value, "当前圈");
}

TEST(RightPanelText, PhaseZoneHoldsTheMiddleOfTheAction)
{
    const QList<PhaseZone> quarters = panelProject().phaseZones;
    struct Case {
        // The zone is the one holding start + duration / 2, whole turns aside. For 10 and 10 the
        // middle is 15, which lies in W as 375, inside 300..420; for 100 and 20 it is 110 or 470,
        // and both miss W. A middle in no zone gives a dash.
        QList<PhaseZone> zones;
        double start, duration;
        QString zone;
    } cases[] = {
        { quarters, 80, 40, "Z2" },
        { quarters, 350, 30, "Z1" }, // middle 365 is 5
        { { { "W", 300, 420 } }, 350, 30, "W" }, // a zone past the end of the cycle
        { { { "W", 300, 420 } }, 10, 10, "W" },
        { { { "W", 300, 420 } }, 100, 20, "—" },
        { {}, 0, 10, "—" },
    };
    for (const Case& c : cases) {
        Project p = bareProject();
        p.phaseZones = c.zones;
        EXPECT_EQ(phaseZone(p, act("X", c.start, c.duration)), c.zone) << c.start;
    }
}

TEST(RightPanelText, SummaryAndLagTexts)
{
    const Project p = panelProject();
    EXPECT_EQ(depSummary(p.actions[0]), "无输入");
    Action three = act("X", 0, 10, 0, -1, { depOn("A", "X"), depOn("B", "X"), depOn("C", "X", DepType::sf) });
    EXPECT_EQ(depSummary(three), "3 条（FS ×2 · 其它 ×1）");

    EXPECT_EQ(depRowText(p, "A1", "A2", p.actions[1].deps[0]), "A1 → A2  SS +200.00 ms");
    // An offset is shown for SS alone: the same 30 degrees give an empty text for the other types,
    // as does an SS offset of zero.
    for (const DepType type : { DepType::fs, DepType::ff, DepType::sf })
        EXPECT_EQ(depOffsetText(p, { "A1", "A2", type, 30 }), "");
    EXPECT_EQ(depOffsetText(p, { "A1", "A2", DepType::ss, 0 }), "");

    // Each entry pairs the dependent action with one of its dependencies. A2 gives one and A3
    // gives two, in project order, so index 2 is A3's SF.
    const auto out = outgoingDeps(p, "A1");
    ASSERT_EQ(out.size(), 3);
    EXPECT_EQ(out[0].first.id, "A2");
    EXPECT_EQ(out[2].second.type, DepType::sf);
}

class RightPanelTest : public SequenceTest {
protected:
    // The project is opened before the panel is built, and ctx points at the fixture's controller
    // and tokens. panelControls hands over a fresh empty widget, as these tests do not use the
    // controls.
    void SetUp() override
    {
        open(panelProject());
        ModuleUiContext ctx;
        ctx.controller = c.get();
        ctx.tok = &tok();
        ctx.rightPanelWidth = 320;
        ctx.panelControls = [](bool) { return new QWidget; };
        panel.reset(buildSequenceRightPanel(ctx, false));
        panel->resize(320, 900);
        panel->show();
    }

    // Visibility is judged relative to the panel, so it does not depend on the panel's own window
    // being on screen. A widget that is not found counts as not shown.
    bool shown(const char* name) const
    {
        QWidget* w = panel->findChild<QWidget*>(QString::fromLatin1(name));
        return w && w->isVisibleTo(panel.get());
    }
    QString text(const char* name) const
    {
        QWidget* w = panel->findChild<QWidget*>(QString::fromLatin1(name));
        // An elided label may display a shortened text, so its full text is compared. A missing
        // widget passes both casts as null and yields an empty string.
        if (auto* elided = dynamic_cast<ElidedLabel*>(w))
            return elided->fullText();
        auto* label = qobject_cast<QLabel*>(w);
        return label ? label->text() : QString();
    }
    QStringList rowTexts(const char* name) const
    {
        QStringList out;
        for (QWidget* row : panel->findChildren<QWidget*>(QString::fromLatin1(name)))
            if (row->isVisibleTo(panel.get()))
                out.append(row->accessibleName());
        return out;
    }
    // The index counts visible rows in the order rowTexts() lists them and must be within that
    // list. The tooltip tells the row's buttons apart; no match gives null.
    QToolButton* rowButton(const char* name, int index, const QString& tip) const
    {
        QList<QWidget*> rows;
        for (QWidget* row : panel->findChildren<QWidget*>(QString::fromLatin1(name)))
            if (row->isVisibleTo(panel.get()))
                rows.append(row);
        for (QToolButton* b : rows.value(index)->findChildren<QToolButton*>())
            if (b->toolTip() == tip)
                return b;
        return nullptr;
    }
    QSlider* slider(const char* box) const
    {
        return panel->findChild<QWidget*>(QString::fromLatin1(box))->findChild<QSlider*>();
    }
    void settle()
    {
        // Plain event processing leaves deletions requested with deleteLater() pending here, so
        // they are sent explicitly; otherwise removed rows could still be found.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::unique_ptr<QWidget> panel;
};

TEST_F(RightPanelTest, WithoutASelectedActionOnlyTheHintShows)
{
    EXPECT_TRUE(shown("noSelection"));
    EXPECT_FALSE(shown("selectionContent"));
    Project p = project();
    p.viewState.selectedIds = { "gone" };
    c->loadProject(p);
    EXPECT_TRUE(shown("noSelection"));
    seq().select(QStringLiteral("A1"));
    EXPECT_FALSE(shown("noSelection"));
    EXPECT_TRUE(shown("selectionContent"));
}

TEST_F(RightPanelTest, BarViewOfAWrappingActionWithItsDependencies)
{
    seq().select(QStringLiteral("A2"));
    EXPECT_EQ(text("tag"), "跨圈");
    EXPECT_EQ(text("station"), "ST2 · 气缸 Y2 · 层 L2");
    EXPECT_FALSE(shown("flowNotice"));
    EXPECT_FALSE(shown("startSlider"));
    EXPECT_EQ(text("incomingLabel"), "前置依赖 · 输入（2）");
    EXPECT_EQ(rowTexts("incomingRow"), (QStringList { "A1 → A2  SS +200.00 ms", "A3 → A2  FS" }));
    EXPECT_EQ(text("outgoingLabel"), "输出依赖 · 结果（0）");
    EXPECT_EQ(text("noDeps"), "暂无后续动作引用本动作");

    seq().select(QStringLiteral("A1"));
    EXPECT_EQ(text("tag"), "选中");
    EXPECT_EQ(text("incomingLabel"), "前置依赖 · 输入（0）");
    EXPECT_EQ(
        rowTexts("outgoingRow"), (QStringList { "A1 → A2  SS +200.00 ms", "A1 → A3  FS", "A1 → A3  SF" }));
}

TEST_F(RightPanelTest, RowsFollowASelectionMadeAfterAnEmptyOne)
{
    // A click on empty canvas clears the selection; a double click there then adds an action
    // without dependencies, which becomes the selection.
    seq().select(QStringLiteral("A2"));
    seq().select(std::nullopt);
    seq().addAction(0);
    EXPECT_TRUE(rowTexts("incomingRow").isEmpty());
    EXPECT_TRUE(rowTexts("outgoingRow").isEmpty());
    QStringList notes;
    // Both sections call their note noDeps, so text(), which reads a single match, would miss one
    // of them.
    for (auto* note : panel->findChildren<QLabel*>(QStringLiteral("noDeps")))
        if (note->isVisibleTo(panel.get()))
            notes.append(note->text());
    EXPECT_EQ(notes, (QStringList { "暂无前置依赖", "暂无后续动作引用本动作" }));
}

TEST_F(RightPanelTest, DeleteButtonsRemoveEveryDependencyBetweenThePair)
{
    seq().select(QStringLiteral("A1"));
    // The outgoing row to A3 takes both of A3's dependencies on A1.
    rowButton("outgoingRow", 1, "删除依赖")->click();
    settle();
    EXPECT_TRUE(project().actionById("A3")->deps.isEmpty());
    EXPECT_EQ(rowTexts("outgoingRow"), QStringList { "A1 → A2  SS +200.00 ms" });

    seq().select(QStringLiteral("A2"));
    // A2's visible inputs are A1 and then A3, so index 1 removes the A3 pair and leaves the SS
    // dependency on A1.
    rowButton("incomingRow", 1, "删除依赖")->click();
    settle();
    ASSERT_EQ(project().actionById("A2")->deps.size(), 1);
    EXPECT_EQ(project().actionById("A2")->deps[0].fromId, "A1");
    // One command for each click: the first removed two dependencies and still takes one undo
    // step, and selecting adds none.
    EXPECT_EQ(c->undoStack().size(), 2);
}

TEST_F(RightPanelTest, EditorsOpenForTheRowsDependencyAndThePanelFollowsWhatTheyChanged)
{
    seq().select(QStringLiteral("A2"));
    // The handler is registered before open() because the click runs the dialog to its end; title
    // is therefore filled when open() returns.
    const auto titleOf = [](std::function<void()> open) {
        QString title;
        onNextDialog([&title](QWidget* d) {
            ASSERT_TRUE(d);
            title = d->windowTitle();
            d->close();
        });
        open();
        return title;
    };
    EXPECT_EQ(titleOf([this] { rowButton("incomingRow", 1, "编辑依赖")->click(); }), "编辑依赖 A3 → A2");
    EXPECT_EQ(
        titleOf([this] { panel->findChild<QPushButton*>("addPredecessor")->click(); }), "为 A2 添加前置依赖");
    seq().select(QStringLiteral("A1"));
    EXPECT_EQ(titleOf([this] { rowButton("outgoingRow", 2, "编辑依赖")->click(); }), "编辑依赖 A1 → A3");

    // A change made while the editor is open shows once it has closed.
    onNextDialog([this](QWidget* d) {
        seq().removeDependency(QStringLiteral("A1"), QStringLiteral("A2"));
        d->close();
    });
    rowButton("outgoingRow", 0, "编辑依赖")->click();
    settle();
    EXPECT_EQ(rowTexts("outgoingRow"), (QStringList { "A1 → A3  FS", "A1 → A3  SF" }));
}

TEST_F(RightPanelTest, CircularSlidersIssueOneCommandPerChangeAndStayTheSameWidgets)
{
    seq().select(QStringLiteral("A3"));
    seq().setViewMode(ViewMode::circular);
    ASSERT_TRUE(shown("startSlider"));
    QSlider* start = slider("startSlider");
    QSlider* duration = slider("durationSlider");
    EXPECT_EQ(start->value(), qRound(80.0 / 360 * start->maximum()));

    const qsizetype before = c->undoStack().size();
    // Two value changes give two undo steps, since they are not merged. A quarter of the range is
    // 90 degrees.
    start->setValue(start->maximum() / 2);
    start->setValue(start->maximum() / 4);
    EXPECT_EQ(c->undoStack().size(), before + 2);
    EXPECT_DOUBLE_EQ(project().actionById("A3")->startAngle, 90);
    EXPECT_EQ(slider("startSlider"), start) << "refreshes keep the slider the user holds";
    EXPECT_EQ(text("sliderValue"), "90.0°");

    // A drag: each move the slider reports is one command, and the held slider carries on.
    const qsizetype beforeDrag = c->undoStack().size();
    // The style option describes the slider as it stands, so that the style can tell where the
    // handle is. A press beside the handle might not start a drag.
    QStyleOptionSlider opt;
    opt.initFrom(start);
    opt.orientation = Qt::Horizontal;
    opt.minimum = start->minimum();
    opt.maximum = start->maximum();
    opt.sliderPosition = opt.sliderValue = start->value();
    const QPoint handle
        = start->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, start).center();
    QTest::mousePress(start, Qt::LeftButton, {}, handle);
    for (const int dx : { 40, 80 })
        QTest::mouseMove(start, handle + QPoint(dx, 0));
    EXPECT_TRUE(start->isSliderDown());
    QTest::mouseRelease(start, Qt::LeftButton, {}, handle + QPoint(80, 0));
    EXPECT_EQ(c->undoStack().size(), beforeDrag + 2);
    EXPECT_GT(project().actionById("A3")->startAngle, 90);

    // 240 degrees put the duration thumb at the right end; touching it sets at most 180.
    seq().setActionStart(QStringLiteral("A3"), 0);
    seq().setActionDuration(QStringLiteral("A3"), 240);
    EXPECT_EQ(duration->value(), duration->maximum());
    QTest::mouseClick(duration, Qt::LeftButton, {}, QPoint(duration->width() / 2, duration->height() / 2));
    const double d = project().actionById("A3")->durationAngle;
    // The bounds are wide because how far a click in the groove moves the thumb depends on the
    // style.
    EXPECT_GT(d, 45);
    EXPECT_LE(d, 180);
}

TEST_F(RightPanelTest, FlowViewIsReadOnly)
{
    seq().select(QStringLiteral("A2"));
    seq().setViewMode(ViewMode::flow);
    EXPECT_TRUE(shown("flowNotice"));
    EXPECT_TRUE(shown("startSlider"));
    EXPECT_EQ(text("label"), "起始相位");
    QSlider* start = slider("startSlider");
    EXPECT_TRUE(start->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(start->focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(panel->findChild<QPushButton*>("addPredecessor")->isEnabled());
    EXPECT_FALSE(rowButton("incomingRow", 0, "删除依赖")->isEnabled());

    const qsizetype before = c->undoStack().size();
    // Through the window, as a pointer would reach it.
    const QPoint onStart = start->mapTo(panel.get(), QPoint(5, start->height() / 2));
    // QTest hands a click on a widget straight to that widget, past the mouse-transparent
    // attribute; a click on the window is routed as usual.
    QTest::mouseClick(panel->windowHandle(), Qt::LeftButton, {}, onStart);
    rowButton("incomingRow", 0, "删除依赖")->click();
    EXPECT_EQ(c->undoStack().size(), before);
    EXPECT_EQ(project().actionById("A2")->deps.size(), 2);
}

} // namespace
} // namespace kvq::testing
