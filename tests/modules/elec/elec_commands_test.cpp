// The ledger, mechanism, basis, view and viewport commands of the electrical module.

#include "elec_command_fixture.h"
#include "modules/elec/domain/elec_device_plan.h"

#include <cmath>
#include <functional>

namespace kvq::testing {
namespace {

// Runs the electrical commands one after another and checks the document they leave, the status
// text, the view, the selected cabinet and the number of notifications. Most tests load a ledger
// through openDevices or open, act through e() and read the result through doc(). An edit puts a
// new document into the project, so a pointer held from before tells whether anything was
// replaced. View, cabinet, zoom and pan changes follow another rule: they must leave the document
// clean. The two ElecZones tests call the zone functions directly, without a controller.
const QList<ElecDeviceSpec> twoCabinets
    = { device("D1", "提升机", "1Q101DQQD1"), device("D2", "输送机", "1Q201DQQD1") };

TEST_F(ElecTest, LedgerEditsRunThePlanAndReplaceTheDocumentWithoutUndo)
{
    // The copy keeps the id D2 and its cabinet, so the update must replace the second entry in
    // place and leave both cabinets standing.
    ElecDeviceSpec renamed = twoCabinets[1];
    renamed.name = QStringLiteral("皮带机");
    const struct {
        const char* what;
        std::function<void(ElecCommands&)> run;
        QString status;
        QStringList names;
        QStringList cabinets;
    } cases[] = {
        { "add", [](ElecCommands& e) { e.addElecDevice(device("D3", "真空泵", "1Q603")); },
            QStringLiteral("已添加设备 真空泵"), { "提升机", "输送机", "真空泵" },
            { "1Q101DQQD1", "1Q201DQQD1", "1Q603" } },
        { "update", [&](ElecCommands& e) { e.updateElecDevice(renamed); },
            QStringLiteral("已更新设备 皮带机"), { "提升机", "皮带机" }, { "1Q101DQQD1", "1Q201DQQD1" } },
        { "delete", [](ElecCommands& e) { e.deleteElecDevice(QStringLiteral("D1")); },
            QStringLiteral("已删除设备"), { "输送机" }, { "1Q201DQQD1" } },
        { "assign",
            [](ElecCommands& e) {
                // D2 was the only device in 1Q201DQQD1, so after the move the new plan holds D1's
                // cabinet alone.
                e.assignElecDeviceCabinet(QStringLiteral("D2"), QStringLiteral("1Q101DQQD1"));
            },
            QStringLiteral("已调整设备归属：1Q101DQQD1"), { "提升机", "输送机" }, { "1Q101DQQD1" } },
        { "unknown id", [](ElecCommands& e) { e.deleteElecDevice(QStringLiteral("D9")); },
            QStringLiteral("已删除设备"), { "提升机", "输送机" }, { "1Q101DQQD1", "1Q201DQQD1" } },
        { "refresh", [](ElecCommands& e) { e.refreshElecDevicePlan(); }, QString(), { "提升机", "输送机" },
            { "1Q101DQQD1", "1Q201DQQD1" } },
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // Every case starts from a freshly opened two-device ledger, so the cases do not depend on
        // their order.
        openDevices(twoCabinets);
        const ElecDocPtr before = c->project().elec;
        k.run(e());
        QStringList names;
        for (const ElecDeviceSpec& d : doc().devices)
            names.append(d.name);
        EXPECT_EQ(names, k.names);
        EXPECT_EQ(cabinetCodes(), k.cabinets);
        EXPECT_EQ(doc().templateName, "devicePlan");
        // Holds for the unknown id and the plain refresh too: the ledger stays equal, yet the plan
        // still yields a new document.
        EXPECT_NE(c->project().elec, before);
        // The refresh case leaves its status empty because its message counts planned cabinets and
        // IO rows, which are read from the document after the run.
        const QString status = k.status.isEmpty() ? QStringLiteral("已刷新：%1 面柜 / %2 IO")
                                                        .arg(doc().cabinetSpecs.size())
                                                        .arg(elecIoRows(doc()).size())
                                                  : k.status;
        expectEdit(status);
        EXPECT_EQ(e().elecView(), ElecOutputView::devices);
    }
}

TEST_F(ElecTest, TheSelectedCabinetStaysWhileItExistsElseMovesToTheFirstOrNone)
{
    openDevices(twoCabinets);
    e().setElecSelectedCabinet(QStringLiteral("1Q201DQQD1"));
    // The new device brings a third cabinet, but the selected one is still in the plan and
    // therefore stays.
    e().addElecDevice(device("D3", "真空泵", "1Q603"));
    EXPECT_EQ(e().elecSelectedCabinet(), "1Q201DQQD1");
    // Removing D2 takes 1Q201DQQD1 out of the plan, so the selection falls back to the first
    // cabinet left.
    e().deleteElecDevice(QStringLiteral("D2"));
    EXPECT_EQ(e().elecSelectedCabinet(), "1Q101DQQD1");
    // A document without cabinets leaves none to select.
    open(ElecDoc::empty());
    // The setter takes the code although this document has no cabinets; it is the refresh after it
    // that clears the selection.
    e().setElecSelectedCabinet(QStringLiteral("1Q101DQQD1"));
    e().refreshElecDevicePlan();
    EXPECT_EQ(e().elecSelectedCabinet(), std::nullopt);
}

TEST_F(ElecTest, AnEmptyLedgerRefusesRenumberingAndAutomaticAssignment)
{
    // Both commands take no arguments, so one loop can run them through member pointers.
    for (auto run :
        { &ElecCommands::renumberElecDeviceSerials, &ElecCommands::autoAssignElecCabinetsByZone }) {
        openDevices({});
        const ElecDocPtr before = c->project().elec;
        (e().*run)();
        EXPECT_EQ(c->status(), "设备流水账为空");
        EXPECT_FALSE(c->dirty());
        EXPECT_EQ(c->project().elec, before);
        // The refusal notifies once for its status text, while the document pointer and the dirty
        // flag stay as they were.
        EXPECT_EQ(notifications, 1);
    }
}

TEST_F(ElecTest, RenumberingNumbersTheLedgerFromTheBasis)
{
    ElecDesignBasis basis;
    basis.tagPrefix = QStringLiteral("2B");
    basis.tagSeparator = QStringLiteral("-");
    // The first device takes the start number and the next one more, in ledger order: prefix,
    // separator and number join to 2B-7 for D1 and 2B-8 for D2.
    basis.tagStart = 7;
    open(ElecDoc::empty()->copyWith({ .devices = twoCabinets, .basis = basis }));
    e().renumberElecDeviceSerials();
    expectEdit(QStringLiteral("已按顺序重排流水号：2B-1…n"));
    EXPECT_EQ(doc().devices[0].tag, "2B-7");
    EXPECT_EQ(doc().devices[1].tag, "2B-8");
}

TEST(ElecZones, AutomaticAssignmentNumbersCabinetsPerZoneAndDerivesZones)
{
    // A device without cabinet or zone goes to zone 1Q000, so D1 and D4 get numbers 1 and 2 there.
    // D2 and D7 name zone 1Q101 and also get 1 and 2. The code D3 already has is trimmed and kept
    // without using up a number, so D2 and D3 share 1Q101DQQD1 and D7 is not pushed on to 3. D5
    // and D6 keep their codes; only D5's begins with a zone.
    const QList<ElecDeviceSpec> ledger = {
        device("D1", "a"),
        device("D2", "b", QString(), QStringLiteral(" 1Q101 ")),
        device("D3", "c", QStringLiteral(" 1Q101DQQD1 ")),
        device("D4", "d"),
        device("D5", "e", QStringLiteral("1Q401DQQD3")),
        device("D6", "f", QStringLiteral("MCC-2")),
        device("D7", "g", QString(), QStringLiteral("1Q101")),
    };
    const struct {
        QString cabinet;
        QString zone;
    } expected[] = {
        { "1Q000DQQD1", "1Q000" },
        { "1Q101DQQD1", " 1Q101 " }, // the given zone stays untrimmed
        { "1Q101DQQD1", "1Q101" },
        { "1Q000DQQD2", "1Q000" },
        { "1Q401DQQD3", "1Q401" },
        { "MCC-2", "" },
        { "1Q101DQQD2", "1Q101" },
    };
    const QList<ElecDeviceSpec> assigned = elecDevicesAssignedByZone(ledger);
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(assigned[i].cabinetCode, expected[i].cabinet);
        EXPECT_EQ(assigned[i].zoneCode, expected[i].zone);
        EXPECT_EQ(assigned[i].name, ledger[i].name);
    }
    // Every call counts from 1 again in every zone.
    EXPECT_EQ(elecDevicesAssignedByZone(ledger), assigned);
}

TEST(ElecZones, AnAssignedCabinetFillsOnlyABlankZone)
{
    // The zone is read from the very start of the code and the code is not trimmed here, so a
    // leading blank or "A-" gives none. It ends where the digits end: 1Q12X gives 1Q12. A zone of
    // blanks counts as empty, while " 1Q9 " is kept with its blanks.
    const struct {
        QString zone;
        QString cabinet;
        QString newZone;
    } cases[] = {
        { "", "1Q401DQQD3", "1Q401" },
        { "", " 1Q401DQQD3", "" },
        { "", "A-1Q4", "" },
        { " 1Q9 ", "1Q401DQQD3", " 1Q9 " },
        { "  ", "1Q12X", "1Q12" },
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.cabinet.toStdString());
        // The device sits in 1Q101DQQD1, so a result of 1Q101 would mean that the zone came from
        // its old cabinet and not from the code passed in.
        EXPECT_EQ(elecZoneForCabinet(device("D1", "a", QStringLiteral("1Q101DQQD1"), k.zone), k.cabinet),
            k.newZone);
    }
}

TEST_F(ElecTest, AssignmentCommandsStoreTheCabinetsAndPlan)
{
    // D2 already has a cabinet and keeps it, yet the status counts both devices.
    openDevices({ device("D1", "a"), device("D2", "b", QStringLiteral("1Q201DQQD1")) });
    e().autoAssignElecCabinetsByZone();
    expectEdit(QStringLiteral("已按分区自动分配 2 台设备到电柜；可继续修改"));
    // Ledger edits end on the devices view; automatic assignment turns to the cabinets instead.
    EXPECT_EQ(e().elecView(), ElecOutputView::cabinets);
    EXPECT_EQ(doc().devices[0].cabinetCode, "1Q000DQQD1");
    EXPECT_EQ(cabinetCodes(), QStringList({ "1Q000DQQD1", "1Q201DQQD1" }));

    // The given code is stored untrimmed.
    e().assignElecDeviceCabinet(QStringLiteral("D2"), QStringLiteral(" 1Q301DQQD1"));
    EXPECT_EQ(doc().devices[1].cabinetCode, " 1Q301DQQD1");
    EXPECT_EQ(c->status(), "已调整设备归属： 1Q301DQQD1");
}

// A device moved into a cabinet takes the cabinet's zone: the zone its record has, else the one
// its code begins with; a cabinet without either leaves the device's zone as it was. The plan then
// files the cabinet under that zone.
TEST_F(ElecTest, AMovedDeviceTakesTheZoneOfItsNewCabinet)
{
    // The zone 1Q6xx cannot be read from the code 1Q601, so a move into that cabinet shows that
    // the zone on its record comes before the one in its code.
    openDevices(
        { device("D1", "a", QStringLiteral("1Q101DQQD1")), device("D2", "b", QStringLiteral("1Q101DQQD1")),
            device("D3", "c", QStringLiteral("1Q601"), QStringLiteral("1Q6xx")) });
    // D2 was given no zone, so this one was filled in from its cabinet code. The moves below
    // therefore have to replace a zone that is not blank, which elecZoneForCabinet by itself does
    // not do.
    ASSERT_EQ(doc().devices[1].zoneCode, "1Q101");
    const struct {
        const char* cabinet;
        const char* zone;
    } moves[] = {
        { "1Q401DQQD1", "1Q401" }, // a new cabinet: the zone its code begins with
        { "1Q601", "1Q6xx" }, // a cabinet with a zone of its own
        { "MCC-2", "1Q6xx" }, // no zone to take: the device keeps its own
        { " 1Q201DQQD3 ", "1Q201" },
    };
    // The moves build on one another and must stay in this order: MCC-2 has no zone to give, so
    // the expected 1Q6xx is the one left by the move before it.
    for (const auto& m : moves) {
        SCOPED_TRACE(m.cabinet);
        e().assignElecDeviceCabinet(QStringLiteral("D2"), QString::fromUtf8(m.cabinet));
        EXPECT_EQ(doc().devices[1].cabinetCode, QString::fromUtf8(m.cabinet));
        EXPECT_EQ(doc().devices[1].zoneCode, QString::fromUtf8(m.zone));
        // The device stores the code with its blanks, while the planned cabinet is looked up by
        // the trimmed code.
        for (const ElecCabinetSpec& cab : doc().cabinetSpecs)
            if (cab.code == QString::fromUtf8(m.cabinet).trimmed()) {
                EXPECT_EQ(cab.zone, QString::fromUtf8(m.zone)) << "the plan files the cabinet under the zone";
            }
    }
    EXPECT_EQ(doc().devices[0].zoneCode, "1Q101") << "the other devices keep theirs";
}

TEST_F(ElecTest, MechanismEditsKeepViewSelectionAndZoom)
{
    // Deleting M1 must take it out of the others' links and keep the order of the rest: M2 goes
    // from M1, M3, M2 to M3, M2, its link to itself included, and M3 ends with an empty list.
    const QList<ElecMechanismSpec> mechanisms = {
        { "M1", "提升", "D1", "", { "M2", "M3" }, "", "" },
        { "M2", "输送", "D2", "", { "M1", "M3", "M2" }, "", "" },
        { "M3", "料仓", "D2", "", { "M1" }, "", "" },
    };
    open(ElecDoc::empty()->copyWith({ .devices = twoCabinets, .mechanisms = mechanisms, .zoom = 2.5 }));
    e().setElecView(ElecOutputView::topology);
    e().setElecSelectedCabinet(QStringLiteral("1Q201DQQD1"));
    // The view and cabinet changes above notify as well, so the count starts again before the edit
    // under test.
    notifications = 0;

    e().deleteElecMechanism(QStringLiteral("M1"));
    expectEdit(QStringLiteral("已删除机构 M1 及其联动引用"));
    ASSERT_EQ(doc().mechanisms.size(), 2);
    EXPECT_EQ(doc().mechanisms[0].links, QStringList({ "M3", "M2" }));
    EXPECT_EQ(doc().mechanisms[1].links, QStringList());
    EXPECT_EQ(doc().zoom, 2.5);
    EXPECT_EQ(e().elecView(), ElecOutputView::topology);
    EXPECT_EQ(e().elecSelectedCabinet(), "1Q201DQQD1");

    e().addElecMechanism({ "M4", "阀组", "D1", "", {}, "", "" });
    EXPECT_EQ(c->status(), "已添加机构 M4 阀组");
    // The same id M4 makes this a replacement, so the list stays at three: M2, M3 and M4.
    e().updateElecMechanism({ "M4", "新阀组", "D1", "", {}, "", "" });
    EXPECT_EQ(c->status(), "已更新机构 M4 新阀组");
    EXPECT_EQ(doc().mechanisms.last().name, "新阀组");
    EXPECT_EQ(doc().mechanisms.size(), 3);
    // Deleting a device leaves the mechanisms that name it.
    e().deleteElecDevice(QStringLiteral("D2"));
    EXPECT_EQ(doc().mechanisms.size(), 3);
}

TEST_F(ElecTest, TheDescriptionChangesOnlyWhenItDiffers)
{
    open(ElecDoc::empty()->copyWith({ .description = QStringLiteral("上料线") }));
    // A status of its own lets the test see that a changed description marks the document dirty
    // without writing a message.
    c->setStatus(QStringLiteral("前一条"));
    notifications = 0;
    e().setElecDescription(QStringLiteral("上料线"));
    EXPECT_EQ(notifications, 0);
    EXPECT_FALSE(c->dirty());
    e().setElecDescription(QStringLiteral("上料线 正反转"));
    EXPECT_EQ(doc().description, "上料线 正反转");
    EXPECT_EQ(c->status(), "前一条");
    EXPECT_TRUE(c->dirty());
    EXPECT_EQ(notifications, 1);
}

TEST_F(ElecTest, ANewBasisReplansAndBecomesTheDefaultOfNewDocuments)
{
    openDevices(twoCabinets);
    ElecDesignBasis basis;
    basis.tagPrefix = QStringLiteral("3C");
    basis.tagSeparator = QStringLiteral(".");
    e().setElecBasis(basis);
    expectEdit(QStringLiteral("已更新电气设计原则（位号 3C.流水号）"));
    EXPECT_EQ(doc().basis, basis);
    EXPECT_TRUE(doc().devices[0].tag.startsWith("3C."));
    EXPECT_EQ(rules->basis(), basis);
    // A second config that reads the same storage shows that the basis reached the file and not
    // just the object in memory.
    ElecRuleConfig reread(ts.storage);
    reread.load();
    EXPECT_EQ(reread.basis(), basis);
}

TEST_F(ElecTest, ABasisWhoseRulesFileCannotBeWrittenSaysSoAndStillApplies)
{
    openDevices(twoCabinets);
    // A folder where the rules file should be makes the write fail.
    QFile::remove(rules->file());
    // The file has to be gone first, because mkpath cannot make a folder where a file of that name
    // stands.
    ASSERT_TRUE(QDir().mkpath(rules->file()));
    ElecDesignBasis basis;
    // Only the prefix is set, so the underscore in the expected status is the default separator.
    basis.tagPrefix = QStringLiteral("4D");
    e().setElecBasis(basis);
    expectEdit(QStringLiteral("已更新电气设计原则（位号 4D_流水号）；新建文档的默认设计原则未能保存"));
    EXPECT_EQ(doc().basis, basis);
}

TEST_F(ElecTest, ViewAndCabinetChangesNeitherDirtyNorRepeat)
{
    openDevices(twoCabinets);
    // This view and this cabinet are already current after loading, so neither call may notify or
    // replace the status.
    e().setElecView(ElecOutputView::devices);
    e().setElecSelectedCabinet(QStringLiteral("1Q101DQQD1"));
    EXPECT_EQ(notifications, 0);
    EXPECT_EQ(c->status(), "已读 plant.elec.json");

    e().setElecView(ElecOutputView::simplified);
    EXPECT_EQ(c->status(), "电气输出：网络拓扑");
    e().setElecSelectedCabinet(QStringLiteral("1Q201DQQD1"));
    EXPECT_EQ(c->status(), "已钻取电柜 1Q201DQQD1");
    // A code no cabinet has is taken as given.
    e().setElecSelectedCabinet(QStringLiteral("X9"));
    EXPECT_EQ(e().elecSelectedCabinet(), "X9");
    // One for the simplified view and one for each of the two cabinet codes that differed from the
    // current one.
    EXPECT_EQ(notifications, 3);
    EXPECT_FALSE(c->dirty());
}

TEST_F(ElecTest, TheFitPlacesTheViewsContentInTheRecordedCanvas)
{
    open(ElecDoc::empty()->copyWith({ .components = QList<ElecComponent> { component("E1", 100, 100) } }));
    e().setElecView(ElecOutputView::topology);
    notifications = 0;

    // A canvas this narrow gives no fit, so the zoom stays at 1.
    e().setElecViewportSize(QSizeF(19, 600));
    e().elecFitFromViewport();
    EXPECT_EQ(doc().zoom, 1);

    e().setElecViewportSize(QSizeF(800, 600));
    e().elecFitFromViewport();
    // The width decides: the content with its margin is 240 wide, so the zoom is 800 / 240 =
    // 3.3333. The pan then brings the middle of the content, (100, 105), to the middle of the
    // canvas: 400 - 100 * 3.3333 = 66.67 and 300 - 105 * 3.3333 = -50.
    EXPECT_NEAR(doc().zoom, 800.0 / 240, 1e-9);
    EXPECT_NEAR(doc().panX, 66.6667, 1e-3);
    EXPECT_NEAR(doc().panY, -50, 1e-9);
    // Neither recording the canvas size nor fitting notifies, unlike elecZoomAt and
    // setElecViewTransform.
    EXPECT_EQ(notifications, 0);
    EXPECT_FALSE(c->dirty());

    // The simplified view of one group: (60, 50)-(360, 250) grown by 30.
    e().setElecView(ElecOutputView::simplified);
    e().elecFitFromViewport();
    // The grown box is 360 by 260. The smaller of 800 / 360 = 2.22 and 600 / 260 = 2.31 wins, so
    // that both sides fit; its left edge at 30 gives a pan of -66.67.
    EXPECT_NEAR(doc().zoom, 800.0 / 360, 1e-9);
    EXPECT_NEAR(doc().panX, (800 - 360 * doc().zoom) / 2 - 30 * doc().zoom, 1e-9);

    // Nothing to fit in the simplified view without component groups.
    open(ElecDoc::empty()->copyWith({ .devices = twoCabinets, .zoom = 1.5 }));
    e().setElecView(ElecOutputView::simplified);
    e().elecFitFromViewport();
    EXPECT_EQ(doc().zoom, 1.5);

    // Components at coordinates that are not finite give no fit; nothing that is not a number is
    // stored.
    open(ElecDoc::empty()->copyWith({ .components = QList<ElecComponent> { component("E1", NAN, 100) } }));
    e().setElecView(ElecOutputView::topology);
    e().elecFitFromViewport();
    EXPECT_EQ(doc().zoom, 1);
    EXPECT_EQ(doc().panX, 0);
}

TEST_F(ElecTest, ZoomingKeepsTheFocalPointAndStopsAtTheBounds)
{
    // The product is held between 0.02 and 200: 150 * 2 = 300 stops at 200, and 0.03 * 0.5 = 0.015
    // stops at 0.02. A stored zoom that is negative or not a number also counts as 1.
    const struct {
        double zoom;
        double factor;
        double expected;
    } cases[] = {
        { 2, 1.18, 2.36 },
        { 150, 2, 200 },
        { 0.03, 0.5, 0.02 },
        { 0, 2, 2 }, // a stored zoom of 0 counts as 1
        { -3, 0.5, 0.5 },
        { NAN, 1.18, 1.18 },
    };
    const QPointF focal(300, 200);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.zoom);
        open(ElecDoc::empty()->copyWith({ .zoom = k.zoom, .panX = 40, .panY = -10 }));
        const double z = std::isfinite(k.zoom) && k.zoom > 0 ? k.zoom : 1;
        // The document point under the focal point before the zoom. In the first case it is (260,
        // 210) / 2 = (130, 105); at zoom 2.36 the pan must become 300 - 130 * 2.36 = -6.8 and 200
        // - 105 * 2.36 = -47.8. At a bound the pan has to follow the limited zoom, or the point
        // would slip away.
        const QPointF under = (focal - QPointF(40, -10)) / z;
        e().elecZoomAt(focal, k.factor);
        EXPECT_NEAR(doc().zoom, k.expected, 1e-9);
        EXPECT_NEAR(under.x() * doc().zoom + doc().panX, focal.x(), 1e-6);
        EXPECT_NEAR(under.y() * doc().zoom + doc().panY, focal.y(), 1e-6);
        EXPECT_FALSE(c->dirty());
        EXPECT_EQ(notifications, 1);
    }
}

TEST_F(ElecTest, ViewTransformsStoreFiniteValuesOnly)
{
    open(ElecDoc::empty());
    // Without a third argument the zoom stays as it is.
    e().setElecViewTransform(10, 20);
    EXPECT_EQ(doc().panX, 10);
    EXPECT_EQ(doc().zoom, 1);
    e().setElecViewTransform(5, 6, 3);
    EXPECT_EQ(doc().zoom, 3);
    EXPECT_EQ(notifications, 2);
    EXPECT_FALSE(c->dirty());
    EXPECT_FALSE(c->canUndo());

    const ElecDocPtr before = c->project().elec;
    e().setElecViewTransform(NAN, 6);
    e().setElecViewTransform(5, INFINITY);
    e().setElecViewTransform(5, 6, 0);
    e().setElecViewTransform(5, 6, NAN);
    e().elecZoomAt(QPointF(10, 10), NAN);
    // One bad value drops the whole call, so the document pointer itself is unchanged.
    EXPECT_EQ(c->project().elec, before);
}

} // namespace
} // namespace kvq::testing
