#include "ai/ai_config.h"
#include "modules/elec/elec_commands.h"
#include "modules/elec/ui/elec_left_panel.h"
#include "modules/elec/ui/elec_ui_parts.h"
#include "state/app_controller.h"
#include "theme/qt_theme.h"
#include "ui/controller_bridge.h"
#include "ui/icons.h"
#include "ui/module_bars.h"
#include "ui/ui_font.h"
#include "ui/widgets.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>

namespace kvq {

namespace {

bool canvasView(ElecOutputView view)
{
    return view == ElecOutputView::topology || view == ElecOutputView::simplified
        || view == ElecOutputView::wiring;
}

LinkNode gap(int width)
{
    LinkNode n;
    n.width = width;
    n.height = 1;
    return n;
}

LinkNode iconButton(
    const Tokens& t, const QString& icon, const QString& tooltip, std::function<void()> action)
{
    LinkNode n;
    n.key = QStringLiteral("tool:") + tooltip;
    n.icon = icon;
    n.iconSize = 16;
    n.iconColor = t.textDim;
    n.fill = t.surface;
    n.frame = t.border;
    n.radius = 7;
    n.width = 30;
    n.height = 30;
    n.centred = true;
    n.tip = tooltip;
    n.onTap = std::move(action);
    return n;
}

// The export menu: one entry per export, each started once the menu has closed.
QToolButton* exportMenuButton(const ModuleUiContext& ctx)
{
    const Tokens& t = ctx.tok ? *ctx.tok : tok();
    auto* button = new QToolButton;
    button->setObjectName(QStringLiteral("elecExportMenu"));
    button->setText(QStringLiteral("导出"));
    button->setToolTip(QStringLiteral("导出"));
    button->setIcon(materialIcon(QStringLiteral("share"), qcolor(t.text), 16));
    button->setIconSize(QSize(16, 16));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(uiFont(toolbarFontSize(ctx, 11.5), 600));
    button->setStyleSheet(
        QStringLiteral("QToolButton{background:%1;color:%2;border:1px solid %3;border-radius:8px;"
                       "padding:4px 10px;}QToolButton::menu-indicator{image:none;width:0;}")
            .arg(cssColor(t.surface), cssColor(t.text), cssColor(t.border)));
    auto* menu = new QMenu(button);
    menu->setObjectName(QStringLiteral("elecExportMenuPopup"));
    for (const ElecExportEntry& entry : elecExportEntries())
        menu->addAction(entry.menuText)->setData(entry.value);
    const ElecUi ui(ctx);
    QObject::connect(menu, &QMenu::triggered, button, [button, ui](QAction* action) {
        // The export does not hold the menu open: it starts on the next turn of the event loop.
        linkLater(button, [ui, value = action->data().toString()] { ui._export(value); });
    });
    button->setMenu(menu);
    return button;
}

} // namespace

LinkNode ElecUi::_toolButton(const QString& icon, const QString& text, std::function<void()> action) const
{
    return linkToolButton(tokens(), icon, text, std::move(action));
}

LinkNode ElecUi::buildToolbarCenter() const
{
    ElecCommands& e = controller().elec();
    return linkRow(
        { _toolButton(QStringLiteral("auto_awesome"), QStringLiteral("AI 推理"),
              _later([](const ElecUi& u) { u._runAi(); })),
            gap(6),
            _toolButton(QStringLiteral("account_tree"), QStringLiteral("插入架构图"),
                _later([](const ElecUi& u) { u.controller().elec().insertElecIntoArchitecture(); })),
            gap(6),
            _toolButton(QStringLiteral("table_chart"), QStringLiteral("设备页"),
                [&e] { e.setElecView(ElecOutputView::devices); }) },
        0, QStringLiteral("elecToolbarCenter"));
}

LinkNode ElecUi::buildZoomButtons() const
{
    ElecCommands& e = controller().elec();
    if (!canvasView(e.elecView()))
        return linkRow({}, 4, QStringLiteral("elecZoomButtons"));
    const QPointF centre = _center();
    const Tokens& t = tokens();
    return linkRow({ iconButton(t, QStringLiteral("remove"), QStringLiteral("缩小"),
                         [&e, centre] { e.elecZoomAt(centre, 0.85); }),
                       iconButton(t, QStringLiteral("add"), QStringLiteral("放大"),
                           [&e, centre] { e.elecZoomAt(centre, 1.18); }),
                       iconButton(t, QStringLiteral("fit_screen"), QStringLiteral("适配视图"),
                           [c = &controller(), &e] {
                               e.elecFitFromViewport();
                               // The fit stores zoom and pan silently; the canvas shows it at once.
                               c->notify();
                           }) },
        4, QStringLiteral("elecZoomButtons"));
}

QPointF ElecUi::_center() const
{
    const QSizeF size = controller().elec().elecViewportSize();
    if (size.width() <= 0 || size.height() <= 0)
        return { 400, 300 };
    return { size.width() / 2, size.height() / 2 };
}

QStringList ElecUi::statusTexts() const
{
    const AppController& c = controller();
    const ElecDoc& doc = *c.project().elec;
    const AiConfig& ai = AiConfig::instance();
    return { QStringLiteral("电气架构推理"), elecOutputViewLabel(c.elec().elecView()),
        QStringLiteral("元件 ") + QString::number(doc.components.size()),
        QStringLiteral("IO ") + QString::number(elecKeptIoRows(doc).size()),
        QStringLiteral("柜 ") + QString::number(elecCabinetCount(doc)),
        ai.configured() ? ai.summary() : QStringLiteral("AI 未配置"), c.status() };
}

QList<QWidget*> buildElecToolbarCenter(const ModuleUiContext& ctx)
{
    if (!ctx.controller)
        return {};
    return { new LinkItem(ElecUi(ctx).buildToolbarCenter()) };
}

QList<QWidget*> buildElecToolbarRight(const ModuleUiContext& ctx)
{
    if (!ctx.controller)
        return {};
    auto* group = new QWidget;
    group->setObjectName(QStringLiteral("elecToolbarRight"));
    auto* row = new QHBoxLayout(group);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(exportMenuButton(ctx));
    auto* zoom = new LinkItem(ElecUi(ctx).buildZoomButtons());
    row->addWidget(zoom);
    followController(zoom, *ctx.controller, [zoom, ctx] {
        const ElecUi ui(ctx);
        zoom->apply(ui.buildZoomButtons());
        zoom->setVisible(canvasView(ui.controller().elec().elecView()));
    });
    return { group };
}

QWidget* buildElecStatusBar(const ModuleUiContext& ctx)
{
    if (!ctx.controller)
        return nullptr;
    const Tokens& t = ctx.tok ? *ctx.tok : tok();
    auto* bar = new QFrame;
    bar->setObjectName(QStringLiteral("elecStatusBar"));
    bar->setFixedHeight(30);
    bar->setStyleSheet(QStringLiteral("#elecStatusBar{background:%1;border:none;border-top:1px solid %2;}")
                           .arg(cssColor(t.surface), cssColor(t.border)));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(8);
    const double size = toolbarFontSize(ctx, 10.5);
    const ElecUi ui(ctx);
    QList<ElidedLabel*> fields;
    const QStringList texts = ui.statusTexts();
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (i > 0) {
            QLabel* dot = makeLabel(QStringLiteral("·"), size);
            dot->setObjectName(QStringLiteral("statusDot"));
            dot->setStyleSheet(QStringLiteral("color:%1;").arg(cssColor(t.textMute)));
            row->addWidget(dot);
        }
        const bool last = i == texts.size() - 1;
        ElidedLabel* field = makeElidedLabel(texts[i], size, i == 0 ? 600 : 400);
        field->setObjectName(QStringLiteral("statusItem"));
        field->setStyleSheet(QStringLiteral("color:%1;").arg(cssColor(last ? t.textDim : t.text)));
        // The fields keep their length while there is room; the status text takes the rest.
        row->addWidget(field, last ? 1 : 0);
        fields.append(field);
    }
    followController(bar, *ctx.controller, [fields, ctx] {
        const QStringList values = ElecUi(ctx).statusTexts();
        for (qsizetype i = 0; i < fields.size(); ++i)
            if (fields[i]->fullText() != values[i])
                fields[i]->setFullText(values[i]);
    });
    return bar;
}

} // namespace kvq
