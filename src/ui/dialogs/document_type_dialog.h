#pragma once

#include "modules/module_registry.h"

class QWidget;

namespace kvq {

// Which module's document to open: one row per module in the list's order; unavailable modules
// are shown dimmed and cannot be chosen. None when cancelled or dismissed.
ModulePtr showDocumentTypeDialog(QWidget* context, const QList<ModulePtr>& modules);

} // namespace kvq
