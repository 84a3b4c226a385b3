#include "modules/elec/domain/elec_device_plan.h"

#include "text/utf16.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace kvq {

namespace {

qint64 firstSerial(const ElecDesignBasis& basis)
{
    return std::clamp<qint64>(basis.tagStart, 1, 999999);
}

QString tagFor(const QString& serial, const ElecDesignBasis& basis)
{
    const QString s = trimUnicode(serial);
    if (s.isEmpty())
        return {};
    if (s.startsWith(basis.tagPrefix))
        return s;
    return basis.tagPrefix + basis.tagSeparator + s;
}

QString zoneAtStart(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^(1Q\\d+)"));
    const QRegularExpressionMatch m = pattern.match(trimUnicode(text));
    return m.hasMatch() ? m.captured(1) : QString();
}

// The serial counter may pass the end of the 64-bit range (a hand-written serial at its largest
// value), so it counts in 128 bits and never wraps or stalls.
using Counter = __int128;

QString decimal(Counter n)
{
    const bool negative = n < 0;
    QString digits;
    do {
        const int d = static_cast<int>(n % 10);
        digits.prepend(QLatin1Char(static_cast<char>('0' + (negative ? -d : d))));
        n /= 10;
    } while (n != 0);
    return negative ? QLatin1Char('-') + digits : digits;
}

// A whole integer in decimal digits with an optional sign that fits 64 bits.
std::optional<qint64> serialValue(const QString& text)
{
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

QList<ElecDeviceSpec> elecNormalizeDevices(const QList<ElecDeviceSpec>& devices, const ElecDesignBasis& basis)
{
    Counter next = firstSerial(basis);
    QSet<QString> used;
    QList<ElecDeviceSpec> out;
    out.reserve(devices.size());
    for (ElecDeviceSpec d : devices) {
        QString serial = trimUnicode(d.serial);
        if (serial.isEmpty()) {
            Counter n = next;
            while (used.contains(decimal(n)))
                ++n;
            serial = decimal(n);
            next = n + 1;
        } else if (const auto v = serialValue(serial); v && Counter(*v) >= next) {
            next = Counter(*v) + 1;
        }
        while (used.contains(serial))
            serial = decimal(next++);
        used.insert(serial);

        const QString tag = trimUnicode(d.tag);
        const bool fits = !tag.isEmpty() && tag.startsWith(basis.tagPrefix) && tag.endsWith(serial);
        d.serial = serial;
        d.tag = fits ? tag : tagFor(serial, basis);
        if (trimUnicode(d.zoneCode).isEmpty()) {
            d.zoneCode = zoneAtStart(d.cabinetCode);
            if (d.zoneCode.isEmpty())
                d.zoneCode = zoneAtStart(d.tag);
        } else {
            d.zoneCode = trimUnicode(d.zoneCode);
        }
        out.append(d);
    }
    return out;
}

QList<ElecDeviceSpec> elecRenumberDevices(const QList<ElecDeviceSpec>& devices, const ElecDesignBasis& basis)
{
    const qint64 first = firstSerial(basis);
    QList<ElecDeviceSpec> out;
    out.reserve(devices.size());
    for (ElecDeviceSpec d : devices) {
        d.serial = QString::number(first + out.size());
        d.tag = tagFor(d.serial, basis);
        out.append(d);
    }
    return out;
}

QList<ElecDeviceSpec> elecDevicesFromCabinets(const QList<ElecCabinetSpec>& cabinets)
{
    static const QRegularExpression tagPattern(QStringLiteral("^([A-Za-z0-9]+[_-]\\d+)"));
    static const QRegularExpression pieces(QStringLiteral("[_-]"));
    const ElecDesignBasis& basis = ElecDesignBasis::builtIn();
    QList<ElecDeviceSpec> out;
    for (const ElecCabinetSpec& cab : cabinets) {
        const qsizetype n = std::max<qsizetype>(1, cab.devices.size());
        const QString parts = cab.components.join(QLatin1Char(' '));
        const qsizetype first = out.size();
        for (const QString& entry : cab.devices) {
            const QString text = trimUnicode(entry);
            const QString tag = tagPattern.match(text).captured(1);
            QString name = text;
            if (!tag.isEmpty())
                name = trimUnicode(QString(text).replace(text.indexOf(tag), tag.size(), QString()));
            if (name.isEmpty())
                name = text;
            ElecDeviceSpec d;
            d.id = QStringLiteral("D%1").arg(out.size() + 1, 3, 10, QLatin1Char('0'));
            d.name = name;
            d.function = name;
            d.serial = tag.isEmpty() ? QString() : tag.split(pieces).last();
            d.tag = tag;
            d.drive = driveFromText(name + QLatin1Char(' ') + parts);
            d.powerKw = cab.powerKw / static_cast<double>(n);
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
                const qint64 left = static_cast<qint64>(k - j);
                const qint64 share = rest[t] / left;
                *counts[t] = share;
                rest[t] -= share;
            }
        }
    }
    return elecNormalizeDevices(out, basis);
}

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

} // namespace kvq
