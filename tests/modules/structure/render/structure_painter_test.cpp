/*
 * The tests render the structure painter into an image and probe single pixels or small
 * rectangles. Inputs are built from an empty document plus a few changes, painted on a canvas of
 * fixed size, and compared either with the expected theme colours or with the bare grid under the
 * same view. Coordinates are therefore chosen to keep probes off the grid lines, and many lines
 * lie at half pixels to cover whole pixel rows. The last tests check when a repaint is asked for
 * and that cached paths do not outlive their document.
 */
#include "modules/linkage/domain/linkage_test_docs.h"
#include "modules/sequence/render/render_probe.h"
#include "modules/structure/render/structure_painter.h"

#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>

namespace kvq {
namespace {

using namespace kvq::testing;
using namespace kvq::test;

// At half this size, (320, 210), a pan puts the document's origin in the middle of the picture.
const QSize kCanvas(640, 420);

// Fields not named in the changes keep the values of the empty document, so each test states just
// what it depends on.
StructureDocPtr docWith(StructureDoc::Changes c)
{
    return StructureDoc::empty()->copyWith(c);
}

// Bars are taken as given, without checking their ends; a test below relies on this to build a bar
// with a missing point.
LinkageDocPtr mech(QList<LinkPoint> points, QList<LinkBar> bars = {})
{
    return LinkageDoc::empty()->copyWith({ .points = points, .bars = bars });
}

QImage paint(StructurePaintInputs in, QSize size = kCanvas)
{
    // Read before the call because the inputs are moved into the painter in the same expression,
    // and the order in which arguments are evaluated is not fixed.
    const QRgb bgColor = in.tokens.canvasBg;
    return renderWith(StructurePainter(std::move(in)), size, bgColor);
}

// Whether the picture differs, inside the rectangle, from the bare grid of the same view and palette.
bool drawnIn(const QImage& image, const StructurePaintInputs& in, const QRect& rect)
{
    const StructureDoc& d = *in.structure;
    // Zoom, pan and palette are copied so that the grid is the same in both pictures and cancels
    // out; what differs is drawn content.
    const QImage bare = paint(
        { .structure = docWith({ .zoom = d.zoom, .panX = d.panX, .panY = d.panY }), .tokens = in.tokens });
    return !sameIn(image, bare, rect);
}

TEST(StructurePainter, EmptyDocumentShowsBackgroundAndGridFollowingThePanInBothThemes)
{
    for (const Tokens* t : { &Tokens::dark, &Tokens::light }) {
        // The expected share of the grid colour over the background differs per theme, so the line
        // colour is worked out here instead of being read from the picture.
        const double opacity = t->brightness == Brightness::dark ? 0.5 : 0.65;
        const QRgb line = blend(t->grid, t->canvasBg, opacity);
        struct Case {
            double pan;
            int first;
        };
        // Lines are 32 apart at zoom 1, so the first visible one is the pan brought into 0..31:
        // -10 + 32 = 22 and 45 - 32 = 13.
        for (const Case c : { Case { 0, 0 }, Case { -10, 22 }, Case { 45, 13 } }) {
            const QImage image
                = paint({ .structure = docWith({ .panX = c.pan, .panY = c.pan }), .tokens = *t });
            for (int k = 0; k < 3; ++k) {
                const int at = c.first + 32 * k;
                // The blended colour gets a tolerance of 6 for rounding; the background probes get
                // none, so even a faint smear of a line would fail. Row and column 5 carry no grid
                // line for any of the three pans.
                EXPECT_TRUE(pixelNear(image, QPointF(at, 5), line, 6)) << c.pan << " column " << at;
                EXPECT_TRUE(pixelNear(image, QPointF(5, at), line, 6)) << c.pan << " row " << at;
                // One pixel further is pure background already: a line is one pixel wide and
                // sharp, and the next probe shows the same for the middle of a cell.
                EXPECT_TRUE(pixelNear(image, QPointF(at + 1, 5), t->canvasBg, 0)) << c.pan;
                EXPECT_TRUE(pixelNear(image, QPointF(at + 16, at + 16), t->canvasBg, 0)) << c.pan;
            }
        }
    }
}

TEST(StructurePainter, TargetIsDashedEveryOtherSegmentAndShortTargetsDrawNothing)
{
    // Points 50 px apart along y = 200 (grid rows at 192 and 224 stay clear of the probe row).
    const QList<QPointF> five
        = { { 100, 200.5 }, { 150, 200.5 }, { 200, 200.5 }, { 250, 200.5 }, { 300, 200.5 } };
    const QImage dashed = paint({ .structure = docWith({ .trajectory = five }) });
    // Five points make four segments. The first and third are drawn and the second and fourth are
    // gaps, so each probe sits in the middle of its segment, 25 px from either end.
    const QRgb violet = Tokens::dark.accent2;
    EXPECT_TRUE(towards(dashed, QPointF(125, 200), violet, Tokens::dark.canvasBg));
    EXPECT_FALSE(towards(dashed, QPointF(175, 200), violet, Tokens::dark.canvasBg));
    EXPECT_TRUE(towards(dashed, QPointF(225, 200), violet, Tokens::dark.canvasBg));
    // The segment from the fourth to the fifth point is a gap.
    EXPECT_FALSE(towards(dashed, QPointF(275, 200), violet, Tokens::dark.canvasBg));

    // A single point has no segment, and the whole canvas must match the bare grid, so not even a
    // dot may appear.
    const StructurePaintInputs one { .structure
        = docWith({ .trajectory = QList<QPointF> { { 100, 200.5 } } }) };
    EXPECT_FALSE(drawnIn(paint(one), one, QRect(QPoint(0, 0), kCanvas)));
}

TEST(StructurePainter, LayersStackInOrderAtOnePlace)
{
    // Target, Fourier curve, fitted curve, sketch bar, result bar and snap marker all cross the
    // probe; each run removes the topmost and the one below must show.
    const QList<QPointF> line = { { 100, 200.5 }, { 300, 200.5 } };
    // Only the points are filled in; they are enough for the curve to be drawn.
    StructureFourierFit fourier;
    fourier.points = line;
    const LinkageDocPtr bars = mech({ pt("A", 100, 200.5), pt("B", 300, 200.5) }, { bar("b1", "A", "B") });
    const Tokens& t = Tokens::light;
    // Listed from top to bottom. The index is also the value of the loop counter below, so the
    // order here and the conditions there must change together.
    struct Layer {
        const char* name;
        QRgb color;
        QPointF probe;
    };
    const Layer layers[] = {
        { "snap", t.ok, { 212, 200 } }, // the snap ring 12 px right of the marker
        { "result", structureResultBarColor(t), { 200, 202 } },
        { "draft", t.accent, { 200, 202 } },
        { "fitted", t.ok, { 200, 200 } },
        { "fourier", structureFourierColor, { 200, 200 } },
        { "target", t.accent2, { 200, 200 } },
    };
    // Run number top draws the layer of that index and everything below it. With top = 2, for
    // example, the snap marker and the result bar are missing, and the draft bar must cover the
    // fitted, Fourier and target lines.
    for (int top = 0; top < 6; ++top) {
        StructureDoc::Changes c { .trajectory = line };
        StructurePaintInputs in { .tokens = t };
        if (top <= 3)
            c.fittedTrajectory = line;
        if (top <= 2)
            c.draft = bars;
        // Draft and result share one document, so their bars coincide exactly and only the drawing
        // order decides which is seen.
        if (top <= 1)
            c.mechanism = bars;
        if (top <= 4) {
            in.fourier = fourier;
            in.showFourier = true;
        }
        if (top == 0)
            in.snapPoint = QPointF(200, 200.5);
        in.structure = docWith(c);
        const QImage image = paint(in);
        const Layer& want = layers[top];
        for (int other = top + 1; other < 6; ++other) {
            // The snap ring and the fitted curve have the same colour and cannot be told apart by
            // a probe, so that pair is skipped.
            if (layers[other].color != want.color) {
                EXPECT_TRUE(towards(image, want.probe, want.color, layers[other].color))
                    << want.name << " over " << layers[other].name;
            }
        }
    }
}

TEST(StructurePainter, MarkersKeepTheirScreenSizeWithinTheZoomLimits)
{
    // A sketch point's ring (radius 5, 1.6 wide) and an anchored square (side 14, 1.8 wide), placed
    // between grid lines at (336, 226); k is the screen size of one nominal pixel.
    struct Case {
        // The expected factors fit a marker scale that follows the zoom only within 0.02..200:
        // zoom 0.01 gives 0.01 / 0.02 = 0.5, zoom 1000 gives 1000 / 200 = 5, and between the
        // limits the size on screen stays at 1.
        double zoom;
        double k;
    };
    const QPointF centre(336, 226);
    const QRgb bgc = Tokens::dark.canvasBg;
    // A single pixel is tested, found by rounding the offset from the marker's centre.
    const auto inkAt = [&](const QImage& image, QPointF offset) {
        return hasInk(image, QRect((centre + offset).toPoint(), QSize(1, 1)), bgc);
    };
    for (const Case c : { Case { 1, 1 }, Case { 0.01, 0.5 }, Case { 1000, 5 }, Case { 4, 1 } }) {
        for (const bool anchored : { false, true }) {
            // Dividing by the zoom cancels it in the view, so the point lands at 320 + 16 and 210
            // + 16 on screen in every case.
            const LinkageDocPtr draft = mech({ pt("P1", 16 / c.zoom, 16 / c.zoom, anchored) });
            const QImage image = paint(
                { .structure = docWith({ .draft = draft, .zoom = c.zoom, .panX = 320, .panY = 210 }) });
            // Half the side or the radius plus half the line width: 7.9 for the square, 5.8 for
            // the ring. A probe 1.5 further in still hits the line, as the ring's ink runs from
            // 4.2 to 5.8; one 2.5 further out must miss it.
            const double outer = anchored ? 7 + 0.9 : 5 + 0.8;
            // Probed upwards and leftwards, away from the id text.
            EXPECT_TRUE(inkAt(image, QPointF(0, -(outer - 1.5) * c.k))) << c.zoom << anchored;
            EXPECT_FALSE(inkAt(image, QPointF(0, -(outer + 2.5) * c.k))) << c.zoom << anchored;
            // The diagonal probe limits the square's corners, which reach further from the centre
            // than its sides do.
            const double d = (outer + 2) * c.k + 1;
            EXPECT_FALSE(inkAt(image, QPointF(-d, -d))) << c.zoom << anchored;
        }
    }
}

TEST(StructurePainter, SimulationFrameReplacesTheResultWithItsTrailAndMarker)
{
    // Result and frame have the same ids and differ only in height, 100.5 against 300.5, so the
    // row that shows a bar tells which of the two was painted.
    const LinkageDocPtr result = mech({ pt("A", 100, 100.5), pt("B", 300, 100.5) }, { bar("r", "A", "B") });
    const LinkageDocPtr frame = mech({ pt("A", 100, 300.5), pt("B", 300, 300.5) }, { bar("r", "A", "B") });
    const StructureDocPtr doc = docWith({ .mechanism = result });
    const QRgb barColor = structureResultBarColor(Tokens::dark);
    const QRgb bgc = Tokens::dark.canvasBg;

    const StructurePaintInputs atRest { .structure = doc };
    const QImage rest = paint(atRest);
    EXPECT_TRUE(towards(rest, QPointF(200, 102), barColor, bgc));
    // Proves that the frame's row is empty at rest, without which the probe during playback would
    // mean little.
    EXPECT_FALSE(drawnIn(rest, atRest, QRect(150, 296, 100, 9)));

    const StructurePaintInputs running { .structure = doc,
        .simDoc = frame,
        .simTrail = { { 400, 350.5 }, { 500, 350.5 } },
        .simTracePos = QPointF(550, 250.5) };
    const QImage playing = paint(running);
    // The result has to vanish while a frame is given; otherwise the mechanism would be seen
    // twice.
    EXPECT_FALSE(drawnIn(playing, running, QRect(150, 96, 100, 9)));
    EXPECT_TRUE(towards(playing, QPointF(200, 302), barColor, bgc));
    EXPECT_TRUE(towards(playing, QPointF(450, 350), Tokens::dark.ok, bgc));
    EXPECT_TRUE(towards(playing, QPointF(559, 250), Tokens::dark.ok, bgc)); // the trace ring, radius 9
    // The marker is a ring and not a disc: its middle stays as bare as the grid.
    EXPECT_FALSE(drawnIn(playing, running, QRect(548, 248, 4, 4)));
}

TEST(StructurePainter, TextsFollowTheZoomThresholds)
{
    // A result bar of nominal length 200 along y = 0 and its points, seen at several zooms; the
    // length sits above the bar's middle, the ids right of and below each point.
    LinkBar b = bar("r", "A", "B");
    // Set by hand to match the distance from -100 to 100, since the text shows the stored length.
    b.length = 200;
    const LinkageDocPtr result = mech({ pt("A", -100, 0), pt("B", 100, 0) }, { b });
    struct Case {
        double zoom;
        bool length;
        bool ids;
    };
    // The three zooms bracket the thresholds: the length appears somewhere above 0.5 and by 0.6,
    // the ids above 0.6 and by 0.8.
    for (const Case c : { Case { 0.5, false, false }, Case { 0.6, true, false }, Case { 0.8, true, true } }) {
        const StructurePaintInputs in { .structure
            = docWith({ .mechanism = result, .zoom = c.zoom, .panX = 320, .panY = 200 }) };
        const QImage image = paint(in);
        // Screen position of point B, for example 320 + 100 * 0.8 = 400; the id probe starts 9 px
        // right of it and 8 px below the bar.
        const double bx = 320 + 100 * c.zoom;
        EXPECT_EQ(drawnIn(image, in, QRect(305, 184, 30, 8)), c.length) << c.zoom;
        EXPECT_EQ(drawnIn(image, in, QRect(int(bx) + 9, 208, 8, 6)), c.ids) << c.zoom;
    }
}

TEST(StructurePainter, SwitchesAndBrokenReferencesDrawNothing)
{
    const QList<QPointF> line = { { 100, 200.5 }, { 300, 200.5 } };
    StructureFourierFit fourier;
    fourier.points = { { 100, 300.5 }, { 300, 300.5 } };
    // The Fourier curve only while switched on; an attachment past the trajectory or to a lost
    // joint and a bar with a missing end draw nothing, while the points still show.
    StructureAttachments attach = StructureAttachments().with(5, "P1").with(0, "gone");
    const LinkageDocPtr draft = mech({ pt("P1", 200, 100.5) }, { bar("b1", "P1", "nowhere") });
    const StructureDocPtr doc = docWith({ .trajectory = line, .draft = draft, .trajectoryAttach = attach });
    const QRgb bgc = Tokens::dark.canvasBg;
    // The curve is supplied but switched off, so the switch alone must hide it.
    const StructurePaintInputs hidden { .structure = doc, .fourier = fourier, .showFourier = false };
    const QImage off = paint(hidden);
    EXPECT_FALSE(drawnIn(off, hidden, QRect(150, 297, 100, 7)));
    // A link from P1 at (200, 100.5) to the trajectory's start at (100, 200.5) would pass the
    // middle of this rectangle, at (150, 150.5).
    EXPECT_FALSE(drawnIn(off, hidden, QRect(120, 130, 60, 50))); // between P1 and the trajectory's start
    EXPECT_FALSE(drawnIn(off, hidden, QRect(220, 90, 60, 20))); // where a bar would leave P1
    // The counterpart to the empty probes: the draft is painted, so the gaps are not due to a
    // layer left out as a whole.
    EXPECT_TRUE(drawnIn(off, hidden, QRect(196, 96, 9, 9)));
    const QImage on = paint({ .structure = doc, .fourier = fourier, .showFourier = true });
    EXPECT_TRUE(towards(on, QPointF(200, 300), structureFourierColor, bgc));
}

TEST(StructurePainter, UnusableViewFromAFileShowsTheGridOnly)
{
    const LinkageDocPtr draft = mech({ pt("P1", 200, 100) });
    // Zero, NaN, a negative and an infinite zoom give no usable mapping from document to screen,
    // so content is left out.
    for (const double zoom : { 0.0, std::nan(""), -2.0, double(INFINITY) }) {
        const QImage image
            = paint({ .structure = docWith({ .trajectory = QList<QPointF> { { 10, 10 }, { 300, 300 } },
                          .draft = draft,
                          .zoom = zoom }) });
        // At zoom 1 the target's diagonal would pass through (100, 100), and no grid line does, so
        // plain background there shows that it was not drawn.
        EXPECT_TRUE(pixelNear(image, QPointF(100, 100), Tokens::dark.canvasBg, 0)) << zoom;
    }
}

TEST(StructurePainter, RepaintsOnlyWhenAnInputChanges)
{
    const StructureDocPtr doc = docWith({ .trajectory = QList<QPointF> { { 0, 0 }, { 10, 10 } } });
    // The reference for all comparisons below; each of them changes a single input, so a field
    // left out of the comparison makes exactly one check fail.
    const StructurePainter base(
        { .structure = doc, .draftSelIds = { "P1" }, .snapLabel = QStringLiteral("a") });
    // The same document pointer with equal selection and label needs no repaint, even though the
    // painter object is new.
    EXPECT_FALSE(
        StructurePainter({ .structure = doc, .draftSelIds = { "P1" }, .snapLabel = QStringLiteral("a") })
            .shouldRepaint(base));
    // An equal document that is a new record counts as a change.
    EXPECT_TRUE(StructurePainter({ .structure = docWith({ .trajectory = doc->trajectory }),
                                     .draftSelIds = { "P1" },
                                     .snapLabel = QStringLiteral("a") })
                    .shouldRepaint(base));
    EXPECT_TRUE(
        StructurePainter({ .structure = doc, .draftSelIds = { "P1" }, .snapLabel = QStringLiteral("b") })
            .shouldRepaint(base));
    // The palette counts as well: without this a change of theme would leave the old colours on
    // screen.
    EXPECT_TRUE(StructurePainter({ .structure = doc,
                                     .tokens = Tokens::light,
                                     .draftSelIds = { "P1" },
                                     .snapLabel = QStringLiteral("a") })
                    .shouldRepaint(base));
}

TEST(StructurePainter, CachedPathsFollowTheDocument)
{
    // A painter handed the previous one's cache draws a new document as a fresh painter does.
    const StructureDocPtr first
        = docWith({ .trajectory = QList<QPointF> { { 100, 100.5 }, { 300, 100.5 } } });
    const StructureDocPtr second
        = docWith({ .trajectory = QList<QPointF> { { 100, 300.5 }, { 300, 300.5 } } });
    // This painter has to be rendered before its cache is handed on; a cache that was never filled
    // could not show stale paths.
    const StructurePainter a({ .structure = first });
    (void)renderWith(a, kCanvas, Tokens::dark.canvasBg);
    const QImage reused
        = renderWith(StructurePainter({ .structure = second }, a.cache()), kCanvas, Tokens::dark.canvasBg);
    const QImage fresh = paint({ .structure = second });
    // The whole canvas is compared: a stale path would leave a line at 100.5 or miss the one at
    // 300.5.
    EXPECT_TRUE(sameIn(reused, fresh, QRect(QPoint(0, 0), kCanvas)));
}

} // namespace
} // namespace kvq
