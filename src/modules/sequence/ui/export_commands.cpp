/*
 * Turns the current sequence project into SVG, PNG or drawio bytes in memory and passes them to
 * writeExport with the path the picker gave. An exception while the bytes are made goes to
 * reportExportFailure and ends the export before writing; a picker that is unset or gives no path
 * ends it silently. The view is held in a QPointer, because it may be gone by the time a step
 * returns.
 */
#include "modules/sequence/ui/export_commands.h"

#include "modules/module_export.h"
#include "modules/sequence/export/drawio_writer.h"
#include "modules/sequence/export/png_export.h"
#include "modules/sequence/export/svg_writer.h"
#include "state/app_controller.h"
#include "ui/dialogs/app_dialog.h"

#include <QPointer>
#include <QWidget>
#include <exception>

namespace kvq {

namespace {

// No picker and no path chosen give the same empty result, so callers need one check. A project
// named "Line1" with ".svg" suggests "Line1.svg".
std::optional<QString> pickTarget(const PickFileFn& pickFile, const Project& project, const QString& suffix)
{
    if (!pickFile)
        return std::nullopt;
    return pickFile(true, suffix, project.name + suffix);
}

} // namespace

void exportSequenceSvg(QWidget* view, AppController& controller, const PickFileFn& pickFile)
{
    const QPointer<QWidget> mounted(view);
    const std::optional<QString> path = pickTarget(pickFile, controller.project(), QStringLiteral(".svg"));
    if (!path)
        return;
    QByteArray bytes;
    try {
        // Fetched again after the picker has returned, so the drawing shows the project as it is
        // then.
        const Project& project = controller.project();
        bytes = SvgWriter(project.viewState.mode, project, themePalette(controller)).build().toUtf8();
    } catch (const std::exception& error) {
        reportExportFailure(mounted, error);
        return;
    }
    writeExport(mounted, controller, *path, bytes);
}

void exportSequencePng(QWidget* view, AppController& controller, const PickFileFn& pickFile)
{
    const QPointer<QWidget> mounted(view);
    QByteArray bytes;
    try {
        bytes = renderExportPng(controller.criticalIds(), controller.criticalEdges(), controller.project(),
            themePalette(controller));
    } catch (const std::exception& error) {
        reportExportFailure(mounted, error);
        return;
    }
    // Rendering may outlast the view; without this check a picker would open for a view that is
    // gone.
    if (!mounted)
        return;
    const std::optional<QString> path = pickTarget(pickFile, controller.project(), QStringLiteral(".png"));
    if (!path)
        return;
    writeExport(mounted, controller, *path, bytes);
}

void exportSequenceDrawio(QWidget* view, AppController& controller, const PickFileFn& pickFile)
{
    const QPointer<QWidget> mounted(view);
    if (controller.project().viewState.mode != ViewMode::flow) {
        if (mounted)
            showMessage(view, QStringLiteral("导出 drawio"),
                QStringLiteral("仅流程图视图支持导出 drawio；条形 / 圆周视图请导出 SVG 或 PNG。"));
        return;
    }
    QByteArray bytes;
    // Building comes before the picker, so a failure is reported without first asking for a file.
    try {
        bytes = DrawioWriter(controller.project(), themePalette(controller)).build().toUtf8();
    } catch (const std::exception& error) {
        reportExportFailure(mounted, error);
        return;
    }
    const std::optional<QString> path = pickTarget(pickFile, controller.project(), QStringLiteral(".drawio"));
    if (!path)
        return;
    writeExport(mounted, controller, *path, bytes);
}

} // namespace kvq
