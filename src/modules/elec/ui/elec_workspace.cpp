#include "modules/elec/ui/elec_workspace.h"

#include "modules/elec/elec_commands.h"
#include "modules/elec/export/elec_export.h"
#include "modules/elec/ui/elec_canvas.h"
#include "modules/elec/ui/elec_ui_parts.h"
#include "state/app_controller.h"
#include "theme/qt_theme.h"
#include "ui/controller_bridge.h"
#include "ui/ui_font.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtMath>

namespace kvq {

namespace {

// One output-view tab: its label centred, bold over an accent underline while current.
class ElecViewTab : public QAbstractButton {
public:
    ElecViewTab(ElecOutputView view, const Tokens& tokens)
        : _view(view)
        , _tokens(tokens)
    {
        setText(elecOutputViewLabel(view));
        setObjectName(QStringLiteral("elecViewTab"));
        setCursor(Qt::PointingHandCursor);
        setCheckable(true);
        setFixedHeight(40);
        // The bold label's width, so that no label moves when the current view changes.
        setFixedWidth(qCeil(QFontMetricsF(uiFont(11, 700)).horizontalAdvance(text())) + 24);
    }
    ElecOutputView view() const { return _view; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const bool current = isChecked();
        p.setFont(uiFont(11, current ? 700 : 500));
        p.setPen(qcolor(current ? _tokens.text : _tokens.textDim));
        p.drawText(rect().adjusted(12, 0, -12, -2), Qt::AlignCenter, text());
        if (current)
            p.fillRect(QRect(0, height() - 2, width(), 2), qcolor(_tokens.accent));
    }

private:
    ElecOutputView _view;
    Tokens _tokens;
};

// The wiring page: the wire count over the canvas. The canvas stays while the page lives.
class ElecWiringPage : public QWidget {
public:
    ElecWiringPage(AppController& controller, const Tokens& t)
        : _controller(controller)
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        _header = elecLabel(QString(), 11, 400, t.text);
        _header->setObjectName(QStringLiteral("elecWiringHeader"));
        column->addWidget(elecHeaderStrip(t, { _header }, QMargins(16, 9, 16, 9)));
        _canvas = new ElecCanvas(controller, t);
        column->addWidget(_canvas, 1);
    }
    void refresh()
    {
        const QString text = QStringLiteral("电气接线图 · 柜内元件 / 导线 / 端子（")
            + QString::number(_controller.project().elec->wires.size()) + QStringLiteral(" 条导线）");
        if (_header->text() != text)
            _header->setText(text);
        _canvas->refresh();
    }

private:
    AppController& _controller;
    QLabel* _header;
    ElecCanvas* _canvas;
};

ElecPage::Build markdownOf(const QString& title, QString (*report)(const ElecDoc&, const Clock&))
{
    return [title, report](const ElecPageContext& ctx) {
        return buildElecMarkdownPage(
            ctx.tokens, title, report(*ctx.controller.project().elec, elecUiClock()), {}, true, ctx.host);
    };
}

ElecPage::Build pageBuilder(ElecOutputView view)
{
    switch (view) {
    case ElecOutputView::devices:
        return buildElecDevicePage;
    case ElecOutputView::mechanisms:
        return buildElecMechanismPage;
    case ElecOutputView::io:
        return buildElecIoPage;
    case ElecOutputView::zones:
        return buildElecZonePage;
    case ElecOutputView::cabinets:
        return buildElecCabinetListPage;
    case ElecOutputView::cabinetSelection:
        return buildElecCabinetSelectionView;
    case ElecOutputView::cabinetLayout:
        return buildElecCabinetLayoutView;
    case ElecOutputView::cabinetSizing:
        return buildElecSizingPage;
    case ElecOutputView::masterMd:
        return markdownOf(QStringLiteral("MD 总清单预览"), elecA4MasterMarkdown);
    case ElecOutputView::ioMd:
        return markdownOf(QStringLiteral("IO 清单 MD 预览"), elecA4IoMarkdown);
    case ElecOutputView::installation:
        return buildElecInstallationPage;
    case ElecOutputView::program:
        return markdownOf(QStringLiteral("程序块逻辑预览"), elecA4ProgramMarkdown);
    case ElecOutputView::topology:
    case ElecOutputView::simplified:
    case ElecOutputView::wiring:
        break;
    }
    return {};
}

} // namespace

ElecWorkspace::ElecWorkspace(
    AppController& controller, const Tokens& tokens, QWidget* context, QWidget* parent)
    : QWidget(parent)
    , _ctx { controller, tokens, context ? context : this }
    , _stack(new QStackedWidget)
{
    setObjectName(QStringLiteral("elecWorkspace"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#elecWorkspace{background:%1;}").arg(cssColor(tokens.bg)));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_buildTabs());
    column->addWidget(_stack, 1);
    followController(this, controller, [this] { refresh(); });
}

QWidget* ElecWorkspace::_buildTabs()
{
    const Tokens& t = _ctx.tokens;
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("elecViewTabs"));
    auto* tabs = new QHBoxLayout(row);
    tabs->setContentsMargins(10, 0, 10, 0);
    tabs->setSpacing(2);
    for (ElecOutputView view : elecEnumValues<ElecOutputView>()) {
        auto* tab = new ElecViewTab(view, t);
        AppController* c = &_ctx.controller;
        connect(tab, &QAbstractButton::clicked, this, [c, view] { c->elec().setElecView(view); });
        _tabs.append(tab);
        tabs->addWidget(tab);
    }
    tabs->addStretch(1);
    auto* bar = _tabBar = new QScrollArea;
    bar->setObjectName(QStringLiteral("elecViewTabBar"));
    bar->setWidget(row);
    bar->setWidgetResizable(true);
    bar->setFrameShape(QFrame::NoFrame);
    bar->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    bar->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    bar->setFixedHeight(41);
    bar->setStyleSheet(QStringLiteral("#elecViewTabBar{background:%1;border:none;border-bottom:1px solid %2;}"
                                      "#elecViewTabs{background:transparent;}")
                           .arg(cssColor(t.surface), cssColor(t.border)));
    return bar;
}

QWidget* ElecWorkspace::_buildPage(ElecOutputView view)
{
    if (view == ElecOutputView::simplified || view == ElecOutputView::topology) {
        // Both views show the one canvas, which fits again when the view changes.
        const int other = static_cast<int>(
            view == ElecOutputView::topology ? ElecOutputView::simplified : ElecOutputView::topology);
        if (QWidget* canvas = _pages.value(other))
            return canvas;
        return new ElecCanvas(_ctx.controller, _ctx.tokens);
    }
    if (view == ElecOutputView::wiring)
        return new ElecWiringPage(_ctx.controller, _ctx.tokens);
    auto* page = new ElecPage(_ctx, pageBuilder(view));
    page->setObjectName(QStringLiteral("elecPage_") + elecEnumName(view));
    return page;
}

void ElecWorkspace::refresh()
{
    const ElecOutputView view = _ctx.controller.elec().elecView();
    for (QWidget* w : std::as_const(_tabs)) {
        auto* tab = static_cast<ElecViewTab*>(w);
        if (tab->view() == view && !tab->isChecked())
            _tabBar->ensureWidgetVisible(tab, 40, 0);
        tab->setChecked(tab->view() == view);
    }
    QWidget* page = _pages.value(static_cast<int>(view));
    if (!page) {
        page = _buildPage(view);
        _pages.insert(static_cast<int>(view), page);
        if (_stack->indexOf(page) < 0)
            _stack->addWidget(page);
    }
    if (_stack->currentWidget() != page)
        _stack->setCurrentWidget(page);
    if (auto* p = dynamic_cast<ElecPage*>(page))
        p->refresh();
    else if (auto* canvas = dynamic_cast<ElecCanvas*>(page))
        canvas->refresh();
    else if (auto* wiring = dynamic_cast<ElecWiringPage*>(page))
        wiring->refresh();
}

} // namespace kvq
