/*
 * Runs template mechanisms and small hand-written ones through the solver and compares the
 * resulting poses with known geometry. A document is held through a pointer to const, so each step
 * yields a new one: solveLinkageAtTime poses a document at a chosen time, while advanceLinkage
 * goes on from the pose it is given, so its frames must be chained in order. sampleLinkage
 * collects timed snapshots, and buildLinkageSeries turns those into curves that are checked
 * against closed formulas. The last test covers edits to bar lengths and cam followers.
 */
#include "linkage_test_docs.h"
#include "modules/linkage/domain/linkage_analysis.h"
#include "modules/linkage/domain/linkage_drive.h"
#include "modules/linkage/domain/linkage_templates.h"
#include "modules/linkage/domain/linkage_transmission.h"

#include <QLineF>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>

using namespace kvq;
using namespace kvq::test;

namespace {

constexpr double deg = std::numbers::pi / 180;

// Points are paired by index, so b needs at least as many points as a, in the same order. Only
// positions count: wheel, cam and disc angles do not enter the result, and a document without
// points gives 0.
double gap(const LinkageDoc& a, const LinkageDoc& b)
{
    double worst = 0;
    for (qsizetype i = 0; i < a.points.size(); ++i)
        worst = std::max(worst, QLineF(a.points[i].pos(), b.points[i].pos()).length());
    return worst;
}

struct CycleRun {
    LinkageDocPtr end;
    double farthest = 0; // the largest gap from the first pose on the way
};

// Runs a mechanism for ms milliseconds in frames of at most 20 ms, so it ends exactly on time.
CycleRun runFor(const LinkageDocPtr& start, double ms)
{
    // The run begins at the start pose, so a duration of zero hands back start itself with
    // farthest at 0.
    CycleRun run { start };
    // 750 ms runs as 37 frames of 20 ms and one of 10 ms. The small threshold stops a rounding
    // remainder from adding one more, nearly empty frame.
    for (double left = ms; left > 1e-9; left -= 20) {
        run.end = advanceLinkage(run.end, std::min(20.0, left));
        run.farthest = std::max(run.farthest, gap(*start, *run.end));
    }
    return run;
}

} // namespace

TEST(LinkageStepping, TemplatesReturnToTheirStartAfterAFullCycle)
{
    const struct {
        LinkageTemplate kind;
        // Time until the points are back in place, from the motor speed: 120°/s gives 360 / 120 =
        // 3 s for the four-bar. For the friction pair seven turns at 70°/s take 36 s, in which the
        // second wheel makes 7 * 48 / 56 = 6 turns.
        double cycleMs;
    } rows[] = {
        { LinkageTemplate::fourBar, 3000 },
        { LinkageTemplate::doubleCrank, 4000 },
        { LinkageTemplate::sliderCrank, 3600 },
        { LinkageTemplate::gearTrain, 4500 },
        // Wheels of radius 48 and 56: the second is back at its start after seven turns of the first.
        { LinkageTemplate::frictionPair, 7 * 360.0 / 70 * 1000 },
        { LinkageTemplate::camFollower, 6000 },
        { LinkageTemplate::cylinder, 6000 },
        { LinkageTemplate::damperAssist, 3000 },
    };
    for (const auto& r : rows) {
        // The cycle is taken from a quarter on: at time 0 the parallelogram's crank lies along its
        // frame, a change point where the solve from the drawn pose has not settled.
        const LinkageDocPtr drawn = solveLinkageAtTime(buildLinkageTemplate(r.kind, {}), 300, 0);
        // The reference pose comes out of the same frame stepping as the cycle, so both ends of
        // the comparison were reached in the same way.
        const LinkageDocPtr start = runFor(drawn, r.cycleMs / 4).end;
        const CycleRun cycle = runFor(start, r.cycleMs);
        SCOPED_TRACE(linkEnumName(r.kind).toStdString());
        // Without this check a mechanism that never moved would pass the return check below.
        EXPECT_GT(cycle.farthest, 1) << "the mechanism moves";
        EXPECT_LT(gap(*start, *cycle.end), 0.5) << "and comes back";
        EXPECT_NO_THROW(cycle.end->encode());
    }
}

// The expected position is worked out from the motor's law by _driverLinear or _driverAngleRad and
// then compared with the stepped document, so an error that builds up from frame to frame shows at
// the frame where it passes the tolerance.
TEST(LinkageStepping, EveryMotionLawDrivesThroughTheFrames)
{
    // The crank of the slider-crank (r = 60 about P1) and the rod of the cylinder (rail ±140),
    // run frame by frame: at every frame the driven point sits where the law puts it.
    const struct {
        const char* name;
        bool oscillate;
        QString expression;
        std::optional<LinkMotorCurve> curve;
    } laws[] = {
        { "steady", false, {}, std::nullopt },
        { "sine swing", true, {}, std::nullopt },
        { "sine curve", false, {}, LinkMotorCurve::sine(1600) },
        { "triangle curve", false, {}, LinkMotorCurve::triangle(1600) },
        { "trapezoid curve", false, {}, LinkMotorCurve::trapezoid(1600) },
        { "expression", false, QStringLiteral("70*sin(3*t) + 20*t"), std::nullopt },
    };
    for (const auto& law : laws) {
        SCOPED_TRACE(law.name);
        for (const LinkageTemplate kind : { LinkageTemplate::sliderCrank, LinkageTemplate::cylinder }) {
            LinkageDoc d = *buildLinkageTemplate(kind, {});
            // m refers into the local d, which is copied into doc only after the edits. It stays
            // valid through the frame loop, where the law is evaluated from it again.
            LinkMotor& m = d.motors[0];
            // Set for every law, because the cylinder template comes with oscillate already on and
            // would otherwise keep swinging in the rows that ask for something else.
            m.oscillate = law.oscillate;
            m.amplitude = 100;
            m.expression = law.expression;
            m.curve = law.curve;
            LinkageDocPtr doc = std::make_shared<const LinkageDoc>(d);
            QList<QPointF> path;
            for (int frame = 1; frame <= 90; ++frame) {
                doc = advanceLinkage(doc, 20);
                // Time is taken from the frame number, not read from the document, so a drift in
                // the document's own clock would show as a position error.
                const double t = frame * 0.02;
                // The cylinder's motor moves its slider, the first point; the slider-crank's motor
                // moves the crank tip, the second.
                const LinkPoint& p = doc->points[kind == LinkageTemplate::cylinder ? 0 : 1];
                QPointF want;
                if (kind == LinkageTemplate::cylinder) {
                    // The rail is 280 long and centred on the origin, so a law asking for 150 is
                    // expected to leave the slider at 140.
                    want = QPointF(std::clamp(*_driverLinear(m, t), -140.0, 140.0), 0);
                } else {
                    const double th = *_driverAngleRad(m, t);
                    // The crank pivot is at (-140, 40): an angle of 0 puts the tip at (-80, 40),
                    // and 90° puts it at (-140, 100).
                    want = QPointF(-140 + 60 * std::cos(th), 40 + 60 * std::sin(th));
                }
                ASSERT_LT(QLineF(p.pos(), want).length(), 1e-6) << t;
                path.append(p.pos());
            }
            // The wanted positions come from the law itself, so a law stuck at one value would
            // match them. The distance from the first recorded point shows that it really varies.
            double reach = 0;
            for (const QPointF& q : path)
                reach = std::max(reach, QLineF(path.first(), q).length());
            EXPECT_GT(reach, 20) << "the law moves the point";
        }
    }
}

// Meshed wheels roll without slip, so angle times radius has the same size on both and the sign
// flips at each mesh. The radii here are 54, 66 and 56.
TEST(LinkageStepping, GearsTurnThroughTheirMeshesAndCranksFollow)
{
    const LinkageDocPtr train = buildLinkageTemplate(LinkageTemplate::gearTrain, {});
    const LinkageDocPtr d = solveLinkageAtTime(train, 300, 1500); // G1 at 120°
    EXPECT_NEAR(d->gears[0].angle, 120 * deg, 1e-9);
    // One mesh reverses the turn: -120 * 54 / 66 is about -98.2°.
    EXPECT_NEAR(d->gears[1].angle, -120 * deg * 54 / 66, 1e-9);
    // Two meshes restore the direction and the middle radius cancels out: 120 * 54 / 66 * 66 / 56
    // is about 115.7°.
    EXPECT_NEAR(d->gears[2].angle, 120 * deg * 54 / 56, 1e-9);
    // The arm keyed to the first gear points along it.
    const LinkPoint& tip = *d->pointById("P4");
    // With the pivot at (-120, 0) and an arm of 54, 120° puts the tip at x = -120 - 27 = -147.
    EXPECT_NEAR(tip.x, -120 + 54 * std::cos(120 * deg), 1e-6);
    EXPECT_NEAR(tip.y, 54 * std::sin(120 * deg), 1e-6);

    // An arm keyed to the last wheel, which only the meshes turn, follows that wheel.
    LinkageDoc keyed = *train;
    // The new point is drawn straight to the right of the wheel centre at (122, 0), so its arm
    // starts at angle 0 and the wheel's angle can be used below without an offset.
    keyed.points.append(pt("P9", 122 + 40, 0));
    keyed.bars.append(bar("B9", "P3", "P9"));
    const LinkageDocPtr k = solveLinkageAtTime(std::make_shared<const LinkageDoc>(keyed), 300, 1500);
    const double third = 120 * deg * 54 / 56;
    EXPECT_NEAR(k->pointById("P9")->x, 122 + 40 * std::cos(third), 1e-6);
    EXPECT_NEAR(k->pointById("P9")->y, 40 * std::sin(third), 1e-6);
}

TEST(LinkageStepping, CamsAndEccentricsPushTheirFollowers)
{
    const LinkageDocPtr cam = buildLinkageTemplate(LinkageTemplate::camFollower, {});
    // The profile gives the same radius at 0° and 180°, so the follower is watched over a turn.
    double low = 1e9, high = -1e9;
    // 24 poses, 15° of cam turn apart. Each is solved from the drawn document, so none depends on
    // the one before.
    for (double ms = 0; ms < 6000; ms += 250) {
        const double y = solveLinkageAtTime(cam, 300, ms)->pointById("P2")->y;
        low = std::min(low, y);
        high = std::max(high, y);
    }
    EXPECT_GT(high - low, 5) << "the follower rides the profile";

    LinkageDoc d;
    // The follower slides on a vertical rail through the pivot, so only its height can change as
    // the disc turns.
    d.points = { pt("P1", 0, 0, true), slider("P2", 0, -52, 240, 90) };
    LinkEccentric e;
    e.id = QStringLiteral("E1");
    e.pivot = QStringLiteral("P1");
    e.follower = QStringLiteral("P2");
    d.eccentrics = { e };
    // At 90°/s the disc reaches 90° after 1000 ms and 270° after 3000 ms, the two times solved
    // below.
    d.motors = { motor("D1", "E1", 90) };
    const LinkageDocPtr doc = std::make_shared<const LinkageDoc>(d);
    // At 90° the disc centre is below the pivot and at 270° above it; at 0° and 180° it is off to
    // either side and the follower on the vertical through the pivot sits at the same height.
    const LinkageDocPtr quarter = solveLinkageAtTime(doc, 300, 1000);
    EXPECT_NEAR(quarter->eccentrics[0].angle, std::numbers::pi / 2, 1e-12);
    // The pivot is the origin, so at a quarter turn the disc centre lies one eccentricity along
    // +y. Radius and eccentricity are read from the document because the test leaves them at their
    // defaults.
    const QPointF disc = QPointF(0, 1) * quarter->eccentrics[0].eccentricity;
    EXPECT_NEAR(QLineF(disc, quarter->pointById("P2")->pos()).length(), quarter->eccentrics[0].radius, 1e-6)
        << "the follower rides the disc";
    const double y1 = quarter->pointById("P2")->y;
    const double y3 = solveLinkageAtTime(doc, 300, 3000)->pointById("P2")->y;
    EXPECT_GT(std::fabs(y3 - y1), 5);
}

TEST(LinkageStepping, FramesTrailsAndSpeedScale)
{
    const LinkageDocPtr start
        = solveLinkageAtTime(buildLinkageTemplate(LinkageTemplate::fourBar, {}), 300, 0);
    // A speed scale of 0 freezes the clock as well as the pose.
    const LinkageDocPtr still = advanceLinkage(start, 40, { .speedScale = 0 });
    EXPECT_EQ(still->timeMs, 0);
    EXPECT_LT(gap(*start, *still), 1e-6);
    const LinkageDocPtr half = advanceLinkage(start, 40, { .speedScale = 0.5 });
    // 40 ms at half speed moves the mechanism's time on by 20 ms.
    EXPECT_EQ(half->timeMs, 20);
    // P3 is the point the four-bar template marks for tracing, and one call to advanceLinkage adds
    // one position to its trail.
    ASSERT_EQ(half->trails.pointIds(), QStringList { "P3" });
    EXPECT_EQ(half->trails.value("P3").size(), 1);

    // A trail filled to its limit with a marker position. After one more frame the size is still
    // 1200 and the last entry is the new position, so an older entry has made room.
    LinkTrail full(1200, QPointF(1, 1));
    const LinkageDocPtr crowded = start->copyWith({ .trails = LinkTrails().with("P3", full) });
    const LinkageDocPtr next = advanceLinkage(crowded, 20);
    ASSERT_EQ(next->trails.value("P3").size(), 1200);
    EXPECT_EQ(next->trails.value("P3").last(), next->pointById("P3")->pos());
}

TEST(LinkageStepping, ANonFiniteDriveValueMovesNothing)
{
    // 1/t at t = 0 and asin(2) must not spread NaN into the points, the series or the file.
    for (const char* expression : { "1/t", "asin(2)" }) {
        LinkageDoc d = *buildLinkageTemplate(LinkageTemplate::sliderCrank, {});
        d.motors[0].expression = QString::fromLatin1(expression);
        const LinkageDocPtr doc = std::make_shared<const LinkageDoc>(d);
        const LinkageDocPtr solved = solveLinkageAtTime(doc, 300, 0);
        for (const LinkPoint& p : solved->points)
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << expression;
        // With no usable drive value the solve has to leave the mechanism in its drawn pose.
        EXPECT_LT(gap(*doc, *solved), 1e-6) << expression;
        EXPECT_NO_THROW(solved->encode());
        const auto series
            = buildLinkageSeries(sampleLinkage(doc, 0.1, 30), {}, { LinkMeasureKind::velocity }, { "P3" });
        EXPECT_FALSE(linkageSeriesCsv(series).contains(QStringLiteral("NaN")));
    }
}

TEST(LinkageSampling, CountsAndTimes)
{
    const LinkageDocPtr doc = buildLinkageTemplate(LinkageTemplate::cylinder, {});
    const auto six = sampleLinkage(doc, 6, 30);
    // 6 s at 30 frames per second is 180 intervals, and both ends are included, hence 181
    // snapshots.
    ASSERT_EQ(six.size(), 181);
    EXPECT_DOUBLE_EQ(six[30].time, 1);
    EXPECT_DOUBLE_EQ(six.last().time, 6);
    EXPECT_NEAR(six.last().doc->timeMs, 6000, 1e-6);
    EXPECT_TRUE(six.first().doc->trails.isEmpty());

    const auto same = sampleLinkage(doc, 2, 30, 2);
    // A window of no length still gives two snapshots, both at the start time, so a series has a
    // first and a last point.
    ASSERT_EQ(same.size(), 2);
    EXPECT_EQ(same[0].time, 2);
    EXPECT_EQ(same[1].time, 2);
    // The frame rate is held between 1 and 120: 500 is treated as 120 and gives 121 snapshots,
    // while 0 is treated as 1 and gives 2.
    EXPECT_EQ(sampleLinkage(doc, 1, 500).size(), 121);
    EXPECT_EQ(sampleLinkage(doc, 1, 0).size(), 2);
    // The negative start is raised to 0, and the end, lying before it, leaves a window of no
    // length at time 0.
    const auto backwards = sampleLinkage(doc, -3, 10, -1);
    ASSERT_EQ(backwards.size(), 2);
    EXPECT_EQ(backwards[0].time, 0);
}

TEST(LinkageSampling, TheWindowIsBounded)
{
    // A document without elements keeps the runs of maximum length light, as only the window
    // arithmetic matters here.
    const LinkageDocPtr empty = std::make_shared<const LinkageDoc>();
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double end, fps, start;
        qsizetype frames;
        // The cap corresponds to 36000 intervals: 600 s at 60 per second, or 300 s at 120, which
        // from a start of 5 ends at 305. A start that is not finite counts as 0, and a frame rate
        // of NaN as 1.
        double lastTime;
    } rows[] = {
        { 1e12, 60, 0, maxLinkageSampleFrames + 1, 600 }, // cut at the cap, frame rate kept
        { inf, 120, 5, maxLinkageSampleFrames + 1, 305 },
        { nan, 30, 0, 2, 0 },
        { 2, nan, 0, 3, 2 },
        { 1, 30, nan, 31, 1 },
        { 1, 30, -inf, 31, 1 },
    };
    for (const auto& r : rows) {
        const auto snaps = sampleLinkage(empty, r.end, r.fps, r.start);
        SCOPED_TRACE(testing::Message() << r.end << " " << r.fps << " " << r.start);
        ASSERT_EQ(snaps.size(), r.frames);
        EXPECT_NEAR(snaps.last().time, r.lastTime, 1e-9);
        EXPECT_TRUE(std::isfinite(snaps.last().doc->timeMs));
    }
}

TEST(LinkageSampling, CrankSliderAgreesWithTheClosedForm)
{
    // Crank r = 60 about (-140, 40) at 100°/s, rod L = 150, slider on the horizontal through the pivot.
    const LinkageDocPtr doc = buildLinkageTemplate(LinkageTemplate::sliderCrank, {});
    const double r = 60, L = 150, w = 100 * deg;
    // 3.6 s at 100°/s is one full turn, sampled in 216 intervals.
    const auto snaps = sampleLinkage(doc, 3.6, 60, 0, 300);
    using K = LinkMeasureKind;
    const auto s = buildLinkageSeries(
        snaps, { "B1", "B2" }, { K::displacement, K::velocity, K::acceleration }, { "P3" });
    // P3 x, y displacement; x, y velocity; x, y acceleration; B1 angle, rate, acceleration; B2 the same.
    ASSERT_EQ(s.size(), 12);
    // The outermost two snapshots at each end are skipped, since a derivative taken from samples
    // has fewer than two neighbours on one side there.
    for (qsizetype k = 2; k + 2 < snaps.size(); ++k) {
        const double t = snaps[k].time;
        const double th = w * t;
        // The horizontal extent of the rod. As L exceeds r it is at least sqrt(150² - 60²), about
        // 137.5, so the divisions below never meet zero.
        const double root = std::sqrt(L * L - r * r * std::sin(th) * std::sin(th));
        const double x = -140 + r * std::cos(th) + root;
        // The time derivative of x; the next expression is its second derivative. Both rely on w
        // being constant.
        const double v = -r * w * std::sin(th) - r * r * w * std::sin(th) * std::cos(th) / root;
        const double a = -r * w * w * std::cos(th)
            - r * r * w * w * (std::cos(2 * th) * root * root + std::pow(r * std::sin(th) * std::cos(th), 2))
                / std::pow(root, 3);
        // The displacement curve holds the coordinate itself and not an offset from the start: at
        // angle 0 it is -140 + 60 + 150 = 70.
        ASSERT_NEAR(s[0].points[k].y(), x, 0.01) << t;
        ASSERT_NEAR(s[1].points[k].y(), 40, 0.01) << t;
        // The fixed part of the tolerance matters where v passes through zero and the relative
        // part vanishes.
        ASSERT_NEAR(s[2].points[k].y(), v, std::fabs(v) * 0.01 + 0.5) << t;
        ASSERT_NEAR(s[4].points[k].y(), a, std::fabs(a) * 0.02 + 2) << t;
        // Folds the angle into ±180°, so 200° becomes -160°. The second remainder below makes
        // -180° and 180° count as equal.
        double crank = std::remainder(th / deg, 360.0);
        ASSERT_NEAR(std::remainder(s[6].points[k].y() - crank, 360.0), 0, 0.01) << t;
        if (std::fabs(crank) < 170) { // away from the jump at ±180°
            ASSERT_NEAR(s[7].points[k].y(), 100, 0.5) << t;
        }
        // Direction from the crank tip to the slider. The horizontal part is root and stays
        // positive, so the angle keeps within about ±23.6° and needs no folding.
        const double rod = std::atan2(40 - (40 + r * std::sin(th)), x - (-140 + r * std::cos(th))) / deg;
        ASSERT_NEAR(s[9].points[k].y(), rod, 0.01) << t;
    }
}

TEST(LinkageTransmission, BarLengthAndCamFollowerSolve)
{
    // The bar is 50 long in direction (3, 4), so stretching it to 100 from the anchored end puts
    // P2 at (60, 80).
    const LinkageDocPtr crank = docOf({ pt("P1", 0, 0, true), pt("P2", 30, 40) }, { bar("B1", "P1", "P2") });
    const LinkageDocPtr longer = linkageWithBarLength(crank, "B1", 100);
    EXPECT_EQ(longer->pointById("P1")->pos(), QPointF(0, 0));
    EXPECT_NEAR(longer->pointById("P2")->x, 60, 1e-6);
    EXPECT_NEAR(longer->pointById("P2")->y, 80, 1e-6);
    // A requested length of 1 is raised to the minimum of 2.
    EXPECT_EQ(linkageWithBarLength(crank, "B1", 1)->bars[0].length, 2);
    EXPECT_FALSE(linkageWithBarLength(crank, "B1", 50, false)->bars[0].lengthLocked);
    // An unknown bar id gives back the same document, not an equal copy.
    EXPECT_EQ(linkageWithBarLength(crank, "B9", 50), crank);

    const LinkageDocPtr free = docOf({ pt("P1", 0, 0), pt("P2", 10, 0) }, { bar("B1", "P1", "P2") });
    // With neither end anchored the 20 of extra length is shared, 10 at each end, and the midpoint
    // stays at x = 5.
    const LinkageDocPtr both = linkageWithBarLength(free, "B1", 30);
    EXPECT_NEAR(both->pointById("P1")->x, -10, 1e-6);
    EXPECT_NEAR(both->pointById("P2")->x, 20, 1e-6);
    const LinkageDocPtr coincident
        = docOf({ pt("P1", 5, 5, true), pt("P2", 5, 5) }, { bar("B1", "P1", "P2") });
    // Coincident ends have no direction to stretch along, so the bar is laid out along +x: 5 + 40
    // = 45.
    EXPECT_NEAR(linkageWithBarLength(coincident, "B1", 40)->pointById("P2")->x, 45, 1e-6);

    const LinkageDocPtr cam = buildLinkageTemplate(LinkageTemplate::camFollower, {});
    // Leaving out the follower argument detaches the follower.
    EXPECT_EQ(linkageWithCamFollower(cam, "C1")->cams[0].follower, QString());
    EXPECT_EQ(
        linkageWithCamFollower(cam, "C1", QStringLiteral("P9"))->cams[0].follower, QStringLiteral("P9"));
    EXPECT_EQ(linkageWithCamFollower(cam, "C9"), cam);
}
