/*
 * Checks the values a linkage document is built from: enum names and order, copies with selected
 * changes, rail end positions and the text form of rail references. Records and documents are
 * changed by building a new value through copyWith or replacePoint, so the tests look at what
 * changed and at what had to stay.
 */
#include "modules/linkage/domain/linkage_doc.h"
#include "modules/linkage/domain/linkage_geometry.h"

#include <gtest/gtest.h>

using namespace kvq;

TEST(LinkageEnums, NamesOrderAndLabels)
{
    EXPECT_EQ(linkEnumCount<LinkageTool>(), 26);
    EXPECT_EQ(linkEnumValues<LinkageTool>()[0], LinkageTool::select);
    // The last index is one below the count, so adding or removing a tool means updating these
    // expectations together.
    EXPECT_EQ(linkEnumValues<LinkageTool>()[25], LinkageTool::exportFrame);
    EXPECT_EQ(linkEnumShown(LinkageTool::exportFrame), QStringLiteral("导出框"));
    EXPECT_EQ(linkEnumName(LinkConstraintKind::fixedAngle), QStringLiteral("fixedAngle"));
    EXPECT_EQ(linkEnumIndex(CamMotionLaw::cycloidal), 3);
    EXPECT_EQ(linkEnumShown(LinkageTemplate::camFollower), QStringLiteral("凸轮 + 从动件"));
    // Names are compared exactly.
    EXPECT_EQ(linkEnumFromName<LinkMeshKind>(QStringLiteral("belt")), LinkMeshKind::belt);
    EXPECT_FALSE(linkEnumFromName<LinkMeshKind>(QStringLiteral("Belt")).has_value());
    // Each name must lead back to its own value, which also fails if two kinds share a name.
    for (const LinkGearKind k : linkEnumValues<LinkGearKind>())
        EXPECT_EQ(linkEnumFromName<LinkGearKind>(linkEnumName(k)), k);

    EXPECT_TRUE(linkMeshTurnsSameWay(LinkMeshKind::belt));
    EXPECT_FALSE(linkMeshTurnsSameWay(LinkMeshKind::friction));

    EXPECT_EQ(linkageConstraintKindForTool(LinkageTool::constraintAngle), LinkConstraintKind::fixedAngle);
    EXPECT_EQ(linkageConstraintKindForTool(LinkageTool::constraintTangent), LinkConstraintKind::tangent);
    EXPECT_FALSE(linkageConstraintKindForTool(LinkageTool::select).has_value());
}

TEST(LinkageRecords, CopyWithChangesOnlyItsOwnFields)
{
    LinkPoint p { .id = "P1", .x = 1, .color = 0xff112233, .label = "a" };
    EXPECT_EQ(p.copyWith({}), p);
    const LinkPoint moved = p.copyWith({ .x = 5, .kind = LinkPointKind::slider });
    EXPECT_EQ(moved.x, 5);
    EXPECT_EQ(moved.kind, LinkPointKind::slider);
    EXPECT_EQ(moved.color, 0xff112233u);
    EXPECT_EQ(moved.label, "a");
    EXPECT_EQ(moved.id, "P1");

    const LinkMotorCurve curve = LinkMotorCurve::sine();
    const LinkMotor m { .id = "D1", .curve = curve };
    EXPECT_EQ(m.copyWith({ .speed = 30 }).curve, curve);
    // The clear flag wins over a curve given in the same call. It is needed because a change list
    // without a curve means keeping the old one, as the speed change above shows.
    EXPECT_FALSE(
        m.copyWith({ .curve = LinkMotorCurve::triangle(500), .clearCurve = true }).curve.has_value());
    EXPECT_EQ(m.copyWith({ .curve = LinkMotorCurve::triangle(500) }).curve->periodMs, 500);

    // A cam's profile is replaced by another, never removed through copyWith.
    const LinkCam cam { .id = "C1", .profile = CamProfile {} };
    EXPECT_TRUE(cam.copyWith({ .rx = 10 }).profile.has_value());
    EXPECT_EQ(cam.copyWith({ .profile = CamProfile { .baseRadius = 50 } }).profile->baseRadius, 50);

    const LinkConstraint c { .id = "C2", .kind = LinkConstraintKind::rigid, .offset = { 1, 2 } };
    const LinkConstraint c2 = c.copyWith({ .angle = 0.5, .enabled = false });
    EXPECT_EQ(c2.offset, QPointF(1, 2));
    EXPECT_EQ(c2.kind, LinkConstraintKind::rigid);
    EXPECT_FALSE(c2.enabled);
}

TEST(LinkageRecords, DocumentCopyKeepsUnitsAndSharesNothingMutable)
{
    const LinkageDocPtr read = LinkageDoc::fromJson(parseJson(R"({"gridSize": 25, "mmPerUnit": 0.5,
        "massPerLength": 0.004, "points": [{"id": "P1"}]})"));
    const LinkageDocPtr zoomed = read->copyWith({ .zoom = 2 });
    EXPECT_EQ(zoomed->zoom, 2);
    EXPECT_EQ(zoomed->gridSize, 25);
    EXPECT_EQ(zoomed->mmPerUnit, 0.5);
    EXPECT_EQ(zoomed->massPerLength, 0.004);
    // Both pointers are dereferenced so that the contents are compared, not the addresses.
    EXPECT_EQ(*read->copyWith({}), *read);

    // A document built from another never changes it.
    const LinkageDocPtr moved = read->replacePoint(read->points[0].copyWith({ .x = 9 }));
    EXPECT_EQ(read->points[0].x, 0);
    EXPECT_EQ(moved->points[0].x, 9);
}

TEST(LinkageRecords, RailEndsAndRailReferences)
{
    const LinkPoint rail { .id = "P1", .kind = LinkPointKind::slider, .slideX = 10, .slideLength = 100 };
    // The rail is centred on slideX and reaches half its length each way: 10 - 50 = -40 and 10 +
    // 50 = 60.
    EXPECT_EQ(rail.slideA(), QPointF(-40, 0));
    EXPECT_EQ(rail.slideB(), QPointF(60, 0));
    // A negative length counts as zero, so both ends fall on the centre instead of swapping sides.
    const LinkPoint negative = rail.copyWith({ .slideLength = -10 });
    EXPECT_EQ(negative.slideA(), QPointF(10, 0));
    EXPECT_EQ(negative.slideB(), QPointF(10, 0));

    EXPECT_EQ(linkageRailRef("P3", "B"), QStringLiteral("rail:P3:B"));
    struct Row {
        const char* text;
        const char* pointId; // nullptr: a plain element id
        const char* end;
    };
    // The end is what follows the last colon and must be A or B, so P:1 is a valid point id in
    // rail:P:1:A. An empty id, a missing end or another prefix makes the text a plain element id.
    const Row rows[] = {
        { "rail:P3:B", "P3", "B" },
        { "rail:P:1:A", "P:1", "A" },
        { "rail:P3:C", nullptr, nullptr },
        { "rail::A", nullptr, nullptr },
        { "rail:P3:", nullptr, nullptr },
        { "rail:P3", nullptr, nullptr },
        { "rails:P3:A", nullptr, nullptr },
    };
    for (const Row& r : rows) {
        const auto ref = linkageParseRailRef(QString::fromLatin1(r.text));
        // Rows with a null pointId must leave the loop body here, since their ref holds no value
        // for the comparisons below to read.
        if (!r.pointId) {
            EXPECT_FALSE(ref.has_value()) << r.text;
            continue;
        }
        ASSERT_TRUE(ref.has_value()) << r.text;
        EXPECT_EQ(ref->pointId, QString::fromLatin1(r.pointId));
        EXPECT_EQ(ref->end, QString::fromLatin1(r.end));
    }
}
