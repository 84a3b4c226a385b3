#pragma once

#include "platform/secret_store.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace kvq {

class Storage;

struct AiChoice {
    QString id;
    QString label;
    QString hint;
};

// The key, model and reasoning effort of the AI service. The key lives in the protected secret
// store, never in the clear: "ai_config.json" holds only "model" and "effort". Where the secret
// store does not answer, the key is kept in memory until the program ends and storageNotice()
// says so; the file then records that a key was not kept (never the key), so that the next start
// can tell the user. The key is never put into a status text or a log.
class AiConfig {
public:
    AiConfig(Storage& storage, std::unique_ptr<SecretStore> secrets);

    // The process's settings; main installs the system secret store before load().
    static AiConfig& instance();
    void useSecretStore(std::unique_ptr<SecretStore> secrets) { _secrets = std::move(secrets); }

    static const QList<AiChoice>& models();
    static const QList<AiChoice>& efforts();

    // Once per process; failures keep the defaults for what was not read. A key found in the
    // clear in the file moves to the secret store and the file is rewritten without it.
    void load();
    // Stores the trimmed key (empty removes it); model and effort only when they name an entry.
    void save(const QString& apiKey, std::optional<QString> model = std::nullopt,
        std::optional<QString> effort = std::nullopt);
    void clearApiKey() { save(QString()); }

    QString apiKey() const { return _apiKey.trimmed(); }
    bool configured() const { return !apiKey().isEmpty(); }
    const QString& model() const { return _model; }
    const QString& effort() const { return _effort; }
    QString modelLabel() const;
    QString effortLabel() const;
    // "未配置 API", or the model and effort labels.
    QString summary() const;
    // Set when the key could not be kept in protected storage and lives in memory only.
    std::optional<QString> storageNotice() const;
    // Where the key is kept, as the settings tell the user.
    QString keyLocation() const;
    // Set at load when the last run's key lived in memory only and is therefore gone.
    const std::optional<QString>& startNotice() const { return _startNotice; }
    QString file() const;

    static QString configHint();

private:
    void _storeKey(const QString& key);
    void _writeFile();

    Storage& _storage;
    std::unique_ptr<SecretStore> _secrets;
    bool _loaded = false;
    bool _keyInMemoryOnly = false;
    bool _secretStoreFailed = false;
    std::optional<QString> _startNotice;
    QString _apiKey;
    QString _model = QStringLiteral("deepseek-flash");
    QString _effort = QStringLiteral("high");
};

} // namespace kvq
