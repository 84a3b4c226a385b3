#include "modules/linkage/ui/linkage_module_ui.h"

#include "modules/linkage/linkage_commands.h"
#include "modules/linkage/ui/linkage_dialogs.h"
#include "modules/linkage/ui/linkage_panel.h"
#include "modules/linkage/ui/linkage_screens.h"
#include "modules/linkage/ui/linkage_view.h"
#include "state/app_controller.h"
#include "theme/qt_theme.h"
#include "ui/widgets.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kvq {

namespace {

constexpr int shadowWidth = 10;

// ---- Panel bodies. The left and right panel bodies are mounted here, and only here.

QWidget* leftPanelBody(const ModuleUiContext& ctx)
{
    return new LinkageLeftBody(ctx);
}

QWidget* rightPanelBody(const ModuleUiContext& ctx)
{
    return new LinkageRightBody(ctx);
}

// ---- Panel frames

// A side panel: header with its title and the shell's panel controls above the body. A docked
// panel has a dividing line towards the workspace; a floating one a frame and a shadow there.
class LinkagePanelFrame : public QWidget {
public:
    LinkagePanelFrame(const ModuleUiContext& ctx, bool left, bool floating)
        : _tokens(ctx.tok ? *ctx.tok : tok())
        , _left(left)
        , _floating(floating)
    {
        setObjectName(left ? QStringLiteral("linkageLeftPanel") : QStringLiteral("linkageRightPanel"));
        const double width = left ? ctx.leftPanelWidth : ctx.rightPanelWidth;
        setFixedWidth(qRound(width) + (floating ? shadowWidth : 0));
        auto* outer = new QVBoxLayout(this);
        outer->setSpacing(0);
        const int shadowLeft = floating && !left ? shadowWidth : 0;
        const int shadowRight = floating && left ? shadowWidth : 0;
        if (floating)
            outer->setContentsMargins(1 + shadowLeft, 1, 1 + shadowRight, 1);
        else
            outer->setContentsMargins(left ? 0 : 1, 0, left ? 1 : 0, 0);

        auto* header = new QHBoxLayout;
        header->setContentsMargins(12, 8, 8, 6);
        header->setSpacing(4);
        QLabel* title = makeLabel(left ? QStringLiteral("机构仿真 · 设计工具") : QStringLiteral("属性 · 机构"), 13, 600);
        title->setObjectName(QStringLiteral("linkagePanelTitle"));
        header->addWidget(title, 1);
        if (ctx.panelControls)
            if (QWidget* controls = ctx.panelControls(left))
                header->addWidget(controls);
        outer->addLayout(header);

        QWidget* body = left ? leftPanelBody(ctx) : rightPanelBody(ctx);
        body->setObjectName(body->objectName().isEmpty() ? QStringLiteral("linkagePanelBody") : body->objectName());
        if (left) {
            auto* scroll = new QScrollArea;
            scroll->setWidgetResizable(true);
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            // The bar's room is kept even when nothing scrolls: otherwise selecting enough elements
            // to need it narrows the body, the chip rows wrap anew and the tools jump under the pointer.
            scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            scroll->viewport()->setAutoFillBackground(false);
            body->setAutoFillBackground(false);
            scroll->setWidget(body);
            outer->addWidget(scroll, 1);
        } else {
            outer->addWidget(body, 1);
        }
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
        const QRect card = _left ? rect().adjusted(0, 0, -shadowWidth, 0) : rect().adjusted(shadowWidth, 0, 0, 0);
        const QRect shadow = _left ? QRect(card.right() + 1, 0, shadowWidth, height()) : QRect(0, 0, shadowWidth, height());
        QLinearGradient shade(_left ? card.right() : card.left(), 0, _left ? width() : 0, 0);
        shade.setColorAt(0, withOpacity(t.shadow, t.shadowOpacity));
        shade.setColorAt(1, withOpacity(t.shadow, 0));
        p.fillRect(shadow, shade);
        p.fillRect(card, qcolor(t.surface));
        p.setPen(qcolor(t.border));
        p.drawRect(card.adjusted(0, 0, -1, -1));
    }

private:
    Tokens _tokens;
    bool _left;
    bool _floating;
};

} // namespace

LinkageCanvasDialogs linkageCanvasDialogs(const ModuleUiContext& ctx)
{
    // The dialogs open over the screen context; once it is gone they open no more.
    const QPointer<QWidget> context(ctx.context);
    AppController* c = ctx.controller;
    LinkageCanvasDialogs dialogs;
    dialogs.barLength = [context, c](const LinkBar& bar, std::function<void(double, bool)> apply) {
        if (!context)
            return;
        const LinkageDocPtr doc = c->project().linkage;
        if (const auto spec = askLinkageBarLength(context, bar, *doc))
            apply(spec->length, spec->locked);
    };
    dialogs.dimension = [context, c](const LinkDimension& dimension, std::function<void(const LinkDimension&)> apply) {
        if (!context)
            return;
        if (const auto changed = showLinkageDimensionDialog(context, *c, dimension))
            apply(*changed);
    };
    dialogs.number = [context](const QString& title, double initial, const QString& suffix, const QString& hint,
                         std::function<void(double)> apply) {
        if (!context)
            return;
        if (const auto value = askLinkageNumber(context, title, initial, { suffix, hint }))
            apply(*value);
    };
    dialogs.bevelPair = [context](std::function<void(const LinkBevelPairSpec&)> apply) {
        if (!context)
            return;
        if (const auto spec = askLinkageBevelPair(context))
            apply(*spec);
    };
    return dialogs;
}

QWidget* LinkageModuleUi::buildWorkspace(const ModuleUiContext& ctx) const
{
    if (!ctx.controller)
        return nullptr;
    auto* workspace = new QWidget;
    workspace->setObjectName(QStringLiteral("linkageWorkspace"));
    QPalette palette = workspace->palette();
    palette.setColor(QPalette::Window, qcolor(ctx.tok ? ctx.tok->canvasBg : tok().canvasBg));
    workspace->setPalette(palette);
    workspace->setAutoFillBackground(true);
    auto* canvas = new LinkageView(*ctx.controller, workspace);
    canvas->setDialogs(linkageCanvasDialogs(ctx));
    auto* layout = new QGridLayout(workspace);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(canvas, 0, 0);
    return workspace;
}

QWidget* LinkageModuleUi::buildLeftPanel(const ModuleUiContext& ctx, bool floating) const
{
    return ctx.controller ? new LinkagePanelFrame(ctx, true, floating) : nullptr;
}

QWidget* LinkageModuleUi::buildRightPanel(const ModuleUiContext& ctx, bool floating) const
{
    return ctx.controller ? new LinkagePanelFrame(ctx, false, floating) : nullptr;
}

QList<QWidget*> LinkageModuleUi::buildToolbarCenter(const ModuleUiContext& ctx, bool compact) const
{
    return buildLinkageToolbarCenter(ctx, compact);
}

QList<QWidget*> LinkageModuleUi::buildToolbarRight(const ModuleUiContext& ctx) const
{
    return buildLinkageToolbarRight(ctx);
}

QWidget* LinkageModuleUi::buildStatusBar(const ModuleUiContext& ctx) const
{
    return buildLinkageStatusBar(ctx);
}

ModuleShortcuts LinkageModuleUi::buildShortcuts(const ModuleUiContext& ctx) const
{
    if (!ctx.controller)
        return {};
    AppController* c = ctx.controller;
    return {
        { QKeySequence(Qt::CTRL | Qt::Key_A), [c] { c->linkage().selectAllLinkage(); } },
        { QKeySequence(Qt::Key_Delete), [c] { c->linkage().deleteLinkageSelection(); } },
        { QKeySequence(Qt::Key_Escape), [c] { c->linkage().escapeLinkage(); } },
    };
}

} // namespace kvq
