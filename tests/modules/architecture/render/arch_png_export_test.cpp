#include "modules/architecture/domain/arch_export.h"
#include "modules/architecture/domain/arch_outlines.h"
#include "modules/architecture/render/arch_png_export.h"
#include "modules/sequence/render/render_probe.h"
#include "support/outside_tool.h"

#include <QImage>
#include <QStandardPaths>
#include <cmath>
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

// Drawings whose top ruler band would lie across the subtitle, or whose bottom band across the
// footer: header and footer stay as on an empty page, pixel for pixel, while the left band still
// runs beside the drawing.
TEST(ArchPngExport, RulersStayOffTheHeaderAndTheFooter)
{
    const QImage empty = decode(renderArchPng(Tokens::light, ArchDoc::empty(), QStringLiteral("产线A")));
    const struct {
        double top; // of a shape 1800 x 100, so that the fit puts the top band at dy
        double dyFrom, dyTo;
        QRect kept; // pixels
    } rows[] = {
        { 462, 70, 90, QRect(0, 0, 3840, 2 * 104) }, // the top band across the subtitle at 88
        { 571, -40, -20, QRect(0, 2 * 1028, 2 * 200, 2 * 52) }, // the bottom band across the footer at 1042
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.top);
        ArchShape wide;
        wide.id = QStringLiteral("S1");
        wide.rect = QRectF(0, row.top, 1800, 100);
        const ArchDocPtr doc = ArchDoc::empty()->copyWith({ .shapes = QList<ArchShape> { wide } });
        const ExportFit fit = archContentFit(doc->contentBounds().adjusted(-40, -40, 40, 40));
        ASSERT_GT(fit.dy, row.dyFrom);
        ASSERT_LT(fit.dy, row.dyTo);
        const QImage image = decode(renderArchPng(Tokens::light, doc, QStringLiteral("产线A")));
        EXPECT_TRUE(sameIn(image, empty, row.kept));
        EXPECT_TRUE(pixelNear(image, QPointF(2 * (fit.dx + 2), 2 * 600), blend(ex.surface, white, 0.96), 2));
    }
}

// Shapes so far apart that at the smallest scale none of them lands on the picture: the export
// fails with the reason instead of giving a blank drawing.
TEST(ArchPngExport, NothingOnThePictureIsRefused)
{
    ArchShape near, far;
    near.id = QStringLiteral("S1");
    near.rect = QRectF(0, 0, 100, 60);
    far = near;
    far.id = QStringLiteral("S2");
    far.rect = QRectF(1e300, 0, 100, 60);
    for (const QList<ArchShape>& shapes : { QList<ArchShape> { far }, QList<ArchShape> { near, far } }) {
        const ArchDocPtr doc = ArchDoc::empty()->copyWith({ .shapes = shapes });
        try {
            renderArchPng(Tokens::light, doc, QStringLiteral("产线A"));
            ADD_FAILURE() << "exported a picture without the drawing, shapes: " << shapes.size();
        } catch (const ArchPngError& error) {
            EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QStringLiteral("图片"))) << error.what();
        }
    }
    // Far apart but both within reach of the smallest scale: exported.
    far.rect.moveLeft(15000);
    EXPECT_NO_THROW(renderArchPng(
        Tokens::light, ArchDoc::empty()->copyWith({ .shapes = QList<ArchShape> { near, far } }), "产线A"));
}

// The SVG cloud is one silhouette as on the canvas and in the PNG: along the outlines of its inner
// circles and bar, inside the cloud, both pictures show the plain fill of its middle.
TEST(ArchPngExport, SvgCloudHasNoInnerOutlinesLikeThePng)
{
    if (QStandardPaths::findExecutable("rsvg-convert").isEmpty())
        GTEST_SKIP() << "rsvg-convert is not installed";
    ArchShape cloud;
    cloud.id = QStringLiteral("S1");
    cloud.type = ArchShapeType::cloud;
    cloud.rect = QRectF(200, 200, 300, 200);
    const ArchDocPtr doc = ArchDoc::empty()->copyWith({ .shapes = QList<ArchShape> { cloud } });

    QByteArray rendered;
    ASSERT_EQ(test::runTool(
                  "rsvg-convert", { "-z", "2", "{}" }, buildArchSvg(Tokens::light, doc), ".svg", &rendered),
        0);
    const QImage svg = decode(rendered);
    ASSERT_FALSE(svg.isNull());
    const QPointF svgOrigin = doc->contentBounds().topLeft() - QPointF(40, 40);
    const auto onSvg = [&](QPointF p) { return (p - svgOrigin) * 2; };
    const QImage png = decode(renderArchPng(Tokens::light, doc, QStringLiteral("产线A")));
    const ExportFit fit = archContentFit(doc->contentBounds().adjusted(-40, -40, 40, 40));

    // Points of the circles' and the bar's outlines at least 4 inside the silhouette.
    const QRectF& r = cloud.rect;
    const QPainterPath silhouette = archCloudPath(r);
    const auto deepInside = [&](QPointF p) {
        for (const QPointF d : { QPointF(4, 0), QPointF(-4, 0), QPointF(0, 4), QPointF(0, -4) })
            if (!silhouette.contains(p + d))
                return false;
        return true;
    };
    QList<QPointF> inner;
    const double circles[4][3]
        = { { 0.24, 0.62, 0.26 }, { 0.42, 0.40, 0.30 }, { 0.64, 0.34, 0.28 }, { 0.82, 0.58, 0.24 } };
    for (const auto& c : circles)
        for (int k = 0; k < 72; ++k) {
            const double a = k * M_PI / 36;
            const QPointF p(r.left() + c[0] * r.width() + c[2] * r.height() * std::cos(a),
                r.top() + c[1] * r.height() + c[2] * r.height() * std::sin(a));
            if (deepInside(p))
                inner.append(p);
        }
    for (double x = r.left() + 0.1 * r.width(); x < r.left() + 0.9 * r.width(); x += 5)
        if (const QPointF top(x, r.top() + 0.55 * r.height()); deepInside(top))
            inner.append(top);
    ASSERT_GT(inner.size(), 40);

    const QPointF middle(r.left() + 0.5 * r.width(), r.top() + 0.72 * r.height());
    const QRgb svgFill = svg.pixel(onSvg(middle).toPoint()),
               pngFill = png.pixel(onImage(fit, middle).toPoint());
    EXPECT_LE(colorDistance(svgFill, pngFill), 9);
    int svgMarks = 0, pngMarks = 0;
    for (const QPointF& p : inner) {
        svgMarks += !pixelNear(svg, onSvg(p), svgFill, 9);
        pngMarks += !pixelNear(png, onImage(fit, p), pngFill, 9);
    }
    EXPECT_EQ(svgMarks, 0) << "of " << inner.size();
    EXPECT_EQ(pngMarks, 0) << "of " << inner.size();
}

} // namespace
} // namespace kvq
