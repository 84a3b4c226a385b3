#include "render/paint_kit.h"

#include <QPainterPath>
#include <gtest/gtest.h>

namespace kvq {
namespace {

// The open contours of a path, each as its points.
QList<QPolygonF> contours(const QPainterPath& path)
{
    return path.toSubpathPolygons();
}

bool near(QPointF a, QPointF b)
{
    return QLineF(a, b).length() < 1e-9;
}

TEST(PaintKit, VisiblePolylineCutsAtTheRectangleAndKeepsTheCornersInside)
{
    const QRectF area(0, 0, 100, 100);
    struct Case {
        const char* name;
        QList<QPointF> line;
        QList<QPolygonF> expected;
    };
    const Case cases[] = {
        { "through", { { -50, 50 }, { 150, 50 } }, { QPolygonF({ { 0, 50 }, { 100, 50 } }) } },
        { "corner inside", { { -50, 20 }, { 40, 20 }, { 40, 300 } },
            { QPolygonF({ { 0, 20 }, { 40, 20 }, { 40, 100 } }) } },
        { "out and back in", { { 20, 50 }, { 20, -40 }, { 80, -40 }, { 80, 50 } },
            { QPolygonF({ { 20, 50 }, { 20, 0 } }), QPolygonF({ { 80, 0 }, { 80, 50 } }) } },
        { "along the edge", { { -10, 0 }, { 50, 0 } }, { QPolygonF({ { 0, 0 }, { 50, 0 } }) } },
        { "outside", { { -50, -50 }, { 150, -50 }, { 150, 150 } }, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<QPolygonF> got = contours(visiblePolyline(c.line, area));
        ASSERT_EQ(got.size(), c.expected.size());
        for (qsizetype i = 0; i < got.size(); ++i) {
            ASSERT_EQ(got[i].size(), c.expected[i].size());
            for (qsizetype k = 0; k < got[i].size(); ++k)
                EXPECT_TRUE(near(got[i][k], c.expected[i][k])) << i << " " << k;
        }
    }
}

TEST(PaintKit, DashesCutToARectangleAreTheWholeWalksDashesThatReachIt)
{
    // A long route with corners, leaving the rectangle and coming back: every dash that reaches
    // the rectangle is there once, where the walk from the route's start puts it, and no other.
    QPainterPath route;
    route.addPolygon(QPolygonF({ { -5000, 40 }, { 70, 40 }, { 70, -3000 }, { 30, -3000 }, { 30, 5000 } }));
    const QRectF area(0, 0, 100, 100);
    const QList<QPolygonF> whole = contours(dashedPath(route, 6, 4));
    const QList<QPolygonF> cut = contours(dashedPath(route, 6, 4, area));
    QList<QPolygonF> reaching;
    for (const QPolygonF& dash : whole)
        if (dash.boundingRect().adjusted(-1e-9, -1e-9, 1e-9, 1e-9).intersects(area))
            reaching.append(dash);
    ASSERT_GT(reaching.size(), 20);
    qsizetype matched = 0;
    for (const QPolygonF& dash : cut) {
        const auto same = [&](const QPolygonF& other) {
            if (other.size() != dash.size())
                return false;
            for (qsizetype k = 0; k < dash.size(); ++k)
                if (!near(other[k], dash[k]))
                    return false;
            return true;
        };
        ASSERT_TRUE(std::any_of(whole.begin(), whole.end(), same))
            << dash.first().x() << "," << dash.first().y();
        matched += std::count_if(reaching.begin(), reaching.end(), same);
    }
    // Each reaching dash once; at most one dash beside each stretch's end lies in a gap outside.
    EXPECT_EQ(matched, reaching.size());
    // Nothing for a rectangle the route does not reach.
    EXPECT_TRUE(dashedPath(route, 6, 4, QRectF(200, 200, 50, 50)).isEmpty());
}

} // namespace
} // namespace kvq
