#include "modules/sequence/layout/flow_layout.h"
#include "modules/sequence/layout/layout_fixtures.h"
#include "modules/sequence/render/flowchart_painter.h"
#include "modules/sequence/render/render_probe.h"

#include <QPainter>
#include <functional>
#include <gtest/gtest.h>

namespace kvq {
namespace {

using namespace kvq::testing;

// A before B (FS), C starting with B plus 18 degrees (SS), all in a 2400 ms cycle in ms.
Project chain()
{
    Project p = bareProject();
    p.units.timeUnit = TimeUnit::ms;
    p.actions = { act("A", 0, 60, 0), act("B", 60, 60, 1, -1, { depOn("A", "B") }),
        act("C", 80, 40, 0, -1, { depOn("B", "C", DepType::ss, 0, 18) }) };
    return p;
}

QImage paintFlow(const Project& p, QSet<QString> critical = {}, QSet<QString> edges = {},
    std::optional<QString> selectedDep = std::nullopt)
{
    return renderWith(FlowchartPainter({ p, tk, critical, edges, {} }, selectedDep), QSize(1400, 900), bg);
}

const FlowNode& nodeOf(const FlowLayout& layout, const QString& id)
{
    for (const FlowNode& n : layout.nodes)
        if (n.id == id)
            return n;
    throw std::logic_error("no node");
}

TEST(FlowchartPainter, NothingWithoutActions)
{
    const QImage image = paintFlow(bareProject());
    EXPECT_FALSE(hasInk(image, image.rect(), bg));
}

TEST(FlowchartPainter, NodesAndEdgesWhereTheLayoutPutsThem)
{
    const Project p = chain();
    const FlowLayout layout(p, { "A->B" });
    const QImage image = paintFlow(p, { "B" }, { "A->B" });
    const QRectF a = nodeOf(layout, "A").rect;
    const QRectF b = nodeOf(layout, "B").rect;
    const QRgb under = image.pixel(QPoint(int(a.left()) - 10, int(a.center().y())));
    EXPECT_TRUE(
        pixelNear(image, { a.left() + 8, a.bottom() - 6 }, blend(p.actions[0].color, under, 0.92), 12));
    EXPECT_TRUE(pixelNear(image, { b.center().x() + 40, b.top() - 0.5 }, tk.critical, 12));
    // The start node is a white capsule outlined in the accent.
    const QRectF start = nodeOf(layout, FlowLayout::startId).rect;
    EXPECT_TRUE(pixelNear(image, { start.left() + 12, start.top() + 4 }, tk.surfaceAlt, 6));
    for (const FlowEdgeRoute& r : layout.routes) {
        const QRgb color = !r.edge.type ? tk.textDim : *r.edge.type == DepType::fs ? tk.depFs : tk.depOther;
        EXPECT_TRUE(towards(image, r.tip - r.tipDir * 4, color, bg)
            || towards(image, r.tip - r.tipDir * 4, color, under))
            << r.key().toStdString();
    }
}

TEST(FlowchartPainter, StartLagEdgeIsDashedAndSelectionTakesTheAccent)
{
    const Project p = chain();
    const FlowLayout layout(p);
    const FlowEdgeRoute* ss = nullptr;
    for (const FlowEdgeRoute& r : layout.routes)
        if (r.key() == "B->C")
            ss = &r;
    ASSERT_NE(ss, nullptr);
    const QImage image = paintFlow(p, {}, {}, QStringLiteral("B->C"));
    // Along the SS edge, short of its arrow head: dashes and gaps.
    int inked = 0;
    int bare = 0;
    for (qsizetype i = 1; i < ss->points.size(); ++i) {
        const QPointF from = ss->points[i - 1];
        const QPointF to = ss->points[i];
        const double length = QLineF(from, to).length();
        const QPointF side = QPointF(-(to - from).y(), (to - from).x()) / length * 6;
        for (double d = 1; d < length - 9; d += 1) {
            const QPointF at = from + (to - from) * (d / length);
            (towards(image, at, tk.accent, image.pixel((at + side).toPoint())) ? inked : bare)++;
        }
    }
    EXPECT_GT(inked, 0);
    EXPECT_GT(bare, 0);
    EXPECT_TRUE(towards(image, ss->tip - ss->tipDir * 4, tk.accent, bg));
}

TEST(FlowchartPainter, LaneBandsLetTheRailsUnderThemShowThrough)
{
    // Six zones over the whole cycle stand in six rail columns; the fifth reaches under the
    // first lane's band, which must not hide it.
    Project p = chain();
    for (int z = 0; z < 6; ++z)
        p.phaseZones.append({ QStringLiteral("Z%1").arg(z), 0, 360 });
    const FlowLayout layout(p);
    ASSERT_EQ(layout.phaseSpans.size(), 6);
    const QImage image = paintFlow(p);
    const double railTop
        = FlowLayout::firstRankTop + FlowLayout::rankPitch * layout.phaseSpans[4].fromRank - 6;
    const QRgb rail = blend(tk.accent, bg, 0.1);
    EXPECT_TRUE(pixelNear(image, { 132, railTop + 14 }, blend(tk.laneBgAlt, rail, 0.55), 4));
    EXPECT_TRUE(pixelNear(image, { 132, railTop - 10 }, blend(tk.laneBgAlt, bg, 0.55), 4));
    EXPECT_GT(colorDistance(image.pixel(132, int(railTop + 14)), image.pixel(132, int(railTop - 10))), 8);
}

// Zoomed in on an edge far from its ends, its arrow head and its chip, the view still shows it.
TEST(FlowchartPainter, AnEdgeCrossingTheViewShowsWithItsEndsOutside)
{
    const Project p = chainedProject(40, 5, 330, 12, 9);
    const FlowLayout layout(p);
    const QSize size(1400, 900);
    const RouteCrossing crossing = crossingOnly(layout.routes, QSizeF(size), 4);
    ASSERT_GE(crossing.route, 0);
    const FlowEdgeRoute& r = layout.routes[crossing.route];
    const QImage image = renderUnder(FlowchartPainter({ p, tk, {}, {}, {} }), size, bg, crossing.view);
    // On the line, against what lies beside it.
    const QPointF middle(size.width() / 2.0, size.height() / 2.0);
    const QPointF beside = middle + QPointF(-crossing.along.y(), crossing.along.x()) * 12;
    const QRgb color = !r.edge.type ? tk.textDim : *r.edge.type == DepType::fs ? tk.depFs : tk.depOther;
    EXPECT_TRUE(towards(image, middle, color, image.pixel(beside.toPoint()))) << r.key().toStdString();
}

// A first paint drawn in bands on several threads shows every pixel its direct drawing shows:
// a band makes only the dashes near the rows it reads, and a dash across the cut between two
// bands is drawn in both. Far out the lines are thinner than a pixel, nearer they are filled.
TEST(FlowchartPainter, AFirstPaintInBandsIsTheDirectDrawing)
{
    const SequencePaintInput input { chainedProject(160, 12, 330, 10, 7), tk, { "A3", "A10" }, { "A3->A10" },
        { "A20" } };
    const QStringList differ
        = viewsWhereBandsDiffer(FlowchartPainter(input, QStringLiteral("A4->A11")), QSize(1400, 900));
    EXPECT_TRUE(differ.isEmpty()) << differ.join(QStringLiteral(", ")).toStdString();
}

// A selection or a pan draws again only what it changes and keeps the rest of the picture: each
// step must draw what a paint with nothing kept draws.
TEST(FlowchartPainter, EachStepPaintsWhatAFreshPaintDraws)
{
    struct State {
        Project project = chainedProject(40, 5, 330, 12, 9);
        QSet<QString> critical;
        QSet<QString> criticalEdges;
        QSet<QString> selected;
        std::optional<QString> selectedDep;
        QPointF pan;
    };
    const struct {
        const char* what;
        std::function<void(State&)> change;
    } steps[] = {
        { "select an action", [](State& s) { s.selected = { "A3" }; } },
        { "select another", [](State& s) { s.selected = { "A4" }; } },
        { "mark the critical path",
            [](State& s) {
                s.critical = { "A1", "A2", "A5" };
                s.criticalEdges = { "A1->A2", "A2->A3" };
            } },
        { "select a dependency", [](State& s) { s.selectedDep = "A2->A3"; } },
        { "select the action it leads to", [](State& s) { s.selected = { "A3" }; } },
        { "pan by whole pixels", [](State& s) { s.pan = { -37, -120 }; } },
        { "pan on within the kept margin", [](State& s) { s.pan += QPointF(-200, 64); } },
        { "select while panned", [](State& s) { s.selected = { "A6", "A7" }; } },
        { "pan by half a pixel", [](State& s) { s.pan += QPointF(0.5, 0); } },
        { "rename an action", [](State& s) { s.project.actions[5].name = QStringLiteral("夹紧气缸"); } },
        { "add a phase zone",
            [](State& s) { s.project.phaseZones.append({ QStringLiteral("上料"), 20, 200 }); } },
    };
    State state;
    const auto paint = [](const State& s) {
        QImage image(QSize(1400, 900), QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor::fromRgba(bg));
        QPainter painter(&image);
        painter.translate(s.pan);
        FlowchartPainter({ s.project, tk, s.critical, s.criticalEdges, s.selected }, s.selectedDep)
            .paint(painter, QSizeF(image.size()));
        painter.end();
        return image;
    };
    const QStringList apart = stepsKeptApartFromFresh(state, steps, paint);
    EXPECT_TRUE(apart.isEmpty()) << apart.join(QStringLiteral(", ")).toStdString();
}

} // namespace
} // namespace kvq
