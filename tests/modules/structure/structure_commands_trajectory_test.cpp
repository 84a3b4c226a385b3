/*
 * Checks edits of the target trajectory, both as free points and as a parametric shape whose
 * samples are derived from centre, radii, sweep and sample count. Moving, inserting and deleting
 * points must keep the attachments keyed to the right indices, and a shape anchored on a joint
 * must keep the anchored sample there until the centre is moved or the joint goes. The last tests
 * cover smoothing, fitting, reading a trail from the linkage module, and refusal of input whose
 * arithmetic leaves the finite range.
 */
#include "modules/structure/structure_command_fixture.h"

#include <algorithm>
#include <functional>

namespace kvq::testing {
namespace {

    // A sketch with two free joints J1 (0, 0) and J2 (200, 0).
    StructureDocPtr withJoints(StructureDocPtr doc)
    {
        return doc->copyWith({ .draft = docOf({ pt("J1", 0, 0), pt("J2", 200, 0) }) });
    }

    StructureAttachments attachments(const QList<QPair<int, QString>>& entries)
    {
        // The with call returns a new value instead of changing its object, so the result has to
        // be assigned back for entries to add up.
        StructureAttachments a;
        for (const auto& [i, id] : entries)
            a = a.with(i, id);
        return a;
    }

} // namespace

TEST_F(StructureTest, PenPointsSkipThoseTooCloseToTheLast)
{
    open(sdocs::rich()); // zoom 2: points closer than 0.25 are dropped
    const QPointF last = doc().trajectory.last();
    // The gap of 0.2 is below the limit, so the point is dropped silently. The next distance is
    // still measured from the last stored point, which is why 0.3 from there is accepted.
    st().addStructureTrajectoryPoint(last + QPointF(0.2, 0));
    EXPECT_EQ(doc().trajectory.size(), 12);
    EXPECT_EQ(notifications, 0);
    st().addStructureTrajectoryPoint(last + QPointF(0.3, 0));
    ASSERT_EQ(doc().trajectory.size(), 13);
    EXPECT_EQ(doc().trajectory.last(), last + QPointF(0.3, 0));
    EXPECT_EQ(doc().inputMode, StructureInputMode::trajectory);
    EXPECT_TRUE(doc().mechanism->isEmpty());
    EXPECT_EQ(doc().aiModel, "");
    EXPECT_TRUE(st().structureUndo().isEmpty()); // the canvas pushes when the stroke begins
    EXPECT_EQ(notifications, 1);

    open(StructureDoc::empty());
    st().addStructureTrajectoryPoint({ 0, 0 });
    // Comparisons with NaN are false, so a plain "closer than" test would let this point through;
    // it has to be refused explicitly.
    st().addStructureTrajectoryPoint({ std::nan(""), 0 });
    EXPECT_EQ(doc().trajectory, QList<QPointF> { QPointF(0, 0) });
}

TEST_F(StructureTest, MovedPointsSnapToJointsBeforeTheGrid)
{
    struct Row {
        bool grid;
        QPointF to;
        double radius;
        QPointF expected;
        const char* status;
    };
    // The grid has steps of 10 with halves rounded away from zero, so 12.4 becomes 10 and -15
    // becomes -20. A joint in reach wins over the grid: (195, 4) is about 6.4 from J2 and lands on
    // it, while (185, 4) is about 15.5 away and falls to (190, 0).
    const Row rows[] = {
        { true, { 12.4, -15 }, 0, { 10, -20 }, "已移动轨迹点 #2" },
        { false, { 12.4, -15 }, 0, { 12.4, -15 }, "已移动轨迹点 #2" },
        { true, { 195, 4 }, 10, { 200, 0 }, "轨迹点 #2 已附着到 J2" },
        { true, { 185, 4 }, 10, { 190, 0 }, "已移动轨迹点 #2" },
    };
    for (const Row& row : rows) {
        open(withJoints(sdocs::withTrajectory({ { 0, 50 }, { 50, 50 }, { 100, 50 } })));
        st().setStructureSnapGrid(row.grid);
        st().moveStructureTrajectoryPoint(1, row.to, row.radius);
        EXPECT_EQ(doc().trajectory[1], row.expected) << row.status;
        EXPECT_EQ(c->status(), QString::fromUtf8(row.status));
        // Only the row that ends on J2 through joint snapping may leave an attachment; landing on
        // a grid point leaves none.
        EXPECT_EQ(doc().trajectoryAttach.value(1).has_value(), row.radius > 0 && row.expected == QPointF(200, 0));
        EXPECT_EQ(st().structureTrajSelIndices(), QList<int> { 1 });
    }
}

TEST_F(StructureTest, MovingAShapePointAnchorsOnAJointOrFreesTheCurve)
{
    open(withJoints(sdocs::circle(50)));
    const QList<QPointF> before = doc().trajectory;
    // Point 0 of the circle goes onto J2: the whole curve follows.
    st().moveStructureTrajectoryPoint(0, { 198, 1 }, 10);
    ASSERT_TRUE(doc().shape);
    EXPECT_EQ(doc().shape->anchorJointId, "J2");
    EXPECT_NEAR(doc().trajectory[0].x(), 200, 1e-9);
    EXPECT_NEAR(doc().trajectory[0].y(), 0, 1e-9);
    // Point 10 has to shift by the same amount as point 0, which shows that the circle was moved
    // as a whole and not bent.
    EXPECT_NEAR(doc().trajectory[10].x() - before[10].x(), 200 - before[0].x(), 1e-9);
    EXPECT_EQ(c->status(), "轨迹点 #1 已附着到 J2（拖动机构铰点时轨迹跟随）");

    // No joint is near (500, 500), so the point moves alone. A single displaced sample no longer
    // fits the circle's parameters, and the shape has to go.
    st().moveStructureTrajectoryPoint(5, { 500, 500 }, 10);
    EXPECT_FALSE(doc().shape);
    EXPECT_EQ(doc().trajectory[5], QPointF(500, 500));
    EXPECT_EQ(c->status(), "已移动轨迹点 #6（已解除参数化）");
    // The anchor's entry stays as an attachment of that point.
    EXPECT_EQ(doc().trajectoryAttach.value(0), "J2");
}

TEST_F(StructureTest, DeleteAndInsertRekeyTheAttachments)
{
    const QList<QPointF> six = sdocs::ring(6);
    open(sdocs::withTrajectory(six)->copyWith({ .trajectoryAttach = attachments({ { 1, QStringLiteral("P1") },
                                                    { 2, QStringLiteral("P2") }, { 5, QStringLiteral("P3") } }) }));
    // The entry of the deleted point disappears and later ones move down by one, so P3 goes from 5
    // to 4 while P1 stays at 1.
    st().deleteStructureTrajectoryPoint(2);
    EXPECT_EQ(doc().trajectoryAttach, attachments({ { 1, QStringLiteral("P1") }, { 4, QStringLiteral("P3") } }));
    EXPECT_EQ(st().structureTrajSelIndex(), 2);

    open(sdocs::withTrajectory(six)->copyWith(
        { .trajectoryAttach = attachments({ { 1, QStringLiteral("P1") }, { 2, QStringLiteral("P2") } }) }));
    // An entry at the insertion index moves up with its point, so P2 goes from 2 to 3.
    st().insertStructureTrajectoryPoint(2, { 1, 1 });
    EXPECT_EQ(doc().trajectoryAttach, attachments({ { 1, QStringLiteral("P1") }, { 3, QStringLiteral("P2") } }));
    EXPECT_EQ(doc().trajectory[2], QPointF(1, 1));
    st().insertStructureTrajectoryPoint(99, { 2, 2 }); // clamped to the end
    EXPECT_EQ(doc().trajectory.last(), QPointF(2, 2));
    EXPECT_EQ(c->status(), "已插入轨迹点 #8");

    open(sdocs::withTrajectory({ { 1, 1 } }));
    st().selectStructureTrajectoryPoint(0);
    st().deleteStructureTrajectoryPoint(0);
    EXPECT_FALSE(st().structureTrajSelIndex());
    EXPECT_TRUE(st().structureTrajSelIndices().isEmpty());
}

// The returned index is where a new point would be inserted, the end of the segment that was hit.
// For (103, 10) the segment from point 1 to point 2 is 3 away, which gives index 2 and the
// projection (100, 10). The radius is inclusive, so 20 away with a radius of 20 still hits, while
// 30 away does not.
TEST_F(StructureTest, SnapFindsTheNearestSegmentOrCurveParameter)
{
    struct Row {
        QPointF at;
        double radius;
        std::optional<int> index;
        QPointF point;
    };
    // Points 0 (0, 0), 1 (100, 0), 2 (100, 100), 3 (200, 100).
    const Row rows[] = {
        { { 50, -5 }, 10, 1, { 50, 0 } },
        { { 103, 10 }, 10, 2, { 100, 10 } }, // nearer point 1, but on the segment to point 2
        { { 150, 120 }, 20, 3, { 150, 100 } },
        { { 150, 130 }, 20, std::nullopt, {} },
        { { -10, 0 }, 10, 1, { 0, 0 } }, // exactly at the radius
    };
    open(sdocs::withTrajectory({ { 0, 0 }, { 100, 0 }, { 100, 100 }, { 200, 100 } }));
    for (const Row& row : rows) {
        const auto snap = st().structureTrajectorySnap(row.at, row.radius);
        ASSERT_EQ(snap.has_value(), row.index.has_value()) << row.at.x();
        if (!snap)
            continue;
        EXPECT_EQ(snap->index, *row.index);
        EXPECT_EQ(snap->point, row.point);
        EXPECT_FALSE(snap->t);
    }
    EXPECT_FALSE(st().structureTrajectorySnap({ 50, 0 }, std::nan("")));

    open(sdocs::circle(50));
    // The point is 10 outside the circle of radius 50. On a shape the snap also reports the curve
    // parameter t, and the index is the sample nearest to it.
    const auto onCircle = st().structureTrajectorySnap({ -60, 0 }, 20);
    ASSERT_TRUE(onCircle && onCircle->t);
    EXPECT_NEAR(onCircle->point.x(), -50, 1e-6);
    EXPECT_NEAR(onCircle->point.y(), 0, 1e-6);
    EXPECT_EQ(onCircle->index, std::lround(95 * *onCircle->t));

    open(sdocs::withTrajectory({ { 0, 0 } }));
    // One point makes no segment, so there is nothing to snap to even at distance 0.
    EXPECT_FALSE(st().structureTrajectorySnap({ 0, 0 }, 10));
}

TEST_F(StructureTest, ShapeParametersAreHeldToTheirRanges)
{
    using K = StructureShapeKind;
    struct Row {
        K kind;
        StructureShapeParams given;
        double radiusX, radiusY, sweep;
        int samples;
    };
    // Fields that are not given keep the preset's values: radii 120 and 69.6, sweep 150, 96
    // samples. A circle has one radius, and radiusX wins when both are given. Radii are raised to
    // 5 for a circle but may be 0 on lines, and 9000 is cut to 5000. A sweep of -0.2 becomes -1,
    // so the minimum size keeps the sign, and 400 becomes 360. Four samples become 12, and a NaN
    // radius is ignored.
    const Row rows[] = {
        { K::circle, { .radiusY = 30 }, 30, 30, 150, 96 },
        { K::circle, { .radiusX = 40, .radiusY = 30 }, 40, 40, 150, 96 },
        { K::circle, { .radiusX = 0 }, 5, 5, 150, 96 },
        { K::ellipse, { .sweepDeg = 0.4 }, 120, 0.58 * 120, 1, 96 },
        { K::ellipse, { .sweepDeg = -0.2 }, 120, 0.58 * 120, -1, 96 },
        { K::ellipse, { .samples = 4, .sweepDeg = 400 }, 120, 0.58 * 120, 360, 12 },
        { K::verticalLine, { .radiusX = 0, .radiusY = 9000 }, 0, 5000, 150, 96 },
        { K::line, { .radiusY = 0 }, 120, 0, 150, 96 },
        { K::ellipse, { .radiusX = std::nan("") }, 120, 0.58 * 120, 150, 96 },
    };
    for (const Row& row : rows) {
        const auto shape = StructureTrajectoryShape::fromPreset(row.kind, { 0, 0 }, 120);
        open(StructureDoc::empty()->copyWith({ .trajectory = shape.points(), .shape = shape }));
        st().setStructureShapeParams(row.given);
        ASSERT_TRUE(doc().shape);
        EXPECT_DOUBLE_EQ(doc().shape->radiusX, row.radiusX) << int(row.kind);
        EXPECT_DOUBLE_EQ(doc().shape->radiusY, row.radiusY) << int(row.kind);
        EXPECT_EQ(doc().shape->sweepDeg, row.sweep);
        EXPECT_EQ(doc().shape->samples, row.samples);
        EXPECT_EQ(doc().trajectory.size(), row.samples);
        EXPECT_EQ(st().structureUndo().size(), 1);
    }

    // "+10" on a circle of diameter 100 makes it 120.
    open(sdocs::circle(50));
    // The step is added to the radius, 50 + 10, so the diameter grows by twice the step.
    st().nudgeStructureShapeSize(10);
    EXPECT_EQ(doc().shape->radiusX, 60);
    EXPECT_EQ(doc().shape->radiusY, 60);
    EXPECT_EQ(c->status(), "已更新轨迹参数：圆");
}

TEST_F(StructureTest, AnchoredShapesFollowTheirJointUntilTheCentreMoves)
{
    open(withJoints(sdocs::circle(50)));
    st().attachStructureTrajectoryPoint(24, QStringLiteral("J1"));
    ASSERT_EQ(doc().shape->anchorJointId, "J1");
    EXPECT_EQ(c->status(), "轨迹点 #25 已附着到 J1（改直径 / 宽高时保持该点不动）");
    EXPECT_EQ(st().structureShapeAnchorIndex(), 24);
    // The anchor is kept in two places, as a joint id in the shape and as the attachment of its
    // sample, and both have to change together.
    EXPECT_EQ(doc().trajectoryAttach, attachments({ { 24, QStringLiteral("J1") } }));
    EXPECT_NEAR(doc().trajectory[24].x(), 0, 1e-9);
    EXPECT_NEAR(doc().trajectory[24].y(), 0, 1e-9);

    // A size change keeps the anchored point on its joint.
    st().moveStructureShapeHandle(StructureShapeHandle::sizeX, { 300, 0 }, 0, 0);
    EXPECT_NEAR(doc().trajectory[24].x(), 0, 1e-9);
    EXPECT_EQ(doc().shape->anchorJointId, "J1");
    // A small centre change keeps the anchor; a nudge of 10 releases it.
    st().setStructureShapeParams({ .centerX = doc().shape->centerX + 0.005 });
    EXPECT_EQ(doc().shape->anchorJointId, "J1");
    st().nudgeStructureShapeCenter({ 10, 0 });
    EXPECT_FALSE(doc().shape->hasAnchor());
    EXPECT_EQ(c->status(), "已更新轨迹参数并解除铰点附着");
    EXPECT_TRUE(doc().trajectoryAttach.isEmpty());

    // The centre handle snaps to a joint and drops the anchor; detaching the anchor keeps the shape.
    st().attachStructureTrajectoryPoint(0, QStringLiteral("J1"));
    st().detachStructureTrajectoryPoint(0);
    EXPECT_FALSE(doc().shape->hasAnchor());
    EXPECT_EQ(c->status(), "已取消轨迹的铰点附着（形状参数保留）");
    // The handle is released about 5.8 from J2, inside the joint radius of 10, so the centre lands
    // exactly on the joint.
    st().moveStructureShapeHandle(StructureShapeHandle::center, { 195, 3 }, 0, 10);
    EXPECT_EQ(QPointF(doc().shape->centerX, doc().shape->centerY), QPointF(200, 0));
    EXPECT_EQ(c->status(), "轨迹中心已吸附到铰点 J2");

    // An anchor whose joint is gone is released when the shape is next applied.
    st().attachStructureTrajectoryPoint(0, QStringLiteral("J1"));
    st().selectStructureDraftPoint(QStringLiteral("J1"));
    st().deleteStructureDraftSelection();
    EXPECT_FALSE(doc().shape->hasAnchor());
    // The id names no joint of the sketch, so applying the shape has to clear both the anchor and
    // its attachment entry.
    st()._applyStructureShape(doc().shape->copyWith({ .anchorJointId = QStringLiteral("gone") }), QStringLiteral("s"));
    EXPECT_FALSE(doc().shape->hasAnchor());
    EXPECT_TRUE(doc().trajectoryAttach.isEmpty());
}

TEST_F(StructureTest, PresetSizeFollowsTheCanvas)
{
    struct Row {
        QSizeF canvas;
        double zoom;
        double radius;
    };
    // Without a canvas size the radius falls back to 120. At zoom 0.5 the same canvas shows twice
    // the extent, which in proportion would give 375, but the expected radius is held at 260.
    const Row rows[] = { { { 800, 600 }, 1, 187.5 }, { {}, 1, 120 }, { { 800, 600 }, 0.5, 260 } };
    for (const Row& row : rows) {
        open(StructureDoc::empty()->copyWith({ .zoom = row.zoom }));
        st().setStructureViewportSize(row.canvas);
        st().setStructureTrajectoryPreset(StructureShapeKind::circle);
        ASSERT_TRUE(doc().shape);
        EXPECT_DOUBLE_EQ(doc().shape->radiusX, row.radius);
        EXPECT_EQ(st().structureSketchTool(), StructureSketchTool::trajectoryEdit);
        EXPECT_EQ(notifications, 1);
        EXPECT_EQ(st().structureUndo().size(), 1);
        EXPECT_EQ(c->status(), "已生成参数化轨迹：圆（拖中心移动、拖尺寸夹点改大小，或编辑直径 / 宽高）");
    }
    // The canvas centre places it: (400 - 0) / 0.5, (300 - 0) / 0.5 before the fit moved the view.
    EXPECT_EQ(QPointF(doc().shape->centerX, doc().shape->centerY), QPointF(800, 600));
}

TEST_F(StructureTest, SmoothingAndDetachingTheShape)
{
    open(sdocs::withTrajectory(sdocs::ring(3)));
    st().smoothStructureTrajectory();
    EXPECT_EQ(doc().trajectory, sdocs::ring(3));
    EXPECT_EQ(c->status(), "平滑至少需要 4 个轨迹点");

    open(sdocs::circle());
    st().smoothStructureTrajectory();
    EXPECT_EQ(c->status(), "这是参数化轨迹，本身已平滑：可编辑直径 / 宽高，或先「解除参数化」再平滑自由点");
    // The refusal comes before the push, so undo gains no step that changes nothing.
    EXPECT_TRUE(st().structureUndo().isEmpty());
    const QList<QPointF> points = doc().trajectory;
    st().detachStructureShape();
    EXPECT_FALSE(doc().shape);
    EXPECT_EQ(doc().trajectory, points);
    EXPECT_EQ(c->status(), "已解除参数化：轨迹保留为自由点，可继续拖动 / 平滑");
    st().smoothStructureTrajectory();
    EXPECT_TRUE(c->status().startsWith("已对轨迹做多项式平滑：96 → "));
}

// Fitting, smoothing and the Fourier expansion either store finite points or refuse with a status
// and leave the target as it was; the document can always be saved afterwards.
TEST_F(StructureTest, FitsAndSmoothingNeverStoreANonFinitePoint)
{
    // Huge but finite coordinates open; their spans overflow every length taken along them.
    const StructureDocPtr huge = StructureDoc::decode(
        R"({"trajectory":[0,0, 1.5e308,0, -1.5e308,0, 0,1e308, 0,-1e308, 10,10, 20,0, 30,5]})");
    // Eight points are just enough for a fit, so the refusals below come from the numbers and not
    // from the count. The step from 1.5e308 to -1.5e308 is 3e308, beyond the largest double of
    // about 1.8e308, and becomes infinite.
    ASSERT_EQ(huge->trajectory.size(), 8);
    const QString overflow = QStringLiteral("拟合失败：轨迹点不足或数值不稳定");
    // Twelve copies of (5, 5) have a total length of 0, where a division by the length would give
    // NaN. That row may change the target or refuse, as long as the points stay finite.
    const struct {
        const char* what;
        StructureDocPtr doc;
        QString fit, applied, smoothed, fourier; // statuses; empty: the target may change
    } rows[] = {
        { "spans of 1e308", huge, overflow, overflow,
            "平滑失败：轨迹坐标过大，超出可计算范围，目标轨迹未改变",
            "傅里叶拟合失败：轨迹点不足或过于密集" },
        { "one repeated point", sdocs::withTrajectory(QList<QPointF>(12, QPointF(5, 5))), {}, {}, {}, {} },
        { "two points", sdocs::withTrajectory({ { 0, 0 }, { 10, 0 } }), "拟合至少需要 8 个轨迹点",
            "拟合至少需要 8 个轨迹点", "平滑至少需要 4 个轨迹点", "傅里叶展开至少需要 8 个轨迹点" },
    };
    const auto allFinite = [](const QList<QPointF>& points) {
        return std::all_of(points.begin(), points.end(),
            [](QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); });
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::pair<QString, std::function<void()>> steps[] = {
            { row.fit, [&] { st().runStructureFit(false); } },
            { row.applied, [&] { st().runStructureFit(true); } },
            { row.smoothed, [&] { st().smoothStructureTrajectory(); } },
            { row.fourier, [&] { st().toggleStructureFourier(true, 256); } },
        };
        for (const auto& [refusal, step] : steps) {
            // Reopening before a step keeps the result of one operation from becoming the input of
            // the next.
            open(row.doc);
            step();
            EXPECT_TRUE(allFinite(doc().trajectory)) << c->status().toStdString();
            EXPECT_NO_THROW(doc().encode());
            if (refusal.isEmpty())
                continue;
            EXPECT_EQ(c->status(), refusal);
            EXPECT_EQ(doc().trajectory, row.doc->trajectory);
            EXPECT_FALSE(st().structureFourierOn());
        }
    }

    // Text that is not a number refuses the whole file.
    for (const char* text : { R"({"trajectory":[0,0, NaN,1]})", R"({"trajectory":[0,0, "NaN",1]})" })
        EXPECT_THROW(StructureDoc::decode(text), JsonError) << text;
}

TEST_F(StructureTest, ReadingATrailFromTheMechanismModule)
{
    Project p = c->project();
    LinkTrails trails;
    // A second trail under P2 makes the request for P3 meaningful: taking the first trail found
    // would give 3 points instead of 7.
    trails.insert(QStringLiteral("P2"), sdocs::ring(3));
    trails.insert(QStringLiteral("P3"), sdocs::ring(7));
    p.linkage = docs::fourBar()->copyWith({ .trails = trails });
    c->replaceProject(p);
    // The rich document brings a mechanism and zoom 2, so the checks below can see that reading a
    // trail clears the one and refits the other.
    open(sdocs::rich());
    st().setStructureViewportSize({ 800, 600 });
    st().useLinkageTrajectory(QStringLiteral("P3"));
    EXPECT_EQ(doc().trajectory, sdocs::ring(7));
    EXPECT_EQ(doc().sourcePointId, "P3");
    EXPECT_TRUE(doc().trajectoryAttach.isEmpty());
    EXPECT_TRUE(doc().mechanism->isEmpty());
    EXPECT_EQ(c->status(), "已读取 P3：7 点，等待反推");
    EXPECT_NE(doc().zoom, 2); // fitted to the new content
    EXPECT_TRUE(st().structureUndo().isEmpty());
    EXPECT_EQ(notifications, 1);
}

} // namespace kvq::testing
