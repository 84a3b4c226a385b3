/*
 * Times the recognition of one pen stroke, the match of a stroke against the symbol library, and
 * the encoding and decoding of a 2000-shape document. strokeOf and largeArchDoc prepare the input
 * before the timed loop starts, so the loop measures the call under test alone. DoNotOptimize
 * keeps the unused results from being optimised away.
 */
#include "modules/architecture/domain/arch_ink.h"
#include "modules/architecture/domain/arch_recognizer.h"
#include "modules/architecture/domain/arch_symbol_recognizer.h"

#include <benchmark/benchmark.h>

namespace kvq {
namespace {

// The strokes of one pen-up: a closed rounded box, an open L with a shaking hand, and a symbol
// drawn in one stroke.
QList<QPointF> strokeOf(int kind, int points)
{
    switch (kind) {
    case 0: {
        QPainterPath box;
        box.addRoundedRect(QRectF(0, 0, 240, 150), 30, 30);
        // A rounded rectangle is a single closed subpath, so the first polygon is its whole
        // outline.
        return test::shaky(test::sample(box.toSubpathPolygons().first(), points), 0.8);
    }
    case 1:
        return test::shaky(test::sample({ { 0, 0 }, { 4, 180 }, { 260, 188 } }, points), 0.8);
    default:
        // Any kind other than 0 and 1 ends here, and this stroke is not shaken.
        return test::sample({ { 50, 0 }, { 50, 40 }, { 68, 60 }, { 50, 60 }, { 50, 100 } }, points);
    }
}

void BM_ArchRecognizeStroke(benchmark::State& state)
{
    const QList<QPointF> ink = strokeOf(int(state.range(0)), int(state.range(1)));
    for (auto _ : state)
        benchmark::DoNotOptimize(recognizeArchStroke(ink));
}
BENCHMARK(BM_ArchRecognizeStroke)
    ->ArgNames({ "kind", "points" })
    ->Args({ 0, 500 })
    ->Args({ 1, 500 })
    ->Unit(benchmark::kMicrosecond);

void BM_ArchMatchSymbolLibrary(benchmark::State& state)
{
    const QList<QList<QPointF>> strokes { strokeOf(2, 500) };
    for (auto _ : state)
        benchmark::DoNotOptimize(recognizeArchSymbol(strokes, SymbolCache::all()));
}
BENCHMARK(BM_ArchMatchSymbolLibrary)->Unit(benchmark::kMicrosecond);

// `count` shapes of every type in turn, a tenth of them with points, and a connector and an ink
// stroke for every tenth shape.
ArchDocPtr largeArchDoc(int count)
{
    auto doc = std::make_shared<ArchDoc>();
    for (int i = 0; i < count; ++i) {
        ArchShape s;
        s.id = QStringLiteral("S%1").arg(i + 1);
        s.type = static_cast<ArchShapeType>(i % kArchShapeTypeCount);
        // Forty shapes to a row; `i / 40` is an integer division that gives the row before it is
        // scaled. Shape 85 sits in column 5, row 2, at (152.5, 32.5). The steps exceed the 24 x 12
        // size, so the rectangles do not overlap.
        s.rect = QRectF(i % 40 * 30.5, i / 40 * 16.25, 24, 12);
        s.text = i % 3 == 0 ? QStringLiteral("节点 %1").arg(i) : QString();
        if (i % 10 == 0) {
            s.pts = test::sample({ { 0, 0 }, { 30, 10 }, { 60, 0 } }, 8);
            doc->strokes.append({ QStringLiteral("K%1").arg(i), test::sample({ { 0, 0 }, { 50, 20 } }, 30) });
            ArchConnector c;
            c.id = QStringLiteral("C%1").arg(i);
            c.fromId = s.id;
            // Shape i has the id S(i + 1), so this is the shape after it: C10 runs from S11 to
            // S12. It is named before it is appended.
            c.toId = QStringLiteral("S%1").arg(i + 2);
            c.route = ArchRoute::ortho;
            doc->connectors.append(c);
        }
        doc->shapes.append(s);
    }
    return doc;
}

void BM_ArchDocWrite(benchmark::State& state)
{
    const ArchDocPtr doc = largeArchDoc(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(doc->encode());
}
BENCHMARK(BM_ArchDocWrite)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_ArchDocRead(benchmark::State& state)
{
    // Encoded once, outside the loop, so that only decoding is timed.
    const QByteArray text = largeArchDoc(int(state.range(0)))->encode();
    for (auto _ : state)
        benchmark::DoNotOptimize(ArchDoc::decode(text));
    state.counters["bytes"] = double(text.size());
}
BENCHMARK(BM_ArchDocRead)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kvq
