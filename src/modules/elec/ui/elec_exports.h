#pragma once

// The electrical exports and the AI dialog, as the toolbar and the panels start them.

#include "modules/module_ui.h"

#include <QString>
#include <optional>

class QWidget;

namespace kvq {

class AppController;
struct ElecDoc;
struct ElecProposal;

// The ten exports, in the order of the export menu.
enum class ElecExportKind {
    md,
    ioMd,
    programMd,
    wiringMd,
    installationMd,
    cabinetSelection,
    cabinetLayout,
    xls,
    png,
    simplified,
};

// The export of an export menu value ("md", "ioMd", ... "simplified"); nothing for a value outside
// the menu.
std::optional<ElecExportKind> elecExportKindOf(const QString& value);

// The file name the chooser proposes, made safe to offer; for the two per-cabinet exports it holds
// the cabinet's code, and it is nothing when the document has no cabinet list.
std::optional<QString> elecExportFileName(
    const ElecDoc& doc, const std::optional<QString>& selectedCabinet, ElecExportKind kind);

// Runs one export: builds the report or the image from the current document, asks for the target
// through ctx.pickFile with the proposed name and writes the file through a temporary file. Reports
// "已导出 <path>" in the status text, or the message "导出失败" for a failure while building or
// writing; a per-cabinet export without a cabinet list sets "还没有电气柜清单". A cancelled choice
// does nothing. `view` is the widget that started the export: once it is gone nothing is reported.
// Only the controller, the chooser and the palette are taken from ctx, so ctx may go meanwhile.
void runElecExport(const ModuleUiContext& ctx, QWidget* view, ElecExportKind kind);
// The same for an export menu value; a value outside the menu does nothing.
void runElecExport(const ModuleUiContext& ctx, QWidget* view, const QString& value);

// The electrical AI dialog over the context with the page context text (elecAiFullContext); the
// proposal of the AI service, or nothing when cancelled. The caller applies it.
std::optional<ElecProposal> showElecAiDialog(QWidget* context, const QString& pageContext);

} // namespace kvq
