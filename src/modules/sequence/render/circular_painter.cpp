#include "modules/sequence/render/circular_painter.h"

#include "model/units.h"
#include "modules/sequence/layout/circular_layout.h"
#include "modules/sequence/layout/dep_routes.h"
#include "modules/sequence/render/label_placement.h"
#include "modules/sequence/render/painter_kit.h"
#include "render/path_cover.h"
#include "render/pool_threads.h"
#include "render/round_rect.h"
#include "render/tiled_picture.h"
#include "text/number_format.h"

#include <QHash>
#include <QPainter>
#include <QPainterPathStroker>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <numbers>

namespace kvq {

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;

// Zone colours do not follow the theme.
constexpr std::array<Argb, 5> zoneColors { 0xFF4CC9F0, 0xFF7C5CFF, 0xFF34D399, 0xFFFFD166, 0xFFF472B6 };

constexpr TextStyle actionLabelStyle { 11, 700 };

// Chips carry two ids; very long ids are cut so that a chip stays a label.
constexpr double maxChipText = 220;

// What a paint of the circular view derives from the document, the size and the text resolution.
struct CircularDerived {
    CircularLayout layout;
    QList<ArcDepRoute> routes;
    QList<QPainterPath> routePaths;
    QList<QString> chipTexts;
    QList<double> chipRadii;
    QList<double> chipWidths;
    QList<QString> actionLabels; // of each action, in project order
    QList<double> labelRooms;
    QList<double> laneLabelAngles; // of each drawn lane
    // What the texts were derived from besides the routes and actions.
    int dpi = 0;
    UnitSettings units;
    double cycleMs = 0;
    double pitch = 0;
    QList<double> actionRadii;
    QList<ArcChipSpot> chipSpots;
};

struct CircularScene {
    QPainter& p;
    const Project& project;
    const Tokens& t;
    const CircularDerived& d;
    const CircularLayout& layout;

    const QSet<QString>& criticalEdges;
    const std::optional<QString>& selectedDep;

    QPointF at(double r, double angle) const { return polar(layout.center(), r, angle); }
    // The same scene drawn on another painter (a kept image of a part of it).
    CircularScene on(QPainter& other) const
    {
        return { other, project, t, d, layout, criticalEdges, selectedDep };
    }
};

// The bounds of a box centred on the point at (r, angle) and turned along the ring as alongRing
// turns it.
QRectF turnedBounds(const CircularScene& s, double r, double angle, QSizeF size)
{
    QTransform turn;
    turn.translate(s.at(r, angle).x(), s.at(r, angle).y());
    turn.rotate(angle > 90 && angle < 270 ? angle + 180 : angle);
    return turn.mapRect(QRectF(-size.width() / 2, -size.height() / 2, size.width(), size.height()));
}

// An annular sector from a0 to a1 between the radii r ± w / 2, its corners rounded.
QPainterPath bandPath(const CircularScene& s, double r, double w, double a0, double a1)
{
    const double ro = r + w / 2;
    const double ri = r - w / 2;
    const double k = std::min(w / 2 - 0.5, 3.0);
    const double sweep = a1 - a0;
    if (!(k > 0.5 && sweep > 0.5)) {
        QPainterPath path(s.at(ro, a0));
        path.lineTo(s.at(ro, a1));
        path.lineTo(s.at(ri, a1));
        path.lineTo(s.at(ri, a0));
        path.closeSubpath();
        return path;
    }
    const double h = std::min(k / ro / kDeg, 0.4 * sweep);
    const double m = std::min(k / ri / kDeg, 0.4 * sweep);
    QPainterPath path(s.at(ro, a0 + h));
    arcToPoint(path, ro, sweep - 2 * h > 180, true, s.at(ro, a1 - h));
    path.quadTo(s.at(ro, a1), s.at(ro - k, a1));
    path.lineTo(s.at(ri + k, a1));
    path.quadTo(s.at(ri, a1), s.at(ri, a1 - m));
    arcToPoint(path, ri, sweep - 2 * m > 180, false, s.at(ri, a0 + m));
    path.quadTo(s.at(ri, a0), s.at(ri + k, a0));
    path.lineTo(s.at(ro - k, a0));
    path.quadTo(s.at(ro, a0), s.at(ro, a0 + h));
    path.closeSubpath();
    return path;
}

// Runs the drawing turned along the ring at that angle, upright in the lower half.
template <typename Draw> void alongRing(const CircularScene& s, double r, double angle, Draw draw)
{
    s.p.save();
    s.p.translate(s.at(r, angle));
    s.p.rotate(angle > 90 && angle < 270 ? angle + 180 : angle);
    draw();
    s.p.restore();
}

void arcLabel(
    const CircularScene& s, const QString& text, Argb color, double r, double angle, double maxWidth)
{
    if (!std::isfinite(angle))
        return;
    alongRing(s, r, angle, [&] {
        drawTextLine(
            s.p, text, { 0, 0 }, QColor::fromRgba(color), actionLabelStyle, TextAlign::center, maxWidth);
    });
}

// Filled by the share of each pixel it covers where the painter lets it: the raster engine's fills
// of the rings and of a thousand action bands took a fifth of a zoom step's drawing.
void fillShape(QPainter& p, const QPainterPath& path, const QColor& color)
{
    const std::optional<QRegion> pixels = coverablePixels(p);
    if (!pixels || !fillPathByCoverage(p, *pixels, path, color))
        fillPath(p, path, color);
}

// Stroked by the share of each pixel the pen's outline covers where the painter lets it and the line
// is wider than a device pixel (the raster engine walks a thinner one as a line): the outline the
// engine fills for the pen, filled here. False: nothing drawn.
bool strokeByCoverage(
    QPainter& p, const QPainterPath& path, const QColor& color, double width, Qt::PenCapStyle cap)
{
    const double scale = std::sqrt(std::abs(p.deviceTransform().determinant()));
    const std::optional<QRegion> pixels = width * scale > 1 ? coverablePixels(p) : std::nullopt;
    if (!pixels)
        return false;
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(cap);
    stroker.setJoinStyle(Qt::MiterJoin);
    stroker.setMiterLimit(QPen().miterLimit());
    // Curves of the outline as fine as the engine makes them under the painter's scale.
    stroker.setCurveThreshold(0.25 / scale);
    return fillPathByCoverage(p, *pixels, stroker.createStroke(path), color);
}

void strokeShape(QPainter& p, const QPainterPath& path, const QColor& color, double width,
    Qt::PenCapStyle cap = Qt::FlatCap)
{
    if (!strokeByCoverage(p, path, color, width, cap))
        strokePath(p, path, color, width, cap);
}

void dial(const CircularScene& s)
{
    const QPainterPath disc = circlePath(s.layout.center(), s.layout.tickR() + 10);
    fillShape(s.p, disc, QColor::fromRgba(s.t.ringBg));
    strokePath(s.p, disc, QColor::fromRgba(s.t.borderStrong), 1.2);
}

void laneRings(const CircularScene& s)
{
    const QList<int> drawn = s.project.renderLanes();
    const double th = s.layout.ringWidth();
    const QColor edge = QColor::fromRgba(s.t.ringEdge);
    for (int i = 0; i < drawn.size(); ++i) {
        const int n = s.project.slotsOf(drawn[i]);
        const QColor fill = QColor::fromRgba(i % 2 == 0 ? s.t.laneBgAlt : s.t.laneBg);
        const double f = s.layout.radiusFor(drawn[i], 0);
        const double g = s.layout.radiusFor(drawn[i], n - 1);
        // The band as the ring between two circles: filled, it costs a fraction of a wide stroke.
        QPainterPath band = circlePath(s.layout.center(), g + th / 2);
        band.addPath(circlePath(s.layout.center(), f - th / 2));
        fillShape(s.p, band, fill);
        strokePath(s.p, circlePath(s.layout.center(), f - th / 2), edge, 1);
        strokePath(s.p, circlePath(s.layout.center(), g + th / 2), edge, 1);
        for (int j = 1; j < n; ++j)
            strokeDashed(s.p, circlePath(s.layout.center(), f + (j - 0.5) * s.layout.pitch()), 6, 5,
                colorAt(s.t.ringEdge, 0.95), 1);
    }
}

void phaseRing(const CircularScene& s)
{
    QList<PhaseZone> zones;
    for (const PhaseZone& z : s.project.phaseZones)
        if (z.endAngle > z.startAngle)
            zones.append(z);
    if (zones.isEmpty())
        return;
    const double r = s.layout.tickR() - 16;
    strokeShape(s.p, circlePath(s.layout.center(), r), QColor::fromRgba(s.t.tickRing), 16);
    for (qsizetype i = 0; i < zones.size(); ++i) {
        const PhaseZone& z = zones[i];
        const Argb color = zoneColors[i % zoneColors.size()];
        for (const auto& [a0, a1] : splitArcs(z.startAngle, z.endAngle))
            strokeShape(s.p, arcPath(s.layout.center(), r, a0, a1), colorAt(color, 0.85), 16);
        const double extent = std::clamp(z.endAngle - z.startAngle, 0.0, 360.0);
        arcLabel(s, z.name, s.t.onBar, r, std::fmod((z.startAngle + z.endAngle) / 2, 360.0),
            std::min(std::max(extent / 360 * 2 * std::numbers::pi * r - 10, 22.0), ringTextLimit(r, 16)));
        for (const double a : { z.startAngle, z.endAngle })
            strokeDashed(s.p, linePath(s.at(r - 13, a), s.at(r + 13, a)), 3, 3, colorAt(color, 0.9), 1.4,
                Qt::RoundCap);
    }
}

void laneLabels(const CircularScene& s)
{
    const QList<int> drawn = s.project.renderLanes();
    for (int i = 0; i < drawn.size(); ++i) {
        const double r
            = s.layout.radiusFor(drawn[i], 0) + (s.project.slotsOf(drawn[i]) - 1) * s.layout.pitch() / 2;
        drawTextLine(s.p, QStringLiteral("L") + QString::number(i + 1), s.at(r, s.d.laneLabelAngles[i]),
            QColor::fromRgba(s.t.slotLine), { 10, 700 }, TextAlign::center);
    }
}

// How a route is drawn.
struct RouteInk {
    QColor color;
    double width = 1;
    std::optional<QColor> glow; // of a critical route
};

RouteInk routeInk(const CircularScene& s, const ArcDepRoute& route)
{
    const bool fs = route.dep.type == DepType::fs;
    const QColor typeColor = QColor::fromRgba(fs ? s.t.depFs : s.t.depOther);
    const bool marked = !s.criticalEdges.isEmpty() || s.selectedDep;
    const QString key = marked ? route.key() : QString();
    const bool critical = marked && s.criticalEdges.contains(key);
    const bool selected = marked && s.selectedDep && *s.selectedDep == key;
    RouteInk ink { selected ? QColor::fromRgba(s.t.accent) : typeColor,
        selected       ? 2.2
            : critical ? 1.2
            : fs       ? 1.0
                       : 0.9,
        std::nullopt };
    if (critical)
        ink.glow = colorAt(typeColor.rgba(), 0.2);
    return ink;
}

void drawRoute(const CircularScene& s, qsizetype i, const RouteInk& ink)
{
    const ArcDepRoute& route = s.d.routes[i];
    if (route.labelOnly)
        return;
    const QPainterPath& path = s.d.routePaths[i];
    const double scale = std::sqrt(std::abs(s.p.combinedTransform().determinant()));
    // Only the pieces of the route that can reach what is seen of the drawing are stroked: the
    // rows read of a band of a kept picture (a route across many bands is drawn in each), or a
    // small clip (a part of a kept picture). `reach` (device pixels) holds the stroke's edges and
    // joins beyond the pieces and the ends drawn where they are cut off.
    const auto seen = [&](double reach) -> std::optional<QRectF> {
        std::optional<QRectF> area = readArea(s.p, reach);
        if (s.p.hasClipping() && scale > 0) {
            const double grown = reach / scale;
            const QRectF clip = s.p.clipBoundingRect().adjusted(-grown, -grown, grown, grown);
            area = area ? *area & clip : clip;
        }
        if (area && !area->contains(path.controlPointRect()))
            return area;
        return std::nullopt;
    };
    const auto stroke = [&](const QColor& color, double width) {
        const std::optional<QRectF> area = seen(width * scale + 3);
        const QPainterPath& near = area ? piecesNear(path, *area) : path;
        if (strokeByCoverage(s.p, near, color, width, Qt::RoundCap))
            return;
        // A glow's outline runs the length of its route: in a band, only the rows read are filled.
        if (width * scale >= 2)
            drawOnRowsRead(s.p, [&](QPainter& p) { strokePath(p, near, color, width, Qt::RoundCap); });
        else
            strokePath(s.p, near, color, width, Qt::RoundCap);
    };
    if (ink.glow)
        stroke(*ink.glow, 5);
    if (ink.width * scale <= 1) {
        // A line at most a device pixel wide, drawn by the raster engine's own line walker: the
        // outline of a thin stroke costs many times more.
        QPen pen(ink.color, 1, Qt::SolidLine, Qt::RoundCap);
        pen.setCosmetic(true);
        const std::optional<QRectF> area
            = s.p.testRenderHint(QPainter::Antialiasing) && scale > 0 ? seen(4) : std::nullopt;
        if (area)
            strokeHairlineNear(s.p, path, pen, *area);
        else
            s.p.strokePath(path, pen);
    } else {
        stroke(ink.color, ink.width);
    }
}

// The arrow head at the route's end, over its line.
void drawHead(const CircularScene& s, qsizetype i, const RouteInk& ink)
{
    const ArcDepRoute& route = s.d.routes[i];
    if (!route.labelOnly)
        fillPolygon(s.p, arrowHead(route.p3(), route.tipDir(), 6, 3), ink.color);
}

void drawChip(const CircularScene& s, qsizetype i, const QColor& color)
{
    const double w = s.d.chipWidths[i];
    alongRing(s, s.d.chipRadii[i], s.d.routes[i].labelAngle, [&] {
        drawChip(s.p, QRectF(-w / 2, -7, w, 14), s.d.chipTexts[i], color, QColor::fromRgba(s.t.chipBg),
            chipStyle, TextAlign::center);
    });
}

void drawAction(const CircularScene& s, qsizetype k, bool selected, bool critical)
{
    const Action& a = s.project.actions[k];
    const double r = s.layout.radiusFor(a.layer, s.layout.slotOf(a));
    const double th = s.layout.ringWidth();
    const double end = a.startAngle + a.durationAngle;
    const QList<std::pair<double, double>> pieces = splitArcs(a.startAngle, end);
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QPainterPath band = bandPath(s, r, th, pieces[i].first, pieces[i].second);
        if (i == 1 && a.wrap()) {
            fillShape(s.p, band, colorAt(a.color, s.t.ghostOpacity));
            fillShape(s.p, band, colorAt(a.color, 0.9));
        } else {
            fillShape(s.p, band, colorAt(a.color, 1));
        }
    }
    if (critical)
        for (const auto& [a0, a1] : pieces)
            strokePath(s.p, arcPath(s.layout.center(), r, a0, a1), QColor::fromRgba(s.t.critical), 2);
    if (selected) {
        const QColor accent = QColor::fromRgba(s.t.accent);
        for (const auto& [a0, a1] : pieces)
            strokePath(s.p, arcPath(s.layout.center(), r + th / 2 + 8, a0, a1), accent, 1.6);
        drawHandle(s.p, s.at(r, a.startAngle), accent);
        drawHandle(s.p, s.at(r, std::min(end, 360.0)), accent);
    }
    arcLabel(s, s.d.actionLabels[k], s.t.onBar, r, (a.startAngle + end) / 2, s.d.labelRooms[k]);
}

// The dial, the lane rings, the centre and the phase ring.
void background(const CircularScene& s)
{
    const ViewState& view = s.project.viewState;
    dial(s);
    if (view.showRingBg)
        laneRings(s);
    fillShape(s.p, circlePath(s.layout.center(), std::max(58 - s.layout.ringWidth() / 2, 8.0)),
        QColor::fromRgba(s.t.ringBg));
    if (view.showPhaseBands)
        phaseRing(s);
}

// Everything the background and the lane labels depend on, and what every item shares (the
// layout's centre, ring width and pitch, the palette).
QList<double> backgroundNumbers(const CircularScene& s, QString& text)
{
    const ViewState& view = s.project.viewState;
    const CircularLayout& l = s.layout;
    QList<double> numbers { l.center().x(), l.center().y(), l.tickR(), l.ringWidth(), l.pitch(),
        double(view.showRingBg), double(view.showPhaseBands), double(view.showLayerLabels),
        double(view.showDeps) };
    for (const Argb c : { s.t.ringBg, s.t.borderStrong, s.t.ringEdge, s.t.laneBgAlt, s.t.laneBg, s.t.tickRing,
             s.t.onBar, s.t.slotLine, s.t.chipBg, s.t.critical, s.t.accent })
        numbers << double(c);
    numbers << s.t.ghostOpacity;
    for (const int lane : s.project.renderLanes())
        numbers << l.radiusFor(lane, 0) << double(s.project.slotsOf(lane));
    for (const double angle : s.d.laneLabelAngles)
        numbers << angle;
    for (const PhaseZone& z : s.project.phaseZones) {
        numbers << z.startAngle << z.endAngle << double(z.name.size());
        text += z.name;
    }
    return numbers;
}

// The bounds of the ring sector between the radii from a0 to a1 degrees (a0 <= a1).
QRectF sectorBounds(QPointF center, double inner, double outer, double a0, double a1)
{
    if (!(a1 - a0 < 360))
        return QRectF(center - QPointF(outer, outer), QSizeF(2 * outer, 2 * outer));
    QPolygonF corners;
    const auto add
        = [&](double angle) { corners << polar(center, inner, angle) << polar(center, outer, angle); };
    add(a0);
    add(a1);
    double quarter = std::ceil(a0 / 90) * 90;
    for (int k = 0; k < 4 && quarter < a1; ++k, quarter += 90)
        add(quarter);
    return corners.boundingRect();
}

// The bounds of what drawAction draws: the band, a selection's arc and handles, the label.
QRectF actionBounds(const CircularScene& s, qsizetype k, bool selected)
{
    const Action& a = s.project.actions[k];
    const double r = s.layout.radiusFor(a.layer, s.layout.slotOf(a));
    const double th = s.layout.ringWidth();
    const double end = a.startAngle + a.durationAngle;
    const double outer = r + th / 2 + (selected ? 10 : 1);
    const double inner = r - (selected ? std::max(th / 2, 7.0) : th / 2) - 1;
    const double margin = selected ? 8 / std::max(r, 1.0) / kDeg : 0;
    QRectF box;
    for (const auto& [a0, a1] : splitArcs(a.startAngle, end))
        box |= sectorBounds(s.layout.center(), inner, outer, a0 - margin, a1 + margin);
    const double room = s.d.labelRooms[k];
    const double mid = (a.startAngle + end) / 2;
    if (std::isfinite(mid) && (room > 4 || room == 0)) {
        const QPaintDevice* device = s.p.device();
        const double width
            = room > 0 ? room : FontMeasurer(device).width(s.d.actionLabels[k], actionLabelStyle);
        box |= turnedBounds(s, r, mid, QSizeF(width + 8, textLineHeight(actionLabelStyle, device) + 8));
    }
    return box;
}

// One drawn item of the picture above the background: a route's line, its head, a chip or an
// action.
struct PictureItem {
    enum class Kind { route, head, chip, action };
    Kind kind;
    qsizetype index;
    PictureLook look;
    bool selected = false;
    bool critical = false;
    RouteInk ink {}; // of a route's line, head and chip
};

void drawItem(const CircularScene& s, const PictureItem& item)
{
    switch (item.kind) {
    case PictureItem::Kind::route:
        drawRoute(s, item.index, item.ink);
        return;
    case PictureItem::Kind::head:
        drawHead(s, item.index, item.ink);
        return;
    case PictureItem::Kind::chip:
        drawChip(s, item.index, item.ink.color);
        return;
    case PictureItem::Kind::action:
        drawAction(s, item.index, item.selected, item.critical);
        return;
    }
}

// The background as an image of the device pixels it covers, drawn again from it under the same
// transform (but for whole pixels): the kept picture draws the background beneath its items once
// more after the first frame, and its large anti-aliased ring fills cost many times the copy.
// Threads drawing parts of one picture share it.
class KeptBackground {
public:
    // What the kept image depends on of the painter that draws it; nothing where the background
    // is drawn directly.
    struct Target {
        DevicePlacement at;
        QRectF device; // in device pixels
        int dpi;
        QPainter::RenderHints hints;
    };
    static std::optional<Target> targetOf(const QPainter& p)
    {
        std::optional<DevicePlacement> at = devicePlacement(p);
        const QTransform::TransformationType type = at ? at->local.type() : QTransform::TxProject;
        if (!at || type > QTransform::TxScale || !(at->local.m11() > 0 && at->local.m22() > 0) || !p.device())
            return std::nullopt;
        const double ratio = std::max(1.0, p.device()->devicePixelRatio());
        return Target { *std::move(at),
            QRectF(QPointF(0, 0), QSizeF(p.device()->width(), p.device()->height()) * ratio), textDpi(p),
            p.renderHints() };
    }

    // Draws what `draw` paints within `bounds` (world units) as the painter would, from the image.
    template <typename Draw>
    void draw(QPainter& p, const PictureLook& look, const QRectF& bounds, const Draw& draw)
    {
        const std::optional<Target> target = targetOf(p);
        if (!target) {
            draw(p);
            return;
        }
        QRect want;
        const std::shared_ptr<const Kept> kept = keep(*target, look, bounds, want, draw);
        if (want.isEmpty())
            return;
        if (!kept) {
            draw(p);
            return;
        }
        target->at.copy(p, want.topLeft(), kept->image, want.translated(-kept->covered.topLeft()));
    }

    // Makes the image a later `draw` for the target copies from, ahead of it.
    template <typename Draw>
    void prepare(const Target& target, const PictureLook& look, const QRectF& bounds, const Draw& draw)
    {
        QRect want;
        keep(target, look, bounds, want, draw);
    }

    // Whether a `draw` for the target copies from the kept image as it is.
    bool holds(const Target& target, const PictureLook& look, const QRectF& bounds)
    {
        const QRect want
            = (target.at.local.mapRect(bounds).adjusted(-2, -2, 2, 2) & target.at.reached).toAlignedRect();
        const std::lock_guard lock(_lock);
        return _kept && _kept->key == keyOf(target, look) && _kept->covered.contains(want);
    }

private:
    struct Kept;
    struct Key;

    static Key keyOf(const Target& target, const PictureLook& look);

    // The kept image holding the device pixels of the drawing the target reaches (`want`), made
    // where it is not yet; none where a part that small is drawn as it is.
    template <typename Draw>
    std::shared_ptr<const Kept> keep(
        const Target& target, const PictureLook& look, const QRectF& bounds, QRect& want, const Draw& draw)
    {
        const DevicePlacement& at = target.at;
        const QRectF drawn = at.local.mapRect(bounds).adjusted(-2, -2, 2, 2);
        want = (drawn & at.reached).toAlignedRect();
        if (want.isEmpty())
            return nullptr;
        const Key key = keyOf(target, look);
        const std::lock_guard lock(_lock);
        if (_kept && _kept->key == key && _kept->covered.contains(want))
            return _kept;
        // All of the device and a margin for a view that moves; a part far smaller (a strip
        // coming into a moving view) is drawn as it is.
        const QRect covered
            = (drawn & target.device.translated(-at.whole).adjusted(-256, -256, 256, 256)).toAlignedRect()
            | want;
        if (double(covered.width()) * covered.height() > 16e6
            || 4 * double(want.width()) * want.height() < double(covered.width()) * covered.height())
            return nullptr;
        auto made = std::make_shared<Kept>(Kept { key, covered, {}, {} });
        takeMemory(*made, key.dpi);
        if (made->image.isNull())
            return nullptr;
        drawInStrips(made->image, at.local * QTransform::fromTranslate(-covered.left(), -covered.top()),
            target.hints, draw);
        _kept = made;
        return made;
    }

    // Clears the image and draws on it in strips of rows, each on a thread of Qt's pool: drawn on
    // another thread, each large anti-aliased ring fill would be handed to that pool in pieces and
    // waited for. A strip is an image over the rows it draws, so that its edges are the image's.
    // Each strip goes through every ring and tick, whatever its rows, and the picture's items are
    // kept on the pool at the same time: strips for half of the threads cost less than for all.
    template <typename Draw>
    static void drawInStrips(
        QImage& image, const QTransform& transform, QPainter::RenderHints hints, const Draw& draw)
    {
        uchar* const bits = image.bits();
        const auto drawRows = [&](int top, int bottom) {
            std::memset(bits + qsizetype(top) * image.bytesPerLine(), 0,
                size_t(bottom - top) * size_t(image.bytesPerLine()));
            QImage rows = imageOfRows(bits, image, top, bottom);
            QPainter on(&rows);
            on.setRenderHints(hints);
            on.setWorldTransform(transform * QTransform::fromTranslate(0, -top));
            draw(on);
        };
        const int strips = std::max(1, std::min(poolThreadCount() / 2, image.height() / 64));
        onPoolThreads(strips, poolThreadCount(),
            [&](int k) { drawRows(image.height() * k / strips, image.height() * (k + 1) / strips); });
    }

    struct Key {
        PictureLook look;
        std::array<double, 4> transform; // the device scales and the offset within a pixel
        int dpi;
        int hints;
        bool operator==(const Key&) const = default;
    };
    struct Kept {
        Key key;
        QRect covered; // device pixels less the whole ones of the offset
        QImage memory; // what `image` lies on, at least as large
        QImage image;
    };
    // Gives the kept picture an image of its size, not yet cleared, on the memory of the one
    // before where no thread holds that any more: fresh memory of a few megabytes costs a page
    // fault every few kilobytes on first use, milliseconds while the threads drawing the picture
    // take memory too.
    void takeMemory(Kept& made, int dpi)
    {
        const QSize size = made.covered.size();
        const qsizetype bytes = qsizetype(size.width()) * size.height() * 4;
        if (_kept && _kept.use_count() == 1 && _kept->memory.sizeInBytes() >= bytes) {
            made.memory = std::move(_kept->memory);
            _kept.reset();
        } else {
            // An eighth more each way: the pictures of the next zoom steps fit in it.
            made.memory = QImage(size + size / 8 + QSize(64, 64), QImage::Format_ARGB32_Premultiplied);
        }
        if (made.memory.isNull())
            return;
        made.image = QImage(made.memory.bits(), size.width(), size.height(), qsizetype(size.width()) * 4,
            QImage::Format_ARGB32_Premultiplied);
        if (dpi > 0) {
            made.image.setDotsPerMeterX(qRound(dpi / 0.0254));
            made.image.setDotsPerMeterY(qRound(dpi / 0.0254));
        }
    }

    std::mutex _lock;
    std::shared_ptr<Kept> _kept;
};

KeptBackground::Key KeptBackground::keyOf(const Target& target, const PictureLook& look)
{
    const QTransform& local = target.at.local;
    return { look, { local.m11(), local.m22(), local.dx(), local.dy() }, target.dpi, int(target.hints) };
}

PictureLook circularBackgroundLook(const CircularScene& s)
{
    PictureLook look;
    look.more = backgroundNumbers(s, look.text);
    return look;
}

// The bounds of the background and the lane labels: the dial holds all of it.
QRectF backgroundBounds(const CircularScene& s)
{
    const double r = s.layout.tickR() + 12;
    return QRectF(s.layout.center() - QPointF(r, r), QSizeF(2 * r, 2 * r));
}

// The background and the lane labels drawn on the painter.
void drawBackdrop(const CircularScene& s, QPainter& on)
{
    const CircularScene scene = s.on(on);
    background(scene);
    if (s.project.viewState.showLayerLabels)
        laneLabels(scene);
}

// The view beneath the overlays as a kept picture: background and lane labels, then routes,
// chips and the actions.
class CircularPicture final : public PictureSource {
public:
    CircularPicture(const CircularScene& s, QList<PictureItem> items, KeptBackground& kept)
        : _s(s)
        , _items(std::move(items))
        , _scale(std::sqrt(std::abs(s.p.deviceTransform().determinant())))
        , _background(kept)
    {
    }

    PictureLook backgroundLook() const override { return circularBackgroundLook(_s); }
    void drawBackground(QPainter& p) const override
    {
        _background.draw(
            p, backgroundLook(), backgroundBounds(_s), [&](QPainter& on) { drawBackdrop(_s, on); });
    }
    qsizetype count() const override { return _items.size(); }
    // The actions, after everything else: a click selects one.
    qsizetype upperFrom() const override { return _items.size() - _s.project.actions.size(); }
    const PictureLook& look(qsizetype item) const override { return _items[item].look; }
    void draw(QPainter& p, qsizetype item) const override { drawItem(_s.on(p), _items[item]); }
    QList<QRect> reach(qsizetype item, const TileGrid& grid, QRect& copyBox) const override;
    double cost(qsizetype item, bool within) const override;

private:
    const CircularScene& _s;
    QList<PictureItem> _items;
    double _scale; // device pixels to a unit
    KeptBackground& _background;
};

// Appends the items of the picture in drawing order.
void circularPictureItems(QList<PictureItem>& items, const CircularScene& s, const QSet<QString>& selectedIds,
    const QSet<QString>& criticalIds)
{
    const qsizetype routes = s.project.viewState.showDeps ? s.d.routes.size() : 0;
    items.reserve(routes * 3 + s.project.actions.size());
    QList<RouteInk> inks;
    inks.reserve(routes);
    for (qsizetype i = 0; i < routes; ++i) {
        const ArcDepRoute& r = s.d.routes[i];
        const RouteInk& ink = inks.emplace_back(routeInk(s, r));
        items.append({ PictureItem::Kind::route, i,
            { {},
                { r.r0, r.r1, r.routeR, r.tipR, r.a0, r.a1,
                    double(
                        int(r.direct) | int(r.clockwise) << 1 | int(r.largeArc) << 2 | int(r.labelOnly) << 3),
                    double(ink.color.rgba()), ink.width, ink.glow ? double(ink.glow->rgba()) : -1 } },
            false, false, ink });
        // Apart from the line: a box the line crosses far from its end draws no head.
        items.append({ PictureItem::Kind::head, i,
            { {},
                { r.p3().x(), r.p3().y(), r.tipDir().x(), r.tipDir().y(), double(ink.color.rgba()),
                    double(r.labelOnly) } },
            false, false, ink });
    }
    for (qsizetype i = 0; i < routes; ++i)
        items.append({ PictureItem::Kind::chip, i,
            { s.d.chipTexts[i],
                { s.d.chipRadii[i], s.d.routes[i].labelAngle, s.d.chipWidths[i],
                    double(inks[i].color.rgba()) } },
            false, false, inks[i] });
    for (qsizetype k = 0; k < s.project.actions.size(); ++k) {
        const Action& a = s.project.actions[k];
        const bool selected = selectedIds.contains(a.id);
        const bool critical = criticalIds.contains(a.id);
        items.append({ PictureItem::Kind::action, k,
            { s.d.actionLabels[k],
                { s.layout.radiusFor(a.layer, s.layout.slotOf(a)), a.startAngle, a.durationAngle,
                    double(a.color), s.d.labelRooms[k], double(selected), double(critical) } },
            selected, critical });
    }
}

// The boxes a route's line reaches within each tile: its lines and its arc cut into pieces a tile
// long, each piece's bounds grown by half the line's width and a few pixels of edge. A box
// for each piece costs a fraction of boxes around points a few pixels apart, and is as tight.
struct RouteReach {
    const TileGrid& grid;
    double scale; // picture pixels to a unit
    double width;
    mutable TileGrid::Parts parts;

    // How many pieces a stretch of that length is cut into; none past what a picture holds.
    int pieces(double length) const
    {
        const double pixels = length * scale;
        return std::isfinite(pixels) && pixels <= 1e5 ? std::max(1, int(std::ceil(pixels / TileGrid::side)))
                                                      : 0;
    }
    void add(const QRectF& box) const
    {
        const QRect pixels = grid.pixelBox(box.adjusted(-width / 2, -width / 2, width / 2, width / 2), 3);
        if (!pixels.isEmpty())
            grid.addPart(parts, QRectF(pixels));
    }
    // A stretch too long to cut reaches the whole picture.
    void everywhere() const
    {
        if (grid.count() > 0)
            grid.addPart(parts, QRectF(grid.rect(0)) | QRectF(grid.rect(grid.count() - 1)));
    }
    void line(QPointF a, QPointF b) const
    {
        const int n = pieces(std::hypot(b.x() - a.x(), b.y() - a.y()));
        if (n == 0)
            return everywhere();
        for (int k = 0; k < n; ++k)
            add(QRectF(a + (b - a) * (double(k) / n), a + (b - a) * (double(k + 1) / n)).normalized());
    }
    // The arc at radius r from the angle a0 to a1. A piece of at most a quarter turn lies within
    // its chord grown by the height of the arc over the chord.
    void arc(QPointF center, double r, double a0, double a1) const
    {
        r = std::abs(r);
        const double sweep = std::abs(a1 - a0);
        int n = pieces(sweep * kDeg * r);
        if (n == 0)
            return everywhere();
        if (!(sweep < 360))
            return add(QRectF(center - QPointF(r, r), QSizeF(2 * r, 2 * r)));
        n = std::max(n, int(std::ceil(sweep / 90)));
        const double rise = r * (1 - std::cos(sweep / n / 2 * kDeg));
        QPointF from = polar(center, r, a0);
        for (int k = 1; k <= n; ++k) {
            const QPointF to = polar(center, r, a0 + (a1 - a0) * k / n);
            add(QRectF(from, to).normalized().adjusted(-rise, -rise, rise, rise));
            from = to;
        }
    }
};

// A route's line reaches a box in each tile along its line and arc; a chip its turned box. A chip
// and an action are copied within a box from an image of them: drawn again, a turned chip, a band
// and its turned label cost many times more.
QList<QRect> CircularPicture::reach(qsizetype i, const TileGrid& grid, QRect& copyBox) const
{
    const PictureItem& item = _items[i];
    if (item.kind == PictureItem::Kind::chip) {
        copyBox
            = grid.pixelBox(turnedBounds(_s, _s.d.chipRadii[item.index], _s.d.routes[item.index].labelAngle,
                                QSizeF(_s.d.chipWidths[item.index] + 6, 20)),
                2);
        return { copyBox };
    }
    if (item.kind == PictureItem::Kind::action) {
        copyBox = grid.pixelBox(actionBounds(_s, item.index, item.selected), 2);
        return { copyBox };
    }
    const ArcDepRoute& r = _s.d.routes[item.index];
    if (r.labelOnly)
        return {};
    // The arrow head reaches 6.7 from its tip.
    if (item.kind == PictureItem::Kind::head)
        return { grid.pixelBox(QRectF(r.p3() - QPointF(8, 8), QSizeF(16, 16)), 3) };
    const double width = item.ink.glow ? 5 : item.ink.width;
    const RouteReach reach { grid, _scale, width, {} };
    if (r.direct) {
        reach.line(r.q0(), r.p3());
    } else {
        reach.line(r.p0(), r.p1());
        reach.arc(_s.layout.center(), r.routeR, r.a0, r.a1);
        reach.line(r.p2(), r.p3());
    }
    return TileGrid::boxes(reach.parts);
}

// A route wider than a pixel (a critical or a selected one) costs many times a hairline drawn
// whole, and within a tile still twice as much (only its pieces near the tile are stroked); the
// weights are rough costs of each drawing on the raster engine. Drawn whole, a chip or an action
// costs what making the images of its texts costs on the first paint under a new scale: the
// bands of that paint are cut by these weights.
double CircularPicture::cost(qsizetype i, bool within) const
{
    const PictureItem& item = _items[i];
    switch (item.kind) {
    case PictureItem::Kind::route:
        return item.look.numbers[8] > 1 || item.look.numbers[9] != -1 ? (within ? 10.0 : 150.0)
            : within                                                  ? 5.0
                                                                      : 10.0;
    case PictureItem::Kind::head:
        return within ? 2.0 : 3.0;
    case PictureItem::Kind::chip:
        return within ? 2.0 : 30.0;
    case PictureItem::Kind::action:
        return within ? 2.0 : 40.0;
    }
    return 0.0;
}

bool sameRouteShape(const ArcDepRoute& a, const ArcDepRoute& b)
{
    return a.center == b.center && a.r0 == b.r0 && a.r1 == b.r1 && a.routeR == b.routeR && a.tipR == b.tipR
        && a.a0 == b.a0 && a.a1 == b.a1 && a.direct == b.direct && a.clockwise == b.clockwise
        && a.largeArc == b.largeArc && a.labelOnly == b.labelOnly;
}

// Runs measure(k) for every k below count, on several threads where there are many: a new
// document has thousands of texts to measure, each measured apart from the others.
void measureOnThreads(qsizetype count, const std::function<void(qsizetype)>& measure)
{
    if (count < 256) {
        for (qsizetype k = 0; k < count; ++k)
            measure(k);
        return;
    }
    constexpr int chunks = 32;
    onPoolThreads(chunks, poolThreadCount(), [&](int c) {
        for (qsizetype k = count * c / chunks; k < count * (c + 1) / chunks; ++k)
            measure(k);
    });
}

// What is derived first: the layout and the angles of the lane labels, all that the background
// needs.
CircularDerived startCircular(const Project& project, QSizeF size, int dpi)
{
    CircularDerived out { CircularLayout(project, size), {}, {}, {}, {}, {}, {}, {}, {}, dpi, project.units,
        project.cycle.durationMs, 0, {}, {} };
    out.laneLabelAngles = laneFreeAngles(project.actions, project.renderLanes());
    return out;
}

// Derives the rest of the view anew, leaving what startCircular derived as it is. A drag step
// changes one action of a thousand: what `before` derived from the same inputs (a route's shape,
// a dependency's chip text, an action's label) is taken from it instead of being built again.
void deriveCircular(
    CircularDerived& out, const Project& project, const QPaintDevice* device, const CircularDerived* before)
{
    const FontMeasurer measurer(device);
    const int dpi = out.dpi;
    const CircularLayout& layout = out.layout;
    out.pitch = layout.pitch();
    out.routes = before ? buildArcDepRoutes(project, layout, before->layout, before->routes)
                        : buildArcDepRoutes(project, layout);
    const bool sameTexts = before && before->dpi == dpi;
    const bool sameChips = sameTexts && before->units == project.units && before->cycleMs == out.cycleMs;
    out.routePaths.reserve(out.routes.size());
    out.chipTexts.reserve(out.routes.size());
    out.chipWidths.reserve(out.routes.size());
    QList<qsizetype> newPaths; // built anew
    QList<qsizetype> newChips; // whose texts are measured anew
    for (qsizetype i = 0; i < out.routes.size(); ++i) {
        const ArcDepRoute& route = out.routes[i];
        const bool known = before && i < before->routes.size();
        if (known && !route.labelOnly && sameRouteShape(route, before->routes[i])) {
            out.routePaths.append(before->routePaths[i]);
        } else {
            out.routePaths.append(QPainterPath());
            if (!route.labelOnly)
                newPaths.append(i);
        }
        if (sameChips && known && route.dep == before->routes[i].dep) {
            out.chipTexts.append(before->chipTexts[i]);
            out.chipWidths.append(before->chipWidths[i]);
        } else {
            out.chipTexts.append(QString());
            out.chipWidths.append(0);
            newChips.append(i);
        }
    }
    const ActionList* earlier = before ? &before->layout.project().actions : nullptr;
    out.actionRadii.reserve(project.actions.size());
    out.labelRooms.reserve(project.actions.size());
    out.actionLabels.reserve(project.actions.size());
    QList<qsizetype> newLabels;
    for (qsizetype i = 0; i < project.actions.size(); ++i) {
        const Action& a = project.actions[i];
        const double r = layout.radiusFor(a.layer, layout.slotOf(a));
        out.actionRadii.append(r);
        if (sameTexts && i < earlier->size() && before->actionRadii[i] == r && before->pitch == out.pitch) {
            const Action& b = (*earlier)[i];
            if (b.id == a.id && b.name == a.name && b.startAngle == a.startAngle
                && b.durationAngle == a.durationAngle) {
                out.labelRooms.append(before->labelRooms[i]);
                out.actionLabels.append(before->actionLabels[i]);
                continue;
            }
        }
        // Half the ring pitch keeps a long straight label off the neighbouring rings.
        out.labelRooms.append(circularLabelRoom(a, r, layout.pitch() / 2));
        out.actionLabels.append(QString());
        newLabels.append(i);
    }
    // The new paths, chip texts and action labels in one pass on the pool: each is made apart from
    // the others. Each thread writes its own elements and only reads the rest.
    QPainterPath* paths = out.routePaths.data();
    QString* chipTexts = out.chipTexts.data();
    double* chipWidths = out.chipWidths.data();
    QString* labels = out.actionLabels.data();
    const qsizetype chipsFrom = newPaths.size();
    const qsizetype labelsFrom = chipsFrom + newChips.size();
    measureOnThreads(labelsFrom + newLabels.size(),
        [&, &routes = std::as_const(out.routes), &rooms = std::as_const(out.labelRooms)](qsizetype k) {
            if (k < chipsFrom) {
                const qsizetype i = std::as_const(newPaths)[k];
                paths[i] = routes[i].buildPath();
            } else if (k < labelsFrom) {
                const qsizetype i = std::as_const(newChips)[k - chipsFrom];
                const Dependency& dep = routes[i].dep;
                const QString text = dep.fromId + QStringLiteral("→") + dep.toId + QLatin1Char(' ')
                    + depTypeMark(dep, project);
                // Most chips fit: eliding such a text measures it once more to give it back whole. A
                // text of several variants is measured by its first one, which eliding may give alone.
                const bool fits
                    = measurer.width(text, chipStyle) <= maxChipText && !text.contains(QChar(0x9c));
                chipTexts[i] = fits ? text : elideText(text, chipStyle, device, maxChipText);
                chipWidths[i] = arcChipWidth(measurer, chipTexts[i]);
            } else {
                const qsizetype i = std::as_const(newLabels)[k - labelsFrom];
                labels[i] = circularActionLabel(measurer, int(i + 1), project.actions[i], rooms[i]);
            }
        });
    QList<ArcChipSpot> chips;
    chips.reserve(out.routes.size());
    for (qsizetype i = 0; i < out.routes.size(); ++i)
        chips.append({ out.routes[i].labelR, out.routes[i].labelAngle, out.chipTexts[i] });
    const bool sameSpots = sameTexts && before->layout.center() == layout.center();
    out.chipRadii = placeArcChips(measurer, chips, layout.center(),
        sameSpots ? before->chipSpots : QList<ArcChipSpot>(), sameSpots ? before->chipRadii : QList<double>(),
        out.chipWidths, sameSpots ? before->chipWidths : QList<double>());
    out.chipSpots = std::move(chips);
}

void guide(const CircularScene& s, double v)
{
    if (!std::isfinite(v))
        return;
    const QColor accent = QColor::fromRgba(s.t.accent);
    strokeDashed(s.p, linePath(s.at(34, v), s.at(s.layout.tickR() + 6, v)), 6, 6, accent, 1.4, Qt::RoundCap);
    drawTextLine(s.p, formatFixed(v, 1) + QStringLiteral("°"), s.at(s.layout.tickR() + 22, v), accent,
        { 11, 700 }, TextAlign::center);
}

void startMarker(const CircularScene& s)
{
    const QPointF c = s.layout.center();
    const double y0 = c.y() - s.layout.tickR() - 68;
    const QColor accent = QColor::fromRgba(s.t.accent);
    fillPolygon(s.p,
        QPolygonF({ QPointF(c.x(), y0), QPointF(c.x() - 9, y0 - 15), QPointF(c.x() + 9, y0 - 15) }), accent);
    drawTextLine(
        s.p, QStringLiteral("0° · 12 点钟"), { c.x(), y0 - 30 }, accent, { 11, 600 }, TextAlign::center);
}

void directionArrow(const CircularScene& s)
{
    const double ra = s.layout.tickR() + 72;
    const QColor color = QColor::fromRgba(s.t.accent2);
    strokePath(s.p, arcPath(s.layout.center(), ra, 25, 60), color, 1.8, Qt::RoundCap);
    fillPolygon(
        s.p, arrowHead(s.at(ra, 60), QPointF(std::cos(60 * kDeg), std::sin(60 * kDeg)), 7, 3.5), color);
    drawTextLine(s.p, QStringLiteral("顺时针 CW"), s.at(ra + 20, 42), color, { 10, 600 }, TextAlign::center);
}

void ticks(const CircularScene& s)
{
    const double r = s.layout.tickR();
    const TimeUnit unit = s.project.units.timeUnit;
    for (int a = 0; a < 360; a += 5) {
        const bool major = a % 30 == 0;
        const double length = major ? 20 : a % 10 == 0 ? 13 : 7;
        strokePath(s.p, linePath(s.at(r, a), s.at(r + length, a)),
            QColor::fromRgba(major ? s.t.borderStrong : s.t.border), major ? 1.4 : 1);
        if (!major)
            continue;
        const bool quarter = a % 90 == 0;
        drawTextLine(s.p, QString::number(a) + QStringLiteral("°"), s.at(r + 34, a),
            QColor::fromRgba(quarter ? s.t.accent : s.t.textDim), { 10, quarter ? 700 : 400 },
            TextAlign::center);
        const double time = timeValue(unit, a / 360.0 * s.project.cycle.durationMs);
        drawTextLine(s.p, formatFixed(time, unit == TimeUnit::ms ? 0 : 1), s.at(r + 48, a),
            QColor::fromRgba(s.t.textDim), { 10 }, TextAlign::center);
    }
}

// What the circular painter derived on this thread, and its last derivation, whose routes the
// next one takes over where they hold.
struct CircularDerivations {
    DerivedCache<CircularDerived> cache;
    std::shared_ptr<const CircularDerived> last;
};

CircularDerivations& circularDerivations()
{
    thread_local CircularDerivations kept;
    return kept;
}

} // namespace

CircularPainter::CircularPainter(SequencePaintInput input, CircularOverlays overlays)
    : _in(std::move(input))
    , _overlays(std::move(overlays))
{
}

void CircularPainter::deriveAhead(
    const Project& project, const Tokens& tokens, QSizeF size, const QImage& device)
{
    CircularDerivations& kept = circularDerivations();
    const int dpi = textDpi(device);
    kept.cache.deriveAhead(project, size, tokens, dpi, [project, size, dpi, device, previous = kept.last] {
        CircularDerived out = startCircular(project, size, dpi);
        deriveCircular(out, project, &device, previous.get());
        return out;
    });
}

void CircularPainter::paint(QPainter& painter, QSizeF size) const
{
    CircularDerivations& derivations = circularDerivations();
    DerivedCache<CircularDerived>& cache = derivations.cache;
    std::shared_ptr<const CircularDerived>& last = derivations.last;
    thread_local KeptBackground keptBackground;
    // Named so for the threads below, which have kept backgrounds of their own.
    KeptBackground& background = keptBackground;
    const int dpi = textDpi(painter);
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const std::shared_ptr<const CircularDerived> derived = cache.get(_in.project, size, _in.tokens, dpi, [&] {
        CircularDerived out = startCircular(_in.project, size, dpi);
        // The background of a new document is drawn on the pool while the rest is derived:
        // the picture's first paint starts from it.
        const CircularScene early { painter, _in.project, _in.tokens, out, out.layout, _in.criticalEdges,
            _overlays.selectedDep };
        const std::optional<KeptBackground::Target> target = KeptBackground::targetOf(painter);
        const PictureLook look = circularBackgroundLook(early);
        const QRectF bounds = backgroundBounds(early);
        onPoolThreads(
            target && !background.holds(*target, look, bounds) ? 1 : 0, 1,
            [&](int) {
                background.prepare(*target, look, bounds, [&](QPainter& on) { drawBackdrop(early, on); });
            },
            [&] { deriveCircular(out, _in.project, painter.device(), last.get()); });
        return out;
    });
    last = derived;
    const CircularLayout& layout = derived->layout;
    thread_local KeptItems<CircularDerived, PictureItem> items;
    thread_local TiledPicture picture;
    const CircularScene s { painter, _in.project, _in.tokens, *derived, layout, _in.criticalEdges,
        _overlays.selectedDep };
    const ViewState& view = _in.project.viewState;
    // The items hold for any place of the view: a zoom or a pan keeps them.
    KeptItems<CircularDerived, PictureItem>::Key key { derived, unplacedView(view), _in.criticalIds,
        _in.criticalEdges, _in.selectedIds, _overlays.selectedDep, {}, QTransform::TxNone };
    items.reselect(key, [&](QList<PictureItem>& kept, const QString& id, bool selected) {
        markSelected(kept, id, selected, 5, [&](const PictureItem& item) {
            return item.kind == PictureItem::Kind::action ? &_in.project.actions[item.index] : nullptr;
        });
    });
    const QList<PictureItem>& made = items.get(std::move(key),
        [&](QList<PictureItem>& into) { circularPictureItems(into, s, _in.selectedIds, _in.criticalIds); });
    picture.paint(painter, CircularPicture(s, made, background));
    if (_overlays.guideAngle)
        guide(s, *_overlays.guideAngle);
    startMarker(s);
    directionArrow(s);
    if (view.showRuler)
        ticks(s);
    painter.restore();
}

} // namespace kvq
