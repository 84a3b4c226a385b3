#pragma once

#include "model/project.h"
#include "text/json_io.h"

#include <QList>
#include <QString>
#include <optional>

namespace kvq {

// One entry of "registry.json".
struct ModuleManifestEntry {
    QString id;
    QString name;
    QString shortName; // read, not used
    QString icon;
    Argb accent = 0;
    QString suffix;
    bool available = true;
    QString defaultName; // read, not used
    QString blurb;
    QString enterStatus;
    std::optional<QString> version; // read, not used

    // Throws JsonError for a key of the wrong kind ("accent" excepted).
    static ModuleManifestEntry fromJson(const Json& object);
};

// "registry.json": which modules are listed, in which order, under which labels.
struct ModuleManifest {
    QList<ModuleManifestEntry> entries;

    // An object with "modules" or a bare array; entries with an empty id are dropped. Throws
    // JsonError when the text or one of its entries cannot be read.
    static ModuleManifest parse(const QByteArray& text);
};

// A colour as a manifest writes it: an integer, or hex text with an optional "#" or "0x" (six
// digits are opaque); anything else is 0.
Argb parseModuleAccent(const Json& value);

// The icon name when it is one of the icons a manifest may name.
std::optional<QString> moduleIconFromName(const QString& name);

} // namespace kvq
