/*
 * Plays mouse, wheel and pinch input into a canvas in the bar, circular and flow views and
 * compares the project, the undo stack, the status and the canvas's drag state with worked-out
 * values. A test first calls make() with a project, then takes its positions from a layout built
 * on that same project, so the pointer lands where the canvas draws. A drag has two stages: the
 * pointer first passes the drag distance, which fixes the mode and the anchor, and later moves are
 * measured from there. Most expected angles follow from A1, which starts at 40 degrees in lane 0
 * and lasts 40.
 */
#include "canvas_fixture.h"
#include "modules/sequence/layout/dep_routes.h"
#include "modules/sequence/layout/flow_layout.h"
#include "modules/sequence/sequence_hit_test.h"
#include "theme/qt_theme.h"

#include <QImage>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <cmath>
#include <functional>

namespace kvq::testing {
namespace {

// The vector must not be zero: it has no direction, and the division would give values that are
// not finite.
QPointF unit(QPointF v)
{
    return v / std::hypot(v.x(), v.y());
}

class CanvasViewTest : public CanvasTest {
public:
    // Degrees of the bar plot as logical pixels.
    double px(double degrees) const { return degrees / 360 * bar().span(); }
    // Names a lane by an action drawn in it, so a test needs no lane heights of its own.
    double laneY(const QString& id) const { return rectOf(id).center().y(); }

    // Presses at `from` and moves past the drag distance along `direction`; the drag anchor.
    QPointF beginDragAlong(QPointF from, QPointF direction)
    {
        press(from);
        // The drag distance is in canvas pixels but the points here are logical, hence the
        // division: at zoom 2 the pointer moves half as far in logical units and just as far on
        // the screen. Callers pick a direction that leaves the value under test alone, such as
        // straight up or down when the start angle matters.
        const QPointF anchor = from + unit(direction) * slop / project().viewState.zoom;
        moveTo(anchor);
        return anchor;
    }
};

// ---- Moving a bar in the bar view

struct LaneMoveCase {
    const char* name;
    QString laneAction; // an action in the target lane
    int lane;
    // Measured from the drag anchor, not from the press. The fraction is there to show snapping:
    // 40 + 10.6 = 50.6 becomes 50 on the 5 degree grid.
    double degrees;
    double start;
    // False when the action would overlap another in time. The move is still carried out, and only
    // the mark and the status tell of the overlap.
    bool valid;
    QString status;
};

class CanvasBarMoveTest : public CanvasViewTest, public ::testing::WithParamInterface<LaneMoveCase> { };

TEST_P(CanvasBarMoveTest, CrossingALaneSnapsTheStartAndMovesTheActionWithTwoUndoEntries)
{
    const LaneMoveCase& k = GetParam();
    make(threeLanes());
    const QPointF anchor = beginDrag(rectOf("A1").center());
    ASSERT_EQ(canvas->dragMode(), DragMode::move);
    EXPECT_EQ(project().viewState.selectedIds, QList<QString> { "A1" });
    // Counted after the drag has begun, so only the entries of the moves below are compared.
    const qsizetype undo = c->undoStack().size();

    // In the occupied lane, 40 + 270.6 = 310.6 snaps to 310, and A1 then runs to 350, across A3.
    moveTo({ anchor.x() + px(k.degrees), laneY(k.laneAction) });
    EXPECT_EQ(c->undoStack().size(), undo + 2);
    EXPECT_EQ(action("A1").layer, k.lane);
    EXPECT_DOUBLE_EQ(action("A1").startAngle, k.start);
    EXPECT_EQ(c->status(), k.status);
    EXPECT_EQ(canvas->dropLane(), k.lane);
    EXPECT_EQ(canvas->dropValid(), k.valid);
    EXPECT_EQ(canvas->guideAngle(), k.start);
    EXPECT_TRUE(c->dirty());

    // Within the new lane only the start changes, and the status stays.
    moveTo({ anchor.x() + px(k.degrees + 5), laneY(k.laneAction) });
    EXPECT_EQ(c->undoStack().size(), undo + 3);
    EXPECT_DOUBLE_EQ(action("A1").startAngle, k.start + 5);
    EXPECT_EQ(c->status(), k.status);

    // The moves have already changed the project, so the release adds no undo entry and only
    // clears the drag state, the drop lane and the guide.
    release({ anchor.x() + px(k.degrees + 5), laneY(k.laneAction) });
    EXPECT_EQ(c->undoStack().size(), undo + 3);
    EXPECT_EQ(canvas->dragMode(), DragMode::none);
    EXPECT_FALSE(canvas->dropLane());
    EXPECT_FALSE(canvas->guideAngle());
}

INSTANTIATE_TEST_SUITE_P(Lanes, CanvasBarMoveTest,
    ::testing::Values(LaneMoveCase { "FreeLane", "A2", 1, 10.6, 50, true, "移至 L2 · 槽 1" },
        LaneMoveCase { "OccupiedLane", "A3", 2, 270.6, 310, false, "移至 L3 · 槽 1（有动作时间重叠）" }),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Resizing in the bar view

struct ResizeCase {
    const char* name;
    // True when the start of the bar is held, false when its end is.
    bool startEnd;
    double degrees;
    double start;
    double duration;
};

class CanvasBarResizeTest : public CanvasViewTest, public ::testing::WithParamInterface<ResizeCase> { };

TEST_P(CanvasBarResizeTest, EitherEndFollowsThePointerSnappedAndKeepsFiveDegrees)
{
    const ResizeCase& k = GetParam();
    make(threeLanes());
    const QRectF r = rectOf("A1");
    const QPointF anchor = beginDrag({ k.startEnd ? r.left() : r.right(), r.center().y() });
    ASSERT_EQ(canvas->dragMode(), k.startEnd ? DragMode::resizeStart : DragMode::resize);
    // The end that is not held stays put. Pulling the start from 40 by -12.2 gives 27.8, which
    // snaps to 30, and with the end still at 80 the duration grows to 50. The guide follows the
    // end being held.
    moveTo({ anchor.x() + px(k.degrees), anchor.y() });
    EXPECT_DOUBLE_EQ(action("A1").startAngle, k.start);
    EXPECT_DOUBLE_EQ(action("A1").durationAngle, k.duration);
    EXPECT_EQ(canvas->guideAngle(), k.startEnd ? k.start : k.start + k.duration);
    if (k.startEnd) {
        EXPECT_EQ(c->status(), QStringLiteral("调整起始角"));
    }
}

// The limits, traced: the end at 80 - 200 would pass the start, so the duration stops at 5. The
// start at 40 + 100 would pass the end, so it stops at 80 - 5 = 75. The start at 40 - 100 is below
// zero, so it stops at 0 and the bar lasts 80.
INSTANTIATE_TEST_SUITE_P(Ends, CanvasBarResizeTest,
    ::testing::Values(ResizeCase { "EndToTheRight", false, 20.3, 40, 60 },
        ResizeCase { "EndFarLeft", false, -200, 40, 5 }, ResizeCase { "StartToTheLeft", true, -12.2, 30, 50 },
        ResizeCase { "StartFarRight", true, 100, 75, 5 }, ResizeCase { "StartPastZero", true, -100, 0, 80 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CanvasViewTest, ShortBarPicksItsEndOrItsBodyByDistance)
{
    // 6 degrees at 734 pixels per cycle: about 12 pixels long.
    Project p = threeLanes();
    p.actions[0].durationAngle = 6;
    make(p);
    const QRectF r = rectOf("A1");
    struct Row {
        QPointF press;
        DragMode mode;
    };
    // Distance counts in both directions: 8 pixels above the centre is the root of 6.1 squared
    // plus 8 squared, about 10.1, from either end, which is too far for a resize although the
    // point is no further along the bar than the centre.
    for (const Row& row : { Row { r.center(), DragMode::resizeStart }, // 6 px from each end: the start wins
             Row { r.center() - QPointF(0, 8), DragMode::move }, // 10 px from both ends
             Row { { r.right() - 1, r.center().y() }, DragMode::resize } }) {
        // r is read once for all the rows, so a drag must not alter the bar's angles. A vertical
        // push keeps the pointer's x.
        beginDragAlong(row.press, { 0, 1 });
        EXPECT_EQ(canvas->dragMode(), row.mode) << row.press.x() << "," << row.press.y();
        release(row.press);
    }
}

// ---- Circular view

struct CircularCase {
    const char* name;
    // Decides what is held: A1's arc runs from 40 to 80 degrees, so 60 is its body, 80 its end and
    // 40 its start.
    double pressAngle;
    int targetLane;
    double targetAngle;
    bool shift;
    DragMode mode;
    double start;
    double duration;
    int layer;
};

class CanvasCircularTest : public CanvasViewTest, public ::testing::WithParamInterface<CircularCase> { };

TEST_P(CanvasCircularTest, DragsTurnArcsAndShiftMovesBetweenRings)
{
    const CircularCase& k = GetParam();
    make(threeLanes(), ViewMode::circular);
    const QPointF center = circle().center();
    const QPointF d = polar(center, circle().radiusFor(0), k.pressAngle);
    // A radial slop leaves the angle as pressed.
    beginDragAlong(d, d - center);
    ASSERT_EQ(canvas->dragMode(), k.mode);
    // Without Shift the pointer's turn counts: from 60 to 90 is 30 degrees, so the start goes from
    // 40 to 70. With Shift the same turn is ignored and only the ring under the pointer counts.
    moveTo(polar(center, circle().radiusFor(k.targetLane), k.targetAngle),
        k.shift ? Qt::ShiftModifier : Qt::NoModifier);
    // The angles come back from points on a circle, so tiny rounding errors are allowed for.
    EXPECT_NEAR(action("A1").startAngle, k.start, 1e-9);
    EXPECT_NEAR(action("A1").durationAngle, k.duration, 1e-9);
    EXPECT_EQ(action("A1").layer, k.layer);
}

INSTANTIATE_TEST_SUITE_P(Drags, CanvasCircularTest,
    ::testing::Values(CircularCase { "MoveTurns", 60, 0, 90, false, DragMode::move, 70, 40, 0 },
        CircularCase { "ShiftMoveChangesTheRingOnly", 60, 2, 90, true, DragMode::move, 40, 40, 2 },
        CircularCase { "EndResizeSnaps", 80, 0, 100.2, false, DragMode::resize, 40, 60, 0 },
        CircularCase { "StartResizeSnaps", 40, 0, 27.8, false, DragMode::resizeStart, 30, 50, 0 }),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Dependency routes

class CanvasRouteTest : public CanvasViewTest, public ::testing::WithParamInterface<ViewMode> {
protected:
    // Finds a point on the A1->A2 route and the direction of the line there, from the same route
    // builder as the view under test. The tests press on the point and pass the drag distance
    // along the direction, which leaves the offset unchanged.
    RouteGrip grip() const
    {
        const QString key = QStringLiteral("A1->A2");
        switch (GetParam()) {
        case ViewMode::bar:
            for (const BarDepRoute& r : buildBarDepRoutes(project(), bar()))
                if (r.key() == key)
                    return gripOf(r.points);
            break;
        case ViewMode::circular:
            for (const ArcDepRoute& r : buildArcDepRoutes(project(), circle()))
                if (r.key() == key) {
                    const QPainterPath path = r.buildPath();
                    // The path's angle is in degrees and counts counter-clockwise, while y grows
                    // downwards on the canvas. The sine is therefore negated: an angle of 90
                    // degrees gives (0, -1), which is up.
                    const double a = path.angleAtPercent(0.5) * M_PI / 180;
                    return { path.pointAtPercent(0.5), { std::cos(a), -std::sin(a) } };
                }
            break;
        case ViewMode::flow:
            // Looping over a member of the temporary layout keeps the whole layout alive until the
            // loop ends.
            for (const FlowEdgeRoute& r : FlowLayout(project()).routes)
                if (r.key() == key)
                    return gripOf(r.points);
            break;
        }
        // Reached only when none of the view's routes has the key. It records a failure without
        // leaving the test, so an empty grip is still returned.
        ADD_FAILURE() << "no route";
        return {};
    }
};

TEST_P(CanvasRouteTest, DraggingARouteShiftsItAndNothingElse)
{
    make(withRoute(), GetParam());
    const RouteGrip g = grip();
    ASSERT_EQ(hitDepKey(project(), size(), g.point), QStringLiteral("A1->A2"));
    // A handle at the same point could take the press and turn the drag into a resize, so the grip
    // has to be clear of one for the mode below to mean anything.
    ASSERT_FALSE(hitHandle(project(), size(), g.point));
    const QList<Action> before = project().actions;

    const QPointF anchor = beginDragAlong(g.point, g.along);
    ASSERT_EQ(canvas->dragMode(), DragMode::dep);
    EXPECT_EQ(canvas->selectedDep(), QStringLiteral("A1->A2"));
    // Along the normal in the circular view; the other views take the part along the route's axis.
    const QPointF push
        = GetParam() == ViewMode::circular ? unit(anchor - circle().center()) * 25 : QPointF(25, 25);
    // With 25 in both x and y, a horizontal and a vertical run each take a part of 25, so one
    // expected offset serves every view.
    moveTo(anchor + push);
    EXPECT_NEAR(action("A2").deps[0].routeOffset, 25, 1e-9);
    EXPECT_EQ(c->status(), QStringLiteral("调整依赖走线 A1→A2"));
    // Only the starts and lanes are compared. Whole actions would differ, since the offset is
    // stored in A2's dependency.
    for (qsizetype i = 0; i < before.size(); ++i) {
        EXPECT_EQ(project().actions[i].startAngle, before[i].startAngle);
        EXPECT_EQ(project().actions[i].layer, before[i].layer);
    }
    release(anchor + push);
    EXPECT_EQ(canvas->selectedDep(), QStringLiteral("A1->A2"));
}

INSTANTIATE_TEST_SUITE_P(Views, CanvasRouteTest,
    ::testing::Values(ViewMode::bar, ViewMode::circular, ViewMode::flow),
    [](const auto& info) { return std::to_string(int(info.param)); });

TEST_F(CanvasViewTest, TapOnARouteSelectsItAndKeepsTheActionsUntilATapOnNothing)
{
    make(withRoute());
    // Selected beforehand to show that a route and actions can be selected together: the tap on
    // the route must leave A3 as it is, and the tap on nothing must clear both.
    seq().select(QStringLiteral("A3"));
    const RouteGrip g = gripOf(buildBarDepRoutes(project(), bar()).first().points);
    click(g.point);
    EXPECT_EQ(canvas->selectedDep(), QStringLiteral("A1->A2"));
    EXPECT_EQ(project().viewState.selectedIds, QList<QString> { "A3" });
    EXPECT_EQ(c->status(), QStringLiteral("已选中依赖 A1->A2：拖动可沿法线平移走线，双击复位"));

    click({ 150, 40 });
    EXPECT_FALSE(canvas->selectedDep());
    EXPECT_TRUE(project().viewState.selectedIds.isEmpty());

    // Ctrl adds to the selection.
    click(rectOf("A1").center());
    click(rectOf("A2").center(), Qt::ControlModifier);
    EXPECT_EQ(project().viewState.selectedIds, (QList<QString> { "A1", "A2" }));
}

TEST_F(CanvasViewTest, RepaintShowsTheKeptPictureUntilAnythingItShowsChanges)
{
    make(withRoute());
    const auto shown = [&] { return canvas->grab().toImage(); };
    // A second canvas on the same controller shares the project and the view but has no earlier
    // picture to reuse, so it shows what a full drawing looks like now. It does not share the
    // first canvas's selected route, so the two compare equal only while no route is selected.
    const auto fresh = [&] {
        CanvasView other(*c);
        other.resize(canvas->size());
        return other.grab().toImage();
    };
    const QImage first = shown();
    EXPECT_EQ(shown(), first);
    EXPECT_EQ(first, fresh());
    // Each change shows at once, as a canvas that never drew before shows it.
    const std::vector<std::pair<const char*, std::function<void()>>> changes {
        { "document", [&] { seq().setActionStart(QStringLiteral("A2"), 230, false); } },
        { "selection", [&] { click(rectOf("A1").center()); } },
        { "view", [&] { seq().zoomBy(1.25); } },
        { "mode", [&] { seq().setViewMode(ViewMode::circular); } },
        { "size", [&] { canvas->resize(width - 120, height); } },
    };
    QImage before = first;
    // The changes build on one another, and their order matters: the click on A1 uses its place in
    // the bar view, so it comes before the change to the circular view.
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        change();
        const QImage now = shown();
        // Guards the comparison below: a change that altered nothing on screen would match a fresh
        // drawing even if the old picture had been kept.
        EXPECT_NE(now, before);
        EXPECT_EQ(now, fresh());
        before = now;
    }
    // The canvas's own overlay: a selected route shows, and goes again with the selection.
    seq().setViewMode(ViewMode::bar);
    const QImage plain = shown();
    // The layout is built from the canvas's present size, because the last change made it 120
    // pixels narrower and the route has moved with it.
    click(gripOf(buildBarDepRoutes(project(), BarLayout(project(), QSizeF(canvas->size()))).first().points)
              .point);
    ASSERT_TRUE(canvas->selectedDep());
    EXPECT_NE(shown(), plain);
    click({ 150, 40 });
    EXPECT_EQ(shown(), fresh());
}

// The route has to win by more than 1.5 pixels. At (5, 2) the end is about 5.4 away and 2 + 1.5 =
// 3.5 is less, so the press takes the route.
TEST_F(CanvasViewTest, PressNearAnEndTakesTheRouteOnlyWhenItIsClearlyNearer)
{
    // The route leaves A1's right end along the bar's centre line.
    make(withRoute());
    const QList<QPointF> route = buildBarDepRoutes(project(), bar()).first().points;
    const QPointF end(rectOf("A1").right(), rectOf("A1").center().y());
    struct Row {
        QPointF offset; // from the end
        double routeDistance;
        DragMode mode;
    };
    // 5.4 pixels from the end and 2 from the route, off the bar: the route. 5 from the end and
    // 4 from the route: 4 + 1.5 is not below 5, so the end.
    for (const Row& row : { Row { { 5, 2 }, 2, DragMode::dep }, Row { { 3, 4 }, 4, DragMode::resize } }) {
        const QPointF p = end + row.offset;
        // Confirms that the line runs straight on from the end, so that the offset's y really is
        // the distance to the route.
        ASSERT_NEAR(distanceToPolyline(route, p), row.routeDistance, 1e-9);
        beginDragAlong(p, { 0, -1 });
        EXPECT_EQ(canvas->dragMode(), row.mode) << row.offset.x();
        release(p);
    }
}

// ---- Zone boundaries and the cursor

TEST_F(CanvasViewTest, ZoneBoundaryDragSnapsWithoutAnUndoEntry)
{
    make(threeLanes());
    // Two zones meet at 90 degrees, so the press 3 pixels to the right is equally near the end of
    // one and the start of the other.
    const double x90 = bar().xFor(90);
    beginDragAlong({ x90 + 3, 110 }, { 0, 1 });
    // Moving a boundary has no drag mode of its own, so the mode stays at none while the drag is
    // under way.
    EXPECT_EQ(canvas->dragMode(), DragMode::none);
    moveTo({ bar().xFor(120.8), 110 });
    // The first zone's end, found before the second zone's start at the same place.
    EXPECT_DOUBLE_EQ(project().phaseZones[0].endAngle, 120);
    EXPECT_DOUBLE_EQ(project().phaseZones[1].startAngle, 90);
    EXPECT_EQ(canvas->guideAngle(), 120.0);
    // The boundary move cannot be undone, yet it does mark the document changed.
    EXPECT_TRUE(c->undoStack().isEmpty());
    EXPECT_TRUE(c->dirty());
    EXPECT_EQ(c->status(), QStringLiteral("调整相位分区"));
}

TEST_F(CanvasViewTest, CursorTurnsToResizeNearBoundariesAndBarEdgesInTheBarViewOnly)
{
    make(threeLanes());
    const double x90 = bar().xFor(90);
    const QRectF r = rectOf("A1");
    struct Row {
        QPointF p;
        Qt::CursorShape shape;
    };
    // A boundary reaches just under 9 pixels to the side, so 8.9 turns the cursor and 9 does not.
    // It answers only over part of the height: the same x at y 85 keeps the arrow. Bar ends answer
    // from inside and from outside the bar.
    for (const Row& row : { Row { { x90 + 8.9, 110 }, Qt::SizeHorCursor },
             Row { { x90 + 9, 110 }, Qt::ArrowCursor }, Row { { x90 + 8.9, 85 }, Qt::ArrowCursor },
             Row { { r.left() + 3, r.center().y() }, Qt::SizeHorCursor },
             Row { { r.right() + 2, r.center().y() }, Qt::SizeHorCursor },
             Row { r.center(), Qt::ArrowCursor } }) {
        hoverAt(row.p);
        EXPECT_EQ(canvas->cursorShape(), row.shape) << row.p.x() << "," << row.p.y();
    }
    // Brings the resize cursor back first, so that the leave event has something to reset.
    hoverAt({ x90, 110 });
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(canvas.get(), &leave);
    EXPECT_EQ(canvas->cursorShape(), Qt::ArrowCursor);

    seq().setViewMode(ViewMode::circular);
    hoverAt({ x90, 110 });
    EXPECT_EQ(canvas->cursorShape(), Qt::ArrowCursor);
}

// ---- Double clicks

struct DoubleClickCase {
    const char* name;
    ViewMode mode;
    // A function rather than a point, because the layouts it asks can be built only after make()
    // has set the project and the view.
    std::function<QPointF(CanvasViewTest&)> where;
    QStringList opened;
    int actions; // count afterwards
    double newStart; // of an added action
};

class CanvasDoubleClickTest : public CanvasViewTest,
                              public ::testing::WithParamInterface<DoubleClickCase> { };

TEST_P(CanvasDoubleClickTest, AddsOrEditsWhereTheViewAllows)
{
    const DoubleClickCase& k = GetParam();
    make(threeLanes(), k.mode);
    doubleClick(k.where(*this));
    EXPECT_EQ(opened, k.opened);
    ASSERT_EQ(project().actions.size(), k.actions);
    // The project starts with three actions, so a fourth is the one just added, and it stands last
    // in the list.
    if (k.actions == 4) {
        EXPECT_NEAR(project().actions.last().startAngle, k.newStart, 1e-9);
    }
}

INSTANTIATE_TEST_SUITE_P(Places, CanvasDoubleClickTest,
    ::testing::Values(
        DoubleClickCase { "BarEmptyPlotAdds", ViewMode::bar,
            [](CanvasViewTest& t) { return QPointF(t.bar().xFor(150), t.rectOf("A1").center().y()); }, {}, 4,
            150 },
        DoubleClickCase { "BarActionEdits", ViewMode::bar,
            [](CanvasViewTest& t) { return t.rectOf("A2").center(); }, { "action A2" }, 3, 0 },
        DoubleClickCase { "LabelColumnOpensTheLaneSlots", ViewMode::bar,
            [](CanvasViewTest& t) { return QPointF(100, t.rectOf("A2").center().y()); }, { "lane 1" }, 3, 0 },
        DoubleClickCase { "CircularEmptyAdds", ViewMode::circular,
            [](CanvasViewTest& t) { return polar(t.circle().center(), t.circle().radiusFor(1), 150); }, {}, 4,
            150 },
        DoubleClickCase { "CircularActionEdits", ViewMode::circular,
            [](CanvasViewTest& t) { return polar(t.circle().center(), t.circle().radiusFor(2), 320); },
            { "action A3" }, 3, 0 },
        DoubleClickCase { "FlowNodeDoesNothing", ViewMode::flow,
            [](CanvasViewTest& t) { return FlowLayout(t.project()).nodes[1].rect.center(); }, {}, 3, 0 },
        DoubleClickCase { "FlowEmptyDoesNothing", ViewMode::flow,
            [](CanvasViewTest&) { return QPointF(5, 5); }, {}, 3, 0 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CanvasViewTest, DoubleClickOnARouteResetsItsOffset)
{
    make(withRoute(30));
    // Built from the project with its offset of 30, so the point lies on the shifted line and not
    // on its original course.
    const RouteGrip g = gripOf(buildBarDepRoutes(project(), bar()).first().points);
    doubleClick(g.point);
    EXPECT_EQ(action("A2").deps[0].routeOffset, 0);
    EXPECT_EQ(canvas->selectedDep(), QStringLiteral("A1->A2"));
}

// ---- The flow view is read-only

TEST_F(CanvasViewTest, FlowViewSelectsAndPansButNeverMovesAnAction)
{
    make(threeLanes(), ViewMode::flow);
    const FlowNode node = FlowLayout(project()).nodes[1];
    ASSERT_TRUE(node.action);
    click(node.rect.center());
    EXPECT_EQ(project().viewState.selectedIds, QList<QString> { node.action->id });

    const QList<Action> before = project().actions;
    const QPointF from = node.rect.center();
    // A drag on a node pans as if it began on nothing. The pan counts from the press and so
    // includes the drag distance, unlike a bar move, which counts from the anchor.
    dragPx({ from, from + QPointF(slop, 0), from + QPointF(slop + 30, 40) });
    EXPECT_EQ(project().actions, before);
    EXPECT_DOUBLE_EQ(project().viewState.panX, slop + 30);
    EXPECT_DOUBLE_EQ(project().viewState.panY, 40);
    EXPECT_TRUE(c->undoStack().isEmpty());
}

// ---- Pan, wheel and pinch

class CanvasPanTest : public CanvasViewTest, public ::testing::WithParamInterface<ViewMode> { };

TEST_P(CanvasPanTest, DragOnNothingPansByThePointersMovement)
{
    make(threeLanes(), GetParam());
    // Zoom 2 shows that panning works in canvas pixels: 40 pixels down add 40 to the pan, not 20
    // or 80. Panning changes the view only, so the document stays unchanged and nothing can be
    // undone.
    seq().setViewTransform(10, 20, 2);
    dragPx({ { 20, 30 }, { 20 + slop, 30 }, { 50 + slop, 70 } });
    EXPECT_DOUBLE_EQ(project().viewState.panX, 10 + slop + 30);
    EXPECT_DOUBLE_EQ(project().viewState.panY, 20 + 40);
    EXPECT_FALSE(c->dirty());
    EXPECT_TRUE(c->undoStack().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Views, CanvasPanTest,
    ::testing::Values(ViewMode::bar, ViewMode::circular, ViewMode::flow),
    [](const auto& info) { return std::to_string(int(info.param)); });

TEST_F(CanvasViewTest, WheelPansAndCtrlWheelZoomsAboutThePointer)
{
    make(threeLanes());
    const auto wheel = [this](QPointF p, int dy, Qt::KeyboardModifiers m) {
        QWheelEvent e(
            p, canvas->mapToGlobal(p), QPoint(), QPoint(0, dy), Qt::NoButton, m, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(canvas.get(), &e);
    };
    wheel({ 300, 200 }, -120, Qt::NoModifier);
    EXPECT_DOUBLE_EQ(project().viewState.panY, -120); // one notch: 120 units

    const QPointF p(300, 200);
    // The logical point under the pointer before zooming. It must stay there, so the pan has to
    // change along with the zoom.
    const QPointF under = logicalPoint(project().viewState, p);
    wheel(p, -120, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(project().viewState.zoom, 0.92);
    EXPECT_NEAR(logicalPoint(project().viewState, p).x(), under.x(), 1e-9);
    EXPECT_NEAR(logicalPoint(project().viewState, p).y(), under.y(), 1e-9);
    // A notch in does not cancel a notch out: 0.92 x 1.08 = 0.9936, so the zoom ends slightly
    // below 1.
    wheel(p, 120, Qt::ControlModifier);
    EXPECT_NEAR(project().viewState.zoom, 0.92 * 1.08, 1e-12);

    // 0.25 is the smallest zoom. The whole view state is compared, so a refused step must not
    // shift the pan either.
    seq().setViewTransform(0, 0, 0.25);
    const ViewState atMinimum = project().viewState;
    wheel(p, -120, Qt::ControlModifier);
    EXPECT_EQ(project().viewState, atMinimum);
    EXPECT_FALSE(c->dirty());
}

TEST_F(CanvasViewTest, PinchScalesFromTheStartZoomKeepingTheFocalPoint)
{
    make(threeLanes());
    seq().setViewTransform(40, 30, 2);
    const QPointF f(400, 300);
    const QPointF under = logicalPoint(project().viewState, f);
    const auto gesture = [this, f](Qt::NativeGestureType type, double value) {
        QNativeGestureEvent e(type, QPointingDevice::primaryPointingDevice(), 2, f, f, f, value, QPointF());
        QCoreApplication::sendEvent(canvas.get(), &e);
    };
    gesture(Qt::BeginNativeGesture, 0);
    // Each value is a relative step on top of the earlier ones: 1 + 0.25 takes the zoom from 2 to
    // 2.5.
    gesture(Qt::ZoomNativeGesture, 0.25);
    EXPECT_TRUE(canvas->pinching());
    EXPECT_DOUBLE_EQ(project().viewState.zoom, 2.5);
    gesture(Qt::ZoomNativeGesture, 1.4); // 1.25 x 2.4 = 3 times the start
    // Three times the start would be 6, but 4 is the largest zoom. The focal point must hold at
    // the limit too.
    EXPECT_DOUBLE_EQ(project().viewState.zoom, 4);
    EXPECT_NEAR(logicalPoint(project().viewState, f).x(), under.x(), 1e-9);
    EXPECT_NEAR(logicalPoint(project().viewState, f).y(), under.y(), 1e-9);
    gesture(Qt::EndNativeGesture, 0);
    EXPECT_FALSE(canvas->pinching());
}

// ---- Input outside what the project can hold

struct EdgeCase {
    const char* name;
    Project project;
    double degrees;
    std::function<double(CanvasViewTest&)> y;
    double start;
    int layer;
    // The expected slot within the lane, counted from 0.
    int row;
};

class CanvasEdgeTest : public CanvasViewTest, public ::testing::WithParamInterface<EdgeCase> { };

Project farLanes()
{
    Project p = threeLanes();
    p.actions[2].layer = 70; // drawn, but past the lanes a move may reach
    return p;
}

// Without the last action lane 1 is the lowest, and the entry gives it two slots. A drop far below
// everything then lands in its second slot, which is slot 1.
Project twoSlots()
{
    Project p = threeLanes();
    p.actions.removeLast();
    p.laneSlots = LaneSlots::fromEntries({ { 1, 2 } });
    return p;
}

TEST_P(CanvasEdgeTest, DragsPastTheEdgesAreClamped)
{
    const EdgeCase& k = GetParam();
    make(k.project);
    const QPointF anchor = beginDrag(rectOf("A1").center());
    // The start is held between 0 and 360 less the duration, so A1 stops at 360 - 40 = 320. The
    // lane stops at 63 even where lanes further down are drawn.
    moveTo({ anchor.x() + px(k.degrees), k.y(*this) });
    EXPECT_DOUBLE_EQ(action("A1").startAngle, k.start);
    EXPECT_EQ(action("A1").layer, k.layer);
    EXPECT_EQ(effectiveSlot(project(), action("A1")), k.row);
    if (k.layer != 0) {
        EXPECT_EQ(canvas->dropLane(), k.layer);
    }
    release({ 0, 0 });
}

INSTANTIATE_TEST_SUITE_P(Edges, CanvasEdgeTest,
    ::testing::Values(EdgeCase { "PastTheRightEnd", threeLanes(), 1000,
                          [](CanvasViewTest& t) { return t.rectOf("A1").center().y(); }, 320, 0, 0 },
        EdgeCase { "PastTheLeftEnd", threeLanes(), -1000,
            [](CanvasViewTest& t) { return t.rectOf("A1").center().y(); }, 0, 0, 0 },
        EdgeCase { "OntoADrawnLaneBeyond63", farLanes(), 0,
            [](CanvasViewTest& t) { return t.bar().yForLane(66) + 9; }, 40, 63, 0 },
        EdgeCase { "FarBelowEveryLane", farLanes(), 0, [](CanvasViewTest&) { return 1e6; }, 40, 63, 0 },
        EdgeCase { "BelowTheLastSlot", twoSlots(), 0, [](CanvasViewTest&) { return 1e6; }, 40, 1, 1 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CanvasViewTest, DamagedZoomAndATooNarrowCanvasTakeInputWithFiniteResults)
{
    Project p = threeLanes();
    p.viewState.zoom = 0;
    make(p);
    // Plays a tap, a double click and a drag in canvas pixels, because at zoom 0 a logical point
    // cannot be worked out by division. Afterwards the canvas must still paint and the pan and the
    // angles must be finite.
    const auto play = [this] {
        sendPx(QEvent::MouseButtonPress, { 150, 250 }, Qt::LeftButton, Qt::LeftButton);
        sendPx(QEvent::MouseButtonRelease, { 150, 250 }, Qt::LeftButton, Qt::NoButton);
        sendPx(QEvent::MouseButtonDblClick, { 150, 250 }, Qt::LeftButton, Qt::LeftButton);
        sendPx(QEvent::MouseButtonRelease, { 150, 250 }, Qt::LeftButton, Qt::NoButton);
        dragPx({ { 150, 250 }, { 190, 270 }, { 210, 330 } });
        EXPECT_FALSE(canvas->grab().isNull());
        EXPECT_TRUE(std::isfinite(project().viewState.panX));
        EXPECT_TRUE(std::isfinite(project().viewState.panY));
        for (const Action& a : project().actions) {
            EXPECT_TRUE(std::isfinite(a.startAngle)) << a.id.toStdString();
            EXPECT_TRUE(std::isfinite(a.durationAngle)) << a.id.toStdString();
        }
    };
    play();
    // Narrower than the bar view's margins: the plot has no width.
    canvas->resize(200, 400);
    // A usable zoom again, so that the second round tests the missing width alone.
    seq().setViewTransform(0, 0, 1);
    const QList<Action> before = project().actions;
    play();
    // Runs over the earlier list, so an action appended by the double click would not be compared.
    for (qsizetype i = 0; i < before.size(); ++i)
        EXPECT_EQ(project().actions[i].startAngle, before[i].startAngle);
}

// ---- Painting

TEST_F(CanvasViewTest, PaintsEachViewOnTheCanvasColourAndRecordsItsSize)
{
    for (const ViewMode mode : { ViewMode::bar, ViewMode::circular, ViewMode::flow }) {
        make(Project::demo(), mode);
        // Cleared first, so that the size checked below can only come from the painting that
        // grab() causes.
        seq().setCanvasSize({});
        const QImage image = canvas->grab().toImage();
        EXPECT_EQ(seq().canvasSize(), size());
        EXPECT_EQ(image.pixelColor(2, 2), qcolor(tok().canvasBg));
        // Something is drawn besides the background.
        int other = 0;
        // Looks at every eighth pixel in both directions and counts those that differ from the
        // background, which is enough to tell a drawing from an empty canvas.
        for (int y = 0; y < image.height(); y += 8)
            for (int x = 0; x < image.width(); x += 8)
                other += image.pixelColor(x, y) != qcolor(tok().canvasBg);
        EXPECT_GT(other, 100) << int(mode);
    }
}

} // namespace
} // namespace kvq::testing
