#pragma once

#include "modules/elec/domain/elec_models.h"

namespace kvq {

// The whole electrical page as text for the assistant: the description, the design basis, the
// ledger with each device's drive and IO counts, the mechanisms and the cabinets with their
// devices, each block under its heading.
QString elecAiFullContext(const ElecDoc& doc);

} // namespace kvq
