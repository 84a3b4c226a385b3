// The electrical workspace: the output tabs, every page with an empty and a sample document,
// refreshing in place, and the edits the pages make through the controller.

#include "modules/elec/domain/elec_cabinet_reasoner.h"
#include "modules/elec/domain/elec_device_plan.h"
#include "modules/elec/elec_commands.h"
#include "modules/elec/elec_figure_text.h"
#include "modules/elec/ui/elec_canvas.h"
#include "modules/elec/ui/elec_module_ui.h"
#include "modules/elec/ui/elec_table.h"
#include "modules/elec/ui/elec_ui_fixture.h"
#include "modules/elec/ui/elec_ui_parts.h"
#include "modules/elec/ui/elec_workspace.h"
#include "text/number_format.h"
#include "theme/qt_theme.h"
#include "ui/widgets.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <functional>
#include <new>

namespace kvq::testing {
namespace {

// Drives the electrical workspace through its widgets and checks that the pages and the
// controller's document stay in step. A test installs a document with setDoc, picks a view with
// show, then reads the page's texts or presses its buttons, cells and cards, and compares the
// outcome with the document, the view and the status line. The helpers look the page up again on
// each call, because a click can switch the view. An edit can rebuild a page and settle runs
// deferred deletes, so a child widget fetched before an edit must be fetched again after it.
class ElecWorkspaceTest : public ElecUiTest {
protected:
    // The base constructor has already made the controller and shown the host, so the context can
    // point at both.
    ElecWorkspaceTest()
    {
        ModuleUiContext ctx;
        ctx.context = &host;
        ctx.controller = c.get();
        ctx.tok = &tok();
        // The cast is not checked at run time; it relies on the module building an ElecWorkspace.
        workspace = static_cast<ElecWorkspace*>(ElecModuleUi().buildWorkspace(ctx));
        // From here the host owns the workspace. The host is the base class's last member and so
        // is destroyed first, which deletes the workspace while the controller it points to still
        // exists.
        workspace->setParent(&host);
        workspace->resize(host.size());
        // Qt hides a widget when its parent changes, and a child added to a window already on
        // screen stays hidden until shown.
        workspace->show();
        settle();
    }
    // Changes the view through the controller, not through a tab, so that the workspace has to
    // follow the controller.
    void show(ElecOutputView view)
    {
        c->elec().setElecView(view);
        settle();
    }
    // Asks the controller which view is on, so after a click that navigates this is already the
    // new page.
    QWidget* current() const { return workspace->page(c->elec().elecView()); }
    // The separator keeps neighbouring texts apart, so a search for a phrase cannot match across
    // the end of one label and the start of the next.
    QString texts() const { return visibleTexts(current()).join(u'|'); }
    // The index counts the visible matches from 0: with one "排布" button on each card, index 1 is
    // the one on the second card.
    QAbstractButton* button(const QString& text, int index = 0) const
    {
        return findButton(current(), text, index);
    }
    // A missing button is a fatal failure, but it leaves just this helper; the calling test goes
    // on with its next line.
    void click(const QString& text, int index = 0)
    {
        QAbstractButton* b = button(text, index);
        ASSERT_TRUE(b) << text.toStdString();
        b->click();
        // The click may have replaced the page and the button with it, so b is not used past this
        // point.
        settle();
    }
    // Answers the next device or mechanism dialog: sets the named fields, then presses the button.
    void answerNextDialog(QList<std::pair<const char*, QString>> fields, const QString& press)
    {
        // The answer is captured by value because it runs when the dialog opens, after this
        // function has returned. It must therefore be set up before the click that opens the
        // dialog.
        onNextDialog([fields, press](QWidget* dialog) {
            ASSERT_TRUE(dialog);
            // The names are the object names of the dialog's line edits. A field that is not
            // listed keeps the value the dialog opened with.
            for (const auto& [name, value] : fields)
                dialog->findChild<QLineEdit*>(QString::fromLatin1(name))->setText(value);
            findButton(dialog, press)->click();
        });
    }
    // Gives null when the current page has no table of that name, so callers assert the result
    // before they use it.
    ElecTableView* table(const char* name) const
    {
        return current()->findChild<ElecTableView*>(QString::fromLatin1(name));
    }
    // Presses an icon of the ledger's action column: 0 edits, 1 deletes.
    void pressLedgerIcon(int row, int icon)
    {
        ElecTableView* ledger = table("elecDeviceTable");
        ASSERT_TRUE(ledger);
        EXPECT_EQ(ledger->model()->index(row, 9).data(), QVariant()) << "an icon cell has no text";
        // An icon is found by its rectangle within the cell, not as a button, so the click goes to
        // the viewport, whose coordinates the rectangle uses.
        QTest::mouseClick(ledger->viewport(), Qt::LeftButton, {}, ledger->iconRect(row, 9, icon).center());
        settle();
    }
    // Leaves out hidden cards but keeps those scrolled out of sight, since isVisibleTo asks
    // whether a widget is hidden, not whether it is on screen.
    QList<QWidget*> cards(const char* name) const
    {
        QList<QWidget*> out;
        for (QWidget* w : current()->findChildren<QWidget*>(QString::fromLatin1(name)))
            if (w->isVisibleTo(current()))
                out.append(w);
        return out;
    }

    // Not owned here: the host deletes it as its child.
    ElecWorkspace* workspace = nullptr;
};

// Runs through the fifteen views twice in one workspace, so the second round also proves that a
// page built for the empty document gives way to the sample's content.
TEST_F(ElecWorkspaceTest, EveryTabShowsItsPageForAnEmptyAndASampleDocument)
{
    const ElecDocPtr filled = sample();
    const QString first = filled->cabinetSpecs.first().code;
    struct Row {
        ElecOutputView view;
        const char* empty; // a text the empty document's page shows
        QString filled; // a text the sample's page shows
    };
    // The sample's texts are put together from the document where they depend on it. The sizing
    // page, for instance, must go from "0 面柜" to the sample's own number of cabinets.
    const Row rows[] = {
        { ElecOutputView::devices, "还没有设备信息", filled->devices.first().name },
        { ElecOutputView::mechanisms, "机构 / 功能展开", QStringLiteral("M001 提升卷扬") },
        { ElecOutputView::io, "暂无 IO 点。先在左侧生成或推理电气架构。", QStringLiteral("地址") },
        { ElecOutputView::topology, "", QString() },
        { ElecOutputView::zones, "电柜分区 / 归属",
            first + QStringLiteral(" · ") + filled->cabinetSpecs.first().name },
        { ElecOutputView::simplified, "", QString() },
        { ElecOutputView::cabinets, "暂无电柜清单。先输入分区描述或载入示例。",
            QStringLiteral("电柜总清单") },
        { ElecOutputView::cabinetSelection, "还没有电柜。先在「设备信息」里录入设备并分配柜号。",
            QStringLiteral("柜内选型清单预览 · ") + first },
        { ElecOutputView::cabinetLayout, "还没有电柜。先在「设备信息」里分配柜号。",
            QStringLiteral("初步排布清单") },
        { ElecOutputView::cabinetSizing, "0 面柜 · 按功率 / IO / 器件量估算",
            QString::number(filled->cabinetSpecs.size())
                + QStringLiteral(" 面柜 · 按功率 / IO / 器件量估算") },
        { ElecOutputView::masterMd, "MD 总清单预览", QStringLiteral("MD 总清单预览") },
        { ElecOutputView::ioMd, "IO 清单 MD 预览", QStringLiteral("IO 清单 MD 预览") },
        { ElecOutputView::wiring, "电气接线图 · 柜内元件 / 导线 / 端子（0 条导线）",
            QStringLiteral("电气接线图 · 柜内元件 / 导线 / 端子（") + QString::number(filled->wires.size())
                + QStringLiteral(" 条导线）") },
        { ElecOutputView::installation, "安装图", QStringLiteral("安装图 · ") + first },
        { ElecOutputView::program, "程序块逻辑预览", QStringLiteral("程序块逻辑预览") },
    };
    for (const ElecDocPtr& d : { ElecDoc::empty(), filled }) {
        setDoc(d);
        for (const Row& row : rows) {
            SCOPED_TRACE(elecEnumName(row.view).toStdString() + (d == filled ? " sample" : " empty"));
            show(row.view);
            ASSERT_TRUE(current());
            EXPECT_TRUE(current()->isVisible());
            // The comparison is between document pointers; it holds in the second round because
            // the loop's list carries the same pointer as filled.
            const QString expected = d == filled ? row.filled : QString::fromUtf8(row.empty);
            // A row with an empty expected text skips this check; its page must still exist, be
            // visible and pass the canvas check below.
            if (!expected.isEmpty()) {
                EXPECT_TRUE(texts().contains(expected)) << texts().left(600).toStdString();
            }
            const bool canvas = row.view == ElecOutputView::topology || row.view == ElecOutputView::simplified
                || row.view == ElecOutputView::wiring;
            // The canvas may be the page itself or lie somewhere below it, so both are tried. The
            // comparison works both ways: a canvas on any other view fails too.
            EXPECT_EQ(current()->objectName() == QStringLiteral("elecCanvas")
                    || current()->findChild<QWidget*>(QStringLiteral("elecCanvas")),
                canvas);
        }
    }
    // The device page lists the ledger, the mechanism page every device card.
    show(ElecOutputView::devices);
    EXPECT_EQ(cards("elecCabinetCard").size(), filled->cabinetSpecs.size());
    show(ElecOutputView::mechanisms);
    EXPECT_EQ(cards("elecDeviceCard").size(), filled->devices.size());
}

// Checks that a click on a tab reaches the controller and the status line, then uses the page's
// build counter to tell a kept page from a rebuilt one.
TEST_F(ElecWorkspaceTest, TabsSwitchTheViewAndPagesRefreshInPlace)
{
    setDoc(sample());
    // The tabs are used by position, in the same order as the rows of the test above: 0 is the
    // ledger, 6 the cabinet list and 9 the sizing page.
    auto tabs = workspace->findChildren<QAbstractButton*>(QStringLiteral("elecViewTab"));
    ASSERT_EQ(tabs.size(), 15);
    EXPECT_EQ(tabs[9]->text(), QStringLiteral("柜体尺寸 / 选型"));
    EXPECT_TRUE(tabs[0]->isChecked());
    tabs[6]->click();
    settle();
    EXPECT_EQ(c->elec().elecView(), ElecOutputView::cabinets);
    EXPECT_EQ(c->status(), QStringLiteral("电气输出：电柜清单"));
    EXPECT_TRUE(tabs[6]->isChecked());
    EXPECT_FALSE(tabs[0]->isChecked());
    // A different status is set first, so that a second announcement by the tab already chosen
    // would show by overwriting it.
    c->setStatus(QStringLiteral("别的"));
    tabs[6]->click();
    EXPECT_EQ(c->status(), QStringLiteral("别的")) << "the current tab changes nothing";

    // A notification that changes nothing shown keeps the page; a change rebuilds it with its
    // scroll position.
    workspace->resize(1280, 420);
    show(ElecOutputView::devices);
    auto* page = static_cast<ElecPage*>(current());
    // The starting count; the checks below look at the difference, so earlier builds do not
    // matter.
    const int builds = page->builds();
    c->setStatus(QStringLiteral("只换状态"));
    settle();
    EXPECT_EQ(page->builds(), builds);
    QScrollArea* scroll = page->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    // The bar clamps a value to its range, so reading 120 back proves that the lowered window
    // makes the page long enough. Otherwise the last check would blame the rebuild for a page that
    // cannot scroll.
    scroll->verticalScrollBar()->setValue(120);
    ASSERT_EQ(scroll->verticalScrollBar()->value(), 120) << "the sample's ledger scrolls";
    // Running the plan again counts as a change although no device was edited, and it must cost
    // exactly one rebuild.
    c->elec().refreshElecDevicePlan();
    settle();
    EXPECT_EQ(page->builds(), builds + 1);
    EXPECT_EQ(current(), page) << "built once per activation";
    // The scroll area is looked up again, because the rebuild may have replaced the one found
    // earlier.
    EXPECT_EQ(page->findChild<QScrollArea*>()->verticalScrollBar()->value(), 120);
}

// One ledger is carried through the whole test, so each step relies on the rows the steps before
// it left behind.
TEST_F(ElecWorkspaceTest, TheLedgerAddsEditsMovesAndDeletesDevices)
{
    setDoc(ElecDoc::empty());
    show(ElecOutputView::devices);
    // An empty ledger: the notice, and both ledger commands refused.
    EXPECT_TRUE(
        texts().contains(QStringLiteral("点「新增设备」逐台录入；自然语言或 AI 可在对话框内直接生成一行。")));
    for (const char* refused : { "按分区自动分柜", "重新流水号" }) {
        click(QString::fromUtf8(refused));
        EXPECT_EQ(c->status(), QStringLiteral("设备流水账为空"));
    }

    // Set before the click, because the click opens the dialog that this answers.
    answerNextDialog(
        { { "elecDeviceName", QStringLiteral("引风机") }, { "elecDevicePower", QStringLiteral("7.5") },
            { "elecDeviceCabinet", QStringLiteral("1Q101DQQD1") } },
        QStringLiteral("保存设备"));
    click(QStringLiteral("新增设备"));
    ASSERT_EQ(doc().devices.size(), 1);
    EXPECT_EQ(c->status(), QStringLiteral("已添加设备 引风机"));
    // Kept to show further down that an edit changes the device under its old id instead of adding
    // a new one.
    const QString id = doc().devices.first().id;
    // The ledger writes power with two decimals, so the 7.5 typed into the dialog reads 7.50.
    EXPECT_TRUE(texts().contains(QStringLiteral("7.50")));
    EXPECT_TRUE(texts().contains(QStringLiteral("1 台 · 位号 1A123_流水号")));

    // Cancelling changes nothing; "编辑" replaces the device.
    answerNextDialog({}, QStringLiteral("取消"));
    pressLedgerIcon(0, 0);
    EXPECT_EQ(doc().devices.first().name, QStringLiteral("引风机"));
    answerNextDialog({ { "elecDeviceName", QStringLiteral("送风机") } }, QStringLiteral("保存设备"));
    pressLedgerIcon(0, 0);
    ASSERT_EQ(doc().devices.size(), 1);
    EXPECT_EQ(doc().devices.first().name, QStringLiteral("送风机"));
    EXPECT_EQ(doc().devices.first().id, id);

    // A second device without a cabinet reads "未分配"; its menu moves it to a cabinet.
    answerNextDialog({ { "elecDeviceName", QStringLiteral("水泵") } }, QStringLiteral("保存设备"));
    click(QStringLiteral("新增设备"));
    ASSERT_EQ(doc().devices.size(), 2);
    ElecTableView* ledger = table("elecDeviceTable");
    ASSERT_EQ(ledger->model()->rowCount(), 2);
    EXPECT_EQ(ledger->model()->index(1, 8).data().toString(), QStringLiteral("未分配"));
    EXPECT_EQ(ledger->model()->index(1, 8).data(Qt::ToolTipRole).toString(), QStringLiteral("调整电柜归属"));
    // Column 8 holds the cabinet. Clicking it opens a menu that is a child of the table, which is
    // how it is found next.
    clickCell(ledger, 1, 8);
    auto* menu = ledger->findChild<QMenu*>(QStringLiteral("elecDeviceCabinetMenu"));
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->isVisible());
    QStringList entries;
    for (QAction* a : menu->actions())
        entries << a->text();
    // The menu offers the document's cabinets in document order, followed by one entry for typing
    // a code by hand.
    QStringList expected;
    for (const ElecCabinetSpec& cab : doc().cabinetSpecs)
        expected << cab.code;
    EXPECT_EQ(entries, expected + QStringList { QStringLiteral("编辑 / 手动输入…") });
    menu->actions().first()->trigger();
    // Triggering an action from code does not close its menu as a user's click would, so it is
    // closed by hand.
    menu->close();
    settle();
    EXPECT_EQ(doc().devices[1].cabinetCode, expected.first());
    EXPECT_EQ(c->status(), QStringLiteral("已调整设备归属：") + expected.first());
    // The table is fetched again because the move changed the document and with it the page.
    EXPECT_EQ(table("elecDeviceTable")->model()->index(1, 8).data().toString(), expected.first());

    pressLedgerIcon(0, 1);
    ASSERT_EQ(doc().devices.size(), 1);
    EXPECT_EQ(doc().devices.first().name, QStringLiteral("水泵"));
    EXPECT_EQ(c->status(), QStringLiteral("已删除设备"));
}

// Covers the refusal without devices, then adding, editing and deleting on the sample with one
// stray mechanism added to it.
TEST_F(ElecWorkspaceTest, TheMechanismPageAddsEditsAndDeletesMechanisms)
{
    setDoc(ElecDoc::empty());
    show(ElecOutputView::mechanisms);
    click(QStringLiteral("新增机构"));
    EXPECT_EQ(c->status(), QStringLiteral("请先在设备信息页新增至少一台设备，再录机构"));
    // The refusal must come as a status alone: neither a dialog nor a popup may be open.
    EXPECT_FALSE(QApplication::activeModalWidget() || QApplication::activePopupWidget());

    ElecDoc d = *sample();
    ElecMechanismSpec orphan;
    // The high number matters for the new id checked below.
    orphan.id = QStringLiteral("M099");
    orphan.name = QStringLiteral("孤立机构");
    orphan.device = QStringLiteral("D-gone");
    d.mechanisms.append(orphan);
    setDoc(std::make_shared<ElecDoc>(d));
    // The header counts the stray mechanism: the sample's fifteen and this one make 16, although
    // its card is not shown.
    EXPECT_TRUE(texts().contains(QStringLiteral("8 台设备 · 16 个机构")));
    EXPECT_FALSE(texts().contains(QStringLiteral("孤立机构")))
        << "a mechanism of a device that is gone is not listed";

    answerNextDialog({ { "elecMechanismName", QStringLiteral("翻板") },
                         { "elecMechanismFunction", QStringLiteral("翻转") } },
        QStringLiteral("保存机构"));
    click(QStringLiteral("新增机构"));
    ASSERT_EQ(doc().mechanisms.size(), 17);
    // The new id follows the highest number in use, M099, and not the count, which with sixteen
    // entries would have led to M017.
    EXPECT_EQ(doc().mechanisms.last().id, QStringLiteral("M100"));
    // The dialog's answer left the device alone, so this is the device it offers by default.
    EXPECT_EQ(doc().mechanisms.last().device, QStringLiteral("D001"));
    EXPECT_EQ(c->status(), QStringLiteral("已添加机构 M100 翻板"));
    EXPECT_TRUE(texts().contains(QStringLiteral("M100 翻板：翻转")));

    // Editing through the row: the id and a link change.
    onNextDialog([](QWidget* dialog) {
        dialog->findChild<QLineEdit*>(QStringLiteral("elecMechanismName"))
            ->setText(QStringLiteral("提升卷扬二"));
        // The links are buttons named after the other mechanisms. M001 already links M002 and
        // M003, so pressing this one adds M004 to them.
        findButton(dialog, QStringLiteral("M004 料仓反吹"))->click();
        findButton(dialog, QStringLiteral("保存机构"))->click();
    });
    // Without an index the first visible button is pressed, which belongs to M001.
    click(QStringLiteral("编辑机构"));
    EXPECT_EQ(doc().mechanisms.first().name, QStringLiteral("提升卷扬二"));
    EXPECT_EQ(doc().mechanisms.first().links,
        (QStringList { QStringLiteral("M002"), QStringLiteral("M003"), QStringLiteral("M004") }));
    EXPECT_TRUE(texts().contains(
        QStringLiteral("M001 提升卷扬二：提升 / 下降 · 联动 M002, M003, M004 · 互锁组 上料线")));

    click(QStringLiteral("删除机构"));
    EXPECT_EQ(doc().mechanisms.first().id, QStringLiteral("M002"));
    // M002 has moved up to first place. Its links must have lost M001 too, or they would name a
    // mechanism that no longer exists.
    EXPECT_FALSE(doc().mechanisms.first().links.contains(QStringLiteral("M001")));
    EXPECT_EQ(c->status(), QStringLiteral("已删除机构 M001 及其联动引用"));
}

TEST_F(ElecWorkspaceTest, CabinetsAreDrilledIntoFromTheZoneAndCabinetPages)
{
    setDoc(sample());
    // A copy, so that the codes can be compared by position while the test moves from page to
    // page.
    const QList<ElecCabinetSpec> cabinets = doc().cabinetSpecs;
    // Positions 0 to 2 are used below.
    ASSERT_GE(cabinets.size(), 3);
    show(ElecOutputView::zones);
    ASSERT_EQ(cards("elecZoneCard").size(), cabinets.size());

    // A plain tap marks the card; "排布" and "选型" open the cabinet.
    QTest::mouseClick(cards("elecZoneCard")[2], Qt::LeftButton, {}, QPoint(8, 8));
    settle();
    EXPECT_EQ(c->elec().elecSelectedCabinet(), cabinets[2].code);
    EXPECT_EQ(c->elec().elecView(), ElecOutputView::zones);
    EXPECT_TRUE(cards("elecZoneCard")[2]->property("selected").toBool());
    // Index 1 is the second card's button, while the third card is the marked one. The cabinet
    // opened must be that of the button's own card.
    click(QStringLiteral("排布"), 1);
    EXPECT_EQ(c->elec().elecView(), ElecOutputView::cabinetLayout);
    EXPECT_EQ(c->elec().elecSelectedCabinet(), cabinets[1].code);
    EXPECT_TRUE(texts().contains(cabinets[1].code + QStringLiteral(" · ") + cabinets[1].name));

    // The switcher keeps the view; "柜内选型" keeps the cabinet.
    auto* switcher = current()->findChild<QToolButton*>(QStringLiteral("elecCabinetSwitcher"));
    ASSERT_TRUE(switcher);
    EXPECT_EQ(switcher->text(), QStringLiteral("切换柜 ") + cabinets[1].code + QStringLiteral(" ▼"));
    // The switcher lists the cabinets in document order, so entry 2 is the third cabinet.
    switcher->menu()->actions()[2]->trigger();
    settle();
    EXPECT_EQ(c->elec().elecView(), ElecOutputView::cabinetLayout);
    EXPECT_EQ(c->elec().elecSelectedCabinet(), cabinets[2].code);
    click(QStringLiteral("柜内选型"));
    EXPECT_EQ(c->elec().elecView(), ElecOutputView::cabinetSelection);
    EXPECT_TRUE(texts().contains(QStringLiteral("柜内选型清单预览 · ") + cabinets[2].code));
    click(QStringLiteral("电柜清单"));
    EXPECT_EQ(c->elec().elecView(), ElecOutputView::cabinets);

    // A row of the cabinet table opens that cabinet's layout.
    ElecTableView* cabinetTable = table("elecCabinetTable");
    ASSERT_TRUE(cabinetTable);
    ASSERT_EQ(cabinetTable->model()->rowCount(), cabinets.size());
    clickCell(cabinetTable, 0, 3);
    settle();
    EXPECT_EQ(c->elec().elecView(), ElecOutputView::cabinetLayout);
    EXPECT_EQ(c->elec().elecSelectedCabinet(), cabinets[0].code);

    // A selected code that names no cabinet shows the first, and no card is marked.
    c->elec().setElecSelectedCabinet(QStringLiteral("不存在"));
    settle();
    EXPECT_TRUE(texts().contains(cabinets[0].code + QStringLiteral(" · ") + cabinets[0].name));
    show(ElecOutputView::devices);
    for (QWidget* card : cards("elecCabinetCard"))
        EXPECT_FALSE(card->property("selected").toBool());
    // A tap on a cabinet card of the device page opens the layout at once, unlike the zone card,
    // which a tap merely marks.
    QTest::mouseClick(cards("elecCabinetCard")[1], Qt::LeftButton, {}, QPoint(8, 8));
    settle();
    EXPECT_EQ(c->elec().elecView(), ElecOutputView::cabinetLayout);
    EXPECT_EQ(c->elec().elecSelectedCabinet(), cabinets[1].code);
}

// The texts a page built now, in a workspace of its own, shows for the current view.
QStringList freshTexts(AppController& controller, QWidget& host)
{
    ModuleUiContext ctx;
    ctx.context = &host;
    ctx.controller = &controller;
    ctx.tok = &tok();
    // This workspace gets no parent, so the pointer owns it and deletes it on return; the texts
    // are copied out before that.
    std::unique_ptr<QWidget> fresh(ElecModuleUi().buildWorkspace(ctx));
    auto* ws = static_cast<ElecWorkspace*>(fresh.get());
    // Takes the host's size, like the fixture's workspace, so that the two are compared under the
    // same conditions.
    ws->resize(host.size());
    ws->show();
    // Nothing was edited since this workspace was built, so it is brought up to date by hand and
    // not by a notification.
    ws->refresh();
    settle();
    return visibleTexts(ws->page(controller.elec().elecView()));
}

// The twelve views that carry no canvas according to the first test; topology, simplified and
// wiring are left out.
const ElecOutputView kPageViews[] = { ElecOutputView::devices, ElecOutputView::mechanisms, ElecOutputView::io,
    ElecOutputView::zones, ElecOutputView::cabinets, ElecOutputView::cabinetSelection,
    ElecOutputView::cabinetLayout, ElecOutputView::cabinetSizing, ElecOutputView::masterMd,
    ElecOutputView::ioMd, ElecOutputView::installation, ElecOutputView::program };

// After each edit the long-lived pages are compared with pages built from scratch on the same
// controller. A difference means that a page kept something from before the edit.
TEST_F(ElecWorkspaceTest, EveryPageFollowsEveryLedgerEdit)
{
    setDoc(sample());
    ElecDeviceSpec added;
    added.id = QStringLiteral("D900");
    added.name = QStringLiteral("新风机");
    added.powerKw = 4;
    added.cabinetCode = doc().cabinetSpecs.first().code;
    // The steps run in this order and build on each other: D900 is added, renamed, moved and
    // removed.
    const QList<std::pair<const char*, std::function<void()>>> steps = {
        { "add", [&] { c->elec().addElecDevice(added); } },
        { "edit",
            [&] {
                // Read when the step runs, not when the list is built, so it finds the device that
                // the step before has appended.
                ElecDeviceSpec edited = doc().devices.last();
                edited.name = QStringLiteral("排风机");
                edited.quantity = 3;
                c->elec().updateElecDevice(edited);
            } },
        { "move",
            [&] {
                c->elec().assignElecDeviceCabinet(QStringLiteral("D900"), QStringLiteral("1Q401DQQD9"));
            } },
        { "remove", [&] { c->elec().deleteElecDevice(QStringLiteral("D900")); } },
    };
    for (const auto& [name, step] : steps) {
        SCOPED_TRACE(name);
        step();
        settle();
        // Just one of these pages is in view while the edit happens; the others have to catch up
        // when they are shown.
        for (ElecOutputView view : kPageViews) {
            SCOPED_TRACE(elecEnumName(view).toStdString());
            show(view);
            EXPECT_EQ(visibleTexts(current()), freshTexts(*c, host));
        }
        show(ElecOutputView::devices);
        // The sample has 8 devices, so the header reads 9 for the first three steps and 8 again
        // after the removal.
        EXPECT_TRUE(texts().contains(QString::number(doc().devices.size()) + QStringLiteral(" 台 · 位号")));
    }
}

// A document that takes the address of the one a page was built from is still a new document.
TEST_F(ElecWorkspaceTest, APageRebuildsForANewDocumentAtAnOldAddress)
{
    // Raw memory with the size and alignment of a document, so that two documents can be built one
    // after the other at the same address.
    alignas(ElecDoc) static unsigned char slot[sizeof(ElecDoc)];
    bool released = false;
    const auto inSlot = [&](const ElecDoc& value) {
        // The deleter runs the destructor but frees nothing, since the memory is static. It also
        // records that the slot is empty again.
        return ElecDocPtr(new (slot) ElecDoc(value), [&released](const ElecDoc* d) {
            d->~ElecDoc();
            released = true;
        });
    };
    // The mechanism page keeps no document of its own in what it shows.
    ElecDoc first = *sample();
    show(ElecOutputView::mechanisms);
    setDoc(inSlot(first));
    ASSERT_TRUE(texts().contains(first.devices.last().name));

    // The controller lets the document go while the page is not refreshed; the next document
    // takes its place in memory when nothing else holds it.
    Project p = c->project();
    // The local copy of the project holds a reference to the first document too; this assignment
    // gives it up.
    p.elec = ElecDoc::empty();
    // There is no notify here, unlike in setDoc, so the page still stands as built from the first
    // document when the second one arrives.
    c->replaceProject(p);
    ElecDoc second = first;
    // One device fewer and a new name, so a page that was kept would show both a wrong count and a
    // wrong text.
    second.devices.removeLast();
    second.devices.last().name = QStringLiteral("改名的设备");
    // The slot is used again only once the first document is destroyed; building over a live one
    // would corrupt it. Otherwise the second document gets memory of its own and the rebuild is
    // still checked.
    setDoc(released ? inSlot(second) : std::make_shared<ElecDoc>(second));
    EXPECT_TRUE(texts().contains(QStringLiteral("改名的设备")));
    EXPECT_TRUE(texts().contains(QString::number(second.devices.size()) + QStringLiteral(" 台设备 · ")
        + QString::number(second.mechanisms.size()) + QStringLiteral(" 个机构")));
    EXPECT_EQ(visibleTexts(current()), freshTexts(*c, host));
    // Releases the second document while the local flag that its deleter writes to still exists.
    setDoc(ElecDoc::empty());
}

// The table pages are virtual lists: a large table makes no widget per row, shows every row's
// texts as the rows it lists, and neither sorts nor selects.
TEST_F(ElecWorkspaceTest, TablePagesShowTheirRowsThroughVirtualLists)
{
    ElecDoc large = *sample();
    for (ElecDeviceSpec& d : large.devices)
        d.ioDi = 2000 / large.devices.size() + 1;
    for (int i = 0; i < 3000; ++i) {
        // The index stays within the list as it grows: at i = 8 it reads the first copy, and from
        // i = 37 on it starts over at 0.
        ElecDeviceSpec d = large.devices[i % 37];
        d.id = QStringLiteral("X%1").arg(i);
        // Cleared so that the copies do not carry the serial and tag of the device they came from
        // into the plan.
        d.serial.clear();
        d.tag.clear();
        d.ioDi = 20;
        large.devices.append(d);
    }
    setDoc(elecApplyDevicePlan(large, test::ManualClock()));
    const QList<ElecIoRow> rows = elecIoRows(doc());
    // The 3000 copies ask for 20 inputs each, 60000 together, and the original devices put the
    // total above that.
    ASSERT_GT(rows.size(), 60000);

    show(ElecOutputView::io);
    ElecTableView* io = table("elecIoTable");
    ASSERT_TRUE(io);
    EXPECT_LT(current()->findChildren<QWidget*>().size(), 60);
    EXPECT_EQ(io->model()->rowCount(), rows.size());
    EXPECT_EQ(io->selectionMode(), QAbstractItemView::NoSelection);
    EXPECT_FALSE(io->isSortingEnabled());
    // The first row, one from the middle and the last, as comparing all of them would be slow.
    for (int r : { 0, 1234, int(rows.size()) - 1 }) {
        const QStringList expected = { rows[r].address, elecIoTypeLabel(rows[r].type), rows[r].point,
            rows[r].device, rows[r].cabinet };
        for (int col = 0; col < 5; ++col)
            EXPECT_EQ(io->model()->index(r, col).data().toString(), expected[col]) << r << ' ' << col;
    }
    // Scrolling to the end paints the last rows, still without a widget for them.
    io->scrollToBottom();
    settle();
    // Probes a point just inside the viewport's lower left corner; after scrolling to the end the
    // last row must lie there.
    EXPECT_EQ(io->indexAt(io->viewport()->rect().bottomLeft() + QPoint(2, -4)).row(), rows.size() - 1);

    show(ElecOutputView::devices);
    ElecTableView* ledger = table("elecDeviceTable");
    ASSERT_TRUE(ledger);
    EXPECT_EQ(ledger->model()->rowCount(), doc().devices.size());
    // The limit grows with the cabinets, because this page has a card for each of them, but not
    // with the thousands of devices.
    EXPECT_LT(current()->findChildren<QWidget*>().size(), 60 + 8 * doc().cabinetSpecs.size());
    EXPECT_FALSE(ledger->isSortingEnabled());
    EXPECT_EQ(ledger->selectionMode(), QAbstractItemView::NoSelection);
    const ElecDeviceSpec& d = doc().devices[2500];
    const ElecIoCounts counts = elecDeviceIoCounts(d, doc().basis);
    // One entry per column: two columns put two values on separate lines, an empty model or
    // supplier reads as a dash, and the last column holds icons and so has no text.
    const QStringList expected = { d.tag, d.name, d.function + u'\n' + d.mechanism,
        elecInferredDriveText(d, doc().basis), formatFixed(d.powerKw, 2),
        (d.model.isEmpty() ? QStringLiteral("—") : d.model) + u'\n'
            + (d.supplier.isEmpty() ? QStringLiteral("—") : d.supplier),
        elecIoSlash(counts.di, counts.dout, counts.ai, counts.aout), d.position, d.cabinetCode, QString() };
    for (int col = 0; col < expected.size(); ++col)
        EXPECT_EQ(ledger->model()->index(2500, col).data().toString(), expected[col]) << col;
    // The table keeps to the room of the page and scrolls by itself.
    EXPECT_LE(ledger->height(), current()->height());

    show(ElecOutputView::cabinets);
    ElecTableView* cabinets = table("elecCabinetTable");
    ElecTableView* zones = table("elecZoneTable");
    ASSERT_TRUE(cabinets && zones);
    EXPECT_EQ(cabinets->model()->rowCount(), doc().cabinetSpecs.size());
    EXPECT_EQ(zones->model()->rowCount(), doc().zones.size());
    EXPECT_EQ(zones->model()->index(0, 4).data().toString(), formatFixed(doc().zones[0].powerKw, 1));
}

// The IO and power figures the pages show agree for the sample and for a planned ledger: the IO
// table's points are what the cabinet list, its zone and cabinet tables, the zone page's cards
// and the sizing page count, and the cabinet list's power is what its cabinets add up to.
TEST_F(ElecWorkspaceTest, IoAndPowerFiguresAgreeAcrossThePages)
{
    for (const ElecDocPtr& planned : { buildPharmaCabinetDemo(QString()), sample() }) {
        setDoc(planned);
        SCOPED_TRACE(doc().templateName.toStdString());
        show(ElecOutputView::io);
        // The table has one row per IO point, so its row count is the figure the other pages are
        // measured against.
        const qint64 points = table("elecIoTable")->model()->rowCount();
        EXPECT_EQ(points, elecIoRows(doc()).size());
        ASSERT_GT(points, 0);

        show(ElecOutputView::cabinets);
        const QStringList shown = visibleTexts(current());
        // Finds a value by its caption: the value's label comes right after the caption in widget
        // order.
        const auto valueOf = [&](const QString& label) { return shown.value(shown.indexOf(label) + 1); };
        EXPECT_EQ(test::numbersIn(valueOf(QStringLiteral("柜清单 IO"))), points);
        const auto columnSum = [&](const char* name, int column) {
            const QAbstractItemModel* m = table(name)->model();
            qint64 sum = 0;
            for (int row = 0; row < m->rowCount(); ++row)
                sum += test::numbersIn(m->index(row, column).data().toString());
            return sum;
        };
        EXPECT_EQ(columnSum("elecZoneTable", 5), points);
        EXPECT_EQ(columnSum("elecCabinetTable", 8), points);
        // Kept as text, because the page it comes from is left before the comparison.
        const QString power = valueOf(QStringLiteral("柜清单功率"));

        show(ElecOutputView::zones);
        // Matches a card's closing figures: a text ending in " · 7.5 kW · 12 IO" yields 7.5 and
        // 12. Other texts on the page do not match and are skipped.
        static const QRegularExpression card(QStringLiteral(R"( · (-?[\d.]+) kW · (\d+) IO$)"));
        double kw = 0;
        qint64 cardPoints = 0;
        for (const QString& text : visibleTexts(current()))
            if (const QRegularExpressionMatch m = card.match(text); m.hasMatch()) {
                kw += m.captured(1).toDouble();
                cardPoints += m.captured(2).toLongLong();
            }
        EXPECT_EQ(cardPoints, points);
        // Dropping the last three characters takes off the unit and leaves a number. Rounding to
        // one decimal can shift a figure by up to 0.05, so the sum may stray by that much per
        // cabinet: 0.5 kW for ten.
        EXPECT_NEAR(kw, power.chopped(3).toDouble(), 0.05 * static_cast<double>(doc().cabinetSpecs.size()));

        show(ElecOutputView::cabinetSizing);
        qint64 sized = 0;
        // The prefix picks out the IO labels of the sizing page, whose numbers must add up to the
        // same total.
        for (const QString& text : visibleTexts(current()))
            if (text.startsWith(QStringLiteral("IO ")))
                sized += test::numbersIn(text);
        EXPECT_EQ(sized, points);
    }
}

} // namespace
} // namespace kvq::testing
