/*
 * Runs synthetic pen ink through the stroke recognizer and compares the shape type and geometry
 * that come back with known answers. Ideal outlines are plain corner lists or Qt paths; the shared
 * ink helpers turn them into sampled points, and a row's optional check then looks at the ends,
 * corners, rectangle or direction of the result. The two-stroke test covers how separate strokes
 * are joined before recognition. The last two tests skip ink and fill ArchRecognition values by
 * hand, to pin down the cylinder merge and the conversion to a drawable shape. The tests share no
 * state, so they can run in any order.
 */
#include "modules/architecture/domain/arch_ink.h"
#include "modules/architecture/domain/arch_outlines.h"
#include "modules/architecture/domain/arch_recognizer.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>

using namespace kvq;
using namespace kvq::test;

namespace {

// Takes the four edges, since QRectF's four-number constructor wants a width and height instead:
// ltrb(10, 10, 50, 30) is 40 wide and 20 high.
QRectF ltrb(double left, double top, double right, double bottom)
{
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

// Lets QPainterPath flatten its Bezier curves into a closed polygon. The path holds a single
// subpath, so first() is the whole outline.
QList<QPointF> ellipseAround(const QRectF& box)
{
    QPainterPath path;
    path.addEllipse(box);
    return path.toSubpathPolygons().first();
}

// Corners of a rectangle with rounded corners, as a polygon fine enough to sample.
QList<QPointF> roundedOutline(const QRectF& box, double radius)
{
    QPainterPath path;
    // The radius is in absolute units on both axes, which is the default size mode, so corners
    // stay round on a box that is not square.
    path.addRoundedRect(box, radius, radius);
    return path.toSubpathPolygons().first();
}

using Check = std::function<void(const ArchRecognition&)>;

// The last two members have defaults, so a row may stop after its type. Rows are
// aggregate-initialised, which makes the member order part of the table's format.
struct StrokeRow {
    const char* what;
    QList<QPointF> outline; // the ideal ink, sampled below
    ArchShapeType type;
    // Left empty when the type alone decides the row; the loop tests it before calling, because
    // calling an empty std::function throws.
    Check check = {};
    // Sampled apart from the outline, so no points are interpolated across the jump.
    QList<QPointF> afterJump = {}; // more ink in the same stroke after the pen jumped
};

// Compares edges instead of position and size, so a failure names the side that is off. The
// tolerance holds for each edge, which lets the width or height differ by up to twice as much.
void expectRect(const QRectF& actual, const QRectF& expected, double tolerance)
{
    EXPECT_NEAR(actual.left(), expected.left(), tolerance);
    EXPECT_NEAR(actual.top(), expected.top(), tolerance);
    EXPECT_NEAR(actual.right(), expected.right(), tolerance);
    EXPECT_NEAR(actual.bottom(), expected.bottom(), tolerance);
}

} // namespace

// Every row is drawn sparsely, densely, and densely with a shaking hand; all three give the row's
// answer.
TEST(ArchRecognizer, OneStrokeShapes)
{
    // The first corner is repeated at the end to close the outline. The row that traces it twice
    // appends mid(1), so the shared corner is not doubled where the second lap begins.
    const QList<QPointF> rectangle { { 0, 0 }, { 200, 0 }, { 200, 120 }, { 0, 120 }, { 0, 0 } };
    // Neighbouring rows sit on both sides of a decision. Over 200 units a line at 5 degrees rises
    // 17.5 and is flattened, while one at 9 degrees rises 31.7 and must keep more than 25 of it.
    // The triangle rows fix the numbering of direction: 0 is apex up, 1 right, 2 down and 3 left,
    // clockwise.
    const StrokeRow rows[] = {
        { "line 5 degrees off is levelled", { { 0, 0 }, { 200, 200 * std::tan(5 * M_PI / 180) } },
            ArchShapeType::line,
            [](const ArchRecognition& r) {
                // The tolerance covers rounding only: the ends must have been moved onto one
                // level, not merely drawn close to it.
                EXPECT_NEAR(r.a->y(), r.b->y(), 1e-9);
                EXPECT_FALSE(r.arrow);
                // The rectangle has to follow the levelled ends, not the raw ink, which was 17.5
                // high. Normalizing keeps the comparison valid whichever end is further left or
                // higher.
                EXPECT_EQ(r.rect, QRectF(*r.a, *r.b).normalized());
            } },
        { "line 9 degrees off keeps its ends", { { 0, 0 }, { 200, 200 * std::tan(9 * M_PI / 180) } },
            ArchShapeType::line, [](const ArchRecognition& r) { EXPECT_GT(r.b->y() - r.a->y(), 25); } },
        { "nearly vertical line", { { 50, 0 }, { 58, 150 } }, ArchShapeType::line,
            [](const ArchRecognition& r) { EXPECT_NEAR(r.a->x(), r.b->x(), 1e-9); } },
        { "arrow: shaft, tip, barb back", { { 0, 0 }, { 200, 0 }, { 178, 14 } }, ArchShapeType::line,
            [](const ArchRecognition& r) {
                // The last ink point is the end of the barb at (178, 14), so b has to come from
                // the tip near x = 200 and not from where the pen stopped.
                EXPECT_TRUE(r.arrow);
                EXPECT_NEAR(r.b->x(), 200, 6); // the sample nearest the tip
                EXPECT_NEAR(r.a->x(), 0, 1);
            } },
        { "L shape", { { 0, 0 }, { 4, 100 }, { 150, 108 } }, ArchShapeType::polyline,
            [](const ArchRecognition& r) {
                // The lines below index the points, so a wrong count must stop here. ASSERT
                // returns from this lambda only; the row loop carries on.
                ASSERT_EQ(r.pts->size(), 3);
                // Exact equality is meant: the first leg was drawn from x = 0 to x = 4, and both
                // its ends must end up on one shared x. The second leg likewise shares one y,
                // although it was drawn from 100 to 108.
                EXPECT_EQ((*r.pts)[0].x(), (*r.pts)[1].x());
                EXPECT_EQ((*r.pts)[1].y(), (*r.pts)[2].y());
            } },
        { "Z shape", { { 0, 0 }, { 150, 6 }, { 0, 100 }, { 150, 100 } }, ArchShapeType::polyline,
            [](const ArchRecognition& r) {
                // Only the two flat strokes are checked for snapping, the upper one drawn from y =
                // 0 to y = 6. The slanted middle stroke has to keep its slope, or the Z would
                // collapse.
                ASSERT_EQ(r.pts->size(), 4);
                EXPECT_EQ((*r.pts)[0].y(), (*r.pts)[1].y());
                EXPECT_EQ((*r.pts)[2].y(), (*r.pts)[3].y());
            } },
        { "shallow arc: a two-point curve", arcThrough({ 0, 0 }, { 200, 0 }, 17), ArchShapeType::curve,
            [](const ArchRecognition& r) { EXPECT_EQ(r.pts->size(), 2); } },
        { "deep wave: a curve", wave({ 0, 0 }, 300, 40, 1.5), ArchShapeType::curve,
            [](const ArchRecognition& r) { EXPECT_GT(r.pts->size(), 2); } },
        { "zigzag of ten corners is a curve",
            { { 0, 0 }, { 20, 60 }, { 40, 0 }, { 60, 60 }, { 80, 0 }, { 100, 60 }, { 120, 0 }, { 140, 60 },
                { 160, 0 }, { 180, 60 } },
            ArchShapeType::curve },
        { "rectangle", rectangle, ArchShapeType::rect,
            [](const ArchRecognition& r) { expectRect(r.rect, QRectF(0, 0, 200, 120), 1.5); } },
        { "rounded rectangle", roundedOutline(QRectF(0, 0, 200, 120), 30), ArchShapeType::roundRect,
            [](const ArchRecognition& r) { EXPECT_NEAR(r.cornerRadius, 26.5, 5); } },
        { "square turned 45 degrees", { { 100, 0 }, { 200, 100 }, { 100, 200 }, { 0, 100 }, { 100, 0 } },
            ArchShapeType::diamond },
        { "triangle apex up", { { 0, 120 }, { 100, 0 }, { 200, 120 }, { 0, 120 } }, ArchShapeType::triangle,
            [](const ArchRecognition& r) { EXPECT_EQ(r.direction, 0); } },
        { "triangle apex down", { { 0, 0 }, { 200, 0 }, { 100, 120 }, { 0, 0 } }, ArchShapeType::triangle,
            [](const ArchRecognition& r) { EXPECT_EQ(r.direction, 2); } },
        { "triangle vertical base, apex left", { { 200, 0 }, { 200, 240 }, { 0, 120 }, { 200, 0 } },
            ArchShapeType::triangle, [](const ArchRecognition& r) { EXPECT_EQ(r.direction, 3); } },
        { "triangle apex right", { { 0, 0 }, { 150, 120 }, { 0, 240 }, { 0, 0 } }, ArchShapeType::triangle,
            [](const ArchRecognition& r) { EXPECT_EQ(r.direction, 1); } },
        { "hexagon", { { 0, 60 }, { 70, 0 }, { 130, 0 }, { 200, 60 }, { 130, 120 }, { 70, 120 }, { 0, 60 } },
            ArchShapeType::hexagon },
        { "ellipse", ellipseAround(QRectF(0, 0, 200, 100)), ArchShapeType::ellipse,
            [](const ArchRecognition& r) { expectRect(r.rect, QRectF(0, 0, 200, 100), 1.5); } },
        { "near-round ellipse is a circle", ellipseAround(QRectF(0, 0, 100, 115)), ArchShapeType::circle,
            [](const ArchRecognition& r) {
                // A circle needs equal sides, so the 100 x 115 box becomes a square with the mean
                // side, (100 + 115) / 2 = 107.5, around the old centre at y = 57.5.
                EXPECT_NEAR(r.rect.width(), r.rect.height(), 1e-9);
                EXPECT_NEAR(r.rect.width(), 107.5, 1.5);
                EXPECT_NEAR(r.rect.center().y(), 57.5, 1);
            } },
        { "cloud", archCloudPath(QRectF(0, 0, 240, 120)).toSubpathPolygons().first(), ArchShapeType::cloud },
        { "body then lid in one stroke", cylinderBody(QRectF(0, 0, 100, 110), 24), ArchShapeType::cylinder,
            [](const ArchRecognition& r) { expectRect(r.rect, QRectF(0, 0, 100, 110), 2); },
            lidEllipse(QRectF(0, 0, 100, 110), 24, -M_PI / 2) },
        { "outline traced twice", rectangle + rectangle.mid(1), ArchShapeType::cylinder,
            [](const ArchRecognition& r) { expectRect(r.rect, QRectF(0, 0, 200, 120), 1.5); } },
    };
    for (const StrokeRow& row : rows) {
        for (const Drawing& drawing : drawings()) {
            // The trace names both the row and the drawing style, since the same assertions run
            // for each pairing of the two.
            SCOPED_TRACE(std::string(row.what) + ", " + drawing.what);
            // The outline is sampled anew for each style, so the row's ideal points are never
            // altered.
            QList<QPointF> ink = drawing.draw(row.outline);
            if (!row.afterJump.isEmpty())
                ink += drawing.draw(row.afterJump);
            const std::optional<ArchRecognition> r = recognizeArchStroke(ink);
            // Nothing below can be read without a result, so an unrecognised stroke ends the whole
            // test, not just its row.
            ASSERT_TRUE(r);
            EXPECT_EQ(r->type, row.type);
            if (row.check)
                row.check(*r);
        }
    }
}

// Refusals matter as much as answers: most rows fall just short of one minimum, so raising or
// lowering that limit shows up in a single named row.
TEST(ArchRecognizer, StrokesThatAreNothing)
{
    // Closed and about 190 by 181, so none of the size limits applies; it is turned down for its
    // shape.
    const QList<QPointF> pentagon { { 100, 0 }, { 195, 69 }, { 159, 181 }, { 41, 181 }, { 5, 69 },
        { 100, 0 } };
    struct Row {
        const char* what;
        QList<QPointF> ink;
    };
    // In the first row the point at (30, 0.5) lies only 0.5 from its neighbour and is cleaned
    // away, which leaves four of five. The sampled rows have plenty of points, so there it is the
    // extent that falls short: 17 against 18, 13 against 14, 9 against 10.
    const Row rows[] = {
        { "four points after cleaning", { { 0, 0 }, { 30, 0 }, { 30, 0.5 }, { 60, 0 }, { 90, 0 } } },
        { "shorter than 18", sample({ { 0, 0 }, { 17, 0 } }, 40) },
        { "box under 14 both ways", sample({ { 0, 0 }, { 13, 0 }, { 13, 13 }, { 0, 13 }, { 0, 0 } }, 40) },
        { "closed but thinner than 10",
            sample({ { 0, 0 }, { 120, 0 }, { 120, 9 }, { 0, 9 }, { 0, 0 } }, 80) },
        { "pentagon", sample(pentagon, 150) },
        { "one point", { { 5, 5 } } },
        { "no points", {} },
    };
    for (const Row& r : rows)
        EXPECT_FALSE(recognizeArchStroke(r.ink)) << r.what;
}

TEST(ArchRecognizer, GapAtTheLimitIsClosed)
{
    // A 60 x 40 box: 0.22 x its diagonal is just under 16, so the limit is 16.
    const auto u = [](double startX) {
        // The pen starts at startX on the top edge and finishes at the origin, so startX is
        // exactly the gap. The bounding box, and with it the limit, stays the same for both calls.
        return sample({ { startX, 0 }, { 60, 0 }, { 60, 40 }, { 0, 40 }, { 0, 0 } }, 120);
    };
    const std::optional<ArchRecognition> closed = recognizeArchStroke(u(16));
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->type, ArchShapeType::rect);
    // A hundredth more than the limit is open, while 16 itself still counted as closed: the
    // comparison includes the limit. The corners are the same, but the ink is now read as a
    // polyline.
    const std::optional<ArchRecognition> open = recognizeArchStroke(u(16.01));
    ASSERT_TRUE(open);
    EXPECT_EQ(open->type, ArchShapeType::polyline);
}

// Both strokes turn back after a long shaft as an arrow does, but one head is too short and the
// other too long.
TEST(ArchRecognizer, ArrowHeadsOfTheWrongSizeAreNoArrows)
{
    // A barb of 4 units of ink is less than max(0.035 L, 5).
    const std::optional<ArchRecognition> stub
        = recognizeArchStroke(sample({ { 0, 0 }, { 200, 0 }, { 197, 2.7 } }, 120));
    ASSERT_TRUE(stub);
    // The barb measures hypot(3, 2.7), about 4.04, against a minimum of about 7 for some 200 units
    // of ink. What the stroke becomes instead is left open; only a line with an arrow head is
    // ruled out.
    EXPECT_FALSE(stub->type == ArchShapeType::line && stub->arrow);
    // A head longer than 0.45 L.
    const std::optional<ArchRecognition> hook
        = recognizeArchStroke(sample({ { 0, 0 }, { 100, 0 }, { 15, 60 } }, 120));
    // The second leg is about 104 long, which is more than 0.45 of either the 100 unit shaft or
    // the 204 units of total ink. Here no result at all is acceptable too, hence the test of the
    // optional first.
    EXPECT_FALSE(hook && hook->type == ArchShapeType::line && hook->arrow);
}

TEST(ArchRecognizer, LongAndDegenerateInkEndsQuickly)
{
    // A pen held still: a hundred thousand copies of one point have no extent, so there is nothing
    // to recognise.
    QList<QPointF> still(100000, QPointF(3, 3));
    EXPECT_FALSE(recognizeArchStroke(still));
    // The perimeter of 1400 gives samples about 0.014 apart, far finer than the shake of 0.5, so
    // neighbouring points say almost nothing about the direction of the side. The rectangle must
    // still come out.
    const QList<QPointF> busy
        = shaky(sample({ { 0, 0 }, { 400, 0 }, { 400, 300 }, { 0, 300 }, { 0, 0 } }, 100000), 0.5);
    const std::optional<ArchRecognition> r = recognizeArchStroke(busy);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->type, ArchShapeType::rect);
    const QList<QPointF> scribble = shaky(wave({ 0, 0 }, 3000, 200, 40), 3);
    recognizeArchStroke(sample(scribble, 100000)); // any answer, promptly
}

TEST(ArchRecognizer, TwoStrokesJoinAtTheirNearestEnds)
{
    // Spelling out the parameter type lets the calls below pass nested braces, which a generic
    // parameter could not deduce.
    const auto r = [](QList<QList<QPointF>> strokes) { return recognizeArchStrokes(strokes); };
    const QList<QPointF> top = sample({ { 0, 0 }, { 100, 0 } }, 60);
    const QList<QPointF> down = sample({ { 100, 0 }, { 100, 80 } }, 60);
    const QList<QPointF> fromOrigin = sample({ { 0, 0 }, { 0, 80 } }, 60);

    // The end of the first stroke is the start of the second, so both keep their direction and the
    // path still begins at the origin.
    const std::optional<ArchRecognition> headToHead = r({ top, down });
    ASSERT_TRUE(headToHead);
    EXPECT_EQ(headToHead->type, ArchShapeType::polyline);
    EXPECT_EQ(headToHead->pts->first(), QPointF(0, 0));

    // Here the two starts coincide. Appending the strokes as drawn would jump from (100, 0) back
    // to the origin; turning the first one round gives (100, 0), (0, 0), (0, 80).
    const std::optional<ArchRecognition> sameStart = r({ top, fromOrigin });
    ASSERT_TRUE(sameStart);
    EXPECT_EQ(sameStart->type, ArchShapeType::polyline);
    EXPECT_EQ(sameStart->pts->first(), QPointF(100, 0)); // the first stroke reversed
    EXPECT_EQ(sameStart->pts->last(), QPointF(0, 80));

    // Both halves of a rectangle, the second drawn the other way round.
    const QList<QPointF> left = sample({ { 100, 0 }, { 0, 0 }, { 0, 120 }, { 100, 120 } }, 100);
    const QList<QPointF> right = sample({ { 100, 0 }, { 200, 0 }, { 200, 120 }, { 100, 120 } }, 100);
    // Both halves start at (100, 0) and end at (100, 120), so one must be reversed before they are
    // joined. The free ends then meet as well, which closes the outline into a 200 x 120 box.
    const std::optional<ArchRecognition> halves = r({ left, right });
    ASSERT_TRUE(halves);
    EXPECT_EQ(halves->type, ArchShapeType::rect);

    // A lid drawn from where the body ended.
    const QList<QPointF> body = sample(cylinderBody(QRectF(0, 0, 100, 120), 40), 150);
    const QList<QPointF> lid = lidEllipse(QRectF(0, 0, 100, 120), 40, M_PI);
    const std::optional<ArchRecognition> cylinder = r({ body, lid });
    ASSERT_TRUE(cylinder);
    EXPECT_EQ(cylinder->type, ArchShapeType::cylinder);
    expectRect(cylinder->rect, QRectF(0, 0, 100, 120), 1);

    // Even the nearest ends of these two parallel lines, such as (0, 0) and (0, 200), are 200
    // apart.
    EXPECT_FALSE(r({ top, sample({ { 0, 200 }, { 100, 200 } }, 60) })); // too far apart
    // Three strokes give no answer even though they touch end to end; joining works on at most
    // two.
    EXPECT_FALSE(r({ top, down, fromOrigin }));
    EXPECT_FALSE(r({}));
    // A stroke of three cleaned points is dropped and the other recognised alone.
    const std::optional<ArchRecognition> alone = r({ top, { { 0, 0 }, { 1, 0 }, { 2, 0 } } });
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone->type, ArchShapeType::line);
}

TEST(ArchRecognizer, CylinderFromABoxAndALid)
{
    // Sets just the type and rectangle; the other fields keep their defaults, so the merge is
    // tested on these two alone.
    const auto rec = [](ArchShapeType type, QRectF rect) {
        ArchRecognition r;
        r.type = type;
        r.rect = rect;
        return r;
    };
    // The body spans y from 20 to 150 and the lid from 0 to 40, so the lid's centre lies right on
    // the body's top edge.
    const ArchRecognition box = rec(ArchShapeType::rect, QRectF(0, 20, 100, 130));
    const ArchRecognition lid = rec(ArchShapeType::ellipse, QRectF(2, 0, 96, 40));
    const std::optional<ArchRecognition> cylinder = archCylinderFromRecognitions(box, lid);
    ASSERT_TRUE(cylinder);
    EXPECT_EQ(cylinder->type, ArchShapeType::cylinder);
    // The result reaches from the lid's top at 0 to the body's bottom at 150. The lid spans x from
    // 2 to 98, inside the body, so the width remains 100.
    EXPECT_EQ(cylinder->rect, ltrb(0, 0, 100, 150));
    EXPECT_EQ(cylinder->cornerRadius, 0);
    EXPECT_FALSE(archCylinderFromRecognitions(lid, box)); // the order matters

    struct Row {
        const char* what;
        ArchRecognition body;
        ArchRecognition lid;
        bool cylinder;
    };
    // Each refused row changes one thing about the accepted pair. Against a body 100 wide, a lid
    // of 138 passes and one of 140 does not. The lid off centre has its middle at x = 73 instead
    // of 50, and the lid far above ends at y = -10, 30 short of the body's top.
    const Row rows[] = {
        { "rounded box and circle", rec(ArchShapeType::roundRect, QRectF(0, 20, 100, 130)),
            rec(ArchShapeType::circle, QRectF(10, 0, 80, 80)), true },
        { "lid too wide", box, rec(ArchShapeType::ellipse, QRectF(-20, 0, 140, 40)), false },
        { "lid at the width limit", box, rec(ArchShapeType::ellipse, QRectF(-19, 0, 138, 40)), true },
        { "lid off centre", box, rec(ArchShapeType::ellipse, QRectF(25, 0, 96, 40)), false },
        { "lid wholly below the top", box, rec(ArchShapeType::ellipse, QRectF(2, 40, 96, 40)), false },
        { "lid far above", box, rec(ArchShapeType::ellipse, QRectF(2, -40, 96, 30)), false },
        { "a diamond is no box", rec(ArchShapeType::diamond, QRectF(0, 20, 100, 130)), lid, false },
        { "a triangle is no lid", box, rec(ArchShapeType::triangle, QRectF(2, 0, 96, 40)), false },
    };
    for (const Row& r : rows)
        EXPECT_EQ(archCylinderFromRecognitions(r.body, r.lid).has_value(), r.cylinder) << r.what;
}

TEST(ArchRecognizer, ShapesFromRecognitions)
{
    const Argb blue = 0xff4cc9f0;
    ArchRecognition rounded;
    rounded.type = ArchShapeType::roundRect;
    rounded.rect = QRectF(1, 2, 30, 40);
    rounded.cornerRadius = 6;
    const ArchShape box = archShapeFromRecognition(rounded, blue, QStringLiteral("S3"));
    EXPECT_EQ(box.id, "S3");
    EXPECT_EQ(box.type, ArchShapeType::roundRect);
    EXPECT_EQ(box.rect, rounded.rect);
    EXPECT_EQ(box.cornerRadius, 6);
    EXPECT_EQ(box.stroke, 0xff4cc9f0u);
    // The fill is the stroke colour with its alpha byte replaced by 0x26, which is 38 of 255 or
    // about 15 percent.
    EXPECT_EQ(box.fill, 0x264cc9f0u);
    EXPECT_EQ(box.strokeWidth, 1.8);
    EXPECT_FALSE(box.a || box.b || box.mechanism);
    EXPECT_TRUE(box.text.isEmpty() && box.layerId.isEmpty() && box.symbolId.isEmpty() && box.pts.isEmpty());

    ArchRecognition arrow;
    arrow.type = ArchShapeType::line;
    arrow.a = QPointF(50, 10);
    arrow.b = QPointF(10, 30);
    arrow.arrow = true;
    // The recognition's own rectangle is left unset here, so the one expected below has to be
    // worked out from the two ends.
    const ArchShape line = archShapeFromRecognition(arrow, 0x80102030, QStringLiteral("S4"));
    EXPECT_EQ(line.rect, ltrb(10, 10, 50, 30));
    // The rectangle is normalized but the ends are not: swapping them would turn the arrow round.
    EXPECT_EQ(line.b, QPointF(10, 30));
    EXPECT_TRUE(line.arrow);
    // Lines take no fill, whereas the half-transparent stroke colour passes through with its alpha
    // intact.
    EXPECT_EQ(line.fill, 0u);
    EXPECT_EQ(line.stroke, 0x80102030u);
    EXPECT_EQ(line.strokeWidth, 2.4);

    ArchRecognition endless;
    endless.type = ArchShapeType::line;
    // A line with neither end set falls back to the origin for both, so the shape still has ends
    // to draw.
    const ArchShape dot = archShapeFromRecognition(endless, blue, QStringLiteral("S5"));
    EXPECT_EQ(dot.a, QPointF());
    EXPECT_EQ(dot.b, QPointF());

    ArchRecognition poly;
    poly.type = ArchShapeType::polyline;
    poly.rect = QRectF(0, 0, 5, 5);
    poly.pts = QList<QPointF> { { 0, 0 }, { 5, 5 } };
    const ArchShape polyline = archShapeFromRecognition(poly, blue, QStringLiteral("S6"));
    EXPECT_EQ(polyline.pts, *poly.pts);
    EXPECT_EQ(polyline.fill, 0u);
    EXPECT_EQ(polyline.strokeWidth, 2.4);
    poly.type = ArchShapeType::curve;
    // An unset point list must become an empty one instead of being dereferenced.
    poly.pts.reset();
    EXPECT_TRUE(archShapeFromRecognition(poly, blue, QStringLiteral("S7")).pts.isEmpty());

    ArchRecognition tri;
    tri.type = ArchShapeType::triangle;
    tri.direction = 3;
    EXPECT_EQ(archShapeFromRecognition(tri, 0x00abcdef, QStringLiteral("S8")).direction, 3);
    // The alpha is set, not scaled: a stroke colour with alpha 0 still yields a fill with alpha
    // 0x26.
    EXPECT_EQ(archShapeFromRecognition(tri, 0x00abcdef, QStringLiteral("S8")).fill, 0x26abcdefu);
}
