/*
 * Derives an electrical plan from a device ledger: numbered devices, cabinets, topology, zones,
 * rules, open items and findings. Devices are normalised first, then grouped by cabinet code in
 * order of first appearance, and every later step reads those groups or the per-device figures
 * worked out once. Texts already stored for a cabinet win over derived ones, while power, IO and
 * parts are recomputed. The groups and planned devices hold pointers into lists local to the run,
 * so those lists must stay unchanged until it ends. Separate helpers renumber a ledger, derive one
 * from a cabinet list and print a cabinet layout.
 */
#include "modules/elec/domain/elec_device_plan.h"

#include "state/timing.h"
#include "text/number_format.h"
#include "text/utf16.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <limits>

namespace kvq {

namespace {

// Keeps the start of numbering between 1 and 999999, so a start of 0 or below in the basis still
// numbers from 1.
qint64 firstSerial(const ElecDesignBasis& basis)
{
    return std::clamp<qint64>(basis.tagStart, 1, 999999);
}

// With prefix "K" and separator "-", serial "7" becomes "K-7", while a serial already written as
// "K-7" is returned as it is and does not get a second prefix. A blank serial gives an empty tag.
QString tagFor(const QString& serial, const ElecDesignBasis& basis)
{
    const QString s = trimUnicode(serial);
    if (s.isEmpty())
        return {};
    if (s.startsWith(basis.tagPrefix))
        return s;
    return basis.tagPrefix + basis.tagSeparator + s;
}

// "1Q401DQQD1" gives "1Q401". The code has to stand at the start, after trimming, and text that
// begins in any other way gives an empty string.
QString zoneAtStart(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^(1Q\\d+)"));
    const QRegularExpressionMatch m = pattern.match(trimUnicode(text));
    return m.hasMatch() ? m.captured(1) : QString();
}

// The serial counter may pass the end of the 64-bit range (a hand-written serial at its largest
// value), so it counts in 128 bits and never wraps or stalls.
using Counter = __int128;

// Written by hand because QString::number has no 128-bit overload. The do loop makes 0 print as
// "0".
QString decimal(Counter n)
{
    const bool negative = n < 0;
    QString digits;
    do {
        const int d = static_cast<int>(n % 10);
        // The remainder of a negative number is negative in C++, so the digit is negated and not
        // the whole number, whose smallest value has no positive counterpart. -12 gives 2, then 1,
        // then the sign.
        digits.prepend(QLatin1Char(static_cast<char>('0' + (negative ? -d : d))));
        n /= 10;
    } while (n != 0);
    return negative ? QLatin1Char('-') + digits : digits;
}

// A whole integer in decimal digits with an optional sign that fits 64 bits.
std::optional<qint64> serialValue(const QString& text)
{
    // The pattern decides the form before the conversion: "007" is the number 7, while "A12" is no
    // number and stays a plain text serial that does not move the counter.
    static const QRegularExpression pattern(QStringLiteral("^[+-]?\\d+$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

// The drive word of a text: the first listed word it contains decides.
QString driveFromText(const QString& text)
{
    static const struct {
        const char* word;
        const char* drive;
    } rows[] = { { "变频", "变频" }, { "伺服", "伺服" }, { "阀", "电磁阀" }, { "电机", "电机" },
        { "风机", "电机" }, { "泵", "电机" }, { "称重", "仪表" }, { "压力", "仪表" }, { "温度", "仪表" },
        { "传感器", "传感器" } };
    for (const auto& r : rows)
        if (text.contains(QString::fromUtf8(r.word)))
            return QString::fromUtf8(r.drive);
    return {};
}

} // namespace

// Makes the serials unique in one pass; earlier devices keep theirs and later ones give way. With
// a start of 1, the serials "", "5", "", "5" become 1, 5, 6, 7: the given 5 moves the counter to
// 6, and the second 5 is taken, so it gets the next free number. Serials are compared as text, so
// "05" and "5" count as different.
QList<ElecDeviceSpec> elecNormalizeDevices(const QList<ElecDeviceSpec>& devices, const ElecDesignBasis& basis)
{
    // The next number to try. It only grows, so gaps left below it are not filled later.
    Counter next = firstSerial(basis);
    QSet<QString> used;
    QList<ElecDeviceSpec> out;
    out.reserve(devices.size());
    for (ElecDeviceSpec d : devices) {
        QString serial = trimUnicode(d.serial);
        if (serial.isEmpty()) {
            Counter n = next;
            // A hand-written serial too long for 64 bits does not move the counter but is still in
            // the set, so the counter has to be checked against it.
            while (used.contains(decimal(n)))
                ++n;
            serial = decimal(n);
            next = n + 1;
        } else if (const auto v = serialValue(serial); v && Counter(*v) >= next) {
            next = Counter(*v) + 1;
        }
        // Also catches a given serial equal to one that was handed out to an earlier device. The
        // loop ends because the set is finite and the counter keeps rising.
        while (used.contains(serial))
            serial = decimal(next++);
        used.insert(serial);

        const QString tag = trimUnicode(d.tag);
        // A given tag survives only if it begins with the prefix and ends with the final serial.
        // When a duplicate 5 was changed to 7, "K-5" no longer fits and is rebuilt as "K-7".
        const bool fits = !tag.isEmpty() && tag.startsWith(basis.tagPrefix) && tag.endsWith(serial);
        d.serial = serial;
        d.tag = fits ? tag : tagFor(serial, basis);
        // A given zone is kept, merely trimmed. Otherwise the cabinet code is tried first and then
        // the tag, which is why the tag has to be settled above.
        if (trimUnicode(d.zoneCode).isEmpty()) {
            d.zoneCode = zoneAtStart(d.cabinetCode);
            if (d.zoneCode.isEmpty())
                d.zoneCode = zoneAtStart(d.tag);
        } else {
            d.zoneCode = trimUnicode(d.zoneCode);
        }
        out.append(std::move(d));
    }
    return out;
}

// Discards the given serials and tags and numbers by list position: with a start of 100 the
// devices get 100, 101, 102. Serials are unique by construction, so no set of used ones is needed.
// Ids, cabinets and zones stay.
QList<ElecDeviceSpec> elecRenumberDevices(const QList<ElecDeviceSpec>& devices, const ElecDesignBasis& basis)
{
    const qint64 first = firstSerial(basis);
    QList<ElecDeviceSpec> out;
    out.reserve(devices.size());
    for (ElecDeviceSpec d : devices) {
        // The size of the output is the number of devices already done, so it serves as the index.
        d.serial = QString::number(first + out.size());
        d.tag = tagFor(d.serial, basis);
        out.append(d);
    }
    return out;
}

// Makes one device for each entry in a cabinet's device list; a cabinet with no entries adds
// nothing, and its power and IO do not reach the ledger. Power is shared equally and IO as whole
// points. "1Q101_1" and "1Q201_1" both bring serial 1, so the closing normalisation gives the
// later device a new number.
QList<ElecDeviceSpec> elecDevicesFromCabinets(const QList<ElecCabinetSpec>& cabinets)
{
    static const QRegularExpression tagPattern(QStringLiteral("^([A-Za-z0-9]+[_-]\\d+)"));
    static const QRegularExpression pieces(QStringLiteral("[_-]"));
    const ElecDesignBasis& basis = ElecDesignBasis::builtIn();
    QList<ElecDeviceSpec> out;
    for (const ElecCabinetSpec& cab : cabinets) {
        const qsizetype n = std::max<qsizetype>(1, cab.devices.size());
        const QString parts = cab.components.join(QLatin1Char(' '));
        // Marks where this cabinet's devices begin in the common list, so the IO split below
        // touches only them.
        const qsizetype first = out.size();
        for (const QString& entry : cab.devices) {
            const QString text = trimUnicode(entry);
            const QString tag = tagPattern.match(text).captured(1);
            QString name = text;
            if (!tag.isEmpty())
                name = trimUnicode(QString(text).replace(text.indexOf(tag), tag.size(), QString()));
            // An entry made of a tag alone would leave no name, so the whole entry serves as the
            // name.
            if (name.isEmpty())
                name = text;
            ElecDeviceSpec d;
            d.id = QStringLiteral("D%1").arg(out.size() + 1, 3, 10, QLatin1Char('0'));
            d.name = name;
            d.function = name;
            d.serial = tag.isEmpty() ? QString() : tag.split(pieces).last();
            d.tag = tag;
            // The cabinet's parts are searched together with the name, so a part can decide for
            // every device in it: "搅拌变频器 5.5 kW" gives 浸膏混合罐 600 L the drive 变频. The device's own
            // name does not take precedence; the order of the word table does.
            d.drive = driveFromText(name + QLatin1Char(' ') + parts);
            // The cabinet's power divided by its entries: 11.57 kW over two devices gives 5.785 kW
            // each.
            d.powerKw = cab.powerKw / static_cast<double>(n);
            // Depends on the drive found just above: valves and sensors get 24V and the others
            // 380V, including devices with no drive word.
            d.voltage = d.drive.contains(QStringLiteral("阀")) || d.drive.contains(QStringLiteral("传感器"))
                ? QStringLiteral("24V")
                : QStringLiteral("380V");
            d.cabinetCode = cab.code;
            d.zoneCode = cab.zone;
            d.signalIsolation = true;
            d.interposingRelay = true;
            d.network = basis.network;
            d.fieldbus = basis.fieldbus;
            out.append(d);
        }
        // Each device takes the rest divided by the devices still to come, rounded down.
        qint64 rest[] = { cab.ioDi, cab.ioDo, cab.ioAi, cab.ioAo };
        const qsizetype k = out.size() - first;
        for (qsizetype j = 0; j < k; ++j) {
            ElecDeviceSpec& d = out[first + j];
            qint64* counts[] = { &d.ioDi, &d.ioDo, &d.ioAi, &d.ioAo };
            for (int t = 0; t < 4; ++t) {
                // Falls from k to 1 and is never 0, so the division is defined and the last device
                // takes whatever remains.
                const qint64 left = static_cast<qint64>(k - j);
                const qint64 share = rest[t] / left;
                *counts[t] = share;
                rest[t] -= share;
            }
        }
    }
    return elecNormalizeDevices(out, basis);
}

// Builds the lines from the stored texts without checking them, so an empty field leaves its label
// with nothing after it. An empty string in the list is a blank line in the print.
QStringList elecCabinetLayoutLines(const ElecCabinetSpec& c)
{
    QStringList lines = {
        QStringLiteral("柜号：") + c.code + QStringLiteral("  ") + c.name,
        QStringLiteral("柜体：") + c.form + QStringLiteral(" / ") + c.material + QStringLiteral(" / ")
            + c.size,
        QStringLiteral("安装：") + c.mounting,
        QStringLiteral("供电：") + c.feedFrom + QStringLiteral(" → ") + c.mainBreaker,
        QStringLiteral("IO：DI %1 · DO %2 · AI %3 · AO %4").arg(c.ioDi).arg(c.ioDo).arg(c.ioAi).arg(c.ioAo),
        QString(),
        QStringLiteral("序号  设备 / 位号") + QString(25, QLatin1Char(' ')) + QStringLiteral("建议位置"),
    };
    // Places devices in pairs, left then right, by list position alone: the fifth has i = 4, so
    // row 4 / 2 + 1 = 3 on the left. leftJustified pads to 34 characters but does not cut longer
    // names, which push the position to the right.
    for (qsizetype i = 0; i < c.devices.size(); ++i)
        lines.append(QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0')) + QStringLiteral("    ")
            + c.devices[i].leftJustified(34) + QStringLiteral("  第 ") + QString::number(i / 2 + 1)
            + QStringLiteral(" 排 / ") + (i % 2 == 0 ? QStringLiteral("左") : QStringLiteral("右")));
    lines.append(QString());
    lines.append(QStringLiteral("主要器件："));
    for (const QString& part : c.components)
        lines.append(QStringLiteral("· ") + part);
    return lines;
}

// ---- the device plan ----

namespace {

// This text doubles as the group key of devices without a cabinet code, so a device that carries
// this very text as its code lands in the same cabinet.
const QString unassignedCabinet = QStringLiteral("待分配柜");
const QString unzoned = QStringLiteral("未分区");

// Three-phase 380 V at a power factor of 0.85; a main breaker has 10 % reserve, a branch 25 %.
QString breakerForKw(double kw, bool main = false)
{
    // A load of zero or below has no current to size for and gets a fixed rating.
    if (kw <= 0)
        return main ? QStringLiteral("MCCB 100 A/3P") : QStringLiteral("MCB 6 A/3P");
    // 559.436 is 1.732 × 380 × 0.85, the watts per ampere. A 5.5 kW branch draws 5500 / 559.436 =
    // 9.83 A, times 1.25 is 12.29 A, so 16 A is chosen. As a main, 558.2 kW gives 997.8 × 1.1 =
    // 1097.6 A and so 1250 A.
    const double current = kw * 1000 / 559.436 * (main ? 1.1 : 1.25);
    static const int series[] = { 6, 10, 16, 20, 25, 32, 40, 50, 63, 80, 100, 125, 160, 200, 250, 320, 400,
        500, 630, 800, 1000, 1250, 1600 };
    // Stays in force when no step of the series is large enough, so each current above 1600 A
    // gives 2000 A however high it is.
    int rating = 2000;
    for (const int r : series) {
        if (r >= current) {
            rating = r;
            break;
        }
    }
    return QLatin1String(rating < 100 ? "MCB " : "MCCB ") + QString::number(rating) + QStringLiteral(" A/3P");
}

// A sum of powers that ran past the range of a real (absurd powers times quantities) is held at
// its end, so that the document can still be written.
double finitePower(double kw)
{
    constexpr double most = std::numeric_limits<double>::max();
    // NaN needs its own test, since clamp cannot hold it: it arises when infinities of both signs
    // meet in a sum.
    return std::isnan(kw) ? 0 : std::clamp(kw, -most, most);
}

bool isMainKey(const QString& key)
{
    // A substring test on the key alone. It decides the breaker reserve, the supply texts and the
    // PLC text of the cabinet being built, while MainCabinet also looks at names.
    return key.contains(QStringLiteral("601")) || key.contains(QStringLiteral("总配"));
}

// The main distribution cabinet among those built so far: the first that says so by its code or
// name, else the first of all. Kept up to date as each cabinet is added, so that building one
// cabinet does not search all those before it.
class MainCabinet {
public:
    void add(const ElecCabinetSpec& c)
    {
        // Once a cabinet has named itself the main one, later ones are ignored, even if they match
        // too.
        if (_found)
            return;
        _found = c.code.contains(QStringLiteral("601")) || c.name.contains(QStringLiteral("总配"));
        // The first cabinet is taken provisionally. For A, B, 1Q601, C the answer is A after the
        // first two, then 1Q601, and it stays so.
        if (_found || !_code)
            _code = c.code;
    }
    const std::optional<QString>& code() const { return _code; }

private:
    // Without a value until the first add, which lets buildCabinet tell "nothing built yet" from a
    // code and use its general feeder text.
    std::optional<QString> _code;
    bool _found = false;
};

// Only an empty text gives way to the derived one; a text of blanks counts as kept.
QString orDerived(const QString& kept, const QString& derived)
{
    return kept.isEmpty() ? derived : kept;
}

void addCounts(ElecIoCounts& sum, const ElecIoCounts& c)
{
    sum.di = saturatingAdd(sum.di, c.di);
    sum.dout = saturatingAdd(sum.dout, c.dout);
    sum.ai = saturatingAdd(sum.ai, c.ai);
    sum.aout = saturatingAdd(sum.aout, c.aout);
}

// The power a device adds to its cabinet and zone: all of its units.
double installedKw(const ElecDeviceSpec& d)
{
    // A quantity of zero or below counts as one unit, so a device with no quantity filled in still
    // adds its power.
    return d.powerKw * static_cast<double>(d.quantity > 0 ? d.quantity : 1);
}

// One ledger device with what the plan derives of it once.
struct PlannedDevice {
    // Points into the normalised ledger and does not own it; the ledger has to outlive this object
    // and stay unmodified.
    const ElecDeviceSpec* spec;
    ElecIoCounts io;
    bool vfd;
    bool servo;
};

struct CabinetGroup {
    QString key;
    // Pointers into the planned list, which is complete before the groups are formed, so it no
    // longer grows and moves its elements.
    QList<const PlannedDevice*> devices;
};

// First sums the devices, then fills the spec, and last lists the parts, which read fields set
// before them. The group has to hold at least one device. Figures, parts and note are always new;
// texts come from the kept cabinet where it has them. A plan's derived texts are stored too, so
// feeding its result back keeps the old breaker text even when the power has changed, unless that
// text is cleared.
ElecCabinetSpec buildCabinet(const CabinetGroup& group, const ElecCabinetSpec* kept, const MainCabinet& built,
    const ElecDesignBasis& basis)
{
    const QString& key = group.key;
    const qsizetype n = group.devices.size();
    double power = 0;
    ElecIoCounts io;
    qint64 vfd = 0;
    qint64 servo = 0;
    bool powered = false;
    for (const PlannedDevice* p : group.devices) {
        const ElecDeviceSpec& d = *p->spec;
        power += installedKw(d);
        addCounts(io, p->io);
        // Counts ledger entries and not units, unlike the power, which includes the quantity.
        vfd += p->vfd ? 1 : 0;
        servo += p->servo ? 1 : 0;
        powered = powered || d.powerKw > 0;
    }
    power = finitePower(power);
    // One relay for two outputs, rounded up: 7 DO give 3 + 1 = 4. Written without adding 1 first,
    // so that the largest count cannot overflow. With relays switched on there is at least one,
    // even without outputs.
    const qint64 relays = basis.interposingRelay ? std::max<qint64>(1, io.dout / 2 + io.dout % 2) : 0;
    const qint64 isolators = basis.signalIsolation ? std::max<qint64>(1, saturatingAdd(io.ai, io.aout)) : 0;
    const bool main = isMainKey(key);
    // One threshold for both form and size: 5 kW or more, or at least three devices, makes it
    // floor standing. A kept or basis text can override the form without changing the derived
    // size.
    const bool floorStanding = power >= 5 || n > 2;
    // An empty spec stands in when there is no kept cabinet, so each text below can be read
    // without testing a pointer.
    const ElecCabinetSpec none;
    const ElecCabinetSpec& e = kept ? *kept : none;

    ElecCabinetSpec c;
    c.code = key;
    c.name = orDerived(
        e.name, key == unassignedCabinet ? QStringLiteral("待分配设备柜") : key + QStringLiteral(" 控制柜"));
    // The first device speaks for the cabinet; devices of other zones in it do not change the
    // cabinet's zone, though buildZones still counts them under their own.
    QString zone = group.devices.first()->spec->zoneCode;
    if (zone.isEmpty())
        zone = zoneAtStart(key);
    c.zone = orDerived(e.zone, zone);
    for (const PlannedDevice* p : group.devices)
        c.devices.append(p->spec->tag + QLatin1Char(' ') + p->spec->name);
    c.location = e.location;
    c.areaType = e.areaType;
    c.form = orDerived(e.form,
        !basis.cabinetForm.isEmpty() ? basis.cabinetForm
            : floorStanding          ? QStringLiteral("落地柜")
                                     : QStringLiteral("半高箱"));
    c.material = orDerived(e.material, basis.cabinetMaterial);
    c.size = orDerived(e.size,
        power > 250 || n > 10 ? QStringLiteral("1000×800×2200")
            : floorStanding   ? QStringLiteral("800×600×2000")
                              : QStringLiteral("600×500×1200"));
    c.mounting = orDerived(e.mounting, basis.cabinetForm);
    c.powerKw = power;
    // Sized from the total with the quantities included. Only a main cabinet gets the smaller
    // reserve; any other is treated like a branch.
    c.mainBreaker = orDerived(e.mainBreaker, breakerForKw(power, main));
    // Depends on build order: a cabinet is fed from the main one among those built before it. The
    // first cabinet, if not a main one, finds none and gets the general text. buildTopology later
    // searches this text for cabinet codes to draw the line.
    c.feedFrom = orDerived(e.feedFrom,
        main ? QStringLiteral("用户变压器低压侧") : built.code().value_or(QStringLiteral("上级配电柜")));
    c.feederBreaker
        = orDerived(e.feederBreaker, main ? QStringLiteral("进线待给") : QStringLiteral("按上级柜出线校核"));
    c.ioDi = io.di;
    c.ioDo = io.dout;
    c.ioAi = io.ai;
    c.ioAo = io.aout;
    c.vfd = vfd;
    c.servo = servo;
    c.plc = orDerived(e.plc, !main ? QString() : orDerived(basis.plc, QStringLiteral("主 PLC（S7-1500）")));
    // A network text in the basis that does not contain "PN" takes the place of the standard
    // remote station text.
    const bool ownNetwork = !basis.network.isEmpty() && !basis.network.contains(QStringLiteral("PN"));
    c.remoteStation = orDerived(e.remoteStation,
        main             ? QStringLiteral("不设远程站")
            : ownNetwork ? basis.network
                         : QStringLiteral("PN 远程站 + DI16/DQ16"));
    c.relay = relays;

    QStringList& parts = c.components;
    // Uses the breaker text settled above, kept or derived, so the parts list and the supply line
    // agree.
    parts.append(QStringLiteral("柜内总断路器 ") + c.mainBreaker);
    if (powered)
        parts.append(QStringLiteral("总接触器 / 动力母排"));
    // One branch for each ledger entry, sized for the power of a single unit and not for the
    // quantity.
    for (const PlannedDevice* p : group.devices)
        parts.append(p->spec->tag + QStringLiteral(" 分路断路器 ") + breakerForKw(p->spec->powerKw));
    if (vfd > 0)
        parts.append(
            QStringLiteral("变频器 ×") + QString::number(vfd) + QStringLiteral("（上游独立断路器）"));
    if (servo > 0)
        parts.append(QStringLiteral("伺服驱动器 ×") + QString::number(servo));
    if (basis.signalIsolation)
        parts.append(QStringLiteral("信号隔离器 ×") + QString::number(isolators));
    if (relays > 0)
        parts.append(QStringLiteral("中间继电器 ×") + QString::number(relays));
    if (!c.remoteStation.isEmpty())
        parts.append(QStringLiteral("远程 IO：") + c.remoteStation);
    if (!basis.network.isEmpty())
        parts.append(QStringLiteral("4 口 PN 交换机 / 网络端口"));
    parts.append(QStringLiteral("DC24V 开关电源 + 冗余模块"));
    parts.append(QStringLiteral("端子排 / 接地母排 / 线号管"));

    c.note = QStringLiteral("设备 ") + QString::number(n) + QStringLiteral(" 台；")
        + (basis.signalIsolation ? QStringLiteral("信号隔离；") : QString())
        + (basis.interposingRelay ? QStringLiteral("中间继电器；") : QString()) + basis.notes;
    return c;
}

bool containsAnyWord(const QString& text, std::initializer_list<const char16_t*> words)
{
    return std::any_of(
        words.begin(), words.end(), [&](const char16_t* w) { return text.contains(QStringView(w)); });
}

// The words are tested in order, valve before sensor before motor, over drive, name and function
// together: a motor whose name mentions 限位 is drawn as a sensor. Without a word, a positive power
// makes it a motor.
ElecComponentKind componentKind(const ElecDeviceSpec& d)
{
    const QString text = d.drive + QLatin1Char(' ') + d.name + QLatin1Char(' ') + d.function;
    if (containsAnyWord(text, { u"阀", u"气缸" }))
        return ElecComponentKind::valve;
    if (containsAnyWord(text, { u"传感器", u"按钮", u"限位" }))
        return ElecComponentKind::sensor;
    if (containsAnyWord(text, { u"电机", u"风机", u"泵", u"变频", u"伺服" }))
        return ElecComponentKind::motor;
    return d.powerKw > 0 ? ElecComponentKind::motor : ElecComponentKind::other;
}

struct Topology {
    QList<ElecComponent> components;
    QList<ElecWire> wires;

    void wire(const QString& a, const QString& b, ElecWireKind kind, const QString& net)
    {
        ElecWire w;
        // Numbered by the current length, so ids stay unique as long as wires are only appended.
        w.id = QStringLiteral("W") + QString::number(wires.size() + 1);
        w.a = a;
        w.b = b;
        w.kind = kind;
        w.net = net;
        wires.append(w);
    }
};

// The two lists run in parallel: groups[j] has to hold the devices of cabinets[j], which the
// caller ensures by building one from the other in order. Device lines are added first and the
// feeders between cabinets after all boxes have their ids.
Topology buildTopology(const QList<CabinetGroup>& groups, const QList<ElecCabinetSpec>& cabinets)
{
    Topology t;
    for (qsizetype j = 0; j < cabinets.size(); ++j) {
        const ElecCabinetSpec& cab = cabinets[j];
        // Four cabinets to a row. The sixth has j = 5, so column 1 and row 1: its box lies at x =
        // 380 and y = 90 + 280 = 370. Its fifth device, k = 4, lies at x = 380 + 86 = 466 and y =
        // 170 + 280 + 58 = 508.
        const double left = 120 + 260 * static_cast<double>(j % 4);
        const double row = 280 * static_cast<double>(j / 4);
        ElecComponent box;
        box.id = QStringLiteral("CAB") + QString::number(j + 1);
        box.kind = cab.plc.isEmpty() && cab.remoteStation.isEmpty() ? ElecComponentKind::breaker
                                                                    : ElecComponentKind::plc;
        box.ref = cab.code;
        box.label = cab.name;
        box.x = left;
        box.y = 90 + row;
        box.cabinet = cab.code;
        box.spec = cab.mainBreaker;
        box.voltage = QStringLiteral("380V");
        box.note = cab.note;
        t.components.append(box);
        const QList<const PlannedDevice*>& devices = groups[j].devices;
        for (qsizetype k = 0; k < devices.size(); ++k) {
            const ElecDeviceSpec& d = *devices[k]->spec;
            ElecComponent c;
            // The cabinet's id is part of the device's id, as in CAB2D3, so devices of different
            // cabinets cannot collide.
            c.id = box.id + QLatin1Char('D') + QString::number(k + 1);
            c.kind = componentKind(d);
            c.ref = d.tag;
            c.label = d.name;
            c.x = left + 86 * static_cast<double>(k % 3);
            c.y = 170 + row + 58 * static_cast<double>(k / 3);
            c.cabinet = cab.code;
            c.spec = d.drive;
            c.voltage = d.voltage;
            c.current = d.current;
            c.note = d.function;
            t.components.append(c);
            // A valve hangs on a control line and any other kind on a power line, so the component
            // kind has to be known by now.
            t.wire(box.id, c.id,
                c.kind == ElecComponentKind::valve ? ElecWireKind::control : ElecWireKind::power,
                cab.code + QStringLiteral("→") + d.tag);
        }
    }
    // Most cabinets name the same feeder: each feed text is looked up once.
    QHash<QString, QList<ElecCabinetSpec>::const_iterator> feederOf;
    for (qsizetype j = 0; j < cabinets.size(); ++j) {
        const ElecCabinetSpec& cab = cabinets[j];
        if (trimUnicode(cab.feedFrom).isEmpty())
            continue;
        auto known = feederOf.constFind(cab.feedFrom);
        if (known == feederOf.constEnd())
            known = feederOf.insert(cab.feedFrom,
                std::find_if(cabinets.begin(), cabinets.end(),
                    [&](const ElecCabinetSpec& f) { return cab.feedFrom.contains(f.code); }));
        const auto from = *known;
        // No line for an outside supply, such as the transformer, nor for a cabinet whose feed
        // text leads back to itself.
        if (from == cabinets.end() || from->code == cab.code)
            continue;
        // The distance from the start gives the position of the feeder, counted from 1, which is
        // how the box ids were formed.
        t.wire(QStringLiteral("CAB") + QString::number(from - cabinets.begin() + 1),
            QStringLiteral("CAB") + QString::number(j + 1), ElecWireKind::power,
            from->code + QStringLiteral("→") + cab.code);
    }
    return t;
}

// A zone's power and IO are those of its own devices, counted as their cabinets count them (quantities
// included), so the zones add up to the cabinet list even where a cabinet holds devices of two zones.
QList<ElecZoneSpec> buildZones(const QList<PlannedDevice>& devices, const QList<ElecZoneSpec>& existing,
    const QList<ElecCabinetSpec>& cabinets)
{
    // Zones appear in the order in which devices first name them. The lists counts, names and io
    // share the index of this one, so a new zone has to add an entry to all four. A stored zone
    // that no device names is not carried over.
    QList<ElecZoneSpec> zones;
    QHash<QString, qsizetype> index;
    QList<qsizetype> counts;
    QList<QStringList> names;
    QList<ElecIoCounts> io;
    for (const PlannedDevice& p : devices) {
        const ElecDeviceSpec& d = *p.spec;
        // Devices without a zone are gathered under one common code, so their power and IO are
        // still listed.
        const QString code = trimUnicode(d.zoneCode).isEmpty() ? unzoned : d.zoneCode;
        auto it = index.constFind(code);
        if (it == index.constEnd()) {
            it = index.insert(code, zones.size());
            ElecZoneSpec z;
            z.code = code;
            zones.append(z);
            counts.append(0);
            names.append(QStringList());
            io.append(ElecIoCounts());
        }
        ElecZoneSpec& z = zones[*it];
        z.powerKw += installedKw(d);
        addCounts(io[*it], p.io);
        ++counts[*it];
        names[*it].append(d.name);
    }
    // The last kept zone of each code, and the number of cabinets of each zone, found in one pass each.
    QHash<QString, const ElecZoneSpec*> keptZone;
    for (const ElecZoneSpec& e : existing)
        keptZone.insert(e.code, &e);
    QHash<QString, qsizetype> cabinetsOf;
    // Counted by the cabinet's own zone. A zone whose devices all sit in cabinets of another zone
    // therefore shows 0 cabinets.
    for (const ElecCabinetSpec& c : cabinets)
        ++cabinetsOf[c.zone];
    for (qsizetype i = 0; i < zones.size(); ++i) {
        ElecZoneSpec& z = zones[i];
        const ElecZoneSpec* kept = keptZone.value(z.code);
        const bool has = kept != nullptr;
        const QString name = has ? kept->name : QString();
        z.name = orDerived(
            name, z.code == unzoned ? QStringLiteral("未分区设备") : z.code + QStringLiteral(" 分区"));
        // Name, area type and location are what a stored zone hands on; description, note, power
        // and IO are written anew on each run.
        if (has) {
            z.areaType = kept->areaType;
            z.location = kept->location;
        }
        // Applied once after adding, so a sum that ran to infinity on the way is brought back
        // before it is stored.
        z.powerKw = finitePower(z.powerKw);
        z.description = names[i].join(QStringLiteral("、"));
        z.ioDi = io[i].di;
        z.ioDo = io[i].dout;
        z.ioAi = io[i].ai;
        z.ioAo = io[i].aout;
        const qsizetype cabinetCount = cabinetsOf.value(z.code);
        z.note = QString::number(counts[i]) + QStringLiteral(" 台设备 / ") + QString::number(cabinetCount)
            + QStringLiteral(" 面柜");
    }
    return zones;
}

QList<ElecDesignRule> buildRules(const ElecDesignBasis& b)
{
    QList<ElecDesignRule> rules;
    // Skips a rule with no text, so unset parts of the basis leave no empty rows. The tag rule and
    // the isolation rule contain fixed words and are present every time.
    const auto add = [&](const QString& key, const QString& value) {
        if (!value.isEmpty())
            rules.append({ key, value });
    };
    add(QStringLiteral("位号规则"),
        b.tagPrefix + b.tagSeparator + QStringLiteral("流水号；空号自动接续，每台设备必须有号。"));
    add(QStringLiteral("供电"), b.power);
    add(QStringLiteral("品牌"), b.brand);
    add(QStringLiteral("网络"), b.network);
    add(QStringLiteral("总线"), b.fieldbus);
    add(QStringLiteral("信号隔离 / 中间继电器"),
        (b.signalIsolation ? QStringLiteral("AI/AO 与远程 IO 加信号隔离器；") : QString())
            + (b.interposingRelay ? QStringLiteral("DO 经中间继电器隔离；")
                                  : QStringLiteral("DO 直驱（按负载校核）。")));
    add(QStringLiteral("PLC"), b.plc);
    add(QStringLiteral("柜体"), b.cabinetMaterial);
    add(QStringLiteral("安装"), b.cabinetForm);
    return rules;
}

// Takes the stored items by value and adds to that copy. Items are compared by both texts, so
// running the plan again does not repeat them, and nothing is removed here.
QList<ElecPendingItem> buildPending(const QList<ElecDeviceSpec>& devices, QList<ElecPendingItem> items)
{
    const auto addOnce = [&](const QString& content, const QString& impact) {
        const ElecPendingItem item { content, impact };
        if (!items.contains(item))
            items.append(item);
    };
    if (std::any_of(devices.begin(), devices.end(),
            [](const ElecDeviceSpec& d) { return trimUnicode(d.cabinetCode).isEmpty(); }))
        addOnce(QStringLiteral("有设备未分配电柜（已归入「待分配柜」）"),
            QStringLiteral("柜体数量 / 馈电 / IO 地址需要重新确认"));
    if (std::any_of(devices.begin(), devices.end(),
            [](const ElecDeviceSpec& d) { return trimUnicode(d.voltage).isEmpty(); }))
        addOnce(QStringLiteral("部分设备未填写电压"), QStringLiteral("断路器 / 接触器 / 电源模块选型"));
    return items;
}

} // namespace

// Can be called with a ledger that has not been normalised, where missing tags are possible. After
// normalisation the serials are unique but the tags need not be: a given "K-15" ends with serial 5
// as well as 15, so two devices could keep it. The basis is used only for the advice text.
QList<ElecIssue> elecPlanIssues(const QList<ElecDeviceSpec>& devices, const QList<ElecCabinetSpec>& cabinets,
    const ElecDesignBasis& basis)
{
    QList<ElecIssue> issues;
    QSet<QString> tags;
    for (const ElecDeviceSpec& d : devices) {
        // Either one missing is enough, and a device lacking both gives one error, not two.
        if (trimUnicode(d.tag).isEmpty() || trimUnicode(d.serial).isEmpty())
            issues.append({ QStringLiteral("DEVICE_NO_TAG"), ElecIssueLevel::error,
                QStringLiteral("设备「") + d.name + QStringLiteral("」缺少流水号 / 位号"),
                QStringLiteral("按 ") + basis.tagPrefix + basis.tagSeparator
                    + QStringLiteral("流水号规则补齐") });
        // A blank tag is reported as missing above, not once more as a repeat.
        if (!trimUnicode(d.tag).isEmpty() && tags.contains(d.tag))
            issues.append({ QStringLiteral("DEVICE_TAG_DUPLICATE"), ElecIssueLevel::error,
                QStringLiteral("位号重复：") + d.tag, QStringLiteral("调整流水号，保证每台设备唯一") });
        // Inserted after the test, so the first device with a tag passes and every later one is
        // reported.
        tags.insert(d.tag);
        if (trimUnicode(d.cabinetCode).isEmpty())
            issues.append({ QStringLiteral("DEVICE_NO_CABINET"), ElecIssueLevel::warning,
                QStringLiteral("设备「") + d.name + QStringLiteral("」未分配电柜"),
                QStringLiteral("在流水账中填写柜号，或拖入电柜单元") });
    }
    if (cabinets.isEmpty())
        issues.append({ QStringLiteral("NO_CABINET"), ElecIssueLevel::warning, QStringLiteral("没有电柜清单"),
            QStringLiteral("先录入设备并分配柜号") });
    return issues;
}

// Leaves the given document alone and returns a changed copy. The order is fixed by what each step
// reads: normalised devices, planned figures, groups, cabinets, then topology, zones and findings.
// A stored cabinet that no device names any more does not appear in the result.
ElecDocPtr elecApplyDevicePlan(const ElecDoc& doc, const Clock& clock)
{
    const ElecDesignBasis& basis = doc.basis;
    const QList<ElecDeviceSpec> devices = elecNormalizeDevices(doc.devices, basis);
    // With no devices there is nothing to derive from, so nothing but the ledger is set. The
    // stored cabinets, zones and time stamp are not replaced by empty ones.
    if (devices.isEmpty()) {
        ElecDoc::Changes onlyLedger;
        onlyLedger.devices = devices;
        return doc.copyWith(onlyLedger);
    }

    QList<PlannedDevice> planned;
    planned.reserve(devices.size());
    for (const ElecDeviceSpec& d : devices) {
        const QString text = d.drive + QLatin1Char(' ') + d.function + QLatin1Char(' ') + d.name;
        const ElecDriveMode mode = elecEffectiveDriveMode(d, basis);
        // Takes the address of the device in the ledger, which is const and lives to the end of
        // the function. Drive and text are both considered, so one device can count as inverter
        // and servo at once.
        planned.append({ &d, elecDeviceIoCounts(d, basis),
            mode == ElecDriveMode::vfd || text.contains(QStringLiteral("变频")),
            mode == ElecDriveMode::servo || text.contains(QStringLiteral("伺服")) });
    }
    QList<CabinetGroup> groups;
    // Stores positions and not pointers, because the group list grows in this loop and may move
    // its elements.
    QHash<QString, qsizetype> groupOf;
    for (const PlannedDevice& p : planned) {
        QString key = trimUnicode(p.spec->cabinetCode);
        if (key.isEmpty())
            key = unassignedCabinet;
        auto it = groupOf.constFind(key);
        if (it == groupOf.constEnd()) {
            it = groupOf.insert(key, groups.size());
            groups.append({ key, {} });
        }
        groups[*it].devices.append(&p);
    }
    QHash<QString, const ElecCabinetSpec*> kept;
    // Points into the caller's document, which outlives the call. With a repeated code the last
    // cabinet is the one kept.
    for (const ElecCabinetSpec& c : doc.cabinetSpecs)
        kept.insert(c.code, &c);
    QList<ElecCabinetSpec> cabinets;
    cabinets.reserve(groups.size());
    MainCabinet main;
    for (const CabinetGroup& g : groups) {
        // Each cabinet is added to the main cabinet search only after it is built, so it sees the
        // earlier ones and cannot name itself as its feeder.
        cabinets.append(buildCabinet(g, kept.value(g.key), main, basis));
        main.add(cabinets.last());
    }

    // Built while the cabinets are still in place; zones and findings read them too, so the move
    // into the changes has to stay below all three.
    Topology topology = buildTopology(groups, cabinets);
    ElecDoc::Changes c;
    c.zones = buildZones(planned, doc.zones, cabinets);
    c.rules = buildRules(basis);
    c.pendingItems = buildPending(devices, doc.pendingItems);
    c.aiReason = QStringLiteral("按设备流水账 / 电柜归属本地生成；")
        + (basis.signalIsolation ? QStringLiteral("含信号隔离；") : QString())
        + (basis.interposingRelay ? QStringLiteral("含中间继电器；") : QString())
        + QStringLiteral("位号规则 ") + basis.tagPrefix + basis.tagSeparator + QStringLiteral("流水号。");
    c.issues = elecPlanIssues(devices, cabinets, basis);
    c.devices = devices;
    c.cabinetSpecs = std::move(cabinets);
    c.components = std::move(topology.components);
    c.wires = std::move(topology.wires);
    c.templateName = QStringLiteral("devicePlan");
    c.confidence = 0.8;
    c.aiModel = QStringLiteral("local");
    // The time comes from the clock passed in, so a caller can fix it and get a repeatable result.
    c.generatedAt = clock.now().toMSecsSinceEpoch();
    return doc.copyWith(c);
}

} // namespace kvq
