/*
 * Checks how a manifest text turns into the list of modules, and what the lookups then return.
 * Most tests hand the text straight to the parser and compare ids, which covers order and count at
 * once. The last one writes a manifest to a temporary folder and goes through the shared registry,
 * which each initModuleRegistry() call replaces. A manifest that yields nothing usable gives way
 * to the built-in list.
 */
#include "modules/module_registry.h"
#include "persistence/file_io.h"
#include "platform/user_folders.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kvq {
namespace {

QStringList ids(const QList<ModulePtr>& modules)
{
    QStringList out;
    for (const ModulePtr& m : modules)
        out << m->id();
    return out;
}

// The second text stays absent, so a result comes either from this manifest or from the built-ins.
QList<ModulePtr> fromManifest(const char* text)
{
    return registryFromTexts(QByteArray(text), std::nullopt);
}

// The order matters: the first test also addresses modules by their position in this list.
const QStringList builtIn = { "architecture", "linkage", "sequence", "structure", "elec", "pid" };

TEST(ModuleRegistry, BuiltInModulesInOrder)
{
    EXPECT_EQ(ids(registryFromTexts(std::nullopt, std::nullopt)), builtIn);
    const ModulePtr pid = builtInModules().last();
    EXPECT_FALSE(pid->available());
    EXPECT_EQ(pid->name(), "PID 图");
    EXPECT_EQ(pid->enterStatus(), "PID 图设计");
    EXPECT_EQ(builtInModules()[2]->enterStatus(), "时序图设计");
    EXPECT_EQ(builtInModules()[1]->suffix(), ".linkage.json");
    EXPECT_EQ(builtInModules()[0]->accent(), 0xff34d399u);
}

// Entries with a blank or absent id leave the list empty, which counts as no manifest. A name of
// the wrong type rejects the whole text, although the id beside it is valid.
TEST(ModuleRegistry, ManifestsThatFallBackToTheBuiltIns)
{
    for (const char* text :
        { "{", "5", R"({"modules":[]})", R"([{"id":"  "},{"name":"x"}])", R"([{"id":"sequence","name":5}])" })
        EXPECT_EQ(ids(fromManifest(text)), builtIn) << text;
}

// Of the six entries the bare 7 is skipped. Fields left out, and the unknown icon "nope", take the
// built-in module's values. Availability can be switched off but not on: pid stays unavailable
// despite its true.
TEST(ModuleRegistry, ManifestChoosesOrdersAndRelabels)
{
    const QList<ModulePtr> list = fromManifest(
        R"({"modules":[{"id":"sequence","name":" 节拍 ","available":false,"icon":"grid_on","accent":"#102030"},)"
        R"({"id":"elec","suffix":".e.json","icon":"nope"},{"id":"sequence","blurb":"b"},{"id":"plant"},)"
        R"({"id":"pid","available":true},7]})");
    ASSERT_EQ(ids(list), (QStringList { "sequence", "elec", "sequence", "plant", "pid" }));
    EXPECT_EQ(list[0]->name(), "节拍");
    EXPECT_FALSE(list[0]->available());
    EXPECT_EQ(list[0]->icon(), "grid_on");
    EXPECT_EQ(list[0]->accent(), 0xff102030u);
    EXPECT_EQ(list[0]->suffix(), ".seq.json");
    EXPECT_EQ(list[1]->suffix(), ".e.json");
    EXPECT_EQ(list[1]->icon(), "electric_bolt");
    EXPECT_EQ(list[1]->accent(), 0xffffb020u);
    EXPECT_TRUE(list[1]->available());
    // A second entry for a module already taken is one that is not installed.
    EXPECT_EQ(list[2]->name(), "sequence");
    EXPECT_EQ(list[2]->blurb(), "b · 组件未安装");
    EXPECT_FALSE(list[2]->available());
    EXPECT_EQ(list[3]->name(), "plant");
    EXPECT_EQ(list[3]->blurb(), "组件未安装");
    EXPECT_EQ(list[3]->icon(), "widgets_outlined");
    EXPECT_EQ(list[3]->accent(), 0xff94a3b8u);
    EXPECT_EQ(list[3]->suffix(), "");
    EXPECT_FALSE(list[4]->available());
}

// Six hex digits get an opaque alpha, eight bring their own, and other lengths are taken as they
// are. " #0X00ff00 " is trimmed, loses "#" and then "0X", and ends as 0xff00ff00. Unreadable texts
// and fractions give 0.
TEST(ModuleRegistry, AccentTexts)
{
    struct Row {
        Json value;
        Argb expected;
    };
    const Row rows[] = {
        { "#34d399", 0xff34d399 },
        { "0x8034d399", 0x8034d399 },
        { "abc", 0xabc },
        { "zz", 0 },
        { 12.5, 0 },
        { 255, 255 },
        { " #0X00ff00 ", 0xff00ff00 },
        { "", 0 },
    };
    for (const Row& row : rows)
        EXPECT_EQ(parseModuleAccent(row.value), row.expected) << row.value.dump();
}

TEST(ModuleRegistry, ManifestBesideTheProgramComesFirst)
{
    QTemporaryDir dir;
    writeFileAtomically(joinPath(joinPath(dir.path(), "modules"), "registry.json"), R"([{"id":"elec"}])");
    initModuleRegistry(FixedExecutableFolder(dir.path()));
    EXPECT_EQ(ids(moduleRegistry()), QStringList { "elec" });
    EXPECT_EQ(moduleTitle("elec"), "KVQTessaly · 电气架构推理设计");
    // A built-in module that the manifest leaves out cannot be found either.
    EXPECT_FALSE(moduleById("sequence"));
    EXPECT_FALSE(moduleById(""));
    EXPECT_EQ(moduleTitle("nope"), "KVQTessaly");

    // This folder holds no manifest, so the second call brings the built-ins back and leaves
    // nothing of the first list behind.
    initModuleRegistry(FixedExecutableFolder(joinPath(dir.path(), "none")));
    EXPECT_EQ(ids(moduleRegistry()), builtIn);
    EXPECT_EQ(moduleById("linkage")->name(), "机构仿真");
}

} // namespace
} // namespace kvq
