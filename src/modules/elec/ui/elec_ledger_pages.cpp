// The device ledger page and the mechanism page.

#include "modules/elec/elec_commands.h"
#include "modules/elec/ui/elec_device_dialog.h"
#include "modules/elec/ui/elec_mechanism_dialog.h"
#include "modules/elec/ui/elec_pages.h"
#include "modules/elec/ui/elec_table.h"
#include "modules/elec/ui/elec_ui_parts.h"
#include "state/app_controller.h"
#include "text/number_format.h"
#include "theme/qt_theme.h"
#include "ui/icons.h"
#include "ui/ui_font.h"
#include "ui/widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace kvq {

namespace {

// The reserved value of the cabinet menu's last entry.
const QString manualEntry = QStringLiteral("__none__");

// Stands in for an empty model or supplier, so that the two-line cell keeps both lines.
QString orDash(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("—") : text;
}

// The centred notice of an empty page: an icon, a line and a hint.
QWidget* emptyNotice(const Tokens& t, const QString& line, const QString& hint)
{
    // The stretches above and below the labels share the free height, which centres the notice
    // vertically in whatever space the page gives it.
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("elecEmptyNotice"));
    auto* column = new QVBoxLayout(box);
    column->addStretch(1);
    auto* icon = new QLabel;
    icon->setPixmap(materialPixmap(QStringLiteral("electrical_services"), qcolor(t.textMute), 44));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    for (QLabel* label : { elecLabel(line, 12, 600, t.text), elecLabel(hint, 10.5, 400, t.textMute) }) {
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        column->addWidget(label);
    }
    column->addStretch(1);
    return box;
}

// The cabinet menu of a ledger row: every cabinet code, then "编辑 / 手动输入…", under its cell.
void openCabinetMenu(const ElecPageContext& ctx, ElecTableView* view, const ElecDeviceSpec& device,
    const QStringList& codes, const QRect& cell)
{
    // The menu is shown without waiting and deletes itself when closed, so nothing here may keep
    // the pointer after popup.
    auto* menu = new QMenu(view);
    menu->setObjectName(QStringLiteral("elecDeviceCabinetMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The code travels as the action's data, so the handler does not depend on the text the menu
    // displays.
    for (const QString& code : codes)
        menu->addAction(code)->setData(code);
    menu->addAction(QStringLiteral("编辑 / 手动输入…"))->setData(manualEntry);
    // The handler runs after this function has returned, perhaps after the page data has changed,
    // so it holds copies of the context and the device. With the view as receiver, the connection
    // ends when the table is destroyed.
    QObject::connect(menu, &QMenu::triggered, view, [ctx, device](QAction* action) {
        const QString value = action->data().toString();
        if (value == manualEntry)
            openElecDevice(ctx, device);
        else
            ctx.controller.elec().assignElecDeviceCabinet(device.id, value);
    });
    // The cell rectangle is in viewport coordinates, hence the mapping through the viewport and
    // not through the view itself.
    menu->popup(view->viewport()->mapToGlobal(cell.bottomLeft()));
}

// The ledger as a virtual list: the texts of a row are made when the row is painted.
QWidget* deviceTable(const ElecPageContext& ctx, const ElecDocPtr& doc)
{
    // Builds the table from three callbacks: cell text, cell colour and click. Each holds its own
    // copy of the document pointer, because they run long after this function has returned. The
    // row count comes from the same document, so a row number stays a valid index into its
    // devices.
    const Tokens& t = ctx.tokens;
    QStringList codes;
    for (const ElecCabinetSpec& c : doc->cabinetSpecs)
        codes.append(c.code);
    // The enumerators number the columns by position, from tag = 0 to actions = 9, and must stay
    // in the order of the list below. A column inserted in just one of the two would shift every
    // later text, colour and click to the wrong column.
    enum Column { tag, name, function, drive, power, model, io, position, cabinet, actions };
    const QList<ElecColumn> columns = {
        { .header = QStringLiteral("位号"), .width = 110, .weight = 700, .color = t.accent },
        { .header = QStringLiteral("名称"), .width = 130, .color = t.text },
        { .header = QStringLiteral("机构 / 功能"),
            .width = 170,
            .color = t.text,
            .secondSize = 10,
            .secondColor = t.textDim },
        { .header = QStringLiteral("驱动推导"), .width = 190, .pixelSize = 10.5, .color = t.text },
        { .header = QStringLiteral("功率 kW"), .width = 76, .color = t.text },
        { .header = QStringLiteral("型号 / 供应商"), .width = 140, .color = t.text, .secondSize = 10 },
        { .header = QStringLiteral("IO DI/DO/AI/AO"), .width = 112, .color = t.text },
        { .header = QStringLiteral("位置号"), .width = 140, .pixelSize = 10.5, .color = t.text },
        { .header = QStringLiteral("电柜"),
            .width = 120,
            .weight = 600,
            .color = t.textDim,
            .underline = true,
            .tooltip = QStringLiteral("调整电柜归属") },
        { .header = QStringLiteral("操作"),
            .width = 80,
            .icons = { { QStringLiteral("edit"), QStringLiteral("编辑"), t.accent },
                { QStringLiteral("delete_outline"), QStringLiteral("删除"), t.danger } } },
    };
    // The function and model cells return two lines joined by a newline; they are also the two
    // columns that set a secondSize. The drive text and the IO counts are derived from the device
    // and the design basis on each call and are not stored in the row.
    const auto text = [doc](int row, int column) -> QString {
        const ElecDeviceSpec& d = doc->devices[row];
        switch (column) {
        case tag:
            return d.tag;
        case name:
            return d.name;
        case function:
            return d.function + u'\n' + d.mechanism;
        case drive:
            return elecInferredDriveText(d, doc->basis);
        case power:
            // Two decimals are kept, so 1.5 kW reads "1.50".
            return formatFixed(d.powerKw, 2);
        case model:
            return orDash(d.model) + u'\n' + orDash(d.supplier);
        case io: {
            const ElecIoCounts c = elecDeviceIoCounts(d, doc->basis);
            return elecIoSlash(c.di, c.dout, c.ai, c.aout);
        }
        case position:
            return d.position;
        case cabinet:
            return d.cabinetCode.isEmpty() ? QStringLiteral("未分配") : d.cabinetCode;
        // The actions column ends here: it has icons and no text.
        default:
            return {};
        }
    };
    // Only the cabinet cell of a device without a cabinet gets a colour, the warning one, which
    // goes with the text "未分配" from the callback above. The warning colour is captured by value
    // because the palette reference belongs to the caller's context.
    const auto color = [doc, warn = t.warn](int row, int column) -> std::optional<Argb> {
        if (column == cabinet && doc->devices[row].cabinetCode.isEmpty())
            return warn;
        return std::nullopt;
    };
    ElecTableView* view = elecTableView(columns, int(doc->devices.size()), text, t, 2, false, color);
    view->setObjectName(QStringLiteral("elecDeviceTable"));
    // The cabinet column is tested first, since a click there opens the menu whatever the icon
    // index says. Icon 0 is edit and icon 1 is delete, following the order of the icons in the
    // actions column; reordering them there would swap the two actions. The column list after the
    // handler names the two columns that take clicks.
    view->setOnClick(
        [ctx, doc, codes, view](const ElecCellClick& click) {
            const ElecDeviceSpec& d = doc->devices[click.row];
            if (click.column == cabinet)
                openCabinetMenu(ctx, view, d, codes, click.rect);
            else if (click.icon == 0)
                openElecDevice(ctx, d);
            else if (click.icon == 1)
                ctx.controller.elec().deleteElecDevice(d.id);
        },
        { cabinet, actions });
    return view;
}

// One card of the grouping preview. The accent border marks the selected cabinet, and a click
// leads to the layout view of the cabinet on the card.
QWidget* cabinetCard(const ElecPageContext& ctx, const ElecCabinetSpec& cab, bool selected)
{
    const Tokens& t = ctx.tokens;
    auto* card = new ClickableFrame;
    card->setObjectName(QStringLiteral("elecCabinetCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setProperty("selected", selected);
    card->setStyleSheet(
        QStringLiteral("#elecCabinetCard{background:%1;border:1px solid %2;border-radius:10px;}")
            .arg(cssColor(t.surface), cssColor(selected ? t.accent : t.border)));
    card->setFixedWidth(220);
    card->setCursor(Qt::PointingHandCursor);
    AppController* c = &ctx.controller;
    // The code is copied into the handler because the cabinet belongs to the document, which may
    // be replaced before the click.
    card->setOnClick([c, code = cab.code] {
        // The cabinet is selected before the view changes, so the layout view opens with this
        // cabinet already chosen.
        c->elec().setElecSelectedCabinet(code);
        c->elec().setElecView(ElecOutputView::cabinetLayout);
    });
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(4);
    column->addWidget(elecElidedLabel(cab.code + QStringLiteral(" · ") + cab.name, 11, 700, t.text));
    // The summary of a cabinet with 3 devices, 7.5 kW and 24 IO points reads "3 台 · 7.5 kW · 24
    // IO".
    column->addWidget(
        elecLabel(QString::number(cab.devices.size()) + QStringLiteral(" 台 · ") + formatFixed(cab.powerKw, 1)
                + QStringLiteral(" kW · ") + QString::number(elecIoTotal(cab)) + QStringLiteral(" IO"),
            10, 400, t.textDim));
    // At most the first three devices are named; a cabinet with five shows three here and the full
    // number in the line above. An empty cabinet gives an empty label.
    QLabel* names = elecLabel(cab.devices.mid(0, 3).join(QStringLiteral(" / ")), 9, 400, t.textMute);
    names->setWordWrap(true);
    // Caps the wrapped names at two lines plus 2 pixels of slack: a line spacing of 15 gives 32.
    // Long names therefore cannot make one card much taller than its neighbours.
    names->setMaximumHeight(names->fontMetrics().lineSpacing() * 2 + 2);
    column->addWidget(names);
    return card;
}

// Shows one device with its functions, its derived drive and IO counts and its mechanisms. The
// document is only read while the card is built; the buttons keep copies of the device, the
// mechanism or the id, because they are pressed later.
QWidget* deviceCard(const ElecPageContext& ctx, const ElecDoc& doc, const ElecDeviceSpec& d)
{
    const Tokens& t = ctx.tokens;
    AppController* c = &ctx.controller;
    QFrame* card = elecBox(QStringLiteral("elecDeviceCard"), t.surface, t.border, 10);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(14, 10, 14, 10);
    column->setSpacing(5);
    auto* top = new QHBoxLayout;
    top->addWidget(elecLabel(d.tag + u' ' + d.name, 12, 800, t.text), 1);
    top->addWidget(
        elecLabel(elecDeviceKindLabel(d.kind) + QStringLiteral(" · ") + d.cabinetCode, 9.5, 400, t.textMute));
    top->addWidget(elecOutlinedButton(QStringLiteral("编辑"), QStringLiteral("edit"), t, [ctx, d] {
        // This path only edits: a device given back replaces this one.
        if (const auto edited = askElecDevice(ctx.context, ctx.controller, d))
            ctx.controller.elec().updateElecDevice(*edited);
    }));
    column->addLayout(top);
    column->addWidget(elecLabel(QStringLiteral("功能：") + d.function, 10.5, 400, t.text));
    column->addWidget(
        elecLabel(QStringLiteral("机构：") + (d.mechanism.isEmpty() ? QStringLiteral("未填写") : d.mechanism),
            10.5, 400, t.textDim));
    QList<QWidget*> chips;
    for (ElecFunctionKind f : d.functions) {
        QLabel* chip = elecLabel(elecFunctionKindLabel(f), 9.5, 600, t.textSub);
        chip->setObjectName(QStringLiteral("elecFunctionChip"));
        chip->setStyleSheet(
            QStringLiteral("#elecFunctionChip{color:%1;background:%2;border:1px solid %3;border-radius:9px;"
                           "padding:1px 7px;}")
                .arg(cssColor(t.textSub), cssColor(t.surfaceAlt), cssColor(t.border)));
        chips.append(chip);
    }
    // A device without functions gets no row at all, which spares the card an empty gap.
    if (!chips.isEmpty())
        column->addWidget(elecWrapRow(chips, 5));
    // The counts are worked out here from the device and the design basis, as in the ledger table,
    // so both pages show the same numbers. Two digital inputs and one output read "IO
    // DI2/DO1/AI0/AO0".
    const ElecIoCounts io = elecDeviceIoCounts(d, doc.basis);
    column->addWidget(
        elecLabel(elecInferredDriveText(d, doc.basis) + QStringLiteral(" · IO DI") + QString::number(io.di)
                + QStringLiteral("/DO") + QString::number(io.dout) + QStringLiteral("/AI")
                + QString::number(io.ai) + QStringLiteral("/AO") + QString::number(io.aout),
            10, 400, t.ok));
    // Goes through all mechanisms of the document and keeps those that name this device by id, in
    // document order. A mechanism whose device id matches no device therefore appears on no card,
    // though the page heading still counts it.
    for (const ElecMechanismSpec& m : doc.mechanisms) {
        if (m.device != d.id)
            continue;
        // Links and interlock are added only when filled in. Id J1 linked to J2 and J3 in
        // interlock group A ends in " · 联动 J2, J3 · 互锁组 A".
        QString text = m.id + u' ' + m.name + QStringLiteral("：") + m.function;
        if (!m.links.isEmpty())
            text += QStringLiteral(" · 联动 ") + m.links.join(QStringLiteral(", "));
        if (!m.interlock.isEmpty())
            text += QStringLiteral(" · 互锁组 ") + m.interlock;
        auto* row = new QHBoxLayout;
        QLabel* label = elecLabel(text, 9.5, 400, t.textDim);
        label->setObjectName(QStringLiteral("elecMechanismRow"));
        label->setWordWrap(true);
        row->addWidget(label, 1);
        // The dialog starts from the mechanism as it was when the card was built; a cancelled
        // dialog returns nothing and leaves the document alone.
        row->addWidget(elecIconButton(QStringLiteral("edit"), QStringLiteral("编辑机构"), t.accent, [ctx, m] {
            if (const auto edited = askElecMechanism(ctx.context, ctx.controller, m))
                ctx.controller.elec().updateElecMechanism(*edited);
        }));
        row->addWidget(elecIconButton(QStringLiteral("delete_outline"), QStringLiteral("删除机构"), t.danger,
            [c, id = m.id] { c->elec().deleteElecMechanism(id); }));
        column->addLayout(row);
    }
    return card;
}

} // namespace

// The one way from this page's add button, the table's edit icon and the cabinet menu's manual
// entry into the device dialog. Whether a device was passed in decides between updating and
// adding, so a caller that edits must pass the device and one that adds must pass nothing.
void openElecDevice(const ElecPageContext& ctx, const std::optional<ElecDeviceSpec>& existing)
{
    const std::optional<ElecDeviceSpec> device = askElecDevice(ctx.context, ctx.controller, existing);
    // Cancelled: the document stays as it is.
    if (!device)
        return;
    if (existing)
        ctx.controller.elec().updateElecDevice(*device);
    else
        ctx.controller.elec().addElecDevice(*device);
}

QWidget* buildElecDevicePage(const ElecPageContext& ctx)
{
    const Tokens& t = ctx.tokens;
    // This reference serves only while the page is being built. The button handlers capture the
    // context or the controller instead and so reach the project as it is when they are pressed.
    const ElecDoc& doc = *ctx.controller.project().elec;
    AppController* c = &ctx.controller;
    QWidget* page = elecPageBackground(t);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QLabel* title = elecLabel(QStringLiteral("设备信息 / 流水账"), 14, 700, t.text);
    title->setObjectName(QStringLiteral("elecPageTitle"));
    // The strip stays above the scrolling part, so its buttons remain in reach in a long ledger.
    // The tag rule is shown as a pattern: prefix M and separator "-" give "位号 M-流水号".
    column->addWidget(elecHeaderStrip(t,
        { title,
            elecLabel(QString::number(doc.devices.size()) + QStringLiteral(" 台 · 位号 ")
                    + doc.basis.tagPrefix + doc.basis.tagSeparator + QStringLiteral("流水号"),
                11, 400, t.textDim),
            elecOutlinedButton(QStringLiteral("新增设备"), QStringLiteral("add"), t,
                [ctx] { openElecDevice(ctx, std::nullopt); }),
            elecOutlinedButton(QStringLiteral("机构 / 功能"), QStringLiteral("hub"), t,
                [c] { c->elec().setElecView(ElecOutputView::mechanisms); }),
            elecOutlinedButton(QStringLiteral("按分区自动分柜"), QStringLiteral("account_tree"), t,
                [c] { c->elec().autoAssignElecCabinetsByZone(); }),
            elecOutlinedButton(QStringLiteral("重新流水号"), QStringLiteral("format_list_numbered"), t,
                [c] { c->elec().renumberElecDeviceSerials(); }),
            elecOutlinedButton(QStringLiteral("刷新柜清单 / IO"), QStringLiteral("refresh"), t,
                [c] { c->elec().refreshElecDevicePlan(); }) },
        QMargins(16, 10, 16, 10)));
    // The notice replaces the table and the cabinet preview. The header strip has been added
    // already, so the first device can still be created from here.
    if (doc.devices.isEmpty()) {
        column->addWidget(
            emptyNotice(t, QStringLiteral("还没有设备信息"),
                QStringLiteral("点「新增设备」逐台录入；自然语言或 AI 可在对话框内直接生成一行。")),
            1);
        return page;
    }
    auto* body = new QWidget;
    column->addWidget(body, 1);
    QVBoxLayout* list = elecScrollingColumn(body, 16);
    // deviceTable returns its ElecTableView as a plain QWidget, which is what makes this cast
    // valid; it must change if that function ever wraps the view. The table gets the document
    // pointer and not the reference, because its callbacks outlive this function.
    auto* table = static_cast<ElecTableView*>(deviceTable(ctx, c->project().elec));
    list->addWidget(table, 0, Qt::AlignLeft);
    // The table must be in the layout first: the widget that bounds its height is the parent of
    // that layout.
    table->fitHeightWithin(list->parentWidget());
    list->addWidget(elecLabel(QStringLiteral("电柜分组预览"), 13, 700, t.text));
    const std::optional<QString>& selected = c->elec().elecSelectedCabinet();
    QList<QWidget*> cards;
    // The comparison goes by cabinet code. With no selection, or a code that is no longer in the
    // list, no card is highlighted.
    for (const ElecCabinetSpec& cab : doc.cabinetSpecs)
        cards.append(cabinetCard(ctx, cab, selected && *selected == cab.code));
    list->addWidget(elecWrapRow(cards, 10));
    list->addStretch(1);
    return page;
}

QWidget* buildElecMechanismPage(const ElecPageContext& ctx)
{
    const Tokens& t = ctx.tokens;
    const ElecDoc& doc = *ctx.controller.project().elec;
    AppController* c = &ctx.controller;
    QWidget* page = elecPageBackground(t);
    // Here the title and the buttons sit inside the scrolling column and move with the cards,
    // unlike the fixed strip of the device page.
    QVBoxLayout* column = elecScrollingColumn(page, 16);
    QLabel* title = elecLabel(QStringLiteral("机构 / 功能展开"), 15, 800, t.text);
    title->setObjectName(QStringLiteral("elecPageTitle"));
    column->addWidget(elecWrapRow(
        { title,
            elecLabel(QString::number(doc.devices.size()) + QStringLiteral(" 台设备 · ")
                    + QString::number(doc.mechanisms.size()) + QStringLiteral(" 个机构"),
                10, 400, t.textMute),
            elecOutlinedButton(QStringLiteral("设备信息"), QStringLiteral("devices"), t,
                [c] { c->elec().setElecView(ElecOutputView::devices); }),
            elecOutlinedButton(QStringLiteral("新增机构"), QStringLiteral("add"), t,
                [ctx] {
                    // The check runs at the click and reads the project again, so it sees devices
                    // added since the page was built. A mechanism refers to a device by id, hence
                    // the demand for at least one device first.
                    AppController& controller = ctx.controller;
                    if (controller.project().elec->devices.isEmpty()) {
                        controller.setStatus(QStringLiteral("请先在设备信息页新增至少一台设备，再录机构"));
                        return;
                    }
                    if (const auto m = askElecMechanism(ctx.context, controller, std::nullopt))
                        controller.elec().addElecMechanism(*m);
                }) },
        10));
    QLabel* hint = elecLabel(
        QStringLiteral("设备先录入，再展开运动 / 电机 / 伺服 / 气缸 / 反馈 / 通讯 / 加热 / 冷却 / 磁场 / "
                       "感应 / 传感器等功能。机构之间可联动 / 互锁；IO 由功能与驱动方式推导。"),
        10.5, 400, t.textDim);
    hint->setWordWrap(true);
    column->addWidget(hint);
    // Every device gets a card, including those without mechanisms, in ledger order.
    for (const ElecDeviceSpec& d : doc.devices)
        column->addWidget(deviceCard(ctx, doc, d));
    column->addStretch(1);
    return page;
}

} // namespace kvq
