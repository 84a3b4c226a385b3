/*
 * Each ready-made mechanism is written out as a list of builder calls, with coordinates relative
 * to the caller's origin. The builder hands every new element an id that the later calls use to
 * refer to it, so points come before the bars, wheels and cams placed on them, and these before
 * the motors and couplings that name them. Colours go by small indices that the seed shifts
 * together. The finished document is moved out of the builder and shared as constant.
 */
#include "modules/linkage/domain/linkage_templates.h"

#include <QLineF>

namespace kvq {

namespace {

constexpr Argb palette[] = { 0xff4cc9f0, 0xff34d399, 0xffffd166, 0xffff8a5c, 0xfff472b6, 0xffa78bfa };

// Builds one template's elements in the order of creation, handing out ids as it goes.
class Builder {
public:
    Builder(QPointF origin, int seed, const QStringList& existing)
        : _origin(origin)
        , _seed(seed)
        , _taken(existing)
    {
    }

    // The remainder is taken twice because it is negative for a negative sum in C++. With seed -1
    // and index 0, -1 % 6 is -1, adding 6 gives 5, and the last colour is used.
    Argb color(int index) const
    {
        const int n = static_cast<int>(std::size(palette));
        return palette[(((_seed + index) % n) + n) % n];
    }

    QString id(const char* prefix)
    {
        const QString id = archNewId(QString::fromLatin1(prefix), _taken);
        // The new id joins the taken ones at once, so the next call with the same prefix cannot
        // get it again.
        _taken.append(id);
        return id;
    }

    // Returns the id and not a reference, because a later append may move the points in memory.
    QString point(QPointF offset, int ci, bool anchor = false, bool trace = false)
    {
        LinkPoint p;
        p.id = id("P");
        p.x = _origin.x() + offset.x();
        p.y = _origin.y() + offset.y();
        p.anchor = anchor;
        // The slide position starts at the point itself, so a slider made from this point has its
        // rail pass through where it stands.
        p.slideX = p.x;
        p.slideY = p.y;
        p.trace = trace;
        p.color = color(ci);
        doc.points.append(p);
        return p.id;
    }

    QString slider(QPointF offset, int ci, double railLength, double slideAngle = 0)
    {
        const QString pid = point(offset, ci, false, true);
        // The point just appended is changed in place. The reference holds only until the next
        // append to the points.
        LinkPoint& p = doc.points.last();
        p.kind = LinkPointKind::slider;
        p.slideLength = railLength;
        p.slideAngle = slideAngle;
        return pid;
    }

    // Both ends must already be in the document, since they are looked up without a test for null.
    QString bar(const QString& a, const QString& b, int ci)
    {
        LinkBar bar;
        bar.id = id("B");
        bar.a = a;
        bar.b = b;
        bar.color = color(ci);
        // The length is measured from the placed ends, so a template starts with its bars
        // satisfied: (-100, 60) to (-50, 60) gives 50.
        bar.length = QLineF(doc.pointById(a)->pos(), doc.pointById(b)->pos()).length();
        doc.bars.append(bar);
        return bar.id;
    }

    // A friction wheel is made with 0 teeth; its radius alone gives its size.
    QString gear(
        const QString& center, double radius, int teeth, int ci, LinkGearKind kind = LinkGearKind::gear)
    {
        LinkGear g;
        g.id = id("G");
        g.center = center;
        g.radius = radius;
        g.teeth = teeth;
        g.kind = kind;
        g.color = color(ci);
        doc.gears.append(g);
        return g.id;
    }

    void mesh(const QString& a, const QString& b, LinkMeshKind kind)
    {
        doc.meshes.append(LinkMesh { id("M"), a, b, kind, 0 });
    }

    // The reference lets a caller change the motor further. It must be used before another motor
    // is appended.
    LinkMotor& motor(const QString& target, double speed)
    {
        LinkMotor m;
        m.id = id("D");
        m.target = target;
        m.speed = speed;
        doc.motors.append(m);
        return doc.motors.last();
    }

    QString cam(const QString& center, const QString& follower, int ci)
    {
        LinkCam c;
        c.id = id("C");
        c.center = center;
        c.rx = 66;
        c.ry = 48;
        c.lobes = 2;
        c.lift = 0.22;
        c.follower = follower;
        c.color = color(ci);
        // Rise and return each span 120, from 30 to 150 and from 210 to 330, with a gap of 60
        // between them. The fields are all set before rebuilt() makes the profile that is stored.
        CamProfile profile;
        profile.baseRadius = 44;
        profile.maxLift = 22;
        profile.riseStart = 30;
        profile.riseEnd = 150;
        profile.returnStart = 210;
        profile.returnEnd = 330;
        profile.riseLaw = CamMotionLaw::harmonic;
        profile.returnLaw = CamMotionLaw::cycloidal;
        c.profile = profile.rebuilt();
        doc.cams.append(c);
        return c.id;
    }

    void damper(const QString& a, const QString& b)
    {
        LinkDamper d;
        d.id = id("K");
        d.a = a;
        d.b = b;
        d.coefficient = 0.8;
        d.exponent = 1;
        d.compressionOnly = false;
        d.color = 0xffa78bfa; // fixed, whatever the seed
        d.label = QStringLiteral("阻尼器");
        doc.dampers.append(d);
    }

    // Filled by the methods above and moved from at the end, after which the builder must not be
    // used again.
    LinkageDoc doc;

private:
    QPointF _origin;
    int _seed;
    // Starts with the caller's ids and grows with every id handed out here.
    QStringList _taken;
};

// The crank-rocker shared by the plain four-bar and the one with a damper.
std::pair<QString, QString> fourBar(Builder& t)
{
    // The crank is 50 long, the coupler about 180, the rocker about 120 and the fixed pivots are
    // 200 apart. Shortest plus longest, 250, stays below the other two, about 300, so the crank
    // can turn fully. Moving a point can break this.
    const QString p1 = t.point({ -100, 60 }, 0, true);
    const QString p2 = t.point({ -50, 60 }, 0);
    const QString p3 = t.point({ 85, -59 }, 2, false, true);
    const QString p4 = t.point({ 100, 60 }, 1, true);
    const QString crank = t.bar(p1, p2, 0);
    t.bar(p2, p3, 2);
    t.bar(p3, p4, 1);
    t.motor(crank, 120);
    // The crank's moving end and the rocker's fixed pivot are where the damper is attached.
    return { p2, p4 };
}

} // namespace

// The order of the calls in each case decides the ids, so reordering them renumbers the elements.
LinkageDocPtr buildLinkageTemplate(
    LinkageTemplate kind, QPointF origin, int colorSeed, const QStringList& existingIds)
{
    Builder t(origin, colorSeed, existingIds);
    switch (kind) {
    case LinkageTemplate::fourBar:
        fourBar(t);
        break;
    case LinkageTemplate::doubleCrank: {
        // Opposite sides are equal, 80 and 80, 240 and 240, so the figure is a parallelogram and
        // both upright bars can turn in step.
        const QString p1 = t.point({ -120, 0 }, 0, true);
        const QString p2 = t.point({ -120, -80 }, 0);
        const QString p3 = t.point({ 120, -80 }, 2, false, true);
        const QString p4 = t.point({ 120, 0 }, 1, true);
        const QString crank = t.bar(p1, p2, 0);
        t.bar(p2, p3, 2);
        t.bar(p3, p4, 1);
        t.motor(crank, 90);
        break;
    }
    case LinkageTemplate::sliderCrank: {
        // The mechanism starts stretched out: 60 of crank and 150 of rod put the slider 210 from
        // the pivot. Folded back it is 90 away, a travel of 120 on a rail 360 long.
        const QString p1 = t.point({ -140, 40 }, 0, true);
        const QString p2 = t.point({ -80, 40 }, 0);
        const QString p3 = t.slider({ 70, 40 }, 2, 360);
        const QString crank = t.bar(p1, p2, 0);
        t.bar(p2, p3, 2);
        t.motor(crank, 100);
        break;
    }
    case LinkageTemplate::gearTrain: {
        // The centres are spaced by the sums of the radii, 54 + 66 = 120 and 66 + 56 = 122. Change
        // a radius and its centre together.
        const QString p1 = t.point({ -120, 0 }, 0, true);
        const QString p2 = t.point({ 0, 0 }, 2, true);
        const QString p3 = t.point({ 122, 0 }, 4, true);
        const QString g1 = t.gear(p1, 54, 20, 0);
        const QString g2 = t.gear(p2, 66, 24, 2);
        const QString g3 = t.gear(p3, 56, 20, 4);
        t.mesh(g1, g2, LinkMeshKind::external);
        t.mesh(g2, g3, LinkMeshKind::external);
        // -120 + 54 = -66 puts this point on the first wheel's rim, so the bar to it shows a
        // radius.
        const QString p4 = t.point({ -66, 0 }, 0);
        t.bar(p1, p4, 0);
        t.motor(g1, 80);
        break;
    }
    case LinkageTemplate::frictionPair: {
        // The discs touch at 48 + 56 = 104 between centres, and each bar runs from a centre to the
        // far side of its own rim.
        const QString p1 = t.point({ -52, 0 }, 3, true);
        const QString p2 = t.point({ 52, 0 }, 5, true);
        const QString g1 = t.gear(p1, 48, 0, 3, LinkGearKind::friction);
        const QString g2 = t.gear(p2, 56, 0, 5, LinkGearKind::friction);
        t.mesh(g1, g2, LinkMeshKind::friction);
        const QString p3 = t.point({ -100, 0 }, 3);
        const QString p4 = t.point({ 108, 0 }, 5);
        t.bar(p1, p3, 3);
        t.bar(p2, p4, 5);
        t.motor(g1, 70);
        break;
    }
    case LinkageTemplate::camFollower: {
        const QString p1 = t.point({ 0, 0 }, 4, true);
        // The rail at 90 degrees runs through the cam's centre, with the follower starting 64 away
        // from it.
        const QString p2 = t.slider({ 0, -64 }, 2, 240, 90);
        const QString cam = t.cam(p1, p2, 4);
        t.motor(cam, 60);
        break;
    }
    case LinkageTemplate::cylinder: {
        const QString p1 = t.slider({ 0, 0 }, 0, 280);
        // This motor drives the sliding point directly, with no bar or wheel between, and so is
        // switched to linear, oscillating motion.
        LinkMotor& m = t.motor(p1, 60);
        m.kind = LinkMotorKind::linear;
        m.oscillate = true;
        m.amplitude = 100;
        break;
    }
    case LinkageTemplate::damperAssist: {
        const auto [p2, p4] = fourBar(t);
        t.damper(p2, p4);
        break;
    }
    }
    return std::make_shared<const LinkageDoc>(std::move(t.doc));
}

} // namespace kvq
