// The architecture side panels inside the shell: every control through a click, the controller
// state and the visible texts out.

#include "modules/architecture/ui/arch_screen_fixture.h"
#include "ui/dialogs/dialog_test_util.h"

#include <QPlainTextEdit>

namespace kvq {
namespace {

using test::ArchScreen;
using test::settle;
using test::whenOpen;

// Answers the next text dialog with `text`, or cancels it when there is none; records its title.
void answerTextDialog(std::optional<QString> text, QString* title = nullptr)
{
    // Callers arm this before the click that opens the dialog, because the handler runs only once
    // the dialog is up. By then this function has returned, so `text` is captured by value, while
    // `title` points into the caller and must stay alive until the dialog has been answered.
    whenOpen([text, title](QWidget* dialog) {
        // ASSERT_TRUE inside the lambda leaves only the lambda; the test that armed it carries on
        // to its own checks.
        ASSERT_TRUE(dialog);
        // value(0) gives an empty string when the dialog shows no text, so a missing title fails
        // the caller's comparison instead of reading out of range.
        if (title)
            *title = ArchScreen::texts(dialog).value(0);
        auto* field = dialog->findChild<QPlainTextEdit*>(QStringLiteral("textEditField"));
        ASSERT_TRUE(field);
        // No text and an empty text are different answers: std::nullopt presses "取消", while
        // QString() empties the field and presses "确定".
        if (!text) {
            buttonNamed(dialog, QStringLiteral("取消"))->click();
            return;
        }
        // setPlainText replaces whatever the field was opened with, so `text` is the complete new
        // value and not an addition.
        field->setPlainText(*text);
        buttonNamed(dialog, QStringLiteral("确定"))->click();
    });
}

// The parts build on each other: every switch in the table is flipped exactly once, and the later
// steps need what that leaves behind. Recognition must therefore start on and polar tracking off;
// a changed default breaks the steps after the loop, not the loop itself.
TEST(ArchLeftPanel, SwitchesChipsAndTheManualNote)
{
    ArchScreen f;
    const struct {
        const char* label;
        std::function<bool(const ArchitectureCommands&)> value;
    } switches[] = {
        { "松手自动识别", [](const ArchitectureCommands& a) { return a.archAutoRecognize(); } },
        { "正交移动（F8）", [](const ArchitectureCommands& a) { return a.archOrtho(); } },
        { "极轴追踪（F10）", [](const ArchitectureCommands& a) { return a.archPolar(); } },
        { "四边标尺", [](const ArchitectureCommands& a) { return a.archShowRulers(); } },
    };
    for (const auto& s : switches) {
        SCOPED_TRACE(s.label);
        ArchSwitchRow* row = f.switchRow(QString::fromUtf8(s.label));
        ASSERT_TRUE(row);
        // The starting value is read instead of assumed, so the loop works for either default.
        // Controller and row are then compared separately, which catches a row that flips on its
        // own without reaching the controller.
        const bool before = s.value(f.arch());
        EXPECT_EQ(row->isOn(), before);
        f.click(row);
        EXPECT_EQ(s.value(f.arch()), !before);
        // `row` is used again after its click, so a toggle must update the row in place and not
        // replace it.
        EXPECT_EQ(row->isOn(), !before);
    }
    EXPECT_FALSE(f.controller->canUndo()) << "options make no undo entries";

    // Auto recognition is off now: the note counts the ink waiting.
    f.load(test::archScreenDoc());
    auto* note = f.find<QLabel>(QStringLiteral("archManualNote"));
    ASSERT_TRUE(note);
    // The count of 1 is the single ink of the loaded document, K1.
    EXPECT_EQ(note->text(),
        QStringLiteral(
            "已关闭：笔迹先保留为墨迹（1 笔待识别），点顶部「识别」按钮统一确认（平板手写推荐）。"));
    f.click(f.switchRow(QStringLiteral("松手自动识别")));
    // The note is searched for again, since the earlier pointer need not be valid once the switch
    // has removed it.
    EXPECT_FALSE(f.find<QLabel>(QStringLiteral("archManualNote")));

    // Polar is on: six chips, the current step selected; they go when polar tracking goes.
    QStringList chips;
    // Chips that are missing are left out and the active one gets an asterisk, so a single list
    // comparison covers presence, order and selection, and a missing chip is never dereferenced.
    for (const char* label : { "5°", "10°", "15°", "22.5°", "30°", "45°" })
        if (ArchTap* chip = f.tap(true, QString::fromUtf8(label)))
            chips.append(chip->label() + (chip->isActive() ? QStringLiteral("*") : QString()));
    EXPECT_EQ(chips, (QStringList { "5°", "10°", "15°*", "22.5°", "30°", "45°" }));
    f.click(f.tap(true, QStringLiteral("22.5°")));
    // 22.5 is exact in binary floating point, so plain equality is enough.
    EXPECT_EQ(f.arch().archPolarDeg(), 22.5);
    EXPECT_TRUE(f.tap(true, QStringLiteral("22.5°"))->isActive());
    EXPECT_FALSE(f.tap(true, QStringLiteral("15°"))->isActive());
    f.click(f.switchRow(QStringLiteral("极轴追踪（F10）")));
    EXPECT_FALSE(f.tap(true, QStringLiteral("22.5°")));

    // The grid: snapping and the four sizes of the document, which each mark it changed.
    f.click(f.switchRow(QStringLiteral("吸附网格")));
    // One click turned snapping off, so the document had it on. It stays off from here on.
    EXPECT_FALSE(f.doc().gridSnap);
    EXPECT_TRUE(f.tap(true, QStringLiteral("20"))->isActive());
    f.click(f.tap(true, QStringLiteral("80")));
    EXPECT_EQ(f.doc().gridSize, 80);
    EXPECT_TRUE(f.tap(true, QStringLiteral("80"))->isActive());
    EXPECT_FALSE(f.tap(true, QStringLiteral("20"))->isActive());
    // Choosing a size while snapping is off must not switch it back on.
    EXPECT_FALSE(f.switchRow(QStringLiteral("吸附网格"))->isOn());
    EXPECT_TRUE(f.controller->dirty());
}

TEST(ArchLeftPanel, LibraryTilesSwatchesAndClearing)
{
    ArchScreen f;
    QStringList tiles;
    for (ArchTap* t : test::childrenOf<ArchTap>(f.panel(true), QStringLiteral("archLibraryTile")))
        tiles.append(t->label());
    EXPECT_EQ(tiles,
        (QStringList { "矩形", "圆角矩形", "椭圆", "圆形", "三角形", "菱形", "六边形", "圆柱", "云", "文本",
            "服务器", "客户端", "移动端", "防火墙", "交换机", "消息队列" }));

    // A tile adds its type, selected alone, in the drawing colour; the card shows it.
    f.click(f.tap(true, QStringLiteral("客户端")));
    // This has to stop the test on failure, because the next line indexes the list.
    ASSERT_EQ(f.doc().shapes.size(), 1);
    // A copy, because the recolouring below changes the document and `client` should keep the
    // shape as it was added.
    const ArchShape client = f.doc().shapes[0];
    EXPECT_EQ(client.type, ArchShapeType::client);
    EXPECT_EQ(f.arch().archSelectedIds(), QStringList { client.id });
    EXPECT_EQ(f.controller->status(), QStringLiteral("新增客户端（PC）"));
    EXPECT_EQ(f.card().value(0), QStringLiteral("客户端（PC） · ") + client.id);
    EXPECT_EQ(f.card().value(1), QStringLiteral("尺寸 152 × 118 px"));

    // Swatches: the drawing colour's is ringed; a tap recolours the selected shape in one step.
    const QList<ArchTap*> swatches = test::childrenOf<ArchTap>(f.panel(true), QStringLiteral("archColorSwatch"));
    // The same eight pointers serve before and after the click, so a colour change must move the
    // ring without rebuilding the swatches.
    ASSERT_EQ(swatches.size(), 8);
    EXPECT_EQ(swatches[0]->color(), 0xff4cc9f0);
    EXPECT_TRUE(swatches[0]->isActive());
    f.click(swatches[3]);
    EXPECT_EQ(f.controller->drawColor(), 0xffff8a5c);
    EXPECT_TRUE(swatches[3]->isActive());
    EXPECT_FALSE(swatches[0]->isActive());
    EXPECT_EQ(f.doc().shapes[0].stroke, 0xffff8a5c);
    // The fill is the stroke colour with its alpha lowered: 0xffff8a5c keeps ff8a5c and gets alpha
    // 0x26, about 15 % opaque.
    EXPECT_EQ(f.doc().shapes[0].fill, 0x26ff8a5c);
    EXPECT_EQ(f.controller->status(), QStringLiteral("已更新颜色"));

    // "清空画布" clears at once; one undo brings the diagram back.
    f.click(f.tap(true, QStringLiteral("文本")));
    EXPECT_EQ(f.doc().shapes.last().text, QStringLiteral("文本"));
    // A text shape gets no fill, although the drawing colour was changed just before.
    EXPECT_EQ(f.doc().shapes.last().fill, 0u);
    f.click(f.find(QStringLiteral("archClearButton")));
    EXPECT_TRUE(f.doc().isEmpty());
    EXPECT_EQ(f.controller->status(), QStringLiteral("已清空架构图"));
    EXPECT_EQ(f.card().value(0), QStringLiteral("未选中任何对象"));
    f.controller->undo();
    settle();
    // Both shapes return, the client and the text, so clearing was one entry however many shapes
    // it removed.
    EXPECT_EQ(f.doc().shapes.size(), 2);
}

TEST(ArchRightPanel, CardsFollowTheSelection)
{
    ArchScreen f;
    f.load(test::archScreenDoc());
    EXPECT_EQ(f.card(),
        (QStringList {
            "未选中任何对象", "点选图形 / 连线 / 墨迹查看属性；空白拖拽框选，双击图形编辑文字。" }));
    // Shapes S1 to S4, connector C1 and ink K1: six elements, the number that "全选" has to select
    // further down.
    EXPECT_EQ(ArchScreen::texts(f.panel(false)).filter(QStringLiteral("元件 ")),
        QStringList { "元件 4 · 连线 1 · 墨迹 1" });

    // Each row gives the complete card, so a surplus line fails as well. An unknown id shows the
    // card of an empty selection, and the last row counts the connector C1 among its three
    // objects.
    const struct {
        QStringList selection;
        QStringList card;
    } rows[] = {
        { { "S1" }, { "矩形 · S1", "尺寸 176 × 88 px", "文字：网关" } },
        { { "S2" }, { "折线 · S2", "3 个折点" } },
        { { "S3" }, { "机构 · S3", "尺寸 280 × 200 px", "文字：机构", "机构：4 点 / 3 杆 / 0 传动件" } },
        { { "S4" }, { "机构 · S4", "尺寸 200 × 150 px", "机构快照缺失" } },
        { { "C1" },
            { "连线 · C1", "标签：HTTP", "走线：一律正交（横平竖直）；拖拽路径上的角点可调整走线位置。" } },
        { { "K1" }, { "手绘墨迹 · K1", "3 个采样点（识别不了的笔迹保留为墨迹）" } },
        { { "nothing" },
            { "未选中任何对象", "点选图形 / 连线 / 墨迹查看属性；空白拖拽框选，双击图形编辑文字。" } },
        { { "S1", "C1", "S2" },
            { "已选中 3 个对象", "拖动任一选中图形可整体移动；改色作用于选中的图形。",
                "对齐 / 均布（以选中范围为参照；均布需 ≥3 个）" } },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.selection.join(' ').toStdString());
        f.arch().selectArchIds(row.selection);
        // The selection is set through the controller and not by a click, so the panel gets its
        // turn to follow before the card is read.
        settle();
        EXPECT_EQ(f.card(), row.card);
    }

    // Buttons of the cards: mechanism blocks have theirs; a polyline can be smoothed.
    f.arch().selectArch(QStringLiteral("S2"));
    settle();
    f.click(f.tap(false, QStringLiteral("平滑为曲线")));
    // Index 1 is still S2: changing the type keeps the id and the place in the list. The button
    // changes with the type, which is why the way back is found under "折线化".
    EXPECT_EQ(f.doc().shapes[1].type, ArchShapeType::curve);
    EXPECT_EQ(f.controller->status(), QStringLiteral("已平滑为曲线"));
    EXPECT_EQ(f.card().value(0), QStringLiteral("曲线 · S2"));
    f.click(f.tap(false, QStringLiteral("折线化")));
    EXPECT_EQ(f.doc().shapes[1].type, ArchShapeType::polyline);

    // Z-order: "上移一层" one place up; at the top it does nothing.
    f.click(f.tap(false, QStringLiteral("上移一层")));
    // Later in the list means higher. S2 starts at index 1 of four shapes and is now at 2.
    EXPECT_EQ(f.doc().shapes[2].id, QStringLiteral("S2"));
    EXPECT_EQ(f.controller->status(), QStringLiteral("调整层级"));
    // This click takes S2 to index 3, the top, and the next one changes nothing. One step down
    // then lands on 2.
    f.click(f.tap(false, QStringLiteral("上移一层")));
    f.click(f.tap(false, QStringLiteral("上移一层")));
    EXPECT_EQ(f.doc().shapes.last().id, QStringLiteral("S2"));
    f.click(f.tap(false, QStringLiteral("下移一层")));
    EXPECT_EQ(f.doc().shapes[2].id, QStringLiteral("S2"));

    // Alignment from the multiple selection card; "删除（Del）" and "取消选择".
    f.arch().selectArchIds({ "S1", "C1", "S4" });
    settle();
    QList<ArchTap*> aligns = test::childrenOf<ArchTap>(f.panel(false), QStringLiteral("archAlignButton"));
    ASSERT_EQ(aligns.size(), 8);
    // The buttons are picked by index below, so the first and last tooltips pin their order.
    EXPECT_EQ(aligns[0]->toolTip(), QStringLiteral("左对齐"));
    EXPECT_EQ(aligns[7]->toolTip(), QStringLiteral("纵向均布"));
    f.click(aligns[2]);
    // Three objects are selected but only S1 and S4 are shapes; the connector is not aligned or
    // counted.
    EXPECT_EQ(f.controller->status(), QStringLiteral("右对齐（2 个图形）"));
    // QRectF::right() is left plus width, so S1, 176 wide, now starts at 124.
    EXPECT_EQ(f.doc().shapeById(QStringLiteral("S1"))->rect.right(), 300);
    f.click(aligns[6]);
    // The connector does not count here either: two shapes are one short of the three needed.
    EXPECT_EQ(f.controller->status(), QStringLiteral("均布至少需要选中 3 个图形"));
    f.click(f.tap(false, QStringLiteral("取消选择")));
    EXPECT_TRUE(f.arch().archSelectedIds().isEmpty());
    f.click(f.tap(false, QStringLiteral("全选（Ctrl+A）")));
    EXPECT_EQ(f.arch().archSelectedIds().size(), 6);
    f.click(f.tap(false, QStringLiteral("删除（Del）")));
    EXPECT_TRUE(f.doc().isEmpty());
}

TEST(ArchRightPanel, TextDialogsEditTextsAndLabels)
{
    ArchScreen f;
    f.load(test::archScreenDoc());
    f.arch().selectArch(QStringLiteral("S1"));
    settle();
    QString title;
    answerTextDialog(QStringLiteral("  网关\n集群 "), &title);
    f.click(f.tap(false, QStringLiteral("编辑文字")));
    settle();
    EXPECT_EQ(title, QStringLiteral("编辑图形文字"));
    EXPECT_EQ(f.doc().shapes[0].text, QStringLiteral("  网关\n集群 ")) << "stored untrimmed";
    EXPECT_EQ(f.controller->status(), QStringLiteral("编辑文字"));
    // The card joins the lines with " / " and keeps the outer spaces, while the stored text keeps
    // its line break.
    EXPECT_EQ(f.card().value(2), QStringLiteral("文字：  网关 / 集群 "));

    // Cancelled or unchanged: nothing; an empty text clears it.
    const ArchDocPtr before = f.controller->project().arch;
    answerTextDialog(std::nullopt);
    f.click(f.tap(false, QStringLiteral("编辑文字")));
    settle();
    answerTextDialog(QStringLiteral("  网关\n集群 "));
    f.click(f.tap(false, QStringLiteral("编辑文字")));
    settle();
    // The document pointers are compared, not the texts: a new document with equal contents would
    // fail too.
    EXPECT_EQ(f.controller->project().arch, before);
    answerTextDialog(QString());
    f.click(f.tap(false, QStringLiteral("编辑文字")));
    settle();
    EXPECT_TRUE(f.doc().shapes[0].text.isEmpty());

    f.arch().selectArch(QStringLiteral("C1"));
    settle();
    answerTextDialog(QString(), &title);
    f.click(f.tap(false, QStringLiteral("编辑标签")));
    settle();
    EXPECT_EQ(title, QStringLiteral("编辑连线标签"));
    EXPECT_TRUE(f.doc().connectors[0].label.isEmpty());
    EXPECT_EQ(f.controller->status(), QStringLiteral("编辑连线标签"));
    // The placeholder exists only on the card; the stored label is empty.
    EXPECT_EQ(f.card().value(1), QStringLiteral("标签：（无标签）"));
}

TEST(ArchRightPanel, MechanismBlockOpensInTheMechanismModule)
{
    ArchScreen f;
    f.load(test::archScreenDoc());
    // Without a snapshot "编辑机构" does nothing at all.
    f.arch().selectArch(QStringLiteral("S4"));
    // A marker status: if it is still there after the click, the click reported nothing.
    f.controller->setStatus(QStringLiteral("之前"));
    settle();
    f.click(f.tap(false, QStringLiteral("编辑机构")));
    EXPECT_EQ(f.controller->moduleId(), QStringLiteral("architecture"));
    EXPECT_EQ(f.controller->status(), QStringLiteral("之前"));

    f.arch().selectArch(QStringLiteral("S3"));
    settle();
    f.click(f.tap(false, QStringLiteral("编辑机构")));
    EXPECT_EQ(f.controller->moduleId(), QStringLiteral("linkage"));
    EXPECT_EQ(f.controller->status(), QStringLiteral("编辑架构图机构块"));
    // The same four points that the card of S3 counts, so the block's own snapshot was opened.
    EXPECT_EQ(f.controller->project().linkage->points.size(), 4);
    EXPECT_EQ(f.arch().linkageSourceShapeId(), QStringLiteral("S3"));
    EXPECT_TRUE(f.find(QStringLiteral("linkageLeftPanel"))) << "the mechanism screen is shown";
}

TEST(ArchLayers, RowsButtonsAndDialogs)
{
    ArchScreen f;
    // Lists the visible rows in order, with an asterisk on the active layer. It searches again on
    // each call, so it stays usable after rows have been added or removed.
    const auto rows = [&f] {
        QStringList out;
        for (QWidget* row :
            f.find(QStringLiteral("archLayers"))->findChildren<QWidget*>(QStringLiteral("archLayerRow")))
            if (row->isVisible())
                out.append(row->accessibleName()
                    + (row->property("active").toBool() ? QStringLiteral("*") : QString()));
        return out;
    };
    EXPECT_EQ(rows(), QStringList { "默认图层*" });
    QWidget* layers = f.find(QStringLiteral("archLayers"));
    EXPECT_FALSE(f.tap(layers, QStringLiteral("删除图层（对象移入首层）"))) << "the only layer cannot go";

    f.click(f.find(QStringLiteral("archAddLayer")));
    EXPECT_EQ(rows(), (QStringList { "默认图层", "图层 2*" }));
    // A new layer becomes active at once, and the drawing colour follows the active layer.
    EXPECT_EQ(f.controller->drawColor(), 0xff34d399);
    EXPECT_EQ(f.controller->status(), QStringLiteral("新建图层「图层 2」"));

    // Visibility and lock: icon, tooltip and flag change together.
    ArchTap* eye = f.tap(layers, QStringLiteral("隐藏图层"));
    ASSERT_TRUE(eye);
    f.click(eye);
    // Both rows offer "隐藏图层" and the search takes the first match, the default layer. After the
    // click only that row offers "显示图层".
    EXPECT_FALSE(f.doc().layers[0].visible);
    EXPECT_EQ(f.controller->status(), QStringLiteral("图层「默认图层」已隐藏"));
    ArchTap* shown = f.tap(layers, QStringLiteral("显示图层"));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->icon(), QStringLiteral("visibility_off_outlined"));
    f.click(f.tap(layers, QStringLiteral("锁定图层")));
    EXPECT_TRUE(f.doc().layers[0].locked);
    EXPECT_EQ(f.tap(layers, QStringLiteral("解锁图层"))->icon(), QStringLiteral("lock_outline"));

    // A tap on a row makes its layer active, taking its colour.
    f.click(f.find(QStringLiteral("archLayers"))->findChildren<QWidget*>(QStringLiteral("archLayerRow"))[0]);
    // The default layer is hidden and locked by now, and can still be made active.
    EXPECT_EQ(rows(), (QStringList { "默认图层*", "图层 2" }));
    EXPECT_EQ(f.controller->drawColor(), 0xff4cc9f0);

    // The colour dialog: the current colour ringed; a choice recolours the layer only.
    whenOpen([](QWidget* dialog) {
        ASSERT_TRUE(dialog);
        EXPECT_EQ(ArchScreen::texts(dialog).value(0), QStringLiteral("图层颜色"));
        const QList<ArchTap*> choices
            = test::childrenOf<ArchTap>(dialog, QStringLiteral("archLayerColorChoice"));
        ASSERT_EQ(choices.size(), 8);
        // The ring marks the colour of the layer being edited, "图层 2", although the default layer
        // is the active one.
        EXPECT_TRUE(choices[1]->isActive());
        EXPECT_FALSE(choices[0]->isActive());
        // The choice itself completes the dialog; no confirming button is pressed.
        QTest::mouseClick(choices[4], Qt::LeftButton, Qt::NoModifier, choices[4]->rect().center());
    });
    f.click(
        test::childrenOf<ArchTap>(f.find(QStringLiteral("archLayers")), QStringLiteral("archLayerColor"))[1]);
    settle();
    EXPECT_EQ(f.doc().layers[1].color, 0xfff472b6);
    EXPECT_EQ(f.controller->status(), QStringLiteral("图层颜色已更新"));
    // The drawing colour stays because the recoloured layer is not the active one.
    EXPECT_EQ(f.controller->drawColor(), 0xff4cc9f0);
    whenOpen([](QWidget* dialog) {
        ASSERT_TRUE(dialog);
        buttonNamed(dialog, QStringLiteral("取消"))->click();
    });
    f.click(
        test::childrenOf<ArchTap>(f.find(QStringLiteral("archLayers")), QStringLiteral("archLayerColor"))[1]);
    settle();
    EXPECT_EQ(f.doc().layers[1].color, 0xfff472b6);

    // Renaming by a double tap: trimmed; blank names are ignored.
    const auto rename = [&f](std::optional<QString> text) {
        // The handler writes through the address of this local, so the dialog must be answered
        // before the lambda returns. A fresh, empty title each time also proves that the dialog
        // really opened.
        QString title;
        answerTextDialog(std::move(text), &title);
        QWidget* row
            = f.find(QStringLiteral("archLayers"))->findChildren<QWidget*>(QStringLiteral("archLayerRow"))[1];
        QTest::mouseDClick(row, Qt::LeftButton, Qt::NoModifier, row->rect().center());
        settle();
        settle();
        EXPECT_EQ(title, QStringLiteral("重命名图层"));
    };
    rename(QStringLiteral("  设备层 "));
    // Layer names are trimmed, unlike the texts of shapes, which are stored as typed.
    EXPECT_EQ(f.doc().layers[1].name, QStringLiteral("设备层"));
    EXPECT_EQ(f.controller->status(), QStringLiteral("图层已重命名"));
    rename(QStringLiteral("   "));
    rename(std::nullopt);
    // Checked once for both calls: blank text confirmed with "确定" and a cancelled dialog each
    // leave the name alone.
    EXPECT_EQ(f.doc().layers[1].name, QStringLiteral("设备层"));

    // Delete moves the layer's elements to the first layer; the button goes with the last but one.
    f.click(f.tap(layers, QStringLiteral("删除图层（对象移入首层）")));
    EXPECT_EQ(f.doc().layers.size(), 1);
    EXPECT_EQ(f.controller->status(), QStringLiteral("已删除图层（对象移入首个图层）"));
    EXPECT_FALSE(f.tap(layers, QStringLiteral("删除图层（对象移入首层）")));
}

} // namespace
} // namespace kvq
