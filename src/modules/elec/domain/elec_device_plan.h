#pragma once

#include "modules/elec/domain/elec_models.h"

namespace kvq {

class Clock;

// Gives every device a unique serial (keeping given ones, filling gaps from a running counter),
// keeps a tag that fits the tag rule and rebuilds any other, and fills a missing zone code from
// the cabinet code or the tag. Same length and order as the input.
QList<ElecDeviceSpec> elecNormalizeDevices(
    const QList<ElecDeviceSpec>& devices, const ElecDesignBasis& basis);

// Numbers the ledger from the basis's first serial in list order, with tags to match.
QList<ElecDeviceSpec> elecRenumberDevices(const QList<ElecDeviceSpec>& devices, const ElecDesignBasis& basis);

// A normalised ledger derived from the device texts of cabinets: a leading "1Q201_1"-like word is
// the tag, the cabinet's power is shared equally and its IO counts spread with the larger shares
// last; the drive word comes from the name and the cabinet's main parts.
QList<ElecDeviceSpec> elecDevicesFromCabinets(const QList<ElecCabinetSpec>& cabinets);

// The front view of a cabinet as lines of text: housing, feed, IO, the device entries two to a row
// and the main parts.
QStringList elecCabinetLayoutLines(const ElecCabinetSpec& cabinet);

// The local plan of a ledger: normalised devices, one cabinet per cabinet code (hand values of a
// cabinet of that code kept), the topology, zones, design rules, pending items, explanation and
// findings, stamped "devicePlan" at the clock's time. An empty ledger changes only the ledger.
ElecDocPtr elecApplyDevicePlan(const ElecDoc& doc, const Clock& clock);

// Findings of a ledger and its cabinets: devices without a tag, repeated tags, devices without a
// cabinet; "NO_CABINET" when there are no cabinets.
QList<ElecIssue> elecPlanIssues(const QList<ElecDeviceSpec>& devices, const QList<ElecCabinetSpec>& cabinets,
    const ElecDesignBasis& basis);

} // namespace kvq
