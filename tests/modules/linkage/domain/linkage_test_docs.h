/*
 * Short builders for the elements of a mechanism, so a test can write one out in a few lines. Each
 * sets the fields given by its arguments and leaves the rest at the type's defaults; ids and
 * references are copied as plain strings without checking that the target exists. docOf joins the
 * lists into a shared const document.
 */
#pragma once

#include "modules/linkage/domain/linkage_doc.h"

#include <initializer_list>
#include <memory>

namespace kvq::test {

// Small mechanisms written out in tests.
inline LinkPoint pt(
    const char* id, double x, double y, bool anchor = false, LinkPointKind kind = LinkPointKind::pivot)
{
    LinkPoint p;
    p.id = QString::fromLatin1(id);
    p.x = x;
    p.y = y;
    p.anchor = anchor;
    p.kind = kind;
    // The rail origin starts at the drawn position, so a slider begins at the origin of its own
    // rail.
    p.slideX = x;
    p.slideY = y;
    return p;
}

inline LinkPoint slider(const char* id, double x, double y, double railLength = 320, double slideAngle = 0)
{
    LinkPoint p = pt(id, x, y, false, LinkPointKind::slider);
    p.slideLength = railLength;
    p.slideAngle = slideAngle;
    return p;
}

// A length of 0 stands for not yet measured and is filled in by docOf. A test that puts the bar
// into a document by hand keeps the 0.
inline LinkBar bar(const char* id, const char* a, const char* b, bool locked = true, double length = 0)
{
    LinkBar bar;
    bar.id = QString::fromLatin1(id);
    bar.a = QString::fromLatin1(a);
    bar.b = QString::fromLatin1(b);
    bar.lengthLocked = locked;
    bar.length = length;
    return bar;
}

inline LinkGear gear(const char* id, const char* center, double radius, double angle = 0,
    LinkGearKind kind = LinkGearKind::gear, int teeth = 18)
{
    LinkGear g;
    g.id = QString::fromLatin1(id);
    g.center = QString::fromLatin1(center);
    g.radius = radius;
    g.angle = angle;
    g.kind = kind;
    g.teeth = teeth;
    return g;
}

// The speed is in degrees per second for a turning target: 90 gives a quarter turn after 1000 ms.
inline LinkMotor motor(const char* id, const char* target, double speed = 60)
{
    LinkMotor m;
    m.id = QString::fromLatin1(id);
    m.target = QString::fromLatin1(target);
    m.speed = speed;
    return m;
}

inline LinkDimension dimension(
    const char* id, const char* a, const char* b, LinkDimensionKind kind = LinkDimensionKind::aligned)
{
    LinkDimension d;
    d.id = QString::fromLatin1(id);
    d.kind = kind;
    d.a = QString::fromLatin1(a);
    d.b = QString::fromLatin1(b);
    return d;
}

// A document of the given elements, bar lengths filled from the geometry.
inline LinkageDocPtr docOf(QList<LinkPoint> points, QList<LinkBar> bars = {}, QList<LinkGear> gears = {},
    QList<LinkMotor> motors = {}, QList<LinkMesh> meshes = {})
{
    LinkageDoc d;
    d.points = std::move(points);
    d.bars = std::move(bars);
    d.gears = std::move(gears);
    d.motors = std::move(motors);
    d.meshes = std::move(meshes);
    // Lengths are resolved last, because they are measured between the points the bars name.
    return withResolvedBarLengths(std::make_shared<const LinkageDoc>(std::move(d)));
}

} // namespace kvq::test
