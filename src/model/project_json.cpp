/*
 * Converts a project and its records to JSON and back. encodeProject and decodeProject are the
 * byte-level ends; between them projectToJson and projectFromJson call one pair of functions per
 * record, and those share the list, colour and enumeration helpers. Writing and reading must agree
 * on key names, and a value left out when writing must be the one the reader assumes for a missing
 * key. Reading fills gaps from the default-constructed records and reports bad values by throwing
 * JsonError, so a failed read yields no half-filled project.
 */
#include "model/project_json.h"

#include "model/color_text.h"
#include "text/number_format.h"

#include <string>

namespace kvq {

namespace {

// The same colour as the default of Action and Station and as the fallback text in readColor; the
// places have to be changed together.
constexpr Argb kDefaultColor = 0xff4cc9f0;

// Reads every element of an array under the key; an error names the element it came from.
template <class Read> void forEachElement(const Json& object, std::string_view key, Read read)
{
    const Json* array = jsonread::array(object, key);
    if (!array)
        return;
    // Nested lists build up a path, since each level adds its own prefix on the way out. A bad
    // dependency gives "actions[2]：deps[0]：" followed by the original message.
    for (size_t i = 0; i < array->size(); ++i) {
        try {
            read((*array)[i], i);
        } catch (const JsonError& e) {
            throw JsonError(QStringLiteral("%1[%2]：%3")
                                .arg(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())))
                                .arg(i)
                                .arg(e.message()));
        }
    }
}

// Each element goes through requireObject before the reader sees it, so the record readers can
// look up keys directly. Order is kept and duplicates are not removed.
template <class T, class Read> QList<T> readList(const Json& object, std::string_view key, Read read)
{
    QList<T> out;
    forEachElement(object, key,
        [&](const Json& element, size_t) { out.append(read(jsonread::requireObject(element, key))); });
    return out;
}

// Takes any iterable list type, because actions are held in a BlockList and the other records in a
// QList. An empty list is written as an empty array, not left out.
template <class List, class Write> Json writeList(const List& items, Write write)
{
    Json out = Json::array();
    for (const auto& item : items)
        out.push_back(write(item));
    return out;
}

// Splits the colour over two keys: "color" holds the six RGB digits and "colorA" the alpha,
// written only when it is not 255. 0x80ff0000 gives "#ff0000" and 128, while 0xffff0000 gives just
// "#ff0000".
void writeColor(Json& out, Argb color)
{
    out["color"] = qstringToJson(colorToHex(color));
    const int alpha = static_cast<int>(color >> 24);
    if (alpha != 255)
        out["colorA"] = alpha;
}

Argb readColor(const Json& object)
{
    // Passed on as the raw value rather than read as an integer, so that withColorAlpha can ignore
    // one that is not a number instead of failing the read.
    const auto it = object.find("colorA");
    const Json* colorA = it == object.end() ? nullptr : &*it;
    return withColorAlpha(hexToColor(jsonread::text(object, "color", QStringLiteral("#4cc9f0"))), colorA);
}

// Stored names of the enumerations, in declaration order.
constexpr const char* kDepTypeNames[] = { "FS", "SS", "FF", "SF" };
constexpr const char* kTimeUnitNames[] = { "ms", "s", "min" };
constexpr const char* kPhaseUnitNames[] = { "deg", "percent" };
constexpr const char* kViewModeNames[] = { "bar", "circular", "flow" };
constexpr const char* kDirectionNames[] = { "cw", "ccw" };
constexpr const char* kOriginNames[] = { "twelve", "three" };
constexpr const char* kInputPolicyNames[] = { "keepAngle", "keepTime" };

// Indexes the table by the enumerator's value, so the names must follow the order of the
// enumeration. A value past the end is written as the first name.
template <class E, size_t N> const char* nameOf(E value, const char* const (&names)[N])
{
    const auto i = static_cast<size_t>(value);
    return i < N ? names[i] : names[0];
}

// The value whose stored name the text is, or the fallback.
template <class E, size_t N> E valueNamed(const QString& text, E fallback, const char* const (&names)[N])
{
    // The inverse of nameOf. The comparison is case-sensitive, and the position of the match
    // becomes the enumerator.
    for (size_t i = 0; i < N; ++i)
        if (text == QLatin1String(names[i]))
            return static_cast<E>(i);
    return fallback;
}

// A name under the key; a value that is not text fails the read.
template <class E, size_t N>
E readName(const Json& object, std::string_view key, E fallback, const char* const (&names)[N])
{
    // A missing key reads as an empty text, which matches no stored name and so ends in the
    // fallback.
    return valueNamed(jsonread::text(object, key, QString()), fallback, names);
}

// Like readName, but a value of any other kind also reads as the fallback.
template <class E, size_t N>
E readNameLoosely(const Json& object, std::string_view key, E fallback, const char* const (&names)[N])
{
    const Json* v = jsonread::field(object, key);
    // Testing the kind first keeps requireText from failing: a timeUnit of 5 reads as the
    // fallback, where readName would reject the file.
    if (!v || !v->is_string())
        return fallback;
    return valueNamed(jsonread::requireText(*v, key), fallback, names);
}

// An element of "pan": null reads as 0, anything but a number fails.
double panAt(const Json& pan, size_t i)
{
    // A short array is accepted as well: [5] reads as panX 5 and panY 0.
    if (i >= pan.size() || pan[i].is_null())
        return 0;
    return jsonread::requireReal(pan[i], "pan");
}

// JSON object keys are text, so the lane number is parsed back from the key. The counts are stored
// as they come; Project::slotsOf limits them when they are used.
LaneSlots readLaneSlots(const Json& object)
{
    QList<LaneSlots::Entry> entries;
    const Json* slots = jsonread::object(object, "laneSlots");
    if (!slots)
        return {};
    for (auto it = slots->begin(); it != slots->end(); ++it) {
        bool ok = false;
        int lane = QString::fromStdString(it.key()).toInt(&ok, 10);
        // A key that is not a decimal integer counts as lane 0. Several keys can therefore mean
        // the same lane, such as "0" and "x", and fromEntries then keeps the place of the first
        // and the count of the last.
        if (!ok)
            lane = 0;
        // A null count means one slot, the same as a lane without an entry.
        const int count = it->is_null() ? 1 : jsonread::requireInteger(*it, "laneSlots");
        entries.append({ lane, count });
    }
    return LaneSlots::fromEntries(entries);
}

Json writeLaneSlots(const LaneSlots& slots)
{
    Json out = Json::object();
    for (const auto& [lane, count] : slots.entries())
        out[std::to_string(lane)] = count;
    return out;
}

} // namespace

QString colorToHex(Argb color)
{
    // The mask drops the alpha and the padding keeps six digits: 0xff00000f becomes "#00000f".
    return QStringLiteral("#%1").arg(color & 0xffffffu, 6, 16, QLatin1Char('0'));
}

// The result is always opaque: only the low 24 bits of the parsed value are used and the alpha is
// set to 255. Text that does not parse gives the default colour instead of an error.
Argb hexToColor(const QString& text)
{
    const std::optional<HexColorText> hex = parseHexColorText(text);
    if (!hex)
        return kDefaultColor;
    return 0xff000000u | (hex->low32 & 0xffffffu);
}

// Replaces the alpha of a colour by the low eight bits of a JSON number, so 128 gives 0x80, 300
// gives 44 and -1 gives 255. A missing value or one that is not a number leaves the colour as it
// is.
Argb withColorAlpha(Argb color, const Json* colorA)
{
    if (!colorA || !colorA->is_number())
        return color;
    quint64 bits = 0;
    // Unsigned has to be tested first, because is_number_integer is true for unsigned values too.
    if (colorA->is_number_unsigned())
        bits = colorA->get<std::uint64_t>();
    else if (colorA->is_number_integer())
        bits = static_cast<quint64>(colorA->get<std::int64_t>());
    else
        bits = static_cast<quint64>(clampedInt64Part(colorA->get<double>()));
    return (color & 0xffffffu) | (static_cast<Argb>(bits & 0xffu) << 24);
}

// A zero routeOffset is left out, which is lossless because dependencyFromJson reads a missing one
// as 0. offsetAngle is written even when it is 0.
Json dependencyToJson(const Dependency& dep)
{
    Json out = Json::object();
    out["fromId"] = qstringToJson(dep.fromId);
    out["toId"] = qstringToJson(dep.toId);
    out["type"] = nameOf(dep.type, kDepTypeNames);
    out["offsetAngle"] = dep.offsetAngle;
    if (dep.routeOffset != 0)
        out["routeOffset"] = dep.routeOffset;
    return out;
}

Dependency dependencyFromJson(const Json& object)
{
    Dependency d;
    d.fromId = jsonread::text(object, "fromId", QString());
    d.toId = jsonread::text(object, "toId", QString());
    // Upper-cased before matching, so "ss" and "SS" both read as DepType::ss. A missing or unknown
    // type becomes fs.
    d.type = valueNamed(jsonread::text(object, "type", QString()).toUpper(), DepType::fs, kDepTypeNames);
    d.offsetAngle = jsonread::real(object, "offsetAngle", 0);
    d.routeOffset = jsonread::real(object, "routeOffset", 0);
    return d;
}

// The dependencies are nested in the action they lead into, so a project has no separate list of
// them.
Json actionToJson(const Action& action)
{
    Json out = Json::object();
    out["id"] = qstringToJson(action.id);
    out["name"] = qstringToJson(action.name);
    out["stationId"] = qstringToJson(action.stationId);
    out["driver"] = qstringToJson(action.driver);
    out["startAngle"] = action.startAngle;
    out["durationAngle"] = action.durationAngle;
    out["layer"] = action.layer;
    writeColor(out, action.color);
    out["row"] = action.row;
    out["deps"] = writeList(action.deps, dependencyToJson);
    return out;
}

Action actionFromJson(const Json& object)
{
    // A default-constructed record supplies the fallback texts, which keeps them in one place, the
    // struct itself.
    const Action defaults;
    Action a;
    a.id = jsonread::text(object, "id", defaults.id);
    a.name = jsonread::text(object, "name", defaults.name);
    a.stationId = jsonread::text(object, "stationId", defaults.stationId);
    a.driver = jsonread::text(object, "driver", defaults.driver);
    a.startAngle = jsonread::real(object, "startAngle", 0);
    a.durationAngle = jsonread::real(object, "durationAngle", 0);
    // The lane is read with bounds, 0 to kMaxLayer, because renderLanes can build a list as long
    // as the highest lane; row is read without bounds and is -1 when missing.
    a.layer = jsonread::integer(object, "layer", 0, 0, kMaxLayer);
    a.color = readColor(object);
    a.row = jsonread::integer(object, "row", -1);
    a.deps = readList<Dependency>(object, "deps", dependencyFromJson);
    return a;
}

Json stationToJson(const Station& station)
{
    Json out = Json::object();
    out["id"] = qstringToJson(station.id);
    out["name"] = qstringToJson(station.name);
    out["order"] = station.order;
    // Adds "color" and, for a colour that is not opaque, "colorA" to the same object.
    writeColor(out, station.color);
    return out;
}

Station stationFromJson(const Json& object)
{
    const Station defaults;
    Station s;
    s.id = jsonread::text(object, "id", defaults.id);
    s.name = jsonread::text(object, "name", defaults.name);
    s.order = jsonread::integer(object, "order", 0);
    s.color = readColor(object);
    return s;
}

Json phaseZoneToJson(const PhaseZone& zone)
{
    Json out = Json::object();
    out["name"] = qstringToJson(zone.name);
    out["startAngle"] = zone.startAngle;
    out["endAngle"] = zone.endAngle;
    return out;
}

PhaseZone phaseZoneFromJson(const Json& object)
{
    PhaseZone z;
    // z still holds its default name when the argument is evaluated, so it serves as its own
    // fallback.
    z.name = jsonread::text(object, "name", z.name);
    z.startAngle = jsonread::real(object, "startAngle", 0);
    z.endAngle = jsonread::real(object, "endAngle", 0);
    return z;
}

Json cycleToJson(const Cycle& cycle)
{
    Json out = Json::object();
    out["durationMs"] = cycle.durationMs;
    out["startAngle"] = cycle.startAngle;
    out["direction"] = nameOf(cycle.direction, kDirectionNames);
    out["origin"] = nameOf(cycle.origin, kOriginNames);
    out["snapDeg"] = cycle.snapDeg;
    return out;
}

Cycle cycleFromJson(const Json& object)
{
    const Cycle defaults;
    Cycle c;
    c.durationMs = jsonread::real(object, "durationMs", defaults.durationMs);
    c.startAngle = jsonread::real(object, "startAngle", defaults.startAngle);
    // An unknown direction or origin reads as the default, but a value that is not text fails the
    // read.
    c.direction = readName(object, "direction", CycleDirection::cw, kDirectionNames);
    c.origin = readName(object, "origin", CycleOrigin::twelve, kOriginNames);
    c.snapDeg = jsonread::real(object, "snapDeg", defaults.snapDeg);
    return c;
}

Json unitSettingsToJson(const UnitSettings& units)
{
    Json out = Json::object();
    out["timeUnit"] = nameOf(units.timeUnit, kTimeUnitNames);
    out["phaseUnit"] = nameOf(units.phaseUnit, kPhaseUnitNames);
    out["precision"] = units.precision;
    out["snapAngle"] = units.snapAngle;
    out["snapTime"] = units.snapTime;
    out["cycleInputPolicy"] = nameOf(units.cycleInputPolicy, kInputPolicyNames);
    out["showGrid"] = units.showGrid;
    out["snapGrid"] = units.snapGrid;
    out["autoSplitWrap"] = units.autoSplitWrap;
    out["preset"] = qstringToJson(units.preset);
    return out;
}

UnitSettings unitSettingsFromJson(const Json& object)
{
    const UnitSettings defaults;
    UnitSettings u;
    // The two display units are read loosely while cycleInputPolicy below is not: a number there
    // fails the read, and a number here gives seconds or degrees.
    u.timeUnit = readNameLoosely(object, "timeUnit", TimeUnit::s, kTimeUnitNames);
    u.phaseUnit = readNameLoosely(object, "phaseUnit", PhaseUnit::deg, kPhaseUnitNames);
    u.precision = jsonread::integer(object, "precision", defaults.precision);
    u.snapAngle = jsonread::real(object, "snapAngle", defaults.snapAngle);
    u.snapTime = jsonread::real(object, "snapTime", defaults.snapTime);
    u.cycleInputPolicy = readName(object, "cycleInputPolicy", CycleInputPolicy::keepAngle, kInputPolicyNames);
    u.showGrid = jsonread::flag(object, "showGrid", defaults.showGrid);
    u.snapGrid = jsonread::flag(object, "snapGrid", defaults.snapGrid);
    u.autoSplitWrap = jsonread::flag(object, "autoSplitWrap", defaults.autoSplitWrap);
    u.preset = jsonread::text(object, "preset", defaults.preset);
    return u;
}

Json viewStateToJson(const ViewState& view)
{
    Json out = Json::object();
    out["mode"] = nameOf(view.mode, kViewModeNames);
    out["zoom"] = view.zoom;
    // Two members become one array, x first; viewStateFromJson takes them apart by the same
    // positions.
    out["pan"] = Json::array({ view.panX, view.panY });
    out["showDeps"] = view.showDeps;
    out["showRuler"] = view.showRuler;
    out["showPhaseBands"] = view.showPhaseBands;
    out["showRingBg"] = view.showRingBg;
    out["showLayerLabels"] = view.showLayerLabels;
    Json ids = Json::array();
    for (const QString& id : view.selectedIds)
        ids.push_back(qstringToJson(id));
    out["selectedIds"] = std::move(ids);
    return out;
}

ViewState viewStateFromJson(const Json& object)
{
    const ViewState defaults;
    ViewState v;
    v.mode = readName(object, "mode", ViewMode::bar, kViewModeNames);
    v.zoom = jsonread::real(object, "zoom", defaults.zoom);
    // Without a "pan" array both values stay at their initial 0.
    if (const Json* pan = jsonread::array(object, "pan")) {
        v.panX = panAt(*pan, 0);
        v.panY = panAt(*pan, 1);
    }
    v.showDeps = jsonread::flag(object, "showDeps", defaults.showDeps);
    v.showRuler = jsonread::flag(object, "showRuler", defaults.showRuler);
    v.showPhaseBands = jsonread::flag(object, "showPhaseBands", defaults.showPhaseBands);
    v.showRingBg = jsonread::flag(object, "showRingBg", defaults.showRingBg);
    v.showLayerLabels = jsonread::flag(object, "showLayerLabels", defaults.showLayerLabels);
    // The order in the file is kept, because the first id is the primary selection. The ids are
    // not compared with the actions of the project.
    forEachElement(object, "selectedIds",
        [&](const Json& id, size_t) { v.selectedIds.append(jsonread::requireText(id, "selectedIds")); });
    return v;
}

// Wraps the project in an outer object, with the schema beside "project" and not inside it.
// includeArch decides about all four module documents together, not only the architecture; without
// it their keys are absent and a later read gives empty documents.
Json projectToJson(const Project& project, bool includeArch)
{
    Json p = Json::object();
    p["name"] = qstringToJson(project.name);
    p["units"] = unitSettingsToJson(project.units);
    p["cycle"] = cycleToJson(project.cycle);
    p["stations"] = writeList(project.stations, stationToJson);
    p["actions"] = writeList(project.actions, actionToJson);
    p["viewState"] = viewStateToJson(project.viewState);
    p["phaseZones"] = writeList(project.phaseZones, phaseZoneToJson);
    p["keepEmptyLanes"] = project.keepEmptyLanes;
    p["minLaneCount"] = project.minLaneCount;
    p["laneSlots"] = writeLaneSlots(project.laneSlots);
    p["autoSaveEnabled"] = project.autoSaveEnabled;
    p["autoSaveMinutes"] = project.autoSaveMinutes;
    if (includeArch) {
        p["arch"] = project.arch->toJson();
        p["linkage"] = project.linkage->toJson();
        p["structure"] = project.structure->toJson();
        p["elec"] = project.elec->toJson();
    }
    Json out = Json::object();
    out["schema"] = qstringToJson(project.schema);
    out["project"] = std::move(p);
    return out;
}

// Accepts the wrapped form that projectToJson writes and a flat one in which the project's keys
// sit at the top level. The schema is read from the top level in both cases.
Project projectFromJson(const Json& top)
{
    jsonread::requireObject(top, "project");
    const Json* nested = jsonread::object(top, "project");
    const Json& object = nested ? *nested : top;
    const Project defaults;
    Project p;
    p.schema = jsonread::text(top, "schema", defaults.schema);
    p.name = jsonread::text(object, "name", defaults.name);
    // Stands in for a missing section, so that each reader returns its defaults. It has to outlive
    // the references the lambda returns, hence a local of the function and not of the lambda.
    const Json empty = Json::object();
    const auto objectOrEmpty = [&](std::string_view key) -> const Json& {
        const Json* v = jsonread::object(object, key);
        return v ? *v : empty;
    };
    p.units = unitSettingsFromJson(objectOrEmpty("units"));
    p.cycle = cycleFromJson(objectOrEmpty("cycle"));
    p.stations = readList<Station>(object, "stations", stationFromJson);
    p.actions = readList<Action>(object, "actions", actionFromJson);
    p.viewState = viewStateFromJson(objectOrEmpty("viewState"));
    p.phaseZones = readList<PhaseZone>(object, "phaseZones", phaseZoneFromJson);
    // A missing and an empty list are treated alike, so a project saved with no zones comes back
    // with the four default ones.
    if (p.phaseZones.isEmpty())
        p.phaseZones = Project::defaultPhaseZones();
    p.keepEmptyLanes = jsonread::flag(object, "keepEmptyLanes", defaults.keepEmptyLanes);
    // Bounded for the same reason as the lanes of actions: renderLanes creates at least this many
    // entries.
    p.minLaneCount = jsonread::integer(object, "minLaneCount", defaults.minLaneCount, 0, kMaxMinLaneCount);
    p.laneSlots = readLaneSlots(object);
    p.autoSaveEnabled = jsonread::flag(object, "autoSaveEnabled", defaults.autoSaveEnabled);
    p.autoSaveMinutes = jsonread::integer(object, "autoSaveMinutes", defaults.autoSaveMinutes);

    // The module documents come last, architecture first. An older snapshot keeps the mechanism
    // inside "arch"; the architecture document itself never holds it.
    const Json& archObject = objectOrEmpty("arch");
    // Works on a copy, since the input is const and the nested "linkage" is still looked up in
    // archObject below.
    Json arch = archObject;
    arch.erase("linkage");
    p.arch = ArchDoc::fromJson(arch);
    // The project's own "linkage" wins, and the one inside "arch" is used only when that is
    // missing. With neither, p.linkage keeps the empty document it was constructed with.
    const Json* linkage = jsonread::object(object, "linkage");
    if (!linkage)
        linkage = jsonread::object(archObject, "linkage");
    if (linkage)
        p.linkage = LinkageDoc::fromJson(*linkage);
    p.structure = StructureDoc::fromJson(objectOrEmpty("structure"));
    p.elec = ElecDoc::fromJson(objectOrEmpty("elec"));
    return p;
}

// Uses the indented style, so the bytes are the readable form of the tree that decodeProject
// accepts.
QByteArray encodeProject(const Project& project, bool includeArch)
{
    return writeJson(projectToJson(project, includeArch), JsonStyle::Indented);
}

Project decodeProject(const QByteArray& utf8)
{
    const Json top = parseJson(utf8);
    // Valid JSON such as [] or 5 parses without error, so the kind is checked here to give a
    // message about the file as a whole before any key is read.
    if (!top.is_object())
        throw JsonError(QStringLiteral("文件内容不是 JSON 对象，不是项目文件"));
    return projectFromJson(top);
}

} // namespace kvq
