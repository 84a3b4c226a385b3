/*
 * Produces the diagram as SVG text, a PNG picture or DXF data and passes it to buildAndExport
 * together with a proposed file name. The three entry points differ in their suffix and in the
 * lambda that builds the bytes; exportBuilt puts both on the shared path. The lambdas hold the
 * controller by reference, so it must outlive the call that runs them.
 */
#include "modules/architecture/ui/arch_export_commands.h"

#include "modules/architecture/domain/arch_dxf.h"
#include "modules/architecture/domain/arch_export.h"
#include "modules/architecture/render/arch_png_export.h"
#include "modules/module_export.h"
#include "state/app_controller.h"

#include <QWidget>
#include <functional>

namespace kvq {

namespace {

void exportBuilt(QWidget* view, AppController& controller, const PickFileFn& pickFile, const QString& suffix,
    const std::function<QByteArray()>& build)
{
    buildAndExport(
        view, controller, pickFile, suffix, archExportName(controller.project().name, suffix), build);
}

} // namespace

QString archExportName(const QString& projectName, const QString& suffix)
{
    // The name goes in unchanged: "Shop" with ".svg" gives "Shop-架构图.svg", and an empty name gives
    // "-架构图.svg".
    return projectName + QStringLiteral("-架构图") + suffix;
}

void exportArchSvg(QWidget* view, AppController& controller, const PickFileFn& pickFile)
{
    exportBuilt(view, controller, pickFile, QStringLiteral(".svg"),
        [&controller] { return buildArchSvg(themePalette(controller), controller.project().arch).toUtf8(); });
}

void exportArchPng(QWidget* view, AppController& controller, const PickFileFn& pickFile)
{
    exportBuilt(view, controller, pickFile, QStringLiteral(".png"), [&controller] {
        const Project& project = controller.project();
        return renderArchPng(themePalette(controller), project.arch, project.name);
    });
}

void exportArchDxf(QWidget* view, AppController& controller, const PickFileFn& pickFile)
{
    exportBuilt(view, controller, pickFile, QStringLiteral(".dxf"),
        [&controller] { return buildArchDxf(controller.project().arch); });
}

} // namespace kvq
