/*
 * Finds a newer release on the update server, downloads its package and computes file digests.
 * check() fetches the release data and hands it to parseRelease(), which compares versions and
 * picks the package; download() later streams that package to a file at a limited rate. In both,
 * the HTTP handlers share one heap-allocated state that owns the running call, and a `finish`
 * function takes the call out of it before reporting. Callbacks are skipped once the context
 * object is gone.
 */
#include "update/update_service.h"

#include "text/json_io.h"
#include "text/number_format.h"
#include "text/utf16.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QStringDecoder>
#include <memory>

namespace kvq {

// The one-argument isNewerVersion() compares with this number, and the update dialog shows it.
QString runningVersion()
{
    return QStringLiteral("2.1.9");
}

namespace {

// Reduces a tag to its numbers: " v2.2.0-beta" gives 2, 2, 0. What follows the first "-" or "+" is
// dropped, so a pre-release equals its final version. A piece that is no number counts as 0, and
// an empty tag gives a single 0.
QList<qint64> versionNumbers(const QString& tag)
{
    QString t = trimUnicode(tag);
    if (t.startsWith(QLatin1Char('v'), Qt::CaseInsensitive))
        t.remove(0, 1);
    const qsizetype cut = t.indexOf(QRegularExpression(QStringLiteral("[-+]")));
    if (cut >= 0)
        t.truncate(cut);
    QList<qint64> numbers;
    for (const QString& piece : t.split(QLatin1Char('.'))) {
        bool ok = false;
        const qint64 n = piece.toLongLong(&ok, 10);
        numbers.append(ok ? n : 0);
    }
    return numbers;
}

// Keeps the suffix that versionNumbers() drops, since this text is displayed: "v2.2.0-beta" gives
// "2.2.0-beta".
QString stripV(const QString& tag)
{
    QString t = trimUnicode(tag);
    if (t.startsWith(QLatin1Char('v'), Qt::CaseInsensitive))
        t.remove(0, 1);
    return t;
}

// The release carries the package's digest in the asset's "digest" field, as "sha256:<hex>".
QString assetDigest(const Json& asset)
{
    // Anything but 64 hex digits after the prefix gives an empty digest, with which the installer
    // refuses the package. Lower case matches what fileDigest() returns.
    static const QRegularExpression form(QStringLiteral("^sha256:([0-9a-fA-F]{64})$"));
    const QRegularExpressionMatch m = form.match(trimUnicode(jsonread::text(asset, "digest", QString())));
    return m.hasMatch() ? m.captured(1).toLower() : QString();
}

// Returns the error text, or nothing on success. `out` is written in both cases, so callers test
// the result first. Being stateless, the decoder also reports a character cut off at the end of
// the data.
std::optional<QString> decodeUtf8(const QByteArray& bytes, QString& out)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    out = decoder.decode(bytes);
    if (decoder.hasError())
        return QStringLiteral("服务器返回的内容不是有效的 UTF-8 文本");
    return std::nullopt;
}

} // namespace

bool isNewerVersion(const QString& tag, const QString& current)
{
    const QList<qint64> a = versionNumbers(tag);
    const QList<qint64> b = versionNumbers(current);
    // Compares number by number, filling the shorter list with zeros: 2.10.0 is newer than 2.9.5,
    // while 2.2 and 2.2.0 are equal and an equal version is not newer.
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        const qint64 x = a.value(i, 0);
        const qint64 y = b.value(i, 0);
        if (x != y)
            return x > y;
    }
    return false;
}

bool isNewerVersion(const QString& tag)
{
    return isNewerVersion(tag, runningVersion());
}

QUrl UpdateService::defaultServer()
{
    return QUrl(QStringLiteral("https://update.kvqtessaly.com"));
}

QString httpFailureText(const HttpFailure& failure, int connectTimeoutMs)
{
    switch (failure.kind) {
    case HttpFailureKind::connectTimeout:
        // Whole seconds, rounded down: 1500 ms would read as 1. The caller passes the limit
        // because a check and a download use different constants.
        return QStringLiteral("连接服务器超时（%1 秒）").arg(connectTimeoutMs / 1000);
    case HttpFailureKind::idleTimeout:
        return QStringLiteral("服务器长时间无响应，请检查网络后重试");
    case HttpFailureKind::network:
        return QStringLiteral("网络连接失败：") + failure.detail;
    case HttpFailureKind::protocol:
        return QStringLiteral("HTTP 错误：") + failure.detail;
    }
    return failure.detail;
}

// No value means that there is nothing to offer, because the release is not newer or has no usable
// package. Text that is not UTF-8 throws a JsonError, which check() turns into an error message.
std::optional<UpdateInfo> UpdateService::parseRelease(const QByteArray& body)
{
    QString text;
    if (const auto error = decodeUtf8(body, text))
        throw JsonError(*error);
    const Json root = parseJson(text.toUtf8());
    jsonread::requireObject(root, "release");
    const QString tag = jsonread::text(root, "tag_name", QString());
    if (!isNewerVersion(tag))
        return std::nullopt;
    UpdateInfo info;
    info.version = stripV(tag);
    info.body = jsonread::text(root, "body", QString());
    const Json* assets = jsonread::array(root, "assets");
    if (!assets)
        return std::nullopt;
    for (const Json& element : *assets) {
        const Json& asset = jsonread::requireObject(element, "assets");
        const QString name = jsonread::text(asset, "name", QString());
        if (name.isEmpty() || !name.toLower().endsWith(QLatin1String(".zip")))
            continue;
        // The first zip asset decides. If it has no download address the release is not offered,
        // and later assets are not tried.
        info.name = name;
        info.browserDownloadUrl = jsonread::text(asset, "browser_download_url", QString());
        info.size = clampedInt64Part(jsonread::real(asset, "size", 0));
        info.digest = assetDigest(asset);
        if (info.browserDownloadUrl.isEmpty())
            return std::nullopt;
        return info;
    }
    return std::nullopt;
}

void UpdateService::check(HttpTransport& transport, const QUrl& server, QObject* context,
    std::function<void(const UpdateCheckOutcome&)> done)
{
    struct State {
        std::unique_ptr<HttpCall> call;
        int status = 0;
        QByteArray body;
        bool reported = false;
    };
    auto state = std::make_shared<State>();
    QPointer<QObject> guard(context);
    // Reported once, then the connection is dropped. The flag comes first: `done` may open a
    // dialog whose event loop lets the reply end and call back here again.
    auto finish = [state, guard, done](const UpdateCheckOutcome& outcome) {
        if (state->reported)
            return;
        state->reported = true;
        // Held in a local variable, the call lives until `done` has returned and is then
        // destroyed.
        std::unique_ptr<HttpCall> call = std::move(state->call);
        if (guard)
            done(outcome);
    };
    QUrl url = server;
    // Appended, so a path in the server's own address is kept as a prefix.
    url.setPath(url.path() + QLatin1String(releasePath));
    if (!isSecureOrLoopback(url)) {
        // Queued, so this error arrives after check() has returned, like the answer to a real
        // request.
        QMetaObject::invokeMethod(
            context,
            [finish] {
                finish({ std::nullopt, QStringLiteral("更新服务器地址必须使用 HTTPS") });
            },
            Qt::QueuedConnection);
        return;
    }
    HttpRequest request;
    request.url = url;
    request.connectTimeoutMs = checkConnectTimeoutMs;
    request.idleTimeoutMs = silenceTimeoutMs;
    HttpHandlers handlers;
    // "No release" is reported once the reply has ended: dropping a reply from inside its own
    // header signal aborts it while its network thread is still delivering to it.
    handlers.onHead = [state](int status, qint64) { state->status = status; };
    handlers.onChunk = [state](const QByteArray& chunk) { state->body += chunk; };
    handlers.onEnd = [state, finish](const std::optional<HttpFailure>& failure) {
        if (failure) {
            finish({ std::nullopt, httpFailureText(*failure, checkConnectTimeoutMs) });
            return;
        }
        // A 404 means that no release is published; the empty outcome carries neither an update
        // nor an error. Its body is not looked at.
        if (state->status == 404) {
            finish({});
            return;
        }
        QString text;
        // Comes before the general status test, so an error page that is not UTF-8 is reported by
        // its encoding and not by its status.
        if (const auto error = decodeUtf8(state->body, text)) {
            finish({ std::nullopt, *error });
            return;
        }
        if (state->status != 200) {
            finish({ std::nullopt, QStringLiteral("服务器返回 ") + QString::number(state->status) });
            return;
        }
        try {
            finish({ parseRelease(state->body), std::nullopt });
        } catch (const JsonError& e) {
            finish({ std::nullopt, e.message() });
        }
    };
    state->call = transport.send(request, std::move(handlers));
}

void UpdateService::download(HttpTransport& transport, const QUrl& url, const QString& path, QObject* context,
    std::function<bool()> isCancelled, std::function<void(double, qint64)> onProgress,
    std::function<void(const std::optional<QString>&)> done)
{
    struct State {
        std::unique_ptr<HttpCall> call;
        QFile file;
        qint64 length = -1;
        qint64 received = 0;
        QElapsedTimer clock;
    };
    auto state = std::make_shared<State>();
    state->file.setFileName(path);
    QPointer<QObject> guard(context);
    auto finish = [state, guard, done](std::optional<QString> error) {
        // The call is taken first, and the file is closed before `done` runs, because the
        // installer's callback opens the same path to compute the digest.
        std::unique_ptr<HttpCall> call = std::move(state->call);
        if (state->file.isOpen()) {
            // Writes are buffered, so a full disk may show up just here; without this test such a
            // file would be reported as complete.
            if (!error && !state->file.flush())
                error = QStringLiteral("无法写入更新包：") + state->file.errorString();
            state->file.close();
        }
        if (guard)
            done(error);
    };
    if (!isSecureOrLoopback(url)) {
        QMetaObject::invokeMethod(
            context, [finish] { finish(QStringLiteral("更新包地址必须使用 HTTPS")); }, Qt::QueuedConnection);
        return;
    }
    HttpRequest request;
    request.url = url;
    request.connectTimeoutMs = downloadConnectTimeoutMs;
    request.idleTimeoutMs = silenceTimeoutMs;
    request.followRedirects = true;
    HttpHandlers handlers;
    handlers.onHead = [state, finish](int status, qint64 length) {
        // Tested before the file is opened, so an error reply does not truncate an existing file
        // or end up in it.
        if (status != 200) {
            finish(QStringLiteral("下载失败：服务器返回 ") + QString::number(status));
            return;
        }
        state->length = length;
        QDir().mkpath(QFileInfo(state->file.fileName()).absolutePath());
        if (!state->file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            finish(QStringLiteral("无法写入更新包：") + state->file.errorString());
            return;
        }
        // Starts with the reply's head, so connecting does not count towards the allowed rate.
        state->clock.start();
    };
    handlers.onChunk = [state, finish, isCancelled, onProgress](const QByteArray& chunk) {
        // The flag is read when a chunk arrives, so a cancel takes effect with the next one, and
        // that chunk is not written.
        if (isCancelled()) {
            finish(QStringLiteral("已取消"));
            return;
        }
        if (state->file.write(chunk) != chunk.size()) {
            finish(QStringLiteral("无法写入更新包：") + state->file.errorString());
            return;
        }
        state->received += chunk.size();
        // The time the bytes so far should have taken at the allowed rate. At 100000 bytes per
        // second, 250000 bytes should take 2500 ms; if 1800 ms have passed, the call pauses for
        // 700. Counting from the start limits the average, so a slow stretch may be made up later.
        const qint64 expected = state->received * 1000 / bytesPerSecond;
        const qint64 wait = expected - state->clock.elapsed();
        // state->call is set when send() returns, so this relies on chunks not being delivered
        // from within send().
        if (wait > 0)
            state->call->pause(static_cast<int>(wait));
        // -1 tells the receiver that the server gave no usable length; the byte count is passed on
        // regardless.
        onProgress(
            state->length > 0 ? double(state->received) / double(state->length) : -1.0, state->received);
    };
    handlers.onEnd = [finish](const std::optional<HttpFailure>& failure) {
        finish(failure ? std::optional(httpFailureText(*failure, downloadConnectTimeoutMs)) : std::nullopt);
    };
    state->call = transport.send(request, std::move(handlers));
}

// Returns lower-case hex, or an empty string if the file cannot be opened or read, so callers must
// not take two empty digests for a match. Hashing from the device avoids loading the whole package
// into memory.
QString UpdateService::fileDigest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return {};
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace kvq
