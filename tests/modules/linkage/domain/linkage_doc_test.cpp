/*
 * Checks the linkage document as a value whose operations return shared const documents. Most
 * tests fill a plain LinkageDoc list by list, call one operation and compare the result with
 * expected ids, numbers or rectangles. The machine fixture feeds the lookup, id and removal tests,
 * so a change to it shifts their expected lists. Elements refer to each other by id string alone,
 * which is why removal has to follow references and new ids have to avoid names that no element
 * carries any more. Comparing two document pointers tests identity, while comparing lists or
 * dereferenced documents tests content.
 */
#include "modules/linkage/domain/linkage_doc.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

using namespace kvq;

namespace {

// Builds the rectangle from two corners, so the expected bounds below read as edges: ltrb(-72,
// -34, 72, 34) is 144 wide and 68 high.
QRectF ltrb(double l, double t, double r, double b)
{
    return QRectF(QPointF(l, t), QPointF(r, b));
}

// Takes the document by value, so a caller can pass a named document and still compare the result
// against its own copy afterwards.
LinkageDocPtr make(LinkageDoc d)
{
    return std::make_shared<const LinkageDoc>(std::move(d));
}

// A crank (P1-P2) and rocker (P2-P3) on a gear at P1 with a cam following P3.
LinkageDoc machine()
{
    LinkageDoc d;
    d.points = { { .id = "P1", .anchor = true }, { .id = "P2", .x = 30 }, { .id = "P3", .x = 30, .y = 40 },
        { .id = "P4", .x = -50, .anchor = true } };
    d.bars = { { .id = "B1", .a = "P1", .b = "P2" }, { .id = "B2", .a = "P2", .b = "P3" } };
    d.gears = { { .id = "G1", .center = "P1" }, { .id = "G2", .center = "P4" } };
    d.meshes = { { .id = "M1", .a = "G1", .b = "G2" } };
    // The motors aim at a bar, a gear, a point and a cam in turn, and the dimensions below start
    // from a point, a bar, a gear, a cam and a rail end, so the removal table covers each of these
    // references.
    d.motors = { { .id = "D1", .target = "B2" }, { .id = "D2", .target = "G1" },
        { .id = "D3", .target = "P2" }, { .id = "D4", .target = "C1" } };
    d.cams = { { .id = "C1", .center = "P4", .follower = "P3" } };
    d.springs = { { .id = "S1", .a = "P3", .b = "P4" } };
    d.constraints = { { .id = "C2", .a = "B1", .b = "B2" },
        { .id = "C3", .kind = LinkConstraintKind::tangent, .a = "B2", .b = "G2" } };
    d.dimensions = { { .id = "Q1", .a = "P2", .b = "P4" }, { .id = "Q2", .a = "B2", .b = "P1" },
        { .id = "Q3", .a = "G2", .b = "P1" }, { .id = "Q4", .a = "C1", .b = "P1" },
        { .id = "Q5", .a = "rail:P2:A", .b = "P1" } };
    // Holds both a point and a bar that ends on it: removing P2 then takes B1 along as a
    // dependant, and the two ids can be told apart in the hidden set.
    d.hiddenIds = LinkIdSet({ "B1", "P2" });
    // Added in the order P3, P2, P1 so that a result sorted by id would show up as a failure.
    d.trails = d.trails.with("P3", { { 1, 1 } }).with("P2", { { 2, 2 } }).with("P1", { { 3, 3 } });
    return d;
}

QStringList ids(const LinkageDocPtr& d)
{
    return d->allIds();
}

} // namespace

TEST(LinkageDoc, LookupsFindTheFirstOfAnId)
{
    LinkageDoc d;
    d.points = { { .id = "P1", .x = 1 }, { .id = "P1", .x = 2 }, { .id = "", .x = 3 } };
    ASSERT_NE(d.pointById("P1"), nullptr);
    EXPECT_EQ(d.pointById("P1")->x, 1);
    EXPECT_EQ(d.pointById("p1"), nullptr);
    // A null QString compares equal to an empty one in Qt, so a bare comparison would match the
    // third point; the lookup has to reject empty ids itself.
    EXPECT_EQ(d.pointById(QString()), nullptr);
    // Each lookup searches its own list, so a point's id finds no bar.
    EXPECT_EQ(d.barById("P1"), nullptr);

    // Replacement exchanges every element of that id and never appends.
    const LinkageDocPtr r = d.replacePoint({ .id = "P1", .x = 9 });
    EXPECT_EQ(r->points[0].x, 9);
    EXPECT_EQ(r->points[1].x, 9);
    EXPECT_EQ(r->points[2].x, 3);
    const LinkageDocPtr none = make(machine())->replaceBar({ .id = "B9" });
    EXPECT_EQ(none->bars, machine().bars);
}

// A document made by copyWith or read from a file looks ids up through its index: the same
// elements as a scan, and a copy changed in place finds its own elements, never the ones the
// original's index names.
TEST(LinkageDoc, IndexedLookupsFindWhatAScanFinds)
{
    LinkageDoc plain = machine();
    // Duplicate ids are added at the end to prove that an index also yields the first element: P2
    // must give x = 30, not 99.
    plain.points.append({ .id = "P2", .x = 99 });
    plain.bars.append({ .id = "B1", .a = "P3", .b = "P4" });
    const LinkageDocPtr copied = plain.copyWith({});
    const LinkageDocPtr read = LinkageDoc::fromJson(plain.toJson());
    // Each lookup is asked for ids of all kinds, plus an unknown id, a wrong-case id, an empty one
    // and a null one.
    QStringList asked = plain.allIds();
    asked << "P9"
          << "p1"
          << "" << QString();
    for (const LinkageDocPtr& indexed : { copied, read }) {
        for (const QString& id : asked) {
            SCOPED_TRACE(id.toStdString());
            // Turns a found element into its position in its own list, or -1 for null. Pointers
            // into different documents can't be compared directly, but positions can.
            const auto at = [](const auto* e, const auto& list) { return e ? e - list.constData() : -1; };
            EXPECT_EQ(at(indexed->pointById(id), indexed->points), at(plain.pointById(id), plain.points));
            EXPECT_EQ(at(indexed->barById(id), indexed->bars), at(plain.barById(id), plain.bars));
            EXPECT_EQ(at(indexed->gearById(id), indexed->gears), at(plain.gearById(id), plain.gears));
            EXPECT_EQ(at(indexed->camById(id), indexed->cams), at(plain.camById(id), plain.cams));
            EXPECT_EQ(at(indexed->springById(id), indexed->springs), at(plain.springById(id), plain.springs));
            EXPECT_EQ(at(indexed->dimensionById(id), indexed->dimensions),
                at(plain.dimensionById(id), plain.dimensions));
        }
    }
    EXPECT_EQ(copied->pointById("P2")->x, 30);

    // The copy's lists change after the original has been looked up.
    LinkageDoc changed = *copied;
    // After the rename and the prepend, P7 sits at position 1 and the new P3 at 0, while the index
    // of the original still has P1 at 0 and P3 at 2. An index carried over unchecked would return
    // the wrong elements.
    changed.points[0].id = "P7";
    changed.points.prepend({ .id = "P3", .x = -1 });
    EXPECT_EQ(changed.pointById("P7"), &changed.points[1]);
    EXPECT_EQ(changed.pointById("P3"), &changed.points[0]);
    EXPECT_EQ(changed.pointById("P1"), nullptr);
    EXPECT_EQ(copied->pointById("P1"), &copied->points[0]);
    EXPECT_EQ(copied->pointById("P7"), nullptr);
    // Calling copyWith on the changed document must index the lists as they are now, so the
    // renamed id is found.
    EXPECT_TRUE(changed.copyWith({})->pointById("P7") != nullptr);
    EXPECT_EQ(*changed.copyWith({}), changed);
}

TEST(LinkageDoc, IdsCountsAndEmptiness)
{
    // The ids come grouped by kind, in this order: points, bars, gears, meshes, motors, cams,
    // springs, constraints, dimensions.
    EXPECT_EQ(ids(make(machine())),
        (QStringList { "P1", "P2", "P3", "P4", "B1", "B2", "G1", "G2", "M1", "D1", "D2", "D3", "D4", "C1",
            "S1", "C2", "C3", "Q1", "Q2", "Q3", "Q4", "Q5" }));
    // Meshes and constraints are left out of the count, so it gives 19 where allIds lists 22.
    EXPECT_EQ(machine().elementCount(), 4 + 2 + 2 + 4 + 1 + 1 + 5);

    LinkageDoc onlyLinks;
    onlyLinks.motors = { { .id = "D1" } };
    onlyLinks.meshes = { { .id = "M1" } };
    onlyLinks.constraints = { { .id = "C1" } };
    // A motor counts as an element but does not make the document non-empty, so isEmpty is not the
    // same as a count of 0.
    EXPECT_TRUE(onlyLinks.isEmpty());
    EXPECT_EQ(onlyLinks.elementCount(), 1);
    EXPECT_FALSE(machine().isEmpty());
    EXPECT_TRUE(machine().isHidden("B1"));
    EXPECT_FALSE(machine().isHidden("B2"));
}

TEST(LinkageDoc, NewIdsSkipIdsTheDocumentStillNames)
{
    // P2 and B1 were removed as elements but are still hidden, traced, driven and dimensioned.
    LinkageDoc d;
    d.points = { { .id = "P1" }, { .id = "P3" } };
    d.hiddenIds = LinkIdSet({ "B1" });
    d.trails = d.trails.with("P2", { { 0, 0 } });
    d.motors = { { .id = "D1", .target = "G1" } };
    d.dimensions = { { .id = "Q1", .a = "P4", .b = "rail:P5:A" } };
    // P1 and P3 are points, P2 has a trail, P4 is the end of a dimension and P5 is named inside a
    // rail reference, which leaves P6 as the next id.
    EXPECT_EQ(d.newId("P"), "P6");
    EXPECT_EQ(d.newId("B"), "B2");
    EXPECT_EQ(d.newId("G"), "G2");
    // The second argument holds further ids to treat as taken, for ids handed out but not yet in
    // the document.
    EXPECT_EQ(d.newId("P", { "P6" }), "P7");
    // Cams and constraints share the prefix.
    d.constraints = { { .id = "C1" } };
    EXPECT_EQ(d.newId("C"), "C2");
}

TEST(LinkageDoc, ContentBounds)
{
    // With no content there is still a usable area, 640 by 440 around the origin.
    EXPECT_EQ(LinkageDoc {}.contentBounds(), ltrb(-320, -220, 320, 220));

    struct Row {
        const char* what;
        LinkageDoc doc;
        QRectF bounds;
    };
    LinkageDoc single;
    single.points = { { .id = "P1" } };
    // Half the rail plus 22 reaches 22.5 here, less than the 34 kept around the point, so the rail
    // changes nothing. At length 100 it reaches 50 + 22 = 72 and sets the left and right edges.
    LinkageDoc shortRail;
    shortRail.points = { { .id = "P1", .kind = LinkPointKind::slider, .slideLength = 1 } };
    LinkageDoc rail;
    rail.points = { { .id = "P1", .kind = LinkPointKind::slider, .slideLength = 100 } };
    LinkageDoc motors = single;
    motors.motors = { { .id = "D1", .target = "P1", .enabled = false }, { .id = "D2", .target = "P9" } };
    // G1 reaches 50 + 20 = 70 from its centre. G2 is centred on a point that does not exist, so
    // its radius of 900 must not count. The eccentric moves only the right and bottom edges, to
    // 130.
    LinkageDoc wheels = single;
    wheels.gears
        = { { .id = "G1", .center = "P1", .radius = 50 }, { .id = "G2", .center = "P9", .radius = 900 } };
    wheels.eccentrics = { { .id = "E1", .pivot = "P1", .radius = 10, .eccentricity = 100 } };
    LinkageDoc driven = single;
    driven.motors = { { .id = "D1", .target = "P1" } }; // rotary on a point: radius 26, margin 44
    // The line gets a margin of 8 and the trail one of 4, hence 108 on the right but 204 at the
    // bottom. The trail counts although the document has no point P1.
    LinkageDoc misc;
    misc.lines = { { .id = "L1", .a = { 0, 0 }, .b = { 100, 0 } } };
    misc.trails = misc.trails.with("P1", { { 0, 200 } });
    const Row rows[] = {
        { "single point", single, ltrb(-34, -34, 34, 34) },
        { "rail of length 1", shortRail, ltrb(-34, -34, 34, 34) },
        { "rail of 100", rail, ltrb(-72, -34, 72, 34) },
        { "disabled or misplaced motor", motors, ltrb(-34, -34, 34, 34) },
        { "gear and eccentric", wheels, ltrb(-70, -70, 130, 130) },
        { "driven point", driven, ltrb(-44, -44, 44, 44) },
        { "line and trail", misc, ltrb(-8, -8, 108, 204) },
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.doc.contentBounds(), r.bounds) << r.what;
}

TEST(LinkageDoc, RemovalTakesItsDependants)
{
    struct Row {
        const char* what;
        QSet<QString> removed;
        QStringList survivors;
    };
    // Removal runs on through dependants: without P3 the cam C1 loses its follower, and with C1 go
    // its motor D4 and dimension Q4. Q5 outlives P2, since its rail reference does not tie it to
    // that point.
    const Row rows[] = {
        { "end point of a bar", { "P2" },
            { "P1", "P3", "P4", "G1", "G2", "M1", "D2", "D4", "C1", "S1", "Q3", "Q4", "Q5" } },
        { "gear", { "G2" },
            { "P1", "P2", "P3", "P4", "B1", "B2", "G1", "D1", "D2", "D3", "D4", "C1", "S1", "C2", "Q1", "Q2",
                "Q4", "Q5" } },
        { "cam follower", { "P3" },
            { "P1", "P2", "P4", "B1", "G1", "G2", "M1", "D2", "D3", "Q1", "Q3", "Q5" } },
        { "bar alone", { "B1" },
            { "P1", "P2", "P3", "P4", "B2", "G1", "G2", "M1", "D1", "D2", "D3", "D4", "C1", "S1", "C3", "Q1",
                "Q2", "Q3", "Q4", "Q5" } },
        { "nothing", { "X9" },
            { "P1", "P2", "P3", "P4", "B1", "B2", "G1", "G2", "M1", "D1", "D2", "D3", "D4", "C1", "S1", "C2",
                "C3", "Q1", "Q2", "Q3", "Q4", "Q5" } },
    };
    const LinkageDoc doc = machine();
    for (const Row& r : rows)
        EXPECT_EQ(ids(doc.removeIds(r.removed)), r.survivors) << r.what;

    // A bar removed as a dependant stays hidden; one removed by id leaves the hidden set.
    const LinkageDocPtr noP2 = doc.removeIds({ "P2" });
    EXPECT_EQ(noP2->hiddenIds.values(), QStringList { "B1" });
    EXPECT_EQ(noP2->trails.pointIds(), (QStringList { "P3", "P1" }));
    EXPECT_TRUE(doc.removeIds({ "B1" })->hiddenIds.values() == QStringList { "P2" });
    EXPECT_EQ(doc.removeIds({ "X9" })->trails, doc.trails);
}

TEST(LinkageDoc, BarLengths)
{
    LinkageDoc d;
    d.points = { { .id = "P1" }, { .id = "P2", .x = 3, .y = 4 }, { .id = "P3", .x = 3, .y = 4 } };
    // One bar for each case: B1 unlocked with a stored length that differs from its geometry, B2
    // locked by default with no length set, B3 between coinciding points, B4 with a missing end.
    d.bars = { { .id = "B1", .a = "P1", .b = "P2", .length = 10, .lengthLocked = false },
        { .id = "B2", .a = "P2", .b = "P1", .length = 0 }, { .id = "B3", .a = "P2", .b = "P3", .length = 7 },
        { .id = "B4", .a = "P1", .b = "P9", .length = 7 } };
    EXPECT_EQ(d.barGeometricLength("B1"), 5);
    EXPECT_DOUBLE_EQ(d.barAngle("B1"), std::atan2(4, 3));
    // B2 runs along B1 in reverse, so the angles differ by half a turn; the remainder drops whole
    // turns, which makes the sign of that half turn irrelevant.
    EXPECT_NEAR(std::remainder(d.barAngle("B2") - d.barAngle("B1") - std::numbers::pi, 2 * std::numbers::pi),
        0, 1e-12);
    EXPECT_EQ(d.barLength("B1"), 5); // unlocked: the geometry
    EXPECT_EQ(d.barNominalLength("B1"), 10);
    EXPECT_EQ(d.barLength("B2"), 5); // locked but unset
    EXPECT_EQ(d.barNominalLength("B2"), 5);
    EXPECT_EQ(d.barLength("B3"), 7);
    EXPECT_EQ(d.barGeometricLength("B4"), 0);
    EXPECT_EQ(d.barLength("B9"), 0);
    EXPECT_EQ(d.barAngle("B9"), 0);

    const LinkageDocPtr doc = make(d);
    const LinkageDocPtr resolved = withResolvedBarLengths(doc);
    // Only B2 had a length of 0, so only it is filled in, from 0 to 5. B1 keeps its stored 10
    // although its ends are 5 apart.
    ASSERT_NE(resolved, doc);
    EXPECT_EQ(resolved->bars[1].length, 5);
    EXPECT_EQ(resolved->bars[0], d.bars[0]);
    EXPECT_EQ(resolved->bars[2], d.bars[2]);
    // Nothing is left to resolve, so the same pointer comes back and callers can detect "no
    // change" by identity.
    EXPECT_EQ(withResolvedBarLengths(resolved), resolved);
    EXPECT_EQ(withResolvedBarLengths(LinkageDoc::empty()), LinkageDoc::empty());

    // Coinciding or missing ends keep the stored length; the lock is untouched.
    const LinkageDocPtr current = doc->withCurrentBarLengths();
    EXPECT_EQ(current->bars[0].length, 5);
    EXPECT_FALSE(current->bars[0].lengthLocked);
    EXPECT_EQ(current->bars[2].length, 7);
    EXPECT_EQ(current->bars[3].length, 7);
}
