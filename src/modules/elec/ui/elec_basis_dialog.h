#pragma once

// The design-basis dialog: edits the tag rule, the frequency-converter threshold, the isolation
// and relay switches and the principle texts of the open document. It changes no document: its
// caller stores the basis it gives back.

#include "modules/elec/domain/elec_models.h"
#include "ui/dialogs/app_dialog.h"

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace kvq {

class ElecBasisDialog : public AppDialog {
public:
    ElecBasisDialog(QWidget* context, const ElecDesignBasis& basis);

    // The basis of "应用"; nothing until it is pressed.
    const std::optional<ElecDesignBasis>& basis() const { return _result; }
    // The basis the fields describe now: texts trimmed, blank or unreadable entries replaced by
    // the built-in values.
    ElecDesignBasis _build() const;
    // Why the fields cannot make a basis, or nothing when they can.
    std::optional<QString> _problem() const;

private:
    QLineEdit* _prefix;
    QLineEdit* _separator;
    QLineEdit* _start;
    QLineEdit* _vfd;
    QPlainTextEdit* _brand;
    QLineEdit* _network;
    QLineEdit* _fieldbus;
    QLineEdit* _power;
    QLineEdit* _material;
    QLineEdit* _form;
    QLineEdit* _plc;
    QPlainTextEdit* _notes;
    QCheckBox* _isolation;
    QCheckBox* _relay;
    QLabel* _message;
    std::optional<ElecDesignBasis> _result;
};

// Shows the dialog modally over the context; the basis to store, or nothing when cancelled.
std::optional<ElecDesignBasis> askElecBasis(QWidget* context, const ElecDesignBasis& basis);

} // namespace kvq
