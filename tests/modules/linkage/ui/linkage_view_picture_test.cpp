#include "modules/linkage/linkage_command_fixture.h"
#include "modules/linkage/linkage_commands.h"
#include "modules/linkage/render/linkage_painter.h"
#include "modules/linkage/ui/linkage_rulers.h"
#include "modules/linkage/ui/linkage_view.h"
#include "theme/qt_theme.h"

#include <QImage>
#include <QPainter>
#include <QTest>

namespace kvq::testing {
namespace {

class LinkageViewPictureTest : public LinkageTest {
protected:
    LinkageViewPictureTest()
    {
        view.resize(640, 480);
        view.show();
        (void)QTest::qWaitForWindowExposed(&view);
        QCoreApplication::processEvents();
    }

    // What the painter draws for the controller's state and the canvas's overlays.
    QImage painted()
    {
        LinkageOverlays overlays;
        overlays.dimensionSnap = view.state().dimensionSnap();
        overlays.draft = view.state().draftPreview();
        overlays.marquee = view.state().marquee();
        overlays.pendingBarStart = lk().linkagePendingBarStart();
        overlays.hoverWorld = view.state().hoverWorld();
        QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
        QPainter p(&image);
        LinkagePainter(doc(), LinkIdSet(lk().linkageSelection()), tok(), overlays)
            .paint(p, QSizeF(view.size()));
        LinkageRulerPainter(LinkageRulerView::of(*doc(), view.state().hoverWorld()), tok())
            .paint(p, QSizeF(view.size()));
        return image;
    }

    // The canvas against the painter's picture with the rulers over it, away from the run badge
    // in the upper left and the axes glyph in the lower left: the pixels that differ inside the
    // rulers' edge lines, and the largest difference of a channel on the rulers, whose kept
    // image blends the edges of its texts and lines a little differently.
    struct Difference {
        int inside = 0;
        int worstInside = 0;
        int onRulers = 0;
    };
    Difference differing()
    {
        const QImage shown = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage expected = painted().convertToFormat(QImage::Format_RGB32);
        const int w = shown.width();
        const int h = shown.height();
        Difference out;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const QRgb a = shown.pixel(x, y);
                const QRgb b = expected.pixel(x, y);
                if (a == b || (x > 22 && x < 200 && y > 22 && y < 60) || (x > 22 && x < 110 && y > h - 110))
                    continue;
                const int channel = std::max({ std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                    std::abs(qBlue(a) - qBlue(b)) });
                if (x > 23 && y > 23 && x < w - 23 && y < h - 23) {
                    ++out.inside;
                    out.worstInside = std::max(out.worstInside, channel);
                } else
                    out.onRulers = std::max({ out.onRulers, std::abs(qRed(a) - qRed(b)),
                        std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)) });
            }
        return out;
    }

    void expectPainted(const char* step)
    {
        const Difference d = differing();
        EXPECT_EQ(d.inside, 0) << step << ", by up to " << d.worstInside << " levels";
        // A missing or misplaced tick or label differs by far more.
        EXPECT_LT(d.onRulers, 128) << step;
    }

    QPointF onScreen(const QString& id) const
    {
        const LinkageDoc& d = *doc();
        return d.pointById(id)->pos() * d.zoom + QPointF(d.panX, d.panY);
    }

    LinkageView view { *c };
};

// The kept picture is the painter's picture after every step: a hover, the steps of a drag (a
// long one too), a zoom and a run's frames, which draw again only where the picture changed, leave
// nothing stale behind.
TEST_F(LinkageViewPictureTest, ShowsThePaintersPictureAfterEveryStep)
{
    lk().insertLinkageTemplate(LinkageTemplate::fourBar);
    lk().setLinkageView(320, 240, 2.5);
    QCoreApplication::processEvents();
    expectPainted("shown");

    LinkageViewState& s = view.state();
    s.onHover(QPointF(200, 200));
    expectPainted("hover");

    const QString grip = doc()->points[2].id;
    const QPointF from = onScreen(grip);
    s.onDown({ 0, LinkPointerKind::mouse, Qt::LeftButton, from, Qt::NoModifier, 1000 });
    for (int step = 1; step <= 3; ++step) {
        s.onMove({ 0, LinkPointerKind::mouse, Qt::LeftButton, from + QPointF(9 * step, -6 * step),
            Qt::NoModifier, 1000 + 20 * step });
        expectPainted("drag step");
    }
    // A long step leaves nothing where the bars were.
    s.onMove({ 0, LinkPointerKind::mouse, Qt::LeftButton, from + QPointF(-110, 70), Qt::NoModifier, 1080 });
    expectPainted("long drag step");
    view.resize(600, 420);
    QCoreApplication::processEvents();
    expectPainted("resized during the drag");
    s.onUp({ 0, LinkPointerKind::mouse, Qt::LeftButton, from + QPointF(27, -18), Qt::NoModifier, 1100 });
    expectPainted("released");

    lk().setLinkageView(300, 200, 8); // the largest zoom
    expectPainted("zoomed in");
    lk().setLinkageRunning(true);
    for (const double ms : { 0.0, 16.0, 32.0, 700.0 }) {
        s.onTick(ms);
        expectPainted("frame");
    }
    view.resize(560, 400);
    QCoreApplication::processEvents();
    s.onTick(716);
    expectPainted("resized during the run");
    s.onTick(732);
    expectPainted("frame after the resize");
    lk().setLinkageView(300, 200, LinkageCommands::minZoom);
    s.onTick(748);
    expectPainted("zoomed out as far as the view allows");
}

// A bar between anchors far outside the view crosses it: what the canvas keeps of it through a
// drag and a run's frames is what the painter draws.
TEST_F(LinkageViewPictureTest, ShowsElementsFarOutsideTheView)
{
    lk().insertLinkageTemplate(LinkageTemplate::fourBar);
    const LinkageDoc& d = *doc();
    QList<LinkPoint> points = d.points;
    points.append({ .id = "F1", .x = -9000, .y = 9000, .anchor = true });
    points.append({ .id = "F2", .x = 9000, .y = -8900, .anchor = true });
    QList<LinkBar> bars = d.bars;
    bars.append({ .id = "F3", .a = "F1", .b = "F2" });
    lk().loadLinkageDoc(d.copyWith({ .points = points, .bars = bars }));
    lk().setLinkageView(320, 240, 2.5);
    QCoreApplication::processEvents();
    expectPainted("shown");

    LinkageViewState& s = view.state();
    const QString grip = doc()->points[2].id;
    const QPointF from = onScreen(grip);
    s.onDown({ 0, LinkPointerKind::mouse, Qt::LeftButton, from, Qt::NoModifier, 1000 });
    s.onMove({ 0, LinkPointerKind::mouse, Qt::LeftButton, from + QPointF(12, -8), Qt::NoModifier, 1020 });
    expectPainted("drag step");
    s.onUp({ 0, LinkPointerKind::mouse, Qt::LeftButton, from + QPointF(12, -8), Qt::NoModifier, 1040 });
    lk().setLinkageRunning(true);
    for (const double ms : { 0.0, 16.0, 300.0 }) {
        s.onTick(ms);
        expectPainted("frame");
    }
}

} // namespace
} // namespace kvq::testing
