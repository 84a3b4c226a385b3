#include "render/pool_threads.h"

#include <array>
#include <atomic>
#include <gtest/gtest.h>

namespace kvq {
namespace {

// Runs asked for within runs, three deep, are taken by whichever threads are free: each runs
// once and every call returns when all of its runs have ended.
TEST(PoolThreads, RunsAskedForWithinRunsEachRunOnce)
{
    constexpr int outer = 12, middle = 5, inner = 3;
    for (int round = 0; round < 20; ++round) {
        std::array<std::array<std::array<std::atomic<int>, inner>, middle>, outer> ran {};
        std::array<std::atomic<int>, outer> ended {};
        onPoolThreads(outer, 4, [&](int k) {
            onPoolThreads(middle, 3, [&](int j) {
                onPoolThreads(inner, 2, [&](int i) { ran[k][j][i].fetch_add(1); });
                for (int i = 0; i < inner; ++i)
                    ASSERT_EQ(ran[k][j][i].load(), 1)
                        << "round " << round << " run " << k << ' ' << j << ' ' << i;
            });
            ended[k].fetch_add(1);
        });
        for (int k = 0; k < outer; ++k) {
            EXPECT_EQ(ended[k].load(), 1) << "round " << round << " run " << k;
            for (int j = 0; j < middle; ++j)
                for (int i = 0; i < inner; ++i)
                    EXPECT_EQ(ran[k][j][i].load(), 1)
                        << "round " << round << " run " << k << ' ' << j << ' ' << i;
        }
    }
}

} // namespace
} // namespace kvq
