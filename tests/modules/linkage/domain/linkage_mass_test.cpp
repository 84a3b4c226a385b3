#include "linkage_test_docs.h"
#include "modules/linkage/domain/linkage_mass.h"
#include "modules/linkage/domain/linkage_templates.h"

#include <gtest/gtest.h>

using namespace kvq;
using namespace kvq::test;

TEST(LinkageMass, DefaultsFollowTheSizeOfEachElement)
{
    EXPECT_DOUBLE_EQ(linkageGearMass(gear("G1", "P1", 42)), 1.4112);
    EXPECT_DOUBLE_EQ(linkageGearMass(gear("G1", "P1", 5)), 0.05);
    EXPECT_DOUBLE_EQ(linkageCamMass(LinkCam {}), 1.9488);
    EXPECT_NEAR(linkageEccentricMass(LinkEccentric {}), 4.0212, 1e-4);
    EXPECT_EQ(linkagePointMass(slider("P1", 0, 0)), 0.5);
    EXPECT_EQ(linkagePointMass(pt("P1", 0, 0)), 0);
    LinkGear stored = gear("G1", "P1", 42);
    stored.mass = 3;
    EXPECT_EQ(linkageGearMass(stored), 3);
    stored.mass = -1; // not a mass: the default again
    EXPECT_DOUBLE_EQ(linkageGearMass(stored), 1.4112);

    const LinkageDocPtr fourBar = buildLinkageTemplate(LinkageTemplate::fourBar, {});
    EXPECT_NEAR(linkageTotalMass(*fourBar), 0.6998, 1e-4);
    EXPECT_NEAR(linkageTotalWeight(*fourBar), 6.865, 1e-3);
}

TEST(LinkageMass, GravityIsReadInMmPerSecondSquaredEverywhere)
{
    // Gravity is stored in mm/s² whatever the length unit: a document drawn at 2 mm per unit weighs
    // the same, and its weight agrees with the joint reaction of the same masses.
    LinkageDoc d;
    d.points = { slider("P1", 0, 0) };
    d.mmPerUnit = 2;
    const LinkageDocPtr doc = std::make_shared<const LinkageDoc>(d)->copyWith({ .gravityOn = true });
    EXPECT_DOUBLE_EQ(linkageTotalWeight(*doc), 0.5 * 9.81);
    const QPointF r = linkageJointReaction(*doc, QStringLiteral("P1"));
    EXPECT_NEAR(r.x(), 0, 1e-12);
    EXPECT_DOUBLE_EQ(r.y(), 0.5 * 9.81);
    EXPECT_DOUBLE_EQ(std::hypot(r.x(), r.y()), linkageTotalWeight(*doc));

    // With gravity switched off the weight still counts it; the reaction does not.
    const LinkageDocPtr off = doc->copyWith({ .gravityOn = false });
    EXPECT_DOUBLE_EQ(linkageTotalWeight(*off), 0.5 * 9.81);
    EXPECT_EQ(linkageJointReaction(*off, QStringLiteral("P1")), QPointF());
}

TEST(LinkageMass, JointReactionSumsHalfBarsWheelsAndThePoint)
{
    LinkBar heavy = bar("B1", "P1", "P2");
    heavy.mass = 2;
    const LinkageDocPtr doc
        = docOf({ pt("P1", 0, 0, true), pt("P2", 100, 0) }, { heavy }, { gear("G1", "P1", 42) });
    const QHash<QString, QPointF> acc = { { QStringLiteral("P1"), { 1000, 0 } } };
    // Half the bar at the mean acceleration (500, 0), the gear at P1's own (1000, 0).
    const QPointF r = linkageJointReaction(*doc, QStringLiteral("P1"), acc);
    EXPECT_DOUBLE_EQ(r.x(), 0.5 + 1.4112);
    EXPECT_EQ(r.y(), 0);
    EXPECT_EQ(linkageJointReaction(*doc, QStringLiteral("P2"), acc), QPointF(0.5, 0));
    EXPECT_EQ(linkageJointReaction(*doc, QStringLiteral("nope"), acc), QPointF());

    // A bar with a dangling end moves with no acceleration, but its weight still hangs on the joint.
    LinkBar dangling = bar("B2", "P1", "P9");
    dangling.mass = 4;
    const LinkageDocPtr withDangling
        = docOf({ pt("P1", 0, 0, true) }, { dangling })->copyWith({ .gravityOn = true, .gravityAngle = 0 });
    const QPointF d = linkageJointReaction(*withDangling, QStringLiteral("P1"), acc);
    EXPECT_DOUBLE_EQ(d.x(), 2 * 9.81);
    EXPECT_NEAR(d.y(), 0, 1e-12);
}
