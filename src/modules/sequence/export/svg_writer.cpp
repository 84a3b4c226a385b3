/*
 * Writes one view of a project as SVG text, appended piece by piece to _out. build() writes the
 * frame (arrow markers, background, title, legend) and places the view inside a group whose
 * transform is the export fit, so the three view methods draw in plain layout coordinates. They
 * take positions from the layout classes and go through the small element helpers, which format
 * numbers and colours. SVG paints in document order, so the order of the groups decides what
 * covers what. The helpers and views share _out and must leave their groups balanced.
 */
#include "modules/sequence/export/svg_writer.h"

#include "export/xml_text.h"
#include "model/units.h"
#include "modules/sequence/export/export_fit.h"
#include "modules/sequence/export/xml_text.h"
#include "modules/sequence/layout/bar_layout.h"
#include "modules/sequence/layout/circular_layout.h"
#include "modules/sequence/layout/flow_layout.h"
#include "text/number_format.h"

#include <algorithm>
#include <cmath>

namespace kvq {

namespace {

const QSizeF kPage(1920, 1080);
const QString kFont = QStringLiteral("'Microsoft YaHei','Noto Sans SC','Segoe UI',sans-serif");
// Ring lanes are written for every lane number up to here, and beyond it only for drawn lanes.
constexpr int kRingLaneLimit = 4096;

QString fixed(double v)
{
    return formatFixed(v, 1);
}
QString plain(double v)
{
    return formatShortest(v);
}

// The names must match the marker ids written by _defs. Any type other than FS uses the SS arrow,
// just as _depPath gives it the other colour.
QString markerFor(DepType type)
{
    return type == DepType::fs ? "url(#arrow-fs)" : "url(#arrow-ss)";
}

} // namespace

// The view follows the mode given here, not the one stored in the project's viewState, which is
// read only for showDeps.
SvgWriter::SvgWriter(ViewMode mode, Project project, const Tokens& tokens)
    : _mode(mode)
    , _project(std::move(project))
    , _t(exportTokens(tokens))
{
}

QString SvgWriter::build()
{
    _out.clear();
    _out += QStringLiteral("<svg") + xmlAttr("xmlns", "http://www.w3.org/2000/svg") + xmlAttr("width", "1920")
        + xmlAttr("height", "1080") + xmlAttr("viewBox", "0 0 1920 1080") + QLatin1Char('>');
    // Written once near the top, for the paths in the views to refer to by id.
    _defs();
    _out += QStringLiteral("<g id=\"background\">");
    _rect(_t.bg, 0, 0, 1920, 1080);
    _out += QStringLiteral("</g><g id=\"title\">");
    _text(exportTitle(_mode), _t.text, 48, 60, 34, "start", "700");
    _text(exportSubtitle(_mode), _t.textDim, 48, 104, 16);
    // The fit applies to this group alone; title and legend lie outside it and keep page
    // coordinates.
    _out += QStringLiteral("</g><g id=\"content\"")
        + xmlAttr("transform", computeExportFit(_project, _mode).svgTransform()) + QLatin1Char('>');
    if (_mode == ViewMode::bar)
        _barView();
    else if (_mode == ViewMode::circular)
        _circularView();
    else
        _flowView();
    _out += QStringLiteral("</g><g id=\"legend\">");
    _text(exportLegend(_project), _t.textDim, 48, 1044, 15);
    _out += QStringLiteral("</g></svg>");
    return _out;
}

void SvgWriter::_rect(Argb fill, double x, double y, double width, double height, double opacity, double rx)
{
    _out += QStringLiteral("<rect") + xmlAttr("x", fixed(x)) + xmlAttr("y", fixed(y))
        + xmlAttr("width", fixed(width)) + xmlAttr("height", fixed(height)) + xmlAttr("rx", plain(rx))
        + xmlAttr("fill", hexRgb(fill)) + xmlAttr("opacity", plain(opacity)) + QStringLiteral("/>");
}

// The fill is text and not a colour so that "none" can be passed for an outline alone. The opacity
// covers fill and stroke together, so a shape that needs two different values takes two
// rectangles.
void SvgWriter::_strokedRect(const QString& fill, double x, double y, double width, double height,
    double opacity, double rx, Argb stroke, double sw)
{
    _out += QStringLiteral("<rect") + xmlAttr("x", fixed(x)) + xmlAttr("y", fixed(y))
        + xmlAttr("width", fixed(width)) + xmlAttr("height", fixed(height)) + xmlAttr("rx", plain(rx))
        + xmlAttr("fill", fill) + xmlAttr("opacity", plain(opacity)) + xmlAttr("stroke", hexRgb(stroke))
        + xmlAttr("stroke-width", plain(sw)) + QStringLiteral("/>");
}

// Only the text itself is escaped; anchor and weight must be plain SVG keywords or numbers. With
// the middle baseline, y is the vertical centre of the line and not its foot.
void SvgWriter::_text(const QString& text, Argb fill, double x, double y, double size, const QString& anchor,
    const QString& weight)
{
    _out += QStringLiteral("<text") + xmlAttr("x", fixed(x)) + xmlAttr("y", fixed(y))
        + xmlAttr("font-family", kFont) + xmlAttr("font-size", plain(size)) + xmlAttr("fill", hexRgb(fill))
        + xmlAttr("text-anchor", anchor) + xmlAttr("font-weight", weight)
        + xmlAttr("dominant-baseline", "middle") + QLatin1Char('>') + xmlEscape(text)
        + QStringLiteral("</text>");
}

void SvgWriter::_line(Argb stroke, double x1, double y1, double x2, double y2)
{
    _out += QStringLiteral("<line") + xmlAttr("x1", fixed(x1)) + xmlAttr("y1", fixed(y1))
        + xmlAttr("x2", fixed(x2)) + xmlAttr("y2", fixed(y2)) + xmlAttr("stroke", hexRgb(stroke))
        + xmlAttr("stroke-width", "1.0") + QStringLiteral("/>");
}

void SvgWriter::_circle(Argb stroke, double cx, double cy, double r, double width)
{
    _out += QStringLiteral("<circle") + xmlAttr("cx", fixed(cx)) + xmlAttr("cy", fixed(cy))
        + xmlAttr("r", fixed(r)) + xmlAttr("fill", "none") + xmlAttr("stroke", hexRgb(stroke))
        + xmlAttr("stroke-width", plain(width)) + QStringLiteral("/>");
}

// The large-arc flag is set for spans over 180 degrees: 10 to 250 gives 1, 10 to 100 gives 0. The
// sweep direction is fixed, so from must not be greater than to. SVG draws nothing for an arc
// whose ends coincide, so a full turn has to be split before it comes here.
QString SvgWriter::_arc(QPointF c, double r, double from, double to) const
{
    const QPointF p0 = polar(c, r, from);
    const QPointF p1 = polar(c, r, to);
    return QStringLiteral("M %1 %2 A %3 %3 0 %4 1 %5 %6")
        .arg(fixed(p0.x()), fixed(p0.y()), fixed(r), to - from > 180 ? "1" : "0", fixed(p1.x()),
            fixed(p1.y()));
}

// Leaves the group open. The caller writes the action's shapes and then the closing tag.
void SvgWriter::_openAction(const Action& a)
{
    const QString id = xmlEscape(a.id);
    _out += QStringLiteral("<g") + xmlAttr("id", id) + xmlAttr("data-action", id)
        + xmlAttr("data-start", plain(a.startAngle)) + xmlAttr("data-duration", plain(a.durationAngle))
        + xmlAttr("data-layer", QString::number(a.layer)) + xmlAttr("data-station", xmlEscape(a.stationId))
        + QLatin1Char('>');
}

void SvgWriter::_depPath(const Dependency& dep, const QString& d, const QString& dash)
{
    const bool fs = dep.type == DepType::fs;
    _out += QStringLiteral("<path")
        + xmlAttr("id", "dep-" + xmlEscape(dep.fromId) + "-" + xmlEscape(dep.toId))
        + xmlAttr("data-type", depTypeName(dep.type)) + xmlAttr("d", d) + xmlAttr("fill", "none")
        + xmlAttr("stroke", hexRgb(fs ? _t.depFs : _t.depOther)) + xmlAttr("stroke-width", "2");
    // FS paths are solid and ignore the dash argument; the views pass their own pattern for the
    // rest.
    if (!fs)
        _out += xmlAttr("stroke-dasharray", dash);
    _out += xmlAttr("marker-end", markerFor(dep.type)) + QStringLiteral("/>");
}

void SvgWriter::_defs()
{
    _out += QStringLiteral("<defs>");
    // A marker does not take over the stroke colour of its path, so there is one for each
    // dependency colour. The reference point (8, 3) is the tip of the triangle, which puts the tip
    // exactly on the path's end.
    for (const auto& [id, color] :
        { std::pair { "arrow-fs", _t.depFs }, std::pair { "arrow-ss", _t.depOther } }) {
        _out += QStringLiteral("<marker") + xmlAttr("id", id) + xmlAttr("markerWidth", "10")
            + xmlAttr("markerHeight", "10") + xmlAttr("refX", "8") + xmlAttr("refY", "3")
            + xmlAttr("orient", "auto") + QStringLiteral("><path") + xmlAttr("d", "M0,0 L8,3 L0,6 z")
            + xmlAttr("fill", hexRgb(color)) + QStringLiteral("/></marker>");
    }
    _out += QStringLiteral("</defs>");
}

void SvgWriter::_barView()
{
    const BarLayout l(_project, kPage);
    // The plot runs from x = 210 to 1864, which is 56 short of the page's right edge.
    const double w = 1654;
    const UnitSettings& units = _project.units;
    const double cycleMs = _project.cycle.durationMs;

    _out += QStringLiteral("<g id=\"ruler\" data-axis=\"angle\">");
    _rect(_t.accent, 210, 148, w, 26, 0.07);
    // Thirteen ticks, with both 0 and 360 drawn because the ends of a straight axis are different
    // places. At 90 degrees x is 210 + 413.5 = 623.5; a cycle of 2000 ms shows 500 ms there, in
    // the chosen time unit, and the phase reads 25.00% or 90°.
    for (int a = 0; a <= 360; a += 30) {
        const double x = 210 + a / 360.0 * w;
        _line(_t.borderStrong, x, 174, x, 192);
        _text(formatFixed(timeValue(units.timeUnit, a / 360.0 * cycleMs), 1), _t.textMute, x, 138, 11,
            "middle");
        const QString phase = units.phaseUnit == PhaseUnit::percent ? QString(formatFixed(a / 3.6, 2) + "%")
                                                                    : QString(formatFixed(a, 0) + "°");
        _text(phase, _t.accent, x, 206, 11, "middle");
    }
    _out += QStringLiteral("</g><g id=\"actions\">");
    for (const Action& a : l.ordered()) {
        const QRectF r = l.rectFor(a);
        _openAction(a);
        _rect(a.color, r.x(), r.y(), r.width(), r.height(), 0.92, 3);
        _text(a.name + " " + tfmt(units, a.durationAngle / 360.0 * cycleMs), _t.onBar, r.left() + 8,
            r.center().y() + 4, 12, "start", "700");
        _out += QStringLiteral("</g>");
    }
    _out += QStringLiteral("</g><g id=\"labels\">");
    // A second pass over the same actions, so the row labels lie on top of the bars. Actions
    // sharing a lane are moved down by their slot times the row pitch.
    for (const Action& a : l.ordered()) {
        const double y0 = l.yForLane(a.layer) + effectiveSlot(_project, a) * l.pitch();
        _text(a.id + "  " + a.name, _t.text, 216, y0 + 8, 13, "start", "600");
        _text(a.stationId + QStringLiteral(" · ") + a.driver, _t.textMute, 216, y0 + 24, 10.5);
    }
    _out += QStringLiteral("</g>");
    // The labels group is already closed, so returning here leaves the document balanced.
    if (!_project.viewState.showDeps)
        return;
    _out += QStringLiteral("<g id=\"dependencies\">");
    for (const Action& s : l.ordered()) {
        for (const Dependency& d : s.deps) {
            const Action* p = _project.actionById(d.fromId);
            // A dependency on an id the project does not hold has no start point and is left out.
            if (!p)
                continue;
            const QRectF pr = l.rectFor(*p);
            const QRectF sr = l.rectFor(s);
            // FS leaves from the end of the earlier bar, any other type from its start. The path
            // goes vertically to halfway, across, then on to a point 12 inside the later bar and
            // 10 above its centre. From (500, 300) to a bar with left 520 and centre 400 it runs
            // through (500, 345) and (532, 345) to (532, 390).
            const double x1 = d.type == DepType::fs ? pr.right() : pr.left();
            const double y1 = pr.center().y();
            const double y2 = sr.center().y() - 10;
            const double ym = (y1 + y2) / 2;
            const double x2 = sr.left() + 12;
            _depPath(d,
                QStringLiteral("M %1 %2 L %1 %3 L %4 %3 L %4 %5")
                    .arg(plain(x1), plain(y1), plain(ym), plain(x2), plain(y2)),
                "6 4");
        }
    }
    _out += QStringLiteral("</g>");
}

void SvgWriter::_circularView()
{
    const CircularLayout l(_project, kPage);
    const QPointF c = l.center();
    const double rw = l.ringWidth();

    _out += QStringLiteral("<g id=\"layers\">");
    const int top = _project.maxLayer();
    const auto ring
        = [&](int n) { _circle(n % 2 == 0 ? _t.laneBgAlt : _t.laneBg, c.x(), c.y(), l.radiusFor(n), rw); };
    // One ring per lane number, including empty lanes, up to the limit. The loop below adds only
    // the lanes in use beyond it: with a top lane of 5000, numbers 0 to 4096 are written here and
    // the rest only if renderLanes lists them. Without the limit, one huge layer number would
    // swell the document.
    for (int n = 0; n <= std::min(top, kRingLaneLimit); ++n)
        ring(n);
    for (const int lane : _project.renderLanes())
        if (lane > kRingLaneLimit && lane <= top)
            ring(lane);
    _out += QStringLiteral("</g><g id=\"ruler\" data-axis=\"angle\">");
    // computeExportFit counts on this same distance of 38 when it sizes the circular view. Ticks
    // and labels must stay within the 100 it adds beyond.
    const double r0 = l.rMax() + rw / 2 + 38;
    // Stops before 360, which on a circle would repeat the tick at 0.
    for (int a = 0; a < 360; a += 30) {
        const QPointF p0 = polar(c, r0, a);
        const QPointF p1 = polar(c, r0 + 16, a);
        _line(_t.borderStrong, p0.x(), p0.y(), p1.x(), p1.y());
        const QPointF label = polar(c, r0 + 34, a);
        _text(QString::number(a) + QStringLiteral("°"), _t.textDim, label.x(), label.y(), 11, "middle");
    }
    _out += QStringLiteral("</g><g id=\"actions\">");
    for (const Action& a : _project.actions) {
        const double r = l.radiusFor(a.layer);
        const double e = a.startAngle + a.durationAngle;
        _openAction(a);
        // The end can pass 360 when an action runs over the cycle's end, so the span is cut into
        // arcs first. They share one group and so remain one action.
        for (const auto& [from, to] : splitArcs(a.startAngle, e))
            _out += QStringLiteral("<path") + xmlAttr("d", _arc(c, r, from, to)) + xmlAttr("fill", "none")
                + xmlAttr("stroke", hexRgb(a.color)) + xmlAttr("stroke-width", plain(rw))
                + xmlAttr("stroke-linecap", "butt") + QStringLiteral("/>");
        // The label uses the uncut span: a start of 300 and a duration of 120 put it at 360, the
        // true middle, not the middle of one piece.
        const QPointF label = polar(c, r, (a.startAngle + e) / 2);
        _text(a.id + " " + a.name, _t.onBar, label.x(), label.y(), 12, "middle", "700");
        _out += QStringLiteral("</g>");
    }
    _out += QStringLiteral("</g>");
    if (!_project.viewState.showDeps)
        return;
    _out += QStringLiteral("<g id=\"dependencies\">");
    for (const Action& holder : _project.actions) {
        for (const Dependency& d : holder.deps) {
            const Action* f = _project.actionById(d.fromId);
            const Action* t = _project.actionById(d.toId);
            // Both ends are looked up by id, and the holder is not assumed to be the target. If
            // either is unknown, nothing is drawn.
            if (!f || !t)
                continue;
            const double r1 = l.radiusFor(f->layer);
            const double r2 = l.radiusFor(t->layer);
            // A predecessor that runs past the cycle's end is left at 360: 300 + 120 counts as
            // 360, not 420.
            const double a1 = std::min(f->startAngle + f->durationAngle, 360.0);
            const double a2 = t->startAngle;
            // The radius on which the path travels round: between the two rings for the same or
            // neighbouring lanes, outside the outermost ring when lanes lie between them. The
            // layers are widened to 64 bits so that their difference cannot overflow.
            const double u
                = std::abs(qint64(f->layer) - qint64(t->layer)) > 1 ? l.rMax() + 24 : (r1 + r2) / 2;
            // Ends 4 short of the target ring's edge, on the side the path comes from. With r2 =
            // 200 and a ring width of 30, u = 250 gives 219 and u = 150 gives 181.
            const double re = u >= r2 ? r2 + rw / 2 + 4 : r2 - rw / 2 - 4;
            const auto pt = [&](double r, double a) -> QString {
                const QPointF p = polar(c, r, a);
                return fixed(p.x()) + QLatin1Char(' ') + fixed(p.y());
            };
            _depPath(d,
                QStringLiteral("M %1 L %2 A %3 %3 0 0 %4 %5 L %6")
                    .arg(pt(r1, a1), pt(u, a1), plain(u), a2 >= a1 ? "1" : "0", pt(u, a2), pt(re, a2)),
                "7 5");
        }
    }
    _out += QStringLiteral("</g>");
}

void SvgWriter::_flowView()
{
    const FlowLayout l(_project);
    // The content group stays empty, and build() still closes it.
    if (l.nodes.isEmpty())
        return;
    const QRectF b = l.bounds;

    _out += QStringLiteral("<g id=\"lanes\">");
    for (int i = 0; i < l.lanes.size(); ++i) {
        // The same band as in DrawioWriter::_lanes: 26 beyond the lane on either side, 20 inside
        // the bounds above and below.
        const double x0 = l.laneStartX(i) - 26;
        const double x1 = l.laneStartX(i) + l.laneWidth(i) + 26;
        _rect(i % 2 == 0 ? _t.laneBgAlt : _t.laneBg, x0, b.top() + 20, x1 - x0,
            b.bottom() - 20 - (b.top() + 20), 0.55, 14);
        _text(QStringLiteral("轨道 L") + QString::number(i + 1), _t.textDim, (x0 + x1) / 2, b.top() + 36, 11,
            "middle", "700");
    }
    _out += QStringLiteral("</g><g id=\"phases\">");
    for (const FlowPhaseSpan& s : l.phaseSpans) {
        const double x = 24 + 24.0 * s.column;
        // The row numbers repeat those in DrawioWriter::_phases and must change with them. The
        // rail is drawn twice, a faint fill and a stronger outline, because one opacity would dim
        // both alike.
        const double y0 = 92 + 106.0 * s.fromRank - 6;
        const double y1 = 92 + 106.0 * s.toRank + 58 + 6;
        _rect(_t.accent, x, y0, 24, y1 - y0, 0.1, 9);
        _strokedRect("none", x, y0, 24, y1 - y0, 0.45, 9, _t.accent, 1.0);
        // Written out here because _text takes no transform. The origin is moved to the rail's
        // centre before turning, so the text needs no x or y and turns about its own middle.
        _out += QStringLiteral("<text")
            + xmlAttr(
                "transform", "translate(" + fixed(x + 12) + " " + fixed((y0 + y1) / 2) + ") rotate(-90)")
            + xmlAttr("font-family", kFont) + xmlAttr("font-size", "10.5")
            + xmlAttr("fill", hexRgb(_t.textDim)) + xmlAttr("text-anchor", "middle")
            + xmlAttr("dominant-baseline", "middle") + xmlAttr("font-weight", "700") + QLatin1Char('>')
            + xmlEscape(s.zone.name) + QStringLiteral("</text>");
    }
    _out += QStringLiteral("</g><g id=\"edges\">");
    // Unlike the mxfile export, the edges follow the points computed by the layout. Points (10,
    // 20) and (10, 60) become "M 10.0 20.0 L 10.0 60.0".
    for (const FlowEdgeRoute& r : l.routes) {
        const FlowEdge& e = r.edge;
        const Argb color = !e.type ? _t.textDim : (*e.type == DepType::fs ? _t.depFs : _t.depOther);
        QStringList d;
        for (int i = 0; i < r.points.size(); ++i)
            d << (i == 0 ? "M " : "L ") + fixed(r.points[i].x()) + " " + fixed(r.points[i].y());
        _out += QStringLiteral("<path") + xmlAttr("d", d.join(' ')) + xmlAttr("fill", "none")
            + xmlAttr("stroke", hexRgb(color)) + xmlAttr("stroke-width", "1.3");
        if (e.type == DepType::ss)
            _out += xmlAttr("stroke-dasharray", "6 4");
        if (e.type)
            _out += xmlAttr("marker-end", markerFor(*e.type));
        _out += QStringLiteral("/>");
        // An edge without a type has neither arrow head nor label, so only its line is written.
        if (!e.type)
            continue;
        _text(flowEdgeLabel(e, _project), color, r.label.x(), r.label.y(), 9, "middle", "600");
    }
    _out += QStringLiteral("</g><g id=\"actions\">");
    for (const FlowNode& n : l.nodes) {
        const QRectF r = n.rect;
        // Nodes without an action become pills, the corner radius being half the height. They get
        // no action group, so the data- attributes appear only on real actions.
        if (!n.action) {
            _strokedRect(hexRgb(_t.surfaceAlt), r.x(), r.y(), r.width(), r.height(), 1.0, r.height() / 2,
                _t.accent, 1.2);
            _text(n.title, _t.accent, r.center().x(), r.center().y(), 13, "middle", "700");
            continue;
        }
        _openAction(*n.action);
        _rect(n.action->color, r.x(), r.y(), r.width(), r.height(), 0.92, 10);
        _text(n.title, _t.onBar, r.center().x(), r.top() + 21, 12, "middle", "700");
        _text(n.subtitle, _t.onBar, r.center().x(), r.top() + 41, 10, "middle");
        _out += QStringLiteral("</g>");
    }
    _out += QStringLiteral("</g>");
}

} // namespace kvq
