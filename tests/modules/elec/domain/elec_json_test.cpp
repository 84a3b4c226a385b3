/*
 * Checks how ElecDoc and its records are written as JSON and read back. A sample document must
 * survive the round trip byte for byte, and tables of small objects show what a reader makes of
 * missing, unknown or out-of-range values. The reading is lenient about names and nulls but strict
 * about types: an unknown kind falls back to a default, whereas a text in place of a number fails
 * the whole read with JsonError. Writing refuses reals that JSON cannot hold.
 */
#include "modules/elec/domain/elec_models.h"
#include "modules/elec/domain/elec_rule_config.h"
#include "support/golden.h"
#include "support/outside_tool.h"

#include <gtest/gtest.h>
#include <limits>

namespace kvq {
namespace {

using testing::expectGoldenFile;
using test::runTool;

// Devices and mechanisms come from the built-in rule configuration, so a change there changes the
// golden text as well.
ElecDoc sampleDoc()
{
    ElecDoc d;
    d.devices = ElecRuleConfig::builtInDevices();
    d.mechanisms = ElecRuleConfig::builtInMechanisms();
    return d;
}

// One line without blanks, so that results can be compared with the literals in the tables.
QByteArray compact(const Json& j)
{
    return writeJson(j, JsonStyle::Compact);
}

TEST(ElecJson, SampleDocumentIsWrittenByteForByteAndReadBackEqual)
{
    const ElecDoc doc = sampleDoc();
    const QByteArray text = doc.encode();
    expectGoldenFile(QString::fromUtf8(text), QStringLiteral("elec/sample.elec.json"));
    EXPECT_FALSE(text.endsWith('\n'));
    const ElecDocPtr back = ElecDoc::decode(text);
    EXPECT_EQ(*back, doc);
    // Writing again must give the same bytes, which catches a difference that the comparison of
    // the documents might not see.
    EXPECT_EQ(back->encode(), text);
    // A parser from elsewhere must accept the text too, since encode and decode agreeing with each
    // other does not prove that it is JSON.
    EXPECT_EQ(runTool("python3", { "-m", "json.tool", "{}" }, QString::fromUtf8(text), ".elec.json"), 0);
}

TEST(ElecJson, EmptyObjectIsTheEmptyDocument)
{
    const ElecDocPtr d = ElecDoc::fromJson(Json::object());
    EXPECT_EQ(*d, *ElecDoc::empty());
    // A missing basis is replaced by the built-in one, unlike a basis object that is present but
    // empty.
    EXPECT_EQ(d->basis, ElecDesignBasis::builtIn());
    EXPECT_EQ(d->zoom, 1.0);
    EXPECT_TRUE(d->isEmpty());
    // Another schema tag, or none, reads the same.
    EXPECT_EQ(*ElecDoc::decode(R"({"schema":"kvq.elec/9","description":"x"})"),
        *ElecDoc::decode(R"({"description":"x"})"));
}

// Each record read from the object, written again compactly.
struct RecordCase {
    const char* record;
    const char* input;
    // In the first table below just the expected kind, in the second the complete text of the
    // record.
    const char* written;
};

// Reads the object as the named record and writes it at once, so one table can hold cases for
// different types.
QByteArray readAndWrite(const char* record, const Json& o)
{
    const std::string r = record;
    if (r == "device")
        return compact(ElecDeviceSpec::fromJson(o).toJson());
    if (r == "mechanism")
        return compact(ElecMechanismSpec::fromJson(o).toJson());
    if (r == "component")
        return compact(ElecComponent::fromJson(o).toJson());
    if (r == "wire")
        return compact(ElecWire::fromJson(o).toJson());
    if (r == "zone")
        return compact(ElecZoneSpec::fromJson(o).toJson());
    if (r == "cabinet")
        return compact(ElecCabinetSpec::fromJson(o).toJson());
    if (r == "pending")
        return compact(ElecPendingItem::fromJson(o).toJson());
    if (r == "issue")
        return compact(ElecIssue::fromJson(o).toJson());
    // Any name not matched above ends here, not only basis.
    return compact(ElecDesignBasis::fromJson(o).toJson());
}

TEST(ElecJson, RecordsTakeDefaultsAndFallBackOnUnknownNames)
{
    // The end of a device with nothing set. Empty texts and flags that are off are not written,
    // while numbers and the function list are.
    const char* deviceTail
        = R"("functions":[],"driveMode":"auto","quantity":1,"powerKw":0.0,"io":{"di":0,"do":0,"ai":0,"ao":0}})";
    const std::string bare = std::string(R"({"id":"D?","name":"","kind":")");
    const RecordCase cases[] = {
        { "device", R"({"kind":"servo"})", "servo" },
        // Without a known kind, the drive text decides; the first matching word wins.
        { "device", R"({"drive":"伺服电机"})", "servo" },
        { "device", R"({"drive":"变频"})", "motor" },
        { "device", R"({"drive":"双气缸"})", "cylinder" },
        { "device", R"({"drive":"电磁阀"})", "valve" },
        { "device", R"({"drive":"压力仪表"})", "sensor" },
        { "device", R"({"drive":"加热管"})", "heater" },
        { "device", R"({"kind":"robot"})", "other" },
        { "device", R"({"kind":7,"drive":"传感"})", "sensor" },
        { "device", R"({"kind":"other","drive":"伺服"})", "other" },
    };
    for (const RecordCase& c : cases) {
        const Json o = parseJson(c.input);
        // Parsed again because this table looks at the kind alone and ignores the other keys.
        const Json written = parseJson(readAndWrite(c.record, o));
        // 伺服电机 holds the words for servo and motor, and servo is tried first. A kind that is a
        // number counts as unknown and lets the drive decide, but a given other is a known kind
        // and stays in spite of 伺服.
        EXPECT_EQ(written["kind"], c.written) << c.input;
    }
    EXPECT_EQ(readAndWrite("device", parseJson(R"({"kind":"servo"})")),
        QByteArray((bare + "servo\"," + deviceTail).c_str()));

    // Fractions are cut towards zero, so a quantity of 2.7 becomes 2 and -2.9 becomes -2. Unknown
    // functions turn into other rather than being dropped, so the list keeps its length, and links
    // that are not texts are turned into text. An unknown component io becomes di, but a null one
    // is left out. Blanks and leading zeros in texts are kept.
    const RecordCase whole[] = {
        { "device",
            R"({"id":"D1","functions":["motor",7,"x",null],"driveMode":"fast","quantity":2.7,"signalIsolation":false,"interposingRelay":true})",
            R"({"id":"D1","name":"","kind":"other","functions":["motor","other","other","other"],"driveMode":"auto","quantity":2,"powerKw":0.0,"io":{"di":0,"do":0,"ai":0,"ao":0},"interposingRelay":true})" },
        // Out of the 64-bit range: held at its end, never undefined.
        { "device", R"({"quantity":1e300,"io":{"di":-2.9,"do":18446744073709551615},"powerKw":4})",
            R"({"id":"D?","name":"","kind":"other","functions":[],"driveMode":"auto","quantity":9223372036854775807,"powerKw":4.0,"io":{"di":-2,"do":9223372036854775807,"ai":0,"ao":0}})" },
        { "device", R"({"serial":"0000000000000000000000000000000000000042","cabinet":" 1Q101 ","zone":""})",
            R"({"id":"D?","name":"","serial":"0000000000000000000000000000000000000042","kind":"other","functions":[],"driveMode":"auto","quantity":1,"powerKw":0.0,"io":{"di":0,"do":0,"ai":0,"ao":0},"cabinet":" 1Q101 "})" },
        { "mechanism", R"({"links":[3,null,"M2",2.5,true,[1],{"a":1}],"interlock":""})",
            R"({"id":"M?","name":"","device":"","links":["3","null","M2","2.5","true","[1]","{a: 1}"]})" },
        { "component", R"({"io":"do","kind":"relay","x":1})",
            R"({"id":"E?","kind":"relay","ref":"","label":"","x":1.0,"y":0.0,"io":"di"})" },
        { "component", R"({"io":null,"kind":3})",
            R"({"id":"E?","kind":"other","ref":"","label":"","x":0.0,"y":0.0})" },
        { "component", R"({"io":"aout","addr":"AQW0"})",
            R"({"id":"E?","kind":"other","ref":"","label":"","x":0.0,"y":0.0,"io":"aout","addr":"AQW0"})" },
        { "wire", R"({"kind":"fibre","net":"N1"})",
            R"({"id":"W?","a":"","b":"","kind":"power","net":"N1"})" },
        { "zone", R"({"code":"1Q1","io":null})",
            R"({"code":"1Q1","name":"","powerKw":0.0,"io":{"di":0,"do":0,"ai":0,"ao":0}})" },
        { "cabinet", R"({"devices":[1],"components":[],"vfd":2.5})",
            R"({"code":"","name":"","devices":["1"],"powerKw":0.0,"io":{"di":0,"do":0,"ai":0,"ao":0},"vfd":2,"servo":0,"relay":0})" },
        { "pending", R"({"content":"c"})", R"({"content":"c"})" },
        { "issue", R"({"level":"fatal","code":"X"})", R"({"code":"X","level":"warning","message":""})" },
        { "basis", R"({"tagPrefix":"9Z"})",
            R"({"tagPrefix":"9Z","tagSeparator":"_","tagStart":1,"vfdThresholdKw":1.5,"brand":"","signalIsolation":true,"interposingRelay":true,"network":"","fieldbus":"","power":"","cabinetMaterial":"","cabinetForm":"","plc":"","notes":""})" },
    };
    for (const RecordCase& c : whole)
        EXPECT_EQ(readAndWrite(c.record, parseJson(c.input)), QByteArray(c.written)) << c.input;
}

TEST(ElecJson, DocumentViewBasisAndNestedObjects)
{
    struct Case {
        const char* input;
        // Zoom falls back to 1 and each pan value to 0 when missing or null, so [12.5] sets x
        // alone and [null,3] y alone.
        double zoom, panX, panY;
    } cases[] = {
        { R"({"view":{"pan":[12.5]}})", 1, 12.5, 0 },
        { R"({"view":{"zoom":2,"pan":[null,3]}})", 2, 0, 3 },
        { R"({"view":null,"ai":null})", 1, 0, 0 },
        { R"({"view":{"pan":[]}})", 1, 0, 0 },
    };
    for (const Case& c : cases) {
        const ElecDocPtr d = ElecDoc::decode(c.input);
        EXPECT_EQ(d->zoom, c.zoom) << c.input;
        EXPECT_EQ(d->panX, c.panX) << c.input;
        EXPECT_EQ(d->panY, c.panY) << c.input;
    }
    // A present basis object reads its own texts: missing principles are empty, not built-in.
    const ElecDocPtr partial
        = ElecDoc::decode(R"({"basis":{},"pending":[{"content":"a","impact":"b"}],"generatedAt":1.7e12})");
    EXPECT_EQ(partial->basis.brand, "");
    EXPECT_TRUE(partial->basis.signalIsolation);
    EXPECT_EQ(partial->pendingItems.size(), 1);
    // A whole number in exponent form is accepted for an integer field.
    EXPECT_EQ(partial->generatedAt, 1700000000000);
    // A null basis counts as missing and brings the built-in one.
    EXPECT_EQ(ElecDoc::decode(R"({"basis":null})")->basis, ElecDesignBasis::builtIn());
}

TEST(ElecJson, WrongKindsFailTheWholeReadWithTheKeyNamed)
{
    // The key is the innermost one at fault: a text as quantity inside devices must be reported as
    // quantity. Where the list itself holds the wrong thing, as in devices with a 1, the list is
    // named.
    const struct {
        const char* input;
        const char* key;
    } cases[] = {
        { R"({"description":5})", "description" },
        { R"({"devices":{}})", "devices" },
        { R"({"devices":[1]})", "devices" },
        { R"({"devices":[{"quantity":"2"}]})", "quantity" },
        { R"({"devices":[{"io":[]}]})", "io" },
        { R"({"devices":[{"io":{"di":"1"}}]})", "di" },
        { R"({"devices":[{"signalIsolation":"yes"}]})", "signalIsolation" },
        { R"({"devices":[{"functions":"motor"}]})", "functions" },
        { R"({"mechanisms":[{"links":"M1"}]})", "links" },
        { R"({"components":[{"x":"1"}]})", "x" },
        { R"({"cabinetSpecs":[{"devices":{}}]})", "devices" },
        { R"({"view":{"pan":{}}})", "pan" },
        { R"({"view":{"pan":["1"]}})", "pan" },
        { R"({"view":[]})", "view" },
        { R"({"ai":"x"})", "ai" },
        { R"({"basis":[]})", "basis" },
        { R"({"basis":{"tagStart":"1"}})", "tagStart" },
        { R"({"issues":[{"message":1}]})", "message" },
        { R"([])", "elec" },
    };
    for (const auto& c : cases) {
        try {
            ElecDoc::decode(c.input);
            // Reached only when decode accepted the input.
            ADD_FAILURE() << c.input;
        } catch (const JsonError& e) {
            // Only the key is looked for, so the wording of the message may change. An exception
            // of another type is not caught here and fails the test.
            EXPECT_TRUE(e.message().contains(QString::fromLatin1(c.key))) << c.input << " " << e.what();
        }
    }
    // Text that breaks off raises the same type as a wrong value, so a caller needs one handler
    // for both.
    EXPECT_THROW(ElecDoc::decode("{\"devices\": ["), JsonError);
}

TEST(ElecJson, ARealThatIsNotFiniteRefusesToEncode)
{
    ElecDoc d;
    // JSON has no form for infinity or NaN, so encoding must throw instead of writing text that
    // could not be read back.
    d.zoom = std::numeric_limits<double>::infinity();
    EXPECT_THROW(d.encode(), JsonError);
    // Set back to a finite value, so that the second throw can come only from the device's power.
    d.zoom = 1;
    ElecDeviceSpec dev;
    dev.powerKw = std::numeric_limits<double>::quiet_NaN();
    d.devices = { dev };
    EXPECT_THROW(d.encode(), JsonError);
}

} // namespace
} // namespace kvq
