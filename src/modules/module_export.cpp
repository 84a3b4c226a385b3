/*
 * Carries an export from building its bytes to a written file and a reported outcome. Views are
 * held through QPointer, which becomes null when the widget is destroyed, so a late report is
 * dropped instead of reaching a dead widget.
 */
#include "modules/module_export.h"

#include "persistence/file_io.h"
#include "state/app_controller.h"
#include "theme/tokens.h"
#include "ui/dialogs/app_dialog.h"

namespace kvq {

const Tokens& themePalette(const AppController& controller)
{
    return controller.brightness() == Brightness::dark ? Tokens::dark : Tokens::light;
}

void reportExportFailure(const QPointer<QWidget>& view, const std::exception& error)
{
    if (view)
        showMessage(view, QStringLiteral("导出失败"), QString::fromUtf8(error.what()));
}

void writeExport(
    const QPointer<QWidget>& view, AppController& controller, const QString& path, const QByteArray& bytes)
{
    try {
        writeFileAtomically(path, bytes, false);
    } catch (const std::exception& error) {
        reportExportFailure(view, error);
        // Leaves early so that the success status never follows a failed write.
        return;
    }
    if (view)
        controller.setStatus(QStringLiteral("已导出 ") + path);
}

void buildAndExport(QWidget* view, AppController& controller, const PickFileFn& pickFile, const QString& suffix,
    const QString& defaultName, const std::function<QByteArray()>& build)
{
    const QPointer<QWidget> mounted(view);
    QByteArray bytes;
    try {
        bytes = build();
    } catch (const std::exception& error) {
        reportExportFailure(mounted, error);
        return;
    }
    if (!mounted || !pickFile)
        return;
    // If the view disappears during the choice, the file is still written and only the report is
    // lost.
    if (const std::optional<QString> path = pickFile(true, suffix, defaultName))
        writeExport(mounted, controller, *path, bytes);
}

} // namespace kvq
