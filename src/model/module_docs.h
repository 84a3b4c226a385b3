#pragma once

#include "model/kept_json_doc.h"
#include "modules/architecture/domain/arch_models.h"
#include "modules/linkage/domain/linkage_doc.h"
#include "modules/structure/domain/structure_doc.h"

namespace kvq {

// The documents of the other modules that a Project carries. Each is kept as its JSON until its
// module's records exist; the empty forms are what those modules write for an empty document.
struct ElecDocTag {
    static constexpr const char* key = "elec";
    static Json emptyJson();
};

using ElecDoc = KeptJsonDoc<ElecDocTag>;

} // namespace kvq
