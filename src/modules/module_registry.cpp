/*
 * Decides which modules the program lists, and answers lookups by id or title. Manifest text is
 * resolved against the built-in modules: a matching entry wraps the built-in one with new labels,
 * any other becomes a planned module that cannot be started. All lookups read one shared list,
 * which starts as the built-in modules and is replaced by initModuleRegistry. Trouble with a
 * manifest never reaches the caller, because the built-in list takes its place.
 */
#include "modules/module_registry.h"

#include "modules/architecture/architecture_module.h"
#include "modules/elec/elec_module.h"
#include "modules/linkage/linkage_module.h"
#include "modules/pid/pid_module.h"
#include "modules/sequence/sequence_module.h"
#include "modules/structure/structure_module.h"
#include "persistence/file_io.h"
#include "platform/user_folders.h"

#include <QFile>
#include <QHash>

namespace kvq {

namespace {

// A built-in module relabelled by its manifest entry; everything else forwards.
class ConfiguredModule : public ZvkModule {
public:
    ConfiguredModule(ModulePtr base, ModuleManifestEntry entry)
        : _base(std::move(base))
        , _entry(std::move(entry))
    {
    }

    // Taken from the base, which was looked up by the entry's id, so the two agree.
    QString id() const override { return _base->id(); }
    QString name() const override { return _entry.name.isEmpty() ? _base->name() : _entry.name; }
    QString blurb() const override { return _entry.blurb.isEmpty() ? _base->blurb() : _entry.blurb; }
    QString icon() const override { return moduleIconFromName(_entry.icon).value_or(_base->icon()); }
    // 0 stands for "not set", so a manifest cannot ask for a fully transparent black accent.
    Argb accent() const override { return _entry.accent != 0 ? _entry.accent : _base->accent(); }
    QString suffix() const override { return _entry.suffix.isEmpty() ? _base->suffix() : _entry.suffix; }
    // Without a text in the entry this is the base's own status, which does not pick up a name set
    // by the manifest.
    QString enterStatus() const override
    {
        return _entry.enterStatus.isEmpty() ? _base->enterStatus() : _entry.enterStatus;
    }
    // A manifest can switch a module off, but cannot switch on one that its base reports as
    // unavailable.
    bool available() const override { return _entry.available && _base->available(); }
    bool hasLeftPanel() const override { return _base->hasLeftPanel(); }
    bool hasRightPanel() const override { return _base->hasRightPanel(); }
    void newDocument(AppController& c) const override { _base->newDocument(c); }
    void loadDocument(AppController& c, const QByteArray& text, const QString& path) const override
    {
        _base->loadDocument(c, text, path);
    }
    void saveTo(AppController& c, const QString& path) const override { _base->saveTo(c, path); }
    std::optional<QString> filePath(const AppController& c) const override { return _base->filePath(c); }
    QString documentName(const AppController& c) const override { return _base->documentName(c); }
    bool isReadOnly(const AppController& c) const override { return _base->isReadOnly(c); }

private:
    ModulePtr _base;
    ModuleManifestEntry _entry;
};

// A manifest entry that names no installed module.
ModulePtr manifestOnlyModule(const ModuleManifestEntry& e)
{
    // The id stands in for a missing name, so the card is never left without a title unless the id
    // is blank too, which parsing rules out. The note that the component is not installed is
    // appended to a given blurb or replaces an empty one.
    return std::make_shared<PlannedModule>(e.id, e.name.isEmpty() ? e.id : e.name,
        moduleIconFromName(e.icon).value_or(QStringLiteral("widgets_outlined")),
        e.accent != 0 ? e.accent : 0xff94a3b8, e.suffix,
        e.blurb.isEmpty() ? QStringLiteral("组件未安装") : e.blurb + QStringLiteral(" · 组件未安装"));
}

QList<ModulePtr>& registry()
{
    // Filled on first use, so lookups made before initModuleRegistry already find the built-in
    // modules.
    static QList<ModulePtr> list = builtInModules();
    return list;
}

std::optional<QByteArray> readIfPresent(const QString& path)
{
    if (!QFile::exists(path))
        return std::nullopt;
    try {
        return readFileBytes(path);
    } catch (const FileError&) {
        // A file that exists but cannot be read counts as absent, which lets the next source be
        // tried.
        return std::nullopt;
    }
}

} // namespace

const QList<ModulePtr>& builtInModules()
{
    // Created once and shared: configured modules keep pointers to these same instances. The order
    // here is the listing order when no manifest applies.
    static const QList<ModulePtr> list = {
        std::make_shared<ArchitectureModule>(),
        std::make_shared<LinkageModule>(),
        std::make_shared<SequenceModule>(),
        std::make_shared<StructureModule>(),
        std::make_shared<ElecModule>(),
        std::make_shared<PidModule>(),
    };
    return list;
}

QList<ModulePtr> resolveModulesFromManifest(const ModuleManifest& manifest)
{
    if (manifest.entries.isEmpty())
        return builtInModules();
    QHash<QString, ModulePtr> table;
    for (const ModulePtr& m : builtInModules())
        table.insert(m->id(), m);
    QList<ModulePtr> out;
    for (const ModuleManifestEntry& entry : manifest.entries) {
        // The output follows the manifest's order, and built-in modules it does not mention are
        // left out. Since take() removes the match, a second entry with the same id finds nothing
        // and is listed as not installed.
        if (ModulePtr base = table.take(entry.id))
            out.append(std::make_shared<ConfiguredModule>(std::move(base), entry));
        else
            out.append(manifestOnlyModule(entry));
    }
    return out;
}

QList<ModulePtr> registryFromTexts(
    const std::optional<QByteArray>& besideProgram, const std::optional<QByteArray>& asset)
{
    // The text beside the program wins whenever it could be read. If it then fails to parse, the
    // result is the built-in list, not the asset.
    const std::optional<QByteArray> text = besideProgram ? besideProgram : asset;
    if (!text)
        return builtInModules();
    try {
        QList<ModulePtr> resolved = resolveModulesFromManifest(ModuleManifest::parse(*text));
        return resolved.isEmpty() ? builtInModules() : resolved;
    } catch (const std::exception&) {
        return builtInModules();
    }
}

void initModuleRegistry(const ExecutableFolder& folder)
{
    const QString beside
        = joinPath(joinPath(folder.path(), QStringLiteral("modules")), QStringLiteral("registry.json"));
    // Replaces the contents of the list that moduleRegistry() returns by reference, so iterators
    // into it must not be kept across this call.
    registry() = registryFromTexts(
        readIfPresent(beside), readIfPresent(QStringLiteral(":/assets/modules/registry.json")));
}

const QList<ModulePtr>& moduleRegistry()
{
    return registry();
}

// Returns the first match, or null for an empty or unknown id. When a manifest repeats a built-in
// id, the configured module comes before its planned duplicate and is the one found.
ModulePtr moduleById(const QString& id)
{
    if (id.isEmpty())
        return nullptr;
    for (const ModulePtr& m : registry())
        if (m->id() == id)
            return m;
    return nullptr;
}

QString moduleTitle(const QString& id)
{
    const ModulePtr m = moduleById(id);
    if (!m)
        return QStringLiteral("KVQTessaly");
    return QStringLiteral("KVQTessaly · ") + m->name() + QStringLiteral("设计");
}

} // namespace kvq
