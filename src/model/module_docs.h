#pragma once

// The documents of the other modules that a Project carries.

#include "model/kept_json_doc.h"
#include "modules/architecture/domain/arch_models.h"
#include "modules/elec/domain/elec_models.h"
#include "modules/linkage/domain/linkage_doc.h"
#include "modules/structure/domain/structure_doc.h"

