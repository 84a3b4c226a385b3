/*
 * Checks the documents that buildLinkageTemplate produces as drawn, before any solving or
 * stepping. The tests look at how ids, colours, lengths and references between elements are
 * assigned, and at how the origin, the colour seed and the ids already in use change the result.
 * Elements refer to each other by id string, so several checks make sure these references still
 * match after renumbering. The wheel, cam and cylinder values are ones that motion depends on.
 */
#include "modules/linkage/domain/linkage_dof.h"
#include "modules/linkage/domain/linkage_templates.h"

#include <gtest/gtest.h>

using namespace kvq;

namespace {

// Takes a list of any element type with an id and keeps the list order, so the comparisons below
// check order as well as content.
QStringList idsOf(const auto& list)
{
    QStringList ids;
    for (const auto& e : list)
        ids << e.id;
    return ids;
}

} // namespace

TEST(LinkageTemplates, FourBarIsLaidOutWithIdsColoursAndLengths)
{
    const LinkageDocPtr d = buildLinkageTemplate(LinkageTemplate::fourBar, {});
    // The parentheses around the list keep its commas from splitting the macro's arguments.
    EXPECT_EQ(idsOf(d->points), (QStringList { "P1", "P2", "P3", "P4" }));
    EXPECT_EQ(idsOf(d->bars), (QStringList { "B1", "B2", "B3" }));
    EXPECT_EQ(d->bars[0].a, QStringLiteral("P1"));
    EXPECT_EQ(d->bars[2].b, QStringLiteral("P4"));
    ASSERT_EQ(d->motors.size(), 1);
    EXPECT_EQ(d->motors[0].id, QStringLiteral("D1"));
    EXPECT_EQ(d->motors[0].target, QStringLiteral("B1"));
    EXPECT_EQ(d->motors[0].speed, 120);
    EXPECT_EQ(d->bars[0].color, 0xff4cc9f0u);
    EXPECT_EQ(d->bars[1].color, 0xffffd166u);
    EXPECT_EQ(d->bars[2].color, 0xff34d399u);
    EXPECT_DOUBLE_EQ(d->bars[0].length, 50);
    // The coupler and rocker lengths follow from the drawn points and are not round numbers, hence
    // the tolerance.
    EXPECT_NEAR(d->bars[1].length, 179.96, 0.01);
    EXPECT_NEAR(d->bars[2].length, 119.94, 0.01);
    EXPECT_TRUE(d->bars[1].lengthLocked);
    EXPECT_TRUE(d->points[2].trace);
    // The fixed fourth link is not a bar: it is the distance between the two anchored points.
    EXPECT_TRUE(d->points[0].anchor && d->points[3].anchor);
    EXPECT_TRUE(d->dampers.isEmpty() && d->cams.isEmpty() && d->gears.isEmpty());
    EXPECT_EQ(d->timeMs, 0);
    EXPECT_FALSE(d->gravityOn);
}

TEST(LinkageTemplates, IdsAvoidExistingOnesAndColoursFollowTheSeed)
{
    // The last argument lists ids already in use. Each prefix counts on its own and skips only
    // what is taken: points go from P2 to P5, while bars use B1, skip B2 and go on with B3.
    const LinkageDocPtr d = buildLinkageTemplate(LinkageTemplate::fourBar, {}, 0, { "P1", "B2" });
    EXPECT_EQ(idsOf(d->points), (QStringList { "P2", "P3", "P4", "P5" }));
    EXPECT_EQ(idsOf(d->bars), (QStringList { "B1", "B3", "B4" }));
    // The bar has to name its end by the new id; P1 would point at an element outside this
    // template.
    EXPECT_EQ(d->bars[0].a, QStringLiteral("P2"));

    const LinkageDocPtr seeded = buildLinkageTemplate(LinkageTemplate::damperAssist, {}, 1);
    EXPECT_EQ(seeded->points[0].color, 0xff34d399u); // index 0 shifted by one
    const LinkageDocPtr friction = buildLinkageTemplate(LinkageTemplate::frictionPair, {}, 1);
    EXPECT_EQ(friction->gears[1].color, 0xff4cc9f0u); // index 5 wraps to the start
    const LinkageDocPtr negative = buildLinkageTemplate(LinkageTemplate::fourBar, {}, -1);
    // A negative seed must wrap around the palette too, and not index below its start.
    EXPECT_EQ(negative->points[0].color, 0xffa78bfau);
    ASSERT_EQ(seeded->dampers.size(), 1);
    EXPECT_EQ(seeded->dampers[0].color, 0xffa78bfau);
    EXPECT_EQ(seeded->dampers[0].a, QStringLiteral("P2"));
    EXPECT_EQ(seeded->dampers[0].b, QStringLiteral("P4"));
    EXPECT_EQ(seeded->dampers[0].label, QStringLiteral("阻尼器"));
    EXPECT_EQ(seeded->dampers[0].coefficient, 0.8);
}

TEST(LinkageTemplates, EveryTemplateIsPlacedAtItsOrigin)
{
    // Goes through every value of the enum, so a newly added template is checked here without
    // editing the test.
    for (LinkageTemplate kind : linkEnumValues<LinkageTemplate>()) {
        const LinkageDocPtr at0 = buildLinkageTemplate(kind, {});
        const LinkageDocPtr moved = buildLinkageTemplate(kind, { 200, 100 });
        // Stops the test on a mismatch, because the loop below indexes both lists with one
        // counter.
        ASSERT_EQ(at0->points.size(), moved->points.size());
        for (qsizetype i = 0; i < at0->points.size(); ++i) {
            EXPECT_EQ(moved->points[i].pos(), at0->points[i].pos() + QPointF(200, 100));
            // The slide origin has to move with the point; otherwise a slider placed elsewhere
            // would keep its rail at the old position.
            EXPECT_EQ(moved->points[i].slideOrigin(), moved->points[i].pos());
        }
        EXPECT_FALSE(at0->motors.isEmpty()) << linkEnumName(kind).toStdString();
        // A motor may drive a bar, a wheel, a cam or a point, so its target id is looked up in
        // each of these lists.
        for (const LinkMotor& m : at0->motors)
            EXPECT_TRUE(at0->barById(m.target) || at0->gearById(m.target) || at0->camById(m.target)
                || at0->pointById(m.target));
    }
}

TEST(LinkageTemplates, WheelsCamAndCylinder)
{
    const LinkageDocPtr train = buildLinkageTemplate(LinkageTemplate::gearTrain, {});
    EXPECT_EQ(idsOf(train->gears), (QStringList { "G1", "G2", "G3" }));
    EXPECT_EQ(idsOf(train->meshes), (QStringList { "M1", "M2" }));
    // The middle wheel takes part in both meshes, which is how the turn reaches G3 from the single
    // motor on G1.
    EXPECT_EQ(train->meshes[1].a, QStringLiteral("G2"));
    EXPECT_EQ(train->meshes[1].b, QStringLiteral("G3"));
    EXPECT_EQ(train->gears[1].teeth, 24);
    EXPECT_EQ(train->motors[0].target, QStringLiteral("G1"));
    EXPECT_DOUBLE_EQ(train->bars[0].length, 54);

    const LinkageDocPtr friction = buildLinkageTemplate(LinkageTemplate::frictionPair, {});
    EXPECT_EQ(friction->meshes[0].kind, LinkMeshKind::friction);
    EXPECT_EQ(friction->gears[0].kind, LinkGearKind::friction);
    // Friction wheels carry no teeth, so the count is 0.
    EXPECT_EQ(friction->gears[0].teeth, 0);

    const LinkageDocPtr cam = buildLinkageTemplate(LinkageTemplate::camFollower, {});
    ASSERT_EQ(cam->cams.size(), 1);
    EXPECT_EQ(cam->cams[0].follower, QStringLiteral("P2"));
    // The profile is optional and is dereferenced on the next line, so the test stops here if it
    // is absent.
    ASSERT_TRUE(cam->cams[0].profile);
    const CamProfile& profile = *cam->cams[0].profile;
    // 72 samples over a turn are 5° apart, so the index is the angle divided by 5: sample 18 is
    // 90° and sample 60 is 300°.
    ASSERT_EQ(profile.samples.size(), 72);
    EXPECT_DOUBLE_EQ(profile.samples[6], 44); // 30°: the rise starts
    EXPECT_GT(profile.samples[18], profile.samples[12]); // rising between 30° and 150°
    // The lift is the difference to the base value checked above: 66 - 44 = 22.
    EXPECT_DOUBLE_EQ(profile.samples[36], 66); // full lift between 150° and 210°
    EXPECT_LT(profile.samples[60], profile.samples[48]); // falling between 210° and 330°
    EXPECT_EQ(profile.returnLaw, CamMotionLaw::cycloidal);
    EXPECT_EQ(cam->points[1].slideAngle, 90);
    EXPECT_EQ(cam->points[1].slideLength, 240);

    const LinkageDocPtr cylinder = buildLinkageTemplate(LinkageTemplate::cylinder, {});
    // There is no bar in this template: the linear motor acts directly on the slider point.
    EXPECT_TRUE(cylinder->bars.isEmpty());
    ASSERT_EQ(cylinder->motors.size(), 1);
    EXPECT_EQ(cylinder->motors[0].kind, LinkMotorKind::linear);
    EXPECT_TRUE(cylinder->motors[0].oscillate);
    EXPECT_EQ(cylinder->motors[0].amplitude, 100);
    EXPECT_EQ(cylinder->points[0].kind, LinkPointKind::slider);
    // The slider can travel half of this length, 140, to either side of the rail's centre.
    EXPECT_EQ(cylinder->points[0].slideLength, 280);
}
