#pragma once

#include "ai/http_transport.h"
#include "text/json_io.h"

#include <QTimer>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace kvq {

// A chat answer refused with a message for the user; each client wraps it in its own failure.
class ChatAnswerRefused : public std::runtime_error {
public:
    explicit ChatAnswerRefused(const QString& message);
    QString message() const { return QString::fromUtf8(what()); }
};

// The JSON object the model wrote, out of a whole chat-completions answer: the body must be
// UTF-8 throughout, hold a non-empty "choices" list, and the first choice's message content must
// hold a JSON object (a code fence and text around it are dropped). Throws ChatAnswerRefused with
// "AI 返回的不是有效 JSON" or "模型没有返回结果"; a part of the wrong JSON kind throws JsonError.
Json chatAnswerObject(const QByteArray& body);

// Why a request with this key to this address is not sent: a key with a control character would
// end the header line it travels in, and a key goes only over HTTPS (or to the loopback address).
std::optional<QString> chatSendingRefusal(const QString& key, const QUrl& url);

// What a dialog shows for a failed request: the failure's message (every client's failure carries
// the one text for the user), or "未返回结果" when no failure was given.
QString chatFailureText(const std::exception_ptr& failure);

// The chat-completions address under a host, whatever slashes the host ends with.
QUrl chatCompletionsUrl(const QUrl& host);

struct ChatCompletionParams {
    QUrl url;
    QString key; // trimmed
    QString model;
    QString system;
    QString user;
    double temperature = 0.2;
    int maxTokens = 1200;
    QString reasoningEffort;
    int connectMs = 20000;
    int responseMs = 90000; // until the answer begins
};

// The non-streamed JSON request of the service, with its two headers and its compact body.
HttpRequest chatCompletionRequest(const ChatCompletionParams& params);

// What one assistant says of failures that are not the answer's: the message of a missed time
// limit and how its failure type wraps a message.
struct ChatCallWords {
    QString timeout;
    std::function<std::exception_ptr(const QString& message)> failure;
};

// One chat request in flight, as the client's request type Base: the answer is capped at
// maxBytes, must arrive whole within bodyMs of its head, and its JSON object is turned into the
// result by read. Exactly one report, always later on the event loop; destroying the call cancels
// it silently. The connection is closed before the report, which may destroy the call.
template <class Result, class Base> class ChatCall final : public Base {
public:
    using Done = std::function<void(std::optional<Result>, std::exception_ptr)>;
    using Read = std::function<Result(const Json& answer)>;

    ChatCall(qint64 maxBytes, int bodyMs, ChatCallWords words, Read read, Done done)
        : _maxBytes(maxBytes)
        , _words(std::move(words))
        , _read(std::move(read))
        , _done(std::move(done))
    {
        _bodyTimer.setSingleShot(true);
        _bodyTimer.setInterval(bodyMs);
        QObject::connect(&_bodyTimer, &QTimer::timeout, [this] { _fail(_words.timeout); });
    }

    void failLater(const QString& message)
    {
        // The timer is the context: a request destroyed before the event runs reports nothing.
        QTimer::singleShot(0, &_bodyTimer, [this, message] { _fail(message); });
    }

    void start(HttpTransport& transport, const HttpRequest& request)
    {
        HttpHandlers handlers;
        handlers.onHead = [this](int status, qint64 length) {
            if (length > _maxBytes)
                return _fail(_tooLarge());
            _status = status;
            _bodyTimer.start();
        };
        handlers.onChunk = [this](const QByteArray& chunk) {
            if (_body.size() + chunk.size() > _maxBytes)
                return _fail(_tooLarge());
            _body.append(chunk);
        };
        handlers.onEnd = [this](const std::optional<HttpFailure>& failure) {
            if (!failure)
                return _complete();
            if (failure->kind == HttpFailureKind::idleTimeout)
                return _fail(_words.timeout);
            _fail(QStringLiteral("网络连接失败：") + failure->detail);
        };
        _http = transport.send(request, std::move(handlers));
    }

private:
    qint64 _maxBytes;
    ChatCallWords _words;
    Read _read;
    Done _done;
    std::unique_ptr<HttpCall> _http;
    QTimer _bodyTimer;
    int _status = 0;
    QByteArray _body;

    static QString _tooLarge() { return QStringLiteral("AI 返回的内容过大"); }

    void _complete();

    void _fail(const QString& message) { _finish(std::nullopt, _words.failure(message)); }

    void _finish(std::optional<Result> result, std::exception_ptr failure)
    {
        _bodyTimer.stop();
        _http.reset();
        auto done = std::move(_done);
        _done = nullptr;
        if (done)
            done(std::move(result), std::move(failure));
    }
};

// The status decides first; then the answer is read, its refusals in the client's own words.
QString chatStatusFailure(int status, const QByteArray& body);

template <class Result, class Base> void ChatCall<Result, Base>::_complete()
{
    if (_status != 200)
        return _fail(chatStatusFailure(_status, _body));
    _bodyTimer.stop();
    _http.reset();
    std::optional<Result> result;
    std::exception_ptr failure;
    try {
        result = _read(chatAnswerObject(_body));
    } catch (const ChatAnswerRefused& refused) {
        failure = _words.failure(refused.message());
    } catch (...) {
        failure = std::current_exception();
    }
    _finish(std::move(result), std::move(failure));
}

} // namespace kvq
