/*
 * Controls how the diagram is viewed and drawn on. The tool and the drawing aids are fields of the
 * commands object, while grid, zoom and pan belong to the document; grid changes go through
 * _changeArch and view changes through _install. The page is fitted automatically as the canvas
 * gets its size, until a zoom, pan or fit command sets _viewTouched. setArchViewport leaves the
 * notification for such a fit to afterArchLayout, which has to be called afterwards.
 */
#include "modules/architecture/architecture_commands.h"
#include "state/app_controller.h"
#include "text/number_format.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kvq {

namespace {

// A canvas of 10 or less in either direction is not laid out yet.
bool usable(QSizeF size)
{
    return size.width() > 10 && size.height() > 10;
}

// A refit after a resize needs more than this many pixels of change in one direction.
constexpr double refitDistance = 32;

} // namespace

QString archAngleText(double degrees)
{
    // Whole angles lose their decimals, so 45 gives "45", while 22.5 keeps its fraction.
    return degrees == std::round(degrees) ? formatFixed(degrees, 0) : formatShortest(degrees);
}

// ---- Tool, drawing aids and grid

void ArchitectureCommands::setArchTool(ArchTool tool)
{
    if (tool == _tool)
        return;
    _tool = tool;
    switch (tool) {
    case ArchTool::select:
        return _say(QStringLiteral("工具：选择"));
    case ArchTool::pen:
        return _say(QStringLiteral("工具：手绘（松手自动识别）"));
    case ArchTool::connect:
        return _say(QStringLiteral("工具：连线（拖到图形自动吸附）"));
    case ArchTool::eraser:
        return _say(QStringLiteral("工具：橡皮（拖过图形 / 墨迹 / 连线即擦除）"));
    }
}

void ArchitectureCommands::setArchGrid(std::optional<bool> snap, std::optional<double> size)
{
    const ArchDoc& doc = *archDoc();
    const bool nextSnap = snap.value_or(doc.gridSnap);
    const double wanted = size.value_or(doc.gridSize);
    // The finite check comes first because std::clamp lets a NaN through. An infinite size also
    // keeps the current one instead of jumping to 200; a size of 2 becomes 4.
    const double nextSize = std::clamp(std::isfinite(wanted) ? wanted : doc.gridSize, 4.0, 200.0);
    if (nextSnap == doc.gridSnap && nextSize == doc.gridSize)
        return;
    _changeArch(doc.copyWith({ .gridSnap = nextSnap, .gridSize = nextSize }),
        nextSnap ? QStringLiteral("网格吸附：开（") + formatFixed(nextSize, 0) + QStringLiteral(" px）")
                 : QStringLiteral("网格吸附：关"),
        false);
}

void ArchitectureCommands::_setFlag(bool& flag, bool on, const QString& status)
{
    // Takes the flag by reference to serve several switches; setting a value it already has
    // produces no status.
    if (flag == on)
        return;
    flag = on;
    _say(status);
}

void ArchitectureCommands::setArchRulers(bool on)
{
    _setFlag(_showRulers, on, on ? QStringLiteral("标尺：显示") : QStringLiteral("标尺：隐藏"));
}

void ArchitectureCommands::setArchOrtho(bool on)
{
    _setFlag(_ortho, on, on ? QStringLiteral("正交：开（移动约束水平 / 垂直）") : QStringLiteral("正交：关"));
}

void ArchitectureCommands::setArchPolar(bool on)
{
    _setFlag(_polar, on,
        on ? QStringLiteral("极轴：开（") + formatFixed(_polarDeg, 0) + QStringLiteral("° 倍数吸附）")
           : QStringLiteral("极轴：关"));
}

void ArchitectureCommands::setArchPolarDeg(double degrees)
{
    // A NaN would pass the clamp and then differ from any stored angle, so it is turned away here.
    if (!std::isfinite(degrees))
        return;
    const double value = std::clamp(degrees, 1.0, 90.0);
    if (value == _polarDeg)
        return;
    _polarDeg = value;
    _say(QStringLiteral("极轴角度：") + archAngleText(value) + QStringLiteral("°"));
}

void ArchitectureCommands::setArchAutoRecognize(bool on)
{
    _setFlag(_autoRecognize, on,
        on ? QStringLiteral("手绘：松手自动识别")
           : QStringLiteral("手绘：手动确认识别（画完点顶部「识别」按钮）"));
}

// ---- View

void ArchitectureCommands::setArchViewport(QSizeF size)
{
    const bool changed = size.width() != _viewportSize.width() || size.height() != _viewportSize.height();
    // Stored even when too small, because the fit and zoom methods check this field themselves.
    _viewportSize = size;
    if (!usable(size))
        return;
    // Measured from the size of the last fit and not from the previous call, so small steps add
    // up: after a fit at 800 wide, 820 is not far but 833 is. A zero size means no fit has been
    // made yet.
    const bool far = (_fittedSize.width() == 0 && _fittedSize.height() == 0)
        || std::abs(_fittedSize.width() - size.width()) > refitDistance
        || std::abs(_fittedSize.height() - size.height()) > refitDistance;
    // A pending fit goes ahead regardless; otherwise the size must have changed, be far enough
    // from the fitted one and the view be untouched.
    if (!_fitPending && !(changed && far && !_viewTouched))
        return;
    _fitPending = false;
    _fittedSize = size;
    _archFitPageDirect();
    _fitNotifyPending = true;
}

void ArchitectureCommands::afterArchLayout()
{
    // The exchange clears the flag before the controller is checked, so one fit notifies at most
    // once.
    if (std::exchange(_fitNotifyPending, false) && !_c.disposed())
        _c.notify();
}

ArchDocPtr ArchitectureCommands::_withPageFit(ArchDocPtr doc) const
{
    if (!usable(_viewportSize))
        return doc;
    const double w = _viewportSize.width();
    const double h = _viewportSize.height();
    // The 92 leaves a margin of 46 on both sides in the tighter direction, unless the zoom hits a
    // limit. The pan values then centre the page.
    const double zoom
        = std::clamp(std::min((w - 92) / kArchPage.width(), (h - 92) / kArchPage.height()), 0.04, 8.0);
    return doc->copyWith({ .zoom = zoom,
        .panX = (w - kArchPage.width() * zoom) / 2,
        .panY = (h - kArchPage.height() * zoom) / 2 });
}

void ArchitectureCommands::_archFitPageDirect()
{
    if (usable(_viewportSize))
        _install(_withPageFit(archDoc()));
}

void ArchitectureCommands::archFit()
{
    _viewTouched = true;
    _fitPending = false;
    if (!usable(_viewportSize))
        return _archSetViewDirect(1, 0, 0);
    const QRectF bounds = archDoc()->contentBounds();
    const double w = _viewportSize.width();
    const double h = _viewportSize.height();
    // The content gets 80 of padding and counts as at least 80 wide and high, so a tiny shape does
    // not fill the canvas. Content of 320 by 120 on a canvas of 800 by 600 gives min(800 / 400,
    // 600 / 200) = 2.
    const double zoom = std::clamp(
        std::min(w / (std::max(bounds.width(), 80.0) + 80), h / (std::max(bounds.height(), 80.0) + 80)), 0.02,
        8.0);
    const QPointF centre = bounds.center();
    _archSetViewDirect(zoom, w / 2 - centre.x() * zoom, h / 2 - centre.y() * zoom);
}

void ArchitectureCommands::archZoomAt(QPointF focus, double factor)
{
    _viewTouched = true;
    const ArchDoc& doc = *archDoc();
    const double z0 = doc.zoom;
    const double z = std::clamp(factor * z0, minZoom, maxZoom);
    if (!std::isfinite(z) || std::abs(z - z0) < 0.0001)
        return;
    // Keeps the document point under the focus in place. With the focus at 400, a pan of 100 and
    // the zoom going from 1 to 2, the new pan is 400 - 300 * 2 = -200, and point 300 is again
    // shown at 400.
    _archSetViewDirect(
        z, focus.x() - (focus.x() - doc.panX) * z / z0, focus.y() - (focus.y() - doc.panY) * z / z0);
}

void ArchitectureCommands::archZoomBy(double factor)
{
    const double w = _viewportSize.width();
    const double h = _viewportSize.height();
    archZoomAt(w > 0 && h > 0 ? QPointF(w / 2, h / 2) : QPointF(400, 300), factor);
}

void ArchitectureCommands::archSetView(double panX, double panY, std::optional<double> zoom)
{
    _viewTouched = true;
    _archSetViewDirect(zoom, panX, panY);
}

void ArchitectureCommands::_archSetViewDirect(std::optional<double> zoom, double panX, double panY)
{
    // The common end of fitting, zooming and panning. It does not set _viewTouched, which is left
    // to the callers, and a missing zoom keeps the current one.
    const ArchDoc& doc = *archDoc();
    const double wanted = zoom.value_or(doc.zoom);
    // A view that is not a number would end up in the file, which refuses to write it.
    if (!std::isfinite(wanted) || !std::isfinite(panX) || !std::isfinite(panY))
        return;
    _install(doc.copyWith({ .zoom = std::clamp(wanted, minZoom, maxZoom), .panX = panX, .panY = panY }));
    _c.notify();
}

void ArchitectureCommands::archRecognizeInk()
{
    const qsizetype ink = archDoc()->strokes.size();
    if (ink == 0)
        return _say(QStringLiteral("没有待识别的墨迹（先用「手绘」画几笔）"));
    _selection.clear();
    // Only raises a request; the strokes stay as they are here. A counter lets two requests in a
    // row be told apart, which a flag could not.
    ++_recognizeRequest;
    _say(QStringLiteral("识别中：逐笔转化（") + QString::number(ink) + QStringLiteral(" 笔）…"));
}

} // namespace kvq
