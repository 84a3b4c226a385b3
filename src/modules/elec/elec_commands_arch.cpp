// The insertion of the electrical result into the architecture diagram.

#include "modules/elec/elec_commands_arch.h"

#include "state/app_controller.h"
#include "text/number_format.h"

#include <QHash>
#include <algorithm>
#include <cmath>

namespace kvq {

namespace {

constexpr Argb kAccent = 0xffffb020;
constexpr double kBlockW = 230;
constexpr double kBlockH = 96;
constexpr double kGap = 26;

ArchShape block(const QString& id, const QRectF& rect, const QString& text, const QString& layer)
{
    ArchShape s;
    s.id = id;
    s.type = ArchShapeType::roundRect;
    s.rect = rect;
    s.cornerRadius = 0;
    s.direction = 0;
    s.arrow = false;
    // The accent colour again with alpha 0x26, so the fill is a faint tint under the full-strength
    // outline.
    s.fill = 0x26ffb020;
    s.stroke = kAccent;
    s.strokeWidth = 1.8;
    s.text = text;
    s.layerId = layer;
    return s;
}

// The document point under the canvas centre, or the page centre.
QPointF insertionCentre(const ArchDoc& arch, QSizeF viewport)
{
    const QPointF page(594.5, 420.5);
    if (!(viewport.width() > 10 && viewport.height() > 10))
        return page;
    // Turns round screen = document * zoom + pan. An 800 by 600 canvas with pan (100, 50) and zoom
    // 2 has document point (150, 125) at its centre.
    const QPointF c((viewport.width() / 2 - arch.panX) / arch.zoom, (viewport.height() / 2 - arch.panY) / arch.zoom);
    // A damaged view (zoom 0, values that are not numbers) leaves the page centre.
    return std::isfinite(c.x()) && std::isfinite(c.y()) ? c : page;
}

QString cabinetText(const ElecCabinetSpec& cab)
{
    const qint64 io = cab.ioDi + cab.ioDo + cab.ioAi + cab.ioAo;
    return cab.code + u'\n' + cab.name + u'\n' + formatFixed(cab.powerKw, 1) + QStringLiteral(" kW · ")
        + QString::number(io) + QStringLiteral(" IO");
}

} // namespace

ElecArchBlocks elecArchBlocks(const ElecDoc& elec, const ArchDoc& arch, QSizeF archViewport)
{
    const QPointF c = insertionCentre(arch, archViewport);
    const QString layer = arch.activeLayer();
    // Starts with the ids the diagram already has, so that new blocks and connectors do not take
    // one of them.
    QStringList used = arch.allIds();
    QList<ArchShape> shapes = arch.shapes;
    ElecArchBlocks out;

    if (elec.cabinetSpecs.isEmpty()) {
        const QString id = archNewId(QStringLiteral("E"), used);
        const QString text = QStringLiteral("电气架构\n") + QString::number(elecIoRows(elec).size())
            + QStringLiteral(" IO · ") + QString::number(elecCabinets(elec).size()) + QStringLiteral(" 电柜");
        // Offset by half of 300 by 130, which puts the middle of the block on the centre point.
        // This branch adds no connectors.
        shapes.append(block(id, QRectF(c.x() - 150, c.y() - 65, 300, 130), text, layer));
        out.doc = arch.copyWith({ .shapes = shapes });
        out.newShapeIds = { id };
        out.status = QStringLiteral("已把电气架构摘要插入架构图");
        return out;
    }

    const qsizetype n = elec.cabinetSpecs.size();
    const qsizetype columns = std::min<qsizetype>(n, 3);
    // Rounded up, so a last row that is not full still counts: 4 cabinets give 3 columns and 2
    // rows.
    const qsizetype rows = (n + columns - 1) / columns;
    // Half the size of the whole grid is taken off the centre. Four cabinets span 3 * 230 + 2 * 26
    // = 742 by 2 * 96 + 26 = 218, so the grid starts 371 to the left and 109 above.
    const double x0 = c.x() - (double(columns) * kBlockW + double(columns - 1) * kGap) / 2;
    const double y0 = c.y() - (double(rows) * kBlockH + double(rows - 1) * kGap) / 2;
    QHash<QString, qsizetype> shapeOfCode; // the latest block of each cabinet code
    QList<ArchShape> added;
    for (qsizetype i = 0; i < n; ++i) {
        const ElecCabinetSpec& cab = elec.cabinetSpecs[i];
        // Filled row by row: the fourth cabinet (i = 3) falls in column 0 of row 1, at x0 and y0 +
        // 122.
        const QRectF rect(x0 + (kBlockW + kGap) * double(i % columns), y0 + (kBlockH + kGap) * double(i / columns),
            kBlockW, kBlockH);
        const QString id = archNewId(QStringLiteral("E"), used);
        // Recorded at once, so that the next archNewId call sees this id as taken.
        used.append(id);
        // The size before the append is the index the new block is about to get.
        shapeOfCode.insert(cab.code, added.size());
        added.append(block(id, rect, cabinetText(cab), layer));
    }
    const auto hubCabinet = std::find_if(elec.cabinetSpecs.begin(), elec.cabinetSpecs.end(),
        [](const ElecCabinetSpec& cab) { return cab.code == QStringLiteral("1Q601"); });
    // The list is not empty here, so first() is valid, and either way the code is one that the
    // loop above has entered in shapeOfCode.
    const QString hubCode = hubCabinet != elec.cabinetSpecs.end() ? hubCabinet->code : elec.cabinetSpecs.first().code;
    // A reference into added, so the list must not grow while hub is in use.
    const ArchShape& hub = added[shapeOfCode.value(hubCode)];

    QList<ArchConnector> connectors = arch.connectors;
    for (const ArchShape& s : added) {
        // Compared by id and not by cabinet code, so another block with the hub's code still gets
        // its connector. A single cabinet gives no connectors.
        if (s.id == hub.id)
            continue;
        ArchConnector k;
        k.id = archNewId(QStringLiteral("C"), used);
        used.append(k.id);
        k.fromId = hub.id;
        k.from = hub.rect.center();
        k.toId = s.id;
        k.to = s.rect.center();
        k.label = QStringLiteral("馈电");
        k.dashed = false;
        k.color = kAccent;
        k.route = ArchRoute::straight;
        k.layerId = layer;
        connectors.append(k);
    }
    for (const ArchShape& s : added)
        out.newShapeIds.append(s.id);
    shapes.append(added);
    out.doc = arch.copyWith({ .shapes = shapes, .connectors = connectors });
    out.status = QStringLiteral("已把 ") + QString::number(n) + QStringLiteral(" 面电柜插入架构图");
    return out;
}

} // namespace kvq
