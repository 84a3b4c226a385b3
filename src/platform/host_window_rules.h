#pragma once

// Pure rules of the desktop host's main window, kept apart from the window so they can be tested.

#include <QRect>
#include <QSize>
#include <optional>

namespace kvq {

// The main window asked for at start-up, in logical pixels and as created on its monitor.
struct HostWindowGeometry {
    QRect logical; // origin (10, 10), 94 % of the primary screen
    QRect created; // the logical rectangle scaled by the monitor's DPI, each value truncated
};

// screenPixels: the primary screen in device pixels; systemDpi: the system's logical DPI (a value
// that is not positive counts as 96); monitorDpi: the DPI of the monitor that holds the origin.
HostWindowGeometry hostWindowGeometry(QSize screenPixels, double systemDpi, double monitorDpi);

// The title bar rule: the theme value "AppsUseLightTheme" of the desktop, when it could be read.
// Gives true for a dark title bar, false for a light one, nothing to leave the bar as it is.
std::optional<bool> darkTitleBar(std::optional<quint32> appsUseLightTheme);

} // namespace kvq
