#pragma once

#include "modules/architecture/ui/arch_canvas_fixture.h"
#include "modules/architecture/ui/arch_ink.h"

namespace kvq::testing {

// The canvas's frame ticker and wall clock, both driven by the test.
struct ArchManualTiming {
    qint64 now = 1'800'000'000'000;
    test::ManualTicker* ticker = nullptr; // the last one made

    ArchCanvasTiming timing()
    {
        return { [this] {
                    auto t = std::make_unique<test::ManualTicker>();
                    ticker = t.get();
                    return t;
                },
            [this] { return now; } };
    }
    // Time passes without a frame.
    void advance(qint64 ms) { now += ms; }
    // Time passes, then one frame runs.
    void frame(qint64 ms)
    {
        now += ms;
        if (ticker)
            ticker->fire();
    }
};

// The controller, with the canvas's timing in the test's hands.
class ArchTimedTest : public ArchCanvasTest {
protected:
    ArchManualTiming clock;
};

} // namespace kvq::testing
