/*
 * Writes an electrical document out as plain Chinese text in titled sections: description, design
 * basis, devices, mechanisms and cabinets. elecAiFullContext gathers the lines in one list, where
 * an empty entry becomes a blank line between sections, and joins them at the end. The basis and
 * the device heading are written in every case, the other sections only when they have content.
 */
#include "modules/elec/domain/elec_ai_context.h"

#include "text/number_format.h"
#include "text/utf16.h"

#include <QStringBuilder>

namespace kvq {

namespace {

QString needed(bool yes)
{
    return yes ? QStringLiteral("需要") : QStringLiteral("不需要");
}

QString wanted(bool yes)
{
    return yes ? QStringLiteral("要") : QStringLiteral("否");
}

// Drive and IO counts are worked out from the device together with the basis, so the line reflects
// the current design principles.
QString deviceLine(const ElecDeviceSpec& d, const ElecDesignBasis& basis)
{
    QStringList functions;
    for (const ElecFunctionKind f : d.functions)
        functions.append(elecFunctionKindLabel(f));
    const ElecIoCounts io = elecDeviceIoCounts(d, basis);
    return u"- " % d.tag % u" " % d.name % u" | 功能：" % d.function % u" | 机构：" % d.mechanism
        % u" | 类型：" % elecDeviceKindLabel(d.kind) % u" | 功能展开：" % functions.join(u"、") % u" | 驱动："
        % elecInferredDriveText(d, basis) % u" | 功率 " % formatFixed(d.powerKw, 2) % u"kW " % d.voltage
        % u" " % d.current % u" | 型号 " % d.model % u" | 供应商 " % d.supplier % u" | IO DI"
        % QString::number(io.di) % u"/DO" % QString::number(io.dout) % u"/AI" % QString::number(io.ai)
        % u"/AO" % QString::number(io.aout) % u" | 柜 " % d.cabinetCode % u" | 位置 " % d.position
        % u" | 品牌 " % d.brand % u" | 隔离 " % wanted(d.signalIsolation) % u" | 继电器 "
        % wanted(d.interposingRelay) % u" | 网络 " % d.network % u" | 总线 " % d.fieldbus;
}

// A mechanism refers to its device by id, while the text shows the tag used in the device list, so
// that the two sections can be matched. If no device has that id, the stored reference is printed
// as it is.
QString mechanismLine(const ElecMechanismSpec& m, const QList<ElecDeviceSpec>& devices)
{
    QString device = m.device;
    for (const ElecDeviceSpec& d : devices) {
        if (d.id == m.device) {
            device = d.tag;
            break;
        }
    }
    // The type is spelled out because % yields a builder that refers to its operands; with auto it
    // would outlive temporaries such as the joined links.
    QString line = u"- " % m.id % u" " % m.name % u"（设备 " % device % u"） 功能：" % m.function
        % u"；联动：" % m.links.join(QStringLiteral(", "));
    // Interlock group and note are left out when empty, so the line carries no label without a
    // value.
    if (!m.interlock.isEmpty())
        line += u"；互锁组：" % m.interlock;
    if (!m.note.isEmpty())
        line += u"；" % m.note;
    return line;
}

} // namespace

QString elecAiFullContext(const ElecDoc& doc)
{
    QStringList lines;
    const QString description = trimUnicode(doc.description);
    if (!description.isEmpty())
        lines << QStringLiteral("【全局配置 / 逻辑自然语言】") << description << QString();

    const ElecDesignBasis& b = doc.basis;
    lines << QStringLiteral("【设计原则 / 基准】")
          << QStringLiteral("- 位号规则：") + b.tagPrefix + b.tagSeparator + QStringLiteral("流水号，起始 ")
            + QString::number(b.tagStart)
          << QStringLiteral("- 电机自动变频阈值：") + formatFixed(b.vfdThresholdKw, 1) + QStringLiteral(" kW")
          << QStringLiteral("- 品牌要求：") + b.brand
          << QStringLiteral("- 信号隔离：") + needed(b.signalIsolation)
          << QStringLiteral("- 中间继电器：") + needed(b.interposingRelay)
          << QStringLiteral("- 网络形式：") + b.network << QStringLiteral("- 工业总线：") + b.fieldbus
          << QStringLiteral("- 供电制式：") + b.power << QStringLiteral("- 柜体材质：") + b.cabinetMaterial
          << QStringLiteral("- 柜体形式 / 安装：") + b.cabinetForm
          << QStringLiteral("- PLC / 远程站：") + b.plc;
    // The trimmed text only decides whether the line appears; the notes themselves go in as
    // entered.
    if (!trimUnicode(b.notes).isEmpty())
        lines << u"- 补充原则：" % b.notes;
    lines << QString();

    // This heading stays even when the list is empty, unlike the two sections below.
    lines << QStringLiteral("【设备清单】");
    for (const ElecDeviceSpec& d : doc.devices)
        lines << deviceLine(d, b);

    // The optional sections put their blank line in front of the heading, so leaving one out
    // leaves no stray gap.
    if (!doc.mechanisms.isEmpty()) {
        lines << QString() << QStringLiteral("【机构 / 功能关系】");
        for (const ElecMechanismSpec& m : doc.mechanisms)
            lines << mechanismLine(m, doc.devices);
    }
    if (!doc.cabinetSpecs.isEmpty()) {
        lines << QString() << QStringLiteral("【现有电柜归属】");
        for (const ElecCabinetSpec& c : doc.cabinetSpecs)
            lines << u"- " % c.code % u" " % c.name % u"：" % c.devices.join(QStringLiteral("、"));
    }
    // join() puts breaks only between lines, so the last one gets its own here.
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace kvq
