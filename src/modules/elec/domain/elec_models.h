#pragma once

#include "text/json_io.h"

#include <QList>
#include <QPair>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <iterator>
#include <memory>
#include <optional>

namespace kvq {

// ---- enumerations ----
// Values in declaration order: the order of pickers and of reading a name back.

enum class ElecDeviceKind {
    motor,
    servo,
    cylinder,
    valve,
    sensor,
    heater,
    cooler,
    communication,
    magnetic,
    induction,
    other
};
// `automatic` is the value named "auto" in files.
enum class ElecDriveMode { automatic, vfd, direct, servo, cylinder, none };
enum class ElecFunctionKind {
    motion,
    motor,
    servo,
    cylinder,
    feedback,
    communication,
    heating,
    cooling,
    magnetic,
    induction,
    sensor,
    valve,
    other
};
enum class ElecComponentKind { power, breaker, contactor, relay, terminal, motor, sensor, plc, valve, other };
enum class ElecIoType { di, dout, ai, aout };
enum class ElecWireKind { power, control, signal, ground };
enum class ElecIssueLevel { info, warning, error };
enum class ElecTemplate { motorStart, forwardReverse, starDelta, sensorIo };
enum class ElecOutputView {
    devices,
    mechanisms,
    io,
    topology,
    zones,
    simplified,
    cabinets,
    cabinetSelection,
    cabinetLayout,
    cabinetSizing,
    masterMd,
    ioMd,
    wiring,
    installation,
    program
};

// Name (file form) and display label of one value; "" where the value has no label.
struct ElecEnumEntry {
    const char* name;
    const char* label;
};

template <class E> struct ElecEnumTable;

#define KVQ_ELEC_ENUM_TABLE(E, ...)                                                                          \
    template <> struct ElecEnumTable<E> {                                                                    \
        static constexpr const char* type = #E;                                                              \
        static constexpr ElecEnumEntry entries[] = { __VA_ARGS__ };                                          \
    };

KVQ_ELEC_ENUM_TABLE(ElecDeviceKind, { "motor", "电机" }, { "servo", "伺服" }, { "cylinder", "气缸 / 推杆" },
    { "valve", "阀门" }, { "sensor", "传感器 / 仪表" }, { "heater", "加热" }, { "cooler", "冷却" },
    { "communication", "通讯" }, { "magnetic", "磁场" }, { "induction", "感应" }, { "other", "其他" })
KVQ_ELEC_ENUM_TABLE(ElecDriveMode, { "auto", "自动推导" }, { "vfd", "变频器" }, { "direct", "直接启动" },
    { "servo", "伺服" }, { "cylinder", "气缸 / 推杆" }, { "none", "无动力" })
KVQ_ELEC_ENUM_TABLE(ElecFunctionKind, { "motion", "运动机构" }, { "motor", "电机" }, { "servo", "伺服" },
    { "cylinder", "气缸" }, { "feedback", "反馈" }, { "communication", "通讯" }, { "heating", "加热" },
    { "cooling", "冷却" }, { "magnetic", "磁场" }, { "induction", "感应" }, { "sensor", "传感器" },
    { "valve", "阀门" }, { "other", "其他" })
KVQ_ELEC_ENUM_TABLE(ElecComponentKind, { "power", "" }, { "breaker", "" }, { "contactor", "" },
    { "relay", "" }, { "terminal", "" }, { "motor", "" }, { "sensor", "" }, { "plc", "" }, { "valve", "" },
    { "other", "" })
KVQ_ELEC_ENUM_TABLE(ElecIoType, { "di", "DI" }, { "dout", "DO" }, { "ai", "AI" }, { "aout", "AO" })
KVQ_ELEC_ENUM_TABLE(ElecWireKind, { "power", "" }, { "control", "" }, { "signal", "" }, { "ground", "" })
KVQ_ELEC_ENUM_TABLE(ElecIssueLevel, { "info", "提示" }, { "warning", "警告" }, { "error", "错误" })
KVQ_ELEC_ENUM_TABLE(ElecTemplate, { "motorStart", "电机启停" }, { "forwardReverse", "电机正反转" },
    { "starDelta", "星三角启动" }, { "sensorIo", "传感器 IO" })
KVQ_ELEC_ENUM_TABLE(ElecOutputView, { "devices", "设备信息" }, { "mechanisms", "机构 / 功能" },
    { "io", "IO / 逻辑" }, { "topology", "控制拓扑" }, { "zones", "电柜分区" }, { "simplified", "网络拓扑" },
    { "cabinets", "电柜清单" }, { "cabinetSelection", "柜内选型" }, { "cabinetLayout", "柜内排布" },
    { "cabinetSizing", "柜体尺寸 / 选型" }, { "masterMd", "MD 总清单" }, { "ioMd", "MD IO 清单" },
    { "wiring", "电气接线图" }, { "installation", "安装图" }, { "program", "程序块逻辑" })

#undef KVQ_ELEC_ENUM_TABLE

template <class E> QList<E> elecEnumValues()
{
    QList<E> values;
    for (int i = 0; i < static_cast<int>(std::size(ElecEnumTable<E>::entries)); ++i)
        values.append(static_cast<E>(i));
    return values;
}

template <class E> QString elecEnumName(E value)
{
    return QString::fromLatin1(ElecEnumTable<E>::entries[static_cast<int>(value)].name);
}

// The type name, a point and the value name: "ElecIoType.dout".
template <class E> QString elecEnumString(E value)
{
    return QLatin1String(ElecEnumTable<E>::type) + QLatin1Char('.') + elecEnumName(value);
}

template <class E> QString elecEnumLabel(E value)
{
    return QString::fromUtf8(ElecEnumTable<E>::entries[static_cast<int>(value)].label);
}

// Exact comparison with the names in declaration order; nothing for any other text.
template <class E> std::optional<E> elecEnumFromName(const QString& name)
{
    for (int i = 0; i < static_cast<int>(std::size(ElecEnumTable<E>::entries)); ++i)
        if (name == QLatin1String(ElecEnumTable<E>::entries[i].name))
            return static_cast<E>(i);
    return std::nullopt;
}

inline QString elecDeviceKindLabel(ElecDeviceKind v)
{
    return elecEnumLabel(v);
}
inline QString elecDriveModeLabel(ElecDriveMode v)
{
    return elecEnumLabel(v);
}
inline QString elecFunctionKindLabel(ElecFunctionKind v)
{
    return elecEnumLabel(v);
}
inline QString elecIoTypeLabel(ElecIoType v)
{
    return elecEnumLabel(v);
}
inline QString elecOutputViewLabel(ElecOutputView v)
{
    return elecEnumLabel(v);
}

// ---- records ----
// Fields in constructor order, which is the order of the JSON keys. Texts are never absent: ""
// means "not given". Integers are 64-bit.

struct ElecDesignBasis {
    QString tagPrefix = QStringLiteral("1A123");
    QString tagSeparator = QStringLiteral("_");
    qint64 tagStart = 1; // users clamp it to 1..999999
    double vfdThresholdKw = 1.5;
    QString brand;
    bool signalIsolation = true;
    bool interposingRelay = true;
    QString network;
    QString fieldbus;
    QString power;
    QString cabinetMaterial;
    QString cabinetForm;
    QString plc;
    QString notes;

    // The built-in basis, with its principle texts.
    static const ElecDesignBasis& builtIn();

    Json toJson() const;
    // A present basis object: missing principle texts read as "".
    static ElecDesignBasis fromJson(const Json& object);
    bool operator==(const ElecDesignBasis&) const = default;
};

struct ElecDeviceSpec {
    QString id = QStringLiteral("D?");
    QString name;
    QString serial;
    QString tag;
    QString function;
    QString mechanism;
    ElecDeviceKind kind = ElecDeviceKind::other;
    QList<ElecFunctionKind> functions;
    ElecDriveMode driveMode = ElecDriveMode::automatic;
    qint64 quantity = 1;
    QString model;
    QString supplier;
    QString drive;
    double powerKw = 0;
    QString voltage;
    QString current;
    qint64 ioDi = 0;
    qint64 ioDo = 0;
    qint64 ioAi = 0;
    qint64 ioAo = 0; // when the four sum to 0 or less, the counts are derived
    QString cabinetCode;
    QString position;
    QString zoneCode;
    QString brand;
    bool signalIsolation = false;
    bool interposingRelay = false;
    QString network;
    QString fieldbus;
    QString note;

    Json toJson() const;
    static ElecDeviceSpec fromJson(const Json& object);
    bool operator==(const ElecDeviceSpec&) const = default;
};

struct ElecMechanismSpec {
    QString id = QStringLiteral("M?");
    QString name;
    QString device;
    QString function;
    QStringList links;
    QString interlock;
    QString note;

    Json toJson() const;
    static ElecMechanismSpec fromJson(const Json& object);
    bool operator==(const ElecMechanismSpec&) const = default;
};

struct ElecComponent {
    QString id = QStringLiteral("E?");
    ElecComponentKind kind = ElecComponentKind::other;
    QString ref;
    QString label;
    double x = 0;
    double y = 0;
    QString cabinet;
    QString spec;
    QString voltage;
    QString current;
    std::optional<ElecIoType> io; // none: no IO point
    QString addr;
    QString terminal;
    QString note;

    Json toJson() const;
    static ElecComponent fromJson(const Json& object);
    bool operator==(const ElecComponent&) const = default;
};

struct ElecWire {
    QString id = QStringLiteral("W?");
    QString a;
    QString b;
    ElecWireKind kind = ElecWireKind::power;
    QString net;
    QString label;

    Json toJson() const;
    static ElecWire fromJson(const Json& object);
    bool operator==(const ElecWire&) const = default;
};

struct ElecZoneSpec {
    QString code;
    QString name;
    QString areaType;
    QString location;
    QString description;
    double powerKw = 0;
    qint64 ioDi = 0;
    qint64 ioDo = 0;
    qint64 ioAi = 0;
    qint64 ioAo = 0;
    QString note;

    Json toJson() const;
    static ElecZoneSpec fromJson(const Json& object);
    bool operator==(const ElecZoneSpec&) const = default;
};

struct ElecCabinetSpec {
    QString code;
    QString name;
    QString zone;
    QStringList devices; // display texts, not the ledger
    QString location;
    QString areaType;
    QString form;
    QString material;
    QString size;
    QString mounting;
    double powerKw = 0;
    QString mainBreaker;
    QString feedFrom;
    QString feederBreaker;
    qint64 ioDi = 0;
    qint64 ioDo = 0;
    qint64 ioAi = 0;
    qint64 ioAo = 0;
    qint64 vfd = 0;
    qint64 servo = 0;
    QString plc;
    QString remoteStation;
    qint64 relay = 0;
    QStringList components;
    QString note;

    Json toJson() const;
    static ElecCabinetSpec fromJson(const Json& object);
    bool operator==(const ElecCabinetSpec&) const = default;
};

struct ElecDesignRule {
    QString key;
    QString value;

    Json toJson() const;
    static ElecDesignRule fromJson(const Json& object);
    bool operator==(const ElecDesignRule&) const = default;
};

struct ElecPendingItem {
    QString content;
    QString impact;

    Json toJson() const;
    static ElecPendingItem fromJson(const Json& object);
    bool operator==(const ElecPendingItem&) const = default;
};

struct ElecIssue {
    QString code;
    ElecIssueLevel level = ElecIssueLevel::warning;
    QString message;
    QString suggestion;

    Json toJson() const;
    static ElecIssue fromJson(const Json& object);
    bool operator==(const ElecIssue&) const = default;
};

struct ElecDoc;
using ElecDocPtr = std::shared_ptr<const ElecDoc>;

// The electrical document: what the user enters, what the reasoning derived from it, and the view
// of the topology canvas. Held as ElecDocPtr; every change builds a new document.
struct ElecDoc {
    QString description;
    QList<ElecDeviceSpec> devices;
    QList<ElecMechanismSpec> mechanisms;
    ElecDesignBasis basis = ElecDesignBasis::builtIn();
    QList<ElecComponent> components;
    QList<ElecWire> wires;
    QList<ElecZoneSpec> zones;
    QList<ElecCabinetSpec> cabinetSpecs;
    QList<ElecDesignRule> rules;
    QList<ElecPendingItem> pendingItems;
    QString templateName; // the file's "template"
    double confidence = 0;
    QString aiModel;
    QString aiReason;
    QList<ElecIssue> issues;
    qint64 generatedAt = 0; // ms since the epoch; 0 = never
    double zoom = 1;
    double panX = 0;
    double panY = 0;

    struct Changes {
        std::optional<QString> description {};
        std::optional<QList<ElecDeviceSpec>> devices {};
        std::optional<QList<ElecMechanismSpec>> mechanisms {};
        std::optional<ElecDesignBasis> basis {};
        std::optional<QList<ElecComponent>> components {};
        std::optional<QList<ElecWire>> wires {};
        std::optional<QList<ElecZoneSpec>> zones {};
        std::optional<QList<ElecCabinetSpec>> cabinetSpecs {};
        std::optional<QList<ElecDesignRule>> rules {};
        std::optional<QList<ElecPendingItem>> pendingItems {};
        std::optional<QString> templateName {};
        std::optional<double> confidence {};
        std::optional<QString> aiModel {};
        std::optional<QString> aiReason {};
        std::optional<QList<ElecIssue>> issues {};
        std::optional<qint64> generatedAt {};
        std::optional<double> zoom {}, panX {}, panY {};
    };
    ElecDocPtr copyWith(const Changes& c) const;

    static ElecDocPtr empty();

    // No components, cabinets, devices or mechanisms, and a blank description.
    bool isEmpty() const;
    // Any components, cabinets, devices or mechanisms.
    bool hasResult() const;
    // The first component of that id, or nullptr.
    const ElecComponent* componentById(const QString& id) const;
    // The components' centres with 90 to the sides, 50 above and 60 below; 800 × 520 with none.
    QRectF contentBounds() const;

    // The ".elec.json" object. A real that is not finite makes encode() fail with JsonError.
    Json toJson() const;
    QByteArray encode() const;
    // Tolerant of missing keys, strict about kinds: a present key of the wrong JSON kind fails the
    // whole read with JsonError.
    static ElecDocPtr fromJson(const Json& object);
    static ElecDocPtr decode(const QByteArray& utf8);

    bool operator==(const ElecDoc&) const = default;
};

// ---- kinds, drive modes and IO counts ----

struct ElecIoCounts {
    qint64 di = 0;
    qint64 dout = 0;
    qint64 ai = 0;
    qint64 aout = 0;
    bool operator==(const ElecIoCounts&) const = default;
};

// The stored kind, or for `other` the kind the drive, name and function texts suggest.
ElecDeviceKind elecEffectiveDeviceKind(const ElecDeviceSpec& device);
// The stored drive mode, or for `auto` the mode the effective kind and the power suggest.
ElecDriveMode elecEffectiveDriveMode(const ElecDeviceSpec& device, const ElecDesignBasis& basis);
// One line that explains the drive mode.
QString elecInferredDriveText(const ElecDeviceSpec& device, const ElecDesignBasis& basis);
// The given counts, or the inferred ones, times the quantity.
ElecIoCounts elecDeviceIoCounts(const ElecDeviceSpec& device, const ElecDesignBasis& basis);

// ---- IO tables and cabinet summaries ----

struct ElecIoRow {
    QString address;
    ElecIoType type = ElecIoType::di;
    QString point;
    QString device;
    QString cabinet;
    QString note;
    bool operator==(const ElecIoRow&) const = default;
};

struct ElecCabinetSummary {
    QString key;
    QString title;
    qint64 count = 0;
    qint64 ioCount = 0; // the IO table's points that fall in the group
    QString summary;
    bool operator==(const ElecCabinetSummary&) const = default;
};

// A point table longer than any plant has comes only from a damaged count or quantity; the
// ledger's table stops at this many rows instead of exhausting memory.
constexpr qsizetype kElecMaxIoRows = 100000;

// The IO point table: from the ledger, else from the components' IO points, else from the cabinet
// totals; the last two sorted by address text.
QList<ElecIoRow> elecIoRows(const ElecDoc& doc);
// The ledger's rows with PLC addresses in ledger order.
QList<ElecIoRow> elecDeviceIoRows(const ElecDoc& doc);
// One summary per cabinet text of the components, in order of first occurrence.
QList<ElecCabinetSummary> elecCabinets(const ElecDoc& doc);
// The distinct unordered pairs of cabinets that wires join, oriented as the first such wire.
QList<QPair<QString, QString>> elecCabinetLinks(const ElecDoc& doc);

} // namespace kvq
