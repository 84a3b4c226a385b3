// The view and selection commands of SequenceCommands.

#include "modules/sequence/layout/bar_layout.h"
#include "modules/sequence/layout/circular_layout.h"
#include "modules/sequence/layout/flow_layout.h"
#include "modules/sequence/sequence_commands.h"
#include "state/command_host.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kvq {

namespace {

// A default QSizeF is -1 by -1, so a canvas that has not recorded its size yet has no area.
bool hasArea(QSizeF size)
{
    return size.width() > 0 && size.height() > 0;
}

} // namespace

// The view commands end here. The project is replaced before the notification so that listeners
// read the new view, and callers set their status text beforehand so that one notification covers
// both.
void SequenceCommands::_view(const ViewState& view)
{
    Project next = _project();
    next.viewState = view;
    _host.replaceProject(std::move(next));
    _host.notify();
}

// ---- Selection

std::optional<QString> SequenceCommands::selectedId() const
{
    return _project().viewState.selectedId();
}

std::optional<Action> SequenceCommands::selected() const
{
    const std::optional<QString> id = selectedId();
    // The selection may hold an id that no action has; the result is then empty. A found action is
    // returned as a copy, which later project changes do not affect.
    const Action* a = id ? _project().actionById(*id) : nullptr;
    return a ? std::optional<Action>(*a) : std::nullopt;
}

bool SequenceCommands::isSelected(const QString& id) const
{
    return _project().viewState.isSelected(id);
}

void SequenceCommands::select(std::optional<QString> id, bool toggle)
{
    ViewState view = _project().viewState;
    // Without an id the selection is cleared, whatever toggle says. Toggling appends at the end,
    // so the first selected action stays first, and alignPhase takes its start from that one.
    if (!id)
        view.selectedIds.clear();
    else if (!toggle)
        view.selectedIds = { *id };
    else if (view.selectedIds.contains(*id))
        view.selectedIds.removeAll(*id);
    else
        view.selectedIds.append(*id);
    _view(view);
}

// ---- View

void SequenceCommands::setViewMode(ViewMode mode)
{
    ViewState view = _project().viewState;
    // The mode must be set before _fit, which picks its layout by view.mode.
    view.mode = mode;
    if (_fit(view)) {
        _host.setStatusText(mode == ViewMode::bar ? QStringLiteral("条形节拍视图")
                : mode == ViewMode::circular      ? QStringLiteral("圆周节拍视图")
                                                  : QStringLiteral("流程图视图（只读）"));
    } else {
        _reset(view);
    }
    _view(view);
    _refitMode = mode;
}

void SequenceCommands::afterFrame()
{
    // The request is cleared before fitting, so it works once and later frames leave the user's
    // zoom alone. It is dropped if the mode has changed again meanwhile.
    const std::optional<ViewMode> mode = std::exchange(_refitMode, std::nullopt);
    if (mode && *mode == _project().viewState.mode)
        fitView(true);
}

void SequenceCommands::setViewFlag(const ViewFlags& flags)
{
    ViewState view = _project().viewState;
    view.showDeps = flags.showDeps.value_or(view.showDeps);
    view.showLayerLabels = flags.showLayerLabels.value_or(view.showLayerLabels);
    view.showPhaseBands = flags.showPhaseBands.value_or(view.showPhaseBands);
    view.showRingBg = flags.showRingBg.value_or(view.showRingBg);
    view.showRuler = flags.showRuler.value_or(view.showRuler);
    _view(view);
}

bool SequenceCommands::_fit(ViewState& view) const
{
    const double w = _canvasSize.width();
    const double h = _canvasSize.height();
    if (!hasArea(_canvasSize))
        return false;
    // The content comes from the stored project but the mode from `view`, which setViewMode has
    // not stored yet.
    const Project& p = _project();
    double zoom = 1;
    QPointF pan;
    switch (view.mode) {
    case ViewMode::bar: {
        const BarLayout layout(p, _canvasSize);
        const double right = layout.plotRight() + 60;
        const double bottom = layout.plotBottom() + 40;
        // The diagram is never enlarged past its drawn size.
        zoom = std::clamp(std::min(w / right, h / bottom), minZoom, 1.0);
        // At zoom 1 the pan stays 0. With a canvas of 800 by 600 and a diagram of 1000 by 500, the
        // zoom is 0.8 and the pan 0 across and 100 down, which centres it.
        if (zoom < 1)
            pan = { (w - right * zoom) / 2, (h - bottom * zoom) / 2 };
        break;
    }
    case ViewMode::circular: {
        const CircularLayout layout(p, _canvasSize);
        const double radius = std::max(layout.tickR() + 130, layout.rMax() + 120);
        // The diameter must fit both ways: a canvas of 1000 by 720 and a radius of 300 give
        // min(960, 600) / 600 = 1. On a canvas smaller than the margins the quotient turns
        // negative and the clamp yields minZoom.
        zoom = std::clamp(std::min(w - 40, h - 120) / (2 * radius), minZoom, maxZoom);
        pan = { w / 2 - layout.center().x() * zoom, h / 2 - layout.center().y() * zoom };
        break;
    }
    case ViewMode::flow: {
        const FlowLayout layout(p);
        const QRectF bounds = layout.nodes.isEmpty() ? QRectF(0, 0, 420, 300) : layout.bounds;
        zoom = std::clamp(std::min((w - 96) / bounds.width(), (h - 100) / bounds.height()), minZoom, 1.5);
        const QPointF c = bounds.center();
        // The margin of 100 is split into 72 above and 28 below, so the chart's centre sits 22
        // pixels under the canvas middle: at 372 for a height of 700.
        pan = { w / 2 - c.x() * zoom, (h - 100) / 2 + 72 - c.y() * zoom };
        break;
    }
    }
    view.zoom = zoom;
    view.panX = pan.x();
    view.panY = pan.y();
    return true;
}

void SequenceCommands::_reset(ViewState& view)
{
    view.zoom = 1;
    view.panX = 0;
    view.panY = 0;
    _host.setStatusText(QStringLiteral("复位视图"));
}

void SequenceCommands::fitView(bool silent)
{
    ViewState view = _project().viewState;
    if (!_fit(view))
        _reset(view); // its status is set even when silent
    else if (!silent)
        _host.setStatusText(QStringLiteral("适应窗口"));
    _view(view);
}

void SequenceCommands::resetView()
{
    ViewState view = _project().viewState;
    _reset(view);
    _view(view);
}

void SequenceCommands::zoomAt(QPointF point, double factor)
{
    if (!std::isfinite(factor) || !(factor > 0) || !std::isfinite(point.x()) || !std::isfinite(point.y()))
        return;
    ViewState view = _project().viewState;
    // A zoom read from a damaged file counts as 1, so that the pan stays finite.
    const double z = view.zoom > 0 && std::isfinite(view.zoom) ? view.zoom : 1;
    const double next = std::clamp(factor * z, minZoom, maxZoom);
    // At a zoom limit the clamped value equals the old one, so further zooming ends here without a
    // notification.
    if (std::abs(next - z) < 0.0001)
        return;
    // Keeps (point - pan) / zoom equal before and after. For point 200, pan 0 and zoom 1 to 2, the
    // pan becomes -200, and (200 + 200) / 2 is again 200.
    view.panX = point.x() - (point.x() - view.panX) * next / z;
    view.panY = point.y() - (point.y() - view.panY) * next / z;
    view.zoom = next;
    _view(view);
}

void SequenceCommands::zoomBy(double factor)
{
    // Before the canvas has a size, the zoom is taken about the canvas origin.
    const QPointF centre
        = hasArea(_canvasSize) ? QPointF(_canvasSize.width() / 2, _canvasSize.height() / 2) : QPointF(0, 0);
    zoomAt(centre, factor);
}

void SequenceCommands::panBy(QPointF offset)
{
    // A pan that is not finite would be stored and spoil every later sum made with it.
    if (!std::isfinite(offset.x()) || !std::isfinite(offset.y()))
        return;
    ViewState view = _project().viewState;
    view.panX += offset.x();
    view.panY += offset.y();
    _view(view);
}

void SequenceCommands::setViewTransform(double panX, double panY, double zoom)
{
    // An infinite zoom may pass, since the clamp brings it to a limit; NaN would come through the
    // clamp unchanged.
    if (!std::isfinite(panX) || !std::isfinite(panY) || std::isnan(zoom))
        return;
    ViewState view = _project().viewState;
    view.panX = panX;
    view.panY = panY;
    view.zoom = std::clamp(zoom, minZoom, maxZoom);
    _view(view);
}

} // namespace kvq
