/*
 * Checks the still picture and the animated GIF of a linkage, mostly by decoding the bytes and
 * looking for pixels that differ from the canvas colour. A document is fitted to the picture by
 * its content or by a chosen region, then drawn; for a GIF the motion is first sampled into
 * snapshots, one per frame. Where pngcheck or giftext is installed, the bytes also go through that
 * tool, and a missing tool just leaves those extra checks out. The last test can write its
 * pictures to a folder for viewing.
 */
#include "modules/linkage/domain/linkage_templates.h"
#include "modules/linkage/domain/linkage_test_docs.h"
#include "modules/linkage/export/linkage_export.h"
#include "modules/sequence/render/render_probe.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kvq {
namespace {

using namespace kvq::testing;

// Runs an outside checker on the bytes written to a file; nothing when the tool is missing.
std::optional<QString> runTool(
    const QString& tool, const QStringList& args, const QByteArray& bytes, const QString& suffix)
{
    // An empty optional means that the tool is missing, so callers test the result before
    // expecting anything of it. A failed run is different: it returns text that begins with
    // FAILED, followed by the tool's own output.
    if (QStandardPaths::findExecutable(tool).isEmpty())
        return std::nullopt;
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("export") + suffix));
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    // The file is closed before the tool starts, so that the buffered bytes have reached the disk.
    file.close();
    QProcess proc;
    // Error output is merged into the normal output, so a failure message shows what the tool
    // complained about.
    proc.setProcessChannelMode(QProcess::MergedChannels);
    proc.start(tool, args + QStringList { file.fileName() });
    proc.waitForFinished(60000);
    const QString out = QString::fromUtf8(proc.readAll());
    if (proc.exitStatus() != QProcess::NormalExit || proc.exitCode() != 0)
        return QStringLiteral("FAILED ") + out;
    return out;
}

// One common pixel format lets the tests compare whole images and single pixels with opaque theme
// colours. For a GIF this yields the first frame.
QImage decode(const QByteArray& bytes)
{
    return QImage::fromData(bytes).convertToFormat(QImage::Format_RGB32);
}

// The empty braces leave the template's placement at its default.
LinkageDocPtr fourBar()
{
    return buildLinkageTemplate(LinkageTemplate::fourBar, {});
}

TEST(LinkagePngExport, FullPictureOnTheCanvasColourOfEitherTheme)
{
    // Both themes are drawn, since a colour fixed in the renderer could pass with one of them and
    // fail with the other.
    for (const Tokens* t : { &Tokens::dark, &Tokens::light }) {
        const QByteArray png = renderLinkagePngBytes(fourBar(), std::nullopt, *t);
        ASSERT_TRUE(png.startsWith("\x89PNG\r\n\x1a\n"));
        const QImage image = decode(png);
        ASSERT_EQ(image.size(), QSize(1920, 1080));
        EXPECT_EQ(image.pixel(0, 0), QColor::fromRgba(t->canvasBg).rgb());
        // The square of 400 pixels around the picture's centre (960, 540) must contain part of the
        // mechanism.
        EXPECT_TRUE(hasInk(image, QRect(760, 340, 400, 400), t->canvasBg));
        // The 46-pixel margin holds nothing.
        EXPECT_FALSE(hasInk(image, QRect(0, 0, 1920, 40), t->canvasBg));
        if (const auto out = runTool(QStringLiteral("pngcheck"), {}, png, QStringLiteral(".png"))) {
            EXPECT_TRUE(out->contains(QStringLiteral("OK"))) << out->toStdString();
        }
    }
}

TEST(LinkagePngExport, RegionIsFittedAndNothingIsDrawnOutsideIt)
{
    // The region is the left half of the content, so the other half really has something that must
    // be cut off.
    const LinkageDocPtr doc = fourBar();
    const QRectF bounds = doc->contentBounds();
    const QRectF region(bounds.left(), bounds.top(), bounds.width() / 2, bounds.height());
    const LinkageDocPtr fitted = fitLinkageForRender(doc, region);
    // The clip is computed from the fitted document, because its zoom and pan decide which pixels
    // the region covers.
    const std::optional<QRect> clip = linkageRegionClip(*fitted, region, 1920, 1080);
    ASSERT_TRUE(clip);
    const QImage image = decode(renderLinkagePngBytes(doc, region, Tokens::dark));
    EXPECT_TRUE(hasInk(image, *clip, Tokens::dark.canvasBg));
    // Painting the clip over with the canvas colour leaves just the outside to be searched. The
    // painter is a temporary, so it has finished with the image before hasInk reads it.
    QImage outside = image;
    QPainter(&outside).fillRect(*clip, QColor::fromRgba(Tokens::dark.canvasBg));
    EXPECT_FALSE(hasInk(outside, outside.rect(), Tokens::dark.canvasBg));
}

TEST(LinkagePngExport, FitsTheContentOrTheRegionWithinItsClamps)
{
    struct Case {
        LinkageDocPtr doc;
        std::optional<QRectF> region;
        double zoom;
        QPointF centre; // world point at the picture's centre
    };
    const LinkageDocPtr empty = LinkageDoc::empty();
    const LinkageDocPtr wide = test::docOf({ test::pt("A", 0, 0), test::pt("B", 100000, 0) });
    // Without a region the picture keeps 46 pixels free on each side, hence 1828 x 988, and an
    // empty document counts as 640 x 440. A region is fitted without a margin, and its sides count
    // as at least 80: the reversed rectangle from (10, 10) to (0, 0) is 10 wide and gets 1080 / 80
    // = 13.5. The wide document would need about 0.018 and is held at 0.05. The nearly flat region
    // shows that a tiny height does not blow up the zoom.
    const Case cases[] = {
        { empty, std::nullopt, std::min(1828.0 / 640, 988.0 / 440), { 0, 0 } },
        { empty, QRectF(0, 0, 200, 100), std::min(1920.0 / 200, 1080.0 / 100), { 100, 50 } },
        { empty, QRectF(10, 10, -10, -10), std::min(1920.0 / 80, 1080.0 / 80), { 5, 5 } },
        { wide, std::nullopt, 0.05, wide->contentBounds().center() },
        { empty, QRectF(0, 0, 1, 1e-9), 13.5, { 0.5, 0 } },
    };
    for (const Case& c : cases) {
        const LinkageDocPtr fitted = fitLinkageForRender(c.doc, c.region);
        EXPECT_NEAR(fitted->zoom, c.zoom, 1e-9);
        // The pan puts the chosen world point on the pixel (960, 540), because a point is drawn at
        // world * zoom + pan.
        EXPECT_NEAR(fitted->panX, 960 - c.centre.x() * c.zoom, 1e-6);
        EXPECT_NEAR(fitted->panY, 540 - c.centre.y() * c.zoom, 1e-6);
        EXPECT_FALSE(fitted->showGrid);
    }
}

TEST(LinkagePngExport, DimensionsAsTheDocumentShowsThemButNeverInGifFrames)
{
    const LinkageDocPtr shown = fourBar()->copyWith({ .showDimensions = true });
    const LinkageDocPtr hidden = fourBar()->copyWith({ .showDimensions = false });
    // The two documents differ just in the flag, so different pictures prove that the PNG follows
    // it.
    EXPECT_NE(decode(renderLinkagePngBytes(shown, std::nullopt, Tokens::dark)),
        decode(renderLinkagePngBytes(hidden, std::nullopt, Tokens::dark)));

    const LinkageDocPtr fitted = fitLinkageForRender(shown, std::nullopt);
    const QImage a = renderLinkageRgbaBytes(fitted, 640, 420, std::nullopt, Tokens::light);
    // The first document still asks for dimensions and this one does not; equal pictures mean that
    // the frame renderer leaves them out by itself.
    const QImage b = renderLinkageRgbaBytes(fitted->copyWith({ .showDimensions = false, .showGrid = false }),
        640, 420, std::nullopt, Tokens::light);
    EXPECT_EQ(a, b);
    ASSERT_EQ(a.format(), QImage::Format_RGBA8888);
    // This size also shows that the rows carry no padding, so the pixels can be used as one
    // continuous block.
    ASSERT_EQ(a.sizeInBytes(), 640 * 420 * 4);
    const QRgb canvas = Tokens::light.canvasBg;
    const uchar* first = a.constBits();
    // Read byte by byte, the order is red, green, blue, alpha on any machine, and the background
    // is opaque.
    EXPECT_EQ(QList<int>({ first[0], first[1], first[2], first[3] }),
        QList<int>({ qRed(canvas), qGreen(canvas), qBlue(canvas), 255 }));
}

TEST(LinkageGifExport, EveryFrameOneDelayEndlessLoopAtMost256Colours)
{
    // One second at 6 frames per second has both its ends sampled, which gives 7 snapshots.
    const QList<LinkageSnapshot> snaps = sampleLinkage(fourBar(), 1, 6);
    ASSERT_EQ(snaps.size(), 7);
    const QByteArray gif = encodeLinkageGifFromSnapshots(6, 320, 210, std::nullopt, snaps, Tokens::dark);
    ASSERT_TRUE(gif.startsWith("GIF89a"));
    // The length is given because the literal contains zero bytes. The sixteenth byte is the
    // literal's own terminator, which stands for the block terminator of the extension; the loop
    // count before it is 0, for an endless loop.
    EXPECT_TRUE(gif.contains(QByteArray("NETSCAPE2.0\x03\x01\x00\x00", 16)));

    QBuffer buffer;
    buffer.setData(gif);
    QImageReader reader(&buffer, "gif");
    EXPECT_EQ(reader.imageCount(), 7);
    EXPECT_EQ(reader.loopCount(), -1); // for ever
    int frames = 0;
    // The reader returns a null image after the last frame, which ends the loop; the count is
    // compared with 7 afterwards.
    for (QImage frame = reader.read(); !frame.isNull(); frame = reader.read(), ++frames) {
        EXPECT_EQ(frame.size(), QSize(320, 210));
        // 100 / 6 is 16.67 hundredths of a second, rounded to 17 and reported by Qt in
        // milliseconds.
        EXPECT_EQ(reader.nextImageDelay(), 170);
        QSet<QRgb> colours;
        const QImage rgb = frame.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < rgb.height(); ++y)
            for (int x = 0; x < rgb.width(); ++x)
                colours.insert(rgb.pixel(x, y));
        EXPECT_LE(colours.size(), 256);
        EXPECT_GT(colours.size(), 8); // antialiased drawing, not a blank frame
    }
    EXPECT_EQ(frames, 7);

    if (const auto out = runTool(QStringLiteral("giftext"), {}, gif, QStringLiteral(".gif"))) {
        // The later counts make sense just for a successful run, so a failed one stops here with
        // its output.
        ASSERT_FALSE(out->startsWith(QStringLiteral("FAILED"))) << out->toStdString();
        EXPECT_EQ(out->count(QRegularExpression(QStringLiteral("Image #\\d+"))), 7) << out->toStdString();
        // The line feed in the pattern keeps a longer number beginning with 17 from being counted.
        EXPECT_EQ(out->count(QStringLiteral("DelayTime: 17\n")), 7) << out->toStdString();
        // The looping extension comes once, before the first frame.
        EXPECT_EQ(out->count(QStringLiteral("application block")), 1);
        EXPECT_LT(
            out->indexOf(QStringLiteral("application block")), out->indexOf(QStringLiteral("Image #1")));
    }
    // Without snapshots there are no bytes at all, not a GIF without frames.
    EXPECT_TRUE(encodeLinkageGifFromSnapshots(6, 320, 210, std::nullopt, {}, Tokens::dark).isEmpty());
}

TEST(LinkageGifExport, RegionFillsTheFrameWidthAndLeavesOnlyBackgroundOutside)
{
    // A 200 x 100 region in 640 x 420: zoom 3.2, the region fills the width and the middle 320 rows.
    const LinkageDocPtr doc = fourBar();
    const QRectF bounds = doc->contentBounds();
    // The region is centred on the content, so the mechanism runs through it and drawing would
    // spill over without a clip.
    const QRectF region(bounds.center() - QPointF(100, 50), QSizeF(200, 100));
    const QByteArray gif = encodeLinkageGifFromSnapshots(12, 640, 420, region, { { 0, doc } }, Tokens::light);
    const QImage frame = decode(gif);
    ASSERT_EQ(frame.size(), QSize(640, 420));
    // The corner lies above the region's rows and serves as the reference; the next check ties it
    // to the theme, so the palette must hold the canvas colour exactly.
    const QRgb background = frame.pixel(0, 0);
    EXPECT_EQ(background, QColor::fromRgba(Tokens::light.canvasBg).rgb());
    const auto onlyBackground = [&](QRect r) {
        // QRect::bottom() and right() name the last row and column inside the rectangle, hence the
        // inclusive comparisons.
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (frame.pixel(x, y) != background)
                    return false;
        return true;
    };
    // The region covers rows 50 to 369, (420 - 320) / 2 = 50 being left above and below. The
    // checks keep two rows away from either edge, so that rounding there does not matter.
    EXPECT_TRUE(onlyBackground(QRect(0, 0, 640, 48)));
    EXPECT_TRUE(onlyBackground(QRect(0, 372, 640, 48)));
    EXPECT_FALSE(onlyBackground(QRect(0, 52, 640, 316)));
}

TEST(LinkagePngExport, EveryTemplateInBothThemes)
{
    // Written for looking at when KVQ_PNG_OUT names a folder.
    const QString out = qEnvironmentVariable("KVQ_PNG_OUT");
    // Every value of the enum is visited, so a newly added template is checked without a change
    // here.
    for (const LinkageTemplate kind : linkEnumValues<LinkageTemplate>())
        for (const Tokens* t : { &Tokens::dark, &Tokens::light }) {
            const LinkageDocPtr doc = buildLinkageTemplate(kind, {});
            const QByteArray png = renderLinkagePngBytes(doc, std::nullopt, *t);
            const QImage image = decode(png);
            EXPECT_EQ(image.pixel(0, 0), QColor::fromRgba(t->canvasBg).rgb());
            // The window is larger than for the four-bar alone, since the templates differ in
            // shape and some may have little near the exact centre.
            EXPECT_TRUE(hasInk(image, QRect(560, 240, 800, 600), t->canvasBg))
                << linkEnumName(kind).toStdString();
            EXPECT_FALSE(hasInk(image, QRect(0, 0, 1920, 40), t->canvasBg))
                << linkEnumName(kind).toStdString();
            // An unset variable reads as an empty string and nothing is written. The folder must
            // already exist, as opening a file does not create it.
            if (!out.isEmpty()) {
                QFile file(QDir(out).filePath(linkEnumName(kind)
                    + (t->brightness == Brightness::dark ? QStringLiteral("-dark.png")
                                                         : QStringLiteral("-light.png"))));
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write(png);
            }
        }
}

} // namespace
} // namespace kvq
