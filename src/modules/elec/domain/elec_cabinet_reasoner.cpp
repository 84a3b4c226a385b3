/*
 * Checks a cabinet list for gaps and builds a complete sample document from a table held in code.
 * The sample starts from string literals that are turned once into cabinet specs; each build
 * copies that list, derives a device ledger from it, and then writes the devices' IO sums back
 * into the copied cabinets and the zones. Components and wires are drawn from the same list, and
 * their ids depend on its order. The ledger has to be derived before the sums are written, because
 * the derivation reads the IO figures that the sums replace. The check works on any cabinet list
 * and runs last in the build.
 */
#include "modules/elec/domain/elec_cabinet_reasoner.h"

#include "modules/elec/domain/elec_device_plan.h"
#include "text/number_format.h"

#include <QHash>
#include <QSet>

namespace kvq {

// Goes through the list once and appends findings in list order; for one cabinet the order is
// duplicate code, breaker, feed, controller. One cabinet can give several findings. The texts are
// tested only for being empty, so an entry such as "待给" counts as given, and the built-in sample
// therefore gives no findings.
QList<ElecIssue> elecCabinetIssues(const QList<ElecCabinetSpec>& cabinets)
{
    using L = ElecIssueLevel;
    // An empty list returns at once with a single warning, so a caller can tell "nothing entered"
    // from "nothing found", which is an empty result.
    if (cabinets.isEmpty())
        return { { QStringLiteral("NO_CABINET"), L::warning, QStringLiteral("还没有电柜清单"),
            QStringLiteral("在左侧输入分区设备描述，或载入制药车间示例") } };
    QList<ElecIssue> out;
    QSet<QString> seen;
    for (const ElecCabinetSpec& c : cabinets) {
        // The test comes before the insert, so the first cabinet with a code passes and every
        // later one with it is reported: a code used three times gives two errors.
        if (seen.contains(c.code))
            out.append({ QStringLiteral("DUP_CABINET"), L::error, QStringLiteral("柜号重复：") + c.code,
                QStringLiteral("检查分区描述中的柜号") });
        seen.insert(c.code);
        // 1Q501_1 is exempt by its exact code: in the sample it is a complete outsourced unit that
        // gets only a feeder line. A cabinet with any other code is warned about when the text is
        // empty.
        if (c.mainBreaker.isEmpty() && c.code != QLatin1String("1Q501_1"))
            out.append(
                { QStringLiteral("NO_BREAKER"), L::warning, c.code + QStringLiteral(" 未识别柜内总断路器"),
                    QStringLiteral("补充 MCB/MCCB 规格，或按功率选型") });
        // 1Q601 is exempt because it heads the distribution; the sample feeds it from the
        // transformer and not from another cabinet.
        if (c.feedFrom.isEmpty() && c.code != QLatin1String("1Q601"))
            out.append(
                { QStringLiteral("NO_FEED"), L::warning, c.code + QStringLiteral(" 未识别上级馈电来源"),
                    QStringLiteral("补充“由 1Qxxx 柜内分支馈电”或总配电柜出线") });
        // The four counts are joined with saturatingAdd and not with plain +, since overflow of a
        // signed 64-bit sum is undefined in C++. Only whether the total is above zero matters
        // here: 14 DI, 9 DO, 8 AI and 0 AO give 31.
        const qint64 io = saturatingAdd(saturatingAdd(c.ioDi, c.ioDo), saturatingAdd(c.ioAi, c.ioAo));
        // Either text is enough to count as a controller, and a cabinet without IO points needs
        // neither.
        if (c.remoteStation.isEmpty() && c.plc.isEmpty() && io > 0)
            out.append({ QStringLiteral("NO_CONTROLLER"), L::warning,
                c.code + QStringLiteral(" 有 IO 但未识别 PLC / PN 远程站"),
                QStringLiteral("补充 PLC 型号或“PN 远程站”") });
    }
    return out;
}

namespace {

// These literals are plain UTF-8 bytes, as are the table rows that use them, so they have to pass
// through QString::fromUtf8 before use.
constexpr const char* kSteel = "碳钢喷塑 RAL7035";
constexpr const char* kSteel304 = "SUS304 拉丝";
constexpr const char* kFloor = "落地，柜底离地 150 mm";

// One cabinet of the sample's master list, as the list prints it.
struct SampleCabinet {
    // The rows fill this struct by position. Neighbouring fields of the same type can be swapped
    // without a compiler error, so a new field needs its value at the same place in every row.
    const char *code, *name, *zone, *location, *areaType, *form, *material, *size, *mounting;
    // The figures are not meant to be added up over the list: the 558.2 kW of 1Q601 is already the
    // production total, and 1Q401DQQD1 includes power that it passes on to other cabinets.
    double powerKw;
    const char *mainBreaker, *feedFrom, *feederBreaker;
    // A 0 in the four IO fields can mean that the list gives no figure. The device ledger is first
    // split from these numbers, and sumDeviceIo then replaces them in the finished document.
    qint64 ioDi, ioDo, ioAi, ioAo, vfd, servo;
    const char *plc, *remoteStation;
    qint64 relay;
    // An initializer_list only refers to its elements and does not own them. The backing arrays
    // live as long as the row table, so utf8List copies the strings before that table goes out of
    // scope.
    std::initializer_list<const char*> devices, components;
    const char* note;
};

// Keeps the order of the literals, which later decides the order of the devices in the ledger. An
// empty brace list gives an empty QStringList.
QStringList utf8List(std::initializer_list<const char*> list)
{
    QStringList out;
    for (const char* s : list)
        out.append(QString::fromUtf8(s));
    return out;
}

// The list is built on the first call and kept for the life of the program; initialisation of a
// function-local static is thread-safe in C++. Callers get a const reference, so whoever wants to
// change the cabinets has to take a copy first, as buildPharmaCabinetDemo does.
const QList<ElecCabinetSpec>& sampleCabinets()
{
    static const QList<ElecCabinetSpec> list = [] {
        // Row order matters: 1Q601 has to stay first, because cabinetWires takes the first cabinet
        // as the source of every line. The order also sets the component ids and the places in the
        // drawing.
        const SampleCabinet rows[] = {
            { "1Q601", "总配电柜", "1Q6xx", "楼顶，一般区", "一般区", "落地柜", kSteel, "1000×800×2200",
                "落地，柜底离地 150 mm，下进下出", 558.2, "MCCB 1250 A/3P，Icu ≥ 50 kA", "用户变压器低压侧",
                "进线待给", 0, 0, 0, 0, 0, 0, "不含 PLC", "不含远程站", 0, { "全车间总配电" },
                { "总断路器 MCCB 1250A/3P", "CT 1250/5A ×3", "多功能电力仪表", "电量表", "主母排 TMY-80×10×3",
                    "接地母排 25×4" },
                "出线 9 路；生产设备侧 558.2 kW；CIP 120 kW 单独出线，错开运行不计入合计。" },
            { "1Q101DQQD1", "原料前处理控制柜", "1Q101", "一般生产区", "一般区", "落地柜", kSteel,
                "800×600×2000", kFloor, 11.57, "MCCB 40 A/3P", "1Q601", "MCCB 63 A/3P · YJV 5×16", 0, 0, 0, 0,
                1, 0, "PN 远程站（1Q101 段 PLC 控制）", "ET200SP IM155-6 + DI16 + DQ16", 2,
                { "1Q101_1 辅助吸吊机", "1Q101_4 皮带输送机" },
                { "总接触器 40A/3P", "CT 50/5A ×3", "双电源切换 ×2", "SITOP 24V 4A ×4", "冗余模块 ×2",
                    "4 口 PN 交换机" },
                "1Q101DQQD2 / DQQD3 由本柜分支馈电，不占 1Q601 出线。" },
            { "1Q101DQQD2", "UV 杀菌吹扫机控制柜", "1Q101", "一般生产区", "一般区", "落地柜", kSteel,
                "600×500×1800", kFloor, 3.2, "MCB 20 A/3P", "1Q101DQQD1", "MCB 25 A/3P · YJV 5×4", 9, 10, 1,
                0, 2, 0, "S7-1200 CPU 1214C", "不设远程站", 10, { "1Q101_3 UV 杀菌吹扫机" },
                { "触摸屏 7 寸", "DI16 / DQ16 模块", "双电源切换 ×2", "SITOP 24V ×4", "4 口 PN 交换机" },
                "本机 PLC 独立控制，经 PN 与 1Q101 段 PLC 交换启停/报警。" },
            { "1Q101DQQD3", "自动破包投料站控制柜", "1Q101", "一般生产区", "一般区", "落地柜", kSteel,
                "800×600×2000", kFloor, 4, "MCCB 32 A/3P", "1Q101DQQD1", "MCCB 32 A/3P · YJV 5×6", 5, 6, 1, 0,
                3, 0, "PN 远程站（1Q101 段 PLC）", "ET200SP IM155-6 + DI16 + DQ16 + AI2", 7,
                { "1Q101_5 自动破包投料站", "1Q101_6 振动筛" }, {},
                "旋转割刀电机功率待给；双电控阀时 DO 增至 8。" },
            { "1Q201DQQD1", "物料输送控制柜 1", "1Q201", "洁净区侧，与 1Q101 背靠背", "洁净区", "落地柜",
                kSteel304, "800×600×2000", "落地，柜底离地 150 mm，穿墙套管密封", 0, "MCB 6 A/3P", "1Q601",
                "MCB 10 A/3P · YJV 5×2.5（四柜合并 1 路）", 22, 18, 1, 0, 0, 0, "",
                "ET200SP IM155-6 + DI16×2 + DQ16×2 + AI2", 20,
                { "1Q201_1 原粉料气力输送", "JXF16 旋风除尘器", "JXF17 过滤器" }, {},
                "全为阀门/仪表用电；1Q201DQQD1~4 四面柜整体供电。" },
            { "1Q201DQQD2", "缓冲料仓 2600 L 控制柜", "1Q201", "1Q201_2 平台（2 层）", "洁净区", "半高柜",
                kSteel304, "600×600×1800", "固定于平台台面，柜底离地 150 mm", 0, "MCB 6 A/3P", "1Q201DQQD1",
                "段内分配", 3, 10, 2, 0, 0, 0, "", "ET200SP IM155-6 + DI16 + DQ16 + AI2", 12,
                { "1Q201_3 缓冲料仓 2600 L" }, {}, "反吹 6、末端蝶阀、清洗球、气锤、预留电磁阀。" },
            { "1Q201DQQD3", "缓冲料仓 400 L / 筛下粉控制柜", "1Q201", "1Q201_2 平台（2 层）", "洁净区",
                "落地柜", kSteel304, "800×600×2000", kFloor, 0, "MCB 6 A/3P", "1Q201DQQD1", "段内分配", 13,
                15, 2, 0, 0, 0, "", "ET200SP IM155-6 + DI16 + DQ16 + AI2", 17,
                { "1Q201_4 缓冲料仓 400 L", "1Q201_6 筛下粉回用输送" }, {}, "" },
            { "1Q201DQQD4", "称配批次输送控制箱", "1Q201", "与 1Q201DQQD1 同区域", "洁净区", "半高箱",
                kSteel304, "600×500×1200", "固定安装，柜底离地 150 mm", 0, "MCB 6 A/3P", "1Q201DQQD1",
                "段内分配", 12, 11, 0, 0, 0, 0, "", "ET200SP IM155-6 + DI16 + DQ16", 13,
                { "1Q201_5 称配批次气力输送" }, {}, "对接气缸 5 路 + 气囊密封 1 路 + 5 只蝶阀。" },
            { "1Q201DQQD5", "浸膏混合罐电气箱（设备自带）", "1Q201", "随设备", "洁净区", "半高箱", kSteel304,
                "待定", "固定安装，柜底离地 150 mm", 9.5, "MCCB 25 A/3P（随设备）", "1Q401DQQD1",
                "MCB 25 A/3P · YJV 5×4", 4, 2, 2, 0, 1, 0, "本机小 PLC", "不设远程站", 2,
                { "1Q201_8 浸膏混合罐 600 L" },
                { "4 口 PN 交换机", "搅拌变频器 5.5 kW", "4 kW 加热固态继电器" },
                "随设备自带；箱内设 4 口 PN 交换机接入整线。" },
            { "1Q301DQQD1", "称配控制箱", "1Q301", "平台二层", "洁净区", "固定安装箱", kSteel304, "待定",
                "固定于平台台面，柜底离地 150 mm", 0.92, "MCB 10 A/3P", "1Q201DQQD1~4 柜组",
                "MCB 10 A/3P · YJV 5×2.5", 0, 0, 0, 0, 2, 0, "", "PN 远程站", 0,
                { "1Q301_1 星阀", "1Q301_2 螺旋输送机", "1Q301_3 计量仓", "1Q301_4 自动称配系统" }, {},
                "星阀 0.55 + 螺旋 0.37；称重仪表就近挂装 IP65 小箱。" },
            { "1Q401DQQD1", "混合制粒控制柜", "1Q401", "平台上", "洁净区", "挂装柜", kSteel304, "待定",
                "挂装于平台结构，柜底离地 150 mm", 49.7, "MCCB 100 A/3P", "1Q601", "MCCB 100 A/3P · YJV 5×35",
                0, 0, 0, 0, 3, 1, "S7-1500 CPU 1513（1Q401 段）", "PN 远程站", 0,
                { "1Q401_1 平台 2", "1Q401_2 混合机 500 L", "1Q401_5 制粒机", "1Q201_9 浸膏输送泵",
                    "1Q201_10 湿颗粒输送", "1Q301_5 浸膏称配", "1Q301_6 浸膏输送泵" },
                { "15 寸 MCGS 触摸屏", "4 口 PN 交换机", "双电源切换 ×2", "SITOP 24V ×4" },
                "柜内分支馈电 1Q201DQQD5 / 1Q401DQQD2 / 1Q401DQQD3；混合机 15.8 + 制粒机 8.6 + 浸膏泵 3.9 + "
                "转供。" },
            { "1Q401DQQD2", "流化床洁净区控制柜", "1Q401", "洁净区内", "洁净区", "落地柜", kSteel304, "待定",
                kFloor, 0.4, "MCB 10 A/3P", "1Q401DQQD1", "MCB 10 A/3P · YJV 5×2.5", 0, 0, 0, 0, 0, 0, "",
                "PN 远程站 + 双电源", 0,
                { "1Q401_6 水平流化床（洁净区侧）", "1Q201_11 穿区截止阀 / 总进水蝶阀" }, {},
                "流化床三段现场电气件 + 1Q201_11 穿区阀。" },
            { "1Q401DQQD3", "整粒筛分控制柜", "1Q401", "洁净区（位置待定）", "洁净区", "落地柜", kSteel304,
                "待定", kFloor, 11.5, "MCCB 25 A/3P", "1Q401DQQD1", "MCB 32 A/3P · YJV 5×6", 0, 0, 0, 0, 1, 1,
                "", "PN 远程站", 0,
                { "1Q401_7 干整粒机", "1Q401_8 颗粒筛分机", "1Q401_9 除铁器", "1Q201_7 合格干颗粒输送" }, {},
                "干整粒伺服 7.5 + 筛分 4.0 + 1Q201_7 控制元件。" },
            { "1Q401DQQD4", "流化床楼顶辅机柜 1", "1Q401", "楼顶", "一般区", "落地柜", kSteel, "待定", kFloor,
                67, "MCCB 125 A/3P", "1Q601", "MCCB 160 A/3P · YJV 3×50+2×25", 0, 0, 0, 0, 2, 0, "",
                "PN 远程站", 0, { "1Q401_6 楼顶辅机 1（二级除尘 / 引风机 / 鼓风机 / 空调箱）" }, {},
                "引风机 37 + 鼓风机 30；楼顶主管总进水阀计入本柜。" },
            { "1Q401DQQD5", "流化床楼顶辅机柜 2", "1Q401", "楼顶", "一般区", "落地柜", kSteel, "待定", kFloor,
                67, "MCCB 125 A/3P", "1Q601", "MCCB 160 A/3P · YJV 3×50+2×25", 0, 0, 0, 0, 2, 0, "",
                "PN 远程站", 0, { "1Q401_6 楼顶辅机 2" }, {}, "同 1Q401DQQD4。" },
            { "1Q401DQQD6", "流化床楼顶辅机柜 3", "1Q401", "楼顶", "一般区", "落地柜", kSteel, "待定", kFloor,
                37, "MCCB 80 A/3P", "1Q601", "MCCB 100 A/3P · YJV 3×25+2×16", 0, 0, 0, 0, 1, 0, "",
                "PN 远程站", 0, { "1Q401_6 楼顶辅机 3（无鼓风机 / 无微通道热管）" }, {}, "" },
            { "1Q401DQQD7", "流化床三段电加热柜", "1Q401", "楼顶", "一般区", "落地柜", kSteel, "待定", kFloor,
                270, "MCCB 600 A/3P", "1Q601", "MCCB 600 A/3P · YJV 3×240+2×120", 0, 0, 0, 0, 0, 0,
                "PN 远程子站", "PN 远程子站", 0, { "1Q401_6 电加热 120 + 120 + 30 kW" }, {},
                "电阻负荷，功率因数按 1.0；分级数待给；PT100 ×6。" },
            { "1Q603", "真空负压站控制柜", "1Q6xx", "楼顶，一般区", "一般区", "落地柜", kSteel, "待定",
                kFloor, 55, "MCCB 125 A/3P", "1Q601", "MCCB 125 A/3P · YJV 3×35+2×16", 14, 9, 8, 0, 5, 0, "",
                "PN 远程站 + 4 口交换机", 9, { "1Q603 真空负压站（1Q201 全线负压）" }, {},
                "5×11 kW 变频器；气动蝶阀 6+1、PT100、压力变送器、过滤器压差、反吹。" },
            { "1Q501_1", "CIP 水站（整机外包）", "1Q501", "楼顶", "一般区", "设备成套", "随设备", "随设备",
                "只供馈线至设备进线端子", 120, "待给（按 215 A 选）", "1Q601", "待给 · 单独计量", 0, 0, 0, 0,
                0, 0, "", "以 PN 通讯对接", 0, { "1Q501_1 CIP 水站" }, {},
                "整机外包；单独出线 + 单独计量；与生产设备错开运行，不计入 558.2 kW。" },
        };
        QList<ElecCabinetSpec> out;
        for (const SampleCabinet& r : rows) {
            // A fresh spec per row, so a field not assigned below keeps the default of
            // ElecCabinetSpec. The assignments follow the order of the struct in most places,
            // which makes a forgotten field easier to spot.
            ElecCabinetSpec c;
            c.code = QString::fromUtf8(r.code);
            c.name = QString::fromUtf8(r.name);
            c.zone = QString::fromUtf8(r.zone);
            c.devices = utf8List(r.devices);
            c.location = QString::fromUtf8(r.location);
            c.areaType = QString::fromUtf8(r.areaType);
            c.form = QString::fromUtf8(r.form);
            c.material = QString::fromUtf8(r.material);
            c.size = QString::fromUtf8(r.size);
            c.mounting = QString::fromUtf8(r.mounting);
            c.powerKw = r.powerKw;
            c.mainBreaker = QString::fromUtf8(r.mainBreaker);
            c.feedFrom = QString::fromUtf8(r.feedFrom);
            c.feederBreaker = QString::fromUtf8(r.feederBreaker);
            c.ioDi = r.ioDi;
            c.ioDo = r.ioDo;
            c.ioAi = r.ioAi;
            c.ioAo = r.ioAo;
            c.vfd = r.vfd;
            c.servo = r.servo;
            c.plc = QString::fromUtf8(r.plc);
            c.remoteStation = QString::fromUtf8(r.remoteStation);
            c.relay = r.relay;
            c.components = utf8List(r.components);
            c.note = QString::fromUtf8(r.note);
            out.append(c);
        }
        return out;
    }();
    return list;
}

// The zone codes have to equal the zone texts of the cabinet table, because sumDeviceIo joins the
// two by exact comparison. "1Q6xx" is such a literal code, not a pattern: it takes in 1Q601 and
// 1Q603 because both rows carry that same text.
QList<ElecZoneSpec> sampleZones()
{
    const struct {
        const char *code, *name, *areaType, *location;
        // Power is stated here and is not recomputed later, unlike the IO figures. For 1Q6xx it is
        // 558.2 + 55 = 613.2, the main cabinet plus the vacuum station.
        double powerKw;
        // These figures hold only until sumDeviceIo runs. For 1Q201 they match the cabinet table:
        // DI 22 + 3 + 13 + 12 + 4 = 54. There is no AO column; the AO count is set by sumDeviceIo
        // alone.
        qint64 ioDi, ioDo, ioAi;
        const char* note;
    } rows[] = {
        { "1Q101", "原料前处理", "一般区", "一般生产区", 11.57, 0, 0, 0,
            "辅助吸吊机、拆外包、UV 杀菌、皮带输送、自动破包、振动筛。" },
        { "1Q201", "物料输送", "洁净区", "洁净区 / 平台", 9.5, 54, 56, 7,
            "气力输送、缓冲料仓、称配批次输送、浸膏混合罐。" },
        { "1Q301", "称配", "洁净区", "平台二层", 0.92, 0, 0, 0,
            "星阀、螺旋输送、计量仓、自动称配、浸膏称配。" },
        { "1Q401", "混合制粒干燥", "洁净区/楼顶", "洁净区 + 楼顶", 532.7, 0, 0, 0,
            "混合机、制粒机、流化床、整粒筛分、楼顶辅机、电加热。" },
        { "1Q501", "产线清洗（CIP/WIP）", "一般区", "楼顶", 120, 0, 0, 0,
            "CIP 水站整机外包，单独馈线 + 单独计量。" },
        { "1Q6xx", "控制 / 数据 / 真空 / 辅助", "一般区", "楼顶", 613.2, 0, 0, 0,
            "总配电柜、数据采集、真空负压站、辅助安装工具。" },
    };
    QList<ElecZoneSpec> out;
    for (const auto& r : rows) {
        ElecZoneSpec z;
        z.code = QString::fromUtf8(r.code);
        z.name = QString::fromUtf8(r.name);
        z.areaType = QString::fromUtf8(r.areaType);
        z.location = QString::fromUtf8(r.location);
        z.powerKw = r.powerKw;
        z.ioDi = r.ioDi;
        z.ioDo = r.ioDo;
        z.ioAi = r.ioAi;
        z.note = QString::fromUtf8(r.note);
        out.append(z);
    }
    return out;
}

// Lays the cabinets out on a grid of five columns, in list order. An id is "C" plus the position
// counted from 1, and cabinetWires builds the same ids on its own, so the two functions have to
// change together.
QList<ElecComponent> cabinetComponents(const QList<ElecCabinetSpec>& cabinets)
{
    QList<ElecComponent> out;
    for (qsizetype i = 0; i < cabinets.size(); ++i) {
        const ElecCabinetSpec& cab = cabinets[i];
        ElecComponent c;
        c.id = QStringLiteral("C%1").arg(i + 1);
        // Both texts have to be empty for the breaker symbol; any text in either one selects the
        // plc symbol.
        c.kind = cab.plc.isEmpty() && cab.remoteStation.isEmpty() ? ElecComponentKind::breaker
                                                                  : ElecComponentKind::plc;
        c.ref = cab.code;
        c.label = cab.name;
        // Columns are 190 apart and rows 150. The eighth cabinet has i = 7, so column 2 and row 1,
        // which puts it at x = 2 × 190 + 120 = 500 and y = 150 + 100 = 250. The row uses integer
        // division before the conversion to double.
        c.x = static_cast<double>(i % 5) * 190 + 120;
        c.y = static_cast<double>(i / 5) * 150 + 100;
        // In this drawing the field carries the zone code; the cabinet's own code is in ref.
        c.cabinet = cab.zone;
        c.spec = cab.mainBreaker;
        c.voltage = QStringLiteral("380V");
        c.note = cab.note;
        out.append(c);
    }
    return out;
}

// Every cabinet drawn as fed from the main distribution cabinet, whatever its feed text says.
QList<ElecWire> cabinetWires(const QList<ElecCabinetSpec>& cabinets)
{
    QList<ElecWire> out;
    // Starts at 1 because the first cabinet is the source and gets no line to itself. Wire W1 runs
    // from C1 to C2, and 19 cabinets give 18 wires; a list of none or one gives no wires. The net
    // text names 1Q601 outright, so it fits only a list that begins with that cabinet.
    for (qsizetype i = 1; i < cabinets.size(); ++i)
        out.append({ QStringLiteral("W%1").arg(i), QStringLiteral("C1"), QStringLiteral("C%1").arg(i + 1),
            ElecWireKind::power, QStringLiteral("1Q601→") + cabinets[i].code, QString() });
    return out;
}

// The master list gives the IO of only some cabinets and leaves the others at 0; the devices of those
// take the points their kind implies (the others share their cabinet's given points). Each cabinet
// and zone then carries the sum of its devices' points, so the lists count what the IO table lists.
void sumDeviceIo(
    const QList<ElecDeviceSpec>& devices, QList<ElecCabinetSpec>& cabinets, QList<ElecZoneSpec>& zones)
{
    const ElecDesignBasis& basis = ElecDesignBasis::builtIn();
    // A generic lambda, because cabinets and zones are different types that share the four field
    // names. It adds to what is there, so the target has to be set to zero first.
    const auto add = [](auto& into, const ElecIoCounts& io) {
        into.ioDi = saturatingAdd(into.ioDi, io.di);
        into.ioDo = saturatingAdd(into.ioDo, io.dout);
        into.ioAi = saturatingAdd(into.ioAi, io.ai);
        into.ioAo = saturatingAdd(into.ioAo, io.aout);
    };
    // Holds pointers into the cabinet list, which stay valid only while that list is neither
    // resized nor copied and then changed. Nothing in this function does so after they are taken.
    QHash<QString, ElecCabinetSpec*> cabinetOf;
    for (ElecCabinetSpec& c : cabinets) {
        // The given figures are cleared before adding. They have already been split among the
        // devices, so keeping them would count the same points twice.
        c.ioDi = c.ioDo = c.ioAi = c.ioAo = 0;
        // With a repeated code the later cabinet replaces the earlier one in the hash and receives
        // all the points, while the earlier one stays at 0.
        cabinetOf.insert(c.code, &c);
    }
    // A device whose cabinet code is not in the list finds a null pointer and is left out of the
    // sums.
    for (const ElecDeviceSpec& d : devices)
        if (ElecCabinetSpec* c = cabinetOf.value(d.cabinetCode))
            add(*c, elecDeviceIoCounts(d, basis));
    // Runs after the device loop because a zone adds up its cabinets' finished totals. A cabinet
    // whose zone text matches no zone adds to none.
    for (ElecZoneSpec& z : zones) {
        z.ioDi = z.ioDo = z.ioAi = z.ioAo = 0;
        for (const ElecCabinetSpec& c : cabinets)
            if (c.zone == z.code)
                add(z, { c.ioDi, c.ioDo, c.ioAi, c.ioAo });
    }
}

} // namespace

// Built once and shared by reference; assigning it to a document's rule list makes a Qt implicitly
// shared copy, so later edits to the document do not reach this static list.
const QList<ElecDesignRule>& elecCabinetSampleRules()
{
    static const QList<ElecDesignRule> rules = {
        { QStringLiteral("供电"),
            QStringLiteral("380 V / 50 Hz / 三相五线，TN-S，由楼顶总配电柜统一分出。") },
        { QStringLiteral("弱电双电源"),
            QStringLiteral(
                "第一电源供 PLC / PN 远程站 / 触摸屏；第二电源供中间继电器 / 电磁阀 / 指示灯 / 仪表；"
                "两组各 2×AC220V + 2×DC24V + 冗余模块，不串接。") },
        { QStringLiteral("PLC 设置"),
            QStringLiteral("1Q401 段 S7-1500 CPU1513；1Q201+1Q301 合用 S7-1500 CPU1512；1Q101 段 S7-1500 "
                           "CPU1512；其余柜为 PN 远程站。") },
        { QStringLiteral("网络"),
            QStringLiteral(
                "每面电气柜柜内设 4 口 PN 交换机 1 只，PLC / 远程站 / 变频器 / 触摸屏接入整线网络。") },
        { QStringLiteral("变频器"),
            QStringLiteral(
                "380 V 电机 / 风机配变频器，PN 调速；变频器上游设独立断路器；柜内不设接触器与热继电器"
                "（特别说明除外）。") },
        { QStringLiteral("阀反馈"),
            QStringLiteral(
                "总进水蝶阀、工艺截止 / 切换类蝶阀设开、关各 1 点（DI 2）；普通分路清洗球蝶阀不设反馈。") },
        { QStringLiteral("柜体"),
            QStringLiteral("一般区碳钢喷塑 RAL7035；洁净区 SUS304 拉丝，尺寸可按元件量与现场条件自定义。") },
        { QStringLiteral("安装"),
            QStringLiteral("柜高 2000 mm 落地安装，柜底离地 150 mm；半高柜 / "
                           "箱固定于平台或墙面，柜底同样离地 150 mm。") },
    };
    return rules;
}

// The description is stored as it stands and is not parsed: the content is the same whatever text
// is passed in. Each call makes a new document.
ElecDocPtr buildPharmaCabinetDemo(const QString& description)
{
    // A copy of the static list, since sumDeviceIo writes to it. Qt detaches the copy on the first
    // write, and the shared sample keeps its original figures for the next call.
    QList<ElecCabinetSpec> cabinets = sampleCabinets();
    auto d = std::make_shared<ElecDoc>();
    d->description = description;
    // Has to come before sumDeviceIo: the split among the devices reads the cabinets' given IO
    // counts, which that call overwrites.
    d->devices = elecDevicesFromCabinets(cabinets);
    d->zones = sampleZones();
    // Needs the zones already in place and changes both lists. The cabinets are stored in the
    // document only further down, so that it gets the summed IO and not the table's figures.
    sumDeviceIo(d->devices, cabinets, d->zones);
    d->components = cabinetComponents(cabinets);
    d->wires = cabinetWires(cabinets);
    d->cabinetSpecs = cabinets;
    d->rules = elecCabinetSampleRules();
    d->pendingItems = {
        { QStringLiteral("上级变压器容量、上级开关与进线电缆"),
            QStringLiteral("主断路器分断能力 / 进线容量 / 母排校核") },
        { QStringLiteral("1Q501_1 CIP 水站出线断路器与馈线规格"),
            QStringLiteral("出线 9 的断路器、CT 变比与馈线") },
        { QStringLiteral("1Q401DQQD7 电加热分级数与分级功率"),
            QStringLiteral("出线 7 的 600 A 断路器与柜内进线校核") },
        { QStringLiteral("1Q101_5 旋转割刀电机功率"),
            QStringLiteral("出线 1 馈线容量与 1Q101DQQD3 分支断路器") },
        { QStringLiteral("1Q401DQQD4~6 各辅机是否同型号 / 同容量"),
            QStringLiteral("出线 4~6 是否统一断路器规格") },
    };
    d->templateName = QStringLiteral("pharmaCabinetDemo");
    d->confidence = 0.65;
    d->aiModel = QStringLiteral("local");
    d->aiReason = QStringLiteral("内置示例：按《车间电气配电柜总清单》整理的分区 / 柜位 / IO / 供电关系。");
    // Uses the same final list that was stored, so the findings describe the cabinets as the
    // document holds them.
    d->issues = elecCabinetIssues(cabinets);
    return d;
}

} // namespace kvq
