/*
 * Maps export menu values to kinds, proposes a file name for each kind and produces the bytes of
 * the Markdown reports, the cabinet table and the topology images. The string overload of
 * runElecExport resolves the kind and calls the other overload, which settles the name first and
 * stops with a status message when a per-cabinet export finds no cabinet. Name and content look
 * the cabinet up in the same document with the same selection, so the code in the file name
 * matches the report. The content is made in a callback handed to buildAndExport.
 */
#include "modules/elec/ui/elec_exports.h"

#include "modules/elec/elec_commands.h"
#include "modules/elec/export/elec_export.h"
#include "modules/elec/render/elec_topology_png.h"
#include "modules/elec/ui/elec_pages.h"
#include "modules/module_export.h"
#include "state/app_controller.h"
#include "theme/tokens.h"
#include "ui/dialogs/file_browser.h"

#include <QWidget>

namespace kvq {

namespace {

bool isPng(ElecExportKind kind)
{
    return kind == ElecExportKind::png || kind == ElecExportKind::simplified;
}

// Both image kinds give ".png" and every kind that is neither an image nor the xls table gives
// ".md". runElecExport passes the same suffix to the chooser that elecExportFileName puts into the
// name, so the two agree.
QString suffixOf(ElecExportKind kind)
{
    if (isPng(kind))
        return QStringLiteral(".png");
    return kind == ElecExportKind::xls ? QStringLiteral(".xls") : QStringLiteral(".md");
}

// The kinds that report on one cabinet; for these runElecExport has to find a cabinet before
// buildElecExport runs.
bool perCabinet(ElecExportKind kind)
{
    return kind == ElecExportKind::cabinetSelection || kind == ElecExportKind::cabinetLayout;
}

// The report text or the image; may throw (ElecPngError for the image).
QByteArray buildElecExport(const ElecDoc& doc, const ElecCabinetSpec* cabinet, ElecExportKind kind,
    const Clock& clock, const Tokens& tokens)
{
    // The text kinds return from inside the switch, encoded as UTF-8. The two image kinds break
    // out to the renderer below it, where the flag tells the simplified drawing from the full one.
    switch (kind) {
    case ElecExportKind::md:
        return elecA4MasterMarkdown(doc, clock).toUtf8();
    case ElecExportKind::ioMd:
        return elecA4IoMarkdown(doc, clock).toUtf8();
    case ElecExportKind::programMd:
        return elecA4ProgramMarkdown(doc, clock).toUtf8();
    case ElecExportKind::wiringMd:
        return elecA4WiringMarkdown(doc, clock).toUtf8();
    case ElecExportKind::installationMd:
        return elecA4InstallationMarkdown(doc, clock).toUtf8();
    // The two cabinet reports dereference the pointer unchecked: the caller must pass a cabinet
    // for them, while the other kinds accept null.
    case ElecExportKind::cabinetSelection:
        return elecA4CabinetSelectionMarkdown(doc, *cabinet, clock).toUtf8();
    case ElecExportKind::cabinetLayout:
        return elecA4CabinetLayoutMarkdown(doc, *cabinet, clock).toUtf8();
    case ElecExportKind::xls:
        return elecCabinetXls(doc).toUtf8();
    case ElecExportKind::png:
    case ElecExportKind::simplified:
        break;
    }
    return renderElecTopologyPngBytes(doc, kind == ElecExportKind::simplified, tokens);
}

} // namespace

// The comparison is exact and case-sensitive: "ioMd" is found, "iomd" gives nothing.
std::optional<ElecExportKind> elecExportKindOf(const QString& value)
{
    static const std::pair<QLatin1String, ElecExportKind> kinds[] = {
        { QLatin1String("md"), ElecExportKind::md },
        { QLatin1String("ioMd"), ElecExportKind::ioMd },
        { QLatin1String("programMd"), ElecExportKind::programMd },
        { QLatin1String("wiringMd"), ElecExportKind::wiringMd },
        { QLatin1String("installationMd"), ElecExportKind::installationMd },
        { QLatin1String("cabinetSelection"), ElecExportKind::cabinetSelection },
        { QLatin1String("cabinetLayout"), ElecExportKind::cabinetLayout },
        { QLatin1String("xls"), ElecExportKind::xls },
        { QLatin1String("png"), ElecExportKind::png },
        { QLatin1String("simplified"), ElecExportKind::simplified },
    };
    for (const auto& [name, kind] : kinds) {
        if (value == name)
            return kind;
    }
    return std::nullopt;
}

std::optional<QString> elecExportFileName(
    const ElecDoc& doc, const std::optional<QString>& selectedCabinet, ElecExportKind kind)
{
    QString name;
    switch (kind) {
    // Both total lists share one base name and differ by suffix: 电气配电柜总清单.md and 电气配电柜总清单.xls.
    case ElecExportKind::md:
    case ElecExportKind::xls:
        name = QStringLiteral("电气配电柜总清单");
        break;
    case ElecExportKind::ioMd:
        name = QStringLiteral("电气IO清单");
        break;
    case ElecExportKind::programMd:
        name = QStringLiteral("程序块逻辑");
        break;
    case ElecExportKind::wiringMd:
        name = QStringLiteral("电气接线图");
        break;
    case ElecExportKind::installationMd:
        name = QStringLiteral("电气柜安装图");
        break;
    case ElecExportKind::cabinetSelection:
    case ElecExportKind::cabinetLayout: {
        // A missing cabinet ends the export here, before a chooser opens or a report is built.
        const ElecCabinetSpec* cabinet = elecShownCabinet(doc, selectedCabinet);
        if (!cabinet)
            return std::nullopt;
        name = (kind == ElecExportKind::cabinetSelection ? QStringLiteral("柜内选型清单_")
                                                         : QStringLiteral("柜内排布_"))
            + cabinet->code;
        break;
    }
    case ElecExportKind::png:
        name = QStringLiteral("网络拓扑图");
        break;
    case ElecExportKind::simplified:
        name = QStringLiteral("简化网络拓扑");
        break;
    }
    return safeFileName(name + suffixOf(kind));
}

void runElecExport(const ModuleUiContext& ctx, QWidget* view, ElecExportKind kind)
{
    // Copies: the caller's context may be rebuilt while the chooser is open.
    AppController& controller = *ctx.controller;
    const PickFileFn pickFile = ctx.pickFile;
    const Tokens tokens = ctx.tok ? *ctx.tok : themePalette(controller);
    // Holding the document pointer keeps the name, the cabinet pointer and the report on one
    // document, even if the project takes a new one in the meantime.
    const ElecDocPtr doc = controller.project().elec;
    const std::optional<QString>& selected = controller.elec().elecSelectedCabinet();
    const std::optional<QString> name = elecExportFileName(*doc, selected, kind);
    if (!name) {
        controller.setStatus(QStringLiteral("还没有电气柜清单"));
        return;
    }
    const ElecCabinetSpec* cabinet = perCabinet(kind) ? elecShownCabinet(*doc, selected) : nullptr;
    const Clock& clock = controller.clock();
    // The callback refers to this function's locals, so it may run only until this call returns.
    buildAndExport(view, controller, pickFile, suffixOf(kind), *name,
        [&] { return buildElecExport(*doc, cabinet, kind, clock, tokens); });
}

void runElecExport(const ModuleUiContext& ctx, QWidget* view, const QString& value)
{
    if (const std::optional<ElecExportKind> kind = elecExportKindOf(value))
        runElecExport(ctx, view, *kind);
}

} // namespace kvq
