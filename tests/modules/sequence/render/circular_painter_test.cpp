#include "modules/sequence/layout/circular_layout.h"
#include "modules/sequence/layout/dep_routes.h"
#include "modules/sequence/layout/layout_fixtures.h"
#include "modules/sequence/render/circular_painter.h"
#include "modules/sequence/render/render_probe.h"

#include <QPainter>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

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
    CircularOverlays overlays = {}, QSet<QString> criticalEdges = {})
{
    return renderWith(CircularPainter({ p, tk, critical, criticalEdges, selected }, overlays), kSize, bg);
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

// Thirty actions on six lanes, their dependencies crossing the ring, a few wrapping past 360, and
// one on a seventh lane on its own.
Project crowded()
{
    Project p = chainedProject(30, 6, 340, 25, 10);
    p.actions.append(act("Z", 300, 20, 6));
    return p;
}

// The images differ at most in specks of a few pixels, as edges drawn within a pixel of each
// other do; a shape left behind or missing differs over a line or an area.
bool sameButSpecks(const QImage& a, const QImage& b)
{
    const int w = a.width();
    const int h = a.height();
    std::vector<char> differs(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            differs[size_t(y) * w + x] = colorDistance(a.pixel(x, y), b.pixel(x, y)) > 24;
    for (size_t start = 0; start < differs.size(); ++start) {
        if (!differs[start])
            continue;
        std::vector<size_t> speck { start };
        differs[start] = 0;
        for (size_t k = 0; k < speck.size(); ++k) {
            const int x = int(speck[k] % w);
            const int y = int(speck[k] / w);
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const size_t n = size_t(y + dy) * w + (x + dx);
                    if (x + dx >= 0 && x + dx < w && y + dy >= 0 && y + dy < h && differs[n]) {
                        differs[n] = 0;
                        speck.push_back(n);
                    }
                }
            if (speck.size() > 6)
                return false;
        }
    }
    return true;
}

TEST(CircularPainter, EachStepOfADragPaintsWhatAFreshPaintDraws)
{
    struct Step {
        const char* name;
        std::function<void(Project&, QSet<QString>&, QSet<QString>&, CircularOverlays&)> change;
    };
    QSet<QString> edges;
    const QList<Step> steps {
        { "move an action with dependencies",
            [](Project& p, auto&, auto&, auto&) { p.actions[12].startAngle += 7; } },
        { "move it again", [](Project& p, auto&, auto&, auto&) { p.actions[12].startAngle += 1; } },
        { "move the lone action across the ring",
            [](Project& p, auto&, auto&, auto&) { p.actions[30].startAngle = 100; } },
        { "wrap an action past 360", [](Project& p, auto&, auto&, auto&) { p.actions[3].startAngle = 350; } },
        { "select it", [](Project&, auto& selected, auto&, auto&) { selected = { "A3" }; } },
        { "mark the critical path",
            [&edges](Project&, auto&, auto& critical, auto&) {
                critical = { "A4", "A5", "A11" };
                edges = { "A4->A5", "A4->A11" };
            } },
        { "drag an action of it", [](Project& p, auto&, auto&, auto&) { p.actions[5].startAngle += 3; } },
        { "drag one across its routes",
            [](Project& p, auto&, auto&, auto&) { p.actions[8].startAngle += 40; } },
        { "select a dependency",
            [](Project&, auto&, auto&, CircularOverlays& o) { o.selectedDep = "A4->A5"; } },
        { "hide the dependencies", [](Project& p, auto&, auto&, auto&) { p.viewState.showDeps = false; } },
    };
    Project p = crowded();
    QSet<QString> selected;
    QSet<QString> critical;
    CircularOverlays overlays;
    // The first paint of a view draws directly, the second keeps the picture the later ones change.
    paintRings(p);
    paintRings(p);
    for (const Step& step : steps) {
        step.change(p, selected, critical, overlays);
        const QImage kept = paintRings(p, critical, selected, overlays, edges);
        QImage fresh;
        std::thread([&] { fresh = paintRings(p, critical, selected, overlays, edges); }).join();
        EXPECT_TRUE(sameButSpecks(kept, fresh)) << step.name;
    }
}

// The view moved by `pan` as the canvas moves it, over the canvas's plain background or one with
// marks that move with the view.
QImage paintPanned(const Project& p, QPointF pan, bool marked)
{
    QImage image(kSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor::fromRgba(bg));
    QPainter painter(&image);
    painter.translate(pan);
    if (marked)
        for (int k = 0; k < 40; ++k)
            painter.fillRect(QRectF(k * 97, k * 53 % kSize.height(), 30, 30), QColor(200, 220, 240));
    CircularPainter({ p, tk, {}, {}, {} }).paint(painter, QSizeF(kSize));
    painter.end();
    return image;
}

TEST(CircularPainter, EachFrameOfAPanPaintsWhatAFreshPaintDraws)
{
    struct Frame {
        const char* name;
        QPointF pan;
        double drag = 0;
    };
    // From a view with the ring across its left and bottom edges.
    const QPointF start(-700, 300);
    const QList<Frame> frames {
        { "at rest again", start },
        { "a first step", start + QPointF(3, 2) },
        { "on within the margin", start + QPointF(40, -25) },
        { "past the margin sideways", start + QPointF(400, -25) },
        { "past it upwards", start + QPointF(400, -500) },
        { "a drag where it rests", start + QPointF(400, -500), 5 },
        { "moved while dragging", start + QPointF(390, -490), 5 },
        { "on", start + QPointF(380, -490) },
        { "by part of a pixel", start + QPointF(380.5, -490) },
        { "so far that nothing stays", { -5000, 0 } },
        { "back", start },
        { "on from there", start + QPointF(-7, 9) },
    };
    for (const bool marked : { false, true }) {
        SCOPED_TRACE(marked ? "marks beneath that move with the view" : "a plain canvas");
        Project p = crowded();
        paintPanned(p, start, marked);
        for (const Frame& f : frames) {
            p.actions[12].startAngle += f.drag;
            const QImage kept = paintPanned(p, f.pan, marked);
            QImage fresh;
            std::thread([&] { fresh = paintPanned(p, f.pan, marked); }).join();
            EXPECT_TRUE(sameButSpecks(kept, fresh)) << f.name;
        }
    }
}

// A first paint drawn in bands on several threads shows every pixel its direct drawing shows: a
// band strokes only the pieces of the routes near the rows it reads, with stand-in ends where they
// are cut off. Far out the routes are hairlines across many bands.
TEST(CircularPainter, AFirstPaintInBandsIsTheDirectDrawing)
{
    const SequencePaintInput input { chainedProject(160, 12, 330, 10, 7), tk, { "A3", "A10" }, { "A3->A10" },
        { "A20" } };
    const QStringList differ = viewsWhereBandsDiffer(
        CircularPainter(input, { .selectedDep = QStringLiteral("A4->A11") }), QSize(1400, 900));
    EXPECT_TRUE(differ.isEmpty()) << differ.join(QStringLiteral(", ")).toStdString();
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

    // Far off the page, twice (the second paint keeps a picture): nothing lands on it.
    for (int i = 0; i < 2; ++i) {
        QImage far(kSize, QImage::Format_ARGB32_Premultiplied);
        far.fill(QColor::fromRgba(bg));
        QPainter p(&far);
        p.translate(1e12, -1e12);
        CircularPainter({ bad, tk, {}, {}, {} }).paint(p, QSizeF(kSize));
        p.end();
        EXPECT_FALSE(hasInk(far, far.rect(), bg));
    }
}

} // namespace
} // namespace kvq
