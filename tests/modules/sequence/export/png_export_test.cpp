/*
 * Renders whole export pages to PNG, decodes them and probes single pixels and rectangles.
 * Expected positions come from the same layouts the views use: a diagram point goes through
 * onPage, which applies the export fit, and then through onImage, which doubles it. Expected
 * colours come from the light export tokens, whichever theme a test passes in.
 */
#include "modules/sequence/export/export_fit.h"
#include "modules/sequence/export/png_export.h"
#include "modules/sequence/layout/bar_layout.h"
#include "modules/sequence/layout/circular_layout.h"
#include "modules/sequence/layout/layout_fixtures.h"
#include "modules/sequence/render/render_probe.h"

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kvq {
namespace {

using namespace kvq::testing;

const Tokens ex = exportTokens(Tokens::light);

QImage decode(const QByteArray& png)
{
    // One fixed pixel format lets images be compared and probed alike, however the PNG stores its
    // colours.
    QImage image = QImage::fromData(png, "PNG");
    return image.convertToFormat(QImage::Format_ARGB32);
}

// A page point as a pixel of the doubled image.
QPointF onImage(QPointF page)
{
    return page * 2;
}

QPointF onPage(const ExportFit& fit, QPointF diagram)
{
    // Scaling comes before the shift, as in the SVG transform. With scale 1.48 and dx 368, diagram
    // x 100 lands at page x 516 and image x 1032.
    return diagram * fit.scale + QPointF(fit.dx, fit.dy);
}

TEST(PngExport, BarViewPageWithTitleLegendAndCriticalPath)
{
    Project p = Project::demo();
    // A selected action is set on purpose, so that the last check can show that no selection
    // handle is drawn.
    p.viewState.selectedIds = { QStringLiteral("A1") };
    const QByteArray png = renderExportPng({ "A3" }, {}, p, Tokens::dark);
    ASSERT_TRUE(png.startsWith("\x89PNG\r\n\x1a\n"));
    const QImage image = decode(png);
    ASSERT_EQ(image.size(), QSize(3840, 2160));
    EXPECT_TRUE(pixelNear(image, { 10, 10 }, ex.bg, 0));
    // Title from x 48 around y 36, legend around y 1042, both dark on white.
    EXPECT_TRUE(hasInk(image, QRect(96, 40, 400, 60), ex.bg));
    EXPECT_TRUE(hasInk(image, QRect(96, 2060, 600, 40), ex.bg));
    // The strip from page y 1055 down to 1080 must be blank, which shows that the legend does not
    // run into the bottom edge.
    EXPECT_FALSE(hasInk(image, QRect(96, 2110, 3000, 50), ex.bg));

    const ExportFit fit = computeExportFit(p, ViewMode::bar);
    // The layout must have the page size of 1920 by 1080, or its rectangles would not match the
    // fit.
    const BarLayout layout(p, QSizeF(1920, 1080));
    const QRectF a3 = layout.rectFor(p.actions[2]);
    const QRectF a1 = layout.rectFor(p.actions[0]);
    // The probe sits near the bottom right corner of the bar, inside its fill. The bar colour is
    // blended at 0.92 because bars are drawn slightly see-through over the background.
    EXPECT_TRUE(pixelNear(image, onImage(onPage(fit, { a3.right() - 8, a3.bottom() - 4 })),
        blend(p.actions[2].color, ex.bg, 0.92), 16));
    EXPECT_TRUE(pixelNear(image, onImage(onPage(fit, { a3.center().x(), a3.top() })), ex.critical, 24));
    // The canvas selection never reaches the export: no handle on A1.
    EXPECT_FALSE(pixelNear(image, onImage(onPage(fit, { a1.left(), a1.center().y() })), ex.accent, 40));
}

TEST(PngExport, SameImageInEitherTheme)
{
    const Project p = Project::demo();
    EXPECT_EQ(
        decode(renderExportPng({}, {}, p, Tokens::dark)), decode(renderExportPng({}, {}, p, Tokens::light)));
}

TEST(PngExport, CircularDialAndEmptyFlowPage)
{
    Project p = Project::demo();
    p.viewState.mode = ViewMode::circular;
    const QImage dial = decode(renderExportPng({}, {}, p, Tokens::light));
    const ExportFit fit = computeExportFit(p, ViewMode::circular);
    const CircularLayout layout(p, QSizeF(1920, 1080));
    EXPECT_TRUE(pixelNear(dial, onImage(onPage(fit, layout.center())), ex.ringBg, 4));
    // Angle 207 on the ring of lane 1 is expected to lie on the fifth demo action, so a change to
    // the demo data can break this probe.
    EXPECT_TRUE(pixelNear(dial, onImage(onPage(fit, polar(layout.center(), layout.radiusFor(1), 207))),
        p.actions[4].color, 16));

    Project empty = bareProject();
    empty.viewState.mode = ViewMode::flow;
    const QImage page = decode(renderExportPng({}, {}, empty, Tokens::light));
    EXPECT_TRUE(hasInk(page, QRect(96, 40, 400, 60), ex.bg));
    // The rectangle is the whole content box, page x 48 to 1872 and y 128 to 1016, doubled. Title
    // and legend lie outside it and are still drawn.
    EXPECT_FALSE(hasInk(page, QRect(96, 256, 3648, 1776), ex.bg));
    EXPECT_TRUE(hasInk(page, QRect(96, 2060, 600, 40), ex.bg));
}

TEST(PngExport, OutsideCheckerReadsTheFile)
{
    const QString pngcheck = QStandardPaths::findExecutable(QStringLiteral("pngcheck"));
    if (pngcheck.isEmpty())
        GTEST_SKIP() << "pngcheck is not installed";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("export.png"));
    Project p = Project::demo();
    p.viewState.mode = ViewMode::flow;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(renderExportPng({ "A1" }, { "A1->A2" }, p, Tokens::light));
    // Closing flushes the buffered bytes before the other process opens the file.
    file.close();
    QProcess check;
    check.start(pngcheck, { path });
    ASSERT_TRUE(check.waitForFinished(30000));
    // The message is built only on failure, so after a pass the output is still unread for the
    // size check that follows.
    EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString();
    EXPECT_TRUE(check.readAllStandardOutput().contains("3840x2160"));
}

} // namespace
} // namespace kvq
