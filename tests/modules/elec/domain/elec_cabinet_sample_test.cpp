/*
 * Builds the pharma demo document with buildPharmaCabinetDemo and checks it from several sides:
 * the whole encoded text against a golden copy, the topology by three sample elements, and the
 * devices by nine named rows. The input and output counts are then summed upwards, from devices to
 * cabinets to zones, so the three levels must agree. The last test leaves the demo aside and
 * checks the text lines that elecCabinetLayoutLines writes for a cabinet filled by hand.
 */
#include "modules/elec/domain/elec_cabinet_reasoner.h"
#include "modules/elec/domain/elec_device_plan.h"
#include "support/golden.h"

#include <QHash>
#include <gtest/gtest.h>

namespace kvq {
namespace {

// Returns a reference into doc.devices, so the document must outlive its use. A name that is not
// found is recorded as a failure and answered with an empty spec, which lets the caller go on
// comparing fields. Of two equal names the first is taken.
const ElecDeviceSpec& named(const ElecDoc& doc, const QString& name)
{
    for (const ElecDeviceSpec& d : doc.devices)
        if (d.name == name)
            return d;
    // Static, since the returned reference must stay valid after the call.
    static const ElecDeviceSpec none;
    ADD_FAILURE() << name.toStdString();
    return none;
}

TEST(ElecCabinetSample, TheWholeDocument)
{
    const ElecDocPtr doc = buildPharmaCabinetDemo(QStringLiteral("制粒车间"));
    testing::expectGoldenFile(QString::fromUtf8(doc->encode()), QStringLiteral("elec/pharma-demo.elec.json"));
    EXPECT_EQ(doc->description, "制粒车间");
    EXPECT_EQ(doc->zones.size(), 6);
    EXPECT_EQ(doc->cabinetSpecs.size(), 19);
    EXPECT_EQ(doc->rules.size(), 8);
    EXPECT_EQ(doc->pendingItems.size(), 5);
    EXPECT_EQ(doc->devices.size(), 37);
    EXPECT_EQ(doc->devices.first().id, "D001");
    EXPECT_EQ(doc->devices.last().id, "D037");
    EXPECT_TRUE(doc->issues.isEmpty());
    EXPECT_TRUE(doc->mechanisms.isEmpty());
    EXPECT_EQ(doc->basis, ElecDesignBasis::builtIn());
    EXPECT_EQ(doc->templateName, "pharmaCabinetDemo");
    EXPECT_EQ(doc->confidence, 0.65);
    EXPECT_EQ(doc->aiModel, "local");
    // A time taken from the clock would change the encoded text from run to run and break the
    // golden comparison.
    EXPECT_EQ(doc->generatedAt, 0);
    // Each call builds its own document.
    EXPECT_EQ(*buildPharmaCabinetDemo(QStringLiteral("制粒车间")), *doc);
}

TEST(ElecCabinetSample, TopologyOneElementPerCabinetFedFromTheMain)
{
    const ElecDocPtr doc = buildPharmaCabinetDemo(QString());
    // The indexes below reach 18, so a shorter list must stop the test before it is read. One
    // element is the source and the other 18 take one wire each.
    ASSERT_EQ(doc->components.size(), 19);
    ASSERT_EQ(doc->wires.size(), 18);
    // The three positions fit a grid of five per row with steps of 190 and 150: index 18 is row 3,
    // column 3, which gives x = 120 + 3 * 190 = 690 and y = 100 + 3 * 150 = 550.
    const struct {
        int index;
        const char* ref;
        double x, y;
        const char* cabinet;
    } placed[] = { { 0, "1Q601", 120, 100 }, { 10, "1Q401DQQD1", 120, 400 }, { 18, "1Q501_1", 690, 550 } };
    for (const auto& p : placed) {
        const ElecComponent& c = doc->components[p.index];
        EXPECT_EQ(c.id, QStringLiteral("C%1").arg(p.index + 1));
        EXPECT_EQ(c.ref, p.ref);
        EXPECT_EQ(c.x, p.x);
        EXPECT_EQ(c.y, p.y);
        EXPECT_EQ(c.kind, ElecComponentKind::plc);
        // The element's cabinet field holds the zone of the cabinet; a cabinet code such as
        // 1Q401DQQD1 is found in ref.
        EXPECT_EQ(c.cabinet, doc->cabinetSpecs[p.index].zone);
        EXPECT_EQ(c.spec, doc->cabinetSpecs[p.index].mainBreaker);
        EXPECT_EQ(c.voltage, "380V");
        EXPECT_FALSE(c.io);
    }
    const ElecWire& last = doc->wires.last();
    EXPECT_EQ(last, (ElecWire { "W18", "C1", "C19", ElecWireKind::power, "1Q601→1Q501_1", "" }));
}

TEST(ElecCabinetSample, DevicesDerivedFromTheCabinets)
{
    const ElecDocPtr doc = buildPharmaCabinetDemo(QString());
    const struct {
        const char* name;
        const char* cabinet;
        const char* drive;
        const char* voltage;
        double kw;
        // The first three rows share the 22 DI, 18 DO and 1 AI of cabinet 1Q201DQQD1: 22 is split
        // into 7 + 7 + 8 and the single AI into 0 + 0 + 1, so the remainder lands on the third
        // device.
        ElecIoCounts io;
    } cases[] = {
        { "原粉料气力输送", "1Q201DQQD1", "", "380V", 0, { 7, 6, 0, 0 } },
        { "JXF16 旋风除尘器", "1Q201DQQD1", "", "380V", 0, { 7, 6, 0, 0 } },
        { "JXF17 过滤器", "1Q201DQQD1", "", "380V", 0, { 8, 6, 1, 0 } },
        { "星阀", "1Q301DQQD1", "电磁阀", "24V", 0.92 / 4, {} },
        { "浸膏混合罐 600 L", "1Q201DQQD5", "变频", "380V", 9.5, { 4, 2, 2, 0 } },
        { "楼顶辅机 3（无鼓风机 / 无微通道热管）", "1Q401DQQD6", "电机", "380V", 37, {} },
        { "1Q603 真空负压站（1Q201 全线负压）", "1Q603", "", "380V", 55, { 14, 9, 8, 0 } },
        { "制粒机", "1Q401DQQD1", "", "380V", 49.7 / 7, {} },
        { "电加热 120 + 120 + 30 kW", "1Q401DQQD7", "", "380V", 270, {} },
    };
    for (const auto& c : cases) {
        const ElecDeviceSpec& d = named(*doc, QString::fromUtf8(c.name));
        EXPECT_EQ(d.cabinetCode, c.cabinet) << c.name;
        EXPECT_EQ(d.drive, c.drive) << c.name;
        EXPECT_EQ(d.voltage, c.voltage) << c.name;
        // Powers such as 0.92 / 4 and 49.7 / 7 are shares with no exact binary form, hence the
        // comparison with a rounding tolerance.
        EXPECT_DOUBLE_EQ(d.powerKw, c.kw) << c.name;
        // These are the counts stored on the device. A row with {} expects zeros here, even where
        // elecDeviceIoCounts infers points for the same device further down.
        EXPECT_EQ((ElecIoCounts { d.ioDi, d.ioDo, d.ioAi, d.ioAo }), c.io) << c.name;
        EXPECT_EQ(d.function, d.name);
        EXPECT_TRUE(d.signalIsolation && d.interposingRelay);
    }
    // Serials and tags follow the tag rule of the built-in basis and never repeat.
    QSet<QString> serials;
    for (const ElecDeviceSpec& d : doc->devices) {
        EXPECT_FALSE(serials.contains(d.serial)) << d.serial.toStdString();
        serials.insert(d.serial);
        EXPECT_EQ(d.tag, QStringLiteral("1A123_") + d.serial);
    }
    // Every cabinet carries the points of its devices: those the master list gives, spread without
    // loss, else those the devices' kinds imply; every zone the points of its cabinets.
    QHash<QString, ElecIoCounts> zones;
    for (const ElecCabinetSpec& cab : doc->cabinetSpecs) {
        ElecIoCounts sum;
        for (const ElecDeviceSpec& d : doc->devices)
            if (d.cabinetCode == cab.code) {
                const ElecIoCounts io = elecDeviceIoCounts(d, doc->basis);
                sum = { sum.di + io.di, sum.dout + io.dout, sum.ai + io.ai, sum.aout + io.aout };
            }
        EXPECT_EQ(sum, (ElecIoCounts { cab.ioDi, cab.ioDo, cab.ioAi, cab.ioAo })) << cab.code.toStdString();
        // A zone met for the first time is inserted with zero counts, so its cabinets may come in
        // any order.
        ElecIoCounts& z = zones[cab.zone];
        z = { z.di + sum.di, z.dout + sum.dout, z.ai + sum.ai, z.aout + sum.aout };
    }
    // A zone that no cabinet names yields zeros from value(), and must then carry zeros itself.
    for (const ElecZoneSpec& z : doc->zones)
        EXPECT_EQ(zones.value(z.code), (ElecIoCounts { z.ioDi, z.ioDo, z.ioAi, z.ioAo }))
            << z.code.toStdString();
    const ElecCabinetSpec& given = doc->cabinetSpecs[4];
    EXPECT_EQ(given.code, "1Q201DQQD1");
    EXPECT_EQ(
        (ElecIoCounts { given.ioDi, given.ioDo, given.ioAi, given.ioAo }), (ElecIoCounts { 22, 18, 1, 0 }));
    // The CIP water station of 120 kW, left at 0 by the list, is a motor on a converter.
    const ElecCabinetSpec& open = doc->cabinetSpecs.last();
    EXPECT_EQ((ElecIoCounts { open.ioDi, open.ioDo, open.ioAi, open.ioAo }), (ElecIoCounts { 2, 2, 1, 1 }));
    EXPECT_EQ(doc->zones[0].ioDi, 9 + 5 + 2 + 2); // 1Q101: two cabinets as listed, two devices inferred
}

TEST(ElecCabinetLayout, FrontViewLines)
{
    ElecCabinetSpec c;
    c.code = QStringLiteral("1Q1");
    c.name = QStringLiteral("柜");
    c.devices = { QStringLiteral("A"), QStringLiteral("1Q201_3 缓冲料仓"), QStringLiteral("C") };
    // Seven long names bring the list to ten devices, enough for a two-digit number and a fifth
    // row of places.
    for (int i = 3; i < 10; ++i)
        c.devices.append(QString(40, QLatin1Char('x')));
    c.components = { QStringLiteral("端子排") };
    const QStringList lines = elecCabinetLayoutLines(c);
    EXPECT_EQ(lines[0], "柜号：1Q1  柜");
    // Empty fields leave their separators standing, so the line numbers of the header do not
    // depend on what is filled in.
    EXPECT_EQ(lines[1], "柜体： /  / ");
    EXPECT_EQ(lines[3], "供电： → ");
    EXPECT_EQ(lines[4], "IO：DI 0 · DO 0 · AI 0 · AO 0");
    EXPECT_EQ(lines[5], "");
    EXPECT_EQ(lines[6], "序号  设备 / 位号                         建议位置");
    // The name is padded to 34 characters, followed by two spaces. Characters are counted, not
    // display width: the next name has 12, Chinese ones included, and gets 22 blanks.
    EXPECT_EQ(lines[7], "01    A" + QString(33, QLatin1Char(' ')) + "  第 1 排 / 左");
    EXPECT_EQ(lines[8], "02    1Q201_3 缓冲料仓" + QString(22, QLatin1Char(' ')) + "  第 1 排 / 右");
    EXPECT_EQ(lines[9], "03    C" + QString(33, QLatin1Char(' ')) + "  第 2 排 / 左");
    // A name longer than the column is neither cut nor padded. Places go two to a row, left then
    // right, so number 10 is row 5, right.
    EXPECT_EQ(lines[16], "10    " + QString(40, QLatin1Char('x')) + "  第 5 排 / 右");
    // Seven header lines and ten devices put the components at index 17. Comparing the whole rest
    // also proves that nothing follows them.
    EXPECT_EQ(lines.mid(17), (QStringList { "", "主要器件：", "· 端子排" }));

    // Without devices or components both headings remain, with just the blank line between them.
    const QStringList bare = elecCabinetLayoutLines(ElecCabinetSpec {});
    EXPECT_EQ(bare.mid(6),
        (QStringList { "序号  设备 / 位号                         建议位置", "", "主要器件：" }));
}

} // namespace
} // namespace kvq
