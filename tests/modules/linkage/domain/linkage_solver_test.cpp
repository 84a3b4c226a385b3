#include "modules/linkage/domain/linkage_solver.h"
#include "modules/linkage/domain/linkage_templates.h"

#include <QLineF>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <numbers>

using namespace kvq;

namespace {

constexpr double pi = std::numbers::pi;

LinkageDocPtr make(LinkageDoc d)
{
    return std::make_shared<const LinkageDoc>(std::move(d));
}

QPointF at(const LinkageDocPtr& d, const QString& id)
{
    const LinkPoint* p = d->pointById(id);
    return p ? p->pos() : QPointF(qQNaN(), qQNaN());
}

double dist(QPointF a, QPointF b)
{
    return QLineF(a, b).length();
}

// Both coordinates within the tolerance.
testing::AssertionResult near(QPointF actual, QPointF expected, double tol)
{
    if (std::abs(actual.x() - expected.x()) <= tol && std::abs(actual.y() - expected.y()) <= tol)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "(" << actual.x() << ", " << actual.y() << ") is not within " << tol
                                       << " of (" << expected.x() << ", " << expected.y() << ")";
}

// Ground O2 (0,0) and O4 (100,0), crank O2-A 40, coupler A-B 120, rocker O4-B 80: a crank-rocker.
LinkageDoc fourBar(double crankDeg = 60)
{
    const double t = crankDeg * pi / 180;
    LinkageDoc d;
    d.points = { { .id = "O2", .anchor = true }, { .id = "A", .x = 40 * std::cos(t), .y = 40 * std::sin(t) },
        { .id = "B", .x = 110, .y = 75 }, { .id = "O4", .x = 100, .anchor = true } };
    d.bars = { { .id = "crank", .a = "O2", .b = "A", .length = 40 },
        { .id = "coupler", .a = "A", .b = "B", .length = 120 },
        { .id = "rocker", .a = "O4", .b = "B", .length = 80 } };
    return d;
}

// The rocker end B on the same side of the line O4-A as the starting assembly (y > 0 branch).
QPointF fourBarB(QPointF a)
{
    const QPointF o4(100, 0);
    const double d = dist(a, o4);
    const double r0 = 80, r1 = 120;
    const double along = (r0 * r0 - r1 * r1 + d * d) / (2 * d);
    const double h = std::sqrt(std::max(r0 * r0 - along * along, 0.0));
    const QPointF u = (a - o4) / d;
    const QPointF n(-u.y(), u.x());
    const QPointF base = o4 + u * along;
    const QPointF c1 = base + n * h;
    const QPointF c2 = base - n * h;
    // The assembly with B above the ground line, the one the fixture starts in.
    const double cross1 = (a.x() - o4.x()) * (c1.y() - o4.y()) - (a.y() - o4.y()) * (c1.x() - o4.x());
    return cross1 < 0 ? c1 : c2;
}

// Crank O (0,0)-A 30, rod A-S 100, slider S on an unbounded rail along x through the origin.
LinkageDoc sliderCrank(double crankDeg = 30)
{
    const double t = crankDeg * pi / 180;
    LinkageDoc d;
    d.points = { { .id = "O", .anchor = true }, { .id = "A", .x = 30 * std::cos(t), .y = 30 * std::sin(t) },
        { .id = "S", .x = 120, .kind = LinkPointKind::slider, .slideLength = 0 } };
    d.bars = { { .id = "crank", .a = "O", .b = "A", .length = 30 },
        { .id = "rod", .a = "A", .b = "S", .length = 100 } };
    return d;
}

// Every point of the solve that ends its passes once they settle within 1e-9 of the one that runs
// all 48 main and 12 final passes over the whole mechanism at once.
void expectSettledLandsWhereEveryPassLands(const LinkageDocPtr& start, const LinkageSolveHolds& holds)
{
    const LinkageDocPtr settled = solveConstraints(start, 48, holds).doc;
    const LinkageDocPtr all = solveConstraints(start, 48, holds, LinkagePasses::all).doc;
    ASSERT_EQ(settled->points.size(), all->points.size());
    for (qsizetype i = 0; i < all->points.size(); ++i)
        EXPECT_TRUE(near(settled->points[i].pos(), all->points[i].pos(), 1e-9))
            << all->points[i].id.toStdString();
}

} // namespace

TEST(LinkageSolver, FourBarWithDrivenCrankAssemblesOnItsBranch)
{
    const LinkageDocPtr doc = make(fourBar(60));
    const QPointF a = at(doc, "A");
    const LinkageDocPtr out = solveConstraints(doc, 48, { .forced = { { "A", a } } }).doc;
    EXPECT_TRUE(near(at(out, "A"), { a.x(), a.y() }, 1e-12));
    EXPECT_TRUE(near(at(out, "O2"), { 0, 0 }, 0));
    const QPointF b = fourBarB(a);
    EXPECT_TRUE(near(at(out, "B"), { b.x(), b.y() }, 1e-6));
    // Only the positions change.
    EXPECT_EQ(out->bars, doc->bars);
    EXPECT_EQ(out->points[1].id, "A");
}

TEST(LinkageSolver, PassesEndedOnceSettledLandWhereEveryPassLands)
{
    // The solve that ends its passes once they settle against the one that runs all 48 main and
    // 12 final passes: from disturbed starts, with a dragged point and along a driven turn.
    const auto compare = expectSettledLandsWhereEveryPassLands;
    QList<LinkageDocPtr> mechanisms { make(fourBar()), make(sliderCrank()) };
    for (const LinkageTemplate kind : { LinkageTemplate::fourBar, LinkageTemplate::doubleCrank,
             LinkageTemplate::sliderCrank, LinkageTemplate::gearTrain, LinkageTemplate::frictionPair,
             LinkageTemplate::camFollower, LinkageTemplate::cylinder, LinkageTemplate::damperAssist })
        mechanisms.append(buildLinkageTemplate(kind, {}));
    for (qsizetype m = 0; m < mechanisms.size(); ++m) {
        SCOPED_TRACE(m);
        LinkageDoc disturbed = *mechanisms[m];
        const LinkPoint* free = nullptr;
        for (qsizetype i = 0; i < disturbed.points.size(); ++i) {
            LinkPoint& p = disturbed.points[i];
            if (p.anchor)
                continue;
            p.x += 3 * std::cos(double(i));
            p.y += 3 * std::sin(double(i));
            free = free ? free : &mechanisms[m]->points[i];
        }
        compare(make(disturbed), {});
        ASSERT_NE(free, nullptr);
        compare(mechanisms[m], { .dragPoints = { { free->id, free->pos() + QPointF(5, -4) } } });
    }
    LinkageDocPtr four = make(fourBar());
    for (int deg = 60; deg < 420; deg += 12) {
        SCOPED_TRACE(deg);
        const LinkageSolveHolds turned { .forced
            = { { "A", QPointF(40 * std::cos(deg * pi / 180), 40 * std::sin(deg * pi / 180)) } } };
        compare(four, turned);
        four = solveConstraints(four, 48, turned).doc;
    }
}

namespace {

QPointF onCircle(QPointF centre, double radius, double deg)
{
    return centre + QPointF(radius * std::cos(deg * pi / 180), radius * std::sin(deg * pi / 180));
}

} // namespace

TEST(LinkageSolver, SettledSolveLandsWhereEveryPassLandsThroughTogglesAndMisfits)
{
    // Crank 60, coupler 70, rocker 80 on a ground of 100: the coupler and rocker stretch into one
    // line (the toggle) where the crank end is 150 from O4, and beyond it the loop cannot close.
    const double toggle = std::acos((60.0 * 60 + 100 * 100 - 150 * 150) / (2 * 60 * 100)) * 180 / pi;
    LinkageDoc stiff;
    stiff.points = { { .id = "O2", .anchor = true }, { .id = "A", .x = 30, .y = 52 },
        { .id = "B", .x = 90, .y = 80 }, { .id = "O4", .x = 100, .anchor = true } };
    stiff.bars = { { .id = "crank", .a = "O2", .b = "A", .length = 60 },
        { .id = "coupler", .a = "A", .b = "B", .length = 70 },
        { .id = "rocker", .a = "O4", .b = "B", .length = 80 },
        { .id = "ground", .a = "O2", .b = "O4", .length = 100 } };
    // Two such loops side by side on one shared pivot, each crank driven.
    LinkageDoc pair = stiff;
    pair.points += { { .id = "A2", .x = 130, .y = 52 }, { .id = "B2", .x = 190, .y = 80 },
        { .id = "O6", .x = 200, .anchor = true } };
    pair.bars += { { .id = "crank2", .a = "O4", .b = "A2", .length = 60 },
        { .id = "coupler2", .a = "A2", .b = "B2", .length = 70 },
        { .id = "rocker2", .a = "O6", .b = "B2", .length = 80 } };
    // The crank-rocker with an arm welded to the coupler at B, and a second loop hung from its tip.
    LinkageDoc arm = fourBar();
    arm.points += { { .id = "C", .x = 150, .y = 120 }, { .id = "D", .x = 200, .y = 60 },
        { .id = "O6", .x = 220, .anchor = true } };
    arm.bars += {
        { .id = "arm", .a = "B", .b = "C", .aJoint = LinkBarJoint::rigid, .rigidAngle = 0.4, .length = 50 },
        { .id = "link", .a = "C", .b = "D", .length = 70 },
        { .id = "stay", .a = "O6", .b = "D", .length = 60 }
    };
    // A slider 40 above the crank centre on a rod of 60 reaches its rail only while the crank end
    // is above y = -20.
    LinkageDoc offset = sliderCrank();
    offset.points[2]
        = { .id = "S", .x = 50, .y = 40, .kind = LinkPointKind::slider, .slideY = 40, .slideLength = 0 };
    offset.bars[1].length = 60;
    const double reach = 180 + std::asin(2.0 / 3) * 180 / pi;
    LinkageDoc sagging = fourBar();
    sagging.gravityOn = true;

    const auto around = [](double at) {
        std::vector<double> out;
        for (const double d : { -5.0, -0.1, -1e-3, -1e-6, 0.0, 1e-6, 1e-3, 0.1, 5.0 })
            out.push_back(at + d);
        out.push_back(at + 40);
        return out;
    };
    std::vector<double> turn;
    for (int deg = 0; deg < 360; deg += 15)
        turn.push_back(deg);
    struct Case {
        const char* name;
        LinkageDoc doc;
        std::function<LinkageSolveHolds(double)> holds;
        std::vector<double> degrees;
    };
    const auto crank = [](QString point, QPointF centre, double radius) {
        return [=](double deg) {
            return LinkageSolveHolds { .forced = { { point, onCircle(centre, radius, deg) } } };
        };
    };
    const Case cases[] = {
        { "crank-rocker", fourBar(), crank("A", {}, 40), turn },
        { "crank-rocker under gravity", sagging, crank("A", {}, 40), turn },
        { "toggle", stiff, crank("A", {}, 60), around(toggle) },
        { "two loops", pair,
            [](double deg) {
                return LinkageSolveHolds { .forced
                    = { { "A", onCircle({}, 60, deg) }, { "A2", onCircle({ 100, 0 }, 60, 2 * deg - 100) } } };
            },
            around(toggle) },
        { "welded arm", arm, crank("A", {}, 40), turn },
        { "offset slider", offset, crank("A", {}, 30), around(reach) },
        { "dragged rocker end", fourBar(),
            [](double deg) {
                return LinkageSolveHolds { .dragPoints
                    = { { "B", onCircle({ 100, 0 }, deg < 180 ? 80 : 250, deg) } } };
            },
            turn },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LinkageDocPtr start = make(c.doc);
        LinkageDocPtr stepped = start;
        for (const double deg : c.degrees) {
            SCOPED_TRACE(deg);
            const LinkageSolveHolds holds = c.holds(deg);
            expectSettledLandsWhereEveryPassLands(start, holds);
            expectSettledLandsWhereEveryPassLands(stepped, holds);
            stepped = solveConstraints(stepped, 48, holds).doc;
        }
    }
}

TEST(LinkageSolver, ClosedFormFullTurnsWithoutMirrorJumps)
{
    LinkageDocPtr four = make(fourBar(0));
    LinkageDocPtr slider = make(sliderCrank(0));
    double worstFour = 0, worstSlider = 0;
    for (int deg = 1; deg <= 360; ++deg) {
        const double t = deg * pi / 180;
        const QPointF a4(40 * std::cos(t), 40 * std::sin(t));
        four = solveConstraints(four, 48, { .forced = { { "A", a4 } } }).doc;
        worstFour = std::max(worstFour, dist(at(four, "B"), fourBarB(a4)));

        const QPointF as(30 * std::cos(t), 30 * std::sin(t));
        slider = solveConstraints(slider, 48, { .forced = { { "A", as } } }).doc;
        const QPointF s(as.x() + std::sqrt(100 * 100 - as.y() * as.y()), 0);
        worstSlider = std::max(worstSlider, dist(at(slider, "S"), s));
    }
    // A jump to the mirror assembly would be tens of units off.
    EXPECT_LT(worstFour, 1e-4);
    EXPECT_LT(worstSlider, 1e-6);
}

TEST(LinkageSolver, RailPlacementTakesTheNearerPlace)
{
    // Partner held at (0, 30) on a bar of 50: the slider goes to x = +-40, the nearer one.
    for (const double start : { 0.0, 10.0, -10.0 }) {
        LinkageDoc d;
        d.points = { { .id = "H", .y = 30, .anchor = true },
            { .id = "S", .x = start, .kind = LinkPointKind::slider, .slideLength = 0 } };
        d.bars = { { .id = "b", .a = "H", .b = "S", .length = 50 } };
        const LinkageDocPtr out = solveLinkage(make(d), { .iterations = 1 }).doc;
        EXPECT_TRUE(near(at(out, "S"), { start < 0 ? -40.0 : 40.0, 0 }, 1e-9)) << start;
    }
    // A partner farther from the rail than the bar reaches leaves the slider on its rail.
    LinkageDoc far;
    far.points = { { .id = "H", .y = 80, .anchor = true },
        { .id = "S", .x = 5, .kind = LinkPointKind::slider, .slideLength = 0 } };
    far.bars = { { .id = "b", .a = "H", .b = "S", .length = 50 } };
    EXPECT_TRUE(near(at(solveLinkage(make(far)).doc, "S"), { 5, 0 }, 0));
}

TEST(LinkageSolver, DraggedPointsAndHeldPositions)
{
    // The free end of a crank follows the pointer's direction on the crank circle.
    LinkageDoc crank;
    crank.points = { { .id = "O", .anchor = true }, { .id = "P", .x = 100 } };
    crank.bars = { { .id = "b", .a = "O", .b = "P" } }; // length 0: filled from the geometry
    const LinkageDocPtr out = solveLinkage(make(crank), { .dragPoints = { { "P", { 0, 50 } } } }).doc;
    EXPECT_TRUE(near(at(out, "P"), { 0, 100 }, 1e-9));
    EXPECT_EQ(out->bars[0].length, 100);

    // A dragged slider lands on its rail (within its stroke) before anything else runs.
    LinkageDoc rail;
    rail.points = { { .id = "S", .kind = LinkPointKind::slider, .slideLength = 40 } };
    const LinkageDocPtr onRail = solveLinkage(make(rail), { .dragPoints = { { "S", { 100, 30 } } } }).doc;
    EXPECT_TRUE(near(at(onRail, "S"), { 20, 0 }, 1e-12));

    // A bar between two anchors is never corrected; ids that are no point move nothing.
    LinkageDoc frame;
    frame.points = { { .id = "A", .anchor = true }, { .id = "B", .x = 10, .anchor = true } };
    frame.bars = { { .id = "b", .a = "A", .b = "B", .length = 50 } };
    const LinkageDocPtr f = solveConstraints(make(frame), 48, { .dragPoints = { { "nope", { 1, 1 } } } }).doc;
    EXPECT_EQ(f->points, frame.points);

    // A mechanism of many points finds its held places as a small one does.
    LinkageDoc padded = fourBar();
    for (int i = 0; i < 20; ++i)
        padded.points.append({ .id = QStringLiteral("L%1").arg(i), .x = 300.0 + i });
    const LinkageSolveHolds holds { .dragPoints = { { "B", { 120, 60 } }, { "nope", { 1, 1 } } },
        .forced = { { "A", { 0, 40 } }, { "O4", { 100, 5 } } } };
    const LinkageDocPtr small = solveConstraints(make(fourBar()), 48, holds).doc;
    const LinkageDocPtr large = solveConstraints(make(padded), 48, holds).doc;
    for (qsizetype i = 0; i < small->points.size(); ++i)
        EXPECT_EQ(large->points[i], small->points[i]) << i;
    EXPECT_TRUE(near(at(small, "A"), { 0, 40 }, 0));
}

TEST(LinkageSolver, RigidJointKeepsItsAngleToTheBase)
{
    // O-P is the first bar at P; P-Q keeps -90 degrees against the direction P->O.
    LinkageDoc d;
    d.points = { { .id = "O", .anchor = true }, { .id = "P", .x = 50 }, { .id = "Q", .x = 50, .y = 30 } };
    d.bars = { { .id = "arm", .a = "O", .b = "P", .length = 50 },
        { .id = "tool",
            .a = "P",
            .b = "Q",
            .aJoint = LinkBarJoint::rigid,
            .rigidAngle = -pi / 2,
            .length = 30 } };
    const LinkageDocPtr out = solveConstraints(make(d), 48, { .forced = { { "P", { 0, 50 } } } }).doc;
    // Base direction P->O is -90 degrees, so Q lies at -180 degrees from P.
    EXPECT_TRUE(near(at(out, "Q"), { -30, 50 }, 1e-9));

    // With zero iterations the rigid joint does not act; lengths still hold.
    const LinkageDocPtr none = solveConstraints(make(d), 0, { .forced = { { "P", { 0, 50 } } } }).doc;
    EXPECT_NEAR(dist(at(none, "P"), at(none, "Q")), 30, 1e-6);
    EXPECT_TRUE(near(at(none, "P"), { 50, 0 }, 1e-9)); // held places are only taken by the main iterations
}

TEST(LinkageSolver, FollowersRideTheirContours)
{
    LinkageDoc d;
    d.points = { { .id = "C", .anchor = true }, { .id = "F", .y = 90 },
        { .id = "E", .x = 200, .anchor = true }, { .id = "G", .x = 300, .y = 5 } };
    d.cams = { { .id = "cam", .center = "C", .rx = 58, .ry = 42, .follower = "F" } };
    d.eccentrics = { { .id = "ecc", .pivot = "E", .radius = 40, .eccentricity = 12, .follower = "G" } };
    const LinkageDocPtr out = solveLinkage(make(d), { .iterations = 1 }).doc;
    EXPECT_TRUE(near(at(out, "F"), { 0, 42 }, 1e-9));
    // The disc centre sits at (212, 0); G rides radially out from it.
    const QPointF g = at(out, "G");
    EXPECT_NEAR(dist(g, { 212, 0 }), 40, 1e-9);

    // A dragged follower is not pulled onto the contour.
    const LinkageDocPtr held = solveLinkage(make(d), { .dragPoints = { { "F", { 0, 90 } } } }).doc;
    EXPECT_TRUE(near(at(held, "F"), { 0, 90 }, 0));
}

TEST(LinkageSolver, SpringsAndGravity)
{
    // Two free points 110 apart, rest 100, stiffness 40 (gain 0.1): each end moves 0.5 per iteration.
    LinkageDoc spring;
    spring.points = { { .id = "A" }, { .id = "B", .x = 110 } };
    spring.springs = { { .id = "s", .a = "A", .b = "B", .restLength = 100, .stiffness = 40 } };
    const LinkageDocPtr s1 = solveLinkage(make(spring), { .iterations = 1 }).doc;
    EXPECT_TRUE(near(at(s1, "A"), { 0.5, 0 }, 1e-12));
    EXPECT_TRUE(near(at(s1, "B"), { 109.5, 0 }, 1e-12));
    // With zero iterations the spring does not act.
    EXPECT_EQ(solveLinkage(make(spring), { .iterations = 0 }).doc->points, spring.points);

    // Free bar ends sag 0.22 units per iteration at the default gravity; a loose point does not.
    LinkageDoc loose;
    loose.gravityOn = true;
    loose.points = { { .id = "A" }, { .id = "B", .x = 50 }, { .id = "L", .x = 7 } };
    loose.bars = { { .id = "b", .a = "A", .b = "B", .length = 50 } };
    const LinkageDocPtr g3 = solveLinkage(make(loose), { .iterations = 3 }).doc;
    EXPECT_TRUE(near(at(g3, "A"), { 0, 0.66 }, 1e-12));
    EXPECT_TRUE(near(at(g3, "B"), { 50, 0.66 }, 1e-12));
    EXPECT_TRUE(near(at(g3, "L"), { 7, 0 }, 0));
    for (const auto& [g, step] : { std::pair { 981.0, 0.022 }, { 29430.0, 0.66 }, { 1e9, 0.66 } }) {
        loose.gravity = g;
        EXPECT_NEAR(at(solveLinkage(make(loose), { .iterations = 1 }).doc, "A").y(), step, 1e-12) << g;
    }

    // A pendulum under gravity hangs straight down.
    LinkageDoc pendulum;
    pendulum.gravityOn = true;
    pendulum.points = { { .id = "O", .anchor = true }, { .id = "P", .x = 100 } };
    pendulum.bars = { { .id = "b", .a = "O", .b = "P", .length = 100 } };
    EXPECT_TRUE(near(at(solveLinkage(make(pendulum), { .iterations = 4000 }).doc, "P"), { 0, 100 }, 0.5));
}

TEST(LinkageSolver, BadInputReturnsADocumentWithoutNaN)
{
    const double nan = qQNaN();
    const double inf = qInf();
    LinkageDoc d;
    d.points = { { .id = "A", .x = nan, .y = 3 }, { .id = "B", .x = 1e300, .y = -1e300 }, { .id = "C" },
        { .id = "C" }, { .id = "S", .kind = LinkPointKind::slider, .slideAngle = nan, .slideLength = inf },
        { .id = "Z", .x = 5, .y = 5 } };
    d.bars = { { .id = "b1", .a = "A", .b = "B", .length = nan }, { .id = "b2", .a = "C", .b = "C" },
        { .id = "b3", .a = "B", .b = "missing", .length = 3 },
        { .id = "b4", .a = "S", .b = "Z", .length = 1e308 },
        { .id = "b5", .a = "Z", .b = "C", .length = inf } };
    d.springs = { { .id = "s", .a = "A", .b = "Z", .stiffness = nan, .preload = inf } };
    d.cams = { { .id = "cam", .center = "C", .rx = nan, .follower = "Z" } };
    d.constraints
        = { { .id = "k", .kind = LinkConstraintKind::fixedAngle, .a = "b1", .b = "b4", .angle = inf },
              { .id = "t", .kind = LinkConstraintKind::tangent, .a = "b5", .b = "cam" } };
    d.dimensions = { { .id = "q", .a = "A", .b = "Z", .value = 10 },
        { .id = "r", .kind = LinkDimensionKind::horizontal, .a = "rail:S:A", .b = "Z", .value = 3 } };
    d.mmPerUnit = 0;
    d.gravityOn = true;
    d.gravity = nan;
    const LinkageDocPtr out = solveConstraints(make(d), 48,
        { .dragPoints = { { "Z", { nan, 1 } }, { "ghost", { 1, 1 } } }, .forced = { { "B", { inf, 0 } } } })
                                  .doc;
    ASSERT_EQ(out->points.size(), d.points.size());
    for (const LinkPoint& p : out->points) {
        EXPECT_TRUE(std::isfinite(p.x)) << p.id.toStdString();
        EXPECT_TRUE(std::isfinite(p.y)) << p.id.toStdString();
    }
    EXPECT_EQ(solveLinkage(nullptr).doc->points.size(), 0);
}

namespace {

double barDeg(const LinkageDocPtr& d, const QString& bar)
{
    return d->barAngle(bar) * 180 / pi;
}

// Two bars hinged at anchors: B1 from (0,0) at 0 degrees, B2 from (0,50) at `deg`, both 100 long.
LinkageDoc twoCranks(double deg)
{
    const double t = deg * pi / 180;
    LinkageDoc d;
    d.points
        = { { .id = "O1", .anchor = true }, { .id = "P1", .x = 100 }, { .id = "O2", .y = 50, .anchor = true },
              { .id = "P2", .x = 100 * std::cos(t), .y = 50 + 100 * std::sin(t) } };
    d.bars = { { .id = "B1", .a = "O1", .b = "P1" }, { .id = "B2", .a = "O2", .b = "P2" } };
    return d;
}

} // namespace

TEST(LinkageSolver, AngleConstraintsTurnTheBars)
{
    using K = LinkConstraintKind;
    struct Case {
        const char* name;
        double startDeg;
        std::optional<LinkConstraint> constraint;
        std::optional<LinkDimension> dimension;
        double b1Deg; // directions after the solve
        double b2Deg;
    };
    const Case cases[] = {
        { "angle dimension", 0, {},
            LinkDimension { .id = "q", .kind = LinkDimensionKind::angle, .a = "B1", .b = "B2", .value = 30 },
            -15, 15 },
        { "disabled dimension", 0, {},
            LinkDimension { .id = "q",
                .kind = LinkDimensionKind::angle,
                .a = "B1",
                .b = "B2",
                .value = 30,
                .enabled = false },
            0, 0 },
        { "perpendicular +", 100,
            LinkConstraint { .id = "k", .kind = K::perpendicular, .a = "B1", .b = "B2" }, {}, 5, 95 },
        { "perpendicular -", -100,
            LinkConstraint { .id = "k", .kind = K::perpendicular, .a = "B1", .b = "B2" }, {}, -5, -95 },
        { "parallel opposite", 180, LinkConstraint { .id = "k", .kind = K::parallel, .a = "B1", .b = "B2" },
            {}, -90, -90 },
        { "fixed angle", 10,
            LinkConstraint { .id = "k", .kind = K::fixedAngle, .a = "B1", .b = "B2", .angle = -pi / 6 }, {},
            20, -10 },
        { "disabled", 10,
            LinkConstraint { .id = "k", .kind = K::fixedAngle, .a = "B1", .b = "B2", .enabled = false }, {},
            0, 10 },
        { "missing bar", 10, LinkConstraint { .id = "k", .kind = K::parallel, .a = "B1", .b = "B9" }, {}, 0,
            10 },
    };
    for (const Case& c : cases) {
        LinkageDoc d = twoCranks(c.startDeg);
        if (c.constraint)
            d.constraints = { *c.constraint };
        if (c.dimension)
            d.dimensions = { *c.dimension };
        const LinkageDocPtr out = solveConstraints(make(d), 0).doc;
        EXPECT_NEAR(barDeg(out, "B1"), c.b1Deg, 1e-6) << c.name;
        EXPECT_NEAR(barDeg(out, "B2"), c.b2Deg, 1e-6) << c.name;
        EXPECT_NEAR(out->barGeometricLength("B2"), 100, 1e-6) << c.name;
    }

    // Bars with both ends anchored are never turned.
    LinkageDoc frame = twoCranks(40);
    frame.points[1].anchor = true;
    frame.points[3].anchor = true;
    frame.constraints = { { .id = "k", .kind = K::parallel, .a = "B1", .b = "B2" } };
    EXPECT_EQ(solveConstraints(make(frame), 48).doc->points, frame.points);
}

TEST(LinkageSolver, RigidPairsCarryTheSecondBar)
{
    // B2 is welded at its midpoint 50 units across B1's midpoint, parallel to it.
    LinkageDoc d;
    d.points = { { .id = "O", .anchor = true }, { .id = "P", .x = 100 }, { .id = "C", .x = 200, .y = 200 },
        { .id = "D", .x = 300, .y = 200 } };
    d.bars = { { .id = "B1", .a = "O", .b = "P" }, { .id = "B2", .a = "C", .b = "D" } };
    d.constraints
        = { { .id = "k", .kind = LinkConstraintKind::rigid, .a = "B1", .b = "B2", .offset = { 0, 50 } } };
    LinkageDocPtr out = solveConstraints(make(d), 0).doc;
    EXPECT_TRUE(near(at(out, "C"), { 0, 50 }, 1e-9));
    EXPECT_TRUE(near(at(out, "D"), { 100, 50 }, 1e-9));

    // Sharing a joint, only the angle is kept: B2 is not carried next to B1.
    d.bars[1].a = "P"; // B2 from P to D (300, 200)
    d.constraints[0].angle = pi / 2;
    out = solveConstraints(make(d), 48).doc;
    EXPECT_NEAR(barDeg(out, "B2") - barDeg(out, "B1"), 90, 1e-3);
    EXPECT_NEAR(dist(at(out, "P"), at(out, "D")), dist({ 100, 0 }, { 300, 200 }), 1e-3);
    EXPECT_GT(dist((at(out, "P") + at(out, "D")) / 2, at(out, "P") / 2), 100);
}

TEST(LinkageSolver, TangencyMovesWhatIsFree)
{
    // A bar along y = 0 and a gear of radius 20 at (50, 30).
    LinkageDoc d;
    d.points = { { .id = "A" }, { .id = "B", .x = 100 }, { .id = "G", .x = 50, .y = 30, .anchor = true },
        { .id = "H", .x = 200, .y = 30 } };
    d.bars = { { .id = "bar", .a = "A", .b = "B" } };
    d.gears = { { .id = "g", .center = "G", .radius = 20 }, { .id = "h", .center = "H", .radius = 30 } };
    d.cams = { { .id = "c", .center = "H", .rx = 10, .ry = 45 } };
    d.constraints = { { .id = "t", .kind = LinkConstraintKind::tangent, .a = "bar", .b = "g" } };
    LinkageDocPtr out = solveConstraints(make(d), 0).doc;
    EXPECT_TRUE(near(at(out, "A"), { 0, 10 }, 1e-9)); // the anchored gear stays, the bar moves
    EXPECT_TRUE(near(at(out, "G"), { 50, 30 }, 0));

    d.points[2].anchor = false;
    out = solveConstraints(make(d), 0).doc;
    EXPECT_TRUE(near(at(out, "G"), { 50, 20 }, 1e-9)); // a free gear moves to the bar
    EXPECT_TRUE(near(at(out, "A"), { 0, 0 }, 0));

    // Two circles touch from outside; a cam counts as the circle of its larger half axis.
    d.points[2].anchor = true;
    d.constraints = { { .id = "t", .kind = LinkConstraintKind::tangent, .a = "g", .b = "h" } };
    EXPECT_TRUE(near(at(solveConstraints(make(d), 0).doc, "H"), { 100, 30 }, 1e-9));
    d.constraints = { { .id = "t", .kind = LinkConstraintKind::tangent, .a = "c", .b = "g" } };
    EXPECT_TRUE(near(at(solveConstraints(make(d), 0).doc, "H"), { 115, 30 }, 1e-9));
}

TEST(LinkageSolver, DrivingDimensions)
{
    using D = LinkDimensionKind;
    struct Case {
        const char* name;
        LinkDimension dim;
        QPointF a; // expected places of A and B
        QPointF b;
    };
    // Free A (0,0) and B (80,30), no bars; mmPerUnit 2.
    const Case cases[] = {
        { "aligned", { .id = "q", .a = "A", .b = "B", .value = 200 }, {}, {} }, // checked below
        { "horizontal", { .id = "q", .kind = D::horizontal, .a = "A", .b = "B", .value = 200 }, { -10, 0 },
            { 90, 30 } },
        { "vertical", { .id = "q", .kind = D::vertical, .a = "B", .b = "A", .value = 100 }, { 0, -10 },
            { 80, 40 } },
        { "disabled", { .id = "q", .a = "A", .b = "B", .value = 2, .enabled = false }, { 0, 0 }, { 80, 30 } },
        { "rail ends", { .id = "q", .a = "rail:R:A", .b = "rail:R:B", .value = 2 }, { 0, 0 }, { 80, 30 } },
    };
    for (const Case& c : cases) {
        LinkageDoc d;
        d.mmPerUnit = 2;
        d.points = { { .id = "A" }, { .id = "B", .x = 80, .y = 30 },
            { .id = "R", .x = 500, .kind = LinkPointKind::slider, .slideX = 500, .slideLength = 40 } };
        d.dimensions = { c.dim };
        const LinkageDocPtr out = solveConstraints(make(d), 0).doc;
        if (QString::fromLatin1(c.name) == QLatin1String("aligned")) {
            // 85.44 apart, 100 wanted: each end moves half of the error along the line.
            EXPECT_NEAR(dist(at(out, "A"), at(out, "B")), 100, 1e-9);
            EXPECT_NEAR(dist(at(out, "A"), { 0, 0 }), dist(at(out, "B"), { 80, 30 }), 1e-9);
            continue;
        }
        EXPECT_TRUE(near(at(out, "A"), c.a, 1e-9)) << c.name;
        EXPECT_TRUE(near(at(out, "B"), c.b, 1e-9)) << c.name;
    }

    // Coincident free points are pushed apart along x.
    LinkageDoc same;
    same.points = { { .id = "A", .x = 7 }, { .id = "B", .x = 7 } };
    same.dimensions = { { .id = "q", .a = "A", .b = "B", .value = 10 } };
    LinkageDocPtr out = solveConstraints(make(same), 0).doc;
    EXPECT_TRUE(near(at(out, "A"), { 2, 0 }, 1e-9));
    EXPECT_TRUE(near(at(out, "B"), { 12, 0 }, 1e-9));

    // A bar end hanging from the other anchor swings about it and the bar keeps its length; out of
    // reach it is pushed along the axis instead.
    LinkageDoc swing;
    swing.points = { { .id = "P1", .anchor = true }, { .id = "P2", .x = 60, .y = -80 } };
    swing.bars = { { .id = "b", .a = "P1", .b = "P2", .length = 100 } };
    swing.dimensions = { { .id = "q", .kind = D::horizontal, .a = "P1", .b = "P2", .value = 80 } };
    out = solveConstraints(make(swing), 0).doc;
    EXPECT_TRUE(near(at(out, "P2"), { 80, -60 }, 1e-9));
    swing.dimensions[0].value = 120;
    swing.bars[0].length = 0;
    const LinkageDocPtr pushed = solveConstraints(make(swing), 0).doc;
    EXPECT_GT(at(pushed, "P2").x(), 60);

    // A bar as anchor moves both its ends by the same vector; anchored points never move.
    LinkageDoc bar;
    bar.points = { { .id = "Q", .anchor = true }, { .id = "E1", .x = 100, .y = -10 },
        { .id = "E2", .x = 100, .y = 10 }, { .id = "F", .x = 30, .anchor = true } };
    bar.bars = { { .id = "b", .a = "E1", .b = "E2" } };
    bar.dimensions
        = { { .id = "q", .a = "Q", .b = "b", .value = 50 }, { .id = "r", .a = "Q", .b = "F", .value = 5 } };
    out = solveConstraints(make(bar), 0).doc;
    EXPECT_TRUE(near(at(out, "E1"), { 50, -10 }, 1e-9));
    EXPECT_TRUE(near(at(out, "E2"), { 50, 10 }, 1e-9));
    EXPECT_TRUE(near(at(out, "F"), { 30, 0 }, 0));
}
