#include "modules/architecture/render/arch_png_export.h"
#include "modules/sequence/render/render_probe.h"
#include "support/outside_tool.h"

#include <QImage>
#include <gtest/gtest.h>
#include <limits>

namespace kvq {
namespace {

using namespace kvq::testing;

const Tokens ex = exportTokens(Tokens::dark);
constexpr QRgb white = 0xFFFFFFFF;

QImage decode(const QByteArray& png)
{
    return QImage::fromData(png, "PNG").convertToFormat(QImage::Format_ARGB32);
}

// A diagram point as a pixel of the doubled sheet.
QPointF onImage(const ExportFit& fit, QPointF diagram)
{
    return (diagram * fit.scale + QPointF(fit.dx, fit.dy)) * 2;
}

TEST(ArchContentFit, CentresTheRectangleInTheContentBox)
{
    const struct {
        QRectF rect;
        double scale;
    } rows[] = {
        { QRectF(-40, -40, 1269, 921), 888.0 / 921 }, // the empty document's page, grown by 40
        { QRectF(-40, -40, 100, 90), 1.6 }, // a tiny drawing stops at 1.6
        { QRectF(-40, -40, 20080, 90), 0.1 }, // a very wide one at 0.1
    };
    for (const auto& row : rows) {
        const ExportFit fit = archContentFit(row.rect);
        EXPECT_NEAR(fit.scale, row.scale, 1e-12);
        const QPointF centre = row.rect.center() * fit.scale + QPointF(fit.dx, fit.dy);
        EXPECT_NEAR(centre.x(), 48 + 1824 / 2.0, 1e-9);
        EXPECT_NEAR(centre.y(), 128 + 888 / 2.0, 1e-9);
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const QRectF& flat : { QRectF(0, 0, 1, 50), QRectF(0, 0, 50, -3), QRectF(0, 0, nan, 5) })
        EXPECT_EQ(archContentFit(flat), ExportFit());
}

TEST(ArchPngExport, WhiteSheetWithTitlePageRulersAndFooter)
{
    const ArchDocPtr empty = ArchDoc::empty();
    const QByteArray png = renderArchPng(Tokens::dark, empty, QStringLiteral("产线A"));
    ASSERT_TRUE(png.startsWith("\x89PNG\r\n\x1a\n"));
    const QImage image = decode(png);
    ASSERT_EQ(image.size(), QSize(3840, 2160));
    EXPECT_EQ(image, decode(renderArchPng(Tokens::light, empty, QStringLiteral("产线A"))));
    EXPECT_TRUE(pixelNear(image, { 4, 4 }, white, 0));
    EXPECT_TRUE(pixelNear(image, { 3830, 2150 }, white, 0));
    EXPECT_TRUE(hasInk(image, QRect(96, 40, 300, 60), white)); // title
    EXPECT_TRUE(hasInk(image, QRect(96, 160, 300, 30), white)); // subtitle
    EXPECT_TRUE(hasInk(image, QRect(96, 2066, 600, 36), white)); // footer

    // The empty page, grown by 40, is centred in the content box; its frame is 1 unit wide.
    const ExportFit fit = archContentFit(QRectF(-40, -40, 1269, 921));
    EXPECT_TRUE(towards(image, onImage(fit, { 1189, 420 }), ex.borderStrong, white));
    EXPECT_TRUE(towards(image, onImage(fit, { 600, 841 }), ex.borderStrong, white));
    EXPECT_TRUE(pixelNear(image, onImage(fit, { 600, 420 }), white, 0));
    // The rulers' bands start at the drawing's origin: at 0.96 the top ruler's ticks are 200 mm apart.
    EXPECT_TRUE(towards(image, onImage(fit, { 200, 0 }) + QPointF(0, 2 * 16), ex.textMute, white));
    EXPECT_TRUE(
        pixelNear(image, onImage(fit, { 100, 0 }) + QPointF(0, 2 * 16), blend(ex.surface, white, 0.96), 2));

    QByteArray report;
    EXPECT_EQ(test::runToolOnBytes(QStringLiteral("pngcheck"), { "{}" }, png, ".png", &report), 0)
        << report.data();
}

TEST(ArchPngExport, DrawingReplacesTheViewAndHiddenShapesStayOut)
{
    ArchShape box;
    box.id = QStringLiteral("S1");
    box.rect = QRectF(200, 200, 400, 300);
    box.fill = 0xFFFFD54F;
    ArchShape hidden = box;
    hidden.id = QStringLiteral("S2");
    hidden.rect = QRectF(700, 200, 300, 300);
    hidden.layerId = QStringLiteral("L9");
    const ArchDocPtr doc = ArchDoc::empty()->copyWith({ .shapes = QList<ArchShape> { box, hidden },
        .zoom = 3,
        .panX = -500,
        .panY = 77,
        .layers = QList<ArchLayer> { ArchLayer::defaultLayer(), { "L9", "隐", 0xFF000000, false, false } } });
    const QImage image = decode(renderArchPng(Tokens::light, doc, QStringLiteral("产线A")));
    const ExportFit fit = archContentFit(doc->contentBounds().adjusted(-40, -40, 40, 40));
    EXPECT_TRUE(pixelNear(image, onImage(fit, { 400, 350 }), 0xFFFFD54F, 8));
    EXPECT_TRUE(pixelNear(image, onImage(fit, { 850, 350 }), white, 0));
}

TEST(ArchPngExport, FooterCountsEveryElement)
{
    ArchDoc doc;
    doc.shapes = { ArchShape(), ArchShape(), ArchShape() };
    doc.shapes[2].layerId = QStringLiteral("hidden");
    doc.connectors = { ArchConnector(), ArchConnector() };
    EXPECT_EQ(archPngFooter(doc, QStringLiteral("产线A")),
        QStringLiteral("KVQTessaly · 架构图设计 · 产线A · 元件 3 · 连线 2 · 墨迹 0"));
}

} // namespace
} // namespace kvq
