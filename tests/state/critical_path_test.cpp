/*
 * Runs computeCriticalPath on small hand-made projects and compares the ids and edges it returns
 * as sets, so their order is not checked. The act and dep helpers build the actions of the table
 * rows, and the parameterized test runs once per row. A separate test changes the stored start
 * angles and expects the same ids.
 */
#include "state/critical_path.h"

#include <gtest/gtest.h>

namespace kvq {
namespace {

Action act(const QString& id, double duration, QList<Dependency> deps = {})
{
    Action a;
    a.id = id;
    a.durationAngle = duration;
    a.deps = std::move(deps);
    return a;
}

Dependency dep(const QString& from, DepType type, double lag = 0)
{
    return { from, QString(), type, lag, 0 };
}

struct Case {
    // Becomes the suffix of the test name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    QList<Action> actions;
    QSet<QString> ids;
    // Written as "predecessor->successor"; a path of one action has none.
    QSet<QString> edges;
};

class CriticalPathTest : public ::testing::TestWithParam<Case> { };

TEST_P(CriticalPathTest, FindsTheLongestChain)
{
    Project p;
    p.actions = GetParam().actions;
    const CriticalPath path = computeCriticalPath(p);
    EXPECT_EQ(path.ids, GetParam().ids);
    EXPECT_EQ(path.edges, GetParam().edges);
}

// In ff_positive A2 must end at 60 + 5 = 65, so it starts at 45 and outlasts A1. In
// ff_negative_candidate its start would be 60 - 90 = -30, so A1 does not hold it back and A2 alone
// is the path. In sf A2 ends at 0 + 80 = 80, past A1's 60.
INSTANTIATE_TEST_SUITE_P(Cases, CriticalPathTest,
    ::testing::Values(
        Case { "fs_positive_lag", { act("A1", 60), act("A2", 30, { dep("A1", DepType::fs, 10) }) },
            { "A1", "A2" }, { "A1->A2" } },
        Case {
            "ss_ends_short", { act("A1", 60), act("A2", 30, { dep("A1", DepType::ss, 10) }) }, { "A1" }, {} },
        Case { "ff_negative_candidate", { act("A1", 60), act("A2", 90, { dep("A1", DepType::ff) }) },
            { "A2" }, {} },
        Case { "ff_positive", { act("A1", 60), act("A2", 20, { dep("A1", DepType::ff, 5) }) }, { "A1", "A2" },
            { "A1->A2" } },
        Case { "sf", { act("A1", 60), act("A2", 10, { dep("A1", DepType::sf, 80) }) }, { "A1", "A2" },
            { "A1->A2" } },
        Case { "fs_negative_lag", { act("A1", 60), act("A2", 30, { dep("A1", DepType::fs, -20) }) },
            { "A1", "A2" }, { "A1->A2" } },
        Case { "tie_first_listed_dependency_wins",
            { act("A", 50), act("B", 50), act("C", 10, { dep("B", DepType::fs), dep("A", DepType::fs) }) },
            { "B", "C" }, { "B->C" } },
        Case { "tie_between_ends_earlier_action_wins", { act("X", 40), act("Y", 40) }, { "X" }, {} },
        Case { "zero_candidate_sets_no_predecessor", { act("Z", 0), act("B", 20, { dep("Z", DepType::fs) }) },
            { "B" }, {} },
        Case {
            "unknown_predecessor_ignored", { act("A", 20, { dep("nope", DepType::fs, 100) }) }, { "A" }, {} },
        Case { "cycle_walk_back_ends",
            { act("A", 30, { dep("B", DepType::fs) }), act("B", 30, { dep("A", DepType::fs) }) },
            { "A", "B" }, { "A->B" } },
        Case { "self_dependency", { act("A", 30, { dep("A", DepType::fs, 5) }) }, { "A" }, {} },
        Case { "empty", {}, {}, {} }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CriticalPath, StoredStartsPlayNoPart)
{
    Project p;
    p.actions = { act("A1", 60), act("A2", 30, { dep("A1", DepType::fs, 10) }) };
    const CriticalPath before = computeCriticalPath(p);
    // These starts contradict the dependency, which puts A2 at 60 + 10 = 70.
    p.actions[0].startAngle = 200;
    p.actions[1].startAngle = 3;
    EXPECT_EQ(computeCriticalPath(p).ids, before.ids);
}

} // namespace
} // namespace kvq
