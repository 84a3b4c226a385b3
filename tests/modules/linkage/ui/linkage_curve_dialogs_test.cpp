// The cam curve editor and the motor curve editor as the user drives them, and what their
// pictures show.

#include "modules/linkage/domain/linkage_solver.h"
#include "modules/linkage/domain/linkage_test_docs.h"
#include "modules/linkage/render/linkage_painter.h"
#include "modules/linkage/ui/cam_curve_dialog.h"
#include "modules/linkage/ui/linkage_dialogs.h"
#include "modules/linkage/ui/motor_curve_dialog.h"
#include "theme/qt_theme.h"
#include "ui/dialogs/dialog_test_util.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

namespace kvq {
namespace {

// A missing label gives a readable placeholder with its name, so the comparison fails with a
// message where a null pointer would end the run.
QString labelText(QWidget* dialog, const char* name)
{
    auto* label = dialog->findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<missing %1>").arg(QString::fromLatin1(name));
}

// Pixels of the image close to the colour.
int pixelsNear(const QImage& image, const QColor& color)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Adds 1 when the channel differences sum to less than 30: 9 off in all three channels
            // (27) counts, 10 off (30) does not. Alpha is ignored.
            count += std::abs(c.red() - color.red()) + std::abs(c.green() - color.green())
                    + std::abs(c.blue() - color.blue())
                < 30;
        }
    return count;
}

// Gives the editors a shown parent window. Dialogs made in a test body are destroyed before the
// fixture's window, so the parent outlives them.
class CurveEditors : public ::testing::Test {
protected:
    CurveEditors()
    {
        window.resize(1300, 900);
        window.show();
    }
    // windowHandle() is null until the native window exists, which is why the constructor shows
    // the window first.
    void clickOutside() { QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(2, 2)); }

    QWidget window;
};

TEST_F(CurveEditors, CamEditorDragsTypesAndApplies)
{
    CamProfile stored;
    stored.custom = true;
    stored.samples = { 40, 41, 42 }; // a damaged custom list opens as its law-built form
    CamCurveDialog dialog(&window, stored, QStringLiteral("K1 · 凸轮升程曲线"));
    dialog.show();
    // The chart gets its size from the layout, and the pointer positions below are computed from
    // that size, so the dialog must be on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.profile(), stored.rebuilt(true));
    EXPECT_EQ(labelText(&dialog, "camSummary"), QStringLiteral("36.0 基圆 · 22.0 升程"));
    EXPECT_EQ(
        labelText(&dialog, "camHint"), QStringLiteral("拖动曲线点 / 区间手柄；角度吸附 5°，升程吸附 0.5"));

    auto* chart = dialog.findChild<CamCurveChart*>(QStringLiteral("camChart"));
    ASSERT_TRUE(chart);
    // Turns degrees and radii into chart pixels. It is built from the profile as it stands before
    // the drag.
    const CamChartGeometry g(chart->size(), dialog.profile());
    QTest::mousePress(chart, Qt::LeftButton, {}, g.handleAt(dialog.profile(), CamHandle::riseEnd).toPoint());
    QTest::mouseMove(chart, QPointF(g.xOf(300), g.yOf(50)).toPoint());
    QTest::mouseRelease(chart, Qt::LeftButton, {}, QPointF(g.xOf(300), g.yOf(50)).toPoint());
    // The pointer goes to 300°, but the end of the rise has to stay 5° before the start of the
    // return at 210°, which gives 205.
    EXPECT_EQ(dialog.profile().riseEnd, 205);
    EXPECT_EQ(labelText(&dialog, "camHint"), QStringLiteral("升程终点 205°"));

    // The rise chip of the cycloid, then a typed base radius of 0 and a lift below zero.
    buttonNamed(&dialog, QStringLiteral("摆线"))->click();
    EXPECT_EQ(labelText(&dialog, "riseImpact"), QStringLiteral("升程：无冲击"));
    EXPECT_EQ(labelText(&dialog, "returnImpact"), QStringLiteral("回程：柔性冲击"));
    // The cases build on one another: "abc" comes after -3, does not read, and leaves both the
    // lift and the field's text at -3.
    for (const auto& [row, text] :
        { std::pair { "基圆半径", "0" }, { "最大升程", "-3" }, { "最大升程", "abc" } }) {
        auto* field = dialog.findChild<QLineEdit*>(QString::fromUtf8(row));
        field->setText(QString::fromLatin1(text));
        QTest::keyClick(field, Qt::Key_Return);
    }
    EXPECT_EQ(labelText(&dialog, "camSummary"), QStringLiteral("0.0 基圆 · -3.0 升程"));
    EXPECT_EQ(dialog.findChild<QLineEdit*>(QStringLiteral("最大升程"))->text(), QStringLiteral("-3"));
    chart->grab(); // such a profile paints
    buttonNamed(&dialog, QStringLiteral("应用曲线"))->click();
    ASSERT_TRUE(dialog.applied());
    EXPECT_EQ(dialog.applied()->baseRadius, 0);
    EXPECT_EQ(dialog.applied()->riseLaw, CamMotionLaw::cycloidal);

    // A click outside leaves the editor open; Escape and the close button give nothing.
    onNextDialog([this](QWidget* open) {
        clickOutside();
        EXPECT_TRUE(open->isVisible());
        QTest::keyClick(open, Qt::Key_Escape);
    });
    EXPECT_EQ(showCamCurveEditor(&window, CamProfile(), QStringLiteral("K1")), std::nullopt);
    onNextDialog([](QWidget* open) { open->findChild<QPushButton*>(QStringLiteral("camClose"))->click(); });
    EXPECT_EQ(showCamCurveEditor(&window, CamProfile(), QStringLiteral("K1")), std::nullopt);
    onNextDialog([](QWidget* open) { buttonNamed(open, QStringLiteral("应用曲线"))->click(); });
    EXPECT_EQ(showCamCurveEditor(&window, CamProfile(), QStringLiteral("K1")), CamProfile().rebuilt(true));
}

TEST_F(CurveEditors, CamsWithoutBaseCircleOrLiftAreDrawnAndSolved)
{
    const Tokens& t = Tokens::dark;
    QImage chart(600, 400, QImage::Format_ARGB32);
    // Profiles at the limits: no base circle, a negative base, a lift that sinks below the base
    // circle, and sizes of 1e9.
    for (const auto& [base, lift] :
        { std::pair { 0.0, 22.0 }, { -12.0, 5.0 }, { 36.0, -30.0 }, { 1e9, 1e9 } }) {
        SCOPED_TRACE(base);
        CamProfile p;
        p.baseRadius = base;
        p.maxLift = lift;
        p = p.rebuilt(true);
        // Clears the picture of the previous case, so the pixel count belongs to this profile
        // alone.
        chart.fill(Qt::black);
        QPainter painter(&chart);
        paintCamCurve(painter, chart.size(), p, t, CamHandle::lift, 0);
        painter.end();
        EXPECT_GT(pixelsNear(chart, qcolor(t.canvasBg)), 1000) << "the plot is drawn";

        using namespace test;
        // A minimal mechanism: P2 starts 80 to the right of P1 and follows a cam centred there.
        LinkageDoc d = *docOf({ pt("P1", 100, 100, true), pt("P2", 180, 100) });
        LinkCam cam;
        cam.id = "K1";
        cam.center = "P1";
        cam.follower = "P2";
        cam.profile = p;
        d.cams = { cam };
        const LinkageDocPtr solved = solveLinkage(std::make_shared<const LinkageDoc>(d)).doc;
        const QPointF follower = solved->pointById("P2")->pos();
        // A division by a zero radius or an overflow would show up here as NaN or infinity.
        EXPECT_TRUE(std::isfinite(follower.x()) && std::isfinite(follower.y()));
        QImage canvas(400, 300, QImage::Format_ARGB32);
        QPainter canvasPainter(&canvas);
        LinkagePainter(solved, {}, t).paint(canvasPainter, canvas.size());
    }
}

TEST_F(CurveEditors, MotorCurveEditorPresetsDrawsClearsAndApplies)
{
    MotorCurveDialog dialog(&window, LinkMotorCurve(), LinkMotorKind::linear, 40);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("直线往复运动曲线"));
    EXPECT_EQ(dialog.curve(), LinkMotorCurve::sine()) << "a drive without a curve starts from the sine";
    auto* period = dialog.findChild<QLineEdit*>(QStringLiteral("period"));
    EXPECT_EQ(period->text(), QStringLiteral("2000"));
    period->setText(QStringLiteral("1500"));
    // The preset reads the period field when it is clicked, so 1500 must be typed first to replace
    // the 2000 of the sine.
    buttonNamed(&dialog, QStringLiteral("三角往复"))->click();
    EXPECT_EQ(dialog.curve(), LinkMotorCurve::triangle(1500));

    auto* chart = dialog.findChild<MotorCurveChart*>(QStringLiteral("motorCurveChart"));
    const QList<double> before = dialog.curve().samples;
    // Pressing alone already draws. The left edge is sample 0 and y = 95 stands for 0.5; sample 1
    // moves two thirds of the way there, and from sample 3 on nothing changes.
    QTest::mousePress(chart, Qt::LeftButton, {}, QPoint(0, 95));
    EXPECT_DOUBLE_EQ(dialog.curve().samples[0], 0.5);
    EXPECT_DOUBLE_EQ(dialog.curve().samples[1], before[1] + (0.5 - before[1]) * 2 / 3);
    EXPECT_EQ(dialog.curve().samples.mid(3), before.mid(3));
    QTest::mouseRelease(chart, Qt::LeftButton, {}, QPoint(0, 95));

    // A period of 50 is below the limit and is raised to 100 on applying, while the drawn sample
    // stays as it was.
    period->setText(QStringLiteral("50"));
    buttonNamed(&dialog, QStringLiteral("应用曲线"))->click();
    ASSERT_TRUE(dialog.applied());
    EXPECT_EQ(dialog.applied()->periodMs, 100);
    EXPECT_EQ(dialog.applied()->samples[0], 0.5);

    // Clearing closes the editor with a result that has a value, namely a curve that is not ready.
    // Callers can thus tell it from cancelling, which gives nullopt.
    onNextDialog([](QWidget* open) { buttonNamed(open, QStringLiteral("清空曲线"))->click(); });
    const auto cleared
        = showLinkageMotorCurveEditor(&window, LinkMotorCurve::sine(), LinkMotorKind::rotary, 90);
    ASSERT_TRUE(cleared);
    EXPECT_FALSE(cleared->isReady());
    // Unlike the cam editor, this one closes on a click outside and gives nothing back.
    onNextDialog([this](QWidget*) { clickOutside(); });
    EXPECT_EQ(showLinkageMotorCurveEditor(&window, LinkMotorCurve::sine(), LinkMotorKind::rotary, 90),
        std::nullopt);
}

TEST_F(CurveEditors, MotorCurveOfFewerThanTwoSamplesShowsTheGridOnly)
{
    const Tokens& t = Tokens::light;
    // Paints the curve on white and counts pixels near the accent colour. The grid must not use
    // that colour, or the counts of 0 below could not hold.
    const auto accentPixels = [&](const LinkMotorCurve& curve) {
        QImage image(400, 190, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        paintMotorCurve(p, image.size(), curve, t, 90);
        p.end();
        return pixelsNear(image, qcolor(t.accent));
    };
    LinkMotorCurve one;
    one.samples = { 0.5 };
    EXPECT_EQ(accentPixels(one), 0);
    EXPECT_EQ(accentPixels(LinkMotorCurve()), 0);
    // The full curve crosses 400 pixels of width and passes 300, which shows that the zeros above
    // do not come from a colour that never matches.
    EXPECT_GT(accentPixels(LinkMotorCurve::sine()), 300);
}

} // namespace
} // namespace kvq
