#include "modules/sequence/ui/export_commands.h"

#include "modules/sequence/export/drawio_writer.h"
#include "modules/sequence/export/png_export.h"
#include "modules/sequence/export/svg_writer.h"
#include "persistence/file_io.h"
#include "state/app_controller.h"
#include "ui/dialogs/app_dialog.h"

#include <QPointer>
#include <QWidget>
#include <exception>

namespace kvq {

namespace {

const Tokens& exportPalette(const AppController& controller)
{
    return controller.brightness() == Brightness::dark ? Tokens::dark : Tokens::light;
}

std::optional<QString> pickTarget(const PickFileFn& pickFile, const Project& project, const QString& suffix)
{
    if (!pickFile)
        return std::nullopt;
    return pickFile(true, suffix, project.name + suffix);
}

void failed(const QPointer<QWidget>& view, const std::exception& error)
{
    if (view)
        showMessage(view, QStringLiteral("导出失败"), QString::fromUtf8(error.what()));
}

// Writes the bytes over the path and reports the outcome while the view is still there. The
// folder is not created: a path into a missing folder is a failure to report.
void writeExport(
    const QPointer<QWidget>& view, AppController& controller, const QString& path, const QByteArray& bytes)
{
    try {
        writeFileAtomically(path, bytes, false);
    } catch (const std::exception& error) {
        failed(view, error);
        return;
    }
    if (view)
        controller.setStatus(QStringLiteral("已导出 ") + path);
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
        const Project& project = controller.project();
        bytes = SvgWriter(project.viewState.mode, project, exportPalette(controller)).build().toUtf8();
    } catch (const std::exception& error) {
        failed(mounted, error);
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
            exportPalette(controller));
    } catch (const std::exception& error) {
        failed(mounted, error);
        return;
    }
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
    try {
        bytes = DrawioWriter(controller.project(), exportPalette(controller)).build().toUtf8();
    } catch (const std::exception& error) {
        failed(mounted, error);
        return;
    }
    const std::optional<QString> path = pickTarget(pickFile, controller.project(), QStringLiteral(".drawio"));
    if (!path)
        return;
    writeExport(mounted, controller, *path, bytes);
}

} // namespace kvq
