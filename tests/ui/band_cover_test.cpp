#include "ui/band_cover.h"

#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace kvq {
namespace {

// A vertical scroll bar many bands tall filling a window of its own.
struct BarWindow {
    explicit BarWindow(bool covered)
    {
        window.resize(16, 420);
        bar->setRange(0, 1000);
        bar->setPageStep(150);
        bar->setGeometry(window.rect());
        if (covered)
            coverWithBands(bar);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
    }
    QImage shown() { return window.grab().toImage(); }

    QWidget window;
    QScrollBar* bar = new QScrollBar(Qt::Vertical, &window);
};

// The covered bar shows what the bar itself paints, at every value and size, and still takes the
// pointer.
TEST(BandCover, ShowsTheWidgetsOwnPixelsAndLeavesItItsInput)
{
    BarWindow plain(false);
    BarWindow covered(true);
    for (const int value : { 0, 437, 1000 }) {
        plain.bar->setValue(value);
        covered.bar->setValue(value);
        EXPECT_EQ(plain.shown(), covered.shown()) << value;
    }
    for (BarWindow* w : { &plain, &covered }) {
        w->window.resize(16, 333);
        w->bar->setGeometry(w->window.rect());
    }
    EXPECT_EQ(plain.shown(), covered.shown()) << "resized";

    // A click on the groove below the handle pages down.
    covered.bar->setValue(0);
    QTest::mouseClick(covered.window.windowHandle(), Qt::LeftButton, {}, QPoint(8, 300));
    EXPECT_EQ(covered.bar->value(), 150);
}

} // namespace
} // namespace kvq
