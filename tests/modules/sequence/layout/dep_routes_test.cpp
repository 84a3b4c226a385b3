/*
 * Checks how dependency arrows are routed in the bar and ring views: exit and entry points, rails
 * around other bars, fans of parallel arrows, labels and hits. The routes are built from a project
 * and the layout of that same project. A second form of both builders also takes the earlier
 * layout and its routes, and two tests require its result to equal a fresh build exactly. Expected
 * points are measured from bar rectangles and ring radii, so they follow the layout if its sizes
 * change.
 */
#include "modules/sequence/layout/dep_routes.h"
#include "modules/sequence/layout/layout_fixtures.h"

#include <functional>
#include <gtest/gtest.h>

namespace kvq {
namespace {

using namespace kvq::testing;

const QSizeF kPage(1920, 1080);

QList<BarDepRoute> barRoutes(const Project& p)
{
    // The layout is made from the same project on each call, so a test can change the project and
    // ask again without keeping a stale layout.
    return buildBarDepRoutes(p, BarLayout(p, kPage));
}

TEST(BarRoutes, FanOutWithinAGroup)
{
    Project p = lanesProject(2);
    p.actions = { act("X", 0, 20, 0) };
    for (int i = 1; i <= 5; ++i)
        p.actions.append(act(
            QStringLiteral("Y%1").arg(i), 40.0 * i, 20, 1, -1, { depOn("X", QStringLiteral("Y%1").arg(i)) }));
    const BarLayout l(p, kPage);
    const QList<BarDepRoute> routes = buildBarDepRoutes(p, l);
    ASSERT_EQ(routes.size(), 5);
    // The arrows share one rail midway between the two rows. They would cover each other, so they
    // are spread around it in steps of 6, in turn above and below, and the first keeps the middle.
    const double mid = (l.rectFor(p.actions[0]).center().y() + l.rectFor(p.actions[1]).center().y()) / 2;
    const double fans[] = { 0, -6, 6, -12, 12 };
    for (int i = 0; i < 5; ++i) {
        EXPECT_DOUBLE_EQ(routes[i].label.y() - mid, fans[i]) << i;
        EXPECT_EQ(routes[i].key(), QStringLiteral("X->Y%1").arg(i + 1));
        EXPECT_EQ(routes[i].axis, RouteAxis::vertical);
    }
}

TEST(BarRoutes, SameRow)
{
    Project p = lanesProject(1);
    p.actions = { act("A", 0, 30), act("B", 100, 30) };
    // Dependencies do not move bars, so these rectangles stay valid for all the variants below
    // that keep A and B in place.
    const BarLayout l0(p, kPage);
    const QRectF a = l0.rectFor(p.actions[0]);
    const QRectF b = l0.rectFor(p.actions[1]);
    const double cy = a.center().y();

    // Nothing in the way: a straight line on the centre line.
    p.actions[1].deps = { depOn("A", "B") };
    QList<BarDepRoute> r = barRoutes(p);
    ASSERT_EQ(r.size(), 1);
    // The line keeps 2 pixels clear of both bars.
    EXPECT_EQ(r[0].points, (QList<QPointF> { { a.right() + 2, cy }, { b.left() - 2, cy } }));
    EXPECT_EQ(r[0].tipDir, QPointF(1, 0));

    // Start to start: out of the left end's bottom corner, 19 below the centre line, in through a stub.
    p.actions[1].deps = { depOn("A", "B", DepType::ss) };
    r = barRoutes(p);
    EXPECT_EQ(r[0].points,
        (QList<QPointF> { { a.left() - 1.5, a.bottom() - 2 }, { a.left() - 1.5, cy + 19 },
            { b.left() - 12, cy + 19 }, { b.left() - 12, cy }, { b.left() - 2, cy } }));
    // A negative offset sends the route over the bars instead of under them: it leaves at the top
    // corner and runs 19 + 5 = 24 above the centre line, with the label another 18 higher.
    p.actions[1].deps = { depOn("A", "B", DepType::ss, -5) };
    r = barRoutes(p);
    EXPECT_EQ(r[0].points[0], QPointF(a.left() - 1.5, a.top() + 2));
    EXPECT_DOUBLE_EQ(r[0].points[1].y(), cy - 24);
    EXPECT_DOUBLE_EQ(r[0].label.y(), cy - 24 - 18);

    // A bar 5 pixels after the predecessor's end blocks it: the route leaves at a corner.
    Project blocked = p;
    blocked.actions[1].deps = { depOn("A", "B") };
    // C is placed by pixels, so its start has to be turned back into an angle.
    blocked.actions.append(act("C", l0.angleAt(a.right() + 5), 10));
    r = barRoutes(blocked);
    EXPECT_EQ(r[0].points.first(), QPointF(a.right() + 1.5, a.bottom() - 2));

    // Bars 3 pixels apart: only a label, midway over the gap.
    Project touching = lanesProject(1);
    // A gap of 3 pixels has no room for an arrow with its clearance at both ends. The points stay
    // empty, so code that reads them has to look at labelOnly first.
    touching.actions
        = { act("A", 0, 30), act("B", l0.angleAt(a.right() + 3), 30, 0, -1, { depOn("A", "B") }) };
    r = barRoutes(touching);
    EXPECT_TRUE(r[0].labelOnly);
    EXPECT_TRUE(r[0].points.isEmpty());
    EXPECT_NEAR(r[0].label.x(), a.right() + 1.5, 1e-9);
    EXPECT_DOUBLE_EQ(r[0].label.y(), a.top() - 10);
}

TEST(BarRoutes, ABlockedEndIsFoundForFewAndForManyRoutes)
{
    // Forty routes leave A's right end, which C blocks: every one leaves at the corner, whether
    // it is among the first looks at the bars or among the later ones.
    Project p = lanesProject(1);
    p.actions = { act("A", 0, 30) };
    const BarLayout l0(p, kPage);
    // The expected corner is taken from a layout with a single lane, so the test relies on A's
    // rectangle staying the same once lanes 1 to 3 are filled.
    const QRectF a = l0.rectFor(p.actions[0]);
    p.actions.append(act("C", l0.angleAt(a.right() + 5), 10));
    for (int i = 0; i < 40; ++i) {
        const QString id = QStringLiteral("T%1").arg(i);
        // The targets are spread over three lanes so that the forty routes go to different rows.
        // The last one starts at 313 degrees and still fits in the cycle.
        p.actions.append(act(id, 40.0 + 7 * i, 5, 1 + i % 3, -1, { depOn("A", id) }));
    }
    const QList<BarDepRoute> r = barRoutes(p);
    ASSERT_EQ(r.size(), 40);
    for (const BarDepRoute& route : r)
        EXPECT_EQ(route.points.first(), QPointF(a.right() + 1.5, a.bottom() - 2))
            << route.key().toStdString();
}

TEST(BarRoutes, FarRailBesideTheLanesBetween)
{
    Project p = lanesProject(4);
    p.actions = { act("P", 0, 30, 0), act("L1", 100, 50, 1), act("L2", 50, 150, 2),
        act("Q", 40, 20, 3, -1, { depOn("P", "Q") }) };
    const BarLayout l(p, kPage);
    QList<BarDepRoute> r = buildBarDepRoutes(p, l);
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0].axis, RouteAxis::horizontal);
    // The rail has to pass lanes 1 and 2, so it stands 28 pixels right of the latest end in them:
    // L2 runs from 50 to 200 degrees, and L1 ends earlier, at 150.
    const double rail = l.xFor(200) + 28;
    EXPECT_DOUBLE_EQ(r[0].points[3].x(), rail);
    EXPECT_DOUBLE_EQ(r[0].points[4].x(), rail);
    // Although the rail lies far to the right of Q, the arrow still enters at Q's left end, as a
    // finish-to-start route must.
    EXPECT_EQ(r[0].tip, QPointF(l.xFor(40) - 2, l.rectFor(p.actions[3]).center().y()));

    p.actions[3].deps[0].routeOffset = 10;
    EXPECT_DOUBLE_EQ(barRoutes(p)[0].points[3].x(), rail + 10);

    // No room on the right: the rail goes left of everything, still moved outwards.
    p.actions[2].durationAngle = 305;
    // L2 now ends at 355 degrees, about 23 pixels before the right edge, so a rail 28 pixels
    // further would leave the plot. On the left the outermost point is the exit at P's end, 2
    // pixels after 30 degrees. An offset of 10 counts outwards, so here it is subtracted.
    const double left = l.xFor(30) + 2 - 28;
    EXPECT_DOUBLE_EQ(barRoutes(p)[0].points[3].x(), left - 10);
}

TEST(BarRoutes, MissingAndOddInputs)
{
    Project p = lanesProject(2);
    p.actions
        = { act("A", 0, 0, 0, -1, { depOn("A", "A") }), act("B", -20, 400, 1, -1, { depOn("nobody", "B") }),
              act("A", 10, -30, 5, 3, { depOn("B", "A", DepType::sf), depOn("A", "B", DepType::ff) }) };
    const QList<BarDepRoute> r = barRoutes(p);
    // Four dependencies are given, and the one from an unknown action has no bar to start at. The
    // action that depends on itself and the id used twice still give routes.
    EXPECT_EQ(r.size(), 3);
    EXPECT_TRUE(barRoutes(bareProject()).isEmpty());
}

// A change to a project, and the page the changed project is laid out on.
struct ProjectChange {
    const char* name;
    std::function<void(Project&)> change;
    // Rows that leave this out keep the page the earlier routes were built on, so only the project
    // differs.
    QSizeF size = kPage;

    Project applied(const Project& before) const
    {
        // The change works on a copy, so no row sees what another row did.
        Project after = before;
        change(after);
        return after;
    }
};

// Every number of a route written out in full, so that routes compare exactly.
QStringList routeFacts(const QList<BarDepRoute>& routes)
{
    QStringList out;
    // Seventeen significant digits are enough to tell any two different doubles apart, so equal
    // text means equal numbers, with no tolerance.
    const auto n = [](double v) { return QString::number(v, 'g', 17); };
    for (const BarDepRoute& r : routes) {
        QString f = r.key() + QLatin1Char(' ') + QString::number(int(r.dep.type)) + QLatin1Char(' ')
            + n(r.dep.routeOffset) + QLatin1Char(' ') + QString::number(int(r.axis))
            + (r.labelOnly ? u'L' : u'-');
        for (const QPointF& q : r.points)
            f += QLatin1Char(' ') + n(q.x()) + QLatin1Char(',') + n(q.y());
        for (const QPointF& q : { r.tip, r.tipDir, r.label })
            f += QLatin1Char(' ') + n(q.x()) + QLatin1Char(',') + n(q.y());
        out.append(f);
    }
    return out;
}

TEST(BarRoutes, AfterABarMovesTheRoutesAreFreshOnes)
{
    // Lane 0: P and R, sources; the blocker B away from everything, L a level successor of R.
    // Lane 1: M then H, both after P (one fan); C ends 5 pixels before S, so S's start-to-start
    // route enters at a corner. Lane 2: W, between R and its far successor F in lane 3.
    Project before = bareProject();
    before.actions = { act("P", 0, 20, 0), act("R", 100, 20, 0), act("B", 200, 5, 0),
        act("L", 300, 10, 0, -1, { depOn("R", "L") }), act("M", 40, 10, 1, -1, { depOn("P", "M") }),
        act("H", 60, 10, 1, -1, { depOn("P", "H") }),
        act("S", 150, 20, 1, -1, { depOn("R", "S", DepType::ss) }), act("W", 200, 30, 2),
        act("F", 250, 20, 3, -1, { depOn("R", "F") }) };
    const BarLayout draft(before, kPage);
    // The clearance of 5 is in pixels, but actions are placed in degrees. A draft layout without C
    // gives the left end of S; C then starts its own length of 5 degrees before the wanted end.
    before.actions.append(act("C", draft.angleAt(draft.rectFor(before.actions[6]).left() - 5) - 5, 5, 1));
    const BarLayout page(before, kPage);
    const QList<BarDepRoute> earlier = buildBarDepRoutes(before, page);
    const auto at = [](Project& p, const char* id) -> Action& {
        for (Action& a : p.actions)
            if (a.id == QLatin1String(id))
                return a;
        // A mistyped id in a row stops the test here instead of changing nothing and passing.
        throw std::logic_error(id);
    };
    // Each row changes something that a reused route might depend on beyond its own two bars.
    // Moving M from 40 to 80 puts it after H at 60, so H's route changes although H and P stay
    // put. Lengthening W moves the latest end beside the rail from 230 to 300 degrees. Removing
    // the action at index 2 shifts the index of each later one. The wider page moves nearly all x
    // values while the project stays as it was.
    const ProjectChange rows[] {
        { "nothing", [](Project&) {} },
        { "M past H, which takes M's place in the fan", [&](Project& p) { at(p, "M").startAngle = 80; } },
        { "B just after R's end",
            [&](Project& p) { at(p, "B").startAngle = page.angleAt(page.rectFor(at(p, "R")).right() + 5); } },
        { "C away from S", [&](Project& p) { at(p, "C").startAngle = 250; } },
        { "W along the rail of R to F", [&](Project& p) { at(p, "W").durationAngle = 100; } },
        { "R itself", [&](Project& p) { at(p, "R").startAngle = 110; } },
        { "M to lane 2", [&](Project& p) { at(p, "M").layer = 2; } },
        { "an offset on H's route", [&](Project& p) { at(p, "H").deps[0].routeOffset = 8; } },
        { "a dependency more", [&](Project& p) { at(p, "W").deps.append(depOn("P", "W")); } },
        { "an action fewer", [](Project& p) { p.actions.removeAt(2); } },
        { "a wider page", [](Project&) {}, QSizeF(2400, 1080) },
    };
    for (const ProjectChange& row : rows) {
        const Project after = row.applied(before);
        const BarLayout layout(after, row.size);
        // The earlier routes go in together with the layout they were built on; a pair that does
        // not match would compare bars with positions they never had.
        const QList<BarDepRoute> kept = buildBarDepRoutes(after, layout, page, earlier);
        EXPECT_EQ(routeFacts(kept), routeFacts(buildBarDepRoutes(after, layout))) << row.name;
        // The name is a plain character pointer, so it is wrapped to compare the text and not the
        // address.
        if (std::string_view(row.name) == "nothing") {
            // Equal numbers alone would not show that anything was reused. A route taken over
            // shares its point list with the earlier one, so both have the same data address,
            // while a route built again would have a list of its own.
            for (qsizetype i = 0; i < kept.size(); ++i)
                EXPECT_EQ(kept[i].points.constData(), earlier[i].points.constData()) << "taken over: " << i;
        }
    }
}

TEST(BarRoutes, HitTest)
{
    BarDepRoute first;
    first.dep = depOn("A", "B");
    first.points = { { 0, 0 }, { 100, 0 } };
    BarDepRoute second = first;
    second.dep = depOn("C", "D");
    BarDepRoute labelOnly;
    labelOnly.labelOnly = true;
    const QList<BarDepRoute> routes { labelOnly, first, second };
    // Both routes lie on the same line, and the one earlier in the list wins. The label-only route
    // in front has no points and is passed over.
    EXPECT_EQ(hitBarDep(routes, { 50, 3 }, 4)->key(), "A->B");
    // The tolerance itself is outside: a distance of exactly 4 is no hit.
    EXPECT_FALSE(hitBarDep(routes, { 50, 4 }, 4));
    // A segment without length is measured as a point, which avoids dividing by its zero length.
    EXPECT_DOUBLE_EQ(distanceToSegment({ 5, 5 }, { 1, 1 }, { 1, 1 }), std::hypot(4, 4));
    // Past the end of a segment the distance is taken to its end point, not to the endless line.
    EXPECT_DOUBLE_EQ(distanceToSegment({ 150, 0 }, { 0, 0 }, { 100, 0 }), 50);
    // Fewer than two points make no segment. The infinite distance keeps such a route from ever
    // being hit, whatever the tolerance.
    EXPECT_TRUE(std::isinf(distanceToPolyline({ { 1, 1 } }, { 0, 0 })));
    EXPECT_TRUE(std::isinf(distanceToPath(QPainterPath(), { 0, 0 })));
}

TEST(ArcRoutes, RadiiFlagsAndFans)
{
    Project p = lanesProject(3);
    p.actions = { act("P", 0, 50, 0) };
    for (int i = 1; i <= 5; ++i)
        p.actions.append(
            act(QStringLiteral("Q%1").arg(i), 100, 20, 0, -1, { depOn("P", QStringLiteral("Q%1").arg(i)) }));
    p.actions.append(act("N", 51, 20, 0, -1, { depOn("P", "N") }));
    p.actions.append(act("L", 240, 20, 2, -1, { depOn("P", "L", DepType::fs, 1000) }));
    p.actions.append(act("M", 240, 20, 1, -1, { depOn("P", "M", DepType::fs, -1000), depOn("P", "nobody") }));
    const CircularLayout l(p, kPage);
    const QList<ArcDepRoute> r = buildArcDepRoutes(p, l);
    ASSERT_EQ(r.size(), 8);
    // Arrows within a lane run in the space outside its ring, a little over halfway across it. The
    // space counts as at least 8, so the arrows stay off the ring even when rings are packed
    // tightly.
    const double gap = std::max(l.pitch() - l.ringWidth(), 8.0);
    const double fans[] = { 0, -9, 9, -18, 18 };
    for (int i = 0; i < 5; ++i)
        EXPECT_DOUBLE_EQ(r[i].routeR, 58 + 0.55 * gap + fans[i]) << i;
    EXPECT_FALSE(r[0].labelOnly);
    EXPECT_TRUE(r[5].labelOnly); // starts 1 degree after the end
    EXPECT_TRUE(r[6].largeArc); // 190 degrees later
    // An offset of 1000 is held to 170 beyond the outermost ring, and -1000 to a radius of 18, so
    // no arrow leaves the dial or collapses into the centre.
    EXPECT_DOUBLE_EQ(r[6].routeR, l.rMax() + 170);
    EXPECT_DOUBLE_EQ(r[7].routeR, 18);
    // The tip stops 4 pixels short of the ring, on the side the arrow comes from: the inner edge
    // for a route near the centre, the outer edge for one outside all rings.
    EXPECT_DOUBLE_EQ(r[7].tipR, l.radiusFor(1) - l.ringWidth() / 2 - 4);
    EXPECT_DOUBLE_EQ(r[6].tipR, l.radiusFor(2) + l.ringWidth() / 2 + 4);
}

TEST(ArcRoutes, AfterActionsMoveAlongTheRingTheRoutesAreFreshOnes)
{
    // P fans out to Q1..Q3 in its lane and reaches L two lanes out; D is an id held twice, and one
    // dependency names an action that does not exist.
    Project before = lanesProject(3);
    // Q1, Q2 and Q3 share a fan, so a change to one can shift the routes of the others. The two
    // actions called D lie in different lanes, which makes a mix-up between them visible in the
    // radii.
    before.actions = { act("P", 0, 50, 0), act("D", 300, 10, 1), act("D", 320, 10, 2),
        act("Q1", 100, 20, 0, -1, { depOn("P", "Q1") }),
        act("Q2", 120, 20, 0, -1, { depOn("nobody", "Q2"), depOn("P", "Q2") }),
        act("Q3", 140, 20, 0, -1, { depOn("P", "Q3"), depOn("D", "Q3", DepType::ss) }),
        act("L", 240, 20, 2, -1, { depOn("P", "L"), depOn("Q1", "L", DepType::ff) }) };
    const CircularLayout ring(before, kPage);
    const QList<ArcDepRoute> earlier = buildArcDepRoutes(before, ring);
    // Each number of a route is compared, flags and label place included, so a route that was only
    // partly brought up to date is noticed.
    const auto facts = [](const QList<ArcDepRoute>& routes) {
        QStringList out;
        const auto n = [](double v) { return QString::number(v, 'g', 17); };
        for (const ArcDepRoute& r : routes)
            out.append(QStringList { r.key(), QString::number(int(r.dep.type)), n(r.dep.routeOffset),
                n(r.center.x()), n(r.center.y()), n(r.r0), n(r.r1), n(r.routeR), n(r.tipR), n(r.a0), n(r.a1),
                QString::number(r.direct), QString::number(r.clockwise), QString::number(r.largeArc),
                n(r.labelR), n(r.labelAngle), QString::number(r.labelOnly) }
                           .join(QLatin1Char(' ')));
        return out;
    };
    // The first rows move or stretch actions along their rings, and each D is moved in its own row
    // because only one of them can be the start of the arrow to Q3. The later rows also change an
    // offset, a lane, the number of dependencies or actions, and the page. Removing Q1 leaves L
    // with a dependency on an action that is gone.
    const ProjectChange rows[] {
        { "nothing", [](Project&) {} },
        { "P later", [](Project& p) { p.actions[0].startAngle = 30; } },
        { "Q1 longer", [](Project& p) { p.actions[3].durationAngle = 60; } },
        { "Q3 later", [](Project& p) { p.actions[5].startAngle = 160; } },
        { "the first D", [](Project& p) { p.actions[1].startAngle = 200; } },
        { "the second D", [](Project& p) { p.actions[2].startAngle = 200; } },
        { "an offset on a route", [](Project& p) { p.actions[4].deps[1].routeOffset = 12; } },
        { "Q2 to lane 1", [](Project& p) { p.actions[4].layer = 1; } },
        { "a dependency more", [](Project& p) { p.actions[6].deps.append(depOn("Q2", "L")); } },
        { "an action fewer", [](Project& p) { p.actions.removeAt(3); } },
        { "a smaller page", [](Project&) {}, QSizeF(1200, 800) },
    };
    for (const ProjectChange& row : rows) {
        const Project after = row.applied(before);
        // The new layout belongs to the changed project, while ring and earlier still describe the
        // old one.
        const CircularLayout layout(after, row.size);
        EXPECT_EQ(
            facts(buildArcDepRoutes(after, layout, ring, earlier)), facts(buildArcDepRoutes(after, layout)))
            << row.name;
    }
}

TEST(ArcRoutes, PathAndHitTest)
{
    Project p = lanesProject(2);
    // P ends at 40 degrees and Q starts at 300, so the arrow runs 260 degrees clockwise and its
    // middle is at 170. D starts only 0.2 degrees after P's end, too close for an arc.
    p.actions = { act("P", 0, 40, 0), act("Q", 300, 30, 1, -1, { depOn("P", "Q") }),
        act("D", 40.2, 10, 1, -1, { depOn("P", "D") }) };
    const CircularLayout l(p, kPage);
    const QList<ArcDepRoute> r = buildArcDepRoutes(p, l);
    ASSERT_EQ(r.size(), 2);
    EXPECT_TRUE(r[0].largeArc && r[0].clockwise);
    // The long way round, clockwise, through twelve o'clock's opposite.
    const QPointF onArc = polar(l.center(), r[0].routeR, 170);
    // The path is measured in short straight pieces and the arc is long, so a small distance is
    // allowed here.
    EXPECT_LT(distanceToPath(r[0].buildPath(), onArc), 2.5);
    EXPECT_EQ(hitArcDep(r, onArc, 6)->key(), "P->Q");
    EXPECT_FALSE(hitArcDep(r, polar(l.center(), r[0].routeR + 30, 170), 6));
    // A direct route is a short radial line, and still hit although label-only.
    EXPECT_TRUE(r[1].direct && r[1].labelOnly);
    // A label-only route in the ring view still has a path, unlike one in the bar view, so it can
    // be picked by its line.
    EXPECT_EQ(hitArcDep(r, r[1].p3(), 5)->key(), "P->D");
}

} // namespace
} // namespace kvq
