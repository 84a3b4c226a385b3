// The element creation commands of LinkageCommands.

#include "modules/linkage/domain/linkage_geometry.h"
#include "modules/linkage/domain/linkage_templates.h"
#include "modules/linkage/linkage_command_kit.h"
#include "modules/linkage/linkage_commands.h"
#include "state/command_host.h"
#include "text/number_format.h"

#include <QLineF>
#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

namespace kvq {

using linkcmd::isFinite;
using linkcmd::kSettleIterations;
using linkcmd::radians;
using linkcmd::withAppended;

namespace {

constexpr int kTemplateIterations = 60;
// Cams, eccentrics, springs and dampers get these fixed opaque colours, while points, bars, gears
// and reference lines take the host's current drawing colour.
constexpr Argb kCamColor = 0xfff472b6;
constexpr Argb kEccentricColor = 0xff94a3b8;
constexpr Argb kSpringColor = 0xff34d399;
constexpr Argb kDamperColor = 0xffa78bfa;

// The side of the square a new template is fitted into, by template.
double templateSize(LinkageTemplate kind)
{
    switch (kind) {
    case LinkageTemplate::fourBar:
    case LinkageTemplate::damperAssist:
        return 210;
    case LinkageTemplate::doubleCrank:
    case LinkageTemplate::sliderCrank:
    case LinkageTemplate::gearTrain:
        return 230;
    case LinkageTemplate::frictionPair:
        return 180;
    case LinkageTemplate::camFollower:
        return 130;
    case LinkageTemplate::cylinder:
        return 170;
    }
    // Reached just for a value outside the enumerators listed above.
    return 210;
}

// The distance of two points of the document; 0 when either is missing.
double pointDistance(const LinkageDoc& doc, const QString& a, const QString& b)
{
    const LinkPoint* pa = doc.pointById(a);
    const LinkPoint* pb = doc.pointById(b);
    return pa && pb ? QLineF(pa->pos(), pb->pos()).length() : 0;
}

// Freezes a finished working copy. The result is const, so edits to the copy must come before this
// call; later changes go through functions that return a new document.
LinkageDocPtr shared(LinkageDoc doc)
{
    return std::make_shared<const LinkageDoc>(std::move(doc));
}

} // namespace

// Adds an anchored point to the working copy and returns its id. Ids are drawn against the
// committed document, which doesn't know the copy's additions, so drawn carries those already
// handed out in this command. The position is used as given; snapping is up to the caller.
QString LinkageCommands::_appendCentrePoint(LinkageDoc& doc, QPointF position, QStringList& drawn) const
{
    LinkPoint p;
    p.id = _doc()->newId(QStringLiteral("P"), drawn);
    p.x = position.x();
    p.y = position.y();
    p.anchor = true;
    p.color = _host.drawColor();
    drawn.append(p.id);
    doc.points.append(p);
    return p.id;
}

// The common end of the creation commands: it sets the selection, solves the new document and
// commits the result with its status text.
void LinkageCommands::_commitCreated(
    LinkageDocPtr doc, QStringList selection, const QString& status, int iterations)
{
    _selection = std::move(selection);
    _changeLinkage(linkcmd::solved(doc, iterations), status, true);
}

void LinkageCommands::addLinkagePoint(QPointF position, bool anchor)
{
    if (!isFinite(position))
        return;
    LinkageDoc d = *_doc();
    QStringList drawn;
    const QString id = _appendCentrePoint(d, _snapLinkage(position), drawn);
    // _appendCentrePoint makes an anchor in every case; last() is the point it has just appended,
    // so this must follow the call directly.
    d.points.last().anchor = anchor;
    _commitCreated(
        shared(std::move(d)), { id }, anchor ? QStringLiteral("添加机架点") : QStringLiteral("添加铰接点"));
}

// The centre isn't snapped, unlike that of the other placed elements. An infinite length is
// allowed in and clamped, but NaN must be turned away first because std::clamp would pass it
// through.
void LinkageCommands::addLinkageSliderAt(QPointF centre, double angleDeg, double length)
{
    if (!isFinite(centre) || !std::isfinite(angleDeg) || std::isnan(length))
        return;
    // A length of 5 becomes 20 and an infinite one 4000; the status text shows the clamped figure.
    const double railLength = std::clamp(length, 20.0, 4000.0);
    LinkPoint p;
    p.id = _doc()->newId(QStringLiteral("P"));
    p.x = centre.x();
    p.y = centre.y();
    p.kind = LinkPointKind::slider;
    p.slideAngle = angleDeg;
    // The rail takes the same centre as the point, so the slider starts exactly on its rail.
    p.slideX = centre.x();
    p.slideY = centre.y();
    p.slideLength = railLength;
    p.color = _host.drawColor();
    _commitCreated(withAppended(*_doc(), &LinkageDoc::points, p), { p.id },
        QStringLiteral("添加滑块（") + formatFixed(angleDeg, 0) + QStringLiteral("° · 长 ")
            + formatFixed(railLength, 0) + QStringLiteral("）：拖动滑块或用杆件连接铰点"),
        kSettleIterations);
}

// Places a gear on a new anchored point and, if a partner is named, couples the two in the same
// commit. Returns nothing when the position isn't finite or the radius is NaN.
std::optional<LinkGear> LinkageCommands::addLinkageGearAt(
    QPointF position, LinkGearKind kind, std::optional<QString> meshPartner, double radius)
{
    if (!isFinite(position) || std::isnan(radius))
        return std::nullopt;
    LinkageDoc d = *_doc();
    QStringList drawn;
    LinkGear g;
    g.center = _appendCentrePoint(d, _snapLinkage(position), drawn);
    g.id = _doc()->newId(QStringLiteral("G"), drawn);
    g.radius = std::clamp(radius, 8.0, 400.0);
    // One tooth per 3.2 units of radius, and at least 8: a radius of 64 gives 20 teeth, while 16
    // would give 5 and is raised to 8.
    g.teeth = std::max(8, clampedIntPart(std::round(radius / 3.2), 8, INT_MAX));
    g.kind = kind;
    g.color = _host.drawColor();
    d.gears.append(g);
    LinkageDocPtr next = shared(std::move(d));
    // The gear must already be in the document for the mesh to refer to it. The mesh kind follows
    // from both gears, and external is passed when the partner can't be found.
    if (meshPartner) {
        const LinkGear* partner = next->gearById(*meshPartner);
        next = linkageWithMesh(
            next, *meshPartner, g.id, partner ? linkageMeshKindFor(g, *partner) : LinkMeshKind::external);
    }
    _commitCreated(next, { g.id },
        QStringLiteral("添加") + linkEnumShown(kind)
            + (meshPartner ? QStringLiteral("并自动啮合") : QString()));
    // Read back after the commit, so the caller gets the gear as the solved document holds it. The
    // dereference counts on _changeLinkage having put the new document in place.
    return *_doc()->gearById(g.id);
}

// The follower id is stored without a lookup, and an absent one becomes an empty string. Radii are
// clamped to 2 through 2000; NaN is refused beforehand because clamping would not remove it.
std::optional<LinkCam> LinkageCommands::addLinkageCamAt(
    QPointF position, std::optional<QString> follower, double rx, double ry)
{
    if (!isFinite(position) || std::isnan(rx) || std::isnan(ry))
        return std::nullopt;
    LinkageDoc d = *_doc();
    QStringList drawn;
    LinkCam cam;
    cam.center = _appendCentrePoint(d, _snapLinkage(position), drawn);
    cam.id = _doc()->newId(QStringLiteral("C"), drawn);
    cam.rx = std::clamp(rx, 2.0, 2000.0);
    cam.ry = std::clamp(ry, 2.0, 2000.0);
    cam.lobes = 2;
    cam.lift = 0.18;
    cam.follower = follower.value_or(QString());
    cam.color = kCamColor;
    d.cams.append(cam);
    _commitCreated(shared(std::move(d)), { cam.id },
        follower ? QStringLiteral("添加凸轮并吸附从动件") : QStringLiteral("添加凸轮"), kSettleIterations);
    return *_doc()->camById(cam.id);
}

// Takes no size from the caller: the radius and eccentricity are fixed starting values, and the
// pivot is a new anchored point at the snapped position.
std::optional<LinkEccentric> LinkageCommands::addLinkageEccentricAt(QPointF position)
{
    if (!isFinite(position))
        return std::nullopt;
    LinkageDoc d = *_doc();
    QStringList drawn;
    LinkEccentric e;
    e.pivot = _appendCentrePoint(d, _snapLinkage(position), drawn);
    e.id = _doc()->newId(QStringLiteral("E"), drawn);
    e.radius = 40;
    e.eccentricity = 12;
    e.color = kEccentricColor;
    d.eccentrics.append(e);
    _commitCreated(shared(std::move(d)), { e.id }, QStringLiteral("添加偏心轮"), kSettleIterations);
    return *_doc()->eccentricById(e.id);
}

// Lays out two bevel gears whose axes meet at the snapped position. With axis angle 0, shaft angle
// 90°, both cone angles 45° and both pitch radii 40, the cone distance is 40 / sin 45° ≈ 56.6, and
// the centres lie 40 from the apex along the two axes.
void LinkageCommands::addLinkageBevelPairAt(QPointF position, const LinkBevelPairSpec& spec)
{
    const auto [delta1, delta2] = spec.coneAngles();
    // Pitch radius from teeth and module: 20 teeth of module 4 give 40.
    const double r1 = spec.teeth1 * spec.module / 2;
    const double r2 = spec.teeth2 * spec.module / 2;
    const double sin1 = std::sin(radians(delta1));
    // A cone angle near zero would make the quotient blow up, so the pitch radius stands in for
    // the cone distance there.
    const double coneDistance = std::abs(sin1) < 0.000001 ? r1 : r1 / sin1;
    const QPointF apex = _snapLinkage(position);
    const double phi = radians(spec.axisAngle);
    const double sigma = radians(spec.shaftAngle);
    // Each centre sits on its own axis, at the cone distance times the cosine of its cone angle;
    // the second axis is turned from the first by the shaft angle.
    const QPointF centre1
        = apex + QPointF(std::cos(phi), std::sin(phi)) * coneDistance * std::cos(radians(delta1));
    const QPointF centre2 = apex
        + QPointF(std::cos(phi + sigma), std::sin(phi + sigma)) * coneDistance * std::cos(radians(delta2));
    // Tests the derived geometry rather than each field of the spec, and does so before the
    // document is copied, so an unusable spec changes nothing.
    if (!isFinite(centre1) || !isFinite(centre2) || !std::isfinite(r1) || !std::isfinite(r2))
        return;

    LinkageDoc d = *_doc();
    QStringList drawn;
    const QString p1 = _appendCentrePoint(d, centre1, drawn);
    const QString p2 = _appendCentrePoint(d, centre2, drawn);
    LinkGear g1;
    g1.id = _doc()->newId(QStringLiteral("G"), drawn);
    // Without this the second gear would be offered the same id, because g1 isn't in the committed
    // document yet. The point ids were added by _appendCentrePoint.
    drawn.append(g1.id);
    g1.center = p1;
    g1.radius = r1;
    g1.teeth = spec.teeth1;
    g1.kind = LinkGearKind::bevel;
    g1.color = _host.drawColor();
    g1.profileShift = spec.profileShift1;
    g1.pressureAngle = spec.pressureAngle;
    g1.faceWidth = spec.faceWidth;
    g1.coneAngle = delta1;
    g1.shaftAngle = spec.shaftAngle;
    g1.spiralAngle = spec.spiralAngle;
    g1.axisAngle = spec.axisAngle;
    g1.leftHand = spec.leftHand;
    // Starts as a copy, so pressure angle, face width, shaft angle, spiral angle and colour are
    // shared by the pair. A new field that differs between the gears must be overridden below.
    LinkGear g2 = g1;
    g2.id = _doc()->newId(QStringLiteral("G"), drawn);
    g2.center = p2;
    g2.radius = r2;
    g2.teeth = spec.teeth2;
    g2.profileShift = spec.profileShift2;
    g2.coneAngle = delta2;
    g2.axisAngle = spec.axisAngle + spec.shaftAngle;
    // Meshing spiral bevel gears have opposite hands.
    g2.leftHand = !spec.leftHand;
    d.gears << g1 << g2;
    _commitCreated(linkageWithMesh(shared(std::move(d)), g1.id, g2.id, LinkMeshKind::bevel), { g1.id, g2.id },
        QStringLiteral("伞齿轮副：Z") + QString::number(spec.teeth1) + QStringLiteral("/Z")
            + QString::number(spec.teeth2) + QStringLiteral("  m") + formatFixed(spec.module, 2)
            + QStringLiteral("  Σ") + formatFixed(spec.shaftAngle, 0) + QStringLiteral("°  δ1 ")
            + formatFixed(delta1, 1) + QStringLiteral("°"));
}

void LinkageCommands::addLinkageMesh(const QString& gearA, const QString& gearB, LinkMeshKind kind)
{
    const LinkGear* a = _doc()->gearById(gearA);
    const LinkGear* b = _doc()->gearById(gearB);
    // Written as !(radius > 0) so that a NaN radius is refused along with zero and negative ones.
    if (gearA == gearB || !a || !b || !(a->radius > 0) || !(b->radius > 0))
        return;
    // A pair of wheels has one coupling: a new kind replaces the one they have, and a second one
    // left by an older file goes with it.
    const LinkageDocPtr coupled = linkageWithMesh(_doc(), gearA, gearB, kind);
    const auto joins
        = [&](const LinkMesh& m) { return (m.a == gearA && m.b == gearB) || (m.a == gearB && m.b == gearA); };
    QList<LinkMesh> meshes = coupled->meshes;
    // Takes the first mesh joining the two gears, in either order, as the one to keep. There is no
    // test for the end of the list: the code relies on linkageWithMesh having left such a mesh.
    const QString kept = std::find_if(meshes.cbegin(), meshes.cend(), joins)->id;
    meshes.removeIf([&](const LinkMesh& m) { return joins(m) && m.id != kept; });
    _changeLinkage(
        coupled->copyWith({ .meshes = meshes }), QStringLiteral("添加") + linkEnumShown(kind), true);
}

// Picks a target that can really turn or slide. A slider point gets a linear motor; an anchored
// point passes the motor to its first bar; a free point passes it to the first bar whose other end
// is anchored. Refusals return before the commit, so the document stays unchanged.
void LinkageCommands::addLinkageMotor(const QString& targetId)
{
    const LinkageDoc& doc = *_doc();
    LinkMotor m;
    m.id = doc.newId(QStringLiteral("D"));
    m.target = targetId;
    QString status = QStringLiteral("添加旋转驱动");
    if (const LinkPoint* p = doc.pointById(targetId)) {
        const QList<LinkBar> bars = linkageBarsAt(doc, targetId);
        if (p->kind == LinkPointKind::slider) {
            m.kind = LinkMotorKind::linear;
            status = QStringLiteral("添加直线驱动");
        } else if (p->anchor) {
            // An anchor can't move itself, so without a bar there is nothing to drive.
            if (bars.isEmpty()) {
                _say(targetId + QStringLiteral(" 是机架点且没有相邻杆件：无法添加旋转驱动"));
                return;
            }
            m.target = bars.first().id;
            status = QStringLiteral("机架点不能直接旋转，已改为驱动相邻杆件 ") + m.target;
        } else {
            // Looks at the far end of each adjoining bar: with the target as bar.a that is bar.b,
            // and the other way round. A bar with a missing far point is passed over.
            const auto grounded = std::find_if(bars.begin(), bars.end(), [&](const LinkBar& bar) {
                const LinkPoint* other = doc.pointById(bar.a == targetId ? bar.b : bar.a);
                return other && other->anchor;
            });
            if (grounded != bars.end()) {
                m.target = grounded->id;
                status = QStringLiteral("已改为驱动相邻杆件 ") + m.target + QStringLiteral("（绕机架旋转）");
            } else {
                // The motor is still added, aimed at the point itself; just the status text warns.
                status = targetId + QStringLiteral(" 没有直接连接的机架：旋转驱动可能无效，请先设机架");
            }
        }
    } else if (const LinkBar* bar = doc.barById(targetId)) {
        // This branch affects the status alone; the bar remains the target. The warning needs both
        // end points to exist and neither to be anchored.
        const LinkPoint* a = doc.pointById(bar->a);
        const LinkPoint* b = doc.pointById(bar->b);
        if (a && b && !a->anchor && !b->anchor)
            status = QStringLiteral("杆件两端均未固定：播放时将绕 A 端旋转，建议先把一端设为机架");
    } else if (!doc.gearById(targetId) && !doc.camById(targetId) && !doc.eccentricById(targetId)) {
        _say(QStringLiteral("该对象不支持添加驱动"));
        return;
    }
    _commitCreated(withAppended(doc, &LinkageDoc::motors, m), { m.id }, status);
}

// Stores the target as given, with none of the checks or redirections of addLinkageMotor, so the
// caller must pass the element that is to be driven.
void LinkageCommands::addLinkageMotorWithSpec(const QString& targetId, const LinkageMotionSpec& spec)
{
    if (!std::isfinite(spec.speed) || !std::isfinite(spec.phase) || !std::isfinite(spec.amplitude))
        return;
    LinkMotor m;
    m.id = _doc()->newId(QStringLiteral("D"));
    m.target = targetId;
    m.kind = spec.kind;
    m.speed = spec.speed;
    m.phase = spec.phase;
    m.amplitude = spec.amplitude;
    m.curve = spec.curve;
    m.oscillate = true;
    _commitCreated(withAppended(*_doc(), &LinkageDoc::motors, m), { m.id },
        spec.label.isEmpty() ? QStringLiteral("添加曲线驱动") : spec.label);
}

// ---- Two-click picks

std::optional<std::pair<QString, QString>> LinkageCommands::_pointPair(
    std::optional<QString>& field, const QString& pointId, const QString& prompt, const QString& sameText)
{
    // First click: the point is remembered and the prompt shown. An id that isn't a point is
    // ignored and leaves the gesture unstarted.
    if (!field) {
        if (!_doc()->pointById(pointId))
            return std::nullopt;
        field = pointId;
        _selection = { pointId };
        _say(prompt);
        return std::nullopt;
    }
    // Copies the first pick out and clears the field at once, so the second click ends the gesture
    // whatever the outcome, and a failed pair never leaves a stale start behind.
    const QString first = *std::exchange(field, std::nullopt);
    if (first == pointId) {
        _say(sameText);
        return std::nullopt;
    }
    // A point that went away in between ends the gesture without a word.
    if (!_doc()->pointById(first) || !_doc()->pointById(pointId))
        return std::nullopt;
    return std::pair(first, pointId);
}

void LinkageCommands::linkageBarPick(const QString& pointId)
{
    const auto pair = _pointPair(_pendingBarStart, pointId,
        QStringLiteral("画杆件：再点第二个点（空白处会自动创建铰接点）"),
        QStringLiteral("杆件需要两个不同的点"));
    if (!pair)
        return;
    // Named references, not a structured binding: the lambda below captures them.
    const QString& a = pair->first;
    const QString& b = pair->second;
    const LinkageDoc& doc = *_doc();
    // Two points may share one bar at most, whichever way round it was drawn. Springs and dampers
    // have no such check.
    if (std::any_of(doc.bars.begin(), doc.bars.end(),
            [&](const LinkBar& bar) { return (bar.a == a && bar.b == b) || (bar.a == b && bar.b == a); })) {
        _say(QStringLiteral("这两点之间已有杆件"));
        return;
    }
    LinkBar bar;
    bar.id = doc.newId(QStringLiteral("B"));
    bar.a = a;
    bar.b = b;
    bar.color = _host.drawColor();
    // The length is the present distance, so the new bar fits without pulling its points.
    bar.length = pointDistance(doc, a, b);
    _commitCreated(withAppended(doc, &LinkageDoc::bars, bar), { bar.id }, QStringLiteral("添加杆件"));
}

void LinkageCommands::linkageSpringPick(const QString& pointId)
{
    const auto pair = _pointPair(_pendingSpringStart, pointId, QStringLiteral("弹簧：再点第二个铰点"),
        QStringLiteral("弹簧两端不能是同一个点"));
    if (!pair)
        return;
    LinkSpring s;
    s.id = _doc()->newId(QStringLiteral("S"));
    s.a = pair->first;
    s.b = pair->second;
    // The rest length is the present distance, so the spring starts without tension.
    s.restLength = pointDistance(*_doc(), s.a, s.b);
    s.color = kSpringColor;
    _commitCreated(withAppended(*_doc(), &LinkageDoc::springs, s), { s.id },
        QStringLiteral("添加弹簧（k ") + formatFixed(s.stiffness, 1) + QStringLiteral(" N/mm）"));
}

void LinkageCommands::linkageDamperPick(const QString& pointId)
{
    const auto pair = _pointPair(_pendingDamperStart, pointId, QStringLiteral("阻尼器：再点第二个铰点"),
        QStringLiteral("阻尼器两端不能是同一个点"));
    if (!pair)
        return;
    // A damper stores no length, just its two ends; the coefficient shown in the status is the
    // type's default.
    LinkDamper k;
    k.id = _doc()->newId(QStringLiteral("K"));
    k.a = pair->first;
    k.b = pair->second;
    k.color = kDamperColor;
    _commitCreated(withAppended(*_doc(), &LinkageDoc::dampers, k), { k.id },
        QStringLiteral("添加阻尼器（c ") + formatFixed(k.coefficient, 2) + QStringLiteral("）"));
}

// Works on snapped positions instead of point ids, so _pointPair doesn't apply. The line keeps its
// own coordinates and is committed without a solve.
void LinkageCommands::linkageLinePick(QPointF position)
{
    if (!isFinite(position))
        return;
    const QPointF end = _snapLinkage(position);
    if (!_pendingLineStart) {
        _pendingLineStart = end;
        _say(QStringLiteral("参考线：再点终点"));
        return;
    }
    // The start is cleared before the length test, so a line shorter than 4 units is dropped and
    // the next click begins a new one.
    const QPointF start = *std::exchange(_pendingLineStart, std::nullopt);
    if (QLineF(start, end).length() < 4)
        return;
    LinkLine line;
    line.id = _doc()->newId(QStringLiteral("L"));
    line.a = start;
    line.b = end;
    line.color = _host.drawColor();
    _changeLinkage(withAppended(*_doc(), &LinkageDoc::lines, line), QStringLiteral("添加参考线"));
}

// ---- Templates

void LinkageCommands::insertLinkageTemplate(LinkageTemplate kind)
{
    const LinkageDoc& doc = *_doc();
    // Until the view has a real size there is no visible middle to aim at; the template then goes
    // to the origin and the fitting below is skipped.
    const bool laidOut = _viewportSize.width() > 10 && _viewportSize.height() > 10;
    const bool viewUsable = doc.zoom > 0 && std::isfinite(doc.zoom);
    // Turns the middle of the viewport into document coordinates. With a width of 800, panX 100
    // and zoom 2, x is (400 - 100) / 2 = 150.
    const QPointF centre = laidOut && viewUsable ? QPointF((_viewportSize.width() / 2 - doc.panX) / doc.zoom,
                               (_viewportSize.height() / 2 - doc.panY) / doc.zoom)
                                                 : QPointF(0, 0);
    // Ids fresh against everything the document still names, so that a reference left by a
    // removed element never binds to a template's element.
    const LinkageDocPtr t
        = buildLinkageTemplate(kind, centre, static_cast<int>(doc.points.size()), doc.namedIds());
    // Merges exactly these seven lists; a template that fills another list needs a line of its own
    // here.
    LinkageDoc d = doc;
    d.points += t->points;
    d.bars += t->bars;
    d.gears += t->gears;
    d.meshes += t->meshes;
    d.motors += t->motors;
    d.cams += t->cams;
    d.dampers += t->dampers;
    LinkageDocPtr next = linkcmd::solved(shared(std::move(d)), kTemplateIterations);
    // The view goes to the new mechanism in the same step; a later layout fits the whole content.
    const double side = 2.2 * templateSize(kind);
    // A square around the insertion centre: for a four-bar template the side is 2.2 × 210 = 462,
    // so it reaches 231 units to each side.
    if (laidOut)
        next = _fitted(next, QRectF(centre - QPointF(side / 2, side / 2), QSizeF(side, side)));
    _selection.clear();
    _fitPending = true;
    _viewTouched = false;
    _changeLinkage(next, QStringLiteral("插入模板：") + linkEnumShown(kind), true);
}

} // namespace kvq
