#pragma once

#include "ai/http_transport.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

namespace kvq {

// The running version: update checks compare release tags with it.
QString runningVersion();

// Whether a release tag names a version above the running one.
bool isNewerVersion(const QString& tag);
bool isNewerVersion(const QString& tag, const QString& current);

struct UpdateInfo {
    QString version; // tag trimmed, one leading "v" removed
    QString body;
    QString name; // the package asset's file name
    QString browserDownloadUrl;
    qint64 size = 0;
    QString digest; // lower-case SHA-256 hex of the package; "" when the release publishes none
};

// Nothing and no error: no newer release. An error carries the text the callers show.
struct UpdateCheckOutcome {
    std::optional<UpdateInfo> info;
    std::optional<QString> error;
};

// Stateless operations on the release server. Results are delivered on the event loop; nothing is
// delivered once `context` is gone.
class UpdateService {
public:
    // The release server; the query and the package travel over HTTPS with certificate checks.
    static QUrl defaultServer();
    static constexpr const char* releasePath = "/api/v1/repos/admin/Brevanta/releases/latest";
    static constexpr int checkConnectTimeoutMs = 8000;
    static constexpr int downloadConnectTimeoutMs = 15000;
    // A server that connects and then stays silent this long is given up rather than awaited forever.
    static constexpr int silenceTimeoutMs = 60000;
    static constexpr qint64 bytesPerSecond = 327680;

    static void check(HttpTransport& transport, const QUrl& server, QObject* context,
        std::function<void(const UpdateCheckOutcome&)> done);

    // The release JSON to an offer; throws JsonError with the reason when the reply is malformed.
    static std::optional<UpdateInfo> parseRelease(const QByteArray& body);

    // Streams the package to `path` at the limited rate. `done` gets nullopt on success or the
    // failure text; a partial file stays where it is.
    static void download(HttpTransport& transport, const QUrl& url, const QString& path, QObject* context,
        std::function<bool()> isCancelled, std::function<void(double fraction, qint64 received)> onProgress,
        std::function<void(const std::optional<QString>& error)> done);

    // Lower-case SHA-256 hex of a file; empty when it cannot be read.
    static QString fileDigest(const QString& path);
};

// The user-facing text of a transport failure.
QString httpFailureText(const HttpFailure& failure, int connectTimeoutMs);

} // namespace kvq
