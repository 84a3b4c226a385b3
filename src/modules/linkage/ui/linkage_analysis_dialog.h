#pragma once

#include "modules/module_ui.h"

class QWidget;

namespace kvq {

class AppController;

// The motion analysis dialog, modal over context; returns once it is closed. While it is open it
// shows sampled frames on the mechanism canvas without undo entries; closing puts the document it
// opened on back. A click beside it does not close it.
void showLinkageAnalysis(QWidget* context, AppController& controller, const PickFileFn& pickFile);

} // namespace kvq
