#include "linkage_test_docs.h"
#include "modules/linkage/domain/linkage_drive.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

using namespace kvq;
using namespace kvq::test;

namespace {

constexpr double deg = std::numbers::pi / 180;

LinkMotor law(double speed, double phase, bool clockwise, bool oscillate, double amplitude,
    const QString& expression = {}, std::optional<LinkMotorCurve> curve = std::nullopt)
{
    LinkMotor m = motor("D1", "B1", speed);
    m.phase = phase;
    m.clockwise = clockwise;
    m.oscillate = oscillate;
    m.amplitude = amplitude;
    m.expression = expression;
    m.curve = curve;
    return m;
}

QList<LinkMesh> chainOf(const QList<std::pair<const char*, const char*>>& pairs, LinkMeshKind kind)
{
    QList<LinkMesh> meshes;
    for (const auto& [a, b] : pairs)
        meshes.append(LinkMesh { QStringLiteral("M%1").arg(meshes.size() + 1), a, b, kind, 0 });
    return meshes;
}

} // namespace

TEST(LinkageDrive, EveryMotionLaw)
{
    const LinkMotorCurve sine = LinkMotorCurve::sine(2000);
    const struct {
        const char* name;
        LinkMotor motor;
        double t;
        double degrees;
    } rows[] = {
        { "steady, clockwise", law(60, 10, true, false, 90), 2, 130 },
        { "steady, counter-clockwise", law(60, 10, false, false, 90), 2, -110 },
        { "steady at 0 points at the phase", law(60, 35, true, false, 90), 0, 35 },
        { "oscillating", law(90, 5, true, true, 30), 1, 35 },
        { "oscillating ignores the sense", law(90, 5, false, true, 30), 1, 35 },
        { "curve at the half period", law(60, 10, true, false, 40, {}, sine), 1,
            10 + 40 * sine.signedValueAt(1) },
        { "curve, counter-clockwise", law(60, 10, false, false, 40, {}, sine), 0, 10 + 40 },
        { "curve not ready is ignored", law(60, 0, true, false, 40, {}, LinkMotorCurve { { 0.5 }, 2000 }), 1,
            60 },
        { "expression wins over the curve",
            law(60, 0, true, false, 40, QStringLiteral(" 30*sin(2*pi*t) "), sine), 0.25, 30 },
        { "failing expression drives with 0", law(60, 0, true, false, 40, QStringLiteral("2t")), 3, 0 },
    };
    for (const auto& r : rows) {
        ASSERT_TRUE(_driverAngleRad(r.motor, r.t)) << r.name;
        EXPECT_NEAR(*_driverAngleRad(r.motor, r.t), r.degrees * deg, 1e-12) << r.name;
        EXPECT_NEAR(*_driverLinear(r.motor, r.t), r.degrees, 1e-9) << r.name;
    }
    // A law with no finite value drives nothing rather than spreading NaN.
    for (const char* bad : { "1/t", "asin(2)", "sqrt(-1)", "1e400" })
        EXPECT_FALSE(_driverAngleRad(law(60, 0, true, false, 0, QString::fromLatin1(bad)), 0)) << bad;
    EXPECT_FALSE(_driverLinear(law(1e308, 1e308, true, false, 0), 10));
}

TEST(LinkageDrive, RotationPassesThroughMeshes)
{
    const QList<LinkPoint> centres = { pt("P1", 0, 0, true), pt("P2", 60, 0, true), pt("P3", 120, 0, true) };
    LinkMotor m = motor("D1", "G1", 90);
    const auto run = [&](LinkMeshKind kind, double ra, double rb) {
        return _advanceRotations(*docOf(centres, {}, { gear("G1", "P1", ra), gear("G2", "P2", rb, 0.7) },
                                     { m }, chainOf({ { "G1", "G2" } }, kind)),
            1000);
    };
    // Radii 40 and 20: the second turns twice as far, in the opposite sense for an external pair.
    EXPECT_NEAR(run(LinkMeshKind::external, 40, 20)->gears[1].angle, -std::numbers::pi, 1e-12);
    EXPECT_NEAR(run(LinkMeshKind::belt, 40, 20)->gears[1].angle, std::numbers::pi, 1e-12);
    EXPECT_NEAR(run(LinkMeshKind::chain, 40, 20)->gears[0].angle, std::numbers::pi / 2, 1e-12);
    // A wheel a of radius 0.1 or less passes rotation on at ratio 1.
    EXPECT_NEAR(run(LinkMeshKind::internal, 0.1, 20)->gears[1].angle, std::numbers::pi / 2, 1e-12);
    // Rotation also passes from b back to a.
    const LinkageDocPtr back = _advanceRotations(
        *docOf(centres, {}, { gear("G1", "P1", 40), gear("G2", "P2", 20) }, { motor("D1", "G2", 90) },
            chainOf({ { "G1", "G2" } }, LinkMeshKind::external)),
        1000);
    EXPECT_NEAR(back->gears[0].angle, -std::numbers::pi / 4, 1e-12);
    // A wheel of radius 0 yields no finite angle: it keeps its stored one.
    EXPECT_EQ(run(LinkMeshKind::external, 40, 0)->gears[1].angle, 0.7);

    // A disabled motor moves nothing.
    m.enabled = false;
    EXPECT_EQ(run(LinkMeshKind::external, 40, 20)->gears[1].angle, 0.7);
}

TEST(LinkageDrive, EightSweepsReachEightMeshesListedBackwards)
{
    QList<LinkPoint> points;
    QList<LinkGear> gears;
    QList<std::pair<const char*, const char*>> pairs;
    static const char* ids[] = { "G1", "G2", "G3", "G4", "G5", "G6", "G7", "G8", "G9", "G10", "G11" };
    static const char* pids[] = { "P1", "P2", "P3", "P4", "P5", "P6", "P7", "P8", "P9", "P10", "P11" };
    for (int i = 0; i < 11; ++i) {
        points.append(pt(pids[i], i * 50, 0, true));
        gears.append(gear(ids[i], pids[i], 25, 0.25));
    }
    for (int i = 9; i >= 0; --i) // from the far end back to the motor
        pairs.append(std::make_pair(ids[i], ids[i + 1]));
    const LinkageDocPtr d = _advanceRotations(
        *docOf(points, {}, gears, { motor("D1", "G1", 90) }, chainOf(pairs, LinkMeshKind::belt)), 1000);
    for (int i = 0; i <= 8; ++i)
        EXPECT_NEAR(d->gears[i].angle, std::numbers::pi / 2, 1e-12) << i;
    EXPECT_EQ(d->gears[9].angle, 0.25);
    EXPECT_EQ(d->gears[10].angle, 0.25);
}

TEST(LinkageDrive, CamsAndEccentricsTakeTheirDriveAngle)
{
    LinkageDoc d;
    d.points = { pt("P1", 0, 0, true) };
    LinkCam cam;
    cam.id = QStringLiteral("C1");
    cam.center = QStringLiteral("P1");
    LinkEccentric ecc;
    ecc.id = QStringLiteral("E1");
    ecc.pivot = QStringLiteral("P1");
    ecc.angle = 0.4;
    d.cams = { cam };
    d.eccentrics = { ecc };
    d.motors = { motor("D1", "C1", 45), motor("D2", "E1", 90) };
    LinkMotor linear = motor("D3", "E1", 10);
    linear.kind = LinkMotorKind::linear;
    d.motors.append(linear);
    const LinkageDocPtr out = _advanceRotations(d, 2000);
    EXPECT_NEAR(out->cams[0].angle, std::numbers::pi / 2, 1e-12);
    EXPECT_NEAR(out->eccentrics[0].angle, std::numbers::pi, 1e-12);
    EXPECT_EQ(out->points, d.points);
}

TEST(LinkageDrive, MotorTargetsForEveryKindOfTarget)
{
    const LinkageDocPtr crank = docOf({ pt("P1", 0, 0, true), pt("P2", 50, 0), pt("P3", 150, 0) },
        { bar("B1", "P1", "P2"), bar("B2", "P2", "P3") });
    const auto targets = [](const LinkageDocPtr& doc, LinkMotor m, double ms) {
        LinkageDoc d = *doc;
        d.motors = { m };
        return _motorTargets(d, ms);
    };
    // A bar from a frame point: its tip on the drive angle.
    auto f = targets(crank, motor("D1", "B1", 90), 1000);
    ASSERT_EQ(f.size(), 1);
    EXPECT_NEAR(f["P2"].x(), 0, 1e-9);
    EXPECT_NEAR(f["P2"].y(), 50, 1e-9);
    // A free bar turns about its end a, which stays.
    f = targets(crank, motor("D1", "B2", 90), 1000);
    EXPECT_EQ(f["P2"], QPointF(50, 0));
    EXPECT_NEAR(f["P3"].x(), 50, 1e-9);
    EXPECT_NEAR(f["P3"].y(), 100, 1e-9);
    // A frame point drives its first free neighbour; a free point turns about its frame neighbour.
    f = targets(crank, motor("D1", "P1", 180), 1000);
    EXPECT_NEAR(f["P2"].x(), -50, 1e-9);
    f = targets(crank, motor("D1", "P2", 180), 1000);
    EXPECT_NEAR(f["P2"].x(), -50, 1e-9);
    // Missing targets and disabled motors force nothing.
    EXPECT_TRUE(targets(crank, motor("D1", "B9"), 0).isEmpty());
    LinkMotor off = motor("D1", "B1");
    off.enabled = false;
    EXPECT_TRUE(targets(crank, off, 0).isEmpty());
    EXPECT_TRUE(targets(crank, law(0, 0, true, false, 0, QStringLiteral("1/t")), 0).isEmpty());

    // A linear motor runs its slider along the rail, held within the rail.
    const LinkageDocPtr rail = docOf({ slider("P1", 100, 50, 200, 90) });
    LinkMotor push = motor("D1", "P1", 30);
    push.kind = LinkMotorKind::linear;
    f = targets(rail, push, 2000);
    EXPECT_NEAR(f["P1"].x(), 100, 1e-9);
    EXPECT_NEAR(f["P1"].y(), 110, 1e-9);
    f = targets(rail, push, 60000);
    EXPECT_NEAR(f["P1"].y(), 150, 1e-9);
    EXPECT_TRUE(targets(crank, push, 0).isEmpty()) << "a linear motor needs a slider";

    // A gear's motor turns the crank keyed to its centre; a bevel gear's forces nothing.
    const LinkageDocPtr wheel = docOf({ pt("P1", 0, 0, true), pt("P2", 30, 0) }, { bar("B1", "P1", "P2") },
        { gear("G1", "P1", 40), gear("G2", "P1", 40, 0, LinkGearKind::bevel) });
    f = targets(wheel, motor("D1", "G1", 90), 1000);
    EXPECT_NEAR(f["P2"].y(), 30, 1e-9);
    EXPECT_TRUE(targets(wheel, motor("D1", "G2", 90), 1000).isEmpty());
}

TEST(LinkageDrive, GearCranksFollowTurningWheels)
{
    LinkMotor off = motor("D1", "G1");
    off.enabled = false;
    const LinkageDocPtr doc
        = docOf({ pt("P1", 0, 0, true), pt("P2", 30, 0), pt("P3", 100, 0, true), pt("P4", 120, 0) },
            { bar("B1", "P1", "P2"), bar("B2", "P3", "P4") },
            { gear("G1", "P1", 40, std::numbers::pi / 2), gear("G2", "P3", 40, 1.0) }, { off });
    const LinkForcedTable f = _gearCrankTargets(*doc);
    // G1 is the target of a disabled motor and still counts; G2 is neither meshed nor driven.
    ASSERT_EQ(f.size(), 1);
    EXPECT_NEAR(f["P2"].x(), 0, 1e-9);
    EXPECT_NEAR(f["P2"].y(), 30, 1e-9);
}
