/*
 * Carries out document, selection and element edits of the architecture diagram. Commands build a
 * changed document from the current one; edits hand it to _changeArch, which replaces it with or
 * without an undo entry, while new and opened diagrams and the eraser use _install and do the
 * remaining bookkeeping themselves. The selection and view flags live in this object, not in the
 * project. The link to a block under edit lives in the linkage module and is dropped here once its
 * block is gone.
 */
#include "modules/architecture/architecture_commands.h"

#include "modules/linkage/linkage_commands.h"
#include "state/app_controller.h"

#include <algorithm>

namespace kvq {

Argb archTranslucentFill(Argb color, ArchShapeType type)
{
    // Keeps the colour's low 24 bits and sets the alpha: 0xff4cc9f0 becomes 0x264cc9f0. Text gets
    // 0, fully transparent.
    return type == ArchShapeType::text ? 0 : (color & 0x00ffffffu) | 0x26000000u;
}

QString archShapeTypeLabel(ArchShapeType type)
{
    // Indexed by the enumerator's value, so the order must match ArchShapeType. A surplus label
    // does not compile, but a lacking one would leave an empty string at the end.
    static const std::array<QString, kArchShapeTypeCount> labels = {
        QStringLiteral("矩形"),
        QStringLiteral("圆角矩形"),
        QStringLiteral("椭圆"),
        QStringLiteral("圆形"),
        QStringLiteral("三角形"),
        QStringLiteral("菱形"),
        QStringLiteral("圆柱"),
        QStringLiteral("云"),
        QStringLiteral("六边形"),
        QStringLiteral("文本"),
        QStringLiteral("直线"),
        QStringLiteral("折线"),
        QStringLiteral("曲线"),
        QStringLiteral("服务器"),
        QStringLiteral("客户端（PC）"),
        QStringLiteral("移动端"),
        QStringLiteral("防火墙"),
        QStringLiteral("交换机"),
        QStringLiteral("消息队列"),
        QStringLiteral("机构"),
        QStringLiteral("图元"),
    };
    return labels[static_cast<int>(type)];
}

ArchitectureCommands::ArchitectureCommands(AppController& controller)
    : _c(controller)
{
}

// ---- State

const ArchDocPtr& ArchitectureCommands::archDoc() const
{
    return _c.project().arch;
}

// Swaps the diagram inside a copy of the project. Undo history, the dirty mark and the
// notification are left to the caller.
void ArchitectureCommands::_install(ArchDocPtr doc)
{
    Project next = _c.project();
    next.arch = std::move(doc);
    _c.replaceProject(std::move(next));
}

void ArchitectureCommands::_say(const QString& status)
{
    _c.setStatusText(status);
    _c.notify();
}

std::optional<QString> ArchitectureCommands::archSelId() const
{
    return _selection.isEmpty() ? std::nullopt : std::optional<QString>(_selection.first());
}

std::optional<QString> ArchitectureCommands::linkageSourceShapeId() const
{
    return _c.linkage().linkedArchShapeId();
}

std::optional<QString> ArchitectureCommands::archFilePath() const
{
    return _c.filePath(ModuleIds::architecture);
}

QPointF ArchitectureCommands::archCanvasCentre(QPointF fallback) const
{
    const double w = _viewportSize.width();
    const double h = _viewportSize.height();
    // Written as a negated test so that a size that is not a number also takes the fallback.
    if (!(w > 10 && h > 10))
        return fallback;
    const ArchDoc& doc = *archDoc();
    // Inverts screen = world * zoom + pan. For an 800 by 600 canvas with pan (100, 50) and zoom 2,
    // the middle is world point (150, 125).
    return { (w / 2 - doc.panX) / doc.zoom, (h / 2 - doc.panY) / doc.zoom };
}

// ---- Documents

void ArchitectureCommands::_resetArchDocState()
{
    // The block under edit belonged to the diagram that goes; a shape of the next one may carry
    // the same id.
    _c.linkage().setLinkedArchShapeId(std::nullopt);
    _selection.clear();
    _viewTouched = false;
    _fitPending = true;
}

void ArchitectureCommands::newArchProject()
{
    // The history goes with the old diagram, and _install is used instead of _changeArch, so
    // starting anew is not itself an undo step.
    _c.clearHistory();
    _resetArchDocState();
    _install(ArchDoc::empty());
    _c.setFilePath(ModuleIds::architecture, std::nullopt);
    _c.setDirty(ModuleIds::architecture, true);
    // Works on the installed document, so it follows _install; it does not notify, which leaves
    // that to _say once everything is in place.
    _archFitPageDirect();
    _say(QStringLiteral("新建架构图"));
}

void ArchitectureCommands::loadArchDoc(ArchDocPtr doc, std::optional<QString> path)
{
    _c.clearHistory();
    _resetArchDocState();
    // A view that cannot be shown gives way to the page fit, at once or at the canvas's layout.
    if (!(doc->zoom > 0))
        doc = doc->copyWith({ .zoom = 1 });
    _install(std::move(doc));
    // Built before the path is moved away below.
    const QString status
        = path ? QStringLiteral("已打开 ") + AppController::_baseName(*path) : QStringLiteral("已载入");
    _c.setFilePath(ModuleIds::architecture, std::move(path));
    // Just loaded, the diagram has no unsaved changes, unlike a new one, which starts dirty.
    _c.setDirty(ModuleIds::architecture, false);
    _archFitPageDirect();
    _say(status);
}

void ArchitectureCommands::saveArchAs(const QString& path)
{
    // The document is encoded before saveDocumentFile is entered, so a failure to encode happens
    // before any writing starts.
    _c.saveDocumentFile(ModuleIds::architecture, path, archDoc()->encode());
}

void ArchitectureCommands::_changeArch(ArchDocPtr doc, std::optional<QString> status, bool undo)
{
    // The block under edit may have gone through an undo since the last change.
    _forgetLostBlock(*archDoc());
    // Both documents are checked. The one above catches a block lost to an undo, even if the new
    // document reuses its id: with block S3 undone and a new S3 being added, this check alone
    // would find a block and keep the link. This one catches a block that the edit itself removes.
    _forgetLostBlock(*doc);
    Project next = _c.project();
    next.arch = std::move(doc);
    // The undoable path leaves everything else to _mutate; the other path must set the dirty mark,
    // the status and the notification itself.
    if (undo) {
        _c._mutate(std::move(next), std::move(status));
        return;
    }
    _c.replaceProject(std::move(next));
    _c.setDirty(ModuleIds::architecture, true);
    // Without a status the previous text stays.
    if (status)
        _c.setStatusText(*status);
    _c.notify();
}

void ArchitectureCommands::_requestArchFit()
{
    _viewTouched = false;
    _fitPending = true;
}

// ---- Selection

void ArchitectureCommands::selectArch(std::optional<QString> id, bool toggle)
{
    QStringList next = _selection;
    // No id clears the selection even when toggling. A toggled id joins at the end, so the primary
    // stays first; toggling the primary out makes the next one primary.
    if (!id)
        next.clear();
    else if (!toggle)
        next = { *id };
    else if (next.contains(*id))
        next.removeAll(*id);
    else
        next.append(*id);
    selectArchIds(next);
}

void ArchitectureCommands::selectArchIds(const QStringList& ids)
{
    // An unchanged selection sends no notification.
    if (AppController::_sameIds(ids, _selection))
        return;
    _selection = ids;
    _c.notify();
}

void ArchitectureCommands::selectAllArch()
{
    const ArchDoc& doc = *archDoc();
    QStringList ids;
    for (const ArchShape& s : doc.shapes)
        ids.append(s.id);
    for (const ArchConnector& k : doc.connectors)
        ids.append(k.id);
    for (const ArchStroke& s : doc.strokes)
        ids.append(s.id);
    selectArchIds(ids);
}

void ArchitectureCommands::removeArchSelection()
{
    if (_selection.isEmpty())
        return;
    const QSet<QString> ids(_selection.begin(), _selection.end());
    // Emptied before the change, so that its notification does not meet a selection of removed
    // elements. The set made above still holds the ids.
    _selection.clear();
    _changeArch(archDoc()->removeIds(ids),
        QStringLiteral("已删除 ") + QString::number(ids.size()) + QStringLiteral(" 个对象"));
}

// Unlike newArchProject, this is an undoable edit: the history and the file path are kept.
void ArchitectureCommands::archClear()
{
    _resetArchDocState();
    _changeArch(_withPageFit(ArchDoc::empty()), QStringLiteral("已清空架构图"));
}

// ---- Elements

void ArchitectureCommands::addArchShape(ArchShape shape)
{
    const ArchDoc& doc = *archDoc();
    if (shape.layerId.isEmpty())
        shape.layerId = doc.activeLayer();
    const QString status = QStringLiteral("新增") + archShapeTypeLabel(shape.type);
    _changeArch(doc.replaceShape(shape), status);
}

void ArchitectureCommands::updateArchShape(const ArchShape& shape, const QString& status)
{
    _changeArch(archDoc()->replaceShape(shape), status);
}

void ArchitectureCommands::updateArchConnector(const ArchConnector& connector, const QString& status)
{
    // Replaces the connector in place, which keeps its position in the list; an id not found there
    // is not added.
    QList<ArchConnector> connectors = archDoc()->connectors;
    for (ArchConnector& k : connectors)
        if (k.id == connector.id)
            k = connector;
    _changeArch(archDoc()->copyWith({ .connectors = std::move(connectors) }), status);
}

// ---- What the canvas stores

void ArchitectureCommands::commitArchConversion(ArchShape shape, const QSet<QString>& removeIds, bool undo)
{
    const ArchDoc& doc = *archDoc();
    if (shape.layerId.isEmpty())
        shape.layerId = doc.activeLayer();
    const QString status = QStringLiteral("识别为") + archShapeTypeLabel(shape.type);
    ArchDocPtr next = doc.replaceShape(shape);
    // Adding the shape and removing what it stands for form one change, so a single undo entry
    // covers both. The shape's own id must not be in removeIds, or it would be removed again.
    if (!removeIds.isEmpty())
        next = next->removeIds(removeIds);
    _changeArch(std::move(next), status, undo);
}

void ArchitectureCommands::addArchStroke(ArchStroke stroke)
{
    const ArchDoc& doc = *archDoc();
    if (stroke.layerId.isEmpty())
        stroke.layerId = doc.activeLayer();
    QList<ArchStroke> strokes = doc.strokes;
    strokes.append(std::move(stroke));
    _changeArch(doc.copyWith({ .strokes = std::move(strokes) }), QStringLiteral("手绘墨迹（未识别）"));
}

void ArchitectureCommands::moveArchShapes(const QHash<QString, QPointF>& deltas)
{
    // No offsets, no undo entry.
    if (deltas.isEmpty())
        return;
    // Works on a copy of the list; shapes without an offset stay where they are, and offsets for
    // unknown ids are ignored.
    QList<ArchShape> shapes = archDoc()->shapes;
    for (ArchShape& s : shapes)
        if (const auto it = deltas.constFind(s.id); it != deltas.cend())
            s = s.translated(*it);
    _changeArch(archDoc()->copyWith({ .shapes = std::move(shapes) }), QStringLiteral("移动"));
}

void ArchitectureCommands::addArchConnector(ArchConnector connector, const QString& status)
{
    const ArchDoc& doc = *archDoc();
    if (connector.layerId.isEmpty())
        connector.layerId = doc.activeLayer();
    QList<ArchConnector> connectors = doc.connectors;
    connectors.append(std::move(connector));
    _changeArch(doc.copyWith({ .connectors = std::move(connectors) }), status);
}

// Must come before the first eraseArchIds of a drag: that method adds no undo entry, so the state
// stored here is the one undo returns to.
void ArchitectureCommands::beginArchErase()
{
    _c.pushUndo();
}

int ArchitectureCommands::eraseArchIds(const QStringList& ids)
{
    const ArchDoc& doc = *archDoc();
    // A set, so a repeated id counts once: S1, S1 and an unknown id give 1.
    QSet<QString> kept;
    for (const QString& id : ids)
        if (doc.shapeById(id) || doc.strokeById(id) || doc.connectorById(id))
            kept.insert(id);
    // Nothing hit: the diagram is neither replaced nor marked dirty, and no notification goes out.
    if (kept.isEmpty())
        return 0;
    ArchDocPtr next = doc.removeIds(kept);
    // _install does not check the link, so an erased block has to be dropped here.
    _forgetLostBlock(*next);
    _install(std::move(next));
    _c.setDirty(ModuleIds::architecture, true);
    _c.notify();
    return int(kept.size());
}

} // namespace kvq
