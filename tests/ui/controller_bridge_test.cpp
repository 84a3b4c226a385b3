/*
 * Checks that a Qt signal follows each controller notification while the bridge lives, and that
 * destroying the bridge ends its listening without touching other listeners.
 */
#include "ui/controller_bridge.h"

#include "state/app_controller.h"
#include "support/manual_timing.h"
#include "support/temp_storage.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace kvq {
namespace {

TEST(ControllerBridge, EachNotificationIsOneSignalUntilTheBridgeGoes)
{
    test::TempStorage ts;
    AppController controller(ts.storage, std::make_unique<test::ManualTicker>(), std::make_unique<test::ManualClock>());
    int others = 0;
    {
        ControllerBridge bridge(controller);
        controller.addListener([&] { ++others; });
        QSignalSpy spy(&bridge, &ControllerBridge::changed);
        controller.setStatus("a");
        controller.toggleTheme();
        EXPECT_EQ(spy.count(), 2);
    }
    controller.setStatus("b"); // the bridge's listener is gone
    // The plain listener outlives the bridge: two calls inside the scope and one after it make 3.
    EXPECT_EQ(others, 3);
}

} // namespace
} // namespace kvq
