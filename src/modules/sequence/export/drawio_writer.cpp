/*
 * Turns the flow layout of a project into mxfile XML, built up as text in _out. build() lays the
 * project out, fixes the cell ids, then writes lane bands, phase rails, edges and nodes in that
 * order. Ids come first because the edges are written ahead of the nodes they join, and both steps
 * read the tables filled by _assignCellIds. Positions come from the layout and are moved by one
 * shared offset; edges carry no positions, only the ids of their two ends.
 */
#include "modules/sequence/export/drawio_writer.h"

#include "export/xml_text.h"
#include "model/units.h"
#include "modules/sequence/layout/flow_layout.h"
#include "text/number_format.h"

#include <cmath>

namespace kvq {

namespace {

QString num(double v)
{
    return formatFixed(v, 1);
}

// Every UTF-16 unit outside A-Z, a-z, 0-9, "_" and "-" becomes "_".
QString cleanId(const QString& id)
{
    // Different ids can end up equal here: "a.b" and "a b" both give "a_b". _unique separates them
    // afterwards.
    QString out = id;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        const bool keep = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')
            || u == '_' || u == '-';
        if (!keep)
            c = QLatin1Char('_');
    }
    return out;
}

} // namespace

// The tokens go through exportTokens once here, so the colours used below come from the export
// palette and not from the caller's own.
DrawioWriter::DrawioWriter(Project project, const Tokens& tokens, QString host)
    : _project(std::move(project))
    , _t(exportTokens(tokens))
    , _host(std::move(host))
{
}

QString DrawioWriter::build()
{
    // _out is a member that the helpers append to, so a second call must start from empty text.
    _out.clear();
    const FlowLayout layout(_project);
    // Free text such as the host, the project name and cell values goes through xmlEscape before
    // it reaches xmlAttr.
    const QString host = xmlAttr("host", xmlEscape(_host));
    // With no nodes the result is still a complete document, holding just the two base cells: "0"
    // as the root and "1" as the layer under it.
    if (layout.nodes.isEmpty()) {
        _out = QStringLiteral("<mxfile") + host
            + QStringLiteral("><diagram id=\"flow\" name=\"流程图\"><mxGraphModel><root><mxCell id=\"0\"/>"
                             "<mxCell id=\"1\" parent=\"0\"/></root></mxGraphModel></diagram></mxfile>");
        return _out;
    }
    _assignCellIds(layout);
    const QRectF b = layout.bounds;
    // Moves the top left corner of the bounds to (40, 40). With bounds starting at (24, 30) the
    // offset is (16, 10). The page size below adds 80, which leaves the same 40 on the right and
    // at the bottom.
    const QPointF offset(40 - b.left(), 40 - b.top());
    const QString name = _project.name.isEmpty() ? QStringLiteral("流程图") : xmlEscape(_project.name, true);
    _out += QStringLiteral("<mxfile") + host + xmlAttr("agent", "Velmorra") + xmlAttr("version", "24.7.8")
        + xmlAttr("type", "device") + QStringLiteral("><diagram") + xmlAttr("id", "flow")
        + xmlAttr("name", name) + QStringLiteral("><mxGraphModel") + xmlAttr("dx", "1600")
        + xmlAttr("dy", "900") + xmlAttr("grid", "1") + xmlAttr("gridSize", "10") + xmlAttr("guides", "1")
        + xmlAttr("tooltips", "1") + xmlAttr("connect", "1") + xmlAttr("arrows", "1") + xmlAttr("fold", "1")
        + xmlAttr("page", "1") + xmlAttr("pageScale", "1")
        + xmlAttr("pageWidth", QString::number(clampedInt64Part(std::ceil(b.width() + 80))))
        + xmlAttr("pageHeight", QString::number(clampedInt64Part(std::ceil(b.height() + 80))))
        + xmlAttr("math", "0") + xmlAttr("shadow", "0")
        + QStringLiteral("><root><mxCell id=\"0\"/><mxCell id=\"1\" parent=\"0\"/>");
    // The editor stacks cells in document order, later ones on top. Bands must therefore come
    // first and nodes last, or the bands would cover the edges and nodes.
    _lanes(layout, offset);
    _phases(layout, offset);
    _edges(layout);
    _nodes(layout, offset);
    _out += QStringLiteral("</root></mxGraphModel></diagram></mxfile>");
    return _out;
}

// Fills three tables in step: _taken with the ids in use, _nodeCells with one cell per node, and
// _cellOf for finding an edge's ends. The fixed names are reserved before the first action is
// handled, so it is the action that gives way: an action called "flow-start" gets "flow-start-2".
void DrawioWriter::_assignCellIds(const FlowLayout& layout)
{
    // Cells the writer makes itself keep their names; an action id that meets one of them, or
    // an earlier action's cell, gets a suffix.
    _taken = { QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("flow-start"),
        QStringLiteral("flow-end") };
    for (const int lane : layout.lanes)
        _taken.insert(QStringLiteral("lane-") + QString::number(lane));
    for (int i = 0; i < layout.phaseSpans.size(); ++i)
        _taken.insert(QStringLiteral("phase-") + QString::number(i));
    _cellOf.clear();
    _nodeCells.clear();
    for (const FlowNode& n : layout.nodes) {
        QString cell;
        if (n.isStart)
            cell = QStringLiteral("flow-start");
        else if (n.isEnd)
            cell = QStringLiteral("flow-end");
        else
            cell = _unique(cleanId(n.id));
        // Appended for each node without exception, so that index i here matches layout.nodes[i]
        // in _nodes.
        _nodeCells.append(cell);
        // When nodes share an id, the first one keeps the entry, unless a later one has no action,
        // which replaces it. Two actions "A" get cells "A" and "A-2", and edges naming "A" join
        // the first.
        if (!_cellOf.contains(n.id) || !n.action)
            _cellOf.insert(n.id, cell);
    }
}

// Returns the id itself if it is free, otherwise the first free one of id-2, id-3 and so on. The
// result is recorded at once, so no later call can return it again.
QString DrawioWriter::_unique(const QString& id)
{
    QString cell = id;
    for (int k = 2; _taken.contains(cell); ++k)
        cell = id + QLatin1Char('-') + QString::number(k);
    _taken.insert(cell);
    return cell;
}

QString DrawioWriter::_cellIdOf(const QString& nodeId) const
{
    // An id without a node falls back to its cleaned form, so the edge still gets a well-formed
    // attribute.
    return _cellOf.value(nodeId, cleanId(nodeId));
}

// Appends one vertex under layer "1". The value is escaped here but id and style are not, so
// callers must pass those already fit for an attribute. x and y are page positions with the offset
// already added.
void DrawioWriter::_rectCell(const QString& id, const QString& value, const QString& style, double x,
    double y, double width, double height)
{
    _out += QStringLiteral("<mxCell") + xmlAttr("id", id) + xmlAttr("value", xmlEscape(value, true))
        + xmlAttr("style", style) + xmlAttr("vertex", "1") + xmlAttr("parent", "1")
        + QStringLiteral("><mxGeometry") + xmlAttr("x", num(x)) + xmlAttr("y", num(y))
        + xmlAttr("width", num(width)) + xmlAttr("height", num(height)) + xmlAttr("as", "geometry")
        + QStringLiteral("/></mxCell>");
}

void DrawioWriter::_lanes(const FlowLayout& layout, QPointF offset)
{
    const QRectF b = layout.bounds;
    for (int i = 0; i < layout.lanes.size(); ++i) {
        // Shading alternates by position in the list, not by lane number, so neighbouring bands
        // differ even when lane numbers are skipped.
        const QString style
            = QStringLiteral("rounded=0;whiteSpace=wrap;html=1;verticalAlign=top;fontSize=11;fontStyle=1;"
                             "fillColor=")
            + hexRgb(i % 2 == 0 ? _t.laneBgAlt : _t.laneBg)
            + QStringLiteral(";fillOpacity=55;strokeColor=none;fontColor=") + hexRgb(_t.textDim)
            + QLatin1Char(';');
        // The id uses the lane number and the label uses the position: lanes 0 and 2 become
        // "lane-0" and "lane-2", labelled L1 and L2. The id must match the one reserved in
        // _assignCellIds. The band reaches 26 past the lane on either side and stays 20 inside the
        // bounds above and below.
        _rectCell(QStringLiteral("lane-") + QString::number(layout.lanes[i]),
            QStringLiteral("轨道 L") + QString::number(i + 1), style, layout.laneStartX(i) - 26 + offset.x(),
            b.top() + 20 + offset.y(), layout.laneWidth(i) + 52, b.height() - 40);
    }
}

void DrawioWriter::_phases(const FlowLayout& layout, QPointF offset)
{
    const QString accent = hexRgb(_t.accent);
    const QString style
        = QStringLiteral("rounded=1;whiteSpace=wrap;html=1;horizontal=0;fontSize=10;fontStyle=1;fillColor=")
        + accent + QStringLiteral(";fillOpacity=10;strokeColor=") + accent
        + QStringLiteral(";strokeOpacity=45;fontColor=") + hexRgb(_t.textDim) + QLatin1Char(';');
    for (int i = 0; i < layout.phaseSpans.size(); ++i) {
        const FlowPhaseSpan& s = layout.phaseSpans[i];
        // Rows are 106 apart from 92 down, and the rail reaches 6 beyond its first and last row.
        // Ranks 1 to 2 give y = 192 and an end at 368, so a height of 176. The offset is added to
        // the position only, never to the height. SvgWriter::_flowView repeats these numbers, so
        // change both together.
        const double y = 92 + 106.0 * s.fromRank - 6;
        _rectCell(QStringLiteral("phase-") + QString::number(i), s.zone.name, style,
            24 + 24.0 * s.column + offset.x(), y + offset.y(), 24, (92 + 106.0 * s.toRank + 58 + 6) - y);
    }
}

void DrawioWriter::_edges(const FlowLayout& layout)
{
    for (int k = 0; k < layout.edges.size(); ++k) {
        const FlowEdge& e = layout.edges[k];
        // An edge without a type is not a dependency of either kind and takes the dim text colour.
        // The test for an empty type must come before the dereference.
        const QString color
            = hexRgb(!e.type ? _t.textDim : (*e.type == DepType::fs ? _t.depFs : _t.depOther));
        QString style
            = QStringLiteral("edgeStyle=orthogonalEdgeStyle;rounded=1;html=1;jettySize=auto;orthogonalLoop=1;"
                             "endArrow=block;endFill=1;strokeWidth=1.3;strokeColor=")
            + color + QLatin1Char(';');
        // Comparing an empty optional with a value gives false, so untyped edges stay solid.
        if (e.type == DepType::ss)
            style += QStringLiteral("dashed=1;dashPattern=6 4;");
        style += QStringLiteral("fontSize=9;fontColor=") + color + QStringLiteral(";labelBackgroundColor=")
            + hexRgb(_t.bg) + QLatin1Char(';');
        const QString source = _cellIdOf(e.fromId);
        const QString target = _cellIdOf(e.toId);
        // The running number already keeps edges apart from each other. _unique guards against an
        // action whose cleaned id has the same form: if "edge-1-A-B" is an action, the first edge
        // from A to B becomes "edge-1-A-B-2".
        const QString id = _unique(QStringLiteral("edge-") + QString::number(k + 1) + QLatin1Char('-')
            + source + QLatin1Char('-') + target);
        _out += QStringLiteral("<mxCell") + xmlAttr("id", id)
            + xmlAttr("value", xmlEscape(flowEdgeLabel(e, _project), true)) + xmlAttr("style", style)
            + xmlAttr("edge", "1") + xmlAttr("parent", "1") + xmlAttr("source", source)
            + xmlAttr("target", target)
            + QStringLiteral("><mxGeometry relative=\"1\" as=\"geometry\"/></mxCell>");
    }
}

void DrawioWriter::_nodes(const FlowLayout& layout, QPointF offset)
{
    const QString accent = hexRgb(_t.accent);
    for (int i = 0; i < layout.nodes.size(); ++i) {
        const FlowNode& n = layout.nodes[i];
        const QRectF r = n.rect;
        QString style;
        QString value = n.title;
        // Nodes without an action are the ellipses in the accent colour. The others show title and
        // subtitle on two lines, filled with the action's own colour.
        if (!n.action) {
            style = QStringLiteral("ellipse;whiteSpace=wrap;html=1;fontSize=13;fontStyle=1;fillColor=")
                + hexRgb(_t.surfaceAlt) + QStringLiteral(";strokeColor=") + accent
                + QStringLiteral(";fontColor=") + accent + QLatin1Char(';');
        } else {
            value += QLatin1Char('\n') + n.subtitle;
            style
                = QStringLiteral(
                      "rounded=1;absoluteArcSize=1;arcSize=10;whiteSpace=wrap;html=1;fontSize=12;fontStyle=1;"
                      "fillColor=")
                + hexRgb(n.action->color) + QStringLiteral(";fillOpacity=92;strokeColor=") + hexRgb(_t.ink)
                + QStringLiteral(";strokeOpacity=25;fontColor=") + hexRgb(_t.onBar) + QLatin1Char(';');
        }
        // The cell is taken by index and not through _cellIdOf, because nodes sharing an id would
        // otherwise be written with the same cell id.
        _rectCell(
            _nodeCells[i], value, style, r.left() + offset.x(), r.top() + offset.y(), r.width(), r.height());
    }
}

} // namespace kvq
