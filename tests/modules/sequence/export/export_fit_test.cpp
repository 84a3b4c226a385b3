#include "modules/sequence/export/export_fit.h"
#include "modules/sequence/layout/layout_fixtures.h"

#include <gtest/gtest.h>

namespace kvq {
namespace {

using namespace kvq::testing;

TEST(ExportFit, FitsEachView)
{
    const ExportFit empty = computeExportFit(bareProject(), ViewMode::flow);
    EXPECT_DOUBLE_EQ(empty.scale, 1.48);
    EXPECT_DOUBLE_EQ(empty.dx, 368);
    EXPECT_DOUBLE_EQ(empty.dy, 128);
    EXPECT_EQ(empty.svgTransform(), "translate(368.0 128.0) scale(1.4800)");

    const ExportFit bar = computeExportFit(lanesProject(3), ViewMode::bar);
    EXPECT_NEAR(bar.scale, 1824.0 / 1972, 1e-12);
    EXPECT_EQ(bar.svgTransform(), "translate(36.9 354.6) scale(0.9249)");

    // A bar view without drawn lanes still has a content box down to 246.
    Project none = bareProject();
    none.keepEmptyLanes = false;
    EXPECT_NEAR(computeExportFit(none, ViewMode::bar).dy,
        128 + (888 - 168 * (1824.0 / 1972)) / 2 - 78 * (1824.0 / 1972), 1e-9);

    // The circular content is a square around the centre: height decides.
    const ExportFit circ = computeExportFit(lanesProject(1), ViewMode::circular);
    const double half = 58 + 8.5 + 38 + 100;
    EXPECT_DOUBLE_EQ(circ.scale, 1.6); // 888 / 409 is above the upper clamp
    EXPECT_DOUBLE_EQ(circ.dx, 48 + (1824 - 2 * half * 1.6) / 2 - (960 - half) * 1.6);

    // Far larger than the box: held at 0.2 and still centred.
    Project big = lanesProject(1);
    for (int i = 0; i < 200; ++i)
        big.actions.append(act(QStringLiteral("B%1").arg(i), 0, 10, 0, -1,
            { depOn(i == 0 ? QStringLiteral("A0") : QStringLiteral("B%1").arg(i - 1),
                QStringLiteral("B%1").arg(i)) }));
    EXPECT_DOUBLE_EQ(computeExportFit(big, ViewMode::flow).scale, 0.2);
}

TEST(ExportFit, LegendAndTitles)
{
    Project p = bareProject();
    p.name = "装配线";
    EXPECT_EQ(exportLegend(p), "时序图设计 · 装配线 · 循环 2.400 s = 360°");
    EXPECT_EQ(exportTitle(ViewMode::circular), "圆周时序视图");
    EXPECT_TRUE(exportSubtitle(ViewMode::flow).isEmpty());
}

} // namespace
} // namespace kvq
