// The one JSON form of the electrical records: the ".elec.json" file, the "elec" member of the
// crash snapshot, the rules file's records and the records of the AI answers.

#include "modules/elec/domain/elec_models.h"
#include "text/number_format.h"

namespace kvq {

namespace {

// ---- reading ----

QString str(const Json& o, std::string_view key, const QString& fallback = {})
{
    return jsonread::text(o, key, fallback);
}
double num(const Json& o, std::string_view key, double fallback = 0)
{
    return jsonread::real(o, key, fallback);
}
qint64 whole(const Json& o, std::string_view key, qint64 fallback = 0)
{
    return jsonread::integer64(o, key, fallback);
}

// A nested object; missing or null counts as empty.
const Json& nested(const Json& o, std::string_view key)
{
    // The function returns a reference, so the stand-by object must outlive the call. One static
    // constant serves every caller and spares them a null check before reading members.
    static const Json empty = Json::object();
    const Json* v = jsonread::object(o, key);
    return v ? *v : empty;
}

// The text form of any JSON value, as lists of texts take their elements: 3 gives "3", null "null".
QString textForm(const Json& v)
{
    // Exactly one branch runs per JSON type, and scalars end the recursion that arrays and objects
    // start.
    switch (v.type()) {
    case Json::value_t::string:
        return jsonToQString(v);
    case Json::value_t::null:
        return QStringLiteral("null");
    case Json::value_t::boolean:
        return v.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case Json::value_t::number_integer:
        return QString::number(v.get<std::int64_t>());
    // Unsigned numbers have their own branch because a value above the signed 64-bit maximum, such
    // as 18446744073709551615, would turn negative if read as int64.
    case Json::value_t::number_unsigned:
        return QString::number(v.get<std::uint64_t>());
    case Json::value_t::number_float:
        return formatShortest(v.get<double>());
    case Json::value_t::array: {
        QStringList parts;
        // Elements are rendered by the same function, so nesting of any depth works: [1, [true,
        // null]] gives the text "[1, [true, null]]".
        for (const Json& e : v)
            parts.append(textForm(e));
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    case Json::value_t::object: {
        QStringList parts;
        // Keys and inner texts are joined without quotes or escapes, so {"a": "x"} gives "{a: x}".
        // The result is plain text and cannot be parsed back into the same value.
        for (auto it = v.begin(); it != v.end(); ++it)
            parts.append(QString::fromStdString(it.key()) + QStringLiteral(": ") + textForm(it.value()));
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    // What is left are the binary and discarded types, which give an empty text.
    default:
        return QString();
    }
}

// Reads a list of texts leniently: no element is dropped or refused, so the result has the length
// and order of the array. When no array is found the list is empty.
QStringList texts(const Json& o, std::string_view key)
{
    QStringList out;
    if (const Json* a = jsonread::array(o, key))
        for (const Json& e : *a)
            out.append(textForm(e));
    return out;
}

// Reads a list of records strictly: each element must pass requireObject before T::fromJson sees
// it, unlike texts, which converts whatever it meets. Order is kept, and when no array is found
// the list is empty. T needs a static fromJson taking a Json object.
template <class T> QList<T> records(const Json& o, std::string_view key)
{
    QList<T> out;
    if (const Json* a = jsonread::array(o, key))
        for (const Json& item : *a)
            out.append(T::fromJson(jsonread::requireObject(item, key)));
    return out;
}

// An enumeration value by exact name; anything else, a value that is not a text included, is
// not recognised.
template <class E> std::optional<E> named(const Json* v)
{
    // The null test lets callers hand over the result of a field lookup directly, without checking
    // first whether the member was found.
    if (!v || !v->is_string())
        return std::nullopt;
    return elecEnumFromName<E>(jsonToQString(*v));
}
// The form for a fixed fallback, with E deduced from that argument. The pointer form above returns
// an optional instead, for callers that must work out the fallback or treat a member that was not
// found differently from an unknown name.
template <class E> E named(const Json& o, std::string_view key, E fallback)
{
    return named<E>(jsonread::field(o, key)).value_or(fallback);
}

// The member is called dout because "do" is a C++ keyword; the JSON key is still "do". readCounts
// fills the four by position, so their order here must match its return list.
struct Counts {
    qint64 di, dout, ai, aout;
};
// Goes through nested, so a record without an "io" object reads as four zeros, and a single
// missing count reads as zero beside the others.
Counts readCounts(const Json& o)
{
    const Json& io = nested(o, "io");
    return { whole(io, "di"), whole(io, "do"), whole(io, "ai"), whole(io, "ao") };
}

// The device kind of older files, which name it only in the drive text.
ElecDeviceKind legacyKind(const QString& drive)
{
    // Matches a word anywhere in the drive text. The tests below run in order and the first hit
    // wins, so their order is part of the result: "伺服电机" contains both the servo and the motor
    // word and gives servo, and "气缸阀" gives cylinder, not valve.
    const auto has = [&](const char* w) { return drive.contains(QString::fromUtf8(w)); };
    if (has("伺服"))
        return ElecDeviceKind::servo;
    if (has("气缸"))
        return ElecDeviceKind::cylinder;
    if (has("阀"))
        return ElecDeviceKind::valve;
    if (has("传感") || has("仪表"))
        return ElecDeviceKind::sensor;
    if (has("加热"))
        return ElecDeviceKind::heater;
    // The motor words come last because "电机" can also stand in the text of a more specific drive,
    // which must be recognised before this test is reached.
    if (has("电机") || has("变频"))
        return ElecDeviceKind::motor;
    return ElecDeviceKind::other;
}

// ---- writing ----

Json text(const QString& s)
{
    return qstringToJson(s);
}

// Leaves out an empty text instead of writing "". This loses nothing as long as the reader of the
// key falls back to an empty text, so do not use it for a key whose reader has another fallback.
void putText(Json& o, const char* key, const QString& s)
{
    if (!s.isEmpty())
        o[key] = text(s);
}

Json textList(const QStringList& list)
{
    Json a = Json::array();
    for (const QString& s : list)
        a.push_back(text(s));
    return a;
}

// Leaves out an empty list; texts then finds no array and returns an empty list again, so the
// round trip holds.
void putTextList(Json& o, const char* key, const QStringList& list)
{
    if (!list.isEmpty())
        o[key] = textList(list);
}

// Unlike putTextList, the caller gets an array even for an empty list, so the record lists of a
// document are written as [] and not left out. T needs a toJson method.
template <class T> Json listJson(const QList<T>& list)
{
    Json a = Json::array();
    for (const T& item : list)
        a.push_back(item.toJson());
    return a;
}

// Enumerations are stored by name, not number, so reordering the enumerators leaves files
// readable. Changing a name does not: the old text is then unknown and the reader takes its
// fallback.
template <class E> Json enumJson(E value)
{
    return text(elecEnumName(value));
}

// The four arguments share one type, so a swapped pair compiles without complaint. Keep the order
// di, do, ai, ao, the same as in Counts.
Json countsJson(qint64 di, qint64 dout, qint64 ai, qint64 aout)
{
    Json io = Json::object();
    io["di"] = di;
    io["do"] = dout;
    io["ai"] = ai;
    io["ao"] = aout;
    return io;
}

} // namespace

// ---- records ----

Json ElecDesignBasis::toJson() const
{
    Json o = Json::object();
    // Every member of the basis is written, empty texts included. For the prefix and separator
    // this matters: their readers fall back to the defaults of the struct, so leaving out an empty
    // one could bring back a default that the user had cleared.
    o["tagPrefix"] = text(tagPrefix);
    o["tagSeparator"] = text(tagSeparator);
    o["tagStart"] = tagStart;
    o["vfdThresholdKw"] = vfdThresholdKw;
    o["brand"] = text(brand);
    o["signalIsolation"] = signalIsolation;
    o["interposingRelay"] = interposingRelay;
    o["network"] = text(network);
    o["fieldbus"] = text(fieldbus);
    o["power"] = text(power);
    o["cabinetMaterial"] = text(cabinetMaterial);
    o["cabinetForm"] = text(cabinetForm);
    o["plc"] = text(plc);
    o["notes"] = text(notes);
    return o;
}

ElecDesignBasis ElecDesignBasis::fromJson(const Json& o)
{
    ElecDesignBasis b;
    // The tag settings and the threshold fall back to the values of a freshly built basis, so
    // those defaults live in the struct alone. The texts from brand onwards fall back to empty.
    b.tagPrefix = str(o, "tagPrefix", b.tagPrefix);
    b.tagSeparator = str(o, "tagSeparator", b.tagSeparator);
    b.tagStart = whole(o, "tagStart", b.tagStart);
    b.vfdThresholdKw = num(o, "vfdThresholdKw", b.vfdThresholdKw);
    b.brand = str(o, "brand");
    // Both flags are on for a basis that does not mention them. The flags of the same name in a
    // device are off when missing.
    b.signalIsolation = jsonread::flag(o, "signalIsolation", true);
    b.interposingRelay = jsonread::flag(o, "interposingRelay", true);
    b.network = str(o, "network");
    b.fieldbus = str(o, "fieldbus");
    b.power = str(o, "power");
    b.cabinetMaterial = str(o, "cabinetMaterial");
    b.cabinetForm = str(o, "cabinetForm");
    b.plc = str(o, "plc");
    b.notes = str(o, "notes");
    return b;
}

Json ElecDeviceSpec::toJson() const
{
    Json o = Json::object();
    o["id"] = text(id);
    o["name"] = text(name);
    putText(o, "serial", serial);
    putText(o, "tag", tag);
    putText(o, "function", function);
    putText(o, "mechanism", mechanism);
    o["kind"] = enumJson(kind);
    // Written even when empty, unlike the optional texts around it, and in the order of the list.
    Json fs = Json::array();
    for (const ElecFunctionKind f : functions)
        fs.push_back(enumJson(f));
    o["functions"] = fs;
    o["driveMode"] = enumJson(driveMode);
    o["quantity"] = quantity;
    putText(o, "model", model);
    putText(o, "supplier", supplier);
    putText(o, "drive", drive);
    o["powerKw"] = powerKw;
    putText(o, "voltage", voltage);
    putText(o, "current", current);
    o["io"] = countsJson(ioDi, ioDo, ioAi, ioAo);
    putText(o, "cabinet", cabinetCode);
    putText(o, "position", position);
    putText(o, "zone", zoneCode);
    putText(o, "brand", brand);
    // Only a set flag is written; the reader takes a missing one as false, so both states survive
    // the round trip.
    if (signalIsolation)
        o["signalIsolation"] = true;
    if (interposingRelay)
        o["interposingRelay"] = true;
    putText(o, "network", network);
    putText(o, "fieldbus", fieldbus);
    putText(o, "note", note);
    return o;
}

ElecDeviceSpec ElecDeviceSpec::fromJson(const Json& o)
{
    ElecDeviceSpec d;
    d.id = str(o, "id", d.id);
    d.name = str(o, "name");
    d.serial = str(o, "serial");
    d.tag = str(o, "tag");
    d.function = str(o, "function");
    d.mechanism = str(o, "mechanism");
    // The drive must be read before the kind: legacyKind takes d.drive as its input, and with an
    // empty text it would answer other. A record without "kind" whose drive is "变频电机" becomes a
    // motor.
    d.drive = str(o, "drive");
    d.kind = named<ElecDeviceKind>(jsonread::field(o, "kind")).value_or(legacyKind(d.drive));
    // An unknown function name becomes other and is not dropped, so the list keeps its length.
    // Elements pass through textForm, so a number or null is looked up as text and also ends as
    // other when no name matches.
    if (const Json* fs = jsonread::array(o, "functions"))
        for (const Json& f : *fs)
            d.functions.append(
                elecEnumFromName<ElecFunctionKind>(textForm(f)).value_or(ElecFunctionKind::other));
    d.driveMode = named(o, "driveMode", ElecDriveMode::automatic);
    // A record that gives no quantity stands for one device, not for none.
    d.quantity = whole(o, "quantity", 1);
    d.model = str(o, "model");
    d.supplier = str(o, "supplier");
    d.powerKw = num(o, "powerKw");
    d.voltage = str(o, "voltage");
    d.current = str(o, "current");
    const Counts io = readCounts(o);
    d.ioDi = io.di;
    d.ioDo = io.dout;
    d.ioAi = io.ai;
    d.ioAo = io.aout;
    d.cabinetCode = str(o, "cabinet");
    d.position = str(o, "position");
    d.zoneCode = str(o, "zone");
    d.brand = str(o, "brand");
    d.signalIsolation = jsonread::flag(o, "signalIsolation", false);
    d.interposingRelay = jsonread::flag(o, "interposingRelay", false);
    d.network = str(o, "network");
    d.fieldbus = str(o, "fieldbus");
    d.note = str(o, "note");
    return d;
}

Json ElecMechanismSpec::toJson() const
{
    Json o = Json::object();
    o["id"] = text(id);
    o["name"] = text(name);
    o["device"] = text(device);
    putText(o, "function", function);
    putTextList(o, "links", links);
    putText(o, "interlock", interlock);
    putText(o, "note", note);
    return o;
}

ElecMechanismSpec ElecMechanismSpec::fromJson(const Json& o)
{
    ElecMechanismSpec m;
    m.id = str(o, "id", m.id);
    m.name = str(o, "name");
    m.device = str(o, "device");
    m.function = str(o, "function");
    m.links = texts(o, "links");
    m.interlock = str(o, "interlock");
    m.note = str(o, "note");
    return m;
}

Json ElecComponent::toJson() const
{
    Json o = Json::object();
    o["id"] = text(id);
    o["kind"] = enumJson(kind);
    o["ref"] = text(ref);
    o["label"] = text(label);
    o["x"] = x;
    o["y"] = y;
    putText(o, "cabinet", cabinet);
    putText(o, "spec", spec);
    putText(o, "voltage", voltage);
    putText(o, "current", current);
    // The io type is optional, and an unset one is left out so that it reads back as unset.
    if (io)
        o["io"] = enumJson(*io);
    putText(o, "addr", addr);
    putText(o, "terminal", terminal);
    putText(o, "note", note);
    return o;
}

ElecComponent ElecComponent::fromJson(const Json& o)
{
    ElecComponent c;
    c.id = str(o, "id", c.id);
    c.kind = named(o, "kind", ElecComponentKind::other);
    c.ref = str(o, "ref");
    c.label = str(o, "label");
    c.x = num(o, "x");
    c.y = num(o, "y");
    c.cabinet = str(o, "cabinet");
    c.spec = str(o, "spec");
    c.voltage = str(o, "voltage");
    c.current = str(o, "current");
    // There are two different outcomes here: without an "io" field the member stays as the struct
    // sets it, while a field that is found but holds no known name becomes di.
    if (const Json* io = jsonread::field(o, "io"))
        c.io = named<ElecIoType>(io).value_or(ElecIoType::di);
    c.addr = str(o, "addr");
    c.terminal = str(o, "terminal");
    c.note = str(o, "note");
    return c;
}

Json ElecWire::toJson() const
{
    Json o = Json::object();
    o["id"] = text(id);
    o["a"] = text(a);
    o["b"] = text(b);
    o["kind"] = enumJson(kind);
    putText(o, "net", net);
    putText(o, "label", label);
    return o;
}

ElecWire ElecWire::fromJson(const Json& o)
{
    ElecWire w;
    w.id = str(o, "id", w.id);
    w.a = str(o, "a");
    w.b = str(o, "b");
    w.kind = named(o, "kind", ElecWireKind::power);
    w.net = str(o, "net");
    w.label = str(o, "label");
    return w;
}

Json ElecZoneSpec::toJson() const
{
    Json o = Json::object();
    o["code"] = text(code);
    o["name"] = text(name);
    putText(o, "areaType", areaType);
    putText(o, "location", location);
    putText(o, "description", description);
    o["powerKw"] = powerKw;
    o["io"] = countsJson(ioDi, ioDo, ioAi, ioAo);
    putText(o, "note", note);
    return o;
}

ElecZoneSpec ElecZoneSpec::fromJson(const Json& o)
{
    ElecZoneSpec z;
    z.code = str(o, "code");
    z.name = str(o, "name");
    z.areaType = str(o, "areaType");
    z.location = str(o, "location");
    z.description = str(o, "description");
    z.powerKw = num(o, "powerKw");
    const Counts io = readCounts(o);
    z.ioDi = io.di;
    z.ioDo = io.dout;
    z.ioAi = io.ai;
    z.ioAo = io.aout;
    z.note = str(o, "note");
    return z;
}

Json ElecCabinetSpec::toJson() const
{
    Json o = Json::object();
    o["code"] = text(code);
    o["name"] = text(name);
    putText(o, "zone", zone);
    putTextList(o, "devices", devices);
    putText(o, "location", location);
    putText(o, "areaType", areaType);
    putText(o, "form", form);
    putText(o, "material", material);
    putText(o, "size", size);
    putText(o, "mounting", mounting);
    o["powerKw"] = powerKw;
    putText(o, "mainBreaker", mainBreaker);
    putText(o, "feedFrom", feedFrom);
    putText(o, "feederBreaker", feederBreaker);
    o["io"] = countsJson(ioDi, ioDo, ioAi, ioAo);
    // The counts of drives and relays are written even when zero, in contrast to the texts, which
    // appear only when filled.
    o["vfd"] = vfd;
    o["servo"] = servo;
    putText(o, "plc", plc);
    putText(o, "remoteStation", remoteStation);
    o["relay"] = relay;
    putTextList(o, "components", components);
    putText(o, "note", note);
    return o;
}

ElecCabinetSpec ElecCabinetSpec::fromJson(const Json& o)
{
    ElecCabinetSpec c;
    c.code = str(o, "code");
    c.name = str(o, "name");
    c.zone = str(o, "zone");
    // Devices and components of a cabinet are plain texts, not records, so a list such as [1,
    // "M2"] is accepted and gives "1" and "M2".
    c.devices = texts(o, "devices");
    c.location = str(o, "location");
    c.areaType = str(o, "areaType");
    c.form = str(o, "form");
    c.material = str(o, "material");
    c.size = str(o, "size");
    c.mounting = str(o, "mounting");
    c.powerKw = num(o, "powerKw");
    c.mainBreaker = str(o, "mainBreaker");
    c.feedFrom = str(o, "feedFrom");
    c.feederBreaker = str(o, "feederBreaker");
    const Counts io = readCounts(o);
    c.ioDi = io.di;
    c.ioDo = io.dout;
    c.ioAi = io.ai;
    c.ioAo = io.aout;
    c.vfd = whole(o, "vfd");
    c.servo = whole(o, "servo");
    c.plc = str(o, "plc");
    c.remoteStation = str(o, "remoteStation");
    c.relay = whole(o, "relay");
    c.components = texts(o, "components");
    c.note = str(o, "note");
    return c;
}

Json ElecDesignRule::toJson() const
{
    Json o = Json::object();
    o["key"] = text(key);
    o["value"] = text(value);
    return o;
}

ElecDesignRule ElecDesignRule::fromJson(const Json& o)
{
    // Filled by position, so this relies on key being declared before value in the struct. Both
    // are texts, and a changed order would swap them silently.
    return { str(o, "key"), str(o, "value") };
}

Json ElecPendingItem::toJson() const
{
    Json o = Json::object();
    o["content"] = text(content);
    putText(o, "impact", impact);
    return o;
}

ElecPendingItem ElecPendingItem::fromJson(const Json& o)
{
    return { str(o, "content"), str(o, "impact") };
}

Json ElecIssue::toJson() const
{
    Json o = Json::object();
    o["code"] = text(code);
    o["level"] = enumJson(level);
    o["message"] = text(message);
    putText(o, "suggestion", suggestion);
    return o;
}

ElecIssue ElecIssue::fromJson(const Json& o)
{
    // Also filled by position: code, level, message, suggestion. An issue with a missing or
    // unknown level counts as a warning.
    return { str(o, "code"), named(o, "level", ElecIssueLevel::warning), str(o, "message"),
        str(o, "suggestion") };
}

// ---- the document ----

Json ElecDoc::toJson() const
{
    Json o = Json::object();
    o["schema"] = "kvq.elec/1";
    o["description"] = text(description);
    o["devices"] = listJson(devices);
    o["mechanisms"] = listJson(mechanisms);
    o["basis"] = basis.toJson();
    o["components"] = listJson(components);
    o["wires"] = listJson(wires);
    o["zones"] = listJson(zones);
    o["cabinetSpecs"] = listJson(cabinetSpecs);
    o["rules"] = listJson(rules);
    // The stored keys "pending" and "template" differ from the member names. toJson and fromJson
    // must keep using the same key, or the value is lost on reading.
    o["pending"] = listJson(pendingItems);
    o["template"] = text(templateName);
    o["confidence"] = confidence;
    Json ai = Json::object();
    ai["model"] = text(aiModel);
    ai["reason"] = text(aiReason);
    o["ai"] = ai;
    o["issues"] = listJson(issues);
    o["generatedAt"] = generatedAt;
    Json view = Json::object();
    view["zoom"] = zoom;
    // The pan is one array with x first, and the reader takes the two numbers by position.
    view["pan"] = Json::array({ panX, panY });
    o["view"] = view;
    return o;
}

QByteArray ElecDoc::encode() const
{
    return writeJson(toJson(), JsonStyle::Indented);
}

ElecDocPtr ElecDoc::fromJson(const Json& object)
{
    const Json& o = jsonread::requireObject(object, "elec");
    auto d = std::make_shared<ElecDoc>();
    d->description = str(o, "description");
    d->devices = records<ElecDeviceSpec>(o, "devices");
    d->mechanisms = records<ElecMechanismSpec>(o, "mechanisms");
    // Without a "basis" object the document keeps the basis as constructed. Reading an empty
    // object instead would set the texts from brand onwards to empty, whatever the struct gives
    // them.
    if (const Json* basis = jsonread::object(o, "basis"))
        d->basis = ElecDesignBasis::fromJson(*basis);
    d->components = records<ElecComponent>(o, "components");
    d->wires = records<ElecWire>(o, "wires");
    d->zones = records<ElecZoneSpec>(o, "zones");
    d->cabinetSpecs = records<ElecCabinetSpec>(o, "cabinetSpecs");
    d->rules = records<ElecDesignRule>(o, "rules");
    d->pendingItems = records<ElecPendingItem>(o, "pending");
    d->templateName = str(o, "template");
    d->confidence = num(o, "confidence");
    const Json& ai = nested(o, "ai");
    d->aiModel = str(ai, "model");
    d->aiReason = str(ai, "reason");
    d->issues = records<ElecIssue>(o, "issues");
    d->generatedAt = whole(o, "generatedAt");
    const Json& view = nested(o, "view");
    // The fallback is 1 because the usual 0 of num would be a zoom of nothing for a document
    // stored without a view.
    d->zoom = num(view, "zoom", 1);
    if (const Json* pan = jsonread::array(view, "pan")) {
        // A null element counts as 0; any other must pass requireReal. The index is not checked
        // here, so the size tests below have to come before each call.
        const auto element = [&](size_t i) {
            const Json& v = (*pan)[i];
            return v.is_null() ? 0.0 : jsonread::requireReal(v, "pan");
        };
        // Each coordinate is tested on its own, so a short array is accepted: [5] sets panX to 5
        // and leaves panY at its default, [null, 7] gives 0 and 7, and elements after the second
        // are ignored.
        if (pan->size() > 0)
            d->panX = element(0);
        if (pan->size() > 1)
            d->panY = element(1);
    }
    return d;
}

ElecDocPtr ElecDoc::decode(const QByteArray& utf8)
{
    // Nothing is caught here, so an exception from parsing or from a record in the wrong form
    // passes to the caller, and no half-filled document is returned.
    return fromJson(parseJson(utf8));
}

} // namespace kvq
