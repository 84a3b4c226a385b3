/*
 * Checks how the electrical rules are created, read, saved and protected on disk, using a real
 * file in a temporary folder. A test writes or damages the file, calls restart() to read it with a
 * new object, and looks at the result mainly through the sample document built from the rules.
 * Loading takes effect once per object, so file changes show up only after another restart.
 * Reading falls back to built-in values piece by piece, while saving reports its failures to the
 * caller.
 */
#include "modules/elec/domain/elec_rule_config.h"
#include "persistence/file_io.h"
#include "support/golden.h"
#include "support/outside_tool.h"
#include "support/temp_storage.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace kvq {
namespace {

// The storage is declared before the config that is built on it, so the config is destroyed first.
class ElecRules : public ::testing::Test {
protected:
    // A fresh process's rules over the same folder.
    ElecRuleConfig& restart()
    {
        // Replacing the pointer destroys the previous object, so a reference from an earlier
        // restart() must not be used after this call. Documents already taken from it stay valid
        // through their shared pointers.
        config = std::make_unique<ElecRuleConfig>(ts.storage);
        config->load();
        return *config;
    }
    QString file() const { return joinPath(ts.storage.appDir(), QStringLiteral("elec_rules.json")); }
    void writeRules(const QByteArray& text) { writeFileAtomically(file(), text); }

    test::TempStorage ts;
    std::unique_ptr<ElecRuleConfig> config;
};

TEST_F(ElecRules, AMissingFileIsCreatedWithTheBuiltInValues)
{
    ElecRuleConfig& c = restart();
    const QByteArray text = readFileBytes(file());
    const Json root = parseJson(text);
    std::vector<std::string> keys;
    // The expected order is not alphabetical, so this also checks that keys keep the order in
    // which they were written.
    for (auto it = root.begin(); it != root.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string> { "schema", "description", "basis", "devices", "mechanisms" }));
    EXPECT_EQ(root["schema"], "kvq.elec-rules/1");
    EXPECT_EQ(root["description"], "KVQ 电气架构推理基础配置：设计原则 / 示例设备 / 机构关系");
    EXPECT_EQ(root["basis"], ElecDesignBasis::builtIn().toJson());
    EXPECT_EQ(root["devices"].size(), 8u);
    EXPECT_EQ(root["mechanisms"].size(), 15u);
    EXPECT_TRUE(text.startsWith("{\n  \"schema\": \"kvq.elec-rules/1\",\n"));
    // A second parser has to accept the text as well, so an error shared by our own writer and
    // reader cannot hide.
    EXPECT_EQ(test::runTool("python3", { "-m", "json.tool", "{}" }, QString::fromUtf8(text), ".json"), 0);

    const ElecDocPtr doc = c.sampleDoc();
    EXPECT_EQ(doc->devices, ElecRuleConfig::builtInDevices());
    EXPECT_EQ(doc->mechanisms, ElecRuleConfig::builtInMechanisms());
    EXPECT_EQ(doc->basis, ElecDesignBasis::builtIn());
    // Apart from the two lists, the sample document must equal the empty one, its basis included.
    EXPECT_EQ(*doc, *ElecDoc::empty()->copyWith({ .devices = doc->devices, .mechanisms = doc->mechanisms }));
    // What was written reads back as the same values.
    EXPECT_EQ(*restart().sampleDoc(), *doc);
}

TEST_F(ElecRules, FilesReadWholeOrInPart)
{
    // Keys that a basis object leaves out take the values fromJson gives for an empty object. The
    // expectation is built the same way instead of by changing builtIn().
    ElecDesignBasis onlyPrefix = ElecDesignBasis::fromJson(Json::object());
    onlyPrefix.tagPrefix = QStringLiteral("9Z");
    // An empty or null list means the built-in one, giving 8 devices or 15 mechanisms. A list is
    // taken whole or not at all: the text "2" as a quantity in the second device also discards X1.
    // Basis, devices and mechanisms are read in that order, so a bad mechanism list still leaves
    // the one device in place.
    const struct {
        const char* text;
        bool prefixOnlyBasis;
        qsizetype devices;
        qsizetype mechanisms;
    } cases[] = {
        { R"({"devices":[],"mechanisms":null})", false, 8, 15 },
        { R"({"devices":[{"id":"X1"}]})", false, 1, 15 },
        { R"({"devices":[{"id":"X1"}],"mechanisms":[{"id":"Y1"},{"id":"Y2"}]})", false, 1, 2 },
        { R"({"mechanisms":[{"id":"Y1"}]})", false, 8, 1 },
        { R"({"basis":{"tagPrefix":"9Z"}})", true, 8, 15 },
        // A failure keeps what was read before it.
        { R"({"basis":{"tagPrefix":"9Z"},"devices":5})", true, 8, 15 },
        { R"({"devices":[{"id":"X1"}],"mechanisms":[1]})", false, 1, 15 },
        { R"({"devices":[{"id":"X1"},{"quantity":"2"}]})", false, 8, 15 },
        { "not json", false, 8, 15 },
        { "[]", false, 8, 15 },
    };
    for (const auto& c : cases) {
        writeRules(c.text);
        // A new object is needed for each row, since one that has already loaded would ignore the
        // new text.
        const ElecDocPtr doc = restart().sampleDoc();
        EXPECT_EQ(doc->basis, c.prefixOnlyBasis ? onlyPrefix : ElecDesignBasis::builtIn()) << c.text;
        EXPECT_EQ(doc->devices.size(), c.devices) << c.text;
        EXPECT_EQ(doc->mechanisms.size(), c.mechanisms) << c.text;
        // Reading never rewrites the file.
        EXPECT_EQ(readFileBytes(file()), QByteArray(c.text)) << c.text;
    }
}

TEST_F(ElecRules, ASecondLoadChangesNothingAndANewBasisReachesNewDocuments)
{
    ElecRuleConfig& c = restart();
    // Changes the file behind the loaded object, which has already created and read its own
    // version. The second load() must not pick up 9Z.
    writeRules(R"({"basis":{"tagPrefix":"9Z"}})");
    c.load();
    EXPECT_EQ(c.basis(), ElecDesignBasis::builtIn());

    ElecDesignBasis basis = ElecDesignBasis::builtIn();
    basis.tagPrefix = QStringLiteral("2B");
    basis.vfdThresholdKw = 3;
    c.save(basis);
    EXPECT_EQ(c.sampleDoc()->basis, basis);
    EXPECT_EQ(c.sampleDoc()->devices, ElecRuleConfig::builtInDevices());
    EXPECT_EQ(restart().basis(), basis);
    // Nothing on disk failed to read in this test, so saving leaves no copy behind.
    EXPECT_FALSE(QFile::exists(file() + QStringLiteral(".bak")));
}

TEST_F(ElecRules, AFileThatDidNotReadWholeIsKeptAsBakBeforeABasisChangeReplacesIt)
{
    // The text breaks off after a comma, so it does not parse and even the complete device MY1 is
    // not loaded. The bytes on disk are then the sole record of the user's entries.
    const QByteArray damaged = R"({"devices":[{"id":"MY1","name":"我的设备"}],"mechanisms":[{"id":"MM1"},)";
    writeRules(damaged);
    ElecRuleConfig& c = restart();
    ElecDesignBasis basis = c.basis();
    basis.notes = QStringLiteral("新原则");
    c.save(basis);
    EXPECT_EQ(readFileBytes(file() + QStringLiteral(".bak")), damaged);
    // This restart reads the file just saved, which is whole again, and it destroys the object
    // behind c. The next save therefore goes through config.
    EXPECT_EQ(restart().basis().notes, QStringLiteral("新原则"));
    // The next change replaces a file this run wrote, without touching the copy.
    config->save(ElecDesignBasis::builtIn());
    // A second backup would have overwritten the user's damaged text with the saved rules, and
    // that text would be lost.
    EXPECT_EQ(readFileBytes(file() + QStringLiteral(".bak")), damaged);
}

TEST_F(ElecRules, AFailedWriteIsReportedAndTheBasisStillApplies)
{
    ElecRuleConfig& c = restart();
    // The file that restart() created has to go first, because a folder cannot be made under a
    // name that a file already holds.
    QFile::remove(file());
    ASSERT_TRUE(QDir().mkpath(file())); // a folder where the file should be
    ElecDesignBasis basis = ElecDesignBasis::builtIn();
    basis.plc = QStringLiteral("S7-1200");
    // The exception concerns the file alone. The new basis is already in effect in memory, as the
    // next check shows.
    EXPECT_THROW(c.save(basis), FileError);
    EXPECT_EQ(c.sampleDoc()->basis.plc, QStringLiteral("S7-1200"));

    // At start-up the same failure is silent and the built-in values serve.
    QTemporaryDir other;
    FixedUserFolders folders(other.path());
    Storage storage(folders);
    storage.init();
    // The folder must be in place before load(), so that both reading the file and creating it
    // fail.
    QDir().mkpath(joinPath(storage.appDir(), QStringLiteral("elec_rules.json")));
    ElecRuleConfig fresh(storage);
    fresh.load();
    EXPECT_EQ(fresh.sampleDoc()->devices.size(), 8);
}

} // namespace
} // namespace kvq
