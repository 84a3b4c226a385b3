/*
 * Runs the planner that turns a device ledger and a design basis into cabinets, wires, zones,
 * rules, pending items and findings, and compares the results with literal values. A shared helper
 * builds a document, lets a case edit it and plans it with a manual clock, so the results are
 * repeatable. Much of a plan follows from ledger order: serial numbers, cabinet order, element ids
 * such as CAB1D2 and the first cabinet's role as feeder. The tests therefore also fix what
 * survives planning: values typed into existing cabinets and zones, and pending items already
 * present.
 */
#include "modules/elec/domain/elec_device_plan.h"
#include "modules/elec/domain/elec_rule_config.h"
#include "support/manual_timing.h"

#include <gtest/gtest.h>
#include <limits>

namespace kvq {
namespace {

// A basis without any principle text and with both switches off: only what a case sets shows.
ElecDesignBasis bareBasis()
{
    ElecDesignBasis b;
    b.signalIsolation = false;
    b.interposingRelay = false;
    return b;
}

// The default voltage matters: a device without one adds a pending item, which would disturb cases
// about something else.
ElecDeviceSpec device(const char* name, const char* cabinet, double kw = 0, const char* voltage = "380V")
{
    return ElecDeviceSpec { .name = name, .powerKw = kw, .voltage = voltage, .cabinetCode = cabinet };
}

// The callback runs after devices and basis are set and before planning, so a case can add
// existing cabinets, zones or pending items for the planner to take into account.
ElecDocPtr plan(const QList<ElecDeviceSpec>& devices, const ElecDesignBasis& basis = bareBasis(),
    const std::function<void(ElecDoc&)>& more = {})
{
    ElecDoc doc;
    doc.devices = devices;
    doc.basis = basis;
    if (more)
        more(doc);
    // A new manual clock starts at the same time each run, so a test can compare the generation
    // time with that of another new clock.
    const test::ManualClock clock;
    return elecApplyDevicePlan(doc, clock);
}

QStringList codes(const QList<ElecCabinetSpec>& cabinets)
{
    QStringList out;
    for (const ElecCabinetSpec& c : cabinets)
        out.append(c.code);
    return out;
}

// Writes a wire as id, both ends, kind and net, for example "W1 CAB1-CAB1D1 power 1Q101→1A123_1",
// so one comparison covers order, numbering and content.
QStringList wireList(const QList<ElecWire>& wires)
{
    QStringList out;
    for (const ElecWire& w : wires)
        out.append(w.id + QLatin1Char(' ') + w.a + QStringLiteral("-") + w.b + QLatin1Char(' ')
            + elecEnumName(w.kind) + QLatin1Char(' ') + w.net);
    return out;
}

TEST(ElecPlan, EmptyLedgerChangesOnlyTheLedger)
{
    ElecDoc doc;
    doc.devices = {};
    // Each part gets a recognisable value so that the comparison at the end notices if planning an
    // empty ledger clears or rebuilds any of them.
    doc.cabinetSpecs = { ElecCabinetSpec { .code = "1Q601" } };
    doc.components = { ElecComponent { .id = "E01" } };
    doc.wires = { ElecWire { .id = "W02" } };
    doc.zones = { ElecZoneSpec { .code = "1Q1" } };
    doc.rules = { { "k", "v" } };
    doc.pendingItems = { { "c", "i" } };
    doc.issues = { ElecIssue { .code = "X" } };
    doc.templateName = "motorStart";
    doc.confidence = 0.45;
    doc.generatedAt = 7;
    const test::ManualClock clock;
    // The result equals the whole input, so even the generation time stays 7 and is not taken from
    // the clock.
    EXPECT_EQ(*elecApplyDevicePlan(doc, clock), doc);
}

TEST(ElecPlan, CabinetsInOrderOfFirstUseWithFeedsAndMainCabinet)
{
    // The devices are interleaved on purpose: D returns to the first cabinet after two others have
    // been opened, B has a blank cabinet, and 1Q601 is a main cabinet.
    const ElecDocPtr out = plan({ device("A", "1Q101DQQD1", 1), device("B", " ", 1), device("C", "1Q601", 0),
        device("D", "1Q101DQQD1", 1) });
    ASSERT_EQ(codes(out->cabinetSpecs), QStringList({ "1Q101DQQD1", "待分配柜", "1Q601" }));
    const ElecCabinetSpec& first = out->cabinetSpecs[0];
    const ElecCabinetSpec& unassigned = out->cabinetSpecs[1];
    const ElecCabinetSpec& main = out->cabinetSpecs[2];
    EXPECT_EQ(first.name, "1Q101DQQD1 控制柜");
    // The zone is the leading part of the cabinet code, before "DQQD1".
    EXPECT_EQ(first.zone, "1Q101");
    // Serial numbers follow the ledger and not the cabinet, so D is number 4 although it is the
    // second device here.
    EXPECT_EQ(first.devices, QStringList({ "1A123_1 A", "1A123_4 D" }));
    // The first cabinet has no earlier one to be fed from, so its source is an upstream board
    // outside the plan.
    EXPECT_EQ(first.feedFrom, "上级配电柜");
    EXPECT_EQ(first.feederBreaker, "按上级柜出线校核");
    EXPECT_EQ(first.plc, "");
    EXPECT_EQ(first.remoteStation, "PN 远程站 + DI16/DQ16");
    EXPECT_EQ(unassigned.name, "待分配设备柜");
    EXPECT_EQ(unassigned.zone, "");
    // Cabinets that name no source hang on the first cabinet, except a main cabinet, which is fed
    // from the transformer.
    EXPECT_EQ(unassigned.feedFrom, "1Q101DQQD1");
    EXPECT_EQ(main.feedFrom, "用户变压器低压侧");
    EXPECT_EQ(main.feederBreaker, "进线待给");
    EXPECT_EQ(main.plc, "主 PLC（S7-1500）");
    EXPECT_EQ(main.remoteStation, "不设远程站");
    // With no power at all the main cabinet still gets a 100 A MCCB, where an ordinary cabinet
    // starts at an MCB of 6 A.
    EXPECT_EQ(main.mainBreaker, "MCCB 100 A/3P");
    EXPECT_EQ(main.note, "设备 1 台；");
    EXPECT_EQ(main.components,
        QStringList({ "柜内总断路器 MCCB 100 A/3P", "1A123_3 分路断路器 MCB 6 A/3P", "远程 IO：不设远程站",
            "DC24V 开关电源 + 冗余模块", "端子排 / 接地母排 / 线号管" }));

    // The unassigned cabinet is fed by the first cabinet, which names no cabinet itself.
    EXPECT_EQ(wireList(out->wires),
        QStringList({ "W1 CAB1-CAB1D1 power 1Q101DQQD1→1A123_1", "W2 CAB1-CAB1D2 power 1Q101DQQD1→1A123_4",
            "W3 CAB2-CAB2D1 power 待分配柜→1A123_2", "W4 CAB3-CAB3D1 power 1Q601→1A123_3",
            "W5 CAB1-CAB2 power 1Q101DQQD1→待分配柜" }));
    EXPECT_EQ(out->pendingItems,
        QList<ElecPendingItem>(
            { { "有设备未分配电柜（已归入「待分配柜」）", "柜体数量 / 馈电 / IO 地址需要重新确认" } }));
    // The blank cabinet shows up twice, as a pending item and as a warning that names the device.
    ASSERT_EQ(out->issues.size(), 1);
    EXPECT_EQ(out->issues[0].code, "DEVICE_NO_CABINET");
    EXPECT_EQ(out->issues[0].message, "设备「B」未分配电柜");
    EXPECT_EQ(out->issues[0].level, ElecIssueLevel::warning);

    EXPECT_EQ(out->templateName, "devicePlan");
    EXPECT_EQ(out->confidence, 0.8);
    EXPECT_EQ(out->aiModel, "local");
    EXPECT_EQ(out->aiReason, "按设备流水账 / 电柜归属本地生成；位号规则 1A123_流水号。");
    EXPECT_EQ(out->generatedAt, test::ManualClock().time.toMSecsSinceEpoch());
}

TEST(ElecPlan, BreakersFormAndSize)
{
    // Cabinet power in kW and device count; "1Q601" is a main cabinet (10 % reserve, else 25 %).
    const struct {
        // Power or device count alone can decide the form: one device of 5 kW or three sharing 1
        // kW give a floor cabinet, while two sharing 4 kW stay in the half-height box. The larger
        // size likewise comes from 300 kW or from eleven devices without power.
        const char* cabinet;
        double kw;
        int count;
        const char* breaker;
        const char* form;
        const char* size;
    } rows[] = {
        { "X", 7.5, 1, "MCB 20 A/3P", "落地柜", "800×600×2000" },
        { "X", 15, 1, "MCB 40 A/3P", "落地柜", "800×600×2000" },
        { "1Q601", 100, 1, "MCCB 200 A/3P", "落地柜", "800×600×2000" },
        { "总配柜", 1200, 1, "MCCB 2000 A/3P", "落地柜", "1000×800×2200" },
        { "1Q601", 0, 1, "MCCB 100 A/3P", "半高箱", "600×500×1200" },
        { "X", 0, 1, "MCB 6 A/3P", "半高箱", "600×500×1200" },
        { "X", 4, 2, "MCB 10 A/3P", "半高箱", "600×500×1200" },
        { "X", 1, 3, "MCB 6 A/3P", "落地柜", "800×600×2000" },
        { "X", 300, 1, "MCCB 800 A/3P", "落地柜", "1000×800×2200" },
        { "X", 0, 11, "MCB 6 A/3P", "落地柜", "1000×800×2200" },
        { "X", 5, 1, "MCB 16 A/3P", "落地柜", "800×600×2000" },
    };
    for (const auto& r : rows) {
        QList<ElecDeviceSpec> devices;
        // Splitting the power evenly keeps the cabinet's total at the row's figure while the
        // number of devices varies.
        for (int i = 0; i < r.count; ++i)
            devices.append(device("M", r.cabinet, r.kw / r.count));
        const ElecCabinetSpec c = plan(devices)->cabinetSpecs.at(0);
        SCOPED_TRACE(std::string(r.cabinet) + " " + std::to_string(r.kw));
        EXPECT_EQ(c.mainBreaker, r.breaker);
        EXPECT_EQ(c.form, r.form);
        EXPECT_EQ(c.size, r.size);
        EXPECT_EQ(c.powerKw, r.kw);
    }
    // The basis's form decides the form and the mounting.
    ElecDesignBasis wall = bareBasis();
    wall.cabinetForm = "挂墙箱";
    // At 300 kW the planner would choose a floor cabinet itself, so the wall box can only come
    // from the basis.
    const ElecCabinetSpec c = plan({ device("M", "X", 300) }, wall)->cabinetSpecs.at(0);
    EXPECT_EQ(c.form, "挂墙箱");
    EXPECT_EQ(c.mounting, "挂墙箱");
}

TEST(ElecPlan, AbsurdPowersStayWritable)
{
    // Ten units of 1e308 kW exceed the range of double, so the plain product is infinite.
    const auto many = [](const char* cabinet, double kw) {
        ElecDeviceSpec d = device("巨型电机", cabinet, kw);
        d.quantity = 10;
        return d;
    };
    constexpr double most = std::numeric_limits<double>::max();
    const ElecDocPtr out = plan({ many("X", 1e308), device("M", "X", 1e308), many("Y", -1e308),
        many("Z", 1e308), many("Z", -1e308) });
    ASSERT_EQ(out->cabinetSpecs.size(), 3);
    // A sum beyond the range is held at the largest finite double, and the breaker stays at 2000
    // A, as it does for the cabinet of 1200 kW.
    EXPECT_EQ(out->cabinetSpecs[0].powerKw, most);
    EXPECT_EQ(out->cabinetSpecs[0].mainBreaker, "MCCB 2000 A/3P");
    EXPECT_EQ(out->cabinetSpecs[1].powerKw, -most);
    // Z adds an overflow in each direction. Infinity minus infinity would be NaN, which must not
    // reach the document, so the two cancel to zero.
    EXPECT_EQ(out->cabinetSpecs[2].powerKw, 0);
    EXPECT_EQ(out->zones.at(0).powerKw, 0); // all five in one zone: past the largest power both ways, as Z
    // The powers have to stay finite up to here, since the plan must still be encodable.
    EXPECT_NO_THROW(out->encode());
}

TEST(ElecPlan, HandValuesOfExistingCabinetsKept)
{
    // Two existing entries share the code 1Q201, and the later one supplies the kept values: the
    // name is "手写柜" and not "旧名", and the size is not "1".
    const ElecDocPtr out = plan({ device("M", "1Q201", 2) }, bareBasis(), [](ElecDoc& doc) {
        doc.cabinetSpecs = {
            ElecCabinetSpec { .code = "1Q201", .name = "旧名", .size = "1" },
            ElecCabinetSpec { .code = "1Q201",
                .name = "手写柜",
                .location = "二层",
                .size = "900×600×2000",
                .powerKw = 99,
                .mainBreaker = "MCCB 63 A/3P",
                .ioDi = 50,
                .components = { "旧器件" },
                .note = "旧备注" },
            ElecCabinetSpec { .code = "1Q999", .name = "无设备" },
        };
    });
    // Cabinets are built from the ledger, so 1Q999, which no device uses, disappears.
    ASSERT_EQ(codes(out->cabinetSpecs), QStringList({ "1Q201" }));
    const ElecCabinetSpec& c = out->cabinetSpecs[0];
    EXPECT_EQ(c.name, "手写柜");
    EXPECT_EQ(c.location, "二层");
    EXPECT_EQ(c.size, "900×600×2000");
    EXPECT_EQ(c.mainBreaker, "MCCB 63 A/3P");
    // Figures that follow from the devices are calculated again: 99 kW becomes 2, 50 DI become the
    // 2 of one motor on a converter, and the old note and parts list are replaced.
    EXPECT_EQ(c.powerKw, 2);
    EXPECT_EQ(c.ioDi, 2);
    EXPECT_EQ(c.note, "设备 1 台；");
    // The parts list is new but quotes the kept breaker, so the list and the cabinet's data agree.
    EXPECT_EQ(c.components.first(), "柜内总断路器 MCCB 63 A/3P");
    EXPECT_EQ(c.components.at(2), "1A123_1 分路断路器 MCB 6 A/3P");
    // The drawing's first element is the cabinet, and it takes the kept name as its label.
    EXPECT_EQ(out->components.first().label, "手写柜");
}

TEST(ElecPlan, DrivesQuantitiesRelaysIsolatorsAndNetwork)
{
    ElecDeviceSpec byMode = device("主风机", "X", 7.5);
    byMode.drive = "变频";
    ElecDeviceSpec byText = device("输送", "X", 7.5);
    // The mode says direct start while the drive text names a converter. The cabinet's equipment
    // count follows the text, which is why two converters are expected below.
    byText.driveMode = ElecDriveMode::direct;
    byText.drive = "变频器";
    ElecDeviceSpec servo = device("伺服电机", "X", 1);
    // As above, a direct start set by hand does not take this device out of the servo count, since
    // its name says servo.
    servo.driveMode = ElecDriveMode::direct;
    ElecDeviceSpec three = device("小电机", "X", 2);
    three.quantity = 3;
    three.driveMode = ElecDriveMode::direct;
    const ElecDocPtr drives = plan({ byMode, byText, servo, three });
    const ElecCabinetSpec& c = drives->cabinetSpecs.at(0);
    EXPECT_EQ(c.vfd, 2);
    EXPECT_EQ(c.servo, 1);
    // Quantities count in the power: three motors of 2 kW add 6, for 22 kW in total.
    EXPECT_EQ(c.powerKw, 7.5 + 7.5 + 1 + 6);
    // Direct-started motors have one DI and one DO each, three of them for the quantity.
    EXPECT_EQ(c.ioDi, 2 + 2 + 1 + 3);
    // The branch breaker is sized for one motor and not for the three together: 6 A suits 2 kW,
    // whereas the cabinet table above already needs 16 A at 5 kW.
    EXPECT_TRUE(c.components.contains("1A123_4 分路断路器 MCB 6 A/3P"));
    EXPECT_TRUE(c.components.contains("变频器 ×2（上游独立断路器）"));
    EXPECT_TRUE(c.components.contains("伺服驱动器 ×1"));

    // Both switches on and no points at all: one relay and one isolator all the same.
    ElecDesignBasis switches = bareBasis();
    switches.signalIsolation = true;
    switches.interposingRelay = true;
    switches.network = "Modbus TCP";
    switches.notes = "备注";
    ElecDeviceSpec bus = device("网关", "X", 0);
    bus.ioDi = 0;
    // A communication device has no points of its own, which leaves the cabinet with no outputs or
    // analog signals to count.
    bus.kind = ElecDeviceKind::communication;
    const ElecCabinetSpec s = plan({ bus }, switches)->cabinetSpecs.at(0);
    EXPECT_EQ(s.relay, 1);
    // A network named in the basis replaces the default remote station text and adds the network
    // switch to the parts list.
    EXPECT_EQ(s.remoteStation, "Modbus TCP");
    EXPECT_EQ(s.note, "设备 1 台；信号隔离；中间继电器；备注");
    EXPECT_EQ(s.components,
        QStringList({ "柜内总断路器 MCB 6 A/3P", "1A123_1 分路断路器 MCB 6 A/3P", "信号隔离器 ×1",
            "中间继电器 ×1", "远程 IO：Modbus TCP", "4 口 PN 交换机 / 网络端口", "DC24V 开关电源 + 冗余模块",
            "端子排 / 接地母排 / 线号管" }));
    // Seven DO points need four relays.
    ElecDeviceSpec outputs = device("阀岛", "X", 0);
    // Seven outputs at two for each relay make 3.5, which comes out as four.
    outputs.ioDo = 7;
    EXPECT_EQ(plan({ outputs }, switches)->cabinetSpecs.at(0).relay, 4);
}

TEST(ElecPlan, TopologyPositionsKindsAndFeedWires)
{
    QList<ElecDeviceSpec> devices = { device("进料阀", "1Q101", 0, "24V"), device("主电机", "1Q101", 3),
        device("", "1Q101", 0), device("限位开关", "1Q101", 0) };
    // With these the plan has five cabinets, one more than fits in a row of the drawing, so the
    // fifth has to wrap.
    for (const char* cab : { "1Q102", "1Q103", "1Q104", "1Q105" })
        devices.append(device("泵", cab, 1));
    const ElecDocPtr out = plan(devices, bareBasis(), [](ElecDoc& doc) {
        // The text names 1Q102 before 1Q101, yet the wire must come from 1Q101. The search goes
        // through the cabinets in plan order, not through the text from left to right.
        doc.cabinetSpecs = { ElecCabinetSpec { .code = "1Q103", .feedFrom = "由 1Q102 / 1Q101 馈电" },
            ElecCabinetSpec { .code = "1Q104", .feedFrom = "1Q104" } };
    });
    const auto at = [&](const QString& id) {
        for (const ElecComponent& c : out->components)
            if (c.id == id)
                return c;
        // A missing id is reported and a default component returned, so the remaining rows are
        // still checked.
        ADD_FAILURE() << id.toStdString();
        return ElecComponent();
    };
    // Cabinets stand 260 apart, four to a row, with rows 280 apart: CAB4 is at 120 + 3 × 260 = 900
    // and CAB5 is back at 120, at 90 + 280 = 370. Devices start 80 below their cabinet, three to a
    // row, 86 apart across and 58 down, so the fourth is at 120, 228.
    const struct {
        const char* id;
        double x, y;
        ElecComponentKind kind;
    } rows[] = {
        { "CAB1", 120, 90, ElecComponentKind::plc },
        { "CAB1D1", 120, 170, ElecComponentKind::valve },
        { "CAB1D2", 206, 170, ElecComponentKind::motor },
        { "CAB1D3", 292, 170, ElecComponentKind::other },
        { "CAB1D4", 120, 228, ElecComponentKind::sensor },
        { "CAB4", 900, 90, ElecComponentKind::plc },
        { "CAB5", 120, 370, ElecComponentKind::plc },
        { "CAB5D1", 120, 450, ElecComponentKind::motor },
    };
    for (const auto& r : rows) {
        const ElecComponent c = at(r.id);
        EXPECT_EQ(c.x, r.x) << r.id;
        EXPECT_EQ(c.y, r.y) << r.id;
        EXPECT_EQ(c.kind, r.kind) << r.id;
    }
    const ElecComponent valve = at("CAB1D1");
    EXPECT_EQ(valve.ref, "1A123_1");
    EXPECT_EQ(valve.cabinet, "1Q101");
    EXPECT_EQ(valve.voltage, "24V");
    EXPECT_EQ(at("CAB1").spec, "MCB 10 A/3P");
    // The cabinet does not take its voltage from its first device, which is the 24V valve.
    EXPECT_EQ(at("CAB1").voltage, "380V");

    // Device wires first, then the feed wires: the first cabinet named in the feed text wins, and
    // a cabinet fed from itself gets none.
    const QStringList wires = wireList(out->wires);
    // Eight devices give eight wires. Of five cabinets, the first has its source outside and 1Q104
    // names itself, which leaves three feeds.
    ASSERT_EQ(wires.size(), 8 + 3);
    // The 24V valve is joined by a control wire, the 380V motor by a power wire.
    EXPECT_EQ(wires[0], "W1 CAB1-CAB1D1 control 1Q101→1A123_1");
    EXPECT_EQ(wires[1], "W2 CAB1-CAB1D2 power 1Q101→1A123_2");
    EXPECT_EQ(wires.mid(8),
        QStringList({ "W9 CAB1-CAB2 power 1Q101→1Q102", "W10 CAB1-CAB3 power 1Q101→1Q103",
            "W11 CAB1-CAB5 power 1Q101→1Q105" }));
}

TEST(ElecPlan, ZonesFromTheLedger)
{
    QList<ElecDeviceSpec> devices
        = { device("甲", "1Q101DQQD1", 2), device("乙", "X", 3), device("丙", "Y", 4) };
    devices[0].quantity = 5;
    devices[0].zoneCode = "1Q101";
    // A blank zone puts the device in the group without a zone, even though its cabinet is given.
    devices[1].zoneCode = " ";
    devices[2].zoneCode = "1Q101";
    const ElecDocPtr out = plan(devices, bareBasis(), [](ElecDoc& doc) {
        // Existing zones lend name and area type to the zone with the same code. 1Q900 has no
        // devices and is dropped.
        doc.zones = { ElecZoneSpec { .code = "1Q101", .name = "前处理", .areaType = "洁净区" },
            ElecZoneSpec { .code = "1Q900", .name = "空区" } };
    });
    ASSERT_EQ(out->zones.size(), 2);
    const ElecZoneSpec& z = out->zones[0];
    EXPECT_EQ(z.code, "1Q101");
    EXPECT_EQ(z.name, "前处理");
    EXPECT_EQ(z.areaType, "洁净区");
    EXPECT_EQ(z.description, "甲、丙");
    // A zone counts its own devices as their cabinets do, quantities included: two motors on
    // converters (DI 2 each), the first five times.
    EXPECT_EQ(z.powerKw, 2 * 5 + 4);
    EXPECT_EQ(z.ioDi, 2 * 5 + 2);
    // The note counts ledger lines and not units, so the device with quantity 5 is one of two.
    EXPECT_EQ(z.note, "2 台设备 / 2 面柜");
    const ElecZoneSpec& rest = out->zones[1];
    EXPECT_EQ(rest.code, "未分区");
    EXPECT_EQ(rest.name, "未分区设备");
    // The note says no cabinets although the device stands in X, because X itself belongs to no
    // zone.
    EXPECT_EQ(rest.note, "1 台设备 / 0 面柜");
    // Its cabinet X has no zone, yet the zone holds the device's points.
    EXPECT_EQ(rest.powerKw, 3);
    EXPECT_EQ((ElecIoCounts { rest.ioDi, rest.ioDo, rest.ioAi, rest.ioAo }), (ElecIoCounts { 2, 2, 1, 1 }));
    // A cabinet holding devices of two zones: each zone counts its own.
    QList<ElecDeviceSpec> shared = { device("甲", "1Q101DQQD1", 2), device("乙", "1Q101DQQD1", 3) };
    shared[0].zoneCode = "1Q101";
    shared[1].zoneCode = "1Q201";
    shared[1].quantity = 2;
    const ElecDocPtr split = plan(shared);
    ASSERT_EQ(split->zones.size(), 2);
    // The shared cabinet's 6 DI are split without loss or double counting: 2 for the first zone
    // and 2 × 2 for the second.
    EXPECT_EQ(split->zones[0].ioDi + split->zones[1].ioDi, split->cabinetSpecs[0].ioDi);
    EXPECT_EQ(split->zones[1].ioDi, 2 * 2);
    EXPECT_EQ(split->zones[1].powerKw, 3 * 2);

    devices[0].zoneCode = "1Q300";
    // With no existing zone to take a name from, the name is made from the code.
    EXPECT_EQ(plan(devices)->zones.at(0).name, "1Q300 分区");
}

TEST(ElecPlan, DesignRules)
{
    // Flattens the rules to "key=value" so that key, text and order are compared together. The
    // device serves only to start the planning, since an empty ledger produces no rules.
    const auto rules = [](const ElecDesignBasis& b) {
        QStringList out;
        const ElecDocPtr doc = plan({ device("M", "X") }, b);
        for (const ElecDesignRule& r : doc->rules)
            out.append(r.key + QStringLiteral("=") + r.value);
        return out;
    };
    // Two rules are written whatever the basis says: tag numbering and how outputs are driven.
    // Empty principle texts add none.
    EXPECT_EQ(rules(bareBasis()),
        QStringList({ "位号规则=1A123_流水号；空号自动接续，每台设备必须有号。",
            "信号隔离 / 中间继电器=DO 直驱（按负载校核）。" }));
    ElecDesignBasis full = ElecDesignBasis::builtIn();
    // Prefix and separator must both reach the rule's text and the plan's reason, so neither can
    // be a fixed string.
    full.tagPrefix = "2B";
    full.tagSeparator = "-";
    const QStringList all = rules(full);
    ASSERT_EQ(all.size(), 9);
    EXPECT_EQ(all[0], "位号规则=2B-流水号；空号自动接续，每台设备必须有号。");
    // The wording follows the two switches, which are on here. With both off, the same rule says
    // that outputs drive their loads directly.
    EXPECT_EQ(all[5], "信号隔离 / 中间继电器=AI/AO 与远程 IO 加信号隔离器；DO 经中间继电器隔离；");
    EXPECT_EQ(all[8], "安装=" + full.cabinetForm);
    const ElecDocPtr out = plan({ device("M", "X") }, full);
    EXPECT_EQ(
        out->aiReason, "按设备流水账 / 电柜归属本地生成；含信号隔离；含中间继电器；位号规则 2B-流水号。");
}

TEST(ElecPlan, PendingItemsAddedOnce)
{
    // One item is the user's own and has nothing to do with the ledger. The other is what the
    // planner adds for a missing voltage.
    const ElecPendingItem mine { "上级变压器容量", "主断路器分断能力" };
    const ElecPendingItem voltage { "部分设备未填写电压", "断路器 / 接触器 / 电源模块选型" };
    const ElecDocPtr once
        = plan({ device("M", "X", 1, "") }, bareBasis(), [&](ElecDoc& doc) { doc.pendingItems = { mine }; });
    const test::ManualClock clock;
    // Planning its own result must not add the voltage item again, and the user's item stays in
    // first place.
    const ElecDocPtr twice = elecApplyDevicePlan(*once, clock);
    EXPECT_EQ(twice->pendingItems, QList<ElecPendingItem>({ mine, voltage }));
}

TEST(ElecPlan, Findings)
{
    // Tags kept as given: both fit the rule (prefix, ending in the serial) and are equal.
    QList<ElecDeviceSpec> devices = { device("甲", "X"), device("乙", "X") };
    // A tag that ends in its serial is kept and not generated again. "1A123_11" ends in both "1"
    // and "11", so two different serials can legitimately carry the same tag.
    devices[0].serial = "1";
    devices[0].tag = "1A123_11";
    devices[1].serial = "11";
    devices[1].tag = "1A123_11";
    const QList<ElecIssue> issues = plan(devices)->issues;
    // The pair gives one finding for the shared tag, not one for each device.
    ASSERT_EQ(issues.size(), 1);
    EXPECT_EQ(issues[0],
        (ElecIssue { "DEVICE_TAG_DUPLICATE", ElecIssueLevel::error, "位号重复：1A123_11",
            "调整流水号，保证每台设备唯一" }));

    // Outside the plan a ledger may lack tags and cabinets.
    ElecDeviceSpec bare = device("丙", "");
    // The device has a serial but no tag. Planning would fill the tag in, so the findings are
    // called directly to see this state.
    bare.serial = "3";
    // Each device reports its missing tag and cabinet in ledger order, and the empty cabinet list
    // is reported once at the end. Two empty tags do not count as duplicates.
    EXPECT_EQ(elecPlanIssues({ bare, bare }, {}, bareBasis()),
        QList<ElecIssue>({ { "DEVICE_NO_TAG", ElecIssueLevel::error, "设备「丙」缺少流水号 / 位号",
                               "按 1A123_流水号规则补齐" },
            { "DEVICE_NO_CABINET", ElecIssueLevel::warning, "设备「丙」未分配电柜",
                "在流水账中填写柜号，或拖入电柜单元" },
            { "DEVICE_NO_TAG", ElecIssueLevel::error, "设备「丙」缺少流水号 / 位号",
                "按 1A123_流水号规则补齐" },
            { "DEVICE_NO_CABINET", ElecIssueLevel::warning, "设备「丙」未分配电柜",
                "在流水账中填写柜号，或拖入电柜单元" },
            { "NO_CABINET", ElecIssueLevel::warning, "没有电柜清单", "先录入设备并分配柜号" } }));
}

TEST(ElecPlan, SampleLedgerOfTheRulesFile)
{
    const ElecDocPtr out = plan(ElecRuleConfig::builtInDevices(), ElecDesignBasis::builtIn());
    // The expected cabinets stand in the order the ledger first uses them, which also makes
    // 1Q101DQQD1 the source of the other six.
    const struct {
        const char* code;
        const char* zone;
        double kw;
        const char* breaker;
        const char* size;
        const char* feed;
        qint64 vfd, servo;
    } rows[] = {
        { "1Q101DQQD1", "1Q101", 4.37, "MCB 10 A/3P", "600×500×1200", "上级配电柜", 2, 0 },
        { "1Q201DQQD2", "1Q201", 0.2, "MCB 6 A/3P", "600×500×1200", "1Q101DQQD1", 0, 0 },
        { "1Q401DQQD1", "1Q401", 15.8, "MCB 40 A/3P", "800×600×2000", "1Q101DQQD1", 1, 0 },
        { "1Q401DQQD3", "1Q401", 7.5, "MCB 20 A/3P", "800×600×2000", "1Q101DQQD1", 0, 1 },
        { "1Q401DQQD7", "1Q401", 270, "MCCB 630 A/3P", "1000×800×2200", "1Q101DQQD1", 0, 0 },
        { "1Q603", "1Q603", 55, "MCCB 125 A/3P", "800×600×2000", "1Q101DQQD1", 1, 0 },
        { "1Q501_1", "1Q501", 120, "MCCB 320 A/3P", "800×600×2000", "1Q101DQQD1", 1, 0 },
    };
    // This has to stop the test on a mismatch, because the loop below uses the same index for both
    // lists.
    ASSERT_EQ(out->cabinetSpecs.size(), std::size(rows));
    for (qsizetype i = 0; i < out->cabinetSpecs.size(); ++i) {
        const ElecCabinetSpec& c = out->cabinetSpecs[i];
        const auto& r = rows[i];
        SCOPED_TRACE(r.code);
        EXPECT_EQ(c.code, r.code);
        EXPECT_EQ(c.zone, r.zone);
        // These totals are sums of decimal fractions, which binary floating point cannot hold
        // exactly, so a few units of rounding are allowed.
        EXPECT_DOUBLE_EQ(c.powerKw, r.kw);
        EXPECT_EQ(c.mainBreaker, r.breaker);
        EXPECT_EQ(c.size, r.size);
        // The form is fixed by the basis for each cabinet, while the size still varies with the
        // load.
        EXPECT_EQ(c.form, ElecDesignBasis::builtIn().cabinetForm);
        EXPECT_EQ(c.feedFrom, r.feed);
        EXPECT_EQ(c.vfd, r.vfd);
        EXPECT_EQ(c.servo, r.servo);
        EXPECT_EQ(c.plc, "");
        EXPECT_EQ(c.remoteStation, "PN 远程站 + DI16/DQ16");
        EXPECT_TRUE(c.components.contains("4 口 PN 交换机 / 网络端口"));
    }
    // Eight device components and seven cabinets, one wire per device and six feed wires.
    EXPECT_EQ(out->components.size(), 15);
    EXPECT_EQ(out->wires.size(), 8 + 6);
    // Three of the seven cabinets belong to 1Q401, which leaves five zones.
    EXPECT_EQ(out->zones.size(), 5);
    EXPECT_EQ(out->rules.size(), 9);
    // The built-in ledger has its voltages, tags and cabinets filled in, so it has to pass without
    // pending items or findings. A new check that it fails shows up here.
    EXPECT_TRUE(out->pendingItems.isEmpty());
    EXPECT_TRUE(out->issues.isEmpty());
}

} // namespace
} // namespace kvq
