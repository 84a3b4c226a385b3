#include "ui/band_cover.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPaintEngine>
#include <QPainter>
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

// A rounded, translucent box drawn by a style sheet, with a label above it, over a striped window.
struct BadgeWindow {
    struct Stripes : QWidget {
        void paintEvent(QPaintEvent*) override
        {
            QPainter p(this);
            for (int y = 0; y < height(); y += 3)
                p.fillRect(0, y, width(), 2, QColor::fromHsv((y * 7) % 360, 200, 220));
        }
    };

    // Over all, reads the window's picture as Qt has drawn it when its turn comes.
    struct Reader : QWidget {
        using QWidget::QWidget;
        void paintEvent(QPaintEvent*) override
        {
            QPainter p(this);
            const QPaintDevice* device = p.paintEngine()->paintDevice();
            if (device->devType() == QInternal::Image)
                read = static_cast<const QImage*>(device)->copy(
                    p.deviceTransform().mapRect(QRectF(rect())).toAlignedRect());
        }
        QImage read;
    };

    explicit BadgeWindow(bool covered)
    {
        window.resize(220, 120);
        badge->setObjectName(QStringLiteral("badge"));
        badge->setStyleSheet(QStringLiteral(
            "#badge{background:rgba(20,40,60,230);border:1.2px solid #66dbff;border-radius:10px;}"));
        if (covered)
            coverWithBands(badge, 12);
        auto* row = new QHBoxLayout(badge);
        row->addWidget(new QLabel(QStringLiteral("仿真 0.288 s")));
        badge->setGeometry(13, 17, 150, 70);
        reader->setGeometry(window.rect());
        reader->raise();
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
    }
    // What the window's own picture holds, as the screen shows it.
    QImage shown()
    {
        QCoreApplication::processEvents();
        reader->read = QImage();
        window.repaint();
        return reader->read;
    }

    Stripes window;
    QFrame* badge = new QFrame(&window);
    Reader* reader = new Reader(&window);
};

// A translucent widget comes out the same, on the window and in a grab, whether covered or not.
TEST(BandCover, TranslucentWidgetBlendsOntoWhatLiesBeneathAsItself)
{
    BadgeWindow plain(false);
    BadgeWindow covered(true);
    const QImage shown = plain.shown();
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown, covered.shown());
    EXPECT_EQ(plain.window.grab().toImage(), covered.window.grab().toImage());
    for (const QRect& at : { QRect(5, 40, 120, 50), QRect(0, 0, 90, 25), QRect(7, 3, 200, 111),
             QRect(30, 28, 106, 30), QRect(2, 9, 60, 37) }) {
        for (BadgeWindow* w : { &plain, &covered })
            w->badge->setGeometry(at);
        const QImage a = plain.shown(), b = covered.shown();
        EXPECT_EQ(a, b) << at.x() << "," << at.y() << " " << at.width() << "x" << at.height();
    }
}

} // namespace
} // namespace kvq
