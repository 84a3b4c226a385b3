#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace kvq {

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Until the request is on the wire (the connection stands); 0 for none.
    int connectTimeoutMs = 0;
    // Longest silence once connected, before the head and between chunks; 0 for none.
    int idleTimeoutMs = 0;
    // Redirects are followed only when asked for, and never from https to http.
    bool followRedirects = false;
};

enum class HttpFailureKind {
    connectTimeout,
    idleTimeout,
    network, // refused, reset, broken off mid-body, TLS refused
    protocol, // not speaking HTTP as expected
};

struct HttpFailure {
    HttpFailureKind kind;
    QString detail; // the system's own text
};

// Callbacks of one call. Any of them may abort the call or destroy its owner.
struct HttpHandlers {
    std::function<void(int status, qint64 contentLength)> onHead; // contentLength -1: not announced
    std::function<void(const QByteArray& chunk)> onChunk;
    std::function<void(const std::optional<HttpFailure>& failure)> onEnd; // nullopt: the body is complete
};

// A request in flight. Destroying it aborts it.
class HttpCall {
public:
    virtual ~HttpCall() = default;
    // Drops the connection; no handler runs afterwards.
    virtual void abort() = 0;
    // Holds back further chunks for this long (the rate limit of downloads); the data waits.
    virtual void pause(int ms) = 0;
};

class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    // Handlers run later, on this thread's event loop; never from inside send.
    virtual std::unique_ptr<HttpCall> send(const HttpRequest& request, HttpHandlers handlers) = 0;
};

// Qt Network with TLS checks on.
class QtHttpTransport : public HttpTransport {
public:
    QtHttpTransport();
    ~QtHttpTransport() override;
    std::unique_ptr<HttpCall> send(const HttpRequest& request, HttpHandlers handlers) override;

private:
    std::unique_ptr<QNetworkAccessManager> _manager;
};

// The transport of the running application.
HttpTransport& defaultHttpTransport();

// https, or plain http to the loopback address (the tests' own servers).
bool isSecureOrLoopback(const QUrl& url);

} // namespace kvq
