#pragma once

// The motion AI dialog: a drive motion described in words becomes a LinkageMotionSpec, from the
// AI service or from the local parser. Closing the dialog drops a request that is still running.

#include "modules/linkage/domain/linkage_motion_ai.h"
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
class HttpTransport;
class LinkageAiRequest;

class MotionAiDialog : public AppDialog {
public:
    MotionAiDialog(QWidget* context, LinkMotorKind kind, AiConfig& config);
    ~MotionAiDialog() override;

    // Where requests go: the application's transport and service unless changed.
    void setService(HttpTransport& transport, const QUrl& host);

    void _ai();
    void _local();
    bool busy() const { return _busy; }
    const std::optional<LinkageMotionSpec>& proposal() const { return _proposal; }

protected:
    void done(int result) override;

private:
    void _fail(const QString& message);
    void _refresh();

    LinkMotorKind _kind;
    AiConfig& _config;
    HttpTransport* _transport;
    QUrl _host;
    bool _busy = false;
    std::optional<QString> _error;
    std::optional<LinkageMotionSpec> _proposal;
    std::unique_ptr<LinkageAiRequest> _request;

    QLabel* _configBox;
    QPlainTextEdit* _prompt;
    QWidget* _busyRow;
    QLabel* _errorBox;
    QList<QPushButton*> _actions;
};

} // namespace kvq
