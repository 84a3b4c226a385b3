// The one JSON form of a mechanism document: the ".linkage.json" file and the object stored in
// projects, architecture shapes and structure documents.

#include "modules/linkage/domain/linkage_doc.h"
#include "text/number_format.h"

#include <cmath>

namespace kvq {

namespace {

// Counts ("teeth", "lobes") are cut towards zero and held to a range no drawing or arithmetic
// on them can overflow.
constexpr int kMaxCount = 1000000;
// Used both as the reading fallback and as the value that is not written. Changing it changes the
// mass of stored documents that lack the key.
constexpr double kDefaultMassPerLength = 0.002;

// ---- reading ----

double num(const Json& o, std::string_view key, double fallback)
{
    return jsonread::real(o, key, fallback);
}
QString str(const Json& o, std::string_view key, const QString& fallback = {})
{
    return jsonread::text(o, key, fallback);
}
bool on(const Json& o, std::string_view key)
{
    // A missing flag reads as false. States that are usually true are therefore stored by their
    // opposite ("off", "ccw", "freeLen", "solid", "disabled") and negated by the reader, which
    // keeps ordinary elements short.
    return jsonread::flag(o, key, false);
}
int count(const Json& o, std::string_view key, int fallback)
{
    // Non-negative integers arrive unsigned; read them as such so that one past the signed range
    // does not wrap.
    if (const Json* v = jsonread::field(o, key); v && v->is_number_unsigned())
        return static_cast<int>(std::min<std::uint64_t>(v->get<std::uint64_t>(), kMaxCount));
    // Takes what did not arrive as an unsigned integer, such as -3, 12.7 or a missing key, with
    // the same upper limit as the branch above.
    return jsonread::integer(o, key, fallback, 0, kMaxCount);
}

// Enumeration names are tolerant: anything but a known name gives the default.
template <class E> E named(const Json& o, std::string_view key, E fallback)
{
    // An unknown name does not survive a round trip: the element loads with the fallback, and the
    // next save writes that fallback or leaves the key out.
    const Json* v = jsonread::field(o, key);
    if (!v || !v->is_string())
        return fallback;
    return linkEnumFromName<E>(jsonToQString(*v)).value_or(fallback);
}

// Colours are tolerant too.
Argb colour(const Json& o, std::string_view key, Argb fallback)
{
    const auto it = o.find(key);
    return it == o.end() ? fallback : archHexColor(*it, fallback);
}

// Element i of a number array; null gives nullValue.
double element(const Json& array, size_t i, double nullValue, std::string_view key)
{
    // The index must lie inside the array, since the constant operator[] does not check it;
    // callers compare the size first. Null is told apart from a wrong kind of value, which goes to
    // requireReal.
    const Json& v = array[i];
    return v.is_null() ? nullValue : jsonread::requireReal(v, key);
}

// A 2-D vector written as a two-number array; taken only when both are there.
QPointF vector(const Json& o, std::string_view key)
{
    const Json* a = jsonread::array(o, key);
    // A shorter array gives (0, 0), the same vector a missing key gives. The writers leave a zero
    // vector out, so both forms mean the same.
    if (!a || a->size() < 2)
        return {};
    return { element(*a, 0, 0, key), element(*a, 1, 0, key) };
}

// One loop serves each element type through the reader passed in. The order of the file is kept, a
// missing key gives an empty list, and ids are not compared for duplicates here.
template <class T> QList<T> readList(const Json& o, std::string_view key, T (*read)(const Json&))
{
    QList<T> out;
    if (const Json* a = jsonread::array(o, key))
        for (const Json& item : *a)
            out.append(read(jsonread::requireObject(item, key)));
    return out;
}

LinkPoint readPoint(const Json& o)
{
    LinkPoint p;
    p.id = str(o, "id", QStringLiteral("P?"));
    p.x = num(o, "x", 0);
    p.y = num(o, "y", 0);
    p.kind = str(o, "kind") == QLatin1String("slider") ? LinkPointKind::slider : LinkPointKind::pivot;
    p.anchor = on(o, "anchor");
    p.slideAngle = num(o, "sa", 0);
    // The rail origin starts at the point itself, so x and y must be read before it. With x 10, y
    // 20 and "so" holding only [5], the origin becomes (5, 20); a null element likewise keeps the
    // point's own coordinate.
    p.slideX = p.x;
    p.slideY = p.y;
    if (const Json* so = jsonread::array(o, "so")) {
        if (so->size() > 0)
            p.slideX = element(*so, 0, p.x, "so");
        if (so->size() > 1)
            p.slideY = element(*so, 1, p.y, "so");
    }
    p.slideLength = num(o, "sl", 0);
    p.trace = on(o, "trace");
    p.mass = num(o, "mass", 0);
    p.color = colour(o, "c", 0xff4cc9f0);
    p.label = str(o, "label");
    return p;
}

LinkBar readBar(const Json& o)
{
    LinkBar b;
    b.id = str(o, "id", QStringLiteral("B?"));
    b.a = str(o, "a");
    b.b = str(o, "b");
    b.width = num(o, "w", 9);
    b.color = colour(o, "c", 0xff94a3b8);
    b.label = str(o, "label");
    b.aJoint = named(o, "aj", LinkBarJoint::revolute);
    b.bJoint = named(o, "bj", LinkBarJoint::revolute);
    // Read whatever the joints are, although barJson writes it only when an end is rigid.
    b.rigidAngle = num(o, "ra", 0);
    b.mass = num(o, "mass", 0);
    // Zero stands for a length that was not stored; fromJson hands such bars to
    // withResolvedBarLengths at the end.
    b.length = num(o, "len", 0);
    b.lengthLocked = !on(o, "freeLen");
    return b;
}

LinkGear readGear(const Json& o)
{
    LinkGear g;
    g.id = str(o, "id", QStringLiteral("G?"));
    g.center = str(o, "center");
    g.radius = num(o, "r", 42);
    g.teeth = count(o, "teeth", 18);
    g.kind = named(o, "kind", LinkGearKind::gear);
    g.angle = num(o, "angle", 0);
    g.color = colour(o, "c", 0xffffd166);
    g.label = str(o, "label");
    // In a gear "x" is the profile shift and not a coordinate: the place of the wheel comes from
    // the point named by "center".
    g.profileShift = num(o, "x", 0);
    g.pressureAngle = num(o, "alpha", 20);
    g.faceWidth = num(o, "bf", 18);
    g.coneAngle = num(o, "delta", 45);
    g.shaftAngle = num(o, "sigma", 90);
    g.spiralAngle = num(o, "beta", 0);
    g.axisAngle = num(o, "axis", 0);
    g.leftHand = on(o, "left");
    g.mass = num(o, "mass", 0);
    return g;
}

LinkMesh readMesh(const Json& o)
{
    LinkMesh m;
    m.id = str(o, "id", QStringLiteral("M?"));
    m.a = str(o, "a");
    m.b = str(o, "b");
    m.kind = named(o, "kind", LinkMeshKind::external);
    m.phase = num(o, "phase", 0);
    return m;
}

// The whole curve is tolerant: samples that are not numbers are skipped, the rest clamped to 0..1.
LinkMotorCurve readCurve(const Json& o)
{
    LinkMotorCurve c;
    // Looks the key up directly and tests its kind by hand, so that a curve of the wrong shape
    // yields no samples instead of going through the strict readers.
    if (const auto s = o.find("s"); s != o.end() && s->is_array())
        for (const Json& v : *s)
            if (v.is_number())
                c.samples.append(std::clamp(v.get<double>(), 0.0, 1.0));
    // Without a usable period the default of LinkMotorCurve remains.
    if (const auto ms = o.find("ms"); ms != o.end() && ms->is_number())
        c.periodMs = ms->get<double>();
    return c;
}

LinkMotor readMotor(const Json& o)
{
    LinkMotor m;
    m.id = str(o, "id", QStringLiteral("D?"));
    m.target = str(o, "target");
    m.kind = str(o, "kind") == QLatin1String("linear") ? LinkMotorKind::linear : LinkMotorKind::rotary;
    m.speed = num(o, "speed", 60);
    m.phase = num(o, "phase", 0);
    m.enabled = !on(o, "off");
    m.clockwise = !on(o, "ccw");
    m.oscillate = on(o, "osc");
    m.amplitude = num(o, "amp", 90);
    m.expression = str(o, "expr");
    // Anything but an object leaves the motor without a curve.
    if (const auto curve = o.find("curve"); curve != o.end() && curve->is_object())
        m.curve = readCurve(*curve);
    return m;
}

// "rise" and "return": the first element when the array has one, the second when it has two.
void readPhase(const Json& o, std::string_view key, double& start, double& end)
{
    const Json* a = jsonread::array(o, key);
    if (!a)
        return;
    // Missing elements leave the caller's value alone: [30] changes the start and keeps the end.
    // readProfile passes the fields of a new CamProfile, so its defaults fill the gaps.
    if (a->size() > 0)
        start = jsonread::requireReal((*a)[0], key);
    if (a->size() > 1)
        end = jsonread::requireReal((*a)[1], key);
}

CamProfile readProfile(const Json& o)
{
    CamProfile p;
    p.baseRadius = num(o, "base", 36);
    p.maxLift = num(o, "lift", 22);
    readPhase(o, "rise", p.riseStart, p.riseEnd);
    readPhase(o, "return", p.returnStart, p.returnEnd);
    p.riseLaw = named(o, "riseLaw", CamMotionLaw::harmonic);
    p.returnLaw = named(o, "returnLaw", CamMotionLaw::harmonic);
    p.custom = on(o, "custom");
    // Strict where readCurve is tolerant: each sample goes through requireReal, and none is
    // skipped or clamped.
    if (const Json* s = jsonread::array(o, "samples"))
        for (const Json& v : *s)
            p.samples.append(jsonread::requireReal(v, "samples"));
    return p;
}

LinkCam readCam(const Json& o)
{
    LinkCam c;
    c.id = str(o, "id", QStringLiteral("C?"));
    c.center = str(o, "center");
    c.rx = num(o, "rx", 58);
    c.ry = num(o, "ry", 42);
    // With 0 lobes camRadiusAt ignores the lift, so the fallback 0.18 in the next line only shows
    // once lobes are set.
    c.lobes = count(o, "lobes", 0);
    c.lift = num(o, "lift", 0.18);
    c.angle = num(o, "angle", 0);
    c.follower = str(o, "follower");
    c.color = colour(o, "c", 0xfff472b6);
    c.label = str(o, "label");
    // Without this object the profile stays empty and the contour follows rx and ry.
    if (const Json* profile = jsonread::object(o, "profile"))
        c.profile = readProfile(*profile);
    c.mass = num(o, "mass", 0);
    return c;
}

LinkEccentric readEccentric(const Json& o)
{
    LinkEccentric e;
    e.id = str(o, "id", QStringLiteral("E?"));
    e.pivot = str(o, "pivot");
    e.radius = num(o, "r", 40);
    e.eccentricity = num(o, "e", 12);
    e.angle = num(o, "angle", 0);
    e.follower = str(o, "follower");
    e.color = colour(o, "c", 0xff94a3b8);
    e.label = str(o, "label");
    e.mass = num(o, "mass", 0);
    return e;
}

LinkLine readLine(const Json& o)
{
    LinkLine l;
    l.id = str(o, "id", QStringLiteral("L?"));
    l.a = { num(o, "ax", 0), num(o, "ay", 0) };
    l.b = { num(o, "bx", 0), num(o, "by", 0) };
    l.color = colour(o, "c", 0xff94a3b8);
    l.width = num(o, "w", 1.2);
    l.dashed = !on(o, "solid");
    return l;
}

LinkSpring readSpring(const Json& o)
{
    LinkSpring s;
    s.id = str(o, "id", QStringLiteral("S?"));
    s.a = str(o, "a");
    s.b = str(o, "b");
    s.restLength = num(o, "rest", 0);
    // The fallbacks 0, 10 and 0 of the spring are the values springJson leaves out; change them on
    // both sides together.
    s.stiffness = num(o, "k", 10);
    s.preload = num(o, "f0", 0);
    s.color = colour(o, "c", 0xff34d399);
    s.label = str(o, "label");
    return s;
}

LinkDamper readDamper(const Json& o)
{
    LinkDamper d;
    d.id = str(o, "id", QStringLiteral("K?"));
    d.a = str(o, "a");
    d.b = str(o, "b");
    // Here "c" is the coefficient, so a damper keeps its colour under "color", unlike the other
    // coloured elements, which use "c" for it.
    d.coefficient = num(o, "c", 0.5);
    d.exponent = num(o, "n", 1);
    d.compressionOnly = on(o, "comp");
    d.color = colour(o, "color", 0xffa78bfa);
    d.label = str(o, "label");
    return d;
}

LinkConstraint readConstraint(const Json& o)
{
    LinkConstraint c;
    c.id = str(o, "id", QStringLiteral("C?"));
    c.kind = named(o, "kind", LinkConstraintKind::parallel);
    c.a = str(o, "a");
    c.b = str(o, "b");
    c.angle = num(o, "angle", 0);
    c.offset = vector(o, "offset");
    c.enabled = !on(o, "off");
    return c;
}

LinkDimension readDimension(const Json& o)
{
    LinkDimension d;
    d.id = str(o, "id", QStringLiteral("Q?"));
    d.kind = named(o, "kind", LinkDimensionKind::aligned);
    d.a = str(o, "a");
    d.b = str(o, "b");
    d.value = num(o, "value", 0);
    d.lineOffset = num(o, "lo", 0);
    d.textShift = num(o, "ts", 0);
    // In a dimension "off" holds the offset, which is why its switch is called "disabled" and not
    // "off" as in motors and constraints.
    d.offset = vector(o, "off");
    d.enabled = !on(o, "disabled");
    return d;
}

LinkIdSet readHidden(const Json& o)
{
    // Entries that are not strings are skipped, and the ids are taken without checking that an
    // element bears them.
    QStringList ids;
    if (const Json* a = jsonread::array(o, "hidden"))
        for (const Json& v : *a)
            if (v.is_string())
                ids.append(jsonToQString(v));
    return LinkIdSet(ids);
}

// Numbers in pairs from the start; a trailing odd one is ignored and a trail without positions dropped.
LinkTrails readTrails(const Json& o)
{
    LinkTrails trails;
    const Json* t = jsonread::object(o, "trails");
    if (!t)
        return trails;
    for (auto it = t->begin(); it != t->end(); ++it) {
        // A null trail counts as absent, while another value that is not an array is reported as
        // the wrong kind.
        if (it->is_null())
            continue;
        if (!it->is_array())
            jsonread::wrongKind("trails", "数组");
        const Json& a = *it;
        LinkTrail trail;
        // Testing i + 1 against the size avoids subtracting from an unsigned number, which would
        // wrap for an empty array. Five numbers give two positions.
        for (size_t i = 0; i + 1 < a.size(); i += 2)
            trail.append(
                { jsonread::requireReal(a[i], "trails"), jsonread::requireReal(a[i + 1], "trails") });
        if (!trail.isEmpty())
            trails.insert(QString::fromStdString(it.key()), trail);
    }
    return trails;
}

// ---- writing ----

// A number that is not finite cannot be written; the message names the element that holds it.
void requireFinite(const QString& owner, std::initializer_list<double> values)
{
    // JSON has no notation for NaN or infinity. The first such value throws and ends the whole
    // save, so no partly written document comes out.
    for (const double v : values)
        if (!std::isfinite(v))
            throw JsonError(QStringLiteral("机构文档中“%1”含有无效数值（非有限数），无法保存").arg(owner));
}

Json text(const QString& s)
{
    return qstringToJson(s);
}
Json colourText(Argb c)
{
    return text(archColorHex(c));
}
Json pair(double a, double b)
{
    return Json::array({ Json(a), Json(b) });
}

Json profileJson(const CamProfile& p, const QString& owner)
{
    // A profile has no id of its own, so errors name the cam it belongs to.
    requireFinite(owner, { p.baseRadius, p.maxLift, p.riseStart, p.riseEnd, p.returnStart, p.returnEnd });
    Json o = Json::object();
    o["base"] = p.baseRadius;
    o["lift"] = p.maxLift;
    o["rise"] = pair(p.riseStart, p.riseEnd);
    o["return"] = pair(p.returnStart, p.returnEnd);
    o["riseLaw"] = text(linkEnumName(p.riseLaw));
    o["returnLaw"] = text(linkEnumName(p.returnLaw));
    if (p.custom)
        o["custom"] = true;
    // Written even when "custom" is off, so the samples survive while another law is in use.
    if (!p.samples.isEmpty()) {
        Json s = Json::array();
        for (const double v : p.samples) {
            requireFinite(owner, { v });
            s.push_back(v);
        }
        o["samples"] = s;
    }
    return o;
}

// Curve samples are kept to four decimals in the file.
double fourDecimals(double v)
{
    // Numbers this large have no fractional digits in a double, so rounding would change nothing
    // and only produce a long row of digits. Smaller ones are rounded through their text: 0.123456
    // becomes 0.1235.
    if (std::fabs(v) >= 1e21)
        return v;
    return formatFixed(v, 4).toDouble();
}

Json curveJson(const LinkMotorCurve& c, const QString& owner)
{
    requireFinite(owner, { c.periodMs });
    Json s = Json::array();
    // The rounding makes a save lossy: a sample of 0.33333 comes back as 0.3333.
    for (const double v : c.samples) {
        requireFinite(owner, { v });
        s.push_back(fourDecimals(v));
    }
    Json o = Json::object();
    o["s"] = s;
    o["ms"] = c.periodMs;
    return o;
}

Json pointJson(const LinkPoint& p)
{
    // Checks fields that may not be written as well: an invalid rail origin stops the save even
    // for a pivot.
    requireFinite(p.id, { p.x, p.y, p.slideAngle, p.slideX, p.slideY, p.slideLength, p.mass });
    const bool slider = p.kind == LinkPointKind::slider;
    Json o = Json::object();
    o["id"] = text(p.id);
    o["x"] = p.x;
    o["y"] = p.y;
    if (slider)
        o["kind"] = "slider";
    if (p.anchor)
        o["anchor"] = true;
    // A pivot keeps an angle other than 0, but its rail origin and length are not stored. On
    // reading, the origin falls back to the point's position and the length to 0.
    if (slider || p.slideAngle != 0)
        o["sa"] = p.slideAngle;
    if (slider) {
        o["so"] = pair(p.slideX, p.slideY);
        o["sl"] = p.slideLength;
    }
    if (p.trace)
        o["trace"] = true;
    // A mass of 0 or less is left out and reads back as 0; the other elements with a mass do the
    // same.
    if (p.mass > 0)
        o["mass"] = p.mass;
    o["c"] = colourText(p.color);
    if (!p.label.isEmpty())
        o["label"] = text(p.label);
    return o;
}

Json barJson(const LinkBar& b)
{
    requireFinite(b.id, { b.width, b.rigidAngle, b.mass, b.length });
    Json o = Json::object();
    o["id"] = text(b.id);
    o["a"] = text(b.a);
    o["b"] = text(b.b);
    o["w"] = b.width;
    o["c"] = colourText(b.color);
    if (!b.label.isEmpty())
        o["label"] = text(b.label);
    // Revolute is what the reader assumes, so only other joints need a key.
    if (b.aJoint != LinkBarJoint::revolute)
        o["aj"] = text(linkEnumName(b.aJoint));
    if (b.bJoint != LinkBarJoint::revolute)
        o["bj"] = text(linkEnumName(b.bJoint));
    // One rigid end is enough to store the angle. With none it is dropped and reads back as 0.
    if (b.aJoint == LinkBarJoint::rigid || b.bJoint == LinkBarJoint::rigid)
        o["ra"] = b.rigidAngle;
    if (b.mass > 0)
        o["mass"] = b.mass;
    // Leaves out a length that is not set, so that loading resolves it again.
    if (b.length > 0)
        o["len"] = b.length;
    if (!b.lengthLocked)
        o["freeLen"] = true;
    return o;
}

Json gearJson(const LinkGear& g)
{
    requireFinite(g.id,
        { g.radius, g.angle, g.profileShift, g.pressureAngle, g.faceWidth, g.coneAngle, g.shaftAngle,
            g.spiralAngle, g.axisAngle, g.mass });
    Json o = Json::object();
    o["id"] = text(g.id);
    o["center"] = text(g.center);
    o["r"] = g.radius;
    o["teeth"] = g.teeth;
    if (g.kind != LinkGearKind::gear)
        o["kind"] = text(linkEnumName(g.kind));
    o["angle"] = g.angle;
    o["c"] = colourText(g.color);
    if (!g.label.isEmpty())
        o["label"] = text(g.label);
    // Leaves out a value that equals the fallback in readGear. The numbers passed below must match
    // those fallbacks: if one side changed alone, a gear saved without the key would load with
    // another value. The comparison is exact, so 20.0001 is written for "alpha".
    const auto unless = [&](const char* key, double value, double usual) {
        if (value != usual)
            o[key] = value;
    };
    unless("x", g.profileShift, 0);
    unless("alpha", g.pressureAngle, 20);
    unless("bf", g.faceWidth, 18);
    unless("delta", g.coneAngle, 45);
    unless("sigma", g.shaftAngle, 90);
    unless("beta", g.spiralAngle, 0);
    unless("axis", g.axisAngle, 0);
    if (g.leftHand)
        o["left"] = true;
    if (g.mass > 0)
        o["mass"] = g.mass;
    return o;
}

Json meshJson(const LinkMesh& m)
{
    requireFinite(m.id, { m.phase });
    Json o = Json::object();
    o["id"] = text(m.id);
    o["a"] = text(m.a);
    o["b"] = text(m.b);
    if (m.kind != LinkMeshKind::external)
        o["kind"] = text(linkEnumName(m.kind));
    o["phase"] = m.phase;
    return o;
}

Json motorJson(const LinkMotor& m)
{
    requireFinite(m.id, { m.speed, m.phase, m.amplitude });
    Json o = Json::object();
    o["id"] = text(m.id);
    o["target"] = text(m.target);
    if (m.kind == LinkMotorKind::linear)
        o["kind"] = "linear";
    o["speed"] = m.speed;
    o["phase"] = m.phase;
    if (!m.enabled)
        o["off"] = true;
    if (!m.clockwise)
        o["ccw"] = true;
    // The amplitude is stored only for an oscillating motor; for any other it is lost and reads
    // back as 90.
    if (m.oscillate) {
        o["osc"] = true;
        o["amp"] = m.amplitude;
    }
    if (!m.expression.isEmpty())
        o["expr"] = text(m.expression);
    if (m.curve) {
        // A curve that is not ready is not written.
        const Json curve = curveJson(*m.curve, m.id);
        // The curve is converted before this test, so a number that is not finite stops the save
        // even in a curve that would not be written.
        if (m.curve->isReady())
            o["curve"] = curve;
    }
    return o;
}

Json camJson(const LinkCam& c)
{
    requireFinite(c.id, { c.rx, c.ry, c.lift, c.angle, c.mass });
    Json o = Json::object();
    o["id"] = text(c.id);
    o["center"] = text(c.center);
    o["rx"] = c.rx;
    o["ry"] = c.ry;
    if (c.lobes != 0)
        o["lobes"] = c.lobes;
    // Must stay equal to the fallback in readCam. The lift is stored independently of the lobes,
    // so it is kept while there are none.
    if (c.lift != 0.18)
        o["lift"] = c.lift;
    o["angle"] = c.angle;
    // An empty id means no follower, which is also what a missing key reads as.
    if (!c.follower.isEmpty())
        o["follower"] = text(c.follower);
    o["c"] = colourText(c.color);
    if (!c.label.isEmpty())
        o["label"] = text(c.label);
    if (c.profile)
        o["profile"] = profileJson(*c.profile, c.id);
    if (c.mass > 0)
        o["mass"] = c.mass;
    return o;
}

Json eccentricJson(const LinkEccentric& e)
{
    requireFinite(e.id, { e.radius, e.eccentricity, e.angle, e.mass });
    Json o = Json::object();
    o["id"] = text(e.id);
    o["pivot"] = text(e.pivot);
    o["r"] = e.radius;
    o["e"] = e.eccentricity;
    o["angle"] = e.angle;
    if (!e.follower.isEmpty())
        o["follower"] = text(e.follower);
    o["c"] = colourText(e.color);
    if (!e.label.isEmpty())
        o["label"] = text(e.label);
    if (e.mass > 0)
        o["mass"] = e.mass;
    return o;
}

Json lineJson(const LinkLine& l)
{
    requireFinite(l.id, { l.a.x(), l.a.y(), l.b.x(), l.b.y(), l.width });
    Json o = Json::object();
    o["id"] = text(l.id);
    o["ax"] = l.a.x();
    o["ay"] = l.a.y();
    o["bx"] = l.b.x();
    o["by"] = l.b.y();
    o["c"] = colourText(l.color);
    o["w"] = l.width;
    // Dashed is the assumed style, so only a solid line carries a key.
    if (!l.dashed)
        o["solid"] = true;
    return o;
}

Json springJson(const LinkSpring& s)
{
    requireFinite(s.id, { s.restLength, s.stiffness, s.preload });
    Json o = Json::object();
    o["id"] = text(s.id);
    o["a"] = text(s.a);
    o["b"] = text(s.b);
    if (s.restLength != 0)
        o["rest"] = s.restLength;
    if (s.stiffness != 10)
        o["k"] = s.stiffness;
    if (s.preload != 0)
        o["f0"] = s.preload;
    o["c"] = colourText(s.color);
    if (!s.label.isEmpty())
        o["label"] = text(s.label);
    return o;
}

Json damperJson(const LinkDamper& d)
{
    requireFinite(d.id, { d.coefficient, d.exponent });
    Json o = Json::object();
    o["id"] = text(d.id);
    o["a"] = text(d.a);
    o["b"] = text(d.b);
    // 0.5 and, below, 1 repeat the fallbacks of readDamper and have to change together with them.
    if (d.coefficient != 0.5)
        o["c"] = d.coefficient;
    if (d.exponent != 1)
        o["n"] = d.exponent;
    if (d.compressionOnly)
        o["comp"] = true;
    o["color"] = colourText(d.color);
    if (!d.label.isEmpty())
        o["label"] = text(d.label);
    return o;
}

bool isZero(QPointF v)
{
    // An exact test, unlike the 1e-9 threshold used for single numbers below: an offset of 1e-12
    // is still written.
    return v.x() == 0 && v.y() == 0;
}

Json constraintJson(const LinkConstraint& c)
{
    requireFinite(c.id, { c.angle, c.offset.x(), c.offset.y() });
    Json o = Json::object();
    o["id"] = text(c.id);
    o["kind"] = text(linkEnumName(c.kind));
    o["a"] = text(c.a);
    o["b"] = text(c.b);
    // An angle within 1e-9 of zero is left out and comes back as exactly 0, so rounding residue
    // does not reach the file.
    if (std::fabs(c.angle) > 1e-9)
        o["angle"] = c.angle;
    if (!isZero(c.offset))
        o["offset"] = pair(c.offset.x(), c.offset.y());
    if (!c.enabled)
        o["off"] = true;
    return o;
}

Json dimensionJson(const LinkDimension& d)
{
    requireFinite(d.id, { d.value, d.lineOffset, d.textShift, d.offset.x(), d.offset.y() });
    Json o = Json::object();
    o["id"] = text(d.id);
    o["kind"] = text(linkEnumName(d.kind));
    o["a"] = text(d.a);
    o["b"] = text(d.b);
    o["value"] = d.value;
    // The same threshold as for constraint angles keeps tiny remainders out; the measured value
    // above is written in any case.
    if (std::fabs(d.lineOffset) > 1e-9)
        o["lo"] = d.lineOffset;
    if (std::fabs(d.textShift) > 1e-9)
        o["ts"] = d.textShift;
    if (!isZero(d.offset))
        o["off"] = pair(d.offset.x(), d.offset.y());
    if (!d.enabled)
        o["disabled"] = true;
    return o;
}

// Counterpart of readList. Starting from Json::array() makes an empty list come out as [], where a
// default Json would be null. An exception from one element ends the whole list.
template <class T> Json listJson(const QList<T>& list, Json (*write)(const T&))
{
    Json a = Json::array();
    for (const T& e : list)
        a.push_back(write(e));
    return a;
}

} // namespace

// Assembles the whole document, leaving each element to its writer, which checks its own numbers.
// Most lists are written even when empty; dimensions and hidden ids get a key only when there are
// some.
Json LinkageDoc::toJson() const
{
    // The settings have no id, so the message names them as the document settings. Gravity is
    // checked here even when it is switched off and will not be written.
    requireFinite(QStringLiteral("文档设置"),
        { timeMs, zoom, panX, panY, gridSize, mmPerUnit, gravity, gravityAngle, massPerLength });
    Json o = Json::object();
    o["points"] = listJson(points, pointJson);
    o["bars"] = listJson(bars, barJson);
    o["gears"] = listJson(gears, gearJson);
    o["meshes"] = listJson(meshes, meshJson);
    o["motors"] = listJson(motors, motorJson);
    o["cams"] = listJson(cams, camJson);
    o["eccentrics"] = listJson(eccentrics, eccentricJson);
    o["lines"] = listJson(lines, lineJson);
    o["springs"] = listJson(springs, springJson);
    o["dampers"] = listJson(dampers, damperJson);
    o["constraints"] = listJson(constraints, constraintJson);
    if (!dimensions.isEmpty())
        o["dimensions"] = listJson(dimensions, dimensionJson);
    if (!hiddenIds.isEmpty()) {
        Json hidden = Json::array();
        for (const QString& id : hiddenIds.values())
            hidden.push_back(text(id));
        o["hidden"] = hidden;
    }
    // Each trail becomes one flat array, with (1, 2) and (3, 4) written as [1, 2, 3, 4], which
    // readTrails takes apart in pairs. The point id is the key, and the object is written even
    // when there are no trails.
    Json trailsJson = Json::object();
    for (const QString& id : trails.pointIds()) {
        Json flat = Json::array();
        for (const QPointF& p : trails.value(id)) {
            requireFinite(id, { p.x(), p.y() });
            flat.push_back(p.x());
            flat.push_back(p.y());
        }
        trailsJson[id.toStdString()] = flat;
    }
    o["trails"] = trailsJson;
    o["time"] = timeMs;
    o["zoom"] = zoom;
    o["pan"] = pair(panX, panY);
    o["gridSnap"] = gridSnap;
    o["gridSize"] = gridSize;
    o["showDims"] = showDimensions;
    o["showGrid"] = showGrid;
    o["mmPerUnit"] = mmPerUnit;
    // With gravity switched off its strength and direction are not stored; after loading they are
    // back at 9810 and 90.
    if (gravityOn) {
        o["gravityOn"] = true;
        o["gravity"] = gravity;
        o["gravityAngle"] = gravityAngle;
    }
    if (massPerLength != kDefaultMassPerLength)
        o["massPerLength"] = massPerLength;
    return o;
}

QByteArray LinkageDoc::encode() const
{
    return writeJson(toJson(), JsonStyle::Indented);
}

LinkageDocPtr LinkageDoc::fromJson(const Json& object)
{
    const Json& o = jsonread::requireObject(object, "linkage");
    // The document is filled completely before it is returned, so an exception from a reader
    // leaves the caller with no half-read document.
    auto d = std::make_shared<LinkageDoc>();
    d->points = readList(o, "points", readPoint);
    d->bars = readList(o, "bars", readBar);
    d->gears = readList(o, "gears", readGear);
    d->meshes = readList(o, "meshes", readMesh);
    d->motors = readList(o, "motors", readMotor);
    d->cams = readList(o, "cams", readCam);
    d->eccentrics = readList(o, "eccentrics", readEccentric);
    d->lines = readList(o, "lines", readLine);
    d->springs = readList(o, "springs", readSpring);
    d->dampers = readList(o, "dampers", readDamper);
    d->constraints = readList(o, "constraints", readConstraint);
    d->dimensions = readList(o, "dimensions", readDimension);
    d->hiddenIds = readHidden(o);
    d->trails = readTrails(o);
    d->timeMs = num(o, "time", 0);
    d->zoom = num(o, "zoom", 1);
    // Each coordinate is taken on its own, so an array with one element sets only the horizontal
    // pan.
    if (const Json* pan = jsonread::array(o, "pan")) {
        if (pan->size() > 0)
            d->panX = element(*pan, 0, 0, "pan");
        if (pan->size() > 1)
            d->panY = element(*pan, 1, 0, "pan");
    }
    // These switches are on when the key is missing, so flag is called with true; on() would read
    // them as off. The writer stores them in both states.
    d->gridSnap = jsonread::flag(o, "gridSnap", true);
    d->gridSize = num(o, "gridSize", 10);
    d->showDimensions = jsonread::flag(o, "showDims", true);
    d->showGrid = jsonread::flag(o, "showGrid", true);
    d->mmPerUnit = num(o, "mmPerUnit", 1);
    d->gravityOn = on(o, "gravityOn");
    d->gravity = num(o, "gravity", 9810);
    d->gravityAngle = num(o, "gravityAngle", 90);
    d->massPerLength = num(o, "massPerLength", kDefaultMassPerLength);
    // Comes after the last list has been filled and before the document is passed on.
    d->idIndex.seal();
    // Bars stored without a length get one here. The result may be another document than d, so
    // further changes to d belong before this line.
    return withResolvedBarLengths(d);
}

// Reverses encode, though not exactly: curve samples come back rounded, and values that were not
// written come back as their fallbacks.
LinkageDocPtr LinkageDoc::decode(const QByteArray& utf8)
{
    return fromJson(parseJson(utf8));
}

} // namespace kvq
