#include "modules/sequence/layout/circular_layout.h"
#include "modules/sequence/layout/dep_routes.h"
#include "modules/sequence/layout/layout_fixtures.h"
#include "modules/sequence/render/circular_painter.h"
#include "modules/sequence/render/render_probe.h"

#include <gtest/gtest.h>

namespace kvq {
namespace {

using namespace kvq::testing;

const QSize kSize = paintSize;

// A half ring on lane 0, B after it on lane 1, and C wrapping past 360 on lane 2.
Project rings()
{
    Project p = bareProject();
    p.actions = { act("A", 0, 180, 0), act("B", 200, 60, 1, -1, { depOn("A", "B") }), act("C", 300, 120, 2) };
    p.phaseZones = { { QStringLiteral("Z"), 0, 90 } };
    return p;
}

QImage paintRings(const Project& p, QSet<QString> critical = {}, QSet<QString> selected = {},
    CircularOverlays overlays = {})
{
    return renderWith(CircularPainter({ p, tk, critical, {}, selected }, overlays), kSize, bg);
}

TEST(CircularPainter, ArcsWhereTheLayoutPutsThem)
{
    const Project p = rings();
    const CircularLayout l(p, kSize);
    const QImage image = paintRings(p, { "B" }, { "A" });
    const QPointF c = l.center();
    const double ra = l.radiusFor(0);
    const double rb = l.radiusFor(1);
    const double rc = l.radiusFor(2);
    EXPECT_TRUE(pixelNear(image, polar(c, ra + 4, 30), p.actions[0].color, 8));
    EXPECT_TRUE(towards(image, polar(c, rb, 205), tk.critical, p.actions[1].color));
    // The wrap continuation of C (0 to 60 degrees) is drawn over again at 0.9.
    EXPECT_TRUE(pixelNear(
        image, polar(c, rc + 4, 20), blend(p.actions[2].color, tk.laneBgAlt, 0.9 + 0.1 * 0.65), 10));
    // A is selected: a handle at its start, and its end handle at 180 degrees.
    EXPECT_TRUE(pixelNear(image, polar(c, ra, 0), tk.accent, 12));
    EXPECT_TRUE(pixelNear(image, polar(c, ra, 180), tk.accent, 12));
    // Between the rings lies the lane background; outside the dial the canvas.
    EXPECT_TRUE(pixelNear(image, polar(c, (ra + rb) / 2, 300), tk.ringBg, 4));
    EXPECT_TRUE(pixelNear(image, polar(c, l.tickR() + 100, 150), bg, 2));
}

TEST(CircularPainter, DependencyArrowPhaseRingAndMarkers)
{
    const Project p = rings();
    const CircularLayout l(p, kSize);
    const QImage image = paintRings(p, {}, {}, { .guideAngle = 135 });
    const ArcDepRoute route = buildArcDepRoutes(p, l).first();
    const QPointF dir = route.tipDir() / std::hypot(route.tipDir().x(), route.tipDir().y());
    EXPECT_TRUE(towards(image, route.p3() - dir * 3.5, tk.depFs, tk.ringBg));
    // Zone Z (0 to 90) on its track in the first zone colour.
    const double ring = l.tickR() - 16;
    EXPECT_TRUE(pixelNear(image, polar(l.center(), ring + 5, 20), blend(0xFF4CC9F0, tk.tickRing, 0.85), 10));
    EXPECT_TRUE(pixelNear(image, polar(l.center(), ring + 5, 200), tk.tickRing, 4));
    // The start marker's point above twelve o'clock, the guide along 135 degrees.
    const double y0 = l.center().y() - l.tickR() - 68;
    EXPECT_TRUE(pixelNear(image, { l.center().x(), y0 - 8 }, tk.accent, 12));
    EXPECT_TRUE(towards(image, polar(l.center(), 37, 135), tk.accent, tk.ringBg));
}

TEST(CircularPainter, EmptyProjectAndBadInputDrawTheDial)
{
    const QImage empty = paintRings(bareProject());
    const CircularLayout l(bareProject(), kSize);
    EXPECT_DOUBLE_EQ(l.rMax(), 58);
    EXPECT_TRUE(pixelNear(empty, l.center(), tk.ringBg, 2));
    EXPECT_TRUE(hasInk(empty, QRect(0, 0, 1920, 1080), bg));

    Project bad = rings();
    bad.actions.append(act(QString(300, QLatin1Char('I')), 400, 30, 3));
    bad.actions.append(
        act("Z", 90, 0, 3, -1, { depOn(QString(300, QLatin1Char('I')), "Z", DepType::ss, 0, 20) }));
    bad.actions[0].name = QString(2000, QChar(0x540D));
    bad.actions[1].name = QStringLiteral("   ");
    const QImage image = paintRings(bad);
    // The long label is cut to its arc: the ring beyond A's end stays bare.
    const CircularLayout lb(bad, kSize);
    EXPECT_TRUE(pixelNear(image, polar(lb.center(), lb.radiusFor(0), 225), tk.laneBgAlt, 4));
}

} // namespace
} // namespace kvq
