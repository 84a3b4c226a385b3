/*
 * Carries mechanisms between the linkage module and the mechanism blocks of the diagram. Opening a
 * block loads a copy of its mechanism and remembers the block's id as a link; inserting writes a
 * copy back to the linked block, or makes a new block when there is none, and then ends the link.
 * Since each transfer copies, edits on one side reach the other only at the next transfer.
 */
#include "modules/architecture/architecture_commands.h"
#include "modules/linkage/domain/linkage_doc.h"
#include "modules/linkage/linkage_commands.h"
#include "state/app_controller.h"

#include <algorithm>

namespace kvq {

namespace {

// A copy through the file form, so that the two modules never share records.
LinkageDocPtr copied(const LinkageDoc& doc)
{
    return LinkageDoc::decode(doc.encode());
}

// The mechanism block of that id; none for a missing id or a shape of another type.
const ArchShape* blockById(const ArchDoc& doc, const std::optional<QString>& id)
{
    const ArchShape* shape = doc.shapeById(id);
    return shape && shape->type == ArchShapeType::mechanism ? shape : nullptr;
}

} // namespace

void ArchitectureCommands::_forgetLostBlock(const ArchDoc& doc)
{
    // A link to a block that is gone must not pass to a later shape given the same id.
    if (linkageSourceShapeId() && !blockById(doc, linkageSourceShapeId()))
        _c.linkage().setLinkedArchShapeId(std::nullopt);
}

void ArchitectureCommands::openLinkageFromShape(const QString& id)
{
    // An id that names no mechanism block, or a block that holds no mechanism, leaves the module
    // and its link untouched.
    const ArchShape* block = blockById(*archDoc(), id);
    if (!block || !block->mechanism)
        return;
    const LinkageDocPtr copy = copied(*block->mechanism);
    LinkageCommands& linkage = _c.linkage();
    linkage._resetLinkageState();
    // Set after the reset, so that the new link stands whatever the reset does to the module's
    // state.
    linkage.setLinkedArchShapeId(id);
    Project next = _c.project();
    next.linkage = copy;
    _c.replaceProject(std::move(next));
    linkage._captureLinkageHome(*copy);
    // The mechanism came from a block, not a file: it has no path of its own and counts as
    // unsaved.
    _c.setFilePath(ModuleIds::linkage, std::nullopt);
    _c.setDirty(ModuleIds::linkage, true);
    linkage._linkageFitTo(copy->contentBounds());
    _c._switchModule(ModuleIds::linkage);
    _say(QStringLiteral("编辑架构图机构块"));
}

void ArchitectureCommands::insertLinkageIntoArchitecture()
{
    const LinkageDoc& mechanism = *_c.project().linkage;
    if (mechanism.isEmpty())
        return _say(QStringLiteral("机构为空：先插入模板或绘制机构"));
    const LinkageDocPtr copy = copied(mechanism);
    const ArchDoc& doc = *archDoc();
    ArchShape shape;
    QString status;
    if (const ArchShape* source = blockById(doc, linkageSourceShapeId())) {
        // The whole shape is copied, so id, place, colours and layer stay; the mechanism is
        // replaced and an empty caption filled.
        shape = *source;
        shape.mechanism = copy;
        if (shape.text.isEmpty())
            shape.text = QStringLiteral("机构");
        status = QStringLiteral("已更新架构图机构块");
    } else {
        const QPointF centre = archCanvasCentre(kArchPage.center());
        const QRectF content = copy->contentBounds();
        // The block is 280 wide and follows the content's proportions within limits: content of
        // 200 by 50 has ratio 0.25, raised to 0.45, which makes the block 126 high. Content with
        // almost no width gets a square instead of a division by nearly zero.
        const double ratio
            = content.width() > 0.1 ? std::clamp(content.height() / content.width(), 0.45, 1.8) : 1.0;
        const Argb color = _c.drawColor();
        shape.id = archNewId(QStringLiteral("S"), doc.allIds());
        shape.type = ArchShapeType::mechanism;
        shape.rect = QRectF(centre.x() - 140, centre.y() - 140 * ratio, 280, 280 * ratio);
        shape.fill = archTranslucentFill(color, shape.type);
        shape.stroke = color;
        shape.text = QStringLiteral("机构");
        shape.layerId = doc.activeLayer();
        shape.mechanism = copy;
        status = QStringLiteral("已把机构插入架构图");
    }
    _selection = { shape.id };
    // Ends the round trip: the next insertion adds a new block unless one is opened again first.
    _c.linkage().setLinkedArchShapeId(std::nullopt);
    // Entered before the change so that the change's notification is the only one.
    _c._switchModule(ModuleIds::architecture);
    _changeArch(doc.replaceShape(shape), status);
}

void ArchitectureCommands::updateArchMechanismShape(const QString& id)
{
    const ArchShape* block = blockById(*archDoc(), id);
    if (!block)
        return;
    const LinkageDoc& mechanism = *_c.project().linkage;
    if (mechanism.isEmpty())
        return _say(QStringLiteral("机构为空，无法刷新"));
    // Unlike an insertion, this keeps the caption as it is and sets neither the selection nor the
    // shown module.
    ArchShape shape = *block;
    shape.mechanism = copied(mechanism);
    _changeArch(archDoc()->replaceShape(shape), QStringLiteral("已刷新架构图机构块"));
}

} // namespace kvq
