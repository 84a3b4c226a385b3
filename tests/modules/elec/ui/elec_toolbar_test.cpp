// The electrical toolbar groups and status bar through the application's shell.

#include "modules/elec/ui/elec_panels_shell.h"

#include <QMenu>
#include <QToolButton>

namespace kvq {
namespace {

using test::ElecPanelsShell;
using test::named;
using test::settle;

// The tests set the view or document on the controller, let the shell settle, and then look at the
// buttons, the export menu and the status texts that result. Toolbar items are found by their key,
// and only a visible one is returned, so null means that the button is not on offer in the current
// view. Taps go through the item's own action, and their effect is read from the controller or the
// document. Commands called directly need a settle before the widgets are read.
LinkItem* toolItem(const ElecPanelsShell& f, const QString& key)
{
    for (LinkItem* item : f.shell->findChildren<LinkItem*>(key))
        if (item->isVisible())
            return item;
    return nullptr;
}

TEST(ElecToolbar, CentreButtonsAndTheExportMenu)
{
    ElecPanelsShell f;
    f.setDoc(ElecDoc::empty());
    // Starts from another view, so that the tap on the device button has something to change.
    f.c().elec().setElecView(ElecOutputView::io);
    settle();
    LinkItem* device = toolItem(f, QStringLiteral("tool:设备页"));
    ASSERT_TRUE(device);
    EXPECT_EQ(device->node().icon, QStringLiteral("table_chart"));
    device->tap();
    EXPECT_EQ(f.c().elec().elecView(), ElecOutputView::devices);
    for (const char* text : { "AI 推理", "插入架构图" })
        ASSERT_TRUE(toolItem(f, QStringLiteral("tool:") + QString::fromUtf8(text))) << text;

    auto* menuButton = named<QToolButton>(f.shell, QStringLiteral("elecExportMenu"));
    ASSERT_TRUE(menuButton && menuButton->menu());
    EXPECT_EQ(menuButton->text(), QStringLiteral("导出"));
    EXPECT_EQ(menuButton->toolTip(), QStringLiteral("导出"));
    QStringList entries, values;
    // Text and data are gathered in the same pass, so equal positions in the two lists belong to
    // the same entry.
    for (const QAction* a : menuButton->menu()->actions()) {
        entries.append(a->text());
        values.append(a->data().toString());
    }
    EXPECT_EQ(entries,
        QStringList({ "导出 MD 总清单", "导出 IO 清单 MD", "导出程序块 MD", "导出接线图 MD", "导出安装图 MD",
            "导出当前柜选型 MD", "导出当前柜排布 MD", "导出 XLS 清单", "导出网络拓扑 PNG", "导出简化拓扑 PNG" }));
    EXPECT_EQ(values,
        QStringList({ "md", "ioMd", "programMd", "wiringMd", "installationMd", "cabinetSelection", "cabinetLayout",
            "xls", "png", "simplified" }));

    // Always enabled: without a result the command answers, with one it leaves for the diagram.
    toolItem(f, QStringLiteral("tool:插入架构图"))->tap();
    settle();
    EXPECT_EQ(f.c().status(), QStringLiteral("还没有电气架构结果"));
    f.c().elec().loadElecCabinetDemo();
    settle();
    toolItem(f, QStringLiteral("tool:插入架构图"))->tap();
    settle();
    EXPECT_EQ(f.c().moduleId(), QStringLiteral("architecture"));
}

TEST(ElecToolbar, ZoomButtonsOnlyInTheCanvasViewsAboutTheCanvasMiddle)
{
    ElecPanelsShell f;
    for (const ElecOutputView v : elecEnumValues<ElecOutputView>()) {
        f.c().elec().setElecView(v);
        settle();
        // Views outside these three have nothing to zoom, so the button must be missing or hidden
        // there, while the export menu stays.
        const bool canvas
            = v == ElecOutputView::topology || v == ElecOutputView::simplified || v == ElecOutputView::wiring;
        EXPECT_EQ(toolItem(f, QStringLiteral("tool:放大")) != nullptr, canvas) << elecEnumName(v).toStdString();
        EXPECT_TRUE(named<QToolButton>(f.shell, QStringLiteral("elecExportMenu")));
    }
    f.c().elec().setElecView(ElecOutputView::topology);
    settle();
    struct Row {
        QSizeF viewport;
        QPointF centre;
    };
    // A viewport of width 0 is not usable, and the centre falls back to (400, 300). The height of
    // 500 is dropped with it, or y would be 250. The second row uses its own middle, (500, 300).
    for (const Row& row : { Row { QSizeF(0, 500), QPointF(400, 300) }, Row { QSizeF(1000, 600), QPointF(500, 300) } }) {
        f.c().elec().setElecViewportSize(row.viewport);
        f.c().elec().setElecViewTransform(10, 20, 2);
        settle();
        // In the second row the centre lies over x = (500 - 10) / 2 = 245 of the drawing. At the
        // new zoom of 2.36 it stays there with panX = 500 - 245 * 2.36 = -78.2.
        toolItem(f, QStringLiteral("tool:放大"))->tap();
        const ElecDoc& d = f.doc();
        EXPECT_DOUBLE_EQ(d.zoom, 2 * 1.18);
        // The point under the centre stays where it was.
        EXPECT_NEAR((row.centre.x() - d.panX) / d.zoom, (row.centre.x() - 10) / 2, 1e-9);
        EXPECT_NEAR((row.centre.y() - d.panY) / d.zoom, (row.centre.y() - 20) / 2, 1e-9);
        toolItem(f, QStringLiteral("tool:缩小"))->tap();
        // The two factors are not inverses: in and out again ends at 2.006, not 2. The document is
        // fetched anew because d was bound before this tap.
        EXPECT_DOUBLE_EQ(f.doc().zoom, 2 * 1.18 * 0.85);
    }
}

TEST(ElecToolbar, StatusBarShowsSevenFields)
{
    ElecPanelsShell f;
    f.setDoc(ElecDoc::empty());
    f.c().setStatus(QStringLiteral("就绪"));
    settle();
    auto* bar = named<QWidget>(f.shell, QStringLiteral("elecStatusBar"));
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->height(), 30);
    // The order is part of the check: module, view, three counts, AI state and the status message
    // last.
    EXPECT_EQ(f.statusFields(),
        QStringList({ "电气架构推理", "设备信息", "元件 0", "IO 0", "柜 0", "AI 未配置", "就绪" }));

    test::ScopedAiKey key(QStringLiteral("sk-test"));
    f.c().elec().useElecTemplate(ElecTemplate::motorStart);
    settle();
    const ElecDoc& d = f.doc();
    // Applying the template also switched the view, so the second field changes from 设备信息 to 控制拓扑.
    // The counts are taken from the document, and the AI field now shows the summary of the key's
    // settings.
    EXPECT_EQ(f.statusFields(),
        QStringList({ "电气架构推理", "控制拓扑", QStringLiteral("元件 %1").arg(d.components.size()),
            QStringLiteral("IO %1").arg(elecIoRows(d).size()), QStringLiteral("柜 %1").arg(elecCabinets(d).size()),
            AiConfig::instance().summary(), f.c().status() }));
}

} // namespace
} // namespace kvq
