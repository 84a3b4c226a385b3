/*
 * Turns manifest text into entries, and colour and icon texts into usable values. Parsing is
 * strict about JSON and the kinds of keys, which throw, but lenient about content: elements that
 * are not objects and entries without an id are skipped. An unreadable colour becomes 0 and an
 * unknown icon nullopt, which leaves the choice of a fallback to the caller.
 */
#include "modules/module_manifest.h"

#include <QSet>

namespace kvq {

namespace {

QString trimmedText(const Json& object, std::string_view key)
{
    return jsonread::text(object, key, QString()).trimmed();
}

} // namespace

ModuleManifestEntry ModuleManifestEntry::fromJson(const Json& object)
{
    ModuleManifestEntry e;
    e.id = trimmedText(object, "id");
    e.name = trimmedText(object, "name");
    e.shortName = trimmedText(object, "shortName");
    e.icon = trimmedText(object, "icon");
    if (const Json* accent = jsonread::field(object, "accent"))
        e.accent = parseModuleAccent(*accent);
    e.suffix = trimmedText(object, "suffix");
    e.available = jsonread::flag(object, "available", true);
    e.defaultName = trimmedText(object, "defaultName");
    e.blurb = trimmedText(object, "blurb");
    e.enterStatus = trimmedText(object, "enterStatus");
    // Checked first so that a missing version stays nullopt, while a blank one becomes an empty
    // string.
    if (jsonread::field(object, "version"))
        e.version = trimmedText(object, "version");
    return e;
}

ModuleManifest ModuleManifest::parse(const QByteArray& text)
{
    const Json root = parseJson(text);
    // Points into root, so root has to outlive the loop below. It stays null when the JSON has
    // neither accepted shape, and the manifest is then empty.
    const Json* list = nullptr;
    if (root.is_array()) {
        list = &root;
    } else if (root.is_object()) {
        list = jsonread::array(root, "modules");
    }
    ModuleManifest manifest;
    if (!list)
        return manifest;
    for (const Json& element : *list) {
        if (!element.is_object())
            continue;
        ModuleManifestEntry entry = ModuleManifestEntry::fromJson(element);
        if (!entry.id.isEmpty())
            manifest.entries.append(std::move(entry));
    }
    return manifest;
}

Argb parseModuleAccent(const Json& value)
{
    if (value.is_number_integer())
        return static_cast<Argb>(value.get<qint64>());
    if (!value.is_string())
        return 0;
    QString text = jsonToQString(value).trimmed();
    if (text.startsWith(QLatin1Char('#')))
        text.remove(0, 1);
    // The prefix has to go before the length is checked: "0x94a3b8" becomes "94a3b8", counts as
    // six digits, gains "FF" and yields 0xff94a3b8. Other lengths are parsed as written, without
    // added opacity.
    if (text.startsWith(QLatin1String("0x")) || text.startsWith(QLatin1String("0X")))
        text.remove(0, 2);
    if (text.isEmpty())
        return 0;
    if (text.size() == 6)
        text.prepend(QLatin1String("FF"));
    bool ok = false;
    const qulonglong parsed = text.toULongLong(&ok, 16);
    // Text with a non-hex character, or too long for 64 bits, fails the conversion and gives 0.
    return ok ? static_cast<Argb>(parsed) : 0;
}

std::optional<QString> moduleIconFromName(const QString& name)
{
    static const QSet<QString> known = {
        QStringLiteral("account_tree_outlined"),
        QStringLiteral("waterfall_chart"),
        QStringLiteral("electric_bolt"),
        QStringLiteral("grid_on"),
        QStringLiteral("hub_outlined"),
        QStringLiteral("plumbing"),
        QStringLiteral("widgets_outlined"),
        QStringLiteral("dashboard_outlined"),
        QStringLiteral("schema_outlined"),
    };
    if (known.contains(name))
        return name;
    return std::nullopt;
}

} // namespace kvq
