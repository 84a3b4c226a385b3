/*
 * Checks the documents that are carried as JSON for the other modules: which keys an empty one
 * writes and in what order, and that reading and writing again changes nothing, even for unknown
 * keys.
 */
#include "model/module_docs.h"

#include <gtest/gtest.h>

using namespace kvq;

namespace {

// Supplies the key and the empty form that KeptJsonDoc takes from its tag type, so the template
// can be tested apart from the real modules.
struct KeptTestTag {
    static constexpr const char* key = "kept";
    static Json emptyJson() { return Json::object(); }
};

// Keys come in the object's own order. The expected lists are not alphabetical, so comparing them
// also fixes the order of writing.
std::vector<std::string> keysOf(const Json& object)
{
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys.push_back(it.key());
    return keys;
}

} // namespace

TEST(ModuleDocs, EmptyDocumentsWriteWhatTheirModulesWrite)
{
    using Keys = std::vector<std::string>;
    EXPECT_EQ(keysOf(ArchDoc::empty()->toJson()),
        (Keys { "shapes", "strokes", "connectors", "zoom", "pan", "gridSnap", "gridSize", "layers",
            "activeLayer", "sketch" }));
    EXPECT_EQ(keysOf(LinkageDoc::empty()->toJson()),
        (Keys { "points", "bars", "gears", "meshes", "motors", "cams", "eccentrics", "lines", "springs",
            "dampers", "constraints", "trails", "time", "zoom", "pan", "gridSnap", "gridSize", "showDims",
            "showGrid", "mmPerUnit" }));
    EXPECT_EQ(keysOf(StructureDoc::empty()->toJson()),
        (Keys { "schema", "trajectory", "input", "reason", "template", "confidence", "fit", "ai", "issues",
            "generatedAt", "view" }));
    const Json elec = ElecDoc::empty()->toJson();
    EXPECT_EQ(keysOf(elec),
        (Keys { "schema", "description", "devices", "mechanisms", "basis", "components", "wires", "zones",
            "cabinetSpecs", "rules", "pending", "template", "confidence", "ai", "issues", "generatedAt",
            "view" }));
    EXPECT_EQ(keysOf(elec["basis"]).size(), 14u);
    EXPECT_EQ(elec["basis"]["tagStart"], 1);
    // A number can compare equal to 1 and still be held as floating point, which would be written
    // as 1.0, so its kind is checked too.
    EXPECT_TRUE(elec["basis"]["tagStart"].is_number_integer());
    EXPECT_TRUE(elec["generatedAt"].is_number_integer());
    // The exact text of all four stands in the crash snapshot golden file.
}

TEST(ModuleDocs, KeptDocumentsComeBackUnchanged)
{
    const Json doc = { { "zoom", 2.5 }, { "unknown", { { "deep", Json::array({ 1, "x" }) } } } };
    EXPECT_EQ(KeptJsonDoc<KeptTestTag>::fromJson(doc)->toJson(), doc);
    // An object without keys reads as the empty document, with the defaults filled in.
    EXPECT_EQ(*ArchDoc::fromJson(Json::object()), *ArchDoc::empty());
    // An array is refused instead of being taken for an empty document.
    EXPECT_THROW(StructureDoc::fromJson(Json::array()), JsonError);
}
