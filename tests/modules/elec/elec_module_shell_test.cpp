// The electrical module's documents through the real descriptor and shell.

#include "modules/elec/domain/elec_rule_config.h"
#include "modules/elec/elec_commands.h"
#include "modules/sequence/sequence_shell.h"
#include "persistence/file_io.h"

#include <QAbstractButton>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

namespace kvq {
namespace {

using test::settle;
using test::withAccessibleName;

// The shell with its own rules file; a new electrical document from the home card.
struct ElecShell {
    // The rules have to be loaded and handed over before the click, because the new document takes
    // its sample devices from them. settle() then lets the shell finish opening the page before a
    // test looks at it.
    ElecShell()
    {
        rules.load();
        c.elec().setRuleConfig(rules);
        QTest::mouseClick(
            withAccessibleName(f.shell, QStringLiteral("moduleCard"), QStringLiteral("elec")), Qt::LeftButton);
        settle();
    }

    // The member order matters: the controller reference and the rules' storage both come from f,
    // so f must be built first.
    test::SequenceShell f { { QStringLiteral("sequence"), QStringLiteral("elec") } };
    AppController& c = *f.controller;
    ElecRuleConfig rules { f.ts.storage };
};

TEST(ElecModuleShell, NewFromTheHomeCardSavedAndReopenedFromTheRecentRow)
{
    ElecShell shell;
    test::SequenceShell& f = shell.f;
    AppController& c = shell.c;
    const ElecRuleConfig& rules = shell.rules;
    ASSERT_EQ(c.moduleId(), QStringLiteral("elec"));
    // Refers into the current document and is used only up to the save; after reopening, the test
    // reads the project again.
    const ElecDoc& doc = *c.project().elec;
    // The rules file's eight devices, numbered by the plan.
    ASSERT_EQ(doc.devices.size(), 8);
    for (int i = 0; i < 8; ++i) {
        // The sample keeps its order and ids; the tags are what the plan adds.
        EXPECT_EQ(doc.devices[i].id, rules.sampleDevices()[i].id);
        EXPECT_FALSE(doc.devices[i].tag.isEmpty());
    }
    EXPECT_EQ(doc.templateName, "devicePlan");
    EXPECT_FALSE(doc.cabinetSpecs.isEmpty());
    EXPECT_EQ(c.elec().elecSelectedCabinet(), doc.cabinetSpecs.first().code);
    EXPECT_TRUE(c.dirty());

    const QString path = f.ts.path("plant.elec.json");
    // The path the file picker will answer with, so it must be set before the key press.
    f.nextPick = path;
    f.key(Qt::Key_S, Qt::ControlModifier);
    ASSERT_FALSE(c.dirty());
    const QByteArray saved = readFileBytes(path);
    // The file holds exactly the encoded document, which lets the later checks compare bytes.
    ASSERT_EQ(saved, c.project().elec->encode());
    // A second save keeps the first file as ".bak".
    f.key(Qt::Key_S, Qt::ControlModifier);
    // Nothing is edited between the two saves, so the backup must equal the first file byte for
    // byte.
    EXPECT_EQ(readFileBytes(path + ".bak"), saved);

    f.reopenFromRecent();
    ASSERT_EQ(c.moduleId(), QStringLiteral("elec"));
    // Encoding again gives the same bytes, so reopening neither runs a new plan nor loses a field.
    EXPECT_EQ(c.project().elec->encode(), saved);
    EXPECT_EQ(c.elecPath(), path);
    EXPECT_FALSE(c.dirty());
    EXPECT_EQ(c.status(), "已读 plant.elec.json");
}

// A user's road through the workspace: the home card, every output tab, a device added through
// the device dialog on the ledger page, then saved.
TEST(ElecModuleShell, PagesThenADeviceAddedThroughTheDialogAndSaved)
{
    ElecShell shell;
    test::SequenceShell& f = shell.f;
    AppController& c = shell.c;
    ASSERT_EQ(c.moduleId(), QStringLiteral("elec"));

    QList<QAbstractButton*> tabs;
    for (QAbstractButton* tab : f.shell->findChildren<QAbstractButton*>(QStringLiteral("elecViewTab")))
        if (tab->isVisible())
            tabs.append(tab);
    ASSERT_EQ(tabs.size(), 15);
    // Goes from the last tab to the first, so that the walk ends on view 0, the devices page,
    // where the button for a new device is looked up. The tabs must stand in the order of the enum
    // values, as the index is cast to the view.
    for (int i = 14; i >= 0; --i) {
        QTest::mouseClick(tabs[i], Qt::LeftButton);
        settle();
        EXPECT_EQ(c.elec().elecView(), ElecOutputView(i));
        EXPECT_TRUE(tabs[i]->isChecked());
    }
    ASSERT_EQ(c.elec().elecView(), ElecOutputView::devices);

    const qsizetype before = c.project().elec->devices.size();
    // The handler is registered before the click that opens the dialog, as it fills in the fields
    // and presses the save button.
    test::whenOpen([](QWidget* dialog) {
        ASSERT_TRUE(dialog);
        dialog->findChild<QLineEdit*>(QStringLiteral("elecDeviceName"))->setText(QStringLiteral("引风机"));
        dialog->findChild<QLineEdit*>(QStringLiteral("elecDevicePower"))->setText(QStringLiteral("7.5"));
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("保存设备"))
                b->click();
    });
    QAbstractButton* add = nullptr;
    for (QAbstractButton* b : f.shell->findChildren<QAbstractButton*>())
        if (b->isVisible() && b->text() == QStringLiteral("新增设备"))
            add = b;
    // Without this check a missing or hidden button would pass a null pointer to the click.
    ASSERT_TRUE(add);
    QTest::mouseClick(add, Qt::LeftButton);
    settle();
    // Taken only after the dialog has closed: adding a device puts a new document into the
    // project, and a reference from before would not show it.
    const ElecDoc& doc = *c.project().elec;
    ASSERT_EQ(doc.devices.size(), before + 1);
    EXPECT_EQ(doc.devices.last().name, QStringLiteral("引风机"));
    EXPECT_EQ(doc.devices.last().powerKw, 7.5);
    EXPECT_EQ(c.status(), QStringLiteral("已添加设备 引风机"));

    const QString path = f.ts.path("line.elec.json");
    f.nextPick = path;
    f.key(Qt::Key_S, Qt::ControlModifier);
    ASSERT_FALSE(c.dirty());
    // Decoding the written bytes checks the file itself and not the document still in memory.
    const ElecDocPtr saved = ElecDoc::decode(readFileBytes(path));
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->devices.size(), before + 1);
    EXPECT_EQ(saved->devices.last().name, QStringLiteral("引风机"));
}

} // namespace
} // namespace kvq
