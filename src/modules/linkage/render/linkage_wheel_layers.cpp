/*
 * Draws gears, the meshes between them, eccentrics and cams in world units. Each entry point walks
 * one list of the scene's document, skips what is hidden or has no usable position, and paints an
 * element's pieces from the bottom up, with the caption last or nearly so. Sizes passed through px
 * keep their measure on the screen, while bare numbers grow with the zoom. Rotation shows through
 * marks placed from the element's own angle, such as teeth, ticks and pointer lines.
 */
#include "modules/linkage/domain/linkage_geometry.h"
#include "modules/linkage/render/linkage_layers.h"
#include "text/number_format.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace kvq::linkage_draw {

namespace {

// The unit direction of an angle in radians; y grows downwards, so a growing angle turns clockwise
// on the screen.
QPointF polar(double angle)
{
    return { std::cos(angle), std::sin(angle) };
}

// The hub of a wheel or disc: a surface-filled ring in the element's colour.
void hub(const LinkagePaintScene& s, QPointF at, double radius, const QColor& c, double width)
{
    // The opaque-coloured fill goes first to cover the lines that run into the centre, so callers
    // draw the hub after those lines.
    fillCircle(s.p, at, radius, QColor::fromRgba(s.t.surface));
    strokeCircle(s.p, at, radius, c, width);
}

// Shows the gear from the side as a cone: the axis runs along u, and the base is the line from a
// to b through the centre c, at right angles to the axis. The radius is the one the caller has
// already raised to at least 4.
void bevelGear(const LinkagePaintScene& s, const LinkGear& gear, QPointF c, const QColor& color,
    bool selected, double radius)
{
    const double alpha = gear.axisAngle * M_PI / 180;
    const QPointF u = polar(alpha);
    const QPointF v(-u.y(), u.x());
    // The cone's height is radius / tan(delta). For radius 20, a cone angle of 45 gives 20; at 5
    // degrees the 229 is cut to 4 * 20 = 80, and at 85 degrees the 1.75 is raised to 10. Limiting
    // the angle first keeps the tangent away from 0.
    const double delta = std::clamp(gear.coneAngle, 5.0, 85.0) * M_PI / 180;
    const double apexDistance = std::clamp(radius / std::tan(delta), 0.5 * radius, 4 * radius);
    const QPointF apex = c - u * apexDistance;
    const QPointF a = c - v * radius;
    const QPointF b = c + v * radius;
    const QPainterPath cone = polygonPath({ apex, a, b });
    fillPath(s.p, cone, withAlpha(color, 0.1));
    dashLine(s, apex, c + u * (0.18 * radius), withAlpha(color, 0.5), s.px(1));
    strokeLine(s.p, apex, a, withAlpha(color, 0.42), s.px(1.1));
    strokeLine(s.p, apex, b, withAlpha(color, 0.42), s.px(1.1));
    strokeLine(s.p, a, b, color, s.px(2.2), Qt::RoundCap);
    const int teeth = std::clamp(gear.teeth, 6, 80);
    const double toothLength = std::clamp(0.13 * radius, 3.0, 7.0);
    // All ticks share one path, so translucent strokes that overlap are blended once and do not
    // darken each other.
    QPainterPath ticks;
    for (int i = 0; i < teeth; ++i) {
        // Projects teeth spread evenly around the rim onto the base line, so they crowd towards
        // its ends and slide along it as the gear turns. A sine of 0 puts the tooth at the middle,
        // 1 at 0.96 and -1 at 0.04 of the way from a to b.
        const double q = std::clamp(0.46 * std::sin(gear.angle + 2 * M_PI * i / teeth) + 0.5, 0.02, 0.98);
        const QPointF foot = a + (b - a) * q;
        ticks.addPath(linePath(foot, foot - u * toothLength));
    }
    strokePath(s.p, ticks, withAlpha(color, 0.85), s.px(1.2), Qt::RoundCap);
    hub(s, c, 3.4, color, s.px(1.3));
    if (selected)
        strokePath(s.p, cone, tokenColor(s.t.accent, 0.9), s.px(1.7));
    // The caption tells the stored tooth count and cone angle, not the limited values used for the
    // drawing, and sits 12 units beyond the end b of the base.
    drawLinkageLabel(s,
        QStringLiteral("Z") + QString::number(gear.teeth) + QStringLiteral(" δ")
            + formatFixed(gear.coneAngle, 0) + QStringLiteral("°"),
        c + v * (radius + 12) + u * (0.15 * gear.faceWidth), tokenColor(s.t.textMute));
}

// Radial strokes from radius r0 to r1 at count angles spread evenly from start, as one path.
QPainterPath spokes(QPointF c, double start, int count, double step, double r0, double r1)
{
    QPainterPath path;
    for (int i = 0; i < count; ++i) {
        const QPointF dir = polar(start + step * i);
        path.addPath(linePath(c + dir * r0, c + dir * r1));
    }
    return path;
}

void gearBody(const LinkagePaintScene& s, const LinkGear& gear, QPointF c, const QColor& color, double radius)
{
    // The module is the pitch diameter over the tooth count: radius 40 with 20 teeth gives 4,
    // hence an addendum of 4 and a dedendum of 5. A profile shift of 0.5 turns these into 6 and 3.
    // Without a positive module the sizes derived from the drawn radius stay in force.
    const double module = gear.teeth > 0 ? 2 * gear.radius / gear.teeth : 0;
    double addendum = std::clamp(0.13 * radius, 3.0, 8.0);
    double dedendum = 0.8 * addendum;
    if (module > 0) {
        addendum = (1 + gear.profileShift) * module;
        dedendum = (1.25 - gear.profileShift) * module;
    }
    switch (gear.kind) {
    case LinkGearKind::gear: {
        // The spacing comes from the limited count, so the strokes still close the full circle.
        // The floor of 1 on the inner radius keeps a dedendum larger than the radius from carrying
        // the strokes past the centre.
        const int n = std::clamp(gear.teeth, 6, 200);
        strokePath(s.p,
            spokes(c, gear.angle, n, 2 * M_PI / n, std::max(1.0, radius - dedendum), radius + addendum),
            withAlpha(color, 0.9), std::max(1.2, 0.55 * addendum), Qt::RoundCap);
        if (module > 0) {
            const QPointF half(radius - dedendum, 0);
            dashLine(s, c - half, c + half, withAlpha(color, 0.18), s.px(0.5));
        }
        break;
    }
    case LinkGearKind::friction:
        // The radius is at least 4 here, so the inner end of these strokes never falls below 0.
        strokePath(s.p, spokes(c, gear.angle, 24, 2 * M_PI / 24, radius - 4, radius), withAlpha(color, 0.55),
            s.px(1));
        break;
    case LinkGearKind::pulley:
        // Every measure is a share of the radius, so the spokes, ending at 0.54, stop just inside
        // the inner ring at 0.56 whatever the size.
        strokeCircle(s.p, c, 0.78 * radius, withAlpha(color, 0.55), s.px(1.1));
        strokeCircle(s.p, c, 0.56 * radius, withAlpha(color, 0.55), s.px(1.1));
        strokePath(s.p, spokes(c, gear.angle, 6, M_PI / 3, 0.22 * radius, 0.54 * radius),
            withAlpha(color, 0.5), s.px(1.2));
        break;
    case LinkGearKind::sprocket: {
        const int n = std::clamp(gear.teeth, 6, 80);
        // The dots are centred on the pitch circle and sized in screen pixels, so they stay
        // visible at a low zoom.
        QPainterPath dots;
        for (int i = 0; i < n; ++i)
            dots.addEllipse(c + polar(gear.angle + 2 * M_PI * i / n) * radius, s.px(2.2), s.px(2.2));
        fillPath(s.p, dots, withAlpha(color, 0.85));
        break;
    }
    // Bevel gears do not get here, as paintLinkageGears hands them to bevelGear and moves on.
    case LinkGearKind::bevel:
        break;
    }
}

// The centre point of a wheel, cam or eccentric that is drawn: the element and its point are
// shown and the point lies somewhere.
const LinkPoint* drawnCenter(const LinkagePaintScene& s, const QString& elementId, const QString& pointId)
{
    // A null result covers a hidden element, an unknown point id, a hidden point and a position
    // that is not finite, so callers need one test only.
    const LinkPoint* center = s.point(pointId);
    if (s.hidden(elementId) || !center || s.hidden(center->id) || !isFinitePoint(center->pos()))
        return nullptr;
    return center;
}

} // namespace

void paintLinkageGears(const LinkagePaintScene& s)
{
    for (const LinkGear& gear : s.doc.gears) {
        const LinkPoint* center = drawnCenter(s, gear.id, gear.center);
        if (!center)
            continue;
        const QPointF c = center->pos();
        // Also for a radius that is not a number.
        const double radius = gear.radius >= 4 ? gear.radius : 4.0;
        // A radius that is not a number has become 4 above, so what is turned away here is an
        // infinite one.
        if (!std::isfinite(radius))
            continue;
        const QColor color = s.display(gear.color);
        const bool selected = s.isSelected(gear.id);
        if (gear.kind == LinkGearKind::bevel) {
            bevelGear(s, gear, c, color, selected, radius);
            continue;
        }
        if (selected)
            strokeCircle(s.p, c, radius + 5, tokenColor(s.t.accent, 0.75), s.px(1.4));
        fillCircle(s.p, c, radius, withAlpha(color, 0.13));
        strokeCircle(s.p, c, radius, color, 1.8);
        gearBody(s, gear, c, color, radius);
        // The pointer turns with the gear; it is drawn before the hub, whose fill covers its inner
        // end.
        strokeLine(s.p, c, c + polar(gear.angle) * (0.78 * radius), withAlpha(color, 0.9), 1.2);
        hub(s, c, 3.6, color, 1.2);
        drawLinkageLabel(s, gear.label, QPointF(c.x(), c.y() - radius - 8), QColor::fromRgba(s.t.textSub));
    }
}

void paintLinkageMeshes(const LinkagePaintScene& s)
{
    const QColor line = tokenColor(s.t.textDim, 0.55);
    const QColor muted = tokenColor(s.t.textMute);
    const double width = s.px(1.1);
    for (const LinkMesh& mesh : s.doc.meshes) {
        if (s.hidden(mesh.id))
            continue;
        const LinkGear* ga = s.doc.gearById(mesh.a);
        const LinkGear* gb = s.doc.gearById(mesh.b);
        if (!ga || !gb || s.hidden(ga->id) || s.hidden(gb->id))
            continue;
        const LinkPoint* pa = s.point(ga->center);
        const LinkPoint* pb = s.point(gb->center);
        if (!pa || !pb)
            continue;
        // Centres less than 1 apart or not finite give no span, so the division by d below cannot
        // meet a zero.
        const std::optional<LinkSpan> span = linkSpan(pa->pos(), pb->pos(), 1);
        if (!span)
            continue;
        const QPointF ca = span->a;
        const QPointF cb = span->b;
        const double d = span->length;
        const QPointF e = span->u;
        const QPointF n = span->n;
        const QPointF mid = (ca + cb) / 2;
        // The caption stands on the side of n; the extra label of an internal mesh goes to the
        // other side, so that the two do not overlap.
        const QPointF caption = mid + n * 14;
        const auto ratio = [](double r) -> QString { return formatFixed(r, 2) + QStringLiteral(":1"); };
        if (mesh.kind == LinkMeshKind::chain || mesh.kind == LinkMeshKind::belt) {
            const double ra = ga->radius;
            const double rb = gb->radius;
            // Both outer tangents touch the two wheels at the same angle from the line of centres.
            // Radii 30 and 10 at distance 40 give acos(0.5) = 60 degrees, and equal radii give 90,
            // which makes the runs parallel. The clamp serves a wheel lying inside the other,
            // where the quotient leaves -1 to 1.
            const double turn = std::acos(std::clamp((ra - rb) / d, -1.0, 1.0));
            for (const double sign : { 1.0, -1.0 }) {
                const double cosE = std::cos(sign * turn);
                const double sinE = std::sin(sign * turn);
                // The direction e turned by plus or minus that angle; scaled by each radius it
                // leads from either centre to its touching point.
                const QPointF w(e.x() * cosE - e.y() * sinE, e.x() * sinE + e.y() * cosE);
                if (mesh.kind == LinkMeshKind::chain)
                    dashLine(s, ca + w * ra, cb + w * rb, line, width);
                else
                    strokeLine(s.p, ca + w * ra, cb + w * rb, line, width);
            }
            const char* kind = mesh.kind == LinkMeshKind::chain ? "链 " : "带 ";
            drawLinkageLabel(s, QString::fromUtf8(kind) + ratio(ra / rb), caption, muted);
            continue;
        }
        dashLine(s, ca, cb, line, width);
        // Radii 40 and 20 show as 2.00:1. A second gear of radius 0.1 or less shows 1.00:1 instead
        // of a huge or undefined quotient.
        const QString shown = ratio(gb->radius > 0.1 ? ga->radius / gb->radius : 1.0);
        if (mesh.kind == LinkMeshKind::friction)
            drawLinkageLabel(s, QStringLiteral("摩擦 ") + shown, caption, muted);
        else if (mesh.kind == LinkMeshKind::bevel)
            drawLinkageLabel(s, QStringLiteral("伞齿轮 ") + shown, caption, muted);
        else
            drawLinkageLabel(s, shown, caption, muted);
        if (mesh.kind == LinkMeshKind::internal)
            drawLinkageLabel(s, QStringLiteral("内啮合"), mid - n * 16, muted);
    }
}

void paintLinkageEccentrics(const LinkagePaintScene& s)
{
    for (const LinkEccentric& e : s.doc.eccentrics) {
        const LinkPoint* pivot = drawnCenter(s, e.id, e.pivot);
        if (!pivot)
            continue;
        const QPointF p = pivot->pos();
        const double r = e.radius;
        // The disc's centre d lies off the pivot p by the eccentricity, so a change of angle
        // carries the whole disc around p.
        const QPointF d = p + polar(e.angle) * e.eccentricity;
        if (!isFinitePoint(d) || !std::isfinite(r))
            continue;
        const QColor color = s.display(e.color);
        const bool selected = s.isSelected(e.id);
        dashLine(s, p, d, withAlpha(color, 0.55), s.px(1));
        fillCircle(s.p, d, r, withAlpha(color, 0.12));
        strokeCircle(s.p, d, r, selected ? tokenColor(s.t.accent) : color, selected ? 2.4 : 1.9);
        QPainterPath ticks;
        for (int i = 0; i < 12; ++i) {
            const QPointF dir = polar(e.angle + i * M_PI / 6);
            ticks.addPath(linePath(d + dir * (r - 5), d + dir * r));
        }
        strokePath(s.p, ticks, withAlpha(color, 0.4), s.px(1));
        strokeLine(s.p, d, d + polar(e.angle) * (0.8 * r), withAlpha(color, 0.9), 1.2);
        hub(s, d, 3.4, color, 1.2);
        // This upright cross marks the pivot and does not turn with the disc, whose own centre
        // carries the hub.
        strokeLine(s.p, p - QPointF(6, 0), p + QPointF(6, 0), color, 1.4);
        strokeLine(s.p, p - QPointF(0, 6), p + QPointF(0, 6), color, 1.4);
        if (const LinkPoint* follower = e.follower.isEmpty() ? nullptr : s.point(e.follower)) {
            const QPointF f = follower->pos();
            const double gap = QLineF(d, f).length();
            // Starts on the rim, not at the centre: with d at 0, the follower at 50 and r = 20,
            // the line runs from 20 to 50. The lower limit on the gap keeps the division away from
            // 0.
            if (gap > 0.5 && std::isfinite(gap))
                strokeLine(s.p, d + (f - d) / gap * r, f, withAlpha(color, 0.55), s.px(1));
        }
        // An eccentric without a label shows its id, and only while it is selected.
        if (!e.label.isEmpty() || selected)
            drawLinkageLabel(s, e.label.isEmpty() ? e.id : e.label, QPointF(p.x(), p.y() - r - 14),
                QColor::fromRgba(s.t.textSub));
    }
}

void paintLinkageCams(const LinkagePaintScene& s)
{
    for (const LinkCam& cam : s.doc.cams) {
        const LinkPoint* center = drawnCenter(s, cam.id, cam.center);
        if (!center)
            continue;
        const QPointF c = center->pos();
        // Half axes of 0 or below, or no number at all, are drawn at the smallest size.
        const double rx = cam.rx >= 2 ? cam.rx : 2.0;
        const double ry = cam.ry >= 2 ? cam.ry : 2.0;
        const QColor color = s.display(cam.color);
        // Samples the profile every 3.75 degrees; the 97th sample falls on the full turn and meets
        // the first again. Samples that are not finite are dropped.
        QPolygonF outline;
        outline.reserve(97);
        for (int i = 0; i <= 96; ++i) {
            const double theta = 2 * M_PI * i / 96;
            const QPointF at = c + polar(theta) * camRadiusAt(cam, theta);
            if (isFinitePoint(at))
                outline.append(at);
        }
        QPainterPath profile;
        profile.addPolygon(outline);
        profile.closeSubpath();
        fillPath(s.p, profile, withAlpha(color, 0.16));
        strokePath(s.p, profile, s.isSelected(cam.id) ? tokenColor(s.t.accent) : color, 1.9);
        // The raised half axes serve only this circle and the height of the label; the profile
        // itself comes from camRadiusAt.
        strokeCircle(s.p, c, std::min(rx, ry), withAlpha(color, 0.28), s.px(1));
        fillCircle(s.p, c, 3.2, color);
        if (const LinkPoint* follower = cam.follower.isEmpty() ? nullptr : s.point(cam.follower)) {
            const QPointF f = follower->pos();
            const double gap = QLineF(c, f).length();
            if (gap > 1 && std::isfinite(gap)) {
                // The line starts where the direction from the cam's centre to the follower
                // crosses the profile, so the radius is taken at that very angle, measured in
                // world directions as in the sampling loop.
                const double contact = camRadiusAt(cam, std::atan2(f.y() - c.y(), f.x() - c.x()));
                strokeLine(s.p, c + (f - c) / gap * contact, f, withAlpha(color, 0.55), s.px(1.2));
            }
            // The ring stands outside the distance test, so a follower on top of the centre is
            // still marked.
            strokeCircle(s.p, f, 7, s.display(follower->color), 1.6);
        }
        drawLinkageLabel(
            s, cam.label, QPointF(c.x(), c.y() - std::max(rx, ry) - 12), QColor::fromRgba(s.t.textSub));
    }
}

} // namespace kvq::linkage_draw
