#pragma once

#include "modules/module_ui.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <exception>
#include <functional>

class QWidget;

namespace kvq {

class AppController;
struct Tokens;

// What the export commands of the modules share: the palette of the current theme, and the last
// step of every export, which writes the bytes and reports the outcome.

// The dark palette when the controller's theme is dark, the light one otherwise.
const Tokens& themePalette(const AppController& controller);

// The message "导出失败" with the error text, while the view that started the export is there.
void reportExportFailure(const QPointer<QWidget>& view, const std::exception& error);

// Writes the bytes over the path through a temporary file (a failed write leaves an existing file
// as it was; a missing folder is not created) and reports "已导出 <path>" in the status text or the
// failure, while the view is still there.
void writeExport(
    const QPointer<QWidget>& view, AppController& controller, const QString& path, const QByteArray& bytes);

// Makes the bytes first (a failure is reported), so that edits made while the chooser is open stay
// out of the file; then, while the view is still there, asks for the target through pickFile with
// the proposed name and writes them there. A cancelled choice writes nothing.
void buildAndExport(QWidget* view, AppController& controller, const PickFileFn& pickFile, const QString& suffix,
    const QString& defaultName, const std::function<QByteArray()>& build);

} // namespace kvq
