#pragma once

#include "modules/elec/domain/elec_models.h"

namespace kvq {

// The findings of a cabinet master list, cabinet by cabinet; exactly "NO_CABINET" for none.
// Texts count as given as they stand: a text of blanks is filled in.
QList<ElecIssue> elecCabinetIssues(const QList<ElecCabinetSpec>& cabinets);

// The eight design rules of the built-in sample.
const QList<ElecDesignRule>& elecCabinetSampleRules();

// The built-in sample: six zones, the 19 cabinets, their design rules and open items, a ledger
// derived from the cabinets, one topology element per cabinet fed from the main distribution
// cabinet, and the findings of the cabinet check.
ElecDocPtr buildPharmaCabinetDemo(const QString& description);

} // namespace kvq
