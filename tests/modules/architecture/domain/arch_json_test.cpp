/*
 * Fixes the JSON form of ArchDoc in both directions. sampleDoc builds in code the document that
 * sample.arch.json holds, and encode and decode are compared with that file byte for byte and
 * value for value. Small inline texts then go through decoded to show which odd values are
 * tolerated and which make the whole read throw JsonError. A change to a key, its order or a
 * number's format needs sampleDoc and the stored files changed together.
 */
#include "modules/architecture/domain/arch_models.h"
#include "modules/linkage/domain/linkage_doc.h"

#include <QFile>
#include <climits>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

using namespace kvq;

namespace {

// A file that can't be opened records a failure with its name and yields an empty array, so the
// caller's comparison fails as well. ASSERT_TRUE is not possible here, because it needs a function
// returning void.
QByteArray fixture(const char* name)
{
    QFile f(QStringLiteral(KVQ_TEST_DATA_DIR "/architecture/") + QString::fromLatin1(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

// Everything but these three fields keeps the defaults of ArchShape, which the tests of omitted
// keys depend on.
ArchShape shape(const char* id, ArchShapeType type, QRectF rect)
{
    ArchShape s;
    s.id = QString::fromLatin1(id);
    s.type = type;
    s.rect = rect;
    return s;
}

// One shape of every type, a mechanism block, loose and attached connectors, ink, a hidden and
// locked layer and a sketch: every key of the format and every omission rule.
ArchDoc sampleDoc()
{
    ArchDoc d;
    // Index t holds the type with value t under the id S(t+1), so the fixed indices below follow
    // the order of the enum: inserting a type in the middle would shift them onto other shapes.
    for (int t = 0; t < kArchShapeTypeCount; ++t) {
        const QString id = QStringLiteral("S%1").arg(t + 1);
        ArchShape s = shape("", static_cast<ArchShapeType>(t), QRectF(10.0 * t, 20, 100, 60.5));
        s.id = id;
        d.shapes.append(s);
    }
    // This and the following references point into the list, so no shape may be appended from here
    // on; growing the list could leave them dangling.
    ArchShape& round = d.shapes[1];
    round.cornerRadius = 12;
    round.text = QStringLiteral("网关\n第二行 \"引号\"");
    ArchShape& triangle = d.shapes[4];
    triangle.direction = 2;
    triangle.layerId = QStringLiteral("LY1");
    ArchShape& text = d.shapes[9];
    text.fill = 0;
    text.text = QStringLiteral("说明");
    ArchShape& line = d.shapes[10];
    line.a = QPointF(0, 0);
    line.b = QPointF(120.25, -40);
    line.arrow = true;
    line.fill = 0;
    line.strokeWidth = 2.4;
    // The box is the one the two ends span: from (0, 0) and (120.25, -40) come the top left (0,
    // -40) and the bottom right (120.25, 0).
    line.rect = QRectF(QPointF(0, -40), QPointF(120.25, 0));
    ArchShape& poly = d.shapes[11];
    poly.pts = { { 0, 0 }, { 50, 0 }, { 50, 30 } };
    poly.fill = 0;
    ArchShape& curve = d.shapes[12];
    curve.pts = { { 1.5, 2.5 }, { 3, 4 } };
    curve.fill = 0;
    ArchShape& mech = d.shapes[19];
    mech.text = QStringLiteral("机构");
    auto linkage = std::make_shared<LinkageDoc>();
    linkage->points
        = { { .id = "P1", .x = 10, .y = 20, .anchor = true, .slideX = 10, .slideY = 20, .slideLength = 0 } };
    mech.mechanism = linkage;
    ArchShape& symbol = d.shapes[20];
    symbol.symbolId = QStringLiteral("qf-brk");
    // A colour that is not opaque, so the alpha byte has to survive writing and reading.
    symbol.stroke = 0x80102030;

    ArchStroke ink;
    ink.id = QStringLiteral("K1");
    ink.pts = { { 1, 2 }, { 3, 4.5 } };
    ink.layerId = QStringLiteral("LY1");
    // Has neither points nor a layer, the counterpart to the ink above.
    ArchStroke bare;
    bare.id = QStringLiteral("K2");
    bare.color = 0xff000000;
    bare.width = 3;
    d.strokes = { ink, bare };

    ArchConnector attached;
    attached.id = QStringLiteral("C1");
    attached.fromId = QStringLiteral("S1");
    attached.from = QPointF(100, 50);
    attached.toId = QStringLiteral("S2");
    attached.to = QPointF(10, 50);
    attached.route = ArchRoute::ortho;
    attached.label = QStringLiteral("数据");
    attached.dashed = true;
    attached.mids = { { 60, 50 }, { 60, 80 } };
    // Neither end names a shape, so only the stored points say where it runs.
    ArchConnector loose;
    loose.id = QStringLiteral("C2");
    loose.from = QPointF(-5, 0);
    loose.to = QPointF(5, 0);
    loose.layerId = QStringLiteral("LY1");
    d.connectors = { attached, loose };

    // Each view and grid value differs from the empty document's (zoom 1, pan 0, 0, snapping on,
    // grid 20), so one that is lost on the way can't pass as a default.
    d.zoom = 0.75;
    d.panX = 12.5;
    d.panY = -30;
    d.gridSnap = false;
    d.gridSize = 10;
    // The last two flags are visible and locked. Shapes, ink and a connector above already name
    // LY1; the ids are plain strings, so the order of building doesn't matter.
    d.layers.append({ QStringLiteral("LY1"), QStringLiteral("隐藏"), 0xffff0000, false, true });
    d.activeLayerId = QStringLiteral("LY1");

    // The parts refer to each other by id: entities to points p1 and p2, the constraint to e1, and
    // the dimension to the arc e2, whose radius of 7.5 it repeats.
    d.sketch.points = { { "p1", 0, 0, true }, { "p2", 30.5, 4, false } };
    d.sketch.entities = { { "e1", SketchKind::line, "p1", "p2", "", 0, true },
        { "e2", SketchKind::arc, "p1", "p2", "p2", 7.5, false } };
    d.sketch.constraints = { { "c1", SketchConsType::horizontal, "e1", "", true } };
    d.sketch.dims = { { "d1", SketchDimType::radius, 7.5, "e2", "" } };
    return d;
}

ArchDocPtr decoded(const char* text)
{
    return ArchDoc::decode(QByteArray(text));
}

} // namespace

TEST(ArchJson, GoldenFileIsWrittenReadBackAndWrittenAgainByteForByte)
{
    const ArchDoc doc = sampleDoc();
    const QByteArray golden = fixture("sample.arch.json");
    EXPECT_EQ(doc.encode(), golden);
    const ArchDocPtr back = ArchDoc::decode(golden);
    // The byte comparison above covers only the writer; comparing values shows a field that is
    // written but not read back.
    EXPECT_EQ(*back, doc);
    EXPECT_EQ(back->encode(), golden);
}

TEST(ArchJson, EmptyDocumentAndFilesOfTheEarlierBuildComeBackUnchanged)
{
    const QByteArray empty = fixture("empty.arch.json");
    EXPECT_EQ(ArchDoc::empty()->encode(), empty);
    EXPECT_EQ(*ArchDoc::decode(empty), *ArchDoc::empty());
    // An object without any keys reads as the empty document, so every top-level key is optional.
    EXPECT_EQ(*ArchDoc::fromJson(Json::object()), *ArchDoc::empty());

    // The earlier build kept the document as its JSON and changed only the grid and the view.
    QByteArray changed = empty;
    // The edits work on the text itself, including the line breaks and indentation inside the pan
    // array. A pattern that is not found changes nothing, and the value checks below then fail.
    changed.replace("\"zoom\": 1.0", "\"zoom\": 0.6235")
        .replace("\"gridSnap\": true", "\"gridSnap\": false")
        .replace("\"gridSize\": 20.0", "\"gridSize\": 45.5")
        .replace("[\n    0.0,\n    0.0\n  ]", "[\n    41.0,\n    -3.25\n  ]");
    const ArchDocPtr doc = ArchDoc::decode(changed);
    EXPECT_EQ(doc->zoom, 0.6235);
    EXPECT_EQ(doc->panX, 41);
    EXPECT_EQ(doc->panY, -3.25);
    EXPECT_FALSE(doc->gridSnap);
    EXPECT_EQ(doc->gridSize, 45.5);
    // Every number must return in the form it was stored in: 41.0 keeps its fraction and 0.6235
    // gains no digits.
    EXPECT_EQ(doc->encode(), changed);
}

TEST(ArchJson, OmittedKeysAndTheWrittenKindOfEveryNumber)
{
    const Json plain = shape("S1", ArchShapeType::rect, QRectF(0, 0, 100, 60)).toJson();
    std::vector<std::string> keys;
    for (auto it = plain.begin(); it != plain.end(); ++it)
        keys.push_back(it.key());
    // The order counts too: keys come in the order of writing, not alphabetically. Text,
    // direction, layer and the other optional fields are absent while they hold their defaults.
    EXPECT_EQ(keys, (std::vector<std::string> { "id", "t", "x", "y", "w", "h", "f", "s", "sw" }));
    // A coordinate is written as a float even when it is whole, so 0 appears as 0.0.
    EXPECT_TRUE(plain["x"].is_number_float());

    ArchShape lineNoArrow = shape("S2", ArchShapeType::line, QRectF());
    lineNoArrow.a = QPointF(1, 2);
    lineNoArrow.b = QPointF(3, 4);
    EXPECT_FALSE(lineNoArrow.toJson().contains("arw"));
    ArchShape tri = shape("S3", ArchShapeType::triangle, QRectF());
    tri.direction = 3;
    // Unlike the coordinates, the direction is written without a fraction.
    EXPECT_TRUE(tri.toJson()["dir"].is_number_integer());

    const Json layer = ArchLayer::defaultLayer().toJson();
    EXPECT_FALSE(layer.contains("vis"));
    EXPECT_FALSE(layer.contains("lok"));
    ArchConnector straight;
    straight.fromId = QStringLiteral("S1");
    straight.toId = QStringLiteral("S2");
    const Json c = straight.toJson();
    EXPECT_TRUE(c.contains("fi") && c.contains("ti"));
    // The straight route is what a reader assumes without the key, so it is left out.
    EXPECT_FALSE(c.contains("rt"));
}

TEST(ArchJson, ToleratedValuesReadAsTheRulesSay)
{
    // For rows that only have to read without throwing.
    const std::function<void(const ArchDoc&)> none = [](const ArchDoc&) {};
    struct Row {
        const char* text;
        std::function<void(const ArchDoc&)> check;
    };
    // The return type is spelled out so that the lambda hands back a reference and not a copy of
    // the shape.
    const auto first = [](const ArchDoc& d) -> const ArchShape& { return d.shapes.first(); };
    const Row rows[] = {
        { R"({"shapes": [{"pts": [1, 2, 3]}]})",
            [&](const ArchDoc& d) {
                // The numbers are taken in pairs, and the 3 left without a partner is dropped.
                EXPECT_EQ(first(d).pts, (QList<QPointF> { { 1, 2 } }));
            } },
        { R"({"pan": [5]})",
            [](const ArchDoc& d) {
                EXPECT_EQ(d.panX, 5);
                EXPECT_EQ(d.panY, 0);
            } },
        { R"({"pan": [null, 3]})",
            [](const ArchDoc& d) { EXPECT_EQ(QPointF(d.panX, d.panY), QPointF(0, 3)); } },
        { R"({"shapes": [{"t": "Rect"}, {"t": "ROUNDRECT"}, {"t": 5}, {"t": null}, {"t": "netSwitch"}]})",
            [](const ArchDoc& d) {
                // Type names must match in case, and a number or null is tolerated here, although
                // a number as the id fails the read. All four fall back to rect.
                for (int i = 0; i < 4; ++i)
                    EXPECT_EQ(d.shapes[i].type, ArchShapeType::rect) << i;
                EXPECT_EQ(d.shapes[4].type, ArchShapeType::netSwitch);
            } },
        { R"({"shapes": [{"f": "112233", "s": 5, "id": "A"}, {"f": " #80112233 ", "s": "#"}]})",
            [](const ArchDoc& d) {
                // Six digits get full alpha, eight carry it in front, and surrounding blanks and a
                // missing # are accepted. A number or a bare # gives the default stroke.
                EXPECT_EQ(d.shapes[0].fill, 0xff112233u);
                EXPECT_EQ(d.shapes[0].stroke, 0xff4cc9f0u);
                EXPECT_EQ(d.shapes[1].fill, 0x80112233u);
                EXPECT_EQ(d.shapes[1].stroke, 0xff4cc9f0u);
            } },
        { R"({"shapes": [{"dir": 2.9}, {"dir": -2.9}, {"dir": 1e300}, {"dir": -1e300}]})",
            [](const ArchDoc& d) {
                // Fractions are cut towards zero, so 2.9 gives 2 and -2.9 gives -2. Values beyond
                // the range of int stop at its limits, where a plain cast would be undefined.
                EXPECT_EQ(d.shapes[0].direction, 2);
                EXPECT_EQ(d.shapes[1].direction, -2);
                EXPECT_EQ(d.shapes[2].direction, INT_MAX);
                EXPECT_EQ(d.shapes[3].direction, INT_MIN);
            } },
        { R"({"shapes": [{"mech": null, "ay": 4, "bx": 7}]})",
            [&](const ArchDoc& d) {
                // The x key decides whether an end exists: "ay" alone leaves a unset, while "bx"
                // alone gives b with a y of 0.
                EXPECT_FALSE(first(d).mechanism);
                EXPECT_FALSE(first(d).a);
                EXPECT_EQ(first(d).b, QPointF(7, 0));
            } },
        { R"({"layers": [], "activeLayer": "LY9"})",
            [](const ArchDoc& d) {
                // A document keeps at least the default layer, yet the active id stays as stored
                // even when no layer has it.
                EXPECT_EQ(d.layers, QList<ArchLayer> { ArchLayer::defaultLayer() });
                EXPECT_EQ(d.activeLayerId, "LY9");
            } },
        { R"({"layers": [{}]})",
            [](const ArchDoc& d) {
                EXPECT_EQ(d.layers.first().id, "L0");
                EXPECT_EQ(d.layers.first().name, "图层");
            } },
        { R"({"shapes": [{"x": 10, "w": -30}]})",
            [&](const ArchDoc& d) { EXPECT_EQ(first(d).rect, QRectF(10, 0, -30, 60)); } },
        { R"({"shapes": [{}], "strokes": [{}], "connectors": [{"rt": "Ortho"}]})",
            [](const ArchDoc& d) {
                EXPECT_EQ(d.shapes.first().id, "S?");
                EXPECT_EQ(d.shapes.first().rect, QRectF(0, 0, 100, 60));
                EXPECT_EQ(d.strokes.first().id, "K?");
                EXPECT_EQ(d.connectors.first().id, "C?");
                // An unknown route name falls back to straight instead of failing; the name is
                // case sensitive.
                EXPECT_EQ(d.connectors.first().route, ArchRoute::straight);
                EXPECT_FALSE(d.connectors.first().fromId);
            } },
        // Read as stored: the fallbacks and the connector geometry deal with these.
        { R"({"zoom": 0, "shapes": [{"id": "S1"}, {"id": "S1"}],
              "connectors": [{"fi": "nobody", "ti": ""}], "unknown": {"deep": [1]}})",
            [](const ArchDoc& d) {
                // A zoom of 0, duplicate ids and ids of absent shapes are kept, so code that uses
                // a decoded document has to cope with them.
                EXPECT_EQ(d.zoom, 0);
                EXPECT_EQ(d.shapes.size(), 2);
                EXPECT_EQ(d.connectors.first().fromId, "nobody");
                // An empty id is present and differs from a missing key, which leaves the end
                // unset.
                EXPECT_EQ(d.connectors.first().toId, "");
            } },
        { R"({"shapes": null, "pan": null, "sketch": null, "gridSnap": null})", none },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        ArchDocPtr d;
        // Stops at a row that throws, because d would still be null in the check below.
        ASSERT_NO_THROW(d = decoded(row.text));
        row.check(*d);
    }
}

TEST(ArchJson, WrongKindsFailTheWholeRead)
{
    // Each row is wrong in one place, and that is enough to lose the whole document. A null in
    // "pts" fails although one in "pan" reads as 0, and the text "3" fails even where a spare
    // number would be dropped.
    const char* rows[] = {
        "not json",
        "[]",
        "5",
        R"({"shapes": {}})",
        R"({"shapes": [5]})",
        R"({"shapes": [null]})",
        R"({"strokes": [[]]})",
        R"({"layers": ["L0"]})",
        R"({"zoom": "1"})",
        R"({"zoom": true})",
        R"({"gridSnap": 1})",
        R"({"gridSize": "20"})",
        R"({"pan": 5})",
        R"({"pan": ["a"]})",
        R"({"activeLayer": 0})",
        R"({"shapes": [{"id": 5}]})",
        R"({"shapes": [{"x": true}]})",
        R"({"shapes": [{"dir": "2"}]})",
        R"({"shapes": [{"arw": 1}]})",
        R"({"shapes": [{"txt": 3}]})",
        R"({"shapes": [{"pts": [1, null]}]})",
        R"({"shapes": [{"pts": [1, 2, "3"]}]})",
        R"({"shapes": [{"pts": {}}]})",
        R"({"shapes": [{"ay": "0"}]})",
        R"({"shapes": [{"mech": 5}]})",
        R"({"shapes": [{"mech": []}]})",
        R"({"connectors": [{"fi": 3}]})",
        R"({"connectors": [{"rt": 1}]})",
        R"({"connectors": [{"dsh": "yes"}]})",
        R"({"connectors": [{"mid": [1, "2"]}]})",
        R"({"strokes": [{"w": "2"}]})",
        R"({"layers": [{"vis": "no"}]})",
        R"({"layers": [{"name": 1}]})",
        R"({"sketch": []})",
        R"({"sketch": {"points": [{"x": "1"}]}})",
        R"({"sketch": {"entities": [{"kind": 1}]}})",
        R"({"sketch": {"constraints": [{"internal": 0}]}})",
        R"({"sketch": {"dims": [5]}})",
    };
    for (const char* text : rows)
        EXPECT_THROW(decoded(text), JsonError) << text;

    // The brackets balance, so only the depth is wrong: it must end in a JsonError and not exhaust
    // the stack.
    const QByteArray deep = QByteArray(100000, '[') + QByteArray(100000, ']');
    EXPECT_THROW(ArchDoc::decode(deep), JsonError);
    // The same nesting one level down, so that the limit holds inside a known key and not just at
    // the top.
    const QByteArray deepInside = "{\"shapes\": " + deep + "}";
    EXPECT_THROW(ArchDoc::decode(deepInside), JsonError);
}

TEST(ArchJson, DamagedMechanismFailsWithTheMechanismReadersMessage)
{
    const Json damaged = { { "points", Json::array({ { { "x", "far" } } }) } };
    QString mechanismMessage;
    try {
        LinkageDoc::fromJson(damaged);
    } catch (const JsonError& e) {
        mechanismMessage = e.message();
    }
    // Also catches the case where the damaged mechanism was read without an error; without it, an
    // empty message could match another empty one below.
    ASSERT_FALSE(mechanismMessage.isEmpty());
    const Json doc = { { "shapes", Json::array({ { { "t", "mechanism" }, { "mech", damaged } } }) } };
    try {
        ArchDoc::fromJson(doc);
        // Without this the test would pass when nothing is thrown.
        ADD_FAILURE() << "read a damaged mechanism";
    } catch (const JsonError& e) {
        // The message arrives unchanged, with nothing added about the shape around it.
        EXPECT_EQ(e.message(), mechanismMessage);
    }
}

TEST(ArchJson, NumbersThatAreNotFiniteAreRefusedOnWrite)
{
    // JSON has no way to write either value, so the writer has to refuse them rather than store
    // something that reads back differently.
    for (double bad : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() }) {
        // copyWith accepts the value; the refusal comes only from encode.
        const ArchDocPtr doc = ArchDoc::empty()->copyWith({ .zoom = bad });
        EXPECT_THROW(doc->encode(), JsonError);
    }
}
