/*
 * Paints small documents into images and reads pixels back, checking the painter's layers, shapes,
 * connectors, selection marks and rulers. The helpers build a shape, stroke or connector, docOf
 * puts them in a document with a known view, and paintArch draws it on a canvas of the palette's
 * background. Probes then ask whether a pixel is near a colour, leans towards it, or whether an
 * area holds ink. Later tests compare whole images instead: a painter is made anew for each paint,
 * yet a picture of the document is kept between paints, and a frame that uses it must equal one
 * drawn from nothing. The order of paints therefore matters in those tests.
 */
#include "modules/architecture/render/arch_paint_scene.h"
#include "modules/architecture/render/arch_painter.h"
#include "modules/linkage/domain/linkage_templates.h"
#include "modules/sequence/render/render_probe.h"

#include <QPainter>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <thread>

namespace kvq {
namespace {

using namespace kvq::testing;

// Both colours are opaque, so a probe expects them unmixed unless a test blends them on purpose.
constexpr Argb kFill = 0xFFFFD54F;
constexpr Argb kStroke = 0xFF0D47A1;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// Many checks use QRect(2, 2, 636, 416), which is this canvas less a border of 2 where the page
// frame runs.
const QSize kCanvas(640, 420);

// The callback runs last, so it can override each default set here. The id is the same for each
// shape; a test that tells its shapes apart must go through withId.
ArchShape shapeOf(ArchShapeType type, QRectF rect, const std::function<void(ArchShape&)>& more = {})
{
    ArchShape s;
    s.id = QStringLiteral("S1");
    s.type = type;
    s.rect = rect;
    s.fill = kFill;
    s.stroke = kStroke;
    s.strokeWidth = 1;
    if (more)
        more(s);
    return s;
}

// Works on a copy, so one shape can be put in a document under several ids.
ArchShape withId(ArchShape s, const char* id)
{
    s.id = id;
    return s;
}

// World whole numbers land on pixel centres: pan (0.5, 0.5) at zoom 1, no grid.
ArchDocPtr docOf(QList<ArchShape> shapes, QList<ArchStroke> strokes = {}, double zoom = 1,
    QPointF pan = { 0.5, 0.5 }, double grid = 0)
{
    // A world point lands at world x zoom + pan: 100 goes to 100.5, the centre of pixel 100, and a
    // line one unit wide fills that pixel alone instead of smearing over two.
    return ArchDoc::empty()->copyWith({ .shapes = shapes,
        .strokes = strokes,
        .zoom = zoom,
        .panX = pan.x(),
        .panY = pan.y(),
        .gridSize = grid });
}

// The rulers cover the canvas edges and would count as ink there, so tests that are not about them
// turn them off.
ArchPaintOptions noRulers(ArchPaintOptions o = {})
{
    o.showRulers = false;
    return o;
}

// The palette gives both the drawing colours and the canvas fill; a probe must compare with the
// background of the same palette, so tests on the dark one take t.canvasBg instead of bg.
QImage paintArch(
    const ArchDocPtr& doc, ArchPaintOptions o = noRulers(), const Tokens& t = tk, QSize size = kCanvas)
{
    return renderWith(ArchPainter(doc, t, std::move(o)), size, t.canvasBg);
}

// The canvas on a device of `dpr` device pixels to a unit.
QImage paintAtRatio(const ArchDocPtr& doc, const ArchPaintOptions& o, const Tokens& t, double dpr)
{
    // The image is sized in device pixels while paint gets the size in units. The ratio is set
    // before the painter opens, so the painter does the scaling: at 2 the image is 1280 x 840 and
    // the canvas still 640 x 420.
    QImage image(kCanvas * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(QColor::fromRgba(t.canvasBg));
    QPainter p(&image);
    ArchPainter(doc, t, o).paint(p, QSizeF(kCanvas));
    return image;
}

// The id K1 is what the selection test uses to select the stroke.
ArchStroke inkOf(QList<QPointF> pts, Argb color, double width = 3)
{
    ArchStroke s;
    s.id = QStringLiteral("K1");
    s.pts = pts;
    s.color = color;
    s.width = width;
    return s;
}

// Pixels along a row from x0 to x1 that lean towards the colour.
int inkOnRow(const QImage& image, int y, int x0, int x1, QRgb color, QRgb other = bg)
{
    // Both ends are counted, so x0 to x1 gives at most x1 - x0 + 1. A count between two limits
    // tells a dashed line from a solid or a missing one without fixing where each dash falls.
    int n = 0;
    for (int x = x0; x <= x1; ++x)
        n += towards(image, QPointF(x, y), color, other) ? 1 : 0;
    return n;
}

int inkOnColumn(const QImage& image, int x, int y0, int y1, QRgb color, QRgb other = bg)
{
    int n = 0;
    for (int y = y0; y <= y1; ++y)
        n += towards(image, QPointF(x, y), color, other) ? 1 : 0;
    return n;
}

TEST(ArchHandleRects, EightSquaresClockwiseFromTheTopLeftCorner)
{
    const QRectF r(0, 0, 100, 60);
    // A handle is 8 screen pixels a side, so in world units its side is 8 / zoom: 4 at zoom 2,
    // centred on the corner or the middle of a side.
    const QList<QRectF> two = archHandleRects(r, 2);
    ASSERT_EQ(two.size(), 8);
    EXPECT_EQ(two[0], QRectF(-2, -2, 4, 4));
    EXPECT_EQ(two[1], QRectF(48, -2, 4, 4));
    EXPECT_EQ(two[3], QRectF(98, 28, 4, 4));
    EXPECT_EQ(two[4], QRectF(98, 58, 4, 4));
    EXPECT_EQ(two[5], QRectF(48, 58, 4, 4));
    EXPECT_EQ(two[7], QRectF(-2, 28, 4, 4));
    // Below zoom 0.05, and for a zoom that is no number, the zoom counts as 1.
    for (const double zoom : { 0.04, 0.0, -3.0, kNaN })
        EXPECT_EQ(archHandleRects(r, zoom)[2], QRectF(96, -4, 8, 8)) << zoom;
}

TEST(ArchPainter, GridDotsDoubleUntilNinePixelsApart)
{
    // Grid 20 at zoom 0.2: 4 and 8 pixels are too close, 80 mm gives 16 pixels.
    const QImage image = paintArch(docOf({}, {}, 0.2, { 300.5, 200.5 }, 20));
    // The step doubles from 20 to 40 to 80, the first whose dots are at least 9 pixels apart. From
    // the pan at 300.5 and 200.5, dots fall on 300 + 16n and 200 + 16n: 316 across, 216 and 248
    // down.
    const QRgb dot = blend(tk.grid, bg, 0.6);
    EXPECT_TRUE(pixelNear(image, { 316, 216 }, dot, 30));
    EXPECT_TRUE(pixelNear(image, { 316, 248 }, dot, 30));
    EXPECT_TRUE(pixelNear(image, { 308, 216 }, bg, 2)); // 40 mm
    EXPECT_TRUE(pixelNear(image, { 312, 216 }, bg, 2)); // 60 mm
    // A grid of 4 or less is off.
    EXPECT_FALSE(hasInk(paintArch(docOf({}, {}, 1, { -3000, -3000 }, 4)), QRect(0, 0, 640, 420), bg));
}

TEST(ArchPainter, ViewThatIsNoFinitePositiveZoomDrawsNoGridAndFinishes)
{
    // The danger is a loop that never ends as much as a wrong picture. At zoom 0 a grid step stays
    // 0 pixels however often it doubles, and at 1e-300 it would take about a thousand doublings to
    // reach 9 pixels.
    const struct {
        double zoom;
        QPointF pan;
    } views[] = { { 0, { 0, 0 } }, { -1, { 0, 0 } }, { kNaN, { 0, 0 } }, { kInf, { 0, 0 } },
        { 1, { kNaN, 0 } }, { 1e-300, { 0, 0 } } };
    // The marquee and the guide lie far off, so they send large coordinates through these views
    // while the probed area is still expected to stay blank.
    ArchPaintOptions o = noRulers();
    o.marquee = QRectF(5e5, 5e5, 10, 10);
    o.guideXs = { 1e6 };
    for (const auto& v : views) {
        const QImage image = paintArch(docOf({}, {}, v.zoom, v.pan, 20), o);
        EXPECT_FALSE(hasInk(image, QRect(40, 40, 500, 300), bg)) << v.zoom << " " << v.pan.x();
    }
}

TEST(ArchPainter, PageFrameOutlinesTheA0Sheet)
{
    // At zoom 0.5 the sheet's bottom edge lands at 20.5 + 420.5 = 441, below the canvas of 420, so
    // only the left, top and right edges are probed.
    const QImage image = paintArch(docOf({}, {}, 0.5, { 20.5, 20.5 }));
    const QRgb frame = tk.borderStrong;
    EXPECT_TRUE(towards(image, { 20, 200 }, frame, bg));
    EXPECT_TRUE(towards(image, { 300, 20 }, frame, bg));
    EXPECT_TRUE(towards(image, { 20 + 594, 200 }, frame, bg)); // 1189 x 0.5 = 594.5
    EXPECT_FALSE(hasInk(image, QRect(24, 24, 586, 390), bg));
}

TEST(ArchPainter, LayersHideTheirElementsButLockedOnesAreDrawn)
{
    // The last two values of a layer are visible and locked: L2 is hidden, L3 is shown but locked.
    QList<ArchLayer> layers { { "L1", "一", 0xFF000000, true, false },
        { "L2", "二", 0xFF000000, false, false }, { "L3", "三", 0xFF000000, true, true } };
    const auto on = [](ArchShape s, const char* id, const char* layer) {
        s.id = id;
        s.layerId = layer;
        s.text = QStringLiteral("标签");
        return s;
    };
    const ArchShape box = shapeOf(ArchShapeType::rect, { 0, 0, 100, 60 });
    // Takes the layers as an argument so that the same four shapes and the stroke can be painted
    // again with other visibility.
    const auto doc = [&](QList<ArchLayer> ls) {
        return docOf(
            { on(box.translated({ 20, 20 }), "A", "L1"), on(box.translated({ 140, 20 }), "B", "L2"),
                on(box.translated({ 260, 20 }), "C", "L3"), on(box.translated({ 380, 20 }), "D", "nope") },
            { [] {
                // The stroke is built in a lambda called on the spot, because inkOf sets no layer
                // and this one must lie on the hidden L2.
                ArchStroke k = inkOf({ { 20, 200 }, { 200, 200 } }, kStroke);
                k.layerId = QStringLiteral("L2");
                return k;
            }() })
            ->copyWith({ .layers = ls });
    };
    const QImage image = paintArch(doc(layers));
    EXPECT_TRUE(pixelNear(image, { 30, 30 }, kFill, 4));
    // The area is the box of B, 140 to 240 by 20 to 80, with 2 more on each side, so an outline
    // left behind would be seen as well as a fill or a label.
    EXPECT_FALSE(hasInk(image, QRect(138, 18, 104, 64), bg)); // neither drawn nor labelled
    EXPECT_TRUE(pixelNear(image, { 270, 30 }, kFill, 4)); // locked
    EXPECT_TRUE(pixelNear(image, { 390, 30 }, kFill, 4)); // an unknown layer follows the first
    EXPECT_FALSE(hasInk(image, QRect(20, 190, 200, 20), bg)); // hidden ink
    // With the first layer hidden, the unknown layer's shape hides too.
    layers[0].visible = false;
    EXPECT_FALSE(hasInk(paintArch(doc(layers)), QRect(378, 18, 104, 64), bg));
}

TEST(ArchPainter, LaterLayersCoverEarlierOnes)
{
    // The two boxes overlap from 100 to 150 both ways; the probe at (120, 120) is inside both and
    // shows which was drawn last.
    const ArchShape under = shapeOf(ArchShapeType::rect, { 50, 50, 100, 100 });
    const ArchShape over = withId(
        shapeOf(ArchShapeType::rect, { 100, 100, 100, 100 }, [](ArchShape& s) { s.fill = 0xFF66BB6A; }),
        "S2");
    ArchPaintOptions o = noRulers();
    // The pen stroke runs along y 175 and crosses the stored ink, which runs along x 175, inside
    // the upper box. At (175, 175) all three layers meet.
    o.draft = QList<QPointF> { { 0, 175 }, { 300, 175 } };
    o.penColor = 0xFFE91E63;
    const QImage image
        = paintArch(docOf({ under, over }, { inkOf({ { 175, 0 }, { 175, 300 } }, 0xFF8E24AA, 4) }), o);
    EXPECT_TRUE(pixelNear(image, { 120, 120 }, 0xFF66BB6A, 4)); // the later shape on top
    EXPECT_TRUE(pixelNear(image, { 175, 130 }, 0xFF8E24AA, 8)); // ink over shapes
    EXPECT_TRUE(pixelNear(image, { 175, 175 }, 0xFFE91E63, 8)); // the pen stroke over ink
}

TEST(ArchPainter, DashesRestartOnEveryContour)
{
    QImage image(60, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    QPainterPath path(QPointF(10, 10.5));
    path.lineTo(22, 10.5); // 12 long: a dash of 8, then 4 of a gap of 6
    path.moveTo(10, 20.5);
    path.lineTo(40, 20.5);
    arch_draw::dashPath(p, path, Qt::black, 1);
    // The painter is ended before the pixels are read, so the drawing is complete in the image.
    p.end();
    const QRgb white = qRgb(255, 255, 255);
    EXPECT_TRUE(towards(image, { 12, 10 }, qRgb(0, 0, 0), white));
    // With a dash from 10 to 18 and a gap from 18 to 24, x 20 is blank although the line reaches
    // 22.
    EXPECT_FALSE(towards(image, { 20, 10 }, qRgb(0, 0, 0), white));
    // The second contour starts with a dash, not with the 2 left of the gap.
    EXPECT_TRUE(towards(image, { 11, 20 }, qRgb(0, 0, 0), white));
    // The second contour has its own dash from 10 to 18, gap to 24 and next dash to 32, so 20 is
    // blank and 26 is drawn.
    EXPECT_FALSE(towards(image, { 20, 20 }, qRgb(0, 0, 0), white));
    EXPECT_TRUE(towards(image, { 26, 20 }, qRgb(0, 0, 0), white));
}

// The connector names no shapes, so it runs between the stored points; a test that wants it tied
// to shapes sets fromId and toId itself.
ArchConnector loose(
    const char* id, QPointF from, QPointF to, const std::function<void(ArchConnector&)>& more = {})
{
    ArchConnector c;
    c.id = id;
    c.from = from;
    c.to = to;
    c.color = 0xFFFF7043;
    if (more)
        more(c);
    return c;
}

// docOf takes no connectors, so they are added to a finished document, keeping its shapes and
// view.
ArchDocPtr withConnectors(const ArchDocPtr& doc, QList<ArchConnector> connectors)
{
    return doc->copyWith({ .connectors = connectors });
}

TEST(ArchPainter, ConnectorsWithArrowHeadsAndLabelChips)
{
    const Tokens& t = Tokens::dark;
    const QRgb back = t.canvasBg;
    const QRgb line = 0xFFFF7043;
    // C3 runs along y 300 from 50 to 450 and passes beneath this box, which covers 200 to 260.
    const ArchShape cover = shapeOf(ArchShapeType::rect, { 200, 280, 60, 40 });
    const ArchDocPtr doc = withConnectors(docOf({ cover }),
        { loose("C1", { 100, 100 }, { 400, 100 }),
            loose(
                "C2", { 100, 200 }, { 400, 200 }, [](ArchConnector& c) { c.label = QStringLiteral("接口"); }),
            loose("C3", { 50, 300 }, { 450, 300 }), loose("C4", { 500, 350 }, { 500, 350 }),
            loose("C5", { 520, 60 }, { 600, 60 }, [](ArchConnector& c) {
                c.fromId = QStringLiteral("gone");
                c.toId = QStringLiteral("gone too");
            }) });
    const QImage image = paintArch(doc, noRulers(), t);
    // The head: 11 long and 11 wide at its base, its tip on the end point.
    EXPECT_TRUE(pixelNear(image, { 396, 100 }, line, 30));
    // The head runs from x 389 to its tip at 400. At 392 it has 8 of its 11 left, so it is 4 high
    // on each side and just reaches y 104; at 385 there is only the thin line, and 404 is past the
    // tip.
    EXPECT_TRUE(towards(image, { 392, 104 }, line, back));
    EXPECT_FALSE(towards(image, { 385, 104 }, line, back));
    EXPECT_FALSE(towards(image, { 404, 100 }, line, back));
    EXPECT_TRUE(pixelNear(image, { 200, 100 }, line, 60));
    // The chip on the middle of the longest segment hides the line under it.
    EXPECT_TRUE(pixelNear(image, { 150, 200 }, line, 60));
    // The line's middle is at x 250. The probe at 237 hits the chip beside the text, where a line
    // drawn over the chip would show.
    EXPECT_TRUE(pixelNear(image, { 237, 200 }, t.surface, 6));
    EXPECT_TRUE(hasInk(image, QRect(240, 194, 20, 12), t.surface));
    // Shapes lie over connectors.
    EXPECT_TRUE(pixelNear(image, { 230, 300 }, kFill, 4));
    // Outside the box the same connector is visible, so it was covered there and not left out.
    EXPECT_TRUE(pixelNear(image, { 150, 300 }, line, 60));
    // Ends that fall together: no line and no head.
    EXPECT_FALSE(hasInk(image, QRect(485, 335, 30, 30), back));
    // Ends naming missing shapes stay at their stored points.
    EXPECT_TRUE(pixelNear(image, { 560, 60 }, line, 60));
}

TEST(ArchPainter, ConnectorPreviewsHiddenLayersAndDashes)
{
    const QRgb line = 0xFFFF7043;
    ArchConnector dashed = loose("C1", { 100, 100 }, { 400, 100 }, [](ArchConnector& c) { c.dashed = true; });
    ArchConnector hidden
        = loose("C2", { 100, 200 }, { 400, 200 }, [](ArchConnector& c) { c.layerId = "L9"; });
    // Setting the layers replaces the list, so the default layer is given again along with the
    // hidden L9; C2 is on L9.
    const ArchDocPtr doc = withConnectors(docOf({}), { dashed, hidden })
                               ->copyWith({ .layers = QList<ArchLayer> { ArchLayer::defaultLayer(),
                                                { "L9", "隐", 0xFF000000, false, false } } });
    const QImage image = paintArch(doc);
    // Dashes of 8 and gaps of 6 from the start.
    EXPECT_TRUE(towards(image, { 104, 100 }, line, bg));
    // The pattern from x 100 is a dash to 108, a gap to 114, then a dash to 122, which puts 104
    // and 118 on dashes and 111 in the gap.
    EXPECT_FALSE(towards(image, { 111, 100 }, line, bg));
    EXPECT_TRUE(towards(image, { 118, 100 }, line, bg));
    EXPECT_FALSE(hasInk(image, QRect(90, 190, 320, 20), bg));

    ArchPaintOptions o = noRulers();
    // The preview has the id of the stored dashed connector, so it takes its place: row 100 must
    // go blank and row 300 must carry the line.
    o.previewConnector = loose("C1", { 100, 300 }, { 400, 300 });
    const QImage edited = paintArch(doc, o);
    EXPECT_FALSE(hasInk(edited, QRect(90, 90, 320, 20), bg));
    // x 111 was a gap before; the preview has no dash flag, so the pixel is now drawn.
    EXPECT_TRUE(towards(edited, { 111, 300 }, line, bg)); // solid now
    // CX is no stored connector, and a preview that replaces nothing is not drawn.
    o.previewConnector = loose("CX", { 100, 300 }, { 400, 300 });
    EXPECT_FALSE(hasInk(paintArch(doc, o), QRect(90, 290, 320, 20), bg));
}

TEST(ArchPainter, ConnectorsFollowShapesBeingMoved)
{
    const ArchShape a = withId(shapeOf(ArchShapeType::rect, { 50, 50, 60, 40 }), "A");
    const ArchShape b = withId(shapeOf(ArchShapeType::rect, { 300, 50, 60, 40 }), "B");
    // The stored ends are the centres of the two boxes, (80, 70) and (330, 70). They are not
    // changed below, so only the link by id can bend the route.
    ArchConnector c = loose("C1", { 80, 70 }, { 330, 70 });
    c.fromId = QStringLiteral("A");
    c.toId = QStringLiteral("B");
    const ArchDocPtr doc = withConnectors(docOf({ a, b }), { c });
    ArchPaintOptions o = noRulers();
    o.moveDeltas = QHash<QString, QPointF> { { "B", { 0, 200 } } };
    const QImage image = paintArch(doc, o);
    // B's box is 50 to 90 high; moved down by 200 it covers 250 to 290, and 280 is inside it.
    EXPECT_TRUE(pixelNear(image, { 310, 280 }, kFill, 4));
    EXPECT_FALSE(hasInk(image, QRect(150, 60, 100, 20), bg)); // the old straight route is gone
    EXPECT_TRUE(hasInk(image, QRect(110, 60, 190, 240), bg));
}
TEST(ArchPainter, EveryShapeTypeDrawsWithinItsRectangle)
{
    const QRectF r(100, 100, 120, 80);
    // The loop goes by the count of types, so a type added to the enum is tested without a change
    // here.
    for (int i = 0; i < kArchShapeTypeCount; ++i) {
        const auto type = static_cast<ArchShapeType>(i);
        const ArchShape s = shapeOf(type, r, [](ArchShape& s) {
            s.text = QStringLiteral("节点");
            s.symbolId = QStringLiteral("qf-brk");
            // Types that take their form from other fields need them filled: points for a polyline
            // and a curve, a linkage for a mechanism.
            if (s.type == ArchShapeType::polyline || s.type == ArchShapeType::curve)
                s.pts = { { 100, 180 }, { 160, 100 }, { 220, 180 } };
            if (s.type == ArchShapeType::mechanism)
                s.mechanism = buildLinkageTemplate(LinkageTemplate::fourBar, { 0, 0 });
        });
        const QImage image = paintArch(docOf({ s }));
        SCOPED_TRACE(archShapeTypeName(type).toStdString());
        EXPECT_TRUE(hasInk(image, r.toRect(), bg));
        // Nothing beyond half a stroke and the smoothing of the edges (a line's label sits 14 above
        // its centre, inside the rectangle); the page frame runs along the canvas edges.
        QImage outside = image.copy();
        // The shape's own area is painted over in the background colour on a copy, so whatever ink
        // is left is outside it. The mask goes one further to the right and below, since an edge
        // at 220 fills pixel 220.
        QPainter mask(&outside);
        mask.fillRect(r.adjusted(-2, -2, 3, 3), QColor::fromRgba(bg));
        mask.end();
        EXPECT_FALSE(hasInk(outside, QRect(2, 2, 636, 416), bg));
    }
}

TEST(ArchPainter, FillOfZeroLeavesOnlyTheOutline)
{
    // Both values have alpha 0. The second still carries white in its colour bytes, so a test of
    // the whole value against 0 would miss it.
    for (const Argb fill : { Argb(0), Argb(0x00FFFFFF) }) {
        const QImage image = paintArch(docOf(
            { shapeOf(ArchShapeType::rect, { 100, 100, 120, 80 }, [&](ArchShape& s) { s.fill = fill; }) }));
        EXPECT_TRUE(pixelNear(image, { 160, 140 }, bg, 2)) << fill;
        EXPECT_TRUE(towards(image, { 100, 140 }, kStroke, bg)) << fill;
    }
    // The icons keep their details.
    const QImage server = paintArch(
        docOf({ shapeOf(ArchShapeType::server, { 100, 100, 100, 80 }, [](ArchShape& s) { s.fill = 0; }) }));
    // The server's first divider is a quarter of 80 below its top, at y 120, and the next is at
    // 140. Between them, at 130, the background shows through.
    EXPECT_TRUE(towards(server, { 150, 120 }, kStroke, bg));
    EXPECT_TRUE(pixelNear(server, { 150, 130 }, bg, 2));
}

TEST(ArchPainter, IconDetailsSitWhereTheRectangleSays)
{
    // Six icons of known size share one canvas without overlapping. Each probe below is the icon's
    // corner plus a fraction of its width or height, so a change to a proportion fails at one
    // named detail.
    const QImage image = paintArch(docOf({
        withId(shapeOf(ArchShapeType::server, { 20, 20, 100, 80 }), "server"),
        withId(shapeOf(ArchShapeType::netSwitch, { 140, 20, 150, 100 }), "switch"),
        withId(shapeOf(ArchShapeType::firewall, { 310, 20, 120, 90 }), "firewall"),
        withId(shapeOf(ArchShapeType::client, { 450, 20, 100, 100 }), "client"),
        withId(shapeOf(ArchShapeType::queue, { 20, 200, 200, 100 }), "queue"),
        withId(shapeOf(ArchShapeType::mobile, { 250, 200, 100, 200 }), "mobile"),
    }));
    // Server: dividers at a quarter, half and three quarters, status dots at 16 % of the width.
    for (const int y : { 40, 60, 80 }) {
        // The server is 80 high from y 20, so the dividers are at 40, 60 and 80, and 10 below each
        // is the plain middle of the next row.
        EXPECT_TRUE(towards(image, QPoint(70, y), kStroke, kFill)) << y;
        EXPECT_TRUE(pixelNear(image, QPoint(70, y + 10), kFill, 4)) << y;
    }
    // The dividers start at 20 + 10 = 30, so x 27 shows no line.
    EXPECT_FALSE(towards(image, { 27, 40 }, kStroke, kFill)); // dividers stop 10 % short of the sides
    for (const int y : { 30, 50, 70, 90 })
        EXPECT_TRUE(pixelNear(image, QPoint(36, y), blend(kStroke, kFill, 0.85), 30)) << y;
    // Switch 100 high: ports 8 high and 11.2 wide from 42 above the bottom.
    EXPECT_TRUE(pixelNear(image, { 160, 82 }, blend(kStroke, kFill, 0.85), 30));
    // The switch's bottom is at 120, so the ports run from y 78 to 86: 82 is inside them, 74 above
    // and 92 below.
    EXPECT_TRUE(pixelNear(image, { 160, 74 }, kFill, 4));
    EXPECT_TRUE(pixelNear(image, { 160, 92 }, kFill, 4));
    EXPECT_TRUE(pixelNear(image, { 168, 82 }, kFill, 4)); // between the first two ports
    // Firewall: courses at a third and two thirds, the middle course's joints at a quarter.
    EXPECT_TRUE(towards(image, { 350, 50 }, kStroke, kFill));
    // The firewall is 90 high from y 20, which puts the courses at 50 and 80.
    EXPECT_TRUE(towards(image, { 350, 80 }, kStroke, kFill));
    // The middle course has a joint at 310 + 120 / 4 = 340. The top one has its joint at the
    // middle, 370, and none at 340, so the bricks are staggered.
    EXPECT_TRUE(towards(image, { 340, 65 }, kStroke, kFill));
    EXPECT_TRUE(towards(image, { 370, 35 }, kStroke, kFill));
    EXPECT_TRUE(pixelNear(image, { 340, 35 }, kFill, 4));
    // Client: the screen is the top 72 %; below it only the stand and the base.
    EXPECT_TRUE(pixelNear(image, { 470, 80 }, kFill, 4));
    // The screen ends at 20 + 72 = 92. At y 100 only the stand at the middle, x 500, is drawn; x
    // 470 beside it shows the background.
    EXPECT_TRUE(pixelNear(image, { 470, 100 }, bg, 2));
    EXPECT_TRUE(towards(image, { 500, 100 }, kStroke, bg));
    EXPECT_TRUE(towards(image, { 490, 112 }, kStroke, bg));
    // Queue: the first chevron centred at 30 % of the width, its tip 0.105 of the height right of it.
    EXPECT_TRUE(towards(image, { 90, 250 }, kStroke, kFill));
    // The chevron's tip is at 80 + 10.5 = 90.5 in the middle row. At x 80 in that row its two arms
    // are above and below, so the fill shows.
    EXPECT_TRUE(pixelNear(image, { 80, 250 }, kFill, 4));
    // Mobile: speaker line near the top, home bar near the bottom.
    EXPECT_TRUE(towards(image, { 300, 211 }, kStroke, kFill));
    EXPECT_TRUE(towards(image, { 300, 390 }, kStroke, kFill));
}

TEST(ArchPainter, LibrarySymbolsAndThePlaceholder)
{
    // The breaker at zoom 4: its "QF" from box point (72, 26), at size 8.4.
    const ArchShape breaker = shapeOf(ArchShapeType::symbol, { 10, 10, 40, 60 },
        [](ArchShape& s) { s.symbolId = QStringLiteral("qf-brk"); });
    const QImage image = paintArch(docOf({ breaker }, {}, 4, { 0.5, 0.5 }));
    // Box points scale by each side on its own: 72 % of 40 is 28.8 and 26 % of 60 is 15.6. Zoom 4
    // then turns them into pixels.
    const QPointF text = (QPointF(10 + 28.8, 10 + 15.6)) * 4;
    EXPECT_TRUE(hasInk(image, QRectF(text, QSizeF(40, 34)).toRect(), bg));
    // The patch up and to the left of the point is blank, so the text starts at the point and is
    // not centred on it.
    EXPECT_FALSE(hasInk(image, QRectF(text - QPointF(14, 24), QSizeF(12, 22)).toRect(), bg));
    // Its small circle at box (50, 66) is filled only with a fill.
    const QPointF circle = QPointF(10 + 20, 10 + 39.6) * 4;
    EXPECT_TRUE(pixelNear(image, circle, kFill, 8));
    // The same symbol without a fill must leave the circle open at the same pixel.
    ArchShape hollow = breaker;
    hollow.fill = 0;
    EXPECT_TRUE(pixelNear(paintArch(docOf({ hollow }, {}, 4, { 0.5, 0.5 })), circle, bg, 2));

    // An empty id and an id that is not in the library must give the same placeholder.
    for (const char* id : { "", "no-such-symbol" }) {
        const QImage placeholder
            = paintArch(docOf({ shapeOf(ArchShapeType::symbol, { 100, 100, 120, 80 }, [&](ArchShape& s) {
                  s.symbolId = id;
                  s.text = QStringLiteral("未知");
              }) }));
        SCOPED_TRACE(id);
        EXPECT_TRUE(towards(placeholder, { 100, 140 }, kStroke, bg)); // outline, not filled
        EXPECT_TRUE(pixelNear(placeholder, { 110, 160 }, bg, 2));
        // The dashed inner frame 4 inside: pieces and gaps along its left side.
        const int dashes = inkOnColumn(placeholder, 104, 112, 168, blend(kStroke, bg, 0.5));
        // The strip is 57 pixels high, so a solid line would count 57 and a missing one 0; the
        // limits accept only something in between.
        EXPECT_GT(dashes, 15);
        EXPECT_LT(dashes, 45);
        EXPECT_TRUE(hasInk(placeholder, QRect(140, 130, 40, 20), bg)); // the label
    }
}

TEST(ArchPainter, MechanismBlockDrawsItsMechanismAndTitleChip)
{
    // The two blocks differ only in the linkage, so ink inside the first that is absent in the
    // second comes from the mechanism.
    const auto block = [](bool withMechanism) {
        return shapeOf(ArchShapeType::mechanism, { 100, 100, 300, 200 }, [&](ArchShape& s) {
            s.fill = 0xFFFFFFFF;
            s.text = QStringLiteral("四杆机构");
            if (withMechanism)
                s.mechanism = buildLinkageTemplate(LinkageTemplate::fourBar, { 0, 0 });
        });
    };
    const QImage with = paintArch(docOf({ block(true) }));
    const QImage without = paintArch(docOf({ block(false) }));
    // The area ends at y 269, above the title chip, which would otherwise count as ink in both
    // blocks.
    const QRect inner(110, 110, 280, 160);
    EXPECT_TRUE(hasInk(with, inner, 0xFFFFFFFF));
    EXPECT_FALSE(hasInk(without, inner, 0xFFFFFFFF));
    // The title chip centred 12 above the bottom, in the surface colour with text inside.
    EXPECT_TRUE(hasInk(without, QRect(230, 282, 40, 12), 0xFFFFFFFF));
    // Left of the chip the block is plain white, so the chip fits its text and does not span the
    // block.
    EXPECT_FALSE(hasInk(without, QRect(110, 284, 40, 10), 0xFFFFFFFF));
}

TEST(ArchPainter, ConversionFadesTheInkOutAndTheShapeIn)
{
    ArchConversion c;
    c.ink = { { { 300, 300 }, { 360, 300 }, { 420, 300 } } };
    c.shape = shapeOf(ArchShapeType::rect, { 100, 100, 120, 80 });
    c.startMs = 1000;
    const struct {
        double now;
        double inkAlpha;
        double shapeOpacity;
    } steps[]
        = { { 1000, 0.9, 0 }, { 900, 0.9, 0 }, { 1140, 0.45, 128 / 255.0 }, { 1280, 0, 1 }, { 5000, 0, 1 } };
    for (const auto& step : steps) {
        ArchPaintOptions o = noRulers();
        o.conversions = { c };
        o.nowMs = step.now;
        // The document is empty: both the ink and the shape come from the conversion alone.
        const QImage image = paintArch(docOf({}), o);
        SCOPED_TRACE(step.now);
        EXPECT_TRUE(pixelNear(image, { 360, 300 }, blend(kStroke, bg, step.inkAlpha), 12));
        EXPECT_TRUE(pixelNear(image, { 160, 140 }, blend(kFill, bg, step.shapeOpacity), 8));
    }
}

TEST(ArchPainter, ShapePreviewsReplaceStoredShapesOnly)
{
    const ArchShape a = withId(shapeOf(ArchShapeType::rect, { 20, 20, 60, 40 }), "A");
    const ArchShape b = withId(shapeOf(ArchShapeType::rect, { 20, 120, 60, 40 }), "B");
    ArchPaintOptions o = noRulers();
    // Both boxes have a move of 200 to the right as well as a rival preview, which shows the
    // order: a preview shape beats a move, and a move beats a resize.
    o.moveDeltas = QHash<QString, QPointF> { { "A", { 200, 0 } }, { "B", { 200, 0 } } };
    o.previewShape = withId(shapeOf(ArchShapeType::rect, { 400, 120, 60, 40 }), "B"); // wins over the move
    o.resizeId = QStringLiteral("A");
    o.resizeRect = QRectF(0, 300, 10, 10); // the move comes first
    ArchPaintOptions ghost = noRulers();
    // X is no stored shape, so this preview has nothing to replace and must draw nothing.
    ghost.previewShape = withId(shapeOf(ArchShapeType::rect, { 400, 300, 60, 40 }), "X");
    const QImage image = paintArch(docOf({ a, b }), o);
    // A, from 20 to 80, is found at 220 to 280 and gone from its old place.
    EXPECT_TRUE(pixelNear(image, { 250, 40 }, kFill, 4));
    EXPECT_TRUE(pixelNear(image, { 50, 40 }, bg, 2));
    EXPECT_TRUE(pixelNear(image, { 430, 140 }, kFill, 4));
    // This is where the move alone would have put B; it is blank because the preview took its
    // place at 400.
    EXPECT_TRUE(pixelNear(image, { 250, 140 }, bg, 2));
    EXPECT_FALSE(hasInk(paintArch(docOf({ a, b }), ghost), QRect(390, 290, 80, 60), bg));

    // Without a move for the same id, the resize takes effect: x 380 is inside the new width and
    // far from the stored box.
    ArchPaintOptions resize = noRulers();
    resize.resizeId = QStringLiteral("A");
    resize.resizeRect = QRectF(300, 20, 100, 40);
    EXPECT_TRUE(pixelNear(paintArch(docOf({ a }), resize), { 380, 40 }, kFill, 4));
}

TEST(ArchPainter, SelectionOutlinesHandlesDotsAndGroupFrame)
{
    const Tokens& t = Tokens::dark;
    const QRgb back = t.canvasBg;
    const QRgb accent = t.accent;
    const ArchShape box = withId(shapeOf(ArchShapeType::rect, { 100, 100, 120, 80 }), "A");
    ArchShape hidden = withId(shapeOf(ArchShapeType::rect, { 400, 100, 60, 60 }), "H");
    hidden.layerId = QStringLiteral("L9");
    // Only the first end is set, which is the case of a line that has to fall back on its points.
    const ArchShape line = withId(shapeOf(ArchShapeType::line, { 300, 300, 100, 50 },
                                      [](ArchShape& s) {
                                          s.a = QPointF(300, 300);
                                          s.pts = { { 320, 330 }, { 380, 330 } };
                                      }),
        "P");
    const ArchStroke ink = inkOf({ { 60, 300 }, { 200, 340 } }, kStroke);
    const auto doc = docOf({ box, hidden, line }, { ink })
                         ->copyWith({ .layers = QList<ArchLayer> { ArchLayer::defaultLayer(),
                                          { "L9", "隐", 0xFF000000, false, false } } });
    const auto selected = [&](QStringList ids) {
        // Each call starts from fresh options, so a selection does not carry over from the one
        // before.
        ArchPaintOptions o = noRulers();
        o.selectedIds = ids;
        return paintArch(doc, o, t);
    };

    const QImage one = selected({ "A" });
    EXPECT_TRUE(pixelNear(one, { 100, 100 }, t.surface, 6)); // corner handle over the outline
    // A handle is 8 wide around the corner at 100, so its left border is on x 96.
    EXPECT_TRUE(towards(one, { 96, 100 }, accent, kStroke)); // its border, 8 pixels a side
    EXPECT_TRUE(pixelNear(one, { 220, 140 }, t.surface, 6));
    // Row 96 is the dashed outline, 4 outside the box. From 106 to 154 it is clear of the handles
    // at the corner and at the middle of the side, so only dashes are counted: a solid line would
    // give 49.
    const int dashed = inkOnRow(one, 96, 106, 154, accent, back);
    EXPECT_GT(dashed, 15);
    EXPECT_LT(dashed, 45);
    // The group frame is 8 outside the outline: 100 - 4 - 8 = 88. With a single id this row must
    // be empty.
    EXPECT_EQ(inkOnRow(one, 88, 90, 230, accent, back), 0); // no group frame for one id

    // The hidden shape gets nothing, but two ids make a group frame around the visible one.
    const QImage two = selected({ "A", "H" });
    EXPECT_GT(inkOnRow(two, 88, 100, 220, blend(accent, back, 0.6), back), 20);
    // A frame that took in the hidden shape would pass through this area; it is blank, so hidden
    // shapes do not stretch the group box.
    EXPECT_FALSE(hasInk(two, QRect(380, 80, 100, 100), back));

    // A line with a missing end shows dots on its points; an ink stroke a dashed box 5 out.
    const QImage dots = selected({ "P", "K1" });
    EXPECT_TRUE(pixelNear(dots, { 320, 330 }, t.surface, 6));
    // The dot reaches 4 to the right of its point, where its border shows.
    EXPECT_TRUE(towards(dots, { 324, 330 }, accent, back));
    // The one end that is set gets no dot, since the line is shown by its points.
    EXPECT_FALSE(pixelNear(dots, { 300, 300 }, t.surface, 30));
    // The stroke starts at x 60, so the left side of its box is at 55.
    EXPECT_GT(inkOnColumn(dots, 55, 300, 340, accent, back), 8);

    // A connector gets dots on its points and no outline; its end-to-end box is grown by 6 only
    // when it opens the group box.
    const auto withLink = withConnectors(doc, { loose("C1", { 100, 250 }, { 300, 250 }) });
    const auto linked = [&](QStringList ids) {
        ArchPaintOptions o = noRulers();
        o.selectedIds = ids;
        return paintArch(withLink, o, t);
    };
    const QImage alone = linked({ "C1" });
    EXPECT_TRUE(pixelNear(alone, { 100, 250 }, t.surface, 6));
    EXPECT_TRUE(pixelNear(alone, { 300, 250 }, t.surface, 6));
    // A frame around this connector alone would have its left side at 100 - 6 - 8 = 86, and the
    // column is empty.
    EXPECT_EQ(inkOnColumn(alone, 86, 200, 260, accent, back), 0);
    const QRgb frame = blend(accent, back, 0.6);
    // The same two ids in both orders. The connector is at y 250: opening the box it counts to 256
    // and the frame's bottom is at 264, but coming second it counts as it is and the frame is at
    // 258.
    const QImage linkFirst = linked({ "C1", "A" });
    const QImage shapeFirst = linked({ "A", "C1" });
    EXPECT_GT(inkOnRow(linkFirst, 264, 110, 290, frame, back), 40);
    EXPECT_EQ(inkOnRow(linkFirst, 258, 110, 290, frame, back), 0);
    EXPECT_GT(inkOnRow(shapeFirst, 258, 110, 290, frame, back), 40);
    EXPECT_EQ(inkOnRow(shapeFirst, 264, 110, 290, frame, back), 0);
}

TEST(ArchPainter, GuidesSpanTheCanvasAndTheMarqueeIsTinted)
{
    const Tokens& t = Tokens::dark;
    ArchPaintOptions o = noRulers();
    o.guideXs = { 200 };
    o.guideYs = { 150 };
    // The corners are given end before start, so the width and height are negative, as when a
    // marquee is dragged up and to the left.
    o.marquee = QRectF(QPointF(500, 380), QPointF(400, 300)); // spanned backwards
    const QImage image = paintArch(docOf({}), o, t);
    const QRgb accent = t.accent;
    const QRgb back = t.canvasBg;
    // Dashes of 8 and gaps of 6 from the canvas edge.
    EXPECT_TRUE(towards(image, { 200, 3 }, accent, back));
    // From the top edge the dash runs to 8, the gap to 14 and the next dash to 22, so 3 and 17 are
    // drawn and 11 is blank.
    EXPECT_FALSE(towards(image, { 200, 11 }, accent, back));
    EXPECT_TRUE(towards(image, { 200, 17 }, accent, back));
    // Dashes cover 8 of each 14 pixels, about 240 of 420 down and 366 of 640 across. The limits
    // are a little below, so a guide that stopped short would fail.
    EXPECT_GT(inkOnColumn(image, 200, 0, 419, accent, back), 200);
    EXPECT_GT(inkOnRow(image, 150, 0, 639, accent, back), 320);
    EXPECT_TRUE(pixelNear(image, { 450, 340 }, blend(accent, back, 0.1), 6));
    EXPECT_GT(inkOnRow(image, 300, 400, 500, accent, back), 40);
}

TEST(ArchPainter, PenStrokeNeedsTwoPoints)
{
    ArchPaintOptions o = noRulers();
    o.penColor = 0xFFE91E63;
    o.draft = QList<QPointF> { { 100, 100 }, { 300, 100 } };
    EXPECT_TRUE(pixelNear(paintArch(docOf({}), o), { 200, 100 }, 0xFFE91E63, 12));
    // One point makes no line, and no dot is drawn for it either.
    o.draft = QList<QPointF> { { 100, 100 } };
    EXPECT_FALSE(hasInk(paintArch(docOf({}), o), QRect(90, 90, 20, 20), bg));
}

// Rows of the rectangle that hold ink.
QList<int> inkedRows(const QImage& image, const QRect& rect)
{
    // The rows come out in rising order, so the first and last give the extent of the ink and a
    // jump between neighbours is a blank gap.
    QList<int> rows;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        if (hasInk(image, QRect(rect.left(), y, rect.width(), 1), bg))
            rows.append(y);
    return rows;
}

TEST(ArchPainter, LabelsStackTheirLinesAndStayWithinTheWidth)
{
    const auto textShape = [](double height) {
        return shapeOf(ArchShapeType::text, { 20, 20, 600, height }, [](ArchShape& s) { s.text = "Hg"; });
    };
    // A text shape's size is 0.72 of its height, within 10 to 120.
    const QList<int> big = inkedRows(paintArch(docOf({ textShape(200) })), QRect(2, 2, 636, 416));
    const QList<int> small = inkedRows(paintArch(docOf({ textShape(10) })), QRect(2, 2, 636, 416));
    ASSERT_FALSE(big.isEmpty());
    ASSERT_FALSE(small.isEmpty());
    EXPECT_GT(big.last() - big.first(), 90);
    EXPECT_LT(small.last() - small.first(), 14);

    // Three lines: three bands of ink around the centre, with gaps between.
    const ArchShape three = shapeOf(ArchShapeType::rect, { 100, 50, 200, 200 }, [](ArchShape& s) {
        // Without fill and outline the only ink in the area is the text, so the rows can be read
        // as lines of it.
        s.fill = 0;
        s.stroke = 0x00000000;
        s.text = QStringLiteral("国\n国\n国");
    });
    const QList<int> rows = inkedRows(paintArch(docOf({ three })), QRect(110, 60, 180, 180));
    ASSERT_FALSE(rows.isEmpty());
    // The count starts at the first band and goes up at each gap. The character used has upright
    // sides from top to bottom, so one line of text does not split into several bands.
    int bands = 1;
    for (qsizetype i = 1; i < rows.size(); ++i)
        bands += rows[i] > rows[i - 1] + 1 ? 1 : 0;
    EXPECT_EQ(bands, 3);
    // The box runs from 50 to 250, so the stack must be centred on 150.
    EXPECT_NEAR((rows.first() + rows.last()) / 2.0, 150, 4);

    // A long line is cut to the width less 12.
    ArchShape longOne = three;
    longOne.text = QStringLiteral("很长很长很长很长很长很长很长很长很长很长的名字");
    // The box is 100 wide, which leaves 88 for the text, from 106 to 194. Ink left of 104 or right
    // of 195 would mean the label was not cut.
    longOne.rect = QRectF(100, 50, 100, 60);
    const QImage cut = paintArch(docOf({ longOne }));
    EXPECT_TRUE(hasInk(cut, QRect(106, 60, 88, 40), bg));
    EXPECT_FALSE(hasInk(cut, QRect(2, 2, 102, 416), bg));
    EXPECT_FALSE(hasInk(cut, QRect(196, 2, 442, 416), bg));
}

TEST(ArchRulers, TicksEveryRoundStepAtLeastOneHundredPixelsApart)
{
    const QRgb tick = tk.textMute;
    const QRgb band = blend(tk.surface, bg, 0.96);
    // zoom, pixels between ticks
    const struct {
        double zoom;
        // At zoom 0.3 a step of 200 would give only 60 pixels, so 500 is used, which gives 150; at
        // zoom 8 a step of 20 gives 160.
        int pixels;
    } rows[] = { { 1, 100 }, { 2, 100 }, { 0.3, 150 }, { 8, 160 }, { 0.04, 100 } };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.zoom);
        // The default options keep the rulers on. The larger canvas has room for the fourth tick
        // across and the third down, up to 640 and 480.
        const QImage image = paintArch(docOf({}, {}, row.zoom, { 0.5, 0.5 }), {}, tk, QSize(800, 600));
        EXPECT_TRUE(towards(image, QPoint(row.pixels * 4, 16), tick, band));
        EXPECT_TRUE(towards(image, QPoint(row.pixels * 4, 600 - 16), tick, band));
        EXPECT_TRUE(towards(image, QPoint(16, row.pixels * 3), tick, band));
        EXPECT_TRUE(towards(image, QPoint(800 - 16, row.pixels * 3), tick, band));
        // Halfway between two ticks the band must be plain, which rules out a step of half the
        // size.
        EXPECT_FALSE(towards(image, QPoint(row.pixels * 4 - row.pixels / 2, 16), tick, band));
    }
}

TEST(ArchRulers, BandsNumbersCursorAndBorders)
{
    // The bands are not quite opaque, so their colour is the surface mixed with the canvas behind
    // it.
    const QRgb band = blend(tk.surface, bg, 0.96);
    ArchPaintOptions o;
    o.cursorWorld = QPointF(250, 150);
    const QImage image = paintArch(docOf({}, {}, 1, { 0.5, 0.5 }), o);
    EXPECT_TRUE(pixelNear(image, { 60, 10 }, band, 2));
    EXPECT_TRUE(pixelNear(image, { 9, 60 }, band, 2));
    // Each band is 18 deep, and its inner edge carries the border line.
    EXPECT_TRUE(towards(image, { 60, 18 }, tk.borderStrong, band));
    EXPECT_TRUE(towards(image, { 639 - 18, 60 }, tk.borderStrong, band));
    // "0" is pushed right to x 20; "100" is centred on its tick; "mm" in the corner.
    EXPECT_TRUE(hasInk(image, QRect(20, 3, 8, 11), band));
    EXPECT_TRUE(hasInk(image, QRect(90, 3, 20, 11), band));
    // Between the numbers of two ticks the band is blank, so there are no numbers at smaller
    // steps.
    EXPECT_FALSE(hasInk(image, QRect(40, 2, 40, 12), band));
    EXPECT_TRUE(hasInk(image, QRect(3, 4, 14, 10), band));
    // The numbers of the left ruler read upwards, centred on their ticks.
    EXPECT_TRUE(hasInk(image, QRect(4, 88, 10, 24), band));
    // Below the number of the tick at 100 the left band is blank, so the text ends near its tick.
    EXPECT_FALSE(hasInk(image, QRect(2, 112, 10, 30), band));
    // Cursor marks in all four bands.
    EXPECT_TRUE(towards(image, { 250, 8 }, tk.accent, band));
    // The cursor at world (250, 150) is marked by x in the top and bottom bands and by y in the
    // left and right ones.
    EXPECT_TRUE(towards(image, { 250, 419 - 8 }, tk.accent, band));
    EXPECT_TRUE(towards(image, { 8, 150 }, tk.accent, band));
    EXPECT_TRUE(towards(image, { 639 - 8, 150 }, tk.accent, band));
    // Without rulers the drawing reaches the edges.
    EXPECT_TRUE(pixelNear(paintArch(docOf({}, {}, 1, { 300, 300 })), { 5, 5 }, bg, 0));
}

TEST(ArchPainter, KeptPictureOfTheDocumentEqualsAFreshDrawing)
{
    const ArchShape box = shapeOf(ArchShapeType::cloud, { 100, 100, 160, 90 }, [](ArchShape& s) {
        // The fill and the ink are half transparent: if the kept picture were laid over an earlier
        // drawing of itself, the colours would come out stronger and the images would differ.
        s.fill = 0x884CC9F0;
        s.text = QStringLiteral("云");
    });
    const ArchDocPtr doc
        = docOf({ box }, { inkOf({ { 50, 300 }, { 300, 320 } }, 0x80E91E63) }, 1.3, { 40, 30 }, 20);
    ArchPaintOptions kept;
    kept.cursorWorld = QPointF(10, 10);
    ArchPaintOptions fresh = kept;
    fresh.moveDeltas = QHash<QString, QPointF> {}; // a drag draws everything anew
    // The second palette uses the same document, so a picture kept from the dark one must not be
    // shown for the light one.
    for (const Tokens* t : { &Tokens::dark, &Tokens::light }) {
        const QImage first = paintArch(doc, kept, *t);
        EXPECT_EQ(first, paintArch(doc, fresh, *t));
        EXPECT_EQ(first, paintArch(doc, kept, *t));
    }
    // Another document, even with the same content at another place, is drawn anew.
    const ArchDocPtr moved = doc->copyWith({ .shapes = QList<ArchShape> { box.translated({ 200, 0 }) } });
    // The first paint must not show the box at its old place, although most of the document is
    // unchanged.
    EXPECT_EQ(paintArch(moved, kept), paintArch(moved, fresh));
}

// A pan by whole pixels moves the kept picture and draws only what came into view; every frame of
// a drag, whole pixels or not, must look as if drawn anew.
TEST(ArchPainter, PannedFramesEqualFreshDrawings)
{
    // The shapes stand in rows of six. Each gets points, a symbol id and an arrow whether its type
    // uses them or not, so one setup serves the whole enum.
    QList<ArchShape> shapes;
    for (int i = 0; i < kArchShapeTypeCount; ++i)
        shapes.append(withId(
            shapeOf(static_cast<ArchShapeType>(i), QRectF(20 + i % 6 * 85, 30 + i / 6 * 95, 60, 45),
                [&](ArchShape& s) {
                    s.text = i % 2 ? QStringLiteral("节点 %1").arg(i) : QString();
                    s.pts = { s.rect.topLeft(), s.rect.center() + QPointF(0, 40), s.rect.bottomRight() };
                    s.symbolId = QStringLiteral("qf-brk");
                    s.arrow = true;
                }),
            QStringLiteral("S%1").arg(i).toUtf8().constData()));
    shapes.append(withId(shapeOf(ArchShapeType::text, { 300, 330, 60, 30 },
                             [](ArchShape& s) { s.text = QStringLiteral("标题\n第二行"); }),
        "T"));
    const ArchDocPtr doc = withConnectors(
        docOf(shapes, { inkOf({ { 40, 380 }, { 200, 300 }, { 420, 390 } }, 0x80E91E63) }),
        { loose("C1", { 50, 50 }, { 480, 240 }, [](ArchConnector& c) { c.label = QStringLiteral("链路"); }),
            loose("C2", { 500, 40 }, { 100, 340 }, [](ArchConnector& c) { c.dashed = true; }) });
    // Pointer steps of a drag: whole pixels, half pixels, and jumps past the canvas.
    const QList<QPointF> steps { { 3, 1 }, { -7, 0 }, { 0, -5 }, { 13, 11 }, { 2.5, 1 }, { 1, 1 },
        { -400, 10 }, { 900, -3 }, { -3, -2 }, { 0, 1.5 }, { -2, 0 } };
    // The canvas pans to where the drag began plus the pointer's way since.
    const auto drag = [&](double zoom, double grid, bool rulers, const Tokens& t, double dpr,
                          QPointF start = { 42.5, 30 }) {
        SCOPED_TRACE(QStringLiteral("zoom %1 grid %2 rulers %3 ratio %4")
                         .arg(zoom)
                         .arg(grid)
                         .arg(rulers)
                         .arg(dpr)
                         .toStdString());
        // Only the view changes between frames; the shapes, ink and connectors come from the one
        // document above.
        const auto view = [&](QPointF pan) {
            return doc->copyWith({ .zoom = zoom, .panX = pan.x(), .panY = pan.y(), .gridSize = grid });
        };
        ArchPaintOptions kept;
        kept.showRulers = rulers;
        ArchPaintOptions fresh = kept;
        fresh.moveDeltas = QHash<QString, QPointF> {}; // a drag draws everything anew
        // The image is not needed: this paint is there to leave a picture that the first step can
        // move.
        paintAtRatio(view(start), kept, t, dpr);
        QPointF way;
        for (const QPointF step : steps) {
            // The pan is worked out from the start, not from the last frame. After (3, 1) and (-7,
            // 0) the way is (-4, 1) and the pan (38.5, 31).
            way += step;
            const QPointF pan = start + way;
            // The step of 2.5 shifts the view by a fraction, and the whole step after it starts
            // from there. The jumps of -400 and 900 leave little or nothing of the old picture to
            // use.
            EXPECT_EQ(paintAtRatio(view(pan), kept, t, dpr), paintAtRatio(view(pan), fresh, t, dpr))
                << pan.x() << ", " << pan.y();
        }
    };
    // Two zooms, two grids, rulers on and off and two palettes make 16 drags of 11 frames each.
    for (const double zoom : { 1.0, 1.3 })
        for (const double grid : { 0.0, 20.0 })
            for (const bool rulers : { true, false })
                for (const Tokens* t : { &Tokens::dark, &Tokens::light })
                    drag(zoom, grid, rulers, *t, 1);
    // At twice the pixels a pan by half a pixel moves by whole device pixels.
    drag(1.3, 20, true, Tokens::dark, 2);
    // A zoom leaves the view at no whole pixel.
    drag(1.3, 20, true, Tokens::light, 1, { 42.537, 29.71 });
}

// What the kept picture draws again for a shape lies within its reach: every type, labelled with
// one or two lines or cut to its width, at several zooms.
TEST(ArchPainter, EveryShapeDrawsWithinItsReach)
{
    // Even at zoom 3 the shape's far corner lands at (410.5, 260.5), so the canvas has room for
    // drawing that strays beyond it.
    for (const double zoom : { 0.5, 1.0, 3.0 }) {
        const auto paint = [&](QList<ArchShape> shapes) {
            return paintArch(docOf(shapes, {}, zoom, { 20.5, 20.5 }), noRulers(), tk, QSize(640, 420));
        };
        // The page frame alone.
        const QImage page = paint({});
        for (int i = 0; i < kArchShapeTypeCount; ++i)
            for (const char* text : { "节点", "很长很长很长很长很长的名字 Hg", "第一行\nHg 第二行" }) {
                // Arrow heads and a stroke of 3 push the drawing outwards, which makes the check
                // stricter than plain shapes would.
                const ArchShape s
                    = shapeOf(static_cast<ArchShapeType>(i), { 40, 30, 90, 50 }, [&](ArchShape& s) {
                          s.text = QString::fromUtf8(text);
                          s.symbolId = QStringLiteral("qf-brk");
                          if (s.type == ArchShapeType::polyline || s.type == ArchShapeType::curve)
                              s.pts = { { 40, 80 }, { 85, 30 }, { 130, 80 } };
                          if (s.type == ArchShapeType::line) {
                              s.a = QPointF(40, 80);
                              s.b = QPointF(130, 30);
                          }
                          s.arrow = true;
                          s.strokeWidth = 3;
                          if (s.type == ArchShapeType::mechanism)
                              s.mechanism = buildLinkageTemplate(LinkageTemplate::fourBar, { 0, 0 });
                      });
                const QImage image = paint({ s });
                // The reach is in world units, so it goes through the same zoom and pan as the
                // document, is widened to whole pixels and gets 2 more for smoothed edges.
                const QRect reach = QTransform(zoom, 0, 0, zoom, 20.5, 20.5)
                                        .mapRect(arch_draw::shapeReach(s))
                                        .toAlignedRect()
                                        .adjusted(-2, -2, 2, 2);
                int outside = 0;
                for (int y = 0; y < image.height(); ++y)
                    for (int x = 0; x < image.width(); ++x)
                        outside += !reach.contains(x, y) && image.pixel(x, y) != page.pixel(x, y) ? 1 : 0;
                EXPECT_EQ(outside, 0)
                    << archShapeTypeName(s.type).toStdString() << " " << zoom << " " << text;
            }
    }
}

// A page of every shape type, labelled or not, joined by connectors (dashed, labelled, with a
// waypoint), with ink over it: enough that a drag step draws again a few tiles of the kept picture.
ArchDocPtr crowdedPage()
{
    QList<ArchShape> shapes;
    // Nine columns by four rows. The index and the number in the id agree, and the drag test
    // relies on it when it changes shapes[10] and moves "S10".
    for (int i = 0; i < 36; ++i)
        shapes.append(withId(
            shapeOf(static_cast<ArchShapeType>(i % kArchShapeTypeCount),
                QRectF(20 + i % 9 * 68, 24 + i / 9 * 96, 44, 40),
                [&](ArchShape& s) {
                    s.text = i % 3 ? QStringLiteral("节点 %1").arg(i) : QString();
                    s.pts = { s.rect.topLeft(), s.rect.center() + QPointF(0, 20), s.rect.bottomRight() };
                    s.a = s.rect.topLeft();
                    s.b = s.rect.bottomRight();
                    s.symbolId = QStringLiteral("qf-brk");
                    s.arrow = i % 2 == 0;
                    s.fill = i % 4 ? kFill : 0x884CC9F0;
                }),
            QStringLiteral("S%1").arg(i).toUtf8().constData()));
    QList<ArchConnector> connectors;
    for (int i = 0; i < 24; ++i) {
        // The steps of 5 and 11 spread the lines over the page: number 3 joins S15 to S26. No
        // connector joins a shape to itself, as the two indices are always 11 apart.
        const ArchShape& from = shapes[i * 5 % 36];
        const ArchShape& to = shapes[(i * 5 + 11) % 36];
        connectors.append(loose(QStringLiteral("C%1").arg(i).toUtf8().constData(), from.rect.center(),
            to.rect.center(), [&](ArchConnector& c) {
                c.fromId = from.id;
                c.toId = to.id;
                c.dashed = i % 4 == 0;
                c.label = i % 3 == 0 ? QStringLiteral("链路 %1").arg(i) : QString();
                if (i % 5 == 4)
                    c.mids = { QPointF(c.from.x(), c.to.y()) };
                c.route = ArchRoute::ortho;
            }));
    }
    return withConnectors(docOf(shapes, { inkOf({ { 30, 200 }, { 300, 150 }, { 600, 260 } }, 0x80E91E63) }, 1,
                              { 0.5, 0.5 }, 20),
        connectors);
}

// A drag step draws again only what it changed and keeps the rest of the picture: each step must
// draw what a paint with nothing kept draws.
TEST(ArchPainter, EachStepOfADragPaintsWhatAFreshPaintDraws)
{
    struct State {
        // The state carries over from step to step, so their order matters: each starts from the
        // document, options and view that the earlier ones left.
        ArchDocPtr doc = crowdedPage();
        ArchPaintOptions options;
        const Tokens* palette = &Tokens::dark;
    };
    const auto moved = [](QPointF by) {
        return [by](State& s) {
            // The first move finds no deltas and starts from an empty table; later ones add up.
            // Before the drop S10 has moved by (312.37, 184.5) in all.
            QHash<QString, QPointF> deltas = s.options.moveDeltas.value_or(QHash<QString, QPointF> {});
            deltas["S10"] += by;
            s.options.moveDeltas = deltas;
        };
    };
    const auto view = [](double zoom, QPointF pan) {
        // Changes the view alone, leaving the drag and the selection as they are.
        return [=](State& s) { s.doc = s.doc->copyWith({ .zoom = zoom, .panX = pan.x(), .panY = pan.y() }); };
    };
    const struct {
        const char* what;
        std::function<void(State&)> change;
    } steps[] = {
        { "select a shape", [](State& s) { s.options.selectedIds = { "S10" }; } },
        { "drag it a pixel", moved({ 1, 0 }) },
        { "and another", moved({ 1, 1 }) },
        { "a fraction of a pixel", moved({ 0.37, -0.5 }) },
        { "over its neighbour", moved({ 60, 4 }) },
        { "far across the page", moved({ 250, 180 }) },
        { "with a guide", [](State& s) { s.options.guideXs = { 300 }; } },
        { "the drop stored",
            [](State& s) {
                QList<ArchShape> shapes = s.doc->shapes;
                // The whole way of the drag goes into the stored shape and the deltas are cleared
                // in the same step. The shape therefore stays where it was, and counting the way
                // twice would throw it off.
                shapes[10] = shapes[10].translated(s.options.moveDeltas->value("S10"));
                s.doc = s.doc->copyWith({ .shapes = shapes });
                s.options.moveDeltas.reset();
                s.options.guideXs.clear();
            } },
        { "resize another",
            [](State& s) {
                s.options.resizeId = QStringLiteral("S3");
                s.options.resizeRect = QRectF(150, 10, 90, 70);
            } },
        { "edit a vertex",
            [](State& s) {
                // The resize is dropped in the same step that starts the vertex edit, so one frame
                // must both restore S3 and show the new form.
                s.options.resizeId.reset();
                s.options.resizeRect.reset();
                // A copy with the same id, so the preview stands in for the stored shape, which is
                // not changed.
                ArchShape polyline = s.doc->shapes[4];
                polyline.pts[1] += QPointF(12, 9);
                s.options.previewShape = polyline;
            } },
        { "drag a connector",
            [](State& s) {
                s.options.previewShape.reset();
                ArchConnector c = s.doc->connectors[3];
                // The waypoint sends the route through another part of the page, so both its old
                // and its new course must be drawn again.
                c.mids = { QPointF(200, 330) };
                s.options.previewConnector = c;
            } },
        { "hide a layer",
            [](State& s) {
                s.options.previewConnector.reset();
                QList<ArchShape> shapes = s.doc->shapes;
                // Each even-numbered shape goes to the hidden layer at once, S10 among them, so
                // gaps open all over the page in one frame.
                for (qsizetype i = 0; i < shapes.size(); i += 2)
                    shapes[i].layerId = QStringLiteral("L9");
                s.doc = s.doc->copyWith({ .shapes = shapes,
                    .layers = QList<ArchLayer> {
                        ArchLayer::defaultLayer(), { "L9", "隐", 0xFF000000, false, false } } });
            } },
        { "the other palette", [](State& s) { s.palette = &Tokens::light; } },
        { "pan by whole pixels", view(1, { -39.5, 20.5 }) },
        { "and drag there", moved({ -3, 2 }) },
        { "zoom in", view(3.7, { -900.25, -300.5 }) },
        { "drag at that zoom", moved({ 2, 0 }) },
        { "zoom out", view(0.45, { 60.5, 40.5 }) },
        { "drag at that zoom", moved({ -30, 10 }) },
    };
    const auto paint
        = [](const State& s) { return paintArch(s.doc, s.options, *s.palette, QSize(700, 480)); };
    State state;
    // The first paint of a view draws directly, the second keeps the picture the later ones change.
    paint(state);
    paint(state);
    for (const auto& step : steps) {
        step.change(state);
        // Twice: the first paint after a zoom draws directly.
        for (int i = 0; i < 2; ++i) {
            // Painted on the test's own thread, where the picture of the earlier steps is still
            // held.
            const QImage kept = paint(state);
            QImage fresh;
            // A new thread has no kept picture, so it draws everything. It is joined before the
            // images are compared, and it reads the state while nothing else changes it.
            std::thread([&] { fresh = paint(state); }).join();
            EXPECT_EQ(kept, fresh) << step.what << " " << i;
        }
    }
}

// On a device of twice the pixels the picture of the document lands where the view says.
TEST(ArchPainter, TwiceThePixelsDrawTheDocumentAtTheView)
{
    const QImage image
        = paintAtRatio(docOf({ shapeOf(ArchShapeType::rect, { 100, 100, 60, 40 }) }), noRulers(), tk, 2);
    // The probes are in device pixels: the box runs from 201 to 321 across and 201 to 281 down,
    // and the last probe is outside it.
    EXPECT_TRUE(pixelNear(image, { 2 * 104, 2 * 104 }, kFill, 4));
    EXPECT_TRUE(pixelNear(image, { 2 * 156, 2 * 136 }, kFill, 4));
    EXPECT_TRUE(pixelNear(image, { 2 * 170, 2 * 150 }, bg, 0));
}

TEST(ArchPainter, BadDocumentsNeverStopTheFrame)
{
    QList<ArchShape> shapes;
    for (int i = 0; i < 5000; ++i) {
        // A negative width or height stands for a box spanned backwards; both occur together when
        // the index divides by 15.
        ArchShape s = shapeOf(static_cast<ArchShapeType>(i % kArchShapeTypeCount),
            QRectF(i % 70 * 9, i / 70 * 6, i % 3 == 0 ? -40 : 8, i % 5 == 0 ? -30 : 5));
        s.id = QStringLiteral("S%1").arg(i);
        s.text = i % 2 ? QStringLiteral("标签") : QString();
        s.strokeWidth = i % 7 == 0 ? -3 : 1;
        s.symbolId = i % 4 == 0 ? QStringLiteral("nothing") : QString();
        // One point or none is too few for a line, so the types that are drawn from points meet
        // that case too.
        s.pts = i % 11 == 0 ? QList<QPointF> { { 1, 1 } } : QList<QPointF> {};
        // Overrides the box made above for S0, S13, S26 and so on, with a position that is no
        // number and a width without end.
        if (i % 13 == 0)
            s.rect = QRectF(kNaN, 0, kInf, 10);
        shapes.append(s);
    }
    ArchPaintOptions o;
    // The selection holds an ordinary shape, two whose boxes are not finite and an id that does
    // not exist, so the group box is built from all of these.
    o.selectedIds = { "S1", "S13", "S26", "missing" };
    o.guideXs = { kNaN };
    o.marquee = QRectF(0, 0, kInf, 5);
    // The conversion has no ink and shape 13, whose box is not finite; at 100 ms it is in the
    // middle of its fade, so both halves are drawn.
    o.conversions = { { {}, shapes[13], 0, false, {} } };
    o.nowMs = 100;
    // The rulers are on here, so this position also reaches the cursor marks.
    o.cursorWorld = QPointF(kNaN, 1);
    const QImage image = paintArch(docOf(shapes, { inkOf({}, kStroke), inkOf({ { 1, 1 } }, kStroke) }), o);
    // The size is known beforehand; the real check is that the paint came back at all.
    EXPECT_EQ(image.size(), kCanvas);
}

} // namespace
} // namespace kvq
