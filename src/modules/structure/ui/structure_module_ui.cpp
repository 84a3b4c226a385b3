#include "modules/structure/ui/structure_module_ui.h"

#include "modules/structure/ui/structure_canvas.h"
#include "modules/structure/ui/structure_ui.h"
#include "theme/qt_theme.h"
#include "ui/widgets.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kvq {

namespace {

constexpr int shadowWidth = 20;

// A side panel: its title and the shell's panel controls above the scrolling body. Docked, a line
// on its inner edge; floating, a frame all round and a soft shadow towards the workspace.
class StructurePanelFrame : public QWidget {
public:
    StructurePanelFrame(const ModuleUiContext& ctx, bool left, bool floating)
        : _tokens(ctx.tok ? *ctx.tok : tok())
        , _left(left)
        , _floating(floating)
    {
        setObjectName(left ? QStringLiteral("structureLeftPanel") : QStringLiteral("structureRightPanel"));
        setFixedWidth(qRound(left ? ctx.leftPanelWidth : ctx.rightPanelWidth) + (floating ? shadowWidth : 0));
        auto* outer = new QVBoxLayout(this);
        outer->setSpacing(0);
        const int towards = floating ? shadowWidth : 0;
        outer->setContentsMargins(1 + (left ? 0 : towards), 1, 1 + (left ? towards : 0), 1);
        auto* header = new QHBoxLayout;
        header->setContentsMargins(12, 8, 8, 6);
        QLabel* title = makeLabel(
            left ? QStringLiteral("结构推理 · 输入与求解") : QStringLiteral("结果 · 分析"), 13, 600);
        header->addWidget(title, 1);
        if (ctx.panelControls)
            if (QWidget* controls = ctx.panelControls(left))
                header->addWidget(controls);
        outer->addLayout(header);
        auto* scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The bar's room is kept, so that rows do not wrap anew when the content starts to scroll.
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        scroll->viewport()->setAutoFillBackground(false);
        auto* body = new StructurePanelBody(StructureUiEnv::from(ctx), left);
        body->setAutoFillBackground(false);
        scroll->setWidget(body);
        outer->addWidget(scroll, 1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const Tokens& t = _tokens;
        if (!_floating) {
            p.fillRect(rect(), qcolor(t.surface));
            p.fillRect(QRect(_left ? width() - 1 : 0, 0, 1, height()), qcolor(t.border));
            return;
        }
        const QRect card
            = _left ? rect().adjusted(0, 0, -shadowWidth, 0) : rect().adjusted(shadowWidth, 0, 0, 0);
        // A black shadow at 40 %, fading over 20 pixels, cast towards the workspace.
        QLinearGradient shade(_left ? card.right() : card.left(), 0, _left ? width() : 0, 0);
        shade.setColorAt(0, QColor(0, 0, 0, 102));
        shade.setColorAt(1, QColor(0, 0, 0, 0));
        p.fillRect(_left ? QRect(card.right() + 1, 4, shadowWidth, height() - 4)
                         : QRect(0, 4, shadowWidth, height() - 4),
            shade);
        p.fillRect(card, qcolor(t.surface));
        p.setPen(qcolor(t.borderStrong));
        p.drawRect(card.adjusted(0, 0, -1, -1));
    }

private:
    Tokens _tokens;
    bool _left;
    bool _floating;
};

} // namespace

QWidget* StructureModuleUi::buildWorkspace(const ModuleUiContext& ctx) const
{
    return ctx.controller ? new StructureCanvas(*ctx.controller) : nullptr;
}

QWidget* StructureModuleUi::buildLeftPanel(const ModuleUiContext& ctx, bool floating) const
{
    return ctx.controller ? new StructurePanelFrame(ctx, true, floating) : nullptr;
}

QWidget* StructureModuleUi::buildRightPanel(const ModuleUiContext& ctx, bool floating) const
{
    return ctx.controller ? new StructurePanelFrame(ctx, false, floating) : nullptr;
}

QList<QWidget*> StructureModuleUi::buildToolbarCenter(const ModuleUiContext& ctx, bool) const
{
    if (!ctx.controller)
        return {};
    return { buildStructureToolbarGroup(StructureUiEnv::from(ctx), true) };
}

QList<QWidget*> StructureModuleUi::buildToolbarRight(const ModuleUiContext& ctx) const
{
    if (!ctx.controller)
        return {};
    return { buildStructureToolbarGroup(StructureUiEnv::from(ctx), false) };
}

QWidget* StructureModuleUi::buildStatusBar(const ModuleUiContext& ctx) const
{
    return buildStructureStatusBar(ctx);
}

} // namespace kvq
