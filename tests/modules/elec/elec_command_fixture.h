#pragma once

#include "modules/elec/domain/elec_device_plan.h"
#include "modules/elec/domain/elec_rule_config.h"
#include "modules/elec/elec_commands.h"
#include "persistence/file_io.h"
#include "state/app_controller.h"
#include "support/manual_timing.h"
#include "support/temp_storage.h"

#include <QDir>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace kvq::testing {

// A ledger device; the plan derives its IO from the kind.
inline ElecDeviceSpec device(const QString& id, const QString& name, const QString& cabinet = QString(),
    const QString& zone = QString(), ElecDeviceKind kind = ElecDeviceKind::motor)
{
    ElecDeviceSpec d;
    d.id = id;
    d.name = name;
    d.cabinetCode = cabinet;
    d.zoneCode = zone;
    d.kind = kind;
    d.powerKw = 2.2;
    return d;
}

inline ElecComponent component(const QString& id, double x, double y, const QString& cabinet = QString())
{
    ElecComponent c;
    c.id = id;
    c.ref = id;
    c.x = x;
    c.y = y;
    c.cabinet = cabinet;
    return c;
}

// A controller on a temporary data folder with the electrical module active and its own rules
// file, counting notifications.
class ElecTest : public ::testing::Test {
protected:
    ElecTest()
    {
        c = std::make_unique<AppController>(
            ts.storage, std::make_unique<test::ManualTicker>(), std::make_unique<test::ManualClock>());
        rules = std::make_unique<ElecRuleConfig>(ts.storage);
        rules->load();
        c->elec().setRuleConfig(*rules);
        c->setModuleId(ModuleIds::elec, QString());
        c->addListener([this] { ++notifications; });
    }

    ElecCommands& e() { return c->elec(); }
    const ElecDoc& doc() const { return *c->project().elec; }

    // Installs the document as an opened, clean one; notifications start from zero.
    void open(const ElecDocPtr& d)
    {
        e().loadElecDoc(d, ts.path(QStringLiteral("plant.elec.json")));
        notifications = 0;
    }
    // Opens the ledger with its plan run.
    void openDevices(const QList<ElecDeviceSpec>& devices)
    {
        open(elecApplyDevicePlan(*ElecDoc::empty()->copyWith({ .devices = devices }), c->clock()));
    }

    QStringList cabinetCodes() const
    {
        QStringList codes;
        for (const ElecCabinetSpec& cab : doc().cabinetSpecs)
            codes.append(cab.code);
        return codes;
    }

    // What every document edit leaves: dirty, no undo entry, one notification.
    void expectEdit(const QString& status)
    {
        EXPECT_EQ(c->status(), status);
        EXPECT_TRUE(c->dirty());
        EXPECT_FALSE(c->canUndo());
        EXPECT_EQ(notifications, 1);
    }

    test::TempStorage ts;
    std::unique_ptr<AppController> c;
    std::unique_ptr<ElecRuleConfig> rules;
    int notifications = 0;
};

} // namespace kvq::testing
