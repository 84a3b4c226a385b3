// Hit testing and snapping of the mechanism canvas, as tables of pointer positions.

#include "modules/linkage/domain/linkage_test_docs.h"
#include "modules/linkage/ui/linkage_hit_test.h"

#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <numbers>

namespace kvq {
namespace {

using namespace kvq::test;

// P1 frame at the origin, P2 and P3 on top of each other at (200, 0), P4 hidden at (0, 100),
// gear G1 (r 30) on P5 at (400, 0), gear G2 (r 20) on hidden P4, slider S1 at (0, 300) on a rail
// from x −100 to 100, bars B1 P1-P2 and B2 P1-P4, dimension Q1 from P1 to P2 with its line at
// y 26 and its label at (100, 30).
LinkageDocPtr board(double zoom = 1)
{
    // The order of the points matters: P3 comes after P2 at the same place, and the later one is
    // expected to win a hit. The 200 of S1 is the full length of its rail, half on each side of
    // the point.
    const LinkageDocPtr d = docOf({ pt("P1", 0, 0, true), pt("P2", 200, 0), pt("P3", 200, 0), pt("P4", 0, 100),
                                      pt("P5", 400, 0), slider("S1", 0, 300, 200) },
        { bar("B1", "P1", "P2"), bar("B2", "P1", "P4") }, { gear("G1", "P5", 30), gear("G2", "P4", 20) });
    // P4 is hidden but stays in the document, together with the bar and the gear that hang on it,
    // so the rows can tell the queries that skip hidden points from those that accept them.
    return d->copyWith({ .dimensions = QList<LinkDimension> { dimension("Q1", "P1", "P2") },
        .hiddenIds = LinkIdSet({ QStringLiteral("P4") }),
        .zoom = zoom });
}

using Query = std::function<std::optional<QString>(const LinkageDoc&, QPointF)>;

struct Row {
    const char* what;
    Query query;
    double zoom;
    // In world units, not pixels; the zoom of the row decides how many pixels they make.
    QPointF at;
    const char* expected; // nullptr: nothing
};

// The wrappers give linkageHit, which takes a third argument, the two-argument shape that the
// table needs.
const Query hit = [](const LinkageDoc& d, QPointF p) { return linkageHit(d, p); };
const Query hitPoints = [](const LinkageDoc& d, QPointF p) { return linkageHit(d, p, true); };

// Tolerances are in screen pixels and are divided by the zoom: the 13 px of a point are 6.5 units
// at zoom 2 and 26 units at zoom 0.5.
TEST(LinkageHitTest, QueriesFindTheTopmostElementWithinPixelTolerances)
{
    // The rows sit on the edges of the tolerances. At (213, 0) P3 is exactly 13 away and wins; at
    // 213.5 it is out of reach and bar B1, with its 13.5, takes over. Gear G1 of radius 30 at x
    // 400 reaches to 436 for a plain hit but to 438 for the constraint tool, which allows 8 px in
    // place of 6.
    const Row rows[] = {
        { "dimension label before anything", hit, 1, { 100, 30 }, "Q1" },
        { "dimension line", hit, 1, { 10, 26 }, "Q1" },
        { "points only skip dimensions", hitPoints, 1, { 100, 30 }, nullptr },
        { "later of two overlapping points", hit, 1, { 200, 0 }, "P3" },
        { "point at exactly 13 px", hit, 1, { 213, 0 }, "P3" },
        { "bar at exactly width / 2 + 9 px", hit, 1, { 213.5, 0 }, "B1" },
        { "zoom 2: point within 6.5 units", hit, 2, { 0, 6.5 }, "P1" },
        { "zoom 2: beyond it the bar", hit, 2, { 0, -6.6 }, "B1" },
        { "zoom 0.5: point within 26 units", hit, 0.5, { 0, -26 }, "P1" },
        { "bar on a hidden point", hit, 1, { 0, 50 }, nullptr },
        { "gear on a hidden point", hit, 1, { 0, 115 }, nullptr },
        { "gear within radius + 6 px", hit, 1, { 436, 0 }, "G1" },
        { "beyond the gear", hit, 1, { 437, 0 }, nullptr },
        { "slider rail", hit, 1, { 90, 310 }, "S1" },
        { "points only keep rails", hitPoints, 1, { 90, 300 }, "S1" },
        { "points only skip gears", hitPoints, 1, { 436, 0 }, nullptr },
        { "rail: a point nearer wins", linkageRailUnder, 1, { 0, 305 }, nullptr },
        { "rail away from the point", linkageRailUnder, 1, { 90, 300 }, "S1" },
        { "rail beyond 10 px", linkageRailUnder, 1, { 90, 311 }, nullptr },
        { "gear tool: hidden centre counts", linkageGearUnder, 1, { 0, 115 }, "G2" },
        { "constraint: bar on a hidden point", linkageConstraintTargetUnder, 1, { 0, 50 }, "B2" },
        { "constraint: gear within radius + 8 px", linkageConstraintTargetUnder, 1, { 438, 0 }, "G1" },
        { "reference: rail end ahead", linkageDimensionRefUnder, 1, { 30, 300 }, "rail:S1:B" },
        { "reference: rail end behind", linkageDimensionRefUnder, 1, { -30, 300 }, "rail:S1:A" },
        { "reference: point", linkageDimensionRefUnder, 1, { 205, 0 }, "P3" },
        { "reference: bar gives its nearer end, a on a tie", linkageDimensionRefUnder, 1, { 100, 3 }, "P1" },
        { "reference: bar end b", linkageDimensionRefUnder, 1, { 150, 3 }, "P2" },
        { "dimension under the label", linkageDimensionUnder, 1, { 100, 30 }, "Q1" },
    };
    for (const Row& row : rows) {
        // The board is built again for each row with that row's zoom. It lives only to the end of
        // this statement, which is enough because the answer is a string of its own.
        const std::optional<QString> found = row.query(*board(row.zoom), row.at);
        if (row.expected)
            EXPECT_EQ(found, QString::fromLatin1(row.expected)) << row.what;
        else
            EXPECT_FALSE(found) << row.what << ": " << found.value_or(QString()).toStdString();
    }
}

TEST(LinkageHitTest, DimensionPartsAndMotorsAndZeroLengthBars)
{
    const LinkageDocPtr b = board();
    EXPECT_EQ(linkageDimensionPartUnder(*b, { 100, 30 })->part, LinkDimPart::text);
    EXPECT_EQ(linkageDimensionPartUnder(*b, { 10, 26 })->part, LinkDimPart::line);
    // Dimensions are found whether or not the document shows them.
    EXPECT_TRUE(linkageDimensionUnder(*b->copyWith({ .showDimensions = false }), { 100, 30 }));

    // A zero-length bar is measured from its end a; a rotary motor on its ring, not its centre.
    const LinkageDocPtr d = docOf({ pt("A", 0, 0, true), pt("B", 0, 0), pt("C", 100, 0) },
        { bar("B1", "A", "B") }, {}, { motor("D1", "C") });
    // With both ends at one place the distance is the one to that place: 3 and 4 give 5.
    EXPECT_EQ(linkageDistToSegment({ 3, 4 }, { 0, 0 }, { 0, 0 }), 5);
    // 13.4 is just past the 13 of the points A and B but within the 13.5 of the bar.
    EXPECT_EQ(linkageHit(*d, { 0, 13.4 }), QStringLiteral("B1"));
    EXPECT_EQ(linkageHit(*d, { 100, 26 }), QStringLiteral("D1"));
    // Close to the centre the point under the motor is found instead, so it can still be picked.
    EXPECT_EQ(linkageHit(*d, { 100, 13 }), QStringLiteral("C"));
}

TEST(LinkageHitTest, GridAndAngleSnaps)
{
    const LinkageDocPtr d = docOf({});
    // The results fit a grid step of 10, with halves rounded away from zero: -15 goes to -20, not
    // to -10.
    EXPECT_EQ(linkageSnapWorld(*d, { 14.9, -15 }), QPointF(10, -20));
    EXPECT_EQ(linkageSnapWorld(*d->copyWith({ .gridSnap = false }), { 14.9, -15 }), QPointF(14.9, -15));
    LinkageDoc fine = *d;
    fine.gridSize = 1;
    // A grid size of 1 does not snap at all; rounding to whole units would have given (15, -15).
    EXPECT_EQ(linkageSnapWorld(fine, { 14.9, -15 }), QPointF(14.9, -15));

    EXPECT_EQ(linkageSnapAngle({ 0, 0 }, { 3, 0 }), 0);
    // The direction to (10, 11) is about 47.7 degrees and goes to the nearest snap angle, 45.
    EXPECT_DOUBLE_EQ(linkageSnapAngle({ 0, 0 }, { 10, 11 }), std::numbers::pi / 4);
    // The angle is taken from the first point to the second, here (0, -25), and not from the
    // origin.
    EXPECT_DOUBLE_EQ(linkageSnapAngle({ 5, 5 }, { 5, -20 }), -std::numbers::pi / 2);
}

// Free hinges H1 (0, 0), H2 (10, 0), H3 (300, 0); frame point F1 (100, 0); slider S1 at
// (200, 0) on a rail of 100; W (400, 0) carries gear GW.
LinkageDocPtr snapBoard()
{
    // H1 and H2 lie only 10 apart so that a pointer at x 5 is equally far from both.
    return docOf({ pt("H1", 0, 0), pt("H2", 10, 0), pt("H3", 300, 0), pt("F1", 100, 0, true),
                     slider("S1", 200, 0, 100), pt("W", 400, 0) },
        {}, { gear("GW", "W", 30) });
}

TEST(LinkageHitTest, DraggedPointSnapsByItsKind)
{
    struct Case {
        const char* dragged;
        QPointF pointer;
        const char* onto; // nullptr: stays at the pointer
        const char* label;
    };
    // A slider is found by its rail but snapped to at its own position. The rail of S1 runs from x
    // 150 to 250, so a pointer at (230, 5) is 5 from the rail though 30 from the slider, and H1
    // lands on (200, 0), not on (230, 0).
    const Case cases[] = {
        { "H1", { 8, 0 }, "H2", "重合吸附到 H2" },
        { "H3", { 5, 0 }, "H1", "重合吸附到 H1" }, // a tie keeps the earlier point
        { "H1", { 230, 5 }, "S1", "吸附到滑块 S1" }, // by its rail
        { "S1", { 12, 0 }, "H2", "滑块吸附到 H2" },
        { "F1", { 12, 0 }, "H2", "重合吸附到 H2" },
        { "F1", { 198, 0 }, nullptr, "" }, // a frame point never onto a slider
        { "F1", { 402, 0 }, nullptr, "" }, // nor onto a wheel centre
        { "W", { 12, 0 }, nullptr, "" }, // a wheel centre never onto a point
        { "H1", { 60, 60 }, nullptr, "" },
    };
    const LinkageDocPtr d = snapBoard();
    for (const Case& c : cases) {
        // New for each case, so that a label or id from the case before cannot satisfy the checks.
        LinkageSnap snap;
        const QPointF at = linkagePointSnapTarget(*d, QString::fromLatin1(c.dragged), c.pointer, snap);
        const QString what = QString::fromLatin1(c.dragged) + QStringLiteral(" to ") + QString::number(c.pointer.x());
        EXPECT_EQ(snap.label, QString::fromUtf8(c.label)) << what.toStdString();
        if (c.onto) {
            EXPECT_EQ(snap.pointId, QString::fromLatin1(c.onto)) << what.toStdString();
            EXPECT_EQ(at, d->pointById(QString::fromLatin1(c.onto))->pos()) << what.toStdString();
        } else {
            EXPECT_EQ(snap, LinkageSnap {}) << what.toStdString();
            // The pointer comes back without grid snapping: W at (12, 0) stays there and is not
            // moved to (10, 0).
            EXPECT_EQ(at, c.pointer) << what.toStdString();
        }
    }
}

TEST(LinkageHitTest, GearCentresSnapToTheMeshDistanceAndPointsOntoCams)
{
    // G1 (r 20) on A, G2 (r 40) on B: they mesh 60 apart.
    const LinkageDocPtr gears = docOf({ pt("A", 0, 0, true), pt("B", 100, 0, true) }, {},
        { gear("G1", "A", 20, 0, LinkGearKind::gear, 0), gear("G2", "B", 40, 0, LinkGearKind::gear, 0) });
    // One snap is passed through all the calls of this test, so each call also has to clear what
    // the one before it left behind.
    LinkageSnap snap;
    // The mesh distance is 20 + 40 = 60. A pointer 75 away is off by 15 and is pulled straight
    // along its direction from A to (0, 60); at 76 it is off by 16 and is left alone.
    EXPECT_EQ(linkagePointSnapTarget(*gears, QStringLiteral("B"), { 0, 75 }, snap), QPointF(0, 60));
    EXPECT_EQ(snap.gearId, QStringLiteral("G1"));
    EXPECT_EQ(snap.label, QStringLiteral("相切吸附 · 自动啮合"));
    EXPECT_EQ(linkagePointSnapTarget(*gears, QStringLiteral("B"), { 0, 76 }, snap), QPointF(0, 76));
    EXPECT_FALSE(snap.gearId);

    LinkCam cam;
    cam.id = QStringLiteral("C1");
    cam.center = QStringLiteral("A");
    cam.rx = cam.ry = 50;
    const LinkageDocPtr cams = docOf({ pt("A", 0, 0, true), pt("H", 200, 0) })->copyWith({ .cams = QList<LinkCam> { cam } });
    // The pointer is 10 outside the outline of radius 50, and H is put on the outline in the
    // pointer's direction.
    EXPECT_EQ(linkagePointSnapTarget(*cams, QStringLiteral("H"), { 60, 0 }, snap), QPointF(50, 0));
    EXPECT_EQ(snap.camId, QStringLiteral("C1"));
    EXPECT_EQ(snap.label, QStringLiteral("吸附为凸轮从动件"));

    // A cam being drawn picks the point nearest its outline as follower.
    linkageUpdateCamSnap(*cams, { 0, 0 }, 3, 40, snap);
    // The snap still held C1 from the drag above; this call empties it.
    EXPECT_EQ(snap, LinkageSnap {});
    linkageUpdateCamSnap(*cams, { 0, 0 }, 195, 100, snap);
    // H is 200 from the centre, 5 outside an outline of radius 195. The target is the spot on the
    // outline facing H, not H itself.
    EXPECT_EQ(snap.camFollowerId, QStringLiteral("H"));
    EXPECT_EQ(snap.label, QStringLiteral("吸附从动件 H"));
    EXPECT_EQ(snap.target, QPointF(195, 0));
    linkageUpdateCamSnap(*cams, { 0, 0 }, 150, 100, snap);
    // With radius 150 the outline is 50 short of H, too far for a follower, but the label still
    // says that a cam is being drawn.
    EXPECT_FALSE(snap.camFollowerId);
    EXPECT_EQ(snap.label, QStringLiteral("凸轮"));
}

TEST(LinkageHitTest, GearDraftSizesAndPlacesTheNewGear)
{
    const LinkageDocPtr d = docOf({ pt("A", 0, 0, true) }, {}, { gear("G1", "A", 40, 0, LinkGearKind::gear, 0) });
    LinkageSnap snap;
    LinkageGearDraft free;
    free.center = QPointF(500, 500);
    // A drag of 5 is too short to mean a size and gives 44. That is not a lower bound, as a drag
    // of 30 gives 30; the upper bound is 400.
    for (const auto& [distance, radius] : { std::pair { 5.0, 44.0 }, { 30.0, 30.0 }, { 900.0, 400.0 } }) {
        linkageUpdateGearDraft(*d, free, QPointF(500 + distance, 500), snap);
        EXPECT_EQ(free.radius, radius) << distance;
    }
    EXPECT_EQ(snap.label, QStringLiteral("400 半径"));

    LinkageGearDraft meshed;
    meshed.baseId = QStringLiteral("G1");
    meshed.center = QPointF(0, 0);
    linkageUpdateGearDraft(*d, meshed, { 0, 100 }, snap);
    // The new gear has to touch G1 of radius 40, so a pointer 100 away leaves 100 - 40 = 60. Its
    // centre moves from the base gear to the pointer.
    EXPECT_EQ(meshed.radius, 60);
    EXPECT_EQ(*meshed.center, QPointF(0, 100));
    EXPECT_EQ(snap.label, QStringLiteral("相切 · 自动啮合"));

    // The gears touch at 40 + 44 = 84. The same place does not match for another kind of gear, and
    // at 120 the gap of 36 is more than the 18 allowed.
    EXPECT_EQ(linkageNearestTangentGear(*d, { 84, 0 }, 44, LinkGearKind::gear, 18), QStringLiteral("G1"));
    EXPECT_FALSE(linkageNearestTangentGear(*d, { 84, 0 }, 44, LinkGearKind::bevel, 18));
    EXPECT_FALSE(linkageNearestTangentGear(*d, { 120, 0 }, 44, LinkGearKind::gear, 18));
    EXPECT_EQ(linkageProbeGear(LinkGearKind::gear, 60).teeth, 19);
    // In proportion to the 19 teeth at radius 60 this would be about 4, so 8 is the least number
    // of teeth.
    EXPECT_EQ(linkageProbeGear(LinkGearKind::gear, 12).teeth, 8);
}

} // namespace
} // namespace kvq
