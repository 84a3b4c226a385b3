/*
 * Builds the mechanism's toolbar groups and status bar and ties them to the application
 * controller. Clicks call controller commands, and callbacks given to followController read the
 * state back into icons, texts and enabled flags, so the widgets keep no model state of their own.
 * The callbacks hold a plain controller pointer, which must outlive the widgets. Values needed
 * after a builder returns are copied out of the context, which is just a reference during the
 * call.
 */
#include "modules/architecture/architecture_commands.h"
#include "modules/linkage/linkage_commands.h"
#include "modules/linkage/ui/linkage_export_commands.h"
#include "modules/linkage/ui/linkage_screens.h"
#include "modules/linkage/ui/linkage_status.h"
#include "state/app_controller.h"
#include "theme/qt_theme.h"
#include "ui/controller_bridge.h"
#include "ui/icons.h"
#include "ui/module_bars.h"
#include "ui/ui_font.h"
#include "ui/widgets.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QToolButton>

namespace kvq {

namespace {

constexpr int minTarget = 34;

// A toolbar button with a symbol and a tooltip, a label beside the symbol when one is given; the
// symbol is drawn dimmed while the button is disabled.
QToolButton* toolButton(const ModuleUiContext& ctx, const QString& name, const QString& icon, const QString& tip,
    const QString& label = QString())
{
    const Tokens& t = tok();
    // Created without a parent; it gets one when it is put into a layout on a widget.
    auto* button = new QToolButton;
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(tip);
    button->setMinimumSize(minTarget, minTarget);
    button->setIconSize(QSize(18, 18));
    // Both states get their own pixmap, since Qt would otherwise derive the disabled look from the
    // normal one.
    QIcon both;
    both.addPixmap(materialPixmap(icon, qcolor(t.text), 18), QIcon::Normal);
    both.addPixmap(materialPixmap(icon, withOpacity(t.textMute, 0.45), 18), QIcon::Disabled);
    button->setIcon(both);
    if (!label.isEmpty()) {
        button->setText(label);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setFont(uiFont(toolbarFontSize(ctx, 12), 500));
    }
    return button;
}

void setIconIfChanged(QToolButton* button, const QString& icon, const QString& tip)
{
    // The property remembers the last icon name. It is missing at first, so the first call sets
    // icon and tooltip. A new tooltip with the same icon is not applied, so an icon name must
    // stand for one tooltip.
    if (button->property("iconName").toString() == icon)
        return;
    button->setProperty("iconName", icon);
    button->setIcon(materialIcon(icon, qcolor(tok().text), 18));
    button->setToolTip(tip);
}

QWidget* zoomBox(const ModuleUiContext& ctx)
{
    AppController* c = ctx.controller;
    QFrame* box = toolbarGroup(tok(), QStringLiteral("linkageZoomBox"));
    // The cast is unchecked: toolbarGroup must give its box a QHBoxLayout.
    auto* row = static_cast<QHBoxLayout*>(box->layout());
    QToolButton* out = toolButton(ctx, QStringLiteral("linkageZoomOut"), QStringLiteral("remove"), QString());
    QToolButton* in = toolButton(ctx, QStringLiteral("linkageZoomIn"), QStringLiteral("add"), QString());
    // Smaller than the usual target, so the pair fits around the text inside the box.
    for (QToolButton* b : { out, in })
        b->setMinimumSize(26, 26);
    // The button is also the connection's context, so the connection ends when the button is
    // destroyed.
    QObject::connect(out, &QToolButton::clicked, out, [c] { c->linkage().linkageZoomBy(0.9); });
    QObject::connect(in, &QToolButton::clicked, in, [c] { c->linkage().linkageZoomBy(1.1); });
    QLabel* text = makeLabel(QString(), toolbarFontSize(ctx, 11), 600);
    text->setObjectName(QStringLiteral("linkageZoomText"));
    text->setAlignment(Qt::AlignCenter);
    // Room for a three-digit percentage in the label's own font plus 8 pixels, so the box keeps
    // its width while the zoom changes between 90% and 110%.
    text->setMinimumWidth(QFontMetrics(text->font()).horizontalAdvance(QStringLiteral("800%")) + 8);
    row->addWidget(out);
    row->addWidget(text);
    row->addWidget(in);
    // The document is fetched through the controller at each refresh rather than held, so a
    // replaced document is picked up.
    followController(box, *c, [text, c] { setTextIfChanged(text, linkageZoomText(*c->project().linkage)); });
    return box;
}

// The animation menu below its button.
void showAnimationMenu(QToolButton* button, AppController& c, const PickFileFn& pickFile)
{
    // The menu runs a nested event loop in which the button may be deleted; this pointer then
    // turns null.
    const QPointer<QToolButton> view(button);
    // Not a child of the button: a refresh while the menu is open must not delete it.
    QMenu menu;
    menu.setObjectName(QStringLiteral("linkageAnimationMenu"));
    const QColor ink = qcolor(tok().text);
    QAction* gif = menu.addAction(materialIcon(QStringLiteral("gif_box"), ink, 16), QStringLiteral("导出 GIF 动画…"));
    QAction* png = menu.addAction(materialIcon(QStringLiteral("image"), ink, 16), QStringLiteral("导出当前画面 PNG…"));
    menu.addSeparator();
    QAction* frame = menu.addAction(materialIcon(QStringLiteral("crop"), ink, 16), QStringLiteral("框选导出范围"));
    // Stays null without an export region. The last comparison below cannot match it then, because
    // chosen is not null by that point.
    QAction* clear = nullptr;
    if (c.linkage().linkageExportRegion())
        clear = menu.addAction(materialIcon(QStringLiteral("crop_free"), ink, 16), QStringLiteral("清除导出框"));
    // Whichever way an entry is triggered, the menu closes with it.
    QAction* chosen = nullptr;
    QObject::connect(&menu, &QMenu::triggered, &menu, [&chosen, &menu](QAction* action) {
        chosen = action;
        menu.close();
    });
    // Blocks until the menu has closed, which lets the lambda above refer to local variables. The
    // menu opens 4 pixels below the button.
    menu.exec(button->mapToGlobal(QPoint(0, button->height() + 4)));
    // Nothing happens when the menu was dismissed without a choice, or when the button that the
    // exports are given is gone.
    if (!chosen || !view)
        return;
    if (chosen == gif)
        exportLinkageGif(view, c, pickFile);
    else if (chosen == png)
        exportLinkagePng(view, c, pickFile);
    else if (chosen == frame)
        c.linkage().setLinkageTool(LinkageTool::exportFrame);
    else if (chosen == clear)
        c.linkage().setLinkageExportRegion(std::nullopt);
}

// Brings the mechanism into the architecture diagram: a new block, or back into the block it was
// opened from.
void sendToArchitecture(AppController& c)
{
    c.architecture().insertLinkageIntoArchitecture();
}

QToolButton* sendButton(const ModuleUiContext& ctx)
{
    AppController* c = ctx.controller;
    // Copied because the refresh callback below runs after ctx may have ended.
    const bool compact = ctx.compact;
    auto* button = new QToolButton;
    button->setObjectName(QStringLiteral("linkageSendButton"));
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(minTarget);
    button->setIconSize(QSize(18, 18));
    button->setToolButtonStyle(compact ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    QFont font = uiFont(toolbarFontSize(ctx, 12), 600);
    font.setFamilies({ QStringLiteral("Microsoft YaHei UI"), QStringLiteral("Microsoft YaHei"),
        QStringLiteral("Segoe UI") });
    button->setFont(font);
    const Tokens& t = tok();
    // The first colour fills the enabled button; the other two are the fill and text of the
    // disabled one. They are read once, when the button is built.
    button->setStyleSheet(QStringLiteral("QToolButton{background:%1;color:white;border:none;border-radius:8px;"
                                         "padding:4px 10px;}"
                                         "QToolButton:disabled{background:%2;color:%3;}")
                              .arg(cssColor(t.accent), cssColor(t.chipBg), cssColor(t.textMute)));
    QObject::connect(button, &QToolButton::clicked, button, [c] { sendToArchitecture(*c); });
    followController(button, *c, [button, c, compact] {
        // A linked shape in the architecture diagram turns the button from sending into updating,
        // which changes its icon, label and tooltip.
        const bool update = c->linkage().linkedArchShapeId().has_value();
        const QString icon = update ? QStringLiteral("update") : QStringLiteral("account_tree");
        const QString label = update ? QStringLiteral("更新架构图") : QStringLiteral("发送到架构图");
        // An empty mechanism cannot be sent.
        const bool enabled = !c->project().linkage->isEmpty();
        // The pixmaps are drawn again when the icon or the enabled state differs, not at each
        // refresh. The comparison has to come before setEnabled, which overwrites the old state.
        if (button->property("iconName").toString() != icon || button->isEnabled() != enabled) {
            button->setProperty("iconName", icon);
            QIcon both;
            both.addPixmap(materialPixmap(icon, Qt::white, 18), QIcon::Normal);
            both.addPixmap(materialPixmap(icon, qcolor(tok().textMute), 18), QIcon::Disabled);
            button->setIcon(both);
        }
        button->setEnabled(enabled);
        // A compact button has no text, so the tooltip alone says what it does.
        button->setText(compact ? QString() : label);
        button->setToolTip(update ? QStringLiteral("更新架构图机构块") : QStringLiteral("插入到架构图"));
    });
    return button;
}

} // namespace

QList<QWidget*> buildLinkageToolbarCenter(const ModuleUiContext& ctx, bool compact)
{
    // Without a controller there is nothing for the buttons to command or follow, so the list is
    // empty.
    if (!ctx.controller)
        return {};
    AppController* c = ctx.controller;
    QFrame* group = toolbarGroup(tok(), QStringLiteral("linkageEditGroup"));
    auto* row = static_cast<QHBoxLayout*>(group->layout());
    QToolButton* select = toolButton(ctx, QStringLiteral("linkageSelectTool"), QStringLiteral("near_me"),
        QStringLiteral("选择 / 拖动"), compact ? QString() : QStringLiteral("选择"));
    select->setCheckable(true);
    // Connected to clicked, which setChecked does not emit, so the refresh below cannot set the
    // tool again.
    QObject::connect(select, &QToolButton::clicked, select, [c] { c->linkage().setLinkageTool(LinkageTool::select); });
    QToolButton* remove = toolButton(
        ctx, QStringLiteral("linkageDeleteSelection"), QStringLiteral("delete_outline"), QStringLiteral("删除选中"));
    QObject::connect(remove, &QToolButton::clicked, remove, [c] { c->linkage().deleteLinkageSelection(); });
    row->addWidget(select);
    row->addWidget(remove);
    // The buttons belong to the group through its layout, so the captured pointers stay valid
    // while the group exists.
    followController(group, *c, [select, remove, c] {
        // A click flips the check mark by itself; this puts it back in line with the controller's
        // tool.
        select->setChecked(c->linkage().linkageTool() == LinkageTool::select);
        remove->setEnabled(!c->linkage().linkageSelection().isEmpty());
    });
    return { group };
}

QList<QWidget*> buildLinkageToolbarRight(const ModuleUiContext& ctx)
{
    if (!ctx.controller)
        return {};
    AppController* c = ctx.controller;
    const int spacing = ctx.compact ? 4 : 6;

    QToolButton* play = toolButton(ctx, QStringLiteral("linkagePlay"), QStringLiteral("play_arrow"), QStringLiteral("播放仿真"));
    QObject::connect(play, &QToolButton::clicked, play, [c] { c->linkage().toggleLinkageRunning(); });
    // One button starts and pauses the simulation. Its symbol and tooltip follow the controller's
    // running state rather than the click, so they also change when the simulation is started or
    // stopped elsewhere.
    followController(play, *c, [play, c] {
        const bool running = c->linkage().linkageRunning();
        setIconIfChanged(play, running ? QStringLiteral("pause") : QStringLiteral("play_arrow"),
            running ? QStringLiteral("暂停仿真") : QStringLiteral("播放仿真"));
    });
    QToolButton* step = toolButton(ctx, QStringLiteral("linkageStep"), QStringLiteral("skip_next"), QStringLiteral("单步"));
    QObject::connect(step, &QToolButton::clicked, step, [c] { c->linkage().stepLinkage(); });
    QToolButton* reset = toolButton(ctx, QStringLiteral("linkageReset"), QStringLiteral("restart_alt"), QStringLiteral("复位"));
    QObject::connect(reset, &QToolButton::clicked, reset, [c] { c->linkage().resetLinkageSimulation(); });
    QToolButton* fit = toolButton(ctx, QStringLiteral("linkageFit"), QStringLiteral("fit_screen"), QStringLiteral("适应机构"));
    QObject::connect(fit, &QToolButton::clicked, fit, [c] { c->linkage().linkageFit(); });
    QToolButton* animation = toolButton(ctx, QStringLiteral("linkageAnimationButton"), QStringLiteral("movie"),
        QStringLiteral("动画输出（GIF）"), ctx.compact ? QString() : QStringLiteral("动画"));
    // The file picker is copied into the lambda, because the click comes after this function has
    // returned.
    QObject::connect(animation, &QToolButton::clicked, animation,
        [animation, c, pickFile = ctx.pickFile] { showAnimationMenu(animation, *c, pickFile); });

    // toolbarGap is called anew for each gap, since one widget cannot stand in a layout twice.
    return { play, step, reset, toolbarGap(spacing), zoomBox(ctx), toolbarGap(spacing), fit, toolbarGap(spacing), animation, toolbarGap(spacing),
        sendButton(ctx) };
}

QWidget* buildLinkageStatusBar(const ModuleUiContext& ctx)
{
    // Callers must expect null here, where the toolbar builders return an empty list.
    if (!ctx.controller)
        return nullptr;
    AppController* c = ctx.controller;
    const Tokens& t = tok();
    const ModuleStatusBar parts = buildModuleStatusBar(ctx, QStringLiteral("linkageStatusBar"),
        QStringLiteral("空格 播放/暂停 · Delete 删除 · 右键拖动平移 · 滚轮缩放"));
    // The style strings are built once and copied into the callback, so a refresh does not format
    // them again.
    const QString accent = QStringLiteral("color:%1;").arg(cssColor(t.accent));
    const QString secondary = QStringLiteral("color:%1;").arg(cssColor(t.textDim));
    const double size = toolbarFontSize(ctx, 11);
    followController(parts.bar, *c, [parts, accent, secondary, size, c] {
        const QStringList values
            = linkageStatusTexts(*c->project().linkage, c->linkage().linkageTool(), c->status());
        // The gravity item comes and goes.
        setStatusItems(parts, values, size, secondary, accent);
        // The unsaved mark follows the changes of the mechanism module alone, not those of the
        // whole project.
        parts.unsaved->setVisible(c->dirty(ModuleIds::linkage));
    });
    return parts.bar;
}

} // namespace kvq
