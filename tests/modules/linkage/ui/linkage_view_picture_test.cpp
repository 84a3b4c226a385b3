#include "modules/linkage/linkage_command_fixture.h"
#include "modules/linkage/linkage_commands.h"
#include "modules/linkage/render/linkage_painter.h"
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
        return image;
    }

    // The pixels of the canvas that differ from the painter's picture, inside the rulers, below
    // the pointer's read-out and the run badge and away from the axes glyph in the lower left.
    int differing()
    {
        const QImage shown = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage expected = painted().convertToFormat(QImage::Format_RGB32);
        int count = 0;
        for (int y = 60; y < shown.height() - 23; ++y)
            for (int x = 23; x < shown.width() - 23; ++x)
                if (!(x < 110 && y > shown.height() - 110) && shown.pixel(x, y) != expected.pixel(x, y))
                    ++count;
        return count;
    }

    QPointF onScreen(const QString& id) const
    {
        const LinkageDoc& d = *doc();
        return d.pointById(id)->pos() * d.zoom + QPointF(d.panX, d.panY);
    }

    LinkageView view { *c };
};

// The kept picture is the painter's picture after every step: a hover, the steps of a drag, a
// zoom and a run's frames leave nothing stale behind.
TEST_F(LinkageViewPictureTest, ShowsThePaintersPictureAfterEveryStep)
{
    lk().insertLinkageTemplate(LinkageTemplate::fourBar);
    lk().setLinkageView(320, 240, 2.5);
    QCoreApplication::processEvents();
    EXPECT_EQ(differing(), 0);

    LinkageViewState& s = view.state();
    s.onHover(QPointF(200, 200));
    EXPECT_EQ(differing(), 0) << "hover";

    const QString grip = doc()->points[2].id;
    const QPointF from = onScreen(grip);
    s.onDown({ 0, LinkPointerKind::mouse, Qt::LeftButton, from, Qt::NoModifier, 1000 });
    for (int step = 1; step <= 3; ++step) {
        s.onMove({ 0, LinkPointerKind::mouse, Qt::LeftButton, from + QPointF(9 * step, -6 * step),
            Qt::NoModifier, 1000 + 20 * step });
        EXPECT_EQ(differing(), 0) << "drag step " << step;
    }
    view.resize(600, 420);
    EXPECT_EQ(differing(), 0) << "resized during the drag";
    s.onUp({ 0, LinkPointerKind::mouse, Qt::LeftButton, from + QPointF(27, -18), Qt::NoModifier, 1100 });
    EXPECT_EQ(differing(), 0) << "released";

    lk().setLinkageView(300, 200, 8); // the largest zoom
    EXPECT_EQ(differing(), 0) << "zoomed in";
    lk().setLinkageRunning(true);
    for (int frame = 0; frame < 3; ++frame) {
        s.onTick(16.0 * frame);
        EXPECT_EQ(differing(), 0) << "frame " << frame;
    }
}

} // namespace
} // namespace kvq::testing
