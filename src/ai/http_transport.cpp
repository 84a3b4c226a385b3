/*
 * Runs HTTP requests over Qt's network classes and reports them through the caller's handlers.
 * send() wraps each reply in a ReplyPump and returns a QtHttpCall, a thin handle whose destruction
 * cancels the request silently. Reply signals and the pause timer lead to drain(), which reports
 * the head, then chunks, then the end. Handlers may abort or pause from inside a callback, so the
 * pump checks its state again after calling them. After close() no head or chunk is reported, and
 * onEnd comes at most once.
 */
#include "ai/http_transport.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

namespace kvq {

namespace {

constexpr qint64 kChunkBytes = 64 * 1024;

// Moves one reply's data to the handlers. It outlives the handle that owns it until the event
// loop deletes it, so a handler may drop the handle while the pump is on the stack.
class ReplyPump : public QObject {
public:
    ReplyPump(QNetworkReply* reply, HttpHandlers handlers, const HttpRequest& request)
        : _reply(reply)
        , _handlers(std::move(handlers))
        , _idleMs(request.idleTimeoutMs)
    {
        // The reply is now deleted together with the pump.
        _reply->setParent(this);
        // A bounded buffer (4 * 64 KiB = 256 KiB) makes Qt stop reading from the network while the
        // handlers are paused, instead of collecting the whole body in memory.
        _reply->setReadBufferSize(4 * kChunkBytes);
        for (QTimer* t : { &_connectTimer, &_idleTimer, &_pauseTimer })
            t->setSingleShot(true);
        connect(&_connectTimer, &QTimer::timeout, this, [this] {
            fail({ HttpFailureKind::connectTimeout, QStringLiteral("connect timeout") });
        });
        connect(&_idleTimer, &QTimer::timeout, this, [this] {
            fail({ HttpFailureKind::idleTimeout, QStringLiteral("idle timeout") });
        });
        // Data that arrived during the pause may bring no further signal, so draining has to be
        // resumed from here.
        connect(&_pauseTimer, &QTimer::timeout, this, [this] {
            _paused = false;
            armIdle();
            drain();
        });
        // The connect limit runs from construction until the request is sent; from then on the
        // idle limit takes over.
        connect(_reply, &QNetworkReply::requestSent, this, [this] {
            _connectTimer.stop();
            armIdle();
        });
        connect(_reply, &QNetworkReply::metaDataChanged, this, [this] {
            _connectTimer.stop();
            armIdle();
        });
        connect(_reply, &QNetworkReply::readyRead, this, [this] {
            _connectTimer.stop();
            armIdle();
            drain();
        });
        connect(_reply, &QNetworkReply::finished, this, [this] {
            // Set before drain(), which reports the end only for a finished reply. If a pause is
            // active, the end waits for the pause timer.
            _finished = true;
            _connectTimer.stop();
            _idleTimer.stop();
            drain();
        });
        if (request.connectTimeoutMs > 0)
            _connectTimer.start(request.connectTimeoutMs);
    }

    void close()
    {
        if (_closed)
            return;
        _closed = true;
        _connectTimer.stop();
        _idleTimer.stop();
        _pauseTimer.stop();
        // abort() emits finished() at once, so the signals are cut first; otherwise it would
        // re-enter drain().
        _reply->disconnect(this);
        // A reply that already reports an error is dropped with the pump, not aborted a second time.
        if (!_reply->isFinished() && _reply->error() == QNetworkReply::NoError)
            _reply->abort();
        deleteLater();
    }

    void pause(int ms)
    {
        if (_closed || ms <= 0)
            return;
        // The idle timer stops because the silence during a pause is the caller's own wish, not
        // the server's.
        _paused = true;
        _idleTimer.stop();
        _pauseTimer.start(ms);
    }

private:
    void armIdle()
    {
        // Each call restarts the countdown from the full time. An idle limit of zero or less turns
        // it off.
        if (_idleMs > 0 && !_finished && !_paused)
            _idleTimer.start(_idleMs);
    }

    void fail(const HttpFailure& failure)
    {
        // Closing before the callback stops the timers, so no second end can follow, and a handler
        // that drops its handle finds the pump already closed.
        auto onEnd = _handlers.onEnd;
        close();
        if (onEnd)
            onEnd(failure);
    }

    // Gives true when chunks may follow: the head is out and its handler did not close the pump.
    // An unknown length is reported as -1, which passes a "longer than the limit" test, so
    // receivers must count the bytes as well.
    bool sendHead()
    {
        if (_headSent)
            return true;
        const QVariant status = _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid())
            return false;
        _headSent = true;
        _status = status.toInt();
        const QVariant length = _reply->header(QNetworkRequest::ContentLengthHeader);
        if (_handlers.onHead)
            _handlers.onHead(_status, length.isValid() ? length.toLongLong() : -1);
        return !_closed;
    }

    std::optional<HttpFailure> transportFailure() const
    {
        const QNetworkReply::NetworkError e = _reply->error();
        if (e == QNetworkReply::NoError)
            return std::nullopt;
        // Qt reports an error status as an error; a complete answer with one is the caller's to judge.
        if (_status >= 400 && e >= QNetworkReply::ContentAccessDenied && e != QNetworkReply::ProtocolFailure)
            return std::nullopt;
        const bool protocol = e >= QNetworkReply::ProtocolUnknownError && e <= QNetworkReply::ProtocolFailure;
        return HttpFailure { protocol ? HttpFailureKind::protocol : HttpFailureKind::network,
            _reply->errorString() };
    }

    void drain()
    {
        if (_closed)
            return;
        // Without a status there is nothing to pass on yet, but a finished reply goes on so that
        // its failure gets reported.
        if (!sendHead() && !_finished)
            return;
        // The head handler may have closed the pump, and the test above lets a finished reply
        // through in that case.
        if (_closed)
            return;
        // A pause from a chunk handler takes effect after the current chunk; the rest stays in the
        // reply.
        while (!_paused && _reply->bytesAvailable() > 0) {
            const QByteArray chunk = _reply->read(kChunkBytes);
            if (_handlers.onChunk)
                _handlers.onChunk(chunk);
            if (_closed)
                return;
        }
        // The end is held back until all buffered data has been handed over.
        if (_paused || !_finished)
            return;
        const std::optional<HttpFailure> failure = transportFailure();
        // A reply that ended without an error and without a status is no HTTP answer, so it is
        // reported as a protocol failure.
        if (!failure && !_headSent) {
            fail({ HttpFailureKind::protocol, QStringLiteral("no HTTP status") });
            return;
        }
        auto onEnd = _handlers.onEnd;
        close();
        if (onEnd)
            onEnd(failure);
    }

    QNetworkReply* _reply;
    HttpHandlers _handlers;
    int _idleMs;
    QTimer _connectTimer;
    QTimer _idleTimer;
    QTimer _pauseTimer;
    bool _closed = false;
    bool _finished = false;
    bool _headSent = false;
    bool _paused = false;
    int _status = 0;
};

// Does not own the pump, which has no parent and deletes itself after close(). The QPointer turns
// null at that deletion, so abort() and pause() do nothing on a call that is over.
class QtHttpCall : public HttpCall {
public:
    explicit QtHttpCall(ReplyPump* pump)
        : _pump(pump)
    {
    }
    ~QtHttpCall() override { abort(); }
    void abort() override
    {
        if (_pump)
            _pump->close();
    }
    void pause(int ms) override
    {
        if (_pump)
            _pump->pause(ms);
    }

private:
    QPointer<ReplyPump> _pump;
};

} // namespace

QtHttpTransport::QtHttpTransport()
    : _manager(std::make_unique<QNetworkAccessManager>())
{
}

QtHttpTransport::~QtHttpTransport() = default;

std::unique_ptr<HttpCall> QtHttpTransport::send(const HttpRequest& request, HttpHandlers handlers)
{
    QNetworkRequest r(request.url);
    for (const auto& [name, value] : request.headers)
        r.setRawHeader(name, value);
    // Followed redirects may not go from HTTPS to HTTP. Without following, a 3xx status reaches
    // the handlers like any other.
    r.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
        request.followRedirects ? QNetworkRequest::NoLessSafeRedirectPolicy
                                : QNetworkRequest::ManualRedirectPolicy);
    r.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    r.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // get() sends no body, so a GET with one takes the custom path along with the other methods.
    QNetworkReply* reply = request.body.isEmpty() && request.method == "GET"
        ? _manager->get(r)
        : _manager->sendCustomRequest(r, request.method, request.body);
    return std::make_unique<QtHttpCall>(new ReplyPump(reply, std::move(handlers), request));
}

HttpTransport& defaultHttpTransport()
{
    // Kept to the end of the process: a manager must not outlive the application object's teardown.
    static auto* transport = new QtHttpTransport;
    return *transport;
}

bool isSecureOrLoopback(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    // A name is not resolved here: QHostAddress accepts only literal addresses, so of all names
    // "localhost" alone passes over plain HTTP.
    const QHostAddress host(url.host());
    return url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || host.isLoopback();
}

} // namespace kvq
