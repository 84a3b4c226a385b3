#pragma once

#include "ui/dialogs/app_dialog.h"

namespace kvq {

class AppController;

// The six statistics of the present project, computed once when the dialog is built.
class CycleStatsDialog : public AppDialog {
public:
    CycleStatsDialog(QWidget* context, AppController& controller);
};

} // namespace kvq
