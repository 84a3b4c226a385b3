#pragma once

#include "modules/linkage/domain/linkage_test_docs.h"
#include "modules/linkage/linkage_commands.h"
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

// The small mechanisms the command tests open.
namespace docs {

using namespace kvq::test;

// A crank-rocker: frame points P1 (0, 0) and P4 (100, 0), crank B1 P1-P2 (40), coupler B2 P2-P3,
// rocker B3 P3-P4 (80), a motor D1 on the crank. The simulation stands at 100 ms.
inline LinkageDocPtr fourBar()
{
    LinkageDocPtr d = docOf(
        { pt("P1", 0, 0, true), pt("P2", 0, 40), pt("P3", 100, 80), pt("P4", 100, 0, true) },
        { bar("B1", "P1", "P2"), bar("B2", "P2", "P3"), bar("B3", "P3", "P4") }, {}, { motor("D1", "B1") });
    return d->copyWith({ .timeMs = 100.0 });
}

// Two gears G1 (radius 20, angle 0.3) and G2 (radius 40, angle 0.1) on frame points P1 and P2, a
// hinge P3 with bar B1 from P1, a lone frame point P9 and a slider P5 on a rail of 100 at (0, 200).
inline LinkageDocPtr parts()
{
    return docOf({ pt("P1", 0, 0, true), pt("P2", 60, 0, true), pt("P3", 0, 50), pt("P9", 300, 300, true),
                     slider("P5", 0, 200, 100) },
        { bar("B1", "P1", "P3") }, { gear("G1", "P1", 20, 0.3), gear("G2", "P2", 40, 0.1) });
}

} // namespace docs

// A controller on a temporary data folder with the mechanism module active, counting its
// notifications.
class LinkageTest : public ::testing::Test {
protected:
    LinkageTest()
    {
        c = std::make_unique<AppController>(
            ts.storage, std::make_unique<test::ManualTicker>(), std::make_unique<test::ManualClock>());
        c->setModuleId(ModuleIds::linkage, QString());
        c->addListener([this] { ++notifications; });
    }

    // Opens the document as a saved one: no history, not dirty, no notifications counted.
    void open(const LinkageDocPtr& d)
    {
        lk().loadLinkageDoc(d);
        notifications = 0;
    }

    LinkageCommands& lk() { return c->linkage(); }
    const LinkageDocPtr& doc() const { return c->project().linkage; }
    const LinkPoint& point(const char* id) const { return *doc()->pointById(QString::fromLatin1(id)); }

    test::TempStorage ts;
    std::unique_ptr<AppController> c;
    int notifications = 0;
};

} // namespace kvq::testing
