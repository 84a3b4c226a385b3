/*
 * Builds draft circuits, either from a fixed template or with one branch per motor of a mechanism.
 * Both builders fill a Circuit, which numbers the parts and wires from the caller's counter and
 * finds the ends of a wire by the parts' refs. A part must therefore be added before the wires
 * that touch it. The finished lists go through elecValidate(), so the returned document already
 * carries its findings.
 */
#include "modules/elec/domain/elec_templates.h"

#include "modules/elec/domain/elec_reasoner.h"
#include "modules/linkage/domain/linkage_doc.h"

#include <QHash>

namespace kvq {

namespace {

using K = ElecComponentKind;

// Filled by position in the builders, where an empty brace pair holds the place of a value that is
// not given. A new field in the middle would shift the values behind it in those lists.
struct Part {
    K kind;
    QString ref;
    QString label;
    double x, y;
    QString cabinet;
    QString spec;
    QString voltage;
    QString current;
    std::optional<ElecIoType> io;
    QString addr;
    QString terminal;
};

// Components and wires in the order of creation, each numbered as it is made.
class Circuit {
public:
    explicit Circuit(ElecIdCounter& ids)
        : _ids(ids)
    {
    }

    void part(const Part& p)
    {
        // Fields that Part lacks, such as the note that elecValidate() searches for contactor
        // links, keep their defaults.
        ElecComponent c;
        c.id = _ids.next(u'E');
        c.kind = p.kind;
        c.ref = p.ref;
        c.label = p.label;
        c.x = p.x;
        c.y = p.y;
        c.cabinet = p.cabinet;
        c.spec = p.spec;
        c.voltage = p.voltage;
        c.current = p.current;
        c.io = p.io;
        c.addr = p.addr;
        c.terminal = p.terminal;
        // Refs should be unique within a circuit: a repeated one would send later wires to the
        // newer part.
        _idOfRef.insert(c.ref, c.id);
        components.append(c);
    }

    void wire(const QString& from, const QString& to, ElecWireKind kind, const QString& net)
    {
        ElecWire w;
        // Parts and wires draw on the same counter, so a number is not used twice. Starting from
        // zero, L1 becomes E01, QF1 becomes E02 and the wire between them W03.
        w.id = _ids.next(u'W');
        // An unknown ref raises no error; it leaves this end of the wire with an empty id.
        w.a = _idOfRef.value(from);
        w.b = _idOfRef.value(to);
        w.kind = kind;
        w.net = net;
        wires.append(w);
    }

    ElecDocPtr validated(const QString& description, const QString& templateName, double confidence,
        const QString& reason) const
    {
        ElecDoc doc;
        doc.description = description;
        doc.components = components;
        doc.wires = wires;
        doc.templateName = templateName;
        doc.confidence = confidence;
        doc.aiModel = QStringLiteral("local");
        doc.aiReason = reason;
        return elecValidate(doc);
    }

    QList<ElecComponent> components;
    QList<ElecWire> wires;

private:
    ElecIdCounter& _ids;
    QHash<QString, QString> _idOfRef;
};

// Places the extra contactors in the column of KM1, x = 380, so callers choose only the height.
Part contactor(const char* ref, const char* label, double y, const char* terminal)
{
    return { K::contactor, QString::fromLatin1(ref), QString::fromUtf8(label), 380, y,
        QStringLiteral("主电柜"), QStringLiteral("LC1D18"), QStringLiteral("220V"), QStringLiteral("18A"),
        std::nullopt, {}, QString::fromLatin1(terminal) };
}

} // namespace

ElecIdCounter& ElecIdCounter::processDefault()
{
    // Shared by callers that bring no counter of their own, so numbering runs on from one document
    // to the next.
    static ElecIdCounter counter;
    return counter;
}

QString ElecIdCounter::next(QChar prefix)
{
    // Counts first, then pads to at least two digits: after 6 comes "07", and 123 stays "123".
    ++_value;
    return prefix + QString::number(_value).rightJustified(2, QLatin1Char('0'));
}

ElecDocPtr buildElecTemplateDoc(ElecTemplate which, const QString& description, ElecIdCounter& ids)
{
    using W = ElecWireKind;
    const QString main = QStringLiteral("主电柜");
    const QString control = QStringLiteral("控制柜");
    const QString dc24 = QStringLiteral("24V DC");
    Circuit c(ids);
    // The base circuit that each template contains: the power chain from L1 to M1 in one row, 155
    // units apart, with the control parts below it.
    c.part({ K::power, "L1", "三相进线", 70, 150, main, "AC 380V 50Hz", "380V", {}, {}, {}, "X1:1-3" });
    c.part({ K::breaker, "QF1", "主断路器", 225, 150, main, "DZ47-63 C16", "380V", "16A", {}, {}, "X1:1-3" });
    c.wire("L1", "QF1", W::power, "L1/L2/L3");
    c.part({ K::contactor, "KM1", "主接触器", 380, 150, main, "LC1D18", "220V", "18A", {}, {}, "X2:1-6" });
    c.wire("QF1", "KM1", W::power, "U/V/W");
    c.part({ K::relay, "FR1", "热继电器", 535, 150, main, "LRD21", {}, "12-18A", {}, {}, "X2:7-9" });
    c.wire("KM1", "FR1", W::power, "U1/V1/W1");
    c.part(
        { K::motor, "M1", "主电机", 690, 150, main, "Y2-90L-4", "380V", "3.7A / 1.5kW", {}, {}, "X3:1-3" });
    c.wire("FR1", "M1", W::power, "U/V/W");
    c.part(
        { K::plc, "PLC", "PLC 控制器", 380, 330, control, "S7-1200 / 16DI 16DO", dc24, {}, {}, {}, "X10" });
    c.wire("PLC", "KM1", W::control, "KM1-A1");
    // The IO type and address sit on the field device and not on the PLC, so elecValidate() checks
    // them here. The addresses must differ, or the template would report a duplicate.
    c.part({ K::sensor, "SB1", "启动按钮", 180, 330, control, "22mm 常开", dc24, {}, ElecIoType::di, "I0.0",
        "X10:1" });
    c.part({ K::sensor, "SB2", "停止按钮", 180, 430, control, "22mm 常闭", dc24, {}, ElecIoType::di, "I0.1",
        "X10:2" });
    c.part({ K::valve, "YV1", "夹紧电磁阀", 610, 330, control, "24V DC 两位五通", dc24, {}, ElecIoType::dout,
        "Q0.0", "X11:1" });
    c.wire("SB1", "PLC", W::signal, "I0.0");
    c.wire("SB2", "PLC", W::signal, "I0.1");
    c.wire("PLC", "YV1", W::signal, "Q0.0");
    // Both variants need a second contactor with the same wiring; only its label differs. Other
    // templates keep the base circuit.
    if (which == ElecTemplate::forwardReverse || which == ElecTemplate::starDelta) {
        c.part(contactor(
            "KM2", which == ElecTemplate::starDelta ? "星形接触器" : "反转接触器", 230, "X2:10-15"));
        c.wire("QF1", "KM2", W::power, "U/V/W");
        c.wire("KM2", "M1", W::power, "U2/V2/W2");
        c.wire("PLC", "KM2", W::control, "KM2-A1");
    }
    if (which == ElecTemplate::starDelta) {
        c.part(contactor("KM3", "三角接触器", 460, "X2:16-21"));
        c.wire("KM3", "FR1", W::power, "U2/V2/W2");
        c.wire("PLC", "KM3", W::control, "KM3-A1");
    }
    // Power, breaker and PLC are present and the addresses are distinct, so validation finds no
    // error and 0.45 comes out unchanged.
    return c.validated(
        description, elecEnumName(which), 0.45, QStringLiteral("本地模板：") + elecEnumLabel(which));
}

ElecDocPtr buildElecFromLinkage(const LinkageDoc& mechanism, const QString& description, ElecIdCounter& ids)
{
    using W = ElecWireKind;
    // A mechanism without motors still yields one complete branch. The explicit type is needed
    // because the literal 1 is an int and std::max wants both arguments alike.
    const qsizetype motors = std::max<qsizetype>(1, mechanism.motors.size());
    const QString main = QStringLiteral("主电柜");
    const QString control = QStringLiteral("控制柜");
    Circuit c(ids);
    c.part({ K::power, "L1", "主电源", 70, 120, main, "AC 380V 50Hz", "380V", {}, {}, {}, {} });
    c.part(
        { K::breaker, "QF1", "总断路器", 210, 120, main, "按总功率选型", "380V", "按电机合计", {}, {}, {} });
    c.wire("L1", "QF1", W::power, "L1/L2/L3");
    c.part({ K::plc, "PLC", "PLC 控制器", 210, 330, control, "按 IO 点数选型", "24V DC", {}, {}, {}, {} });
    // Refs count from 1 but addresses from 0: n = 3 gives KM3, M3 and S3 at y = 360 with address
    // I0.2. Supply, breaker and PLC are created before the loop because the branches wire to them.
    for (qsizetype n = 1; n <= motors; ++n) {
        const QString k = QString::number(n);
        const QString km = QStringLiteral("KM") + k;
        const QString m = QStringLiteral("M") + k;
        const QString s = QStringLiteral("S") + k;
        const QString addr = QStringLiteral("I0.") + QString::number(n - 1);
        const double y = 120 * static_cast<double>(n);
        c.part({ K::contactor, km, QStringLiteral("电机 ") + k + QStringLiteral(" 接触器"), 380, y, main,
            "LC1D18", "220V", {}, {}, {}, {} });
        c.part({ K::motor, m, QStringLiteral("执行电机 ") + k, 560, y, main, "按机构负载选型", "380V", {}, {},
            {}, {} });
        c.part({ K::sensor, s, QStringLiteral("电机 ") + k + QStringLiteral(" 运行反馈"), 740, y, control,
            "接近开关", "24V DC", {}, ElecIoType::di, addr, {} });
        // Each branch adds three parts and four wires, so two motors end with nine parts and nine
        // wires, the supply section included.
        c.wire("QF1", km, W::power, QStringLiteral("L") + k);
        c.wire(km, m, W::power, QStringLiteral("U/V/W"));
        c.wire("PLC", km, W::control, km + QStringLiteral("-A1"));
        c.wire(s, "PLC", W::signal, addr);
    }
    // The reason text reports the number of branches built, which is 1 even for a mechanism
    // without motors.
    return c.validated(description, QStringLiteral("linkageMotors"), 0.4,
        QStringLiteral("本地初稿：从机构仿真导入 ") + QString::number(motors)
            + QStringLiteral(" 个驱动 / 电机。"));
}

} // namespace kvq
