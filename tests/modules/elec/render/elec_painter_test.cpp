#include "modules/elec/domain/elec_cabinet_reasoner.h"
#include "modules/elec/domain/elec_device_plan.h"
#include "modules/elec/domain/elec_rule_config.h"
#include "modules/elec/render/elec_painter.h"
#include "modules/elec/render/elec_topology_png.h"
#include "modules/sequence/render/render_probe.h"
#include "render/paint_kit.h"
#include "state/timing.h"
#include "support/outside_tool.h"

#include <QDir>
#include <QFile>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>

namespace kvq {
namespace {

using namespace kvq::testing;

const QSize kCanvas(800, 600);

ElecComponent part(const char* id, double x, double y, const char* cabinet = "",
    ElecComponentKind kind = ElecComponentKind::breaker)
{
    ElecComponent c;
    c.id = QString::fromLatin1(id);
    c.ref = c.id;
    c.x = x;
    c.y = y;
    c.cabinet = QString::fromUtf8(cabinet);
    c.kind = kind;
    return c;
}

ElecWire wire(const char* id, const char* a, const char* b, ElecWireKind kind = ElecWireKind::power)
{
    ElecWire w;
    w.id = QString::fromLatin1(id);
    w.a = QString::fromLatin1(a);
    w.b = QString::fromLatin1(b);
    w.kind = kind;
    return w;
}

ElecDocPtr docOf(QList<ElecComponent> parts, QList<ElecWire> wires = {}, double zoom = 1, QPointF pan = {})
{
    return ElecDoc::empty()->copyWith({ .components = std::move(parts),
        .wires = std::move(wires),
        .zoom = zoom,
        .panX = pan.x(),
        .panY = pan.y() });
}

QImage paint(const ElecDocPtr& d, const Tokens& t = tk, ElecOutputView view = ElecOutputView::topology,
    QSize size = kCanvas)
{
    // A background other than the canvas's shows that the painter fills its own.
    return renderWith(ElecPainter(d, t, view), size, 0xff00ff00);
}

QPoint onScreen(const ElecDoc& d, QPointF p)
{
    return (p * d.zoom + QPointF(d.panX, d.panY)).toPoint();
}

// A backdrop's left edge at `at`: the background a few pixels left of it, and a line darker or
// lighter than the faint fill right of it.
bool leftEdgeAt(const QImage& image, QPoint at, QRgb background)
{
    const int fill = colorDistance(image.pixel(at + QPoint(4, 0)), background);
    const int edge = std::max(colorDistance(image.pixel(at), background),
        colorDistance(image.pixel(at - QPoint(1, 0)), background));
    return image.pixel(at - QPoint(3, 0)) == background && edge > fill + 20;
}

TEST(ElecPainter, BackgroundAndScreenFixedGridInBothThemes)
{
    for (const Tokens* t : { &Tokens::light, &Tokens::dark }) {
        SCOPED_TRACE(t->brightness == Brightness::dark ? "dark" : "light");
        // Devices only: a result, yet nothing of the topology to draw.
        ElecDeviceSpec d;
        const ElecDocPtr doc = ElecDoc::empty()->copyWith(
            { .devices = QList<ElecDeviceSpec> { d }, .zoom = 3, .panX = -5, .panY = 70 });
        for (ElecOutputView view : { ElecOutputView::topology, ElecOutputView::simplified }) {
            const QImage image = paint(doc, *t, view);
            EXPECT_EQ(image.pixel(10, 20), t->canvasBg);
            // Vertical lines at 27, 59, ...; horizontal ones at 6, 38, ...
            EXPECT_TRUE(hasInk(image, QRect(26, 20, 2, 1), t->canvasBg));
            EXPECT_TRUE(hasInk(image, QRect(10, 5, 1, 2), t->canvasBg));
            EXPECT_FALSE(hasInk(image, QRect(29, 8, 28, 28), t->canvasBg));
            EXPECT_TRUE(hasInk(image, QRect(794, 300, 2, 1), t->canvasBg)); // 27 + 24 * 32
            const double alpha = t->brightness == Brightness::dark ? 0.5 : 0.65;
            EXPECT_TRUE(pixelNear(image, QPoint(27, 20), blend(t->grid, t->canvasBg, alpha), 40)
                || pixelNear(image, QPoint(26, 20), blend(t->grid, t->canvasBg, alpha), 40));
        }
    }
}

TEST(ElecPainter, TopologyDrawsBackdropsWiresAndComponentsWhereTheViewPlacesThem)
{
    const ElecDocPtr d = docOf(
        { part("Q1", 200, 150, "1Q101"), part("M1", 500, 150, "1Q101", ElecComponentKind::motor),
            part("K1", 200, 400, "", ElecComponentKind::contactor) },
        { wire("W1", "Q1", "M1"), wire("W2", "Q1", "K1", ElecWireKind::control), wire("W3", "Q1", "gone") },
        1, QPointF(10, 20));
    for (const Tokens* t : { &Tokens::light, &Tokens::dark }) {
        const QImage image = paint(d, *t);
        // Box fill, the kind's outline and its colour strip.
        EXPECT_EQ(image.pixel(onScreen(*d, { 250, 125 })), t->surface);
        EXPECT_TRUE(towards(image, onScreen(*d, { 266, 150 }), t->danger, t->surface));
        EXPECT_TRUE(pixelNear(image, onScreen(*d, { 136.5, 170 }), blend(t->danger, t->surface, 0.7)));
        EXPECT_TRUE(towards(image, onScreen(*d, { 566, 150 }), t->ok, t->surface));
        EXPECT_TRUE(towards(image, onScreen(*d, { 266, 400 }), t->accent, t->surface));
        // The power wire is one horizontal run between the boxes; the control wire bends at
        // half way: here both ends share x, so it is one vertical run.
        EXPECT_TRUE(towards(image, onScreen(*d, { 350, 150 }), t->warn, t->canvasBg));
        EXPECT_TRUE(towards(image, onScreen(*d, { 200, 300 }), t->accent, t->canvasBg));
        // One backdrop for "1Q101" around both boxes, one for the unassigned contactor.
        EXPECT_TRUE(leftEdgeAt(image, onScreen(*d, { 100, 200 }), t->canvasBg));
        EXPECT_TRUE(towards(image, onScreen(*d, { 600, 160 }), t->borderStrong, t->canvasBg));
        EXPECT_TRUE(leftEdgeAt(image, onScreen(*d, { 100, 400 }), t->canvasBg));
        EXPECT_TRUE(
            hasInk(image, QRect(onScreen(*d, { 108, 375 }), QSize(40, 8)), t->canvasBg)); // "未分配电柜"
    }
}

// A backdrop on whole pixels is put together from pieces of one small box: every pixel of its
// edges, corners and inside shows the whole box drawn there, clipped where the canvas ends and at
// a pixel ratio of 2 (within two levels: a box drawn apart and laid over the canvas rounds its
// blending a little differently).
TEST(ElecPainter, BackdropsShowTheWholeBoxDrawnInPlace)
{
    const struct {
        double zoom;
        QPointF pan;
        double ratio;
    } cases[] = { { 1, { 17, 9 }, 1 }, { 3, { 17, 9 }, 1 }, { 3, { -61, -70 }, 1 }, { 2, { 31, 4 }, 2 } };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.zoom);
        SCOPED_TRACE(k.ratio);
        const auto draw = [&](double x) {
            QImage image(kCanvas * k.ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(k.ratio);
            QPainter p(&image);
            ElecPainter(
                docOf({ part("A", x, 95, "C") }, {}, k.zoom, k.pan), Tokens::dark, ElecOutputView::topology)
                .paint(p, QSizeF(kCanvas));
            return image;
        };
        const QImage drawn = draw(110);
        // The same canvas with the component far away, and the backdrop drawn over it whole.
        QImage whole = draw(1e5);
        const auto mapped
            = [&](const QRectF& r) { return QRectF(r.topLeft() * k.zoom + k.pan, r.size() * k.zoom); };
        const QRectF backdrop = mapped(QRectF(10, 32, 200, 126));
        {
            QPainter p(&whole);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(colorAt(Tokens::dark.borderStrong, 0.8), 1));
            p.setBrush(colorAt(Tokens::dark.accent, 0.045));
            p.drawRoundedRect(backdrop, 14 * k.zoom, 14 * k.zoom);
        }
        // Apart from the component with its texts and the backdrop's name.
        const QRectF component = mapped(QRectF(44, 66, 132, 58)).adjusted(-3, -3, 3, 3 + 14);
        const QRectF name = QRectF(backdrop.topLeft() + QPointF(8, 4) * k.zoom, QSizeF(24, 16));
        int compared = 0;
        int differing = 0;
        const QRect reach = backdrop.adjusted(-3, -3, 3, 3).toAlignedRect() & QRect(QPoint(), kCanvas);
        for (int y = reach.top(); y <= reach.bottom(); ++y) {
            for (int x = reach.left(); x <= reach.right(); ++x) {
                if (component.contains(x, y) || name.contains(x, y))
                    continue;
                for (int dy = 0; dy < k.ratio; ++dy) {
                    for (int dx = 0; dx < k.ratio; ++dx) {
                        const QPoint at = QPoint(x, y) * k.ratio + QPoint(dx, dy);
                        const QRgb a = drawn.pixel(at);
                        const QRgb b = whole.pixel(at);
                        ++compared;
                        if (std::max({ std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                std::abs(qBlue(a) - qBlue(b)) })
                            > 2)
                            ++differing;
                    }
                }
            }
        }
        EXPECT_GT(compared, 4000);
        EXPECT_EQ(differing, 0);
    }
}

TEST(ElecPainter, NetAndCabinetLabelsFollowTheZoom)
{
    // The same drawing with blank labels shows what the labels add.
    const auto draw = [](double zoom, const char* net, const char* cabinet) {
        ElecWire w = wire("W1", "A", "B", ElecWireKind::signal);
        w.net = QString::fromLatin1(net);
        return paint(docOf(
            { part("A", 100, 200, cabinet), part("B", 700, 200, cabinet) }, { w }, zoom, QPointF(50, 50)));
    };
    const struct {
        double zoom;
        bool net;
        bool cabinet;
    } cases[] = { { 0.5, false, false }, { 0.6, true, false }, { 0.7, true, true } };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.zoom);
        const QImage image = draw(k.zoom, "NET24", "CAB");
        const QPoint net = (QPointF(403, 188) * k.zoom + QPointF(50, 50)).toPoint();
        EXPECT_EQ(!sameIn(image, draw(k.zoom, "", "CAB"), QRect(net, QSize(30, 10))), k.net);
        const QPoint cabinet = (QPointF(45, 231) * k.zoom + QPointF(50, 50)).toPoint();
        EXPECT_EQ(!sameIn(image, draw(k.zoom, "NET24", "   "), QRect(cabinet, QSize(14, 8))), k.cabinet);
    }
}

TEST(ElecPainter, TextsAreCutAtTheirWidthInDocumentUnits)
{
    // At zoom 0.05 a reference is cut at 9999 units, 500 pixels from its start (x 57).
    const auto draw = [](const QString& ref) {
        ElecComponent c = part("A", 0, 0);
        c.ref = ref;
        return paint(docOf({ c }, {}, 0.05, QPointF(60, 40)), tk, ElecOutputView::topology, QSize(1600, 100));
    };
    const QImage longRef = draw(QString(400, u'W'));
    const QImage shortRef = draw(QStringLiteral("W"));
    EXPECT_FALSE(sameIn(longRef, shortRef, QRect(300, 36, 200, 24))) << "the reference is drawn";
    EXPECT_TRUE(sameIn(longRef, shortRef, QRect(580, 30, 1000, 40))) << "and cut";
}

TEST(ElecPainter, SignalWiresAreDashedAndOthersSolid)
{
    for (ElecWireKind kind : { ElecWireKind::signal, ElecWireKind::power }) {
        const ElecDocPtr d = docOf(
            { part("A", 100, 100), part("B", 500, 100) }, { wire("W", "A", "B", kind) }, 2, QPointF(-100, 0));
        const QImage image = paint(d);
        // Between the boxes (x 232 to 768) along y = 200.
        int inked = 0;
        for (int x = 240; x < 760; ++x)
            inked += colorDistance(image.pixel(x, 200), tk.canvasBg) > 40 ? 1 : 0;
        if (kind == ElecWireKind::signal) {
            EXPECT_GT(inked, 520 * 6 / 13 - 20);
            EXPECT_LT(inked, 440);
        } else {
            EXPECT_EQ(inked, 520);
        }
    }
}

TEST(ElecPainter, SimplifiedViewDrawsOneBlockPerCabinetAndTheirLinks)
{
    const ElecDocPtr d = docOf(
        { part("A", 0, 0, "C1"), part("B", 0, 0, "C2"), part("C", 0, 0, "C3"), part("D", 0, 0, "C4") },
        { wire("W", "A", "D") }, 1, QPointF(0, 0));
    for (const Tokens* t : { &Tokens::light, &Tokens::dark }) {
        const QImage image = paint(d, *t, ElecOutputView::simplified, QSize(1000, 600));
        // 3 columns, 2 rows: the fourth block at (90, 280).
        EXPECT_EQ(image.pixel(320, 410), t->surface);
        EXPECT_EQ(image.pixel(920, 410), t->canvasBg);
        EXPECT_TRUE(towards(image, QPoint(90, 400), t->warn, t->surface));
        EXPECT_TRUE(towards(image, QPoint(690, 210), t->warn, t->canvasBg)); // right edge of block 3
        // The link from the first block's centre (215, 155) to the fourth's (215, 355).
        EXPECT_TRUE(towards(image, QPoint(215, 255), t->warn, t->canvasBg));
        EXPECT_FALSE(hasInk(image, QRect(354, 242, 28, 12), t->canvasBg)); // between grid lines
    }
    // Two groups stand in two columns.
    const QImage two = paint(docOf({ part("A", 0, 0, "C1"), part("B", 0, 0, "C2") }), tk,
        ElecOutputView::simplified, QSize(1000, 600));
    EXPECT_EQ(two.pixel(620, 210), tk.surface);
    EXPECT_EQ(two.pixel(330, 410), tk.canvasBg);
}

TEST(ElecPainter, ZoomsAndCoordinatesFromDamagedFilesDrawWithoutHarm)
{
    const QList<ElecComponent> parts = { part("A", 200, 150), part("N", NAN, 100) };
    const QList<ElecWire> wires = { wire("W", "A", "N") };
    const QImage atOne = paint(docOf(parts, wires, 1));
    EXPECT_EQ(atOne.pixel(250, 125), tk.surface);
    for (double zoom : { 0.0, -2.0, double(NAN), double(INFINITY) }) {
        SCOPED_TRACE(zoom);
        EXPECT_EQ(paint(docOf(parts, wires, zoom)), atOne);
    }
    EXPECT_EQ(paint(docOf(parts, wires, 1, QPointF(NAN, 0))), atOne);
}

TEST(ElecPainter, WhatIsKeptBetweenPaintsFollowsTheDocument)
{
    const ElecDocPtr first = docOf({ part("A", 200, 150) });
    const QImage a = paint(first);
    // The same components under another pan, then moved: each frame shows its own document.
    const ElecDocPtr panned = first->copyWith({ .panX = 300 });
    EXPECT_EQ(paint(panned).pixel(550, 125), tk.surface);
    QList<ElecComponent> moved = first->components;
    moved[0].y = 450;
    const QImage b = paint(first->copyWith({ .components = moved }));
    EXPECT_EQ(b.pixel(250, 125), tk.canvasBg);
    EXPECT_EQ(b.pixel(250, 425), tk.surface);
    EXPECT_EQ(paint(first), a);
    EXPECT_EQ(paint(first, Tokens::dark).pixel(250, 125), Tokens::dark.surface);
}

// What one zoom keeps (cut texts, box images, backdrop pieces) never shows at another: each frame
// of a zoom out and in again equals the frame a painter with nothing kept draws, on a thread of
// its own.
TEST(ElecPainter, EachZoomShowsWhatAFreshPainterShows)
{
    const ElecDocPtr sample = buildPharmaCabinetDemo(QString());
    const auto at
        = [&](double zoom) { return sample->copyWith({ .zoom = zoom, .panX = 13.3, .panY = 7.7 }); };
    for (ElecOutputView view : { ElecOutputView::topology, ElecOutputView::simplified }) {
        for (double zoom : { 0.45, 1.3, 0.45, 0.5 }) {
            SCOPED_TRACE(zoom);
            const QImage warm = paint(at(zoom), tk, view);
            QImage fresh;
            std::thread([&] { fresh = paint(at(zoom), tk, view); }).join();
            EXPECT_EQ(warm, fresh);
        }
    }
}

// The network view's blocks count the ledger's IO points, so a ledger that changes under the same
// components paints as a fresh derivation does.
TEST(ElecPainter, NetworkBlocksFollowTheLedgerUnderTheSameComponents)
{
    const QSize size(1000, 700);
    const ElecDocPtr sample = buildPharmaCabinetDemo(QString());
    const QImage before = paint(sample, tk, ElecOutputView::simplified, size);
    QList<ElecDeviceSpec> devices = sample->devices;
    devices[0].ioDi = 40; // the main distribution cabinet's device, in the first block
    const ElecDocPtr edited = sample->copyWith({ .devices = devices });
    ASSERT_EQ(edited->components.constData(), sample->components.constData());
    const QImage after = paint(edited, tk, ElecOutputView::simplified, size);
    EXPECT_NE(after, before);
    const QList<ElecComponent> own(edited->components.begin(), edited->components.end());
    EXPECT_EQ(paint(edited->copyWith({ .components = own }), tk, ElecOutputView::simplified, size), after);
}

TEST(ElecPainter, RepaintsForAnotherDocumentObjectPaletteOrView)
{
    const ElecDocPtr d = docOf({ part("A", 0, 0) });
    const ElecPainter p(d, tk, ElecOutputView::topology);
    EXPECT_FALSE(ElecPainter(d, tk, ElecOutputView::topology).shouldRepaint(p));
    EXPECT_FALSE(ElecPainter(d, tk, ElecOutputView::topology).shouldRepaint(p));
    EXPECT_TRUE(ElecPainter(d->copyWith({}), tk, ElecOutputView::topology).shouldRepaint(p));
    EXPECT_TRUE(ElecPainter(d, Tokens::dark, ElecOutputView::topology).shouldRepaint(p));
    EXPECT_TRUE(ElecPainter(d, tk, ElecOutputView::simplified).shouldRepaint(p));
}

QImage decoded(const QByteArray& png)
{
    return QImage::fromData(png, "PNG");
}

TEST(ElecTopologyPng, AFixedSizeValidPngInThePalette)
{
    // The rules file's sample with its plan: the document a new electrical page starts with.
    const ElecDocPtr sample
        = elecApplyDevicePlan(*ElecDoc::empty()->copyWith({ .devices = ElecRuleConfig::builtInDevices(),
                                  .mechanisms = ElecRuleConfig::builtInMechanisms() }),
            SystemClock());
    ASSERT_FALSE(sample->components.isEmpty());
    const QString out = qEnvironmentVariable("KVQ_PNG_OUT");
    for (const Tokens* t : { &Tokens::light, &Tokens::dark }) {
        for (bool simplified : { false, true }) {
            SCOPED_TRACE(simplified);
            const QByteArray png = renderElecTopologyPngBytes(*sample, simplified, *t);
            EXPECT_EQ(test::runToolOnBytes("pngcheck", { "-q", "{}" }, png, ".png"), 0);
            const QImage image = decoded(png);
            ASSERT_EQ(image.size(), QSize(2200, 1400));
            EXPECT_EQ(image.pixel(1, 1), t->canvasBg);
            EXPECT_TRUE(hasInk(image, QRect(1000, 600, 200, 200), t->canvasBg));
            if (!out.isEmpty()) {
                QFile f(QDir(out).filePath(QStringLiteral("elec-%1-%2.png")
                                               .arg(simplified ? "simplified" : "topology",
                                                   t->brightness == Brightness::dark ? "dark" : "light")));
                if (f.open(QIODevice::WriteOnly))
                    f.write(png);
            }
        }
    }
    // The document keeps its own view.
    EXPECT_EQ(sample->zoom, 1);
}

TEST(ElecTopologyPng, WithoutComponentsOnlyBackgroundAndGrid)
{
    for (bool simplified : { false, true }) {
        SCOPED_TRACE(simplified);
        const QImage image = decoded(renderElecTopologyPngBytes(*ElecDoc::empty(), simplified, Tokens::dark));
        ASSERT_EQ(image.size(), QSize(2200, 1400));
        // Topology: the default bounds (0, 0)-(800, 520) at zoom 2.5, pan (100, 50); the grid
        // from x = 4 and y = 18.
        const QPoint offGrid = simplified ? QPoint(1100, 700) : QPoint(1110, 710);
        EXPECT_EQ(image.pixel(offGrid), Tokens::dark.canvasBg);
    }
    const QImage topology = decoded(renderElecTopologyPngBytes(*ElecDoc::empty(), false, Tokens::dark));
    EXPECT_TRUE(hasInk(topology, QRect(3, 700, 3, 1), Tokens::dark.canvasBg));
    EXPECT_FALSE(hasInk(topology, QRect(6, 700, 24, 1), Tokens::dark.canvasBg));
}

} // namespace
} // namespace kvq
