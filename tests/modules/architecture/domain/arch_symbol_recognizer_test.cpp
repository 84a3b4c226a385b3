#include "modules/architecture/domain/arch_ink.h"
#include "modules/architecture/domain/arch_symbol_recognizer.h"

#include <QHash>
#include <gtest/gtest.h>

using namespace kvq;
using namespace kvq::test;

namespace {

// A symbol drawn stroke by stroke along its own outline in a box, as a pen samples it.
QList<QList<QPointF>> inkOf(const LibSymbol& symbol, const QRectF& box, double shake)
{
    QList<QList<QPointF>> strokes;
    for (const QPolygonF& contour : buildSymbolPath(symbol, box).toSubpathPolygons())
        strokes.append(shaky(sample(contour, 60), shake));
    return strokes;
}

const LibSymbol& byId(const char* id)
{
    return *SymbolCache::byId(QString::fromLatin1(id));
}

} // namespace

TEST(ArchSymbolRecognizer, FindsSymbolsFromTheirOwnInk)
{
    // Outlines too alike to be told apart by the margin the best must keep over the runner-up:
    // the two coils differ only in their letters, which are never drawn, and the terminal and the
    // resistor only by a few units of their boxes. The fuse keeps the margin only when drawn
    // exactly.
    const QHash<QString, QString> alike { { "km-coil", "coil-ka" }, { "coil-ka", "km-coil" },
        { "terminal", "resistor" }, { "resistor", "terminal" } };
    const QRectF boxes[] = { QRectF(0, 0, 100, 100), QRectF(420, -80, 36, 36), QRectF(-300, 250, 240, 240) };
    for (const LibSymbol& symbol : SymbolCache::all()) {
        for (const QRectF& box : boxes) {
            for (double shake : { 0.0, box.width() / 150, box.width() / 100 }) {
                SCOPED_TRACE(symbol.id.toStdString() + " in a box of " + std::to_string(box.width())
                    + ", shake " + std::to_string(shake));
                const QList<QList<QPointF>> ink = inkOf(symbol, box, shake);
                const std::optional<ArchSymbolMatch> match = recognizeArchSymbol(ink, SymbolCache::all());
                if (match) {
                    EXPECT_EQ(match->symbol.id, symbol.id); // never another symbol
                    EXPECT_LE(match->score, 0.06);
                }
                const bool exact = shake == 0;
                if (alike.contains(symbol.id)) {
                    EXPECT_FALSE(match);
                    if (!exact)
                        continue;
                    // Without its look-alike it is found.
                    QList<LibSymbol> others = SymbolCache::all();
                    others.removeIf([&](const LibSymbol& s) { return s.id == alike.value(symbol.id); });
                    const std::optional<ArchSymbolMatch> alone = recognizeArchSymbol(ink, others);
                    ASSERT_TRUE(alone);
                    EXPECT_EQ(alone->symbol.id, symbol.id);
                } else if (exact || symbol.id != QLatin1String("fu-fuse")) {
                    EXPECT_TRUE(match);
                }
            }
        }
    }
}

TEST(ArchSymbolRecognizer, RejectsScribblesAndUnusableInput)
{
    const QList<LibSymbol>& all = SymbolCache::all();
    const QList<QList<QList<QPointF>>> scribbles {
        { shaky(wave({ 0, 0 }, 300, 40, 3), 2) },
        { sample({ { 0, 0 }, { 100, 0 }, { 100, 100 }, { 0, 100 }, { 0, 0 } }, 80) },
        { sample({ { 0, 0 }, { 100, 100 } }, 50), sample({ { 100, 0 }, { 0, 100 } }, 50),
            sample({ { 50, 0 }, { 50, 100 } }, 50), sample({ { 0, 50 }, { 100, 50 } }, 50) },
    };
    for (const auto& strokes : scribbles)
        EXPECT_FALSE(recognizeArchSymbol(strokes, all));

    const QList<QList<QPointF>> breaker = inkOf(byId("qf-brk"), QRectF(0, 0, 100, 100), 0);
    EXPECT_FALSE(recognizeArchSymbol(breaker, {}));
    EXPECT_FALSE(recognizeArchSymbol({ { { 1, 1 } }, { { 5, 5 }, { 5, 5 } } }, all));
    EXPECT_FALSE(recognizeArchSymbol({}, all));

    // Letters alone draw nothing: such a symbol is never matched, and never in the way.
    const LibSymbol lettersOnly { "t", "t", "c", {}, { { SymPrimKind::text, { 50, 50 }, 0, "QF" } }, {} };
    EXPECT_FALSE(recognizeArchSymbol(breaker, { lettersOnly }));
    const std::optional<ArchSymbolMatch> found
        = recognizeArchSymbol(breaker, { lettersOnly, byId("qf-brk") });
    ASSERT_TRUE(found);
    EXPECT_EQ(found->symbol.id, "qf-brk");

    // Two candidates with the very same outline tie.
    LibSymbol twin = byId("qf-brk");
    twin.id = QStringLiteral("twin");
    EXPECT_FALSE(recognizeArchSymbol(breaker, { byId("qf-brk"), twin }));
}

// Pairs of strokes near each other, touching and far apart for their size: only strokes together
// may make one symbol. A motor's two parts still make the motor when drawn where they belong; a
// rectangle and a circle 300 apart, or the motor's parts pulled apart, make no symbol at all.
// Strokes together may still make none.
TEST(ArchSymbolRecognizer, StrokesFarApartAreNeverOneSymbol)
{
    const QList<QPointF> box = sample({ { 0, 0 }, { 100, 0 }, { 100, 60 }, { 0, 60 }, { 0, 0 } }, 60);
    const auto circle = [](QPointF c, double r) {
        QList<QPointF> out;
        for (int i = 0; i <= 72; ++i)
            out.append(c + r * QPointF(std::cos(i * M_PI / 36), std::sin(i * M_PI / 36)));
        return out;
    };
    // A motor in two strokes: its first contour, then the rest without lifting the pen.
    QList<QList<QPointF>> motor = inkOf(byId("motor-m"), QRectF(300, 300, 120, 120), 0);
    ASSERT_GE(motor.size(), 2);
    while (motor.size() > 2)
        motor[1] += motor.takeLast();
    const auto moved = [](QList<QPointF> s, QPointF by) {
        for (QPointF& p : s)
            p += by;
        return s;
    };
    const struct {
        const char* what;
        QList<QList<QPointF>> strokes;
        bool together;
        const char* symbol; // what the library makes of them, or nothing
    } rows[] = {
        { "a motor drawn in two strokes", motor, true, "motor-m" },
        { "a circle in the box", { box, circle({ 50, 30 }, 20) }, true, nullptr },
        { "a circle touching the box", { box, circle({ 130, 30 }, 30) }, true, nullptr },
        { "a circle a box length away", { box, circle({ 230, 30 }, 30) }, true, nullptr },
        { "a circle 300 to the right", { box, circle({ 430, 30 }, 30) }, false, nullptr },
        { "a circle 300 below", { box, circle({ 50, 330 }, 30) }, false, nullptr },
        { "a circle 300 above, once taken for a ground mark", { box, circle({ 50, -270 }, 30) }, false,
            nullptr },
        { "the motor's parts 400 apart", { motor[0], moved(motor[1], { 400, 0 }) }, false, nullptr },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(archStrokesTogether(row.strokes), row.together);
        const std::optional<ArchSymbolMatch> match = recognizeArchSymbol(row.strokes, SymbolCache::all());
        if (row.symbol) {
            ASSERT_TRUE(match);
            EXPECT_EQ(match->symbol.id, row.symbol);
        } else {
            EXPECT_FALSE(match) << match->symbol.id.toStdString();
        }
    }
}
