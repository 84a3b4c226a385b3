/*
 * Checks what the electrical model derives from raw fields: drawing bounds, enum names, device
 * kinds and drives, IO counts, the IO table, cabinet groups and the links between them. Two small
 * builders make devices and components with just the fields a case needs, and the tests compare
 * derived values with literal tables. The derivations build on each other: kind and drive mode
 * give a device's IO counts, the counts become numbered rows, and cabinet groups count those rows.
 * The IO table takes its points from the device ledger first, then from components with an IO
 * type, then from cabinet totals, so several tests empty one source to reach the next.
 */
#include "modules/elec/domain/elec_models.h"

#include <gtest/gtest.h>
#include <limits>

namespace kvq {
namespace {

using K = ElecDeviceKind;
using M = ElecDriveMode;
using F = ElecFunctionKind;

// The kind defaults to K::other, which leaves the kind to be inferred from name, drive text and
// power. A case that passes another kind fixes it: a device named "电机" with K::valve stays a
// valve.
ElecDeviceSpec device(const QString& name, K kind = K::other, double kw = 0, QList<F> functions = {})
{
    ElecDeviceSpec d;
    d.name = name;
    d.kind = kind;
    d.powerKw = kw;
    d.functions = std::move(functions);
    return d;
}

// The id doubles as the reference, and label and address stay empty. Tests of fallback texts rely
// on that: a component without a label shows up in the IO table as "K2".
ElecComponent component(const QString& id, const QString& cabinet,
    std::optional<ElecIoType> io = std::nullopt, ElecComponentKind kind = ElecComponentKind::other)
{
    ElecComponent c;
    c.id = id;
    c.ref = id;
    c.cabinet = cabinet;
    c.io = io;
    c.kind = kind;
    return c;
}

TEST(ElecModels, DocumentGetters)
{
    ElecDoc d;
    // An ideographic space and a line break are whitespace, so this description still counts as no
    // content.
    d.description = QStringLiteral(" \u3000\n");
    EXPECT_TRUE(d.isEmpty());
    EXPECT_FALSE(d.hasResult());
    // A single default mechanism is enough for the document to count as having both content and a
    // result; its fields need not be filled.
    d.mechanisms = { ElecMechanismSpec {} };
    EXPECT_FALSE(d.isEmpty());
    EXPECT_TRUE(d.hasResult());

    // The mechanism has no place on the drawing, so without components the bounds stay at the
    // fixed 800 by 520 area.
    EXPECT_EQ(d.contentBounds(), QRectF(0, 0, 800, 520));
    ElecComponent a = component("A", "");
    a.x = 100;
    a.y = 200;
    ElecComponent b = component("A", "x");
    b.x = 300;
    b.y = 120;
    d.components = { a };
    // The margins around a component's point are 90 to the left and right, 50 above and 60 below:
    // (100, 200) gives 10 to 190 across and 150 to 260 down.
    EXPECT_EQ(d.contentBounds(), QRectF(QPointF(10, 150), QPointF(190, 260)));
    d.components = { a, b };
    // Each edge comes from whichever component reaches furthest: left 100 - 90 and bottom 200 + 60
    // from a, right 300 + 90 and top 120 - 50 from b.
    EXPECT_EQ(d.contentBounds(), QRectF(QPointF(10, 70), QPointF(390, 260)));
    // Both components have the id "A", and the lookup returns the earlier one, recognisable by its
    // empty cabinet.
    EXPECT_EQ(d.componentById("A")->cabinet, "");
    EXPECT_EQ(d.componentById("B"), nullptr);
    // The NaN sits in the second component on purpose. A minimum built on plain comparisons can
    // drop a NaN, depending on operand order, but here it must reach the left edge.
    b.x = std::numeric_limits<double>::quiet_NaN();
    d.components = { a, b };
    EXPECT_TRUE(std::isnan(d.contentBounds().left()));

    const auto doc = std::make_shared<const ElecDoc>(d);
    const ElecDocPtr zoomed = doc->copyWith({ .zoom = 2.5 });
    EXPECT_EQ(zoomed->zoom, 2.5);
    // Changing the zoom must not copy the lists. They keep sharing storage with the source
    // document, so zooming stays cheap on a large drawing.
    EXPECT_TRUE(zoomed->components.isSharedWith(doc->components));
    EXPECT_TRUE(zoomed->mechanisms.isSharedWith(doc->mechanisms));
    // Going back to zoom 1, the default, gives an equal document although a coordinate is NaN,
    // which never equals itself. QList treats two lists on the same storage as equal without
    // comparing elements, so this depends on the sharing checked above.
    EXPECT_EQ(*zoomed->copyWith({ .zoom = 1 }), d);
}

TEST(ElecModels, EnumerationsPrintTheirNamesAndLabels)
{
    EXPECT_EQ(elecEnumString(ElecIoType::dout), "ElecIoType.dout");
    // "auto" is a C++ keyword, so the enumerator is called automatic while its name as text stays
    // "auto". Reading has to map it back the same way.
    EXPECT_EQ(elecEnumName(M::automatic), "auto");
    EXPECT_EQ(elecEnumFromName<M>("auto"), M::automatic);
    // The name is "dout", not "do". An unknown name gives no value instead of some default
    // enumerator.
    EXPECT_EQ(elecEnumFromName<ElecIoType>("do"), std::nullopt);
    EXPECT_EQ(elecOutputViewLabel(ElecOutputView::program), "程序块逻辑");
    EXPECT_EQ(elecEnumValues<ElecOutputView>().size(), 15);
    EXPECT_EQ(elecDeviceKindLabel(K::cylinder), "气缸 / 推杆");
    EXPECT_EQ(elecDriveModeLabel(M::none), "无动力");
    EXPECT_EQ(elecFunctionKindLabel(F::feedback), "反馈");
    EXPECT_EQ(elecIoTypeLabel(ElecIoType::aout), "AO");
}

TEST(ElecModels, KindsDriveModesTextsAndIoCounts)
{
    ElecDesignBasis basis;
    // At 5 kW a motor would be given a converter, so this case shows that a drive mode set by hand
    // wins over the power rule.
    ElecDeviceSpec manualDrive = device("电机", K::motor, 5);
    manualDrive.driveMode = M::direct;
    ElecDeviceSpec drive = device("", K::other, 0);
    // With neither name, kind nor power, the free drive text alone has to decide both the kind and
    // the mode, even with a space inside it.
    drive.drive = QStringLiteral("伺服 电机");
    ElecDeviceSpec temp = device("温度变送器", K::sensor);
    // NaN fails a comparison with the power limit, so a named motor gets a direct start and its
    // text prints "NaN". Without a name, NaN is not enough to make the device a motor either.
    ElecDeviceSpec nanPower = device("主电机", K::other, std::numeric_limits<double>::quiet_NaN());
    ElecDeviceSpec unknownNan = device("", K::other, std::numeric_limits<double>::quiet_NaN());
    // Each row holds a device, its expected kind, drive mode and text, and its points in the order
    // DI, DO, AI, AO. The converter limit is inclusive: a main motor of 1.5 kW gets a converter,
    // one of 1.1 kW starts directly. Power can also settle the kind, as the load of 11 kW with a
    // meaningless name becomes a motor.
    const struct {
        ElecDeviceSpec d;
        K kind;
        M mode;
        const char* text;
        ElecIoCounts io;
    } cases[] = {
        { device(""), K::other, M::direct, "自动推导：直接启动", { 1, 1, 0, 0 } },
        { device("主电机", K::other, 2.2), K::motor, M::vfd, "自动推导：变频器（2.2 kW ≥ 1.5 kW）",
            { 2, 2, 1, 1 } },
        { device("主电机", K::other, 1.1), K::motor, M::direct, "自动推导：直接启动（1.1 kW < 1.5 kW）",
            { 1, 1, 0, 0 } },
        { device("主电机", K::other, 1.5), K::motor, M::vfd, "自动推导：变频器（1.5 kW ≥ 1.5 kW）",
            { 2, 2, 1, 1 } },
        { device("循环泵", K::other, 0.5), K::motor, M::vfd, "自动推导：变频器（0.5 kW ≥ 1.5 kW）",
            { 2, 2, 1, 1 } },
        { device("无名负载", K::other, 11), K::motor, M::vfd, "自动推导：变频器（11.0 kW ≥ 1.5 kW）",
            { 2, 2, 1, 1 } },
        { nanPower, K::motor, M::direct, "自动推导：直接启动（NaN kW < 1.5 kW）", { 1, 1, 0, 0 } },
        { unknownNan, K::other, M::direct, "自动推导：直接启动", { 1, 1, 0, 0 } },
        { drive, K::servo, M::servo, "自动推导：伺服", { 2, 2, 1, 1 } },
        { device("压力阀"), K::valve, M::direct, "自动推导：直接启动", { 1, 2, 0, 0 } },
        { device("电机", K::valve, 5), K::valve, M::direct, "自动推导：直接启动", { 1, 2, 0, 0 } },
        { manualDrive, K::motor, M::direct, "手动指定：直接启动", { 1, 1, 0, 0 } },
        { temp, K::sensor, M::none, "自动推导：无动力", { 0, 0, 1, 0 } },
        { device("接近开关", K::sensor), K::sensor, M::none, "自动推导：无动力", { 1, 0, 0, 0 } },
        { device("网络模块"), K::communication, M::none, "自动推导：无动力", { 0, 0, 0, 0 } },
        { device("制冷机组"), K::cooler, M::direct, "自动推导：直接启动", { 1, 1, 1, 0 } },
        { device("推杆"), K::cylinder, M::cylinder, "自动推导：气缸 / 推杆", { 2, 2, 0, 0 } },
        { device("磁场线圈"), K::magnetic, M::direct, "自动推导：直接启动", { 1, 0, 0, 0 } },
        // Functions add what the kind does not cover already.
        { device("", K::cylinder, 0, { F::cylinder, F::feedback }), K::cylinder, M::cylinder,
            "自动推导：气缸 / 推杆", { 3, 2, 0, 0 } },
        { [] {
             // The builder takes no drive mode, so a lambda sets it. A repeated function counts
             // each time: a directly started motor has 1 DI and 1 DO, and two servo functions add
             // 2, 2, 1, 1 each, which makes 5, 5, 2, 2.
             ElecDeviceSpec d = device("", K::motor, 0, { F::servo, F::servo });
             d.driveMode = M::direct;
             return d;
         }(),
            K::motor, M::direct, "手动指定：直接启动", { 5, 5, 2, 2 } },
        { device("", K::sensor, 0, { F::feedback, F::sensor, F::motion, F::communication, F::other }),
            K::sensor, M::none, "自动推导：无动力", { 1, 0, 0, 0 } },
        { device("液位计", K::valve, 0, { F::sensor, F::heating, F::magnetic, F::valve, F::motor }), K::valve,
            M::direct, "自动推导：直接启动", { 4, 4, 2, 0 } },
        { device("", K::heater, 0, { F::heating, F::cooling, F::induction }), K::heater, M::direct,
            "自动推导：直接启动", { 2, 1, 1, 0 } },
    };
    for (const auto& c : cases) {
        // Several devices have an empty name, so the expected text is added to tell the failing
        // row.
        const std::string name = c.d.name.toStdString() + "/" + c.text;
        EXPECT_EQ(elecEffectiveDeviceKind(c.d), c.kind) << name;
        EXPECT_EQ(elecEffectiveDriveMode(c.d, basis), c.mode) << name;
        EXPECT_EQ(elecInferredDriveText(c.d, basis), QString::fromUtf8(c.text)) << name;
        EXPECT_EQ(elecDeviceIoCounts(c.d, basis), c.io) << name;
    }
}

TEST(ElecModels, QuantityAndGivenCountsAndHugeValues)
{
    ElecDesignBasis basis;
    // A motor of 5 kW runs on a converter, so one unit has 2 DI, 2 DO, 1 AI and 1 AO. The rows
    // with derived counts are multiples of these.
    ElecDeviceSpec d = device("主电机", K::motor, 5);
    // A quantity of zero or less counts as one unit. Given counts replace the derived ones as a
    // set, so 4 DI alone leaves the other three types at zero, and they are multiplied by the
    // quantity too. Their sum decides: 3 and -3 cancel out and the derived counts return, while 5
    // and -3 leave 2 and are taken as they stand.
    const struct {
        qint64 quantity, di, dout, ai, aout;
        ElecIoCounts io;
    } cases[] = {
        { 3, 0, 0, 0, 0, { 6, 6, 3, 3 } },
        { 0, 0, 0, 0, 0, { 2, 2, 1, 1 } },
        { -4, 0, 0, 0, 0, { 2, 2, 1, 1 } },
        { 2, 4, 0, 0, 0, { 8, 0, 0, 0 } },
        { 2, 4, 0, 2, 0, { 8, 0, 4, 0 } },
        { 1, 3, -3, 0, 0, { 2, 2, 1, 1 } },
        { 1, 5, -3, 0, 0, { 5, -3, 0, 0 } },
        // Sums and products hold at the ends of the range.
        { LLONG_MAX, 0, 0, 0, 0, { LLONG_MAX, LLONG_MAX, LLONG_MAX, LLONG_MAX } },
        { 2, LLONG_MAX, 1, 0, -1, { LLONG_MAX, 2, 0, -2 } },
        { 3, LLONG_MIN, LLONG_MAX, 1, 1, { LLONG_MIN, LLONG_MAX, 3, 3 } },
    };
    // The same device serves each row, so quantity and the four counts are all set anew and
    // nothing carries over.
    for (const auto& c : cases) {
        d.quantity = c.quantity;
        d.ioDi = c.di;
        d.ioDo = c.dout;
        d.ioAi = c.ai;
        d.ioAo = c.aout;
        EXPECT_EQ(elecDeviceIoCounts(d, basis), c.io) << c.quantity << " " << c.di;
    }
}

TEST(ElecModels, DeviceIoRowsNumberEachTypeAcrossTheLedger)
{
    ElecDoc doc;
    ElecDeviceSpec first = device("提升机");
    first.tag = QStringLiteral("1A123_1");
    // Ten inputs run past the eight bits of one byte, so the addresses must move on to the next
    // byte.
    first.ioDi = 10;
    first.ioDo = 3;
    first.ioAi = 2;
    first.cabinetCode = QStringLiteral(" 1Q101 ");
    first.function = QStringLiteral("提升");
    ElecDeviceSpec second = device("料位计");
    second.ioDi = 1;
    second.ioAi = 1;
    doc.devices = { first, second };
    const QList<ElecIoRow> rows = elecIoRows(doc);
    // The first device gives 10 + 3 + 2 rows and the second 1 + 1, each device's rows standing
    // together in the order DI, DO, AI.
    ASSERT_EQ(rows.size(), 17);
    EXPECT_EQ(rows[0], (ElecIoRow { "I0.0", ElecIoType::di, "提升机 DI1", "1A123_1", " 1Q101 ", "提升" }));
    // The tenth input has index 9: byte 9 / 8 = 1, bit 9 % 8 = 1.
    EXPECT_EQ(rows[9].address, "I1.1");
    EXPECT_EQ(rows[9].point, "提升机 DI10");
    EXPECT_EQ(rows[10], (ElecIoRow { "Q0.0", ElecIoType::dout, "提升机 DO1", "1A123_1", " 1Q101 ", "提升" }));
    EXPECT_EQ(rows[12].address, "Q0.2");
    EXPECT_EQ(rows[13].address, "AIW0");
    // Analog addresses advance by two for each point, so the third one, on the next device, is
    // AIW4.
    EXPECT_EQ(rows[14].address, "AIW2");
    // Numbering runs on through the ledger: ten inputs are taken, so this one has index 10 and the
    // address I1.2. A point that is its device's only one of the type gets no number, and a device
    // without a tag shows its name in that column.
    EXPECT_EQ(rows[15], (ElecIoRow { "I1.2", ElecIoType::di, "料位计 DI", "料位计", "", "" }));
    EXPECT_EQ(rows[16], (ElecIoRow { "AIW4", ElecIoType::ai, "料位计 AI", "料位计", "", "" }));
    EXPECT_EQ(elecDeviceIoRows(doc), rows);

    // A damaged quantity cannot exhaust memory.
    doc.devices[1].quantity = LLONG_MAX;
    // The limit holds for the table as a whole, so the first device's 15 rows count towards it.
    EXPECT_EQ(elecIoRows(doc).size(), kElecMaxIoRows);
}

TEST(ElecModels, IoRowsFromComponentsElseFromCabinetTotals)
{
    ElecDoc doc;
    EXPECT_TRUE(elecIoRows(doc).isEmpty());
    ElecComponent a = component("K1", "1Q1", ElecIoType::di);
    a.addr = QStringLiteral("I0.1");
    a.label = QStringLiteral("急停");
    ElecComponent b = component("K2", "1Q1", ElecIoType::di);
    b.addr = QStringLiteral("I10.0");
    ElecComponent c = component("K3", "", ElecIoType::dout);
    ElecComponent e = component("K4", "1Q1", ElecIoType::di);
    e.addr = QStringLiteral("I2.0");
    doc.components = { a, component("M1", "1Q1"), b, c, e };
    QStringList addresses;
    for (const ElecIoRow& r : elecIoRows(doc))
        addresses.append(r.address);
    // "M1" has no IO type and makes no row. The point without an address comes last although it is
    // fourth in the list, and I10.0 stands before I2.0, so addresses are not ordered by numeric
    // value.
    EXPECT_EQ(addresses, (QStringList { "I0.1", "I10.0", "I2.0", "—" }));
    EXPECT_EQ(elecIoRows(doc)[0].point, "急停");
    // Without a label the point takes the component's reference.
    EXPECT_EQ(elecIoRows(doc)[1].point, "K2");

    // A component is still there but has no IO type, so the table falls through to the cabinet
    // totals.
    doc.components = { component("M1", "1Q1") };
    ElecCabinetSpec cab;
    cab.code = QStringLiteral("1Q201DQQD1");
    cab.name = QStringLiteral("输送柜");
    cab.ioDi = 12;
    cab.ioAi = 2;
    cab.relay = 6;
    cab.plc = QStringLiteral("S7-1200");
    cab.note = QStringLiteral("备注");
    // The copy shares name, PLC, relay count and note with the first cabinet, so the rows differ
    // just in code and counts.
    ElecCabinetSpec out = cab;
    out.code = QStringLiteral("1Q1");
    out.ioDi = 0;
    out.ioAi = 0;
    out.ioDo = 9;
    out.ioAo = 1;
    doc.cabinetSpecs = { cab, out };
    const QList<ElecIoRow> rows = elecIoRows(doc);
    // Each total above zero gives one row, two for each cabinet here; zero totals give none.
    ASSERT_EQ(rows.size(), 4);
    // Rows are grouped by type, not by cabinet. The last column depends on the type: analog rows
    // carry the note, DI the PLC and DO the relay count.
    EXPECT_EQ(rows[0],
        (ElecIoRow { "AI × 2", ElecIoType::ai, "输送柜 AI 汇总", "1Q201DQQD1", "1Q201DQQD1", "备注" }));
    EXPECT_EQ(rows[1], (ElecIoRow { "AO × 1", ElecIoType::aout, "输送柜 AO 汇总", "1Q1", "1Q1", "备注" }));
    EXPECT_EQ(rows[2],
        (ElecIoRow { "DI × 12", ElecIoType::di, "输送柜 DI 汇总", "1Q201DQQD1", "1Q201DQQD1", "S7-1200" }));
    EXPECT_EQ(rows[3],
        (ElecIoRow { "DO × 9", ElecIoType::dout, "输送柜 DO 汇总", "1Q1", "1Q1", "中间继电器 6 只" }));
}

TEST(ElecModels, CabinetSummariesAndLinks)
{
    ElecDoc doc;
    doc.components = { component("A", "1Q601", ElecIoType::di), component("B", " "), component("C", "1Q601"),
        component("T", "1Q601", std::nullopt, ElecComponentKind::terminal) };
    // Seven more elements push the cabinet past the six references its summary text has room for.
    for (int i = 0; i < 7; ++i)
        doc.components.append(component(QStringLiteral("X%1").arg(i), "1Q601"));
    const QList<ElecCabinetSummary> cabinets = elecCabinets(doc);
    ASSERT_EQ(cabinets.size(), 2);
    // The count of 10 is A, C, T and the seven X elements. The terminal T is counted but left out
    // of the text, which stops after six references.
    EXPECT_EQ(cabinets[0], (ElecCabinetSummary { "1Q601", "1Q601", 10, 1, "A · C · X0 · X1 · X2 · X3" }));
    // A blank cabinet name puts the element in the group for unassigned ones.
    EXPECT_EQ(cabinets[1], (ElecCabinetSummary { "未分配电柜", "未分配电柜", 1, 0, "B" }));

    doc.components = { component("a", "A"), component("b", " B "), component("a2", "A") };
    const auto wire = [](const char* a, const char* b) { return ElecWire { "W", a, b }; };
    // The second wire repeats the first link in reverse, and the third stays inside one cabinet.
    // An unknown end counts as unassigned, so "b" to "ghost" is a link, while the last wire has
    // both ends unassigned and adds none.
    doc.wires = { wire("a", "b"), wire("b", "a"), wire("a", "a2"), wire("b", "ghost"), wire("ghost", "") };
    EXPECT_EQ(
        elecCabinetLinks(doc), (QList<QPair<QString, QString>> { { "A", "B" }, { "B", "未分配电柜" } }));
}

// A group counts the IO table's points that fall in it, from whichever source the table takes.
TEST(ElecModels, CabinetGroupsCountTheIoTablesPoints)
{
    const auto ioOf = [](const ElecDoc& doc) {
        QList<qint64> out;
        for (const ElecCabinetSummary& s : elecCabinets(doc))
            out.append(s.ioCount);
        return out;
    };
    ElecDoc doc;
    // Zone groups of cabinet elements, as the sample draws them, and a cabinet group of a plan.
    doc.components = { component("1Q101DQQD1", "1Q101"), component("1Q101DQQD2", "1Q101"),
        component("CAB", "1Q601"), component("1A_7", "1Q601"), component("IO", "1Q601", ElecIoType::di) };
    ElecDeviceSpec given = device(QStringLiteral("计数"));
    given.ioDi = 3;
    given.quantity = 2;
    // The device is taken by value, so "given" stays unchanged and can be placed in several
    // cabinets.
    const auto at = [](ElecDeviceSpec d, const char* cabinet, const char* tag = "") {
        d.cabinetCode = QString::fromUtf8(cabinet);
        d.tag = QString::fromUtf8(tag);
        return d;
    };
    doc.devices = {
        at(given, "1Q101DQQD2"), // the cabinet element's reference: 6 points in 1Q101
        at(given, "1Q601"), // the group's own name: 6 points in 1Q601
        at(given, "", "1A_7"), // no cabinet, but an element carries its tag: 1Q601
        at(given, "1Q999"), // nowhere to show
        at(device(QStringLiteral("门"), K::motor, 0.5), "1Q101DQQD1"), // direct start: 1 DI + 1 DO
    };
    // Each placed "given" brings 3 DI times 2. While the ledger supplies the table, the IO
    // element's own point is not added, so the second group has 12 and not 13.
    EXPECT_EQ(ioOf(doc), (QList<qint64> { 6 + 2, 6 + 6 }));
    // Without a ledger the points are the elements' own IO points.
    doc.devices.clear();
    EXPECT_EQ(ioOf(doc), (QList<qint64> { 0, 1 }));
    // Without those, the cabinet list's totals of the cabinets the groups name.
    doc.components.last().io = std::nullopt;
    ElecCabinetSpec cab;
    // The specification names a cabinet element, not the group. Its 4 + 1 points still land in
    // 1Q101, the group that holds the element.
    cab.code = QStringLiteral("1Q101DQQD1");
    cab.ioDi = 4;
    cab.ioAo = 1;
    doc.cabinetSpecs = { cab };
    EXPECT_EQ(ioOf(doc), (QList<qint64> { 5, 0 }));
}

} // namespace
} // namespace kvq
