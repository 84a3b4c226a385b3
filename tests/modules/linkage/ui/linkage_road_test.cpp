// A user's road through the mechanism module with the mouse and keyboard, in the real shell.

#include "modules/linkage/linkage_commands.h"
#include "modules/linkage/ui/linkage_view.h"
#include "modules/sequence/sequence_shell.h"
#include "persistence/file_io.h"
#include "text/number_format.h"

#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QWheelEvent>
#include <cmath>

namespace kvq {
namespace {

using test::named;
using test::settle;
using test::whenOpen;
using test::withAccessibleName;

// The canvas's frames come from a ticker and a clock the test turns by hand.
struct ManualFrames {
    ManualFrames()
        : saved(LinkageFrameTiming::current())
    {
        LinkageFrameTiming::current() = { [this] {
                                             auto ticker = std::make_unique<test::ManualTicker>();
                                             last = ticker.get();
                                             return ticker;
                                         },
            [this] { return now; } };
    }
    ~ManualFrames() { LinkageFrameTiming::current() = saved; }
    // One displayed frame, `ms` after the previous one.
    void frame(int ms)
    {
        now = now.addMSecs(ms);
        last->fire();
        settle();
    }

    LinkageFrameTiming saved;
    test::ManualTicker* last = nullptr;
    QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(9, 0));
};

struct Road : test::SequenceShell {
    Road()
        : SequenceShell({ QStringLiteral("sequence"), QStringLiteral("linkage") })
    {
    }
    LinkageCommands& lk() { return controller->linkage(); }
    const LinkageDoc& doc() const { return *controller->project().linkage; }
    LinkageView* canvas() { return named<LinkageView>(shell, QStringLiteral("linkageCanvas")); }
    // The canvas pixel of a world point in the present view.
    QPoint at(QPointF world) const
    {
        const LinkageDoc& d = doc();
        return QPointF(world.x() * d.zoom + d.panX, world.y() * d.zoom + d.panY).toPoint();
    }
    QPoint atPoint(const QString& id) const { return at(doc().pointById(id)->pos()); }
    void click(QPoint p)
    {
        QTest::mouseClick(canvas(), Qt::LeftButton, {}, p);
        settle();
    }
    void useTool(LinkageTool tool)
    {
        lk().setLinkageTool(tool);
        settle();
    }
    void wheel(QPoint p, int notches)
    {
        QWheelEvent e(p, canvas()->mapToGlobal(p), {}, QPoint(0, 120 * notches), Qt::NoButton, {}, Qt::NoScrollPhase,
            false);
        QApplication::sendEvent(canvas(), &e);
        settle();
    }
    void canvasKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QApplication::setActiveWindow(&window);
        canvas()->setFocus();
        QTest::keyClick(canvas(), Qt::Key(key), modifiers);
        settle();
    }
    QString visibleText(const QString& name)
    {
        auto* label = named<QLabel>(shell, name);
        return label ? label->text() : QString();
    }
};

TEST(LinkageRoad, BuildRunDragNavigateExportFrameSaveAndReopen)
{
    ManualFrames frames;
    Road f;
    AppController& c = *f.controller;
    QTest::mouseClick(withAccessibleName(f.shell, QStringLiteral("moduleCard"), QStringLiteral("linkage")),
        Qt::LeftButton);
    settle();
    ASSERT_EQ(c.moduleId(), QStringLiteral("linkage"));
    ASSERT_TRUE(f.canvas());
    ASSERT_TRUE(f.doc().isEmpty());
    EXPECT_TRUE(named<QWidget>(f.shell, QStringLiteral("linkageEmptyHint")));

    // A four-bar from nothing: two frame points, two joints, three bars, a motor on the crank.
    // The crank is too long to turn round, so the run fails on its way.
    f.useTool(LinkageTool::frame);
    f.click(f.at({ 0, 0 }));
    f.click(f.at({ 200, 0 }));
    f.useTool(LinkageTool::joint);
    f.click(f.at({ 0, -100 }));
    f.click(f.at({ 100, -120 }));
    ASSERT_EQ(f.doc().points.size(), 4);
    const QStringList ids { f.doc().points[0].id, f.doc().points[1].id, f.doc().points[2].id, f.doc().points[3].id };
    EXPECT_TRUE(f.doc().points[0].anchor && f.doc().points[1].anchor);
    f.useTool(LinkageTool::bar);
    for (const auto& [a, b] : { std::pair { 0, 2 }, { 2, 3 }, { 3, 1 } }) {
        f.click(f.atPoint(ids[a]));
        f.click(f.atPoint(ids[b]));
    }
    ASSERT_EQ(f.doc().bars.size(), 3);
    f.useTool(LinkageTool::motor);
    f.click(f.at((f.doc().pointById(ids[0])->pos() + f.doc().pointById(ids[2])->pos()) / 2));
    ASSERT_EQ(f.doc().motors.size(), 1);
    EXPECT_FALSE(named<QWidget>(f.shell, QStringLiteral("linkageEmptyHint")));

    // Space runs on the frame ticker; the badge shows the time; a failing step stops with a banner.
    f.useTool(LinkageTool::select);
    f.canvasKey(Qt::Key_Space);
    ASSERT_TRUE(f.lk().linkageRunning());
    ASSERT_TRUE(f.canvas()->tickerActive());
    frames.frame(16);
    EXPECT_NEAR(f.doc().timeMs, 33, 1e-6) << "the first frame steps 33 ms";
    EXPECT_EQ(f.visibleText(QStringLiteral("linkageRunText")), QStringLiteral("仿真 0.033 s"));
    for (int i = 0; i < 400 && f.lk().linkageRunning(); ++i)
        frames.frame(100);
    ASSERT_FALSE(f.lk().linkageRunning());
    ASSERT_TRUE(f.lk().linkageFailure());
    EXPECT_FALSE(f.canvas()->tickerActive());
    QWidget* banner = named<QWidget>(f.shell, QStringLiteral("linkage-failure-banner"));
    ASSERT_TRUE(banner);
    QTest::mouseClick(named<QToolButton>(banner, QStringLiteral("linkageFailureClose")), Qt::LeftButton);
    settle();
    EXPECT_FALSE(f.lk().linkageFailure());
    QTest::mouseClick(named<QToolButton>(f.shell, QStringLiteral("linkageReset")), Qt::LeftButton);
    settle();

    // A joint dragged through many previews: one undo step.
    const qsizetype undos = c.undoStack().size();
    const QPoint from = f.atPoint(ids[3]);
    QTest::mousePress(f.canvas(), Qt::LeftButton, {}, from);
    for (int i = 1; i <= 20; ++i)
        QTest::mouseMove(f.canvas(), from + QPoint(i, i / 2));
    QTest::mouseRelease(f.canvas(), Qt::LeftButton, {}, from + QPoint(20, 10));
    settle();
    EXPECT_EQ(c.undoStack().size(), undos + 1);
    EXPECT_EQ(c.status(), QStringLiteral("拖动机构对象"));

    // Ctrl+A, Escape, then Delete of one joint.
    f.canvasKey(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(f.lk().linkageSelection().size(), 7);
    EXPECT_TRUE(named<QToolButton>(f.shell, QStringLiteral("linkageDeleteSelection"))->isEnabled());
    f.canvasKey(Qt::Key_Escape);
    EXPECT_TRUE(f.lk().linkageSelection().isEmpty());
    EXPECT_FALSE(named<QToolButton>(f.shell, QStringLiteral("linkageDeleteSelection"))->isEnabled());
    f.click(f.atPoint(ids[3]));
    EXPECT_EQ(f.lk().linkageSelection(), QStringList { ids[3] });
    f.canvasKey(Qt::Key_Delete);
    EXPECT_FALSE(f.doc().pointById(ids[3]));
    c.undo();
    settle();
    ASSERT_TRUE(f.doc().pointById(ids[3]));

    // The wheel zooms about the pointer; the right button pans.
    const QPoint p(300, 260);
    const QPointF under((p.x() - f.doc().panX) / f.doc().zoom, (p.y() - f.doc().panY) / f.doc().zoom);
    const double zoom = f.doc().zoom;
    f.wheel(p, 1); // one notch of 120 units: e^(120 / 360)
    EXPECT_NEAR(f.doc().zoom, zoom * std::exp(1.0 / 3), 1e-9);
    EXPECT_NEAR((p.x() - f.doc().panX) / f.doc().zoom, under.x(), 1e-9);
    EXPECT_NEAR((p.y() - f.doc().panY) / f.doc().zoom, under.y(), 1e-9);
    EXPECT_EQ(f.visibleText(QStringLiteral("linkageZoomText")), formatFixed(f.doc().zoom * 100, 0) + "%");
    const QPointF pan(f.doc().panX, f.doc().panY);
    QTest::mousePress(f.canvas(), Qt::RightButton, {}, p);
    QTest::mouseMove(f.canvas(), p + QPoint(30, 20));
    QTest::mouseRelease(f.canvas(), Qt::RightButton, {}, p + QPoint(30, 20));
    settle();
    EXPECT_EQ(QPointF(f.doc().panX, f.doc().panY), pan + QPointF(30, 20));

    // The export frame: chosen in the animation menu, dragged on the canvas.
    whenOpen([](QWidget* popup) {
        auto* menu = qobject_cast<QMenu*>(popup);
        ASSERT_TRUE(menu);
        for (QAction* a : menu->actions())
            if (a->text() == QStringLiteral("框选导出范围"))
                return a->trigger();
        FAIL() << "no export frame entry";
    });
    QTest::mouseClick(named<QToolButton>(f.shell, QStringLiteral("linkageAnimationButton")), Qt::LeftButton);
    settle();
    ASSERT_EQ(f.lk().linkageTool(), LinkageTool::exportFrame);
    QTest::mousePress(f.canvas(), Qt::LeftButton, {}, QPoint(120, 120));
    QTest::mouseMove(f.canvas(), QPoint(300, 200));
    QTest::mouseMove(f.canvas(), QPoint(400, 320));
    QTest::mouseRelease(f.canvas(), Qt::LeftButton, {}, QPoint(400, 320));
    settle();
    ASSERT_TRUE(f.lk().linkageExportRegion());
    EXPECT_EQ(f.lk().linkageTool(), LinkageTool::select);

    // Saved in the fitted view, closed, and reopened from the recent row: the same bytes.
    QTest::mouseClick(named<QToolButton>(f.shell, QStringLiteral("linkageFit")), Qt::LeftButton);
    settle();
    const QString path = f.ts.path("road.linkage.json");
    f.nextPick = path;
    f.key(Qt::Key_S, Qt::ControlModifier);
    ASSERT_FALSE(c.dirty());
    const QByteArray saved = readFileBytes(path);
    ASSERT_EQ(saved, f.doc().encode());
    f.reopenFromRecent();
    ASSERT_EQ(c.moduleId(), QStringLiteral("linkage"));
    ASSERT_TRUE(QTest::qWaitFor([&f] { return f.canvas() != nullptr; }));
    settle();
    EXPECT_EQ(f.doc().encode(), saved);
}

} // namespace
} // namespace kvq
