#pragma once

#include "modules/elec/domain/elec_models.h"

namespace kvq {

class Storage;

// The user's electrical starting point: the design basis of new electrical documents and the
// sample devices and mechanisms they start with, kept in "elec_rules.json" of the application
// folder. Loaded once at start-up; a missing file is written with the built-in values.
class ElecRuleConfig {
public:
    explicit ElecRuleConfig(Storage& storage);
    // The process's rules, on the one per-user storage.
    static ElecRuleConfig& instance();

    static const QList<ElecDeviceSpec>& builtInDevices();
    static const QList<ElecMechanismSpec>& builtInMechanisms();

    // Once per process. Failures end the load silently, keeping what was read before them; the
    // file is then left as it is until a basis change replaces it (after a ".bak" copy).
    void load();
    // Takes the basis at once, then writes the file. Throws FileError or JsonError when the write
    // fails; the basis stays taken.
    void save(const ElecDesignBasis& basis);

    const ElecDesignBasis& basis() const { return _basis; }
    const QList<ElecDeviceSpec>& sampleDevices() const { return _sampleDevices; }
    const QList<ElecMechanismSpec>& sampleMechanisms() const { return _sampleMechanisms; }
    // A new document of the sample devices and mechanisms with the current basis.
    ElecDocPtr sampleDoc() const;
    QString file() const;

private:
    void _read();
    void _write();

    Storage& _storage;
    bool _loaded = false;
    // False while the file on disk holds content this run did not read whole: the first write
    // keeps a ".bak" copy of it.
    bool _fileReadWhole = true;
    ElecDesignBasis _basis = ElecDesignBasis::builtIn();
    QList<ElecDeviceSpec> _sampleDevices = builtInDevices();
    QList<ElecMechanismSpec> _sampleMechanisms = builtInMechanisms();
};

} // namespace kvq
