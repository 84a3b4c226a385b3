#pragma once

#include "modules/module_ui.h"

class QWidget;

namespace kvq {

class AppController;

// The sequence exports. Each asks for the target through pickFile, writes the whole file at once
// through a temporary file (a failed write leaves an existing file as it was) and reports
// "已导出 <path>" in the status text or a message "导出失败". `view` is the widget that started
// the export: once it is gone the export reports nothing.
void exportSequenceSvg(QWidget* view, AppController& controller, const PickFileFn& pickFile);
// The picture is rendered before the file is chosen.
void exportSequencePng(QWidget* view, AppController& controller, const PickFileFn& pickFile);
// Only the flow chart has a drawio form; other views get an explanation.
void exportSequenceDrawio(QWidget* view, AppController& controller, const PickFileFn& pickFile);

} // namespace kvq
