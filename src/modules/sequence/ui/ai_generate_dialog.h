#pragma once

#include "ui/dialogs/ai_config_hint.h"
#include "ui/dialogs/app_dialog.h"

#include <QUrl>
#include <memory>
#include <optional>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QToolButton;

namespace kvq {

class AiCancelToken;
class AiConfig;
class AppController;
class HttpTransport;
struct AiOutcome;

// "AI 生成时序图": describes a process in words and has the AI service build a new sequence
// project or change the current one. Closing the dialog in any way stops a running generation,
// and a result that arrives after the dialog has closed is never loaded.
class AiGenerateDialog : public AppDialog {
public:
    AiGenerateDialog(QWidget* context, AppController& controller, AiConfig& config);
    ~AiGenerateDialog() override;

    // Where requests go: the application's transport and service unless changed.
    void setService(HttpTransport& transport, const QUrl& host);

    void _generate();
    void _cancel();
    bool busy() const { return _busy; }

protected:
    void done(int result) override;

private:
    QWidget* _buildContent();
    QWidget* _buildBusyBox();
    void _finish(const std::shared_ptr<AiCancelToken>& token, const AiOutcome& outcome);
    void _stopRequest();
    void _refresh();

    AppController& _controller;
    AiConfig& _config;
    HttpTransport* _transport;
    QUrl _host;

    QString _model;
    QString _effort;
    QString _mode = QStringLiteral("new");
    bool _obscure = true;
    bool _busy = false;
    bool _closed = false;
    std::optional<QString> _error;
    std::shared_ptr<AiCancelToken> _token;
    int _elapsed = 0;
    int _thinkChars = 0;
    int _outChars = 0;
    int _attempt = 0;

    QTimer* _timer;
    QLineEdit* _key = nullptr;
    QToolButton* _eye = nullptr;
    QComboBox* _models = nullptr;
    QList<QPushButton*> _effortChips;
    QList<QPushButton*> _modeChips;
    QLabel* _modeNote = nullptr;
    QPushButton* _example = nullptr;
    QPlainTextEdit* _prompt = nullptr;
    QLabel* _errorBox = nullptr;
    QFrame* _busyBox = nullptr;
    QLabel* _progressText = nullptr;
    QLabel* _counterText = nullptr;
    QPushButton* _main = nullptr;
};

} // namespace kvq
