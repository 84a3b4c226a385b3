// The mechanism canvas's pointer logic, driven with pointer events and no widgets. The documents
// stand at zoom 1 and pan (0, 0), so canvas pixels and world units coincide.

#include "modules/linkage/linkage_command_fixture.h"
#include "modules/linkage/ui/linkage_pointer.h"

#include <cmath>

namespace kvq::testing {
namespace {

using namespace kvq::test;

class LinkagePointerTest : public LinkageTest {
protected:
    LinkagePointerTest()
        : view(*c, [this] { ++repaints; })
    {
        LinkageCanvasDialogs dialogs;
        dialogs.barLength = [this](const LinkBar& bar, std::function<void(double, bool)> apply) {
            asked.append(QStringLiteral("bar ") + bar.id);
            if (beforeAnswer)
                beforeAnswer();
            if (answer)
                apply(*answer, true);
        };
        dialogs.dimension = [this](const LinkDimension& d, std::function<void(const LinkDimension&)> apply) {
            asked.append(QStringLiteral("dimension ") + d.id);
            if (answer)
                apply(d.copyWith({ .value = *answer }));
        };
        dialogs.number = [this](const QString& title, double initial, const QString& suffix, const QString& hint,
                             std::function<void(double)> apply) {
            asked.append(title + QStringLiteral(" | ") + QString::number(initial) + suffix + QStringLiteral(" | ")
                + hint);
            if (answer)
                apply(*answer);
        };
        dialogs.bevelPair = [this](std::function<void(const LinkBevelPairSpec&)> apply) {
            asked.append(QStringLiteral("bevel"));
            if (answer)
                apply(LinkBevelPairSpec {});
        };
        view.setDialogs(dialogs);
    }

    LinkPointerEvent ev(QPointF at, int id = 0)
    {
        time += 10;
        return { id, kind, buttons, at, modifiers, time };
    }
    // Long enough that the next click is no double click.
    void wait() { time += 1000; }
    void press(QPointF at, int id = 0) { view.onDown(ev(at, id)); }
    void move(QPointF at, int id = 0) { view.onMove(ev(at, id)); }
    void release(QPointF at, int id = 0) { view.onUp(ev(at, id)); }
    void click(QPointF at)
    {
        press(at);
        release(at);
    }
    // A drag in several moves, as a mouse reports it.
    void drag(QPointF from, QPointF to, int steps = 8)
    {
        press(from);
        for (int i = 1; i <= steps; ++i)
            move(from + (to - from) * i / steps);
        release(to);
    }
    void tool(LinkageTool t) { lk().setLinkageTool(t); }
    qsizetype undos() const { return c->undoStack().size(); }

    LinkageViewState view;
    int repaints = 0;
    qint64 time = 0;
    LinkPointerKind kind = LinkPointerKind::mouse;
    Qt::MouseButtons buttons = Qt::LeftButton;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    QStringList asked;
    std::optional<double> answer;
    std::function<void()> beforeAnswer;
};

TEST_F(LinkagePointerTest, PressToolsCreateThroughTheController)
{
    struct Case {
        LinkageTool tool;
        QList<QPointF> presses;
        std::function<qsizetype(const LinkageDoc&)> count;
        qsizetype expected;
    };
    const auto points = [](const LinkageDoc& d) { return d.points.size(); };
    const Case cases[] = {
        { LinkageTool::joint, { { 10, 10 } }, points, 1 },
        { LinkageTool::frame, { { 10, 10 } },
            [](const LinkageDoc& d) { return d.points.size() == 1 && d.points[0].anchor ? qsizetype(1) : 0; }, 1 },
        // Each bar press takes the point under it or adds one.
        { LinkageTool::bar, { { 0, 0 }, { 100, 0 } }, [](const LinkageDoc& d) { return d.bars.size(); }, 1 },
        { LinkageTool::bar, { { 0, 0 }, { 100, 0 } }, points, 2 },
        { LinkageTool::spring, { { 0, 0 }, { 100, 0 } }, [](const LinkageDoc& d) { return d.springs.size(); }, 1 },
        { LinkageTool::damper, { { 0, 0 }, { 100, 0 } }, [](const LinkageDoc& d) { return d.dampers.size(); }, 1 },
        { LinkageTool::line, { { 0, 0 }, { 100, 0 } }, [](const LinkageDoc& d) { return d.lines.size(); }, 1 },
        { LinkageTool::eccentric, { { 50, 50 } }, [](const LinkageDoc& d) { return d.eccentrics.size(); }, 1 },
        // The motor tool needs an element under the press.
        { LinkageTool::motor, { { 300, 300 } }, [](const LinkageDoc& d) { return d.motors.size(); }, 0 },
    };
    for (const Case& k : cases) {
        open(LinkageDoc::empty());
        tool(k.tool);
        for (const QPointF p : k.presses)
            click(p);
        EXPECT_EQ(k.count(*doc()), k.expected) << linkEnumName(k.tool).toStdString();
    }

    open(docs::fourBar());
    tool(LinkageTool::motor);
    click({ 100, 80 });
    EXPECT_EQ(doc()->motors.size(), 2);
}

TEST_F(LinkagePointerTest, SliderCamGearAndExportFrameDrafts)
{
    tool(LinkageTool::slider);
    click({ 100, 100 });
    const LinkPoint rail = doc()->points.last();
    EXPECT_EQ(rail.kind, LinkPointKind::slider);
    EXPECT_EQ(rail.slideLength, 320);
    EXPECT_EQ(rail.slideAngle, 0);
    EXPECT_EQ(rail.slideOrigin(), QPointF(100, 100));
    tool(LinkageTool::slider);
    const QPointF start(300, 300);
    const QPointF end = start + 8 * QPointF(std::cos(44 * M_PI / 180), std::sin(44 * M_PI / 180));
    press(start);
    move(end);
    EXPECT_EQ(view.draftPreview()->label, QStringLiteral("45° 导轨"));
    release(end);
    const LinkPoint short_ = doc()->points.last();
    EXPECT_EQ(short_.slideLength, 20);
    EXPECT_DOUBLE_EQ(short_.slideAngle, 45);
    EXPECT_EQ(short_.slideOrigin(), (start + end) / 2);

    tool(LinkageTool::cam);
    click({ 600, 600 });
    EXPECT_EQ(doc()->cams.last().rx, 58);
    EXPECT_EQ(doc()->cams.last().ry, 42);
    tool(LinkageTool::cam);
    drag({ 900, 900 }, { 905, 900 }, 1);
    EXPECT_EQ(doc()->cams.last().rx, 14);
    EXPECT_EQ(doc()->cams.last().ry, 10);
    EXPECT_FALSE(view.draftPreview());

    // A gear click on empty canvas has radius 44; on a gear, the new one meshes on its right.
    open(LinkageDoc::empty());
    tool(LinkageTool::gear);
    click({ 0, 0 });
    ASSERT_EQ(doc()->gears.size(), 1);
    const LinkGear first = doc()->gears[0];
    EXPECT_EQ(first.radius, 44);
    tool(LinkageTool::chain);
    click({ 10, 0 });
    ASSERT_EQ(doc()->gears.size(), 2);
    const LinkGear second = doc()->gears[1];
    EXPECT_EQ(second.kind, LinkGearKind::sprocket);
    EXPECT_EQ(second.radius, 44);
    // The mesh distance 88, put on the grid by the command.
    EXPECT_EQ(linkageGearMeshDistance(first, linkageProbeGear(LinkGearKind::sprocket, 44)), 88);
    EXPECT_EQ(doc()->pointById(second.center)->pos(), QPointF(90, 0));
    EXPECT_EQ(doc()->meshes.size(), 1);

    // An export frame needs 12 units each way; the tool returns to select either way.
    tool(LinkageTool::exportFrame);
    drag({ 0, 0 }, { 11, 40 });
    EXPECT_FALSE(lk().linkageExportRegion());
    EXPECT_EQ(lk().linkageTool(), LinkageTool::select);
    tool(LinkageTool::exportFrame);
    press({ 40, 30 });
    move({ 0, 0 });
    EXPECT_EQ(view.exportFrameDraft(), QRectF(0, 0, 40, 30));
    release({ 0, 0 });
    EXPECT_EQ(lk().linkageExportRegion(), QRectF(0, 0, 40, 30));
    EXPECT_FALSE(view.exportFrameDraft());
}

TEST_F(LinkagePointerTest, SelectPressesMarqueesAndToggles)
{
    open(docs::fourBar());
    lk().selectLinkage(QStringLiteral("P1"));
    press({ 300, 300 });
    EXPECT_TRUE(lk().linkageSelection().isEmpty()) << "a press on empty canvas clears the selection";
    move({ 302, 302 });
    EXPECT_TRUE(view.marquee());
    release({ 302, 302 });
    EXPECT_TRUE(lk().linkageSelection().isEmpty()) << "within 4 px selects nothing";

    // The rectangle (0, 0)-(200, 100) takes its left and top edges, not its right and bottom ones,
    // and bar X, whose box meets it while its segment passes beside it.
    open(docOf({ pt("L", 0, 50), pt("R", 200, 50), pt("T", 100, 0), pt("Bm", 100, 100), pt("I", 100, 50),
                   pt("E1", 198, 160), pt("E2", 320, -40) },
        { bar("X", "E1", "E2") }));
    for (const auto& [from, to] : { std::pair { QPointF(0, 0), QPointF(200, 100) }, { QPointF(200, 100), QPointF(0, 0) } }) {
        drag(from, to);
        EXPECT_EQ(lk().linkageSelection(), (QStringList { "L", "T", "I", "X" }));
    }

    // Ctrl takes the element out of the selection and back in.
    open(docs::fourBar());
    lk().selectLinkage(QStringLiteral("P2"));
    modifiers = Qt::ControlModifier;
    click({ 0, 40 });
    EXPECT_TRUE(lk().linkageSelection().isEmpty());
    wait();
    click({ 0, 40 });
    EXPECT_EQ(lk().linkageSelection(), QStringList { "P2" });
    modifiers = Qt::NoModifier;

    // A touch on empty canvas pans instead.
    kind = LinkPointerKind::touch;
    press({ 300, 300 });
    EXPECT_TRUE(view.panning());
    move({ 320, 310 });
    release({ 320, 310 });
    EXPECT_EQ(QPointF(doc()->panX, doc()->panY), QPointF(20, 10));
}

TEST_F(LinkagePointerTest, DragsCommitOnceWithMergesAndRefusals)
{
    open(docs::fourBar());
    const qsizetype before = undos();
    drag({ 100, 80 }, { 120, 100 }, 20);
    EXPECT_EQ(undos(), before + 1) << "many previews, one undo step";
    EXPECT_EQ(c->status(), QStringLiteral("拖动机构对象"));

    // A bar drag translates both ends.
    open(docOf({ pt("A", 0, 0), pt("B", 100, 0), pt("C", 300, 300) }, { bar("B1", "A", "B") }));
    drag({ 50, 0 }, { 50, 30 });
    EXPECT_EQ(point("A").pos(), QPointF(0, 30));
    EXPECT_EQ(point("B").pos(), QPointF(100, 30));

    struct Case {
        LinkageDocPtr doc;
        QPointF from;
        QPointF to;
        const char* status;
        int points;
        const char* selected;
    };
    const Case cases[] = {
        { docOf({ pt("A", 0, 0), pt("B", 200, 0) }), { 0, 0 }, { 195, 0 }, "吸附合并到 B", 1, "B" },
        // A frame point survives a merge with a free hinge.
        { docOf({ pt("A", 0, 0, true), pt("B", 200, 0) }), { 0, 0 }, { 195, 0 }, "吸附合并到 A", 1, "A" },
        { docOf({ pt("A", 0, 0), pt("B", 200, 0, true) }, { bar("B1", "A", "B") }), { 0, 0 }, { 195, 0 },
            "两端已在同一杆件上，无需合并", 2, "B" },
    };
    for (const Case& k : cases) {
        open(k.doc);
        drag(k.from, k.to);
        EXPECT_EQ(c->status(), QString::fromUtf8(k.status));
        EXPECT_EQ(doc()->points.size(), k.points) << k.status;
        EXPECT_EQ(lk().linkageSelection(), QStringList { QString::fromLatin1(k.selected) }) << k.status;
        EXPECT_EQ(undos(), 1) << k.status;
    }

    // A drag that never went 4 px from its press is a click: no undo step.
    open(docs::fourBar());
    drag({ 100, 80 }, { 102, 81 });
    EXPECT_EQ(undos(), 0);
}

TEST_F(LinkagePointerTest, RailAndDimensionDrags)
{
    open(docOf({ pt("A", 0, 0, true), pt("B", 100, 0, true), slider("S", 0, 200, 200) })
             ->copyWith({ .dimensions = QList<LinkDimension> { dimension("Q1", "A", "B") } }));
    // The rail is pressed away from its slider; the move snaps to the grid.
    drag({ 80, 200 }, { 94, 231 });
    EXPECT_EQ(c->status(), QStringLiteral("平移滑块导轨"));
    EXPECT_EQ(point("S").slideOrigin(), QPointF(10, 230));
    EXPECT_EQ(undos(), 1);

    // The line (y 26) moves along its normal; the label (100, 30) only along the line.
    drag({ 20, 26 }, { 20, 36 });
    EXPECT_EQ(doc()->dimensionById(QStringLiteral("Q1"))->lineOffset, 10);
    EXPECT_EQ(c->status(), QStringLiteral("移动尺寸标注"));
    drag({ 50, 40 }, { 50, 50 });
    EXPECT_EQ(doc()->dimensionById(QStringLiteral("Q1"))->textShift, 0);
    EXPECT_EQ(undos(), 3);

    // Two short releases on the dimension within 350 ms open its dialog.
    answer = 150;
    click({ 50, 40 });
    click({ 51, 40 });
    EXPECT_EQ(asked, QStringList { "dimension Q1" });
}

TEST_F(LinkagePointerTest, DoubleClicksOpenDialogsThatApplyByIdOnly)
{
    open(docs::fourBar());
    answer = 55;
    const auto doubleClick = [this](QPointF at) {
        wait();
        click(at);
        click(at + QPointF(3, 0));
    };
    doubleClick({ 50, 60 });
    EXPECT_EQ(asked, QStringList { "bar B2" });
    EXPECT_EQ(doc()->barById(QStringLiteral("B2"))->length, 55);

    // The bar deleted while its dialog is open: the answer changes nothing.
    beforeAnswer = [this] { lk().deleteLinkageObject(QStringLiteral("B2")); };
    doubleClick({ 50, 60 });
    EXPECT_FALSE(doc()->barById(QStringLiteral("B2")));
    beforeAnswer = nullptr;

    // Empty canvas: the select tool draws marquees, so nothing is added; other tools open nothing.
    asked.clear();
    const qsizetype count = doc()->points.size();
    doubleClick({ 400, 400 });
    EXPECT_EQ(doc()->points.size(), count);
    tool(LinkageTool::constraintRigid);
    doubleClick({ 0, 20 });
    EXPECT_TRUE(asked.isEmpty());
}

TEST_F(LinkagePointerTest, FixedAngleAndBevelAskFirst)
{
    open(docs::fourBar());
    tool(LinkageTool::constraintAngle);
    click({ 0, 20 });
    click({ 100, 40 });
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0], QStringLiteral("固定角度：B1 ↔ B3 | -180° | 两杆方向差；0° = 平行，90° = 垂直"));
    EXPECT_TRUE(doc()->constraints.isEmpty()) << "cancelled";
    EXPECT_EQ(lk().linkagePendingConstraintTarget(), QStringLiteral("B1"));
    answer = 30;
    click({ 100, 40 });
    ASSERT_EQ(doc()->constraints.size(), 1);
    EXPECT_EQ(doc()->constraints[0].kind, LinkConstraintKind::fixedAngle);

    tool(LinkageTool::bevel);
    click({ 500, 500 });
    EXPECT_EQ(asked.last(), QStringLiteral("bevel"));
    EXPECT_EQ(doc()->gears.size(), 2);
}

TEST_F(LinkagePointerTest, PanPinchAndBadInputEndGesturesCleanly)
{
    open(docs::fourBar());
    lk().setLinkageRunning(true);
    tool(LinkageTool::joint);
    buttons = Qt::RightButton;
    press({ 10, 10 });
    EXPECT_FALSE(lk().linkageRunning()) << "a press stops the simulation";
    EXPECT_EQ(view.cursor(), LinkCursor::grabbing);
    move({ 40, 30 });
    release({ 40, 30 });
    EXPECT_EQ(QPointF(doc()->panX, doc()->panY), QPointF(30, 20));
    EXPECT_EQ(doc()->points.size(), 4) << "a pan creates nothing";
    buttons = Qt::LeftButton;

    // A second finger ends the drag without committing it and pinches; a third is ignored.
    open(docs::fourBar()->copyWith({ .panX = 0.0, .panY = 0.0 }));
    tool(LinkageTool::select);
    kind = LinkPointerKind::touch;
    press({ 100, 80 }, 1);
    move({ 110, 90 }, 1);
    press({ 210, 90 }, 2);
    press({ 250, 250 }, 3);
    EXPECT_TRUE(view.pinching());
    move({ 310, 90 }, 2);
    EXPECT_DOUBLE_EQ(doc()->zoom, 2);
    EXPECT_EQ(QPointF(doc()->panX, doc()->panY), QPointF(-160, -90));
    release({ 310, 90 }, 2);
    release({ 250, 250 }, 3);
    release({ 110, 90 }, 1);
    EXPECT_EQ(undos(), 0);
    EXPECT_FALSE(view.gestureActive());

    // An undo under a running drag ends it: the release commits nothing.
    open(docs::fourBar());
    kind = LinkPointerKind::mouse;
    tool(LinkageTool::joint);
    click({ 300, 300 });
    tool(LinkageTool::select);
    press({ 100, 80 });
    move({ 120, 90 });
    c->undo();
    const LinkageDocPtr undone = doc();
    move({ 140, 100 });
    release({ 140, 100 });
    EXPECT_EQ(doc(), undone);
    EXPECT_FALSE(c->canUndo());

    // A cancelled pointer leaves the last preview without an undo step.
    press({ 100, 80 });
    move({ 130, 90 });
    view.onCancel(0);
    EXPECT_FALSE(c->canUndo());
    EXPECT_FALSE(view.gestureActive());
}

TEST_F(LinkagePointerTest, KeysWheelTicksAndCursor)
{
    open(docs::fourBar());
    lk().selectLinkage(QStringLiteral("P3"));
    EXPECT_TRUE(view.onKey(Qt::Key_Delete, true));
    EXPECT_TRUE(doc()->pointById(QStringLiteral("P3"))) << "a repeat does nothing";
    EXPECT_TRUE(view.onKey(Qt::Key_Delete, false));
    EXPECT_FALSE(doc()->pointById(QStringLiteral("P3")));
    tool(LinkageTool::bar);
    lk().selectLinkage(QStringLiteral("P1"));
    EXPECT_TRUE(view.onKey(Qt::Key_Escape, false));
    EXPECT_EQ(lk().linkageTool(), LinkageTool::select);
    EXPECT_TRUE(lk().linkageSelection().isEmpty());
    EXPECT_FALSE(view.onKey(Qt::Key_A, false));

    view.onScroll({ 50, 50 }, 360);
    EXPECT_DOUBLE_EQ(doc()->zoom, std::exp(-1.0));
    open(docs::fourBar()->copyWith({ .zoom = 8.0 }));
    view.onScroll({ 50, 50 }, -120);
    EXPECT_EQ(doc()->zoom, 8);
    EXPECT_EQ(doc()->panX, 0);

    // Space runs; the first frame steps 33 ms, a stalled one 33, a quick one its own time.
    open(docs::fourBar());
    EXPECT_TRUE(view.onKey(Qt::Key_Space, false));
    ASSERT_TRUE(lk().linkageRunning());
    view.tickerStarted();
    const auto stepOf = [&](double elapsed) {
        const double t0 = doc()->timeMs;
        view.onTick(elapsed);
        return doc()->timeMs - t0;
    };
    EXPECT_NEAR(stepOf(0), 33, 1e-9);
    EXPECT_NEAR(stepOf(200), 33, 1e-9);
    EXPECT_NEAR(stepOf(216), 16, 1e-9);

    // Cursor: crosshair for drawing tools, a hand over elements, a move cursor over a rail.
    open(docOf({ pt("A", 0, 0), slider("S", 0, 200, 200) }));
    view.onHover({ 0, 0 });
    EXPECT_EQ(view.cursor(), LinkCursor::grab);
    view.onHover({ 80, 200 });
    EXPECT_EQ(view.cursor(), LinkCursor::move);
    view.onHover({ 300, 300 });
    EXPECT_EQ(view.cursor(), LinkCursor::arrow);
    view.onLeave();
    EXPECT_FALSE(view.hoverWorld());
    tool(LinkageTool::gear);
    EXPECT_EQ(view.cursor(), LinkCursor::crosshair);
}

} // namespace
} // namespace kvq::testing
