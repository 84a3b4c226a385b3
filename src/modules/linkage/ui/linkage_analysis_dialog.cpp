#include "modules/linkage/ui/linkage_analysis_dialog.h"

#include "modules/linkage/linkage_commands.h"
#include "state/app_controller.h"
#include "ui/dialogs/app_dialog.h"

namespace kvq {

void showLinkageAnalysis(QWidget* context, AppController& controller, const PickFileFn& pickFile)
{
    Q_UNUSED(pickFile);
    const LinkageDocPtr opening = controller.project().linkage;
    AppDialog dialog(context, AppDialog::Dismiss::escapeOnly);
    dialog.setTitle(QStringLiteral("运动学 / 受力分析 · 位移 / 速度 / 加速度 / 支反力"));
    dialog.addButton(QStringLiteral("关闭"), ButtonKind::text, [&dialog] { dialog.reject(); });
    dialog.run();
    controller.linkage()._applyLinkageFrame(opening);
}

} // namespace kvq
