// The structure module's whole road through the application's shell, as a user takes it with the
// mouse: a freehand target, a fit, the local proposal played for one cycle and handed to the
// mechanism module; then a preset mechanism solved by the brute-force search; saved and reopened.

#include "modules/structure/structure_shell.h"
#include "modules/structure/ui/structure_canvas.h"
#include "persistence/file_io.h"
#include "ui/panel_nodes.h"

#include <QMouseEvent>
#include <QTimer>
#include <cmath>

namespace kvq {
namespace {

using test::settle;
using test::StructureShell;
using test::withAccessibleName;

// The canvas's per-frame tickers and clock, by hand, while the fixture lives.
struct ManualFrames {
    struct FrameTicker : test::ManualTicker {
        explicit FrameTicker(QList<FrameTicker*>& list)
            : list(list)
        {
            list.append(this);
        }
        ~FrameTicker() override { list.removeAll(this); }
        QList<FrameTicker*>& list;
    };

    ManualFrames()
        : saved(StructureFrameTiming::current())
    {
        StructureFrameTiming::current()
            = { [this] { return std::make_unique<FrameTicker>(tickers); }, [this] { return now; } };
    }
    ~ManualFrames() { StructureFrameTiming::current() = saved; }

    // One frame of `ms` on every running ticker.
    void frame(int ms)
    {
        now = now.addMSecs(ms);
        for (FrameTicker* t : QList<FrameTicker*>(tickers))
            t->fire();
        settle();
    }

    StructureFrameTiming saved;
    QList<FrameTicker*> tickers;
    QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(9, 0));
};

// Closes every modal dialog that opens while it lives, keeping their titles.
struct DialogCloser {
    DialogCloser()
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                titles.append(dialog->windowTitle());
                dialog->reject();
            }
        });
        timer.start();
    }
    QTimer timer;
    QStringList titles;
};

// The visible tappable item reading `text` below `root`.
LinkItem* tappable(QWidget* root, const QString& text)
{
    for (LinkItem* item : root->findChildren<LinkItem*>())
        if (item->isVisible() && item->node().text == text && item->node().onTap)
            return item;
    return nullptr;
}

void click(QWidget* root, const QString& text)
{
    LinkItem* item = tappable(root, text);
    ASSERT_TRUE(item) << text.toStdString();
    QTest::mouseClick(item, Qt::LeftButton);
    settle();
}

void moveHeld(QWidget* w, QPointF pos)
{
    QMouseEvent move(QEvent::MouseMove, pos, w->mapToGlobal(pos), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(w, &move);
}

QPointF pixelOf(const StructureDoc& doc, QPointF world)
{
    return QPointF(doc.panX, doc.panY) + world * doc.zoom;
}

TEST(StructureRoad, FreehandFitProposalCycleHandOverThenPresetSearchSavedAndReopened)
{
    ManualFrames frames;
    StructureShell f;
    AppController& c = *f.controller;
    StructureCommands& s = c.structure();
    QTest::mouseClick(withAccessibleName(f.shell, QStringLiteral("moduleCard"), QStringLiteral("structure")),
        Qt::LeftButton);
    settle();
    ASSERT_EQ(c.moduleId(), QStringLiteral("structure"));
    const auto canvas
        = [&] { return test::named<StructureCanvas>(f.shell, QStringLiteral("structureCanvas")); };
    const auto toolbar
        = [&] { return test::named<QWidget>(f.shell, QStringLiteral("structureToolbarCenter")); };
    const auto left = [&] { return test::named<QWidget>(f.shell, QStringLiteral("structureLeftBody")); };
    ASSERT_TRUE(canvas() && toolbar() && left());

    // Free reasoning, and a freehand loop with the pen.
    click(toolbar(), QStringLiteral("自由推理"));
    ASSERT_EQ(f.doc().reasonMode, StructureReasonMode::free);
    ASSERT_EQ(s.structureSketchTool(), StructureSketchTool::pen);
    StructureCanvas* view = canvas();
    const QPointF centre(view->width() / 2.0, view->height() / 2.0);
    const int steps = 48;
    QTest::mousePress(view, Qt::LeftButton, {}, (centre + QPointF(120, 0)).toPoint());
    for (int i = 1; i <= steps; ++i) {
        const double a = 2 * M_PI * i / steps;
        moveHeld(view, centre + QPointF(120 * std::cos(a), 80 * std::sin(a)));
    }
    QTest::mouseRelease(view, Qt::LeftButton, {}, (centre + QPointF(120, 0)).toPoint());
    settle();
    // Smoothed on release: the raw stroke is one undo away.
    const QList<QPointF> smoothed = f.doc().trajectory;
    EXPECT_EQ(s.structureSketchTool(), StructureSketchTool::trajectoryEdit);
    s.undoStructureEdit();
    EXPECT_EQ(f.doc().trajectory.size(), steps + 1) << "the press and every move farther than 2 px";
    EXPECT_NE(f.doc().trajectory, smoothed);
    s.redoStructureEdit();
    ASSERT_EQ(f.doc().trajectory, smoothed);

    click(left(), QStringLiteral("应用拟合"));
    ASSERT_TRUE(s.structureFitResult());
    EXPECT_EQ(f.doc().trajectory, s.structureFitResult()->points) << "the fitted curve is the target now";

    click(left(), QStringLiteral("本地初稿"));
    ASSERT_FALSE(f.doc().mechanism->bars.isEmpty());
    EXPECT_EQ(f.doc().aiModel, QStringLiteral("local"));

    // One cycle played by the canvas's ticker.
    click(toolbar(), QStringLiteral("一周期仿真"));
    ASSERT_TRUE(s.structureSimRunning());
    ASSERT_TRUE(canvas()->tickerActive());
    const int count = s.structureSimFrameCount();
    ASSERT_GT(count, 1);
    for (int i = 0; i < 2000 && s.structureSimRunning(); ++i)
        frames.frame(33);
    EXPECT_FALSE(s.structureSimRunning());
    EXPECT_EQ(s.structureSimFrame(), count - 1);
    EXPECT_EQ(c.status(), QStringLiteral("一周期仿真完成"));
    EXPECT_FALSE(canvas()->tickerActive());

    const LinkageDocPtr result = f.doc().mechanism;
    click(left(), QStringLiteral("应用到机构仿真"));
    ASSERT_EQ(c.moduleId(), QStringLiteral("linkage"));
    EXPECT_EQ(c.project().linkage->bars.size(), result->bars.size());
    EXPECT_EQ(c.project().linkage->points.size(), result->points.size());

    // The mechanism module holds the hand-over as an unsaved document; the structure document's
    // own changes are unsaved too.
    EXPECT_TRUE(c.dirty(QStringLiteral("linkage")));
    ASSERT_TRUE(c.dirty(QStringLiteral("structure")));

    // Back through the brand menu to a new structure document: the question on the structure
    // document's unsaved changes is answered "继续".
    test::whenOpen([](QWidget* menu) {
        ASSERT_TRUE(menu);
        test::whenOpen(
            [](QWidget* question) { test::answerUnsavedQuestion(question, QStringLiteral("继续")); });
        QTest::mouseClick(
            withAccessibleName(menu, QStringLiteral("brandMenuItem"), QStringLiteral("structure")),
            Qt::LeftButton);
    });
    QTest::mouseClick(test::named<QWidget>(f.shell, QStringLiteral("brandButton")), Qt::LeftButton);
    settle();
    ASSERT_EQ(c.moduleId(), QStringLiteral("structure"));
    ASSERT_TRUE(f.doc().mechanism->bars.isEmpty());

    // Refinement: a preset four-bar, a circle for its end, an end point picked on the canvas and
    // the brute-force search.
    click(toolbar(), QStringLiteral("机构轨迹"));
    ASSERT_EQ(f.doc().reasonMode, StructureReasonMode::refine);
    click(left(), QStringLiteral("四杆机构"));
    click(left(), QStringLiteral("圆"));
    ASSERT_TRUE(f.doc().shape);
    const LinkageDoc& sketch = *f.doc().draft;
    ASSERT_FALSE(sketch.bars.isEmpty());
    click(left(), QStringLiteral("选择"));
    ASSERT_EQ(s.structureSketchTool(), StructureSketchTool::select);
    std::optional<LinkPoint> end;
    for (const LinkPoint& p : sketch.points)
        if (!p.anchor && s.structureEndEffectorId() != p.id)
            end = p;
    ASSERT_TRUE(end);
    const QPoint at = pixelOf(f.doc(), QPointF(end->x, end->y)).toPoint();
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, at);
    settle();
    ASSERT_EQ(s.structureDraftSelId(), end->id);
    click(left(), QStringLiteral("设为末端点"));
    EXPECT_EQ(s.structureEndEffectorId(), end->id);

    {
        DialogCloser dialogs;
        click(left(), QStringLiteral("穷举求解"));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return dialogs.titles.contains(QStringLiteral("穷举适配过程")); }, 60000));
        // A best that stays above the feasible error is followed by its notice.
        const bool unsolvable = std::any_of(f.doc().issues.begin(), f.doc().issues.end(),
            [](const StructureIssue& i) { return i.code == QStringLiteral("TRAJECTORY_UNSOLVABLE"); });
        const QStringList expected = unsolvable
            ? QStringList { QStringLiteral("穷举适配过程"), QStringLiteral("穷举后仍无解") }
            : QStringList { QStringLiteral("穷举适配过程") };
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialogs.titles.size() >= expected.size(); }, 5000));
        QTest::qWait(50);
        EXPECT_EQ(dialogs.titles, expected);
    }
    EXPECT_FALSE(s.structureBruteForceRunning());
    EXPECT_FALSE(f.doc().mechanism->bars.isEmpty());
    EXPECT_NE(f.doc().mechanism, result) << "the search's best replaces the proposal";

    // Saved, closed and reopened from the recent row: the same content.
    const QString path = f.ts.path(QStringLiteral("road.struct.json"));
    f.nextPick = path;
    f.key(Qt::Key_S, Qt::ControlModifier);
    ASSERT_FALSE(c.dirty());
    const QByteArray saved = readFileBytes(path);
    ASSERT_EQ(saved, f.doc().encode());
    // Going home still asks for the hand-over left unsaved in the mechanism module.
    ASSERT_TRUE(c.dirty(QStringLiteral("linkage")));
    f.reopenFromRecent(true);
    ASSERT_EQ(c.moduleId(), QStringLiteral("structure"));
    EXPECT_FALSE(c.dirty());
    // The canvas fits the view to the content on entering the module; the rest is as saved.
    const StructureDocPtr stored = StructureDoc::decode(saved);
    EXPECT_EQ(
        f.doc().copyWith({ .zoom = stored->zoom, .panX = stored->panX, .panY = stored->panY })->encode(),
        saved);
}

} // namespace
} // namespace kvq
