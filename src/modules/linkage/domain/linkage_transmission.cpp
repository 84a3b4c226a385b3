/*
 * Works out how two wheels couple and changes wheels' couplings, cam followers and bar lengths in
 * a document. Documents are not changed in place: each editing function looks its elements up by
 * id, hands back the same pointer when one is missing, and otherwise returns a new document.
 * Follower and bar edits also run the solver, so that the rest of the mechanism can follow. A
 * coupling edit does not, because its phase is chosen to fit the wheels as they stand.
 */
#include "modules/linkage/domain/linkage_transmission.h"

#include "modules/linkage/domain/linkage_solver.h"

#include <QLineF>
#include <cmath>
#include <numbers>

namespace kvq {

namespace {

bool either(const LinkGear& a, const LinkGear& b, LinkGearKind kind)
{
    return a.kind == kind || b.kind == kind;
}

// A wheel's module from its size; 0 without teeth.
double wheelModule(const LinkGear& g)
{
    return g.teeth > 0 ? 2 * g.radius / g.teeth : 0;
}

} // namespace

std::pair<double, double> LinkBevelPairSpec::coneAngles() const
{
    const double sigma = shaftAngle * std::numbers::pi / 180;
    // Without tooth counts there is no ratio, and the shaft angle is shared equally.
    double delta1 = shaftAngle / 2;
    if (teeth1 >= 1 && teeth2 > 0) {
        const double ratio = static_cast<double>(teeth2) / teeth1;
        // With 20 and 30 teeth at 90 degrees this is atan2(1, 1.5), about 33.7, which leaves 56.3
        // for the other cone. atan2 is needed because the second argument can be negative: 50 and
        // 20 teeth at 120 degrees give 0.4 - 0.5, and the angle is rightly above 90.
        delta1 = std::atan2(std::sin(sigma), ratio + std::cos(sigma)) * 180 / std::numbers::pi;
    }
    return { delta1, shaftAngle - delta1 };
}

// The order of the tests is the rule for mixed pairs: friction wins over everything, then bevel,
// and a pulley with a sprocket gives a belt.
LinkMeshKind linkageMeshKindFor(const LinkGear& a, const LinkGear& b)
{
    if (either(a, b, LinkGearKind::friction))
        return LinkMeshKind::friction;
    if (either(a, b, LinkGearKind::bevel))
        return LinkMeshKind::bevel;
    if (either(a, b, LinkGearKind::pulley))
        return LinkMeshKind::belt;
    if (either(a, b, LinkGearKind::sprocket))
        return LinkMeshKind::chain;
    return LinkMeshKind::external;
}

LinkageDocPtr linkageWithMesh(
    const LinkageDocPtr& doc, const QString& gearA, const QString& gearB, std::optional<LinkMeshKind> kind)
{
    const LinkGear* a = doc->gearById(gearA);
    const LinkGear* b = doc->gearById(gearB);
    if (!a || !b || gearA == gearB)
        return doc;
    // Unlike the kind for a newly placed wheel, a sprocket with a pulley couples by chain here.
    LinkMeshKind k = LinkMeshKind::external;
    if (kind)
        k = *kind;
    else if (either(*a, *b, LinkGearKind::friction))
        k = LinkMeshKind::friction;
    else if (either(*a, *b, LinkGearKind::bevel))
        k = LinkMeshKind::bevel;
    else if (either(*a, *b, LinkGearKind::sprocket))
        k = LinkMeshKind::chain;
    else if (either(*a, *b, LinkGearKind::pulley))
        k = LinkMeshKind::belt;

    // Swapping the wheels gives the same phase when both radii exceed 0.1, so a coupling stored as
    // b to a can take this value without being turned round.
    const double phase = linkageMeshPhase(*a, *b, k);
    QList<LinkMesh> meshes = doc->meshes;
    const auto existing = std::find_if(meshes.cbegin(), meshes.cend(),
        [&](const LinkMesh& m) { return (m.a == gearA && m.b == gearB) || (m.a == gearB && m.b == gearA); });
    if (existing != meshes.cend()) {
        // The id is copied first because the loop below detaches the list from the document's, and
        // the iterator would then point into the old data.
        const QString id = existing->id;
        for (LinkMesh& m : meshes)
            if (m.id == id) {
                m.kind = k;
                m.phase = phase;
            }
    } else {
        meshes.append(LinkMesh { doc->newId(QStringLiteral("M")), gearA, gearB, k, phase });
    }
    return doc->copyWith({ .meshes = meshes });
}

double linkageMeshPhase(const LinkGear& a, const LinkGear& b, LinkMeshKind kind)
{
    // A first wheel of almost no size is treated as equal to the second.
    const double ratio = a.radius > 0.1 ? a.radius / b.radius : 1;
    double phase = 0;
    if (linkMeshTurnsSameWay(kind)) {
        const double c = 1 - ratio;
        // Solves b - phase = ratio * (a - phase). At ratio 1 the phase drops out of the equation,
        // so 0 is used and no division by zero occurs.
        phase = std::fabs(c) >= 1e-6 ? (b.angle - ratio * a.angle) / c : 0;
    } else {
        // Solves b - phase = -ratio * (a - phase). With ratio 0.5 and angles 0.6 and 0.3 the phase
        // is 0.6 / 1.5 = 0.4, and -0.1 = -0.5 * 0.2 holds.
        phase = (b.angle + ratio * a.angle) / (1 + ratio);
    }
    // A wheel of radius 0 gives no finite phase; the coupling then starts at 0.
    return std::isfinite(phase) ? phase : 0;
}

double linkageGearMeshDistance(const LinkGear& a, const LinkGear& b)
{
    if (either(a, b, LinkGearKind::bevel))
        return a.radius + b.radius;
    const double ma = wheelModule(a);
    const double mb = wheelModule(b);
    // Two toothed wheels use the mean module, one toothed wheel its own, and none gives 0, which
    // leaves the sum of the radii. Radii 54 and 66 with 20 and 24 teeth have modules 5.4 and 5.5,
    // so a total shift of 0.2 adds 1.09 to 120.
    const double module = ma > 0 && mb > 0 ? (ma + mb) / 2 : std::max(ma, mb);
    return a.radius + b.radius + module * (a.profileShift + b.profileShift);
}

LinkageDocPtr linkageWithCamFollower(
    const LinkageDocPtr& doc, const QString& camId, const std::optional<QString>& followerId)
{
    const LinkCam* cam = doc->camById(camId);
    if (!cam)
        return doc;
    return solveLinkage(doc->replaceCam(cam->copyWith({ .follower = followerId.value_or(QString()) }))).doc;
}

LinkageDocPtr linkageWithBarLength(
    const LinkageDocPtr& doc, const QString& barId, double length, std::optional<bool> locked)
{
    const LinkBar* bar = doc->barById(barId);
    const LinkPoint* a = bar ? doc->pointById(bar->a) : nullptr;
    const LinkPoint* b = bar ? doc->pointById(bar->b) : nullptr;
    if (!a || !b)
        return doc;
    // A length that is not a number also ends as 2, because std::max keeps its first argument when
    // the comparison fails.
    const double len = std::max(2.0, length);
    const bool lock = locked.value_or(bar->lengthLocked);
    QPointF pa = a->pos();
    QPointF pb = b->pos();
    const QPointF d = pb - pa;
    const double dist = std::hypot(d.x(), d.y());
    // For ends at 0 and 100 on a line and a new length of 60, an anchored first end moves the
    // second to 60. With both or neither anchored, the ends go to 20 and 80.
    if (dist >= 0.001) {
        const QPointF u = d / dist;
        if (a->anchor && !b->anchor) {
            pb = pa + u * len;
        } else if (b->anchor && !a->anchor) {
            pa = pb - u * len;
        } else {
            const QPointF mid = (pa + pb) / 2;
            pa = mid - u * len / 2;
            pb = mid + u * len / 2;
        }
    } else {
        // Ends that coincide give no direction, so the second is placed to the right of the first.
        pb = QPointF(pa.x() + len, pa.y());
    }
    // The bar and both ends are written before solving, so the solver starts from a bar that
    // already has its new length.
    LinkageDocPtr out = doc->replaceBar(bar->copyWith({ .length = len, .lengthLocked = lock }));
    out = out->replacePoint(a->copyWith({ .x = pa.x(), .y = pa.y() }));
    out = out->replacePoint(out->pointById(b->id)->copyWith({ .x = pb.x(), .y = pb.y() }));
    return solveLinkage(out, { .iterations = 60 }).doc;
}

} // namespace kvq
