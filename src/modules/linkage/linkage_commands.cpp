// The documents, the edit protocol, the previews, the tool, the selection and the view of
// LinkageCommands.

#include "modules/linkage/linkage_commands.h"

#include "modules/linkage/domain/linkage_edit.h"
#include "modules/linkage/linkage_command_kit.h"
#include "state/app_controller.h"
#include "state/command_host.h"
#include "text/number_format.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kvq {

using linkcmd::isFinite;

namespace {

// Solver iterations for one preview frame of a rail move, against 48 in kSettleIterations. Each
// frame starts again from the drag's base document, so what one frame leaves unsettled does not
// carry into the next.
constexpr int kRailMoveIterations = 30;

// Both sides must exceed 10; a default QSizeF, which is -1 by -1, therefore fails until a layout
// has recorded a real size.
bool usable(QSizeF size)
{
    return size.width() > 10 && size.height() > 10;
}

// Looks up each selected id in one list of the document. The result follows the selection's order,
// not the list's, so the primary selection stays first; ids of other element kinds or of removed
// elements are skipped. With b2, p1, b1 selected, the bars come out as b2, b1.
template <class R> QList<R> selectedOf(const QStringList& selection, const QList<R>& list)
{
    QList<R> out;
    for (const QString& id : selection) {
        const auto it = std::find_if(list.begin(), list.end(), [&](const R& e) { return e.id == id; });
        if (it != list.end())
            out.append(*it);
    }
    return out;
}

} // namespace

// ---- State

const LinkageDocPtr& LinkageCommands::_doc() const
{
    // This refers to the host's current project, so a caller that needs the present document after
    // an install must copy the pointer first.
    return _host.project().linkage;
}

void LinkageCommands::_install(LinkageDocPtr doc)
{
    Project next = _host.project();
    next.linkage = std::move(doc);
    _host.replaceProject(std::move(next));
}

void LinkageCommands::_say(const QString& status)
{
    _host.setStatusText(status);
    _host.notify();
}

bool LinkageCommands::linkageRunning() const
{
    return _host.linkageRunning();
}

void LinkageCommands::_setRunningFlag(bool run)
{
    _host.setLinkageRunningFlag(run);
}

std::optional<QString> LinkageCommands::linkageFilePath() const
{
    return _host.filePath(ModuleIds::linkage);
}

std::optional<QString> LinkageCommands::linkageSelId() const
{
    // The first id is the primary one, whatever kind of element it names.
    return _selection.isEmpty() ? std::nullopt : std::optional<QString>(_selection.first());
}

QList<LinkPoint> LinkageCommands::linkageSelectedPoints() const
{
    return selectedOf(_selection, _doc()->points);
}

QList<LinkBar> LinkageCommands::linkageSelectedBars() const
{
    return selectedOf(_selection, _doc()->bars);
}

QList<LinkGear> LinkageCommands::linkageSelectedGears() const
{
    return selectedOf(_selection, _doc()->gears);
}

QList<LinkDimension> LinkageCommands::linkageSelectedDimensions() const
{
    return selectedOf(_selection, _doc()->dimensions);
}

// ---- Documents

void LinkageCommands::_clearPicks()
{
    _pendingBarStart.reset();
    _pendingLineStart.reset();
    _pendingSpringStart.reset();
    _pendingDamperStart.reset();
    _pendingConstraintTarget.reset();
    _pendingDimensionTarget.reset();
}

// Touches only the editing state and the running flag; the callers install the document and set or
// clear the home themselves.
void LinkageCommands::_resetLinkageState()
{
    _linkedArchShapeId.reset();
    _setRunningFlag(false);
    _tool = LinkageTool::select;
    _selection.clear();
    _exportRegion.reset();
    // Every pick: one left from the previous document could otherwise bind to an element of the
    // new one that happens to carry the same id.
    _clearPicks();
    _fitPending = true;
    _viewTouched = false;
}

void LinkageCommands::newLinkageProject()
{
    _host.clearHistory();
    _resetLinkageState();
    _home.clear();
    _install(LinkageDoc::empty());
    _host.setFilePath(ModuleIds::linkage, std::nullopt);
    _host.setDirty(ModuleIds::linkage, true);
    // The fit reads the installed document, so it must follow the install. In a viewport of 800 by
    // 600 this rectangle of 640 by 440 gives zoom min(800/720, 600/520) = 1.11 and pan (400, 300),
    // which puts the world origin in the middle.
    _linkageFitTo(QRectF(QPointF(-320, -220), QPointF(320, 220)));
    _say(QStringLiteral("新建机构仿真"));
}

void LinkageCommands::loadLinkageDoc(LinkageDocPtr doc, bool dirty, std::optional<QString> path)
{
    if (!doc)
        return;
    // Resolved before the home is captured and the document installed, so that both come from the
    // same document.
    doc = withResolvedBarLengths(doc);
    _host.clearHistory();
    _resetLinkageState();
    _captureLinkageHome(*doc);
    _install(doc);
    _host.setFilePath(ModuleIds::linkage, path);
    _host.setDirty(ModuleIds::linkage, dirty);
    _linkageFitTo(doc->contentBounds());
    _say(path ? QStringLiteral("已打开 ") + AppController::_baseName(*path) : QStringLiteral("已载入机构"));
}

void LinkageCommands::saveLinkageAs(const QString& path)
{
    _host.saveDocumentFile(ModuleIds::linkage, path, _doc()->encode());
}

// ---- Edit protocol

void LinkageCommands::_changeLinkage(LinkageDocPtr doc, const QString& status, bool resetHome, bool undo)
{
    // Captured before the document is moved into the project below. The home is a member of this
    // class, not part of the project handed to the host.
    if (resetHome)
        _captureLinkageHome(*doc);
    Project next = _host.project();
    next.linkage = std::move(doc);
    if (undo) {
        _host._mutate(std::move(next), status);
        return;
    }
    // Without an undo step the dirty flag, the status and the notification have to be given here.
    _host.replaceProject(std::move(next));
    _host.setDirty(ModuleIds::linkage, true);
    _say(status);
}

// Builds the map aside and then replaces the old home whole, so positions of points that are gone
// do not linger. If an id occurs twice, the first point's position counts.
void LinkageCommands::_captureLinkageHome(const LinkageDoc& doc)
{
    LinkPositions home;
    home.reserve(doc.points.size());
    for (const LinkPoint& p : doc.points)
        if (!home.contains(p.id))
            home.insert(p.id, p.pos());
    _home = std::move(home);
}

void LinkageCommands::_applyLinkageFrame(LinkageDocPtr doc)
{
    if (_host.disposed() || !doc)
        return;
    _install(std::move(doc));
    _host.notify();
}

// The comparison is with the document now shown, which during a drag is the last accepted preview.
// A rejected frame leaves that preview standing without a message. The limit of 0.75 is wider than
// the 0.5 of a commit, so a pose shown while dragging can still be refused on release.
void LinkageCommands::_applyConstraintSafeFrame(LinkageDocPtr doc)
{
    if (linkcmd::keepsShape(*_doc(), *doc, 0.75))
        _applyLinkageFrame(std::move(doc));
}

void LinkageCommands::commitLinkageEdit(
    LinkageDocPtr before, LinkageDocPtr after, const QString& status, bool resetHome)
{
    // Held by value: the caller may pass the document the install below replaces.
    if (!before || !after)
        return;
    // Takes the last preview away first, so that the undo step made by _changeLinkage starts from
    // the state before the drag, and a refusal below already has the old mechanism in place.
    _install(before);
    // A drag whose last frame the bars cannot follow puts the mechanism back as it was.
    if (!linkcmd::keepsShape(*before, *after, linkcmd::kEditLengthTolerance)) {
        _say(_conflictText(status));
        return;
    }
    _changeLinkage(std::move(after), status, resetHome);
}

bool LinkageCommands::_refuse(const std::optional<QString>& why)
{
    if (why)
        _say(*why);
    return why.has_value();
}

QString LinkageCommands::_conflictText(const QString& what)
{
    return what + QStringLiteral(" 无法实现：与现有杆长 / 约束冲突");
}

void LinkageCommands::_changeIfAssembled(LinkageDocPtr doc, const QString& what, const QString& status)
{
    // The document is still the unedited one here, so a refusal has nothing to put back. If the
    // length error was 0.1, an edit leaving 0.6 is refused, being above both 0.5 and 0.1 + 0.2; if
    // it was already 0.45, the same 0.6 passes.
    if (!linkcmd::keepsShape(*_doc(), *doc, linkcmd::kEditLengthTolerance)) {
        _say(_conflictText(what));
        return;
    }
    _changeLinkage(std::move(doc), status, true);
}

void LinkageCommands::transformLinkage(const std::function<LinkageDocPtr(const LinkageDocPtr&)>& fn)
{
    if (LinkageDocPtr next = fn ? fn(_doc()) : nullptr)
        _changeLinkage(std::move(next), QStringLiteral("删除传动关系"));
}

// ---- Previews

void LinkageCommands::previewLinkagePoints(const QSet<QString>& ids, QPointF delta)
{
    if (!isFinite(delta))
        return;
    // The shift is applied to the document now shown, so delta is the step since the last accepted
    // preview, not the whole drag.
    const LinkageDocPtr next = translateLinkagePoints(_doc(), ids, delta);
    // Compares pointers, not contents: getting the same document back means there is nothing to
    // show.
    if (next != _doc())
        _applyConstraintSafeFrame(next);
}

void LinkageCommands::previewLinkagePoint(const QString& id, QPointF position)
{
    if (!_doc()->pointById(id) || !isFinite(position))
        return;
    _applyConstraintSafeFrame(moveLinkagePoint(_doc(), id, _snapLinkage(position)));
}

// Unlike the point previews, this one works from the document at the start of the drag, so delta
// is the whole movement so far. The frame is shown without a shape check.
void LinkageCommands::previewLinkageRailMove(const LinkageDocPtr& base, const QString& id, QPointF delta)
{
    const LinkPoint* p = base ? base->pointById(id) : nullptr;
    if (!p || p->kind != LinkPointKind::slider || !isFinite(delta))
        return;
    // The point and its slideX and slideY shift by the same amount, so the point keeps its place
    // relative to them before the solver runs.
    const LinkPoint moved = p->copyWith({ .x = p->x + delta.x(),
        .y = p->y + delta.y(),
        .slideX = p->slideX + delta.x(),
        .slideY = p->slideY + delta.y() });
    _applyLinkageFrame(linkcmd::solved(base->replacePoint(moved), kRailMoveIterations));
}

void LinkageCommands::previewLinkageDimensionGeometry(
    const QString& id, std::optional<double> lineOffset, std::optional<double> textShift)
{
    const LinkDimension* dim = _doc()->dimensionById(id);
    // An absent value passes; only a present one that is infinite or not a number rejects the
    // call.
    const auto bad = [](const std::optional<double>& v) { return v && !std::isfinite(*v); };
    if (!dim || bad(lineOffset) || bad(textShift))
        return;
    _applyLinkageFrame(
        _doc()->replaceDimension(dim->copyWith({ .lineOffset = lineOffset, .textShift = textShift })));
}

// Rounds each coordinate to the nearest multiple of the grid size, halves away from zero: with a
// grid of 20, 47 becomes 40, 50 becomes 60 and -50 becomes -60. A grid of 1 or less, or one that
// is not a number, leaves the position alone.
QPointF LinkageCommands::_snapLinkage(QPointF position) const
{
    const LinkageDoc& d = *_doc();
    if (!d.gridSnap || !(d.gridSize > 1) || !std::isfinite(d.gridSize))
        return position;
    const double g = d.gridSize;
    return { std::round(position.x() / g) * g, std::round(position.y() / g) * g };
}

// ---- Tool and selection

void LinkageCommands::setLinkageTool(LinkageTool tool)
{
    if (tool == _tool)
        return;
    _tool = tool;
    // A first pick belongs to the tool that took it and must not be completed by another.
    _clearPicks();
    _selection.clear();
    _say(QStringLiteral("机构：") + linkEnumShown(tool));
}

// No id clears the selection, even with toggle. Toggling appends a new id at the end, so the
// primary selection stays; toggling the primary off makes the next id primary. The id is not
// checked against the document.
void LinkageCommands::selectLinkage(std::optional<QString> id, bool toggle)
{
    QStringList next = _selection;
    if (!id)
        next.clear();
    else if (!toggle)
        next = { *id };
    else if (next.contains(*id))
        next.removeAll(*id);
    else
        next.append(*id);
    _selection = std::move(next);
    _host.notify();
}

void LinkageCommands::selectLinkageIds(const QStringList& ids)
{
    if (AppController::_sameIds(ids, _selection))
        return;
    _selection = ids;
    _host.notify();
}

// Collects points, bars, gears and cams, in that order, so the first point becomes the primary
// selection when there is one. Other element kinds are left out.
void LinkageCommands::selectAllLinkage()
{
    const LinkageDoc& d = *_doc();
    QStringList ids;
    for (const LinkPoint& e : d.points)
        ids.append(e.id);
    for (const LinkBar& e : d.bars)
        ids.append(e.id);
    for (const LinkGear& e : d.gears)
        ids.append(e.id);
    for (const LinkCam& e : d.cams)
        ids.append(e.id);
    _selection = std::move(ids);
    _host.notify();
}

void LinkageCommands::deleteLinkageSelection()
{
    if (_selection.isEmpty())
        return;
    // The set drops repeated ids, so the status counts distinct ones. It is filled before the
    // selection is cleared, and the selection is cleared before the change, so that no removed
    // element is still selected when the change is announced.
    const QSet<QString> ids(_selection.begin(), _selection.end());
    _selection.clear();
    _pendingBarStart.reset();
    _pendingLineStart.reset();
    _pendingConstraintTarget.reset();
    _changeLinkage(_doc()->removeIds(ids),
        QStringLiteral("删除机构对象（") + QString::number(ids.size()) + QStringLiteral("）"), true);
}

void LinkageCommands::escapeLinkage()
{
    // Cleared separately because setLinkageTool returns at once, leaving the selection, when the
    // select tool is already active.
    selectLinkage(std::nullopt);
    setLinkageTool(LinkageTool::select);
}

// ---- View and export frame

LinkageDocPtr LinkageCommands::_fitted(const LinkageDocPtr& doc, const QRectF& rect) const
{
    if (!usable(_viewportSize) || !std::isfinite(rect.width()) || !std::isfinite(rect.height())
        || !isFinite(rect.center()))
        return doc;
    const double vw = _viewportSize.width();
    const double vh = _viewportSize.height();
    // The minimum size keeps a single point or a flat mechanism from being magnified to the limit;
    // the 80 added below leaves 40 world units of margin on each side.
    const double w = std::max(rect.width(), 120.0);
    const double h = std::max(rect.height(), 80.0);
    const double zoom = std::clamp(std::min(vw / (w + 80), vh / (h + 80)), minZoom, maxZoom);
    // A world position maps to the screen as position times zoom plus pan, so this pan puts the
    // rectangle's centre at the viewport's centre.
    return doc->copyWith({ .zoom = zoom,
        .panX = vw / 2 - rect.center().x() * zoom,
        .panY = vh / 2 - rect.center().y() * zoom });
}

void LinkageCommands::_linkageFitTo(const QRectF& rect)
{
    const LinkageDocPtr next = _fitted(_doc(), rect);
    if (next != _doc())
        _install(next);
}

// Until the user has changed the view, each change of size fits the content again. The size is
// recorded even when it is too small to fit, and a pending fit then waits for a usable one.
void LinkageCommands::setLinkageViewport(QSizeF size)
{
    const bool changed = size.width() != _viewportSize.width() || size.height() != _viewportSize.height();
    _viewportSize = size;
    if (!usable(size))
        return;
    if (_fitPending || (changed && !_viewTouched)) {
        _fitPending = false;
        _linkageFitTo(_doc()->contentBounds());
        // The canvas calls this during its layout, so the notification is left to
        // afterLinkageLayout.
        _fitNotifyPending = true;
    }
}

void LinkageCommands::afterLinkageLayout()
{
    // The flag is cleared before notifying, so a layout set off by the notification does not
    // announce the same fit again.
    if (std::exchange(_fitNotifyPending, false) && !_host.disposed())
        _host.notify();
}

void LinkageCommands::linkageFit()
{
    // A fit asked for by the user counts as a chosen view, so later resizes leave it alone.
    _viewTouched = true;
    _fitPending = false;
    _linkageFitTo(_doc()->contentBounds());
    _host.notify();
}

void LinkageCommands::linkageZoomAt(QPointF focal, double factor)
{
    if (!isFinite(focal) || !std::isfinite(factor) || !(factor > 0))
        return;
    _viewTouched = true;
    const LinkageDoc& d = *_doc();
    // A zoom read from a damaged file counts as 1, so that the pan stays finite.
    const double zoom = d.zoom > 0 && std::isfinite(d.zoom) ? d.zoom : 1;
    const double next = std::clamp(zoom * factor, minZoom, maxZoom);
    // At a zoom limit nothing is left to change, so no frame is sent.
    if (std::abs(next - zoom) < 0.0001)
        return;
    // Keeps the world position under focal where it is on the screen. With pan 100, focal 300 and
    // zoom going from 1 to 2, the pan becomes 300 - 200 * 2 = -100, and world position 200 still
    // lands on 300.
    _applyLinkageFrame(d.copyWith({ .zoom = next,
        .panX = focal.x() - (focal.x() - d.panX) * next / zoom,
        .panY = focal.y() - (focal.y() - d.panY) * next / zoom }));
}

void LinkageCommands::linkageZoomBy(double factor)
{
    const bool laidOut = _viewportSize.width() > 0 && _viewportSize.height() > 0;
    linkageZoomAt(
        laidOut ? QPointF(_viewportSize.width() / 2, _viewportSize.height() / 2) : QPointF(400, 300), factor);
}

void LinkageCommands::setLinkageView(double panX, double panY, std::optional<double> zoom)
{
    const double z = zoom.value_or(_doc()->zoom);
    // An infinite zoom is let through because the clamp below brings it to a limit; a NaN would
    // survive the clamp.
    if (!std::isfinite(panX) || !std::isfinite(panY) || std::isnan(z))
        return;
    _viewTouched = true;
    _applyLinkageFrame(
        _doc()->copyWith({ .zoom = std::clamp(z, minZoom, maxZoom), .panX = panX, .panY = panY }));
}

void LinkageCommands::setLinkageExportRegion(std::optional<QRectF> rect)
{
    // The strict comparisons turn away empty and reversed rectangles. An invalid rectangle is
    // treated like none: the export covers all objects again.
    const bool valid = rect && rect->left() < rect->right() && rect->top() < rect->bottom()
        && isFinite(rect->topLeft()) && isFinite(rect->bottomRight());
    _exportRegion = valid ? rect : std::nullopt;
    if (!_exportRegion) {
        _say(QStringLiteral("导出范围：全部对象"));
        return;
    }
    // The status speaks of millimetres: document units times the document's scale.
    const double mm = _doc()->mmPerUnit > 0 ? _doc()->mmPerUnit : 1;
    // A region of 200 by 100 units at 0.5 mm per unit reads as 100 × 50 mm; the stored region
    // stays in document units.
    _say(QStringLiteral("导出范围：") + formatFixed(_exportRegion->width() * mm, 0) + QStringLiteral(" × ")
        + formatFixed(_exportRegion->height() * mm, 0) + QStringLiteral(" mm"));
}

} // namespace kvq
