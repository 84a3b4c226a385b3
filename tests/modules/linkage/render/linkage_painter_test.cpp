#include "modules/linkage/domain/linkage_templates.h"
#include "modules/linkage/domain/linkage_test_docs.h"
#include "modules/linkage/render/linkage_paint_scene.h"
#include "modules/linkage/render/linkage_painter.h"
#include "modules/sequence/render/render_probe.h"

#include <QPainter>
#include <functional>
#include <gtest/gtest.h>

namespace kvq {
namespace {

using namespace kvq::testing;
using namespace kvq::test;

const Tokens& dk = Tokens::dark;
const QSize kCanvas(640, 420);

// The document with its view and display switches set.
LinkageDocPtr viewed(
    const LinkageDocPtr& d, double zoom, QPointF pan = {}, bool grid = false, bool dims = false)
{
    return d->copyWith(
        { .zoom = zoom, .panX = pan.x(), .panY = pan.y(), .showDimensions = dims, .showGrid = grid });
}

QImage paintDoc(const LinkageDocPtr& d, const Tokens& t = dk, QStringList selected = {},
    LinkageOverlays o = {}, QSize size = kCanvas)
{
    return renderWith(LinkagePainter(d, LinkIdSet(selected), t, std::move(o)), size, t.canvasBg);
}

QPointF onScreen(const LinkageDoc& d, QPointF world)
{
    return world * d.zoom + QPointF(d.panX, d.panY);
}

// Pixels of a straight cut, count steps from `from`, whose colour is nearer `color` than the background.
int inkAlong(const QImage& image, QPoint from, QPoint step, int count, QRgb color, QRgb background)
{
    int n = 0;
    for (int i = 0; i < count; ++i)
        n += towards(image, from + step * i, color, background) ? 1 : 0;
    return n;
}

LinkDimension dimension(const char* id, LinkDimensionKind kind, const char* a, const char* b, double value)
{
    LinkDimension d;
    d.id = id;
    d.kind = kind;
    d.a = a;
    d.b = b;
    d.value = value;
    return d;
}

LinkCam cam(const char* id, const char* center, double rx, double ry)
{
    LinkCam c;
    c.id = id;
    c.center = center;
    c.rx = rx;
    c.ry = ry;
    return c;
}

LinkMesh mesh(const char* id, const char* a, const char* b, LinkMeshKind kind)
{
    LinkMesh m;
    m.id = id;
    m.a = a;
    m.b = b;
    m.kind = kind;
    return m;
}

LinkLine line(const char* id, QPointF a, QPointF b, Argb color, double width, bool dashed)
{
    LinkLine l;
    l.id = id;
    l.a = a;
    l.b = b;
    l.color = color;
    l.width = width;
    l.dashed = dashed;
    return l;
}

constexpr QRgb red = 0xFFFF3030;
constexpr QRgb green = 0xFF30D060;
constexpr QRgb blue = 0xFF3060FF;

TEST(LinkagePainter, GridStepDoublesUntilDotsAreTwelvePixelsApartAndFollowsThePan)
{
    struct Case {
        double zoom;
        double gridSize;
        QPointF pan;
        double stepPx; // 0: no dots
    };
    const Case cases[] = {
        { 1, 10, { 0, 0 }, 20 },
        { 2, 10, { 300, 200 }, 20 },
        { 0.1, 10, { 300, 200 }, 16 },
        { 1, 2, { 300, 200 }, 0 },
    };
    const QRgb dot = blend(dk.grid, dk.canvasBg, 0.55);
    for (const Case& c : cases) {
        LinkageDoc d = *viewed(LinkageDoc::empty(), c.zoom, c.pan, true);
        d.gridSize = c.gridSize;
        const QImage image = paintDoc(std::make_shared<const LinkageDoc>(d));
        // The origin cross, whatever the grid size.
        const QPoint origin = c.pan.toPoint();
        EXPECT_TRUE(hasInk(image, QRect(origin + QPoint(20, -1), QSize(1, 2)), dk.canvasBg)) << c.zoom;
        EXPECT_TRUE(hasInk(image, QRect(origin + QPoint(-1, 20), QSize(2, 1)), dk.canvasBg)) << c.zoom;
        EXPECT_FALSE(hasInk(image, QRect(origin + QPoint(28, -1), QSize(1, 2)), dk.canvasBg)) << c.zoom;
        // Dots on the lattice through the origin, far from the cross, as far as the canvas reaches.
        for (const QPointF at :
            { QPointF(5, 5), QPointF(12, 7), QPointF(kCanvas.width() / c.stepPx - 1, 6) }) {
            if (c.stepPx == 0)
                break;
            const QPointF px = c.pan
                + QPointF(
                      std::floor(-c.pan.x() / c.stepPx) + at.x(), std::floor(-c.pan.y() / c.stepPx) + at.y())
                    * c.stepPx;
            EXPECT_TRUE(pixelNear(image, px, dot, 40)) << c.zoom << " " << px.x() << "," << px.y();
            EXPECT_TRUE(pixelNear(image, px + QPointF(c.stepPx / 2, c.stepPx / 2), dk.canvasBg, 0));
        }
        if (c.stepPx == 0) {
            EXPECT_FALSE(hasInk(image, QRect(350, 250, 200, 150), dk.canvasBg));
        }
    }
}

TEST(LinkagePainter, ZoomThatIsNoFinitePositiveNumberDrawsNoGridAndEndsTheDraw)
{
    for (const double zoom : { 0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity() }) {
        LinkageDoc d = *docOf({ pt("P1", 10, 10) });
        d.zoom = zoom;
        d.showGrid = true;
        const QImage image = paintDoc(std::make_shared<const LinkageDoc>(d));
        EXPECT_FALSE(hasInk(image, QRect(40, 40, 560, 340), dk.canvasBg)) << zoom;
    }
}

TEST(LinkagePainter, LayersStackInTheirOrderAtTheirWorldPlaces)
{
    // A gear under a bar, a joint on the bar's end, a trail under everything; zoom 2 and a pan.
    LinkageDoc d = *docOf({ pt("P1", 0, 0), pt("P2", 100, 0), pt("C", 50, 0) }, { bar("B1", "P1", "P2") },
        { gear("G1", "C", 30, 0, LinkGearKind::friction) });
    d.bars[0].color = red;
    d.gears[0].color = green;
    d.points[0].color = blue;
    d.trails.insert("P2", { QPointF(100, 0), QPointF(100, 60) });
    const LinkageDocPtr doc = viewed(std::make_shared<const LinkageDoc>(d), 2, { 100, 150 });
    const QImage image = paintDoc(doc);
    // The bar crosses the gear's rim at (20, 0).
    EXPECT_TRUE(towards(image, onScreen(*doc, { 20, 0 }), red, green));
    // The rim away from the bar is the gear's.
    EXPECT_TRUE(towards(image, onScreen(*doc, { 50, 30 }), green, dk.canvasBg));
    // The joint's centre dot lies over the bar.
    EXPECT_TRUE(pixelNear(image, onScreen(*doc, { 0, 0 }), blue, 30));
    // The trail of P2 (point colour 0xff4cc9f0) runs down from it.
    EXPECT_TRUE(
        hasInk(image, QRect(onScreen(*doc, { 100, 40 }).toPoint() - QPoint(3, 0), QSize(6, 1)), dk.canvasBg));
    EXPECT_FALSE(hasInk(image, QRect(onScreen(*doc, { 110, 40 }).toPoint(), QSize(6, 1)), dk.canvasBg));
    // Nothing beyond the content.
    EXPECT_FALSE(hasInk(image, QRect(420, 0, 220, 100), dk.canvasBg));
}

TEST(LinkagePainter, LightThemeDarkensStoredColoursByAThird)
{
    const LinkageDocPtr doc = viewed(docOf({ pt("P1", 0, 0) }), 4, { 320, 210 });
    const QImage light = paintDoc(doc, Tokens::light);
    const QImage dark = paintDoc(doc, dk);
    // The centre dot (radius 2.6 units, 10 pixels here) in 0xFF4CC9F0.
    const QRgb darkened = qRgb(std::lround(0x4C * 0.66), std::lround(0xC9 * 0.66), std::lround(0xF0 * 0.66));
    EXPECT_TRUE(pixelNear(light, { 320, 210 }, darkened, 3));
    EXPECT_TRUE(pixelNear(dark, { 320, 210 }, 0xFF4CC9F0, 3));
    EXPECT_TRUE(pixelNear(light, { 5, 5 }, Tokens::light.canvasBg, 0));
    EXPECT_TRUE(pixelNear(dark, { 5, 5 }, dk.canvasBg, 0));
}

TEST(LinkagePainter, PixelWidthsStayOnScreenWhileWorldWidthsScale)
{
    // A solid reference line 4 px wide and a joint ring 1.6 units wide.
    LinkageDoc d = *docOf({ pt("P1", 0, 0) });
    d.lines.append(line("L1", { -1000, 0 }, { 1000, 0 }, red, 4, false));
    for (const double zoom : { 0.5, 1.0, 4.0 }) {
        const QImage image = paintDoc(viewed(std::make_shared<const LinkageDoc>(d), zoom, { 320, 210 }));
        EXPECT_NEAR(inkAlong(image, { 600, 200 }, { 0, 1 }, 20, red, dk.canvasBg), 4, 1) << zoom;
    }
    for (const double zoom : { 2.0, 4.0, 8.0 }) {
        const QImage image = paintDoc(viewed(std::make_shared<const LinkageDoc>(d), zoom, { 320, 210 }));
        // A cut down through the top of the joint's ring.
        const int top = int(210 - 6.2 * zoom) - 8;
        const int ring
            = inkAlong(image, { 320, top }, { 0, 1 }, int(11 + 1.6 * zoom), 0xFF4CC9F0, dk.surface);
        EXPECT_NEAR(ring, 1.6 * zoom, 1) << zoom;
    }
}

TEST(LinkagePainter, HiddenElementsAndDanglingReferencesAreSkipped)
{
    LinkageDoc d = *docOf({ pt("P1", 0, 0), pt("P2", 200, 0), pt("P3", 0, 100), pt("P4", 200, 100) },
        { bar("B1", "P1", "P2"), bar("B2", "P3", "P4"), bar("B3", "P1", "gone") });
    d.hiddenIds = LinkIdSet({ "B1", "P3" });
    d.bars[0].color = red;
    d.bars[1].color = red;
    d.gears.append(gear("G1", "nowhere", 40));
    const LinkageDocPtr doc = viewed(std::make_shared<const LinkageDoc>(d), 1, { 200, 100 });
    const QImage image = paintDoc(doc);
    EXPECT_FALSE(towards(image, onScreen(*doc, { 100, 0 }), red, dk.canvasBg));
    // B2 ends at the hidden P3.
    EXPECT_FALSE(towards(image, onScreen(*doc, { 100, 100 }), red, dk.canvasBg));
    // The visible joints still are.
    EXPECT_TRUE(pixelNear(image, onScreen(*doc, { 200, 0 }), 0xFF4CC9F0, 30));
    EXPECT_FALSE(hasInk(image, QRect(onScreen(*doc, { -2, 98 }).toPoint(), QSize(4, 4)), dk.canvasBg));
}

TEST(LinkagePainter, SelectionAndPendingMarksOnlyOutsidePreview)
{
    const LinkageDocPtr doc
        = viewed(docOf({ pt("P1", 0, 0), pt("P2", 200, 0) }, { bar("B1", "P1", "P2") }), 1, { 200, 200 });
    LinkageOverlays canvas;
    canvas.pendingBarStart = "P2";
    canvas.hoverWorld = QPointF(200, 150);
    LinkageOverlays preview = canvas;
    preview.preview = true;
    const QImage marked = paintDoc(doc, dk, { "P1" }, canvas);
    const QImage plain = paintDoc(doc, dk, { "P1" }, preview);
    const QImage unselected = paintDoc(doc, dk, {}, preview);
    // The ring of radius 12 about P1, the rubber band to the pointer and the ring of radius 11 about P2.
    for (const QPointF w : { QPointF(0, -12.6), QPointF(200, 100), QPointF(211, 0) }) {
        const QRect around(onScreen(*doc, w).toPoint() - QPoint(1, 0), QSize(3, 1));
        EXPECT_FALSE(sameIn(marked, unselected, around)) << w.x() << "," << w.y();
        EXPECT_TRUE(sameIn(plain, unselected, around)) << w.x() << "," << w.y();
    }
    // Preview leaves the background to what lies beneath.
    EXPECT_TRUE(pixelNear(plain, { 600, 400 }, dk.canvasBg, 0));
}

TEST(LinkagePainter, BarCaptionsAndDimensionsLandOnTheirPoints)
{
    LinkageDoc d = *docOf({ pt("P1", 0, 0), pt("P2", 100, 40) });
    d.dimensions.append(dimension("Q1", LinkDimensionKind::horizontal, "P1", "P2", 100));
    const LinkageDocPtr shown = viewed(std::make_shared<const LinkageDoc>(d), 2, { 100, 60 }, false, true);
    const LinkageDocPtr hidden = viewed(std::make_shared<const LinkageDoc>(d), 2, { 100, 60 }, false, false);
    const QImage with = paintDoc(shown);
    const QImage without = paintDoc(hidden);
    // The dimension line at y = 66 from x = 0 to 100; its label "100.0 mm" around (50, 70).
    EXPECT_TRUE(towards(with, onScreen(*shown, { 25, 66 }), dk.textMute, dk.canvasBg));
    const QPoint label = onScreen(*shown, { 50, 70 }).toPoint();
    EXPECT_TRUE(hasInk(with, QRect(label - QPoint(20, 6), QSize(40, 12)), dk.canvasBg));
    EXPECT_FALSE(hasInk(without, QRect(label - QPoint(40, 20), QSize(80, 40)), dk.canvasBg));

    // A selected dimension is drawn in the accent colour.
    const QImage selected = paintDoc(shown, dk, { "Q1" });
    EXPECT_TRUE(towards(selected, onScreen(*shown, { 25, 66 }), dk.accent, dk.textMute));
}

// The pixels where two paints differ: their centre and the one farthest from the background.
struct InkDiff {
    QPointF centre;
    QRgb strongest = 0;
};

InkDiff inkDiff(const QImage& a, const QImage& b, QRgb background)
{
    QPointF sum;
    int count = 0;
    InkDiff out;
    int farthest = -1;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) == b.pixel(x, y))
                continue;
            sum += QPointF(x + 0.5, y + 0.5);
            ++count;
            if (const int far = colorDistance(a.pixel(x, y), background); far > farthest) {
                farthest = far;
                out.strongest = a.pixel(x, y);
            }
        }
    out.centre = count ? sum / count : QPointF(-1, -1);
    return out;
}

TEST(LinkagePainter, TurnedCaptionsTakeThePaletteAndLandAtEveryPixelRatio)
{
    // A bar at 45 degrees; its caption centred 15 px off the bar's middle on its normal.
    const LinkageDocPtr d = docOf({ pt("P1", 0, 0), pt("P2", 60, 60) }, { bar("B1", "P1", "P2") });
    const QPointF centre
        = onScreen(*viewed(d, 1, { 200, 100 }), QPointF(30, 30) + QPointF(-1, 1) / std::sqrt(2.0) * 15);
    const auto paintAt = [&](const Tokens& t, bool dims, double ratio) {
        QImage image(kCanvas * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(QColor::fromRgba(t.canvasBg));
        QPainter p(&image);
        LinkagePainter(viewed(d, 1, { 200, 100 }, false, dims), {}, t).paint(p, QSizeF(kCanvas));
        p.end();
        return image;
    };
    // Each theme's caption in its own colour, whichever theme painted the same caption before.
    for (const Tokens* t : { &Tokens::dark, &Tokens::light, &Tokens::dark }) {
        SCOPED_TRACE(t == &Tokens::dark ? "dark" : "light");
        const InkDiff caption = inkDiff(paintAt(*t, true, 1), paintAt(*t, false, 1), t->canvasBg);
        EXPECT_LE(colorDistance(caption.strongest, t->textMute), 60);
        EXPECT_LT(QLineF(caption.centre, centre).length(), 3);
    }
    // At twice the pixels the caption keeps its place on the screen.
    const InkDiff sharp = inkDiff(paintAt(dk, true, 2), paintAt(dk, false, 2), dk.canvasBg);
    EXPECT_LT(QLineF(sharp.centre / 2, centre).length(), 3);
}

TEST(LinkagePainter, GearCamAndEccentricLandWhereTheirGeometrySays)
{
    LinkageDoc d = *docOf({ pt("C1", 0, 0), pt("C2", 200, 0), pt("C3", 400, 0), pt("F", 460, 0) });
    d.gears.append(gear("G1", "C1", 50, 0, LinkGearKind::pulley));
    d.gears[0].color = green;
    d.cams.append(cam("K1", "C2", 58, 42));
    d.cams[0].color = red;
    LinkEccentric e;
    e.id = "E1";
    e.pivot = "C3";
    e.radius = 30;
    e.color = blue;
    d.eccentrics.append(e);
    const LinkageDocPtr doc = viewed(std::make_shared<const LinkageDoc>(d), 1, { 80, 210 });
    const QImage image = paintDoc(doc);
    EXPECT_TRUE(towards(image, onScreen(*doc, { 0, -50 }), green, dk.canvasBg));
    EXPECT_TRUE(towards(image, onScreen(*doc, { 258, 0 }), red, dk.canvasBg));
    EXPECT_TRUE(towards(image, onScreen(*doc, { 200, 42 }), red, dk.canvasBg));
    EXPECT_FALSE(towards(image, onScreen(*doc, { 200, 52 }), red, dk.canvasBg));
    // The eccentric disc is centred 12 to the right of its pivot.
    EXPECT_TRUE(towards(image, onScreen(*doc, { 442, 0 }), blue, dk.canvasBg));
    EXPECT_TRUE(towards(image, onScreen(*doc, { 412, -30 }), blue, dk.canvasBg));
}

TEST(LinkagePainter, DraftSnapAndMarqueeOverlays)
{
    const LinkageDocPtr doc = viewed(LinkageDoc::empty(), 1, { 0, 0 });
    LinkageOverlays o;
    LinkageDraft draft;
    draft.gearCenter = QPointF(150, 150);
    draft.gearRadius = 44;
    draft.guideEnd = QPointF(450, 100);
    o.draft = draft;
    o.dimensionSnap = QPointF(450, 300);
    o.marquee = QRectF(QPointF(20, 380), QPointF(300, 400));
    const QImage image = paintDoc(doc, dk, {}, o);
    EXPECT_TRUE(towards(image, { 194, 150 }, dk.accent, dk.canvasBg)); // the gear preview's circle
    EXPECT_TRUE(towards(image, { 460, 100 }, dk.accent, dk.canvasBg)); // the guide ring of radius 10
    EXPECT_TRUE(pixelNear(image, { 450, 100 }, dk.accent, 30)); // and its dot
    EXPECT_TRUE(towards(image, { 458, 300 }, dk.accent, dk.canvasBg)); // the snap square
    EXPECT_TRUE(towards(image, { 150, 380 }, dk.accent, dk.canvasBg)); // the marquee frame
    EXPECT_FALSE(towards(image, { 150, 390 }, dk.accent, dk.canvasBg));
}

TEST(LinkagePainter, PaintIntoRectFitsTheContentAndStaysInside)
{
    const LinkageDocPtr doc = buildLinkageTemplate(LinkageTemplate::fourBar, {});
    const LinkagePainter painter(doc, {}, dk);
    const auto paintInto = [&](QRectF rect) {
        QImage image(kCanvas, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter p(&image);
        painter.paintIntoRect(p, rect);
        p.end();
        return image;
    };
    const QRectF rect(100, 80, 300, 200);
    const QImage image = paintInto(rect);
    EXPECT_TRUE(hasInk(image, rect.toRect(), qRgb(0, 0, 0)));
    QImage outside = image;
    QPainter(&outside).fillRect(rect, Qt::black);
    EXPECT_FALSE(hasInk(outside, outside.rect(), qRgb(0, 0, 0)));
    // The content's centre sits at the rectangle's centre: the bounds reach both sides alike.
    const QRectF bounds = doc->contentBounds();
    const double k = std::min(284 / bounds.width(), 184 / bounds.height());
    const QPointF p1 = rect.center() + (QPointF(doc->points[0].x, doc->points[0].y) - bounds.center()) * k;
    EXPECT_TRUE(hasInk(image, QRect(p1.toPoint() - QPoint(2, 2), QSize(5, 5)), qRgb(0, 0, 0)));

    EXPECT_FALSE(hasInk(paintInto(QRectF(100, 80, 2, 100)), QRect(0, 0, 640, 420), qRgb(0, 0, 0)));
}

TEST(LinkagePainter, ShouldRepaintByDocumentIdentityAndOverlayValues)
{
    const LinkageDocPtr doc = docOf({ pt("P1", 0, 0) });
    const LinkagePainter base(doc, LinkIdSet({ "P1" }), dk, { .hoverWorld = QPointF(1, 2) });
    EXPECT_FALSE(
        LinkagePainter(doc, LinkIdSet({ "P1" }), dk, { .hoverWorld = QPointF(1, 2) }).shouldRepaint(base));
    EXPECT_TRUE(
        LinkagePainter(docOf({ pt("P1", 0, 0) }), LinkIdSet({ "P1" }), dk, { .hoverWorld = QPointF(1, 2) })
            .shouldRepaint(base));
    EXPECT_TRUE(LinkagePainter(doc, {}, dk, { .hoverWorld = QPointF(1, 2) }).shouldRepaint(base));
    EXPECT_TRUE(
        LinkagePainter(doc, LinkIdSet({ "P1" }), dk, { .hoverWorld = QPointF(1, 3) }).shouldRepaint(base));
    LinkageDraft hint;
    hint.label = "x";
    EXPECT_TRUE(LinkagePainter(doc, LinkIdSet({ "P1" }), dk, { .draft = hint, .hoverWorld = QPointF(1, 2) })
                    .shouldRepaint(base));
}

// The largest colour distance of a pixel within the rectangle between two pictures.
int worstDistance(const QImage& a, const QImage& b, const QRect& within)
{
    int worst = 0;
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x)
            worst = std::max(worst, colorDistance(a.pixel(x, y), b.pixel(x, y)));
    return worst;
}

// A picture of the canvas colour with `draw` run at the zoom about an origin on fractions of a pixel.
QImage paintZoomed(QSize size, QPointF origin, double zoom, const std::function<void(QPainter&)>& draw)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(dk.canvasBg);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(origin);
    p.scale(zoom, zoom);
    draw(p);
    return image;
}

// Round-capped lines and circles drawn at a zoom, which the painter draws in its own ways (a wide
// line in pieces, circles as polygons in device pixels): a line covers the pixels Qt's own stroke
// does but for a few levels along its edges, circles and rings hold their area, and inside a clip
// each is drawn as without one, but for the rounding of a blend, so that a canvas drawing again
// where its picture changed matches the whole picture.
TEST(LinkagePainter, RoundLinesAndCirclesKeepTheirShapeAtEveryZoomAndInAClip)
{
    const QSize size(1280, 840);
    const QRect clip(560, 380, 170, 130);
    const QColor color(200, 170, 90, 184);
    for (const double zoom : { 0.6, 2.0, 4.0, 8.0 })
        for (const double angle : { 0.0, 0.3, M_PI / 4, M_PI / 2, 2.3 }) {
            SCOPED_TRACE(QStringLiteral("zoom %1 angle %2").arg(zoom).arg(angle).toStdString());
            const QPointF a(-12, 5);
            const QPointF b = a + QPointF(std::cos(angle), std::sin(angle)) * 34;
            const auto paint = [&](QRgb background, std::optional<QRect> within, const auto& draw) {
                QImage image(size, QImage::Format_ARGB32_Premultiplied);
                image.fill(background);
                QPainter p(&image);
                p.setRenderHint(QPainter::Antialiasing);
                if (within)
                    p.setClipRect(*within);
                p.translate(640.3, 420.6);
                p.scale(zoom, zoom);
                draw(p);
                return image;
            };
            const auto line = [&](QPainter& p) { linkage_draw::strokeLine(p, a, b, color, 4, Qt::RoundCap); };
            const QImage ours = paint(dk.canvasBg, std::nullopt, line);
            const QImage qts = paint(dk.canvasBg, std::nullopt, [&](QPainter& p) {
                p.setPen(QPen(color, 4, Qt::SolidLine, Qt::RoundCap));
                p.drawLine(QLineF(a, b));
            });
            EXPECT_LE(worstDistance(ours, qts, ours.rect()), 36); // over the three channels
            QImage clipped = paint(dk.canvasBg, clip, line);
            EXPECT_LE(worstDistance(clipped, ours, clip), 6);
            // and nothing outside the clip
            QPainter(&clipped).fillRect(clip, QColor::fromRgba(dk.canvasBg));
            EXPECT_EQ(
                worstDistance(clipped, paint(dk.canvasBg, std::nullopt, [](QPainter&) {}), clipped.rect()),
                0);

            // An opaque disc about a and a ring about b, on nothing: their coverage is their area.
            const auto circles = [&](QPainter& p) {
                linkage_draw::fillCircle(p, a, 5, Qt::white);
                linkage_draw::strokeCircle(p, b, 9, Qt::white, 1.6);
            };
            const QImage shapes = paint(qRgba(0, 0, 0, 0), std::nullopt, circles);
            double covered = 0;
            for (int y = 0; y < size.height(); ++y)
                for (int x = 0; x < size.width(); ++x)
                    covered += qAlpha(shapes.pixel(x, y)) / 255.0;
            const double area = M_PI * (5 * 5 + (9.8 * 9.8 - 8.2 * 8.2)) * zoom * zoom;
            EXPECT_NEAR(covered, area, area * 0.01 + 1);
            EXPECT_LE(worstDistance(paint(qRgba(0, 0, 0, 0), clip, circles), shapes, clip), 3);
        }
}

// A line between points far outside the view shows as the same line between nearer points.
TEST(LinkagePainter, LinesFromFarOutsideTheViewShowAsNearerOnes)
{
    const QSize size(1280, 840);
    const QColor color(200, 170, 90, 184);
    const auto paint = [&](QPointF a, QPointF b, double width, Qt::PenCapStyle cap) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(dk.canvasBg);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(640.3, 420.6);
        p.scale(4, 4);
        linkage_draw::strokeLine(p, a, b, color, width, cap);
        return image;
    };
    QImage blank(size, QImage::Format_ARGB32_Premultiplied);
    blank.fill(dk.canvasBg);
    const QPointF centre(7, -3);
    for (const double far : { 1e6, 1e9, 1e12 })
        for (const double angle : { 0.0, 0.4, M_PI / 2, 2.6 })
            for (const auto& [width, cap] : { std::pair(4.0, Qt::RoundCap), std::pair(0.3, Qt::FlatCap) }) {
                SCOPED_TRACE(
                    QStringLiteral("far %1 angle %2 width %3").arg(far).arg(angle).arg(width).toStdString());
                const QPointF along(std::cos(angle), std::sin(angle));
                const QImage near = paint(centre - along * 600, centre + along * 600, width, cap);
                const QImage farther = paint(centre - along * far, centre + along * far, width, cap);
                EXPECT_GT(worstDistance(near, blank, near.rect()), 100);
                EXPECT_LE(worstDistance(farther, near, near.rect()), 6); // over the three channels
            }
    // A far line that passes the view by draws nothing.
    EXPECT_EQ(
        worstDistance(paint(QPointF(-1e9, 5e3), QPointF(1e9, 5e3), 4, Qt::RoundCap), blank, blank.rect()), 0);
}

// Large lines are drawn in bands of rows, or on a picture of their own, so that Qt's raster engine
// blends each on this thread: one after another on one painter they cover the pixels Qt's own
// strokes do but for a few levels along their edges, leave the painter unclipped, and a paint
// that needs only some pixels draws those exactly as the whole paint does.
TEST(LinkagePainter, LargeLinesMatchQtsStrokesAndTheWholePaintWhereNeeded)
{
    const QSize size(1280, 840);
    const QColor color(200, 170, 90, 184);
    QRegion needed;
    for (int k = 0; k < 9; ++k)
        needed += QRect(96 + k * 130, 48 + (k * 211) % 700, 72, 96);
    for (const double zoom : { 0.5, 3.7, 8.0 })
        for (const Qt::PenCapStyle cap : { Qt::FlatCap, Qt::RoundCap })
            for (const double width : { 0.3, 2.0, 12.2 }) {
                SCOPED_TRACE(QStringLiteral("zoom %1 cap %2 width %3")
                                 .arg(zoom)
                                 .arg(int(cap))
                                 .arg(width)
                                 .toStdString());
                // Level, nearly level, slanted and nearly upright, across the picture.
                const auto paint = [&](const auto& line) {
                    return paintZoomed(size, QPointF(640.3, 420.6), zoom, [&](QPainter& p) {
                        for (const double angle : { 0.0, 0.013, 0.7, 1.56, 2.4 }) {
                            const QPointF along = QPointF(std::cos(angle), std::sin(angle)) * (700 / zoom);
                            line(p, QPointF(-along.y(), along.x()) * 0.1 - along, along);
                        }
                        EXPECT_FALSE(p.hasClipping());
                    });
                };
                const QImage ours = paint([&](QPainter& p, QPointF a, QPointF b) {
                    linkage_draw::strokeLine(p, a, b, color, width, cap);
                });
                const QImage qts = paint([&](QPainter& p, QPointF a, QPointF b) {
                    p.setPen(QPen(color, width, Qt::SolidLine, cap, Qt::RoundJoin));
                    p.drawLine(QLineF(a, b));
                });
                EXPECT_LE(worstDistance(ours, qts, ours.rect()), cap == Qt::RoundCap ? 36 : 12);
                const LinkageDocPtr doc = LinkageDoc::empty();
                const QImage some = paint([&](QPainter& p, QPointF a, QPointF b) {
                    const linkage_draw::LinkagePaintScene s(p, *doc, dk, {}, needed);
                    linkage_draw::strokeLine(s, a, b, color, width, cap);
                });
                for (const QRect& r : needed)
                    EXPECT_EQ(worstDistance(some, ours, r), 0);
            }
}

// A bar's strokes are translucent colours of fractional alpha, which Qt premultiplies at 16 bits
// a channel: every pixel a wide line covers whole, away from its caps, is the pixel Qt's own
// stroke leaves there.
TEST(LinkagePainter, WideLinesLeaveThePixelsTheyCoverWholeAsQtsStroke)
{
    const QSize size(640, 480);
    for (const QRgb rgb : { 0x3a8fb0u, 0xc89a50u, 0x2f9e78u, 0xd05a5au })
        for (const auto& [alpha, angle] : { std::pair(0.08, 0.0), std::pair(0.24, 0.45), std::pair(0.28, 1.2),
                 std::pair(0.72, 2.9), std::pair(0.95, 0.45) }) {
            SCOPED_TRACE(::testing::Message() << std::hex << rgb << " alpha " << alpha << " angle " << angle);
            QColor color = QColor::fromRgb(rgb);
            color.setAlphaF(alpha);
            const QPointF a(-30, 4);
            const QPointF b = a + QPointF(std::cos(angle), std::sin(angle)) * 60;
            const auto paint
                = [&](const auto& line) { return paintZoomed(size, QPointF(320.3, 240.6), 4, line); };
            const QImage ours
                = paint([&](QPainter& p) { linkage_draw::strokeLine(p, a, b, color, 9, Qt::RoundCap); });
            const QImage qts = paint([&](QPainter& p) {
                p.setPen(QPen(color, 9, Qt::SolidLine, Qt::RoundCap));
                p.drawLine(QLineF(a, b));
            });
            const QPointF from = QPointF(320.3, 240.6) + a * 4;
            const QPointF along = (b - a) * 4 / 240;
            int compared = 0;
            for (int y = 0; y < size.height(); ++y)
                for (int x = 0; x < size.width(); ++x) {
                    const QPointF c = QPointF(x + 0.5, y + 0.5) - from;
                    const double t = QPointF::dotProduct(c, along);
                    const double s = std::abs(QPointF::dotProduct(c, QPointF(-along.y(), along.x())));
                    if (t > 30 && t < 210 && s < 16) {
                        ++compared;
                        ASSERT_EQ(ours.pixel(x, y), qts.pixel(x, y)) << x << "," << y;
                    }
                }
            EXPECT_GT(compared, 4000);
        }
}

TEST(LinkagePainter, DegenerateElementsAreSkippedOrClampedAndTheRestIsDrawn)
{
    LinkageDoc d = *docOf({ pt("P1", 0, 0), pt("P2", 100, 0), pt("N", std::nan(""), 5), pt("H", 1e12, -1e12),
        pt("Z", 50, 80) });
    d.bars = { bar("B0", "P1", "P1"), bar("BN", "P1", "N"), bar("BH", "P2", "H"), bar("B1", "P1", "P2") };
    d.bars.last().color = red;
    d.gears = { gear("G1", "Z", 30, 0, LinkGearKind::gear, 1000000),
        gear("G2", "Z", 30, 0, LinkGearKind::sprocket), gear("G3", "H", 1e9, 0, LinkGearKind::pulley),
        gear("G4", "N", 20) };
    d.meshes = { mesh("M1", "G1", "G2", LinkMeshKind::belt), mesh("M2", "G1", "G3", LinkMeshKind::chain),
        mesh("M3", "G1", "G2", LinkMeshKind::internal) };
    d.cams = { cam("K1", "Z", -4, 0), cam("K2", "P2", std::nan(""), 10) };
    LinkEccentric e;
    e.id = "E1";
    e.pivot = "N";
    d.eccentrics = { e };
    LinkSpring spring;
    spring.id = "S1";
    spring.a = "P1";
    spring.b = "H";
    d.springs = { spring };
    d.lines = { line("L1", { 0, 0 }, { 1e15, 3 }, red, 1, true) };
    d.dimensions = { dimension("Q1", LinkDimensionKind::aligned, "P1", "H", 5),
        dimension("Q2", LinkDimensionKind::angle, "B1", "BH", 30) };
    d.mmPerUnit = 1e300;
    const LinkageDocPtr doc = viewed(std::make_shared<const LinkageDoc>(d), 1, { 200, 200 }, true, true);
    const QImage image = paintDoc(doc);
    EXPECT_TRUE(towards(image, onScreen(*doc, { 50, 0 }), red, dk.canvasBg));
}

} // namespace
} // namespace kvq
