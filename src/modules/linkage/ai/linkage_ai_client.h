#pragma once

#include "ai/http_transport.h"
#include "modules/linkage/domain/linkage_motion_ai.h"

#include <QString>
#include <QUrl>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace kvq {

// A failure of the motion assistant, with the one message the user is shown.
class LinkageAiException : public std::runtime_error {
public:
    explicit LinkageAiException(const QString& message);
    QString message() const { return QString::fromUtf8(what()); }
};

// A motion request in flight. Destroying it cancels the request; nothing is reported afterwards.
class LinkageAiRequest {
public:
    virtual ~LinkageAiRequest() = default;
};

struct LinkageAiTimeouts {
    int connectMs = 20000;
    int responseMs = 90000; // from sending until the answer begins
    int bodyMs = 90000; // for reading the whole answer
};

// Turns a description of a drive's motion into a LinkageMotionSpec through the chat-completions
// service. The key is sent only over HTTPS (plain http only to the loopback address).
class LinkageAiClient {
public:
    static constexpr const char* defaultHost = "https://api.deepseek.com";
    // Answers are a few hundred bytes; anything far larger is refused rather than held in memory.
    static constexpr qint64 maxAnswerBytes = 2 * 1024 * 1024;

    explicit LinkageAiClient(HttpTransport& transport, QUrl host = QUrl(QString::fromLatin1(defaultHost)),
        LinkageAiTimeouts timeouts = {});

    // Exactly one of the two is set. The failure is a LinkageAiException for every failure the user
    // is meant to read; an answer of the wrong JSON shape fails with the JsonError that found it.
    using MotionDone
        = std::function<void(std::optional<LinkageMotionSpec> motionSpec, std::exception_ptr failure)>;

    // Reports through done, always later on this thread's event loop, never from inside the call.
    [[nodiscard]] std::unique_ptr<LinkageAiRequest> generateMotion(const QString& apiKey,
        const QString& reasoningEffort, LinkMotorKind kind, const QString& model, const QString& description,
        MotionDone done) const;

    // The message of an answer whose status is not 200.
    static QString _error(int status, const QString& body);

    static QString systemPrompt();

private:
    HttpTransport& _transport;
    QUrl _host;
    LinkageAiTimeouts _timeouts;
};

} // namespace kvq
