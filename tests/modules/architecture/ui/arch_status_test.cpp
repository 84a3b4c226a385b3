/*
 * Pins the exact status texts of the architecture canvas by filling an ArchDoc in memory and
 * comparing the returned strings, with no widget or controller involved. The first test covers the
 * whole list and its order, the second the helpers that make single labels.
 */
#include "modules/architecture/ui/arch_status.h"

#include <gtest/gtest.h>

namespace kvq {
namespace {

TEST(ArchStatus, ItemsFollowTheDocumentAndTheEditingState)
{
    auto doc = std::make_shared<ArchDoc>();
    doc->shapes = { ArchShape(), ArchShape() };
    doc->strokes = { ArchStroke() };
    // 12.5 percent is a half on purpose: it must show as 13%, where rounding halves to even would
    // give 12%.
    doc->zoom = 0.125;
    ArchLayer second;
    second.id = QStringLiteral("LY2");
    second.name = QStringLiteral("设备");
    doc->layers.append(second);
    doc->activeLayerId = QStringLiteral("LY2");

    EXPECT_EQ(archStatusTexts(*doc, {}, QStringLiteral("就绪")),
        (QStringList { "架构图模式", "元件 2", "连线 0", "墨迹 1", "图层 设备", "工具 选择", "缩放 13%",
            "画布 ∞（A0 图框）", "就绪" }));

    // The ortho and polar items appear while switched on; the polar step rounds halves away from
    // zero. An active layer id naming nothing shows the first layer.
    doc->activeLayerId = QStringLiteral("gone");
    // The ortho and polar items take indexes 6 and 7, right after the tool, where the zoom stands
    // in the plain list.
    const QStringList on = archStatusTexts(*doc, { ArchTool::eraser, true, true, true, 22.5 }, QString());
    EXPECT_EQ(on.mid(4, 4), (QStringList { "图层 默认图层", "工具 橡皮", "正交 开", "极轴 23°" }));

    const struct {
        ArchTool tool;
        bool autoRecognize;
        const char* shown;
    } tools[] = { { ArchTool::pen, true, "工具 手绘识别" }, { ArchTool::pen, false, "工具 手绘（待确认）" },
        { ArchTool::connect, false, "工具 连线" }, { ArchTool::select, false, "工具 选择" } };
    // Index 5 is the tool item. The pen has two rows because its text also depends on
    // autoRecognize.
    for (const auto& row : tools)
        EXPECT_EQ(archStatusTexts(*doc, { row.tool, row.autoRecognize }, QString())[5],
            QString::fromUtf8(row.shown));
}

TEST(ArchStatus, ZoomDegreesAndRecognitionLabels)
{
    auto doc = std::make_shared<ArchDoc>();
    const struct {
        double zoom;
        const char* text;
    } zooms[] = { { 1, "100%" }, { 0.02, "2%" }, { 16, "1600%" }, { 0.0125, "1%" } };
    for (const auto& z : zooms) {
        doc->zoom = z.zoom;
        EXPECT_EQ(archZoomText(*doc), QString::fromUtf8(z.text)) << z.zoom;
    }
    EXPECT_EQ(archDegreesText(45), QStringLiteral("45°"));
    // The fraction stays here, while the polar item above shows the same 22.5 as 23°.
    EXPECT_EQ(archDegreesText(22.5), QStringLiteral("22.5°"));
    EXPECT_EQ(archDegreesText(5), QStringLiteral("5°"));

    EXPECT_EQ(archRecognizeLabel(*doc), QStringLiteral("识别（0）"));
    doc->strokes = { ArchStroke(), ArchStroke(), ArchStroke() };
    EXPECT_EQ(archRecognizeLabel(*doc), QStringLiteral("识别（3）"));
}

} // namespace
} // namespace kvq
