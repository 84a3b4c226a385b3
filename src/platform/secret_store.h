#pragma once

#include <QString>
#include <exception>
#include <optional>

namespace kvq {

// Protected per-user storage of one secret of the application (the AI service key).
class SecretStore {
public:
    virtual ~SecretStore() = default;
    // The stored secret, none when there is none; throws SecretStoreUnavailable when the store
    // does not answer.
    virtual std::optional<QString> read() = 0;
    // An empty secret removes the entry; throws SecretStoreUnavailable when the store does not
    // answer.
    virtual void write(const QString& secret) = 0;
};

class SecretStoreUnavailable : public std::exception {
public:
    const char* what() const noexcept override { return "secret store unavailable"; }
};

// Keeps the secret in memory only: the test double, and what stands in for a store that does
// not answer.
class MemorySecretStore : public SecretStore {
public:
    std::optional<QString> read() override { return _secret; }
    void write(const QString& secret) override
    {
        if (secret.isEmpty())
            _secret.reset();
        else
            _secret = secret;
    }

private:
    std::optional<QString> _secret;
};

// A store that never answers, for tests of the fallback.
class UnavailableSecretStore : public SecretStore {
public:
    std::optional<QString> read() override { throw SecretStoreUnavailable(); }
    void write(const QString&) override { throw SecretStoreUnavailable(); }
};

} // namespace kvq
