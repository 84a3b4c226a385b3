/*
 * Pins how the AI settings survive a restart when the API key lives in a secret store and the
 * model and effort in ai_config.json. Tests call the fixture's restart(), which builds and loads a
 * new config over the same folder, and then check the getters, the raw file bytes or the stored
 * secret. Passing an unavailable store covers the runs in which the key cannot be kept.
 */
#include "ai/ai_config.h"
#include "persistence/file_io.h"
#include "support/temp_storage.h"

#include <gtest/gtest.h>

namespace kvq {
namespace {

class AiConfigTest : public ::testing::Test {
protected:
    // A fresh process's settings over the same folder and secret store.
    AiConfig& restart(std::unique_ptr<SecretStore> store = nullptr)
    {
        // The new config replaces the old one, so a reference from an earlier restart() dangles
        // after this call. Without a store argument the config gets a wrapper around `secrets`, so
        // a key saved before the restart is still found.
        config = std::make_unique<AiConfig>(
            ts.storage, store ? std::move(store) : std::make_unique<SharedStore>(secrets));
        config->load();
        return *config;
    }
    QByteArray fileText() const { return readFileBytes(config->file()); }

    // Forwards to one memory store that outlives the restarts.
    struct SharedStore : SecretStore {
        explicit SharedStore(MemorySecretStore& s)
            : s(s)
        {
        }
        std::optional<QString> read() override { return s.read(); }
        void write(const QString& v) override { s.write(v); }
        MemorySecretStore& s;
    };

    test::TempStorage ts;
    MemorySecretStore secrets;
    // Declared last and so destroyed first: its store may hold a reference to `secrets`.
    std::unique_ptr<AiConfig> config;
};

TEST_F(AiConfigTest, DefaultsAndSummary)
{
    AiConfig& c = restart();
    EXPECT_EQ(c.apiKey(), "");
    EXPECT_EQ(c.model(), "deepseek-flash");
    EXPECT_EQ(c.effort(), "high");
    EXPECT_EQ(c.summary(), "未配置 API");
    c.save("  sk-1  ");
    EXPECT_EQ(c.apiKey(), "sk-1");
    EXPECT_EQ(c.summary(), "DeepSeek Flash V4.1 · High");
    // Keys are trimmed, so three spaces count as no key.
    c.save("   ");
    EXPECT_FALSE(c.configured());
}

TEST_F(AiConfigTest, KeyGoesToTheSecretStoreNeverToTheFile)
{
    restart().save("sk-secret", QString("deepseek-v4-pro"), QString("max"));
    EXPECT_EQ(fileText(), R"({"model":"deepseek-v4-pro","effort":"max"})");
    EXPECT_EQ(secrets.read(), "sk-secret");
    AiConfig& again = restart();
    EXPECT_EQ(again.apiKey(), "sk-secret");
    EXPECT_EQ(again.model(), "deepseek-v4-pro");
    // An unknown model name leaves the current one in place rather than resetting it to the
    // default.
    again.save("sk-secret", QString("unknown"));
    EXPECT_EQ(again.model(), "deepseek-v4-pro");
    again.clearApiKey();
    EXPECT_FALSE(secrets.read());
}

TEST_F(AiConfigTest, KeyInTheClearMovesOutOfTheFileWhenRead)
{
    // The model "gpt" is not accepted and gives way to the default, while "max" from the same file
    // is kept.
    writeFileAtomically(joinPath(ts.storage.appDir(), "ai_config.json"),
        R"({"apiKey":"sk-old","model":"gpt","effort":"max"})");
    AiConfig& c = restart();
    EXPECT_EQ(c.apiKey(), "sk-old");
    EXPECT_EQ(c.model(), "deepseek-flash");
    EXPECT_EQ(c.effort(), "max");
    EXPECT_EQ(secrets.read(), "sk-old");
    EXPECT_FALSE(fileText().contains("sk-old"));
    EXPECT_EQ(restart().apiKey(), "sk-old");
}

TEST_F(AiConfigTest, WithoutAnAnsweringStoreTheKeyStaysInMemoryOnly)
{
    writeFileAtomically(joinPath(ts.storage.appDir(), "ai_config.json"), R"({"apiKey":"sk-old"})");
    AiConfig& c = restart(std::make_unique<UnavailableSecretStore>());
    EXPECT_EQ(c.apiKey(), "sk-old");
    ASSERT_TRUE(c.storageNotice());
    EXPECT_FALSE(c.storageNotice()->contains("sk-old"));
    EXPECT_FALSE(fileText().contains("sk-old"));
    c.save("sk-new");
    EXPECT_FALSE(fileText().contains("sk-new"));
    EXPECT_EQ(c.apiKey(), "sk-new");
}

TEST_F(AiConfigTest, AKeyThatLivedInMemoryOnlyIsReportedOnceAtTheNextStart)
{
    restart(std::make_unique<UnavailableSecretStore>()).save("sk-memory");
    EXPECT_FALSE(fileText().contains("sk-memory"));
    EXPECT_FALSE(config->startNotice()) << "this run still has the key";

    AiConfig& next = restart(std::make_unique<UnavailableSecretStore>());
    EXPECT_FALSE(next.configured());
    ASSERT_TRUE(next.startNotice());
    EXPECT_TRUE(next.startNotice()->contains("重新填写"));
    // This restart destroys the config behind `next`. The new config stays quiet, so the fact that
    // the notice was given has to be remembered outside the object.
    EXPECT_FALSE(restart(std::make_unique<UnavailableSecretStore>()).startNotice()) << "told once";

    restart().save("sk-kept"); // the keyring answers again
    EXPECT_FALSE(restart().startNotice());
    EXPECT_EQ(config->apiKey(), "sk-kept");
}

TEST_F(AiConfigTest, DamagedFilesKeepTheDefaults)
{
    // Broken JSON, a root that is no object and an effort of the wrong type: loading must get
    // through each with the effort still at its default.
    for (const QByteArray& text :
        { QByteArray("{"), QByteArray("[1]"), QByteArray(R"({"model":"deepseek-v4-pro","effort":3})") }) {
        writeFileAtomically(joinPath(ts.storage.appDir(), "ai_config.json"), text);
        AiConfig& c = restart();
        EXPECT_EQ(c.effort(), "high") << text.constData();
    }
    EXPECT_EQ(config->model(), "deepseek-v4-pro"); // taken before the failure
}

} // namespace
} // namespace kvq
