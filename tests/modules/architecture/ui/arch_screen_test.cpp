// The architecture module's toolbar, status bar and shortcuts inside the shell.

#include "modules/architecture/ui/arch_left_panel.h"
#include "modules/architecture/ui/arch_right_panel.h"
#include "modules/architecture/ui/arch_screen_fixture.h"

#include <QMenu>
#include <QToolButton>

namespace kvq {
namespace {

using test::ArchScreen;
using test::settle;

// Drives the toolbar through real clicks and checks both directions: a click must reach the
// controller, and a change made on the controller must show on the buttons after settle(). The
// steps share one screen, so later ones start from the state earlier ones leave.
TEST(ArchToolbar, ToolsRecognitionAndZoomFollowTheController)
{
    // The default width of 1900 gives tool buttons 90 wide; the next test narrows the window to
    // 1500 and gets 74.
    ArchScreen f;
    const QStringList names { "archToolSelect", "archToolPen", "archToolConnect", "archToolEraser" };
    const ArchTool tools[] = { ArchTool::select, ArchTool::pen, ArchTool::connect, ArchTool::eraser };
    for (int theme = 0; theme < 2; ++theme) {
        SCOPED_TRACE(theme == 0 ? "light" : "dark");
        for (int i = 0; i < 4; ++i) {
            auto* button = f.find<QToolButton>(names[i]);
            ASSERT_TRUE(button);
            EXPECT_EQ(button->width(), 90);
            f.click(button);
            EXPECT_EQ(f.arch().archTool(), tools[i]);
            // The four buttons are exclusive: after the click on names[2], only j == 2 may be
            // checked.
            for (int j = 0; j < 4; ++j)
                EXPECT_EQ(f.find<QToolButton>(names[j])->isChecked(), i == j) << j;
        }
        // A click on the active tool keeps it.
        f.click(f.find<QToolButton>(names[3]));
        EXPECT_TRUE(f.find<QToolButton>(names[3])->isChecked());
        // The theme switches after a full pass, so the second pass repeats the same clicks under
        // the other theme, starting with the eraser active.
        f.controller->toggleTheme();
        settle();
    }
    EXPECT_EQ(f.find<QToolButton>("archToolPen")->toolTip(), QStringLiteral("按住拖动绘制，松手自动识别"));
    // The pen tooltip depends on automatic recognition, which is on at the start. Turning it off
    // through the controller must change the text without a click.
    f.arch().setArchAutoRecognize(false);
    settle();
    EXPECT_EQ(f.find<QToolButton>("archToolPen")->toolTip(),
        QStringLiteral("按住拖动绘制；画完点「识别」确认识别"));

    // Recognition: disabled at 0 ink strokes; with ink it raises the request counter.
    auto* recognize = f.find<QToolButton>("archRecognize");
    EXPECT_EQ(recognize->text(), QStringLiteral("识别（0）"));
    EXPECT_FALSE(recognize->isEnabled());
    // The document brings one ink stroke, K1. The recognize pointer was taken before the load and
    // is used after it, so the button has to survive a document change.
    f.load(test::archScreenDoc());
    EXPECT_EQ(recognize->text(), QStringLiteral("识别（1）"));
    ASSERT_TRUE(recognize->isEnabled());
    // Compared against the value read here, so the test doesn't depend on where the counter
    // starts.
    const int request = f.arch().archRecognizeRequest();
    f.click(recognize);
    EXPECT_EQ(f.arch().archRecognizeRequest(), request + 1);

    // The zoom box shows the document's zoom and steps it by 1.1 and 0.9.
    f.arch()._archSetViewDirect(1.0, 0, 0);
    settle();
    EXPECT_EQ(f.find<QLabel>("archZoomText")->text(), QStringLiteral("100%"));
    f.click(f.find<QToolButton>("archZoomIn"));
    EXPECT_DOUBLE_EQ(f.doc().zoom, 1.1);
    EXPECT_EQ(f.find<QLabel>("archZoomText")->text(), QStringLiteral("110%"));
    // The steps multiply: 1.0 * 1.1 = 1.1, then 1.1 * 0.9 = 0.99, so zooming in and out once shows
    // 99%, not 100%.
    f.click(f.find<QToolButton>("archZoomOut"));
    EXPECT_EQ(f.find<QLabel>("archZoomText")->text(), QStringLiteral("99%"));
    EXPECT_TRUE(f.arch().archViewTouched());
    f.click(f.find<QToolButton>("archFit"));
    EXPECT_FALSE(f.arch().archFitPending());
    EXPECT_FALSE(f.controller->canUndo()) << "view changes make no undo entries";
}

TEST(ArchToolbar, CompactToolButtonsAndTheExportMenu)
{
    ArchScreen f(1500);
    EXPECT_EQ(f.find<QToolButton>("archToolSelect")->width(), 74);
    QStringList entries;
    // Registered before the click that opens the menu, with entries captured by reference. A
    // failed ASSERT in here leaves only the lambda; entries then stays empty and the comparison
    // after the click fails too.
    test::whenOpen([&entries](QWidget* popup) {
        auto* menu = qobject_cast<QMenu*>(popup);
        ASSERT_TRUE(menu);
        EXPECT_EQ(menu->objectName(), QStringLiteral("archExportMenu"));
        for (QWidget* item : menu->findChildren<QWidget*>(QStringLiteral("archExportItem")))
            entries.append(ArchScreen::texts(item).join(QStringLiteral(" | ")));
        // Closes the menu without choosing an item, which the check on picks relies on.
        menu->close();
    });
    auto* button = f.find<QToolButton>("archExportButton");
    EXPECT_EQ(button->toolTip(), QStringLiteral("导出（SVG / PNG / DXF）· 架构图"));
    f.click(button);
    EXPECT_EQ(entries,
        (QStringList { "导出 SVG | 矢量图：架构图无损缩放 / 二次编辑",
            "导出 PNG | 位图（3840×2160）：分享 / 汇报",
            "导出 DXF | AutoCAD / DraftSight 等可编辑的 CAD 图纸" }));
    EXPECT_TRUE(f.picks.isEmpty()) << "closing the menu exports nothing";
}

TEST(ArchStatusBar, ItemsUnsavedMarkAndStatusText)
{
    ArchScreen f;
    f.load(test::archScreenDoc());
    // The counts come from archScreenDoc(): four shapes, one connector and one ink stroke.
    EXPECT_EQ(f.statusItems().mid(0, 6),
        (QStringList { "架构图模式", "元件 4", "连线 1", "墨迹 1", "图层 默认图层", "工具 选择" }));
    EXPECT_EQ(f.statusItems().last(), QStringLiteral("已打开 图.arch.json"));
    EXPECT_FALSE(f.find<QLabel>("unsavedMark")) << "a file just opened is saved";

    f.arch().setArchTool(ArchTool::pen);
    // The angle is set before polar mode is switched on, and that switch comes last, so the
    // closing status text is the polar message with the new angle. 22.5 is displayed rounded, as
    // 23°.
    f.arch().setArchPolarDeg(22.5);
    f.arch().setArchOrtho(true);
    f.arch().setArchPolar(true);
    settle();
    const QStringList items = f.statusItems();
    // Must be fatal, because items[9] and items[10] are read below.
    ASSERT_EQ(items.size(), 11);
    EXPECT_EQ(items.mid(5, 3), (QStringList { "工具 手绘识别", "正交 开", "极轴 23°" }));
    EXPECT_EQ(items[9], QStringLiteral("画布 ∞（A0 图框）"));
    EXPECT_EQ(items[10], QStringLiteral("极轴：开（23° 倍数吸附）"));
    f.arch().setArchPolar(false);
    f.arch().setArchActiveLayer(QStringLiteral("LY2"));
    settle();
    // One item fewer than with polar mode on. The layer item sits before the polar one, so its
    // index stays 4.
    EXPECT_EQ(f.statusItems().size(), 10);
    EXPECT_EQ(f.statusItems()[4], QStringLiteral("图层 设备"));
    EXPECT_TRUE(f.find<QLabel>("unsavedMark")) << "choosing the active layer marks the document changed";
}

TEST(ArchShortcuts, SelectAllDeleteAndUndoThroughTheShell)
{
    ArchScreen f;
    f.load(test::archScreenDoc());
    f.key(Qt::Key_A, Qt::ControlModifier);
    // The order is shapes, then connectors, then ink, each in document order.
    EXPECT_EQ(f.arch().archSelectedIds(), (QStringList { "S1", "S2", "S3", "S4", "C1", "K1" }));
    EXPECT_EQ(f.card(),
        (QStringList { "已选中 6 个对象", "拖动任一选中图形可整体移动；改色作用于选中的图形。",
            "对齐 / 均布（以选中范围为参照；均布需 ≥3 个）" }));
    f.key(Qt::Key_Escape);
    EXPECT_EQ(f.arch().archSelectedIds().size(), 6) << "Escape belongs to the canvas";
    f.key(Qt::Key_Delete);
    EXPECT_TRUE(f.doc().isEmpty());
    EXPECT_EQ(f.controller->status(), QStringLiteral("已删除 6 个对象"));
    // A single undo brings back all four shapes, so deleting the whole selection has to be one
    // undo entry.
    f.key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(f.doc().shapes.size(), 4);
}

// The panels, the toolbar and the status bar are built once per activation: notifications
// refresh them in place and leave unchanged parts alone.
TEST(ArchScreenRefresh, ControlsStayAcrossNotifications)
{
    ArchScreen f;
    f.load(test::archScreenDoc());
    // These pointers are the reference for the identity checks at the end; a rebuilt panel would
    // hold a different widget.
    auto* left = test::childOf<ArchLeftBody>(f.panel(true));
    auto* right = test::childOf<ArchRightBody>(f.panel(false));
    ASSERT_TRUE(left && right);
    ArchSwitchRow* ortho = f.switchRow(QStringLiteral("正交移动（F8）"));
    f.arch().selectArch(QStringLiteral("S1"));
    settle();
    // Taken after S1 is selected, since the selection decides what the card shows. The changes
    // that follow leave the selection alone, so this card must remain.
    QWidget* card = test::childOf<ArchCard>(f.find(QStringLiteral("archSelectionCard")));
    QWidget* rows = f.find(QStringLiteral("archLayers"))->findChild<QWidget*>(QStringLiteral("archLayerRow"));
    ASSERT_TRUE(card && rows);
    // Each of the next four changes touches something different: a switch, the tool, the zoom and
    // the status text. None of them alters the layers or the selection.
    f.click(ortho);
    f.arch().setArchTool(ArchTool::eraser);
    f.arch().archZoomBy(1.1);
    f.controller->setStatus(QStringLiteral("别的"));
    settle();
    EXPECT_EQ(test::childOf<ArchLeftBody>(f.panel(true)), left);
    EXPECT_EQ(test::childOf<ArchRightBody>(f.panel(false)), right);
    EXPECT_EQ(f.switchRow(QStringLiteral("正交移动（F8）")), ortho);
    // The kept switch must also show the new state, so a panel that merely ignored the
    // notifications would not pass.
    EXPECT_TRUE(ortho->isOn());
    EXPECT_EQ(test::childOf<ArchCard>(f.find(QStringLiteral("archSelectionCard"))), card);
    EXPECT_EQ(
        f.find(QStringLiteral("archLayers"))->findChild<QWidget*>(QStringLiteral("archLayerRow")), rows);
}

} // namespace
} // namespace kvq
