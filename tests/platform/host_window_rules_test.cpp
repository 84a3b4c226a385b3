/*
 * Feeds fixed screen sizes, DPIs and theme values to the window rules and compares the results
 * exactly, without opening a window.
 */
#include "platform/host_window_rules.h"

#include <gtest/gtest.h>

namespace kvq {
namespace {

struct GeometryCase {
    QSize screen;
    double systemDpi;
    double monitorDpi;
    QRect logical;
    QRect created;
};

TEST(HostWindowGeometry, SizesTheWindowFromTheScreenAndScalesItOnItsMonitor)
{
    // In the 144 DPI row the logical size is already whole when it is scaled by 144 / 96 = 1.5:
    // 676 * 1.5 = 1014, one less than the 1015 at 96 DPI.
    const GeometryCase cases[] = {
        { { 1920, 1080 }, 96, 96, { 10, 10, 1804, 1015 }, { 10, 10, 1804, 1015 } },
        { { 1920, 1080 }, 144, 144, { 10, 10, 1203, 676 }, { 15, 15, 1804, 1014 } },
        // A DPI that is not positive counts as 100 %.
        { { 1920, 1080 }, 0, -1, { 10, 10, 1804, 1015 }, { 10, 10, 1804, 1015 } },
    };
    for (const auto& c : cases) {
        const auto g = hostWindowGeometry(c.screen, c.systemDpi, c.monitorDpi);
        EXPECT_EQ(g.logical, c.logical) << c.systemDpi;
        EXPECT_EQ(g.created, c.created) << c.monitorDpi;
    }
}

TEST(HostWindowGeometry, TitleBarIsDarkOnlyWhenAppsUseLightThemeIsZero)
{
    EXPECT_EQ(darkTitleBar(0u), true);
    EXPECT_EQ(darkTitleBar(1u), false);
    EXPECT_EQ(darkTitleBar(7u), false);
    // A missing theme value gives no answer, which is distinct from false.
    EXPECT_EQ(darkTitleBar(std::nullopt), std::nullopt);
}

} // namespace
} // namespace kvq
