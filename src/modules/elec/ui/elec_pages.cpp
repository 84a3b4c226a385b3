/*
 * Turns the controller's electrical document into page widgets: reports, the IO table, cabinet
 * layouts and sizing cards. ElecPage holds a build function and runs it again when the document or
 * the selected cabinet differs from what it last built. The builders only read the document; their
 * buttons and menus send commands to the controller, and a later refresh shows the outcome. Pages
 * about one cabinet pick it through elecShownCabinet and show a report or hint page when there is
 * none. Callbacks capture the controller's address and copied values, because the context and the
 * document references end with the build.
 */
#include "modules/elec/ui/elec_pages.h"

#include "modules/elec/domain/elec_device_plan.h"
#include "modules/elec/elec_commands.h"
#include "modules/elec/export/elec_export.h"
#include "modules/elec/ui/elec_table.h"
#include "modules/elec/ui/elec_ui_parts.h"
#include "state/app_controller.h"
#include "state/timing.h"
#include "text/number_format.h"
#include "theme/qt_theme.h"
#include "ui/flow_layout.h"
#include "ui/icons.h"
#include "ui/markdown_view.h"
#include "ui/ui_font.h"
#include "ui/widgets.h"

#include <QAbstractItemView>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace kvq {

// Made on the first call and kept until the program ends, so the reference stays valid. The report
// generators below take their time from it.
const Clock& elecUiClock()
{
    static const SystemClock clock;
    return clock;
}

// With cabinets A1 and A2, a selection of "A2" gives A2, while "A9" or no selection gives A1, so a
// stale selection still shows something. Null means the document has no cabinets. The pointer
// leads into the document's own list and must not be kept beyond it.
const ElecCabinetSpec* elecShownCabinet(const ElecDoc& doc, const std::optional<QString>& selected)
{
    if (doc.cabinetSpecs.isEmpty())
        return nullptr;
    if (selected)
        for (const ElecCabinetSpec& c : doc.cabinetSpecs)
            if (c.code == *selected)
                return &c;
    return &doc.cabinetSpecs.first();
}

// ---- ElecPage

ElecPage::ElecPage(ElecPageContext ctx, Build build, QWidget* parent)
    : QWidget(parent)
    , _ctx(std::move(ctx))
    , _build(std::move(build))
    , _root(new QVBoxLayout(this))
{
    // No content is made here; the page stays empty until the first refresh.
    _root->setContentsMargins(0, 0, 0, 0);
    _root->setSpacing(0);
}

// Rebuilds the whole content or does nothing. The check compares the held document with the
// current one rather than going through its fields, so an edit has to arrive as a new document
// object to be noticed. The selected cabinet is part of the check because it changes what a page
// shows without changing the document.
void ElecPage::refresh()
{
    ElecCommands& elec = _ctx.controller.elec();
    const ElecDocPtr& doc = _ctx.controller.project().elec;
    if (_content && doc == _builtDoc && elec.elecSelectedCabinet() == _builtCabinet)
        return;
    _builtDoc = doc;
    _builtCabinet = elec.elecSelectedCabinet();
    ++_builds;

    // The new content keeps the scroll positions of the one it replaces: those of its scrolling
    // columns and of its tables.
    const auto scrollers = [](QWidget* content) {
        // Old and new scrollers are matched by their index below, so this order matters: the same
        // builder creates its widgets in the same sequence. Other scroll areas, such as text
        // editors, are left out.
        QList<QAbstractScrollArea*> out;
        for (QAbstractScrollArea* s : content->findChildren<QAbstractScrollArea*>())
            if (qobject_cast<QScrollArea*>(s) || qobject_cast<QAbstractItemView*>(s))
                out.append(s);
        return out;
    };
    // Read before the old content is taken out of the layout.
    QList<int> positions;
    if (_content)
        for (QAbstractScrollArea* s : scrollers(_content))
            positions.append(s->verticalScrollBar()->value());
    ElecPageContext ctx = _ctx;
    // Lets a builder create its widgets inside this page from the start. Builders that ignore the
    // host get their parent from addWidget below.
    ctx.host = this;
    QWidget* next = _build(ctx);
    if (_content) {
        _root->removeWidget(_content);
        _content->hide();
        // The refresh may come from a click on a button inside the old content, so deleting it at
        // once could destroy the sender during its own signal. It is hidden first because it lives
        // on until control returns to the event loop.
        _content->deleteLater();
    }
    _content = next;
    _root->addWidget(next, 1);
    // A first build has nothing to restore, and a page that is not visible starts at the top after
    // a rebuild.
    if (positions.isEmpty() || !isVisible())
        return;
    // Layouts normally run later, from the event loop. Until then the scroll bars have no proper
    // range and would cut a restored position down to 0, so the sizes are worked out here.
    _root->activate();
    next->show();
    const QList<QAbstractScrollArea*> now = scrollers(next);
    // The new content may have fewer or more scrollers than the old; only the pairs are restored.
    for (int i = 0; i < std::min(positions.size(), now.size()); ++i) {
        if (auto* scroll = qobject_cast<QScrollArea*>(now[i]); scroll && scroll->widget()) {
            QWidget* inner = scroll->widget();
            if (inner->layout())
                inner->layout()->activate();
            // Wrapped text needs more height in a narrower column, so the height is asked for at
            // the width the viewport really has.
            const int h = inner->hasHeightForWidth() ? inner->heightForWidth(scroll->viewport()->width())
                                                     : inner->sizeHint().height();
            // The inner widget fills at least the viewport. With a 600 px viewport, content of 450
            // px is made 600 and cannot scroll, while content of 1400 px leaves a range of 800.
            inner->resize(scroll->viewport()->width(), std::max(h, scroll->viewport()->height()));
        } else if (auto* view = qobject_cast<QAbstractItemView*>(now[i])) {
            // Item views also put off their layout; running it now sets the scroll range.
            view->doItemsLayout();
        }
        // The bar limits the value to its range: a saved 900 becomes 800 when the content has
        // shrunk to that range.
        now[i]->verticalScrollBar()->setValue(positions[i]);
    }
}

// The cabinet switcher of the layout and selection views: "切换柜 <code> ▼" with every cabinet.
QWidget* elecCabinetSwitcher(const ElecPageContext& ctx, const ElecCabinetSpec& shown)
{
    const Tokens& t = ctx.tokens;
    auto* button = new QToolButton;
    button->setObjectName(QStringLiteral("elecCabinetSwitcher"));
    button->setText(QStringLiteral("切换柜 ") + shown.code + QStringLiteral(" ▼"));
    button->setToolTip(QStringLiteral("切换电柜"));
    button->setFont(uiFont(10.5, 600));
    button->setCursor(Qt::PointingHandCursor);
    // The button has no action of its own, so a press opens the menu directly.
    button->setPopupMode(QToolButton::InstantPopup);
    // The text already ends in an arrow, so the built-in menu indicator is hidden.
    button->setStyleSheet(
        QStringLiteral("QToolButton{color:%1;background:transparent;border:none;padding:4px 6px;}"
                       "QToolButton::menu-indicator{image:none;width:0;}")
            .arg(cssColor(t.accent)));
    // The button is the parent because setMenu does not take ownership.
    auto* menu = new QMenu(button);
    AppController* c = &ctx.controller;
    // Picking an entry only changes the selection in the controller; ElecPage::refresh sees the
    // new code and rebuilds the page, this button included. The code is copied into the callback
    // since the document may be replaced while the menu exists.
    for (const ElecCabinetSpec& cabinet : c->project().elec->cabinetSpecs)
        menu->addAction(cabinet.code + u' ' + cabinet.name,
            [c, code = cabinet.code] { c->elec().setElecSelectedCabinet(code); });
    button->setMenu(menu);
    return button;
}

// Puts a header strip above a report. With paper set, the report lies on a centred sheet with a
// shadow; without it, the report fills the page. The action widgets become children of the header,
// so the caller must not delete them or use them twice.
QWidget* buildElecMarkdownPage(const Tokens& t, const QString& title, const QString& markdown,
    const QList<QWidget*>& actions, bool paper, QWidget* host)
{
    QWidget* page = elecPageBackground(t, host);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QFrame;
    header->setObjectName(QStringLiteral("elecPageHeader"));
    header->setAttribute(Qt::WA_StyledBackground);
    // The selector names this one object, so the border and background do not spread to the labels
    // and buttons inside.
    header->setStyleSheet(
        QStringLiteral("#elecPageHeader{background:%1;border:none;border-bottom:1px solid %2;}")
            .arg(cssColor(t.surface), cssColor(t.border)));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(18, 10, 18, 10);
    row->setSpacing(8);
    auto* icon = new QLabel;
    icon->setPixmap(materialPixmap(
        paper ? QStringLiteral("menu_book") : QStringLiteral("description"), qcolor(t.accent), 17));
    row->addWidget(icon);
    QLabel* titleLabel = elecLabel(title, 13, 700, t.text);
    titleLabel->setObjectName(QStringLiteral("elecPageTitle"));
    // Takes the spare width, which pushes the actions to the right edge.
    row->addWidget(titleLabel, 1);
    for (QWidget* action : actions)
        row->addWidget(action);
    column->addWidget(header);

    // The report's widgets are made last, in the page they show in: a widget moved under a style
    // sheet is styled again with all its descendants, hundreds for a large report.
    const auto report = [&](QWidget* parent) {
        auto* view = new MarkdownView(markdown, QMargins(22, 18, 22, 28), t, parent);
        view->setObjectName(QStringLiteral("elecMarkdown"));
        return view;
    };
    if (!paper) {
        column->addWidget(report(page), 1);
        return page;
    }
    auto* body = new QHBoxLayout;
    body->setContentsMargins(12, 16, 12, 16);
    auto* sheet = new QFrame;
    sheet->setObjectName(QStringLiteral("elecPaper"));
    sheet->setAttribute(Qt::WA_StyledBackground);
    // Opaque white in the light theme; otherwise the theme's surface colour, so the sheet does not
    // glare.
    sheet->setStyleSheet(QStringLiteral("#elecPaper{background:%1;}")
                             .arg(cssColor(t.brightness == Brightness::light ? 0xFFFFFFFF : t.surface)));
    // Keeps text lines readable on wide windows; the sheet is centred in the space left over.
    sheet->setMaximumWidth(880);
    auto* shadow = new QGraphicsDropShadowEffect(sheet);
    shadow->setColor(QColor(0, 0, 0, 41));
    shadow->setOffset(0, 6);
    shadow->setBlurRadius(18);
    // The sheet takes ownership of the effect.
    sheet->setGraphicsEffect(shadow);
    auto* inSheet = new QVBoxLayout(sheet);
    inSheet->setContentsMargins(0, 0, 0, 0);
    body->addWidget(sheet, 1, Qt::AlignHCenter);
    // Gives the sheet its place under the page, which has to happen before the report is made
    // inside it.
    column->addLayout(body, 1);
    inSheet->addWidget(report(sheet));
    return page;
}

QWidget* buildElecIoPage(const ElecPageContext& ctx)
{
    const Tokens& t = ctx.tokens;
    // The rows are worked out once for this build; a later document needs a new page.
    const QList<ElecIoRow> rows = elecIoRows(*ctx.controller.project().elec);
    QWidget* page = elecPageBackground(t);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* icon = new QLabel;
    icon->setPixmap(materialPixmap(QStringLiteral("table_chart"), qcolor(t.accent), 17));
    auto* title = new QWidget;
    auto* titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(8);
    titleRow->addWidget(icon);
    titleRow->addWidget(elecLabel(QStringLiteral("IO 表"), 14, 700, t.text));
    column->addWidget(elecHeaderStrip(t, { title }, QMargins(18, 12, 18, 10)));
    // Without rows a centred hint replaces the table and the function ends here.
    if (rows.isEmpty()) {
        QLabel* empty
            = elecLabel(QStringLiteral("暂无 IO 点。先在左侧生成或推理电气架构。"), 12, 400, t.textMute);
        empty->setAlignment(Qt::AlignCenter);
        column->addWidget(empty, 1);
        return page;
    }
    // The table can ask for cells after this function has returned, so the lambda holds its own
    // list; QList shares the data, which makes the copy cheap. The case numbers follow the order
    // of the headers below: column 2 is the point name and the default is the cabinet in column 4.
    // Moving a header means moving its case too.
    const auto cell = [rows](int row, int column) -> QString {
        const ElecIoRow& r = rows[row];
        switch (column) {
        case 0:
            return r.address;
        case 1:
            return elecIoTypeLabel(r.type);
        case 2:
            return r.point;
        case 3:
            return r.device;
        default:
            return r.cabinet;
        }
    };
    QList<ElecColumn> columns;
    for (const auto& [header, width] :
        { std::pair { QStringLiteral("地址"), 86 }, { QStringLiteral("类型"), 56 },
            { QStringLiteral("点名"), 180 }, { QStringLiteral("设备"), 72 }, { QStringLiteral("电柜"), 96 } })
        columns.append({ .header = header, .width = width, .color = t.textDim });
    ElecTableView* table = elecTableView(columns, int(rows.size()), cell, t, 1, true);
    table->setObjectName(QStringLiteral("elecIoTable"));
    auto* holder = new QWidget;
    auto* inner = new QVBoxLayout(holder);
    inner->setContentsMargins(18, 18, 18, 18);
    inner->addWidget(table, 1, Qt::AlignLeft);
    column->addWidget(holder, 1);
    return page;
}

// Serves both the layout view and the installation view. The flag changes the title and headings
// and adds the line on mounting and feed; tiles and list are the same. The cabinet is read only
// during the build, and the callbacks do not capture it.
QWidget* buildElecCabinetLayoutPage(
    const ElecPageContext& ctx, const ElecCabinetSpec& cabinet, bool installation)
{
    const Tokens& t = ctx.tokens;
    const ElecDoc& doc = *ctx.controller.project().elec;
    AppController* c = &ctx.controller;
    QWidget* page = elecPageBackground(t);
    QVBoxLayout* column = elecScrollingColumn(page, 16);

    QLabel* title
        = elecLabel(installation ? QString(QStringLiteral("安装图 · ") + cabinet.code + u' ' + cabinet.name)
                                 : QString(cabinet.code + QStringLiteral(" · ") + cabinet.name),
            15, 700, t.text);
    title->setObjectName(QStringLiteral("elecPageTitle"));
    column->addWidget(
        elecWrapRow({ title,
                        elecOutlinedButton(QStringLiteral("电柜清单"), QStringLiteral("arrow_back"), t,
                            [c] { c->elec().setElecView(ElecOutputView::cabinets); }),
                        elecCabinetSwitcher(ctx, cabinet),
                        elecOutlinedButton(QStringLiteral("柜内选型"), QString(), t,
                            [c] { c->elec().setElecView(ElecOutputView::cabinetSelection); }),
                        elecOutlinedButton(QStringLiteral("总 MD 预览"), QString(), t,
                            [c] { c->elec().setElecView(ElecOutputView::masterMd); }) },
            10));
    column->addWidget(elecLabel(cabinet.form + QStringLiteral(" / ") + cabinet.material
            + QStringLiteral(" / ") + cabinet.size + QStringLiteral(" · ") + formatFixed(cabinet.powerKw, 1)
            + QStringLiteral(" kW · DI ") + QString::number(cabinet.ioDi) + QStringLiteral(" DO ")
            + QString::number(cabinet.ioDo) + QStringLiteral(" AI ") + QString::number(cabinet.ioAi)
            + QStringLiteral(" AO ") + QString::number(cabinet.ioAo),
        10.5, 400, t.textDim));
    // An empty mounting text shows a floor-standing default, 150 mm above the ground; the document
    // itself is not changed.
    if (installation)
        column->addWidget(elecLabel(QStringLiteral("安装：")
                + (cabinet.mounting.isEmpty() ? QStringLiteral("落地，柜底离地 150 mm") : cabinet.mounting)
                + QStringLiteral(" · 馈电：") + cabinet.feedFrom + QStringLiteral(" / ")
                + cabinet.mainBreaker,
            10.5, 400, t.textDim));

    QFrame* front = elecBox(QStringLiteral("elecFrontView"), t.surface, t.borderStrong, 10);
    // Less the 14 px margins, 592 px remain. Three tiles of 180 with gaps of 8 need 556 and fit, a
    // fourth would need 744, so tiles wrap after three.
    front->setFixedWidth(620);
    auto* frontColumn = new QVBoxLayout(front);
    frontColumn->setContentsMargins(14, 12, 14, 14);
    frontColumn->setSpacing(10);
    frontColumn->addWidget(elecLabel(
        installation ? QStringLiteral("柜体安装 / 柜前视示意（初步）") : QStringLiteral("柜前视示意（初步）"),
        11, 700, t.text));
    QList<QWidget*> tiles;
    for (const ElecDeviceSpec& d : doc.devices) {
        // Devices belong to a cabinet through its code alone. One with an empty or unknown code
        // gets no tile, and a cabinet without devices shows an empty front.
        if (d.cabinetCode != cabinet.code)
            continue;
        QFrame* tile = elecBox(QStringLiteral("elecDeviceTile"), t.surfaceAlt, t.border, 8);
        // Every tile has the same size, so long tags and names go into eliding labels instead of
        // widening it.
        tile->setFixedSize(180, 62);
        auto* lines = new QVBoxLayout(tile);
        lines->setContentsMargins(8, 5, 8, 5);
        lines->setSpacing(1);
        lines->addWidget(elecElidedLabel(d.tag, 9.5, 700, t.accent));
        lines->addWidget(elecElidedLabel(d.name, 10, 400, t.text));
        lines->addWidget(elecElidedLabel(
            d.drive + QStringLiteral(" · ") + formatFixed(d.powerKw, 1) + QStringLiteral(" kW"), 8.5, 400,
            t.textMute));
        tiles.append(tile);
    }
    QWidget* tileRow = elecWrapRow(tiles, 8);
    tileRow->setObjectName(QStringLiteral("elecFrontTiles"));
    frontColumn->addWidget(tileRow);
    column->addWidget(front, 0, Qt::AlignLeft);

    column->addWidget(elecLabel(
        installation ? QStringLiteral("安装 / 排布清单") : QStringLiteral("初步排布清单"), 12, 700, t.text));
    QFrame* listBox = elecBox(QStringLiteral("elecLayoutLines"), t.surface, t.border, 8);
    auto* listColumn = new QVBoxLayout(listBox);
    listColumn->setContentsMargins(12, 10, 12, 10);
    // Selectable fixed-column text; the spaces that align its columns are kept.
    QLabel* lines = elecLabel(QString(), 10, 400, t.textSub);
    lines->setObjectName(QStringLiteral("elecLayoutText"));
    lines->setFont(uiMonoFont(10));
    lines->setTextFormat(Qt::RichText);
    // The text is escaped before the tags are put around it, so a "<" or "&" in a name shows as
    // typed and is not read as markup. The line breaks from the join survive because of
    // white-space:pre.
    lines->setText(QStringLiteral("<div style=\"white-space:pre;line-height:150%\">")
        + elecCabinetLayoutLines(cabinet).join(u'\n').toHtmlEscaped() + QStringLiteral("</div>"));
    lines->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    listColumn->addWidget(lines);
    column->addWidget(listBox);
    // Takes the spare height, so the boxes above stay at the top.
    column->addStretch(1);
    return page;
}

QWidget* buildElecCabinetLayoutView(const ElecPageContext& ctx)
{
    const ElecDoc& doc = *ctx.controller.project().elec;
    if (const ElecCabinetSpec* cabinet = elecShownCabinet(doc, ctx.controller.elec().elecSelectedCabinet()))
        return buildElecCabinetLayoutPage(ctx, *cabinet, false);
    // Without cabinets a plain page explains where to assign them.
    return buildElecMarkdownPage(ctx.tokens, QStringLiteral("柜内初步排布"),
        QStringLiteral("还没有电柜。先在「设备信息」里分配柜号。"), {}, false, ctx.host);
}

// The report covers the shown cabinet only, so switching the cabinet generates it again through a
// page rebuild.
QWidget* buildElecCabinetSelectionView(const ElecPageContext& ctx)
{
    const ElecDoc& doc = *ctx.controller.project().elec;
    const ElecCabinetSpec* cabinet = elecShownCabinet(doc, ctx.controller.elec().elecSelectedCabinet());
    if (!cabinet)
        return buildElecMarkdownPage(ctx.tokens, QStringLiteral("柜内选型清单预览"),
            QStringLiteral("还没有电柜。先在「设备信息」里录入设备并分配柜号。"), {}, false, ctx.host);
    AppController* c = &ctx.controller;
    return buildElecMarkdownPage(ctx.tokens, QStringLiteral("柜内选型清单预览 · ") + cabinet->code,
        elecA4CabinetSelectionMarkdown(doc, *cabinet, elecUiClock()),
        { elecCabinetSwitcher(ctx, *cabinet),
            elecSmallButton(QStringLiteral("电柜清单"), ctx.tokens,
                [c] { c->elec().setElecView(ElecOutputView::cabinets); }),
            elecSmallButton(QStringLiteral("柜内排布"), ctx.tokens,
                [c] { c->elec().setElecView(ElecOutputView::cabinetLayout); }) },
        true, ctx.host);
}

// Unlike the layout view, this one has a report for a document without cabinets, generated from
// the document as a whole.
QWidget* buildElecInstallationPage(const ElecPageContext& ctx)
{
    const ElecDoc& doc = *ctx.controller.project().elec;
    if (const ElecCabinetSpec* cabinet = elecShownCabinet(doc, ctx.controller.elec().elecSelectedCabinet()))
        return buildElecCabinetLayoutPage(ctx, *cabinet, true);
    return buildElecMarkdownPage(ctx.tokens, QStringLiteral("安装图"),
        elecA4InstallationMarkdown(doc, elecUiClock()), {}, true, ctx.host);
}

// Lists the cabinets in document order and ignores the selection. With none, the title row reads 0
// and no cards follow.
QWidget* buildElecSizingPage(const ElecPageContext& ctx)
{
    const Tokens& t = ctx.tokens;
    const ElecDoc& doc = *ctx.controller.project().elec;
    AppController* c = &ctx.controller;
    QWidget* page = elecPageBackground(t);
    QVBoxLayout* column = elecScrollingColumn(page, 16);
    QLabel* title = elecLabel(QStringLiteral("柜体尺寸 / 柜内选型"), 15, 800, t.text);
    title->setObjectName(QStringLiteral("elecPageTitle"));
    column->addWidget(
        elecWrapRow({ title,
                        elecLabel(QString::number(doc.cabinetSpecs.size())
                                + QStringLiteral(" 面柜 · 按功率 / IO / 器件量估算"),
                            10, 400, t.textMute),
                        elecOutlinedButton(QStringLiteral("查看选型 MD"), QStringLiteral("article"), t,
                            [c] { c->elec().setElecView(ElecOutputView::cabinetSelection); }) },
            10));
    for (const ElecCabinetSpec& cab : doc.cabinetSpecs) {
        QFrame* card = elecBox(QStringLiteral("elecSizingCard"), t.surface, t.border, 10);
        auto* lines = new QVBoxLayout(card);
        lines->setContentsMargins(14, 10, 14, 10);
        lines->setSpacing(6);
        auto* top = new QHBoxLayout;
        top->addWidget(elecLabel(cab.code + QStringLiteral(" · ") + cab.name, 12, 800, t.text), 1);
        top->addWidget(
            elecLabel(cab.form + QStringLiteral(" / ") + cab.material + QStringLiteral(" / ") + cab.size, 10,
                400, t.textDim));
        lines->addLayout(top);
        // IO is one total here, where the layout page shows DI, DO, AI and AO apart.
        lines->addWidget(elecWrapRow(
            { elecLabel(QStringLiteral("功率 ") + formatFixed(cab.powerKw, 1) + QStringLiteral(" kW"), 10,
                  400, t.text),
                elecLabel(QStringLiteral("主断路器 ") + cab.mainBreaker, 10, 400, t.text),
                elecLabel(QStringLiteral("馈电 ") + cab.feedFrom + QStringLiteral(" / ") + cab.feederBreaker,
                    10, 400, t.text),
                elecLabel(QStringLiteral("IO ") + QString::number(elecIoTotal(cab)), 10, 400, t.text),
                elecLabel(QStringLiteral("变频 ") + QString::number(cab.vfd) + QStringLiteral(" · 伺服 ")
                        + QString::number(cab.servo),
                    10, 400, t.text) },
            16));
        QLabel* parts = elecLabel(cab.components.join(QStringLiteral("；")), 9.5, 400, t.textMute);
        // Without wrapping, a long parts list would force the card to the width of its full text.
        // Wrapping makes the height depend on the width, the case refresh handles with
        // heightForWidth.
        parts->setWordWrap(true);
        lines->addWidget(parts);
        column->addWidget(card);
    }
    column->addStretch(1);
    return page;
}

} // namespace kvq
