#pragma once

#include "ai/http_transport.h"
#include "modules/linkage/domain/linkage_doc.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <QUrl>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace kvq {

// A failure of the structure assistant, with the one message the user is shown.
class StructureAiException : public std::runtime_error {
public:
    explicit StructureAiException(const QString& message);
    QString message() const { return QString::fromUtf8(what()); }
};

// A request in flight, over all its rounds. Destroying it cancels it; nothing is reported afterwards.
class StructureAiRequest {
public:
    virtual ~StructureAiRequest() = default;
};

struct StructureAiTimeouts {
    int connectMs = 20000;
    int responseMs = 120000; // from sending until the answer begins
    int bodyMs = 120000; // for reading the whole answer
};

struct StructureAiInference {
    double confidence = 0.5;
    LinkageDocPtr mechanism;
    QString reason;
    QString templateId; // fourBar, sliderCrank, doubleCrank, camFollower, gearTrain or custom
    QString thinking;
};

struct StructureAiRefinement {
    QString adjustments;
    double confidence = 0.5;
    bool feasible = true;
    LinkageDocPtr mechanism;
    QString reason;
    QString thinking;
};

// Asks the chat-completions service for a mechanism that draws a target trajectory (inference), or
// for new coordinates and bar lengths of a sketched mechanism so that its end point follows the
// target (refinement). An answer that cannot be read is sent back with the reason, up to three
// requests in all. The key is sent only over HTTPS (plain http only to the loopback address).
class StructureAiClient {
public:
    static constexpr const char* defaultHost = "https://api.deepseek.com";
    // Answers are a few kilobytes and their reasoning some more; anything far larger is refused.
    static constexpr qint64 maxAnswerBytes = 2 * 1024 * 1024;
    static constexpr int maxRequests = 3;

    explicit StructureAiClient(HttpTransport& transport, QUrl host = QUrl(QString::fromLatin1(defaultHost)),
        StructureAiTimeouts timeouts = {});

    // Exactly one of the two is set. Failures the user is meant to read are StructureAiExceptions;
    // an answer envelope of the wrong JSON shape fails with the JsonError that found it. Reported
    // always later on this thread's event loop, never from inside the call.
    using InferDone
        = std::function<void(std::optional<StructureAiInference> result, std::exception_ptr failure)>;
    using RefineDone
        = std::function<void(std::optional<StructureAiRefinement> result, std::exception_ptr failure)>;

    [[nodiscard]] std::unique_ptr<StructureAiRequest> infer(const QString& apiKey,
        const QString& reasoningEffort, const QString& requirement, const QString& model,
        const QList<QPointF>& trajectory, InferDone done) const;
    [[nodiscard]] std::unique_ptr<StructureAiRequest> refine(const QString& apiKey,
        const QString& reasoningEffort, const QString& requirement, const LinkageDoc& sketch,
        const QString& model, const QString& endPointId, const QList<QPointF>& trajectory,
        RefineDone done) const;

    static QString inferencePrompt();
    static QString refinementPrompt();
    // The message of an answer whose status is not 200.
    static QString _error(int status, const QString& body);
    // At most 90 points, the first and the last always among them.
    static QList<QPointF> _sample(const QList<QPointF>& trajectory);
    static QString _normalizeTemplate(const std::optional<QString>& text);

private:
    HttpTransport& _transport;
    QUrl _host;
    StructureAiTimeouts _timeouts;
};

} // namespace kvq
