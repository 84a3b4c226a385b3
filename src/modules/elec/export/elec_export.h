#pragma once

#include "modules/elec/domain/elec_models.h"

namespace kvq {

class Clock;

// The electrical reports: pure functions of a document returning text. The A4 forms put a page
// header with today's date from the clock in front of a report's body.

// The cabinet master list: summary, rules, ledger, zones, cabinets, IO, open items, findings and
// the two cabinet graphs.
QString elecCabinetMarkdown(const ElecDoc& doc);
// The power-feed graph as a Mermaid flowchart: one node per cabinet under its feeder, or with
// `simplified` one node per zone under the main distribution cabinet.
QString elecCabinetMermaid(const ElecDoc& doc, bool simplified = false);

QString elecCabinetLayoutMarkdown(const ElecCabinetSpec& cabinet);
QString elecA4CabinetLayoutMarkdown(const ElecDoc& doc, const ElecCabinetSpec& cabinet, const Clock& clock);
QString elecInstallationMarkdown(const ElecDoc& doc);
QString elecA4InstallationMarkdown(const ElecDoc& doc, const Clock& clock);
QString elecCabinetSelectionMarkdown(const ElecDoc& doc, const ElecCabinetSpec& cabinet);
QString elecA4CabinetSelectionMarkdown(
    const ElecDoc& doc, const ElecCabinetSpec& cabinet, const Clock& clock);
// The master list, an index of the cabinets and the selection sheet of each.
QString elecMasterMarkdown(const ElecDoc& doc);
QString elecA4MasterMarkdown(const ElecDoc& doc, const Clock& clock);

QString elecIoMarkdown(const ElecDoc& doc);
QString elecA4IoMarkdown(const ElecDoc& doc, const Clock& clock);
QString elecWiringMarkdown(const ElecDoc& doc);
QString elecA4WiringMarkdown(const ElecDoc& doc, const Clock& clock);
QString elecProgramMarkdown(const ElecDoc& doc);
QString elecA4ProgramMarkdown(const ElecDoc& doc, const Clock& clock);

// The whole result as one HTML document of seven tables, saved as ".xls" for spreadsheet programs.
QString elecCabinetXls(const ElecDoc& doc);

} // namespace kvq
