#pragma once

#include "modules/module_ui.h"

class QWidget;

namespace kvq {

class AppController;

// The architecture exports. Each reads the diagram when it starts, asks for the target through
// pickFile with the name "<project>-架构图<suffix>", writes the whole file through a temporary file
// (a failed write leaves an existing file as it was) and reports "已导出 <path>" in the status
// text or the message "导出失败". `view` is the widget that started the export: once it is gone
// the export reports nothing.
void exportArchSvg(QWidget* view, AppController& controller, const PickFileFn& pickFile);
// The picture is rendered before the file is chosen; a failed rendering asks for no file.
void exportArchPng(QWidget* view, AppController& controller, const PickFileFn& pickFile);
void exportArchDxf(QWidget* view, AppController& controller, const PickFileFn& pickFile);

// The proposed file name of an export: the project's name, "-架构图" and the suffix.
QString archExportName(const QString& projectName, const QString& suffix);

} // namespace kvq
