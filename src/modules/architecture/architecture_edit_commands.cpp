/*
 * Edits shapes and layers by copying the lists concerned, changing the copies and handing a new
 * document from copyWith to _changeArch together with a status text; the current document is not
 * altered in place. A library shape takes the route through addArchShape instead. Commands whose
 * preconditions fail leave the document alone and at most set a status. The selection decides what
 * recolouring and aligning touch, and the drawing colour follows both the colour command and the
 * active layer. Locking and hiding a layer both end in updateArchLayer.
 */
#include "modules/architecture/architecture_commands.h"
#include "state/app_controller.h"

#include <QHash>
#include <algorithm>
#include <numeric>

namespace kvq {

namespace {

// The size of a new shape from a library tile, width by height.
QSizeF librarySize(ArchShapeType type)
{
    switch (type) {
    case ArchShapeType::ellipse:
        return { 160, 96 };
    case ArchShapeType::circle:
        return { 120, 120 };
    case ArchShapeType::triangle:
        return { 140, 116 };
    case ArchShapeType::diamond:
        return { 160, 116 };
    case ArchShapeType::cylinder:
        return { 132, 136 };
    case ArchShapeType::cloud:
        return { 184, 126 };
    case ArchShapeType::text:
        return { 200, 48 };
    case ArchShapeType::server:
        return { 104, 132 };
    case ArchShapeType::client:
        return { 152, 118 };
    case ArchShapeType::mobile:
        return { 76, 132 };
    case ArchShapeType::firewall:
        return { 160, 76 };
    case ArchShapeType::netSwitch:
        return { 176, 68 };
    case ArchShapeType::queue:
        return { 184, 72 };
    default: // rect, roundRect, hexagon and the types no tile offers
        return { 176, 88 };
    }
}

bool movesByOffset(ArchShapeType type)
{
    // For these types alignArchSelection shifts the whole shape by the distance between its old
    // and new extent; for the others it writes the new extent straight into the rectangle.
    return type == ArchShapeType::line || type == ArchShapeType::polyline || type == ArchShapeType::curve;
}

// The extent moved so that the chosen edge or centre lies on the reference box's.
QRectF aligned(const QRectF& e, const QRectF& ref, ArchAlign align)
{
    switch (align) {
    case ArchAlign::left:
        // Only the position changes, never the size: with a reference left edge of 10 and an
        // extent starting at 50, the shift is -40 and the vertical position stays.
        return e.translated(ref.left() - e.left(), 0);
    case ArchAlign::hCenter:
        return e.translated(ref.center().x() - e.center().x(), 0);
    case ArchAlign::right:
        return e.translated(ref.right() - e.right(), 0);
    case ArchAlign::top:
        return e.translated(0, ref.top() - e.top());
    case ArchAlign::vCenter:
        return e.translated(0, ref.center().y() - e.center().y());
    case ArchAlign::bottom:
        return e.translated(0, ref.bottom() - e.bottom());
    // The two distribute values land here unchanged, since they need the whole group and are
    // handled by distributed().
    default:
        return e;
    }
}

// New extents with the centres evenly spaced between the first and the last along one axis.
QList<QRectF> distributed(const QList<QRectF>& extents, bool horizontal)
{
    const auto centre
        = [horizontal](const QRectF& r) { return horizontal ? r.center().x() : r.center().y(); };
    // Indices are sorted instead of the rectangles, so the result keeps the input order; the
    // caller pairs it with its shapes by position. The stable sort leaves equal centres in their
    // given order.
    QList<int> order(extents.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(
        order.begin(), order.end(), [&](int a, int b) { return centre(extents[a]) < centre(extents[b]); });
    const double c0 = centre(extents[order.first()]);
    // Divides by the count less one, so at least two extents are required; the caller insists on
    // three. Centres at 0, 10 and 100 give a step of 50, which shifts the middle one by 40 and
    // leaves the outer two in place.
    const double step = (centre(extents[order.last()]) - c0) / double(extents.size() - 1);
    QList<QRectF> out = extents;
    for (int i = 0; i < order.size(); ++i) {
        const double shift = c0 + i * step - centre(extents[order[i]]);
        out[order[i]].translate(horizontal ? shift : 0, horizontal ? 0 : shift);
    }
    return out;
}

} // namespace

QString archAlignLabel(ArchAlign align)
{
    // Indexed by the numeric value of the enumerator, so the order here must stay that of
    // ArchAlign, and a new enumerator needs a label and a larger array.
    static const std::array<QString, 8> labels = { QStringLiteral("左对齐"), QStringLiteral("横向居中"),
        QStringLiteral("右对齐"), QStringLiteral("顶对齐"), QStringLiteral("纵向居中"),
        QStringLiteral("底对齐"), QStringLiteral("横向均布"), QStringLiteral("纵向均布") };
    return labels[static_cast<int>(align)];
}

void ArchitectureCommands::insertArchLibraryShape(ArchShapeType type)
{
    const ArchDoc& doc = *archDoc();
    const QSizeF size = librarySize(type);
    const QPointF centre = archCanvasCentre({ 400, 300 });
    QRectF rect(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height());
    // The corner is snapped, not the centre, so the shape may end up slightly off the canvas
    // centre. A circle around (400, 300) starts with its corner at (340, 240) before snapping;
    // moveTopLeft keeps the size.
    rect.moveTopLeft(archSnapPoint(doc, rect.topLeft()));
    const Argb color = _c.drawColor();
    ArchShape shape;
    shape.id = archNewId(QStringLiteral("S"), doc.allIds());
    shape.type = type;
    shape.rect = rect;
    shape.cornerRadius = type == ArchShapeType::roundRect ? 16 : 0;
    shape.fill = archTranslucentFill(color, type);
    shape.stroke = color;
    shape.text = type == ArchShapeType::text ? QStringLiteral("文本") : QString();
    // Selected alone; the insertion below notifies once for both.
    _selection = { shape.id };
    // The shape is moved away here, so its id had to be copied into the selection beforehand.
    addArchShape(std::move(shape));
}

void ArchitectureCommands::setArchColor(Argb color)
{
    // The drawing colour changes even when nothing is selected, so it also applies to what is
    // drawn next.
    _c.setDrawColor(color);
    // A copy of the list: writing through the loop reference detaches it and leaves the current
    // document's shapes as they were.
    QList<ArchShape> shapes = archDoc()->shapes;
    bool recoloured = false;
    for (ArchShape& s : shapes) {
        if (!_selection.contains(s.id))
            continue;
        s.stroke = color;
        s.fill = archTranslucentFill(color, s.type);
        recoloured = true;
    }
    // The selection may be empty or hold ids that belong to no shape. The document then stays the
    // same object and only the new drawing colour is announced.
    if (!recoloured)
        return _c.notify();
    _changeArch(archDoc()->copyWith({ .shapes = std::move(shapes) }), QStringLiteral("已更新颜色"));
}

void ArchitectureCommands::alignArchSelection(ArchAlign align)
{
    const ArchDoc& doc = *archDoc();
    QList<ArchShape> moving;
    // Ids without a shape are dropped, so the minimum counts below refer to shapes found and not
    // to the size of the selection.
    for (const QString& id : _selection)
        if (const ArchShape* s = doc.shapeById(id))
            moving.append(*s);
    const bool distribute = align == ArchAlign::distributeH || align == ArchAlign::distributeV;
    // The first and last centres stay fixed when distributing, so with two shapes there would be
    // nothing to place between them.
    if (distribute && moving.size() < 3)
        return _c.setStatus(QStringLiteral("均布至少需要选中 3 个图形"));
    if (!distribute && moving.size() < 2)
        return _c.setStatus(QStringLiteral("对齐至少需要选中 2 个图形"));

    QList<QRectF> extents;
    // Grows into the box around the whole group, which makes the outermost shape the reference:
    // left edges at 10, 40 and 90 all move to 10.
    QRectF ref;
    for (const ArchShape& s : moving) {
        extents.append(s.bounds());
        ref = ref.isNull() ? extents.last() : ref.united(extents.last());
    }
    // Runs parallel to moving and extents; the loop that builds the moved shapes relies on equal
    // indices.
    QList<QRectF> placed;
    if (distribute) {
        placed = distributed(extents, align == ArchAlign::distributeH);
    } else {
        for (const QRectF& e : extents)
            placed.append(aligned(e, ref, align));
    }
    QHash<QString, ArchShape> moved;
    for (int i = 0; i < moving.size(); ++i) {
        const ArchShape& s = moving[i];
        moved.insert(s.id,
            movesByOffset(s.type) ? s.translated(placed[i].topLeft() - extents[i].topLeft())
                                  : s.copyWith({ .rect = placed[i] }));
    }
    // Replacing in place keeps each shape's position in the list, and with it the stacking order,
    // whatever order the selection had.
    QList<ArchShape> shapes = doc.shapes;
    for (ArchShape& s : shapes)
        if (const auto it = moved.constFind(s.id); it != moved.cend())
            s = *it;
    _changeArch(doc.copyWith({ .shapes = std::move(shapes) }),
        archAlignLabel(align) + QStringLiteral("（") + QString::number(moving.size())
            + QStringLiteral(" 个图形）"));
}

void ArchitectureCommands::moveArchZ(const ArchShape& shape, int delta)
{
    QList<ArchShape> shapes = archDoc()->shapes;
    const auto found
        = std::find_if(shapes.cbegin(), shapes.cend(), [&](const ArchShape& s) { return s.id == shape.id; });
    // An empty list leaves here as well, so the clamp below never gets an upper limit of -1.
    if (found == shapes.cend())
        return;
    const qsizetype from = found - shapes.cbegin();
    // A delta past either end stops at that end: in a list of five, index 3 with a delta of 10
    // goes to 4. Repeating it gives the same index and makes no change.
    const qsizetype to = std::clamp<qsizetype>(from + delta, 0, shapes.size() - 1);
    if (to == from)
        return;
    shapes.move(from, to);
    _changeArch(archDoc()->copyWith({ .shapes = std::move(shapes) }), QStringLiteral("调整层级"));
}

// ---- Layers

void ArchitectureCommands::addArchLayer()
{
    const ArchDoc& doc = *archDoc();
    const qsizetype n = doc.layers.size();
    const auto taken = [&doc](const QString& id) {
        return std::any_of(
            doc.layers.cbegin(), doc.layers.cend(), [&id](const ArchLayer& l) { return l.id == id; });
    };
    // The search starts after the layer count and skips ids in use, which can occur after
    // deletions: with LY1 and LY3 present it tries 3, finds it taken and settles on 4.
    qsizetype k = n + 1;
    while (taken(QStringLiteral("LY") + QString::number(k)))
        ++k;
    ArchLayer layer;
    layer.id = QStringLiteral("LY") + QString::number(k);
    layer.name = QStringLiteral("图层 ") + QString::number(k);
    // The colour goes by the number of layers, not by the number in the id, and starts over when
    // the palette is used up.
    layer.color = kArchPalette[n % kArchPalette.size()];
    _c.setDrawColor(layer.color);
    QList<ArchLayer> layers = doc.layers;
    layers.append(layer);
    _changeArch(doc.copyWith({ .layers = std::move(layers), .activeLayerId = layer.id }),
        QStringLiteral("新建图层「") + layer.name + QStringLiteral("」"));
}

void ArchitectureCommands::removeArchLayer(const QString& id)
{
    const ArchDoc& doc = *archDoc();
    // Elements refer to a layer by id, so one layer has to remain to take them in.
    if (doc.layers.size() <= 1)
        return _c.setStatus(QStringLiteral("至少保留一个图层，无法删除"));
    QList<ArchLayer> layers = doc.layers;
    layers.removeIf([&id](const ArchLayer& l) { return l.id == id; });
    // Removing every layer cannot happen with two or more of them unless all share the id.
    const QString target = layers.isEmpty() ? ArchLayer::defaultLayer().id : layers.first().id;
    // Takes the list by value and returns the changed copy, once each for shapes, strokes and
    // connectors. With layers A, B and C, removing A sends its elements to B, while removing C
    // sends them to A.
    const auto move = [&](auto list) {
        for (auto& element : list)
            if (element.layerId == id)
                element.layerId = target;
        return list;
    };
    _changeArch(doc.copyWith({ .shapes = move(doc.shapes),
                    .strokes = move(doc.strokes),
                    .connectors = move(doc.connectors),
                    .layers = std::move(layers),
                    .activeLayerId = doc.activeLayer() == id ? target : doc.activeLayerId }),
        QStringLiteral("已删除图层（对象移入首个图层）"));
}

void ArchitectureCommands::updateArchLayer(const ArchLayer& layer, const QString& status)
{
    // The layer with this id is replaced as a whole, so callers pass a modified copy of the
    // current layer; a partly filled one would wipe the other fields. The id is the search key and
    // cannot be changed this way.
    QList<ArchLayer> layers = archDoc()->layers;
    for (ArchLayer& l : layers)
        if (l.id == layer.id)
            l = layer;
    _changeArch(archDoc()->copyWith({ .layers = std::move(layers) }), status);
}

void ArchitectureCommands::setArchActiveLayer(const QString& id)
{
    const ArchDoc& doc = *archDoc();
    const ArchLayer layer = doc.layerById(id);
    // Compares and stores the id of the layer that layerById returned, not the id passed in, so
    // the colour, the name and the active id come from the same layer.
    if (layer.id == doc.activeLayer())
        return;
    _c.setDrawColor(layer.color);
    _changeArch(
        doc.copyWith({ .activeLayerId = layer.id }), QStringLiteral("活动图层：") + layer.name, false);
}

void ArchitectureCommands::toggleArchLayerLocked(const QString& id)
{
    const ArchLayer layer = archDoc()->layerById(id);
    // layer still holds the state before the toggle, so the text for a locked layer is the one
    // that announces unlocking. The visibility toggle works the same way.
    updateArchLayer(layer.copyWith({ .locked = !layer.locked }),
        QStringLiteral("图层「") + layer.name
            + (layer.locked ? QStringLiteral("」已解锁") : QStringLiteral("」已锁定")));
}

void ArchitectureCommands::toggleArchLayerVisible(const QString& id)
{
    const ArchLayer layer = archDoc()->layerById(id);
    updateArchLayer(layer.copyWith({ .visible = !layer.visible }),
        QStringLiteral("图层「") + layer.name
            + (layer.visible ? QStringLiteral("」已隐藏") : QStringLiteral("」已显示")));
}

} // namespace kvq
