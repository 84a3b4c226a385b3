#pragma once

#include "modules/module_ui.h"
#include "theme/tokens.h"

#include <QList>
#include <QWidget>

class QLabel;

namespace kvq {

class AppController;
class ArchSwitchRow;
class ArchTap;

// The architecture module's left panel body: recognition, drawing aids, grid, connector notes,
// the shape library, the colours, clearing the canvas and the hints. Built once per activation;
// every notification refreshes the switches, chips and swatches in place. Each control calls one
// command of controller.architecture().
class ArchLeftBody : public QWidget {
public:
    explicit ArchLeftBody(const ModuleUiContext& ctx);
    void refresh();

private:
    AppController& _c;
    Tokens _t;
    ArchSwitchRow* _autoRecognize;
    QLabel* _manualNote;
    ArchSwitchRow* _ortho;
    ArchSwitchRow* _polar;
    QWidget* _polarChipsRow;
    QList<ArchTap*> _polarChips;
    ArchSwitchRow* _rulers;
    ArchSwitchRow* _gridSnap;
    QList<ArchTap*> _gridChips;
    QList<ArchTap*> _swatches;
};

} // namespace kvq
