#pragma once

#include "modules/module.h"
#include "modules/module_manifest.h"

#include <QList>
#include <memory>

namespace kvq {

class ExecutableFolder;

using ModulePtr = std::shared_ptr<const ZvkModule>;

// The six built-in modules in registry order: architecture, linkage, sequence, structure, elec,
// pid.
const QList<ModulePtr>& builtInModules();

// The modules the manifest names, in its order; a manifest without entries gives the built-ins.
QList<ModulePtr> resolveModulesFromManifest(const ModuleManifest& manifest);

// Sets the registry once at start-up: "modules/registry.json" beside the program, else the
// application asset, else the built-in list. Nothing is reported.
void initModuleRegistry(const ExecutableFolder& folder);
// The same rule from texts already read (none when a place has no readable file).
QList<ModulePtr> registryFromTexts(
    const std::optional<QByteArray>& besideProgram, const std::optional<QByteArray>& asset);

// The registry in effect, read-only; the built-in list until initModuleRegistry has run.
const QList<ModulePtr>& moduleRegistry();
// The first registry module with that id; none for an empty or unknown id.
ModulePtr moduleById(const QString& id);
// "KVQTessaly · <name>设计", or "KVQTessaly" when no module has the id.
QString moduleTitle(const QString& id);

} // namespace kvq
