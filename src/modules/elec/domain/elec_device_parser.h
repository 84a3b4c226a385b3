#pragma once

#include "modules/elec/domain/elec_models.h"

namespace kvq {

// Ledger devices from a free description, one device per non-blank line: a leading tag, a
// cabinet code, a power in kW, a voltage, the drive word, the kind, the functions, a model and a
// supplier are recognised; the rest of the line is the name. Lines made only of list markers are
// skipped. A power too large for a real reads as 0. The result is normalised with the basis.
QList<ElecDeviceSpec> elecParseDeviceLines(const QString& text, const ElecDesignBasis& basis);

} // namespace kvq
