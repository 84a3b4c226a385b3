#pragma once

#include "platform/secret_store.h"

namespace kvq {

// The system keyring through QtKeychain (Secret Service or KWallet on Linux, the credential
// store on Windows). Calls wait for the keyring's answer.
class KeychainSecretStore : public SecretStore {
public:
    std::optional<QString> read() override;
    void write(const QString& secret) override;
};

} // namespace kvq
