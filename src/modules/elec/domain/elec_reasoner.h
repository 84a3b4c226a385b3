#pragma once

#include "modules/elec/domain/elec_models.h"

namespace kvq {

// Checks the control topology for missing main parts, motors without a contactor and bad IO
// points, merges the findings into the document's by code and message, and lowers the confidence
// for every new error. Every other field is taken over.
ElecDocPtr elecValidate(const ElecDoc& doc);

// Folds findings into a list keyed by code and message: a key found again takes the new finding
// in its old place, a new key goes to the end.
QList<ElecIssue> elecMergeIssues(const QList<ElecIssue>& current, const QList<ElecIssue>& found);

} // namespace kvq
