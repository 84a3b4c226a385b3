// The zone plan page and the cabinet list page.

#include "modules/elec/elec_commands.h"
#include "modules/elec/ui/elec_device_dialog.h"
#include "modules/elec/ui/elec_pages.h"
#include "modules/elec/ui/elec_table.h"
#include "modules/elec/ui/elec_ui_parts.h"
#include "state/app_controller.h"
#include "text/number_format.h"
#include "theme/qt_theme.h"
#include "ui/icons.h"
#include "ui/widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kvq {

namespace {

// Selects the cabinet first, so that the selection is already in place when the view changes.
// Without a view only the selection changes and the user stays on the current page.
void drillInto(AppController& c, const QString& code, std::optional<ElecOutputView> view)
{
    c.elec().setElecSelectedCabinet(code);
    if (view)
        c.elec().setElecView(*view);
}

// Builds the card of one cabinet. A click on the card only selects the cabinet; the two buttons at
// its foot also switch to the selection or layout view.
QWidget* zoneCard(const ElecPageContext& ctx, const ElecCabinetSpec& cab, bool selected)
{
    const Tokens& t = ctx.tokens;
    // The click handlers run after this function has returned, so they capture this pointer and a
    // copy of the cabinet code, never ctx or cab themselves.
    AppController* c = &ctx.controller;
    auto* card = new ClickableFrame;
    card->setObjectName(QStringLiteral("elecZoneCard"));
    // Lets a widget subclass paint the background given by its style sheet.
    card->setAttribute(Qt::WA_StyledBackground);
    // The state is fixed when the card is built: both the property and the border colour come from
    // the argument, so a later selection shows only on a newly built card.
    card->setProperty("selected", selected);
    card->setStyleSheet(QStringLiteral("#elecZoneCard{background:%1;border:1px solid %2;border-radius:10px;}")
                            .arg(cssColor(t.surface), cssColor(selected ? t.accent : t.border)));
    card->setFixedWidth(250);
    card->setCursor(Qt::PointingHandCursor);
    card->setOnClick([c, code = cab.code] { drillInto(*c, code, std::nullopt); });
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(12, 10, 12, 8);
    column->setSpacing(4);
    column->addWidget(elecLabel(cab.code + QStringLiteral(" · ") + cab.name, 11.5, 700, t.text));
    // The power is shown with one decimal: 4.37 kW and 12 IO points read "4.4 kW · 12 IO" after
    // the zone.
    column->addWidget(elecLabel(cab.zone + QStringLiteral(" · ") + formatFixed(cab.powerKw, 1)
            + QStringLiteral(" kW · ") + QString::number(elecIoTotal(cab)) + QStringLiteral(" IO"),
        9.5, 400, t.textMute));
    QLabel* names = elecLabel(cab.devices.join(QStringLiteral(" / ")), 9.5, 400, t.textDim);
    names->setWordWrap(true);
    // Allows three lines of device names, 50 pixels at a line spacing of 16; whatever wraps beyond
    // that is cut off, which keeps a cabinet with many devices from making its card very tall.
    names->setMaximumHeight(names->fontMetrics().lineSpacing() * 3 + 2);
    column->addWidget(names);
    auto* buttons = new QHBoxLayout;
    for (const auto& [text, view] : { std::pair { QStringLiteral("选型"), ElecOutputView::cabinetSelection },
             std::pair { QStringLiteral("排布"), ElecOutputView::cabinetLayout } }) {
        auto* button = new QPushButton(text);
        button->setAutoDefault(false);
        setRole(button, "text");
        // The button is also the context object, so the connection ends with it. The handler takes
        // its own copy of the view, since the loop's pair is gone by the time of a click.
        QObject::connect(button, &QPushButton::clicked, button,
            [c, code = cab.code, view = view] { drillInto(*c, code, view); });
        buttons->addWidget(button);
    }
    // Takes up the rest of the row and so keeps the buttons at the left.
    buttons->addStretch(1);
    column->addLayout(buttons);
    return card;
}

QLabel* heading(const Tokens& t, const QString& text)
{
    return elecLabel(text, 13, 700, t.text);
}

QWidget* statCard(const Tokens& t, const QString& label, const QString& value)
{
    QFrame* box = elecBox(QStringLiteral("elecStatCard"), t.surface, t.border, 8);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(2);
    column->addWidget(elecLabel(label, 9.5, 400, t.textMute));
    column->addWidget(elecLabel(value, 12, 700, t.text));
    return box;
}

// The card of one component group of a document without cabinet specs.
QWidget* groupCard(const Tokens& t, const ElecCabinetSummary& group)
{
    QFrame* card = elecBox(QStringLiteral("elecGroupCard"), t.surface, t.border, 10);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(12, 10, 12, 10);
    auto* top = new QHBoxLayout;
    auto* icon = new QLabel;
    icon->setPixmap(materialPixmap(QStringLiteral("inventory_2"), qcolor(t.warn), 16));
    top->addWidget(icon);
    // Stretch 1 gives the title the spare width and pushes the counts to the right edge.
    top->addWidget(elecLabel(group.title, 13, 700, t.text), 1);
    top->addWidget(elecLabel(QString::number(group.count) + QStringLiteral(" 元件 · ")
            + QString::number(group.ioCount) + QStringLiteral(" IO"),
        10.5, 400, t.text));
    column->addLayout(top);
    QLabel* summary = elecLabel(group.summary, 10.5, 400, t.textMute);
    summary->setWordWrap(true);
    column->addWidget(summary);
    return card;
}

} // namespace

// Builds the zone page from the current document: the title with its two commands, the devices
// without a cabinet, then a card for each cabinet. It is a snapshot, as nothing here updates the
// widgets later. The project must hold an electrical document, because the pointer is dereferenced
// at once.
QWidget* buildElecZonePage(const ElecPageContext& ctx)
{
    const Tokens& t = ctx.tokens;
    const ElecDoc& doc = *ctx.controller.project().elec;
    AppController* c = &ctx.controller;
    QWidget* page = elecPageBackground(t);
    QVBoxLayout* column = elecScrollingColumn(page, 16);
    QLabel* title = elecLabel(QStringLiteral("电柜分区 / 归属"), 15, 800, t.text);
    title->setObjectName(QStringLiteral("elecPageTitle"));
    column->addWidget(
        elecWrapRow({ title,
                        elecOutlinedButton(QStringLiteral("按分区自动分柜"), QStringLiteral("account_tree"),
                            t, [c] { c->elec().autoAssignElecCabinetsByZone(); }),
                        elecOutlinedButton(QStringLiteral("刷新柜清单"), QStringLiteral("refresh"), t,
                            [c] { c->elec().refreshElecDevicePlan(); }) },
            10));

    // The pointers refer to elements of doc.devices and serve only while the page is being built;
    // they must not be kept in a handler.
    QList<const ElecDeviceSpec*> unassigned;
    for (const ElecDeviceSpec& d : doc.devices)
        if (d.cabinetCode.trimmed().isEmpty())
            unassigned.append(&d);
    // With no unassigned device the heading, the rows and the divider are all left out.
    if (!unassigned.isEmpty()) {
        column->addWidget(elecLabel(
            QStringLiteral("未分配设备（") + QString::number(unassigned.size()) + QStringLiteral("）"), 11,
            700, t.warn));
        for (const ElecDeviceSpec* d : unassigned) {
            auto* line = new QHBoxLayout;
            auto* texts = new QVBoxLayout;
            texts->setSpacing(1);
            texts->addWidget(elecLabel(d->tag + u' ' + d->name, 11.5, 600, t.text));
            texts->addWidget(elecLabel(d->function, 10, 400, t.textMute));
            line->addLayout(texts, 1);
            // The handler holds its own copy of the device, because the document may have changed
            // by the time of the click. The cabinet is assigned in the general device dialog; if
            // that gives nothing back, no update is made.
            line->addWidget(elecOutlinedButton(QStringLiteral("分配电柜"), QString(), t, [ctx, device = *d] {
                if (const auto edited = askElecDevice(ctx.context, ctx.controller, device))
                    ctx.controller.elec().updateElecDevice(*edited);
            }));
            column->addLayout(line);
        }
        auto* divider = new QFrame;
        divider->setObjectName(QStringLiteral("elecDivider"));
        divider->setFixedHeight(1);
        divider->setStyleSheet(QStringLiteral("background:%1;").arg(cssColor(t.border)));
        column->addWidget(divider);
    }
    // There may be no selection at all, so the loop tests for one before comparing codes. If two
    // cabinets share the selected code, both cards are marked.
    const std::optional<QString>& selected = c->elec().elecSelectedCabinet();
    QList<QWidget*> cards;
    for (const ElecCabinetSpec& cab : doc.cabinetSpecs)
        cards.append(zoneCard(ctx, cab, selected && *selected == cab.code));
    column->addWidget(elecWrapRow(cards, 10));
    // The stretch takes the spare height, so a short page stays at the top instead of spreading
    // out.
    column->addStretch(1);
    return page;
}

// Builds one of three pages. Without cabinet specs it shows the component groups that
// elecCabinets() finds in the document, or a hint when there are none either. With specs it shows
// totals, the zone and cabinet tables and, where present, the design rules and pending items. Like
// the zone page, it needs a project that holds an electrical document.
QWidget* buildElecCabinetListPage(const ElecPageContext& ctx)
{
    const Tokens& t = ctx.tokens;
    const ElecDoc& doc = *ctx.controller.project().elec;
    AppController* c = &ctx.controller;
    QWidget* page = elecPageBackground(t);
    if (doc.cabinetSpecs.isEmpty()) {
        const QList<ElecCabinetSummary> groups = elecCabinets(doc);
        if (groups.isEmpty()) {
            // A plain layout instead of the scrolling column, so that the hint can be centred in
            // the whole page.
            auto* column = new QVBoxLayout(page);
            QLabel* empty
                = elecLabel(QStringLiteral("暂无电柜清单。先输入分区描述或载入示例。"), 12, 400, t.textMute);
            empty->setAlignment(Qt::AlignCenter);
            column->addWidget(empty);
            return page;
        }
        QVBoxLayout* column = elecScrollingColumn(page, 18);
        for (const ElecCabinetSummary& g : groups)
            column->addWidget(groupCard(t, g));
        column->addStretch(1);
        return page;
    }
    QVBoxLayout* column = elecScrollingColumn(page, 18);
    // The totals are added up from the cabinet specs, not from the zones, so they need not agree
    // with the figures in the zone table below.
    double power = 0;
    qint64 di = 0, dout = 0, ai = 0, aout = 0;
    for (const ElecCabinetSpec& cab : doc.cabinetSpecs) {
        power += cab.powerKw;
        // The additions saturate, so extreme counts stop at the limit of the type instead of
        // overflowing, which is undefined for signed integers. Ordinary counts simply add up: 16
        // and 32 give 48.
        di = saturatingAdd(di, cab.ioDi);
        dout = saturatingAdd(dout, cab.ioDo);
        ai = saturatingAdd(ai, cab.ioAi);
        aout = saturatingAdd(aout, cab.ioAo);
    }
    column->addWidget(elecWrapRow(
        { statCard(t, QStringLiteral("分区"), QString::number(doc.zones.size())),
            statCard(t, QStringLiteral("电柜"), QString::number(doc.cabinetSpecs.size())),
            statCard(t, QStringLiteral("柜清单功率"), formatFixed(power, 1) + QStringLiteral(" kW")),
            statCard(t, QStringLiteral("柜清单 IO"),
                QStringLiteral("DI %1 · DO %2 · AI %3 · AO %4").arg(di).arg(dout).arg(ai).arg(aout)) },
        10));

    column->addWidget(heading(t, QStringLiteral("分区清单")));
    // The cell functions and the click handler can run after this function has returned. They
    // capture this document pointer by value instead of the reference doc, and so go on reading
    // the document the row counts were taken from.
    const ElecDocPtr held = c->project().elec;
    // The order of the columns is tied to the case numbers in the cell function below: cases 0 to
    // 5 serve the first six, and the default serves the note. Inserting or moving a column means
    // renumbering the cases.
    const QList<ElecColumn> zoneColumns = {
        { .header = QStringLiteral("分区"), .width = 90, .color = t.text },
        { .header = QStringLiteral("名称"), .width = 150, .color = t.text },
        { .header = QStringLiteral("区属"), .width = 100, .color = t.text },
        { .header = QStringLiteral("位置"), .width = 150, .color = t.text },
        { .header = QStringLiteral("功率 kW"), .width = 80, .color = t.text },
        { .header = QStringLiteral("IO"), .width = 110, .color = t.text },
        { .header = QStringLiteral("备注"), .width = 220, .pixelSize = 10, .color = t.textMute },
    };
    // The row count is fixed here, and the cell function indexes the zones without a range check,
    // so the count and the captured document must belong together.
    ElecTableView* zoneTable = elecTableView(
        zoneColumns, int(doc.zones.size()),
        [held](int row, int column) -> QString {
            const ElecZoneSpec& z = held->zones[row];
            switch (column) {
            case 0:
                return z.code;
            case 1:
                return z.name;
            case 2:
                return z.areaType;
            case 3:
                return z.location;
            case 4:
                return formatFixed(z.powerKw, 1);
            case 5:
                return elecIoSlash(z.ioDi, z.ioDo, z.ioAi, z.ioAo);
            default:
                return z.note;
            }
        },
        t);
    zoneTable->setObjectName(QStringLiteral("elecZoneTable"));
    // Aligned left, the table keeps its own width instead of being stretched across the column.
    column->addWidget(zoneTable, 0, Qt::AlignLeft);
    zoneTable->fitHeightWithin(column->parentWidget());

    column->addWidget(heading(t, QStringLiteral("电柜总清单")));
    // As with the zones, the position in this list is the case number below: twelve columns, with
    // cases 0 to 10 and the default for the note.
    const QList<ElecColumn> cabinetColumns = {
        { .header = QStringLiteral("柜号"), .width = 110, .weight = 700, .color = t.text },
        { .header = QStringLiteral("柜名"), .width = 150, .pixelSize = 10, .color = t.textDim },
        { .header = QStringLiteral("分区"), .width = 80, .color = t.text },
        { .header = QStringLiteral("区属/形式"), .width = 140, .color = t.text },
        { .header = QStringLiteral("材质/尺寸"), .width = 170, .color = t.text },
        { .header = QStringLiteral("功率 kW"), .width = 76, .color = t.text },
        { .header = QStringLiteral("主断路器"), .width = 130, .pixelSize = 10, .color = t.textDim },
        { .header = QStringLiteral("馈电"), .width = 170, .pixelSize = 10, .color = t.textDim },
        { .header = QStringLiteral("IO DI/DO/AI/AO"), .width = 112, .color = t.text },
        { .header = QStringLiteral("变频/伺服"), .width = 80, .color = t.text },
        { .header = QStringLiteral("PLC/远程"), .width = 150, .pixelSize = 10, .color = t.textDim },
        { .header = QStringLiteral("备注"), .width = 200, .pixelSize = 10, .color = t.textMute },
    };
    ElecTableView* cabinetTable = elecTableView(
        cabinetColumns, int(doc.cabinetSpecs.size()),
        [held](int row, int column) -> QString {
            const ElecCabinetSpec& cab = held->cabinetSpecs[row];
            switch (column) {
            case 0:
                return cab.code;
            case 1:
                return cab.name;
            case 2:
                return cab.zone;
            case 3:
                // Joined cells keep their separator even when a part is empty: without an area
                // type the cell reads " / " followed by the form. The size and feeder cells behave
                // the same way.
                return cab.areaType + QStringLiteral(" / ") + cab.form;
            case 4:
                return cab.material + QStringLiteral(" / ") + cab.size;
            case 5:
                return formatFixed(cab.powerKw, 1);
            case 6:
                return cab.mainBreaker;
            case 7:
                return cab.feedFrom + QStringLiteral(" / ") + cab.feederBreaker;
            case 8:
                return elecIoSlash(cab.ioDi, cab.ioDo, cab.ioAi, cab.ioAo);
            case 9:
                // Two counts share the cell: 2 and 1 read "2/1", in the order of the column
                // header.
                return QString::number(cab.vfd) + u'/' + QString::number(cab.servo);
            case 10:
                return cab.plc + u' ' + cab.remoteStation;
            default:
                return cab.note;
            }
        },
        t);
    cabinetTable->setObjectName(QStringLiteral("elecCabinetTable"));
    // A click on any cell of a row opens that cabinet's layout view; the column plays no part. The
    // row is looked up in the captured document, because the project's current one may list its
    // cabinets in another order by then.
    cabinetTable->setOnClick([c, held](const ElecCellClick& click) {
        drillInto(*c, held->cabinetSpecs[click.row].code, ElecOutputView::cabinetLayout);
    });
    column->addWidget(cabinetTable, 0, Qt::AlignLeft);
    cabinetTable->fitHeightWithin(column->parentWidget());

    if (!doc.rules.isEmpty()) {
        column->addWidget(heading(t, QStringLiteral("设计规则")));
        for (const ElecDesignRule& r : doc.rules) {
            QLabel* line = elecLabel(QString(), 11, 400, t.text);
            // Rich text is needed for the bold key. Key and value are therefore escaped below, so
            // that a rule such as "a<b" is shown literally and not taken for markup.
            line->setTextFormat(Qt::RichText);
            line->setText(QStringLiteral("<b>") + QString(r.key + QStringLiteral("：")).toHtmlEscaped()
                + QStringLiteral("</b>") + r.value.toHtmlEscaped());
            line->setWordWrap(true);
            column->addWidget(line);
        }
    }
    if (!doc.pendingItems.isEmpty()) {
        column->addWidget(heading(t, QStringLiteral("待给项")));
        for (const ElecPendingItem& p : doc.pendingItems) {
            // The impact is added in brackets only when there is one, so an item without it does
            // not end in an empty pair.
            QLabel* line = elecLabel(QStringLiteral("• ") + p.content
                    + (p.impact.isEmpty() ? QString()
                                          : QStringLiteral("（") + p.impact + QStringLiteral("）")),
                11, 400, t.text);
            line->setWordWrap(true);
            column->addWidget(line);
        }
    }
    column->addStretch(1);
    return page;
}

} // namespace kvq
