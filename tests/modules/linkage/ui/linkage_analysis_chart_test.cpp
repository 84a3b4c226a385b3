#include "modules/linkage/ui/linkage_analysis_chart.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

namespace kvq {
namespace {

LinkageSeries series(QList<QPointF> points, Argb color = 0xffff0000, const char* unit = "mm")
{
    LinkageSeries s;
    s.id = QStringLiteral("s") + QString::number(points.size());
    s.label = QStringLiteral("P1 X");
    s.unit = QString::fromUtf8(unit);
    s.color = color;
    s.points = std::move(points);
    return s;
}

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(LinkageAnalysisChart, AxesFromTheSeries)
{
    struct Row {
        const char* what;
        QList<LinkageSeries> series;
        double t0, span, lo, hi;
    };
    const Row rows[] = {
        { "none", {}, 0, 0.001, -1, 1 }, // nothing is drawn on these
        { "constant 5", { series({ { 0, 5 }, { 2, 5 } }) }, 0, 2, 3.84, 6.16 },
        { "two ranges", { series({ { 1, 0 }, { 3, 10 } }), series({ { 1, -2 }, { 3, 3 } }) }, 1, 2, -2.96,
            10.96 },
        { "a value that is not a number", { series({ { 0, 4 }, { 1, nan }, { 2, 9 } }) }, 0, 2, -1.16, 1.16 },
        { "one instant", { series({ { 4, 1 }, { 4, 3 } }) }, 4, 0.001, 0.84, 3.16 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const AnalysisChartAxes axes = analysisChartAxes(row.series);
        EXPECT_DOUBLE_EQ(axes.t0, row.t0);
        EXPECT_DOUBLE_EQ(axes.span, row.span);
        EXPECT_NEAR(axes.lo, row.lo, 1e-12);
        EXPECT_NEAR(axes.hi, row.hi, 1e-12);
    }
}

TEST(LinkageAnalysisChart, NumbersAndNearestValues)
{
    const std::pair<double, const char*> numbers[] = { { 250, "250.0" }, { -3.5, "-3.50" }, { 0.5, "0.500" },
        { 0, "0.000" }, { 12345.6, "12346" }, { -10000, "-10000" }, { 99.996, "100.00" } };
    for (const auto& [value, text] : numbers)
        EXPECT_EQ(analysisNumberText(value), QString::fromLatin1(text)) << value;

    const LinkageSeries s = series({ { 0, 1 }, { 1, 2 }, { 2, 3 } });
    EXPECT_EQ(analysisValueAt(s, 1.4), QPointF(1, 2));
    EXPECT_EQ(analysisValueAt(s, 1.5), QPointF(1, 2)); // the first of two equally near points
    EXPECT_EQ(analysisValueAt(s, -7), QPointF(0, 1));
    EXPECT_EQ(analysisValueAt(s, 99), QPointF(2, 3));
    EXPECT_FALSE(analysisValueAt(series({}), 0));
}

// The chart painted into a 400 x 300 image on black.
QImage paint(const LinkageAnalysisChart& chart)
{
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    chart.paint(p, image.size());
    return image;
}

bool anyPixel(const QImage& image, QRect r, const std::function<bool(QColor)>& test)
{
    r = r.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (test(image.pixelColor(x, y)))
                return true;
    return false;
}

bool reddish(QColor c)
{
    return c.red() > 150 && c.green() < 60 && c.blue() < 60;
}

TEST(LinkageAnalysisChart, RenderedGeometry)
{
    // Plot area 58..384 across, 20..268 down. The value that is not a number gives the range -1..1,
    // widened to -1.16..1.16: y(0) = 144, y(1) = 37.1, y(-1) = 250.9.
    const Tokens& t = Tokens::dark;
    const LinkageSeries wave = series({ { 0, -1 }, { 1, 1 }, { 2, nan }, { 3, -1 }, { 4, 1 } });
    const QImage image = paint(LinkageAnalysisChart({ wave }, t, 2));
    const QRectF plot = analysisPlotArea(image.size());
    EXPECT_EQ(plot, QRectF(58, 20, 326, 248));

    // The zero line in the secondary text colour over the middle grid line (y = 144), brighter
    // than that grid line alone in a chart of positive values.
    const auto blueAt = [](const QImage& i) {
        return std::max(i.pixelColor(100, 143).blue(), i.pixelColor(100, 144).blue());
    };
    const QImage positive = paint(LinkageAnalysisChart({ series({ { 0, 1 }, { 4, 10 } }) }, t, 2));
    EXPECT_GT(blueAt(image), blueAt(positive) + 20);
    // The cursor at t = 2 (x = 221) in the warning colour, drawn over everything.
    const auto warning = [](QColor c) { return c.red() > 90 && c.green() > 75 && c.blue() < c.green() - 20; };
    EXPECT_TRUE(anyPixel(image, QRect(219, 40, 5, 1), warning));
    EXPECT_FALSE(anyPixel(image, QRect(230, 40, 150, 1), warning));
    // The curve skips the point that is not a number: it goes straight from t = 1 (top) to t = 3
    // (bottom), crossing the middle near x = 221, and nothing is drawn at the NaN's place.
    EXPECT_TRUE(anyPixel(image, QRect(215, 138, 12, 12), reddish));
    EXPECT_TRUE(anyPixel(image, QRect(56, 246, 6, 8), reddish)); // the first point at the bottom left
    // Value labels left of x = 52, time labels under the plot, the unit above it.
    EXPECT_TRUE(anyPixel(image, QRect(0, 262, 52, 14), [](QColor c) { return c.value() > 90; }));
    EXPECT_FALSE(anyPixel(image, QRect(53, 240, 4, 10), [](QColor c) { return c.value() > 90; }));
    EXPECT_TRUE(anyPixel(image, QRect(178, 275, 20, 14), [](QColor c) { return c.value() > 90; })); // "1.60"
    EXPECT_TRUE(anyPixel(image, QRect(58, 4, 60, 14), [](QColor c) { return c.value() > 90; }));

    // A cursor outside the time range draws no cursor line.
    const QImage outside = paint(LinkageAnalysisChart({ wave }, t, 9));
    EXPECT_FALSE(anyPixel(outside, QRect(60, 30, 320, 8), warning));
}

TEST(LinkageAnalysisChart, WithoutSeriesOnlyTheGridAndTheMessage)
{
    const QImage image = paint(LinkageAnalysisChart({}, Tokens::dark, 0));
    // No unit, no cursor time, no value labels; the message starts at the plot centre.
    EXPECT_FALSE(anyPixel(image, QRect(0, 0, 400, 18), [](QColor c) { return c.value() > 40; }));
    EXPECT_FALSE(anyPixel(image, QRect(0, 22, 55, 240), [](QColor c) { return c.value() > 40; }));
    EXPECT_TRUE(anyPixel(image, QRect(222, 146, 160, 12), [](QColor c) { return c.value() > 90; }));
    // A series with no values is no reason to repaint unless the list or the cursor changed.
    const QList<LinkageSeries> list { series({ { 0, 1 } }) };
    const LinkageAnalysisChart a(list, Tokens::dark, 1);
    EXPECT_FALSE(LinkageAnalysisChart(list, Tokens::dark, 1).shouldRepaint(a));
    EXPECT_TRUE(LinkageAnalysisChart(list, Tokens::dark, 2).shouldRepaint(a));
    EXPECT_TRUE(LinkageAnalysisChart({ series({ { 0, 1 } }) }, Tokens::dark, 1).shouldRepaint(a));
}

} // namespace
} // namespace kvq
