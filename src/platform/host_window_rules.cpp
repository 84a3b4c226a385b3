/*
 * Turns the screen size and DPI values into the main window's start-up rectangles, and the theme
 * value into a title bar choice, without touching a window.
 */
#include "platform/host_window_rules.h"

namespace kvq {

namespace {

constexpr double screenShare = 0.94;
constexpr int originLogical = 10;

double dpiScale(double dpi)
{
    return dpi > 0 ? dpi / 96.0 : 1.0;
}

} // namespace

HostWindowGeometry hostWindowGeometry(QSize screenPixels, double systemDpi, double monitorDpi)
{
    const double system = dpiScale(systemDpi);
    const int width = static_cast<int>(screenPixels.width() / system * screenShare);
    const int height = static_cast<int>(screenPixels.height() / system * screenShare);
    const double monitor = dpiScale(monitorDpi);
    // A 1920 by 1080 screen at 96 DPI gives 1804 by 1015; a monitor at 144 DPI makes that 2706 by
    // 1522 with origin 15.
    const auto scaled = [monitor](int value) { return static_cast<int>(value * monitor); };
    return { QRect(originLogical, originLogical, width, height),
        QRect(scaled(originLogical), scaled(originLogical), scaled(width), scaled(height)) };
}

std::optional<bool> darkTitleBar(std::optional<quint32> appsUseLightTheme)
{
    if (!appsUseLightTheme)
        return std::nullopt;
    return *appsUseLightTheme == 0;
}

} // namespace kvq
