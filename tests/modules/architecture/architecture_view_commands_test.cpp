/*
 * Drives the commands that place the architecture page on the canvas, then reads zoom, pan and fit
 * state back from the document and the controller. setArchViewport takes the canvas size and fits
 * the page right away, while afterArchLayout tells listeners about it later, so the two are called
 * in that order. A view set by the user marks itself as touched and stops further refits until a
 * document is loaded or created. The last tests cover ink recognition requests, the limits of the
 * polar step and grid, and fits requested by the core.
 */
#include "architecture_command_fixture.h"

namespace kvq::testing {
namespace {

struct PageFit {
    QSizeF canvas;
    double zoom, panX, panY;
};

// The fit takes the smaller of (width - 92) / 1189 and (height - 92) / 841, then centres the page.
// At 200 by 150 the height decides: 58 / 841 is less than 108 / 1189. At 100 by 100 the result
// would be 8 / 1189, so the zoom is held at 0.04 and the page overlaps the margin.
TEST_F(ArchTest, PageFitFramesTheA0PageInTheCanvas)
{
    const PageFit rows[] = {
        { { 1281, 933 }, 1, 46, 46 },
        { { 200, 150 }, 58.0 / 841, (200 - 1189 * 58.0 / 841) / 2, 46 },
        { { 100, 100 }, 0.04, (100 - 1189 * 0.04) / 2, (100 - 841 * 0.04) / 2 },
    };
    for (const PageFit& r : rows) {
        SCOPED_TRACE(r.canvas.width());
        // Each row opens its own document, so no row starts from the view of the one before.
        open(twoBoxes());
        arch().setArchViewport(r.canvas);
        EXPECT_DOUBLE_EQ(doc()->zoom, r.zoom);
        EXPECT_DOUBLE_EQ(doc()->panX, r.panX);
        EXPECT_DOUBLE_EQ(doc()->panY, r.panY);
        EXPECT_FALSE(arch().archFitPending());
        EXPECT_EQ(arch().archFittedSize(), r.canvas);
        // Fitting changes the view stored in the document, yet it is neither an unsaved change nor
        // an undo step.
        EXPECT_FALSE(c->dirty());
        EXPECT_FALSE(c->canUndo());
    }
    EXPECT_NEAR(58.0 / 841, 0.0690, 1e-4);
    EXPECT_NEAR((200 - 1189 * 58.0 / 841) / 2, 59, 0.1);
}

TEST_F(ArchTest, TheFitIsNotifiedOnceAfterTheLayout)
{
    open(twoBoxes());
    // A width of 10 is too small to count as a laid-out canvas, so the document keeps its zoom and
    // there is nothing to announce.
    arch().setArchViewport({ 10, 900 });
    EXPECT_TRUE(arch().archFitPending()) << "not laid out: the fit waits";
    EXPECT_EQ(doc()->zoom, 1);
    arch().afterArchLayout();
    EXPECT_EQ(notifications, 0);

    arch().setArchViewport({ 1281, 933 });
    EXPECT_EQ(notifications, 0) << "no listener runs during the layout";
    arch().afterArchLayout();
    // The first call uses up the waiting notification, so the second has nothing to send.
    arch().afterArchLayout();
    EXPECT_EQ(notifications, 1);

    arch().setArchViewport({ 1281, 933 });
    arch().afterArchLayout();
    EXPECT_EQ(notifications, 1) << "the same size again fits nothing";

    c->dispose();
    arch().setArchViewport({ 600, 500 });
    arch().afterArchLayout();
    EXPECT_EQ(notifications, 1) << "a disposed controller is not notified";
}

TEST_F(ArchTest, ResizesRefitFarFromTheLastFitUntilTheUserMovesTheView)
{
    open(twoBoxes());
    arch().setArchViewport({ 1000, 800 });
    const double fitted = doc()->zoom;
    arch().setArchViewport({ 1032, 800 });
    EXPECT_EQ(doc()->zoom, fitted) << "exactly 32 away";
    EXPECT_EQ(arch().archFittedSize(), QSizeF(1000, 800));
    // Distance is measured from the last fitted size, not the last reported one: 1033 is 1 away
    // from 1032 but 33 away from 1000.
    arch().setArchViewport({ 1033, 800 });
    EXPECT_DOUBLE_EQ(doc()->zoom, (1033 - 92) / 1189.0) << "33 away: fitted again";
    EXPECT_EQ(arch().archFittedSize(), QSizeF(1033, 800));

    arch().archZoomBy(1.1);
    const ArchDocPtr zoomed = doc();
    // Both sides are more than 32 away from the fitted size, so only the touched view holds the
    // refit back.
    arch().setArchViewport({ 1333, 1165 });
    EXPECT_EQ(doc(), zoomed) << "the user's view stays";
    arch().loadArchDoc(twoBoxes(), QStringLiteral("a.arch.json"));
    EXPECT_DOUBLE_EQ(doc()->panX, (1333 - 1189 * doc()->zoom) / 2) << "an opened document is fitted at once";
}

TEST_F(ArchTest, ZoomKeepsTheFocusAndStaysWithinItsLimits)
{
    open(twoBoxes());
    arch().archSetView(10, 20, 2);
    EXPECT_TRUE(arch().archViewTouched());
    // The world point is ((110 - 10) / 2, (220 - 20) / 2) = (50, 100). At zoom 3 the pan must
    // become (110 - 150, 220 - 300) = (-40, -80).
    arch().archZoomAt({ 110, 220 }, 1.5);
    EXPECT_DOUBLE_EQ(doc()->zoom, 3);
    // The world point under the focus, (50, 100), stays there.
    EXPECT_DOUBLE_EQ(doc()->panX + 50 * 3, 110);
    EXPECT_DOUBLE_EQ(doc()->panY + 100 * 3, 220);

    arch().archSetView(0, 0, 40);
    EXPECT_EQ(doc()->zoom, ArchitectureCommands::maxZoom);
    arch().archSetView(0, 0, 0);
    EXPECT_EQ(doc()->zoom, ArchitectureCommands::minZoom);
    arch().archSetView(std::nan(""), 0);
    EXPECT_EQ(doc()->panX, 0) << "a view that is not a number is refused";

    // Without a laid-out canvas the toolbar zooms about (400, 300).
    arch().archSetView(0, 0, 1);
    // Doubling the zoom from 1 at pan 0 gives 400 - 400 * 2 = -400 and 300 - 300 * 2 = -300.
    arch().archZoomBy(2);
    EXPECT_EQ(doc()->panX, -400);
    EXPECT_EQ(doc()->panY, -300);
    EXPECT_FALSE(c->dirty());
}

TEST_F(ArchTest, FitFramesTheVisibleContentWithItsMargin)
{
    arch().newArchProject();
    arch().archFit();
    EXPECT_EQ(doc()->zoom, 1) << "not laid out: zoom 1 at the origin";
    EXPECT_EQ(doc()->panX, 0);

    // This fit leaves 40 on each side, not the 46 of the page fit: 1269 - 80 = 1189 and 921 - 80 =
    // 841.
    arch().setArchViewport({ 1269, 921 });
    arch().archFit();
    EXPECT_TRUE(arch().archViewTouched());
    EXPECT_FALSE(arch().archFitPending());
    EXPECT_DOUBLE_EQ(doc()->zoom, 1) << "the empty page with 40 on every side";
    EXPECT_DOUBLE_EQ(doc()->panX, 40);

    open(twoBoxes());
    // Hiding L0 takes the two boxes out of the fit; the new shape goes on a layer of its own.
    arch().toggleArchLayerVisible(QStringLiteral("L0"));
    arch().addArchLayer();
    arch().addArchShape(test::archShape(QStringLiteral("T1"), ArchShapeType::rect, { 100, 100, 10, 10 }));
    arch().archFit();
    // A 10 by 10 shape counts as 80 by 80: zoom min(1269, 921) / 160.
    EXPECT_DOUBLE_EQ(doc()->zoom, std::min(1269.0 / 160, 921.0 / 160));
    EXPECT_DOUBLE_EQ(doc()->panX, 1269 / 2.0 - 105 * doc()->zoom);
}

TEST_F(ArchTest, RecognitionRequestsCountEveryCall)
{
    open(twoBoxes());
    arch().selectArch(QStringLiteral("S1"));
    arch().archRecognizeInk();
    arch().archRecognizeInk();
    // The request is a counter, so asking twice in a row can be told from asking once. Asking also
    // clears the selection.
    EXPECT_EQ(arch().archRecognizeRequest(), 2);
    EXPECT_TRUE(arch().archSelectedIds().isEmpty());
    arch().eraseArchIds({ QStringLiteral("K1") });
    arch().archRecognizeInk();
    EXPECT_EQ(arch().archRecognizeRequest(), 2) << "refused without ink";
}

TEST_F(ArchTest, PolarStepAndGridAreHeldToTheirRanges)
{
    const std::pair<double, double> steps[] = { { 0, 1 }, { 120, 90 }, { 22.5, 22.5 } };
    for (const auto& [given, kept] : steps) {
        arch().setArchPolarDeg(given);
        EXPECT_EQ(arch().archPolarDeg(), kept);
    }
    open(twoBoxes());
    // An empty optional leaves that setting as it is; a grid size of 2 is raised to 4.
    arch().setArchGrid(std::nullopt, 2);
    EXPECT_EQ(doc()->gridSize, 4);
    arch().setArchGrid(false, std::nullopt);
    EXPECT_EQ(doc()->gridSize, 4);
    EXPECT_FALSE(doc()->gridSnap);
    EXPECT_FALSE(c->canUndo());
    // The software settings reach the same command through the core.
    c->setArchGrid(true, 500);
    EXPECT_EQ(c->archGrid(), std::make_pair(true, 200.0));
}

TEST_F(ArchTest, TheCoreRequestsThePageFitForNewAndOpenedProjects)
{
    arch().setArchViewport({ 1281, 933 });
    arch().archSetView(5, 5, 3);
    c->newProject();
    EXPECT_FALSE(arch().archViewTouched());
    EXPECT_EQ(doc()->zoom, 1) << "fitted at once: the size is known";
    arch().archSetView(5, 5, 3);
    c->goHome();
    // The reloaded project carries its view along, so zoom 3 stays until a canvas is there to fit.
    c->loadProject(c->project());
    EXPECT_TRUE(arch().archFitPending());
    EXPECT_EQ(doc()->zoom, 3) << "off the architecture module the fit waits for its canvas";
}

} // namespace
} // namespace kvq::testing
