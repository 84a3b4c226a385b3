#include "modules/sequence/layout/circular_layout.h"
#include "modules/sequence/layout/layout_fixtures.h"
#include "modules/sequence/ui/overlay_mini_painters.h"

#include <QImage>
#include <QPainter>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace kvq::testing {
namespace {

const Tokens& palette = Tokens::dark;

QImage render(QSize size, const std::function<void(QPainter&)>& paint)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    paint(p);
    p.end();
    return image;
}

// Whether the pixel is close to the colour, ignoring alpha.
bool near(const QImage& image, QPointF at, Argb color, int tolerance = 40)
{
    const QColor c = image.pixelColor(at.toPoint());
    const QColor want = QColor::fromRgba(color);
    return c.alpha() > 0 && std::abs(c.red() - want.red()) <= tolerance
        && std::abs(c.green() - want.green()) <= tolerance && std::abs(c.blue() - want.blue()) <= tolerance;
}

int alphaAt(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y).alpha();
}

// Rows of the image with any painted pixel in the column range.
QList<int> paintedRows(const QImage& image, int x0, int x1)
{
    QList<int> rows;
    for (int y = 0; y < image.height(); ++y)
        for (int x = x0; x < x1; ++x)
            if (alphaAt(image, x, y) > 0) {
                rows.append(y);
                break;
            }
    return rows;
}

TEST(SampleLine, DashGlowAndArrow)
{
    struct Row {
        SampleLine line;
        bool inGap, besideLine, pastEnd;
    };
    const QColor green(0x20, 0xc0, 0x60);
    const Row rows[] = {
        { { green, false, true, false }, true, false, true },
        { { green, true, true, false }, false, false, true },
        { { green, false, false, true }, true, true, false },
    };
    for (const Row& r : rows) {
        const QImage image = render({ 48, 16 }, [&](QPainter& p) { paintSampleLine(p, { 48, 16 }, r.line); });
        // y = 8; x = 6 lies in the first gap of a dashed line; the glow reaches 3 pixels off it;
        // only an arrowhead reaches past w - 10.
        EXPECT_EQ(alphaAt(image, 6, 8) > 128, r.inGap) << r.line.dashed;
        EXPECT_GT(alphaAt(image, 20, 8), 128);
        EXPECT_EQ(alphaAt(image, 20, 11) > 0, r.besideLine);
        EXPECT_EQ(alphaAt(image, 44, 8) > 128, r.pastEnd);
        EXPECT_EQ(alphaAt(image, 45, 2), 0);
    }
}

TEST(MiniBarPainter, BarsWrapsBaselineAndLabels)
{
    const QSize size(134, 84);
    Project empty = bareProject();
    const QImage none = render(size, [&](QPainter& p) { paintMiniBar(p, size, empty, palette); });
    // Only the baseline at y = 3 above the labels.
    const QList<int> rows = paintedRows(none, 0, size.width());
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_GE(rows.first(), 2);
    EXPECT_TRUE(near(none, { 60, 3 }, palette.borderStrong));
    EXPECT_EQ(alphaAt(none, 0, 3), 0);
    // "0.0 s" at the left, "2.400 s" ending at the right, below the baseline.
    EXPECT_GT(paintedRows(none, 2, 20).last(), 5);
    EXPECT_GT(paintedRows(none, 110, 132).last(), 5);
    EXPECT_LE(paintedRows(none, 50, 80).last(), 4);

    // One action of 300 + 90 degrees: pitch 12, thickness 2, row top 5; its wrapped part
    // runs from x = 2 to 30 / 360 * 130 + 2 in the ghost opacity.
    Project wrapped = bareProject();
    Action a = act("A1", 300, 90);
    a.color = 0xffff3030;
    wrapped.actions = { a };
    const QImage one = render(size, [&](QPainter& p) { paintMiniBar(p, size, wrapped, palette); });
    EXPECT_TRUE(near(one, { 120, 6 }, a.color));
    EXPECT_GT(alphaAt(one, 120, 6), 200);
    EXPECT_TRUE(near(one, { 8, 6 }, a.color));
    EXPECT_LT(alphaAt(one, 8, 6), 200);
    EXPECT_EQ(alphaAt(one, 20, 6), 0);
    EXPECT_EQ(alphaAt(one, 60, 6), 0);
    EXPECT_TRUE(near(one, { 60, 15 }, palette.borderStrong));
}

TEST(MiniCircularPainter, DiscRingsArcsAndMarker)
{
    const QSize size(134, 112);
    const QPointF centre(67, 56);
    // No actions: outer radius 32, the disc 0.6 * 32 + 1.
    const QImage none
        = render(size, [&](QPainter& p) { paintMiniCircular(p, size, bareProject(), palette); });
    EXPECT_TRUE(near(none, centre + QPointF(0, 17), palette.ringBg, 6));
    EXPECT_EQ(alphaAt(none, 67, 56 + 22), 0);
    const double disc = 0.6 * 32 + 1;
    EXPECT_TRUE(near(none, centre - QPointF(0, disc + 10), palette.accent, 10));
    EXPECT_EQ(alphaAt(none, 67, qRound(56 - disc - 3)), 0);
    // "360°" spans the centre.
    bool text = false;
    for (int x = 55; x < 80; ++x)
        text = text || near(none, { double(x), 56 }, palette.textMute, 30);
    EXPECT_TRUE(text);

    // Two actions: rings at 0.34 * 32 and 32; the second wraps past 360.
    Project two = bareProject();
    Action inner = act("A1", 0, 90);
    inner.color = 0xffff3030;
    Action outer = act("A2", 300, 120, 1);
    outer.color = 0xff3050ff;
    two.actions = { inner, outer };
    const QImage image = render(size, [&](QPainter& p) { paintMiniCircular(p, size, two, palette); });
    EXPECT_TRUE(near(image, polar(centre, 0.34 * 32, 45), inner.color));
    EXPECT_TRUE(near(image, polar(centre, 32, 330), outer.color));
    EXPECT_TRUE(near(image, polar(centre, 32, 30), outer.color));
    EXPECT_TRUE(near(image, polar(centre, 32, 180), palette.laneBg, 12));
    EXPECT_TRUE(near(image, polar(centre, 0.34 * 32, 200), palette.laneBgAlt, 12));
}

} // namespace
} // namespace kvq::testing
