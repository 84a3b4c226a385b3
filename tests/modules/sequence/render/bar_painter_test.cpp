#include "modules/sequence/layout/bar_layout.h"
#include "modules/sequence/layout/dep_routes.h"
#include "modules/sequence/layout/layout_fixtures.h"
#include "modules/sequence/render/bar_painter.h"
#include "modules/sequence/render/label_placement.h"
#include "modules/sequence/render/render_probe.h"

#include <QPainter>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

namespace kvq {
namespace {

using namespace kvq::testing;

const QSize kSize = paintSize;

// Three lanes: A on lane 0, B after A on lane 1 (FS), C starting with B on lane 2 (SS).
Project threeLanes()
{
    Project p = bareProject();
    p.actions = { act("A", 0, 90, 0), act("B", 120, 60, 1, -1, { depOn("A", "B") }),
        act("C", 120, 40, 2, -1, { depOn("B", "C", DepType::ss) }) };
    return p;
}

QImage paintBar(const Project& p, QSet<QString> critical = {}, QSet<QString> selected = {},
    BarOverlays overlays = {}, QSet<QString> criticalEdges = {})
{
    return renderWith(BarPainter({ p, tk, critical, criticalEdges, selected }, overlays), kSize, bg);
}

TEST(BarPainter, BarsWhereTheLayoutPutsThemAndTheCriticalOutline)
{
    const Project p = threeLanes();
    const BarLayout layout(p, kSize);
    const QImage image = paintBar(p, { "B" });
    const QRectF a = layout.rectFor(p.actions[0]);
    const QRectF b = layout.rectFor(p.actions[1]);
    EXPECT_TRUE(pixelNear(image, { a.right() - 6, a.top() + 4 }, blend(p.actions[0].color, bg, 0.92), 12));
    EXPECT_TRUE(pixelNear(image, { b.center().x(), b.top() - 0.5 }, tk.critical, 12));
    EXPECT_FALSE(pixelNear(image, { a.center().x(), a.top() - 0.5 }, tk.critical, 60));
    // Nothing of the bars reaches past the plot's right end but their duration marks.
    EXPECT_FALSE(hasInk(image, QRect(1870, 200, 50, 880), bg));
}

TEST(BarPainter, DependenciesInTheirTypeColoursWithChips)
{
    const Project p = threeLanes();
    const BarLayout layout(p, kSize);
    const QList<BarDepRoute> routes = buildBarDepRoutes(p, layout);
    ASSERT_EQ(routes.size(), 2);
    const QImage image = paintBar(p);
    for (const BarDepRoute& r : routes) {
        const QPointF unit = r.tipDir / std::hypot(r.tipDir.x(), r.tipDir.y());
        const QRgb color = r.dep.type == DepType::fs ? tk.depFs : tk.depOther;
        EXPECT_TRUE(towards(image, r.tip - unit * 4, color, bg)) << r.key().toStdString();
    }
    // The chips are white boxes on the canvas, outlined in the route's colour.
    QList<BarChip> chips;
    for (const BarDepRoute& r : routes)
        chips.append({ r.label, depTypeMark(r.dep, p) });
    QList<QRectF> obstacles;
    for (const Action& a : p.actions)
        obstacles.append(layout.rectFor(a));
    const QList<QRectF> boxes = placeBarChips(FontMeasurer(&image), chips, obstacles);
    EXPECT_TRUE(pixelNear(image, { boxes[0].left() + 2, boxes[0].center().y() }, tk.chipBg, 4));
    EXPECT_TRUE(towards(image, { boxes[1].center().x(), boxes[1].top() }, tk.depOther, tk.chipBg));

    // Without showDeps neither lines nor chips appear.
    Project hidden = p;
    hidden.viewState.showDeps = false;
    const QImage none = paintBar(hidden);
    EXPECT_FALSE(pixelNear(none, { boxes[0].left() + 2, boxes[0].center().y() }, tk.chipBg, 4));
}

TEST(BarPainter, CriticalAndSelectedDependency)
{
    const Project p = threeLanes();
    const BarDepRoute route = buildBarDepRoutes(p, BarLayout(p, kSize)).first();
    const QPointF unit = route.tipDir / std::hypot(route.tipDir.x(), route.tipDir.y());
    const QPointF inArrow = route.tip - unit * 4;
    // Selected and critical: the arrow is in the accent, the glow beside the line in the type colour.
    const QImage image = paintBar(p, {}, {}, { .selectedDep = route.key() }, { route.key() });
    EXPECT_TRUE(towards(image, inArrow, tk.accent, bg));
    const QPointF a = route.points[route.points.size() - 2];
    const QPointF b = route.points.last();
    const QPointF mid = (a + b) / 2;
    const QPointF side = QPointF(-(b - a).y(), (b - a).x()) / QLineF(a, b).length();
    const QRgb glow = image.pixel((mid + side * 2).toPoint());
    EXPECT_LT(
        colorDistance(glow, blend(tk.depFs, bg, 0.18)), colorDistance(glow, blend(tk.accent, bg, 0.18)));
    EXPECT_GT(colorDistance(glow, bg), 6);
}

TEST(BarPainter, HandlesDropHighlightAndGuide)
{
    const Project p = threeLanes();
    const BarLayout layout(p, kSize);
    const QRectF a = layout.rectFor(p.actions[0]);
    const QImage image = paintBar(p, {}, { "A" }, { .guideAngle = 400, .dropLane = 1, .dropValid = false });
    EXPECT_TRUE(pixelNear(image, { a.left() + 1, a.center().y() }, tk.accent, 12));
    EXPECT_TRUE(pixelNear(image, { a.right() - 1, a.center().y() }, tk.accent, 12));
    EXPECT_TRUE(pixelNear(image, { 26, layout.yForLane(1) + 10 }, blend(tk.danger, bg, 0.12), 8));
    // A guide past the cycle stands on the 360-degree line; its label reads the angle as given.
    EXPECT_TRUE(towards(image, { layout.xFor(360), 86 }, tk.accent, bg));
    EXPECT_TRUE(hasInk(image, QRect(1840, 66, 48, 16), bg));

    const QImage valid = paintBar(p, {}, {}, { .dropLane = 1 });
    EXPECT_TRUE(pixelNear(valid, { 26, layout.yForLane(1) + 10 }, blend(tk.accent, bg, 0.12), 8));
    // A lane that is not drawn gets no highlight.
    const QImage elsewhere = paintBar(p, {}, {}, { .dropLane = 7 });
    EXPECT_TRUE(pixelNear(elsewhere, { 26, layout.yForLane(1) + 10 }, bg, 2));
}

TEST(BarPainter, EmptyProjectDrawsRulerAndBoundariesOnly)
{
    const QImage image = paintBar(bareProject());
    EXPECT_TRUE(hasInk(image, QRect(200, 120, 1700, 80), bg));
    const QRgb boundary = image.pixel(210, 195); // the first dash of the 0-degree line, in green
    EXPECT_GT(qGreen(boundary) - qRed(boundary), 30);
    // The boundaries end at plotBottom - 4 = 206; below that nothing.
    EXPECT_FALSE(hasInk(image, QRect(0, 208, 1920, 872), bg));
}

TEST(BarPainter, BadNamesAndAnglesStayInTheirPlaces)
{
    Project shortNames = bareProject();
    shortNames.actions
        = { act("A", 0, 20, 0), act("B", 30, 0, 1), act("C", 350, 100, 2), act("D", 400, 30, 3) };
    Project bad = shortNames;
    bad.actions[0].name = QString(3000, QChar(0x540D));
    bad.actions[0].stationId = QString(500, QLatin1Char('S'));
    bad.actions[1].name = QStringLiteral("      ");
    bad.actions[2].name = QString(400, QLatin1Char('W'));
    const QImage good = paintBar(shortNames);
    const QImage image = paintBar(bad);
    // The lane headers keep to their column and the labels stop short of the duration marks.
    EXPECT_TRUE(sameIn(good, image, QRect(203, 0, 6, 1080)));
    const double rightLimit = 1920 - 60 - FontMeasurer(&image).width(QStringLiteral("Δ20°"), { 10 }) - 8;
    EXPECT_TRUE(sameIn(good, image, QRect(int(rightLimit) + 1, 0, 1920, 1080)));
    EXPECT_TRUE(hasInk(image, QRect(60, 210, 142, 30), bg));
}

// A frame right after a change takes over what the unchanged lanes derived; it must equal the
// frame of the same project painted with nothing kept from before.
TEST(BarPainter, FrameAfterAChangeMatchesOnePaintedAfresh)
{
    Project base = bareProject();
    base.actions = { act("A", 0, 30, 0), act("B", 40, 8, 0, -1, { depOn("A", "B") }), act("C", 60, 90, 0),
        act("D", 10, 6, 1, -1, { depOn("B", "D", DepType::ss) }), act("E", 20, 40, 1), act("F", 200, 5, 2),
        act("G", 300, 80, 2, -1, { depOn("F", "G", DepType::ff) }) };
    base.laneSlots = base.laneSlots.with(0, 2);
    const auto changed = [&](const std::function<void(Project&)>& change) {
        Project p = base;
        change(p);
        return p;
    };
    const QSize narrower(kSize.width() - 40, kSize.height());
    const struct {
        const char* what;
        Project project;
        QSize size = kSize;
    } cases[] = {
        { "a bar dragged within its lane", changed([](Project& p) { p.actions[1].startAngle = 52.25; }) },
        { "a bar dragged past its neighbour", changed([](Project& p) { p.actions[1].startAngle = 160; }) },
        { "a bar moved to another lane", changed([](Project& p) { p.actions[4].layer = 2; }) },
        { "a longer bar", changed([](Project& p) { p.actions[3].durationAngle = 70; }) },
        { "a renamed action", changed([](Project& p) { p.actions[5].name = QStringLiteral("夹紧气缸"); }) },
        { "a first lane of three slots", changed([](Project& p) { p.laneSlots = p.laneSlots.with(0, 3); }) },
        { "a renamed station",
            changed([](Project& p) { p.stations = { Station { .name = QStringLiteral("夹具工位") } }; }) },
        { "times in milliseconds", changed([](Project& p) { p.units.timeUnit = TimeUnit::ms; }) },
        { "a longer cycle", changed([](Project& p) { p.cycle.durationMs *= 2; }) },
        { "empty lanes below that narrow the lanes", changed([](Project& p) { p.minLaneCount = 12; }) },
        { "a narrower canvas", base, narrower },
    };
    const auto paint = [](const Project& p, QSize size) {
        return renderWith(BarPainter({ p, tk, {}, {}, {} }), size, bg);
    };
    for (const auto& c : cases) {
        paint(base, kSize);
        const QImage next = paint(c.project, c.size);
        // Frames of three other projects at a third size push out everything kept.
        for (int i = 0; i < 3; ++i)
            paint(lanesProject(i + 1), QSize(kSize.width(), kSize.height() - 40));
        EXPECT_EQ(next, paint(c.project, c.size)) << c.what;
    }
}

// A hundred and twenty bars on eight lanes with chains of dependencies, the first lane of two
// slots: enough that a drag step draws again a few tiles rather than the whole picture.
Project crowdedLanes()
{
    Project p = chainedProject(120, 8, 330, 12, 9);
    p.laneSlots = p.laneSlots.with(0, 2);
    return p;
}

// A drag step draws again only what it changed and keeps the rest of the picture: each step must
// draw what a paint with nothing kept draws.
TEST(BarPainter, EachStepOfADragPaintsWhatAFreshPaintDraws)
{
    struct State {
        Project project = crowdedLanes();
        QSet<QString> critical;
        QSet<QString> criticalEdges;
        QSet<QString> selected;
        BarOverlays overlays;
    };
    const struct {
        const char* what;
        std::function<void(State&)> change;
    } steps[] = {
        { "drag a bar with dependencies", [](State& s) { s.project.actions[12].startAngle += 7; } },
        { "a quarter degree further", [](State& s) { s.project.actions[12].startAngle += 0.25; } },
        { "past its neighbours", [](State& s) { s.project.actions[12].startAngle = 20; } },
        { "past the end of the cycle", [](State& s) { s.project.actions[3].startAngle = 350; } },
        { "select it", [](State& s) { s.selected = { "A3" }; } },
        { "a longer bar", [](State& s) { s.project.actions[3].durationAngle = 60; } },
        { "mark the critical path",
            [](State& s) {
                s.critical = { "A4", "A5", "A11" };
                s.criticalEdges = { "A4->A5", "A4->A11" };
            } },
        { "select a dependency", [](State& s) { s.overlays.selectedDep = "A5->A6"; } },
        { "the guide follows", [](State& s) { s.overlays.guideAngle = 130; } },
        { "a lane to drop on", [](State& s) { s.overlays.dropLane = 2; } },
        { "drag on over it", [](State& s) { s.project.actions[9].startAngle += 3; } },
        { "hide the dependencies", [](State& s) { s.project.viewState.showDeps = false; } },
    };
    State state;
    const auto paint = [](const State& s) {
        return renderWith(
            BarPainter({ s.project, tk, s.critical, s.criticalEdges, s.selected }, s.overlays), kSize, bg);
    };
    const QStringList apart = stepsKeptApartFromFresh(state, steps, paint);
    EXPECT_TRUE(apart.isEmpty()) << apart.join(QStringLiteral(", ")).toStdString();
}

// Zoomed in on a route far from its ends, its arrow head and its chip, the view still shows it.
TEST(BarPainter, ARouteCrossingTheViewShowsWithItsEndsOutside)
{
    const Project p = crowdedLanes();
    const BarLayout layout(p, kSize);
    const QList<BarDepRoute> routes = buildBarDepRoutes(p, layout);
    const RouteCrossing crossing = crossingOnly(routes, QSizeF(kSize), 6);
    ASSERT_GE(crossing.route, 0);
    const BarDepRoute& r = routes[crossing.route];
    Project hidden = p;
    hidden.viewState.showDeps = false;
    const QImage image = renderUnder(BarPainter({ p, tk, {}, {}, {} }), kSize, bg, crossing.view);
    const QImage without = renderUnder(BarPainter({ hidden, tk, {}, {}, {} }), kSize, bg, crossing.view);
    const QPoint middle(kSize.width() / 2, kSize.height() / 2);
    EXPECT_TRUE(towards(image, middle, r.dep.type == DepType::fs ? tk.depFs : tk.depOther, without.pixel(middle)))
        << r.key().toStdString();
}

// The names of a lane of many actions fill the lines its header has room for, the last one cut,
// and no more: two beside a lane of one slot, more beside a taller lane.
TEST(BarPainter, LaneNamesFillTheLinesTheirLaneHasRoomFor)
{
    for (const int slots : { 1, 3 }) {
        Project p = bareProject();
        p.actions.append(act("Z", 0, 90, 0));
        for (int i = 0; i < 30; ++i) {
            Action a = act(QStringLiteral("A%1").arg(i), i * 11, 8, 1, i % slots);
            a.name = QStringLiteral("long action name %1").arg(i);
            p.actions.append(a);
        }
        p.laneSlots = LaneSlots::fromEntries({ { 1, slots } });
        const BarLayout layout(p, kSize);
        const QImage image = paintBar(p);
        const double lineHeight = textLineHeight({ 12, 600 }, &image);
        const double height = slots * layout.pitch();
        const double headerY = slots == 1 ? layout.yForLane(1) : layout.yForLane(1) + height / 2 - 18;
        const int lines = laneHeaderLineLimit(slots, height, lineHeight);
        ASSERT_GT(lines, slots == 1 ? 1 : 2);
        const double lastLine = headerY + 2 + (lines - 1) * lineHeight;
        EXPECT_TRUE(hasInk(image, QRectF(60, lastLine, 142, lineHeight).toRect(), bg)) << slots;
        // Below the names and the sub line beneath them, the header column stays empty.
        const std::optional<double> sub = laneSubLineY(headerY, lines * lineHeight, slots, height);
        const int below = int(std::ceil(sub ? *sub + 9 : lastLine + lineHeight + 2));
        EXPECT_FALSE(hasInk(image, QRect(60, below, 142, kSize.height() - below), bg)) << slots;
    }
}

// Zoom and pan steps keep what the view derived and move lanes, bars, routes and chips into view
// and out of it: each step must draw what a paint with nothing kept draws.
TEST(BarPainter, EachStepOfAZoomOrPanPaintsWhatAFreshPaintDraws)
{
    const Project project = crowdedLanes();
    const SequencePaintInput input { project, tk, { "A4", "A5" }, { "A4->A5" }, { "A12" } };
    const struct {
        const char* what;
        double zoom;
        QPointF pan;
    } steps[] = {
        { "at rest", 1, {} },
        { "zoomed in about the middle", 1.08, { -77, -43 } },
        { "zoomed in further", 2.5, { -1400, -700 } },
        { "panned down by whole pixels", 2.5, { -1400, -640 } },
        { "panned on", 2.5, { -1400, -580 } },
        { "panned left past the lane headers", 2.5, { -300, -580 } },
        { "panned up and right", 2.5, { -2200, -1200 } },
        { "zoomed out", 0.8, { 200, 100 } },
        { "back at rest", 1, {} },
    };
    const auto paint = [&](double zoom, QPointF pan) {
        QImage image(kSize, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor::fromRgba(bg));
        QPainter p(&image);
        p.setClipRect(image.rect());
        p.translate(pan);
        p.scale(zoom, zoom);
        BarPainter(input).paint(p, QSizeF(kSize));
        p.end();
        return image;
    };
    for (const auto& step : steps) {
        // The first paint under a view draws it anew; the second keeps the picture.
        for (int frame = 0; frame < 2; ++frame) {
            const QImage kept = paint(step.zoom, step.pan);
            QImage fresh;
            std::thread([&] { fresh = paint(step.zoom, step.pan); }).join();
            EXPECT_EQ(kept, fresh) << step.what << ", frame " << frame + 1;
        }
    }
}

// A view panned far off, or under a transform that is no number, draws nothing, also from a
// kept picture (the second paint of the same view keeps one).
TEST(BarPainter, FarOrBadTransformsDrawNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* what;
        QTransform transform;
    } cases[] = {
        { "panned far off", QTransform::fromTranslate(1e12, -1e12) },
        { "a pan that is no number", QTransform::fromTranslate(nan, 0) },
        { "zoomed to nothing", QTransform::fromScale(0, 0) },
        { "a zoom that is no number", QTransform::fromScale(nan, nan) },
    };
    const Project p = crowdedLanes();
    for (const auto& c : cases)
        for (int i = 0; i < 2; ++i) {
            QImage image(kSize, QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor::fromRgba(bg));
            QPainter painter(&image);
            painter.setTransform(c.transform);
            BarPainter({ p, tk, {}, {}, {} }).paint(painter, QSizeF(kSize));
            painter.end();
            EXPECT_FALSE(hasInk(image, image.rect(), bg)) << c.what;
        }
}

} // namespace
} // namespace kvq
