/*
 * Checks how two wheels are coupled in a linkage document: the phase stored with a mesh, the kind
 * chosen for a pair of wheels, the centre distance at which they mesh and the cone angles of a
 * bevel pair. The mesh tests start from a small document with two wheels on frame points and read
 * the result from the document that linkageWithMesh returns.
 */
#include "linkage_test_docs.h"
#include "modules/linkage/domain/linkage_transmission.h"

#include <gtest/gtest.h>

using namespace kvq;
using namespace kvq::test;

namespace {

LinkageDocPtr twoGears(double r1, double a1, LinkGearKind k1, double r2, double a2, LinkGearKind k2)
{
    return docOf({ pt("P1", 0, 0, true), pt("P2", 100, 0, true) }, {},
        { gear("G1", "P1", r1, a1, k1), gear("G2", "P2", r2, a2, k2) });
}

} // namespace

TEST(LinkageTransmission, MeshPhaseAgreesWithThePresentAngles)
{
    using G = LinkGearKind;
    // The ratio is 40 / 20 = 2, so the external phase is (a2 + 2 * a1) / (1 + 2) = 0.7 / 3. From
    // the other wheel it is (0.3 + 0.5 * 0.1) / 1.5, the same value.
    const LinkageDocPtr doc = twoGears(40, 0.3, G::gear, 20, 0.1, G::gear);
    const LinkageDocPtr meshed = linkageWithMesh(doc, "G1", "G2");
    ASSERT_EQ(meshed->meshes.size(), 1);
    EXPECT_EQ(meshed->meshes[0].id, QStringLiteral("M1"));
    EXPECT_EQ(meshed->meshes[0].kind, LinkMeshKind::external);
    EXPECT_DOUBLE_EQ(meshed->meshes[0].phase, (0.1 + 0.6) / 3);
    // The same phase whichever wheel is named first.
    EXPECT_DOUBLE_EQ(linkageWithMesh(doc, "G2", "G1")->meshes[0].phase, (0.1 + 0.6) / 3);

    // Coupling a pair that is already coupled changes the kind and phase of its mesh but keeps the
    // id and the wheel order, although G2 is named first here. The internal phase is (0.1 - 0.6) /
    // -1 = 0.5.
    const LinkageDocPtr again = linkageWithMesh(meshed, "G2", "G1", LinkMeshKind::internal);
    ASSERT_EQ(again->meshes.size(), 1);
    EXPECT_EQ(again->meshes[0].id, QStringLiteral("M1"));
    EXPECT_EQ(again->meshes[0].a, QStringLiteral("G1"));
    EXPECT_EQ(again->meshes[0].kind, LinkMeshKind::internal);
    EXPECT_DOUBLE_EQ(again->meshes[0].phase, (0.1 - 2 * 0.3) / (1 - 2));

    // A wheel coupled with itself or with an unknown id gives back the same document pointer, not
    // an equal copy.
    EXPECT_EQ(linkageWithMesh(doc, "G1", "G1"), doc);
    EXPECT_EQ(linkageWithMesh(doc, "G1", "G9"), doc);

    // Equal radii give the ratio 1, which makes the divisor 1 - ratio of wheels turning the same
    // way 0; the phase is then stored as 0.
    const LinkageDocPtr belts = linkageWithMesh(twoGears(30, 0.4, G::pulley, 30, 1.2, G::pulley), "G1", "G2");
    EXPECT_EQ(belts->meshes[0].kind, LinkMeshKind::belt);
    EXPECT_EQ(belts->meshes[0].phase, 0);

    // A wheel of radius 0 has no finite ratio: the phase must not become NaN in the document.
    EXPECT_EQ(linkageWithMesh(twoGears(40, 0.3, G::gear, 0, 0.1, G::gear), "G1", "G2")->meshes[0].phase, 0);
}

TEST(LinkageTransmission, CouplingKindsOfNewWheels)
{
    using G = LinkGearKind;
    using M = LinkMeshKind;
    // The two functions agree on these pairs except sprocket with pulley, which is a belt when
    // placed and a chain when meshed.
    const struct {
        G a, b;
        M placed, meshed;
    } rows[] = {
        { G::gear, G::gear, M::external, M::external },
        { G::friction, G::bevel, M::friction, M::friction },
        { G::bevel, G::pulley, M::bevel, M::bevel },
        { G::sprocket, G::pulley, M::belt, M::chain },
        { G::sprocket, G::gear, M::chain, M::chain },
        { G::gear, G::pulley, M::belt, M::belt },
    };
    for (const auto& r : rows) {
        const LinkageDocPtr doc = twoGears(20, 0, r.a, 20, 0, r.b);
        EXPECT_EQ(linkageMeshKindFor(doc->gears[0], doc->gears[1]), r.placed);
        EXPECT_EQ(linkageWithMesh(doc, "G1", "G2")->meshes[0].kind, r.meshed);
    }
}

TEST(LinkageTransmission, MeshDistanceAndBevelCones)
{
    // The profile shift adds 0.5 * (2 * 30 / 20) = 1.5 to the radii 30 + 45. Against a bevel wheel
    // the shift is ignored, against a friction wheel it still counts.
    LinkGear a = gear("G1", "P1", 30, 0, LinkGearKind::gear, 20);
    a.profileShift = 0.5;
    const LinkGear b = gear("G2", "P2", 45, 0, LinkGearKind::gear, 30);
    EXPECT_DOUBLE_EQ(linkageGearMeshDistance(a, b), 76.5);
    EXPECT_DOUBLE_EQ(linkageGearMeshDistance(a, gear("G3", "P3", 45, 0, LinkGearKind::bevel)), 75);
    EXPECT_DOUBLE_EQ(
        linkageGearMeshDistance(a, gear("G3", "P3", 45, 0, LinkGearKind::friction, 0)), 75 + 1.5);

    const auto [d1, d2] = LinkBevelPairSpec {}.coneAngles();
    EXPECT_NEAR(d1, 33.69, 0.01);
    EXPECT_NEAR(d2, 56.31, 0.01);
    // An obtuse case: tan d1 = sin 170 / (20 / 30 + cos 170) is negative, so d1 must land in the
    // second quadrant, at 151.37 and not -28.63. The two cones still add up to 170.
    LinkBevelPairSpec wide;
    wide.teeth1 = 30;
    wide.teeth2 = 20;
    wide.shaftAngle = 170;
    EXPECT_NEAR(wide.coneAngles().first, 151.37, 0.01);
    EXPECT_NEAR(wide.coneAngles().second, 18.63, 0.01);
    LinkBevelPairSpec none;
    none.teeth1 = 0;
    EXPECT_EQ(none.coneAngles(), std::make_pair(45.0, 45.0));
}
