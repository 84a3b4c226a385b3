/*
 * Keeps the design basis and the sample lists in memory and mirrors them in one JSON file. The
 * members start with the built-in values, load() lays the file's content over them, and save()
 * rewrites the whole file from memory. For that reason load() has to come before save(): samples
 * not read yet would be replaced on disk by the built-in ones. The flag _fileReadWhole carries the
 * outcome of the load to the next write, which decides by it whether to make a backup.
 */
#include "modules/elec/domain/elec_rule_config.h"

#include "persistence/file_io.h"
#include "persistence/storage.h"
#include "platform/user_folders.h"

#include <QFileInfo>

namespace kvq {

namespace {

using F = ElecFunctionKind;

// Many neighbouring parameters are plain strings, so two swapped arguments still compile; check
// the order here when adding a device. Texts are decoded as UTF-8 because the literals hold
// Chinese.
ElecDeviceSpec sampleDevice(const char* id, const char* name, const char* function, const char* mechanism,
    ElecDeviceKind kind, QList<F> functions, const char* model, const char* supplier, double powerKw,
    const char* voltage, const char* cabinet, const char* position)
{
    ElecDeviceSpec d;
    d.id = QString::fromUtf8(id);
    d.name = QString::fromUtf8(name);
    d.function = QString::fromUtf8(function);
    d.mechanism = QString::fromUtf8(mechanism);
    d.kind = kind;
    d.functions = std::move(functions);
    d.model = QString::fromUtf8(model);
    d.supplier = QString::fromUtf8(supplier);
    d.powerKw = powerKw;
    d.voltage = QString::fromUtf8(voltage);
    d.cabinetCode = QString::fromUtf8(cabinet);
    d.position = QString::fromUtf8(position);
    return d;
}

ElecMechanismSpec sampleMechanism(const char* id, const char* name, const char* device, const char* function,
    QStringList links, const char* interlock, const char* note = "")
{
    // The values are passed by position, so their order has to follow that of the fields in
    // ElecMechanismSpec.
    return { QString::fromUtf8(id), QString::fromUtf8(name), QString::fromUtf8(device),
        QString::fromUtf8(function), std::move(links), QString::fromUtf8(interlock),
        QString::fromUtf8(note) };
}

} // namespace

const QList<ElecDeviceSpec>& ElecRuleConfig::builtInDevices()
{
    using K = ElecDeviceKind;
    // Built on the first call and alive until the process ends, so the returned reference stays
    // valid. The ids are what builtInMechanisms() refers to.
    static const QList<ElecDeviceSpec> list = {
        sampleDevice("D001", "原料提升机", "原料提升上料", "提升卷扬；行走小车", K::motor,
            { F::motion, F::feedback, F::communication }, "Y2-112M-4", "西门子", 4, "380V", "1Q101DQQD1",
            "一般生产区 / 上料位"),
        sampleDevice("D002", "皮带输送机", "水平输送 / 与提升机联锁", "输送机构", K::motor,
            { F::motion, F::feedback }, "Y2-80M2-4", "ABB", 0.37, "380V", "1Q101DQQD1",
            "一般生产区 / 输送线"),
        sampleDevice("D003", "缓冲料仓 2600 L", "料位检测 / 反吹 / 进料蝶阀", "料仓反吹；进料蝶阀", K::valve,
            { F::feedback, F::sensor, F::communication }, "VEGAPULS 6X", "VEGA", 0.2, "24V", "1Q201DQQD2",
            "洁净区 / 二层平台"),
        sampleDevice("D004", "湿法混合制粒机", "混合桨 / 出料 / 夹套冷却", "混合桨；出料阀；冷却夹套",
            K::motor, { F::motion, F::cooling, F::feedback, F::communication }, "Gral 300", "GEA", 15.8,
            "380V", "1Q401DQQD1", "洁净区 / 制粒间"),
        sampleDevice("D005", "干整粒机", "整粒刀伺服 / 筛网", "整粒刀；筛网定位", K::servo,
            { F::motion, F::feedback, F::communication }, "1FK7 + S7-1500", "西门子", 7.5, "380V",
            "1Q401DQQD3", "洁净区 / 整粒间"),
        sampleDevice("D006", "流化床三段电加热", "进风加热 120+120+30 kW / PT100",
            "加热段 1；加热段 2；加热段 3", K::heater, { F::heating, F::sensor, F::feedback },
            "PT100 + SSR 控制", "施耐德", 270, "380V", "1Q401DQQD7", "楼顶 / 一般区"),
        sampleDevice("D007", "真空负压站", "5×11 kW 真空泵 / 气动阀组", "真空泵组；阀组", K::motor,
            { F::motion, F::feedback, F::communication }, "SV300B", "阿特拉斯", 55, "380V", "1Q603",
            "楼顶 / 一般区"),
        sampleDevice("D008", "CIP 水站", "清洗泵 / 加热 / 阀组（整机外包）", "CIP 泵；清洗阀组", K::motor,
            { F::motion, F::heating, F::feedback, F::communication }, "CIP 成套", "GEA", 120, "380V",
            "1Q501_1", "楼顶 / 一般区"),
    };
    return list;
}

const QList<ElecMechanismSpec>& ElecRuleConfig::builtInMechanisms()
{
    // The third argument is a device id from builtInDevices(), and the link lists hold ids of this
    // same list, so changing an id means changing its uses too. A link may be one-sided: M011
    // names M006, while M006 names only M007 and M008.
    static const QList<ElecMechanismSpec> list = {
        sampleMechanism("M001", "提升卷扬", "D001", "提升 / 下降", { "M002", "M003" }, "上料线",
            "提升到位后才允许行走，行走与提升互锁。"),
        sampleMechanism("M002", "行走小车", "D001", "左右行走", { "M001", "M003" }, "上料线"),
        sampleMechanism("M003", "输送机构", "D002", "皮带输送", { "M001", "M002" }, "上料线",
            "提升机运行时输送机先启动，停机逆序。"),
        sampleMechanism("M004", "料仓反吹", "D003", "脉冲反吹", { "M005" }, "料仓单元"),
        sampleMechanism("M005", "进料蝶阀", "D003", "进料开关", { "M004" }, "料仓单元"),
        sampleMechanism("M006", "混合桨", "D004", "搅拌 / 变频调速", { "M007", "M008" }, "制粒单元"),
        sampleMechanism("M007", "出料阀", "D004", "出料开关", { "M006" }, "制粒单元"),
        sampleMechanism("M008", "冷却夹套", "D004", "冷却水阀 / 温度", { "M006" }, "制粒单元"),
        sampleMechanism("M009", "整粒刀", "D005", "伺服整粒", { "M010" }, "整粒单元"),
        sampleMechanism("M010", "筛网定位", "D005", "筛网位置反馈", { "M009" }, "整粒单元"),
        sampleMechanism("M011", "加热段 1 / 2 / 3", "D006", "三段加热 / PT100", { "M006" }, "流化床单元"),
        sampleMechanism("M012", "真空泵组", "D007", "5 台真空泵", { "M013" }, "真空单元"),
        sampleMechanism("M013", "阀组", "D007", "气动蝶阀 / 反吹", { "M012" }, "真空单元"),
        sampleMechanism("M014", "CIP 泵", "D008", "清洗泵 / 加热", { "M015" }, "CIP 单元"),
        sampleMechanism("M015", "清洗阀组", "D008", "清洗液切换", { "M014" }, "CIP 单元"),
    };
    return list;
}

// Keeps a reference, so the storage must outlive this object. The file is not touched until load()
// or save().
ElecRuleConfig::ElecRuleConfig(Storage& storage)
    : _storage(storage)
{
}

ElecRuleConfig& ElecRuleConfig::instance()
{
    static ElecRuleConfig config(Storage::instance());
    return config;
}

QString ElecRuleConfig::file() const
{
    return joinPath(_storage.appDir(), QStringLiteral("elec_rules.json"));
}

ElecDocPtr ElecRuleConfig::sampleDoc() const
{
    // Each call makes a new document, so changing one result does not affect the samples or
    // another result. Fields other than these three keep their defaults, and elecValidate() is not
    // run on it.
    auto d = std::make_shared<ElecDoc>();
    d->devices = _sampleDevices;
    d->mechanisms = _sampleMechanisms;
    d->basis = _basis;
    return d;
}

void ElecRuleConfig::load()
{
    if (_loaded)
        return;
    // Set before the work starts, so a failed load is not repeated in this process and cannot
    // later overwrite a basis taken by save().
    _loaded = true;
    if (!QFileInfo::exists(file())) {
        try {
            _write();
        } catch (const std::exception&) {
            // The built-in values serve this run; the next start tries again.
        }
        return;
    }
    try {
        _read();
    } catch (const std::exception&) {
        // What was read before the failure stays; the file is kept for the user.
        _fileReadWhole = false;
    }
}

void ElecRuleConfig::_read()
{
    // The parts are taken over in the order basis, devices, mechanisms, and an exception stops the
    // rest. Text that cannot be parsed leaves all three as they were; a bad mechanism entry leaves
    // the file's basis and devices next to the built-in mechanisms.
    const Json root = parseJson(readFileBytes(file()));
    jsonread::requireObject(root, "elec_rules.json");
    if (const Json* basis = jsonread::object(root, "basis"))
        _basis = ElecDesignBasis::fromJson(*basis);
    const Json* devices = jsonread::array(root, "devices");
    const Json* mechanisms = jsonread::array(root, "mechanisms");
    // Serves both lists: the element type is deduced from the target, which needs a static
    // fromJson().
    const auto read = [](const Json* list, auto& target, const char* key) {
        using T = typename std::decay_t<decltype(target)>::value_type;
        // A missing or empty list keeps the present samples, so an empty array in the file does
        // not clear them.
        if (!list || list->empty())
            return;
        // Filled aside and moved over at the end, so an entry that throws halfway leaves the
        // target untouched rather than half replaced.
        QList<T> items;
        for (const Json& item : *list)
            items.append(T::fromJson(jsonread::requireObject(item, key)));
        target = std::move(items);
    };
    read(devices, _sampleDevices, "devices");
    read(mechanisms, _sampleMechanisms, "mechanisms");
}

void ElecRuleConfig::save(const ElecDesignBasis& basis)
{
    // Has to precede the write, which serialises the member and not the argument.
    _basis = basis;
    _write();
}

void ElecRuleConfig::_write()
{
    // The root is built anew from memory, so keys in the old file other than those set here are
    // not carried over.
    Json root = Json::object();
    root["schema"] = "kvq.elec-rules/1";
    root["description"] = "KVQ 电气架构推理基础配置：设计原则 / 示例设备 / 机构关系";
    root["basis"] = _basis.toJson();
    Json devices = Json::array();
    for (const ElecDeviceSpec& d : _sampleDevices)
        devices.push_back(d.toJson());
    root["devices"] = std::move(devices);
    Json mechanisms = Json::array();
    for (const ElecMechanismSpec& m : _sampleMechanisms)
        mechanisms.push_back(m.toJson());
    root["mechanisms"] = std::move(mechanisms);
    // The text is complete before the disk is touched: an exception while building it leaves the
    // old file in place and makes no backup.
    const QByteArray text = writeJson(root, JsonStyle::Indented);
    // A file this run could not read whole may hold samples the user wants back.
    if (!_fileReadWhole)
        backupExisting(file());
    writeFileAtomically(file(), text);
    // Reached only after the backup and the write have succeeded. If either throws, the flag stays
    // false and the next attempt backs the file up again.
    _fileReadWhole = true;
}

} // namespace kvq
