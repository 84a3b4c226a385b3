/*
 * Pins down the JSON form of a linkage document in both directions. A sample document is encoded
 * and compared with a stored file, then decoded and compared with itself; the other tests feed
 * small JSON texts to fromJson or decode. A bad value has one of three outcomes: it takes a
 * default, it is brought into range, or the whole read fails with JsonError. Which one applies
 * depends on the key, so these tests are the record of that choice. Encoding can throw too, when a
 * number isn't finite.
 */
#include "modules/linkage/domain/linkage_doc.h"

#include <QFile>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace kvq;

namespace {

// Opens without text mode, so line endings arrive unchanged for the byte comparison. If the file
// can't be opened the failure is recorded and the function goes on to return an empty array.
QByteArray fixture(const char* name)
{
    QFile f(QStringLiteral(KVQ_TEST_DATA_DIR "/linkage/") + QString::fromLatin1(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

// One of every element, with values that exercise each omission rule of the format.
LinkageDoc sampleDoc()
{
    LinkageDoc d;
    // A pivot's rail is not written; read back it lies at the point with no length.
    LinkPoint p1 { .id = "P1", .x = 0, .y = 0, .anchor = true, .slideLength = 0, .trace = true, .mass = 1.5 };
    // Quotes, a backslash and non-ASCII letters put string escaping to the test.
    p1.label = QStringLiteral("机架 \"A\"\\1");
    LinkPoint p2 {
        .id = "P2", .x = 120, .y = -40.25, .slideAngle = 30, .slideX = 120, .slideY = -40.25, .slideLength = 0
    };
    // The rail centre (210, 5) differs from the point (200, 0), so a reader that fell back to the
    // point would be caught.
    LinkPoint p3 { .id = "P3",
        .x = 200,
        .y = 0,
        .kind = LinkPointKind::slider,
        .slideX = 210,
        .slideY = 5,
        .slideLength = 0,
        .color = 0x80ff0000 };
    d.points = { p1, p2, p3 };
    // The stored lengths differ slightly from the distances between the points, about 126.57 and
    // 89.56, so recomputing them on reading would break the round trip.
    d.bars = {
        { .id = "B1",
            .a = "P1",
            .b = "P2",
            .aJoint = LinkBarJoint::rigid,
            .rigidAngle = -1.25,
            .mass = 0.3,
            .length = 126.5,
            .lengthLocked = false },
        { .id = "B2",
            .a = "P2",
            .b = "P3",
            .width = 6,
            .label = "连杆",
            .bJoint = LinkBarJoint::ball,
            .length = 90 },
    };
    // G2 has 0 teeth, which must come back as 0 and not as the default of 18.
    d.gears = {
        { .id = "G1", .center = "P1", .teeth = 24 },
        { .id = "G2",
            .center = "P2",
            .radius = 30.5,
            .teeth = 0,
            .kind = LinkGearKind::bevel,
            .angle = 0.5,
            .profileShift = 0.25,
            .pressureAngle = 25,
            .faceWidth = 12,
            .coneAngle = 33.69,
            .shaftAngle = 80,
            .spiralAngle = 15,
            .axisAngle = 270,
            .leftHand = true,
            .mass = 2 },
    };
    // M2 names no gears and must still survive the round trip.
    d.meshes
        = { { .id = "M1", .a = "G1", .b = "G2", .kind = LinkMeshKind::belt, .phase = 0.1 }, { .id = "M2" } };
    d.motors = {
        { .id = "D1",
            .target = "B1",
            .speed = 90,
            .phase = 12,
            .clockwise = false,
            .oscillate = true,
            .amplitude = 45,
            .curve = LinkMotorCurve { { 0, 0.25, 1, 0.5 }, 3000 } },
        { .id = "D2",
            .target = "P3",
            .kind = LinkMotorKind::linear,
            .enabled = false,
            .expression = "sin(t)*20" },
    };
    LinkCam cam { .id = "C1", .center = "P1", .lobes = 3, .lift = 0.2, .follower = "P2", .mass = 0.5 };
    cam.profile = CamProfile {
        .maxLift = 20, .riseLaw = CamMotionLaw::cycloidal, .custom = true, .samples = { 36, 41.25, 58 }
    };
    d.cams = { cam, { .id = "C2", .center = "P2" } };
    d.eccentrics = { { .id = "E1", .pivot = "P1", .radius = 30, .follower = "P3" } };
    // The 1e-7 checks that a tiny coordinate isn't lost in its text form.
    d.lines = { { .id = "L1", .a = { -10, 0 }, .b = { 10, 1e-7 }, .width = 2, .dashed = false } };
    d.springs = { { .id = "S1", .a = "P1", .b = "P2", .restLength = 50, .preload = 2.5 } };
    d.dampers = {
        { .id = "K1", .a = "P2", .b = "P3", .coefficient = 0.8, .exponent = 1.5, .compressionOnly = true }
    };
    d.constraints = {
        { .id = "C3",
            .kind = LinkConstraintKind::rigid,
            .a = "B1",
            .b = "B2",
            .angle = 0.75,
            .offset = { 3, -4 } },
        { .id = "C4", .kind = LinkConstraintKind::fixedAngle, .a = "B1", .b = "B2", .enabled = false },
    };
    // An end can be a composed reference such as rail:P3:B, which must come back as the same text.
    d.dimensions = {
        { .id = "Q1",
            .a = "P1",
            .b = "rail:P3:B",
            .value = 212.5,
            .lineOffset = -2,
            .textShift = 4.5,
            .offset = { 1, 2 },
            .enabled = false },
        { .id = "Q2", .kind = LinkDimensionKind::angle, .a = "B1", .b = "B2", .value = 30 },
    };
    d.hiddenIds = LinkIdSet({ "P2", "G1" });
    // with returns a changed copy, so the calls are chained and the result assigned.
    d.trails = d.trails.with("P1", { { 1, 2 }, { 3.5, -4 } }).with("P3", {});
    d.timeMs = 1234.5;
    d.zoom = 1.5;
    d.panX = -20;
    d.panY = 40;
    d.gridSnap = false;
    d.gridSize = 25;
    d.showDimensions = false;
    d.mmPerUnit = 0.5;
    // Must be on: otherwise the 5000 and 45 below would not be written and the document read back
    // would differ.
    d.gravityOn = true;
    d.gravity = 5000;
    d.gravityAngle = 45;
    d.massPerLength = 0.004;
    return d;
}

// Parses only, so the tests can hand the result to fromJson without going through decode.
Json parsed(const char* text)
{
    return parseJson(QByteArray(text));
}

} // namespace

TEST(LinkageJson, GoldenFileIsWrittenAndReadBackByteForByte)
{
    LinkageDoc doc = sampleDoc();
    // A trail without positions is written as an empty array and dropped when read.
    const QByteArray golden = fixture("sample.linkage.json");
    EXPECT_EQ(doc.encode(), golden);

    const LinkageDocPtr read = LinkageDoc::decode(golden);
    // Brings the expected document in line with the reader, which drops the empty trail of P3.
    doc.trails = doc.trails.without({ "P3" });
    EXPECT_EQ(*read, doc);
    // A second pass must change nothing: what was read encodes to a text that reads and encodes
    // the same again.
    const LinkageDocPtr again = LinkageDoc::decode(read->encode());
    EXPECT_EQ(again->encode(), read->encode());
}

TEST(LinkageJson, EmptyDocumentWritesTheAlwaysKeysOnly)
{
    EXPECT_EQ(LinkageDoc::empty()->encode(), fixture("empty.linkage.json"));
    EXPECT_EQ(*LinkageDoc::fromJson(Json::object()), LinkageDoc {});
    // Gravity is written only while on, so its magnitude and direction are not carried while off.
    LinkageDoc off;
    off.gravity = 5000;
    off.gravityAngle = 45;
    const LinkageDocPtr back = LinkageDoc::decode(off.encode());
    // These are the defaults, in mm/s² and degrees; the 5000 and 45 are lost on purpose of the
    // format.
    EXPECT_EQ(back->gravity, 9810);
    EXPECT_EQ(back->gravityAngle, 90);
}

TEST(LinkageJson, MissingKeysTakeTheReaderDefaults)
{
    const LinkageDocPtr d = LinkageDoc::fromJson(parsed(R"({
        "points": [{}, {"id": "P1", "x": 5, "y": 6, "kind": "slider"}, {"id": "P2", "kind": "Slider", "so": [null, 9]}],
        "bars": [{"id": "B1", "a": "P1", "b": "P2"}, {"id": "B2", "a": "P1", "b": "P2", "len": 0.0005},
                 {"id": "B3", "a": "P1", "b": "P2", "len": 120}, {"id": "B4", "a": "P1", "b": "nowhere"}],
        "gears": [{}], "meshes": [{"kind": "bevel"}], "motors": [{"amp": 30}], "cams": [{}], "eccentrics": [{}],
        "lines": [{}], "springs": [{}], "dampers": [{}], "constraints": [{"kind": "tangential"}],
        "dimensions": [{"off": [3, 4]}], "pan": [5]
    })"));
    const LinkPoint& anon = d->points[0];
    // A missing id becomes the letter of the element kind and a question mark.
    EXPECT_EQ(anon.id, "P?");
    EXPECT_EQ(anon.color, 0xff4cc9f0);
    // Read without "so" and "sl": the rail centre is the point itself and the rail has no length.
    const LinkPoint& slider = d->points[1];
    EXPECT_EQ(slider.kind, LinkPointKind::slider);
    EXPECT_EQ(slider.slideOrigin(), QPointF(5, 6));
    EXPECT_EQ(slider.slideLength, 0);
    // Kinds are matched with their case, so "Slider" is unknown and falls back to pivot.
    EXPECT_EQ(d->points[2].kind, LinkPointKind::pivot);
    // The null reads as 0, which is also the point's own x, while the 9 beside it is kept.
    EXPECT_EQ(d->points[2].slideOrigin(), QPointF(0, 9));

    // Distance of P1 (5, 6) and P2 (0, 0).
    const double dist = std::hypot(5.0, 6.0);
    // Without "len" the bar takes the distance of its end points, the square root of 61 or about
    // 7.81.
    EXPECT_DOUBLE_EQ(d->bars[0].length, dist);
    // A "len" of 0.0005 is too small to count as a length and is replaced by the distance as well.
    EXPECT_DOUBLE_EQ(d->bars[1].length, dist);
    EXPECT_EQ(d->bars[2].length, 120);
    // With an end that names no point there is no distance to take, so the length is 0.
    EXPECT_EQ(d->bars[3].length, 0);
    EXPECT_TRUE(d->bars[0].lengthLocked);

    EXPECT_EQ(d->gears[0].id, "G?");
    EXPECT_EQ(d->gears[0].teeth, 18);
    EXPECT_EQ(d->meshes[0].kind, LinkMeshKind::bevel);
    EXPECT_EQ(d->motors[0].id, "D?");
    // "amp" is read even though the entry doesn't say that the motor oscillates.
    EXPECT_EQ(d->motors[0].amplitude, 30);
    EXPECT_EQ(d->cams[0].lift, 0.18);
    EXPECT_EQ(d->eccentrics[0].eccentricity, 12);
    EXPECT_TRUE(d->lines[0].dashed);
    EXPECT_EQ(d->springs[0].stiffness, 10);
    EXPECT_EQ(d->dampers[0].color, 0xffa78bfa);
    // An unknown word for the kind falls back to parallel instead of failing the read.
    EXPECT_EQ(d->constraints[0].kind, LinkConstraintKind::parallel);
    EXPECT_EQ(d->dimensions[0].offset, QPointF(3, 4));
    EXPECT_TRUE(d->dimensions[0].enabled);
    // A short "pan" fills what it has; the missing second number is 0.
    EXPECT_EQ(d->panX, 5);
    EXPECT_EQ(d->panY, 0);
}

TEST(LinkageJson, TolerantValuesReadAsTheirDefaults)
{
    struct Row {
        const char* json;
        Argb color;
    };
    // Digits are read as one hexadecimal number, with or without the hash. Three or six digits get
    // full opacity, while seven or eight supply their own alpha. So #f00 is 0x000f00 plus alpha, a
    // green, and not the web shorthand for red. What isn't a colour takes the default.
    const Row colours[] = {
        { R"({"c": "#80ff0000"})", 0x80ff0000 },
        { R"({"c": "ff0000"})", 0xffff0000 },
        { R"({"c": "#1234567"})", 0x01234567 },
        { R"({"c": "#f00"})", 0xff000f00 },
        { R"({"c": "red"})", 0xff4cc9f0 },
        { R"({"c": 7})", 0xff4cc9f0 },
    };
    // Each row is the body of a single point, wrapped in a document of its own.
    for (const Row& r : colours) {
        Json doc = Json::object();
        doc["points"] = Json::array({ parsed(r.json) });
        EXPECT_EQ(LinkageDoc::fromJson(doc)->points[0].color, r.color) << r.json;
    }

    const LinkageDocPtr d = LinkageDoc::fromJson(parsed(R"({
        "bars": [{"aj": 3, "bj": "Rigid"}],
        "motors": [{"curve": {"s": [-0.2, 0.5, 1.7, "x"], "ms": "fast"}}, {"curve": [1, 2]}],
        "cams": [{"profile": {"riseLaw": "cycloid", "returnLaw": "constantVelocity"}}],
        "hidden": ["P1", 4, null, "P1", "B2"],
        "trails": {"P1": [1, 2, 3], "P2": [], "P3": [5], "P4": null}
    })"));
    // Neither a number nor a word in the wrong case fails the read here, unlike a number as the
    // kind of a point or motor.
    EXPECT_EQ(d->bars[0].aJoint, LinkBarJoint::revolute);
    EXPECT_EQ(d->bars[0].bJoint, LinkBarJoint::revolute);
    // Samples are held between 0 and 1, so -0.2 becomes 0 and 1.7 becomes 1; the text "x" is
    // skipped and the unreadable duration becomes 2000.
    EXPECT_EQ(d->motors[0].curve, (LinkMotorCurve { { 0, 0.5, 1 }, 2000 }));
    EXPECT_FALSE(d->motors[1].curve.has_value());
    // An unknown law takes the default by itself and leaves the valid one next to it alone.
    EXPECT_EQ(d->cams[0].profile->riseLaw, CamMotionLaw::harmonic);
    EXPECT_EQ(d->cams[0].profile->returnLaw, CamMotionLaw::constantVelocity);
    // Entries that aren't strings are skipped and repeats dropped, with the first order kept.
    EXPECT_EQ(d->hiddenIds.values(), (QStringList { "P1", "B2" }));
    // Trails are flat lists of x and y. P1 loses its unpaired 3, and a trail left without one full
    // pair is not kept.
    EXPECT_EQ(d->trails.pointIds(), QStringList { "P1" });
    EXPECT_EQ(d->trails.value("P1"), (LinkTrail { { 1, 2 } }));
}

TEST(LinkageJson, WrongKindsFailTheWholeRead)
{
    // Failure is by kind of value, not by content: "anchor" takes no 1 for true, and a text in
    // place of a coordinate fails although null there is accepted. One bad entry rejects the whole
    // document, so no half-read one is returned.
    const char* bad[] = {
        R"({"points": [{"id": 5}])",
        R"({"points": [{"x": "1"}]})",
        R"({"points": [{"kind": 1}]})",
        R"({"points": [{"anchor": 1}]})",
        R"({"points": [{"so": [1, "2"]}]})",
        R"({"points": {"id": "P1"}})",
        R"({"points": [3]})",
        R"({"bars": [{"len": true}]})",
        R"({"gears": [{"teeth": "many"}]})",
        R"({"motors": [{"kind": 2}]})",
        R"({"motors": [{"expr": 1}]})",
        R"({"cams": [{"profile": [1]}]})",
        R"({"cams": [{"profile": {"rise": [null, 90]}}]})",
        R"({"cams": [{"profile": {"samples": [1, "2"]}}]})",
        R"({"trails": []})",
        R"({"trails": {"P1": [1, "2"]}})",
        R"({"trails": {"P1": {"x": 1}}})",
        R"({"hidden": "P1"})",
        R"({"pan": [true]})",
        R"({"gridSnap": 1})",
        R"({"constraints": [{"offset": [1, "b"]}]})",
        R"({"dimensions": [{"off": true}]})",
    };
    for (const char* json : bad)
        EXPECT_THROW(LinkageDoc::fromJson(parsed(json)), JsonError) << json;

    // decode reports broken text, a top level that isn't an object, a number beyond the range of
    // double and extreme nesting through the same exception, so a caller needs one handler.
    EXPECT_THROW(LinkageDoc::decode("{\"points\": ["), JsonError);
    EXPECT_THROW(LinkageDoc::decode("[]"), JsonError);
    EXPECT_THROW(LinkageDoc::decode(R"({"points": [{"x": 1e400}]})"), JsonError);
    EXPECT_THROW(LinkageDoc::decode(QByteArray(100000, '[')), JsonError);
}

TEST(LinkageJson, NumberRulesOfTheFormat)
{
    // Integer keys cut reals towards zero and hold counts in range; reals accept integers.
    const LinkageDocPtr d = LinkageDoc::fromJson(parsed(R"({
        "gears": [{"teeth": 20.9}, {"teeth": 1e300}, {"teeth": -4}, {"teeth": 18446744073709551615}],
        "cams": [{"lobes": 2.7}, {"lobes": -1e300}],
        "points": [{"x": 3}],
        "unknownKey": {"ignored": true}
    })"));
    // The fraction is cut, not rounded: 20.9 gives 20.
    EXPECT_EQ(d->gears[0].teeth, 20);
    EXPECT_EQ(d->gears[1].teeth, 1000000);
    EXPECT_EQ(d->gears[2].teeth, 0);
    // This is 2^64 - 1. Passed through a signed 64-bit integer it would turn into -1 and end up as
    // 0 instead of the upper limit.
    EXPECT_EQ(d->gears[3].teeth, 1000000);
    EXPECT_EQ(d->cams[0].lobes, 2);
    EXPECT_EQ(d->cams[1].lobes, 0);
    EXPECT_EQ(d->points[0].x, 3.0);

    // Magnitudes at or below 1e-9 are not written back; "rise" takes the elements it has.
    const LinkageDocPtr e = LinkageDoc::fromJson(parsed(R"({
        "dimensions": [{"lo": 1e-10, "ts": -2}],
        "constraints": [{"angle": 1e-10}],
        "cams": [{"profile": {"rise": [60], "return": []}}]
    })"));
    const Json out = e->toJson();
    EXPECT_FALSE(out["dimensions"][0].contains("lo"));
    // The limit is on the magnitude, so a negative value such as -2 is still written.
    EXPECT_EQ(out["dimensions"][0]["ts"], -2.0);
    EXPECT_FALSE(out["constraints"][0].contains("angle"));
    const CamProfile& p = *e->cams[0].profile;
    // "rise" gave only its start, so 60 is taken and the end stays at its default of 150; the
    // empty "return" leaves both of its angles at their defaults.
    EXPECT_EQ(p.riseStart, 60);
    EXPECT_EQ(p.riseEnd, 150);
    EXPECT_EQ(p.returnStart, 210);
    EXPECT_EQ(p.returnEnd, 320);

    // Curve samples keep four decimals; a curve that is not ready is not written.
    LinkageDoc curves;
    // D1 is ready. D2 has a single sample and D3 a duration of 10, and either is enough to keep
    // the curve out of the file.
    curves.motors = { { .id = "D1", .curve = LinkMotorCurve { { 0.123456, 1 }, 2000 } },
        { .id = "D2", .curve = LinkMotorCurve { { 0.5 }, 2000 } },
        { .id = "D3", .curve = LinkMotorCurve { { 0, 1 }, 10 } } };
    const LinkageDocPtr back = LinkageDoc::decode(curves.encode());
    // 0.123456 is rounded to 0.1235, so a curve can change slightly in its first save but not in
    // the next.
    EXPECT_EQ(back->motors[0].curve->samples, (QList<double> { 0.1235, 1 }));
    EXPECT_FALSE(back->motors[1].curve.has_value());
    EXPECT_FALSE(back->motors[2].curve.has_value());
    // Not oscillating: "amp" is not written and reads 90.
    EXPECT_FALSE(curves.toJson()["motors"][0].contains("amp"));
}

TEST(LinkageJson, NumbersThatAreNotFiniteCannotBeSaved)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    LinkageDoc a;
    a.points = { { .id = "P7", .x = inf } };
    // Also where the value would be left out of the file.
    LinkageDoc b;
    // NaN is not greater than any limit, so a plain size test would leave it out without a word;
    // the check for finite numbers has to cover omitted values too.
    b.dimensions = { { .id = "Q1", .lineOffset = nan } };
    LinkageDoc c;
    // Gravity is off here and would not be written, yet its NaN must still stop the save.
    c.gravity = nan;
    LinkageDoc e;
    // A single sample makes this curve unready as well, so it too would be left out.
    e.motors = { { .id = "D1", .curve = LinkMotorCurve { { nan }, 2000 } } };
    for (const LinkageDoc* doc : { &a, &b, &c, &e })
        EXPECT_THROW(doc->encode(), JsonError);
    // The loop above has already shown that this throws; the second call is there to get at the
    // message, which must name the element at fault.
    try {
        a.encode();
    } catch (const JsonError& err) {
        EXPECT_TRUE(err.message().contains("P7")) << err.message().toStdString();
    }
}
