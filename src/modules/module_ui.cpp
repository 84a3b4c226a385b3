/*
 * Looks up the object that builds a module's screen by its id and routes the document settings
 * command. The builders are shared const instances, so the same id gives the same object on each
 * call, and the settings fallback relies on that identity. An id without its own builders gets a
 * placeholder screen.
 */
#include "modules/module_ui.h"

#include "modules/architecture/ui/architecture_module_ui.h"
#include "modules/linkage/ui/linkage_module_ui.h"
#include "modules/sequence/sequence_module_ui.h"
#include "modules/structure/ui/structure_module_ui.h"

#include <QLabel>

#include "modules/elec/ui/elec_module_ui.h"

namespace kvq {

namespace {

// Stands in for a module whose screen is not built in this application.
class PlaceholderUi : public ModuleUi {
public:
    QWidget* buildWorkspace(const ModuleUiContext&) const override
    {
        auto* label = new QLabel(QStringLiteral("组件未安装"));
        label->setAlignment(Qt::AlignCenter);
        return label;
    }
    QWidget* buildLeftPanel(const ModuleUiContext&, bool) const override { return nullptr; }
    QWidget* buildRightPanel(const ModuleUiContext&, bool) const override { return nullptr; }
    QList<QWidget*> buildToolbarRight(const ModuleUiContext&) const override { return {}; }
    QWidget* buildStatusBar(const ModuleUiContext&) const override { return nullptr; }
};

} // namespace

// Comparing addresses works because moduleUi hands out one instance per id. Without the check, a
// sequence object that reached this body would call itself without end.
void ModuleUi::openDocumentSettings(const ModuleUiContext& ctx) const
{
    const ModuleUi& sequence = moduleUi(QStringLiteral("sequence"));
    if (&sequence != this)
        sequence.openDocumentSettings(ctx);
}

// The local statics are built on the first call and live until the program exits, so a caller may
// keep the returned reference.
const ModuleUi& moduleUi(const QString& id)
{
    // Each module's builders are listed here by id as its editor lands.
    static const ElecModuleUi elec;
    static const SequenceModuleUi sequence;
    static const ArchitectureModuleUi architecture;
    static const LinkageModuleUi linkage;
    static const StructureModuleUi structure;
    static const PlaceholderUi placeholder;
    if (id == QStringLiteral("elec"))
        return elec;
    if (id == QStringLiteral("sequence"))
        return sequence;
    if (id == QStringLiteral("linkage"))
        return linkage;
    if (id == QStringLiteral("architecture"))
        return architecture;
    if (id == QStringLiteral("structure"))
        return structure;
    // Reached for "pid", which has no branch above, and for an empty or unknown id, so callers
    // need no null check.
    return placeholder;
}

} // namespace kvq
