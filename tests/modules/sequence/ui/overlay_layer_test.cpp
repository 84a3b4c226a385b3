/*
 * Drives the sequence workspace widget with clicks, resizes and document edits, then checks the
 * overlays placed over its canvas: which are shown, where they sit, what they say and what they
 * do. The fixture builds a workspace over the shared controller, so a change made through the
 * controller, a tool or a card ends in the same document and is read back from there. Tests open a
 * project first where they need certain actions, then call build, and reach the overlays by object
 * name. Several picture tests compare a widget that has lived through changes with one made
 * afresh, since kept drawings could go stale. The last tests use the legend's row widget alone,
 * without a workspace.
 */
#include "modules/module_ui.h"
#include "modules/sequence/sequence_fixture.h"
#include "modules/sequence/ui/legend_rows.h"
#include "modules/sequence/ui/overlay_mini_painters.h"
#include "modules/sequence/ui/sequence_screens.h"
#include "theme/qt_theme.h"
#include "ui/dialogs/dialog_test_util.h"
#include "ui/ui_font.h"
#include "ui/widgets.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWindow>
#include <memory>

namespace kvq::testing {
namespace {

// Counts the presses a widget gets.
class PressCounter : public QObject {
public:
    int presses = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            ++presses;
        // False lets the press go on to the watched widget, so counting does not change what the
        // canvas does with it.
        return false;
    }
};

// Holds one workspace at a time and finds its parts by object or accessible name, so the tests
// need no access to the workspace's own class.
class CanvasOverlaysTest : public SequenceTest {
protected:
    // Replaces the workspace with a new one on the same controller, so the document and its view
    // mode carry over from one build to the next. It returns void because ASSERT_TRUE may only
    // stand in such a function.
    void build(QSize size, bool leftRail = false, bool rightRail = false)
    {
        ModuleUiContext ctx;
        ctx.controller = c.get();
        ctx.leftRail = leftRail;
        ctx.rightRail = rightRail;
        // The new workspace is built before reset destroys the old one, so for a moment both exist
        // on the same controller. From here on the fixture owns the new one.
        ws.reset(buildSequenceWorkspace(ctx));
        ASSERT_TRUE(ws);
        ws->resize(size);
        // A hidden widget gets its resize events only when shown.
        ws->show();
    }

    // Searches at any depth below the workspace. A name that is not found is recorded as a failure
    // under that name, and null is returned.
    QWidget* part(const char* name) const
    {
        auto* w = ws->findChild<QWidget*>(QLatin1String(name));
        EXPECT_TRUE(w) << name;
        return w;
    }
    // isHidden reads the part's own state, unlike isVisible, so a hidden parent does not turn the
    // answer.
    bool shown(const char* name) const { return !part(name)->isHidden(); }
    // Gives the full text of a label, even where the screen shows it cut. Without such a label the
    // result is empty, so a comparison fails in place of a crash.
    QString text(const char* name) const
    {
        auto* label = ws->findChild<ElidedLabel*>(QLatin1String(name));
        return label ? label->fullText() : QString();
    }
    // The bar must be given for the circular view: the same labels stand in both "editTools" and
    // "sideEditTools", and the first match inside the given bar wins.
    QWidget* tool(const QString& label, const char* bar = "editTools") const
    {
        for (auto* w : part(bar)->findChildren<QWidget*>())
            if (w->accessibleName() == label)
                return w;
        ADD_FAILURE() << label.toStdString();
        return nullptr;
    }
    // Runs the events the click has posted, so a check right after it sees their results.
    void click(QWidget* w)
    {
        QTest::mouseClick(w, Qt::LeftButton);
        QCoreApplication::processEvents();
    }

    // A member of the derived class is destroyed before those of the base class, so the workspace
    // goes before what the base holds.
    std::unique_ptr<QWidget> ws;
};

TEST_F(CanvasOverlaysTest, WhichOverlaysShowFollowsModeAndSize)
{
    struct Row {
        ViewMode mode;
        QSize size;
        bool legend, stats, tools, circularPreview, barPreview, sideTools;
    };
    // Most sizes stand in pairs around a limit. At 1180 x 760 the legend shows, and one pixel less
    // in width or in height hides it; in the bar view 820 x 700 shows the statistics button and
    // 820 x 699 does not. The flow view shows none of these even at 1600 x 1000.
    const Row rows[] = {
        { ViewMode::circular, { 1180, 760 }, true, false, false, false, true, true },
        { ViewMode::circular, { 1179, 760 }, false, false, false, false, true, true },
        { ViewMode::circular, { 1180, 759 }, false, false, false, false, true, true },
        { ViewMode::circular, { 719, 900 }, false, false, false, false, false, true },
        { ViewMode::bar, { 750, 800 }, false, false, true, true, false, false },
        { ViewMode::bar, { 820, 700 }, false, true, true, true, false, false },
        { ViewMode::bar, { 820, 699 }, false, false, true, true, false, false },
        { ViewMode::bar, { 720, 559 }, false, false, true, false, false, false },
        { ViewMode::bar, { 699, 900 }, false, false, false, false, false, false },
        { ViewMode::flow, { 1600, 1000 }, false, false, false, false, false, false },
    };
    open(Project::demo());
    build({ 400, 300 });
    // One workspace follows every switch and resize in place.
    for (const Row& r : rows) {
        // Names the failing row by size and mode, since all rows share the same checks.
        SCOPED_TRACE(::testing::Message()
            << r.size.width() << "x" << r.size.height() << " mode " << static_cast<int>(r.mode));
        seq().setViewMode(r.mode);
        ws->resize(r.size);
        EXPECT_TRUE(shown("overlayTitle"));
        EXPECT_EQ(shown("legendColumn"), r.legend);
        EXPECT_EQ(shown("statsButton"), r.stats);
        EXPECT_EQ(shown("editTools"), r.tools);
        EXPECT_EQ(shown("circularPreviewCard"), r.circularPreview);
        EXPECT_EQ(shown("barPreviewCard"), r.barPreview);
        EXPECT_EQ(shown("sideEditTools"), r.sideTools);
    }
}

TEST_F(CanvasOverlaysTest, TitleNamesTheViewAndTheLineStylesInTimingViews)
{
    const QString hint = QStringLiteral("  （绿色实线 FS 严格顺序 / 琥珀虚线 SS 并行重叠）");
    const std::pair<ViewMode, QString> rows[] = {
        { ViewMode::bar, QStringLiteral("条形时序视图") + hint },
        { ViewMode::circular, QStringLiteral("圆周时序视图") + hint },
        { ViewMode::flow, QStringLiteral("流程图视图") },
    };
    build({ 1200, 800 });
    for (const auto& [mode, title] : rows) {
        seq().setViewMode(mode);
        EXPECT_EQ(part("overlayTitle")->accessibleName(), title);
    }
    // Narrow, the title wraps to two lines at most.
    seq().setViewMode(ViewMode::bar);
    // The height at 1200 wide serves as the measure of one line, so the checks below hold for
    // whatever font is in use.
    const int oneLine = part("overlayTitle")->height();
    ws->resize(240, 600);
    const int twoLines = part("overlayTitle")->height();
    // With a line of 20 the title must be over 30 high here, which one line cannot be. At the
    // narrower 110 it must stay between 21 and 40, so the limit of two lines holds when there is
    // even less room.
    EXPECT_GT(twoLines, oneLine * 3 / 2);
    ws->resize(110, 600);
    EXPECT_GT(part("overlayTitle")->height(), oneLine);
    EXPECT_LE(part("overlayTitle")->height(), oneLine * 2);
}

// The title keeps its lines between paints: after a change of view or of width it shows what a
// title made for that view and width shows.
TEST_F(CanvasOverlaysTest, TitleRepaintsAsANewTitleAfterAChange)
{
    const auto title = [&] { return part("overlayTitle")->grab().toImage(); };
    build({ 1200, 800 });
    // The steps change the mode alone, then mode and width together, then the mode alone at the
    // narrow width.
    const struct {
        ViewMode mode;
        int width;
    } steps[] = { { ViewMode::circular, 1200 }, { ViewMode::flow, 1200 }, { ViewMode::bar, 240 },
        { ViewMode::circular, 240 } };
    // Each pass paints the title in its old state before the change, so there are kept lines that
    // could wrongly be used again.
    for (const auto& step : steps) {
        (void)title();
        seq().setViewMode(step.mode);
        ws->resize(step.width, 800);
        const QImage shown = title();
        // The old workspace is set aside because build would destroy it. The fresh one serves only
        // for the comparison and goes when the old one is put back, so the next step again changes
        // a title with a history.
        std::unique_ptr<QWidget> kept = std::move(ws);
        build({ step.width, 800 });
        EXPECT_EQ(shown, title()) << int(step.mode) << " at " << step.width;
        ws = std::move(kept);
    }
}

TEST_F(CanvasOverlaysTest, RailsMoveTheOverlaysInward)
{
    struct Row {
        bool left, right;
        int x, rightEdge;
    };
    // Without a rail the overlays keep 18 from the side, so at 1200 wide the right edge is 1200 -
    // 18 = 1182. A rail makes that 40 on its side: 40 on the left, 1160 on the right.
    const Row rows[] = { { false, false, 18, 1182 }, { true, false, 40, 1182 }, { true, true, 40, 1160 } };
    Project p = Project::demo();
    p.viewState.mode = ViewMode::circular;
    open(p);
    // Rails are given when the workspace is built, so each row needs its own build.
    for (const Row& r : rows) {
        build({ 1200, 800 }, r.left, r.right);
        EXPECT_EQ(part("overlayTitle")->x(), r.x);
        // The height is compared with itself, so this pins only the place and the width of 268.
        EXPECT_EQ(part("legendColumn")->geometry(), QRect(r.x, 70, 268, part("legendColumn")->height()));
        // QRect::right() is the last column inside the rectangle; adding 1 gives the edge itself.
        // The same goes for bottom() below.
        EXPECT_EQ(part("sideEditTools")->geometry().right() + 1, r.rightEdge);
        EXPECT_EQ(part("sideEditTools")->y(), 70);
        EXPECT_EQ(part("barPreviewCard")->geometry().bottom() + 1, 800 - 12);
        // The edit tools and the statistics button belong to the bar view, so their places are
        // read there.
        seq().setViewMode(ViewMode::bar);
        EXPECT_EQ(part("editTools")->x(), r.x);
        EXPECT_EQ(part("statsButton")->x(), r.x);
        EXPECT_EQ(part("editTools")->geometry().bottom() + 1, 800 - 12);
        EXPECT_LT(part("statsButton")->geometry().bottom(), part("editTools")->y());
        // The mode lives in the document, which the next build shares; without this the next row
        // would start in the bar view.
        seq().setViewMode(ViewMode::circular);
    }
}

TEST_F(CanvasOverlaysTest, PointerReachesTheCanvasOutsideTheControls)
{
    open(Project::demo());
    build({ 1000, 760 });
    // The clicks below go through the native window, which must be on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(ws.get()));
    // The canvas is the one widget the workspace lays out; the overlays are placed by hand.
    QWidget* canvas = ws->layout()->itemAt(0)->widget();
    ASSERT_TRUE(canvas);
    EXPECT_EQ(canvas->geometry(), ws->rect());
    PressCounter counter;
    canvas->installEventFilter(&counter);
    // Clicks sent to the window let Qt find the widget under the pointer. A click sent straight to
    // the canvas would reach it even with an overlay in the way.
    QWindow* window = ws->windowHandle();
    // Empty canvas, the title and the gap between two tools: all are the canvas's.
    const QRect copy = tool(QStringLiteral("复制"))->geometry();
    // The third pixel right of the copy tool, at half its height. Tool geometry is relative to the
    // bar, so the point is mapped to the workspace, whose coordinates the window shares.
    const QPoint gap = part("editTools")->mapTo(ws.get(), QPoint(copy.right() + 3, copy.center().y()));
    for (const QPoint at : { QPoint(500, 400), part("overlayTitle")->geometry().center(), gap }) {
        QTest::mouseClick(window, Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(counter.presses, 3);
    // A tool takes its own clicks.
    QWidget* add = tool(QStringLiteral("添加"));
    QTest::mouseClick(window, Qt::LeftButton, {}, add->mapTo(ws.get(), add->rect().center()));
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.presses, 3);
    // The added action shows that the press reached the tool and was not merely kept from the
    // canvas.
    EXPECT_EQ(project().actions.size(), 6);
}

TEST_F(CanvasOverlaysTest, LegendAndSelectedCardTexts)
{
    Project p = bareProject();
    // Starts at 300° and lasts 90°, so it ends at 390°, past the full turn. Layer and slot count
    // from zero here and from one in the texts: layer 1 reads L2 and slot 1 reads 槽 2.
    Action late = act(QStringLiteral("B2"), 300, 90, 1, 1);
    late.name = QStringLiteral("回退");
    late.stationId = QStringLiteral("ST2");
    p.actions = { late, act(QStringLiteral("A1"), 0, 45) };
    p.viewState.mode = ViewMode::circular;
    open(p);
    build({ 1200, 800 });
    ASSERT_TRUE(shown("legendColumn"));

    // List order, not sorted; the end held at 360 in the legend.
    const auto legendRows = [&] { return part("circularLegend")->findChild<LegendRows*>()->rows(); };
    const QList<LegendRows::Row> rows = legendRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].title, QStringLiteral("1. B2 回退"));
    // 300 + 90 = 390 is cut to 360 in the text, but the time is still that of all 90°. Since 45°
    // takes 0.300 s in the other row, 90° takes 0.600 s.
    EXPECT_EQ(rows[0].detail, QStringLiteral("L2 · 300°–360° · 0.600 s"));
    EXPECT_EQ(rows[0].color, late.color);
    EXPECT_EQ(rows[1].title, QStringLiteral("2. A1 A1"));
    EXPECT_EQ(rows[1].detail, QStringLiteral("L1 · 0°–45° · 0.300 s"));

    // isVisibleTo also counts the parents up to the workspace, so the hint is found hidden even
    // when it is a box around it that is hidden.
    EXPECT_TRUE(ws->findChild<QWidget*>(QStringLiteral("selectedEmpty"))->isVisibleTo(ws.get()));
    seq().select(QStringLiteral("B2"));
    EXPECT_FALSE(ws->findChild<QWidget*>(QStringLiteral("selectedEmpty"))->isVisibleTo(ws.get()));
    EXPECT_EQ(text("selectedTitle"), QStringLiteral("B2  回退"));
    EXPECT_EQ(text("selectedStart"), QStringLiteral("300.0°"));
    // The selected card gives the true end, not the 360° of the legend.
    EXPECT_EQ(text("selectedEnd"), QStringLiteral("390.0°"));
    EXPECT_EQ(text("selectedDuration"), QStringLiteral("90.0°"));

    // The slot part only on a lane of two slots or more.
    const std::pair<int, QString> slots[] = {
        { 1, QStringLiteral("Δ = 0.600 s · 层 L2 · ST2") },
        { 2, QStringLiteral("Δ = 0.600 s · 层 L2 · 槽 2 · ST2") },
        { 3, QStringLiteral("Δ = 0.600 s · 层 L2 · 槽 2 · ST2") },
    };
    // Lane index 1 is the one shown as L2. Going from 2 slots to 3 leaves the text alone, as it
    // names the action's slot and not the count.
    for (const auto& [count, summary] : slots) {
        seq().setLaneSlots(1, count);
        EXPECT_EQ(text("selectedSummary"), summary) << count;
    }

    // A deleted action leaves the legend.
    seq().deleteAction(QStringLiteral("B2"));
    EXPECT_EQ(legendRows().size(), 1);
    EXPECT_TRUE(ws->findChild<QWidget*>(QStringLiteral("selectedEmpty"))->isVisibleTo(ws.get()));
}

TEST_F(CanvasOverlaysTest, LegendColumnFitsItsCardsAndScrollsWhenTaller)
{
    Project p = lanesProject(3);
    p.viewState.mode = ViewMode::circular;
    open(p);
    build({ 1200, 780 });
    auto* column = ws->findChild<QScrollArea*>(QStringLiteral("legendColumn"));
    const int unselected = column->height();
    // Selecting makes the selected card taller; the column follows.
    seq().select(project().actions[0].id);
    QCoreApplication::processEvents();
    EXPECT_GT(column->height(), unselected);
    // A scroll range of zero means that all the cards fit without scrolling.
    EXPECT_EQ(column->verticalScrollBar()->maximum(), 0);
    EXPECT_GE(column->height(), part("depTypeLegend")->geometry().bottom());
    // Too many rows for the room: the column ends 12 above the bottom and scrolls.
    for (int i = 0; i < 12; ++i)
        seq().addAction(0);
    QCoreApplication::processEvents();
    // The column starts at 70 and stops 12 above the bottom of a workspace 780 high, which leaves
    // 698.
    EXPECT_EQ(column->height(), 780 - 70 - 12);
    EXPECT_GT(column->verticalScrollBar()->maximum(), 0);
}

// A card taller than the boxes kept whole (the legend of a large document) is copied from the ends
// of a smaller box and its straight rows: along its edges, where nothing lies on the box, every
// pixel is within two levels of the box drawn whole, painted all at once or in parts.
TEST_F(CanvasOverlaysTest, TallLegendCardIsItsBoxDrawnWhole)
{
    Project p = lanesProject(3);
    p.viewState.mode = ViewMode::circular;
    open(p);
    for (int i = 0; i < 40; ++i)
        seq().addAction(0);
    build({ 1200, 780 });
    QCoreApplication::processEvents();
    QWidget* card = part("circularLegend");
    // Stops the test if the rows no longer make the card tall enough; a shorter card would pass
    // without trying the way tall ones are drawn.
    ASSERT_GT(card->height(), 1200);
    // On the background a grab paints first.
    QImage whole(card->size(), QImage::Format_ARGB32_Premultiplied);
    whole.fill(card->palette().color(QPalette::Window));
    {
        QPainter on(&whole);
        on.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        // Half a pixel inward on each side puts the middle of the 1 wide pen on pixel centres, so
        // the border fills one row or column and is not spread over two.
        box.addRoundedRect(QRectF(card->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        on.fillPath(box, withOpacity(tok().surface, 0.96));
        on.setPen(QPen(qcolor(tok().border), 1));
        on.drawPath(box);
    }
    // Compares each channel by itself, alpha included, so a large error in one cannot hide behind
    // the others.
    const auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= 2 && std::abs(qGreen(a) - qGreen(b)) <= 2
            && std::abs(qBlue(a) - qBlue(b)) <= 2 && std::abs(qAlpha(a) - qAlpha(b)) <= 2;
    };
    const int w = card->width();
    const int h = card->height();
    // The whole card, its top, a stretch that starts and ends inside the straight rows, and the
    // last 333 rows. The parts begin at different heights, so a piece copied with a wrong offset
    // shows.
    for (const QRect part :
        { card->rect(), QRect(0, 0, w, 200), QRect(0, 117, w, 700), QRect(0, h - 333, w, 333) }) {
        // Both images need the same format, or equal colours could read as different pixel values.
        const QImage drawn = card->grab(part).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        ASSERT_EQ(drawn.size(), part.size());
        int wrong = 0;
        for (int y = 0; y < part.height(); ++y) {
            const int row = part.top() + y;
            // The row is counted in the card, not in the part, so that the parts in the middle are
            // checked only along their left and right edges.
            const bool end = row < 10 || row >= h - 12; // above and below the texts
            for (int x = 0; x < w; ++x)
                if ((end || x < 12 || x >= w - 12) && !near(drawn.pixel(x, y), whole.pixel(x, row)))
                    ++wrong;
        }
        // Wrong pixels are summed so that a bad part gives one message with its place, not one for
        // each pixel.
        EXPECT_EQ(wrong, 0) << part.top() << "+" << part.height();
    }
}

TEST_F(CanvasOverlaysTest, EditToolsRunTheirCommandsOnTheSelection)
{
    struct Row {
        QString tool;
        bool selected;
        int actions; // count after the click
        int layer; // of A2 after the click
        bool changes;
    };
    // Each row starts from three actions with A2 on layer 1. Adding or copying makes four;
    // deleting A2 leaves two, and -1 stands for its missing layer. The commands that need a
    // selection change nothing without one, and 编辑 without one opens no dialog.
    const Row rows[] = {
        { QStringLiteral("添加"), false, 4, 1, true },
        { QStringLiteral("复制"), true, 4, 1, true },
        { QStringLiteral("删除"), true, 2, -1, true },
        { QStringLiteral("删除"), false, 3, 1, false },
        { QStringLiteral("层+"), true, 3, 2, true },
        { QStringLiteral("层+"), false, 3, 1, false },
        { QStringLiteral("层−"), true, 3, 0, true },
        { QStringLiteral("层−"), false, 3, 1, false },
        { QStringLiteral("编辑"), false, 3, 1, false },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.tool.toStdString() + (r.selected ? " selected" : ""));
        Project p = bareProject();
        p.actions = { act("A1", 10, 40, 0), act("A2", 100, 40, 1), act("A3", 200, 40, 2) };
        if (r.selected)
            p.viewState.selectedIds = { QStringLiteral("A2") };
        open(p);
        build({ 1000, 800 });
        // Compared again after the click: a command with nothing to do must leave the same
        // document object in place, not an equal copy.
        const auto before = c->projectPtr();
        // A dialog that should not open is closed again and noticed.
        bool dialog = false;
        // Set before the click, so that it is ready when a dialog opens. A null widget counts as
        // no dialog.
        onNextDialog([&dialog](QWidget* d) {
            dialog = d != nullptr;
            if (d)
                d->close();
        });
        click(tool(r.tool));
        // A second round after the one in click, for what that round may itself have posted.
        QCoreApplication::processEvents();
        EXPECT_FALSE(dialog);
        EXPECT_EQ(project().actions.size(), r.actions);
        const Action* a2 = project().actionById(QStringLiteral("A2"));
        EXPECT_EQ(a2 ? a2->layer : -1, r.layer);
        EXPECT_EQ(c->projectPtr() != before, r.changes);
        if (!r.changes) {
            EXPECT_EQ(notifications, 0);
        }
    }
    // "添加" puts the new action at 0°; "对齐" gives the selection the first one's start.
    open(Project::demo());
    build({ 1000, 800 });
    click(tool(QStringLiteral("添加")));
    EXPECT_EQ(project().actions.last().startAngle, 0);
    seq().select(QStringLiteral("A3"));
    // The true adds A5 to the selection in place of replacing it. A3 was selected first, so A5
    // takes its start of 90.
    seq().select(QStringLiteral("A5"), true);
    click(tool(QStringLiteral("对齐")));
    EXPECT_EQ(project().actionById(QStringLiteral("A5"))->startAngle, 90);
    // The circular view's column runs the same tools.
    seq().setViewMode(ViewMode::circular);
    seq().select(QStringLiteral("A1"));
    click(tool(QStringLiteral("层+"), "sideEditTools"));
    EXPECT_EQ(project().actionById(QStringLiteral("A1"))->layer, 1);
    // The column stands upright, unlike a row of tools.
    EXPECT_GT(part("sideEditTools")->height(), part("sideEditTools")->width());
}

TEST_F(CanvasOverlaysTest, StatisticsButtonAndEditToolOpenTheirDialogs)
{
    Project p = Project::demo();
    p.viewState.selectedIds = { QStringLiteral("A2") };
    open(p);
    build({ 1000, 800 });
    // Returns the texts of the labels in the dialog that the control opens. The callback fills a
    // local list by reference, so it must have run by the time click returns; the texts are read
    // before the dialog is closed.
    const auto dialogText = [this](QWidget* control) {
        QStringList texts;
        onNextDialog([&texts](QWidget* dialog) {
            if (!dialog)
                return;
            for (auto* label : dialog->findChildren<QLabel*>())
                texts.append(label->text());
            dialog->close();
        });
        click(control);
        return texts;
    };
    EXPECT_TRUE(dialogText(part("statsButton")).contains(QStringLiteral("节拍统计")));
    EXPECT_TRUE(dialogText(tool(QStringLiteral("编辑"))).contains(QStringLiteral("编辑 A2")));
    // Opening and closing either dialog must leave the actions as they were.
    EXPECT_EQ(c->projectPtr()->actions, Project::demo().actions);
}

TEST_F(CanvasOverlaysTest, PreviewCardsSwitchTheView)
{
    open(Project::demo());
    build({ 1000, 800 });
    // A card shows the view that is not current, so a click on it swaps the two cards.
    click(part("circularPreviewCard"));
    EXPECT_EQ(project().viewState.mode, ViewMode::circular);
    EXPECT_TRUE(shown("barPreviewCard"));
    EXPECT_FALSE(shown("circularPreviewCard"));
    click(part("barPreviewCard"));
    EXPECT_EQ(project().viewState.mode, ViewMode::bar);
    EXPECT_EQ(part("circularPreviewCard")->width(), 150);
}

// The miniature is kept between paints: a change of the view leaves it, a change of an action's
// colour or of the time unit it shows is drawn.
TEST_F(CanvasOverlaysTest, PreviewCardsShowTheDocumentAsItChanges)
{
    open(Project::demo());
    build({ 1000, 800 });
    const auto picture = [&](const char* card) { return part(card)->grab().toImage(); };
    const QImage shown = picture("circularPreviewCard");
    // Zooming changes only how the canvas is viewed, so the kept picture must stay equal pixel for
    // pixel.
    seq().zoomAt(QPointF(400, 300), 1.08);
    EXPECT_EQ(picture("circularPreviewCard"), shown);
    const QString first = project().actions.at(0).id;
    seq().updateAction(first, [](Action a) {
        a.color = 0xffff2020;
        return a;
    });
    EXPECT_NE(picture("circularPreviewCard"), shown);
    seq().setViewMode(ViewMode::circular);
    const QImage bar = picture("barPreviewCard");
    UnitSettings units = project().units;
    // Switches to the other unit whichever is set, so the document is sure to change.
    units.timeUnit = units.timeUnit == TimeUnit::ms ? TimeUnit::s : TimeUnit::ms;
    seq().setUnits(units);
    EXPECT_NE(picture("barPreviewCard"), bar);
}

// The miniature of a document just loaded is drawn on another thread while the canvas paints; the
// card shows the new document as drawing it here would.
TEST_F(CanvasOverlaysTest, PreviewCardsShowALoadedDocumentAsDrawnHere)
{
    open(Project::demo());
    build({ 1000, 800 });
    QCoreApplication::processEvents();
    for (const ViewMode mode : { ViewMode::bar, ViewMode::circular }) {
        Project p = Project::demo();
        p.viewState.mode = mode;
        p.actions[0].color = mode == ViewMode::bar ? 0xff2060ff : 0xffff6020;
        p.actions.removeLast();
        // The new colour and the missing last action make the old miniature differ from the new
        // one. No events run between loading and rendering, so the very first paint must already
        // show the new document.
        c->loadProject(p);
        const bool bar = mode == ViewMode::bar;
        QWidget* miniature
            = part(bar ? "circularPreviewCard" : "barPreviewCard")->findChild<QWidget*>("miniature");
        ASSERT_TRUE(miniature);
        // Rendered with no flags, the widget paints neither its window background nor its
        // children, so on a transparent image only its own drawing is left to compare.
        QImage shown(miniature->size(), QImage::Format_ARGB32_Premultiplied);
        shown.fill(Qt::transparent);
        miniature->render(&shown, QPoint(), QRegion(), QWidget::RenderFlags());
        QImage here(shown.size(), QImage::Format_ARGB32_Premultiplied);
        here.fill(Qt::transparent);
        QPainter on(&here);
        if (bar)
            paintMiniCircular(on, QSizeF(miniature->size()), project(), tok());
        else
            paintMiniBar(on, QSizeF(miniature->size()), project(), tok());
        // The painter must let go of the image before its pixels are compared.
        on.end();
        EXPECT_EQ(shown, here) << (bar ? "circular miniature" : "bar miniature");
    }
}

// The legend keeps its rows' texts cut to the width between paints: rows changed in place and a
// new width paint what a legend given them afresh paints.
TEST(LegendRowsTest, PaintsChangedRowsAndWidthsAsAFreshLegend)
{
    // Builds six rows that differ only in the word. For i = 2 the detail reads "L3 · 60°–105° ·
    // 0.600 s".
    const auto rowsOf = [](const QString& word) {
        QList<LegendRows::Row> rows;
        for (int i = 0; i < 6; ++i)
            rows.append({ 0xff3366cc, QStringLiteral("%1. %2 工位动作名称较长").arg(i + 1).arg(word),
                QStringLiteral("L%1 · %2°–%3° · 0.600 s").arg(i % 3 + 1).arg(i * 30).arg(i * 30 + 45) });
        return rows;
    };
    const auto painted = [](LegendRows& legend, int width) {
        legend.resize(width, legend.sizeHint().height());
        return legend.grab().toImage();
    };
    LegendRows legend;
    legend.setRows(rowsOf(QStringLiteral("夹紧")));
    // This first paint fills the kept texts; without it the changes below would meet an empty
    // legend, the same as the fresh one.
    const QImage before = painted(legend, 230);
    // First new words at the old width, then the same words at a smaller one, so each cause of
    // stale texts is tried apart.
    for (const auto& [word, width] :
        { std::pair(QStringLiteral("松开"), 230), std::pair(QStringLiteral("松开"), 120) }) {
        legend.setRows(rowsOf(word));
        LegendRows fresh;
        fresh.setRows(rowsOf(word));
        const QImage now = painted(legend, width);
        EXPECT_EQ(now, painted(fresh, width)) << width;
        // Guards against a match in which neither legend shows the change.
        EXPECT_NE(now, before) << width;
    }
}

// The legend lays its texts out once and draws them again from that: what it draws is what the
// painter's own drawText draws in each row's boxes, a text cut with an ellipsis included.
TEST(LegendRowsTest, DrawsItsTextsAsThePainterDrawsThem)
{
    // The first title is too long for the width and must be cut, the second fits, and the last row
    // has an empty detail. Colour 0 is fully transparent, so the picture to compare needs the
    // texts alone.
    const QList<LegendRows::Row> rows {
        { 0, QStringLiteral("1. 夹紧气缸下压到位并保持压力直到焊接完成"),
            QStringLiteral("L1 · 0°–45° · 0.600 s") },
        { 0, QStringLiteral("2. Feed"), QStringLiteral("L2 · 45°–90.5° · 1.250 s") },
        { 0, QStringLiteral("3. 旋转 Ø12 台"), QString() },
    };
    LegendRows legend;
    legend.setRows(rows);
    legend.resize(160, legend.sizeHint().height());
    const QImage drawn = legend.grab().toImage();

    // Image equality covers size and format too, so both are taken from the drawn one.
    QImage expected(drawn.size(), drawn.format());
    expected.fill(legend.palette().color(QPalette::Window));
    QPainter p(&expected);
    const QFont title = uiFont(12, 500);
    const QFont detail = uiFont(11, 400);
    const QFontMetrics titleMetrics(title);
    const QFontMetrics detailMetrics(detail);
    const int left = 18;
    const int width = legend.width() - left;
    // A row is as high as its two texts with 1 between them, but at least 14, plus 7 to the next
    // row. With font heights of 17 and 15 that is 17 + 1 + 15 + 7 = 40, so the third row starts at
    // 80.
    const int pitch = std::max(14, titleMetrics.height() + 1 + detailMetrics.height()) + 7;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const int y = int(i) * pitch;
        p.setFont(title);
        p.setPen(legend.palette().color(QPalette::WindowText));
        p.drawText(QRect(left, y, width, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
            titleMetrics.elidedText(rows[i].title, Qt::ElideRight, width));
        p.setFont(detail);
        p.setPen(QColor::fromRgba(tok().textMute));
        p.drawText(QRect(left, y + titleMetrics.height() + 1, width, detailMetrics.height()),
            Qt::AlignLeft | Qt::AlignVCenter,
            detailMetrics.elidedText(rows[i].detail, Qt::ElideRight, width));
    }
    p.end();
    EXPECT_EQ(drawn, expected);
}

// Rows made on demand: a paint makes only the rows it reaches, and shows what the same rows given
// whole show.
TEST(LegendRowsTest, MakesOnlyTheRowsAPaintReaches)
{
    const auto make = [](qsizetype i) {
        return LegendRows::Row { 0xff3366cc, QStringLiteral("%1. A%1 夹紧").arg(i + 1),
            QStringLiteral("L1 · %1°–%2° · 0.600 s").arg(i).arg(i + 10) };
    };
    // Counts the calls for a row, which shows how much of the list a paint has asked for.
    int made = 0;
    LegendRows lazy;
    lazy.setRows(2000, [&](qsizetype i) {
        ++made;
        return make(i);
    });
    QList<LegendRows::Row> rows;
    for (qsizetype i = 0; i < 2000; ++i)
        rows.append(make(i));
    LegendRows whole;
    whole.setRows(rows);
    for (LegendRows* legend : { &lazy, &whole })
        legend->resize(230, legend->sizeHint().height());
    // Lies deep in the list, so making rows from the top down to it would break the limit below.
    // With at least 14 + 7 = 21 for a row, 900 pixels reach about 44 rows, well under 100.
    const QRect shown(0, 30000, 230, 900);
    const QImage lazyImage = lazy.grab(shown).toImage();
    EXPECT_GT(made, 0);
    EXPECT_LT(made, 100);
    EXPECT_EQ(lazyImage, whole.grab(shown).toImage());
    // Asks for all 2000 rows, so it has to come after the count is checked.
    EXPECT_EQ(lazy.rows(), rows);
}

} // namespace
} // namespace kvq::testing
