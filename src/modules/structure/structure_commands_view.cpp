/*
 * Moves and fits the view of the structure document, finds what lies near a point in it, and sets
 * the selection. World point p shows at pixel p * zoom + pan, and the view arithmetic here rests
 * on that mapping. View changes end in _setView(), which checks the numbers and stores a changed
 * copy of the document; the public wrappers then notify the controller. The hit tests compare in
 * world units, so a caller converts its pixel radii first. The selection setters keep a primary
 * entry and a list in step.
 */
#include "modules/structure/structure_commands.h"

#include "state/app_controller.h"

#include <algorithm>
#include <cmath>

namespace kvq {

namespace {

    bool finite(QPointF p)
    {
        return std::isfinite(p.x()) && std::isfinite(p.y());
    }

    // The zoom a view computation divides by: a stored zoom of 0, below 0 or not finite reads as
    // the nearest usable one.
    double usableZoom(double zoom)
    {
        // NaN compares false with both limits, so the clamp below would hand it back unchanged.
        if (!std::isfinite(zoom))
            return 1;
        return std::clamp(zoom, StructureCommands::minZoom, StructureCommands::maxZoom);
    }

    // Candidates in list order; a candidate at most the current limit away is kept and the limit
    // shrinks to its distance, so the nearest wins and, on a tie, the later one.
    template <class Item, class PositionOf>
    std::optional<qsizetype> nearestIndex(
        const QList<Item>& items, QPointF point, double radius, const PositionOf& positionOf)
    {
        std::optional<qsizetype> best;
        double limit = radius;
        for (qsizetype i = 0; i < items.size(); ++i) {
            const QPointF d = positionOf(items[i]) - point;
            const double distance = std::hypot(d.x(), d.y());
            // With a radius of 4 and distances 5, 3, 3 the first is skipped, the second lowers the
            // limit to 3 and the third replaces it, giving index 2. A NaN distance fails the
            // comparison and is passed over.
            if (distance <= limit) {
                limit = distance;
                best = i;
            }
        }
        return best;
    }

} // namespace

double StructureCommands::structureThresholdZoom() const
{
    return usableZoom(_doc()->zoom);
}

void StructureCommands::structureZoomAt(QPointF point, double factor)
{
    if (!finite(point) || !std::isfinite(factor) || factor <= 0)
        return;
    const StructureDoc& doc = *_doc();
    const double z = usableZoom(doc.zoom);
    // The zoom is limited before the pan is worked out. At a limit next equals z, so the pan stays
    // where it is instead of drifting with further wheel steps.
    const double next = std::clamp(factor * z, minZoom, maxZoom);
    const QPointF pan(doc.panX, doc.panY);
    // Keeps the world point under the given pixel in place. With pan 0, zoom 1, point 100 and
    // factor 2 the pan becomes 100 - 100 * 2 = -100, and world 100 still shows at 100 * 2 - 100 =
    // 100.
    const QPointF nextPan = point - (point - pan) / z * next;
    setStructureView(nextPan.x(), nextPan.y(), next);
}

void StructureCommands::setStructureView(double panX, double panY, std::optional<double> zoom)
{
    if (_setView(panX, panY, zoom))
        _controller.notify();
}

bool StructureCommands::_setView(double panX, double panY, std::optional<double> zoom)
{
    // Refuses the whole change before anything is stored, so a bad pan cannot arrive with a good
    // zoom. A missing zoom is allowed, as when the view is only dragged.
    if (!std::isfinite(panX) || !std::isfinite(panY) || (zoom && (!std::isfinite(*zoom) || *zoom <= 0)))
        return false;
    StructureDoc::Changes c { .panX = panX, .panY = panY };
    c.zoom = zoom;
    _store(_doc()->copyWith(c));
    return true;
}

void StructureCommands::structureFitFromViewport()
{
    if (_fitView())
        _controller.notify();
}

// Returns false and leaves the view alone when the viewport is under 20 pixels either way or the
// content has no area, such as a level straight line. The caller then sends no notification.
bool StructureCommands::_fitView()
{
    const double w = _viewportSize.width();
    const double h = _viewportSize.height();
    if (!(w >= 20 && h >= 20))
        return false;
    const StructureDoc& doc = *_doc();
    std::optional<QRectF> bounds;
    const auto unite = [&bounds](const QRectF& r) { bounds = bounds ? bounds->united(r) : r; };
    if (doc.trajectory.size() >= 2)
        unite(doc.trajectoryBounds());
    if (!doc.mechanism->points.isEmpty())
        unite(doc.mechanism->contentBounds());
    if (!doc.draft->points.isEmpty())
        unite(doc.draft->contentBounds());
    if (!bounds || !(bounds->width() > 0) || !(bounds->height() > 0))
        return false;
    const QRectF grown = bounds->adjusted(-50, -50, 50, 50);
    // The tighter direction decides. A viewport of 800 by 600 and grown bounds of 400 by 200 give
    // min(2, 3) = 2, before the limits are applied.
    const double zoom
        = std::clamp(std::min(w / std::max(grown.width(), 1.0), h / std::max(grown.height(), 1.0)), minZoom, maxFitZoom);
    // Splits the leftover space evenly: the grown left edge lands at (w - grown.width() * zoom) /
    // 2, and the same holds for the top.
    const double panX = (w - grown.width() * zoom) / 2 - grown.left() * zoom;
    const double panY = (h - grown.height() * zoom) / 2 - grown.top() * zoom;
    return _setView(panX, panY, zoom);
}

// World point in the middle of the viewport. Without a usable viewport size it falls back to the
// centre of the trajectory, then of the draft, then to a fixed point.
QPointF StructureCommands::structureWorldCenter() const
{
    const StructureDoc& doc = *_doc();
    const double w = _viewportSize.width();
    const double h = _viewportSize.height();
    if (w > 20 && h > 20) {
        const double z = usableZoom(doc.zoom);
        return { (w / 2 - doc.panX) / z, (h / 2 - doc.panY) / z };
    }
    if (!doc.trajectory.isEmpty())
        return doc.trajectoryBounds().center();
    if (!doc.draft->points.isEmpty())
        return doc.draft->contentBounds().center();
    return { 400, 300 };
}

std::optional<QString> StructureCommands::structureDraftPointNear(QPointF point, double radius) const
{
    const auto& points = _doc()->draft->points;
    const auto i = nearestIndex(points, point, radius, [](const LinkPoint& p) { return QPointF(p.x, p.y); });
    if (!i)
        return std::nullopt;
    return points[*i].id;
}

std::optional<int> StructureCommands::structureTrajectoryPointNear(QPointF point, double radius) const
{
    const auto i = nearestIndex(_doc()->trajectory, point, radius, [](QPointF p) { return p; });
    if (!i)
        return std::nullopt;
    return int(*i);
}

std::optional<StructureShapeHandle> StructureCommands::structureShapeHandleNear(
    QPointF point, double radius, double handleOffset) const
{
    const auto& shape = _doc()->shape;
    if (!shape)
        return std::nullopt;
    const QList<StructureShapeHandle> handles = shape->handles();
    const auto i = nearestIndex(handles, point, radius,
        [&](StructureShapeHandle h) { return shape->handlePosition(h, handleOffset); });
    if (!i)
        return std::nullopt;
    return handles[*i];
}

void StructureCommands::selectStructureDraftPoint(const QString& id)
{
    _draftSelId = id;
    _draftSelIds = { id };
    _controller.notify();
}

void StructureCommands::selectStructureTrajectoryPoint(int index)
{
    _trajSelIndex = index;
    _trajSelIndices = { index };
    _controller.notify();
}

void StructureCommands::selectStructureDraftPoints(const QStringList& ids)
{
    // The list is emptied before ids is read, so a caller must not pass _draftSelIds itself.
    // Repeats are dropped in order: b, a, b becomes b, a with b as the primary id.
    _draftSelIds.clear();
    for (const QString& id : ids)
        if (!_draftSelIds.contains(id))
            _draftSelIds.append(id);
    _draftSelId = _draftSelIds.isEmpty() ? std::nullopt : std::optional<QString>(_draftSelIds.first());
    _controller.notify();
}

void StructureCommands::selectStructureTrajectoryPoints(const QList<int>& indices)
{
    _trajSelIndices.clear();
    for (int i : indices)
        if (!_trajSelIndices.contains(i))
            _trajSelIndices.append(i);
    _trajSelIndex = _trajSelIndices.isEmpty() ? std::nullopt : std::optional<int>(_trajSelIndices.first());
    _controller.notify();
}

std::optional<int> StructureCommands::structureShapeAnchorIndex() const
{
    const StructureDoc& doc = *_doc();
    if (!doc.shape || !doc.shape->hasAnchor() || doc.trajectory.isEmpty())
        return std::nullopt;
    // The stored index may lie past the end of the trajectory; with 5 points an index of 9 reads
    // as 4. The empty trajectory is ruled out above, which keeps the upper limit at 0 or more.
    return std::clamp(doc.shape->anchorIndex(), 0, int(doc.trajectory.size()) - 1);
}

} // namespace kvq
