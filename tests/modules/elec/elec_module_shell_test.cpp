// The electrical module's documents through the real descriptor and shell.

#include "modules/elec/domain/elec_rule_config.h"
#include "modules/elec/elec_commands.h"
#include "modules/sequence/sequence_shell.h"
#include "persistence/file_io.h"

#include <QFile>

namespace kvq {
namespace {

using test::settle;
using test::withAccessibleName;

TEST(ElecModuleShell, NewFromTheHomeCardSavedAndReopenedFromTheRecentRow)
{
    test::SequenceShell f({ QStringLiteral("sequence"), QStringLiteral("elec") });
    AppController& c = *f.controller;
    ElecRuleConfig rules(f.ts.storage);
    rules.load();
    c.elec().setRuleConfig(rules);

    QTest::mouseClick(withAccessibleName(f.shell, QStringLiteral("moduleCard"), QStringLiteral("elec")), Qt::LeftButton);
    settle();
    ASSERT_EQ(c.moduleId(), QStringLiteral("elec"));
    const ElecDoc& doc = *c.project().elec;
    // The rules file's eight devices, numbered by the plan.
    ASSERT_EQ(doc.devices.size(), 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(doc.devices[i].id, rules.sampleDevices()[i].id);
        EXPECT_FALSE(doc.devices[i].tag.isEmpty());
    }
    EXPECT_EQ(doc.templateName, "devicePlan");
    EXPECT_FALSE(doc.cabinetSpecs.isEmpty());
    EXPECT_EQ(c.elec().elecSelectedCabinet(), doc.cabinetSpecs.first().code);
    EXPECT_TRUE(c.dirty());

    const QString path = f.ts.path("plant.elec.json");
    f.nextPick = path;
    f.key(Qt::Key_S, Qt::ControlModifier);
    ASSERT_FALSE(c.dirty());
    const QByteArray saved = readFileBytes(path);
    ASSERT_EQ(saved, c.project().elec->encode());
    // A second save keeps the first file as ".bak".
    f.key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(readFileBytes(path + ".bak"), saved);

    f.reopenFromRecent();
    ASSERT_EQ(c.moduleId(), QStringLiteral("elec"));
    EXPECT_EQ(c.project().elec->encode(), saved);
    EXPECT_EQ(c.elecPath(), path);
    EXPECT_FALSE(c.dirty());
    EXPECT_EQ(c.status(), "已读 plant.elec.json");
}

} // namespace
} // namespace kvq
