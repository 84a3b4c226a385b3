/*
 * Asks which kind of document to open by building a short modal dialog on the stack and blocking
 * in run() until it closes. A click on an available row stores its module in chosen and accepts.
 * Any other way out leaves chosen null, and that null is the answer for cancelling.
 */
#include "ui/dialogs/document_type_dialog.h"

#include "ui/dialogs/app_dialog.h"
#include "ui/widgets.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace kvq {

ModulePtr showDocumentTypeDialog(QWidget* context, const QList<ModulePtr>& modules)
{
    AppDialog dialog(context);
    dialog.setTitle(QStringLiteral("打开文档"), 15);
    ModulePtr chosen;
    for (const ModulePtr& module : modules) {
        auto* row = new ClickableFrame(&dialog);
        row->setObjectName(QStringLiteral("documentTypeRow"));
        row->setFixedWidth(400);
        row->setAccessibleName(module->id());
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(6, 6, 6, 6);
        layout->setSpacing(12);
        layout->addWidget(new IconTile(module->icon(), module->accent(), 30, 17, 0.14));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(makeLabel(module->name(), 12, 600));
        texts->addWidget(makeLabel(QStringLiteral("文档后缀 ") + module->suffix()
                + (module->available() ? QString() : QStringLiteral(" · 未开放")),
            11, 400, "muted"));
        layout->addLayout(texts, 1);
        if (module->available()) {
            // dialog and chosen can be captured by reference because run() returns before either
            // leaves scope. module is copied, since the loop's reference ends with each pass.
            row->setOnClick([&dialog, &chosen, module] {
                chosen = module;
                dialog.accept();
            });
        } else {
            setOpacity(row, 0.5);
        }
        dialog.body()->addWidget(row);
    }
    dialog.addButton(QStringLiteral("取消"), ButtonKind::text, [&dialog] { dialog.reject(); });
    dialog.run();
    return chosen;
}

} // namespace kvq
