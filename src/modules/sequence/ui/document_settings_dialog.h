#pragma once

#include "model/project.h"
#include "ui/dialogs/app_dialog.h"

#include <functional>

class QLabel;
class QLineEdit;

namespace kvq {

class AppController;

// The text of the cycle field when the dialog opens: the duration in the unit, with no decimals
// in ms and three in s or min.
QString cycleFieldText(double ms, TimeUnit unit);

// The cycle duration in ms that "应用" sets: the typed number taken in the unit; the present
// duration when the text does not read as a number or gives no positive, finite duration, since
// every conversion between time and angle divides by it.
double appliedCycleMs(const QString& text, TimeUnit unit, double presentMs);

// The document-wide settings of the sequence project. The lane and autosave options act at once;
// the name, the cycle and the unit settings are held here and applied together by "应用".
class DocumentSettingsDialog : public AppDialog {
public:
    DocumentSettingsDialog(QWidget* context, AppController& controller);

private:
    void redraw();
    // A tap action that edits the working unit settings and redraws.
    std::function<void()> changeUnits(std::function<void(UnitSettings&)> edit);
    QWidget* buildUnits();
    QWidget* buildOptions();
    void apply();

    AppController& _c;
    UnitSettings _u;
    QLineEdit* _name;
    QLineEdit* _cycle;
    QLabel* _cycleLabel;
    QWidget* _unitsHolder;
    QWidget* _optionsHolder;
};

} // namespace kvq
