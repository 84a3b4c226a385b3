// The electrical module's descriptor and its documents: new, opened and saved.

#include "elec_command_fixture.h"
#include "modules/elec/elec_module.h"
#include "persistence/storage.h"

#include <QFile>

namespace kvq::testing {
namespace {

// Takes the module descriptor through creating, loading and saving a document against a live
// controller. The descriptor is const, and what its calls change is read back from the controller:
// document, path, dirty flag, status and undo history. The failure tests note that state first and
// expect it unchanged after the exception.
const ElecModule module;

TEST_F(ElecTest, ANewDocumentIsTheRulesFileSampleWithItsPlan)
{
    c->setStatus(QStringLiteral("x"));
    c->_mutate(c->project()); // an undo entry that the new document clears
    e().setElecView(ElecOutputView::topology);
    // With a usable canvas recorded a fit could change the zoom, so the zoom of 1 and pan of 0
    // below show that a new document is not fitted.
    e().setElecViewportSize(QSizeF(800, 600));
    notifications = 0;
    module.newDocument(*c);

    EXPECT_EQ(doc().devices.size(), 8);
    EXPECT_EQ(doc().mechanisms.size(), 15);
    EXPECT_EQ(doc().templateName, "devicePlan");
    ASSERT_FALSE(doc().cabinetSpecs.isEmpty());
    EXPECT_EQ(doc().cabinetSpecs.first().code, "1Q101DQQD1");
    EXPECT_EQ(e().elecSelectedCabinet(), "1Q101DQQD1");
    EXPECT_EQ(e().elecView(), ElecOutputView::devices);
    EXPECT_EQ(doc().zoom, 1);
    EXPECT_EQ(doc().panX, 0);
    EXPECT_EQ(module.filePath(*c), std::nullopt);
    expectEdit(QStringLiteral("电气架构：已载入基础示例设备 / 机构，可直接修改或清空"));
    EXPECT_FALSE(c->canRedo());
}

TEST_F(ElecTest, OpeningTakesTheFileAsItIs)
{
    ElecCabinetSpec cab;
    cab.code = QStringLiteral("1Q601");
    // No device stands in cabinet 1Q601, so a plan run on loading would not leave this document
    // equal.
    const ElecDocPtr withCabinet = ElecDoc::empty()->copyWith(
        { .devices = QList<ElecDeviceSpec> { device("D1", "泵") }, .cabinetSpecs = QList<ElecCabinetSpec> { cab }, .zoom = 2.5, .panX = -40 });
    e().setElecView(ElecOutputView::topology);
    c->_mutate(c->project());
    notifications = 0;

    // The backslash path must still give the bare name a.elec.json in the status, while filePath
    // returns it whole.
    module.loadDocument(*c, withCabinet->encode(), QStringLiteral("C:\\plants\\a.elec.json"));
    EXPECT_EQ(doc(), *withCabinet); // no plan is run; zoom and pan stay
    EXPECT_EQ(e().elecSelectedCabinet(), "1Q601");
    EXPECT_EQ(e().elecView(), ElecOutputView::devices);
    EXPECT_EQ(c->status(), "已读 a.elec.json");
    EXPECT_EQ(module.filePath(*c), "C:\\plants\\a.elec.json");
    EXPECT_FALSE(c->dirty());
    EXPECT_FALSE(c->canUndo());
    EXPECT_EQ(notifications, 1);

    module.loadDocument(*c, ElecDoc::empty()->encode(), QStringLiteral("/p/b.elec.json"));
    // The cabinet selected for the earlier file must not carry over to one without cabinets.
    EXPECT_EQ(e().elecSelectedCabinet(), std::nullopt);
}

TEST_F(ElecTest, AFileThatDoesNotDecodeLeavesEverythingAsItWas)
{
    module.newDocument(*c);
    const ElecDocPtr before = c->project().elec;
    notifications = 0;
    // Three depths of failure: text that is not JSON, an object where the device list belongs, and
    // a zoom given as a string.
    for (const char* text : { "not json", R"({"devices":{}})", R"({"view":{"zoom":"2"}})" }) {
        SCOPED_TRACE(text);
        // Decoding has to succeed before the controller is touched, or the checks below would find
        // a changed document or a notification.
        EXPECT_ANY_THROW(module.loadDocument(*c, text, QStringLiteral("/p/bad.elec.json")));
        EXPECT_EQ(c->project().elec, before);
        EXPECT_EQ(module.filePath(*c), std::nullopt);
        EXPECT_EQ(notifications, 0);
    }
}

TEST_F(ElecTest, SavingWritesTheDocumentWithABackupIntoNewFolders)
{
    module.newDocument(*c);
    const QString path = ts.path(QStringLiteral("new/deeper/plant.elec.json"));
    module.saveTo(*c, path);
    EXPECT_EQ(readFileBytes(path), doc().encode());
    // The first save has no earlier file to back up.
    EXPECT_FALSE(QFile::exists(path + ".bak"));
    EXPECT_EQ(c->status(), "已保存 plant.elec.json（含 .bak 备份）");
    EXPECT_EQ(module.filePath(*c), path);
    EXPECT_FALSE(c->dirty());
    EXPECT_TRUE(c->lastSaveAt());

    const QByteArray first = readFileBytes(path);
    // This edit makes the second save differ from the first, so the backup can be told from the
    // new file.
    e().addElecDevice(device("D9", "新泵", QStringLiteral("1Q603")));
    notifications = 0;
    module.saveTo(*c, path);
    EXPECT_EQ(readFileBytes(path + ".bak"), first);
    EXPECT_EQ(readFileBytes(path), doc().encode());
    EXPECT_EQ(notifications, 1);
}

TEST_F(ElecTest, AFailedSaveKeepsPathDirtyFlagAndStatus)
{
    module.newDocument(*c);
    // A folder stands where the file should go.
    const QString path = ts.path(QStringLiteral("taken.elec.json"));
    // The folder makes the write fail; the new document's dirty flag and status must outlast the
    // exception.
    ASSERT_TRUE(QDir().mkpath(path));
    const QString status = c->status();
    EXPECT_ANY_THROW(module.saveTo(*c, path));
    EXPECT_EQ(module.filePath(*c), std::nullopt);
    EXPECT_TRUE(c->dirty());
    EXPECT_EQ(c->status(), status);
}

} // namespace
} // namespace kvq::testing
