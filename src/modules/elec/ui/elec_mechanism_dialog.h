#pragma once

// The mechanism dialog: adds or edits one mechanism or function hanging under a ledger device,
// with its links and interlock group. It changes no document: its caller stores the result.

#include "modules/elec/domain/elec_models.h"
#include "ui/dialogs/app_dialog.h"

#include <QSet>
#include <optional>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace kvq {

class AppController;

// "M" and one more than the largest number in the mechanisms' ids, at least three digits.
QString elecNextMechanismId(const ElecDoc& doc);

class ElecMechanismDialog : public AppDialog {
public:
    ElecMechanismDialog(QWidget* context, AppController& controller, std::optional<ElecMechanismSpec> existing);

    // The saved mechanism; nothing until "保存机构" succeeds.
    const std::optional<ElecMechanismSpec>& mechanism() const { return _result; }

    void _save();

private:
    AppController& _controller;
    std::optional<ElecMechanismSpec> _existing;
    std::optional<ElecMechanismSpec> _result;
    QString _deviceId;
    QSet<QString> _links;

    QLineEdit* _id = nullptr;
    QLineEdit* _name = nullptr;
    QLineEdit* _function = nullptr;
    QLineEdit* _interlock = nullptr;
    QPlainTextEdit* _note = nullptr;
    QComboBox* _device = nullptr;
};

// Shows the dialog modally over the context; the mechanism to store, or nothing when cancelled.
std::optional<ElecMechanismSpec> askElecMechanism(
    QWidget* context, AppController& controller, std::optional<ElecMechanismSpec> existing);

} // namespace kvq
