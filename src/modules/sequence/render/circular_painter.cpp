#include "modules/sequence/render/circular_painter.h"

#include "model/units.h"
#include "modules/sequence/layout/circular_layout.h"
#include "modules/sequence/layout/dep_routes.h"
#include "modules/sequence/render/label_placement.h"
#include "modules/sequence/render/painter_kit.h"
#include "text/number_format.h"

#include <QHash>
#include <QPainter>
#include <QRegion>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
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

void dial(const CircularScene& s)
{
    const QPainterPath disc = circlePath(s.layout.center(), s.layout.tickR() + 10);
    fillPath(s.p, disc, QColor::fromRgba(s.t.ringBg));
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
        fillPath(s.p, band, fill);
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
    strokePath(s.p, circlePath(s.layout.center(), r), QColor::fromRgba(s.t.tickRing), 16);
    for (qsizetype i = 0; i < zones.size(); ++i) {
        const PhaseZone& z = zones[i];
        const Argb color = zoneColors[i % zoneColors.size()];
        for (const auto& [a0, a1] : splitArcs(z.startAngle, z.endAngle))
            strokePath(s.p, arcPath(s.layout.center(), r, a0, a1), colorAt(color, 0.85), 16);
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
    const bool critical = s.criticalEdges.contains(route.key());
    const bool selected = s.selectedDep && *s.selectedDep == route.key();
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
    if (ink.glow)
        strokePath(s.p, path, *ink.glow, 5, Qt::RoundCap);
    strokePath(s.p, path, ink.color, ink.width, Qt::RoundCap);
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
            fillPath(s.p, band, colorAt(a.color, s.t.ghostOpacity));
            fillPath(s.p, band, colorAt(a.color, 0.9));
        } else {
            fillPath(s.p, band, colorAt(a.color, 1));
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
    fillPath(s.p, circlePath(s.layout.center(), std::max(58 - s.layout.ringWidth() / 2, 8.0)),
        QColor::fromRgba(s.t.ringBg));
    if (view.showPhaseBands)
        phaseRing(s);
}

// Everything the background and the lane labels depend on, and what every item shares (the
// layout's centre, ring width and pitch, the palette).
QList<double> backgroundLook(const CircularScene& s, QString& text)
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

// Tiles of a kept picture, a few device pixels a side, and which of them an item's pixels reach.
class TileGrid {
public:
    static constexpr int side = 64;

    TileGrid(QSize pixels, QTransform toImage)
        : _columns((pixels.width() + side - 1) / side)
        , _rows((pixels.height() + side - 1) / side)
        , _toImage(toImage)
        , _scale(std::sqrt(std::abs(toImage.determinant())))
    {
    }

    int count() const { return _columns * _rows; }
    QRect rect(int tile) const { return QRect(tile % _columns * side, tile / _columns * side, side, side); }

    // The tiles within `margin` pixels of the box, in picture pixels.
    void addPixels(QList<int>& tiles, const QRectF& r, double margin) const
    {
        const QRectF m = r.adjusted(-margin, -margin, margin, margin);
        if (!(m.left() < double(_columns) * side && m.right() > 0 && m.top() < double(_rows) * side
                && m.bottom() > 0))
            return;
        const int c0 = int(std::max(m.left(), 0.0)) / side;
        const int c1 = int(std::min(m.right(), double(_columns) * side - 1)) / side;
        const int r0 = int(std::max(m.top(), 0.0)) / side;
        const int r1 = int(std::min(m.bottom(), double(_rows) * side - 1)) / side;
        for (int y = r0; y <= r1; ++y)
            for (int x = c0; x <= c1; ++x)
                tiles.append(y * _columns + x);
    }

    void addBox(QList<int>& tiles, const QRectF& box, double margin) const
    {
        addPixels(tiles, _toImage.mapRect(box), margin);
    }

    // The tiles the stroke `width` wide through the points at(t), t from 0 to 1, reaches.
    template <typename At> void addStroke(QList<int>& tiles, double width, double length, At at) const
    {
        // Samples at most `step` pixels apart: every pixel of the stroke lies within half a step,
        // the half width and a margin for the edges of the nearest sample.
        constexpr double step = 8;
        const double pixels = length * _scale;
        if (!std::isfinite(pixels) || pixels > 1e5) {
            for (int tile = 0; tile < count(); ++tile)
                tiles.append(tile);
            return;
        }
        const int samples = int(std::ceil(pixels / step));
        const double reach = width / 2 * _scale + step / 2 + 3;
        for (int i = 0; i <= samples; ++i) {
            const QPointF p = _toImage.map(at(samples == 0 ? 0.0 : double(i) / samples));
            addPixels(tiles, QRectF(p, p), reach);
        }
    }

    void addArc(QList<int>& tiles, QPointF center, double r, double a0, double a1, double width) const
    {
        addStroke(tiles, width, std::abs(a1 - a0) * kDeg * std::abs(r),
            [&](double f) { return polar(center, r, a0 + (a1 - a0) * f); });
    }

    void addLine(QList<int>& tiles, QPointF a, QPointF b, double width) const
    {
        addStroke(tiles, width, std::hypot(b.x() - a.x(), b.y() - a.y()),
            [&](double f) { return a + (b - a) * f; });
    }

private:
    int _columns;
    int _rows;
    QTransform _toImage;
    double _scale;
};

// One drawn item of the picture above the background: a route, a chip or an action.
struct ItemLook {
    QString text;
    std::array<double, 12> numbers {};
    bool operator==(const ItemLook&) const = default;
};

struct PictureItem {
    enum class Kind { route, chip, action };
    Kind kind;
    qsizetype index;
    ItemLook look;
    bool selected = false;
    bool critical = false;
};

QList<PictureItem> pictureItems(
    const CircularScene& s, const QSet<QString>& selectedIds, const QSet<QString>& criticalIds)
{
    QList<PictureItem> items;
    const qsizetype routes = s.project.viewState.showDeps ? s.d.routes.size() : 0;
    items.reserve(routes * 2 + s.project.actions.size());
    QList<QColor> colors;
    colors.reserve(routes);
    for (qsizetype i = 0; i < routes; ++i) {
        const ArcDepRoute& r = s.d.routes[i];
        const RouteInk ink = routeInk(s, r);
        colors.append(ink.color);
        items.append({ PictureItem::Kind::route, i,
            { {},
                { r.r0, r.r1, r.routeR, r.tipR, r.a0, r.a1,
                    double(
                        int(r.direct) | int(r.clockwise) << 1 | int(r.largeArc) << 2 | int(r.labelOnly) << 3),
                    double(ink.color.rgba()), ink.width, ink.glow ? double(ink.glow->rgba()) : -1 } } });
    }
    for (qsizetype i = 0; i < routes; ++i)
        items.append({ PictureItem::Kind::chip, i,
            { s.d.chipTexts[i],
                { s.d.chipRadii[i], s.d.routes[i].labelAngle, s.d.chipWidths[i],
                    double(colors[i].rgba()) } } });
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
    return items;
}

// The picture beneath the overlays, kept as an image of what the painter reaches: background and
// lane labels, routes, chips, then the actions. A drag step changes a few items: only the tiles
// their old and new pixels reach are drawn again, with every item that reaches them, in the same
// order. A picture is kept from the second paint under the same transform on: a single paint (an
// export, a frame of a pan) is drawn directly.
class KeptPicture {
public:
    void paint(const CircularScene& s, const QSet<QString>& selectedIds, const QSet<QString>& criticalIds);

private:
    struct Key {
        QString text;
        QList<double> background;
        std::array<double, 6> transform {};
        QRect pixels;
        int dpi = 0;
        int hints = 0;
        bool operator==(const Key&) const = default;
    };

    // An item as kept: its look, the tiles it reaches, and for an action its place and, once
    // drawn within a tile, its image.
    struct Kept {
        ItemLook look;
        QList<int> tiles;
        QRect at;
        QImage image;
    };

    Kept keep(const CircularScene& s, const PictureItem& item) const;
    void draw(const CircularScene& s, const PictureItem& item, Kept& kept, bool tile) const;
    void place(qsizetype i, bool add);
    bool tilesCostMore(const QList<PictureItem>& items, const QList<bool>& dirty) const;

    std::optional<Key> _key;
    Key _lastKey; // of the last paint
    QTransform _toImage;
    QImage _under; // the pixels the picture was drawn on
    QImage _base; // with the background and the lane labels
    QImage _picture;
    QList<Kept> _items;
    QList<QList<qsizetype>> _tileItems; // the items reaching each tile, in drawing order
};

void drawItem(const CircularScene& s, const PictureItem& item)
{
    switch (item.kind) {
    case PictureItem::Kind::route:
        drawRoute(s, item.index, routeInk(s, s.d.routes[item.index]));
        return;
    case PictureItem::Kind::chip:
        drawChip(s, item.index, routeInk(s, s.d.routes[item.index]).color);
        return;
    case PictureItem::Kind::action:
        drawAction(s, item.index, item.selected, item.critical);
        return;
    }
}

KeptPicture::Kept KeptPicture::keep(const CircularScene& s, const PictureItem& item) const
{
    const TileGrid grid(_picture.size(), _toImage);
    Kept out { item.look, {}, {}, {} };
    if (item.kind == PictureItem::Kind::route) {
        const ArcDepRoute& r = s.d.routes[item.index];
        if (r.labelOnly)
            return out;
        const RouteInk ink = routeInk(s, r);
        const double width = ink.glow ? 5 : ink.width;
        if (r.direct) {
            grid.addLine(out.tiles, r.q0(), r.p3(), width);
        } else {
            grid.addLine(out.tiles, r.p0(), r.p1(), width);
            grid.addArc(out.tiles, s.layout.center(), r.routeR, r.a0, r.a1, width);
            grid.addLine(out.tiles, r.p2(), r.p3(), width);
        }
        // The arrow head reaches 6.7 from its tip.
        grid.addBox(out.tiles, QRectF(r.p3() - QPointF(8, 8), QSizeF(16, 16)), 3);
    } else if (item.kind == PictureItem::Kind::chip) {
        grid.addBox(out.tiles,
            turnedBounds(s, s.d.chipRadii[item.index], s.d.routes[item.index].labelAngle,
                QSizeF(s.d.chipWidths[item.index] + 6, 20)),
            2);
    } else {
        out.at = (_toImage.mapRect(actionBounds(s, item.index, item.selected)).adjusted(-2, -2, 2, 2)
            & QRectF(_picture.rect()))
                     .toAlignedRect();
        grid.addPixels(out.tiles, out.at, 0);
    }
    std::sort(out.tiles.begin(), out.tiles.end());
    out.tiles.erase(std::unique(out.tiles.begin(), out.tiles.end()), out.tiles.end());
    return out;
}

// Draws the item on the picture's painter, its world transform the picture's. Within a tile, an
// action is copied from an image of it, made on its first use: drawn again, a band and its turned
// label cost many times more.
void KeptPicture::draw(const CircularScene& s, const PictureItem& item, Kept& kept, bool tile) const
{
    if (item.kind != PictureItem::Kind::action || !tile) {
        drawItem(s, item);
        return;
    }
    if (kept.image.isNull() && !kept.at.isEmpty()) {
        kept.image = clearImage(kept.at.size(), _key->dpi);
        if (kept.image.isNull())
            return;
        QPainter p(&kept.image);
        p.setRenderHints(s.p.renderHints());
        p.setWorldTransform(_toImage * QTransform::fromTranslate(-kept.at.left(), -kept.at.top()));
        drawItem(s.on(p), item);
    }
    s.p.setWorldTransform(QTransform());
    s.p.drawImage(kept.at.topLeft(), kept.image);
    s.p.setWorldTransform(_toImage);
}

// Whether drawing the dirty tiles again costs more than drawing the picture whole. A route wider
// than a pixel (a critical or a selected one) is stroked whole for every tile it crosses at many
// times the cost of a hairline; the weights are rough costs of each drawing on the raster engine.
bool KeptPicture::tilesCostMore(const QList<PictureItem>& items, const QList<bool>& dirty) const
{
    const auto wide = [](const PictureItem& item) {
        return item.kind == PictureItem::Kind::route
            && (item.look.numbers[8] > 1 || item.look.numbers[9] != -1);
    };
    const auto cost = [&](const PictureItem& item, bool tile) {
        switch (item.kind) {
        case PictureItem::Kind::route:
            return wide(item) ? 100.0 : tile ? 5.0 : 10.0;
        case PictureItem::Kind::chip:
            return 10.0;
        case PictureItem::Kind::action:
            return tile ? 2.0 : 50.0;
        }
        return 0.0;
    };
    double whole = 0;
    for (const PictureItem& item : items)
        whole += cost(item, false);
    double tiles = 0;
    for (qsizetype tile = 0; tile < dirty.size(); ++tile)
        if (dirty[tile])
            for (const qsizetype i : _tileItems[tile])
                tiles += cost(items[i], true);
    return tiles > whole;
}

void KeptPicture::place(qsizetype i, bool add)
{
    for (const int tile : _items[i].tiles) {
        QList<qsizetype>& members = _tileItems[tile];
        const auto at = std::lower_bound(members.begin(), members.end(), i);
        if (add)
            members.insert(at, i);
        else if (at != members.end() && *at == i)
            members.erase(at);
    }
}

// Whether the image holds the kept pixels in the rectangle.
bool holds(const QImage& image, const QRect& rect, const QImage& kept)
{
    if (kept.size() != rect.size() || kept.format() != image.format())
        return false;
    const size_t bytes = size_t(rect.width()) * 4;
    for (int y = 0; y < rect.height(); ++y)
        if (std::memcmp(
                image.constScanLine(rect.top() + y) + size_t(rect.left()) * 4, kept.constScanLine(y), bytes)
            != 0)
            return false;
    return true;
}

void KeptPicture::paint(
    const CircularScene& s, const QSet<QString>& selectedIds, const QSet<QString>& criticalIds)
{
    QPainter& painter = s.p;
    const QList<PictureItem> items = pictureItems(s, selectedIds, criticalIds);
    const auto drawDirectly = [&] {
        background(s);
        if (s.project.viewState.showLayerLabels)
            laneLabels(s);
        for (const PictureItem& item : items)
            drawItem(s, item);
    };
    // The picture starts from the pixels beneath it, so that it is the very picture a direct
    // drawing leaves: only an image of 32-bit pixels is read so.
    auto* target = dynamic_cast<QImage*>(painter.device());
    const std::optional<DevicePlacement> placement = devicePlacement(painter);
    // The painter's clip, a rectangle or none, is the picture's edge: the raster engine fills
    // edges a little differently within a clip.
    if (!target || !placement
        || (target->format() != QImage::Format_RGB32
            && target->format() != QImage::Format_ARGB32_Premultiplied)
        || (painter.hasClipping() && painter.clipRegion().rectCount() != 1)) {
        drawDirectly();
        return;
    }
    const QRect onTarget = placement->reached.translated(placement->whole).toAlignedRect() & target->rect();
    // A view panned far off the device reaches nothing a picture could hold.
    const QPointF whole = placement->whole;
    if (onTarget.isEmpty() || !(std::abs(whole.x()) < 1e6 && std::abs(whole.y()) < 1e6)) {
        drawDirectly();
        return;
    }
    const QRect pixels = onTarget.translated(-whole.toPoint());
    // Draws on the whole of a kept image as on the painter.
    const auto drawOn = [&](QImage& image, const auto& draw) {
        QPainter p(&image);
        p.setRenderHints(painter.renderHints());
        if (painter.hasClipping())
            p.setClipRect(image.rect());
        p.setWorldTransform(_toImage);
        draw(s.on(p));
    };
    const QTransform& local = placement->local;
    Key key { {}, {}, { local.m11(), local.m12(), local.m21(), local.m22(), local.dx(), local.dy() }, pixels,
        textDpi(painter), int(painter.renderHints()) };
    key.background = backgroundLook(s, key.text);
    if (!_key || !(*_key == key) || !holds(*target, onTarget, _under)) {
        _key.reset();
        _items.clear();
        _under = _base = _picture = QImage();
        if (!(_lastKey == key)) {
            _lastKey = std::move(key);
            drawDirectly();
            return;
        }
        _under = target->copy(onTarget);
        _base = _under.copy();
        _base.setDevicePixelRatio(1);
        _toImage = local * QTransform::fromTranslate(-pixels.left(), -pixels.top());
        drawOn(_base, [&](const CircularScene& on) {
            background(on);
            if (s.project.viewState.showLayerLabels)
                laneLabels(on);
        });
        _key = std::move(key);
    }

    const TileGrid grid(pixels.size(), _toImage);
    QList<bool> dirty(grid.count(), false);
    if (_items.size() != items.size()) {
        // Drawn whole, directly.
        _picture = _base.copy();
        _items.clear();
        _tileItems = QList<QList<qsizetype>>(grid.count());
        drawOn(_picture, [&](const CircularScene& on) {
            for (qsizetype i = 0; i < items.size(); ++i) {
                drawItem(on, items[i]);
                _items.append(keep(s, items[i]));
                place(i, true);
            }
        });
    } else {
        bool changed = false;
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (items[i].look == _items[i].look)
                continue;
            changed = true;
            for (const int tile : _items[i].tiles)
                dirty[tile] = true;
            place(i, false);
            _items[i] = keep(s, items[i]);
            place(i, true);
            for (const int tile : _items[i].tiles)
                dirty[tile] = true;
        }
        if (changed && tilesCostMore(items, dirty)) {
            _picture = _base.copy();
            drawOn(_picture, [&](const CircularScene& on) {
                for (const PictureItem& item : items)
                    drawItem(on, item);
            });
        } else if (changed) {
            // Tile by tile: within a small clip, the raster engine fills the few spans of a route
            // at once instead of handing them to its thread pool.
            QPainter p(&_picture);
            p.setRenderHints(painter.renderHints());
            const CircularScene on = s.on(p);
            for (int tile = 0; tile < grid.count(); ++tile) {
                if (!dirty[tile])
                    continue;
                const QRect r = grid.rect(tile);
                p.setWorldTransform(QTransform());
                p.setClipRect(r);
                p.setCompositionMode(QPainter::CompositionMode_Source);
                p.drawImage(r.topLeft(), _base, r);
                p.setCompositionMode(QPainter::CompositionMode_SourceOver);
                p.setWorldTransform(_toImage);
                for (const qsizetype i : _tileItems[tile])
                    draw(on, items[i], _items[i], true);
            }
        }
    }
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    placement->copy(painter, pixels.topLeft(), _picture);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

bool sameRouteShape(const ArcDepRoute& a, const ArcDepRoute& b)
{
    return a.center == b.center && a.r0 == b.r0 && a.r1 == b.r1 && a.routeR == b.routeR && a.tipR == b.tipR
        && a.a0 == b.a0 && a.a1 == b.a1 && a.direct == b.direct && a.clockwise == b.clockwise
        && a.largeArc == b.largeArc && a.labelOnly == b.labelOnly;
}

// Derives the view anew. A drag step changes one action of a thousand: what `before` derived
// from the same inputs (a route's shape, a dependency's chip text, an action's label) is taken
// from it instead of being built again.
CircularDerived deriveCircular(
    const Project& project, QSizeF size, const QPaintDevice* device, int dpi, const CircularDerived* before)
{
    const FontMeasurer measurer(device);
    CircularDerived out { CircularLayout(project, size), {}, {}, {}, {}, {}, {}, {}, {}, dpi, project.units,
        project.cycle.durationMs, 0, {}, {} };
    const CircularLayout& layout = out.layout;
    out.pitch = layout.pitch();
    out.routes = before ? buildArcDepRoutes(project, layout, before->layout, before->routes)
                        : buildArcDepRoutes(project, layout);
    const bool sameTexts = before && before->dpi == dpi;
    const bool sameChips = sameTexts && before->units == project.units && before->cycleMs == out.cycleMs;
    QList<ArcChipSpot> chips;
    chips.reserve(out.routes.size());
    out.routePaths.reserve(out.routes.size());
    out.chipTexts.reserve(out.routes.size());
    out.chipWidths.reserve(out.routes.size());
    for (qsizetype i = 0; i < out.routes.size(); ++i) {
        const ArcDepRoute& route = out.routes[i];
        const bool known = before && i < before->routes.size();
        if (route.labelOnly)
            out.routePaths.append(QPainterPath());
        else if (known && sameRouteShape(route, before->routes[i]))
            out.routePaths.append(before->routePaths[i]);
        else
            out.routePaths.append(route.buildPath());
        if (sameChips && known && route.dep == before->routes[i].dep) {
            out.chipTexts.append(before->chipTexts[i]);
            out.chipWidths.append(before->chipWidths[i]);
        } else {
            const QString text = route.dep.fromId + QStringLiteral("→") + route.dep.toId + QLatin1Char(' ')
                + depTypeMark(route.dep, project);
            out.chipTexts.append(elideText(text, chipStyle, device, maxChipText));
            out.chipWidths.append(arcChipWidth(measurer, out.chipTexts.last()));
        }
        chips.append({ route.labelR, route.labelAngle, out.chipTexts.last() });
    }
    const bool sameSpots = sameTexts && before->layout.center() == layout.center();
    out.chipRadii = placeArcChips(measurer, chips, layout.center(),
        sameSpots ? before->chipSpots : QList<ArcChipSpot>(), sameSpots ? before->chipRadii : QList<double>(),
        out.chipWidths);
    out.chipSpots = std::move(chips);
    out.laneLabelAngles = laneFreeAngles(project.actions, project.renderLanes());
    const ActionList* earlier = before ? &before->layout.project().actions : nullptr;
    out.actionRadii.reserve(project.actions.size());
    out.labelRooms.reserve(project.actions.size());
    out.actionLabels.reserve(project.actions.size());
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
        const double room = circularLabelRoom(a, r, layout.pitch() / 2);
        out.labelRooms.append(room);
        out.actionLabels.append(circularActionLabel(measurer, int(i + 1), a, room));
    }
    return out;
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

} // namespace

CircularPainter::CircularPainter(SequencePaintInput input, CircularOverlays overlays)
    : _in(std::move(input))
    , _overlays(std::move(overlays))
{
}

void CircularPainter::paint(QPainter& painter, QSizeF size) const
{
    thread_local DerivedCache<CircularDerived> cache;
    thread_local std::shared_ptr<const CircularDerived> last;
    const int dpi = textDpi(painter);
    const std::shared_ptr<const CircularDerived> derived = cache.get(_in.project, size, _in.tokens, dpi,
        [&] { return deriveCircular(_in.project, size, painter.device(), dpi, last.get()); });
    last = derived;
    const CircularLayout& layout = derived->layout;
    thread_local KeptPicture picture;
    const CircularScene s { painter, _in.project, _in.tokens, *derived, layout, _in.criticalEdges,
        _overlays.selectedDep };
    const ViewState& view = _in.project.viewState;
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    picture.paint(s, _in.selectedIds, _in.criticalIds);
    if (_overlays.guideAngle)
        guide(s, *_overlays.guideAngle);
    startMarker(s);
    directionArrow(s);
    if (view.showRuler)
        ticks(s);
    painter.restore();
}

} // namespace kvq
