/*
 * Turns a device ledger, a set of drawn components and a cabinet list into IO point tables,
 * cabinet summaries and cabinet-to-cabinet links. The flow for a device runs from its texts and
 * power to a kind, from the kind to a drive mode, and from both to IO counts, which the point
 * table and the summaries then consume. Values stored by the user win over inferred ones at each
 * of these steps. The document is read through const access throughout, and a change yields a new
 * document beside the old one. Results are recomputed on each call, with no cache to invalidate.
 */
#include "modules/elec/domain/elec_models.h"

#include "text/number_format.h"
#include "text/utf16.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <limits>

namespace kvq {

const ElecDesignBasis& ElecDesignBasis::builtIn()
{
    static const ElecDesignBasis basis = [] {
        ElecDesignBasis b;
        b.brand
            = QStringLiteral("同柜统一品牌；低压元件施耐德 / 西门子 / ABB；PLC 优先西门子 S7-1500 / S7-1200；"
                             "变频器与 PLC 同品牌或经 PN 认证。");
        b.network
            = QStringLiteral("PROFINET 环网；每面柜内 4 口 PN 交换机，变频器 / 远程站 / 触摸屏接入整线。");
        b.fieldbus = QStringLiteral("PROFINET（主）；仪表 / 称重可 Modbus RTU；远程 IO 用 ET200SP。");
        b.power = QStringLiteral(
            "AC 380/220V 50Hz，TN-S；控制电源 DC24V；PLC / 远程站与继电器 / 电磁阀分两组电源。");
        b.cabinetMaterial = QStringLiteral("一般区碳钢喷塑 RAL7035；洁净区 SUS304 拉丝。");
        b.cabinetForm = QStringLiteral("落地柜，柜底离地 150 mm；半高柜 / 箱固定于平台或墙面。");
        b.plc = QStringLiteral("S7-1500 / S7-1200 + PN 远程站；按分区设置主 PLC。");
        return b;
    }();
    return basis;
}

// ---- the document ----

ElecDocPtr ElecDoc::copyWith(const Changes& c) const
{
    // The copy is mutable only inside this function; the return converts it to a pointer to const.
    // Existing holders of the old document see no change.
    auto d = std::make_shared<ElecDoc>(*this);
    // An unset optional keeps the old value, while a set one replaces it even when it holds an
    // empty list or text, which is how a field is cleared. A field added to Changes also needs its
    // own line below, or its change is silently dropped.
    const auto take = [](auto& field, const auto& change) {
        if (change)
            field = *change;
    };
    take(d->description, c.description);
    take(d->devices, c.devices);
    take(d->mechanisms, c.mechanisms);
    take(d->basis, c.basis);
    take(d->components, c.components);
    take(d->wires, c.wires);
    take(d->zones, c.zones);
    take(d->cabinetSpecs, c.cabinetSpecs);
    take(d->rules, c.rules);
    take(d->pendingItems, c.pendingItems);
    take(d->templateName, c.templateName);
    take(d->confidence, c.confidence);
    take(d->aiModel, c.aiModel);
    take(d->aiReason, c.aiReason);
    take(d->issues, c.issues);
    take(d->generatedAt, c.generatedAt);
    take(d->zoom, c.zoom);
    take(d->panX, c.panX);
    take(d->panY, c.panY);
    return d;
}

ElecDocPtr ElecDoc::empty()
{
    return std::make_shared<const ElecDoc>();
}

bool ElecDoc::isEmpty() const
{
    // Wires, zones, rules and issues are not consulted, so a document holding nothing but those
    // still counts as empty.
    return !hasResult() && trimUnicode(description).isEmpty();
}

bool ElecDoc::hasResult() const
{
    return !components.isEmpty() || !cabinetSpecs.isEmpty() || !devices.isEmpty() || !mechanisms.isEmpty();
}

const ElecComponent* ElecDoc::componentById(const QString& id) const
{
    // The pointer refers into this document's own list, so the caller must keep the document alive
    // while using it. Each lookup is a linear scan.
    for (const ElecComponent& c : components)
        if (c.id == id)
            return &c;
    return nullptr;
}

namespace {

// Minimum and maximum that carry a NaN through, as the bounds fold does.
double nanMin(double a, double b)
{
    // std::min alone would give an answer that depends on argument order: with a NaN first it
    // returns the NaN, with a NaN second it returns the number.
    return std::isnan(a) || std::isnan(b) ? std::numeric_limits<double>::quiet_NaN() : std::min(a, b);
}
double nanMax(double a, double b)
{
    return std::isnan(a) || std::isnan(b) ? std::numeric_limits<double>::quiet_NaN() : std::max(a, b);
}

} // namespace

QRectF ElecDoc::contentBounds() const
{
    if (components.isEmpty())
        return QRectF(0, 0, 800, 520);
    // Starting from the first component rather than from zero keeps the origin out of the bounds
    // when the drawing lies far from it.
    double minX = components.first().x, maxX = minX;
    double minY = components.first().y, maxY = minY;
    for (const ElecComponent& c : components) {
        minX = nanMin(minX, c.x);
        maxX = nanMax(maxX, c.x);
        minY = nanMin(minY, c.y);
        maxY = nanMax(maxY, c.y);
    }
    // A single component at (100, 100) gives a rectangle from (10, 50) to (190, 160), so even one
    // point has an area of 180 × 110.
    return QRectF(QPointF(minX - 90, minY - 50), QPointF(maxX + 90, maxY + 60));
}

// ---- kinds, drive modes and IO counts ----

namespace {

// Plain case-sensitive substring search, so a word also matches inside a longer one. The literals
// are read as UTF-8.
bool containsAny(const QString& text, std::initializer_list<const char*> words)
{
    for (const char* w : words)
        if (text.contains(QString::fromUtf8(w)))
            return true;
    return false;
}

// The spaces stop a keyword from forming across the seam between the end of one field and the
// start of the next.
QString joined(const QString& a, const QString& b, const QString& c)
{
    return a + QLatin1Char(' ') + b + QLatin1Char(' ') + c;
}

// Decides whether a sensing device takes one analog input or one digital input. A name with 压力 is
// analog; one with none of these words is digital.
bool looksAnalog(const ElecDeviceSpec& d)
{
    return containsAny(
        joined(d.name, d.function, d.drive), { "模拟", "称重", "压力", "温度", "流量", "液位", "仪表" });
}

// The list member only refers to its words and does not own them. They live as long as the static
// table whose braces create them; a row built in a local variable and returned would refer to
// storage that is gone.
struct KindRow {
    std::initializer_list<const char*> words;
    ElecDeviceKind kind;
};

} // namespace

ElecDeviceKind elecEffectiveDeviceKind(const ElecDeviceSpec& device)
{
    // A stored `other` is treated as "not chosen", so it is the one value that lets the texts
    // decide.
    if (device.kind != ElecDeviceKind::other)
        return device.kind;
    // The first matching row wins, so the order is part of the rule. 伺服电机 contains both 伺服 and 电机
    // and must meet the servo row first; moving the motor row up would turn it into a plain motor.
    static const KindRow rows[] = {
        { { "伺服" }, ElecDeviceKind::servo },
        { { "气缸", "推杆" }, ElecDeviceKind::cylinder },
        { { "阀" }, ElecDeviceKind::valve },
        { { "加热" }, ElecDeviceKind::heater },
        { { "冷却", "制冷" }, ElecDeviceKind::cooler },
        { { "通讯", "网络" }, ElecDeviceKind::communication },
        { { "磁场" }, ElecDeviceKind::magnetic },
        { { "感应" }, ElecDeviceKind::induction },
        { { "传感", "仪表", "称重", "压力", "温度", "流量" }, ElecDeviceKind::sensor },
        { { "电机", "马达", "风机", "泵", "变频" }, ElecDeviceKind::motor },
    };
    const QString text = joined(device.drive, device.name, device.function);
    for (const KindRow& row : rows)
        if (containsAny(text, row.words))
            return row.kind;
    // With no keyword at all, a positive power is taken as the sign of a motor.
    return device.powerKw > 0 ? ElecDeviceKind::motor : ElecDeviceKind::other;
}

ElecDriveMode elecEffectiveDriveMode(const ElecDeviceSpec& device, const ElecDesignBasis& basis)
{
    if (device.driveMode != ElecDriveMode::automatic)
        return device.driveMode;
    switch (elecEffectiveDeviceKind(device)) {
    case ElecDeviceKind::servo:
        return ElecDriveMode::servo;
    case ElecDeviceKind::cylinder:
        return ElecDriveMode::cylinder;
    case ElecDeviceKind::sensor:
    case ElecDeviceKind::communication:
        return ElecDriveMode::none;
    case ElecDeviceKind::motor:
        // The threshold itself counts as reaching it: at 1.5 kW a 1.5 kW motor gets a frequency
        // converter, while a 1.1 kW one goes on to the keyword test.
        if (device.powerKw >= basis.vfdThresholdKw)
            return ElecDriveMode::vfd;
        // These loads get a converter at any power, so a 0.75 kW motor whose name contains 输送 does
        // not start directly.
        if (containsAny(joined(device.name, device.function, device.drive),
                { "变频", "调速", "风机", "泵", "提升", "输送" }))
            return ElecDriveMode::vfd;
        return ElecDriveMode::direct;
    // Valves, heaters, coolers, magnetic and induction devices and unrecognised ones end up here.
    default:
        return ElecDriveMode::direct;
    }
}

QString elecInferredDriveText(const ElecDeviceSpec& device, const ElecDesignBasis& basis)
{
    const ElecDriveMode mode = elecEffectiveDriveMode(device, basis);
    // The stored field has to be tested, since the effective mode no longer tells whether it was
    // chosen or derived.
    if (device.driveMode != ElecDriveMode::automatic)
        return QStringLiteral("手动指定：") + elecDriveModeLabel(mode);
    // Motors alone quote the two powers, because theirs is the only derived mode that depends on
    // the threshold.
    if (elecEffectiveDeviceKind(device) == ElecDeviceKind::motor) {
        const QString kw = formatFixed(device.powerKw, 1);
        const QString threshold = formatFixed(basis.vfdThresholdKw, 1);
        if (mode == ElecDriveMode::vfd)
            return QStringLiteral("自动推导：变频器（") + kw + QStringLiteral(" kW ≥ ") + threshold
                + QStringLiteral(" kW）");
        if (mode == ElecDriveMode::direct)
            return QStringLiteral("自动推导：直接启动（") + kw + QStringLiteral(" kW < ") + threshold
                + QStringLiteral(" kW）");
    }
    return QStringLiteral("自动推导：") + elecDriveModeLabel(mode);
}

namespace {

// Counts and quantities come from the document and may be huge, so the arithmetic here and in
// times() saturates instead of overflowing a signed integer.
void add(ElecIoCounts& c, qint64 di, qint64 dout, qint64 ai, qint64 aout)
{
    c.di = saturatingAdd(c.di, di);
    c.dout = saturatingAdd(c.dout, dout);
    c.ai = saturatingAdd(c.ai, ai);
    c.aout = saturatingAdd(c.aout, aout);
}

ElecIoCounts times(const ElecIoCounts& c, qint64 q)
{
    return { saturatingMul(c.di, q), saturatingMul(c.dout, q), saturatingMul(c.ai, q),
        saturatingMul(c.aout, q) };
}

// Points for one piece of the device, in the order DI, DO, AI, AO. The quantity is applied later
// by the caller.
ElecIoCounts baseCounts(ElecDeviceKind kind, const ElecDeviceSpec& d, const ElecDesignBasis& basis)
{
    switch (kind) {
    case ElecDeviceKind::motor:
        // The effective mode includes a manual choice, so switching a small motor from direct
        // start to a converter raises its points from 1/1/0/0 to 2/2/1/1.
        if (elecEffectiveDriveMode(d, basis) == ElecDriveMode::vfd)
            return { 2, 2, 1, 1 };
        return { 1, 1, 0, 0 };
    case ElecDeviceKind::servo:
        return { 2, 2, 1, 1 };
    case ElecDeviceKind::cylinder:
        return { 2, 2, 0, 0 };
    case ElecDeviceKind::valve:
        return { 1, 2, 0, 0 };
    case ElecDeviceKind::sensor:
    case ElecDeviceKind::magnetic:
    case ElecDeviceKind::induction:
        return looksAnalog(d) ? ElecIoCounts { 0, 0, 1, 0 } : ElecIoCounts { 1, 0, 0, 0 };
    case ElecDeviceKind::heater:
    case ElecDeviceKind::cooler:
        return { 1, 1, 1, 0 };
    case ElecDeviceKind::communication:
        return {};
    case ElecDeviceKind::other:
        return { 1, 1, 0, 0 };
    }
    return {};
}

} // namespace

ElecIoCounts elecDeviceIoCounts(const ElecDeviceSpec& device, const ElecDesignBasis& basis)
{
    // A quantity of zero or less counts as one piece, so such a device still gets its points.
    const qint64 q = device.quantity > 0 ? device.quantity : 1;
    const qint64 given
        = saturatingAdd(saturatingAdd(device.ioDi, device.ioDo), saturatingAdd(device.ioAi, device.ioAo));
    // Given counts replace the inference as a whole: with 3 DI entered and a quantity of 2 the
    // result is 6 DI and nothing else, whatever the kind and functions say.
    if (given > 0)
        return times({ device.ioDi, device.ioDo, device.ioAi, device.ioAo }, q);

    using K = ElecDeviceKind;
    const K kind = elecEffectiveDeviceKind(device);
    ElecIoCounts c = baseCounts(kind, device, basis);
    // Functions add to the base only what the kind has not already covered. A 2.2 kW motor at the
    // 1.5 kW threshold starts at 2/2/1/1; its motor function adds nothing, a feedback function
    // adds one DI, giving 3/2/1/1, and a quantity of 3 makes 9/6/3/3.
    for (const ElecFunctionKind f : device.functions) {
        switch (f) {
        case ElecFunctionKind::motor:
            if (kind != K::motor)
                add(c, 1, 1, 0, 0);
            break;
        case ElecFunctionKind::servo:
            if (kind != K::servo)
                add(c, 2, 2, 1, 1);
            break;
        case ElecFunctionKind::cylinder:
            if (kind != K::cylinder)
                add(c, 2, 2, 0, 0);
            break;
        case ElecFunctionKind::feedback:
            if (kind != K::sensor)
                add(c, 1, 0, 0, 0);
            break;
        case ElecFunctionKind::heating:
        case ElecFunctionKind::cooling:
            // Heating and cooling share one set of points, so a heater that also cools gains
            // nothing here.
            if (kind != K::heater && kind != K::cooler)
                add(c, 1, 1, 1, 0);
            break;
        case ElecFunctionKind::magnetic:
        case ElecFunctionKind::induction:
            if (kind != K::magnetic && kind != K::induction)
                add(c, 1, 0, 0, 0);
            break;
        case ElecFunctionKind::sensor:
            if (kind != K::sensor) {
                if (looksAnalog(device))
                    add(c, 0, 0, 1, 0);
                else
                    add(c, 1, 0, 0, 0);
            }
            break;
        case ElecFunctionKind::valve:
            if (kind != K::valve)
                add(c, 1, 2, 0, 0);
            break;
        // These carry no points of their own.
        case ElecFunctionKind::motion:
        case ElecFunctionKind::communication:
        case ElecFunctionKind::other:
            break;
        }
    }
    return times(c, q);
}

// ---- IO tables and cabinet summaries ----

namespace {

// Shared by the summaries and the links, so that both use the same name for components without a
// cabinet.
const QString& unassignedCabinet()
{
    static const QString text = QStringLiteral("未分配电柜");
    return text;
}

} // namespace

QList<ElecIoRow> elecDeviceIoRows(const ElecDoc& doc)
{
    struct Kind {
        ElecIoType type;
        const char* suffix;
        qint64 next = 0;
    };
    // The order must match that of perKind below, since both are indexed by the same k. Each
    // counter runs on across all devices, so no two rows of a type share an address.
    Kind kinds[] = { { ElecIoType::di, " DI" }, { ElecIoType::dout, " DO" }, { ElecIoType::ai, " AI" },
        { ElecIoType::aout, " AO" } };
    // Digital points fill bytes of eight bits: n = 10 gives 10 / 8 = 1 and 10 % 8 = 2, hence I1.2.
    // An analog point occupies a two-byte word, so n = 2 gives AIW4.
    const auto address = [](ElecIoType type, qint64 n) {
        switch (type) {
        case ElecIoType::di:
            return QStringLiteral("I%1.%2").arg(n / 8).arg(n % 8);
        case ElecIoType::dout:
            return QStringLiteral("Q%1.%2").arg(n / 8).arg(n % 8);
        case ElecIoType::ai:
            return QStringLiteral("AIW%1").arg(2 * n);
        case ElecIoType::aout:
            return QStringLiteral("AQW%1").arg(2 * n);
        }
        return QString();
    };
    // The counts first, so that the table is allocated once at its final length.
    QList<ElecIoCounts> countsOf;
    countsOf.reserve(doc.devices.size());
    qint64 total = 0;
    for (const ElecDeviceSpec& d : doc.devices) {
        const ElecIoCounts& c = countsOf.emplace_back(elecDeviceIoCounts(d, doc.basis));
        // Entered counts can be negative as long as the four sum above zero. Such a count produces
        // no rows, so it must not reduce the total either.
        for (const qint64 n : { c.di, c.dout, c.ai, c.aout })
            total = saturatingAdd(total, std::max<qint64>(0, n));
    }
    QList<ElecIoRow> rows;
    // The cap applies to the reservation too; otherwise a damaged quantity would request the
    // memory before the row limit could act.
    rows.reserve(std::min<qint64>(total, kElecMaxIoRows));
    for (qsizetype j = 0; j < doc.devices.size(); ++j) {
        const ElecDeviceSpec& d = doc.devices[j];
        const ElecIoCounts& counts = countsOf[j];
        const qint64 perKind[] = { counts.di, counts.dout, counts.ai, counts.aout };
        const QString device = d.tag.isEmpty() ? d.name : d.tag;
        for (int k = 0; k < 4; ++k) {
            Kind& kind = kinds[k];
            for (qint64 i = 1; i <= perKind[k]; ++i) {
                // The test sits in the innermost loop because a single device can exceed the limit
                // by itself. The rows built so far are returned.
                if (rows.size() >= kElecMaxIoRows)
                    return rows;
                QString point = d.name + QLatin1String(kind.suffix);
                // A lone point keeps the bare suffix, while two or more become DI1, DI2 and so on.
                // This number restarts for each device, unlike the address.
                if (perKind[k] >= 2)
                    point += QString::number(i);
                rows.append(
                    { address(kind.type, kind.next++), kind.type, point, device, d.cabinetCode, d.function });
            }
        }
    }
    return rows;
}

QList<ElecIoRow> elecIoRows(const ElecDoc& doc)
{
    // Any ledger entry settles the source, even if its devices yield no points, and these rows are
    // not sorted by text.
    if (!doc.devices.isEmpty())
        return elecDeviceIoRows(doc);
    QList<ElecIoRow> rows;
    for (const ElecComponent& c : doc.components) {
        if (!c.io)
            continue;
        rows.append({ c.addr.isEmpty() ? QStringLiteral("—") : c.addr, *c.io,
            c.label.isEmpty() ? c.ref : c.label, c.ref, c.cabinet, c.note });
    }
    // Cabinet totals serve only when no component has an IO type. Each positive total becomes one
    // row with the count in its address column, such as "DI × 12", not twelve rows.
    if (rows.isEmpty()) {
        for (const ElecCabinetSpec& cab : doc.cabinetSpecs) {
            const auto total = [&](qint64 count, ElecIoType type, const QString& note) {
                if (count <= 0)
                    return;
                const QString word = elecIoTypeLabel(type);
                rows.append({ word + QStringLiteral(" × ") + QString::number(count), type,
                    cab.name + QLatin1Char(' ') + word + QStringLiteral(" 汇总"), cab.code, cab.code, note });
            };
            total(cab.ioDi, ElecIoType::di, cab.remoteStation.isEmpty() ? cab.plc : cab.remoteStation);
            total(cab.ioDo, ElecIoType::dout,
                QStringLiteral("中间继电器 ") + QString::number(cab.relay) + QStringLiteral(" 只"));
            total(cab.ioAi, ElecIoType::ai, cab.note);
            total(cab.ioAo, ElecIoType::aout, cab.note);
        }
    }
    // Addresses compare as text, so AIW10 comes before AIW4. The stable sort keeps rows with equal
    // addresses, such as the "—" ones, in document order.
    std::stable_sort(rows.begin(), rows.end(),
        [](const ElecIoRow& a, const ElecIoRow& b) { return a.address < b.address; });
    return rows;
}

namespace {

QString groupKey(const ElecComponent& c)
{
    // Trimming only decides whether the text is blank; the key itself is the text as stored.
    return trimUnicode(c.cabinet).isEmpty() ? unassignedCabinet() : c.cabinet;
}

// A group's IO is the IO points the IO table holds for it. The table's points come from the ledger,
// else from the components that carry an IO type, else from the cabinet list's totals; a device or
// a cabinet falls in the group its cabinet code names, else in the group of the component that
// carries that code, or the device's tag, as its reference.
void addGroupIo(const ElecDoc& doc, const QHash<QString, qsizetype>& groups, QList<ElecCabinetSummary>& out)
{
    // The first component with a given reference wins. Every group key is already in the hash,
    // because elecCabinets() fills it from the same components; for a missing key, value() would
    // return 0 and point at the first group.
    QHash<QString, qsizetype> byRef;
    for (const ElecComponent& c : doc.components)
        if (!c.ref.isEmpty() && !byRef.contains(c.ref))
            byRef.insert(c.ref, groups.value(groupKey(c)));
    // An empty code matches nothing, since neither hash holds an empty key, so such a device is
    // placed by its tag or name. If that fails too, its points go to no group, and the summaries
    // can add up to less than the table.
    const auto groupOf = [&](const QString& code, const QString& ref) -> std::optional<qsizetype> {
        if (const auto it = groups.constFind(code); it != groups.constEnd())
            return *it;
        for (const QString* r : { &code, &ref })
            if (const auto it = byRef.constFind(*r); it != byRef.constEnd())
                return *it;
        return std::nullopt;
    };
    const auto add = [&](std::optional<qsizetype> group, qint64 points) {
        if (group)
            out[*group].ioCount = saturatingAdd(out[*group].ioCount, points);
    };
    // The choice of source repeats the one in elecIoRows() and has to change together with it. The
    // row limit does not apply to these sums.
    if (!doc.devices.isEmpty()) {
        for (const ElecDeviceSpec& d : doc.devices) {
            const ElecIoCounts io = elecDeviceIoCounts(d, doc.basis);
            add(groupOf(d.cabinetCode, d.tag.isEmpty() ? d.name : d.tag),
                saturatingAdd(saturatingAdd(io.di, io.dout), saturatingAdd(io.ai, io.aout)));
        }
        return;
    }
    bool fromComponents = false;
    for (const ElecComponent& c : doc.components) {
        if (!c.io)
            continue;
        fromComponents = true;
        add(groups.value(groupKey(c)), 1);
    }
    if (fromComponents)
        return;
    for (const ElecCabinetSpec& c : doc.cabinetSpecs)
        add(groupOf(c.code, c.code),
            saturatingAdd(saturatingAdd(c.ioDi, c.ioDo), saturatingAdd(c.ioAi, c.ioAo)));
}

} // namespace

QList<ElecCabinetSummary> elecCabinets(const ElecDoc& doc)
{
    QList<ElecCabinetSummary> out;
    // Runs parallel to out, with one entry per group at the same position.
    QList<QStringList> refs;
    // Holds positions rather than pointers, because appending to out may move its elements.
    QHash<QString, qsizetype> index;
    for (const ElecComponent& c : doc.components) {
        const QString key = groupKey(c);
        auto it = index.find(key);
        if (it == index.end()) {
            it = index.insert(key, out.size());
            out.append({ key, key, 0, 0, QString() });
            refs.append(QStringList());
        }
        ElecCabinetSummary& s = out[*it];
        ++s.count;
        // Terminals are counted but not named, and the text stops at six references to stay short.
        if (c.kind != ElecComponentKind::terminal && refs[*it].size() < 6)
            refs[*it].append(c.ref);
    }
    for (qsizetype i = 0; i < out.size(); ++i)
        out[i].summary = refs[i].join(QStringLiteral(" · "));
    // Needs the finished index, since a device may refer to a component that comes late in the
    // list.
    addGroupIo(doc, index, out);
    return out;
}

QList<QPair<QString, QString>> elecCabinetLinks(const ElecDoc& doc)
{
    // Wire ends are component ids. An id that matches no component is treated like a component
    // with a blank cabinet, so the wire links to the unassigned group.
    const auto cabinetOf = [&](const QString& id) {
        const ElecComponent* c = doc.componentById(id);
        const QString text = c ? trimUnicode(c->cabinet) : QString();
        return text.isEmpty() ? unassignedCabinet() : text;
    };
    QList<QPair<QString, QString>> links;
    QSet<QPair<QString, QString>> seen;
    for (const ElecWire& w : doc.wires) {
        const QString a = cabinetOf(w.a);
        const QString b = cabinetOf(w.b);
        if (a == b)
            continue;
        // The sorted key makes both directions equal, while the stored link keeps the first one
        // seen: wires B to A and then A to B give the single link (B, A).
        const QPair<QString, QString> key = a < b ? qMakePair(a, b) : qMakePair(b, a);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        links.append({ a, b });
    }
    return links;
}

} // namespace kvq
