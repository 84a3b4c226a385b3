/*
 * Checks the texts of the cycle statistics, first value by value over a table of awkward actions
 * and then as the finished list of rows. Overlap is counted at whole degrees with both ends
 * included, while coverage and station load work with the actual lengths. The rows combine these
 * values with the critical chain, whose ids are passed in by the caller.
 */
#include "modules/sequence/cycle_stats.h"
#include "modules/sequence/layout/layout_fixtures.h"

#include <gtest/gtest.h>

namespace kvq {
namespace {

using namespace kvq::testing;

Action at(const char* id, const char* station, double start, double duration)
{
    Action a = act(QString::fromLatin1(id), start, duration);
    a.stationId = QString::fromLatin1(station);
    return a;
}

// From 350 for 30 degrees only the 10 before 360 are covered, about 3%, while the station is
// charged all 30. An action from 20.2 to 20.7 meets no whole degree, so nothing runs in parallel,
// yet its load rounds to 1. Actions that touch at 90 both count there.
TEST(CycleStats, ValuesOverTheCycleFromZeroTo360)
{
    struct Row {
        const char* name;
        QList<Action> actions;
        QString parallel, coverage, bottleneck; // a null bottleneck is not checked
    };
    const Row rows[] = {
        { "empty", {}, "0 个动作同时执行（0° 附近）", "0%（0°–360°）", "—" },
        { "wrapping", { at("A", "ST1", 350, 30) }, "1 个动作同时执行（350° 附近）", "3%（0°–360°）",
            "ST1 30°" },
        { "zero length on a sample", { at("A", "ST1", 10, 0) }, "1 个动作同时执行（10° 附近）",
            "0%（0°–360°）", "ST1 0°" },
        { "zero length off a degree", { at("A", "ST1", 10.5, 0) }, "0 个动作同时执行（0° 附近）",
            "0%（0°–360°）", "ST1 0°" },
        { "inside one degree", { at("A", "ST1", 20.2, 0.5) }, "0 个动作同时执行（0° 附近）", "0%（0°–360°）",
            "ST1 1°" },
        { "touching ends", { at("A", "ST2", 0, 90), at("B", "ST1", 90, 90) }, "2 个动作同时执行（90° 附近）",
            "50%（0°–360°）", "ST2 90°" },
        { "station sums", { at("A", "ST1", 0, 100), at("B", "ST2", 100, 120), at("C", "ST1", 250, 10) },
            "2 个动作同时执行（100° 附近）", "64%（0°–360°）", "ST2 120°" },
        { "far off", { at("A", "ST1", -1e300, 2e300), at("B", "ST1", std::nan(""), 10) },
            "1 个动作同时执行（0° 附近）", "100%（0°–360°）", {} },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(maxParallel(r.actions), r.parallel);
        EXPECT_EQ(coverage(r.actions), r.coverage);
        Project p = bareProject();
        p.actions = r.actions;
        if (!r.bottleneck.isNull()) {
            EXPECT_EQ(bottleneck(p), r.bottleneck);
        }
    }
}

TEST(CycleStats, RowsAndTheCriticalChainInListOrder)
{
    Project p = bareProject();
    p.stations = { Station {} };
    // The list order differs from the id order, and the chain below is passed as A1, A3, X. The
    // result follows the list, giving A3 → A1, and drops the unknown X.
    p.actions = { at("A3", "ST1", 0, 90), at("A1", "ST1", 90, 90), at("A2", "ST1", 180, 90) };
    EXPECT_EQ(criticalChain(p, {}), "—");
    const auto rows = cycleStatsRows(p, { "A1", "A3", "X" });
    const QStringList labels { "循环周期", "动作数量", "关键路径", "最大并行度", "相位覆盖率", "瓶颈工位" };
    ASSERT_EQ(rows.size(), labels.size());
    for (int i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].first, labels[i]);
    EXPECT_EQ(rows[0].second, "2.400 s / 360° / 100%");
    EXPECT_EQ(rows[1].second, "3（1 工位）");
    EXPECT_EQ(rows[2].second, "A3 → A1");
    EXPECT_EQ(rows[5].second, "ST1 270°");
}

} // namespace
} // namespace kvq
