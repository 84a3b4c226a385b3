#pragma once

#include "ai/http_transport.h"
#include "modules/elec/domain/elec_models.h"

#include <QString>
#include <QUrl>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace kvq {

class Clock;

// A failure of the electrical assistant, with the one message the user is shown.
class ElecAiException : public std::runtime_error {
public:
    explicit ElecAiException(const QString& message);
    QString message() const { return QString::fromUtf8(what()); }
};

// A proposed electrical document, after the device plan or the validation step.
struct ElecProposal {
    ElecDocPtr doc;
    QString templateName;
    double confidence = 0;
    QString reason;
    QString model; // the model id the request named
};

// An assistant request in flight. Destroying it cancels the request; nothing is reported afterwards.
class ElecAiRequest {
public:
    virtual ~ElecAiRequest() = default;
};

// Each operation waits this long for the answer to begin and, separately, as long again for the
// whole answer.
struct ElecAiTimeouts {
    int connectMs = 20000;
    int inferMs = 100000;
    int parseDeviceMs = 60000;
};

// The electrical module's client of the chat-completions service: a whole design from the page's
// text, or one ledger device from a description. The key is sent only over HTTPS (plain http only
// to the loopback address). The clock stamps the plan and the ids of new devices.
class ElecAiClient {
public:
    static constexpr const char* defaultHost = "https://api.deepseek.com";
    // Whole designs run to some ten thousand bytes; anything far larger is refused rather than
    // held in memory.
    static constexpr qint64 maxAnswerBytes = 4 * 1024 * 1024;

    ElecAiClient(HttpTransport& transport, const Clock& clock,
        QUrl host = QUrl(QString::fromLatin1(defaultHost)), ElecAiTimeouts timeouts = {});

    // Exactly one of the two is set. The failure is an ElecAiException for every failure the user
    // is meant to read; an answer of the wrong JSON shape fails with the JsonError that found it.
    // Reported always later on this thread's event loop, never from inside the call.
    using ProposalDone
        = std::function<void(std::optional<ElecProposal> proposal, std::exception_ptr failure)>;
    using DeviceDone = std::function<void(std::optional<ElecDeviceSpec> device, std::exception_ptr failure)>;

    [[nodiscard]] std::unique_ptr<ElecAiRequest> infer(const QString& apiKey, const QString& context,
        const QString& reasoningEffort, const QString& requirements, const QString& model,
        ProposalDone done) const;

    [[nodiscard]] std::unique_ptr<ElecAiRequest> parseDevice(const QString& apiKey,
        const ElecDesignBasis& basis, const QString& description, const QString& reasoningEffort,
        const QString& model, DeviceDone done) const;

    // The message of an answer whose status is not 200.
    static QString _error(int status, const QString& body);

    static QString inferSystemPrompt();
    static QString inferUserMessage(const QString& context, const QString& requirements);
    static QString parseDeviceSystemPrompt();
    static QString parseDeviceUserMessage(const ElecDesignBasis& basis, const QString& description);

private:
    HttpTransport& _transport;
    const Clock& _clock;
    QUrl _host;
    ElecAiTimeouts _timeouts;
};

} // namespace kvq
