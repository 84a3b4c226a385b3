/*
 * Keeps one secret in the keyring under a fixed service and key; read and write each build a job,
 * wait for it in runJob and turn its error into a result or an exception.
 */
#include "platform/keychain_secret_store.h"

#include <QEventLoop>
#include <qt6keychain/keychain.h>

namespace kvq {

namespace {

const QString service = QStringLiteral("KVQTessaly");
const QString entry = QStringLiteral("ai-api-key");

void runJob(QKeychain::Job& job)
{
    // The jobs live on the caller's stack, so QtKeychain must not delete them when they finish.
    job.setAutoDelete(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    // This thread's events are still handled during the wait, so other code can run before the
    // caller resumes.
    loop.exec();
}

} // namespace

std::optional<QString> KeychainSecretStore::read()
{
    QKeychain::ReadPasswordJob job(service);
    job.setKey(entry);
    runJob(job);
    if (job.error() == QKeychain::EntryNotFound)
        return std::nullopt;
    if (job.error() != QKeychain::NoError)
        throw SecretStoreUnavailable();
    return job.textData();
}

void KeychainSecretStore::write(const QString& secret)
{
    if (secret.isEmpty()) {
        QKeychain::DeletePasswordJob job(service);
        job.setKey(entry);
        runJob(job);
        // A missing entry is already the wanted state, so clearing twice succeeds.
        if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound)
            throw SecretStoreUnavailable();
        return;
    }
    QKeychain::WritePasswordJob job(service);
    job.setKey(entry);
    job.setTextData(secret);
    runJob(job);
    if (job.error() != QKeychain::NoError)
        throw SecretStoreUnavailable();
}

} // namespace kvq
