/*
 * Checks the circuits that the local builders produce, both from fixed templates and from the
 * motors of a mechanism. Parts and wires are turned into short text rows, so a whole circuit can
 * be compared as a list and a mismatch is easy to read. Each builder draws part and wire ids from
 * an ElecIdCounter, either one passed in or the process-wide default. The numbers therefore depend
 * on what was built before with the same counter, and the tests fix its start value or use their
 * own.
 */
#include "modules/elec/domain/elec_templates.h"
#include "modules/linkage/domain/linkage_doc.h"

#include <gtest/gtest.h>

namespace kvq {
namespace {

// "ref kind label (x, y) cabinet | spec | voltage | current | io addr | terminal"
QString row(const ElecComponent& c)
{
    // A part without an IO type prints "-" and its address is left out, so an address set on such
    // a part would not show in these rows.
    return c.ref + QLatin1Char(' ') + elecEnumName(c.kind) + QLatin1Char(' ') + c.label
        + QStringLiteral(" (%1, %2) ").arg(c.x).arg(c.y) + c.cabinet + QStringLiteral(" | ") + c.spec
        + QStringLiteral(" | ") + c.voltage + QStringLiteral(" | ") + c.current + QStringLiteral(" | ")
        + (c.io ? elecEnumName(*c.io) + QLatin1Char(' ') + c.addr : QStringLiteral("-"))
        + QStringLiteral(" | ") + c.terminal;
}

// "a-b kind net" with the parts named by their refs.
QStringList wires(const ElecDoc& doc)
{
    // Wires store part ids. Looking each one up gives rows that do not change with the counter,
    // which lets two circuits with different ids be compared. Both ends must exist, as the result
    // is used without a check.
    QStringList out;
    for (const ElecWire& w : doc.wires)
        out.append(doc.componentById(w.a)->ref + QLatin1Char('-') + doc.componentById(w.b)->ref
            + QLatin1Char(' ') + elecEnumName(w.kind) + QLatin1Char(' ') + w.net);
    return out;
}

// Lists the parts first and then the wires, so the numbers jump even when they were handed out
// without a gap.
QStringList ids(const ElecDoc& doc)
{
    QStringList out;
    for (const ElecComponent& c : doc.components)
        out.append(c.id);
    for (const ElecWire& w : doc.wires)
        out.append(w.id);
    return out;
}

TEST(ElecTemplates, StarDeltaCircuit)
{
    // A counter of its own makes the ids start at 1 whatever other tests have built.
    ElecIdCounter counter;
    const ElecDocPtr doc = buildElecTemplateDoc(ElecTemplate::starDelta, "冲压线", counter);
    QStringList rows;
    for (const ElecComponent& c : doc->components)
        rows.append(row(c));
    EXPECT_EQ(rows,
        QStringList({
            "L1 power 三相进线 (70, 150) 主电柜 | AC 380V 50Hz | 380V |  | - | X1:1-3",
            "QF1 breaker 主断路器 (225, 150) 主电柜 | DZ47-63 C16 | 380V | 16A | - | X1:1-3",
            "KM1 contactor 主接触器 (380, 150) 主电柜 | LC1D18 | 220V | 18A | - | X2:1-6",
            "FR1 relay 热继电器 (535, 150) 主电柜 | LRD21 |  | 12-18A | - | X2:7-9",
            "M1 motor 主电机 (690, 150) 主电柜 | Y2-90L-4 | 380V | 3.7A / 1.5kW | - | X3:1-3",
            "PLC plc PLC 控制器 (380, 330) 控制柜 | S7-1200 / 16DI 16DO | 24V DC |  | - | X10",
            "SB1 sensor 启动按钮 (180, 330) 控制柜 | 22mm 常开 | 24V DC |  | di I0.0 | X10:1",
            "SB2 sensor 停止按钮 (180, 430) 控制柜 | 22mm 常闭 | 24V DC |  | di I0.1 | X10:2",
            "YV1 valve 夹紧电磁阀 (610, 330) 控制柜 | 24V DC 两位五通 | 24V DC |  | dout Q0.0 | X11:1",
            "KM2 contactor 星形接触器 (380, 230) 主电柜 | LC1D18 | 220V | 18A | - | X2:10-15",
            "KM3 contactor 三角接触器 (380, 460) 主电柜 | LC1D18 | 220V | 18A | - | X2:16-21",
        }));
    // The main contactor feeds the motor through FR1 and so does KM3, while KM2 is wired to the
    // motor directly. The order is that of creation: the basic motor circuit comes first, then the
    // wires of KM2, then those of KM3.
    EXPECT_EQ(wires(*doc),
        QStringList({ "L1-QF1 power L1/L2/L3", "QF1-KM1 power U/V/W", "KM1-FR1 power U1/V1/W1",
            "FR1-M1 power U/V/W", "PLC-KM1 control KM1-A1", "SB1-PLC signal I0.0", "SB2-PLC signal I0.1",
            "PLC-YV1 signal Q0.0", "QF1-KM2 power U/V/W", "KM2-M1 power U2/V2/W2", "PLC-KM2 control KM2-A1",
            "KM3-FR1 power U2/V2/W2", "PLC-KM3 control KM3-A1" }));
    // Ids in the order of creation, both prefixes from one count.
    EXPECT_EQ(ids(*doc),
        QStringList({ "E01", "E02", "E04", "E06", "E08", "E10", "E12", "E13", "E14", "E18", "E22", "W03",
            "W05", "W07", "W09", "W11", "W15", "W16", "W17", "W19", "W20", "W21", "W23", "W24" }));
    EXPECT_EQ(doc->description, "冲压线");
    EXPECT_EQ(doc->templateName, "starDelta");
    EXPECT_EQ(doc->aiReason, "本地模板：星三角启动");
    EXPECT_EQ(doc->aiModel, "local");
    EXPECT_EQ(doc->confidence, 0.45);
    // No clock is passed to the builder, so the time stays 0.
    EXPECT_EQ(doc->generatedAt, 0);
    EXPECT_EQ(doc->basis, ElecDesignBasis::builtIn());
    EXPECT_TRUE(doc->devices.isEmpty() && doc->cabinetSpecs.isEmpty() && doc->zones.isEmpty());
    // The builder attaches this hint itself, although all three contactors are wired. It is an
    // info, and no validation has run at this point.
    ASSERT_EQ(doc->issues.size(), 1);
    EXPECT_EQ(doc->issues[0].code, "MOTOR_NO_CONTACTOR");
    EXPECT_EQ(doc->issues[0].level, ElecIssueLevel::info);
}

TEST(ElecTemplates, IdsContinueAcrossCallsAndBuilders)
{
    ElecIdCounter& shared = ElecIdCounter::processDefault();
    // The default counter lives as long as the process and other tests may have advanced it, so
    // the exact numbers below need this reset.
    shared.setValue(0);
    const ElecDocPtr first = buildElecTemplateDoc(ElecTemplate::motorStart, {});
    // Nine parts and eight wires take one number each, hence 17, and the next circuit starts at
    // E18.
    EXPECT_EQ(shared.value(), 17);
    const ElecDocPtr second = buildElecTemplateDoc(ElecTemplate::motorStart, {});
    EXPECT_EQ(second->components.first().id, "E18");
    EXPECT_EQ(wires(*first), wires(*second));
    const ElecDocPtr reversing = buildElecTemplateDoc(ElecTemplate::forwardReverse, {});
    // The reversing circuit adds one contactor and three wires to the basic 17, giving 21 and a
    // total of 55.
    EXPECT_EQ(shared.value(), 17 + 17 + 21);
    // Index 9 is the first part after the nine of the basic circuit.
    EXPECT_EQ(reversing->components.at(9).label, "反转接触器");
    EXPECT_EQ(reversing->components.first().id, "E35");
    const ElecDocPtr import = buildElecFromLinkage(LinkageDoc(), {});
    EXPECT_EQ(import->components.first().id, "E56");
    // An empty mechanism is built as if it had one motor: 4 numbers for the supply and controller
    // plus 7 for the motor, so 55 becomes 66.
    EXPECT_EQ(shared.value(), 55 + 4 + 7);
    const ElecDocPtr afterHundred = buildElecTemplateDoc(ElecTemplate::sensorIo, {});
    EXPECT_EQ(afterHundred->components.first().id, "E67");
    EXPECT_EQ(ids(*afterHundred).last(), "W83");
    // Numbers are padded to two digits but not cut, so the step from 99 to 100 makes the id
    // longer. Both prefixes advance the same count.
    shared.setValue(98);
    EXPECT_EQ(shared.next(u'E'), "E99");
    EXPECT_EQ(shared.next(u'W'), "W100");

    // sensorIo differs from motorStart only in its name and reason.
    ElecIdCounter a, b;
    ElecDoc sensors = *buildElecTemplateDoc(ElecTemplate::sensorIo, {}, a);
    const ElecDocPtr motor = buildElecTemplateDoc(ElecTemplate::motorStart, {}, b);
    EXPECT_EQ(sensors.aiReason, "本地模板：传感器 IO");
    sensors.templateName = motor->templateName;
    sensors.aiReason = motor->aiReason;
    EXPECT_EQ(sensors, *motor);
}

TEST(ElecTemplates, DesignFromTheMechanism)
{
    // 0 covers the fallback to one motor, and 300 takes the ids well past two digits.
    for (const int motorCount : { 0, 3, 10, 300 }) {
        LinkageDoc mechanism;
        for (int i = 0; i < motorCount; ++i)
            mechanism.motors.append(LinkMotor { .id = QStringLiteral("m%1").arg(i) });
        ElecIdCounter counter;
        const ElecDocPtr doc = buildElecFromLinkage(mechanism, "线体", counter);
        // Mirrors the builder's rule that no motors means one, so the formulas below hold for 0 as
        // well.
        const int n = std::max(1, motorCount);
        SCOPED_TRACE(n);
        // The fixed part is three components and one wire. Each motor adds a contactor, the motor
        // and a feedback sensor with four wires, so 3 motors give 12 components, 13 wires and a
        // count of 25.
        EXPECT_EQ(doc->components.size(), 3 + 3 * n);
        EXPECT_EQ(doc->wires.size(), 1 + 4 * n);
        EXPECT_EQ(counter.value(), 4 + 7 * n);
        EXPECT_EQ(doc->aiReason, QStringLiteral("本地初稿：从机构仿真导入 %1 个驱动 / 电机。").arg(n));
        EXPECT_EQ(doc->templateName, "linkageMotors");
        EXPECT_EQ(doc->confidence, 0.4);
        EXPECT_EQ(doc->issues.size(), n);
        EXPECT_TRUE(std::all_of(doc->issues.begin(), doc->issues.end(),
            [](const ElecIssue& i) { return i.code == "MOTOR_NO_CONTACTOR"; }));
        // The last sensor shows whether the rows and addresses kept step with the motors: for n =
        // 3 it is S3 at y = 360 with address I0.2. Motor names count from 1 and address bits from
        // 0.
        EXPECT_EQ(row(doc->components.last()),
            QStringLiteral(
                "S%1 sensor 电机 %1 运行反馈 (740, %2) 控制柜 | 接近开关 | 24V DC |  | di I0.%3 | ")
                .arg(n)
                .arg(120 * n)
                .arg(n - 1));
    }

    LinkageDoc one;
    // A motor with nothing filled in is enough, since the generated names come from its position
    // in the list.
    one.motors.append(LinkMotor());
    ElecIdCounter counter;
    const ElecDocPtr doc = buildElecFromLinkage(one, {}, counter);
    QStringList rows;
    for (const ElecComponent& c : doc->components)
        rows.append(row(c));
    EXPECT_EQ(rows,
        QStringList({ "L1 power 主电源 (70, 120) 主电柜 | AC 380V 50Hz | 380V |  | - | ",
            "QF1 breaker 总断路器 (210, 120) 主电柜 | 按总功率选型 | 380V | 按电机合计 | - | ",
            "PLC plc PLC 控制器 (210, 330) 控制柜 | 按 IO 点数选型 | 24V DC |  | - | ",
            "KM1 contactor 电机 1 接触器 (380, 120) 主电柜 | LC1D18 | 220V |  | - | ",
            "M1 motor 执行电机 1 (560, 120) 主电柜 | 按机构负载选型 | 380V |  | - | ",
            "S1 sensor 电机 1 运行反馈 (740, 120) 控制柜 | 接近开关 | 24V DC |  | di I0.0 | " }));
    EXPECT_EQ(wires(*doc),
        QStringList({ "L1-QF1 power L1/L2/L3", "QF1-KM1 power L1", "KM1-M1 power U/V/W",
            "PLC-KM1 control KM1-A1", "S1-PLC signal I0.0" }));
    // The supply and controller take 1 to 4, with W03 between QF1 and the PLC. Then the motor's
    // three parts take 5 to 7 before its four wires take 8 to 11.
    EXPECT_EQ(ids(*doc),
        QStringList({ "E01", "E02", "E04", "E05", "E06", "E07", "W03", "W08", "W09", "W10", "W11" }));
}

} // namespace
} // namespace kvq
