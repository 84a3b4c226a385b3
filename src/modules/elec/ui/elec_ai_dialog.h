#pragma once

// "AI 电气架构推理": sends the page context of the electrical module with optional extra requirements
// to the AI service and gives back its proposal for the whole design. The dialog cannot be closed
// while a request runs; a dialog that goes anyway drops the request and never reports it.

#include "modules/elec/ai/elec_ai_client.h"
#include "ui/dialogs/app_dialog.h"

#include <QUrl>
#include <memory>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace kvq {

class AiConfig;
class Clock;
class HttpTransport;

class ElecAiDialog : public AppDialog {
public:
    ElecAiDialog(QWidget* context, const QString& pageContext, AiConfig& config, const Clock& clock);
    ~ElecAiDialog() override;

    // Where requests go: the application's transport and service unless changed.
    void setService(HttpTransport& transport, const QUrl& host);

    // The start button's command.
    void _run();
    bool busy() const { return _busy; }
    const std::optional<ElecProposal>& proposal() const { return _proposal; }

    void reject() override;

protected:
    void done(int result) override;

private:
    void _fail(const QString& message);
    void _refresh();

    QString _pageContext;
    AiConfig& _config;
    const Clock& _clock;
    HttpTransport* _transport;
    QUrl _host;
    bool _busy = false;
    std::optional<QString> _error;
    std::optional<ElecProposal> _proposal;
    std::unique_ptr<ElecAiRequest> _request;

    QWidget* _content;
    QWidget* _form;
    QLabel* _configBox;
    QPlainTextEdit* _requirements;
    QLabel* _errorBox;
    QPushButton* _cancel;
    QPushButton* _start;
};

} // namespace kvq
