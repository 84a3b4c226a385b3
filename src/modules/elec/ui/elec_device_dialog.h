#pragma once

// The device dialog: adds one device to the ledger or edits one. A sentence can fill the form
// through the local parser or the AI service; the preview shows the drive and IO counts the
// software derives. The dialog changes no document: its caller stores the device it gives back.

#include "modules/elec/domain/elec_models.h"
#include "ui/dialogs/app_dialog.h"

#include <QUrl>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace kvq {

class AiConfig;
class AppController;
class ElecAiRequest;
class HttpTransport;

class ElecDeviceDialog : public AppDialog {
public:
    ElecDeviceDialog(QWidget* context, AppController& controller, std::optional<ElecDeviceSpec> existing,
        AiConfig& config);
    ~ElecDeviceDialog() override;

    // Where AI requests go: the application's transport and service unless changed.
    void setService(HttpTransport& transport, const QUrl& host);

    // The saved device; nothing until "保存设备" succeeds.
    const std::optional<ElecDeviceSpec>& device() const { return _result; }
    bool busy() const { return _busy; }

    // The device the form describes now.
    ElecDeviceSpec _preview() const;
    // Fills the form from the first device of the description; false when there is none.
    bool _parseNatural(bool silent);
    void _parseAi();
    void _fillFrom(const ElecDeviceSpec& device);
    void _submit();

protected:
    void done(int result) override;

private:
    const ElecDesignBasis& _basis() const;
    QWidget* _buildContent(QWidget* context);
    void _setMessage(std::optional<QString> message);
    void _setResultLine(std::optional<QString> line);
    void _refresh();

    AppController& _controller;
    std::optional<ElecDeviceSpec> _existing;
    AiConfig& _config;
    HttpTransport* _transport;
    QUrl _host;
    std::unique_ptr<ElecAiRequest> _request;
    bool _busy = false;
    std::optional<ElecDeviceSpec> _result;

    ElecDeviceKind _kind = ElecDeviceKind::motor;
    ElecDriveMode _driveMode = ElecDriveMode::automatic;
    QList<ElecFunctionKind> _functions; // in the order chosen, each once

    QPlainTextEdit* _natural = nullptr;
    QLineEdit* _name = nullptr;
    QLineEdit* _serial = nullptr;
    QLineEdit* _quantity = nullptr;
    QLineEdit* _function = nullptr;
    QLineEdit* _mechanism = nullptr;
    QLineEdit* _power = nullptr;
    QLineEdit* _voltage = nullptr;
    QLineEdit* _current = nullptr;
    QLineEdit* _model = nullptr;
    QLineEdit* _supplier = nullptr;
    QLineEdit* _cabinet = nullptr;
    QLineEdit* _position = nullptr;
    QLineEdit* _brand = nullptr;
    QLineEdit* _network = nullptr;
    QLineEdit* _fieldbus = nullptr;
    QPlainTextEdit* _note = nullptr;
    QComboBox* _kindBox = nullptr;
    QComboBox* _driveBox = nullptr;
    QList<QPushButton*> _functionChips;
    QCheckBox* _isolation = nullptr;
    QCheckBox* _relay = nullptr;
    QPushButton* _aiButton = nullptr;
    QLabel* _resultLine = nullptr;
    QLabel* _message = nullptr;
    QLabel* _driveText = nullptr;
    QLabel* _ioText = nullptr;
};

// Shows the dialog modally over the context; the device to store, or nothing when cancelled.
std::optional<ElecDeviceSpec> askElecDevice(
    QWidget* context, AppController& controller, std::optional<ElecDeviceSpec> existing);

} // namespace kvq
