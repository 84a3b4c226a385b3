#include "modules/sequence/layout/layout_fixtures.h"
#include "modules/sequence/layout/start_snap.h"

#include <gtest/gtest.h>

namespace kvq {
namespace {

using namespace kvq::testing;

TEST(StartSnap, NearestReferenceWins)
{
    Project p = bareProject();
    p.actions = { act("M", 0, 30), act("O", 91, 30) };
    p.phaseZones = { { "Z", 200, 400 } };
    struct Row {
        double duration, start, threshold, result;
        std::optional<double> ref;
    };
    const Row rows[] = {
        { 20, 42, 2.5, 40, 40 }, // the end is as near to 60, the earlier reference keeps it
        { 30, 120.8, 2.5, 121, 121 }, // another action's end beats the grid line
        { 30, 328.8, 2.5, 330, 360 }, // the cycle end comes before the grid line 330
        { 31.5, -3, 1, 0, std::nullopt }, // too far from 0: the clamp alone applies
        { 52, 347.4, 2.5, 308, 400 }, // a zone end past 360, clamped back
        { 20, 42, 0, 42, std::nullopt }, { 20, 42, -1, 42, std::nullopt },
        { 400, 10, 2.5, 0, 10 }, // longer than a cycle: nowhere to go but 0
    };
    for (const Row& r : rows) {
        const auto [start, ref] = snapActionStart("M", p, r.duration, r.start, r.threshold);
        EXPECT_DOUBLE_EQ(start, r.result) << r.start;
        EXPECT_EQ(ref, r.ref) << r.start;
    }
    // The moved action's own edges are no references.
    EXPECT_EQ(snapActionStart("O", p, 30, 92.2, 2.5).second, 90);
}

} // namespace
} // namespace kvq
