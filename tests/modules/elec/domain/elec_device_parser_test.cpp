/*
 * Turns typed text into device specs with elecParseDeviceLines, and a whole document into the text
 * page of elecAiFullContext. The parser works line by line: it takes the words and values it
 * recognises out of the line, and what is left becomes the name. Numbers, tags, isolation and
 * network come from the design basis passed in, which the page prints as well. The tests cover one
 * full example line, a table of short lines, skipped lines and very long input, then an empty and
 * a filled page.
 */
#include "modules/elec/domain/elec_ai_context.h"
#include "modules/elec/domain/elec_device_parser.h"

#include <gtest/gtest.h>

namespace kvq {
namespace {

TEST(ElecDeviceParser, DeviceDialogExample)
{
    ElecDesignBasis basis;
    // Both values differ from those of a fresh basis, so finding them on the device shows that
    // they were taken from the basis.
    basis.network = "PROFINET";
    basis.signalIsolation = false;
    const QList<ElecDeviceSpec> devices
        = elecParseDeviceLines("例如：原料提升机，提升上料，电机 4kW 380V，需要变频、位置反馈和 PN "
                               "通讯，型号 Y2-112M-4，供应商 西门子，柜号 "
                               "1Q101DQQD1",
            basis);
    // The literals above join into one line without a break, hence a single device.
    ASSERT_EQ(devices.size(), 1);
    const ElecDeviceSpec& d = devices[0];
    EXPECT_EQ(d.id, "D001");
    // Drive words, power, voltage and cabinet code are cut out where they stood, leaving the two
    // blanks between the commas and the bare 柜号 at the end. Model and supplier are read too, but
    // their text stays in the name.
    EXPECT_EQ(d.name,
        "例如：原料提升机，提升上料，  ，需要、位置反馈和 PN 通讯，型号 Y2-112M-4，供应商 西门子，柜号");
    EXPECT_EQ(d.function, d.name);
    // The line also names a motor and a converter; the wish for 通讯 outranks both in the choice of
    // the kind.
    EXPECT_EQ(d.kind, ElecDeviceKind::communication);
    EXPECT_EQ(d.functions,
        QList<ElecFunctionKind>(
            { ElecFunctionKind::motion, ElecFunctionKind::feedback, ElecFunctionKind::communication }));
    // 电机 comes earlier in the line, yet 变频 is taken, so the position in the text does not decide.
    EXPECT_EQ(d.drive, "变频");
    // Asking for 变频 leaves the mode automatic; the refusal 不用变频, tested further down, sets it to
    // direct.
    EXPECT_EQ(d.driveMode, ElecDriveMode::automatic);
    EXPECT_EQ(d.powerKw, 4);
    EXPECT_EQ(d.voltage, "380V");
    EXPECT_EQ(d.model, "Y2-112M-4");
    EXPECT_EQ(d.supplier, "西门子");
    EXPECT_EQ(d.cabinetCode, "1Q101DQQD1");
    // The zone is the head of the cabinet code, 1Q and the digits after it, as the line names no
    // zone itself.
    EXPECT_EQ(d.zoneCode, "1Q101");
    EXPECT_EQ(d.serial, "1");
    EXPECT_EQ(d.tag, "1A123_1");
    EXPECT_EQ(d.quantity, 1);
    EXPECT_FALSE(d.signalIsolation);
    EXPECT_TRUE(d.interposingRelay);
    EXPECT_EQ(d.network, "PROFINET");
    // The text gives no points, so none are stored and they are left to be inferred.
    EXPECT_EQ(d.ioDi + d.ioDo + d.ioAi + d.ioAo, 0);
}

TEST(ElecDeviceParser, LinesOfDevices)
{
    using K = ElecDeviceKind;
    // A number of 400 digits lies beyond the largest double, which is near 1.8e308.
    const QString huge(400, u'9');
    // The fields with defaults come last, so a row lists them only when its line holds a serial,
    // cabinet, model or supplier.
    const struct {
        QString line;
        const char* name;
        double kw;
        const char* voltage;
        const char* drive;
        K kind;
        const char* serial = "1";
        const char* cabinet = "";
        const char* model = "";
        const char* supplier = "";
    } rows[] = {
        { "3. 输送泵 5.5kW", "输送", 5.5, "", "泵", K::motor },
        { "A1-07 称重仪表", "称重仪表", 0, "", "称重", K::sensor, "07" },
        { "电机 2.2kW", "设备 1", 2.2, "", "电机", K::motor },
        { "主轴 2.2 KW", "主轴", 2.2, "", "", K::other },
        { "加料 2.2kw 380 v", "加料", 2.2, "380V", "", K::other },
        { "搅拌 3KW", "搅拌", 3, "", "", K::other },
        { "搅拌 3kW", "搅拌", 3, "", "", K::motor },
        // Leading digits are list markers, even those of a cabinet code.
        { "1Q101DQQD1 主电机", "Q101DQQD1 主", 0, "", "电机", K::motor },
        { "主电机 1Q202 DI 2 DO1 xdi3", "主    xdi3", 0, "", "电机", K::motor, "1", "1Q202" },
        { "•\u3000夹紧气缸\u30000.5\u3000kW\u3000220\u3000V", "夹紧", 0.5, "220V", "气缸", K::cylinder },
        { "规格：ABC-1；厂家:ABB 风机", "规格：ABC-1；厂家:ABB", 0, "", "风机", K::motor, "1", "", "ABC-1",
            "ABB" },
        { "品牌 施耐德，12345V 加热器", "品牌 施耐德，1 加热器", 0, "2345V", "加热", K::heater, "1", "", "",
            "施耐德" },
        // The sign of a power is kept, so that the form can refuse a negative one; a hyphen inside a
        // word is no sign.
        { "风机 -5kW", "设备 1", -5, "", "风机", K::motor },
        { "风机 功率−7.5 kW", "功率", -7.5, "", "风机", K::motor },
        { "风机 功率－2kW", "功率", -2, "", "风机", K::motor },
        { "风机 Y2-4kW", "Y2-", 4, "", "风机", K::motor },
        // A power too large for a real is no power; the voltage takes four of the digits.
        { "电磁阀 " + huge + "kW " + huge + "V", "", 0, "9999V", "电磁阀", K::valve },
    };
    for (const auto& r : rows) {
        // The line is cut to 60 characters, or the row with the huge numbers would flood the
        // failure message.
        SCOPED_TRACE(r.line.left(60).toStdString());
        const QList<ElecDeviceSpec> devices = elecParseDeviceLines(r.line, ElecDesignBasis());
        ASSERT_EQ(devices.size(), 1);
        const ElecDeviceSpec& d = devices[0];
        // An empty name means unchecked, not expected empty: a line from which nothing is left is
        // named 设备 and its number, as in the row 电机 2.2kW.
        if (*r.name) {
            EXPECT_EQ(d.name, r.name);
        }
        // The power is read in any of the spellings kW, KW and kw, with or without a blank before
        // it.
        EXPECT_EQ(d.powerKw, r.kw);
        EXPECT_EQ(d.voltage, r.voltage);
        EXPECT_EQ(d.drive, r.drive);
        // Only the exact spelling kW hints at a motor: 搅拌 3kW is one, 搅拌 3KW is other. The hint is
        // weak, since a cylinder or valve named in the line wins over it.
        EXPECT_EQ(d.kind, r.kind);
        EXPECT_EQ(d.serial, r.serial);
        EXPECT_EQ(d.cabinetCode, r.cabinet);
        EXPECT_EQ(d.model, r.model);
        EXPECT_EQ(d.supplier, r.supplier);
    }
}

TEST(ElecDeviceParser, SkippedLinesNumbersAndDriveMode)
{
    EXPECT_TRUE(elecParseDeviceLines({}, ElecDesignBasis()).isEmpty());
    // Lines made of blanks, the wide U+3000 included, or of list markers alone give no device.
    EXPECT_TRUE(elecParseDeviceLines(" \r\n\u3000\n - \n1.\n、)•*", ElecDesignBasis()).isEmpty());

    ElecDesignBasis basis;
    basis.tagPrefix = "A1";
    basis.tagSeparator = "-";
    // Blank lines and the lone hyphen take no number, so the first 泵 is D001 and the ids run
    // without gaps.
    const QList<ElecDeviceSpec> devices
        = elecParseDeviceLines("\n-\n泵\r\n\r\n  2) A1-07 不用变频 风机 3kW\n3、 泵", basis);
    ASSERT_EQ(devices.size(), 3);
    EXPECT_EQ(devices[0].id, "D001");
    EXPECT_EQ(devices[0].name, "设备 1");
    EXPECT_EQ(devices[1].id, "D002");
    EXPECT_EQ(devices[1].tag, "A1-07");
    // Tag, 变频, 风机 and 3kW are all taken out, which leaves just the refusing word.
    EXPECT_EQ(devices[1].name, "不用");
    EXPECT_EQ(devices[1].driveMode, ElecDriveMode::direct);
    // The drive keeps the word that was found although it is refused; driveMode alone tells that
    // the motor starts directly.
    EXPECT_EQ(devices[1].drive, "变频");
    EXPECT_EQ(devices[1].kind, ElecDeviceKind::motor);
    EXPECT_EQ(devices[2].name, "设备 3");
    // Serials continue after the given 07.
    EXPECT_EQ(QStringList({ devices[0].serial, devices[1].serial, devices[2].serial }),
        QStringList({ "1", "07", "8" }));
}

TEST(ElecDeviceParser, LongInputEndsInTime)
{
    // A line of a hundred thousand digits and an unrelated "k", and thousands of lines.
    const QString digits = "泵 " + QString(100000, u'7') + " k";
    // No clock is read; a slow parser shows as a test that does not end. The k without a W makes a
    // search for a power fail, and a pattern tried anew from each digit would take about 5 billion
    // steps here.
    EXPECT_EQ(elecParseDeviceLines(digits, ElecDesignBasis()).size(), 1);
    const QList<ElecDeviceSpec> many
        = elecParseDeviceLines(QString("泵 1kW\n").repeated(5000), ElecDesignBasis());
    // The line break at the very end adds no device.
    ASSERT_EQ(many.size(), 5000);
    // Ids are padded to three digits but not limited to them.
    EXPECT_EQ(many.last().id, "D5000");
    EXPECT_EQ(many.last().tag, "1A123_5000");
}

TEST(ElecAiContext, EmptyDocument)
{
    ElecDoc doc;
    // A description of blanks counts as empty, so its section is dropped with its heading. The
    // device heading stays even without devices, while those of mechanisms and cabinets go.
    doc.description = " \u3000";
    EXPECT_EQ(elecAiFullContext(doc),
        "【设计原则 / 基准】\n"
        "- 位号规则：1A123_流水号，起始 1\n"
        "- 电机自动变频阈值：1.5 kW\n- 品牌要求："
            + doc.basis.brand + "\n- 信号隔离：需要\n- 中间继电器：需要\n- 网络形式：" + doc.basis.network
            + "\n- 工业总线：" + doc.basis.fieldbus + "\n- 供电制式：" + doc.basis.power + "\n- 柜体材质："
            + doc.basis.cabinetMaterial + "\n- 柜体形式 / 安装：" + doc.basis.cabinetForm
            + "\n- PLC / 远程站：" + doc.basis.plc + "\n\n【设备清单】\n");
}

TEST(ElecAiContext, WholePage)
{
    ElecDoc doc;
    doc.description = "  整线说明\n第二行 ";
    // A fresh basis has empty texts, which shows that the labels are printed without values too.
    doc.basis = ElecDesignBasis();
    doc.basis.tagStart = 7;
    // Both 2.25 and the 4.125 below are exact in binary and lie halfway between two printed
    // values. The page shows 2.3 and 4.13, so halves are rounded up, where rounding to even would
    // give 2.2 and 4.12.
    doc.basis.vfdThresholdKw = 2.25;
    doc.basis.signalIsolation = false;
    doc.basis.notes = "按甲方标准";
    // No counts are set on this motor, so the DI6/DO4/AI2/AO2 on the page is inferred.
    ElecDeviceSpec motor { .id = "D1",
        .name = "提升机",
        .serial = "7",
        .tag = "1A123_7",
        .function = "提升",
        .mechanism = "卷扬",
        .kind = ElecDeviceKind::motor,
        .functions = { ElecFunctionKind::motion, ElecFunctionKind::feedback },
        .model = "Y2",
        .supplier = "西门子",
        .powerKw = 4.125,
        .voltage = "380V",
        .current = "8A",
        .cabinetCode = "1Q101",
        .position = "上料位",
        .brand = "ABB",
        .signalIsolation = true,
        .network = "PN",
        .fieldbus = "PB" };
    motor.quantity = 2;
    doc.devices = { motor, ElecDeviceSpec { .id = "D2", .name = "阀" } };
    // The device of a mechanism is looked up by id and printed as its tag: D1 becomes 1A123_7. D9
    // is not in the list and stays as written, while D2 is found but has no tag, so nothing is
    // printed. Interlock and note vanish when empty; the links label does not.
    doc.mechanisms = { ElecMechanismSpec { .id = "M1",
                           .name = "卷扬",
                           .device = "D1",
                           .function = "升降",
                           .links = { "M2", "M3" },
                           .interlock = "上料线",
                           .note = "先提升" },
        ElecMechanismSpec { .id = "M2", .name = "小车", .device = "D9", .function = "行走" },
        ElecMechanismSpec { .id = "M3", .name = "阀门", .device = "D2" } };
    // Cabinet devices are plain texts that are joined as they are, so x needs no matching device.
    doc.cabinetSpecs
        = { ElecCabinetSpec { .code = "1Q101", .name = "前处理柜", .devices = { "1A123_7 提升机", "x" } } };
    EXPECT_EQ(elecAiFullContext(doc),
        "【全局配置 / 逻辑自然语言】\n整线说明\n第二行\n\n"
        "【设计原则 / 基准】\n- 位号规则：1A123_流水号，起始 7\n- 电机自动变频阈值：2.3 kW\n- 品牌要求：\n"
        "- 信号隔离：不需要\n- 中间继电器：需要\n- 网络形式：\n- 工业总线：\n- 供电制式：\n- 柜体材质：\n"
        "- 柜体形式 / 安装：\n- PLC / 远程站：\n- 补充原则：按甲方标准\n\n"
        "【设备清单】\n"
        "- 1A123_7 提升机 | 功能：提升 | 机构：卷扬 | 类型：电机 | 功能展开：运动机构、反馈 | "
        "驱动：自动推导：变频器（4.1 kW ≥ "
        "2.3 kW） | 功率 4.13kW 380V 8A | 型号 Y2 | 供应商 西门子 | IO DI6/DO4/AI2/AO2 | 柜 1Q101 | 位置 "
        "上料位 | 品牌 "
        "ABB | 隔离 要 | 继电器 否 | 网络 PN | 总线 PB\n"
        "-  阀 | 功能： | 机构： | 类型：其他 | 功能展开： | 驱动：自动推导：直接启动 | 功率 0.00kW   | 型号 "
        " | 供应商  "
        "| IO DI1/DO2/AI0/AO0 | 柜  | 位置  | 品牌  | 隔离 否 | 继电器 否 | 网络  | 总线 \n"
        "\n【机构 / 功能关系】\n"
        "- M1 卷扬（设备 1A123_7） 功能：升降；联动：M2, M3；互锁组：上料线；先提升\n"
        "- M2 小车（设备 D9） 功能：行走；联动：\n"
        "- M3 阀门（设备 ） 功能：；联动：\n"
        "\n【现有电柜归属】\n- 1Q101 前处理柜：1A123_7 提升机、x\n");
}

} // namespace
} // namespace kvq
