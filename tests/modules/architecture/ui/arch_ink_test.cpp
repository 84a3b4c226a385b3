// From a finished pen stroke to a committed shape: recognition at pen-up, pairing, symbols, the
// 280 ms morph and the batch playback, on a manual clock and frame ticker.

#include "modules/architecture/domain/arch_ink.h"
#include "modules/architecture/library/symbol_library.h"
#include "modules/architecture/ui/arch_canvas_timing.h"

#include <QPolygonF>

namespace kvq::testing {
namespace {

using test::sample;

QList<QPointF> rectInk(const QRectF& box)
{
    return sample({ box.topLeft(), box.topRight(), box.bottomRight(), box.bottomLeft(), box.topLeft() }, 40);
}

QList<QPointF> ellipseInk(const QRectF& box)
{
    QList<QPointF> out;
    for (int i = 0; i <= 72; ++i) {
        const double t = 2 * M_PI * i / 72;
        out.append(box.center() + QPointF(box.width() / 2 * std::cos(t), box.height() / 2 * std::sin(t)));
    }
    return out;
}

// Ink along a library symbol's outline, one stroke per contour.
QList<QList<QPointF>> symbolInk(const char* id, const QRectF& box)
{
    QList<QList<QPointF>> strokes;
    for (const QPolygonF& contour :
        buildSymbolPath(*SymbolCache::byId(QString::fromLatin1(id)), box).toSubpathPolygons())
        strokes.append(sample(contour, 60));
    return strokes;
}

// The strokes joined into one, as a pen that never lifts draws them.
QList<QPointF> joined(const QList<QList<QPointF>>& strokes)
{
    QList<QPointF> all;
    for (const QList<QPointF>& s : strokes)
        all += s;
    return all;
}

// Two strokes that nothing recognises or matches alone (too few points once cleaned) but that
// make a polyline together, a peak.
const QList<QPointF> kRise { { 0, 90 }, { 15, 60 }, { 15.3, 60 }, { 30, 30 }, { 45, 0 } };
const QList<QPointF> kFall { { 45, 0 }, { 60, 30 }, { 60.3, 30 }, { 75, 60 }, { 90, 90 } };

class ArchInkTest : public ArchTimedTest {
protected:
    ArchInkTest()
        : ink(*c, clock.timing(), [this] { ++repaints; })
    {
        open(archDocOf({}));
    }

    QStringList shapeIds() const
    {
        QStringList ids;
        for (const ArchShape& s : doc().shapes)
            ids.append(s.id);
        return ids;
    }
    // Lets the morphs started so far finish.
    void morph() { clock.frame(ArchInk::morphMs); }

    ArchInk ink;
    int repaints = 0;
};

TEST_F(ArchInkTest, StrokesTooShortOrTooSparseAreIgnored)
{
    const QString status = c->status();
    const QList<QPointF> rows[] = {
        sample({ { 0, 0 }, { 200, 0 } }, 4),
        sample({ { 0, 0 }, { 23, 0 } }, 5),
    };
    for (const QList<QPointF>& points : rows) {
        ink.commitInk(points);
        EXPECT_TRUE(ink.conversions().isEmpty());
        EXPECT_TRUE(doc().isEmpty());
        EXPECT_EQ(c->status(), status);
        EXPECT_EQ(notifications, 0);
    }
}

TEST_F(ArchInkTest, RecognisedStrokesMorphForA280MsBeforeTheyEnterTheDocument)
{
    struct Row {
        const char* what;
        QList<QPointF> points;
        ArchShapeType type;
        QString status;
    };
    const Row rows[] = {
        { "rectangle", rectInk(QRectF(100, 100, 200, 120)), ArchShapeType::rect,
            QStringLiteral("识别为矩形") },
        { "ellipse", ellipseInk(QRectF(400, 100, 200, 100)), ArchShapeType::ellipse,
            QStringLiteral("识别为椭圆") },
        { "arrow", sample({ { 100, 400 }, { 300, 400 }, { 278, 414 } }, 60), ArchShapeType::line,
            QStringLiteral("识别为直线") },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const qsizetype before = doc().shapes.size();
        const qsizetype undosBefore = undos();
        ink.commitInk(r.points);
        ASSERT_EQ(ink.conversions().size(), 1);
        EXPECT_TRUE(ink.tickerRunning());
        clock.frame(ArchInk::morphMs - 1);
        EXPECT_EQ(doc().shapes.size(), before); // still morphing
        clock.frame(1);
        EXPECT_TRUE(ink.conversions().isEmpty());
        EXPECT_FALSE(ink.tickerRunning());
        ASSERT_EQ(doc().shapes.size(), before + 1);
        EXPECT_EQ(doc().shapes.last().type, r.type);
        EXPECT_EQ(doc().shapes.last().layerId, QStringLiteral("L0"));
        EXPECT_EQ(c->status(), r.status);
        EXPECT_EQ(undos(), undosBefore + 1);
        EXPECT_TRUE(doc().strokes.isEmpty()); // the ink never enters the document
        clock.advance(20'000); // beyond every pairing window
    }
    EXPECT_TRUE(doc().shapes.last().arrow);
}

TEST_F(ArchInkTest, WithRecognitionOffStrokesStayAsInk)
{
    arch().setArchAutoRecognize(false);
    ink.commitInk(rectInk(QRectF(0, 0, 200, 120)));
    ink.commitInk(rectInk(QRectF(300, 0, 200, 120)));
    EXPECT_TRUE(ink.conversions().isEmpty());
    ASSERT_EQ(doc().strokes.size(), 2);
    EXPECT_EQ(doc().strokes[0].id, QStringLiteral("K1"));
    EXPECT_EQ(doc().strokes[1].width, 2.2);
    EXPECT_EQ(undos(), 2);
    EXPECT_EQ(c->status(), QStringLiteral("墨迹已保留（2 笔待识别）· 点顶部「识别」确认"));
}

TEST_F(ArchInkTest, ABoxAndItsLidMakeOneCylinderInEitherOrder)
{
    const QRectF box(100, 100, 100, 120);
    const QList<QPointF> body = sample(test::cylinderBody(box, 40), 150);
    const QList<QPointF> lid = test::lidEllipse(box, 40, M_PI);
    const QList<QList<QPointF>> orders[] = { { body, lid }, { lid, body } };
    for (const QList<QList<QPointF>>& strokes : orders) {
        open(archDocOf({}));
        ink.commitInk(strokes[0]);
        morph();
        ASSERT_EQ(doc().shapes.size(), 1);
        clock.advance(9'000);
        ink.commitInk(strokes[1]);
        morph();
        ASSERT_EQ(doc().shapes.size(), 1);
        EXPECT_EQ(doc().shapes[0].type, ArchShapeType::cylinder);
        EXPECT_EQ(c->status(), QStringLiteral("识别为圆柱"));
        clock.advance(20'000);
    }
}

TEST_F(ArchInkTest, TwoUnrecognisedStrokesWithinTenSecondsMakeOneShape)
{
    ink.commitInk(kRise);
    ASSERT_EQ(doc().strokes.size(), 1);
    EXPECT_EQ(c->status(), QStringLiteral("手绘墨迹（未识别）"));
    EXPECT_EQ(undos(), 1);
    clock.advance(10'900); // ten whole seconds
    ink.commitInk(kFall);
    EXPECT_EQ(doc().strokes.size(), 2); // both inks stay until the morph ends
    EXPECT_EQ(undos(), 2);
    ASSERT_EQ(ink.conversions().size(), 1);
    morph();
    EXPECT_TRUE(doc().strokes.isEmpty());
    ASSERT_EQ(doc().shapes.size(), 1);
    EXPECT_EQ(doc().shapes[0].type, ArchShapeType::polyline);
    EXPECT_EQ(undos(), 3);

    // Eleven seconds apart the second stroke waits for a partner of its own.
    open(archDocOf({}));
    clock.advance(20'000);
    ink.commitInk(kRise);
    clock.advance(11'000);
    ink.commitInk(kFall);
    EXPECT_TRUE(ink.conversions().isEmpty());
    EXPECT_EQ(doc().strokes.size(), 2);
    EXPECT_TRUE(doc().shapes.isEmpty());
}

TEST_F(ArchInkTest, ASecondStrokeSoonAfterAConversionCompletesALibrarySymbol)
{
    // A motor: its first stroke is a line of its own, the rest of its ink follows in one stroke.
    const QList<QList<QPointF>> motor = symbolInk("motor-m", QRectF(300, 300, 120, 120));
    const QList<QPointF> first = motor[0];
    const QList<QPointF> rest = joined(motor.mid(1));

    // Within the morph the line is not in the document yet: no completion.
    ink.commitInk(first);
    clock.advance(100);
    ink.commitInk(rest);
    morph();
    EXPECT_EQ(doc().shapes.size(), 2);
    for (const ArchShape& s : doc().shapes)
        EXPECT_NE(s.type, ArchShapeType::symbol);

    open(archDocOf({}));
    clock.advance(20'000);
    ink.commitInk(first);
    morph();
    ASSERT_EQ(doc().shapes.size(), 1);
    const QString line = doc().shapes[0].id;
    // A connector on the line goes with it.
    ArchDocPtr withLink = c->project().arch->copyWith(
        { .shapes = doc().shapes + QList { archRect(QStringLiteral("S9"), QRectF(600, 300, 80, 60)) },
            .connectors = QList {
                archLink(QStringLiteral("C1"), line, { 360, 300 }, QStringLiteral("S9"), { 600, 330 }) } });
    open(withLink);
    clock.advance(2'000);
    ink.commitInk(rest);
    morph();
    ASSERT_EQ(doc().shapes.size(), 2);
    EXPECT_FALSE(doc().shapeById(line));
    EXPECT_TRUE(doc().connectors.isEmpty());
    EXPECT_EQ(doc().shapes.last().type, ArchShapeType::symbol);
    EXPECT_EQ(doc().shapes.last().symbolId, QStringLiteral("motor-m"));
    EXPECT_EQ(doc().shapes.last().fill, 0x264cc9f0u);

    // Undo gives back both parts: the line with its connector, and the second stroke as ink.
    c->undo();
    EXPECT_TRUE(doc().shapeById(line));
    EXPECT_EQ(doc().connectors.size(), 1);
    ASSERT_EQ(doc().strokes.size(), 1);
    EXPECT_EQ(doc().strokes[0].pts, rest);
}

// A rectangle and, within a second, a circle 300 above it: two shapes, never one symbol spanning
// both.
TEST_F(ArchInkTest, AStrokeFarFromTheLastShapeIsNoPartOfIt)
{
    ink.commitInk(rectInk(QRectF(100, 400, 100, 60)));
    morph();
    ASSERT_EQ(doc().shapes.size(), 1);
    clock.advance(500);
    ink.commitInk(ellipseInk(QRectF(120, 100, 60, 60))); // with the rectangle, the outline of a ground mark
    morph();
    ASSERT_EQ(doc().shapes.size(), 2);
    EXPECT_EQ(doc().shapes[0].type, ArchShapeType::rect);
    EXPECT_EQ(doc().shapes[1].type, ArchShapeType::circle);
    c->undo();
    EXPECT_EQ(shapeIds().size(), 1);
    EXPECT_EQ(doc().shapes[0].type, ArchShapeType::rect);
}

TEST_F(ArchInkTest, NewIdsAvoidPendingConversionsAndATakenIdIsReplaced)
{
    ink.commitInk(rectInk(QRectF(0, 0, 200, 120)));
    clock.advance(100);
    ink.commitInk(ellipseInk(QRectF(300, 0, 200, 100)));
    ASSERT_EQ(ink.conversions().size(), 2);
    EXPECT_EQ(ink.conversions()[0].shape.id, QStringLiteral("S1"));
    EXPECT_EQ(ink.conversions()[1].shape.id, QStringLiteral("S2"));
    // A library insert during the morph takes the first free id of the document.
    arch().addArchShape(archRect(QStringLiteral("S1"), QRectF(600, 0, 100, 60), ArchShapeType::server));
    clock.frame(ArchInk::morphMs);
    ASSERT_EQ(doc().shapes.size(), 3);
    EXPECT_EQ(doc().shapeById(QStringLiteral("S1"))->type, ArchShapeType::server);
    QSet<QString> ids;
    for (const ArchShape& s : doc().shapes)
        ids.insert(s.id);
    EXPECT_EQ(ids.size(), 3);
}

TEST_F(ArchInkTest, PlaybackConvertsTheInkOneStrokeEvery230Ms)
{
    arch().setArchAutoRecognize(false);
    for (int i = 0; i < 3; ++i)
        ink.commitInk(rectInk(QRectF(i * 300, 0, 200, 120)));
    const qsizetype undosBefore = undos();
    arch().archRecognizeInk();
    ink.onController();
    EXPECT_TRUE(ink.playing());
    ASSERT_EQ(ink.conversions().size(), 1);
    clock.frame(229);
    EXPECT_EQ(ink.conversions().size(), 1);
    clock.frame(1);
    EXPECT_EQ(ink.conversions().size(), 2);
    clock.frame(230);
    EXPECT_EQ(doc().shapes.size(), 1); // the first morph ended at 280 ms
    EXPECT_EQ(ink.conversions().size(), 2);
    clock.frame(280);
    clock.frame(280);
    EXPECT_FALSE(ink.playing());
    EXPECT_TRUE(ink.conversions().isEmpty());
    ASSERT_EQ(doc().shapes.size(), 3);
    EXPECT_TRUE(doc().strokes.isEmpty());
    EXPECT_EQ(undos(), undosBefore);
    EXPECT_EQ(shapeIds(), (QStringList { "S1", "S2", "S3" }));
    EXPECT_EQ(c->status(), QStringLiteral("识别为矩形"));
}

TEST_F(ArchInkTest, PlaybackHoldsOpenStrokesAndMatchesSymbolsAndStopsOnANewRequest)
{
    arch().setArchAutoRecognize(false);
    // A breaker drawn in one stroke, a lone curve at the end.
    ink.commitInk(joined(symbolInk("qf-brk", QRectF(0, 0, 120, 120))));
    ink.commitInk(test::arcThrough({ 300, 0 }, { 500, 0 }, 17));
    arch().archRecognizeInk();
    ink.onController();
    for (int i = 0; i < 8; ++i)
        clock.frame(230);
    EXPECT_FALSE(ink.playing());
    ASSERT_EQ(doc().shapes.size(), 2);
    EXPECT_EQ(doc().shapes[0].symbolId, QStringLiteral("qf-brk"));
    EXPECT_EQ(doc().shapes[1].type, ArchShapeType::curve);
    EXPECT_TRUE(doc().strokes.isEmpty());

    // A second request during a playback stops it after the current step.
    open(archDocOf({}));
    for (int i = 0; i < 3; ++i)
        ink.commitInk(rectInk(QRectF(i * 300, 0, 200, 120)));
    arch().archRecognizeInk();
    ink.onController();
    arch().archRecognizeInk();
    ink.onController();
    EXPECT_TRUE(ink.playing());
    for (int i = 0; i < 4; ++i)
        clock.frame(230);
    EXPECT_FALSE(ink.playing());
    EXPECT_EQ(doc().shapes.size(), 1);
    EXPECT_EQ(doc().strokes.size(), 2);
}

TEST_F(ArchInkTest, FinishingCommitsWhatStillMorphsAndStopsAPlayback)
{
    ink.commitInk(rectInk(QRectF(0, 0, 200, 120)));
    ink.finish();
    ASSERT_EQ(doc().shapes.size(), 1);
    EXPECT_EQ(undos(), 1);
    EXPECT_FALSE(ink.tickerRunning());

    arch().setArchAutoRecognize(false);
    ArchInk second(*c, clock.timing(), [] {});
    for (int i = 0; i < 2; ++i)
        second.commitInk(rectInk(QRectF(i * 300, 300, 200, 120)));
    arch().archRecognizeInk();
    second.onController();
    second.finish();
    EXPECT_FALSE(second.playing());
    EXPECT_EQ(doc().shapes.size(), 2); // the one that had begun to morph
    EXPECT_EQ(doc().strokes.size(), 1);
}

} // namespace
} // namespace kvq::testing
