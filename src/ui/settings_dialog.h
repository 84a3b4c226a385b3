#pragma once

#include "ai/http_transport.h"
#include "ui/dialogs/app_dialog.h"

#include <QPointer>
#include <QUrl>
#include <functional>
#include <optional>

class QLineEdit;
class QScrollArea;
class QToolButton;

namespace kvq {

class AiConfig;
class AppController;
class ControllerBridge;
class UiPrefs;

// The document options whose operations live with the modules' command families.
struct SettingsDocumentOps {
    std::function<void(bool)> setKeepEmptyLanes;
    // The architecture document's grid: snap and size; setArchGrid changes what is given.
    std::function<std::pair<bool, double>()> archGrid;
    std::function<void(std::optional<bool> snap, std::optional<double> size)> setArchGrid;
};

// The application-wide options. It changes nothing itself: every control calls an operation of the
// controller, the AI settings, the UI preferences or the update service, and it shows their
// current values after every change.
class SoftwareSettingsDialog : public AppDialog {
public:
    SoftwareSettingsDialog(QWidget* context, AppController& controller, AiConfig& ai, UiPrefs& prefs,
        SettingsDocumentOps documentOps);
    ~SoftwareSettingsDialog() override;

    // Where the update check asks; the release server by default.
    void setUpdateSource(HttpTransport& transport, const QUrl& server);
    QLineEdit* keyField() const { return _keyField; }
    QToolButton* eyeButton() const { return _eye; }

private:
    void rebuild();
    QWidget* buildSections();
    void saveAiConfig(std::optional<QString> model, std::optional<QString> effort);
    void clearAiKey();
    void checkUpdate();

    AppController& _controller;
    AiConfig& _ai;
    UiPrefs& _prefs;
    SettingsDocumentOps _ops;
    ControllerBridge* _bridge;
    HttpTransport* _transport;
    QUrl _server;
    QScrollArea* _scroll = nullptr;
    QLineEdit* _keyField = nullptr;
    QToolButton* _eye = nullptr;
    QString _keyText;
    bool _showKey = false;
};

// Opens the dialog modally with the process's settings.
void showSoftwareSettings(QWidget* context, AppController& controller, SettingsDocumentOps documentOps);

} // namespace kvq
