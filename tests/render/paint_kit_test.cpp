#include "render/paint_kit.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <thread>

namespace kvq {
namespace {

// The open contours of a path, each as its points.
QList<QPolygonF> contours(const QPainterPath& path)
{
    return path.toSubpathPolygons();
}

bool near(QPointF a, QPointF b)
{
    return QLineF(a, b).length() < 1e-9;
}

TEST(PaintKit, VisiblePolylineCutsAtTheRectangleAndKeepsTheCornersInside)
{
    const QRectF area(0, 0, 100, 100);
    struct Case {
        const char* name;
        QList<QPointF> line;
        QList<QPolygonF> expected;
    };
    const Case cases[] = {
        { "through", { { -50, 50 }, { 150, 50 } }, { QPolygonF(QList<QPointF> { { 0, 50 }, { 100, 50 } }) } },
        { "corner inside", { { -50, 20 }, { 40, 20 }, { 40, 300 } },
            { QPolygonF(QList<QPointF> { { 0, 20 }, { 40, 20 }, { 40, 100 } }) } },
        { "out and back in", { { 20, 50 }, { 20, -40 }, { 80, -40 }, { 80, 50 } },
            { QPolygonF(QList<QPointF> { { 20, 50 }, { 20, 0 } }),
                QPolygonF(QList<QPointF> { { 80, 0 }, { 80, 50 } }) } },
        { "along the edge", { { -10, 0 }, { 50, 0 } },
            { QPolygonF(QList<QPointF> { { 0, 0 }, { 50, 0 } }) } },
        { "outside", { { -50, -50 }, { 150, -50 }, { 150, 150 } }, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<QPolygonF> got = contours(visiblePolyline(c.line, area));
        ASSERT_EQ(got.size(), c.expected.size());
        for (qsizetype i = 0; i < got.size(); ++i) {
            ASSERT_EQ(got[i].size(), c.expected[i].size());
            for (qsizetype k = 0; k < got[i].size(); ++k)
                EXPECT_TRUE(near(got[i][k], c.expected[i][k])) << i << " " << k;
        }
    }
}

TEST(PaintKit, DashesCutToARectangleAreTheWholeWalksDashesThatReachIt)
{
    // A long route with corners, leaving the rectangle and coming back: every dash that reaches
    // the rectangle is there once, where the walk from the route's start puts it, and no other.
    QPainterPath route;
    route.addPolygon(QPolygonF({ { -5000, 40 }, { 70, 40 }, { 70, -3000 }, { 30, -3000 }, { 30, 5000 } }));
    const QRectF area(0, 0, 100, 100);
    const QList<QPolygonF> whole = contours(dashedPath(route, 6, 4));
    const QList<QPolygonF> cut = contours(dashedPath(route, 6, 4, area));
    QList<QPolygonF> reaching;
    for (const QPolygonF& dash : whole)
        if (dash.boundingRect().adjusted(-1e-9, -1e-9, 1e-9, 1e-9).intersects(area))
            reaching.append(dash);
    ASSERT_GT(reaching.size(), 20);
    qsizetype matched = 0;
    for (const QPolygonF& dash : cut) {
        const auto same = [&](const QPolygonF& other) {
            if (other.size() != dash.size())
                return false;
            for (qsizetype k = 0; k < dash.size(); ++k)
                if (!near(other[k], dash[k]))
                    return false;
            return true;
        };
        ASSERT_TRUE(std::any_of(whole.begin(), whole.end(), same))
            << dash.first().x() << "," << dash.first().y();
        matched += std::count_if(reaching.begin(), reaching.end(), same);
    }
    // Each reaching dash once; at most one dash beside each stretch's end lies in a gap outside.
    EXPECT_EQ(matched, reaching.size());
    // Nothing for a rectangle the route does not reach.
    EXPECT_TRUE(dashedPath(route, 6, 4, QRectF(200, 200, 50, 50)).isEmpty());
}

// The box of the pixels that differ from the background, and the mean colour of the darkest of them.
struct Ink {
    QRect box;
    QColor darkest;
};

Ink inkOf(const QImage& image, const QRect& within)
{
    Ink out;
    int darkness = 0;
    const QRgb background = image.pixel(within.topLeft());
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x) {
            const QRgb c = image.pixel(x, y);
            if (c == background)
                continue;
            out.box |= QRect(x, y, 1, 1);
            const int d = 3 * 255 - qRed(c) - qGreen(c) - qBlue(c);
            if (d > darkness) {
                darkness = d;
                out.darkest = QColor(c);
            }
        }
    return out;
}

// A white image with the drawing on it, anti-aliased.
QImage painted(QSize size, const std::function<void(QPainter&)>& draw)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    draw(p);
    p.end();
    return image;
}

// A hairline cut to the rows read of its device draws there the very pixels of the whole path,
// also where a long slanted line follows a piece left out (Qt draws a line's end by moving the
// whole line half a pixel of its slope).
TEST(PaintKit, HairlinePiecesNearTheRowsReadDrawWhatTheWholePathDrawsThere)
{
    QPainterPath path(QPointF(500, 60));
    path.lineTo(500, 200);
    path.arcTo(QRectF(100, 100, 800, 800), 90, -230);
    path.lineTo(path.currentPosition() + QPointF(70, 45));
    path.lineTo(330, 20);
    path.lineTo(950, 870);
    const double scale = 0.55;
    const QTransform view = QTransform::fromScale(scale, scale) * QTransform::fromTranslate(13.3, 7.7);
    QPen pen(Qt::black, 1, Qt::SolidLine, Qt::RoundCap);
    pen.setCosmetic(true);
    const QSize size(540, 520);
    const QImage whole = painted(size, [&](QPainter& p) {
        p.setTransform(view);
        p.strokePath(path, pen);
    });
    int cut = 0;
    for (int top = 0; top < size.height(); top += 37) {
        const int bottom = std::min(top + 37, size.height());
        const QImage rows = painted(size, [&](QPainter& p) {
            p.setTransform(view);
            EXPECT_FALSE(readArea(p, 4));
            const RowsRead read(p.device(), top, bottom);
            const std::optional<QRectF> area = readArea(p, 4);
            ASSERT_TRUE(area);
            const QPainterPath pieces = piecesNear(path, *area, 1 / scale);
            cut += pieces.elementCount() < path.elementCount();
            p.strokePath(pieces, pen);
        });
        for (int y = top; y < bottom; ++y)
            ASSERT_EQ(std::memcmp(rows.constScanLine(y), whole.constScanLine(y), size_t(size.width()) * 4), 0)
                << "row " << y;
    }
    EXPECT_GT(cut, 8);
    // A closed contour has no ends to keep: it is left whole.
    const QPainterPath ring = circlePath(QPointF(300, 300), 200);
    EXPECT_EQ(piecesNear(ring, QRectF(0, 90, 600, 20), 1), ring);
}

// Curves cut into the straight pieces the raster engine walks them as draw its very pixels, in
// rows read and whole, at zooms and offsets of the sequence views; the arcs are quarter turns
// of rings, as a route runs along one.
TEST(PaintKit, HairlineCurvesCutIntoWalkedPiecesDrawWhatTheWholeCurvesDraw)
{
    struct Case {
        double scale;
        QPointF offset;
        double radius;
    };
    const Case cases[] = { { 0.317, { 13.3, 7.7 }, 1400 }, { 0.55, { -40.25, 3.1 }, 700 },
        { 1.0, { 0.5, 0.5 }, 380 }, { 2.37, { -900.6, -610.2 }, 260 }, { 0.0731, { 400, 300 }, 5000 } };
    QPen pen(QColor(30, 60, 200, 170), 1, Qt::SolidLine, Qt::RoundCap);
    pen.setCosmetic(true);
    const QSize size(560, 430);
    for (const Case& c : cases) {
        const QTransform view
            = QTransform::fromScale(c.scale, c.scale) * QTransform::fromTranslate(c.offset.x(), c.offset.y());
        const QPointF center = view.inverted().map(QPointF(280, 215));
        QPainterPath path;
        for (int k = 0; k < 7; ++k) {
            const double r = c.radius * (0.4 + 0.09 * k) / std::max(c.scale, 0.3);
            const QRectF ring(center - QPointF(r, r), QSizeF(2 * r, 2 * r));
            path.arcMoveTo(ring, 17.0 * k - 30);
            path.lineTo(path.currentPosition() * 0.98 + center * 0.02);
            path.arcTo(ring.adjusted(r * 0.02, r * 0.02, -r * 0.02, -r * 0.02), 17.0 * k - 30, 90 + 40.0 * k);
            path.lineTo(center + QPointF(3.3 * k, -2.1 * k));
        }
        const auto draw = [&](const std::function<void(QPainter&)>& stroke) {
            return painted(size, [&](QPainter& p) {
                p.setTransform(view);
                stroke(p);
            });
        };
        const QImage whole = draw([&](QPainter& p) { p.strokePath(path, pen); });
        const QRectF everywhere
            = view.inverted().mapRect(QRectF(-10, -10, size.width() + 20, size.height() + 20));
        EXPECT_EQ(draw([&](QPainter& p) { strokeHairlineNear(p, path, pen, everywhere); }), whole) << c.scale;
        for (int top = 0; top < size.height(); top += 29) {
            const int bottom = std::min(top + 29, size.height());
            const QImage rows = draw([&](QPainter& p) {
                const RowsRead read(p.device(), top, bottom);
                strokeHairlineNear(p, path, pen, *readArea(p, 4));
            });
            for (int y = top; y < bottom; ++y)
                ASSERT_EQ(
                    std::memcmp(rows.constScanLine(y), whole.constScanLine(y), size_t(size.width()) * 4), 0)
                    << "zoom " << c.scale << " row " << y;
        }
    }
}

// Wide strokes and fills drawn on the rows read alone leave there the pixels they leave drawn on
// the whole device, and nothing elsewhere; under a clip within the rows, or when fading, they are
// drawn on the device itself.
TEST(PaintKit, WideStrokesAndFillsOnTheRowsReadDrawWhatTheWholeDeviceDrawsThere)
{
    struct Case {
        double scale;
        QPointF offset;
        double width; // of the stroke in device pixels; 0 fills
        QRect clip;
        double opacity = 1;
    };
    const QSize size(560, 430);
    const Case cases[] = { { 0.317, { 13.3, 7.7 }, 2.0, {} }, { 0.55, { -40.25, 3.1 }, 2.75, {} },
        { 1.0, { 0.5, 0.5 }, 5, {} }, { 2.37, { -900.6, -610.2 }, 11.85, {} },
        { 0.0731, { 400, 300 }, 0, {} }, { 1.3, { -120.2, -80.9 }, 0, { 0, 0, 560, 430 } },
        { 0.55, { -40.25, 3.1 }, 2.75, { 30, -5, 400, 500 } }, { 1.0, { 0.5, 0.5 }, 5, {}, 0.6 } };
    for (const Case& c : cases) {
        const QTransform view
            = QTransform::fromScale(c.scale, c.scale) * QTransform::fromTranslate(c.offset.x(), c.offset.y());
        const QPointF center = view.inverted().map(QPointF(280, 215));
        QPainterPath path;
        for (int k = 0; k < 5; ++k) {
            const double r = 300 * (0.3 + 0.15 * k) / c.scale;
            path.arcMoveTo(QRectF(center - QPointF(r, r), QSizeF(2 * r, 2 * r)), 23.0 * k);
            path.arcTo(QRectF(center - QPointF(r, r), QSizeF(2 * r, 2 * r)), 23.0 * k, 60 + 50.0 * k);
        }
        const QColor color(200, 30, 30, 90);
        const auto ink = [&](QPainter& p) {
            if (c.width > 0)
                strokePath(p, path, color, c.width / c.scale, Qt::RoundCap);
            else
                fillPath(p, path, color);
        };
        const auto draw = [&](const std::function<void(QPainter&)>& inked) {
            return painted(size, [&](QPainter& p) {
                if (!c.clip.isNull())
                    p.setClipRect(c.clip);
                p.setOpacity(c.opacity);
                p.setTransform(view);
                inked(p);
            });
        };
        const QImage whole = draw(ink);
        const bool alone = (c.clip.isNull() || c.clip.contains(QRect(QPoint(0, 0), size))) && c.opacity == 1;
        const QImage blank = painted(size, [](QPainter&) {});
        for (int top = 0; top < size.height(); top += 37) {
            const int bottom = std::min(top + 37, size.height());
            const QImage rows = draw([&](QPainter& p) {
                const RowsRead read(p.device(), top, bottom);
                drawOnRowsRead(p, ink);
            });
            for (int y = 0; y < size.height(); ++y) {
                const bool read = y >= top && y < bottom;
                const QImage& expected = read || !alone ? whole : blank;
                ASSERT_EQ(
                    std::memcmp(rows.constScanLine(y), expected.constScanLine(y), size_t(size.width()) * 4),
                    0)
                    << "zoom " << c.scale << " width " << c.width << " rows " << top << " row " << y;
            }
        }
    }
}

// The ink covers the box to within a pixel at each edge, and its darkest pixel is of the colour,
// red or blue.
void expectInk(const Ink& ink, const QRect& box, const QColor& color)
{
    EXPECT_NEAR(ink.box.left(), box.left(), 1);
    EXPECT_NEAR(ink.box.right(), box.right(), 1);
    EXPECT_NEAR(ink.box.top(), box.top(), 1);
    EXPECT_NEAR(ink.box.bottom(), box.bottom(), 1);
    const bool red = color == Qt::red;
    EXPECT_GT(red ? ink.darkest.red() : ink.darkest.blue(), 200);
    EXPECT_LT(red ? ink.darkest.blue() : ink.darkest.red(), 60);
}

TEST(PaintKit, KeptTextLinesFollowTheirWidthLimitColourAndTurn)
{
    // The same text drawn again with another width limit, colour or turn must not come out as
    // the line drawn first.
    const QString text = QStringLiteral("相位 ABCDEFGHIJKLMNOP");
    const auto paint = [](const auto& draw) { return painted({ 240, 240 }, draw); };
    const QRect all(0, 0, 240, 240);

    const QImage limits = paint([&](QPainter& p) {
        drawTextLine(p, text, { 10, 20 }, Qt::black, { 12 }, TextAlign::left, 60);
        drawTextLine(p, text, { 10, 60 }, Qt::black, { 12 });
    });
    const Ink cut = inkOf(limits, QRect(0, 0, 240, 40));
    const Ink whole = inkOf(limits, QRect(0, 40, 240, 40));
    EXPECT_LE(cut.box.right(), 10 + 60 + 1);
    EXPECT_GT(whole.box.width(), cut.box.width() + 40);

    // Turned a quarter, the line runs down the image from its anchor, in its own colour, where
    // Qt's own turned text lands.
    for (const QColor& color : { QColor(Qt::red), QColor(Qt::blue) }) {
        SCOPED_TRACE(color.name().toStdString());
        const auto turned = [&](bool kept) {
            return paint([&](QPainter& p) {
                p.translate(120, 20);
                p.rotate(90);
                if (kept) {
                    drawTextLine(p, text, { 0, 0 }, color, { 12, 700 });
                    return;
                }
                const QFont font = painterFont({ 12, 700 }, p.device());
                const QFontMetricsF metrics(font, p.device());
                p.setFont(font);
                p.setPen(color);
                p.drawText(QPointF(0, metrics.ascent() - metrics.height() / 2), text);
            });
        };
        const Ink mine = inkOf(turned(true), all);
        const Ink qts = inkOf(turned(false), all);
        EXPECT_GT(mine.box.height(), 3 * mine.box.width());
        expectInk(mine, qts.box, color);
    }
}

TEST(PaintKit, ALineShapedOnOneThreadIsDrawnAlikeOnAnother)
{
    // Each text is drawn first on a thread of its own, which shapes it, then on another, which
    // takes the shaping over with fonts of its own: plain, cut to a width, in another weight, and
    // with glyphs the style's font lacks (left to fonts of each thread's own shaping).
    struct Line {
        QString text;
        TextStyle style;
        double maxWidth;
    };
    const Line lines[] = { { QStringLiteral("相位 ABC 7.25 s"), { 12 }, 0 },
        { QStringLiteral("一个很长的动作名称 Long action name"), { 11, 700 }, 90 },
        { QStringLiteral("Δ30° ／ 跨循环延续"), { 10, 600 }, 0 },
        { QStringLiteral("abc \u05d0\u05d1 ☃ ∑ ✓"), { 12 }, 0 } };
    for (const Line& line : lines) {
        SCOPED_TRACE(line.text.toStdString());
        const auto draw = [&] {
            QImage out;
            std::thread([&] {
                out = painted({ 320, 40 }, [&](QPainter& p) {
                    drawTextLine(p, line.text, { 10.3, 20.1 }, Qt::darkBlue, line.style, TextAlign::left,
                        line.maxWidth);
                });
            }).join();
            return out;
        };
        const QImage shaped = draw();
        const QImage takenOver = draw();
        EXPECT_FALSE(inkOf(shaped, shaped.rect()).box.isEmpty());
        EXPECT_TRUE(takenOver == shaped);
    }
}

TEST(PaintKit, AWidthLimitCutsALineWhereElidingCutsIt)
{
    // A line that fits is drawn whole without being elided first. Limited to its own width, to
    // widths a 128th and a 64th of a pixel less and well below it, it must come out as the
    // elided text drawn without a limit.
    constexpr TextStyle style { 11, 700 };
    for (const QString& text : { QStringLiteral("12. A7 动作 7"), QStringLiteral("Wide label AV"),
             QStringLiteral("trailing blank "), QStringLiteral("…ends cut…"), QStringLiteral("W") }) {
        const QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
        const double width = FontMeasurer(&probe).width(text, style);
        for (const double limit : { width, width - 1.0 / 128, width - 1.0 / 64, width * 0.6 }) {
            SCOPED_TRACE(QString(text + QLatin1Char(' ') + QString::number(limit, 'g', 17)).toStdString());
            const auto line = [&](bool limited) {
                return painted({ 200, 30 }, [&](QPainter& p) {
                    const QString shown = limited ? text : elideText(text, style, p.device(), limit);
                    drawTextLine(
                        p, shown, { 100.25, 15 }, Qt::black, style, TextAlign::center, limited ? limit : 0);
                });
            };
            EXPECT_EQ(line(true), line(false));
        }
    }
}

TEST(PaintKit, AWrappedTextHasTheLinesOfItsWholeLayout)
{
    // Wrapping lays out only the lines it keeps and one more, and cuts the last one from a part
    // of the rest: the lines must be those of laying the whole text out and cutting all of the
    // rest, for long and short texts, hard breaks, blanks and right-to-left runs near the cut.
    constexpr TextStyle style { 10.5, 600 };
    const QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
    QStringList names;
    for (int i = 1; i <= 30; ++i)
        names << QStringLiteral("A%1-k3 动作 %1-k3").arg(i);
    const QString lane = names.join(QStringLiteral(" ／ "));
    const QString texts[] = { lane, QString(lane).replace(40, 1, QLatin1Char('\n')),
        QStringLiteral("short one"), QStringLiteral("Wrap\nat\nevery\nline\nbreak\nhere and there"),
        QStringLiteral("Averyveryverylongwordwithoutanyplacetobreakitatallsoitbreaksanywhere"),
        QStringLiteral("first line       \n       leading blanks of the next line and more words after"),
        QStringLiteral("mixed עברית טקסט ארוך מאוד with العربية نص طويل and more Latin words here") };
    for (const QString& text : texts) {
        for (const double width : { 60.0, 131.5, 200.0 }) {
            for (const int maxLines : { 1, 2, 3, 5 }) {
                SCOPED_TRACE(QStringLiteral("%1 | %2 | %3").arg(text).arg(width).arg(maxLines).toStdString());
                QString flat = text;
                flat.replace(QLatin1Char('\n'), QChar::LineSeparator);
                QFont font = painterFont(style, &probe);
                QTextLayout layout(flat, font, const_cast<QImage*>(&probe));
                QTextOption option;
                option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
                layout.setTextOption(option);
                layout.beginLayout();
                QStringList all;
                QList<int> starts;
                for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                    line.setLineWidth(width);
                    starts << line.textStart();
                    all << flat.mid(line.textStart(), line.textLength());
                }
                layout.endLayout();
                QStringList expected = all.mid(0, maxLines);
                if (all.size() > maxLines) {
                    QString rest = flat.mid(starts[maxLines - 1]);
                    rest.replace(QChar::LineSeparator, QLatin1Char(' '));
                    expected.last() = QFontMetricsF(font, &probe)
                                          .elidedText(rest.trimmed() + QStringLiteral("…"), Qt::ElideRight, width);
                }
                for (QString& line : expected)
                    line.replace(QChar::LineSeparator, QLatin1Char(' '));
                EXPECT_EQ(wrapText(text, style, &probe, width, maxLines).lines, expected);
            }
        }
    }
}

TEST(PaintKit, StampedChipsLandWhereTheirDrawingWouldInTheirOwnLook)
{
    // A chip comes from a kept image: under a scale and a pan by fractions of a pixel it must
    // cover the pixels its outline would, and a chip of another colour is not the first one again.
    struct Case {
        const char* name;
        double scale;
        QPointF pan;
        QColor color;
        QPoint origin; // where the painter's device puts its (0, 0), as a widget's in its window
    };
    const Case cases[] = {
        { "whole pixels", 1, { 0, 0 }, Qt::red, {} },
        { "a quarter along", 1, { 0.27, 0.77 }, Qt::red, {} },
        { "scaled", 1.5, { 0.4, 0.1 }, Qt::red, {} },
        { "another colour", 1.5, { 0.4, 0.1 }, Qt::blue, {} },
        { "moved by the device", 1.5, { 0.4, 0.1 }, Qt::red, { 40, 10 } },
    };
    const QRectF box(10.3, 20.6, 60, 14);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto paint = [&](bool stamped) {
            return painted({ 160, 80 }, [&](QPainter& p) {
                p.setViewport(QRect(c.origin, QSize(160, 80)));
                p.translate(c.pan);
                p.scale(c.scale, c.scale);
                if (stamped) {
                    drawChip(p, box, QStringLiteral("FS"), c.color, Qt::white, { 10 }, TextAlign::left);
                } else {
                    // The chip's outline alone, drawn directly.
                    const QPainterPath shape = roundedRect(box, 5);
                    fillPath(p, shape, Qt::white);
                    strokePath(p, shape, c.color, 1);
                }
            });
        };
        const Ink stamped = inkOf(paint(true), QRect(0, 0, 160, 80));
        const Ink direct = inkOf(paint(false), QRect(0, 0, 160, 80));
        expectInk(stamped, direct.box, c.color);
    }
}

// A chip whose place lies off every pixel a device has, up to the largest number a double holds,
// by the view's pan or by its own box, leaves the picture as it is.
TEST(PaintKit, StampedChipsFarOutsideDrawNothing)
{
    constexpr double far = std::numeric_limits<double>::max();
    const struct {
        const char* name;
        QPointF pan;
        QRectF box;
    } cases[] = {
        { "pan near the largest number", { far, far }, QRectF(10, 20, 60, 14) },
        { "pan near the lowest number", { -far, 0 }, QRectF(10, 20, 60, 14) },
        { "pan past what an int holds", { 0, 3e9 }, QRectF(10, 20, 60, 14) },
        { "box near the largest number", { 0, 0 }, QRectF(far / 2, far / 2, 60, 14) },
        { "box past the largest number", { 0.5, 0.5 }, QRectF(-far, -far, 60, 14) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = painted({ 160, 80 }, [&](QPainter& p) {
            p.translate(c.pan);
            drawChip(p, c.box, QStringLiteral("FS"), Qt::red, Qt::white, { 10 }, TextAlign::left);
        });
        EXPECT_TRUE(inkOf(image, QRect(0, 0, 160, 80)).box.isEmpty());
    }
}

// A turned chip comes from a kept image of it, which lies wherever the chips kept before it left
// room on the pages of them: a picture drawn in bands on several threads keeps each chip in
// another place than a drawing on one thread. Wherever it lies, at the top or the side of a page
// or within one, the chip shows the same pixels.
TEST(PaintKit, TurnedChipsShowTheSamePixelsWhereverTheirImageIsKept)
{
    // Chips turned along a ring at a zoom, at many places and angles: where their image lay on
    // its page moved a few of their pixels a level.
    const auto chips = [](QPainter& p) {
        p.translate(13.3, 7.7);
        p.scale(0.55, 0.55);
        for (int k = 0; k < 1600; ++k) {
            p.save();
            p.translate(40 + (k % 40) * 37.3 + k * 0.0137, 40 + (k / 40) * 37.7);
            p.rotate(std::fmod(k * 137.508, 360.0));
            drawChip(p, QRectF(-35.05, -7, 70.1, 14), QStringLiteral("A97→A104 SS"), QColor(150, 90, 60),
                QColor(250, 250, 250), { 8.5, 600 }, TextAlign::center);
            p.restore();
        }
    };
    // With nothing kept before, on a thread of its own, after chips of other texts and widths
    // kept at another turn.
    const auto after = [&](int kept) {
        QImage image;
        std::thread([&] {
            dropKeptStamps();
            painted({ 160, 160 }, [&](QPainter& p) {
                p.translate(80, 80);
                p.rotate(33);
                for (int i = 0; i < kept; ++i)
                    drawChip(p, QRectF(-30, -7, 20 + (i * 37) % 90, 14), QStringLiteral("链 %1").arg(i),
                        Qt::red, Qt::white, { 8.5, 600 }, TextAlign::center);
            });
            image = painted({ 840, 850 }, chips);
        }).join();
        return image;
    };
    const QImage first = after(0); // the first place of a page, at its corner
    for (const int kept : { 6, 20, 60, 150 }) {
        SCOPED_TRACE(kept);
        EXPECT_TRUE(after(kept) == first);
    }
}

// The chips of a ring share a few sizes, and the frame of a turned chip is drawn once for each
// size, scale and pair of colours. A chip drawn after others on the same thread shows the pixels
// it shows when nothing was kept before it: the frame of another colour, size or scale is not
// taken for it.
TEST(PaintKit, TurnedChipsAfterOthersShowTheirOwnFrame)
{
    struct Chip {
        const char* name;
        double width;
        QColor color;
        QColor fill;
        double scale;
        QString text;
    };
    const Chip chips[] = {
        { "first", 70.1, QColor(150, 90, 60), Qt::white, 0.55, QStringLiteral("A97→A104 SS") },
        { "same frame, another text", 70.1, QColor(150, 90, 60), Qt::white, 0.55,
            QStringLiteral("B1→B2 FS") },
        { "another outline colour", 70.1, Qt::blue, Qt::white, 0.55, QStringLiteral("B1→B2 FS") },
        { "another fill", 70.1, Qt::blue, QColor(255, 240, 200), 0.55, QStringLiteral("B1→B2 FS") },
        { "another width", 64.3, Qt::blue, QColor(255, 240, 200), 0.55, QStringLiteral("B1→B2 FS") },
        { "another scale", 70.1, QColor(150, 90, 60), Qt::white, 1.3, QStringLiteral("B3→B4 FS") },
    };
    const auto draw = [](const Chip& c) {
        return painted({ 120, 120 }, [&](QPainter& p) {
            p.translate(60.3, 60.7);
            p.scale(c.scale, c.scale);
            p.rotate(71);
            drawChip(p, QRectF(-c.width / 2, -7, c.width, 14), c.text, c.color, c.fill, { 8.5, 600 },
                TextAlign::center);
        });
    };
    // Each chip alone on a thread of its own with no stamp kept, then all of them one after
    // another on one thread, again with none kept.
    QList<QImage> alone;
    for (const Chip& c : chips)
        std::thread([&] {
            dropKeptStamps();
            alone.append(draw(c));
        }).join();
    QList<QImage> together;
    std::thread([&] {
        dropKeptStamps();
        for (const Chip& c : chips)
            together.append(draw(c));
    }).join();
    for (qsizetype i = 0; i < std::ssize(chips); ++i) {
        SCOPED_TRACE(chips[i].name);
        EXPECT_FALSE(inkOf(alone[i], QRect(0, 0, 120, 120)).box.isEmpty());
        EXPECT_TRUE(together[i] == alone[i]);
    }
}

// The stamps are kept once for every thread: a band draws the chips another band kept, and chips
// far larger than a view drop every stamp again and again while other threads draw from them.
// Each drawing shows the pixels of the chips drawn on one thread before.
TEST(PaintKit, ChipsDrawnOnManyThreadsAtOnceAreTheChipsOfOneThread)
{
    // Upright and turned chips at a fractional pan and scale.
    const auto chips = [](int turn) {
        return painted({ 400, 300 }, [&](QPainter& p) {
            p.translate(0.37, 0.81);
            p.scale(0.9, 0.9);
            for (int k = 0; k < 60; ++k) {
                p.save();
                p.translate(30 + (k % 6) * 70.3, 20 + (k / 6) * 31.1);
                p.rotate(turn * (k % 3) * 29.0);
                drawChip(p, QRectF(-30, -7, 60, 14), QStringLiteral("共 %1").arg(k), QColor(150, 90, 60),
                    Qt::white, { 8.5, 600 }, TextAlign::center);
                p.restore();
            }
        });
    };
    QList<QImage> first;
    std::thread([&] {
        dropKeptStamps();
        first = { chips(0), chips(1) };
    }).join();
    std::atomic<int> differing = 0;
    std::atomic<int> rounds = 0;
    std::atomic<bool> done = false;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; !done; ++round, ++rounds)
                if (chips((t + round) % 2) != first[(t + round) % 2])
                    ++differing;
        });
    // Each 16 megabytes of stamp of its own: the stamps are dropped every dozen.
    for (int k = 0; k < 30; ++k)
        painted({ 64, 64 }, [&](QPainter& p) {
            drawChip(p, QRectF(0, 0, 4000, 1000), QStringLiteral("大 %1").arg(k), Qt::red, Qt::white, { 10 },
                TextAlign::left);
        });
    done = true;
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(differing, 0);
    EXPECT_GT(rounds, 4);
}

// Stamps lie on pages taken as they fill: new ones, ones cleared ahead by a thread of their own,
// ones whose stamps were dropped. A text drawn from its stamp shows the same pixels on any of them.
TEST(PaintKit, TextsShowTheSamePixelsOnEveryPageTheirStampsLieOn)
{
    // Some thousands of texts: a few pages of stamps.
    const auto texts = [] {
        QList<QImage> out;
        for (int k = 0; k < 4000; ++k)
            out.append(painted({ 90, 20 }, [&](QPainter& p) {
                drawTextLine(p, QStringLiteral("动作 %1").arg(k), { 3.25, 10 }, Qt::black, { 10 });
            }));
        return out;
    };
    dropKeptStamps();
    const QList<QImage> first = texts();
    dropKeptStamps();
    const QList<QImage> again = texts();
    int differing = 0;
    for (qsizetype k = 0; k < first.size(); ++k)
        differing += first[k] != again[k] ? 1 : 0;
    EXPECT_EQ(differing, 0);
}

// An opaque orthogonal line is written into an image's rows directly where the painter allows it
// (anti-aliased, blending over, a rectangular clip on whole pixels): the pixels are the ones the
// painter fills, within the clip and, for a band of a picture, within the rows read.
TEST(PaintKit, OrthogonalLinesWrittenDirectlyAreThePaintersFill)
{
    const QList<QPointF> route { { 5.3, 12.7 }, { 90.2, 12.7 }, { 90.2, 88.1 }, { -30, 88.1 }, { -30, 40 } };
    const struct {
        const char* name;
        double scale;
        QPointF pan;
        QRect clip; // none when empty
        int top; // of the rows read, with `bottom`; all when equal
        int bottom;
    } cases[] = {
        { "at rest", 1, {}, {}, 0, 0 },
        { "zoomed and panned by fractions", 1.37, { 20.4, -3.6 }, {}, 0, 0 },
        { "zoomed out, clipped", 0.58, { 40, 7.5 }, QRect(10, 5, 60, 40), 0, 0 },
        { "a band of rows", 1.37, { 20.4, -3.6 }, {}, 30, 70 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto draw = [&](bool antialiased) {
            QImage image(160, 120, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            std::optional<RowsRead> rows;
            if (c.top != c.bottom)
                rows.emplace(&image, c.top, c.bottom);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing, antialiased);
            if (!c.clip.isEmpty())
                p.setClipRect(c.clip);
            p.translate(c.pan);
            p.scale(c.scale, c.scale);
            drawOrthogonalLine(p, route, 1.8, QColor(40, 120, 60, 200), Qt::white);
            p.end();
            return c.top != c.bottom ? image.copy(0, c.top, 160, c.bottom - c.top) : image;
        };
        const QImage written = draw(true);
        EXPECT_FALSE(inkOf(written, written.rect()).box.isEmpty());
        EXPECT_TRUE(written == draw(false));
    }
}

TEST(PaintKit, OrthogonalPathsCoverEachPixelOnceOnWholePixels)
{
    // Translucent lines with corners, a turn back and a piece taller than the fills run at once:
    // every inked pixel is the colour laid once over the background, never twice at a corner nor
    // shaded at an edge, the ink reaches where a stroke of the path reaches to within a pixel,
    // and the tall piece has no gap.
    struct Case {
        const char* name;
        double scale;
        QPointF pan;
        double width;
    };
    const Case cases[] = {
        { "whole pixels", 1, { 0, 0 }, 1.2 },
        { "fractions of a pixel", 1, { 0.3, 0.6 }, 2.4 },
        { "scaled", 1.5, { 0.4, 0.1 }, 5 },
    };
    QPainterPath path;
    path.addPolygon(
        QPolygonF({ { 10, 10 }, { 60, 10 }, { 60, 250 }, { 30, 250 }, { 30, 200 }, { 30, 220 } }));
    path.addPolygon(QPolygonF({ { 90, 20 }, { 90, 60 }, { 120, 60 } }));
    const QColor color(200, 0, 0, 128);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto paint = [&](bool filled) {
            return painted({ 200, 400 }, [&](QPainter& p) {
                p.translate(c.pan);
                p.scale(c.scale, c.scale);
                if (filled)
                    fillOrthogonalPath(p, path, c.width, color);
                else
                    strokePath(p, path, color, c.width, Qt::RoundCap, Qt::RoundJoin);
            });
        };
        const QImage image = paint(true);
        const QRgb once = colorOver(color, Qt::white).rgb();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb px = image.pixel(x, y) | 0xff000000;
                ASSERT_TRUE(px == 0xffffffff
                    || std::abs(qRed(px) - qRed(once)) + std::abs(qGreen(px) - qGreen(once))
                            + std::abs(qBlue(px) - qBlue(once))
                        <= 3)
                    << x << "," << y;
            }
        const QRect all(0, 0, 200, 400);
        const QRect filled = inkOf(image, all).box;
        const QRect stroked = inkOf(paint(false), all).box;
        EXPECT_NEAR(filled.left(), stroked.left(), 1);
        EXPECT_NEAR(filled.right(), stroked.right(), 1);
        EXPECT_NEAR(filled.top(), stroked.top(), 1);
        EXPECT_NEAR(filled.bottom(), stroked.bottom(), 1);
        const int column = int(60 * c.scale + c.pan.x());
        for (double y = 10; y <= 250; y += 0.5)
            EXPECT_NE(image.pixel(column, int(y * c.scale + c.pan.y())), 0xffffffff) << y;
    }
    // Lines thinner than a pixel and slanted ones are stroked.
    for (const auto& [lineScale, linePathToPaint] :
        { std::pair { 0.3, path }, std::pair { 1.0, linePath({ 10, 10 }, { 80, 50 }) } }) {
        const double scale = lineScale;
        const QPainterPath& line = linePathToPaint;
        const auto paint = [&](bool filled) {
            return painted({ 100, 100 }, [&](QPainter& p) {
                p.scale(scale, scale);
                if (filled)
                    fillOrthogonalPath(p, line, 1.2, color);
                else
                    strokePath(p, line, color, 1.2, Qt::RoundCap, Qt::RoundJoin);
            });
        };
        EXPECT_EQ(paint(true), paint(false)) << scale;
    }
}

} // namespace
} // namespace kvq
