#pragma once

#include "ai/http_transport.h"
#include "model/project.h"
#include "text/json_io.h"

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace kvq {

struct AiSettings {
    QString apiKey;
    QString model; // "deepseek-flash" or "deepseek-v4-pro"
    QString reasoningEffort; // "low", "high" or "max"
    QUrl host = defaultHost(); // the chat-completions service; the key only travels over HTTPS

    static QUrl defaultHost() { return QUrl(QStringLiteral("https://api.deepseek.com")); }
};

// Made by the caller for one generation; cancel() stops it, also in the middle of a request.
class AiCancelToken {
public:
    bool cancelled() const { return _cancelled; }
    void cancel();
    void setOnCancel(std::function<void()> hook) { _onCancel = std::move(hook); }

private:
    bool _cancelled = false;
    std::function<void()> _onCancel;
};

struct AiProgress {
    int reasoningChars = 0;
    int contentChars = 0;
    int attempt = 0; // from 0
};

struct AiResult {
    Project project;
    QStringList notes;
};

// Either the result or the one user-facing message.
struct AiOutcome {
    std::optional<AiResult> result;
    QString error;
};

struct AiMessage {
    QString role;
    QString content;
};

// Turns a description into a sequence project, or changes the current one, through the streamed
// chat-completions service. Up to three attempts; an unusable answer is sent back with the reason.
class AiClient {
public:
    static constexpr int attempts = 3;
    static constexpr int connectTimeoutMs = 20000;
    static constexpr int idleTimeoutMs = 180000;
    // The answer is outside input: a reply that grows past this is cut off with a message.
    static constexpr qint64 maxReplyBytes = 16 * 1024 * 1024;

    // `done` runs once, on the event loop; never after `context` is gone.
    static void generate(HttpTransport& transport, const std::optional<Project>& current,
        std::shared_ptr<AiCancelToken> token, std::function<void(const AiProgress&)> onProgress,
        const QString& request, const AiSettings& settings, QObject* context,
        std::function<void(const AiOutcome&)> done);

    // The steps, each on its own.
    static QString systemPrompt();
    static QString userMessage(const std::optional<Project>& current, const QString& request);
    static QList<AiMessage> messages(
        const QString& user, int attempt, const QString& lastAnswer, const QString& lastFailure);
    static QByteArray requestBody(const AiSettings& settings, const QList<AiMessage>& messages);
    // The JSON text inside an answer: without its code fence, from the first "{" to the last "}".
    static QString extractJson(const QString& answer);
    // Answer text to a checked, repaired project; throws JsonError with the reason.
    static AiResult readAnswer(const QString& answer, const std::optional<Project>& current);
    static AiResult sanitize(const Project& project);
    static QString apiError(int status, const QByteArray& body);
    static QString brief(const QString& text);
};

} // namespace kvq
