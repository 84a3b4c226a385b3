#pragma once

#include "modules/architecture/architecture_commands.h"
#include "modules/architecture/domain/arch_export_fixture.h"
#include "state/app_controller.h"
#include "support/manual_timing.h"
#include "support/temp_storage.h"

#include <gtest/gtest.h>
#include <memory>

namespace kvq::testing {

// Two rectangles S1 (0, 0)-(100, 50) "A" and S2 (200, 100)-(260, 140) "B" joined by C1 and C2,
// and one ink stroke K1; all on the default layer "L0".
inline ArchDocPtr twoBoxes()
{
    ArchDoc d = *ArchDoc::empty();
    d.shapes = {
        test::archShape(QStringLiteral("S1"), ArchShapeType::rect, { 0, 0, 100, 50 }, QStringLiteral("A")),
        test::archShape(QStringLiteral("S2"), ArchShapeType::rect, { 200, 100, 60, 40 }, QStringLiteral("B"))
    };
    d.connectors = { test::archConnector(QStringLiteral("C1"), QStringLiteral("S1"), QStringLiteral("S2")),
        test::archConnector(QStringLiteral("C2"), QStringLiteral("S2"), QStringLiteral("S1")) };
    ArchStroke k;
    k.id = QStringLiteral("K1");
    k.pts = { { 10, 300 }, { 60, 320 }, { 110, 300 } };
    d.strokes = { k };
    for (ArchShape& s : d.shapes)
        s.layerId = QStringLiteral("L0");
    for (ArchConnector& c : d.connectors)
        c.layerId = QStringLiteral("L0");
    d.strokes.first().layerId = QStringLiteral("L0");
    test::anchorAtCentres(d);
    return std::make_shared<const ArchDoc>(std::move(d));
}

// A controller on a temporary data folder with the architecture module active, counting its
// notifications.
class ArchTest : public ::testing::Test {
protected:
    ArchTest()
    {
        c = std::make_unique<AppController>(
            ts.storage, std::make_unique<test::ManualTicker>(), std::make_unique<test::ManualClock>());
        c->setModuleId(ModuleIds::architecture, QString());
        c->addListener([this] { ++notifications; });
    }

    // Opens the document as a saved one: no history, not dirty, no notifications counted.
    void open(const ArchDocPtr& d)
    {
        arch().loadArchDoc(d, QStringLiteral("/tmp/doc.arch.json"));
        notifications = 0;
    }

    ArchitectureCommands& arch() { return c->architecture(); }
    const ArchDocPtr& doc() const { return c->project().arch; }
    const ArchShape& shape(const char* id) const { return *doc()->shapeById(QString::fromLatin1(id)); }

    test::TempStorage ts;
    std::unique_ptr<AppController> c;
    int notifications = 0;
};

} // namespace kvq::testing
