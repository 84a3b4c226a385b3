// The mechanism screen's overlays, toolbar and status bar: their texts and states in both themes.

#include "modules/linkage/linkage_commands.h"
#include "modules/linkage/ui/linkage_rulers.h"
#include "modules/linkage/ui/linkage_scene_overlays.h"
#include "modules/linkage/ui/linkage_status.h"
#include "modules/sequence/sequence_shell.h"

#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QToolButton>

namespace kvq {
namespace {

using test::named;
using test::settle;
using test::whenOpen;

TEST(LinkageOverlays, RulerStepsReadoutAndBands)
{
    const struct {
        double zoom, mmPerUnit, step;
    } steps[] = { { 1, 1, 100 }, { 8, 1, 10 }, { 0.08, 1, 1000 }, { 1, 2, 200 }, { 1, 0, 100 }, { 1, 1e12, 1e8 } };
    for (const auto& s : steps)
        EXPECT_EQ(linkageRulerStep(s.zoom, s.mmPerUnit), s.step) << s.zoom << " " << s.mmPerUnit;
    EXPECT_EQ(linkageRulerReadout(12.25, -3), QStringLiteral("X 12.3   Y -3.0  mm"));

    // Painted on a transparent image: which bands stand, and nothing below 4 px. A huge scale
    // from a file draws a bounded number of ticks.
    const auto paint = [](QSize size, LinkageRulerView view) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        LinkageRulerPainter(view, Tokens::dark).paint(p, QSizeF(size));
        return image;
    };
    const LinkageRulerView plain;
    EXPECT_GT(qAlpha(paint({ 200, 44 }, plain).pixel(100, 10)), 200) << "the top band";
    EXPECT_EQ(qAlpha(paint({ 300, 44 }, plain).pixel(150, 30)), 0) << "no bottom ruler at 44 px";
    EXPECT_NE(qAlpha(paint({ 300, 45 }, plain).pixel(150, 30)), 0);
    EXPECT_EQ(qAlpha(paint({ 44, 300 }, plain).pixel(30, 150)), 0) << "no right ruler at 44 px";
    const QImage tiny = paint({ 3, 300 }, plain);
    EXPECT_EQ(qAlpha(tiny.pixel(1, 1)), 0);
    LinkageRulerView huge;
    huge.mmPerUnit = 1e12;
    huge.pointer = QPointF(50, 50);
    EXPECT_GT(qAlpha(paint({ 400, 300 }, huge).pixel(365, 10)), 0) << "the read-out still shows";

    // The pointer marks the top band at its x; off the canvas the corner shows "mm" instead.
    LinkageRulerView pointed;
    pointed.pointer = QPointF(150, 150);
    const QImage marked = paint({ 400, 300 }, pointed);
    EXPECT_EQ(marked.pixelColor(150, 20).rgb(), QColor::fromRgba(Tokens::dark.accent).rgb());
    EXPECT_NE(paint({ 400, 300 }, plain).pixelColor(150, 20).rgb(), QColor::fromRgba(Tokens::dark.accent).rgb());
}

TEST(LinkageOverlays, GravityChipAndExportFrame)
{
    const struct {
        double angle;
        const char* label;
    } labels[] = { { 90, "向下" }, { 89.5, "向下" }, { -90, "向上" }, { 270.4, "向上" }, { 180, "向左" }, { 0, "向右" },
        { 359.5, "向右" }, { 45, "45°" }, { -45, "315°" } };
    for (const auto& l : labels)
        EXPECT_EQ(GravityIndicator::directionLabel(l.angle), QString::fromUtf8(l.label)) << l.angle;
    EXPECT_EQ(GravityIndicator::chipText(9810, 90), QStringLiteral("g 9.81 m/s² · 向下 90°"));
    EXPECT_EQ(GravityIndicator::chipText(3700, -90), QStringLiteral("g 3.70 m/s² · 向上 -90°"));

    GravityIndicator chip;
    const LinkageDocPtr off = LinkageDoc::empty();
    chip.setDoc(*off, Tokens::light);
    EXPECT_EQ(chip.size(), QSize(0, 0));
    chip.setDoc(*off->copyWith({ .gravityOn = true }), Tokens::light);
    EXPECT_GT(chip.width(), 0);
    EXPECT_EQ(chip.text(), QStringLiteral("g 9.81 m/s² · 向下 90°"));

    LinkageExportFrameView frame { 10, 20, 2, QRectF(0, 0, 0, 50), false };
    EXPECT_FALSE(frame.screenRect()) << "a zero-width frame draws nothing";
    frame.rect = QRectF(5, 5, 10, 20);
    EXPECT_EQ(frame.screenRect(), QRectF(20, 30, 20, 40));
}

TEST(LinkageStatus, ItemsFollowTheDocument)
{
    const LinkageDocPtr d = LinkageDoc::empty()->copyWith({ .timeMs = 1234.6, .zoom = 0.125 });
    const QStringList off = linkageStatusTexts(*d, LinkageTool::select, QStringLiteral("就绪"));
    EXPECT_EQ(off, (QStringList { "机构仿真", "点 0", "杆 0", "滑动副 0", "传动 0", "驱动 0", "自由度 0", "仿真 1.235 s",
                       "工具 选择", "缩放 13%", "就绪" }));
    const QStringList on = linkageStatusTexts(
        *d->copyWith({ .gravityOn = true, .gravity = 3700.0, .gravityAngle = -90.0 }), LinkageTool::gear, QString());
    ASSERT_EQ(on.size(), 12);
    EXPECT_EQ(on[7], QStringLiteral("重力 3.70 m/s² -90°"));
    EXPECT_EQ(on[9], QStringLiteral("工具 齿轮"));
}

struct Screen : test::SequenceShell {
    Screen()
        : SequenceShell({ QStringLiteral("linkage") })
    {
        window.resize(1900, 1000); // wide enough for the toolbar's labels
        settle();
        shell->startModule(moduleById(QStringLiteral("linkage")));
        settle();
    }
    LinkageCommands& lk() { return controller->linkage(); }
    QToolButton* button(const char* name) { return named<QToolButton>(shell, QString::fromLatin1(name)); }
    QString label(const char* name) { return named<QLabel>(shell, QString::fromLatin1(name))->text(); }
    QStringList statusItems()
    {
        QStringList texts;
        for (QLabel* l : named<QWidget>(shell, QStringLiteral("linkageStatusBar"))->findChildren<QLabel*>(
                 QStringLiteral("statusItem")))
            texts.append(l->text());
        return texts;
    }
    QStringList animationEntries()
    {
        QStringList entries;
        whenOpen([&entries](QWidget* popup) {
            auto* menu = qobject_cast<QMenu*>(popup);
            ASSERT_TRUE(menu);
            for (QAction* a : menu->actions())
                entries.append(a->isSeparator() ? QStringLiteral("—") : a->text());
            menu->close();
        });
        QTest::mouseClick(button("linkageAnimationButton"), Qt::LeftButton);
        settle();
        return entries;
    }
};

TEST(LinkageToolbar, ControlsFollowTheControllerInBothThemes)
{
    Screen f;
    AppController& c = *f.controller;
    for (int theme = 0; theme < 2; ++theme) {
        SCOPED_TRACE(theme == 0 ? "first theme" : "second theme");
        f.lk().newLinkageProject();
        settle();
        EXPECT_FALSE(f.button("linkageDeleteSelection")->isEnabled());
        EXPECT_TRUE(f.button("linkageSelectTool")->isChecked());
        EXPECT_EQ(f.button("linkageSelectTool")->text(), QStringLiteral("选择"));
        EXPECT_EQ(f.button("linkagePlay")->toolTip(), QStringLiteral("播放仿真"));
        EXPECT_EQ(f.statusItems().size(), 11);
        EXPECT_EQ(f.statusItems().last(), c.status());

        // The send button waits for a mechanism and tells a block's update apart.
        QToolButton* send = f.button("linkageSendButton");
        EXPECT_FALSE(send->isEnabled());
        EXPECT_EQ(send->text(), QStringLiteral("发送到架构图"));
        EXPECT_EQ(send->toolTip(), QStringLiteral("插入到架构图"));
        f.lk().insertLinkageTemplate(LinkageTemplate::fourBar);
        settle();
        EXPECT_TRUE(send->isEnabled());
        f.lk().setLinkedArchShapeId(QStringLiteral("S1"));
        f.lk().linkageFit();
        settle();
        EXPECT_EQ(send->text(), QStringLiteral("更新架构图"));
        EXPECT_EQ(send->toolTip(), QStringLiteral("更新架构图机构块"));

        // Zoom box: 100 %, held at 800 %.
        f.lk().setLinkageView(0, 0, 1);
        settle();
        EXPECT_EQ(f.label("linkageZoomText"), QStringLiteral("100%"));
        f.lk().setLinkageView(0, 0, 8);
        QTest::mouseClick(f.button("linkageZoomIn"), Qt::LeftButton);
        settle();
        EXPECT_EQ(f.label("linkageZoomText"), QStringLiteral("800%"));
        QTest::mouseClick(f.button("linkageZoomOut"), Qt::LeftButton);
        settle();
        EXPECT_EQ(f.label("linkageZoomText"), QStringLiteral("720%"));

        // Play and pause, gravity's extra status item, the export frame's extra menu entry.
        QTest::mouseClick(f.button("linkagePlay"), Qt::LeftButton);
        settle();
        EXPECT_EQ(f.button("linkagePlay")->toolTip(), QStringLiteral("暂停仿真"));
        QTest::mouseClick(f.button("linkagePlay"), Qt::LeftButton);
        settle();
        f.lk().setLinkageGravityEnabled(true);
        settle();
        EXPECT_EQ(f.statusItems().size(), 12);
        EXPECT_EQ(f.animationEntries(),
            (QStringList { "导出 GIF 动画…", "导出当前画面 PNG…", "—", "框选导出范围" }));
        f.lk().setLinkageExportRegion(QRectF(0, 0, 100, 80));
        settle();
        EXPECT_EQ(f.animationEntries().last(), QStringLiteral("清除导出框"));
        EXPECT_TRUE(named<QWidget>(f.shell, QStringLiteral("gravity-indicator"))->width() > 0);

        c.toggleTheme();
        settle();
    }
}

TEST(LinkageToolbar, CompactShowsSymbolsOnly)
{
    test::SequenceShell f({ QStringLiteral("linkage") });
    f.window.resize(1200, 800);
    f.shell->startModule(moduleById(QStringLiteral("linkage")));
    settle();
    for (const char* name : { "linkageSelectTool", "linkageAnimationButton", "linkageSendButton" })
        EXPECT_TRUE(named<QToolButton>(f.shell, QString::fromLatin1(name))->text().isEmpty()) << name;
}

} // namespace
} // namespace kvq
