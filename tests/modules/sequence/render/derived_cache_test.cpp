#include "modules/sequence/render/bar_painter.h"
#include "modules/sequence/render/circular_painter.h"
#include "modules/sequence/render/flowchart_painter.h"
#include "modules/sequence/render/render_probe.h"

#include <QThreadPool>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace kvq::testing {
namespace {

// The demo document with one action renamed: another document to derive from.
Project renamed(QString name)
{
    Project p = Project::demo();
    p.actions[1].name = std::move(name);
    return p;
}

TEST(DerivedCache, APaintTakesWhatWasDerivedAheadForItsDocumentAndSizeAlone)
{
    struct Made {
        int build;
    };
    DerivedCache<Made> cache;
    std::atomic<int> builds = 0;
    const auto build = [&builds](int n) {
        return [&builds, n] {
            ++builds;
            return Made { n };
        };
    };
    const Project a = Project::demo();
    const Project b = renamed(QStringLiteral("另一个"));
    const QSizeF size(800, 600);

    cache.deriveAhead(a, size, tk, 96, build(1));
    cache.deriveAhead(a, size, tk, 96, build(2)); // already on its way
    EXPECT_EQ(cache.get(a, size, tk, 96, build(3))->build, 1);
    cache.deriveAhead(a, size, tk, 96, build(4)); // kept
    EXPECT_EQ(cache.get(a, size, tk, 96, build(5))->build, 1);

    // Derived ahead for a size, a resolution or a document the paint does not ask for: the paint
    // derives its own and nothing waits for the other.
    cache.deriveAhead(b, size, tk, 96, build(6));
    EXPECT_EQ(cache.get(b, QSizeF(640, 600), tk, 96, build(7))->build, 7);
    cache.deriveAhead(b, size, tk, 96, build(8));
    EXPECT_EQ(cache.get(b, size, tk, 120, build(9))->build, 9);
    cache.deriveAhead(b, size, tk, 96, build(10));
    EXPECT_EQ(cache.get(renamed(QStringLiteral("第三个")), size, tk, 96, build(11))->build, 11);
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(builds, 7);

    // While one runs, a derivation for the next change waits for a paint: that paint derives
    // its own.
    std::atomic<bool> release = false;
    const Project c = renamed(QStringLiteral("第四个"));
    cache.deriveAhead(c, size, tk, 96, [&] {
        while (!release)
            std::this_thread::yield();
        return Made { 12 };
    });
    const Project d = renamed(QStringLiteral("第五个"));
    cache.deriveAhead(d, size, tk, 96, build(13));
    release = true;
    EXPECT_EQ(cache.get(d, size, tk, 96, build(14))->build, 14);
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(builds, 8);
}

// Paints on a thread of its own, which has derived and kept nothing yet; with `ahead`, the
// painter derives the document ahead there first, after a paint of the document before.
template <typename Painter> QImage paintOnFreshThread(const Project& before, const Project& shown, bool ahead)
{
    QImage image;
    std::thread([&] {
        renderWith(Painter({ before, tk, {}, {}, {} }), paintSize, bg);
        if (ahead) {
            const QImage device(paintSize, QImage::Format_ARGB32_Premultiplied);
            Painter::deriveAhead(shown, tk, QSizeF(paintSize), device);
        }
        image = renderWith(Painter({ shown, tk, {}, {}, {} }), paintSize, bg);
    }).join();
    return image;
}

TEST(DerivedCache, EachViewDrawnFromWhatItDerivedAheadIsTheViewItDerivesAsItPaints)
{
    const Project before = Project::demo();
    Project shown = renamed(QStringLiteral("快速夹紧气缸伸出到位"));
    shown.actions[2].startAngle += 25;
    EXPECT_EQ(paintOnFreshThread<BarPainter>(before, shown, true),
        paintOnFreshThread<BarPainter>(before, shown, false));
    EXPECT_EQ(paintOnFreshThread<CircularPainter>(before, shown, true),
        paintOnFreshThread<CircularPainter>(before, shown, false));
    EXPECT_EQ(paintOnFreshThread<FlowchartPainter>(before, shown, true),
        paintOnFreshThread<FlowchartPainter>(before, shown, false));
}

} // namespace
} // namespace kvq::testing
