#pragma once

#include "modules/sequence/layout/layout_fixtures.h"
#include "modules/sequence/sequence_commands.h"
#include "state/app_controller.h"
#include "support/manual_timing.h"
#include "support/temp_storage.h"

#include <gtest/gtest.h>
#include <memory>
#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace kvq::testing {

// A controller on a temporary data folder, counting its notifications.
class SequenceTest : public ::testing::Test {
protected:
    SequenceTest()
    {
        c = std::make_unique<AppController>(
            ts.storage, std::make_unique<test::ManualTicker>(), std::make_unique<test::ManualClock>());
        c->addListener([this] { ++notifications; });
    }

    // Opens the project as a saved one: no history, not dirty, no notifications counted.
    void open(const Project& p)
    {
        c->loadProject(p);
        notifications = 0;
    }

    SequenceCommands& seq() { return c->sequence(); }
    const Project& project() const { return c->project(); }
    const Action& action(const QString& id) const { return *project().actionById(id); }

    test::TempStorage ts;
    std::unique_ptr<AppController> c;
    int notifications = 0;
};

} // namespace kvq::testing
