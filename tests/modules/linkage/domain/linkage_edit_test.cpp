/*
 * Checks the editing operations on a linkage: dragging and translating points, merging two points
 * into one, and resetting to a home position. Each takes a shared const document and returns one,
 * so the input can be reused for the next call. A refused edit is recognised by getting the same
 * pointer back, and the tests therefore compare pointers for refusals and contents for results.
 * Moves first fill in unset bar lengths, so a refused move returns the input itself only if no
 * length was missing.
 */
#include "modules/linkage/domain/linkage_edit.h"
#include "modules/linkage/domain/linkage_violation.h"

#include <QLineF>
#include <cmath>
#include <gtest/gtest.h>

using namespace kvq;

namespace {

LinkageDocPtr make(LinkageDoc d)
{
    return std::make_shared<const LinkageDoc>(std::move(d));
}

// Dereferences the lookup without a check, so the id must exist in the document.
QPointF at(const LinkageDocPtr& d, const QString& id)
{
    return d->pointById(id)->pos();
}

double dist(QPointF a, QPointF b)
{
    return QLineF(a, b).length();
}

// Ground O2 (0,0) and O4 (100,0), crank 40, coupler 120, rocker 80; every bar has its length.
LinkageDoc fourBar()
{
    // The crank stands at 60 degrees: 40 * cos 60 = 20 and 40 * sin 60 = 34.64. All lengths are
    // above 0, which the identity checks on refused moves rely on.
    LinkageDoc d;
    d.points = { { .id = "O2", .anchor = true }, { .id = "A", .x = 20, .y = 34.641016151377549 },
        { .id = "B", .x = 137.1, .y = 71.0 }, { .id = "O4", .x = 100, .anchor = true } };
    d.bars = { { .id = "crank", .a = "O2", .b = "A", .length = 40 },
        { .id = "coupler", .a = "A", .b = "B", .length = 120 },
        { .id = "rocker", .a = "O4", .b = "B", .length = 80 } };
    return d;
}

} // namespace

TEST(LinkageEdit, DragPreviewsAndRefusals)
{
    const LinkageDocPtr doc = make(fourBar());
    // A reachable drag of the coupler end keeps it where the pointer is, within the rocker circle.
    const LinkageDocPtr held = moveLinkagePoint(doc, "B", { 100, 80 });
    // The target lies exactly 80 above O4, the length of the rocker, and about 128 from O2,
    // between 120 - 40 and 120 + 40, so crank and coupler can reach it as well.
    EXPECT_NEAR(at(held, "B").x(), 100, 1e-6);
    EXPECT_NEAR(at(held, "B").y(), 80, 1e-6);
    EXPECT_LE(linkageConstraintViolation(*held).lengthError, 0.5);

    // Far outside the reachable range the bars win: the point is free and the lengths hold.
    const LinkageDocPtr far = moveLinkagePoint(doc, "B", { 900, -700 });
    EXPECT_LT(linkageConstraintViolation(*far).lengthError, 1e-3);
    // The rocker still ends 80 from O4, so B stays on its circle instead of following the pointer.
    EXPECT_NEAR(dist(at(far, "B"), { 100, 0 }), 80, 1e-3);

    // Refusals return the very document when every bar had a length.
    EXPECT_EQ(moveLinkagePoint(doc, "nope", { 1, 1 }), doc);
    // A coordinate that is not a number must be turned away before it can spread into the
    // positions.
    EXPECT_EQ(moveLinkagePoint(doc, "B", { qQNaN(), 1 }), doc);
    // An offset of 0.0005 is too small to count as a move and is treated like no move at all.
    EXPECT_EQ(translateLinkagePoints(doc, { "A" }, { 0.0005, 0 }), doc);
    EXPECT_EQ(translateLinkagePoints(doc, {}, { 5, 0 }), doc);
    // With an unset bar length the refusal returns the resolved document.
    LinkageDoc unset = fourBar();
    // A length of 0 means "not set"; A lies 40 from O2, so resolving restores 40.
    unset.bars[0].length = 0;
    const LinkageDocPtr u = make(unset);
    const LinkageDocPtr refused = moveLinkagePoint(u, "nope", { 1, 1 });
    // The pointer differs because the length was filled in, although the point to move does not
    // exist.
    EXPECT_NE(refused, u);
    EXPECT_EQ(*refused, *withResolvedBarLengths(u));
    EXPECT_NEAR(refused->bars[0].length, 40, 1e-9);
}

TEST(LinkageEdit, TranslateMovesRailsWithSliders)
{
    LinkageDoc d;
    d.points = { { .id = "S", .x = 10, .kind = LinkPointKind::slider, .slideX = 10, .slideLength = 40 },
        { .id = "F", .x = 50, .y = 50 }, { .id = "Q", .x = -40 } };
    const LinkageDocPtr out = translateLinkagePoints(make(d), { "S", "F" }, { 5, 20 });
    EXPECT_EQ(at(out, "S"), QPointF(15, 20));
    // The rail shifts by the same offset as its slider, from 10 to 15 and from 0 to 20. Left
    // behind, it would no longer run through the slider.
    EXPECT_EQ(out->points[0].slideX, 15);
    EXPECT_EQ(out->points[0].slideY, 20);
    EXPECT_EQ(at(out, "F"), QPointF(55, 70));
    EXPECT_EQ(at(out, "Q"), QPointF(-40, 0));
}

TEST(LinkageEdit, MergeRolesAndReferences)
{
    struct Kind {
        bool anchor;
        bool slider;
    };
    const Kind freePivot { false, false }, freeSlider { false, true }, anchoredPivot { true, false },
        anchoredSlider { true, true };
    struct Case {
        Kind keep;
        Kind drop;
        const char* survivor; // nullptr: refused
    };
    // In these cases a merge needs at least one free pivot, which gives way to the other point; of
    // two free pivots K stays. Any other pair listed is refused, as two rails, or a rail and a
    // fixed pivot, would compete for one position.
    const Case cases[] = {
        { freePivot, freePivot, "K" },
        { freePivot, freeSlider, "D" },
        { freeSlider, freePivot, "K" },
        { freeSlider, freeSlider, nullptr },
        { anchoredPivot, freePivot, "K" },
        { anchoredPivot, freeSlider, nullptr },
        { anchoredSlider, freePivot, "K" },
        { anchoredSlider, freeSlider, nullptr },
        { freePivot, anchoredPivot, "D" },
        { freePivot, anchoredSlider, "D" },
        { freeSlider, anchoredPivot, nullptr },
        { anchoredPivot, anchoredSlider, nullptr },
    };
    for (const Case& c : cases) {
        LinkageDoc d;
        const auto point = [](const char* id, Kind k, double x) {
            return LinkPoint { .id = id,
                .x = x,
                .kind = k.slider ? LinkPointKind::slider : LinkPointKind::pivot,
                .anchor = k.anchor,
                .slideX = x,
                .slideLength = 0 };
        };
        d.points = { point("K", c.keep, 0), point("D", c.drop, 10), { .id = "X", .y = 50 } };
        // The bar hangs on D and not on K, so the check on its end shows whether the reference
        // moved to K or stayed because D survived.
        d.bars = { { .id = "b", .a = "D", .b = "X", .length = 50 } };
        const LinkageDocPtr doc = make(d);
        const LinkageDocPtr out = linkageMergedPoints(doc, "K", "D");
        const QString where = QStringLiteral("%1%2 <- %3%4")
                                  .arg(c.keep.anchor)
                                  .arg(c.keep.slider)
                                  .arg(c.drop.anchor)
                                  .arg(c.drop.slider);
        if (!c.survivor) {
            EXPECT_EQ(out, doc) << where.toStdString();
            continue;
        }
        // X and the survivor remain, so exactly one of the merged points is gone.
        ASSERT_EQ(out->points.size(), 2) << where.toStdString();
        const QString survivor = QString::fromLatin1(c.survivor);
        EXPECT_TRUE(out->pointById(survivor)) << where.toStdString();
        EXPECT_EQ(out->bars[0].a, survivor);
    }

    // References move to the survivor; dimensions, constraints and lines keep the dropped id.
    LinkageDoc d;
    d.points = { { .id = "K", .x = 0 }, { .id = "D", .x = 30 }, { .id = "Y", .x = 60 } };
    d.bars = { { .id = "b", .a = "D", .b = "Y" } };
    // This spring joins the two merged points. It is kept, with K at both ends, whereas a bar
    // between the points makes the merge fail.
    d.springs = { { .id = "s", .a = "K", .b = "D" } };
    d.motors = { { .id = "m", .target = "D", .kind = LinkMotorKind::linear } };
    d.cams = { { .id = "c", .center = "D", .follower = "K" } };
    d.dimensions = { { .id = "q", .a = "D", .b = "Y", .value = 30 } };
    // K and D are both hidden and both have a trail, so the merge has to end with a single K in
    // each.
    d.hiddenIds = LinkIdSet({ "D", "Y", "K" });
    d.trails = d.trails.with("D", { { 1, 1 } }).with("Y", { { 2, 2 } }).with("K", { { 3, 3 } });
    const LinkageDocPtr out = linkageMergedPoints(make(d), "K", "D");
    EXPECT_EQ(out->bars[0].a, "K");
    EXPECT_EQ(out->springs[0].a, "K");
    EXPECT_EQ(out->springs[0].b, "K");
    EXPECT_EQ(out->motors[0].target, "K");
    EXPECT_EQ(out->cams[0].center, "K");
    EXPECT_EQ(out->dimensions[0].a, "D");
    EXPECT_EQ(out->hiddenIds.values(), (QStringList { "K", "Y" }));
    EXPECT_EQ(out->trails.pointIds(), (QStringList { "K", "Y" }));
    // K keeps its own trail; the one recorded for D is dropped, not appended.
    EXPECT_EQ(out->trails.value("K"), (LinkTrail { { 3, 3 } }));

    // The ends of one bar, and a point merged with itself, are refused by identity.
    const LinkageDocPtr doc = make(fourBar());
    // The coupler joins A and B and would end up with both ends on the same point.
    EXPECT_EQ(linkageMergedPoints(doc, "A", "B"), doc);
    EXPECT_EQ(linkageMergedPoints(doc, "A", "A"), doc);
    EXPECT_EQ(linkageMergedPoints(doc, "A", "zz"), doc);
}

TEST(LinkageEdit, ResetToHome)
{
    LinkageDoc d;
    d.points = { { .id = "P", .x = 5, .y = 5 }, { .id = "N", .x = 7 } };
    d.gears = { { .id = "G", .center = "P", .angle = 1.2 } };
    d.cams = { { .id = "C", .center = "P", .angle = 0.7 } };
    d.eccentrics = { { .id = "E", .pivot = "P", .angle = 0.3 } };
    d.timeMs = 1500;
    d.trails = d.trails.with("P", { { 1, 1 } });
    const LinkageDocPtr doc = make(d);

    // Without home positions only the time and the trails are cleared; the points and the gear
    // angle stay as they are.
    const LinkageDocPtr plain = resetLinkage(doc, {});
    EXPECT_EQ(plain->timeMs, 0);
    EXPECT_TRUE(plain->trails.isEmpty());
    EXPECT_EQ(plain->gears[0].angle, 1.2);
    EXPECT_EQ(plain->points, d.points);

    // Given home positions, the points named there move and the gear and cam angles return to 0.
    // An id that is not in the document is skipped, and N, which has no entry, stays at (7, 0).
    const LinkageDocPtr home = resetLinkage(doc, { { "P", { 1, 2 } }, { "gone", { 9, 9 } } });
    EXPECT_EQ(at(home, "P"), QPointF(1, 2));
    EXPECT_EQ(at(home, "N"), QPointF(7, 0));
    EXPECT_EQ(home->gears[0].angle, 0);
    EXPECT_EQ(home->cams[0].angle, 0);
    // The angle of an eccentric is not part of the reset, unlike those of gears and cams.
    EXPECT_EQ(home->eccentrics[0].angle, 0.3);
    EXPECT_EQ(home->timeMs, 0);
}
